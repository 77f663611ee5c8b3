/*
 * Converts text between a code page and UTF-8 through iconv, and finds character boundaries in
 * double-byte text. The string conversions and the code-point lookups meet in Convert, which
 * returns ASCII unchanged and otherwise runs a cached descriptor under one lock. Overloads without
 * a code page use a process-wide setting, 1252 until SetCodePage changes it. Conversion reports no
 * errors: what cannot be converted becomes a replacement character. The byte scans use fixed
 * lead-byte ranges and need neither iconv nor the lock.
 */
#include "PlatText.h"

#include "PlatLibrary.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <iconv.h>
#include <map>
#include <mutex>

namespace plat {

namespace {

std::atomic<u32> g_codePage{1252};

std::string CodePageName(u32 codePage) {
    char name[16];
    std::snprintf(name, sizeof name, "CP%u", codePage);
    return name;
}

bool IsAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return true;
}

// iconv descriptors are costly to open and not safe to share between threads:
// keep one per direction and code page, used under a lock.
struct Converter {
    // The value iconv_open returns on failure, so it marks both "not opened yet" and "failed"; a
    // failed page is tried again on the next request.
    iconv_t cd = reinterpret_cast<iconv_t>(-1);
};

std::mutex g_convertersLock;

using ConverterMap = std::map<std::pair<u32, bool>, Converter>;

// Never destroyed in the program: the descriptors stay open for conversions during static
// destruction.
ConverterMap& Converters() {
    static auto* converters = new ConverterMap;
    static const DeleteWithLibrary<ConverterMap> cleanup{
        converters, [](ConverterMap* map) {
            for (auto& [key, c] : *map) {
                if (c.cd != reinterpret_cast<iconv_t>(-1)) {
                    iconv_close(c.cd);
                }
            }
        }};
    return *converters;
}

// The caller holds g_convertersLock, and keeps it while using the descriptor, since its conversion
// state is shared.
iconv_t GetConverter(u32 codePage, bool toUtf8) {
    Converter& c = Converters()[{codePage, toUtf8}];
    if (c.cd == reinterpret_cast<iconv_t>(-1)) {
        std::string cp = CodePageName(codePage);
        c.cd = toUtf8 ? iconv_open("UTF-8", cp.c_str()) : iconv_open(cp.c_str(), "UTF-8");
    }
    return c.cd;
}

// A stray continuation byte or an invalid lead counts as 1, so a caller skipping by this length
// still moves forward.
size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) {
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        return 4;
    }
    return 1;
}

std::string Convert(const std::string& text, u32 codePage, bool toUtf8) {
    if (IsAscii(text)) {
        return text;
    }
    std::lock_guard<std::mutex> lock(g_convertersLock);
    iconv_t cd = GetConverter(codePage, toUtf8);
    const char* replacement = toUtf8 ? "\xEF\xBF\xBD" : "?";
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Unknown code page: keep ASCII, replace the rest.
        std::string out;
        for (unsigned char c : text) {
            if (c < 0x80) {
                out += static_cast<char>(c);
            } else {
                out += replacement;
            }
        }
        return out;
    }
    // Drops shift state that an earlier conversion may have left in the shared descriptor.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    char buffer[256];
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, outPtr - buffer);
        if (r != static_cast<size_t>(-1)) {
            continue;
        }
        // The buffer is full, but in and inLeft already stand past what was converted, so the next
        // round goes on from there.
        if (errno == E2BIG) {
            continue;
        }
        // Invalid or unrepresentable input (EILSEQ), or a cut sequence at the end (EINVAL).
        out += replacement;
        // From UTF-8 the whole character is skipped, so an unrepresentable three-byte one gives
        // one "?" rather than three. Towards UTF-8 only one byte goes, and the next may start a
        // good character.
        size_t skip = toUtf8 ? 1 : Utf8SequenceLength(static_cast<unsigned char>(*in));
        if (errno == EINVAL || skip > inLeft) {
            skip = inLeft;
        }
        in += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    // A null input makes iconv write out what it still holds back, such as a closing shift
    // sequence.
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, outPtr - buffer);
    return out;
}

} // namespace

u32 GetCodePage() {
    return g_codePage.load(std::memory_order_relaxed);
}

void SetCodePage(u32 codePage) {
    g_codePage.store(codePage, std::memory_order_relaxed);
}

std::string CodePageToUtf8(const std::string& text) {
    return Convert(text, GetCodePage(), true);
}

std::string CodePageToUtf8(const std::string& text, u32 codePage) {
    return Convert(text, codePage, true);
}

std::string Utf8ToCodePage(const std::string& text) {
    return Convert(text, GetCodePage(), false);
}

std::string Utf8ToCodePage(const std::string& text, u32 codePage) {
    return Convert(text, codePage, false);
}

u32 CodePointOfByte(u8 byte, u32 codePage) {
    if (byte < 0x80) {
        return byte;
    }
    return CodePointOfBytes(std::string(1, static_cast<char>(byte)), codePage);
}

// Gives a code point only when the bytes form exactly one character; empty, invalid or longer
// input gives 0xFFFD.
u32 CodePointOfBytes(const std::string& bytes, u32 codePage) {
    if (bytes.empty()) {
        return 0xFFFD;
    }
    const std::string utf8 = Convert(bytes, codePage, true);
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t n = utf8.empty() ? 0 : Utf8SequenceLength(p[0]);
    if (n == 0 || n != utf8.size() || (n == 1 && bytes.size() > 1) || (n == 1 && p[0] >= 0x80)) {
        return 0xFFFD;
    }
    if (n == 1) {
        return p[0];
    }
    // The shift leaves the lead byte's payload bits: 0x0F for n = 3. Byte 0x80 of page 1252
    // becomes E2 82 AC, and cp runs 0x2, 0x82, 0x20AC.
    u32 cp = p[0] & (0x7F >> n);
    for (size_t i = 1; i < n; ++i) {
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    return cp;
}

bool IsDoubleByteCodePage(u32 codePage) {
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950;
}

bool IsLeadByte(u32 codePage, unsigned char c) {
    switch (codePage) {
    case 932:
        // The gap from 0xA0 to 0xDF is left out because half-width katakana there are single
        // bytes.
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
    case 949:
    case 950:
        return c >= 0x81 && c <= 0xFE;
    default:
        return false;
    }
}

// Needs i < size. A lead byte at the end or before a NUL counts as 1, so a scan never steps over
// the terminator.
size_t CharLength(u32 codePage, const char* text, size_t size, size_t i) {
    return IsLeadByte(codePage, static_cast<unsigned char>(text[i])) && i + 1 < size &&
                   text[i + 1] != '\0'
               ? 2
               : 1;
}

void LowerAsciiLetters(std::string* text, u32 codePage) {
    const bool doubleByte = IsDoubleByteCodePage(codePage);
    const size_t size = text->size();
    char* bytes = text->data();
    for (size_t i = 0; i < size; ++i) {
        const char c = bytes[i];
        if (c >= 'A' && c <= 'Z') {
            bytes[i] = static_cast<char>(c - 'A' + 'a');
        } else if (doubleByte && CharLength(codePage, bytes, size, i) == 2) {
            // Skips the trail byte, which can equal a capital letter: in page 932, 0x83 0x41 would
            // otherwise turn into 0x83 0x61, another character.
            ++i;
        }
    }
}

} // namespace plat
