/*
 * Builds small test fonts in memory, loads them through the fixture, and compares what the font
 * draws with pictures computed pixel by pixel from the same test data. MakeTestFbf supplies the
 * bytes, LoadFbf turns them into a font, and the drawing calls write to a fresh Target whose
 * Pixels must equal an sPicture filled by Expect and ExpectText. For kind 1 the expected colours
 * come from the font's own palette as it stands at that moment, so a picture has to be filled
 * after the colours are set and before they change again. The measuring tests need no target and
 * check numbers worked out from 3-pixel cells and 6-pixel advances.
 */
#include "tests/support/FontFixture.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPalette.h"
#include "framework/graphics/QNPixelFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using voxtest::FontFixture;
using voxtest::kTestAdvance;
using voxtest::kTestCellHeight;
using voxtest::kTestCellWidth;
using voxtest::MakeTestFbf;
using voxtest::sFbfFile;
using voxtest::sPicture;
using voxtest::TestFbfInk;
using voxtest::TestFbfValue;

// Not zero, so a glyph pixel wrongly written as 0 differs from one that was left alone.
constexpr u16 kBackground = 0x0841;

// Each test body runs once per display layout, so expected colours are converted with FromFile or
// MakeColor; a 16-bit value from a file cannot be compared directly with a target.
class FbfTest : public FontFixture {
protected:
    // The colour a test-font pixel takes on a target: through the palette the font holds
    // for kind 1, the file's colour converted for kind 2.
    u16 Drawn(cQNFont* font, u32 kind, u32 code, i32 x, i32 y) {
        // For kind 1 the value is a palette index, for kind 2 a 16-bit colour in the file's
        // layout. The two need different paths to reach the display's layout.
        const u16 v = TestFbfValue(kind, code, x, y);
        if (kind != 1) {
            return FromFile(v);
        }
        u32 entry = 0;
        // Reads the palette live, so the result follows SetColors. It asks for the font's own
        // palette, so it does not describe drawings made while SetPalette has another one on the
        // sheet.
        EXPECT_TRUE(font->GetOwnPalette()->GetEntry(v, &entry));
        return static_cast<u16>(entry);
    }
    // Draws a glyph of the test font into the picture, keys left out.
    void Expect(sPicture& p, cQNFont* font, u32 kind, u32 code, i64 x, i64 y) {
        // No clipping happens here: a cell placed at (38, 15) on a 40 x 20 picture reaches x = 40
        // and y = 22, and Put is handed those positions too. Pixels without ink are skipped, which
        // leaves the background or an earlier glyph showing.
        for (i32 cy = 0; cy < kTestCellHeight; ++cy) {
            for (i32 cx = 0; cx < kTestCellWidth; ++cx) {
                if (TestFbfInk(code, cx, cy)) {
                    p.Put(x + cx, y + cy, Drawn(font, kind, code, cx, cy));
                }
            }
        }
    }
    void ExpectText(sPicture& p, cQNFont* font, u32 kind, const char* text, i64 x, i64 y) {
        // The pen moves for each byte, and the loop ends at the first code 0. Texts with line
        // feeds must therefore be given without them, as in "ab" for a drawing of "a\nb".
        for (const char* c = text; *c; ++c, x += kTestAdvance) {
            // The cast keeps bytes from 128 up from turning into huge codes where char is signed.
            Expect(p, font, kind, static_cast<u8>(*c), x, y);
        }
    }
};

std::string KindName(u32 kind) {
    return kind == 1 ? "kind 1" : "kind 2";
}

TEST_P(FbfTest, BothKindsLoadWithTheirKeyLineHeightAndColours) {
    // Kind 1 keeps an 8-bit sheet with a palette of 256 entries; kind 2 has a 16-bit sheet and no
    // palette. The checks below split along that line.
    for (u32 kind : {1u, 2u}) {
        SCOPED_TRACE(KindName(kind));
        const sFbfFile file = MakeTestFbf(kind);
        cQNFont* font = LoadFbf(file.Bytes());
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetType(), 2u);
        EXPECT_EQ(font->GetFace(), 5u);
        EXPECT_EQ(font->GetLineHeight(), kTestCellHeight);
        cQNBuffer* sheet = font->GetSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->GetBitsPerPixel(), kind == 1 ? 8u : 16u);
        // The key is the top-left pixel, with the blit's key on.
        const sQNBlitState* state = sheet->GetBlitStatePtr();
        EXPECT_EQ(state->flags, kBlitKey);
        // For an 8-bit sheet the key is an index, so it stays 0 in both layouts. For a 16-bit
        // sheet it is a colour and has to be converted like the pixels, or the comparison in the
        // blit would miss it.
        EXPECT_EQ(state->keyLow, kind == 1 ? 0u : FromFile(0xF81F));
        if (kind == 1) {
            cQNPalette* palette = font->GetOwnPalette();
            ASSERT_NE(palette, nullptr);
            EXPECT_EQ(sheet->GetPalette(), palette);
            for (i32 i = 0; i < 256; ++i) {
                u32 entry = 0;
                ASSERT_TRUE(palette->GetEntry(i, &entry));
                EXPECT_EQ(entry, FromFile(file.palette[i])) << "entry " << i;
            }
            // The font's two colours are the ends of the ramp, entries 1 and 16 of the palette,
            // and start out as the file gave them.
            EXPECT_EQ(font->GetColor(), FromFile(file.palette[1]));
            EXPECT_EQ(font->GetColorEnd(), FromFile(file.palette[16]));
        } else {
            EXPECT_EQ(font->GetOwnPalette(), nullptr);
            // The sheet is converted into the display's layout.
            ASSERT_TRUE(sheet->Lock(0x80));
            // Samples rows 0, 7 to 63 and columns 0, 5 to 95 of the 97 x 64 sheet, 200 pixels
            // instead of 6,208.
            for (u32 y = 0; y < file.height; y += 7) {
                for (u32 x = 0; x < file.width; x += 5) {
                    EXPECT_EQ(sheet->GetPixel(x, y), FromFile(file.pixels[y * file.width + x]));
                }
            }
            sheet->Unlock(0x80);
            EXPECT_EQ(font->GetColor(), 0u);
        }
        cQNString name;
        EXPECT_TRUE(font->GetFileName(&name));
        EXPECT_NE(name.Text().find(".fbf"), std::string::npos);
    }
}

// Entry i of the ramp is the start colour plus (end - start) * (i - 1) / 16 per channel, for i
// from 1 to 15. Entry 16 is set to the end colour itself: by the formula it would only reach 255 *
// 15 / 16 = 239.
TEST_P(FbfTest, TheRampRunsInSixteenthsTruncatedTowardZero) {
    cQNFont* font = LoadFbf(MakeTestFbf(1).Bytes());
    ASSERT_NE(font, nullptr);
    cQNPalette* palette = font->GetOwnPalette();
    auto entry = [&](i32 i) {
        u32 v = 0;
        EXPECT_TRUE(palette->GetEntry(i, &v));
        return v;
    };
    // Entry 0 is the key's and lies outside the ramp, so its value is kept to compare after each
    // recolouring.
    const u32 zero = entry(0);
    const u32 black = Display().MakeColor(0, 0, 0);
    const u32 white = Display().MakeColor(255, 255, 255);
    ASSERT_TRUE(font->SetColors(black, white));
    EXPECT_EQ(entry(1), black);
    // 127 and 128 fall on different 5-bit steps, 127 / 8 = 15 and 128 / 8 = 16, so rounding up
    // would show even after packing into 16 bits.
    EXPECT_EQ(entry(9), Display().MakeColor(127, 127, 127)); // 255 * 8 / 16 = 127.5
    EXPECT_EQ(entry(16), white);
    EXPECT_EQ(entry(0), zero);
    ASSERT_TRUE(font->SetColors(white, black));
    // On a falling ramp the signed step is cut, not the sum: -255 / 16 = -15.94 becomes -15 and
    // gives 240. Rounding downward would give -16 and 239, which packs to another 5-bit value (29
    // instead of 30).
    EXPECT_EQ(entry(2), Display().MakeColor(240, 240, 240)); // 255 - 255 / 16 = 240.06
    EXPECT_EQ(entry(15), Display().MakeColor(32, 32, 32));   // 255 - 3570 / 16
    EXPECT_EQ(entry(16), black);
    // SetColor keeps the end of the ramp.
    const u32 blue = Display().MakeColor(49, 54, 124);
    ASSERT_TRUE(font->SetColor(blue));
    EXPECT_EQ(font->GetColor(), blue);
    EXPECT_EQ(font->GetColorEnd(), black);
    EXPECT_EQ(entry(0), zero);
}

TEST_P(FbfTest, HostileFilesAnswerFalse) {
    const std::vector<u8> good1 = MakeTestFbf(1).Bytes();
    const std::vector<u8> good2 = MakeTestFbf(2).Bytes();
    // The file is a 16-byte header, the rows, a palette of 256 two-byte colours for kind 1 only,
    // then the glyph records. These offsets mark where each part ends, so a cut one byte earlier
    // leaves just that part incomplete.
    const size_t pixels1 = 16 + 97 * 64;
    const size_t palette1 = pixels1 + 512;
    const size_t pixels2 = 16 + 97 * 64 * 2;
    auto cut = [](std::vector<u8> b, size_t n) {
        b.resize(n);
        return b;
    };
    // Replaces one record of an otherwise good font. The five values are left, top, right, bottom
    // and advance, so a refusal can only come from that record.
    auto withGlyph = [](u32 kind, u32 code, voxtest::sFbfGlyph g) {
        sFbfFile f = MakeTestFbf(kind);
        f.glyphs[code] = g;
        return f.Bytes();
    };
    // Writes a little-endian value over four bytes; offset 4 is the width and offset 8 the height.
    auto put32 = [](std::vector<u8> b, size_t at, u32 v) {
        for (int i = 0; i < 4; ++i) {
            b[at + i] = static_cast<u8>(v >> (8 * i));
        }
        return b;
    };
    // Forty bytes claiming a sheet of 65,535 x 65,535.
    std::vector<u8> huge = put32(put32(put32(cut(good1, 40), 4, 0xFFFF), 8, 0xFFFF), 12, 1);
    struct Case {
        const char* name;
        std::vector<u8> bytes;
    } cases[] = {
        {"empty", {}},
        {"header cut", cut(good1, 15)},
        {"rows cut", cut(good1, pixels1 - 1)},
        {"palette cut", cut(good1, palette1 - 1)},
        {"records cut", cut(good1, good1.size() - 1)},
        {"16-bit rows cut", cut(good2, pixels2 - 1)},
        {"16-bit records cut", cut(good2, good2.size() - 20)},
        {"a sheet of 65,535 squared", huge},
        {"width 0", put32(good1, 4, 0)},
        {"height 0", put32(good1, 8, 0)},
        {"a record right of the sheet", withGlyph(1, 'a', {95, 0, 98, 8, 6})},
        {"a record below the sheet", withGlyph(2, 'a', {1, 60, 4, 65, 6})},
        {"a record left of the sheet", withGlyph(1, 'a', {-1, 0, 2, 8, 6})},
        {"an inverted record", withGlyph(1, 'b', {4, 0, 1, 8, 6})},
        {"an upside-down record", withGlyph(2, 'b', {1, 8, 4, 0, 6})},
        {"an empty record wider than the sheet",
         withGlyph(1, 'c', {-2147483647 - 1, 0, 2147483647, 0, 6})},
        {"an advance beyond 16 bits", withGlyph(1, 'd', {1, 0, 4, 8, 32768})},
        {"an advance below 16 bits", withGlyph(2, 'd', {1, 0, 4, 8, -32769})},
        {"glyph 0 of height 0", withGlyph(1, 0, {1, 0, 4, 0, 6})},
    };
    // The limits the records probe: right at most 97, bottom at most 64, left not negative, edges
    // in order, and an advance from -32768 to 32767. The extreme empty record spans 4,294,967,295
    // pixels, which a 32-bit signed subtraction would turn into -1 and so take for narrow.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LoadFbf(c.bytes), nullptr);
    }
    // Empty records are fine anywhere, and negative advances within 16 bits.
    EXPECT_NE(LoadFbf(withGlyph(1, 'e', {500, 500, 500, 508, -32768})), nullptr);

    cQNString missing("C:\\no\\such\\font.fbf");
    cQNFont absent(&missing, true);
    EXPECT_FALSE(absent.Init());
    EXPECT_FALSE(absent.IsLoaded());
    EXPECT_EQ(absent.GetSheet(), nullptr);

    // Without a display nothing loads.
    cQNString path(WriteFont("nodisplay.fbf", good1));
    cQNFont orphan(&path, true);
    // The framework pointer is kept so that it can be put back. The check between the two
    // QNSetFramework calls must not be an ASSERT: returning early would leave later code without a
    // framework.
    cQNFramework* framework = QNFrameworkObject();
    QNSetFramework(nullptr);
    EXPECT_FALSE(orphan.Init());
    QNSetFramework(framework);
    // The same object loads once the display is back, so a failed Init must leave it in a state
    // from which Init can run again.
    EXPECT_TRUE(orphan.Init());
}

TEST_P(FbfTest, MeasuringAndBreaking) {
    cQNFont* font = LoadFbf(MakeTestFbf(1).Bytes());
    ASSERT_NE(font, nullptr);
    // Cells 3 wide, advances 6: k bytes measure 6k - 3.
    struct Case {
        const char* name;
        std::string text;
        i32 width;
        i32 line;
    } breaks[] = {
        {"a blank breaks a line", "ab cd", 21, 3},
        {"the whole rest fits", "ab cd", 27, 5},
        {"a leading line feed is a line", "\n  ab", 10, 3},
        {"a line feed ends the line", "ab\ncd", 100, 3},
        {"a word wider than the line loses its last fitting byte", "abcdef", 15, 2},
        {"a hyphen breaks a line", "ab-cdef", 27, 3},
        {"a first byte wider than the width makes the first word the line", "abc de", 2, 4},
        {"a leading code 0 wider than the width", std::string("\0ab", 3), 2, 0},
        {"a line feed wider than the width", "\nab", 2, 0},
        {"nothing", "", 10, 0},
    };
    // BreakLine answers how many bytes the line takes, its break byte included. For "ab cd" in 21
    // pixels, four bytes fit (6 * 4 - 3 = 21), and the line goes back to the blank, giving 3. For
    // "abcdef" in 15, three fit but there is no break, and the answer is 2. Blanks after a leading
    // line feed go with it, 1 + 2 = 3. An answer of 0 means no progress, and callers have to stop
    // on it.
    for (const Case& c : breaks) {
        SCOPED_TRACE(c.name);
        // The length is passed apart from the text because one case begins with code 0.
        EXPECT_EQ(font->BreakLine(c.text.data(), static_cast<i32>(c.text.size()), c.width), c.line);
    }

    EXPECT_EQ(font->GetTextWidth("abc", 3), 15);
    // Stopping early leaves the width at the pen, two whole advances, 12. A text measured to its
    // end counts only the cell of its last glyph, which would be 9.
    EXPECT_EQ(font->GetTextWidth("ab\0cd", 5), 12); // stops at the byte that is no glyph
    EXPECT_EQ(font->GetTextWidth("abc", 0), 0);
    EXPECT_EQ(font->FitChars("abcd", 4, 10), 2);
    // The limit is inclusive: two bytes measure exactly 9. At 2 pixels not even the first 3-pixel
    // cell fits, hence 0.
    EXPECT_EQ(font->FitChars("abcd", 4, 9), 2);
    EXPECT_EQ(font->FitChars("abcd", 4, 100), 4);
    EXPECT_EQ(font->FitChars("abcd", 4, 2), 0);
    EXPECT_EQ(font->FitChars("abcd", 0, 100), 0);
    u32 count = 99;
    // Blanks at the end, and a code 0 after them, are taken off before measuring, leaving "ab"
    // with 9 pixels and a count of 2.
    EXPECT_EQ(font->GetTrimmedWidth("ab  ", 4, &count), 9);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(font->GetTrimmedWidth(std::string("ab \0", 4).data(), 4, &count), 9);
    EXPECT_EQ(count, 2u);
    count = 99;
    EXPECT_EQ(font->GetTrimmedWidth("ab", 0, &count), 0);
    // With no text the count is not written, so a caller must set it beforehand.
    EXPECT_EQ(count, 99u);
    cQNString s("abc");
    EXPECT_EQ(font->GetTextWidth(&s, 100), 15); // never past the string

    // At 15 pixels three bytes fit, so the lines are "ab ", "cd " and "ef".
    EXPECT_EQ(font->CountLines("ab cd ef", 8, 15), 3);
    EXPECT_EQ(font->CountLines("ab cd ef", 8, 1000), 1);
    EXPECT_EQ(font->CountLines("\nab", 3, 2), 0);             // a line of nothing ends the count
    EXPECT_EQ(font->MinWidthForHeight("ab cd ef", 8, 7), 1u); // below one line
    EXPECT_EQ(font->MinWidthForHeight("", 0, 7), 20u);
    // A height of 16 allows two lines. At 20 pixels three bytes fit and the text needs four lines;
    // at 40 seven fit, giving "ab cd " and "ef gh". The answer is a width that was tried, not the
    // tightest: "ab cd " measures only 33.
    EXPECT_EQ(font->MinWidthForHeight("ab cd ef gh", 11, 16), 40u); // "ab cd " fits at 40
    EXPECT_EQ(font->MinWidthForHeight("\nab", 3, 16), 20u);

    // Filled with ones so that the zeros below prove the fields were written. An empty text still
    // has the height of one line.
    sQNRect r{1, 1, 1, 1};
    font->GetTextRect("", 0, &r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, kTestCellHeight);
    r = font->GetTextRect("ab", 2);
    EXPECT_EQ(r.right, 9);
    EXPECT_EQ(r.bottom, kTestCellHeight);
    r = font->GetTextRect(&s);
    EXPECT_EQ(r.right, 15);
    EXPECT_TRUE(font->HasGlyph(1));
    EXPECT_FALSE(font->HasGlyph(0));
    EXPECT_TRUE(font->IsBreakChar('-'));
    // A hyphen ends a line but is no blank, so the two questions have different answers for it.
    EXPECT_FALSE(font->IsSpace('-'));
}

TEST_P(FbfTest, TextDrawsGlyphBoxesSideBySideAndKeysLeaveTheTarget) {
    for (u32 kind : {1u, 2u}) {
        SCOPED_TRACE(KindName(kind));
        cQNFont* font = LoadFbf(MakeTestFbf(kind).Bytes());
        ASSERT_NE(font, nullptr);
        // One target and one picture collect all three drawings of this kind, so each comparison
        // also proves that the earlier glyphs were not disturbed.
        cQNBuffer* target = Target(40, 20, kBackground);
        // A line feed is skipped without moving.
        EXPECT_TRUE(font->DrawText(target, 3, 2, "a\nb", 3));
        sPicture expect(40, 20, kBackground);
        ExpectText(expect, font, kind, "ab", 3, 2);
        EXPECT_EQ(Pixels(target), expect.pixels);
        EXPECT_FALSE(target->IsLocked());
        // Code 0 ends the text; a glyph partly outside is cut by the target.
        EXPECT_TRUE(font->DrawText(target, 38, 15, std::string("c\0d", 3).data(), 3));
        ExpectText(expect, font, kind, "c", 38, 15);
        EXPECT_EQ(Pixels(target), expect.pixels);
        EXPECT_TRUE(font->DrawChar(target, 10, 10, 'q'));
        Expect(expect, font, kind, 'q', 10, 10);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
}

TEST_P(FbfTest, AnEightBitSheetDrawsThroughItsRecolouredPalette) {
    cQNFont* font = LoadFbf(MakeTestFbf(1).Bytes());
    ASSERT_NE(font, nullptr);
    ASSERT_TRUE(font->SetColors(Display().MakeColor(200, 10, 10), Display().MakeColor(0, 0, 90)));
    cQNBuffer* target = Target(20, 10, kBackground);
    ASSERT_TRUE(font->DrawText(target, 0, 0, "xy", 2));
    sPicture expect(20, 10, kBackground);
    // Drawn reads the palette after SetColors, so this expects the new ramp. It has to come before
    // the palette is exchanged below.
    ExpectText(expect, font, 1, "xy", 0, 0);
    EXPECT_EQ(Pixels(target), expect.pixels);
    // The palette holds the new ramp: index 1 is the new ink.
    u32 entry = 0;
    font->GetOwnPalette()->GetEntry(1, &entry);
    EXPECT_EQ(entry, Display().MakeColor(200, 10, 10));

    // Another palette for the sheet, and back to its own.
    cQNPalette other;
    // Gives the local palette a reference held by the test, so that references taken and dropped
    // elsewhere are not the last one.
    other.AddRef();
    ASSERT_TRUE(other.Allocate(256, 16));
    for (i32 i = 0; i < 256; ++i) {
        // One colour for all 256 entries: whatever index an ink pixel has, it must come out as
        // 0x1234.
        const u32 v = 0x1234;
        other.SetEntry(i, &v);
    }
    ASSERT_TRUE(font->SetPalette(&other));
    cQNBuffer* second = Target(20, 10, kBackground);
    ASSERT_TRUE(font->DrawText(second, 0, 0, "x", 1));
    std::vector<u16> pixels = Pixels(second);
    // Index 1 is x = 1 in row 0. The test font's own ink function decides whether a pixel is due
    // there.
    EXPECT_EQ(pixels[1], TestFbfInk('x', 1, 0) ? 0x1234 : kBackground);
    // Null stands for the font's own palette. It also takes the local palette off the sheet before
    // that object goes out of scope.
    ASSERT_TRUE(font->SetPalette(nullptr));
    EXPECT_EQ(font->GetSheet()->GetPalette(), font->GetOwnPalette());
}

TEST_P(FbfTest, DrawTextClippedChoosesWholeGlyphsAtItsFourBounds) {
    cQNFont* font = LoadFbf(MakeTestFbf(2).Bytes());
    ASSERT_NE(font, nullptr);
    // A glyph is drawn when x <= 30, y <= 16, x + 6 >= 12 and y + 8 >= 4, all four bounds
    // included. The left test uses the advance, not the box: at x = 6 the cell covers 6 to 8,
    // wholly outside the clip, and is still drawn.
    const sQNRect clip{12, 4, 30, 16};
    struct Case {
        const char* name;
        i32 x, y;
        bool drawn;
    } cases[] = {
        {"x at the clip's right", 30, 4, true},
        {"x past the right", 31, 4, false},
        {"y at the clip's bottom", 12, 16, true},
        {"y past the bottom", 12, 17, false},
        {"the advance reaches the left", 6, 4, true},
        {"the advance short of the left", 5, 4, false},
        {"the line reaches the top", 12, -4, true},
        {"the line short of the top", 12, -5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNBuffer* target = Target(40, 24, kBackground);
        ASSERT_TRUE(font->DrawTextClipped(target, c.x, c.y, "m", 1, &clip));
        sPicture expect(40, 24, kBackground);
        if (c.drawn) {
            ExpectText(expect, font, 2, "m", c.x, c.y); // never cut to the clip
        }
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    // The pen moves over the glyphs that are left out.
    cQNBuffer* target = Target(40, 24, kBackground);
    // The pens are at 0, 6, 12 and 18. 'a' reaches only 6 and is left out, 'b' reaches 12 and is
    // drawn.
    ASSERT_TRUE(font->DrawTextClipped(target, 0, 4, "abcd", 4, &clip));
    sPicture expect(40, 24, kBackground);
    ExpectText(expect, font, 2, "cd", 12, 4);
    Expect(expect, font, 2, 'b', 6, 4);
    EXPECT_EQ(Pixels(target), expect.pixels);
}

TEST_P(FbfTest, MnemonicsUnderlineTheMarkedByte) {
    cQNFont* font = LoadFbf(MakeTestFbf(1).Bytes());
    ASSERT_NE(font, nullptr);
    struct Case {
        const char* name;
        const char* text;
        // Each case paints its own picture, since underline and letter share one position and
        // ExpectText cannot express that.
        std::function<void(sPicture&)> expect;
        bool answer;
    } cases[] = {
        {"a doubled mark draws one", "a&&b",
         [&](sPicture& p) {
             Expect(p, font, 1, 'a', 2, 1);
             Expect(p, font, 1, '&', 8, 1);
             Expect(p, font, 1, 'b', 14, 1);
         },
         true},
        {"a mark underlines the next byte", "&Fo",
         [&](sPicture& p) {
             // The underline goes first, so where both have ink the letter's colour stays. The
             // mark itself does not move the pen: 'F' is at the starting x.
             Expect(p, font, 1, '_', 2, 1);
             Expect(p, font, 1, 'F', 2, 1);
             Expect(p, font, 1, 'o', 8, 1);
         },
         true},
        {"a trailing mark draws nothing", "&", [](sPicture&) {}, false},
        {"nothing", "", [](sPicture&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNBuffer* target = Target(30, 12, kBackground);
        cQNString s(c.text);
        EXPECT_EQ(font->DrawMnemonic(target, 2, 1, &s), c.answer);
        sPicture expect(30, 12, kBackground);
        c.expect(expect);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    // Nothing drawn when every glyph lies outside.
    cQNBuffer* target = Target(30, 12, kBackground);
    cQNString s("&ab");
    // The answer tells whether something was drawn. At x = 100 the whole text lies beyond the
    // 30-pixel target, so it is false although the text has glyphs.
    EXPECT_FALSE(font->DrawMnemonic(target, 100, 1, &s));
}

TEST_P(FbfTest, AlignedAndWrappedLines) {
    cQNFont* font = LoadFbf(MakeTestFbf(2).Bytes());
    ASSERT_NE(font, nullptr);
    // A 9-pixel line ("ab") in {10, 0, 41, 20}: left, centred, right; align 7 keeps x.
    const sQNRect rect{10, 0, 41, 20};
    // The rectangle is 31 wide, which leaves 22 pixels beside the text: 10 + 22 / 2 = 21 for
    // centred and 41 - 9 = 32 for right.
    for (auto [align, x] : {std::pair{0u, 10}, {1u, 21}, {2u, 32}}) {
        SCOPED_TRACE(align);
        cQNBuffer* target = Target(48, 20, kBackground);
        ASSERT_TRUE(font->DrawAligned(target, &rect, "ab", 2, align));
        sPicture expect(48, 20, kBackground);
        ExpectText(expect, font, 2, "ab", x, 0);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        // Two lines, both at the first line's x.
        cQNBuffer* target = Target(48, 20, kBackground);
        // 15 pixels hold "ab " exactly, so "cd" goes to a second line, one line height of 8 lower.
        const sQNRect narrow{10, 0, 25, 20};
        ASSERT_TRUE(font->DrawAligned(target, &narrow, "ab cd", 5, 7));
        sPicture expect(48, 20, kBackground);
        ExpectText(expect, font, 2, "ab ", 10, 0);
        ExpectText(expect, font, 2, "cd", 10, 8);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        // The first line indented and broken against the rest of the width; the clip
        // leaves out glyphs whose box misses it; lines stop at the rectangle's bottom.
        cQNBuffer* target = Target(60, 40, kBackground);
        const sQNRect r{2, 1, 32, 17};
        const sQNRect clip{0, 0, 19, 12};
        // The first line starts at 2 + 12 = 14 and has 18 pixels left, enough for "ab ". The
        // second starts at x = 2, y = 9, and its 'e' at x = 20 is beyond the clip. A third would
        // start at y = 17, the rectangle's bottom.
        ASSERT_TRUE(font->DrawWrapped(target, &r, 12, "ab cd ef gh ij", 14, &clip));
        sPicture expect(60, 40, kBackground);
        ExpectText(expect, font, 2, "a", 14, 1); // 'b' at x = 20 lies beyond the clip
        ExpectText(expect, font, 2, "cd", 2, 9);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        cQNBuffer* target = Target(60, 40, kBackground);
        // Words wider than the rectangle are its lines, clipped glyph by glyph.
        const sQNRect r{0, 0, 2, 40};
        // At 2 pixels no glyph fits, so each word becomes a line. The rectangle is the clip as
        // well: 'b' and 'd' at x = 6 are past its right edge of 2.
        ASSERT_TRUE(font->DrawWrappedClipped(target, &r, "ab cd", 5));
        sPicture expect(60, 40, kBackground);
        Expect(expect, font, 2, 'a', 0, 0);
        Expect(expect, font, 2, 'c', 0, 8);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        // Lines that would take nothing end the drawing.
        cQNBuffer* target = Target(20, 20, kBackground);
        const sQNRect r{0, 0, 2, 20};
        // BreakLine answers 0 for these texts at this width. Without a stop on 0 the loop would
        // never advance; the answer is still true because nothing failed.
        EXPECT_TRUE(font->DrawWrapped(target, &r, "\nab", 3));
        EXPECT_TRUE(font->DrawAligned(target, &r, "\nab", 3, 1));
        EXPECT_TRUE(font->DrawWrapped(target, &r, std::string("\0ab", 3).data(), 3));
        EXPECT_EQ(Pixels(target), sPicture(20, 20, kBackground).pixels);
    }
}

TEST_P(FbfTest, FlowingTextAndItsBounds) {
    cQNFont* font = LoadFbf(MakeTestFbf(2).Bytes());
    ASSERT_NE(font, nullptr);
    const sQNRect area{4, 2, 40, 40};
    {
        cQNBuffer* target = Target(48, 48, kBackground);
        i32 x = 10;
        i32 y = 2;
        sQNRect bounds{};
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &area, &bounds, "abc"));
        // The pen ends after the last glyph's cell, 6 * 3 - 3 = 15 further, not after its advance
        // of 18. The bounds' left is the area's, although the text began at 10.
        EXPECT_EQ(x, 10 + 15);
        EXPECT_EQ(y, 2);
        EXPECT_EQ(bounds.left, 4);
        EXPECT_EQ(bounds.right, 25);
        EXPECT_EQ(bounds.bottom, 10);
        sPicture expect(48, 48, kBackground);
        ExpectText(expect, font, 2, "abc", 10, 2);
        EXPECT_EQ(Pixels(target), expect.pixels);
    }
    {
        // From x = 38 the first word does not fit and moves to the next line; then the
        // text wraps at the area's width.
        cQNBuffer* target = Target(48, 48, kBackground);
        i32 x = 38;
        i32 y = 2;
        sQNRect bounds{};
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &area, &bounds, "abcd efgh ij"));
        sPicture expect(48, 48, kBackground);
        ExpectText(expect, font, 2, "abcd ", 4, 10);
        ExpectText(expect, font, 2, "efgh ", 4, 18);
        ExpectText(expect, font, 2, "ij", 4, 26);
        EXPECT_EQ(Pixels(target), expect.pixels);
        // x and y come back as the position on the last line: "ij" is 9 wide, and y is that line's
        // top, 2 + 3 * 8 = 26. After wrapping the bounds reach the area's full right edge.
        EXPECT_EQ(x, 4 + 9);
        EXPECT_EQ(y, 26);
        EXPECT_EQ(bounds.right, 40);
        EXPECT_EQ(bounds.bottom, 34);
    }
    {
        cQNBuffer* target = Target(48, 48, kBackground);
        i32 x = 4;
        i32 y = 2;
        sQNRect bounds{1, 1, 1, 1};
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &area, &bounds, ""));
        EXPECT_EQ(bounds.right, area.right); // set to the area first
        // A first piece that takes nothing ends the flow.
        const sQNRect thin{4, 2, 6, 40};
        ASSERT_TRUE(font->DrawFlow(target, &x, &y, &thin, &bounds, "\nab"));
        EXPECT_EQ(Pixels(target), sPicture(48, 48, kBackground).pixels);
    }
}

TEST_P(FbfTest, ColourFormsRestoreTheColoursAndLockedTargetsDrawNothing) {
    cQNFont* font = LoadFbf(MakeTestFbf(1).Bytes());
    ASSERT_NE(font, nullptr);
    // The original ramp is the reference for each restore check below, including those after
    // failed drawings.
    const u32 from = font->GetColor();
    const u32 to = font->GetColorEnd();
    const u32 red = Display().MakeColor(255, 0, 0);
    const u32 green = Display().MakeColor(0, 255, 0);
    cQNString s("ab");
    const sQNRect rect{0, 0, 40, 20};
    cQNBuffer* target = Target(40, 20, kBackground);
    EXPECT_TRUE(font->DrawString(target, 0, 0, &s, red, green));
    EXPECT_EQ(font->GetColor(), from);
    EXPECT_EQ(font->GetColorEnd(), to);
    // Drawn in the given ramp, as a drawing between SetColors calls of its own draws.
    cQNBuffer* reference = Target(40, 20, kBackground);
    ASSERT_TRUE(font->SetColors(red, green));
    ASSERT_TRUE(font->DrawText(reference, 0, 0, "ab", 2));
    ASSERT_TRUE(font->SetColors(from, to));
    EXPECT_EQ(Pixels(target), Pixels(reference));
    cQNBuffer* plain = Target(40, 20, kBackground);
    ASSERT_TRUE(font->DrawText(plain, 0, 0, "ab", 2));
    // Proves that the ramps give different pixels; otherwise the equality above would hold even if
    // the colours were ignored.
    EXPECT_NE(Pixels(target), Pixels(plain));
    EXPECT_TRUE(font->DrawString(target, 0, 0, &s, red));
    EXPECT_TRUE(font->DrawAligned(target, &rect, &s, red, green, 1));
    EXPECT_TRUE(font->DrawAligned(target, &rect, &s, red, 2));
    EXPECT_EQ(font->GetColor(), from);
    EXPECT_EQ(font->GetColorEnd(), to);
    EXPECT_TRUE(font->DrawString(target, 0, 10, &s));

    // A target whose memory another drawing holds open cannot take the font's lock.
    cQNBuffer* locked = Target(40, 20, kBackground);
    ASSERT_TRUE(locked->Lock(0x40));
    i32 x = 0;
    i32 y = 0;
    sQNRect bounds{};
    EXPECT_FALSE(font->DrawText(locked, 0, 0, "ab", 2));
    EXPECT_FALSE(font->DrawTextClipped(locked, 0, 0, "ab", 2, &rect));
    EXPECT_FALSE(font->DrawWrapped(locked, &rect, "ab", 2));
    EXPECT_FALSE(font->DrawAligned(locked, &rect, "ab", 2, 0));
    EXPECT_FALSE(font->DrawFlow(locked, &x, &y, &rect, &bounds, "ab"));
    // The colour form changes the ramp before it draws, so it has to put the colours back on the
    // failing path too.
    EXPECT_FALSE(font->DrawString(locked, 0, 0, &s, red));
    EXPECT_EQ(font->GetColor(), from);
    ASSERT_TRUE(locked->Unlock(0x40));
    // The pixels are compared after the Unlock, and show that none of the refused calls wrote a
    // part of its text.
    EXPECT_EQ(Pixels(locked), sPicture(40, 20, kBackground).pixels);
    // A refused lock must not be remembered as held.
    EXPECT_FALSE(font->IsTargetLocked());
}

INSTANTIATE_TEST_SUITE_P(Layouts, FbfTest, testing::Values(plat::kLayout565, plat::kLayout555),
                         voxtest::LayoutName);

} // namespace
