// The fonts of the default pack, as the build wrote them into its data folder.
#include "tests/support/FontFixture.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPalette.h"
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using voxtest::FontFixture;
using voxtest::sPicture;

// One row of the recipe table. The file name leads to the built font; family, bold and size open
// the matching face in the platform layer.
struct sRecipe {
    std::string file;
    std::string family;
    bool bold = false;
    i32 size = 0;
};

// A file that can't be opened gives an empty list, not an error, so both tests check what they got
// before using it.
std::vector<sRecipe> Recipes() {
    std::ifstream in(std::string(VOX_SOURCE_FOLDER) + "/resources/fonts/recipes.tsv");
    std::vector<sRecipe> out;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) {
            f.push_back(field);
        }
        // Shorter rows are dropped silently. std::getline yields no field after a final tab, so a
        // row with an empty size at its end has three fields and is dropped too.
        if (f.size() >= 4) {
            out.push_back({f[0], f[1], f[2] == "bold", std::atoi(f[3].c_str())});
        }
    }
    return out;
}

// The data folder's path in the system's shape, in capitals.
std::string ShapedPath(const std::string& file) {
    std::string path = "C:" + std::string(VOX_DATA_FOLDER) + "/Res/Text/English/" + file;
    for (char& c : path) {
        // toupper is undefined for negative values, so a char above 0x7F has to pass through
        // unsigned char first.
        c = c == '/' ? '\\' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return path;
}

using DefaultFontsTest = FontFixture;

TEST_P(DefaultFontsTest, EveryRecipeFontLoadsWithInkWhereItShould) {
    const std::vector<sRecipe> recipes = Recipes();
    // With an empty table the loop below would pass without having looked at a single font.
    ASSERT_EQ(recipes.size(), 7u);
    ASSERT_TRUE(Fonts().Init());
    for (const sRecipe& recipe : recipes) {
        SCOPED_TRACE(recipe.file);
        cQNString path(ShapedPath(recipe.file));
        cIQNFont* loaded = Fonts().GetFontByFile(&path);
        ASSERT_NE(loaded, nullptr) << path.Text();
        auto* font = dynamic_cast<cQNFont*>(loaded);
        ASSERT_NE(font, nullptr);
        cQNBuffer* sheet = font->GetSheet();
        EXPECT_EQ(sheet->GetBitsPerPixel(), 8u);
        ASSERT_TRUE(sheet->Lock(0x80));
        EXPECT_EQ(sheet->GetPixel(0, 0), 0u);
        // Stops at the first non-zero pixel of the glyph's rectangle, whose right and bottom edges
        // are exclusive; an empty rectangle counts as no ink. It reads sheet pixels, so it is
        // called between Lock and Unlock.
        auto inked = [&](u8 code) {
            const sQNGlyph& g = font->GetGlyphs()[code];
            EXPECT_EQ(g.bottom - g.top, font->GetLineHeight());
            for (i32 y = g.top; y < g.bottom; ++y) {
                for (i32 x = g.left; x < g.right; ++x) {
                    if (sheet->GetPixel(static_cast<u32>(x), static_cast<u32>(y)) != 0) {
                        return true;
                    }
                }
            }
            return false;
        };
        // In code page 1252, 0x80 is the euro sign and 0xE9 is é, so the upper half of the table
        // is covered as well.
        for (u8 code : {u8{'A'}, u8{'g'}, u8{'z'}, u8{'0'}, u8{0x80}, u8{0xE9}}) {
            EXPECT_TRUE(inked(code)) << int(code);
        }
        for (u8 code : {u8{' '}, u8{0}, u8{'\n'}, u8{0x81}}) {
            EXPECT_FALSE(inked(code)) << int(code);
        }
        sheet->Unlock(0x80);
        EXPECT_GT(font->GetAdvance(' '), 0);
        EXPECT_EQ(font->GetCharWidth('\n'), 0);
        EXPECT_EQ(font->GetCharWidth(0), 0);
        EXPECT_EQ(font->GetLineHeight(), font->GetGlyphs()[0].bottom - font->GetGlyphs()[0].top);
        // Recolourable: kind 1 with a ramp.
        const u32 blue = Display().MakeColor(49, 54, 124);
        EXPECT_TRUE(font->SetColor(blue));
        EXPECT_EQ(font->GetColor(), blue);
        Fonts().ReleaseFont(loaded);
    }
}

// A sentence in "main10.fbf" against the same glyphs taken from the layer's coverage,
// quantised into the ramp and placed at the layer's advances.
TEST_P(DefaultFontsTest, TheMainFontDrawsTheLayersCoverage) {
    sRecipe main;
    for (const sRecipe& r : Recipes()) {
        if (r.file == "main10.fbf") {
            main = r;
        }
    }
    // When no row matches, the recipe keeps its defaults and the empty file name ends the test
    // here.
    ASSERT_EQ(main.file, "main10.fbf");
    cQNString path(ShapedPath(main.file));
    cIQNFont* loaded = Fonts().GetFontByFile(&path);
    ASSERT_NE(loaded, nullptr);
    auto* font = dynamic_cast<cQNFont*>(loaded);
    auto face = plat::CoverageFont::Open(main.family, main.bold, main.size);
    ASSERT_NE(face, nullptr);
    ASSERT_EQ(face->GetFamily(), main.family);
    const i32 ascent = face->GetAscent();
    const i32 line = ascent + face->GetDescent();
    EXPECT_EQ(font->GetLineHeight(), line);

    const std::string text = "Quick brown Voxwright, 12 \x80 caf\xE9 & fjord!";
    const u16 background = static_cast<u16>(Display().MakeColor(218, 221, 255));
    cQNBuffer* target = Target(400, 40, background);
    ASSERT_TRUE(font->DrawText(target, 5, 7, text.data(), static_cast<u32>(text.size())));

    sPicture expect(400, 40, background);
    i64 pen = 5;
    for (char ch : text) {
        const u32 cp = plat::CodePointOfByte(static_cast<u8>(ch), 1252);
        plat::GlyphCoverage g;
        ASSERT_TRUE(face->Render(cp, &g)) << ch;
        const i32 advance = g.advance;
        // Ink may reach past the advance but not left of the pen. With advance 6, left 1 and width
        // 7 the cell is 8 wide, so columns 6 and 7 are kept and fall in the next character's
        // space.
        const i32 cell = std::max(advance, g.left + g.width);
        for (i32 gy = 0; gy < g.rows; ++gy) {
            const i32 row = ascent - g.top + gy;
            for (i32 gx = 0; gx < g.width; ++gx) {
                const i32 column = g.left + gx;
                const u8 v = g.grey[static_cast<size_t>(gy) * g.width + gx];
                if (row < 0 || row >= line || column < 0 || column >= cell || v == 0) {
                    continue;
                }
                // Rounds the coverage to one of 16 steps, darkest first: 255 gives entry 1, 128
                // gives 8 and 1 gives 16. Coverage 0 was skipped above, which leaves the
                // background and keeps entry 0 out of use.
                const u32 index = 1 + ((255 - v) * 15 + 127) / 255;
                u32 colour = 0;
                ASSERT_TRUE(font->GetOwnPalette()->GetEntry(static_cast<i32>(index), &colour));
                expect.Put(pen + column, 7 + row, static_cast<u16>(colour));
            }
        }
        EXPECT_EQ(font->GetAdvance(static_cast<u8>(ch)), advance) << ch;
        pen += advance;
    }
    const std::vector<u16> got = Pixels(target);
    EXPECT_EQ(got, expect.pixels);
    // Two blank pictures would also be equal, so a minimum of drawn pixels proves that there was
    // text to compare.
    EXPECT_GT(std::count_if(got.begin(), got.end(), [&](u16 p) { return p != background; }), 400);
    Fonts().ReleaseFont(loaded);
}

// Runs both tests in each 16-bit layout, because device colours such as the ramp's differ between
// 565 and 555.
INSTANTIATE_TEST_SUITE_P(Layouts, DefaultFontsTest,
                         testing::Values(plat::kLayout565, plat::kLayout555), voxtest::LayoutName);

} // namespace
