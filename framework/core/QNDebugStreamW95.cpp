#include "QNDebugStreamW95.h"

#include "platform/PlatFiles.h"

namespace {
constexpr size_t kMaxLines = 2500;
}

cQNDebugStream::cQNDebugStream() : cQNSystemService(kPriorityDebugStream) {}

cQNDebugStream::~cQNDebugStream() = default;

bool cQNDebugStream::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDebugStream) {
        *out = static_cast<cIQNDebugStream*>(this);
        AddRef();
        return true;
    }
    return cQNSystemService::QueryInterface(iid, out);
}

u32 cQNDebugStream::AddRef() {
    return cQNSystemService::AddRef();
}

u32 cQNDebugStream::Release() {
    return ReleaseNoDelete();
}

// Lines are kept without their line feed; the last line stays open for further text.
bool cQNDebugStream::Write(const char* text) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    if (!text) {
        return true;
    }
    if (m_lines.empty()) {
        m_lines.emplace_back();
    }
    for (const char* p = text; *p; ++p) {
        if (*p == '\n') {
            m_lines.emplace_back();
            while (m_lines.size() > kMaxLines) {
                m_lines.pop_front();
            }
        } else {
            char c[2] = {*p, 0};
            m_lines.back().Append(c);
        }
    }
    return true;
}

bool cQNDebugStream::Hide() {
    return true;
}

bool cQNDebugStream::SaveToFile(const char* path) {
    std::string bytes;
    {
        cQNAutoLock<cQNLockable> lock(m_lock);
        for (size_t i = 0; i < m_lines.size(); ++i) {
            // The open last line is written only when it holds text.
            if (i + 1 == m_lines.size() && m_lines[i].IsEmpty()) {
                break;
            }
            bytes += m_lines[i].Text();
            bytes += '\n';
        }
    }
    return plat::WriteIntoExistingFile(path ? path : "", bytes);
}

bool cQNDebugStream::Init() {
    return true;
}

bool cQNDebugStream::Shutdown() {
    return true;
}

u32 cQNDebugStream::GetLineCount() {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return static_cast<u32>(m_lines.size());
}

cQNString cQNDebugStream::GetLine(u32 i) {
    cQNAutoLock<cQNLockable> lock(m_lock);
    return i < m_lines.size() ? m_lines[i] : cQNString();
}

bool cQNDebugStreamW95::Hide() {
    m_shown = false;
    return Write("Debug Window Hidden.\n");
}
