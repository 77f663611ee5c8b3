/*
 * Lists a folder by wildcard, handing out the matches one at a time through a numeric handle. The
 * search call splits the path into folder and pattern, reads the whole folder at once, filters and
 * sorts the names and stores them in a table, so later steps never touch the disk. Stepping and
 * closing look the handle up in that table under one lock. Pattern matching and caseless
 * comparison can also be called on their own. Each stored listing stays in the table until its
 * handle is closed.
 */
#include "PlatFind.h"

#include "PlatFiles.h"
#include "PlatLibrary.h"
#include "PlatPaths.h"
#include "PlatText.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

// Folds only A to Z; bytes from 0x80 up pass unchanged, whatever the locale.
unsigned char Lower(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// '*' and '?' wildcards without case; the last '*' seen is where a mismatch backs up to.
// In a double-byte code page '?' takes a whole character and a double-byte character
// matches only itself.
template <bool kDoubleByte>
bool MatchWildcards(const char* p, size_t pn, const char* s, size_t sn, u32 codePage) {
    auto length = [codePage](const char* text, size_t size, size_t i) -> size_t {
        return kDoubleByte ? CharLength(codePage, text, size, i) : 1;
    };
    // For "a*bc" against "abbc", the star first takes nothing, 'b' matches and 'c' fails on the
    // second 'b'. The star then takes one character, and "bc" matches the rest.
    size_t pi = 0;
    size_t si = 0;
    size_t star = std::string::npos;
    size_t mark = 0;
    while (si < sn) {
        const size_t sl = length(s, sn, si);
        bool same = false;
        if (pi < pn && p[pi] == '?') {
            same = true;
        } else if (pi < pn && p[pi] != '*') {
            const size_t pl = length(p, pn, pi);
            // Only single bytes are compared without case. Folding a double-byte character's
            // second byte could turn it into another character.
            same = pl == sl && (pl == 1 ? Lower(p[pi]) == Lower(s[si])
                                        : p[pi] == s[si] && p[pi + 1] == s[si + 1]);
        }
        if (same) {
            // '?' is one byte in the pattern but may cover two in the name, so the two positions
            // advance separately.
            pi += p[pi] == '?' ? 1 : sl;
            si += sl;
        } else if (pi < pn && p[pi] == '*') {
            star = pi++;
            mark = si;
        } else if (star != std::string::npos) {
            pi = star + 1;
            // The star grows by a whole character, so a retry never starts on the second half of
            // one.
            mark += length(s, sn, mark);
            si = mark;
        } else {
            return false;
        }
    }
    // Stars left at the end match nothing, so "abc*" accepts "abc".
    while (pi < pn && p[pi] == '*') {
        ++pi;
    }
    return pi == pn;
}

bool MatchWildcards(const char* p, size_t pn, const char* s, size_t sn, u32 codePage) {
    return IsDoubleByteCodePage(codePage) ? MatchWildcards<true>(p, pn, s, sn, codePage)
                                          : MatchWildcards<false>(p, pn, s, sn, codePage);
}

// `next` is the index of the item the following step hands out; when it equals the item count, the
// listing is used up.
struct Snapshot {
    std::vector<FindData> items;
    size_t next = 0;
};

// Guards the handle counter, the table and the `next` position of every stored snapshot.
std::mutex g_findLock;
FindHandle g_nextFind = 0x1000;

// Call only with g_findLock held.
std::unordered_map<FindHandle, std::shared_ptr<Snapshot>>& Finds() {
    static auto* finds = new std::unordered_map<FindHandle, std::shared_ptr<Snapshot>>;
    static const DeleteWithLibrary<std::unordered_map<FindHandle, std::shared_ptr<Snapshot>>>
        cleanup{finds};
    return *finds;
}

// Attributes of one entry of an open folder, from its type and, where the type does not
// tell, from the file itself.
u32 EntryAttributes(int dirFd, const dirent* entry, FindInfo info) {
    unsigned char type = entry->d_type;
    u32 link = 0;
    struct stat st;
    // Other types come straight from the folder entry, which saves a stat call for each name.
    if (type == DT_LNK || type == DT_UNKNOWN) {
        if (fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            return kFileAttributeNormal;
        }
        if (S_ISLNK(st.st_mode)) {
            link = kFileAttributeReparsePoint;
            // The second stat follows the link, so a link to a folder answers 0x410. One whose
            // target cannot be reached answers 0x480.
            if (fstatat(dirFd, entry->d_name, &st, 0) != 0) {
                return link | kFileAttributeNormal;
            }
        }
        type = S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
    }
    if (type == DT_DIR) {
        return link | kFileAttributeDirectory;
    }
    // The basic level skips the access check, so a read-only file is reported as normal.
    if (info == FindInfo::kBasic) {
        return link | kFileAttributeNormal;
    }
    bool writable = faccessat(dirFd, entry->d_name, W_OK, 0) == 0;
    return link | (writable ? kFileAttributeNormal : kFileAttributeReadOnly);
}

} // namespace

bool MatchFilePattern(const std::string& pattern, const std::string& name) {
    if (pattern == "*" || pattern == "*.*") {
        return true;
    }
    const u32 codePage = GetCodePage();
    if (MatchWildcards(pattern.data(), pattern.size(), name.data(), name.size(), codePage)) {
        return true;
    }
    const size_t n = pattern.size();
    // A closing ".*" also accepts a name with no dot at all: "readme.*" finds "README" by matching
    // just "readme".
    if (n >= 2 && pattern[n - 2] == '.' && pattern[n - 1] == '*' &&
        name.find('.') == std::string::npos) {
        return MatchWildcards(pattern.data(), n - 2, name.data(), name.size(), codePage);
    }
    return false;
}

int CompareNoCase(const std::string& a, const std::string& b) {
    const u32 codePage = GetCodePage();
    std::string ka = a;
    std::string kb = b;
    LowerAsciiLetters(&ka, codePage);
    LowerAsciiLetters(&kb, codePage);
    const int byKey = ka.compare(kb);
    if (byKey != 0) {
        return byKey < 0 ? -1 : 1;
    }
    // Names equal but for case are ordered by their raw bytes, so 0 means identical: "A" against
    // "a" gives -1. The listing is sorted by the same rule.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

FindHandle FindFirstFile(const std::string& search, FindData* out, FindInfo info) {
    size_t cut = FindLastSeparator(search);
    std::string folder;
    std::string pattern;
    if (cut != std::string::npos) {
        folder = search.substr(0, cut + 1);
        pattern = search.substr(cut + 1);
    } else if (search.size() >= 2 && search[1] == ':') {
        folder = search.substr(0, 2);
        pattern = search.substr(2);
    } else {
        folder.assign(1, '.');
        pattern = search;
    }
    if (pattern.empty() || pattern.find('\0') != std::string::npos) {
        SetLastError(kErrorFileNotFound);
        return kInvalidFindHandle;
    }
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(folder, &host, &error)) {
        // A missing folder answers path-not-found; file-not-found is kept for an empty pattern,
        // one with a NUL in it, or one that matches nothing.
        SetLastError(error == kErrorFileNotFound ? kErrorPathNotFound : error);
        return kInvalidFindHandle;
    }
    int dirFd = open(host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        SetLastError(errno == ENOTDIR || errno == ENOENT ? kErrorPathNotFound
                                                         : ErrorFromErrno(errno));
        return kInvalidFindHandle;
    }
    // From here the stream owns the descriptor, so closedir closes both. EntryAttributes uses
    // dirFd and must therefore run before that.
    DIR* dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        SetLastError(ErrorFromErrno(errno));
        return kInvalidFindHandle;
    }
    auto snapshot = std::make_shared<Snapshot>();
    const u32 codePage = GetCodePage();
    // Each name with its sort key: the name with ASCII letters in lower case.
    std::vector<std::pair<std::string, FindData>> names;
    while (dirent* entry = readdir(dir)) {
        const char* raw = entry->d_name;
        // The dot entries are skipped here and added after the loop, where they can be placed
        // first and left out for a drive root.
        if (raw[0] == '.' && (raw[1] == '\0' || (raw[1] == '.' && raw[2] == '\0'))) {
            continue;
        }
        // A name that would lead to another file (or nowhere) is left out.
        std::string name = raw;
        if (!ToListedName(&name) || !MatchFilePattern(pattern, name)) {
            continue;
        }
        std::string key = name;
        LowerAsciiLetters(&key, codePage);
        names.emplace_back(std::move(key),
                           FindData{EntryAttributes(dirFd, entry, info), std::move(name)});
    }
    closedir(dir);
    if (!IsDriveRoot(folder)) {
        for (const char* dots : {".", ".."}) {
            if (MatchFilePattern(pattern, dots)) {
                snapshot->items.push_back(FindData{kFileAttributeDirectory, dots});
            }
        }
    }
    // Names differing only in case can share a Linux folder; the raw name breaks the tie, so the
    // order does not depend on readdir.
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
        const int byKey = a.first.compare(b.first);
        return byKey != 0 ? byKey < 0 : a.second.name < b.second.name;
    });
    snapshot->items.reserve(snapshot->items.size() + names.size());
    for (auto& item : names) {
        snapshot->items.push_back(std::move(item.second));
    }
    if (snapshot->items.empty()) {
        SetLastError(kErrorFileNotFound);
        return kInvalidFindHandle;
    }
    if (out) {
        *out = snapshot->items[0];
    }
    // Item 0 has already been handed out through `out`, so stepping starts at 1.
    snapshot->next = 1;
    // Taken only after the folder has been read, so a slow disk does not hold up other searches.
    std::lock_guard<std::mutex> lock(g_findLock);
    FindHandle handle = g_nextFind;
    g_nextFind += 4;
    Finds()[handle] = std::move(snapshot);
    SetLastError(kErrorSuccess);
    return handle;
}

bool FindNextFile(FindHandle find, FindData* out) {
    std::lock_guard<std::mutex> lock(g_findLock);
    auto it = Finds().find(find);
    if (it == Finds().end()) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    Snapshot& snapshot = *it->second;
    // Running out leaves the handle open: further calls give the same error until FindClose.
    if (snapshot.next >= snapshot.items.size()) {
        SetLastError(kErrorNoMoreFiles);
        return false;
    }
    if (out) {
        *out = snapshot.items[snapshot.next];
    }
    ++snapshot.next;
    return true;
}

bool FindClose(FindHandle find) {
    std::lock_guard<std::mutex> lock(g_findLock);
    // Erasing the entry frees its snapshot; closing the same handle again finds nothing and fails.
    if (Finds().erase(find) == 0) {
        SetLastError(kErrorInvalidHandle);
        return false;
    }
    return true;
}

} // namespace plat
