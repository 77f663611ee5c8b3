/*
 * Starts the display service on a scripted device and compares three views of the result: what the
 * service reports, what its frame buffer holds and what the script recorded as window, mode and
 * screen pixels. A test first shapes the script, then calls Start, fills and presents frames where
 * it needs them, and ends a round with Stop. The script and the display's settings are shared by
 * the rounds of a test, so a loop has to reset them, or call SetUp again, before the next Start.
 * The cases cover the choice of screen mode and driver, command-line options, failed starts,
 * presenting, and message boxes.
 */
#include "tests/support/DisplayFixture.h"

#include "framework/graphics/QNDDFlipSurface.h"
#include "framework/graphics/QNDDPrimarySurface.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatQueue.h"

#include <cstring>

namespace {

using voxtest::cScriptedDisplay;
using voxtest::DisplayFixture;
using voxtest::Guid;
using voxtest::sScriptedDriver;
using voxtest::sStart;

using DisplayServiceTest = DisplayFixture;

// What a start-up made of the screen: full screen or a window, the mode asked of the
// layer, and how a frame reaches the screen.
TEST_F(DisplayServiceTest, TheFullScreenRuleOverTheScriptedDevice) {
    // Listed in every case, chosen or not, so the primary driver has to win by the rule and not by
    // being alone. It offers 32 bits too, yet case 5 expects 16 to be asked for.
    const sScriptedDriver secondary = [] {
        sScriptedDriver d;
        d.guid = Guid(2);
        d.description = "Second Card";
        d.modes = {{1024, 768, 32}, {1024, 768, 16}};
        return d;
    }();
    // A window is kept when the desktop has the requested depth and room for the size. Otherwise
    // the screen is taken if the mode is listed, as in cases 2 and 4, and a window remains if it
    // isn't, as in cases 3 and 7. Full screen asks for 16 bits even where 32 were requested and
    // listed, as in case 6.
    struct Case {
        const char* name;
        bool windowed;
        sQNDisplayMode requested;
        plat::DisplayMode desktop;
        std::vector<plat::DisplayMode> modes; // of the primary driver
        bool secondaryChosen;
        bool refuseMode;
        bool fullScreen;
        // Empty when no mode was asked for. It is separate from fullScreen because in case 8 the
        // mode is asked for, refused, and the display ends up in a window.
        std::optional<plat::DisplayMode> asked;
    } cases[] = {
        {"1 window fits",
         true,
         {1024, 768, 32},
         {1920, 1080, 32},
         {{1024, 768, 32}},
         false,
         false,
         false,
         std::nullopt},
        {"2 other depth, listed",
         true,
         {1024, 768, 16},
         {1920, 1080, 32},
         {{1024, 768, 32}, {1024, 768, 16}},
         false,
         false,
         true,
         plat::DisplayMode{1024, 768, 16}},
        {"3 other depth, not listed",
         true,
         {1024, 768, 16},
         {1920, 1080, 32},
         {{1024, 768, 32}},
         false,
         false,
         false,
         std::nullopt},
        {"4 desktop too small",
         true,
         {1024, 768, 32},
         {800, 600, 32},
         {{1024, 768, 32}, {1024, 768, 16}},
         false,
         false,
         true,
         plat::DisplayMode{1024, 768, 16}},
        {"5 secondary driver",
         true,
         {1024, 768, 32},
         {1920, 1080, 32},
         {{1024, 768, 32}},
         true,
         false,
         true,
         plat::DisplayMode{1024, 768, 16}},
        {"6 full screen listed",
         false,
         {1024, 768, 32},
         {1280, 1024, 16},
         {{1024, 768, 32}, {1024, 768, 16}},
         false,
         false,
         true,
         plat::DisplayMode{1024, 768, 16}},
        {"7 full screen not listed",
         false,
         {1152, 864, 16},
         {1280, 1024, 16},
         {{1024, 768, 16}},
         false,
         false,
         false,
         std::nullopt},
        {"8 mode refused",
         false,
         {1024, 768, 32},
         {1920, 1080, 32},
         {{1024, 768, 32}, {1024, 768, 16}},
         false,
         true,
         false,
         plat::DisplayMode{1024, 768, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_script->desktop = c.desktop;
        m_script->drivers = {cScriptedDisplay::Primary(c.modes), secondary};
        m_script->failFullScreen = c.refuseMode;
        u8 driver[32] = {};
        if (c.secondaryChosen) {
            // A GUID takes the first 16 of the field's 32 bytes; the rest stays zero.
            std::memcpy(driver, Guid(2).bytes, 16);
        }
        ASSERT_TRUE(Start({"", c.requested, c.windowed, 0, driver}));
        EXPECT_EQ(Display().IsFullScreen(), c.fullScreen);
        EXPECT_EQ(m_script->fullScreen, c.fullScreen);
        EXPECT_EQ(m_script->askedMode, c.asked);
        EXPECT_EQ(Display().IsSecondaryDriver(), c.secondaryChosen);
        // The buffer has the requested size whatever the desktop measures, and also after a
        // refused mode.
        EXPECT_EQ(Buffer().GetWidth(), c.requested.width);
        EXPECT_EQ(Buffer().GetHeight(), c.requested.height);
        // The window keeps the form it was made with when the mode is refused.
        EXPECT_EQ(m_script->createdFullScreenForm, c.fullScreen || c.refuseMode);
        // Flipping in full screen; a primary and a blit otherwise, with a clipper in a
        // window (also after the refused mode, when the display is a window).
        EXPECT_EQ(Buffer().IsFlipping(), c.fullScreen);
        if (!c.fullScreen) {
            ASSERT_NE(Buffer().GetWindowedPrimary(), nullptr);
            EXPECT_NE(Buffer().GetWindowedPrimary()->GetClipper(), nullptr);
        }
        FillBuffer(0x1234);
        ASSERT_TRUE(Buffer().Present());
        EXPECT_EQ(m_script->Pixel(5, 5), 0x1234);
        // The far corner shows that the whole frame arrived, not just its beginning.
        EXPECT_EQ(m_script->Pixel(c.requested.width - 1, c.requested.height - 1), 0x1234);
        Stop();
        EXPECT_FALSE(m_script->windowExists);
        EXPECT_FALSE(m_script->fullScreen);
        cQNDisplayW95::ResetSettingsForTesting();
        // The script outlives the round. Case 3 expects no mode at all and would otherwise still
        // see the 1024x768x16 that case 2 asked for.
        m_script->askedMode.reset();
    }
}

TEST_F(DisplayServiceTest, ARequestedDriverIsChosenByGuidOrByItsDescription) {
    sScriptedDriver second;
    second.guid = Guid(7);
    second.name = "card2";
    second.description = "Second Card 3D";
    second.modes = {{640, 480, 16}};
    // The version packs four 16-bit parts, here 4, 5, 6 and 7, which the driver text prints as
    // 4.05.06.0007: two digits for the middle parts and four for the last.
    second.identifier =
        plat::DisplayDeviceIdentifier{"card2.drv", "Second Card 3D Plus", 0x0004000500060007ull};
    const plat::DisplayGuid guid = Guid(7);
    // The value is either a GUID or part of a description: "Card 3" is found inside "Second Card
    // 3D". "card" finds nothing although the driver's name is "card2", so the name isn't searched.
    // Without a match the start still succeeds, on the primary driver.
    struct Case {
        const char* name;
        std::vector<u8> value;
        bool second;
    } cases[] = {
        {"guid", std::vector<u8>(guid.bytes, guid.bytes + 16), true},
        {"text", {'C', 'a', 'r', 'd', ' ', '3'}, true},
        {"empty", {}, false},
        {"no match", {'c', 'a', 'r', 'd'}, false}, // the text is case-sensitive
        {"32 characters, no zero", std::vector<u8>(32, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keeps the fixture's primary driver and drops the second one added by the case before,
        // which would otherwise pile up as duplicates.
        m_script->drivers.resize(1);
        m_script->drivers.push_back(second);
        u8 value[32] = {};
        // The zeros left behind a shorter text end it. The 32-character case fills the field and
        // leaves no such end.
        std::copy(c.value.begin(), c.value.end(), value);
        ASSERT_TRUE(Start({"", {640, 480, 16}, true, 0, value}));
        EXPECT_EQ(Display().IsSecondaryDriver(), c.second);
        EXPECT_EQ(Display().IsPrimaryDriver(), !c.second);
        EXPECT_EQ(Display().IsSystemCursorUsable(), !c.second);
        // A secondary driver always takes the screen.
        EXPECT_EQ(Display().IsFullScreen(), c.second);
        cQNString text;
        cQNString description;
        ASSERT_TRUE(Display().GetCurrentDriverText(&text, &description));
        EXPECT_EQ(text.Text(), c.second ? "card2.drv, 4.05.06.0007" : "scripted, 0.00.00.0000");
        // The description comes from the opened device's identifier, hence "Plus", and not from
        // the enumerated entry that the search matched.
        EXPECT_EQ(description.Text(), c.second ? "Second Card 3D Plus" : "Scripted Display");
        Stop();
        cQNDisplayW95::ResetSettingsForTesting();
    }
}

TEST_F(DisplayServiceTest, DriverTextsAndFailuresOfEnumeration) {
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Display().GetDriverCount(), 1u);
    cQNString text("untouched");
    cQNString description("untouched");
    EXPECT_TRUE(Display().GetDriverText(&text, &description, 0));
    EXPECT_EQ(text.Text(), "scripted, 0.00.00.0000");
    // The successful call overwrote both strings, so they are set again to show that a failing
    // call leaves them alone. Index 1 equals the count and is the first one out of range.
    text.Assign("untouched");
    description.Assign("untouched");
    EXPECT_FALSE(Display().GetDriverText(&text, &description, 1));
    EXPECT_EQ(text.Text(), "untouched");
    EXPECT_EQ(description.Text(), "untouched");
    Stop();

    struct Failure {
        const char* name;
        std::function<void(cScriptedDisplay&)> script;
    } failures[] = {
        {"enumeration", [](cScriptedDisplay& s) { s.failEnumeration = true; }},
        {"mode listing", [](cScriptedDisplay& s) { s.drivers[0].failModes = true; }},
        {"opening the driver", [](cScriptedDisplay& s) { s.drivers[0].failOpen = true; }},
        {"window creation", [](cScriptedDisplay& s) { s.failWindow = true; }},
        {"no display", [](cScriptedDisplay& s) { s.drivers.clear(); }},
    };
    for (const Failure& f : failures) {
        SCOPED_TRACE(f.name);
        // Each failure needs a fresh script; a flag set by the row before would make the start
        // fail for the wrong reason.
        SetUp();
        f.script(*m_script);
        EXPECT_FALSE(Start({}));
        EXPECT_FALSE(Buffer().HasSurfaces());
        // Presenting without surfaces reports success, so a frame loop that runs after a failed
        // start sees no error here.
        EXPECT_TRUE(Display().PresentFrame());
        Stop(); // safe after a failed start
        EXPECT_FALSE(m_script->windowExists);
    }
}

TEST_F(DisplayServiceTest, DisplayOptionsFromTheCommandLine) {
    // The options differ in how strictly they match. SysRAM and bmp are case-sensitive, and SysRAM
    // may stand in quotes. The flipping value ignores case and is matched by its beginning, so
    // "offline" turns flipping off as well.
    struct Case {
        const char* options;
        bool windowed;
        bool systemMemory;
        bool flipping;
        bool softwareCursor;
    } cases[] = {
        {"-vSysRAM", true, true, false, false},
        {"-v\"SysRAM\"", true, true, false, false},
        {"-vsysram", true, false, false, false},
        {"-flipping:off", false, false, false, false},
        {"-flipping:OFF", false, false, false, false},
        {"-flipping:offline", false, false, false, false},
        {"-flipping:on", false, false, true, false},
        {"", false, false, true, false},
        {"-flipping:on", true, false, false, false}, // a window never flips
        {"-cursor:bmp", true, false, false, true},
        {"-cursor:BMP", true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.options) + (c.windowed ? " windowed" : " full screen"));
        ASSERT_TRUE(Start({c.options, {800, 600, 16}, c.windowed}));
        EXPECT_EQ(Display().IsFullScreen(), !c.windowed);
        EXPECT_EQ(Display().IsSystemMemoryBuffers(), c.systemMemory);
        // The buffer system keeps its own copy of the flag, which has to agree with the display's.
        EXPECT_EQ(QNGetBufferSystem().systemMemoryBuffers, c.systemMemory);
        EXPECT_EQ(Buffer().IsFlipping(), c.flipping);
        EXPECT_EQ(Display().IsSystemCursorUsable(), !c.softwareCursor);
        EXPECT_EQ(m_script->cursorVisible, !c.softwareCursor);
        Stop();
        if (c.softwareCursor) {
            // The bitmap cursor hides the system's. It is shown again by hand because the next
            // row, "-cursor:BMP", expects it visible.
            plat::ShowCursor(true);
        }
        cQNDisplayW95::ResetSettingsForTesting();
    }
}

TEST_F(DisplayServiceTest, AFlipChainShowsTheBackBufferAndKeepsTheFrameBefore) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    ASSERT_TRUE(Buffer().IsFlipping());
    EXPECT_TRUE(dynamic_cast<cQNDDFlipSurface*>(Buffer().GetColorSurface()));
    EXPECT_EQ(Buffer().GetWindowedPrimary(), nullptr);
    // Both buffers of the chain start black.
    EXPECT_EQ(m_script->Pixel(320, 240), 0);
    FillBuffer(0x00AA);
    ASSERT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(320, 240), 0x00AA);
    // A flip swaps the two buffers instead of copying. The first Present brings 0x00AA to the
    // front and the black start buffer to the back; the second brings 0x0BB0 forward and 0x00AA
    // back. Drawing code can't count on finding its last frame here.
    EXPECT_EQ(BufferPixel(320, 240), 0) << "the back buffer holds the frame before";
    FillBuffer(0x0BB0);
    ASSERT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(0, 0), 0x0BB0);
    EXPECT_EQ(BufferPixel(0, 0), 0x00AA);
}

TEST_F(DisplayServiceTest, WithoutFlippingTheScreenIsClearedAndEveryFrameIsABlit) {
    ASSERT_TRUE(Start({"-flipping:off", {640, 480, 16}, false}));
    EXPECT_TRUE(Display().IsFullScreen());
    ASSERT_NE(Buffer().GetWindowedPrimary(), nullptr);
    // The clipper belongs to windows; a full screen without flipping blits to the whole primary
    // and has none.
    EXPECT_EQ(Buffer().GetWindowedPrimary()->GetClipper(), nullptr);
    EXPECT_EQ(m_script->Pixel(639, 479), 0) << "cleared to black when made";
    FillBuffer(0x4321);
    ASSERT_TRUE(Buffer().Present());
    EXPECT_EQ(m_script->Pixel(639, 479), 0x4321);
    EXPECT_EQ(BufferPixel(639, 479), 0x4321) << "a blit leaves the frame in place";
}

TEST_F(DisplayServiceTest, ColoursBuffersVersionsAndMemory) {
    ASSERT_TRUE(Start({}));
    // In 565 full red and blue are 31 << 11 and 31, together 0xF81F. The 555 start at the end
    // shifts red by 10 instead, which gives 0x7C1F.
    EXPECT_EQ(Display().MakeColor(255, 0, 255), 0xF81Fu);
    sQNPixelFormat format;
    EXPECT_EQ(Display().GetPixelFormat(&format)->code, 7u);
    EXPECT_FALSE(Display().IsPalettized());

    cQNBuffer* counted = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&counted));
    EXPECT_EQ(counted->AddRef(), 2u) << "CreateBuffer hands out one reference";
    counted->Release();
    // Two releases match the reference from CreateBuffer and the AddRef above. The NewBuffer
    // object below has just the one from AddRef, so a single release frees it.
    counted->Release();
    cQNBuffer* fresh = Display().NewBuffer();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->AddRef(), 1u) << "NewBuffer hands out none";
    fresh->Release();
    void* asked = nullptr;
    EXPECT_FALSE(Display().CreateBuffer(0x12345678u, &asked));
    EXPECT_EQ(asked, nullptr);

    // Starts at a value that isn't expected, so an output left unwritten would show.
    u32 major = 9;
    u32 minor = 9;
    EXPECT_TRUE(Display().GetDirectXVersion(&major, &minor));
    EXPECT_EQ(major, 5u);
    EXPECT_EQ(minor, 1u);
    EXPECT_EQ(Display().GetPlatform(), 2u);

    float rate = 1.0f;
    Display().GetFrameRate10(&rate);
    EXPECT_EQ(rate, 0.0f);
    Display().GetFrameRate1000(&rate);
    EXPECT_EQ(rate, 0.0f);
    for (u32 kind : {0u, 1u, 2u}) {
        EXPECT_EQ(Display().GetVideoMemory(kind, true), 0u);
        EXPECT_EQ(Display().GetTotalVideoMemory(kind), 0u);
    }
    Stop();

    SetUp();
    // The layout has to be in the script before Start, and the fresh SetUp keeps the 565 start
    // above from reaching into this one.
    m_script->layout = plat::kLayout555;
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(Display().MakeColor(255, 0, 255), 0x7C1Fu);
    EXPECT_EQ(Display().GetPixelFormat(&format)->code, 5u);
}

TEST_F(DisplayServiceTest, MessageBoxesPrintWhenHeadlessAndTheirTextsAreExactlyTheirBytes) {
    ASSERT_TRUE(Start({"", {640, 480, 16}, false}));
    // 0x81 is no character of the code page; the length, not a zero byte, ends the text.
    cQNString text("Caf\xE9\x81 and more", 5);
    cQNString caption("Note");
    // Emptied first, so that the paint message found at the end can't be one left over from the
    // start.
    plat::ClearMessageQueue();
    testing::internal::CaptureStderr();
    const i32 answer = Display().ShowMessageBox(text, caption);
    // The caption comes first, then the text, each on its own line in UTF-8. 0xE9 turns into C3
    // A9, and 0x81 into EF BF BD, the replacement character. " and more" lies beyond the length of
    // 5 and isn't printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Note\nCaf\xC3\xA9\xEF\xBF\xBD\n");
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(Display().GetGDICount(), 0);
    // Over a full screen the system's surface was shown first: the screen is repainted.
    plat::Message message;
    ASSERT_TRUE(plat::PeekMessage(&message, nullptr, 0, 0, true));
    EXPECT_EQ(message.message, plat::kMsgPaint);
}

TEST_F(DisplayServiceTest, ANullRequestedSizeFailsTheStartAndShutsDownCleanly) {
    // The depth is valid here, so the zero size alone must fail the start. The second start, full
    // screen and with depth 0, follows the Stop directly and shows that a failed start can be
    // followed by another attempt.
    EXPECT_FALSE(Start({"", {0, 0, 16}, true}));
    EXPECT_FALSE(Buffer().HasSurfaces());
    Stop();
    EXPECT_FALSE(Start({"", {0, 0, 0}, false}));
}

} // namespace
