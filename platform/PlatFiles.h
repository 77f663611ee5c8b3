// Files on the Linux file system behind Windows-shaped paths.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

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

} // namespace plat
