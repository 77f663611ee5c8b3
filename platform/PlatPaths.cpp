#include "PlatPaths.h"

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

// Splits a Windows-shaped path into host components (UTF-8), absolute from the root.
bool MapComponents(const std::string& windowsPath, std::vector<std::string>* components,
                   u32* error) {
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
    if (windowsPath.size() >= 2 && windowsPath[1] == ':' && IsAsciiLetter(windowsPath[0])) {
        if (AsciiLower(windowsPath[0]) != 'c' || windowsPath.size() == 2) {
            return fail(kErrorPathNotFound);
        }
        start = 2;
        absolute = IsSeparator(windowsPath[2]);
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
        std::string hostName = CodePageToUtf8(name);
        if (hostName.size() > kMaxNameBytes) {
            return fail(kErrorFilenameExcedRange);
        }
        names.push_back(std::move(hostName));
    }
    *components = std::move(names);
    return true;
}

std::string JoinComponents(const std::vector<std::string>& components, size_t count) {
    if (count == 0) {
        return "/";
    }
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        out += '/';
        out += components[i];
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

// Resolves the first `count` components; answers the host path of the folder they name.
bool ResolveFolders(std::vector<std::string>& components, size_t count, std::string* hostPath,
                    u32* error) {
    std::string current = "/";
    for (size_t i = 0; i < count; ++i) {
        std::string candidate = (current == "/" ? "" : current) + "/" + components[i];
        struct stat st;
        if (!Exists(candidate, &st)) {
            std::string variant;
            const std::string& name = components[i];
            if (name == "." || name == ".." || !FindVariant(current, name, &variant)) {
                if (error) {
                    *error = kErrorPathNotFound;
                }
                return false;
            }
            components[i] = variant;
            candidate = (current == "/" ? "" : current) + "/" + variant;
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

} // namespace

bool MapToHostPath(const std::string& windowsPath, std::string* hostPath, u32* error) {
    std::vector<std::string> components;
    if (!MapComponents(windowsPath, &components, error)) {
        return false;
    }
    *hostPath = JoinComponents(components, components.size());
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
    std::vector<std::string> components;
    if (!MapComponents(windowsPath, &components, error)) {
        return false;
    }
    std::string exact = JoinComponents(components, components.size());
    struct stat st;
    if (Exists(exact, &st)) {
        *hostPath = exact;
        return true;
    }
    if (components.empty()) {
        *hostPath = "/";
        return true;
    }
    std::string folder;
    if (!ResolveFolders(components, components.size() - 1, &folder, error)) {
        return false;
    }
    std::string& last = components.back();
    std::string candidate = (folder == "/" ? "" : folder) + "/" + last;
    if (!Exists(candidate, &st)) {
        std::string variant;
        if (last == "." || last == ".." || !FindVariant(folder, last, &variant)) {
            if (error) {
                *error = kErrorFileNotFound;
            }
            return false;
        }
        candidate = (folder == "/" ? "" : folder) + "/" + variant;
    }
    *hostPath = candidate;
    return true;
}

bool ResolveNewPath(const std::string& windowsPath, std::string* hostPath, u32* error) {
    std::vector<std::string> components;
    if (!MapComponents(windowsPath, &components, error)) {
        return false;
    }
    if (components.empty()) {
        *hostPath = "/";
        return true;
    }
    std::string folder;
    if (!ResolveFolders(components, components.size() - 1, &folder, error)) {
        return false;
    }
    const std::string& last = components.back();
    std::string candidate = (folder == "/" ? "" : folder) + "/" + last;
    struct stat st;
    std::string variant;
    if (!Exists(candidate, &st) && last != "." && last != ".." &&
        FindVariant(folder, last, &variant)) {
        candidate = (folder == "/" ? "" : folder) + "/" + variant;
    }
    *hostPath = candidate;
    return true;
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
