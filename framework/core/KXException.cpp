/*
 * Implements a reference-counted exception that carries a message and, optionally, the file and
 * line it came from. The text getters hand out pointers into the object's own strings, so these
 * last only as long as the exception does.
 */
#include "KXException.h"

cKXException::cKXException(const cQNString& message) : m_message(message) {}

cKXException::cKXException(const cQNString& message, const cQNString& file, u32 line)
    : m_message(message), m_file(file), m_line(line) {}

// The count is not copied: a copy starts at 0, whatever references the original has.
cKXException::cKXException(const cKXException& other)
    : cIQNException(), m_message(other.m_message), m_file(other.m_file), m_line(other.m_line) {}

bool cKXException::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNException)) {
        return false;
    }
    *out = static_cast<cIQNException*>(this);
    AddRef();
    return true;
}

u32 cKXException::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cKXException::Release() {
    // An exception that nobody has referenced, such as one on the stack, must not be deleted here.
    if (m_count == 0) {
        return 0;
    }
    u32 left = QNCountedRelease(m_count);
    if (left == 0) {
        delete this;
    }
    return left;
}

const char* cKXException::GetMessage() {
    return m_message.CStr();
}

const char* cKXException::GetFile() {
    return m_file.CStr();
}

u32 cKXException::GetLine() {
    return m_line;
}
