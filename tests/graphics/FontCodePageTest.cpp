/*
 * Checks a bitmap font that mixes one-byte and two-byte characters: glyph lookup, measuring, line
 * breaking, drawing and the rejection of malformed files. Fonts are loaded from the bytes of an
 * sFonFile, which a test may alter first. For exact drawings, ExpectCode paints the same
 * characters into an sPicture from that description, and the picture is compared with the target
 * buffer. Measurements are checked against fixed numbers based on cells of 9 pixels for narrow
 * characters, 14 for wide ones and a line height of 15.
 */
#include "tests/support/FontFixture.h"

#include "framework/graphics/QNBuffer.h"
#include "platform/PlatText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using voxtest::FontFixture;
using voxtest::MakeTestFon;
using voxtest::sFonFile;
using voxtest::sPicture;
using voxtest::TestFonNarrowRow;
using voxtest::TestFonWideRow;

// Background, ink and the shadow's 0 are three different values, so a comparison can tell a
// missing shadow pixel from a missing ink pixel.
constexpr u16 kBackground = 0x0841;
constexpr u16 kInk = 0x7BEF;

// Holds the reference drawing used by the pixel tests; it works from the file description and
// never asks the font under test.
class CodePageTest : public FontFixture {
protected:
    // One character as the font draws it, written from the file's description: rows and
    // columns run while they are inside the target, ink in the colour, the shadow's 0
    // below and below right, the underline under the cell.
    static void ExpectCode(sPicture& p, const sFonFile& f, u32 code, i64 x, i64 y, u32 style) {
        // A bare lead byte is treated as wide as well, in agreement with GetCharWidth(0x88) being
        // 14.
        const bool lead = (code >= 0x81 && code <= 0x9F) || (code >= 0xE0 && code <= 0xFC);
        const bool wide = code > 0xFF || lead;
        // The cell w includes the spacing and sets the underline's length, while bw is the bitmap
        // alone. Columns from bw up to w get no ink.
        const i64 w = wide ? f.wideWidth + f.wideSpacing : f.narrowWidth + f.narrowSpacing;
        const i64 bw = wide ? f.wideWidth : f.narrowWidth;
        const i64 bh = wide ? f.wideHeight : f.narrowHeight;
        const i64 h = f.topMargin + f.bottomMargin + bh;
        const bool shadow = (style & kFontShadow) != 0;
        // These are the positions the pairs have when 0x8140 is glyph 0; any other wide code falls
        // back to glyph 0.
        const u32 index = code == 0x8141 ? 1 : code == 0x8142 ? 2 : 0;
        auto inside = [&](i64 v, u32 size) { return v >= 0 && v < static_cast<i64>(size); };
        // The loop ends at the first row or column outside the target instead of skipping it. A
        // cell that starts at x = -4 or y = -3 therefore shows none of its bitmap, not even the
        // part that would be inside.
        for (i64 r = 0; r < h && inside(y + r, p.height); ++r) {
            for (i64 c = 0; c < w && inside(x + c, p.width); ++c) {
                const i64 br = r - f.topMargin;
                if (br < 0 || br >= bh || c >= bw) {
                    continue;
                }
                const bool ink =
                    wide ? (TestFonWideRow(index, static_cast<u32>(br)) >> (15 - c)) & 1
                         : (TestFonNarrowRow(code, static_cast<u32>(br)) >> (7 - c)) & 1;
                if (!ink) {
                    continue;
                }
                p.Put(x + c, y + r, kInk);
                // The shadow goes into the next row, which is painted later, so ink there
                // overwrites it. Painting rows in another order would let the shadow cover ink.
                if (shadow && inside(y + r + 1, p.height)) {
                    p.Put(x + c, y + r + 1, 0);
                    p.Put(x + c + 1, y + r + 1, 0);
                }
            }
        }
        if (style & kFontUnderline) {
            // The height is taken from the narrow glyphs even for a wide character, so the line
            // stays level across mixed text. With a line height of 15 and no shadow it lands on
            // row y + 16, with a shadow on y + 17.
            const i64 size = f.topMargin + f.bottomMargin + f.narrowHeight + (shadow ? 1 : 0);
            for (i64 c = 0; c < w; ++c) {
                p.Put(x + c, y + size + 1, kInk);
            }
        }
    }
};

TEST_P(CodePageTest, DoubleByteGlyphIndexes) {
    sFonFile many = MakeTestFon();
    many.glyphData = 0; // only the metrics: no glyph area to hold
    // Large enough that the glyph count doesn't cut off the indexes expected below, the highest
    // being 5828.
    many.wideCount = 20000;
    cQNFontCodePage* f932 = LoadFon(many.Bytes());
    ASSERT_NE(f932, nullptr);
    many.codePage = 950;
    cQNFontCodePage* f950 = LoadFon(many.Bytes());
    many.codePage = 936;
    cQNFontCodePage* f936 = LoadFon(many.Bytes());
    cQNFontCodePage* few = LoadFon(MakeTestFon().Bytes()); // three wide glyphs
    ASSERT_TRUE(f950 && f936 && few);
    // In 932 a lead byte has 188 trails, 0x40 to 0xFC without 0x7F, so 0x80 is 63 and 0xE0 0x40 is
    // 31 * 188 = 5828, since 0xE0 follows 0x9F directly. In 936 a lead has 94 trails from 0xA1, so
    // 0xA2 0xA3 is 94 + 2 = 96. An index of 0 means either the first glyph or a pair that has
    // none.
    struct Case {
        cQNFontCodePage* font;
        u8 lead, trail;
        u32 index;
    } cases[] = {
        {f932, 0x81, 0x80, 63},   {f932, 0xE0, 0x40, 5828}, {f932, 0x81, 0x40, 0},
        {f932, 0x9F, 0xFC, 5827}, {f932, 0x81, 0x7F, 0},    {f932, 0xA0, 0x40, 0},
        {f932, 0x81, 0xFD, 0},    {f950, 0xA1, 0xA1, 63},   {f950, 0xA1, 0x40, 0},
        {f950, 0xA1, 0x7E, 62},   {f950, 0xFA, 0x40, 0},    {f950, 0xA1, 0x80, 0},
        {f936, 0xA1, 0xA1, 0},    {f936, 0xA2, 0xA3, 96},   {f936, 0xA1, 0xA0, 0},
        {few, 0x81, 0x42, 2},     {few, 0x81, 0x43, 0}, // at or above the count
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.font->GetWideGlyphIndex(c.lead, c.trail), c.index)
            << std::hex << c.font->GetCodePage() << ": " << int(c.lead) << " " << int(c.trail);
    }
    // Lead bytes depend on the code page: 0x81 is one in 950 but not in 936, and 0xA0 lies in the
    // gap between the two ranges of 932.
    EXPECT_TRUE(f950->IsLeadByte(0x81));
    EXPECT_FALSE(f936->IsLeadByte(0x81));
    EXPECT_FALSE(f932->IsLeadByte(0xA0));
}

TEST_P(CodePageTest, UnitsAndLineBreaking) {
    cQNFontCodePage* font = LoadFon(MakeTestFon().Bytes(), 0, kInk);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetLineHeight(), 15);
    EXPECT_EQ(font->GetSize(), 15u);
    EXPECT_EQ(font->GetCharWidth('a'), 9);
    EXPECT_EQ(font->GetCharWidth(0x88), 14); // a lead byte
    // A kanji and the ideographic comma after it are one unit of 28 pixels: the line
    // breaks after the comma, never before it.
    const std::string kanji = "\x88\x9F\x81\x41\x88\xA0\x88\xA1";
    EXPECT_EQ(font->GetUnitLength(kanji.data(), 8), 4u);
    EXPECT_EQ(font->BreakLine(kanji.data(), 8, 30), 4);
    // The first unit needs 28 pixels and doesn't fit in 20. There is no blank in the text to stop
    // at, so the line takes all 8 bytes.
    EXPECT_EQ(font->BreakLine(kanji.data(), 8, 20), 8); // nothing fits: up to a blank
    EXPECT_EQ(font->GetUnitLength("\x88\xA0\x88\xA1", 4), 2u);
    // A no-end character binds what follows it.
    EXPECT_EQ(font->GetUnitLength("\x81\x75\x88\x9F\x88\xA0", 6), 4u);
    // A word with the blanks after it is one unit; the next line starts at the next word.
    EXPECT_EQ(font->GetUnitLength("ab  cd", 6), 4u);
    // Hyphens stay with the word before them just as blanks do.
    EXPECT_EQ(font->GetUnitLength("ab--cd", 6), 4u);
    EXPECT_EQ(font->GetUnitLength("a\x88\x9F", 3), 1u);
    // The literal is split because a hex escape takes in every hex digit that follows: "\x01ab"
    // would be read as one escape.
    EXPECT_EQ(font->GetUnitLength("\x01"
                                  "ab",
                                  3),
              1u); // a control code stands alone
    // All six characters measure 54 pixels. At 30 the line ends before "cd" and takes both blanks
    // with it; at 100 everything fits.
    EXPECT_EQ(font->BreakLine("ab  cd", 6, 30), 4);
    EXPECT_EQ(font->BreakLine("ab  cd", 6, 100), 6);
    EXPECT_EQ(font->BreakLine("\nab", 3, 100), 1);
    // The break is consumed together with the blanks after it: 1 + 2 = 3 bytes.
    EXPECT_EQ(font->BreakLine("\n  ab", 5, 100), 3);
    // Even at width 0 the line takes the first word and its blank, so a caller looping over lines
    // moves forward.
    EXPECT_EQ(font->BreakLine("ab cd", 5, 0), 3);
    // The length is given explicitly because a string built from the bare literal would end at the
    // leading 0. Code 0 ends the text, so no bytes and no lines are reported.
    EXPECT_EQ(font->BreakLine(std::string("\0ab", 3).data(), 3, 100), 0);
    EXPECT_EQ(font->CountLines(std::string("\0ab", 3).data(), 3, 100), 0);
    // Two words with their blank need 45 pixels, so at 30 each word gets its own line.
    EXPECT_EQ(font->CountLines("ab cd ef", 8, 30), 3);
    // A height of 14 can't hold one line of 15 and answers 1. At 15 the text has to fit on a
    // single line.
    EXPECT_EQ(font->MinWidthForHeight("ab cd ef", 8, 14), 1u);
    EXPECT_EQ(font->MinWidthForHeight("ab cd ef", 8, 15), 80u);

    // A lead byte at the end is neither measured nor drawn.
    EXPECT_EQ(font->GetTextWidth("a\x88", 2), 9);
    EXPECT_EQ(font->GetTextWidth("a\x88\x9F", 3), 23);
    EXPECT_EQ(font->GetTextWidth(std::string("a\0b", 3).data(), 3), 9);
    EXPECT_EQ(font->GetTextRect("a\x88", 2).right, 9);
    u32 count = 0;
    // Blanks at the end are left out of the width, 9 + 14 = 23, and the count is in bytes: one for
    // the letter and two for the pair.
    EXPECT_EQ(font->GetTrimmedWidth("a\x88\x9F  ", 5, &count), 23);
    EXPECT_EQ(count, 3u);
    // An exact fit counts as fitting. At 22 the answer drops from 3 to 1, because a two-byte
    // character is never split.
    EXPECT_EQ(font->FitChars("a\x88\x9F"
                             "b",
                             4, 23),
              3);
    EXPECT_EQ(font->FitChars("a\x88\x9F"
                             "b",
                             4, 22),
              1);
    EXPECT_EQ(font->FitChars("a\x88\x9F"
                             "b",
                             4, 100),
              4);
    cQNBuffer* target = Target(40, 20, kBackground);
    ASSERT_TRUE(font->DrawText(target, 0, 0, "a\x88", 2));
    sPicture expect(40, 20, kBackground);
    ExpectCode(expect, MakeTestFon(), 'a', 0, 0, 0);
    EXPECT_EQ(Pixels(target), expect.pixels);
}

TEST_P(CodePageTest, TheShadowMeasuresOnePixelMorePerCharacterThanItDraws) {
    cQNFontCodePage* font = LoadFon(MakeTestFon().Bytes(), kFontShadow, kInk);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetLineHeight(), 16);
    // Each character measures 9 + 1 = 10 pixels here, yet the drawing below still advances by 9.
    // The rectangle is one less than the text width, except for an empty text, where it stays 0
    // rather than going to -1.
    EXPECT_EQ(font->GetTextWidth("abc", 3), 30);
    EXPECT_EQ(font->GetTextRect("abc", 3).right, 29);
    EXPECT_EQ(font->GetTextRect("", 0).right, 0);
    cQNBuffer* target = Target(40, 20, kBackground);
    ASSERT_TRUE(font->DrawText(target, 0, 0, "abc", 3));
    sPicture expect(40, 20, kBackground);
    for (u32 i = 0; i < 3; ++i) {
        ExpectCode(expect, MakeTestFon(), 'a' + i, 9 * i, 0, kFontShadow);
    }
    EXPECT_EQ(Pixels(target), expect.pixels);
}

TEST_P(CodePageTest, ExactPixelsWithShadowAndUnderlineAtTheEdges) {
    const sFonFile file = MakeTestFon();
    cQNFontCodePage* font = LoadFon(file.Bytes(), kFontShadow | kFontUnderline, kInk);
    ASSERT_NE(font, nullptr);
    // The wide glyph at x = 30 needs 14 columns and only 10 are left. At y = 12 the lower rows and
    // the underline fall below the 24 rows. In the negative x case the first character loses its
    // bitmap, but the second starts at -4 + 9 = 5 and is drawn.
    struct Case {
        const char* name;
        std::string text;
        i32 x, y;
    } cases[] = {
        {"narrow and wide inside", "Q\x81\x41", 2, 1},
        {"at the right edge", "\x81\x42", 30, 1},
        {"at the bottom edge", "Qz", 3, 12},
        {"at a negative x", "Q\x81\x41", -4, 2},
        {"at a negative y", "Q", 2, -3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNBuffer* target = Target(40, 24, kBackground);
        ASSERT_TRUE(
            font->DrawText(target, c.x, c.y, c.text.data(), static_cast<u32>(c.text.size())));
        sPicture expect(40, 24, kBackground);
        i64 x = c.x;
        for (size_t i = 0; i < c.text.size(); ++i) {
            u32 code = static_cast<u8>(c.text[i]);
            // 0x81 is the only lead byte in these texts, so this test is enough to join a pair;
            // the inner ++i skips its trail byte.
            if (code == 0x81) {
                code = code << 8 | static_cast<u8>(c.text[++i]);
            }
            ExpectCode(expect, file, code, x, c.y, kFontShadow | kFontUnderline);
            x += font->GetCodeWidth(code);
        }
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    // DrawChar holds a lead byte for the next call.
    cQNBuffer* target = Target(40, 24, kBackground);
    ASSERT_TRUE(font->LockTarget(target));
    // The call answers true although no glyph can be chosen yet; 0x8142 is drawn once its trail
    // byte arrives.
    EXPECT_TRUE(font->DrawChar(target, 3, 2, 0x81));
    EXPECT_TRUE(font->DrawChar(target, 3, 2, 0x42));
    ASSERT_TRUE(font->UnlockTarget(target));
    sPicture expect(40, 24, kBackground);
    ExpectCode(expect, file, 0x8142, 3, 2, kFontShadow | kFontUnderline);
    EXPECT_EQ(Pixels(target), expect.pixels);
}

TEST_P(CodePageTest, ClippedWrappedAndMnemonicDrawings) {
    const sFonFile file = MakeTestFon();
    cQNFontCodePage* font = LoadFon(file.Bytes(), 0, kInk);
    ASSERT_NE(font, nullptr);
    {
        // Only whole cells inside the clip; x moves on either way.
        cQNBuffer* target = Target(48, 24, kBackground);
        // The cells start at 0, 9, 18 and 27. The first lies left of the clip, and the last ends
        // at 27 + 9 = 36, exactly on the exclusive right edge, so it still counts as inside.
        const sQNRect clip{9, 0, 36, 15};
        ASSERT_TRUE(font->DrawTextClipped(target, 0, 0, "abcd", 4, &clip));
        sPicture expect(48, 24, kBackground);
        ExpectCode(expect, file, 'b', 9, 0, 0);
        ExpectCode(expect, file, 'c', 18, 0, 0);
        ExpectCode(expect, file, 'd', 27, 0, 0);
        EXPECT_EQ(Pixels(target), expect.pixels);
        cQNBuffer* low = Target(48, 24, kBackground);
        ASSERT_TRUE(font->DrawTextClipped(low, 9, 1, "b", 1, &clip)); // one row too low
        EXPECT_EQ(Pixels(low), sPicture(48, 24, kBackground).pixels);
    }
    {
        cQNBuffer* target = Target(48, 40, kBackground);
        // The rectangle is 29 pixels wide: "ab " takes 27 and "cd" moves to the next line, at y =
        // 2 + 15 = 17.
        const sQNRect rect{1, 2, 30, 40};
        ASSERT_TRUE(font->DrawWrapped(target, &rect, "ab cd", 5));
        sPicture expect(48, 40, kBackground);
        ExpectCode(expect, file, 'a', 1, 2, 0);
        ExpectCode(expect, file, 'b', 10, 2, 0);
        ExpectCode(expect, file, ' ', 19, 2, 0); // this font's blank has ink
        ExpectCode(expect, file, 'c', 1, 17, 0);
        ExpectCode(expect, file, 'd', 10, 17, 0);
        EXPECT_EQ(Pixels(target), expect.pixels);
        // A text of code 0 ends the loops.
        EXPECT_TRUE(font->DrawWrapped(target, &rect, std::string("\0ab", 3).data(), 3));
        EXPECT_TRUE(font->DrawAligned(target, &rect, std::string("\0ab", 3).data(), 3, 1));
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        cQNBuffer* target = Target(48, 24, kBackground);
        ASSERT_TRUE(font->LockTarget(target));
        // A single & puts an underscore in the cell of the next character, && draws one &, and the
        // line break draws nothing and takes no width, so 'b' follows at 18.
        cQNString s("&a&&\nb");
        EXPECT_TRUE(font->DrawMnemonic(target, 0, 0, &s));
        ASSERT_TRUE(font->UnlockTarget(target));
        sPicture expect(48, 24, kBackground);
        ExpectCode(expect, file, '_', 0, 0, 0);
        ExpectCode(expect, file, 'a', 0, 0, 0);
        ExpectCode(expect, file, '&', 9, 0, 0);
        ExpectCode(expect, file, 'b', 18, 0, 0);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        // The flow keeps its bounds for an empty text.
        cQNBuffer* target = Target(48, 24, kBackground);
        const sQNRect area{0, 0, 48, 24};
        sQNRect bounds{1, 2, 3, 4};
        i32 x = 0;
        i32 y = 0;
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &area, &bounds, ""));
        EXPECT_EQ(bounds.right, 3);
        // Two characters of 9 pixels move x to 18, and the bounds take that width and one line of
        // 15.
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &area, &bounds, "ab"));
        EXPECT_EQ(x, 18);
        EXPECT_EQ(bounds.right, 18);
        EXPECT_EQ(bounds.bottom, 15);
    }
    // The colour forms set and restore the one colour.
    cQNBuffer* target = Target(48, 24, kBackground);
    cQNString s("a");
    EXPECT_TRUE(font->DrawString(target, 0, 0, &s, 0x1234u));
    EXPECT_EQ(font->GetColor(), kInk);
    const std::vector<u16> pixels = Pixels(target);
    // The passed colour appears and the font's own doesn't, so the whole glyph used the temporary
    // colour.
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0x1234), 0);
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kInk), 0);
}

TEST_P(CodePageTest, WithoutWideGlyphsDoubleByteCharactersDrawNoBitmap) {
    sFonFile file = MakeTestFon();
    file.wideCount = 0;
    // The glyph bytes are cut to the 256 narrow glyphs to agree with a wide count of 0.
    file.glyphs.resize(256 * file.narrowSize);
    cQNFontCodePage* font = LoadFon(file.Bytes(), kFontUnderline, kInk);
    ASSERT_NE(font, nullptr);
    cQNBuffer* target = Target(40, 24, kBackground);
    ASSERT_TRUE(font->DrawText(target, 2, 0, "\x81\x41", 2));
    sPicture expect(40, 24, kBackground);
    // The cell keeps its width of 14 and its underline on row 15 + 1 = 16 even though there is no
    // bitmap.
    for (i32 c = 0; c < 14; ++c) {
        expect.Put(2 + c, 16, kInk); // the underline alone
    }
    EXPECT_EQ(Pixels(target), expect.pixels);
}

TEST_P(CodePageTest, TheTablesHoldTheCharactersTheyName) {
    struct Row {
        u32 codePage;
        bool noStart;
        u32 pair;
        const char* character;
    };
    static const Row rows[] = {
#include "CodePageTableRows.inc"
    };
    for (const Row& row : rows) {
        const char* list = row.noStart ? cQNFontCodePage::GetNoStartPairs(row.codePage)
                                       : cQNFontCodePage::GetNoEndPairs(row.codePage);
        bool found = false;
        // The lists are byte pairs ended by a zero byte, so stepping by two keeps lead and trail
        // bytes in phase.
        for (const char* p = list; p[0] && p[1]; p += 2) {
            // The casts to u8 matter where char is signed: a lead byte such as 0x81 would
            // otherwise widen to a negative number and never match.
            found = found || static_cast<u32>(static_cast<u8>(p[0]) << 8 | static_cast<u8>(p[1])) ==
                                 row.pair;
        }
        const std::string bytes{static_cast<char>(row.pair >> 8), static_cast<char>(row.pair)};
        EXPECT_TRUE(found) << row.codePage << " " << std::hex << row.pair;
        // Decoding the pair with its own code page ties the number in the row to the character it
        // is listed for.
        EXPECT_EQ(plat::CodePageToUtf8(bytes, row.codePage), row.character)
            << row.codePage << " " << std::hex << row.pair;
    }
    // A code page without entries gives an empty list, not null, so callers can walk the result
    // without a check.
    EXPECT_STREQ(cQNFontCodePage::GetNoEndPairs(936), "");
    EXPECT_STREQ(cQNFontCodePage::GetNoStartPairs(874), "");
}

TEST_P(CodePageTest, DescriptionsNeverLoadAndHostileTrailersFail) {
    // A font described by face and size has no file to load, so both Init and GetFileName refuse.
    cQNFontCodePage described(1, 12, 0, kInk);
    EXPECT_FALSE(described.Init());
    cQNString name;
    EXPECT_FALSE(described.GetFileName(&name));
    cQNString missing("C:\\no\\such.fon");
    cQNFontCodePage absent(&missing);
    EXPECT_FALSE(absent.Init());

    // Each case changes a fresh copy of the valid file, so the single change is what makes loading
    // fail.
    auto with = [](auto change) {
        sFonFile f = MakeTestFon();
        change(f);
        return f.Bytes();
    };
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    } cases[] = {
        {"shorter than the trailer", std::vector<u8>(55, 0)},
        {"a narrow glyph smaller than its rows", with([](sFonFile& f) { f.narrowSize = 11; })},
        {"a wide glyph smaller than its rows", with([](sFonFile& f) { f.wideSize = 23; })},
        {"wide rows of two bytes", with([](sFonFile& f) { f.wideWidth = 17; })},
        {"an area that wraps in 32 bits", with([](sFonFile& f) {
             // 0x10000 * 0x10000 is 2 to the power of 32, which is 0 in 32 bits; a size check done
             // in that width would see an empty area.
             f.wideCount = 0x10000;
             f.wideSize = 0x10000;
         })},
        {"a line height of 0", with([](sFonFile& f) {
             // Margins and glyph height are what make up the line height, so all three have to be
             // 0.
             f.narrowHeight = f.topMargin = f.bottomMargin = 0;
             f.glyphData = 0;
         })},
        {"a metric above 1024", with([](sFonFile& f) { f.wideSpacing = 1025; })},
        {"a file shorter than its area", with([](sFonFile& f) { f.glyphs.pop_back(); })},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadFon(c.bytes), nullptr);
    }
    // A missing glyph area alone isn't an error: the font loads, knows its file name, and DrawText
    // answers true while leaving the target unchanged.
    cQNFontCodePage* font = LoadFon(with([](sFonFile& f) { f.glyphData = 0; }));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->GetFileName(&name));
    cQNBuffer* target = Target(20, 20, kBackground);
    ASSERT_TRUE(font->DrawText(target, 0, 0, "ab", 2));
    EXPECT_EQ(Pixels(target), sPicture(20, 20, kBackground).pixels); // no glyph data
}

// Runs every test of the suite once for each of the two 16-bit pixel layouts.
INSTANTIATE_TEST_SUITE_P(Layouts, CodePageTest, testing::Values(plat::kLayout565, plat::kLayout555),
                         voxtest::LayoutName);

} // namespace
