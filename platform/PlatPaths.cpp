#include "PlatPaths.h"

#include "PlatDrives.h"
#include "PlatText.h"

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

void SplitComponents(const std::string& text, size_t start, std::vector<std::string>* out) {
    size_t i = start;
    while (i < text.size()) {
        while (i < text.size() && IsSeparator(text[i])) {
            ++i;
        }
        size_t begin = i;
        while (i < text.size() && !IsSeparator(text[i])) {
            ++i;
        }
        if (i > begin) {
            out->push_back(text.substr(begin, i - begin));
        }
    }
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
        SplitComponents(CurrentFolder(), 0, &names);
    }
    std::vector<std::string> own;
    SplitComponents(windowsPath, start, &own);
    for (std::string& name : own) {
        if (name == "." || name == "..") {
            names.push_back(std::move(name));
            continue;
        }
        std::string hostName = CodePageToUtf8(name);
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

// Finds the name in the folder that equals the wanted one in ASCII letters without case;
// among several, the first in byte order.
bool FindVariant(const std::string& folder, const std::string& wanted, std::string* found) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
        return false;
    }
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        if (EqualsNoCase(name, wanted) && (!any || name < *found)) {
            *found = name;
            any = true;
        }
    }
    closedir(dir);
    return any;
}

bool IsFolder(const std::string& hostPath) {
    struct stat st;
    return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Resolves the first `count` names below the root; answers the host path of the folder
// they name, replacing each name by the spelling found on disk.
bool ResolveFolders(Mapped& mapped, size_t count, std::string* hostPath, u32* error) {
    std::string current = mapped.root;
    for (size_t i = 0; i < count; ++i) {
        std::string candidate = ChildPath(current, mapped.names[i]);
        struct stat st;
        if (!Exists(candidate, &st)) {
            const bool tooLong = errno == ENAMETOOLONG;
            std::string variant;
            if (tooLong || !FindVariant(current, mapped.names[i], &variant)) {
                if (error) {
                    *error = tooLong ? kErrorFilenameExcedRange : kErrorPathNotFound;
                }
                return false;
            }
            mapped.names[i] = variant;
            candidate = ChildPath(current, variant);
        }
        if (!IsFolder(candidate)) {
            if (error) {
                *error = kErrorPathNotFound;
            }
            return false;
        }
        current = candidate;
    }
    *hostPath = current;
    return true;
}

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
        SplitComponents(CurrentFolder(), 0, &components);
    }
    std::vector<std::string> own;
    SplitComponents(hostPath, 0, &own);
    components.insert(components.end(), own.begin(), own.end());
    ResolveDots(&components);
    std::string out = "C:";
    for (const std::string& name : components) {
        out += '\\';
        out += Utf8ToCodePage(name);
    }
    if (components.empty() || isFolder) {
        out += '\\';
    }
    return out;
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
    std::string folder;
    if (!ResolveFolders(mapped, mapped.names.size() - 1, &folder, error)) {
        return false;
    }
    const std::string& last = mapped.names.back();
    std::string candidate = ChildPath(folder, last);
    if (!Exists(candidate, &st)) {
        std::string variant;
        if (!FindVariant(folder, last, &variant)) {
            if (error) {
                *error = kErrorFileNotFound;
            }
            return false;
        }
        candidate = ChildPath(folder, variant);
    }
    *hostPath = candidate;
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
    std::string folder;
    if (!ResolveFolders(mapped, mapped.names.size() - 1, &folder, error)) {
        return false;
    }
    const std::string& last = mapped.names.back();
    std::string candidate = ChildPath(folder, last);
    struct stat st;
    std::string variant;
    if (!Exists(candidate, &st) && FindVariant(folder, last, &variant)) {
        candidate = ChildPath(folder, variant);
    }
    *hostPath = candidate;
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
