// Conversion between the system's 8-bit code page and UTF-8.
#pragma once

#include "PlatTypes.h"

#include <string>

namespace plat {

// The code page that names and texts cross the layer in; 1252 until the locale sets another.
u32 GetCodePage();
void SetCodePage(u32 codePage);

// Bytes in the current code page to UTF-8. A byte the code page does not define
// becomes U+FFFD; nothing past the string is read.
std::string CodePageToUtf8(const std::string& text);
std::string CodePageToUtf8(const std::string& text, u32 codePage);

// UTF-8 to the current code page. A character the code page cannot hold becomes '?',
// as do bytes that are not valid UTF-8.
std::string Utf8ToCodePage(const std::string& text);
std::string Utf8ToCodePage(const std::string& text, u32 codePage);

// The character one byte stands for in the code page; 0xFFFD when it defines none (a
// lead byte of a double-byte code page stands for none by itself).
u32 CodePointOfByte(u8 byte, u32 codePage);
// The one character that the bytes (a single byte, or a lead and a trail byte) stand for
// in the code page; 0xFFFD when they stand for none or for more than one.
u32 CodePointOfBytes(const std::string& bytes, u32 codePage);

// In the double-byte code pages (932, 936, 949 and 950) a lead byte and the byte after
// it make one character; that second byte may look like an ASCII letter or a '\'.
bool IsDoubleByteCodePage(u32 codePage);
bool IsLeadByte(u32 codePage, unsigned char c);

// The bytes of the character at text[i] (i < size): 2 for a lead byte followed by a byte
// that is not a zero, else 1.
size_t CharLength(u32 codePage, const char* text, size_t size, size_t i);

// ASCII letters in lower case, leaving the second byte of each double-byte character.
void LowerAsciiLetters(std::string* text, u32 codePage);

} // namespace plat
