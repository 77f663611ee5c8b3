// Windows-shaped paths on the Linux file system.
//
// "C:\" (either case) is the root; '\' and '/' both separate and doubled separators
// collapse; a leading separator without a drive starts at the root; anything else is
// relative to the current folder. "." and ".." are resolved on the text, never above a
// drive's root. Other drives are found only in the drive table; "\\server\..." never.
// Names are in the current code page and are converted to UTF-8 for the disk; a path is
// split only between characters, so the second byte of a double-byte character never
// separates. A name that no code-page name stands for (one the code page cannot hold,
// or holding a '\', which is an ordinary character on the host) is never listed; in a
// path handed out it is written as '|' and the upper-case hex digits of its UTF-8 bytes
// ("|D094D0BED0BC"), which maps back to it.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

// Error codes with the system's numbering.
enum : u32 {
    kErrorSuccess = 0,
    kErrorFileNotFound = 2,
    kErrorPathNotFound = 3,
    kErrorTooManyOpenFiles = 4,
    kErrorAccessDenied = 5,
    kErrorInvalidHandle = 6,
    kErrorNotSameDevice = 17,
    kErrorNoMoreFiles = 18,
    kErrorWriteProtect = 19,
    kErrorGenFailure = 31,
    kErrorSharingViolation = 32,
    kErrorFileExists = 80,
    kErrorDiskFull = 112,
    kErrorNegativeSeek = 131,
    kErrorInvalidParameter = 87,
    kErrorAlreadyExists = 183,
    kErrorFilenameExcedRange = 206,
};

// The calling thread's last error, as the system keeps it.
u32 GetLastError();
void SetLastError(u32 error);

// Maps a Windows-shaped path to a host path by text only (no look-up on disk).
// Fails with kErrorPathNotFound for drives missing from the table, UNC paths, "C:" alone
// and empty text.
bool MapToHostPath(const std::string& windowsPath, std::string* hostPath, u32* error);

// Shapes a host path for handing out: "/a/b" gives "C:\a\b", with a closing '\'
// when isFolder is true. Relative host paths are made absolute first. Every name maps
// back to its own host name (escaped as above where needed, and where it holds a '"').
std::string MapToWindowsPath(const std::string& hostPath, bool isFolder);

// Turns a host name (UTF-8) into the code-page name under which it is listed: false,
// leaving it as it was, when no name maps back to exactly this host name, or for "." and
// "..".
bool ToListedName(std::string* name);

// The position of the last '\' or '/' of a Windows-shaped path that is a character of
// its own in the current code page; npos when there is none.
size_t FindLastSeparator(const std::string& windowsPath);

// Resolves an existing path: each component exactly, else by ASCII letters without case
// (the exact spelling first, then the others in byte order; a folder spelling that does
// not hold the rest of the path gives way to the next).
// On failure error is kErrorFileNotFound (last component missing), kErrorPathNotFound
// (a folder on the way missing) or kErrorFilenameExcedRange.
bool ResolveExistingPath(const std::string& windowsPath, std::string* hostPath, u32* error);

// Resolves a path for creation: the folders resolve as above, the last name keeps its
// case unless a file of another case already exists, which is then answered.
bool ResolveNewPath(const std::string& windowsPath, std::string* hostPath, u32* error);

// Maps an errno value to the system's error code.
u32 ErrorFromErrno(int err);

// True when the path is the root of a drive ("C:\", "\", "E:\"): such a folder lists no
// "." and "..".
bool IsDriveRoot(const std::string& windowsPath);

} // namespace plat
