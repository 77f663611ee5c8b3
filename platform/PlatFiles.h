// Files on the Linux file system behind Windows-shaped paths.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

// Writes the bytes from the start of an existing regular file without shortening it.
// A missing file, a folder or a symbolic link answers false and nothing is written.
bool WriteIntoExistingFile(const std::string& windowsPath, const std::string& bytes);

} // namespace plat
