/*
 * Answers registry queries from an ini file. An open key is just a heap record of a section path
 * and a file name, and its address is the handle; the set of live records, guarded by g_keysLock,
 * decides which handles are valid. RegOpenKeyEx looks up no section, so an absent key or value
 * shows only when RegQueryValueEx asks the settings-file reader for the entry. That query works
 * out the type from the entry's text, and RegCloseKey frees the record.
 */
#include "PlatRegistry.h"

#include "PlatPaths.h"
#include "PlatProfile.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <set>

namespace plat {

namespace {

struct OpenKey {
    std::string path; // the key's whole path, as its section names it
    std::string file; // the registry file, Windows-shaped
};

std::mutex g_keysLock;

std::set<OpenKey*>& Keys() {
    // Keys left open at exit are the caller's leak, not the layer's.
    static std::set<OpenKey*> keys;
    return keys;
}

// The null answer for any other number doubles as the test that tells root keys from handles of
// opened ones.
const char* RootName(RegistryKey root) {
    switch (root) {
    case kRegistryClassesRoot:
        return "HKEY_CLASSES_ROOT";
    case kRegistryCurrentUser:
        return "HKEY_CURRENT_USER";
    case kRegistryLocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case kRegistryUsers:
        return "HKEY_USERS";
    default:
        return nullptr;
    }
}

bool IsAbsoluteFolder(const char* value) {
    return value && value[0] == '/';
}

// Without a path of its own (a root key), the parent's name; false for an unknown handle.
bool PathOf(RegistryKey key, std::string* path) {
    // Roots are recognised by number before the cast below, so they are not mistaken for record
    // addresses and need no lock.
    if (const char* root = RootName(key)) {
        *path = root;
        return true;
    }
    std::lock_guard<std::mutex> lock(g_keysLock);
    auto* open = reinterpret_cast<OpenKey*>(key);
    // Compares addresses only, so an unknown or closed handle is refused without reading the
    // memory it points to.
    if (!Keys().count(open)) {
        return false;
    }
    *path = open->path;
    return true;
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Only the text is folded to lower case, so the prefix must be given in lower case: "DWORD:"
// matches "dword:".
bool StartsNoCase(const std::string& text, const char* prefix) {
    const size_t n = std::strlen(prefix);
    if (text.size() < n) {
        return false;
    }
    for (size_t i = 0; i < n; ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        if (c != prefix[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::string RegistryFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // An unset, empty or relative value is passed over, and HOME is tried next.
    if (IsAbsoluteFolder(config)) {
        return std::string(config) + "/Voxwright/registry.ini";
    }
    const char* home = std::getenv("HOME");
    if (IsAbsoluteFolder(home)) {
        return std::string(home) + "/.config/Voxwright/registry.ini";
    }
    return std::string();
}

u32 RegOpenKeyEx(RegistryKey parent, const char* subKey, u32 /*options*/, u32 /*access*/,
                 RegistryKey* out) {
    if (!out) {
        return kRegistryInvalidHandle;
    }
    *out = 0;
    std::string path;
    if (!PathOf(parent, &path)) {
        return kRegistryInvalidHandle;
    }
    const std::string host = RegistryFilePath();
    if (host.empty()) {
        return kRegistryNotFound;
    }
    // A null or empty sub-key gives another handle to the parent's own path, which needs its own
    // close.
    if (subKey && *subKey) {
        path += '\\';
        path += subKey;
    }
    auto* key = new (std::nothrow) OpenKey{path, MapToWindowsPath(host, false)};
    if (!key) {
        return kRegistryNotFound;
    }
    std::lock_guard<std::mutex> lock(g_keysLock);
    Keys().insert(key);
    *out = reinterpret_cast<RegistryKey>(key);
    return kRegistryOk;
}

u32 RegQueryValueEx(RegistryKey key, const char* name, u32* /*reserved*/, u32* type, u8* data,
                    u32* size) {
    std::string path;
    std::string file;
    {
        // Both strings are copied out so that the file is read without the lock, and a close on
        // another thread cannot free them meanwhile.
        std::lock_guard<std::mutex> lock(g_keysLock);
        auto* open = reinterpret_cast<OpenKey*>(key);
        if (!Keys().count(open)) {
            return kRegistryInvalidHandle;
        }
        path = open->path;
        file = open->file;
    }
    std::string value;
    bool quoted = false;
    if (!GetPrivateProfileEntry(path.c_str(), name ? name : "", file, &value, &quoted)) {
        return kRegistryNotFound;
    }
    u32 kind = kRegistryTypeNone;
    std::string bytes = value;
    // Six is the length of "dword:"; "dword:0000001F" leaves the eight digits "0000001F".
    const std::string digits = value.size() > 6 ? value.substr(6) : std::string();
    if (quoted) {
        kind = kRegistryTypeString;
        // The terminator counts in the size: "abc" needs 4 bytes.
        bytes.push_back('\0');
    } else if (StartsNoCase(value, "dword:") && digits.size() == 8) {
        bool hex = true;
        for (char c : digits) {
            // Each digit is checked because strtoul would also take a sign, leading spaces or
            // "0x". Text that fails stays of no known type and is answered as it stands, without a
            // terminator.
            hex = hex && IsHexDigit(c);
        }
        if (hex) {
            const u32 number = static_cast<u32>(std::strtoul(digits.c_str(), nullptr, 16));
            kind = kRegistryTypeDword;
            bytes.assign(4, '\0');
            for (u32 i = 0; i < 4; ++i) {
                // Lowest byte first whatever the host's order: 0x0000001F becomes 1F 00 00 00.
                bytes[i] = static_cast<char>((number >> (8 * i)) & 0xFF);
            }
        }
    }
    // Written before the size checks, so the caller learns the type even when the buffer is too
    // small.
    if (type) {
        *type = kind;
    }
    if (bytes.size() > 0xFFFFFFFFu) {
        return kRegistryMoreData;
    }
    const u32 needed = static_cast<u32>(bytes.size());
    // Without a size the buffer's length is unknown, so data is refused; asking for the type alone
    // is fine.
    if (!size) {
        return data ? kRegistryInvalidParameter : kRegistryOk;
    }
    if (data && *size < needed) {
        *size = needed;
        return kRegistryMoreData;
    }
    if (data) {
        std::memcpy(data, bytes.data(), needed);
    }
    *size = needed;
    return kRegistryOk;
}

u32 RegCloseKey(RegistryKey key) {
    if (RootName(key)) {
        // Root keys have no record, so there is nothing to free.
        return kRegistryOk;
    }
    std::lock_guard<std::mutex> lock(g_keysLock);
    auto* open = reinterpret_cast<OpenKey*>(key);
    // Erasing first means that delete runs only on a record that was in the set.
    if (!Keys().erase(open)) {
        return kRegistryInvalidHandle;
    }
    delete open;
    return kRegistryOk;
}

} // namespace plat
