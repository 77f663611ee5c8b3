#include "PlatPaths.h"

#include "PlatDrives.h"
#include "PlatText.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr size_t kMaxNameBytes = 255;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string CurrentFolder() {
    std::vector<char> buffer(PATH_MAX);
    while (getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) {
            return "/";
        }
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// Splits a Windows-shaped path (current code page) at '\\' and '/', on character
// boundaries: the second byte of a double-byte character is never a separator.
void SplitComponents(const std::string& text, size_t start, std::vector<std::string>* out) {
    const u32 codePage = GetCodePage();
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    size_t begin = start;
    size_t i = start;
    while (i < text.size()) {
        if (IsSeparator(text[i])) {
            if (i > begin) {
                out->push_back(text.substr(begin, i - begin));
            }
            begin = ++i;
        } else {
            i += doubleByte ? CharLength(codePage, text.data(), text.size(), i) : 1;
        }
    }
    if (i > begin) {
        out->push_back(text.substr(begin));
    }
}

// Splits a host path at '/' only: on the host '\\' is an ordinary name character.
void SplitHostComponents(const std::string& text, std::vector<std::string>* out) {
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == '/') {
            ++i;
        }
        size_t begin = i;
        while (i < text.size() && text[i] != '/') {
            ++i;
        }
        if (i > begin) {
            out->push_back(text.substr(begin, i - begin));
        }
    }
}

// A host name that no code-page name can stand for is handed out in paths as
// kEscapeMark and the upper-case hex digits of its UTF-8 bytes. '|' is not allowed in
// the system's own names, so no name of the system is read as one.
constexpr char kEscapeMark = '|';

int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool IsUsableHostName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.size() > kMaxNameBytes) {
        return false;
    }
    for (char c : name) {
        if (c == '/' || c == '\0') {
            return false;
        }
    }
    return true;
}

// The host name that an escaped name stands for; false when the text is no escape.
bool DecodeEscapedName(const std::string& name, std::string* host) {
    if (name.size() < 3 || name[0] != kEscapeMark || name.size() % 2 == 0) {
        return false;
    }
    std::string bytes;
    bytes.reserve(name.size() / 2);
    for (size_t i = 1; i < name.size(); i += 2) {
        const int high = HexDigit(name[i]);
        const int low = HexDigit(name[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        bytes += static_cast<char>(high * 16 + low);
    }
    if (!IsUsableHostName(bytes)) {
        return false;
    }
    *host = std::move(bytes);
    return true;
}

std::string EscapedName(const std::string& host) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out(1, kEscapeMark);
    for (unsigned char c : host) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

// The host name of one component of a Windows-shaped path.
std::string HostNameOf(const std::string& name) {
    std::string host;
    if (name[0] == kEscapeMark && DecodeEscapedName(name, &host)) {
        return host;
    }
    return CodePageToUtf8(name);
}

// The next character of a Windows-shaped text in the code page.
size_t NextChar(u32 codePage, bool doubleByte, const std::string& text, size_t i) {
    return i + (doubleByte ? CharLength(codePage, text.data(), text.size(), i) : 1);
}

bool HoldsSeparator(const std::string& name, u32 codePage) {
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    for (size_t i = 0; i < name.size(); i = NextChar(codePage, doubleByte, name, i)) {
        if (IsSeparator(name[i])) {
            return true;
        }
    }
    return false;
}

// A mapped path: the host folder of its drive's root and the names below it (UTF-8).
struct Mapped {
    std::string root = "/";
    std::vector<std::string> names;
};

std::string ChildPath(const std::string& folder, const std::string& name) {
    return (folder == "/" ? "" : folder) + "/" + name;
}

// Drops "." and lets ".." remove the name before it, never going above the root.
void ResolveDots(std::vector<std::string>* names) {
    std::vector<std::string> out;
    for (std::string& name : *names) {
        if (name == ".") {
            continue;
        }
        if (name == "..") {
            if (!out.empty()) {
                out.pop_back();
            }
            continue;
        }
        out.push_back(std::move(name));
    }
    *names = std::move(out);
}

// Maps a Windows-shaped path to its drive's host root and the names below it.
bool MapComponents(const std::string& windowsPath, Mapped* mapped, u32* error) {
    auto fail = [&](u32 code) {
        if (error) {
            *error = code;
        }
        return false;
    };
    if (windowsPath.empty() || windowsPath.find('\0') != std::string::npos) {
        return fail(kErrorPathNotFound);
    }
    size_t start = 0;
    bool absolute = false;
    Mapped out;
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && IsAsciiLetter(windowsPath[0])) {
        DriveInfo drive;
        if (windowsPath.size() == 2 || !FindDrive(windowsPath[0], &drive)) {
            return fail(kErrorPathNotFound);
        }
        start = 2;
        // "E:name" is relative to the drive's current folder: its root, except on C:.
        absolute = IsSeparator(windowsPath[2]) || drive.letter != 'C';
        out.root = drive.hostFolder;
    } else if (IsSeparator(windowsPath[0])) {
        if (windowsPath.size() >= 2 && IsSeparator(windowsPath[1])) {
            return fail(kErrorPathNotFound); // "\\server\share"
        }
        absolute = true;
    }
    std::vector<std::string> names;
    if (!absolute) {
        SplitHostComponents(CurrentFolder(), &names);
    }
    std::vector<std::string> own;
    SplitComponents(windowsPath, start, &own);
    for (std::string& name : own) {
        if (name == "." || name == "..") {
            names.push_back(std::move(name));
            continue;
        }
        std::string hostName = HostNameOf(name);
        if (hostName.size() > kMaxNameBytes) {
            return fail(kErrorFilenameExcedRange);
        }
        names.push_back(std::move(hostName));
    }
    ResolveDots(&names);
    out.names = std::move(names);
    *mapped = std::move(out);
    return true;
}

std::string JoinComponents(const Mapped& mapped, size_t count) {
    std::string out = mapped.root;
    for (size_t i = 0; i < count; ++i) {
        out = ChildPath(out, mapped.names[i]);
    }
    return out;
}

bool Exists(const std::string& hostPath, struct stat* st) {
    return lstat(hostPath.c_str(), st) == 0;
}

bool IsFolder(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The other spellings of the wanted name in the folder, by ASCII letters without case,
// in byte order.
std::vector<std::string> OtherSpellings(const std::string& folder, const std::string& wanted) {
    std::vector<std::string> found;
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return found;
    }
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != wanted && name != "." && name != ".." && EqualsNoCase(name, wanted)) {
            found.push_back(std::move(name));
        }
    }
    closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
}

// Case-insensitive resolution of the first `count` names below a root. Each name is
// tried in its own spelling first, then in the others in byte order; a spelling that
// does not hold the rest of the path gives way to the next.
struct Walk {
    const std::vector<std::string>& names;
    size_t count;
    bool lastAnyKind; // the last name may be a file; otherwise every name is a folder
    u32 error = kErrorPathNotFound;
    bool tooLong = false;

    bool From(const std::string& current, size_t i, std::string* found) {
        if (i == count) {
            *found = current;
            return true;
        }
        const bool last = i + 1 == count;
        const bool anyKind = last && lastAnyKind;
        const std::string exact = ChildPath(current, names[i]);
        struct stat st;
        if (Exists(exact, &st)) {
            if ((anyKind || IsFolder(exact)) && From(exact, i + 1, found)) {
                return true;
            }
        } else if (errno == ENAMETOOLONG) {
            tooLong = true;
        }
        if (tooLong) {
            error = kErrorFilenameExcedRange;
            return false;
        }
        for (const std::string& spelling : OtherSpellings(current, names[i])) {
            const std::string candidate = ChildPath(current, spelling);
            if ((anyKind || IsFolder(candidate)) && From(candidate, i + 1, found)) {
                return true;
            }
            if (tooLong) {
                return false;
            }
        }
        if (anyKind) {
            error = kErrorFileNotFound; // every folder on the way was there
        }
        return false;
    }
};

thread_local u32 t_lastError = 0;

} // namespace

u32 GetLastError() {
    return t_lastError;
}

void SetLastError(u32 error) {
    t_lastError = error;
}

bool MapToHostPath(const std::string& windowsPath, std::string* hostPath, u32* error) {
    Mapped mapped;
    if (!MapComponents(windowsPath, &mapped, error)) {
        return false;
    }
    *hostPath = JoinComponents(mapped, mapped.names.size());
    return true;
}

std::string MapToWindowsPath(const std::string& hostPath, bool isFolder) {
    std::vector<std::string> components;
    if (hostPath.empty() || hostPath[0] != '/') {
        SplitHostComponents(CurrentFolder(), &components);
    }
    std::vector<std::string> own;
    SplitHostComponents(hostPath, &own);
    components.insert(components.end(), own.begin(), own.end());
    ResolveDots(&components);
    std::string out = "C:";
    for (const std::string& name : components) {
        out += '\\';
        std::string listed = name;
        // A double quote would end the path inside the command line's quotes.
        if (ToListedName(&listed) && listed.find('"') == std::string::npos) {
            out += listed;
        } else {
            out += EscapedName(name);
        }
    }
    if (components.empty() || isFolder) {
        out += '\\';
    }
    return out;
}

// What one byte of a host name tells: beyond ASCII, or no name can hold it.
enum : u8 { kBeyondAscii = 1, kNeverInAName = 2 };

constexpr std::array<u8, 256> kHostNameBytes = [] {
    std::array<u8, 256> bytes{};
    for (int c = 0x80; c < 0x100; ++c) {
        bytes[c] = kBeyondAscii;
    }
    bytes['\\'] = bytes['/'] = bytes[0] = kNeverInAName;
    return bytes;
}();

bool ToListedName(std::string* name) {
    // One look at each byte decides for the common name, ASCII without a separator.
    const std::string& host = *name;
    u8 seen = 0;
    for (char c : host) {
        seen |= kHostNameBytes[static_cast<unsigned char>(c)];
    }
    if (seen & kNeverInAName) {
        return false;
    }
    const bool ascii = !(seen & kBeyondAscii);
    if (host.empty() || host.size() > kMaxNameBytes ||
        (host[0] == '.' && (host.size() == 1 || (host.size() == 2 && host[1] == '.')))) {
        return false;
    }
    if (ascii) {
        // Its own code-page name, unless it reads as an escape.
        std::string decoded;
        return host[0] != kEscapeMark || !DecodeEscapedName(host, &decoded);
    }
    const u32 codePage = GetCodePage();
    std::string converted = Utf8ToCodePage(host, codePage);
    if (HoldsSeparator(converted, codePage) || converted == "." || converted == ".." ||
        HostNameOf(converted) != host) {
        return false;
    }
    *name = std::move(converted);
    return true;
}

size_t FindLastSeparator(const std::string& windowsPath) {
    const u32 codePage = GetCodePage();
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    size_t last = std::string::npos;
    for (size_t i = 0; i < windowsPath.size(); i = NextChar(codePage, doubleByte, windowsPath, i)) {
        if (IsSeparator(windowsPath[i])) {
            last = i;
        }
    }
    return last;
}

bool ResolveExistingPath(const std::string& windowsPath, std::string* hostPath, u32* error) {
    Mapped mapped;
    if (!MapComponents(windowsPath, &mapped, error)) {
        return false;
    }
    std::string exact = JoinComponents(mapped, mapped.names.size());
    struct stat st;
    if (Exists(exact, &st)) {
        *hostPath = exact;
        return true;
    }
    if (errno == ENAMETOOLONG) {
        if (error) {
            *error = kErrorFilenameExcedRange;
        }
        return false;
    }
    if (mapped.names.empty()) {
        // A drive whose host folder has gone.
        if (error) {
            *error = kErrorPathNotFound;
        }
        return false;
    }
    Walk walk{mapped.names, mapped.names.size(), true};
    if (!walk.From(mapped.root, 0, hostPath)) {
        if (error) {
            *error = walk.error;
        }
        return false;
    }
    return true;
}

bool ResolveNewPath(const std::string& windowsPath, std::string* hostPath, u32* error) {
    Mapped mapped;
    if (!MapComponents(windowsPath, &mapped, error)) {
        return false;
    }
    if (mapped.names.empty()) {
        *hostPath = mapped.root;
        return true;
    }
    // A file that exists in another spelling is the one answered.
    u32 existingError = 0;
    if (ResolveExistingPath(windowsPath, hostPath, &existingError)) {
        return true;
    }
    if (existingError == kErrorFilenameExcedRange) {
        if (error) {
            *error = existingError;
        }
        return false;
    }
    Walk walk{mapped.names, mapped.names.size() - 1, false};
    std::string folder;
    if (!walk.From(mapped.root, 0, &folder)) {
        if (error) {
            *error = walk.error;
        }
        return false;
    }
    *hostPath = ChildPath(folder, mapped.names.back());
    return true;
}

bool IsDriveRoot(const std::string& windowsPath) {
    Mapped mapped;
    return MapComponents(windowsPath, &mapped, nullptr) && mapped.names.empty();
}

u32 ErrorFromErrno(int err) {
    switch (err) {
    case 0:
        return kErrorSuccess;
    case ENOENT:
        return kErrorFileNotFound;
    case ENOTDIR:
        return kErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
        return kErrorAccessDenied;
    case EEXIST:
        return kErrorFileExists;
    case ENOSPC:
        return kErrorDiskFull;
    case EROFS:
        return kErrorWriteProtect;
    case ENAMETOOLONG:
        return kErrorFilenameExcedRange;
    case EMFILE:
    case ENFILE:
        return kErrorTooManyOpenFiles;
    default:
        return kErrorGenFailure;
    }
}

} // namespace plat
