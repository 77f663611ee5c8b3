/*
 * Runs the whole application in a child process and judges it from outside by its exit status and
 * its log. Each test puts its actions in the tick hook, registers the options inside the child and
 * starts the run there. The hooks report through ChildLog, and the parent searches that text once
 * the child has ended.
 */
#include "TestApp.h"

#include "framework/core/QNFramework.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "tests/support/ChildProcess.h"

#include "platform/PlatDisplay.h"
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <csignal>

namespace {

using voxtest::ChildLog;
using voxtest::RunInChild;
using voxtest::TestAppOptions;

// The framework's own display on SDL's offscreen driver, in a window of 320 x 200.
TestAppOptions Windowed() {
    TestAppOptions options;
    options.services = {{"dirs", 2000000}, {"res", 1000000}, {"sound", 500000}};
    options.onPreInit = [] {
        cIQNDisplay* display = QNFramework()->GetDisplay();
        const sQNDisplayMode mode{320, 200, 32};
        display->SetRequestedMode(&mode);
        display->SetWindowed(true);
    };
    return options;
}

TEST(DisplayRun, SigtermEndsTheRunWithZeroAndTheServicesStopInReverseOrder) {
    TestAppOptions options = Windowed();
    options.onTick = [](u32 n) {
        if (n == 0) {
            ChildLog(QNGetMainWindowHandle() ? "window" : "no window");
            // Raised inside the child on its first tick, so the signal does not touch the test
            // process.
            std::raise(SIGTERM);
        }
    };
    auto result = RunInChild([&] {
        voxtest::RegisterTestApp(options);
        // An exit status carries eight bits, so the run's result is cut to that range: 5 stays 5,
        // and -1 would become 255.
        return voxtest::RunWithLine("prog") & 0xFF;
    });
    ASSERT_TRUE(result.exited) << "SIGTERM became the quit message";
    EXPECT_EQ(result.status, 0);
    const std::string& log = result.log;
    EXPECT_NE(log.find("window\n"), std::string::npos);
    // Offsets in the log stand for time: the app stops first, then the services from the last
    // listed to the first.
    const size_t app = log.find("stop app");
    const size_t sound = log.find("stop sound");
    const size_t res = log.find("stop res");
    const size_t dirs = log.find("stop dirs");
    ASSERT_NE(app, std::string::npos) << log;
    EXPECT_LT(app, sound);
    EXPECT_LT(sound, res);
    EXPECT_LT(res, dirs);
    EXPECT_NE(log.find("deleter"), std::string::npos);
}

TEST(DisplayRun, ACloseRequestChangesNothingAndFramesKeepComing) {
    TestAppOptions options = Windowed();
    // Static so that the captureless hook can reach it and the count survives from tick 0 to tick
    // 3.
    static u32 s_framesAtClose = 0;
    options.onTick = [](u32 n) {
        plat::WindowHandle window = QNGetMainWindowHandle();
        if (n == 0) {
            plat::PushCloseRequest(window);
            plat::Message message;
            if (plat::PeekMessage(&message, window, plat::kMsgClose, plat::kMsgClose, false)) {
                ChildLog("close queued");
            }
            s_framesAtClose = QNGetIdleCallCount();
        } else if (n == 3) {
            ChildLog(window ? "window kept" : "window gone");
            // Strictly more than 8 further idle calls are needed: a count of 2 at the close
            // request requires at least 11 by tick 3.
            if (QNGetIdleCallCount() > s_framesAtClose + 8) {
                ChildLog("frames kept coming");
            }
            // A nonzero code of its own shows that this call ended the run, not the earlier close
            // request.
            QNFramework()->Quit(5);
        }
    };
    auto result = RunInChild([&] {
        voxtest::RegisterTestApp(options);
        return voxtest::RunWithLine("prog") & 0xFF;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 5);
    EXPECT_NE(result.log.find("close queued\n"), std::string::npos);
    EXPECT_NE(result.log.find("window kept\n"), std::string::npos);
    EXPECT_NE(result.log.find("frames kept coming\n"), std::string::npos);
}

} // namespace
