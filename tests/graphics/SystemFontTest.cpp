// System fonts are rasterised by the installed faces: every expectation comes from the
// layer's own widths and glyphs, never from stored bitmaps.
#include "tests/support/FontFixture.h"

#include "framework/graphics/QNBuffer.h"
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using voxtest::FontFixture;

// Each test builds a font through the service and works out what it should hold from a separately
// created layer font, so the expectations follow whatever faces are installed. Init has to succeed
// before any test body asks for a font.
class SystemFontTest : public FontFixture {
protected:
    void SetUp() override {
        FontFixture::SetUp();
        ASSERT_TRUE(Fonts().Init());
    }

    // The returned pointer is borrowed: the reference from GetFont is given back here, so callers
    // must not release it again. A refused request and a font of another concrete type both come
    // back as nullptr.
    cQNFont* Get(u32 face, u32 size, u32 style, u32 colour) {
        cIQNFont* font = Fonts().GetFont(face, size, style, colour);
        if (font) {
            font->Release(); // the service keeps its own until the end
        }
        return dynamic_cast<cQNFont*>(font);
    }

    // The layer's font for what the rasteriser asks.
    static std::unique_ptr<plat::SystemFont> Layer(const char* face, i32 height, u32 style = 0) {
        // Builds the request field by field from the same style bits the service takes, with bold
        // as weight 700 and regular as 400. The caller owns the result and draws into it without
        // disturbing the font under test.
        plat::FontRequest r;
        r.face = face;
        r.height = height;
        r.weight = (style & kFontBold) ? 700 : 400;
        r.italic = (style & kFontItalic) != 0;
        r.underline = (style & kFontUnderline) != 0;
        r.strikeOut = (style & kFontStrikeOut) != 0;
        return plat::SystemFont::Create(r);
    }

    // Whether a code's cell on the sheet holds exactly the ink the layer's scratch bitmap
    // holds now (in the font's colour), over the cell's width and the layer's height.
    ::testing::AssertionResult CellMatchesLayer(cQNFont* font, u32 code,
                                                const plat::SystemFont& layer, u32 colour) {
        // The caller must draw the wanted glyph into the layer first, because IsInk reads whatever
        // was drawn last. An empty cell, with left equal to right, has no pixels to compare and
        // matches.
        const sQNGlyph& g = font->GetGlyphs()[code];
        cQNBuffer* sheet = font->GetSheet();
        if (!sheet->Lock(0x80)) {
            return ::testing::AssertionFailure() << "sheet not locked";
        }
        // Doubles as the stop flag: the break leaves only the inner loop, and the outer condition
        // then ends the scan. Both outcomes pass through the Unlock below, so a mismatch does not
        // leave the sheet locked.
        std::string diff;
        for (i32 y = 0; y < layer.GetMetrics().height && diff.empty(); ++y) {
            for (i32 x = 0; x < g.right - g.left; ++x) {
                // Only the exact font colour counts as ink; the key colour and any shadow read as
                // no ink.
                const bool ink = sheet->GetPixel(static_cast<u32>(g.left + x),
                                                 static_cast<u32>(g.top + y)) == colour;
                if (ink != layer.IsInk(x, y)) {
                    diff = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    break;
                }
            }
        }
        sheet->Unlock(0x80);
        if (!diff.empty()) {
            return ::testing::AssertionFailure() << "code " << code << " differs at " << diff;
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_P(SystemFontTest, MetricsAndThePackingOfTheSheet) {
    const u32 white = Display().MakeColor(255, 255, 255);
    cQNFont* font = Get(1, 16, 0, white);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->GetType(), 1u);
    // The line is one pixel taller than the requested size, the same extra row the sheet has below
    // each line of cells.
    EXPECT_EQ(font->GetLineHeight(), 17);
    EXPECT_EQ(font->GetColor(), white);
    EXPECT_TRUE(font->SetColor(0)); // a system font keeps its colour
    EXPECT_EQ(font->GetColor(), white);

    // A size small enough for one row: (total + 4) x (H + 1).
    i32 small = 0;
    i32 total = 0;
    // Later sizes overwrite earlier ones, so the largest fitting size below 12 is kept together
    // with its own total. The limit of 508 leaves room for the 4 spare columns in a sheet of 512.
    for (i32 size = 1; size < 12; ++size) {
        i32 widths[256];
        Layer("Arial", size)->GetCharWidths(widths);
        i32 sum = 0;
        for (i32 w : widths) {
            sum += w;
        }
        if (sum <= 508) {
            small = size;
            total = sum;
        }
    }
    ASSERT_GT(small, 0) << "no size of the default face fits one row";
    cQNFont* one = Get(1, static_cast<u32>(small), 0, white);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->GetSheet()->GetWidth(), static_cast<u32>(total + 4));
    EXPECT_EQ(one->GetSheet()->GetHeight(), static_cast<u32>(small + 1));
    // The last code still sits at the top, so no cell wrapped to a second row.
    EXPECT_EQ(one->GetGlyphs()[255].top, 0);

    // At 24 the cells pack into rows 512 wide.
    auto layer = Layer("Arial", 24);
    i32 widths[256];
    layer->GetCharWidths(widths);
    cQNFont* big = Get(1, 24, 0, white);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->GetSheet()->GetWidth(), 512u);
    const i32 h = 24;
    i32 x = 0;
    i32 y = 0;
    i32 sum = 0;
    for (u32 c = 0; c < 256; ++c) {
        // Replays the packing. A cell that would end exactly at 512 already wraps: at x = 500 a
        // width of 12 moves to the next row, while 11 stays and ends at 511.
        if (x + widths[c] >= 512) {
            x = 0;
            y += h + 1;
        }
        const sQNGlyph& g = big->GetGlyphs()[c];
        EXPECT_EQ(g.left, x) << c;
        EXPECT_EQ(g.top, y) << c;
        EXPECT_EQ(g.right, x + widths[c]) << c;
        EXPECT_EQ(g.bottom, y + h + 1) << c;
        // The advance is the sum of the three ABC parts and is checked apart from the cell width,
        // which alone moves x along the sheet.
        const plat::CharABC abc = layer->GetCharABCWidths(static_cast<u8>(c));
        EXPECT_EQ(g.advance, abc.a + abc.b + abc.c) << c;
        x += widths[c];
        sum += widths[c];
    }
    // The space left at each row end can push the cells past what the total width suggests. With a
    // sum of 1500 the estimate is 1500 / 512 + 1 = 3 rows, but a last y of 75 gives 75 / 25 + 1 =
    // 4, so the sheet is 100 high.
    const u32 rows =
        std::max<u32>(static_cast<u32>(sum / 512 + 1), static_cast<u32>(y / (h + 1) + 1));
    EXPECT_EQ(big->GetSheet()->GetHeight(), rows * (h + 1));
    for (u32 c : {u32{'A'}, u32{'g'}, u32{'W'}, 0xE9u}) {
        // Leaves this glyph in the layer's scratch bitmap for the comparison that follows.
        layer->DrawChar(static_cast<u8>(c));
        EXPECT_TRUE(CellMatchesLayer(big, c, *layer, white));
    }

    // A size whose widest cell passes 512 pixels still keeps each cell inside its row.
    const i32 hugeSize = 600;
    i32 hugeWidths[256];
    Layer("Arial", hugeSize)->GetCharWidths(hugeWidths);
    const i32 widest = *std::max_element(hugeWidths, hugeWidths + 256);
    // Without a cell wider than 512 the checks below would not reach the case where the sheet has
    // to grow beyond its usual width.
    ASSERT_GT(widest, 512);
    cQNFont* huge = Get(1, hugeSize, 0, white);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(huge->GetSheet()->GetWidth(), static_cast<u32>(widest + 4));
    for (u32 c = 0; c < 256; ++c) {
        EXPECT_LE(huge->GetGlyphs()[c].right, widest + 4) << c;
    }
    EXPECT_EQ(Get(1, 0, 0, white), nullptr);
}

TEST_P(SystemFontTest, ColoursKeysAndTheShadow) {
    const u32 magenta = Display().MakeColor(255, 0, 255);
    cQNFont* font = Get(1, 14, 0, magenta);
    ASSERT_NE(font, nullptr);
    u32 key = 0;
    ASSERT_TRUE(font->GetSheet()->GetColorKey(&key));
    // The key must differ from the ink, or a keyed blit would drop the magenta glyphs along with
    // the background.
    EXPECT_EQ(key, Display().MakeColor(1, 0, 255));
    EXPECT_NE(key, magenta);
    cQNBuffer* target = Target(40, 20, 0);
    ASSERT_TRUE(font->DrawText(target, 2, 2, "Ox", 2));
    const std::vector<u16> pixels = Pixels(target);
    EXPECT_NE(std::count(pixels.begin(), pixels.end(), magenta), 0);
    // No key pixel on the target means the cell background was skipped, not copied.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), key), 0);

    const u32 white = Display().MakeColor(255, 255, 255);
    cQNFont* plain = Get(1, 14, 0, white);
    EXPECT_EQ(plain->GetCharWidth(1), 0); // a control code
    EXPECT_EQ(plain->GetGlyphs()[1].left, plain->GetGlyphs()[1].right);
    cQNFont* shadowed = Get(1, 14, kFontShadow, white);
    ASSERT_NE(shadowed, nullptr);
    EXPECT_EQ(shadowed->GetCharWidth('A'), plain->GetCharWidth('A') + 1);
    EXPECT_EQ(shadowed->GetAdvance('A'), plain->GetAdvance('A')); // the advance stays
    // The shadow column is added even to a cell that has no width of its own: 0 becomes 1.
    EXPECT_EQ(shadowed->GetCharWidth(1), 1);
    // Every shadow pixel lies one right and one down of ink, and never on ink.
    cQNBuffer* sheet = shadowed->GetSheet();
    ASSERT_TRUE(sheet->Lock(0x80));
    u32 shadows = 0;
    for (u32 y = 0; y < sheet->GetHeight(); ++y) {
        for (u32 x = 0; x < sheet->GetWidth(); ++x) {
            // Zero marks a shadow here, so ink and background must both hold other values.
            if (sheet->GetPixel(x, y) != 0) {
                continue;
            }
            ++shadows;
            // The bounds are tested first because x and y are unsigned, and subtracting 1 from 0
            // would wrap to a huge coordinate.
            ASSERT_TRUE(x > 0 && y > 0 && sheet->GetPixel(x - 1, y - 1) == white)
                << "a shadow at (" << x << ", " << y << ")";
        }
    }
    sheet->Unlock(0x80);
    // Keeps the loop from passing merely because it met no shadow at all.
    EXPECT_GT(shadows, 100u);
}

TEST_P(SystemFontTest, FacesAndStyles) {
    const u32 white = Display().MakeColor(255, 255, 255);
    for (u32 face : {2u, 3u}) {
        cQNFont* mono = Get(face, 15, 0, white);
        ASSERT_NE(mono, nullptr);
        std::set<i32> advances;
        for (u32 c = 0x20; c < 0x7F; ++c) {
            advances.insert(mono->GetAdvance(static_cast<u8>(c)));
        }
        // One distinct advance over all printable ASCII codes is what makes these faces fixed
        // pitch; the sans face below must show more than three.
        EXPECT_EQ(advances.size(), 1u) << "face " << face;
    }
    cQNFont* sans = Get(1, 15, 0, white);
    std::set<i32> advances;
    for (u32 c = 0x20; c < 0x7F; ++c) {
        advances.insert(sans->GetAdvance(static_cast<u8>(c)));
    }
    EXPECT_GT(advances.size(), 3u);
    cQNFont* bold = Get(1, 15, kFontBold, white);
    EXPECT_GT(bold->GetTextWidth("Voxwright", 9), sans->GetTextWidth("Voxwright", 9));
    cQNFont* italic = Get(0, 15, kFontItalic, white);
    ASSERT_NE(italic, nullptr);

    // Underline and strike-out each add a row of ink across every cell.
    auto fullRows = [&](cQNFont* font, u32 code) {
        const sQNGlyph& g = font->GetGlyphs()[code];
        cQNBuffer* sheet = font->GetSheet();
        EXPECT_TRUE(sheet->Lock(0x80));
        std::set<i32> rows;
        for (i32 y = g.top; y < g.bottom; ++y) {
            // Starts false for a cell without width, which would otherwise count every row as
            // full.
            bool full = g.right > g.left;
            for (i32 x = g.left; x < g.right && full; ++x) {
                full = sheet->GetPixel(static_cast<u32>(x), static_cast<u32>(y)) == white;
            }
            if (full) {
                // Rows are stored relative to the cell's top, so cells from different sheets and
                // sheet rows can be compared.
                rows.insert(y - g.top);
            }
        }
        sheet->Unlock(0x80);
        return rows;
    };
    cQNFont* under = Get(1, 15, kFontUnderline, white);
    cQNFont* struck = Get(1, 15, kFontStrikeOut, white);
    // The space has no ink of its own, so a full row there can come only from the line style.
    for (u32 code : {u32{'a'}, u32{' '}, u32{'o'}}) {
        EXPECT_TRUE(fullRows(sans, code).empty()) << code;
        EXPECT_FALSE(fullRows(under, code).empty()) << code;
        EXPECT_FALSE(fullRows(struck, code).empty()) << code;
        EXPECT_NE(fullRows(under, code), fullRows(struck, code)) << code;
    }
}

TEST_P(SystemFontTest, CodePagesNamesAndSizes) {
    const u32 white = Display().MakeColor(255, 255, 255);
    struct Case {
        u32 codePage;
        u8 byte;
        u32 character;
    } cases[] = {{1251, 0xC0, 0x0410},
                 {1252, 0xC0, 0x00C0},
                 {1252, 0x80, 0x20AC},
                 {1250, 0xA5, 0x0104},
                 {1255, 0xE0, 0x05D0}};
    // The code page outlives the fonts made under it, so it is put back for the tests that follow.
    const u32 before = plat::GetCodePage();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        // Must come before the font and the layer are created, since both are to map bytes through
        // this page.
        plat::SetCodePage(c.codePage);
        // In the 565 layout white is 65535, so page 1251 gives 64284. The two 1252 cases share a
        // colour and so ask for the same font.
        const u32 colour = white - c.codePage; // a font of its own for each code page
        cQNFont* font = Get(1, 20, 0, colour);
        ASSERT_NE(font, nullptr);
        auto layer = Layer("Arial", 20);
        EXPECT_EQ(layer->GetCodePoint(c.byte), c.character);
        // Draws by character, not by byte, so the expected ink does not depend on the byte mapping
        // being tested.
        layer->DrawCharacter(c.character);
        EXPECT_TRUE(CellMatchesLayer(font, c.byte, *layer, colour));
    }
    plat::SetCodePage(before);
    // The two A's differ, so the comparison tells the code pages apart.
    auto layer = Layer("Arial", 20);
    layer->DrawCharacter(0x0410);
    // The ink is copied out because the next DrawCharacter replaces it. Both scans cover the same
    // 20 rows and maxWidth columns, so the vectors can differ only in their pixels.
    std::vector<bool> cyrillic;
    for (i32 y = 0; y < 20; ++y) {
        for (i32 x = 0; x < layer->GetMetrics().maxWidth; ++x) {
            cyrillic.push_back(layer->IsInk(x, y));
        }
    }
    layer->DrawCharacter(0x00C0);
    std::vector<bool> latin;
    for (i32 y = 0; y < 20; ++y) {
        for (i32 x = 0; x < layer->GetMetrics().maxWidth; ++x) {
            latin.push_back(layer->IsInk(x, y));
        }
    }
    EXPECT_NE(cyrillic, latin);

    // An unknown face name gives the default face.
    cQNString unknown("No Such Face Anywhere");
    ASSERT_TRUE(Fonts().SetFaceName(5, &unknown));
    cQNFont* fallback = Get(5, 16, 0, white);
    ASSERT_NE(fallback, nullptr);
    // Compares the families actually resolved, since the requested names differ by design.
    EXPECT_EQ(Layer("No Such Face Anywhere", 16)->GetFamily(), Layer("", 16)->GetFamily());
    EXPECT_GT(fallback->GetTextWidth("Voxwright", 9), 0);
    EXPECT_EQ(Get(1, 0, 0, white), nullptr);
}

// Runs each test once per 16-bit layout; colours come from MakeColor so that the same expectations
// hold in both.
INSTANTIATE_TEST_SUITE_P(Layouts, SystemFontTest,
                         testing::Values(plat::kLayout565, plat::kLayout555), voxtest::LayoutName);

} // namespace
