/*
 * Checks how a requested display mode is adjusted and how the editor's command line reaches the
 * display. The first test calls SnapDisplayMode directly with a table of sizes and depths. The
 * second passes each command line to StartWith, which starts the editor's services in a child
 * process over a scripted display and returns a two-line log: the mode and buffer size, then the
 * form. The parent compares that log with the expected row.
 */
#include "editor/app/EditorApp.h"
#include "framework/core/QNCPUInfo.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ScriptedDisplay.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A size that is not one of the six becomes the smallest with a strictly larger area, or 800 x 600
// when none is larger. The depth moves the same way: 8 becomes 16, 16 and 31 become 32, and 32,
// with nothing above it, becomes 16. For example 1100 x 1100 = 1,210,000 passes over 1152 x 864 =
// 995,328 and takes 1280 x 1024 = 1,310,720.
TEST(SnapDisplayMode, SizesBecomeTheSmallestLargerModeAndDepthsSixteenOrThirtyTwo) {
    struct Case {
        u32 w, h, depth;
        u32 ew, eh, edepth;
    } cases[] = {
        {1024, 768, 24, 1024, 768, 24}, // one of the six: nothing changes
        {1000, 700, 16, 1024, 768, 32},
        {2000, 2000, 16, 800, 600, 32},
        {480, 640, 16, 800, 600, 32}, // 307,200 is not below 307,200
        {100, 100, 8, 640, 480, 16},
        {1100, 1100, 32, 1280, 1024, 16},
        {1300, 1200, 31, 1600, 1200, 32},
        {65536, 65536, 16, 640, 480, 32}, // the area wraps as a 32-bit product to 0
    };
    for (const Case& c : cases) {
        u32 w = c.w;
        u32 h = c.h;
        u32 depth = c.depth;
        SnapDisplayMode(w, h, depth);
        EXPECT_EQ(w, c.ew) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.eh) << c.w << "x" << c.h;
        EXPECT_EQ(depth, c.edepth) << c.w << "x" << c.h;
    }
}

// Starts the editor's services on the line over a scripted display whose desktop is
// 1920 x 1080 x 32 and which lists the six modes at 32 bits only, so that a windowed
// request at either depth stays a window; logs the requested mode, the display buffer's
// size and the form.
std::string StartWith(const std::string& options) {
    // The child gives every command line a fresh process, so the global framework and any failed
    // start stay out of the test process and the later cases.
    auto result = voxtest::RunInChild([&] {
        voxtest::cScriptedDisplay script;
        script.desktop = {1920, 1080, 32};
        voxtest::sScriptedDriver driver;
        for (auto [w, h] : {std::pair{640u, 480u},
                            {800u, 600u},
                            {1024u, 768u},
                            {1152u, 864u},
                            {1280u, 1024u},
                            {1600u, 1200u}}) {
            driver.modes.push_back({w, h, 32});
        }
        // Added after its modes are filled in, since push_back stores a copy.
        script.drivers.push_back(driver);
        auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(framework);
        // The quoted program path comes first, as on a real command line, and the options follow
        // it.
        cQNCommandLine line(("\"C:\\Games\\Voxwright\\Voxwright\" " + options).c_str());
        framework->SetCommandLine(&line);
        cQNApp* app = CreateEditorApp();
        framework->SetApp(app);
        // The application's pre-initialisation comes after the command line is set and before the
        // services start, so the options can still shape the display. A refusal ends the child
        // with status 1, which the parent reports.
        if (!app->GetAppInterface()->OnPreInit()) {
            return 1;
        }
        framework->StartServices();
        cIQNDisplay* display = framework->GetDisplay();
        sQNDisplayMode requested;
        display->GetRequestedMode(&requested);
        cIQNDisplayBuffer* buffer = display->GetDisplayBuffer();
        voxtest::ChildLog(std::to_string(requested.width) + "x" + std::to_string(requested.height) +
                          "x" + std::to_string(requested.bits) + " " +
                          std::to_string(buffer->GetWidth()) + "x" +
                          std::to_string(buffer->GetHeight()));
        voxtest::ChildLog(display->IsFullScreen() ? "full screen" : "window");
        framework->StopServices();
        // The application is detached before it is destroyed, and the global pointer is cleared
        // once the framework is gone.
        framework->SetApp(nullptr);
        DestroyEditorApp(app);
        QNDeleteFramework(framework);
        QNSetFramework(nullptr);
        return 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.errorOut;
    return result.log;
}

TEST(EditorDisplayOptions, ResolutionDepthAndWindowReachTheDisplay) {
    // Without a usable -r the size depends on the processor, so the test works out the same choice
    // for the machine it runs on.
    cQNCPUInfo cpu;
    const bool fast = cpu.GetCPUClass() >= 7 && cpu.GetCPUSpeed() >= 350;
    const std::string fallback = fast ? "1024x768" : "800x600";
    struct Case {
        const char* options;
        // The requested width, height and depth, a space, then the size of the display buffer.
        std::string mode;
        const char* form; // null: whichever the script allows
    } cases[] = {
        {"-r800x600 -t32 -w", "800x600x32 800x600", "window"},
        {"-r1000x700", "1024x768x32 1024x768", nullptr},
        {"-r1000x700 -t16", "1024x768x16 1024x768", nullptr},
        {"-r2000x2000", "800x600x32 800x600", nullptr},
        {"-r480x640", "800x600x32 800x600", nullptr},
        {"-r 800x600", fallback + "x16 " + fallback, nullptr},
        {"-w -f", fallback + "x16 " + fallback, "window"},
        {"", fallback + "x16 " + fallback, nullptr},
        {"-R1024x768 -T24 -W", "1024x768x24 1024x768", "window"},
    };
    // A -t after -r has the last word on depth: 1000x700 alone snaps 16 to 32, while adding -t16
    // gives 16. A space after -r loses the size, capitals work like small letters, and -w holds
    // against a later -f.
    for (const Case& c : cases) {
        const std::string log = StartWith(c.options);
        // The first log line is the mode and the rest is the form, which is compared only where
        // the row fixes it.
        const size_t end = log.find('\n');
        ASSERT_NE(end, std::string::npos) << c.options;
        EXPECT_EQ(log.substr(0, end), c.mode) << c.options;
        if (c.form) {
            EXPECT_EQ(log.substr(end + 1), std::string(c.form) + "\n") << c.options;
        }
    }
}

} // namespace
