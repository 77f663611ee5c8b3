// Folder listings with the system's find-first/next semantics.
//
// A listing is a snapshot taken at find-first. Names are in the current code page; a
// file whose name does not map back to it (see PlatPaths.h) is left out, so every listed
// name joined to its folder opens that very file. Patterns match without regard to ASCII
// case: '*' is any run, '?' one character (a double-byte character is one), and a
// trailing ".*" also matches a name without a dot. "." and ".." come first, except at a
// drive's root, which has neither; the other names follow in CompareNoCase order, so a
// listing is the same from run to run.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

struct FindData {
    u32 attributes = 0; // as GetFileAttributes answers them
    std::string name;   // no path
};

using FindHandle = Word;
constexpr FindHandle kInvalidFindHandle = ~static_cast<Word>(0);

// How much a listing tells of each file: everything, or (basic) the folder and link bits
// only, every file answering 0x80 without the costly test for read-only.
enum class FindInfo { kFull, kBasic };

// The search text is a folder and a pattern ("C:\Data\*.DAT"). A missing folder answers
// error 3, no match 2, an unreadable folder 5.
FindHandle FindFirstFile(const std::string& search, FindData* out, FindInfo info = FindInfo::kFull);
// False with error 18 after the last name.
bool FindNextFile(FindHandle find, FindData* out);
bool FindClose(FindHandle find);

// The pattern rules above, for one name.
bool MatchFilePattern(const std::string& pattern, const std::string& name);

// The order of listings: ASCII letters as lower case (not the second byte of a
// double-byte character), other bytes by value, ties byte-wise.
int CompareNoCase(const std::string& a, const std::string& b);

} // namespace plat
