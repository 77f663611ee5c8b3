// Libraries loaded by name from the program's folder.
//
// Only a bare "<stem>.dll" is accepted (".dll" in any letter case, a non-empty stem, no
// '/', '\' or ':', not "." or ".."). It names "<stem>.so" in the folder of the program
// file, found as every existing file is (exact name first, then ASCII letters without
// case), and opened by that absolute path: never through the search path, the current
// folder, LD_LIBRARY_PATH or a run path.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

using LibraryHandle = void*;
using LibraryEntry = void (*)();

// The library's handle, or null for a refused name, a missing file or a file that is
// not a loadable library.
LibraryHandle LoadLibrary(const char* name);

// The exported function of that name in this library only, or null.
LibraryEntry GetLibraryEntry(LibraryHandle library, const char* name);

// Closes the handle; after the last close the library leaves the process.
void FreeLibrary(LibraryHandle library);

// The text of the last failure of LoadLibrary or GetLibraryEntry ("" after a success).
std::string GetLastLibraryError();

// The host path that LoadLibrary would open for the name, or false when it would refuse
// the name or finds no such file.
bool ResolveLibraryPath(const char* name, std::string* hostPath);

// Whether this copy of the layer lives in a library loaded at run time rather than in the
// program. Each module carries its own copy (its own file handles, drives and caches).
bool IsLibraryCopy();

// The tables that must outlive the program's static destruction are never destroyed in
// the program; in a library's copy they go when the library is unloaded, after which none
// of its code runs. Construct one right after the object it deletes.
template <class T> struct DeleteWithLibrary {
    T* object;
    void (*release)(T*) = nullptr; // run before the delete
    ~DeleteWithLibrary() {
        if (IsLibraryCopy()) {
            if (release) {
                release(object);
            }
            delete object;
        }
    }
};

// Compares names without regard to ASCII letter case, both lowered first, as the C
// locale's strcasecmp does: <0, 0 or >0.
int CompareLibraryNames(const char* a, const char* b);

} // namespace plat
