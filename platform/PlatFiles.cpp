/*
 * Carries out handle-based and path-based file calls on POSIX descriptors, reporting failures
 * through SetLastError. Paths are first resolved to host paths; CreateFile then enters a shared
 * OpenFile in a handle table, from which the transfer calls borrow it. The table also serves as
 * the record of which files this process has open, compared by device and inode, and the delete,
 * move, copy and replace calls consult it under the same lock that opening takes. Copies and
 * replacements are prepared in a temporary file beside the target and put in place by a rename.
 */
#include "PlatFiles.h"

#include "PlatHostFiles.h"
#include "PlatLibrary.h"
#include "PlatPaths.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace plat {

namespace {

// One open descriptor with the access and sharing it was granted. It owns the descriptor: dropping
// the last shared pointer closes it, which is also how CreateFile's late failures clean up.
// Copying is forbidden because two owners would close the same number twice.
struct OpenFile {
    int fd = -1;
    u32 access = 0;
    u32 share = 0;
    // Device and inode identify the file whatever name it was opened by, so sharing checks also
    // see through hard links and other spellings.
    dev_t dev = 0;
    ino_t ino = 0;

    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

// Every open handle of the process. The lock also covers the checks that must not race
// with an open (share checks, deleting and moving a file).
std::mutex g_filesLock;
// Guarded by g_filesLock. Handles run 0x100, 0x104, 0x108 and so on; a closed number is not handed
// out again at once, so a stale handle fails the lookup instead of reaching another file.
FileHandle g_nextHandle = 0x100;

std::unordered_map<FileHandle, std::shared_ptr<OpenFile>>& Handles() {
    static auto* handles = new std::unordered_map<FileHandle, std::shared_ptr<OpenFile>>;
    static const DeleteWithLibrary<std::unordered_map<FileHandle, std::shared_ptr<OpenFile>>>
        cleanup{handles};
    return *handles;
}

// Answers shared ownership, so the descriptor stays open for a running transfer even if another
// thread closes the handle meanwhile. It takes g_filesLock itself and must not be called with the
// lock held. Null means an unknown handle.
std::shared_ptr<OpenFile> Lookup(FileHandle file) {
    std::lock_guard<std::mutex> lock(g_filesLock);
    auto it = Handles().find(file);
    return it == Handles().end() ? nullptr : it->second;
}

// The test hooks of WriteFile.
std::atomic<u32> g_writesUntilFailure{0};
// While set, WriteFile fails for writes that would make a file longer; writes inside its present
// size still go through.
std::atomic<bool> g_diskFull{false};

// Whether the test hooks fail this write.
bool WriteFailsForTesting(int fd, u32 count) {
    // The loop takes one off the counter atomically, and a failed exchange reloads left.
    // Afterwards left is the value before the decrement: set to 3, three writes see 3, 2 and 1,
    // and the third fails. At 0 the hook is off.
    u32 left = g_writesUntilFailure.load();
    while (left > 0 && !g_writesUntilFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        return true;
    }
    if (g_diskFull.load() && count > 0) {
        struct stat st;
        // With a size of 100 and the position at 90, a write of 10 ends at 100 and passes, while
        // one of 11 is refused. A descriptor whose size or position cannot be read counts as full.
        off_t position = lseek(fd, 0, SEEK_CUR);
        return fstat(fd, &st) != 0 || position < 0 ||
               position + static_cast<off_t>(count) > st.st_size;
    }
    return false;
}

// The permission bits a new file gets: 0666 less the process's umask, read where the
// system shows it, since changing the umask to learn it races with other threads.
mode_t NewFileMode() {
    // Stands when the system does not show the umask: 0666 less 022 gives 0644.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            // The value is printed in octal, hence %o; lines of other fields do not match and are
            // passed over.
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return 0666 & ~mask;
}

bool FlushFolder(const std::string& hostFolder) {
    int fd = open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // EINVAL means that the file system does not support flushing a folder, which is not counted
    // as a failure.
    bool ok = fsync(fd) == 0 || errno == EINVAL;
    close(fd);
    return ok;
}

// Always answers false, so that a caller can set the error and return in one statement.
bool Fail(u32 error) {
    SetLastError(error);
    return false;
}

bool FailErrno(int err) {
    return Fail(ErrorFromErrno(err));
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a new open with access and share can stand beside an open handle. A handle
// without read or write access takes no part in sharing, as on the system.
bool ShareFits(const OpenFile& open, u32 access, u32 share) {
    // Such a handle neither blocks others nor is blocked, whatever its share flags say.
    if (open.access == 0 || access == 0) {
        return true;
    }
    // The check runs both ways: the first pair asks whether the open handle tolerates the new
    // access, the second whether the new open tolerates the access already held. Beside a reader
    // that shares reading only, a new writer fails the first pair; a new reader that shares
    // nothing fails the second.
    if ((access & kGenericRead) && !(open.share & kFileShareRead)) {
        return false;
    }
    if ((access & kGenericWrite) && !(open.share & kFileShareWrite)) {
        return false;
    }
    if ((open.access & kGenericRead) && !(share & kFileShareRead)) {
        return false;
    }
    if ((open.access & kGenericWrite) && !(share & kFileShareWrite)) {
        return false;
    }
    return true;
}

// With g_filesLock held.
bool IsOpenLocked(dev_t dev, ino_t ino, bool* allShareWrite) {
    bool open = false;
    // Stays true when no handle matches, so allShareWrite means something only together with an
    // answer of true.
    bool shareWrite = true;
    for (const auto& [handle, file] : Handles()) {
        if (file->dev == dev && file->ino == ino) {
            open = true;
            shareWrite = shareWrite && (file->share & kFileShareWrite);
        }
    }
    if (allShareWrite) {
        *allShareWrite = shareWrite;
    }
    return open;
}

// Opens by disposition; answers the descriptor or -1 with errno set, and whether the
// file was there before.
int OpenByDisposition(const std::string& host, int flags, u32 disposition, bool* existed) {
    // No branch truncates, although some dispositions call for it: CreateFile does that itself
    // after its share check, so that a refused open leaves the contents alone.
    if (disposition == kCreateNew) {
        *existed = false;
        return open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    }
    if (disposition == kOpenExisting || disposition == kTruncateExisting) {
        *existed = true;
        return open(host.c_str(), flags);
    }
    // Create exclusively to learn whether the file existed; a file removed between the two
    // calls is tried again.
    for (int attempt = 0; attempt < 8; ++attempt) {
        int fd = open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
        if (fd >= 0) {
            *existed = false;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
        fd = open(host.c_str(), flags);
        if (fd >= 0 || errno != ENOENT) {
            *existed = true;
            return fd;
        }
    }
    return -1;
}

// Copies from the present position of one descriptor to that of the other until the source ends.
// On failure errno is that of the read or write that failed.
bool CopyBytes(int from, int to) {
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        ssize_t n = host::ReadAll(from, buffer.data(), buffer.size());
        if (n < 0) {
            return false;
        }
        if (n == 0) {
            return true;
        }
        if (!host::WriteAll(to, buffer.data(), static_cast<size_t>(n))) {
            return false;
        }
        // ReadAll fills the buffer unless the file ends, so a short block is the last one and
        // needs no further read.
        if (static_cast<size_t>(n) < buffer.size()) {
            return true;
        }
    }
}

// Copies the open source into a new temporary file in the folder, with the source's
// permissions and modification time, flushed to disk. Answers the temporary path, or
// false with errno set and nothing left behind.
bool CopyToTemporary(int source, const struct stat& st, const std::string& folder,
                     std::string* tempPath) {
    // Made with 0600, so that other users cannot open the half-written copy; the source's
    // permissions are applied once the bytes are in.
    int out = host::MakeTempFileIn(folder, ".vxcopy-", ".tmp", 0600, tempPath);
    if (out < 0) {
        return false;
    }
    const struct timespec times[2] = {st.st_atim, st.st_mtim};
    // The order matters: the times are set after the last write, which would change them again,
    // and the flush comes last so that it covers contents, permissions and times.
    bool ok = lseek(source, 0, SEEK_SET) == 0 && CopyBytes(source, out) &&
              fchmod(out, st.st_mode & 07777) == 0 && futimens(out, times) == 0 && fsync(out) == 0;
    // Kept at once, since the close and the unlink below may overwrite errno, which the callers
    // turn into their error.
    int err = errno;
    if (close(out) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        unlink(tempPath->c_str());
        errno = err;
    }
    return ok;
}

// The last name of a path as written (only dots resolved), in UTF-8.
std::string LiteralLastName(const std::string& windowsPath) {
    std::string mapped;
    if (!MapToHostPath(windowsPath, &mapped, nullptr)) {
        return std::string();
    }
    return mapped.substr(mapped.find_last_of('/') + 1);
}

// A file moved to another file system: copied beside the target, put in place without
// replacing, then removed from its old place. Any failure leaves the source alone and no
// target behind.
bool MoveAcrossFileSystems(const std::string& fromHost, const struct stat& st,
                           const std::string& toHost) {
    // The status comes from lstat, so folders, links and special files are all refused here; only
    // plain contents can be carried over by copying.
    if (!S_ISREG(st.st_mode)) {
        return Fail(kErrorNotSameDevice);
    }
    int in = open(fromHost.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        return FailErrno(errno);
    }
    std::string temp;
    bool copied = CopyToTemporary(in, st, host::FolderOf(toHost), &temp);
    int err = errno;
    close(in);
    if (!copied) {
        return FailErrno(err);
    }
    // The copy lies in the target's folder, so this step stays on one file system and the target
    // name appears only with the complete contents.
    err = host::PlaceWithoutReplacing(temp, toHost);
    if (err != 0) {
        unlink(temp.c_str());
        return err == EEXIST ? Fail(kErrorAlreadyExists) : FailErrno(err);
    }
    // If the old name cannot be removed, the new one is taken back, so that the file does not end
    // up in both places.
    if (unlink(fromHost.c_str()) != 0) {
        err = errno;
        unlink(toHost.c_str());
        return FailErrno(err);
    }
    return true;
}

} // namespace

namespace host {

// For callers that do not hold g_filesLock; with the lock held, IsOpenLocked must be used instead,
// as the mutex is not recursive. The answer may be out of date as soon as the lock is released.
bool IsOpenInProcess(const struct stat& st, bool* allShareWrite) {
    std::lock_guard<std::mutex> lock(g_filesLock);
    return IsOpenLocked(st.st_dev, st.st_ino, allShareWrite);
}

int MakeTempFileIn(const std::string& hostFolder, const std::string& prefix,
                   const std::string& suffix, mode_t mode, std::string* hostPath) {
    static const char kDigits[] = "0123456789ABCDEF";
    // One generator per thread, so no lock is needed. Its 64-bit seed is put together from two
    // draws of the entropy source.
    thread_local std::mt19937_64 random = [] {
        std::random_device entropy;
        return std::mt19937_64((static_cast<u64>(entropy()) << 32) ^ entropy());
    }();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        u64 bits = random();
        for (int i = 0; i < 8; ++i) {
            // Takes the low 32 bits four at a time, lowest first: 0x0000012F gives "F2100000".
            name += kDigits[(bits >> (i * 4)) & 0xF];
        }
        name += suffix;
        std::string path = (hostFolder == "/" ? "" : hostFolder) + "/" + name;
        // O_EXCL makes the name and the file one step: a name already taken fails with EEXIST and
        // another is tried. Any other error would strike each name alike and ends the search at
        // once.
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        if (fd >= 0) {
            *hostPath = path;
            return fd;
        }
        if (errno != EEXIST) {
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

// A single write may accept fewer bytes than offered or be interrupted by a signal, so it goes on
// until all are out. On false errno is set, and part of the data may already have been written.
bool WriteAll(int fd, const void* data, size_t size) {
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Answers fewer bytes than asked only at the end of the file, which CopyBytes relies on. An error
// answers -1 even if some bytes were read before it.
ssize_t ReadAll(int fd, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, bytes + done, size - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (n == 0) {
            break;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(done);
}

// Answers 0 or an errno value directly; callers must look at the result, not at errno. EEXIST
// means that the target name is taken, and EXDEV, which MoveFile looks for, that the two names lie
// on different file systems.
int PlaceWithoutReplacing(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot rename without replacing: a hard link cannot replace either.
    if (link(from.c_str(), to.c_str()) == 0) {
        // The file has both names at this point, and dropping the old one completes the move.
        unlink(from.c_str());
        return 0;
    }
    // Hard links are unavailable here, as they are for folders, which link refuses with EPERM.
    // What remains is to look for the target and then do a plain rename.
    if (errno != EPERM && errno != EOPNOTSUPP) {
        return errno;
    }
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) {
        return EEXIST;
    }
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

// "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives ".".
std::string FolderOf(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : hostPath.substr(0, slash);
}

} // namespace host

FileHandle CreateFile(const std::string& path, u32 access, u32 share, u32 disposition) {
    if (disposition < kCreateNew || disposition > kTruncateExisting) {
        SetLastError(kErrorInvalidParameter);
        return kInvalidFileHandle;
    }
    // Other bits are dropped. A request left with no access still opens the file, read-only
    // underneath, but ReadFile and WriteFile refuse the handle.
    access &= kGenericRead | kGenericWrite;
    share &= kFileShareRead | kFileShareWrite;
    const bool mustExist = disposition == kOpenExisting || disposition == kTruncateExisting;
    std::string host;
    u32 error = 0;
    if (!(mustExist ? ResolveExistingPath(path, &host, &error)
                    : ResolveNewPath(path, &host, &error))) {
        SetLastError(error);
        return kInvalidFileHandle;
    }
    const bool truncates = disposition == kCreateAlways || disposition == kTruncateExisting;
    const bool reads = access & kGenericRead;
    // Truncating needs a writable descriptor even if the caller asked only to read. The recorded
    // access stays as asked, so WriteFile still refuses such a handle.
    const bool writes = (access & kGenericWrite) || truncates;
    int flags = reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    // Non-blocking only so that a FIFO cannot hang the open; it is refused below.
    flags |= O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

    // Held from the open to the entry in the table; otherwise two opens could each pass the share
    // check before the other was recorded, or a delete could slip in between.
    std::lock_guard<std::mutex> lock(g_filesLock);
    bool existed = false;
    int fd = OpenByDisposition(host, flags, disposition, &existed);
    if (fd < 0) {
        int err = errno;
        // Where the file may be created, ENOENT points to the path leading to it rather than to
        // the file, hence the other error.
        SetLastError(err == ENOENT ? (mustExist ? kErrorFileNotFound : kErrorPathNotFound)
                                   : ErrorFromErrno(err));
        return kInvalidFileHandle;
    }
    // From here on the object owns the descriptor, so each early return below closes it.
    auto file = std::make_shared<OpenFile>();
    file->fd = fd;
    file->access = access;
    file->share = share;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        SetLastError(kErrorAccessDenied);
        return kInvalidFileHandle;
    }
    file->dev = st.st_dev;
    file->ino = st.st_ino;
    // The flag was only for the open; it is cleared so that later transfers run in ordinary
    // blocking mode.
    int status = fcntl(fd, F_GETFL);
    if (status != -1) {
        fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
    // Checked after the open, because the device and inode come from the descriptor, and before
    // the truncation, so that a refused caller has not emptied a file in use.
    for (const auto& [handle, other] : Handles()) {
        if (other->dev == st.st_dev && other->ino == st.st_ino &&
            !ShareFits(*other, access, share)) {
            SetLastError(kErrorSharingViolation);
            return kInvalidFileHandle;
        }
    }
    if (truncates && existed && ftruncate(fd, 0) != 0) {
        FailErrno(errno);
        return kInvalidFileHandle;
    }
    FileHandle handle = g_nextHandle;
    g_nextHandle += 4;
    Handles()[handle] = std::move(file);
    const bool reportsExisting = disposition == kCreateAlways || disposition == kOpenAlways;
    // The last error is set on success too: it is how a caller of kCreateAlways or kOpenAlways
    // learns that the file was already there.
    SetLastError(reportsExisting && existed ? kErrorAlreadyExists : kErrorSuccess);
    return handle;
}

bool CloseHandle(FileHandle file) {
    std::shared_ptr<OpenFile> open;
    {
        std::lock_guard<std::mutex> lock(g_filesLock);
        auto it = Handles().find(file);
        if (it == Handles().end()) {
            return Fail(kErrorInvalidHandle);
        }
        // Once the entry has left the table no new Lookup can reach it, so the number of owners
        // can only fall, and a count of 1 below means that this thread holds the last one.
        open = std::move(it->second);
        Handles().erase(it);
    }
    // A transfer still running on another thread closes the descriptor when it ends.
    if (open.use_count() == 1) {
        int fd = open->fd;
        // Cleared first so that the destructor does not close the same number again. Closing here
        // rather than there lets an error of close reach the caller.
        open->fd = -1;
        if (close(fd) != 0 && errno != EINTR) {
            return FailErrno(errno);
        }
    }
    return true;
}

// Reads until count bytes are in or the file ends. Reaching the end is a success with a smaller
// *done: asking for 100 bytes with 40 left answers true and 40. On an error *done tells how many
// bytes arrived before it.
bool ReadFile(FileHandle file, void* buffer, u32 count, u32* done) {
    if (done) {
        *done = 0;
    }
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    if (!(open->access & kGenericRead)) {
        return Fail(kErrorAccessDenied);
    }
    if (count > 0 && !buffer) {
        return Fail(kErrorInvalidParameter);
    }
    char* bytes = static_cast<char*>(buffer);
    u32 total = 0;
    while (total < count) {
        ssize_t n = read(open->fd, bytes + total, count - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            if (done) {
                *done = total;
            }
            return FailErrno(err);
        }
        if (n == 0) {
            break;
        }
        total += static_cast<u32>(n);
    }
    if (done) {
        *done = total;
    }
    return true;
}

bool WriteFile(FileHandle file, const void* buffer, u32 count, u32* done) {
    if (done) {
        *done = 0;
    }
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    if (!(open->access & kGenericWrite)) {
        return Fail(kErrorAccessDenied);
    }
    if (count > 0 && !buffer) {
        return Fail(kErrorInvalidParameter);
    }
    // Asked after the handle and access checks, so only writes that get this far use up the
    // countdown of FailNthWriteForTesting.
    if (WriteFailsForTesting(open->fd, count)) {
        return Fail(kErrorDiskFull);
    }
    const char* bytes = static_cast<const char*>(buffer);
    u32 total = 0;
    while (total < count) {
        ssize_t n = write(open->fd, bytes + total, count - total);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            int err = errno;
            if (done) {
                *done = total;
            }
            return FailErrno(err);
        }
        total += static_cast<u32>(n);
    }
    if (done) {
        *done = total;
    }
    return true;
}

bool SetFilePointer(FileHandle file, i32 distance, u32 origin, u32* position) {
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    // Worked out in 64 bits, so base plus distance cannot wrap. From the end of a 100-byte file,
    // -10 leads to 90, and -101 gives -1, which is refused before the position has moved.
    i64 base = 0;
    if (origin == kFileCurrent) {
        off_t current = lseek(open->fd, 0, SEEK_CUR);
        if (current < 0) {
            return FailErrno(errno);
        }
        base = current;
    } else if (origin == kFileEnd) {
        struct stat st;
        if (fstat(open->fd, &st) != 0) {
            return FailErrno(errno);
        }
        base = st.st_size;
    } else if (origin != kFileBegin) {
        return Fail(kErrorInvalidParameter);
    }
    i64 target = base + distance;
    if (target < 0) {
        return Fail(kErrorNegativeSeek);
    }
    // Positions are 32-bit; 0xFFFFFFFF is the failure answer.
    if (target >= 0xFFFFFFFFll) {
        return Fail(kErrorInvalidParameter);
    }
    // A target beyond the end is accepted; seeking alone does not make the file longer.
    if (lseek(open->fd, static_cast<off_t>(target), SEEK_SET) < 0) {
        return FailErrno(errno);
    }
    if (position) {
        *position = static_cast<u32>(target);
    }
    return true;
}

bool GetFileSize(FileHandle file, u32* size) {
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    struct stat st;
    if (fstat(open->fd, &st) != 0) {
        return FailErrno(errno);
    }
    // Sizes that do not fit are capped: a 5 GB file answers true with 0xFFFFFFFF.
    if (size) {
        *size = st.st_size >= 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<u32>(st.st_size);
    }
    return true;
}

bool SetEndOfFile(FileHandle file) {
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    if (!(open->access & kGenericWrite)) {
        return Fail(kErrorAccessDenied);
    }
    // The current position becomes the new size. A position before the end cuts the file, and one
    // beyond it extends the file with zeros.
    off_t current = lseek(open->fd, 0, SEEK_CUR);
    if (current < 0 || ftruncate(open->fd, current) != 0) {
        return FailErrno(errno);
    }
    return true;
}

bool FlushFileBuffers(FileHandle file) {
    std::shared_ptr<OpenFile> open = Lookup(file);
    if (!open) {
        return Fail(kErrorInvalidHandle);
    }
    if (!(open->access & kGenericWrite)) {
        return Fail(kErrorAccessDenied);
    }
    if (fsync(open->fd) != 0) {
        return FailErrno(errno);
    }
    return true;
}

bool DeleteFile(const std::string& path) {
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(path, &host, &error)) {
        return Fail(error);
    }
    // Held until the unlink, so that CreateFile cannot open the file between the check and its
    // removal.
    std::lock_guard<std::mutex> lock(g_filesLock);
    struct stat st;
    // Looks at the name itself: a symbolic link is removed as a link, without the open and
    // read-only checks, which would concern the file it names.
    if (lstat(host.c_str(), &st) != 0) {
        return FailErrno(errno);
    }
    if (S_ISDIR(st.st_mode)) {
        return Fail(kErrorAccessDenied);
    }
    if (!S_ISLNK(st.st_mode)) {
        if (IsOpenLocked(st.st_dev, st.st_ino, nullptr)) {
            return Fail(kErrorSharingViolation);
        }
        // A read-only file is not deleted, as on the system.
        if (access(host.c_str(), W_OK) != 0 && errno == EACCES) {
            return Fail(kErrorAccessDenied);
        }
    }
    if (unlink(host.c_str()) != 0) {
        return FailErrno(errno);
    }
    return true;
}

// Renames without ever replacing another file. The target is kept in two forms: toHost as
// resolved, to find what is already there, and targetHost with the last name as the caller spelled
// it, which the file receives.
bool MoveFile(const std::string& from, const std::string& to) {
    std::string fromHost;
    std::string toHost;
    u32 error = 0;
    if (!ResolveExistingPath(from, &fromHost, &error) || !ResolveNewPath(to, &toHost, &error)) {
        return Fail(error);
    }
    const std::string literal = LiteralLastName(to);
    std::string targetHost = toHost;
    if (!literal.empty() && toHost != "/") {
        // The root is treated apart so that the result is "/name" and not "//name".
        targetHost = (host::FolderOf(toHost) == "/" ? "" : host::FolderOf(toHost)) + "/" + literal;
    }
    std::lock_guard<std::mutex> lock(g_filesLock);
    struct stat source;
    if (lstat(fromHost.c_str(), &source) != 0) {
        return FailErrno(errno);
    }
    struct stat target;
    if (lstat(toHost.c_str(), &target) == 0) {
        // Only a change of case in the file's own name moves onto an existing name.
        if (!(SameFile(source, target) && toHost == fromHost && targetHost != fromHost)) {
            return Fail(kErrorAlreadyExists);
        }
    }
    // The handle table holds regular files only, as CreateFile refuses the rest, so other kinds
    // need no look-up.
    if (S_ISREG(source.st_mode) && IsOpenLocked(source.st_dev, source.st_ino, nullptr)) {
        return Fail(kErrorSharingViolation);
    }
    int err = host::PlaceWithoutReplacing(fromHost, targetHost);
    if (err == 0) {
        return true;
    }
    if (err == EEXIST) {
        return Fail(kErrorAlreadyExists);
    }
    if (err == EXDEV) {
        return MoveAcrossFileSystems(fromHost, source, targetHost);
    }
    return FailErrno(err);
}

bool CopyFile(const std::string& from, const std::string& to, bool failIfExists) {
    // Opening through the handle table applies the share rules: a source that another handle has
    // open for writing is refused, and while this handle lives DeleteFile and MoveFile refuse the
    // source.
    FileHandle source = CreateFile(from, kGenericRead, kFileShareRead, kOpenExisting);
    if (source == kInvalidFileHandle) {
        return false;
    }
    struct Closer {
        FileHandle handle;
        ~Closer() {
            // CloseHandle may set the last error, so the one that the copy reported is kept across
            // it.
            u32 kept = GetLastError();
            CloseHandle(handle);
            SetLastError(kept);
        }
    } closer{source};
    std::shared_ptr<OpenFile> open = Lookup(source);
    struct stat st;
    if (!open || fstat(open->fd, &st) != 0) {
        return Fail(kErrorGenFailure);
    }
    std::string toHost;
    u32 error = 0;
    if (!ResolveNewPath(to, &toHost, &error)) {
        return Fail(error);
    }
    // Check the target before the copy and again, under the lock, before it is replaced.
    auto checkTarget = [&](bool locked) -> bool {
        struct stat existing;
        if (lstat(toHost.c_str(), &existing) != 0) {
            return true;
        }
        // Comes before links are followed, so even a link to nothing counts as an existing target.
        if (failIfExists) {
            return Fail(kErrorFileExists);
        }
        if (S_ISLNK(existing.st_mode)) {
            char* real = realpath(toHost.c_str(), nullptr);
            if (real) {
                toHost = real;
                std::free(real);
            }
            if (stat(toHost.c_str(), &existing) != 0) {
                return true;
            }
        }
        if (S_ISDIR(existing.st_mode)) {
            return Fail(kErrorAccessDenied);
        }
        // Catches a copy onto itself under another name, such as a hard link or a symbolic link to
        // the source.
        if (SameFile(existing, st)) {
            return Fail(kErrorSharingViolation);
        }
        // IsOpenInProcess takes the lock itself and would deadlock if it were already held.
        bool open = locked ? IsOpenLocked(existing.st_dev, existing.st_ino, nullptr)
                           : host::IsOpenInProcess(existing, nullptr);
        if (open) {
            return Fail(kErrorSharingViolation);
        }
        if (access(toHost.c_str(), W_OK) != 0 && errno == EACCES) {
            return Fail(kErrorAccessDenied);
        }
        return true;
    };
    if (!checkTarget(false)) {
        return false;
    }
    std::string temp;
    // The long part runs without the lock, so other threads can open and close files meanwhile;
    // that is why the target is checked a second time afterwards.
    if (!CopyToTemporary(open->fd, st, host::FolderOf(toHost), &temp)) {
        return FailErrno(errno);
    }
    // Declared after closer and therefore released before it: closer calls CloseHandle, which
    // takes the same lock and would otherwise wait forever.
    std::lock_guard<std::mutex> lock(g_filesLock);
    if (!checkTarget(true)) {
        unlink(temp.c_str());
        return false;
    }
    // Without failIfExists the rename swaps the finished copy in for the old file in one step, so
    // a reader of that name never meets a half-copied file.
    int err = failIfExists ? host::PlaceWithoutReplacing(temp, toHost)
                           : (rename(temp.c_str(), toHost.c_str()) == 0 ? 0 : errno);
    if (err != 0) {
        unlink(temp.c_str());
        return err == EEXIST ? Fail(kErrorFileExists) : FailErrno(err);
    }
    return true;
}

u32 GetFileAttributes(const std::string& path) {
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(path, &host, &error)) {
        SetLastError(error);
        return kInvalidFileAttributes;
    }
    struct stat st;
    if (lstat(host.c_str(), &st) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return kInvalidFileAttributes;
    }
    u32 attributes = 0;
    // A link reports its own flag together with the attributes of what it names: a link to a
    // folder gives reparse point and directory. The second stat call overwrites st with the
    // target's status for the checks below.
    if (S_ISLNK(st.st_mode)) {
        attributes |= kFileAttributeReparsePoint;
        if (stat(host.c_str(), &st) != 0) {
            return attributes | kFileAttributeNormal; // a link to nothing
        }
    }
    if (S_ISDIR(st.st_mode)) {
        return attributes | kFileAttributeDirectory;
    }
    return attributes |
           (access(host.c_str(), W_OK) == 0 ? kFileAttributeNormal : kFileAttributeReadOnly);
}

std::string GetTempPath() {
    const char* dir = std::getenv("TMPDIR");
    struct stat st;
    // TMPDIR counts only if it names an existing folder that can be written to; unset, empty or
    // unusable, it gives way to /tmp.
    if (dir && *dir && stat(dir, &st) == 0 && S_ISDIR(st.st_mode) && access(dir, W_OK) == 0) {
        return MapToWindowsPath(dir, true);
    }
    return MapToWindowsPath("/tmp", true);
}

bool MakeTempFile(const std::string& windowsFolder, const std::string& prefix,
                  std::string* windowsPath) {
    std::string folder;
    u32 error = 0;
    if (!ResolveExistingPath(windowsFolder, &folder, &error)) {
        // The missing thing is the folder here, so "file not found" is reported as a missing path.
        return Fail(error == kErrorFileNotFound ? kErrorPathNotFound : error);
    }
    std::string host;
    int fd = host::MakeTempFileIn(folder, prefix, ".tmp", 0600, &host);
    if (fd < 0) {
        return FailErrno(errno);
    }
    // Only the name is handed out. The empty file stays on disk to reserve it, and removing it is
    // left to the caller.
    close(fd);
    if (windowsPath) {
        *windowsPath = MapToWindowsPath(host, false);
    }
    return true;
}

// Overwrites from the start without truncating: 4 bytes written into a 10-byte file leave the last
// 6 as they were. The file must exist and must not be a link at its last name, which O_NOFOLLOW
// refuses.
bool WriteIntoExistingFile(const std::string& windowsPath, const std::string& bytes) {
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(windowsPath, &host, &error)) {
        return Fail(error);
    }
    int fd = open(host.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FailErrno(errno);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return Fail(kErrorAccessDenied);
    }
    if (!host::WriteAll(fd, bytes.data(), bytes.size())) {
        int err = errno;
        close(fd);
        return FailErrno(err);
    }
    return close(fd) == 0;
}

namespace {

// A target that is a symbolic link stands for the file it names, wherever that is; a link
// to nothing (or a loop) answers false with errno set.
bool FollowLinkedTarget(std::string* host) {
    struct stat st;
    // A missing target and one that is no link both pass unchanged, so a new file can be named
    // too.
    if (lstat(host->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return true;
    }
    char* real = realpath(host->c_str(), nullptr);
    if (!real) {
        return false;
    }
    *host = real;
    std::free(real);
    return true;
}

} // namespace

bool GetFileIdentity(const std::string& path, FileIdentity* out) {
    std::string host;
    u32 error = 0;
    if (!ResolveExistingPath(path, &host, &error)) {
        return Fail(error);
    }
    struct stat st;
    // Follows links, so a link and its file give the same identity, as do two hard links. Volume
    // and file must be compared together, since inode numbers repeat across file systems.
    if (stat(host.c_str(), &st) != 0) {
        return FailErrno(errno);
    }
    if (out) {
        out->volume = static_cast<u64>(st.st_dev);
        out->file = static_cast<u64>(st.st_ino);
    }
    return true;
}

bool MakeTempFileBeside(const std::string& windowsPath, const std::string& prefix,
                        std::string* windowsTemp) {
    std::string host;
    u32 error = 0;
    if (!ResolveNewPath(windowsPath, &host, &error)) {
        return Fail(error);
    }
    // Beside the linked file, so that the rename stays on its file system.
    if (!FollowLinkedTarget(&host)) {
        return FailErrno(errno);
    }
    // The folder goes back to the program's form of path because MakeTempFile resolves its
    // argument again.
    return MakeTempFile(MapToWindowsPath(host::FolderOf(host), true), prefix, windowsTemp);
}

// Puts a finished file in the place of the target in one step. The replacement is given its
// permissions and flushed before the rename, so that the target's name does not come to stand for
// contents still missing from the disk. Both files must be closed in this process, and the two
// paths must lie on one file system, as MakeTempFileBeside arranges.
bool ReplaceFileByRename(const std::string& replacement, const std::string& target) {
    std::string fromHost;
    std::string toHost;
    u32 error = 0;
    if (!ResolveExistingPath(replacement, &fromHost, &error)) {
        return Fail(error);
    }
    if (!ResolveExistingPath(target, &toHost, &error)) {
        // A target that does not exist yet is allowed, and its path is then resolved as a new one;
        // any other error ends the call.
        if (error != kErrorFileNotFound || !ResolveNewPath(target, &toHost, &error)) {
            return Fail(error);
        }
    }
    // The link stays and the file it names is replaced.
    if (!FollowLinkedTarget(&toHost)) {
        return FailErrno(errno);
    }
    int fd = open(fromHost.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return FailErrno(errno);
    }
    std::lock_guard<std::mutex> lock(g_filesLock);
    struct stat source;
    struct stat old;
    const bool replaces = lstat(toHost.c_str(), &old) == 0;
    if (fstat(fd, &source) != 0 || !S_ISREG(source.st_mode)) {
        close(fd);
        return Fail(kErrorAccessDenied);
    }
    // Folders and special files are not replaced. The same file under both names is refused too,
    // since a rename between two hard links of one file does nothing.
    if (replaces && (!S_ISREG(old.st_mode) || SameFile(old, source))) {
        close(fd);
        return Fail(kErrorAccessDenied);
    }
    if ((replaces && IsOpenLocked(old.st_dev, old.st_ino, nullptr)) ||
        IsOpenLocked(source.st_dev, source.st_ino, nullptr)) {
        close(fd);
        return Fail(kErrorSharingViolation);
    }
    // MakeTempFile creates with 0600, which would otherwise stay on the target. An old file hands
    // on its permissions, say 0640; a new one gets those of an ordinary creation.
    const mode_t mode = replaces ? (old.st_mode & 07777) : NewFileMode();
    if (fchmod(fd, mode) != 0 || fsync(fd) != 0) {
        int err = errno;
        close(fd);
        return FailErrno(err);
    }
    if (close(fd) != 0 && errno != EINTR) {
        return FailErrno(errno);
    }
    if (rename(fromHost.c_str(), toHost.c_str()) != 0) {
        return FailErrno(errno);
    }
    // The new name is in place; a folder that cannot be flushed is reported, though the
    // rename itself stands.
    if (!FlushFolder(host::FolderOf(toHost))) {
        return FailErrno(errno);
    }
    return true;
}

// 1 fails the very next write that reaches the hook, and 0 switches it off. After the one failure
// the counter stands at 0 and writes work again.
void FailNthWriteForTesting(u32 nth) {
    g_writesUntilFailure.store(nth);
}

void SetDiskFullForTesting(bool full) {
    g_diskFull.store(full);
}

} // namespace plat
