// Settings files (private profiles) with the system's semantics.
//
// Lines end at CR LF, LF or CR; a line whose first non-blank is ';' is a comment. A header
// is "[name]"; an entry is "key=value" split at the first '=', blanks and tabs trimmed from
// both, and one pair of matching quotes (" or ') around the whole value removed. Names
// match without regard to ASCII case (the second byte of a double-byte character of the
// current code page is no letter); the first section of a name and the first line of
// a key win. Section, key and value texts are bytes, passed through unchanged; a null
// key or value pointer has the meaning given below.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

// With a key: copies the value, or the default for a missing file, section or key, and
// answers the length copied; a cut value answers size - 1 (cut to size - 1 bytes and a
// zero). With a null key: lists the section's keys in file order, each ending in a zero
// with one more zero last; a missing section copies the default. A cut list ends with the
// last key cut and two zeros and answers size - 2.
u32 GetPrivateProfileString(const char* section, const char* key, const char* defaultValue,
                            char* buffer, u32 size, const std::string& file);

// The whole value of a key and whether it stood in quotes (which are removed); false for a
// missing file, section or key.
bool GetPrivateProfileEntry(const char* section, const char* key, const std::string& file,
                            std::string* value, bool* quoted);

// The leading decimal number of the value, after blanks and an optional sign; 0 for a
// value that does not begin with one; the default for a missing or empty value.
u32 GetPrivateProfileInt(const char* section, const char* key, i32 defaultValue,
                         const std::string& file);

// The section's "key=value" lines, each ending in a zero with one more zero last, cut as
// the key list is.
u32 GetPrivateProfileSection(const char* section, char* buffer, u32 size, const std::string& file);

// Replaces the value in place, or appends the key to its section or a new section to the
// file (made when missing); a null value deletes the key. Every other byte stays; new
// lines end in CR LF. The file is written whole beside itself and renamed over (a link
// is followed and kept); in a folder where no file can be made it is rewritten in place.
// Writers of one file take turns, in this process and across processes, so every write
// that answered true is in the file.
bool WritePrivateProfileString(const char* section, const char* key, const char* value,
                               const std::string& file);

} // namespace plat
