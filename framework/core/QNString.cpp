/*
 * Implements the counted text object on a single std::string. Text given with a length may contain
 * zeros and keeps them, while text given as a bare pointer ends at its first zero; the
 * constructors and Assign turn null into empty text. Left, Right and Mid return copies, whereas
 * NextToken, Append, the trims and the case mapping change the object itself.
 */
#include "QNString.h"

#include "platform/PlatLocale.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

cQNString::cQNString(const char* text) : m_text(text ? text : "") {}

cQNString::cQNString(const char* text, u32 length)
    : m_text(text ? std::string(text, length) : "") {}

cQNString::cQNString(const std::string& text) : m_text(text) {}

cQNString::cQNString(cIQNString* other) {
    // The length is checked first because Data may answer null for empty text, as it does in this
    // class.
    if (other && other->Length() > 0) {
        m_text.assign(other->Data(), other->Length());
    }
}

// Copies the text only. The new object starts with a count of 0, since references belong to one
// object and not to its text.
cQNString::cQNString(const cQNString& other) : cIQNString(), m_text(other.m_text) {}

cQNString& cQNString::operator=(const cQNString& other) {
    m_text = other.m_text;
    return *this;
}

bool cQNString::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNString && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNString*>(this);
    AddRef();
    return true;
}

u32 cQNString::AddRef() {
    return ++m_count;
}

// A count of 0 is treated like 1, so a single Release also disposes of an object that was never
// referenced. The delete requires that the object was made with new.
u32 cQNString::Release() {
    if (m_count <= 1) {
        m_count = 0;
        delete this;
        return 0;
    }
    return --m_count;
}

void cQNString::Assign(const char* text, u32 length) {
    if (!text) {
        m_text.clear();
        return;
    }
    m_text.assign(text, length);
}

void cQNString::Assign(const char* text) {
    m_text.assign(text ? text : "");
}

const char* cQNString::CStr() {
    return m_text.c_str();
}

// Null for empty text, unlike CStr, which then gives a pointer to a terminating zero.
const char* cQNString::Data() {
    return m_text.empty() ? nullptr : m_text.data();
}

u32 cQNString::Length() {
    return static_cast<u32>(m_text.size());
}

bool cQNString::Equals(cIQNString* other) {
    if (!other || other->Length() != Length()) {
        return false;
    }
    // Two empty texts match without memcmp, which must not be handed the null that Data returns
    // for them.
    return Length() == 0 || std::memcmp(other->Data(), m_text.data(), Length()) == 0;
}

void cQNString::AssignFrom(cIQNString* other) {
    if (other == this) {
        return;
    }
    if (!other) {
        m_text.clear();
        return;
    }
    Assign(other->CStr(), other->Length());
}

// Cuts off the text before the first separator: with a comma, "a,b,c" returns "a" and leaves
// "b,c". When no separator is left the result is empty and the text stays whole, so the last piece
// must be read from the object itself. An empty result can also mean that the text began with a
// separator. A null or empty separator returns a copy of everything and removes nothing.
cQNString cQNString::NextToken(const char* separator) {
    if (!separator || !*separator) {
        return *this;
    }
    size_t p = m_text.find(separator);
    if (p == std::string::npos) {
        return cQNString();
    }
    cQNString token(m_text.substr(0, p));
    m_text.erase(0, p + std::strlen(separator));
    return token;
}

cQNString cQNString::Left(u32 n) const {
    return cQNString(m_text.substr(0, n));
}

cQNString cQNString::Right(u32 n) const {
    // Keeps the subtraction below from wrapping when n exceeds the length.
    if (n >= m_text.size()) {
        return *this;
    }
    return cQNString(m_text.substr(m_text.size() - n));
}

cQNString cQNString::Mid(u32 pos, u32 n) const {
    // substr throws for a position past the end, so this answers with empty text instead. A large
    // n is cut to what remains: Mid(3, 10) of "abcde" is "de".
    if (pos >= m_text.size()) {
        return cQNString();
    }
    return cQNString(m_text.substr(pos, n));
}

cQNString& cQNString::Append(const char* text) {
    if (text) {
        m_text.append(text);
    }
    return *this;
}

bool cQNString::StartsWith(const char* s, u32 n) const {
    if (n == 0) {
        return true;
    }
    // The strlen test keeps memcmp within s, so s must be zero-terminated even though n is given.
    if (!s || n > m_text.size() || std::strlen(s) < n) {
        return false;
    }
    return std::memcmp(m_text.data(), s, n) == 0;
}

bool cQNString::EndsWith(const char* s, u32 n) const {
    if (n == 0) {
        return true;
    }
    if (!s || n > m_text.size() || std::strlen(s) < n) {
        return false;
    }
    return std::memcmp(m_text.data() + m_text.size() - n, s, n) == 0;
}

// Case mapping follows the runtime locale and runs on the zero-terminated text, so an
// embedded zero ends it.
void cQNString::ToLower() {
    plat::LowerText(m_text.data(), m_text.size());
}

void cQNString::ToUpper() {
    plat::UpperText(m_text.data(), m_text.size());
}

void cQNString::TrimLeft() {
    // Only the space character counts; tabs and line ends stay. In text of nothing but spaces the
    // search finds no position, and everything is erased.
    size_t p = m_text.find_first_not_of(' ');
    m_text.erase(0, p == std::string::npos ? m_text.size() : p);
}

void cQNString::TrimRight() {
    size_t p = m_text.find_last_not_of(' ');
    m_text.erase(p == std::string::npos ? 0 : p + 1);
}

void cQNString::Trim() {
    TrimLeft();
    TrimRight();
}

// An index past the end gives a zero, which cannot be told from a zero inside the text.
char cQNString::CharAt(u32 i) const {
    return i < m_text.size() ? m_text[i] : '\0';
}

cQNString* cQNString::Format(cQNString* out, const char* format, ...) {
    constexpr size_t kMax = 32768;
    // One byte more than the kept text, for the terminating zero that vsnprintf writes;
    // its answer is the length it needed, which may exceed what the buffer holds.
    char buffer[kMax + 1];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format ? format : "", args);
    va_end(args);
    if (!out) {
        return out;
    }
    size_t length = n < 0 ? 0 : static_cast<size_t>(n);
    if (length > kMax) {
        length = kMax;
    }
    // The result is complete in the buffer before out changes, so out's own text may be among the
    // arguments. If 40000 characters were needed, the buffer holds the first 32768 and length was
    // cut to match; a formatting error leaves out empty.
    out->Assign(buffer, static_cast<u32>(length));
    return out;
}
