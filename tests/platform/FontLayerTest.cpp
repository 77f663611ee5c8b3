/*
 * Builds fonts from a face name, height and style and compares what they report with fixed
 * expectations about files, metrics, widths and ink. A request goes through Make to
 * SystemFont::Create, and the font then answers for itself. Drawing comes before reading, since
 * IsInk describes the character drawn last. The code page is state outside the font, so it is set
 * before the font is made. CoverageFont is a separate path that renders grey glyphs by code point
 * into a GlyphCoverage the caller supplies.
 */
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using namespace plat;

// Hands back whatever Create returns, which is null for a height of 0 or below, so callers check
// the pointer before using it.
std::unique_ptr<SystemFont> Make(const char* face, i32 height, i32 weight = 400,
                                 bool italic = false, bool underline = false,
                                 bool strikeOut = false) {
    FontRequest r;
    r.face = face;
    r.height = height;
    r.weight = weight;
    r.italic = italic;
    r.underline = underline;
    r.strikeOut = strikeOut;
    return SystemFont::Create(r);
}

// With no '/' in the path, rfind gives npos, and npos + 1 wraps to 0, so the whole string comes
// back.
std::string FileName(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

TEST(FontLayer, TheSystemsFaceNamesHaveTheirStandIns) {
    struct Case {
        const char* face;
        i32 weight;
        bool italic;
        const char* family;
        const char* file;
        // True where bold is asked but the family's file stays the same: Wingdings gives
        // opens___.ttf at 400 and at 700, so the weight has to be imitated.
        bool syntheticBold;
    } cases[] = {
        {"Times New Roman", 400, false, "DejaVu Serif", "DejaVuSerif.ttf", false},
        {"Arial", 400, false, "DejaVu Sans", "DejaVuSans.ttf", false},
        {"arial", 700, false, "DejaVu Sans", "DejaVuSans-Bold.ttf", false},
        {"Courier New", 400, false, "DejaVu Sans Mono", "DejaVuSansMono.ttf", false},
        {"Lucida Console", 700, false, "DejaVu Sans Mono", "DejaVuSansMono-Bold.ttf", false},
        {"Arial", 400, true, "DejaVu Sans", "DejaVuSans-Oblique.ttf", false},
        {"Wingdings", 400, false, "OpenSymbol", "opens___.ttf", false},
        {"Wingdings", 700, false, "OpenSymbol", "opens___.ttf", true},
        {"DejaVu Serif", 400, false, "DejaVu Serif", "DejaVuSerif.ttf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.face) + (c.weight == 700 ? " bold" : "") +
                     (c.italic ? " italic" : ""));
        auto font = Make(c.face, 16, c.weight, c.italic);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->GetFamily(), c.family);
        EXPECT_EQ(FileName(font->GetFile()), c.file);
        EXPECT_EQ(font->IsSyntheticBold(), c.syntheticBold);
        // Holds for the italic row too, because DejaVu Sans has an oblique file of its own.
        EXPECT_FALSE(font->IsSyntheticItalic());
    }
    // The two fonts are compared with each other, so the test does not depend on which file the
    // fallback is.
    auto unknown = Make("No Such Face Anywhere", 16);
    auto fallback = Make("", 16);
    ASSERT_TRUE(unknown && fallback);
    EXPECT_EQ(unknown->GetFile(), fallback->GetFile());
    // A face without an italic is slanted by the engine.
    auto slanted = Make("Wingdings", 16, 400, true);
    ASSERT_NE(slanted, nullptr);
    EXPECT_TRUE(slanted->IsSyntheticItalic());
}

TEST(FontLayer, TheCellHeightIsTheSizeAsked) {
    for (i32 height : {6, 12, 13, 16, 24, 40}) {
        for (const char* face : {"Times New Roman", "Arial", "Courier New", "Wingdings"}) {
            SCOPED_TRACE(std::string(face) + " " + std::to_string(height));
            auto font = Make(face, height);
            ASSERT_NE(font, nullptr);
            const FontMetrics& m = font->GetMetrics();
            EXPECT_EQ(m.height, height);
            // Ascent and descent must fill the cell exactly; a rounding difference of one pixel at
            // any of these sizes fails here.
            EXPECT_EQ(m.ascent + m.descent, height);
            EXPECT_GT(m.ascent, m.descent);
            i32 widths[256];
            font->GetCharWidths(widths);
            // The widest of the 256 byte codes sets maxWidth, with 1 as the floor should every
            // width be 0.
            EXPECT_EQ(m.maxWidth, std::max(1, *std::max_element(widths, widths + 256)));
        }
    }
    // Heights of zero and below are refused with null, not turned into a default size or an
    // absolute value.
    EXPECT_EQ(Make("Arial", 0), nullptr);
    EXPECT_EQ(Make("Arial", -12), nullptr);
}

TEST(FontLayer, WidthsOfTheByteCodes) {
    // The code page outlives the test, so the value found here is put back on the last line.
    const u32 before = GetCodePage();
    SetCodePage(1252);
    auto font = Make("Arial", 16);
    auto mono = Make("Courier New", 16);
    ASSERT_TRUE(font && mono);
    i32 widths[256];
    font->GetCharWidths(widths);
    for (u32 c : {0u, 1u, 9u, 10u, 13u, 0x1Fu, 0x7Fu, 0x81u, 0x8Du, 0x90u}) {
        EXPECT_EQ(widths[c], 0) << c; // control codes, and bytes 1252 leaves undefined
        EXPECT_EQ(font->GetCodePoint(static_cast<u8>(c)), 0u) << c;
    }
    for (u32 c = 0x20; c < 0x7F; ++c) {
        EXPECT_GT(widths[c], 0) << c;
        const CharABC abc = font->GetCharABCWidths(static_cast<u8>(c));
        // The three parts are the space before the glyph, its body and the space after it. A side
        // part may be negative, so the sum is compared with the width and not each part.
        EXPECT_EQ(abc.a + abc.b + abc.c, widths[c]) << c;
    }
    EXPECT_GT(widths['W'], widths['i']);
    // Byte 0x80 is the euro sign in 1252, U+20AC. It shows that the code goes through the code
    // page and is not used as a Unicode value directly.
    EXPECT_EQ(font->GetCodePoint(0x80), 0x20ACu);
    EXPECT_GT(widths[0x80], 0);
    i32 monoWidths[256];
    mono->GetCharWidths(monoWidths);
    // The set covers 0x20 to 0x7E, as the end pointer is exclusive. A single element left means
    // all 95 widths are equal.
    std::set<i32> distinct(monoWidths + 0x20, monoWidths + 0x7F);
    EXPECT_EQ(distinct.size(), 1u);
    // Bytes above 127 follow the code page the font was made in.
    SetCodePage(1251);
    auto cyrillic = Make("Arial", 16);
    // In 1251 byte 0xC0 is the Cyrillic capital A, and 0x98 has no character, which is reported as
    // 0.
    EXPECT_EQ(cyrillic->GetCodePoint(0xC0), 0x0410u);
    EXPECT_EQ(cyrillic->GetCodePoint(0x98), 0u);
    // The older font still answers by 1252 although the current code page is now 1251.
    EXPECT_EQ(font->GetCodePoint(0xC0), 0x00C0u);
    SetCodePage(1255);
    EXPECT_EQ(Make("Arial", 16)->GetCodePoint(0xE0), 0x05D0u);
    SetCodePage(before);
}

TEST(FontLayer, DrawingAByteIntoTheScratchBitmap) {
    auto font = Make("Arial", 20, 400, false, true, true);
    auto plain = Make("Arial", 20);
    ASSERT_TRUE(font && plain);
    const FontMetrics& m = plain->GetMetrics();
    // Scans two pixels past the cell on each side, so ink that strays outside is counted too. The
    // height comes from the plain font, which was asked for the same size as the other.
    auto inkCount = [&](SystemFont& f) {
        i32 n = 0;
        for (i32 y = -2; y < m.height + 2; ++y) {
            for (i32 x = -2; x < f.GetMetrics().maxWidth + 2; ++x) {
                n += f.IsInk(x, y) ? 1 : 0;
            }
        }
        return n;
    };
    plain->DrawChar(' ');
    EXPECT_EQ(inkCount(*plain), 0);
    plain->DrawChar(1);
    EXPECT_EQ(inkCount(*plain), 0);
    plain->DrawChar('H');
    const i32 ink = inkCount(*plain);
    EXPECT_GT(ink, 20);
    // The H stands on the baseline: ink in the row above the ascent, none below it.
    bool onBaseline = false;
    bool belowBaseline = false;
    for (i32 x = 0; x < m.maxWidth; ++x) {
        // Rows count from the top of the cell, so the last row above the baseline is ascent - 1
        // and the first below it is ascent.
        onBaseline = onBaseline || plain->IsInk(x, m.ascent - 1);
        belowBaseline = belowBaseline || plain->IsInk(x, m.ascent);
    }
    EXPECT_TRUE(onBaseline);
    EXPECT_FALSE(belowBaseline);
    // Coordinates outside the cell are legal and read as no ink.
    EXPECT_FALSE(plain->IsInk(-1, m.ascent - 1));
    EXPECT_FALSE(plain->IsInk(0, m.height));

    // Underline and strike-out run across the advance, and only across it.
    i32 widths[256];
    font->GetCharWidths(widths);
    // A space has no ink of its own, so its full rows can come from the two lines alone; 'i' and
    // 'W' try a narrow and a wide advance.
    for (u8 code : {u8{' '}, u8{'i'}, u8{'W'}}) {
        font->DrawChar(code);
        // Rows inked across the whole advance. They are collected from the top down, so front is
        // the highest and back the lowest, which the two position checks need.
        std::vector<i32> full;
        for (i32 y = 0; y < m.height; ++y) {
            bool across = true;
            for (i32 x = 0; x < widths[code]; ++x) {
                across = across && font->IsInk(x, y);
            }
            bool beyond = false;
            for (i32 x = widths[code]; x < font->GetMetrics().maxWidth; ++x) {
                beyond = beyond || font->IsInk(x, y);
            }
            if (across && (code != 'W' || !beyond)) {
                full.push_back(y);
            }
        }
        EXPECT_GE(full.size(), 2u) << code;
        EXPECT_GT(full.back(), m.ascent - 1) << code;  // the underline below the baseline
        EXPECT_LT(full.front(), m.ascent - 1) << code; // the strike-out above it
    }
    // A character by its code point draws as the byte that stands for it.
    plain->DrawCharacter('H');
    EXPECT_EQ(inkCount(*plain), ink);
}

TEST(FontLayer, GreyCoverageOfAFamilyAtAPixelSize) {
    auto face = CoverageFont::Open("DejaVu Sans", false, 10);
    ASSERT_NE(face, nullptr);
    EXPECT_EQ(face->GetFamily(), "DejaVu Sans");
    EXPECT_EQ(face->GetStyle(), "Book");
    EXPECT_GT(face->GetAscent(), face->GetDescent());
    EXPECT_GT(face->GetDescent(), 0);
    GlyphCoverage g;
    ASSERT_TRUE(face->Render('A', &g));
    EXPECT_GT(g.advance, 0);
    // The grey values are packed one byte to a pixel with no padding between rows.
    EXPECT_EQ(g.grey.size(), static_cast<size_t>(g.width * g.rows));
    EXPECT_EQ(*std::max_element(g.grey.begin(), g.grey.end()), 255);
    EXPECT_NE(std::count_if(g.grey.begin(), g.grey.end(), [](u8 v) { return v > 0 && v < 255; }),
              0); // grey edges
    EXPECT_LE(g.top, face->GetAscent());
    ASSERT_TRUE(face->Render(' ', &g));
    // all_of also holds for an empty range, so a space may come back with a blank bitmap or with
    // none.
    EXPECT_TRUE(std::all_of(g.grey.begin(), g.grey.end(), [](u8 v) { return v == 0; }));
    EXPECT_FALSE(face->Render(0xE83A, &g)); // a private character the face lacks
    EXPECT_TRUE(g.grey.empty());

    auto bold = CoverageFont::Open("DejaVu Sans", true, 10);
    ASSERT_NE(bold, nullptr);
    EXPECT_EQ(bold->GetStyle(), "Bold");
    // A family that is not installed gives another one, which the caller sees.
    auto other = CoverageFont::Open("No Such Family Anywhere", false, 10);
    ASSERT_NE(other, nullptr);
    // A replacement reports its own family name, and that is how a caller can tell it from the one
    // asked for.
    EXPECT_NE(other->GetFamily(), "No Such Family Anywhere");
    EXPECT_EQ(CoverageFont::Open("DejaVu Sans", false, 0), nullptr);
}

} // namespace
