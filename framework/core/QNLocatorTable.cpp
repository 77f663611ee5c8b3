#include "QNLocatorTable.h"

namespace {

const cQNString g_schemeSeparator("://");
const cQNString g_hostSeparator("/");

// The text of a string, embedded zeros included.
std::string TextOf(cIQNString* text) {
    return std::string(text->CStr(), text->Length());
}

struct sEntryParts {
    std::string scheme;
    std::string host;
    std::string rest;
};

// scheme "://" host "/" rest, the rest ending at a further '/'.
bool Split(cIQNString* text, sEntryParts* parts) {
    if (!text) {
        return false;
    }
    std::string copy = TextOf(text);
    size_t schemeEnd = copy.find(g_schemeSeparator.Text());
    if (schemeEnd == std::string::npos) {
        return false;
    }
    size_t hostStart = schemeEnd + g_schemeSeparator.Size();
    // Searching from hostStart skips the slashes of "://", which would otherwise be taken for the
    // end of the host.
    size_t hostEnd = copy.find(g_hostSeparator.Text(), hostStart);
    if (hostEnd == std::string::npos) {
        return false;
    }
    size_t restStart = hostEnd + g_hostSeparator.Size();
    size_t restEnd = copy.find(g_hostSeparator.Text(), restStart);
    parts->scheme = copy.substr(0, schemeEnd);
    parts->host = copy.substr(hostStart, hostEnd - hostStart);
    parts->rest = copy.substr(restStart, restEnd == std::string::npos ? std::string::npos
                                                                      : restEnd - restStart);
    return true;
}

} // namespace

bool cQNLocatorTable::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNLocatorTable && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNLocatorTable*>(this);
    AddRef();
    return true;
}

u32 cQNLocatorTable::AddRef() {
    return ++m_count;
}

u32 cQNLocatorTable::Release() {
    if (m_count == 0) {
        return 0;
    }
    // Kept in a local because m_count no longer exists after the delete.
    u32 left = --m_count;
    if (left == 0) {
        delete this;
    }
    return left;
}

bool cQNLocatorTable::Add(cIQNString* text) {
    sEntryParts parts;
    if (!Split(text, &parts)) {
        return false;
    }
    m_entries.emplace(parts.scheme, std::make_pair(cQNString(parts.host), cQNString(parts.rest)));
    return true;
}

bool cQNLocatorTable::Remove(cIQNString* text) {
    sEntryParts parts;
    if (!Split(text, &parts)) {
        return false;
    }
    auto [it, end] = m_entries.equal_range(parts.scheme);
    for (; it != end; ++it) {
        if (it->second.first.Text() == parts.host && it->second.second.Text() == parts.rest) {
            // Erases one match and returns at once, as the erased iterator cannot be advanced.
            m_entries.erase(it);
            return true;
        }
    }
    return false;
}

bool cQNLocatorTable::Find(const char* scheme, cIQNString* host, cIQNString* rest) {
    if (!scheme || !host) {
        return false;
    }
    const std::string wanted = TextOf(host);
    auto [it, end] = m_entries.equal_range(scheme);
    for (; it != end; ++it) {
        if (it->second.first.Text() == wanted) {
            // A null rest makes this a plain test for whether the host is present.
            if (rest) {
                rest->Assign(it->second.second.c_str(), it->second.second.Size());
            }
            return true;
        }
    }
    return false;
}

bool cQNLocatorTable::Compose(const char* scheme, cIQNString* host, cIQNString* rest,
                              cIQNString* out) {
    if (!scheme || !host || !rest || !out) {
        return false;
    }
    std::string text(scheme);
    text += g_schemeSeparator.Text();
    text += TextOf(host);
    text += g_hostSeparator.Text();
    text += TextOf(rest);
    out->Assign(text.data(), static_cast<u32>(text.size()));
    return true;
}

bool cQNLocatorTable::ForEach(const char* scheme, QNLocatorCallback callback, void* context) {
    if (!scheme || !callback || !context) {
        return false;
    }
    auto [it, end] = m_entries.equal_range(scheme);
    for (; it != end; ++it) {
        // The callback gets pointers to the stored strings themselves. It must not remove the
        // current entry, since the loop still has to step on from it.
        callback(&it->second.first, &it->second.second, context);
    }
    // Also true when the scheme has no entries and the callback never ran.
    return true;
}
