// Files on the Linux file system behind Windows-shaped paths, with the system's file
// semantics: creation dispositions, access and share bits, error codes, attributes,
// moves and copies that never replace by accident.
//
// Every failing call sets the thread's last error (PlatPaths.h) with the system's codes.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

// Access bits.
enum : u32 {
    kGenericRead = 0x80000000,
    kGenericWrite = 0x40000000,
};

// Share bits.
enum : u32 {
    kFileShareRead = 1,
    kFileShareWrite = 2,
};

// Creation dispositions.
enum : u32 {
    kCreateNew = 1,
    kCreateAlways = 2,
    kOpenExisting = 3,
    kOpenAlways = 4,
    kTruncateExisting = 5,
};

// Attributes.
enum : u32 {
    kFileAttributeReadOnly = 0x01,
    kFileAttributeDirectory = 0x10,
    kFileAttributeNormal = 0x80,
    kFileAttributeReparsePoint = 0x400, // a symbolic link
    kInvalidFileAttributes = 0xFFFFFFFF,
};

// Seek origins.
enum : u32 {
    kFileBegin = 0,
    kFileCurrent = 1,
    kFileEnd = 2,
};

using FileHandle = Word;
constexpr FileHandle kInvalidFileHandle = ~static_cast<Word>(0);

// Opens or creates a regular file. Share modes hold between the handles of this process:
// a new open must fit every open handle's share bits, and its own share bits must allow
// their access (else error 32). After a successful kCreateAlways or kOpenAlways the last
// error is 183 when the file existed and 0 when it was made. Descriptors are close-on-exec.
FileHandle CreateFile(const std::string& path, u32 access, u32 share, u32 disposition);
bool CloseHandle(FileHandle file);

// Whole transfers of up to 4 GB - 1 bytes, retried over partial transfers; a short read at
// the end of the file succeeds with the count it moved.
bool ReadFile(FileHandle file, void* buffer, u32 count, u32* done);
bool WriteFile(FileHandle file, const void* buffer, u32 count, u32* done);

// Moves by a signed 32-bit distance from the start, the current position or the end;
// a position before the start fails with 131 and moves nothing.
bool SetFilePointer(FileHandle file, i32 distance, u32 origin, u32* position);

// The size; 0xFFFFFFFF for a file of 4 GB or more.
bool GetFileSize(FileHandle file, u32* size);

// Ends (or extends with zeros) the file at the current position.
bool SetEndOfFile(FileHandle file);
bool FlushFileBuffers(FileHandle file);

// Deletes a file (not a folder); a file open in this process answers 32.
bool DeleteFile(const std::string& path);

// Moves a file or folder; never replaces an existing target (183). Within a file system
// the move is atomic; across file systems a file is copied beside the target, flushed,
// put in place and only then removed from its old place. A file open in this process
// answers 32.
bool MoveFile(const std::string& from, const std::string& to);

// Copies a file through a temporary file beside the target, flushed and renamed into
// place. An existing target answers 80 when failIfExists is set; a copy onto the source
// itself answers 32 and leaves it whole.
bool CopyFile(const std::string& from, const std::string& to, bool failIfExists);

// 0x10 for a folder, 0x80 for a writable file, 0x01 for a read-only one, with 0x400 added
// for a symbolic link; 0xFFFFFFFF for a missing path.
u32 GetFileAttributes(const std::string& path);

// What tells a file or folder from every other: its volume and its number on it (a link
// is followed). False with the last error set for a missing path.
struct FileIdentity {
    u64 volume = 0;
    u64 file = 0;
    bool operator==(const FileIdentity&) const = default;
};
bool GetFileIdentity(const std::string& path, FileIdentity* out);

// The system's temporary folder: $TMPDIR when it is a writable folder, else /tmp,
// Windows-shaped with its closing '\'.
std::string GetTempPath();

// Creates a new empty file exclusively (O_CREAT|O_EXCL, mode 0600) in the folder, named
// prefix + a random part + ".tmp", and answers its Windows-shaped path. The caller owns
// (and deletes) the file. False when no file could be made.
bool MakeTempFile(const std::string& windowsFolder, const std::string& prefix,
                  std::string* windowsPath);

// Writes the bytes from the start of an existing regular file without shortening it.
// A missing file, a folder or a symbolic link answers false and nothing is written.
bool WriteIntoExistingFile(const std::string& windowsPath, const std::string& bytes);

// The first step of a safe save: a new empty file made exclusively (mode 0600) in the
// folder of the given path, named prefix + a random part + ".tmp", so that the finished
// file can be renamed over the target (the system's temporary folder is often another
// file system); for a target that is a symbolic link, in the folder of the file it names.
// Answers its Windows-shaped path; the caller owns the file.
bool MakeTempFileBeside(const std::string& windowsPath, const std::string& prefix,
                        std::string* windowsTemp);

// The second step: puts the finished, closed file `replacement` in place of `target`. The
// replacement is flushed, takes the permission bits of the file it replaces (a new target
// gets those a new file would get), is renamed over the target, and the folder is flushed.
// A target that is a symbolic link stays one: the file it names is replaced (a link to
// nothing answers 2). A target open in this process answers 32, as a delete would, and
// nothing moves; on any failure the target is as it was and the replacement stays for the
// caller to delete.
bool ReplaceFileByRename(const std::string& replacement, const std::string& target);

// Test hooks that make writes fail as on a full disk (error 112, nothing written).
// The nth WriteFile from now on fails (1 = the next one); 0 disarms.
void FailNthWriteForTesting(u32 nth);
// While on, every write that would make its file longer fails; writes inside it succeed.
void SetDiskFullForTesting(bool full);

} // namespace plat
