/*
 * Loads a font of one-bit glyphs from a file and measures, breaks and draws text whose characters
 * take one or two bytes. Init reads the whole file through Load, which takes the code page, cell
 * sizes and glyph counts from a trailer at its end. NextChar splits bytes into character codes for
 * the measuring, fitting and drawing methods, and GetUnitLength groups those codes into pieces
 * that BreakLine must not split. Text drawing ends in DrawCode, which finds the bitmap of a code
 * and puts its pixels. Without loaded glyph data the measuring still answers from the stored
 * metrics, and no glyph pixels are put.
 */
#include "QNFontCodePage.h"

#include "QNBuffer.h"

#include "framework/core/QNFile.h"

#include <cstdlib>
#include <cstring>

namespace {

// The lead byte fed to DrawChar and waiting for its trail; shared by every code-page font.
u8 g_pendingLead = 0;

// Characters that may not begin a line, and those that may not end one, as byte pairs.
const char kNoStart932[] =
    "\x81\x91\x81\x8B\x81\x66\x81\x68\x81\xF1\x81\x8C\x81\x8D\x81\x8E\x81\x41\x81\x42\x81\x58\x81"
    "\x72"
    "\x81\x74\x81\x76\x81\x78\x81\x7A\x81\x6C\x82\x9F\x82\xA1\x82\xA3\x82\xA5\x82\xA7\x82\xC1\x82"
    "\xE1"
    "\x82\xE3\x82\xE5\x82\xEC\x81\x4A\x81\x4B\x81\x54\x81\x55\x83\x40\x83\x42\x83\x44\x83\x46\x83"
    "\x48"
    "\x83\x62\x83\x83\x83\x85\x83\x87\x83\x8E\x83\x95\x83\x96\x81\x45\x81\x5B\x81\x52\x81\x53\x81"
    "\x49"
    "\x81\x93\x81\x6A\x81\x43\x81\x44\x81\x46\x81\x47\x81\x48\x81\x6E\x81\x70";

// Each pair is a lead byte followed by its trail, and the literal's closing zero ends the list for
// InPairs.
const char kNoEnd932[] = "\x81\x92\x81\x65\x81\x67\x81\x71\x81\x73\x81\x75\x81\x77\x81\x79\x81\x6B"
                         "\x81\x90\x81\x69\x81\x6D"
                         "\x81\x6F\x81\x92\x81\x8F";

const char kNoStart936[] =
    "\xA1\xA7\xA1\xA4\xA1\xA6\xA1\xA5\xA8\x44\xA1\xAC\xA1\xAF\xA1\xB1\xA1\xAD\xA1\xC3\xA1\xA2\xA1"
    "\xA3"
    "\xA1\xA8\xA1\xA9\xA1\xB5\xA1\xB7\xA1\xB9\xA1\xBB\xA1\xBF\xA1\xB3\xA1\xBD\xA3\xA1\xA3\xA2\xA3"
    "\xA7"
    "\xA3\xA9\xA3\xAC\xA3\xAE\xA3\xBA\xA3\xBB\xA3\xBF\xA3\xDD\xA3\xE0\xA3\xFC\xA3\xA1\xAB\xA1";

const char kNoStart950[] = "\xA1\xE3\xA1\xCA\xA1\x5B\xA2\x4E\xA2\xB1\xA1\xCC\xA2\xB2\xA2\x43\xA2"
                           "\x4C\xA1\xEC\xA2\x4D\xA2\xB4"
                           "\xA1\x73\xA1\x6F\xA3\x4E\xF9\xDE\xA2\x73\xF9\xF0\xA2\xB5\xA1\xCD\xA2"
                           "\xB6\xA1\xB0\xA1\xB8\xA2\xB7"
                           "\xA1\x5D\xA1\x5F\xA1\xB3\xA1\xB4\xA2\xB8\xA1\x5E\xA1\x60\xA2\xAF\xA1"
                           "\xC5\xA1\xDE\xA1\xF0\xA1\xF1"
                           "\xA1\xF2\xA1\xD3\xA2\x71\xA2\xA6\xF9\xE1\xF9\xEA\xF9\xF3\xA1\x57\xA1"
                           "\x59\xA2\x78\xF9\xF8\xA2\x79"
                           "\xA1\x49\xA2\x49\xA1\xAD\xA2\x43\xA2\x48\xA1\xF4\xA1\xAE\xA1\xAF\xA1"
                           "\x7D\xA1\x7E\xA1\xC4\xA1\xCF"
                           "\xA1\xFC\xA1\x61\xA1\x63\xA1\xA1\xA1\x62\xA1\x64\xA1\xA2\xA1\xA7\xA1"
                           "\xA8\xA1\xA9\xA1\xB2\xA1\x46"
                           "\xA1\x51\xA3\xB5\xA1\x41\xA1\x4D\xA1\x42\xA1\x4E\xA3\xAE\xA1\xD5\xA1"
                           "\xE0\xA1\x71\xA1\xD8\xA1\xF6"
                           "\xA1\xE7\xA1\x6D\xA1\x6F\xA1\x73\xA1\xF8\xA2\xA9\xA2\xAB\xA3\x47\xA2"
                           "\x7A\xA2\x7E\xF9\xDD\xF9\xE6"
                           "\xF9\xEF\xF9\xFA\xA1\xE8\xA1\xFA\xA2\x7C\xA2\xA2\xF9\xE3\xF9\xEC\xF9"
                           "\xF5\xF9\xFC\xA1\x44\xA1\x43"
                           "\xA1\x4F\xA1\x45\xA1\x50\xA3\xB2\xA1\xD2\xA1\xDC\xA1\xEE\xA1\xEF\xA1"
                           "\xF3\xA1\x4B\xA1\x4C\xA1\xD6"
                           "\xA1\xE1\xA1\x72\xA1\xD9\xA1\xF7\xA1\x6E\xA1\x70\xA2\x7D\xA2\xA3\xF9"
                           "\xE5\xF9\xEE\xF9\xF7\xA1\xFB"
                           "\xA1\xF9\xA1\x74\xA1\xE9\xA2\x74\xA2\xA7\xF9\xE2\xF9\xEB\xF9\xF4\xA2"
                           "\xA8\xA2\xAA\xA1\x48\xA1\x53";
const char kNone[] = "";

// Puts the value together low byte first, so neither the alignment of p nor the byte order of the
// machine matters: 20 03 00 00 gives 0x320. Each byte is widened before its shift, since a shift
// by 24 could overflow a signed int.
u32 ReadU32(const u8* p) {
    return static_cast<u32>(p[0]) | (static_cast<u32>(p[1]) << 8) | (static_cast<u32>(p[2]) << 16) |
           (static_cast<u32>(p[3]) << 24);
}

// Steps by two bytes, so the trail of one pair and the lead of the next can never match together.
// Code 0x8141 is compared as 0x81 with the first byte and 0x41 with the second.
bool InPairs(const char* pairs, u32 code) {
    for (const char* p = pairs; p[0] != 0 && p[1] != 0; p += 2) {
        if (static_cast<u8>(p[0]) == (code >> 8) && static_cast<u8>(p[1]) == (code & 0xFF)) {
            return true;
        }
    }
    return false;
}

// Takes 64 bits so that a position past the 32-bit range is still judged correctly. The casts to
// u32 before PutPixel rely on this test having passed.
bool InTarget(i64 v, u32 size) {
    return v >= 0 && v < static_cast<i64>(size);
}

} // namespace

// A code page outside these three gets an empty list, so InPairs finds nothing and the rule never
// applies.
const char* cQNFontCodePage::GetNoStartPairs(u32 codePage) {
    switch (codePage) {
    case 932:
        return kNoStart932;
    case 936:
        return kNoStart936;
    case 950:
        return kNoStart950;
    default:
        return kNone;
    }
}

const char* cQNFontCodePage::GetNoEndPairs(u32 codePage) {
    return codePage == 932 ? kNoEnd932 : kNone;
}

// The requested size serves directly as the line height. With no file name Load refuses, so Init
// never replaces it with a measured height.
cQNFontCodePage::cQNFontCodePage(u32 face, u32 size, u32 style, u32 colour)
    : cQNFontBase(face, size, style, colour), m_lineHeight(static_cast<i32>(size)) {}

cQNFontCodePage::cQNFontCodePage() : cQNFontBase(kFontFaceFile, 12, 0, 0) {}

// Only the name is kept here; the file is opened in Init. A null path leaves no name to load.
cQNFontCodePage::cQNFontCodePage(cIQNString* path) : cQNFontBase(kFontFaceFile, 12, 0, 0) {
    if (path) {
        m_fileName.Assign(path->Data(), path->Length());
    }
}

cQNFontCodePage::~cQNFontCodePage() {
    Unload();
}

// Once loaded, further calls only answer true. A successful load replaces the size by the height
// of a narrow cell: margins 1 and 2, a glyph of 12 rows and a shadow give 16. After Shutdown the
// name is still there, so Init can load again.
bool cQNFontCodePage::Init() {
    if (!m_loaded && Load()) {
        m_size = m_bottomMargin + m_topMargin + m_narrowHeight + ((m_style & kFontShadow) ? 1 : 0);
        m_lineHeight = static_cast<i32>(m_size);
    }
    return m_loaded;
}

// Works on local values and stores them in the members only after every check has passed, so a
// failed load leaves the font as it was. Each failure after the allocation frees the buffer.
bool cQNFontCodePage::Load() {
    if (m_fileName.IsEmpty()) {
        return false;
    }
    cQNFile file(&m_fileName);
    if (!file.Open(kQNFileRead, kQNFileOpenExisting, kQNFileShareRead)) {
        return false;
    }
    const u32 size = file.GetSize();
    // The lower bound keeps the trailer's start inside the buffer and the later size -
    // kFonTrailerSize from wrapping below zero.
    if (size < kFonTrailerSize || size == 0xFFFFFFFF) {
        return false;
    }
    u8* data = static_cast<u8*>(std::malloc(size));
    if (!data) {
        return false;
    }
    if (!file.Read(data, size)) {
        std::free(data);
        return false;
    }
    const u8* t = data + size - kFonTrailerSize;
    u32 v[14];
    for (u32 i = 0; i < 14; ++i) {
        v[i] = ReadU32(t + 4 * i);
    }
    const u32 nw = v[3], nh = v[4], ns = v[5], ww = v[6], wh = v[7], ws = v[8];
    const u32 narrowSize = v[9], wideSize = v[10], wideCount = v[11];
    const u32 top = v[12], bottom = v[13];
    // Every glyph's rows must lie inside its glyph and every glyph inside the file.
    bool ok = nw <= 1024 && nh <= 1024 && ns <= 1024 && ww <= 1024 && wh <= 1024 && ws <= 1024 &&
              top <= 1024 && bottom <= 1024;
    const u32 lineHeight = top + bottom + nh + ((m_style & kFontShadow) ? 1 : 0);
    // A font whose lines would have no height is refused.
    ok = ok && lineHeight > 0;
    // The glyph sizes matter only when v[2] is not zero, because DrawCode reads no bitmap
    // otherwise.
    if (ok && v[2] != 0) {
        // The glyph area is 256 narrow glyphs, one for each byte value, followed by the wide ones.
        // The sum is made in 64 bits because the counts come straight from the file and could wrap
        // in 32.
        const u64 area = 256ull * narrowSize + static_cast<u64>(wideCount) * wideSize;
        // Rows are padded to whole bytes: a glyph 12 pixels wide needs (12 + 7) / 8 = 2 bytes a
        // row, so 12 rows need at least 24 bytes.
        ok = narrowSize >= nh * ((nw + 7) / 8) &&
             (wideCount == 0 || wideSize >= wh * ((ww + 7) / 8)) && area <= size - kFonTrailerSize;
    }
    if (!ok) {
        std::free(data);
        return false;
    }
    // From here the font owns the buffer, and Unload frees it.
    m_data = data;
    m_codePage = v[1];
    m_glyphData = v[2];
    m_narrowWidth = nw;
    m_narrowHeight = nh;
    m_narrowSpacing = ns;
    m_wideWidth = ww;
    m_wideHeight = wh;
    m_wideSpacing = ws;
    m_narrowSize = narrowSize;
    m_wideSize = wideSize;
    m_wideCount = wideCount;
    m_topMargin = top;
    m_bottomMargin = bottom;
    m_loaded = true;
    return true;
}

// Frees the glyphs but keeps the metrics, so widths stay the same after Shutdown. Clearing
// m_loaded stops DrawCode from reading the freed data and lets a second call pass harmlessly.
void cQNFontCodePage::Unload() {
    if (m_loaded) {
        std::free(m_data);
        m_data = nullptr;
        m_loaded = false;
    }
}

bool cQNFontCodePage::Shutdown() {
    Unload();
    return true;
}

bool cQNFontCodePage::LockTarget(cQNBuffer* target) {
    return target && target->Lock(0x40);
}

bool cQNFontCodePage::UnlockTarget(cQNBuffer* target) {
    return target && target->Unlock(0x40);
}

bool cQNFontCodePage::SetPalette(cQNPalette*) {
    return true;
}

bool cQNFontCodePage::SetColor(u32 colour) {
    m_colour = colour;
    return true;
}

// Text is drawn in a single colour, so the second one is ignored.
bool cQNFontCodePage::SetColors(u32 from, u32) {
    m_colour = from;
    return true;
}

u32 cQNFontCodePage::GetType() {
    return m_type;
}

// Agrees with UsesGlyphTests answering false: every byte counts as drawable in this font.
bool cQNFontCodePage::HasGlyph(u8) {
    return true;
}

// Decides how NextChar splits the text; under any other code page each byte is a character. For
// 950 the range is wider than the one GetWideGlyphIndex numbers: leads 0x81 to 0xA0 and 0xFA to
// 0xFE still take a trail but show glyph 0.
bool cQNFontCodePage::IsLeadByte(u8 c) const {
    switch (m_codePage) {
    case 932:
        return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:
        return c >= 0xA1 && c <= 0xFC;
    case 950:
        return c >= 0x81 && c <= 0xFE;
    default:
        return false;
    }
}

// Numbers the pairs row by row, one row for each lead byte, leaving out the trail values that the
// code page does not use.
u32 cQNFontCodePage::GetWideGlyphIndex(u8 lead, u8 trail) const {
    u32 index = 0;
    switch (m_codePage) {
    case 932:
        if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) &&
            ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) {
            // Leads 0x81 to 0x9F fill rows 0 to 30, and 0xE0 continues at row 31. A row holds 188
            // trails, and those from 0x80 up subtract one more because 0x7F is skipped. Lead 0xE0
            // with trail 0x80 gives 31 * 188 + 63 = 5891.
            const u32 row = lead <= 0x9F ? lead - 0x81u : lead - 0xC1u;
            index = row * 188 + (trail < 0x80 ? trail - 0x40u : trail - 0x41u);
        }
        break;
    case 936:
        if (lead >= 0xA1 && lead <= 0xFC && trail >= 0xA1 && trail <= 0xFE) {
            // A row holds the 94 trails from 0xA1 to 0xFE: lead 0xB0 with trail 0xA1 gives 15 * 94
            // = 1410.
            index = (lead - 0xA1u) * 94 + (trail - 0xA1u);
        }
        break;
    case 950:
        if (lead >= 0xA1 && lead <= 0xF9 &&
            ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE))) {
            // A row holds 63 low trails and then 94 high ones, 157 in all. Subtracting 0x62 places
            // trail 0xA1 at 63, right after 0x7E at 62.
            index = (lead - 0xA1u) * 157 + (trail < 0x80 ? trail - 0x40u : trail - 0x62u);
        }
        break;
    default:
        break;
    }
    // Load checked the file for m_wideCount glyphs only, so this limit keeps DrawCode's offset
    // inside the buffer.
    return index < m_wideCount ? index : 0;
}

// A lead byte on its own counts as wide too, so GetCharWidth and GetAdvance, which see a single
// byte, answer the width of the whole character for it.
bool cQNFontCodePage::IsWide(u32 code) const {
    return code > 0xFF || IsLeadByte(static_cast<u8>(code));
}

i32 cQNFontCodePage::GetCodeWidth(u32 code) const {
    return static_cast<i32>(IsWide(code) ? m_wideWidth + m_wideSpacing
                                         : m_narrowWidth + m_narrowSpacing);
}

// The advance used for measuring: with a shadow, each character takes one pixel more.
i32 cQNFontCodePage::AdvanceOf(u32 code) const {
    return GetCodeWidth(code) + ((m_style & kFontShadow) ? 1 : 0);
}

i32 cQNFontCodePage::GetCharWidth(u8 c) {
    return GetCodeWidth(c);
}

i32 cQNFontCodePage::GetAdvance(u8 c) {
    return AdvanceOf(c);
}

i32 cQNFontCodePage::GetLineHeight() {
    return m_lineHeight;
}

// Any trail other than 0 is accepted; a pair outside the code page's ranges is still one wide
// character and gets glyph 0. Bytes 0x81 0x41 under code page 932 give code 0x8141 and length 2.
// Callers must handle length 0, or their loops would stand still.
cQNFontCodePage::sChar cQNFontCodePage::NextChar(const u8* text, u32 n) const {
    if (n == 0 || text[0] == 0) {
        return {};
    }
    if (!IsLeadByte(text[0])) {
        return {text[0], 1};
    }
    if (n < 2 || text[1] == 0) {
        return {}; // a lead byte without its trail is neither drawn nor measured
    }
    return {static_cast<u32>(text[0]) << 8 | text[1], 2};
}

// Stops at the first code 0 or cut-off lead byte, even when n goes further. Null text has width 0.
i32 cQNFontCodePage::GetTextWidth(const char* text, u32 n) {
    if (!text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    i64 width = 0;
    for (u32 at = 0; at < n;) {
        const sChar ch = NextChar(t + at, n - at);
        if (ch.length == 0) {
            break;
        }
        width += AdvanceOf(ch.code);
        at += ch.length;
    }
    return QNClampToI32(width);
}

void cQNFontCodePage::GetTextRect(const char* text, u32 n, sQNRect* out) {
    if (out) {
        *out = GetTextRect(text, n);
    }
}

sQNRect cQNFontCodePage::GetTextRect(const char* text, u32 n) {
    i64 width = GetTextWidth(text, n);
    // Takes back the shadow pixel of the last character: three characters 8 wide measure 27 with
    // their shadows, and the rectangle is 26 wide. An empty text stays at 0.
    if ((m_style & kFontShadow) && width > 0) {
        width -= 1;
    }
    return {0, 0, static_cast<i32>(width), m_lineHeight};
}

// Leaves out only the spaces at the end; leading and inner ones count. The count is in bytes, not
// characters: "ab  " keeps 2. A text of spaces alone gives count 0 and width 0.
i32 cQNFontCodePage::GetTrimmedWidth(const char* text, u32 n, u32* count) {
    const auto* t = reinterpret_cast<const u8*>(text ? text : "");
    u32 kept = 0;
    for (u32 at = 0; at < n;) {
        const sChar ch = NextChar(t + at, n - at);
        if (ch.length == 0) {
            break;
        }
        at += ch.length;
        if (ch.code != ' ') {
            kept = at;
        }
    }
    if (count) {
        *count = kept;
    }
    return GetTextWidth(text, kept);
}

// Answers the bytes of the whole characters that fit in width. The loop may step one character too
// far, and before then holds the place to fall back to. With characters 8 wide and a width of 20
// the sums are 8, 16 and 24, so the answer is 2 characters. A width of 0 or less gives 0.
i32 cQNFontCodePage::FitChars(const char* text, i32 n, i32 width) {
    if (n < 1 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    const u32 count = static_cast<u32>(n);
    u32 at = 0;
    u32 before = 0;
    i64 measured = 0;
    while (measured < width) {
        const sChar ch = NextChar(t + at, count - at);
        if (ch.length == 0) {
            break;
        }
        before = at;
        at += ch.length;
        measured += AdvanceOf(ch.code);
    }
    return static_cast<i32>(measured > width ? before : at);
}

// Starts with one character and adds the next for as long as the two may not be parted. The text
// must not be null.
u32 cQNFontCodePage::GetUnitLength(const char* text, u32 n) const {
    const auto* t = reinterpret_cast<const u8*>(text);
    if (n == 0) {
        return 0;
    }
    // A lead byte at the very end is a character of its own here.
    sChar prev = NextChar(t, n);
    // Taking the byte as a character keeps the unit from being empty, so BreakLine moves on
    // whenever it accepts one.
    if (prev.length == 0) {
        prev = {t[0], 1};
    }
    const char* noStart = GetNoStartPairs(m_codePage);
    const char* noEnd = GetNoEndPairs(m_codePage);
    u32 at = prev.length;
    while (at < n) {
        sChar ch = NextChar(t + at, n - at);
        if (ch.length == 0) {
            ch = {t[at], 1};
        }
        bool joins = false;
        // The order of the tests matters. Control codes, line feed among them, always stand apart.
        // The no-start and no-end lists come before the rule for wide characters, which would
        // otherwise allow a break on either side of each one.
        if (prev.code < 0x20 || ch.code < 0x20) {
            joins = false;
        } else if ((ch.code > 0xFF && InPairs(noStart, ch.code)) ||
                   (prev.code > 0xFF && InPairs(noEnd, prev.code))) {
            joins = true;
        } else if (IsWide(prev.code) || IsWide(ch.code)) {
            joins = false;
        } else {
            // Among single-byte characters a break comes only after a run of spaces and hyphens:
            // "well-known" begins with the unit "well-", and "ab- cd" with "ab- ".
            const bool prevBreaks = prev.code == ' ' || prev.code == '-';
            const bool breaks = ch.code == ' ' || ch.code == '-';
            joins = !(prevBreaks && !breaks);
        }
        if (!joins) {
            break;
        }
        at += ch.length;
        prev = ch;
    }
    return at;
}

// Answers how many bytes the first line uses up, including its line feed and the spaces after the
// break, so the next line starts at that offset.
i32 cQNFontCodePage::BreakLine(const char* text, i32 n, i32 width) {
    if (n < 1 || !text) {
        return 0;
    }
    const auto* t = reinterpret_cast<const u8*>(text);
    const u32 count = static_cast<u32>(n);
    u32 at = 0;
    i64 used = 0;
    while (width > 0 && at < count && t[at] != 0) {
        if (t[at] == '\n') {
            ++at;
            break;
        }
        const u32 k = GetUnitLength(text + at, count - at);
        // The unit is tested without its trailing spaces but added with them, so spaces may hang
        // over the edge. With characters 8 wide and a width of 40, "hello world" accepts "hello "
        // because its trimmed width is 40; used becomes 48 and the line ends after 6 bytes.
        if (at + k > count || used + GetTrimmedWidth(text + at, k, nullptr) > width) {
            break;
        }
        used += GetTextWidth(text + at, k);
        at += k;
        if (used >= width) {
            break;
        }
    }
    // When not even the first unit fits, the run up to the next space, line feed or code 0 is
    // taken whole. The line then runs past the width, but a caller working through the text still
    // moves forward.
    if (at == 0) {
        while (at < count && t[at] != 0 && t[at] != '\n' && t[at] != ' ') {
            ++at;
        }
    }
    // Spaces at the break belong to the line just ended, so the next one does not begin with them.
    // This also holds for spaces that follow a line feed.
    while (at < count && t[at] == ' ') {
        ++at;
    }
    return static_cast<i32>(at);
}

i32 cQNFontCodePage::CellHeight(u32 code) const {
    return static_cast<i32>(m_bottomMargin + m_topMargin +
                            (IsWide(code) ? m_wideHeight : m_narrowHeight));
}

// Answers the character's width in every case, even with a null target or no bitmap, so callers
// can step on regardless.
i32 cQNFontCodePage::DrawCode(cQNBuffer* target, i64 x, i64 y, u32 code) {
    const bool wide = IsWide(code);
    const i32 w = GetCodeWidth(code);
    if (!target) {
        return w;
    }
    // The glyph's bitmap; a font without wide glyphs has none for double-byte characters.
    const u8* bitmap = nullptr;
    if (m_loaded && m_glyphData != 0) {
        if (!wide) {
            // Narrow glyphs lie at the start of the file, indexed directly by the byte.
            bitmap = m_data + static_cast<u64>(code) * m_narrowSize;
        } else if (m_wideCount > 0) {
            // A lone lead byte has no trail to look up and takes wide glyph 0. The wide glyphs
            // follow the 256 narrow ones: with sizes 12 and 24, index 10 starts at 3072 + 240 =
            // 3312.
            const u32 index =
                code > 0xFF ? GetWideGlyphIndex(static_cast<u8>(code >> 8), static_cast<u8>(code))
                            : 0;
            bitmap = m_data + 256ull * m_narrowSize + static_cast<u64>(index) * m_wideSize;
        }
    }
    const i32 bw = static_cast<i32>(wide ? m_wideWidth : m_narrowWidth);
    const i32 bh = static_cast<i32>(wide ? m_wideHeight : m_narrowHeight);
    const i32 rowBytes = (bw + 7) / 8;
    const i32 top = static_cast<i32>(m_topMargin);
    const i32 h = CellHeight(code);
    const u32 tw = target->GetWidth();
    const u32 th = target->GetHeight();
    const bool shadow = (m_style & kFontShadow) != 0;
    // The bounds tests end the loops instead of skipping a pixel. A character running over the
    // right or bottom edge is cut there, while one starting left of or above the target gets no
    // glyph pixels.
    for (i32 r = 0; r < h && InTarget(y + r, th); ++r) {
        for (i32 c = 0; c < w && InTarget(x + c, tw); ++c) {
            const i32 br = r - top;
            // Margin rows and the spacing columns to the right of the glyph have no bits and stay
            // untouched. The highest bit is the leftmost pixel: column 10 is bit 5 of the row's
            // second byte.
            if (!bitmap || br < 0 || br >= bh || c >= bw ||
                !((bitmap[br * rowBytes + c / 8] >> (7 - c % 8)) & 1)) {
                continue;
            }
            target->PutPixel(static_cast<u32>(x + c), static_cast<u32>(y + r), m_colour);
            // The shadow falls on the row below, to this column and the next. Rows are drawn from
            // the top down, so the glyph's own pixels in that row are painted later and cover the
            // shadow.
            if (shadow && InTarget(y + r + 1, th)) {
                target->PutPixel(static_cast<u32>(x + c), static_cast<u32>(y + r + 1), 0);
                if (InTarget(x + c + 1, tw)) {
                    target->PutPixel(static_cast<u32>(x + c + 1), static_cast<u32>(y + r + 1), 0);
                }
            }
        }
    }
    if (m_style & kFontUnderline) {
        // Leaves one row free below a cell of m_size rows: at y 10 and size 16 the cell ends at
        // row 25 and the line is row 27. It spans the spacing as well, so the lines of
        // neighbouring characters meet.
        const i64 row = y + m_size + 1;
        for (i32 c = 0; c < w && InTarget(row, th); ++c) {
            if (InTarget(x + c, tw)) {
                target->PutPixel(static_cast<u32>(x + c), static_cast<u32>(row), m_colour);
            }
        }
    }
    return w;
}

// A double-byte character takes two calls in a row: the first only stores the lead, and the second
// draws at its own x and y. Whatever byte comes next is taken as the trail, even through another
// font, so nothing else may be drawn with DrawChar in between.
bool cQNFontCodePage::DrawChar(cQNBuffer* target, i32 x, i32 y, u8 c) {
    if (g_pendingLead != 0) {
        const u32 code = static_cast<u32>(g_pendingLead) << 8 | c;
        g_pendingLead = 0;
        DrawCode(target, x, y, code);
    } else if (IsLeadByte(c)) {
        g_pendingLead = c;
    } else {
        DrawCode(target, x, y, c);
    }
    return true;
}

bool cQNFontCodePage::DrawText(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n) {
    return DrawTextClipped(target, x, y, text, n, nullptr);
}

bool cQNFontCodePage::DrawTextClipped(cQNBuffer* target, i32 x, i32 y, const char* text, u32 n,
                                      const sQNRect* clip) {
    bool locked = false;
    if (!BeginDrawing(target, &locked)) {
        return false;
    }
    const auto* t = reinterpret_cast<const u8*>(text ? text : "");
    i64 px = x;
    for (u32 at = 0; at < n;) {
        // Line feeds take no room and do not move down; the whole text is drawn on one line.
        if (t[at] == '\n') {
            ++at;
            continue;
        }
        const sChar ch = NextChar(t + at, n - at);
        if (ch.length == 0) {
            break;
        }
        at += ch.length;
        const i32 w = GetCodeWidth(ch.code);
        // Only characters whose whole cell lies inside the clip.
        if (!clip ||
            (px + w <= clip->right && static_cast<i64>(y) + CellHeight(ch.code) <= clip->bottom &&
             clip->left <= px && clip->top <= y)) {
            DrawCode(target, px, y, ch.code);
        }
        // Characters left out by the clip still move the position, so the visible ones stay where
        // they would be without it.
        px += w;
    }
    // The flag from BeginDrawing keeps a lock that was already held in place.
    EndDrawing(target, locked);
    return true;
}

// A doubled '&' draws one '&' and advances. A single one draws '_' without advancing, so the next
// character lands on top of it: in "&File" the '_' and the F share the same x.
bool cQNFontCodePage::DrawMnemonic(cQNBuffer* target, i32 x, i32 y, cIQNString* s) {
    if (!s) {
        return true;
    }
    const auto* t = reinterpret_cast<const u8*>(s->Data());
    const u32 n = s->Length();
    i64 px = x;
    for (u32 at = 0; at < n && t[at] != 0;) {
        if (t[at] == '\n') {
            ++at;
            continue;
        }
        if (t[at] == '&') {
            if (at + 1 < n && t[at + 1] == '&') {
                px += DrawCode(target, px, y, '&');
                at += 2;
            } else {
                DrawCode(target, px, y, '_');
                ++at;
            }
            continue;
        }
        const sChar ch = NextChar(t + at, n - at);
        if (ch.length == 0) {
            break;
        }
        at += ch.length;
        px += DrawCode(target, px, y, ch.code);
    }
    return true;
}

// The name is copied out even when it is empty; the result tells whether the font has one.
bool cQNFontCodePage::GetFileName(cIQNString* out) {
    if (!out) {
        return false;
    }
    out->Assign(m_fileName.Data(), m_fileName.Length());
    return !m_fileName.IsEmpty();
}
