/*
 * Checks the font service: how it shares fonts, which class it creates, how it counts references
 * and what survives its shutdown. A request either returns a listed font that matches or creates a
 * new one, and the service holds a reference of its own besides the one each caller gets. Tests
 * therefore pair every successful request with a release, and read the count through Count. Init
 * comes before the requests, and Shutdown gives back only the service's own references.
 */
#include "tests/support/FontFixture.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNBuffer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using voxtest::FontFixture;
using voxtest::MakeTestFbf;
using voxtest::MakeTestFon;

using FontServiceTest = FontFixture;

// A font's count, read without changing it.
u32 Count(cIQNFont* font) {
    // AddRef answers the count after adding, so one less is the count before. The font must still
    // be held by someone, or the Release would give back its last reference.
    const u32 n = font->AddRef();
    font->Release();
    return n - 1;
}

// Looks for this very object by its address; a different font with equal properties doesn't count.
bool Lists(cQNFontManager& fonts, cIQNFont* font) {
    const auto& list = fonts.GetFonts();
    return std::find(list.begin(), list.end(), font) != list.end();
}

TEST_P(FontServiceTest, RequestsThatMatchShareOneFont) {
    ASSERT_TRUE(Fonts().Init());
    const u32 white = Display().MakeColor(255, 255, 255);
    cIQNFont* a = Fonts().GetFont(1, 16, 0, white);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(Count(a), 2u); // the service's and the caller's
    cIQNFont* b = Fonts().GetFont(1, 16, 0, white);
    EXPECT_EQ(b, a);
    EXPECT_EQ(Count(a), 3u);
    // Colour is part of what has to match, so the same face and size in red gives a second font.
    cIQNFont* red = Fonts().GetFont(1, 16, 0, Display().MakeColor(255, 0, 0));
    ASSERT_NE(red, nullptr);
    EXPECT_NE(red, a);
    EXPECT_EQ(Fonts().GetFonts().front(), red); // the newest first
    EXPECT_TRUE(a->IsSame(b));
    EXPECT_FALSE(a->IsSame(red));

    const std::string path = WriteFont("Main10.fbf", MakeTestFbf(1).Bytes());
    cQNString asked(path);
    cIQNFont* file = Fonts().GetFontByFile(&asked);
    ASSERT_NE(file, nullptr);
    EXPECT_NE(dynamic_cast<cQNFont*>(file), nullptr);
    std::string upper = path;
    // "Main10.fbf" is 10 characters long, so only the file name changes case and the directory
    // stays as it was.
    upper.replace(upper.size() - 10, 10, "MAIN10.FBF");
    cQNString other(upper);
    EXPECT_EQ(Fonts().GetFontByFile(&other), file);
    // One reference for the service and one for each of the two requests.
    EXPECT_EQ(Count(file), 3u);

    // Repeated pointers are intended: a and b are one font requested twice, and so is file, and
    // each request has to be given back.
    for (cIQNFont* held : {a, b, red, file, file}) {
        Fonts().ReleaseFont(held);
    }
    EXPECT_EQ(Count(a), 1u); // only the service's is left
    EXPECT_TRUE(Fonts().Shutdown());
    EXPECT_TRUE(Fonts().GetFonts().empty());
}

TEST_P(FontServiceTest, TheLanguageChoosesTheClass) {
    ASSERT_TRUE(Fonts().Init());
    cIQNLocale* locale = QNFramework()->GetLocale();
    const std::string fon = WriteFont("font12j.fon", MakeTestFon().Bytes());
    cQNString fonPath(fon);
    for (u32 language : {1u, 15u, 17u, 18u, 19u}) {
        locale->AddAvailableLanguage(language);
    }
    ASSERT_TRUE(locale->SetLanguage(15));
    cIQNFont* codePage = Fonts().GetFontByFile(&fonPath);
    ASSERT_NE(codePage, nullptr);
    EXPECT_NE(dynamic_cast<cQNFontCodePage*>(codePage), nullptr);
    // Under these languages a description would have to become a code page font, which can't load
    // without a file, so the request gives null.
    for (u32 language : {15u, 17u, 18u, 19u}) {
        ASSERT_TRUE(locale->SetLanguage(language));
        EXPECT_EQ(Fonts().GetFont(1, 12, 0, 0), nullptr) << language;
    }
    // The failed requests left nothing behind; the font loaded from the file is the only entry.
    EXPECT_TRUE(Fonts().GetFonts().size() == 1);

    // The font stays what it was made; a new description takes the new language's class.
    ASSERT_TRUE(locale->SetLanguage(1));
    // The file is matched before the language matters, so the existing font comes back with one
    // more reference. That is why codePage is released twice below.
    EXPECT_EQ(Fonts().GetFontByFile(&fonPath), codePage);
    cIQNFont* system = Fonts().GetFont(1, 12, 0, 0);
    ASSERT_NE(system, nullptr);
    EXPECT_NE(dynamic_cast<cQNFont*>(system), nullptr);
    for (cIQNFont* held : {codePage, codePage, system}) {
        Fonts().ReleaseFont(held);
    }
}

TEST_P(FontServiceTest, ReleasingFailingAndShuttingDown) {
    ASSERT_TRUE(Fonts().Init());
    cIQNFont* font = Fonts().GetFont(0, 14, 0, 0);
    ASSERT_NE(font, nullptr);
    // Held by the service and one caller: the caller's reference goes, the entry stays.
    font->AddRef();
    // ReleaseFont answers false even when it does give a reference back, so the count and the list
    // are what show its effect. Here the count goes from 3 to 2.
    EXPECT_FALSE(Fonts().ReleaseFont(font));
    EXPECT_EQ(Count(font), 2u);
    EXPECT_TRUE(Lists(Fonts(), font));
    EXPECT_FALSE(Fonts().ReleaseFont(nullptr));
    EXPECT_EQ(Fonts().GetFonts().size(), 1u);
    cQNFont stranger;
    EXPECT_FALSE(Fonts().ReleaseFont(&stranger)); // not the service's: left alone
    // The last reference given back takes the entry with it.
    EXPECT_FALSE(Fonts().ReleaseFont(font));
    // The first of these two calls leaves only the service's reference, and the second gives that
    // back too, which removes the entry. The pointer must not be used after this.
    EXPECT_FALSE(Fonts().ReleaseFont(font));
    EXPECT_TRUE(Fonts().GetFonts().empty());

    // A font whose Init fails is destroyed at once and listed nowhere; asking again tries
    // again.
    const std::string path = WriteFont("late.fbf", {});
    cQNString late(path);
    EXPECT_EQ(Fonts().GetFontByFile(&late), nullptr);
    EXPECT_EQ(Fonts().GetFont(1, 0, 0, 0), nullptr); // size 0
    EXPECT_TRUE(Fonts().GetFonts().empty());
    // The same path now holds a valid font, so the request succeeds only if the earlier failure
    // wasn't remembered.
    WriteFont("late.fbf", MakeTestFbf(2).Bytes());
    cIQNFont* loaded = Fonts().GetFontByFile(&late);
    ASSERT_NE(loaded, nullptr);

    // Shutdown gives back the service's references; the caller's font still draws.
    EXPECT_TRUE(Fonts().Shutdown());
    EXPECT_TRUE(Fonts().GetFonts().empty());
    EXPECT_FALSE(Fonts().IsInitialized());
    // The service's reference is gone and the caller's keeps the font alive.
    EXPECT_EQ(Count(loaded), 1u);
    cQNBuffer* target = Target(20, 10, 0);
    EXPECT_TRUE(loaded->DrawText(target, 0, 0, "ab", 2));
    EXPECT_NE(Pixels(target), std::vector<u16>(200, 0));
    // Released directly, because the service no longer lists this font and ReleaseFont leaves
    // unlisted fonts alone.
    loaded->Release();
}

TEST_P(FontServiceTest, FaceNamesAndTheServiceInterface) {
    cQNString name;
    EXPECT_FALSE(Fonts().GetFaceName(0, &name)); // before Init
    ASSERT_TRUE(Fonts().Init());
    // A second Init on a running service also answers true.
    ASSERT_TRUE(Fonts().Init());
    const char* const names[] = {"Times New Roman", "Arial", "Courier New", "Lucida Console",
                                 "Wingdings"};
    for (i32 i = 0; i < 5; ++i) {
        ASSERT_TRUE(Fonts().GetFaceName(i, &name));
        EXPECT_EQ(name.Text(), names[i]);
    }
    cQNString unchanged("unchanged");
    // Index 5 has no name yet, and a failed lookup leaves the caller's string as it was.
    EXPECT_FALSE(Fonts().GetFaceName(5, &unchanged));
    EXPECT_EQ(unchanged.Text(), "unchanged");
    cQNString mine("My Face");
    // Index 5, just after the five built-in names, can be set, while 6 and -1 are out of range.
    EXPECT_FALSE(Fonts().SetFaceName(6, &mine));
    EXPECT_FALSE(Fonts().SetFaceName(-1, &mine));
    EXPECT_TRUE(Fonts().SetFaceName(5, &mine));
    ASSERT_TRUE(Fonts().GetFaceName(5, &name));
    EXPECT_EQ(name.Text(), "My Face");

    void* out = nullptr;
    EXPECT_TRUE(Fonts().QueryInterface(1, &out));
    // The result is a void pointer, so it has to be compared with, and later cast back to, exactly
    // the interface asked for; an object's base interfaces may lie at different addresses.
    EXPECT_EQ(out, static_cast<cIQNFontManager*>(&Fonts()));
    EXPECT_TRUE(Fonts().QueryInterface(kIID_IQNFontManager, &out));
    EXPECT_EQ(out, static_cast<cIQNFontManager*>(&Fonts()));
    EXPECT_TRUE(Fonts().QueryInterface(kIID_IQNSystemService, &out));
    auto* service = static_cast<cIQNSystemService*>(out);
    EXPECT_EQ(service, static_cast<cIQNSystemService*>(&Fonts()));
    EXPECT_FALSE(Fonts().QueryInterface(kIID_IQNFont, &out));
    EXPECT_EQ(service->GetPriority(), 900000);
    EXPECT_TRUE(service->IsRunning());
    service->SetRunning(false);
    // Switching the service off has no effect: it still reports that it is running.
    EXPECT_TRUE(service->IsRunning());
    EXPECT_FALSE(service->Tick(0));
    // The service isn't reference counted in the way fonts are; both calls answer 0, and it is
    // still used afterwards.
    EXPECT_EQ(Fonts().AddRef(), 0u);
    EXPECT_EQ(Fonts().Release(), 0u);
    EXPECT_EQ(QNFramework()->GetFontManager(), static_cast<cIQNFontManager*>(&Fonts()));
    // The table outlives a shutdown.
    EXPECT_TRUE(service->Shutdown());
    EXPECT_TRUE(Fonts().GetFaceName(5, &name));
}

INSTANTIATE_TEST_SUITE_P(Layouts, FontServiceTest,
                         testing::Values(plat::kLayout565, plat::kLayout555), voxtest::LayoutName);

} // namespace
