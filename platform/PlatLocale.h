// The layer's runtime locale: the character classes and case maps that the framework's
// character tests and case mapping follow, and the user's locale id.
//
// One runtime locale per process, "C" (ASCII only) at start. The C library's own locale
// is never changed, so formatted numbers keep their decimal point.
#pragma once

#include "PlatTypes.h"

#include <cstddef>

namespace plat {

// Selects the runtime locale by name, letter case ignored: "C" or one of the language
// names ("english", "english-uk", "french", "german", "italian", "spanish", "dutch",
// "danish", "swedish", "norwegian", "finnish", "portuguese": 1252; "polish": 1250;
// "russian": 1251; "japanese": 932; "chinese-simplified": 936;
// "chinese-traditional": 950; "thai": 874). An unknown name answers false and keeps
// the current locale.
bool SetRuntimeLocale(const char* name);

// The code page of the current runtime locale; 0 for "C".
u32 GetRuntimeLocaleCodePage();

// Character tests and case mapping by the current runtime locale; the argument is
// taken as an unsigned char.
char ToLower(char c);
char ToUpper(char c);
bool IsLower(char c);
bool IsUpper(char c);
bool IsAlpha(char c);
bool IsDigit(char c);
bool IsAlnum(char c);
bool IsPrint(char c);
bool IsPunct(char c);

// Case mapping of a text in place, up to its first zero or its size; null is ignored.
// In a double-byte code page the byte after a lead byte is kept as it is.
void LowerText(char* text, size_t size);
void UpperText(char* text, size_t size);
void StrLwr(char* text);
void StrUpr(char* text);

// The user's locale id, from the first of LC_ALL, LC_MESSAGES and LANG that is set,
// read as language_COUNTRY ("de_DE.UTF-8" is 0x0407). "C", "POSIX", nothing set or a
// locale without an id of the system's languages answers 0x0409.
u32 GetUserDefaultLCID();

// The id of a locale name as GetUserDefaultLCID reads it.
u32 LocaleIdFromName(const char* name);

} // namespace plat
