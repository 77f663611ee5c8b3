// The system registry as the program reads it: keys opened, values queried, keys closed,
// with the system's result codes. It is one settings file in the user's configuration
// folder, "$XDG_CONFIG_HOME/Voxwright/registry.ini" (or "$HOME/.config/Voxwright/
// registry.ini"), read through the settings-file reader and never written. A section names
// a key by its whole path ("[HKEY_LOCAL_MACHINE\Software\...]"); an entry is a value:
// name=dword:XXXXXXXX (exactly eight hexadecimal digits) is a 32-bit number,
// name="text" a string, anything else a value of no known type.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

using RegistryKey = uintptr_t;

enum : RegistryKey {
    kRegistryClassesRoot = 0x80000000u,
    kRegistryCurrentUser = 0x80000001u,
    kRegistryLocalMachine = 0x80000002u,
    kRegistryUsers = 0x80000003u,
};

enum : u32 {
    kRegistryOk = 0,
    kRegistryNotFound = 2,
    kRegistryInvalidHandle = 6,
    kRegistryInvalidParameter = 87,
    kRegistryMoreData = 234,
};

enum : u32 {
    kRegistryTypeNone = 0,
    kRegistryTypeString = 1,
    kRegistryTypeDword = 4,
};

enum : u32 {
    kRegistryQueryValue = 0x0001,
};

// Opens the sub-key of a root key (or of a key opened before); not found when there is no
// registry file or no root of that number.
u32 RegOpenKeyEx(RegistryKey parent, const char* subKey, u32 options, u32 access, RegistryKey* out);

// Answers the value's type and bytes: the byte count is written to size; data may be null
// to ask only for them. A buffer smaller than the value answers kRegistryMoreData with the
// size needed and copies nothing. A string's bytes end in a zero.
u32 RegQueryValueEx(RegistryKey key, const char* name, u32* reserved, u32* type, u8* data,
                    u32* size);

u32 RegCloseKey(RegistryKey key);

// The registry file's host path, empty when neither variable gives a folder.
std::string RegistryFilePath();

} // namespace plat
