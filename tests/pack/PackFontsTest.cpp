// The pack's code-page fonts as the editor loads them in their languages.
#include "PackManifest.h"

#include "framework/core/QNLocale.h"
#include "platform/PlatSurface.h"
#include "platform/PlatText.h"
#include "tests/support/FontFixture.h"

#include <gtest/gtest.h>

namespace {

using PackFonts = voxtest::FontFixture;

struct sFonCase {
    const char* file;
    u32 language;
    u32 codePage;
    i32 height;
    const char* line; // UTF-8, drawn in the font's code page
};

// Ink pixels of a text drawn in the colour onto a cleared target.
u32 InkOf(cIQNFont* font, cQNBuffer* target, const std::string& bytes, u16 ink) {
    // Clearing first makes the count belong to this text alone. The ink must differ from 0, or the
    // cleared background would be counted too.
    target->FillAll(0, nullptr);
    font->SetColor(ink);
    font->DrawText(target, 2, 2, bytes.c_str(), static_cast<u32>(bytes.size()));
    // The lock comes after the drawing and covers only the pixel reads; the unlock must pass the
    // same 0x80.
    target->Lock(0x80);
    u32 count = 0;
    for (u32 y = 0; y < target->GetHeight(); ++y) {
        for (u32 x = 0; x < target->GetWidth(); ++x) {
            // The comparison adds 1 or 0, so a pixel counts only when it holds exactly the ink
            // value; a blended shade does not.
            count += target->GetPixel(x, y) == ink;
        }
    }
    target->Unlock(0x80);
    return count;
}

TEST_P(PackFonts, EachCodePageFontLoadsInItsLanguageAndDrawsItsScript) {
    const sFonCase cases[] = {
        {"Japanese/font12j.fon", 15, 932, 12, "かなカナ漢字"},
        {"Japanese/font16j.fon", 15, 932, 16, "ひらがな、漢字"},
        {"SimplifiedChinese/font16gh.fon", 17, 936, 16, "汉字简体"},
        {"TraditionalChinese/font16b5.fon", 18, 950, 16, "漢字繁體"},
        {"Thai/font22th.fon", 19, 874, 22, "ภาษาไทย"},
    };
    ASSERT_TRUE(Fonts().Init());
    cIQNLocale* locale = QNFramework()->GetLocale();
    cQNBuffer* target = Target(240, 40, 0);
    // InkOf compares raw pixel values and the suite runs in two pixel layouts, so the colour goes
    // through FromFile instead of being used directly.
    const u16 ink = FromFile(0xFFFF);
    for (const sFonCase& c : cases) {
        SCOPED_TRACE(c.file);
        locale->AddAvailableLanguage(c.language);
        ASSERT_TRUE(locale->SetLanguage(c.language));
        cQNString path(packtest::WindowsDataFolder() + "Res\\Text\\" + c.file);
        cIQNFont* font = Fonts().GetFontByFile(&path);
        ASSERT_NE(font, nullptr);
        // A font of another class would also be non-null; the cast proves that the file was opened
        // by the code-page class.
        ASSERT_NE(dynamic_cast<cQNFontCodePage*>(font), nullptr);
        EXPECT_EQ(font->GetLineHeight(), c.height);
        const std::string line = plat::Utf8ToCodePage(c.line, c.codePage);
        // None of the lines has a question mark of its own, so one here stands for a character
        // that could not be converted. Trail bytes in the double-byte pages start at 0x40, so 0x3F
        // cannot be half of a character.
        ASSERT_EQ(line.find('?'), std::string::npos) << "the line is not in the code page";
        EXPECT_GT(InkOf(font, target, line, ink), 20u);
        EXPECT_GT(InkOf(font, target, "Ag", ink), 5u) << "the narrow glyphs";
        EXPECT_EQ(InkOf(font, target, "   ", ink), 0u) << "blanks";
        Fonts().ReleaseFont(font);
    }
}

// The list font draws the file dialog's control codes as small pictures, in its ramp: a
// new colour recolours them like the letters.
TEST_P(PackFonts, TheListFontDrawsItsIconCodesInTheFontsColour) {
    ASSERT_TRUE(Fonts().Init());
    cQNString path(packtest::WindowsDataFolder() + "Res\\Text\\English\\systemloadsave.fbf");
    cIQNFont* font = Fonts().GetFontByFile(&path);
    ASSERT_NE(font, nullptr);
    cQNBuffer* target = Target(40, 30, 0);
    const u16 ink = FromFile(0x07E0);
    for (char code : {6, 12, 14, 15, 17, 18, 19, 30}) {
        SCOPED_TRACE(int(code));
        EXPECT_GT(font->GetCharWidth(static_cast<u8>(code)), 8);
        EXPECT_GT(InkOf(font, target, std::string(1, code), ink), 15u);
    }
    // These codes lie around and between the icon codes, line feed and carriage return among them,
    // and must leave the target untouched.
    for (char code : {1, 7, 10, 13, 29, 31}) {
        EXPECT_EQ(InkOf(font, target, std::string(1, code), ink), 0u) << int(code);
    }
    Fonts().ReleaseFont(font);
}

INSTANTIATE_TEST_SUITE_P(Layouts, PackFonts, testing::Values(plat::kLayout565, plat::kLayout555),
                         voxtest::LayoutName);

} // namespace
