// Host-side helpers shared by the layer's file, listing and settings-file parts.
// Not for use outside platform/.
#pragma once

#include "PlatTypes.h"

#include <string>
#include <sys/stat.h>

namespace plat::host {

// True when a handle of this process has the file open. allShareWrite, when given, tells
// whether every such handle lets others write.
bool IsOpenInProcess(const struct stat& st, bool* allShareWrite);

// Creates a new file exclusively in the host folder, named prefix + random + suffix, with
// the given mode; answers its descriptor (close-on-exec, opened for reading and writing)
// or -1 with errno set.
int MakeTempFileIn(const std::string& hostFolder, const std::string& prefix,
                   const std::string& suffix, mode_t mode, std::string* hostPath);

// Writes every byte, retrying over partial writes and EINTR; false with errno set.
bool WriteAll(int fd, const void* data, size_t size);

// Reads up to size bytes, retrying over partial reads and EINTR; -1 with errno set.
ssize_t ReadAll(int fd, void* data, size_t size);

// Gives the file at `from` the name `to` unless `to` exists; answers 0 or an errno value
// (EEXIST when `to` exists).
int PlaceWithoutReplacing(const std::string& from, const std::string& to);

// The folder part of a host path ("/" for "/x").
std::string FolderOf(const std::string& hostPath);

} // namespace plat::host
