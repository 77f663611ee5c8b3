#include "PlatProfile.h"

#include "PlatFiles.h"
#include "PlatHostFiles.h"
#include "PlatLibrary.h"
#include "PlatPaths.h"
#include "PlatText.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string Trim(const std::string& text, size_t begin, size_t end) {
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Names compare by ASCII letters without case; the second byte of a double-byte
// character is no letter.
std::string LowerAscii(const std::string& text, u32 codePage) {
    std::string out = text;
    LowerAsciiLetters(&out, codePage);
    return out;
}

struct Line {
    enum Kind { kBlank, kComment, kHeader, kEntry, kOther };
    size_t begin = 0; // first byte of the line
    size_t text = 0;  // first byte after the leading blanks
    size_t end = 0;   // end of the line's text, before its line end
    size_t next = 0;  // start of the next line
    Kind kind = kBlank;
    std::string name;    // header name or entry key
    std::string value;   // entry value, unquoted
    bool quoted = false; // the value stood in a pair of quotes
};

Line ClassifyLine(const std::string& bytes, size_t begin, size_t end) {
    Line line;
    line.begin = begin;
    line.end = end;
    size_t p = begin;
    while (p < end && IsBlank(bytes[p])) {
        ++p;
    }
    line.text = p;
    if (p == end) {
        line.kind = Line::kBlank;
    } else if (bytes[p] == ';') {
        line.kind = Line::kComment;
    } else if (bytes[p] == '[') {
        size_t close = bytes.find(']', p + 1);
        if (close == std::string::npos || close > end) {
            close = end;
        }
        line.kind = Line::kHeader;
        line.name = Trim(bytes, p + 1, close);
    } else {
        size_t equals = bytes.find('=', p);
        if (equals == std::string::npos || equals >= end) {
            line.kind = Line::kOther;
        } else {
            line.kind = Line::kEntry;
            line.name = Trim(bytes, p, equals);
            line.value = Trim(bytes, equals + 1, end);
            const size_t n = line.value.size();
            if (n >= 2 && (line.value[0] == '"' || line.value[0] == '\'') &&
                line.value[n - 1] == line.value[0]) {
                line.value = line.value.substr(1, n - 2);
                line.quoted = true;
            }
        }
    }
    return line;
}

std::vector<Line> SplitLines(const std::string& bytes) {
    std::vector<Line> lines;
    size_t begin = 0;
    while (begin < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", begin);
        size_t next;
        if (end == std::string::npos) {
            end = bytes.size();
            next = end;
        } else if (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n') {
            next = end + 2;
        } else {
            next = end + 1;
        }
        Line line = ClassifyLine(bytes, begin, end);
        line.next = next;
        lines.push_back(std::move(line));
        begin = next;
    }
    return lines;
}

struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> entries; // every entry line, in order
    std::vector<bool> quoted;                                 // per entry: it was quoted
    std::vector<size_t> firstOfKey;                           // entries that are a key's first
    std::unordered_map<std::string, size_t> keys;             // lower-case key to its entry
};

struct Parsed {
    u32 codePage = 0; // the one its names were folded in
    std::vector<Section> sections;
    std::unordered_map<std::string, size_t> index; // lower-case name to its first section

    const Section* Find(const char* name) const {
        auto it = index.find(LowerAscii(name, codePage));
        return it == index.end() ? nullptr : &sections[it->second];
    }
};

std::shared_ptr<const Parsed> Parse(const std::string& bytes, u32 codePage) {
    auto parsed = std::make_shared<Parsed>();
    parsed->codePage = codePage;
    Section* current = nullptr; // null before the first header and in repeated sections
    for (const Line& line : SplitLines(bytes)) {
        if (line.kind == Line::kHeader) {
            std::string lower = LowerAscii(line.name, codePage);
            if (parsed->index.count(lower)) {
                current = nullptr;
                continue;
            }
            parsed->index[lower] = parsed->sections.size();
            parsed->sections.push_back(Section{line.name, {}, {}, {}, {}});
            current = &parsed->sections.back();
        } else if (line.kind == Line::kEntry && current) {
            current->entries.emplace_back(line.name, line.value);
            current->quoted.push_back(line.quoted);
            if (current->keys.emplace(LowerAscii(line.name, codePage), current->entries.size() - 1)
                    .second) {
                current->firstOfKey.push_back(current->entries.size() - 1);
            }
        }
    }
    return parsed;
}

struct CacheEntry {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime = {};
    struct timespec ctime = {};
    u64 used = 0;
    std::shared_ptr<const Parsed> parsed;
};

constexpr size_t kCachedFiles = 16;

std::mutex g_cacheLock;
u64 g_useCounter = 0;

std::unordered_map<std::string, CacheEntry>& Cache() {
    static auto* cache = new std::unordered_map<std::string, CacheEntry>;
    static const DeleteWithLibrary<std::unordered_map<std::string, CacheEntry>> cleanup{cache};
    return *cache;
}

bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Matches(const CacheEntry& entry, const struct stat& st, u32 codePage) {
    return entry.dev == st.st_dev && entry.ino == st.st_ino && entry.size == st.st_size &&
           SameTime(entry.mtime, st.st_mtim) && SameTime(entry.ctime, st.st_ctim) &&
           entry.parsed->codePage == codePage;
}

// Reads an open file from its current position to its end; false with errno set.
bool ReadToEnd(int fd, std::string* bytes) {
    bytes->clear();
    std::vector<char> chunk(64 * 1024);
    for (;;) {
        ssize_t n = host::ReadAll(fd, chunk.data(), chunk.size());
        if (n < 0) {
            return false;
        }
        bytes->append(chunk.data(), static_cast<size_t>(n));
        if (static_cast<size_t>(n) < chunk.size()) {
            return true;
        }
    }
}

// Reads a whole regular file; false with errno set.
bool ReadWholeFile(const std::string& host, std::string* bytes, struct stat* st) {
    int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    if (fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
        close(fd);
        errno = EACCES;
        return false;
    }
    const bool ok = ReadToEnd(fd, bytes);
    int err = errno;
    close(fd);
    errno = err;
    return ok;
}

// The parsed file, from the cache while the file is unchanged; null for a missing or
// unreadable file.
std::shared_ptr<const Parsed> Load(const std::string& file) {
    // The exact spelling first, with one look at the disk; the case-insensitive
    // resolution only when it is missing.
    std::string host;
    u32 error = 0;
    struct stat st;
    if (!MapToHostPath(file, &host, &error) || stat(host.c_str(), &st) != 0) {
        if (!ResolveExistingPath(file, &host, &error)) {
            SetLastError(error);
            return nullptr;
        }
        if (stat(host.c_str(), &st) != 0) {
            SetLastError(kErrorFileNotFound);
            return nullptr;
        }
    }
    if (!S_ISREG(st.st_mode)) {
        SetLastError(kErrorFileNotFound);
        return nullptr;
    }
    const u32 codePage = GetCodePage();
    {
        std::lock_guard<std::mutex> lock(g_cacheLock);
        auto it = Cache().find(host);
        if (it != Cache().end() && Matches(it->second, st, codePage)) {
            it->second.used = ++g_useCounter;
            return it->second.parsed;
        }
    }
    std::string bytes;
    if (!ReadWholeFile(host, &bytes, &st)) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    CacheEntry entry;
    entry.dev = st.st_dev;
    entry.ino = st.st_ino;
    entry.size = st.st_size;
    entry.mtime = st.st_mtim;
    entry.ctime = st.st_ctim;
    entry.parsed = Parse(bytes, codePage);
    std::lock_guard<std::mutex> lock(g_cacheLock);
    entry.used = ++g_useCounter;
    if (Cache().size() >= kCachedFiles && !Cache().count(host)) {
        auto oldest = Cache().begin();
        for (auto it = Cache().begin(); it != Cache().end(); ++it) {
            if (it->second.used < oldest->second.used) {
                oldest = it;
            }
        }
        Cache().erase(oldest);
    }
    auto parsed = entry.parsed;
    Cache()[host] = std::move(entry);
    return parsed;
}

void Forget(const std::string& host) {
    std::lock_guard<std::mutex> lock(g_cacheLock);
    Cache().erase(host);
}

u32 CopyText(const std::string& text, char* buffer, u32 size) {
    if (!buffer || size == 0) {
        return 0;
    }
    if (text.size() < size) {
        std::memcpy(buffer, text.data(), text.size());
        buffer[text.size()] = '\0';
        return static_cast<u32>(text.size());
    }
    std::memcpy(buffer, text.data(), size - 1);
    buffer[size - 1] = '\0';
    return size - 1;
}

// A list of texts, each already ending in its zero; one more zero closes it.
u32 CopyList(const std::string& list, char* buffer, u32 size) {
    if (!buffer || size == 0) {
        return 0;
    }
    if (size == 1) {
        buffer[0] = '\0';
        return 0;
    }
    if (list.size() + 1 < size || (list.size() + 1 == size)) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        if (list.empty()) {
            buffer[1] = '\0';
        }
        return static_cast<u32>(list.size());
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

const std::string* FindValue(const Parsed* parsed, const char* section, const char* key) {
    const Section* found = parsed && section ? parsed->Find(section) : nullptr;
    if (!found || !key) {
        return nullptr;
    }
    auto it = found->keys.find(LowerAscii(key, parsed->codePage));
    return it == found->keys.end() ? nullptr : &found->entries[it->second].second;
}

bool EqualsNoCase(const std::string& a, const char* b, u32 codePage) {
    return LowerAscii(a, codePage) == LowerAscii(b, codePage);
}

bool EndsLine(char c) {
    return c == '\r' || c == '\n';
}

// The file's new text after the change, or false when nothing changes.
bool Edit(const std::string& bytes, const char* section, const char* key, const char* value,
          std::string* out) {
    const u32 codePage = GetCodePage();
    std::vector<Line> lines = SplitLines(bytes);
    size_t header = lines.size();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind == Line::kHeader && EqualsNoCase(lines[i].name, section, codePage)) {
            header = i;
            break;
        }
    }
    if (header == lines.size()) {
        if (!value) {
            return false;
        }
        *out = bytes;
        if (!out->empty() && !EndsLine(out->back())) {
            *out += "\r\n";
        }
        *out += std::string("[") + section + "]\r\n" + key + "=" + value + "\r\n";
        return true;
    }
    size_t last = header; // the section's last line that holds anything
    for (size_t i = header + 1; i < lines.size() && lines[i].kind != Line::kHeader; ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::kEntry && EqualsNoCase(line.name, key, codePage)) {
            if (!value) {
                *out = bytes.substr(0, line.begin) + bytes.substr(line.next);
            } else {
                *out =
                    bytes.substr(0, line.text) + line.name + "=" + value + bytes.substr(line.end);
            }
            return true;
        }
        if (line.kind != Line::kBlank && line.kind != Line::kComment) {
            last = i;
        }
    }
    if (!value) {
        return false;
    }
    const Line& after = lines[last];
    std::string insert = std::string(key) + "=" + value + "\r\n";
    if (after.next == after.end) {
        insert = "\r\n" + insert; // the file's last line has no line end yet
    }
    *out = bytes.substr(0, after.next) + insert + bytes.substr(after.next);
    return true;
}

bool Fail(u32 error) {
    SetLastError(error);
    return false;
}

bool FailErrno(int err) {
    return Fail(ErrorFromErrno(err));
}

// Writes every byte from the start of the file and flushes it.
bool WriteFromStart(int fd, const std::string& bytes) {
    return lseek(fd, 0, SEEK_SET) == 0 && host::WriteAll(fd, bytes.data(), bytes.size()) &&
           fsync(fd) == 0;
}

// One writer of a settings file at a time: threads of the process take the file's lock
// first, other processes are kept out by an advisory lock on the file's folder. The folder
// keeps its identity while files in it are replaced, and needs no lock file that would be
// left behind (or could not be made in a folder the user cannot write).
std::mutex& WriterLockFor(const std::string& host) {
    static std::mutex locks[16];
    return locks[std::hash<std::string>{}(host) % std::size(locks)];
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        m_fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // A file system without advisory locks still has the process's own lock.
        while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            close(m_fd); // releases the lock
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd = -1;
};

// The settings file, opened for the edit: made when missing, read-only when the user
// may not write it (a rename can still replace it).
class SettingsFile {
public:
    ~SettingsFile() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }

    bool Open(const std::string& host) {
        m_fd = open(host.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
            m_writable = false;
            m_fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        }
        if (m_fd < 0 && errno == ENOENT) {
            m_fd = open(host.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            m_created = m_fd >= 0;
            if (m_fd < 0 && errno == EEXIST) {
                return FailErrno(ENOENT); // a link to nothing
            }
        }
        if (m_fd < 0) {
            return FailErrno(errno);
        }
        if (fstat(m_fd, &m_st) != 0 || !S_ISREG(m_st.st_mode)) {
            return FailErrno(EACCES);
        }
        return true;
    }

    int fd() const { return m_fd; }
    bool created() const { return m_created; }
    bool writable() const { return m_writable; }
    const struct stat& st() const { return m_st; }

private:
    int m_fd = -1;
    bool m_created = false;
    bool m_writable = true;
    struct stat m_st = {};
};

// Replaces the file's text through a file beside it renamed over it; where no file can
// be made beside it (a folder the user cannot write), the file is rewritten in place:
// written whole, flushed, then cut to its new length.
bool Replace(const std::string& host, const SettingsFile& file, const std::string& bytes) {
    if (file.created()) {
        if (!WriteFromStart(file.fd(), bytes)) {
            int err = errno;
            unlink(host.c_str());
            return FailErrno(err);
        }
        return true;
    }
    std::string temp;
    int fd = host::MakeTempFileIn(host::FolderOf(host), ".vxini-", ".tmp", 0600, &temp);
    if (fd < 0) {
        const int err = errno;
        if ((err != EACCES && err != EPERM) || !file.writable()) {
            return FailErrno(err);
        }
        // Room for the longer text first, so that a full disk fails before any change.
        const off_t oldSize = file.st().st_size;
        const off_t newSize = static_cast<off_t>(bytes.size());
        if (newSize > oldSize) {
            const int room = posix_fallocate(file.fd(), oldSize, newSize - oldSize);
            if (room != 0 && room != EOPNOTSUPP && room != EINVAL) {
                return FailErrno(room);
            }
        }
        if (!WriteFromStart(file.fd(), bytes) ||
            ftruncate(file.fd(), static_cast<off_t>(bytes.size())) != 0 || fsync(file.fd()) != 0) {
            return FailErrno(errno);
        }
        return true;
    }
    bool ok = host::WriteAll(fd, bytes.data(), bytes.size()) &&
              fchmod(fd, file.st().st_mode & 07777) == 0 && fsync(fd) == 0;
    int err = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && rename(temp.c_str(), host.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return FailErrno(err);
    }
    return true;
}

} // namespace

u32 GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, u32 size, const std::string& file) {
    const std::string fallback = defaultValue ? defaultValue : "";
    std::shared_ptr<const Parsed> parsed = Load(file);
    if (key) {
        const std::string* value = FindValue(parsed.get(), section, key);
        return CopyText(value ? *value : fallback, buffer, size);
    }
    const Section* found = parsed && section ? parsed->Find(section) : nullptr;
    if (!found) {
        return CopyText(fallback, buffer, size);
    }
    std::string list;
    for (size_t index : found->firstOfKey) {
        list += found->entries[index].first;
        list += '\0';
    }
    return CopyList(list, buffer, size);
}

bool GetPrivateProfileEntry(const char* section, const char* key, const std::string& file,
                            std::string* value, bool* quoted) {
    std::shared_ptr<const Parsed> parsed = Load(file);
    const Section* found = parsed && section ? parsed->Find(section) : nullptr;
    if (!found || !key) {
        return false;
    }
    auto it = found->keys.find(LowerAscii(key, parsed->codePage));
    if (it == found->keys.end()) {
        return false;
    }
    if (value) {
        *value = found->entries[it->second].second;
    }
    if (quoted) {
        *quoted = found->quoted[it->second];
    }
    return true;
}

u32 GetPrivateProfileInt(const char* section, const char* key, i32 defaultValue,
                         const std::string& file) {
    std::shared_ptr<const Parsed> parsed = Load(file);
    const std::string* value = FindValue(parsed.get(), section, key);
    if (!value || value->empty()) {
        return static_cast<u32>(defaultValue);
    }
    size_t p = 0;
    while (p < value->size() && IsBlank((*value)[p])) {
        ++p;
    }
    bool negative = false;
    if (p < value->size() && ((*value)[p] == '-' || (*value)[p] == '+')) {
        negative = (*value)[p] == '-';
        ++p;
    }
    u32 number = 0;
    while (p < value->size() && (*value)[p] >= '0' && (*value)[p] <= '9') {
        number = number * 10u + static_cast<u32>((*value)[p] - '0');
        ++p;
    }
    return negative ? 0u - number : number;
}

u32 GetPrivateProfileSection(const char* section, char* buffer, u32 size, const std::string& file) {
    std::shared_ptr<const Parsed> parsed = Load(file);
    const Section* found = parsed && section ? parsed->Find(section) : nullptr;
    std::string list;
    if (found) {
        for (const auto& [key, value] : found->entries) {
            list += key;
            list += '=';
            list += value;
            list += '\0';
        }
    }
    return CopyList(list, buffer, size);
}

bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file) {
    if (!section || !key) {
        return Fail(kErrorInvalidParameter);
    }
    std::string host;
    u32 error = 0;
    bool exists = ResolveExistingPath(file, &host, &error);
    if (!exists) {
        if (error != kErrorFileNotFound) {
            return Fail(error);
        }
        if (!ResolveNewPath(file, &host, &error)) {
            return Fail(error);
        }
    }
    if (exists) {
        // A link is followed: the file it names is the one replaced.
        char* real = realpath(host.c_str(), nullptr);
        if (real) {
            host = real;
            std::free(real);
        }
    }
    // Read, edit and replace under the locks, so that no acknowledged write is lost.
    std::lock_guard<std::mutex> writers(WriterLockFor(host));
    FolderLock others(host::FolderOf(host));
    SettingsFile settings;
    if (!settings.Open(host)) {
        return false;
    }
    std::string bytes;
    if (!settings.created()) {
        if (!ReadToEnd(settings.fd(), &bytes)) {
            return FailErrno(errno);
        }
        bool allShareWrite = true;
        if (host::IsOpenInProcess(settings.st(), &allShareWrite) && !allShareWrite) {
            return Fail(kErrorSharingViolation);
        }
    }
    std::string edited;
    if (!Edit(bytes, section, key, value, &edited)) {
        if (settings.created()) {
            unlink(host.c_str()); // made only to hold the lock
        }
        return true;
    }
    bool ok = Replace(host, settings, edited);
    Forget(host);
    return ok;
}

} // namespace plat
