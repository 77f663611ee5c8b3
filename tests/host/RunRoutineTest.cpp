/*
 * Runs a whole application through QNRunApplication in a child process and checks the order of
 * hooks and services, the exit code and the error output. RunApp registers a cTestApp with the
 * given options inside the child, starts it with a command line and returns the child's log and
 * status for the parent to compare. The options script the run: callbacks fire at set points, and
 * a tick callback usually asks for the quit that ends the message loop. Some tests drive a
 * framework object directly instead. Results are cut to eight bits, so -1 is seen as 255.
 */
#include "TestApp.h"

#include "framework/core/QNFramework.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/sound/QNSoundSystem.h"
#include "tests/support/ChildProcess.h"

#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

using voxtest::ChildLog;
using voxtest::RunInChild;
using voxtest::TestAppOptions;

// getline drops the line ends, so a log of two ended lines gives two entries and no empty third.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        out.push_back(line);
    }
    return out;
}

// Compares whole lines, so a line that merely contains the text does not count.
bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Runs the test application in a child with a quit at the first service tick.
voxtest::ChildResult RunApp(TestAppOptions options, const std::string& line = "prog") {
    return RunInChild([&] {
        voxtest::RegisterTestApp(options);
        return voxtest::RunWithLine(line) & 0xFF;
    });
}

TestAppOptions QuitAtFirstTick(i32 code) {
    TestAppOptions options;
    // code is captured by value, since the tick comes after this function has returned.
    options.onTick = [code](u32 n) {
        ChildLog("tick " + std::to_string(n));
        QNFramework()->Quit(code);
    };
    return options;
}

TEST(RunRoutine, CallsTheHooksAndServicesInOrder) {
    TestAppOptions options = QuitAtFirstTick(0);
    // Services start from the highest priority to the lowest and stop in the reverse order. winres
    // and queues share priority 0: queues, added later, starts first and so stops after winres.
    options.services = {{"com", 10000000}, {"dirs", 2000000}, {"display", 1500000},
                        {"res", 1000000},  {"font", 900000},  {"sound", 500000},
                        {"winres", 0},     {"queues", 0}};
    auto result = RunApp(options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // The whole log is compared, so an extra or repeated call fails as well. The application
    // starts after its services and stops before them, and the deleter comes when the last service
    // has stopped.
    EXPECT_EQ(Lines(result.log), (std::vector<std::string>{"factory",
                                                           "AddRef",
                                                           "OnPreInit",
                                                           "OnPreCOM",
                                                           "OnRegisterClasses",
                                                           "OnCOMInitialized",
                                                           "OnPreStartServices",
                                                           "init com",
                                                           "init dirs",
                                                           "init display",
                                                           "init res",
                                                           "init font",
                                                           "init sound",
                                                           "init queues",
                                                           "init winres",
                                                           "init app",
                                                           "OnServicesStarted",
                                                           "tick 0",
                                                           "OnExit",
                                                           "Release",
                                                           "stop app",
                                                           "stop winres",
                                                           "stop queues",
                                                           "stop sound",
                                                           "stop font",
                                                           "stop res",
                                                           "stop display",
                                                           "stop dirs",
                                                           "stop com",
                                                           "deleter"}));
}

TEST(RunRoutine, TheQuitMessageGivesTheExitCode) {
    // Each code takes the full way out: even -1, seen as 255, still stops the application and
    // deletes it, unlike the failures further down that also end at 255.
    for (i32 code : {5, 0, -1}) {
        auto result = RunApp(QuitAtFirstTick(code));
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, code & 0xFF);
        auto lines = Lines(result.log);
        EXPECT_TRUE(Has(lines, "stop app")) << code;
        EXPECT_TRUE(Has(lines, "deleter")) << code;
    }
}

// The window procedure is a plain function without captures, so its count is kept in a global.
int g_dispatched = 0;
plat::Word CountingProc(plat::WindowHandle, u32, plat::Word, plat::Word) {
    ++g_dispatched;
    return 0;
}

TEST(RunRoutine, ABurstOfMessagesIsCutAfter501ForAFrame) {
    TestAppOptions options;
    // Only the address is used, as a window handle; being static, it can be named in the lambda
    // without a capture.
    static int window;
    options.onServicesStarted = [] {
        plat::RegisterWindowProc(&window, CountingProc);
        for (int i = 0; i < 600; ++i) {
            // Queued before the loop starts: the first 501 go out ahead of tick 0 and the
            // remaining 99 before tick 1, which makes 600.
            plat::PostMessage(&window, 0x500, 0, 0);
        }
    };
    options.onTick = [](u32 n) {
        ChildLog("tick " + std::to_string(n) + " after " + std::to_string(g_dispatched));
        // Quitting only at tick 1 leaves time for the second count to be logged.
        if (n == 1) {
            QNFramework()->Quit(0);
        }
    };
    auto result = RunApp(options);
    auto lines = Lines(result.log);
    EXPECT_TRUE(Has(lines, "tick 0 after 501"));
    EXPECT_TRUE(Has(lines, "tick 1 after 600"));
}

TEST(RunRoutine, IdleTicksTheServicesEveryFourthFrame) {
    auto result = RunInChild([] {
        cQNFramework* framework = QNNewFramework();
        QNSetFramework(framework);
        class cTicker : public cQNSystemService {
        public:
            cTicker() : cQNSystemService(1) {}
            // The ticker is a stack object, so dropping its last reference must not delete it.
            u32 Release() override { return ReleaseNoDelete(); }
            bool Init() override { return true; }
            bool Shutdown() override { return true; }
            bool Tick(u32 n) override {
                ChildLog("tick " + std::to_string(n));
                return true;
            }
        } ticker;
        framework->GetServiceList()->Add(&ticker);
        // Calls 1, 5 and 9 tick, numbered 0, 1 and 2; nine calls are the fewest that show the
        // third tick.
        for (int call = 1; call <= 9; ++call) {
            ChildLog("idle " + std::to_string(call));
            framework->Idle();
        }
        // Stops the ticker while it still exists, before the lambda returns.
        framework->GetServiceList()->ShutdownAll();
        return 0;
    });
    EXPECT_EQ(Lines(result.log), (std::vector<std::string>{
                                     "idle 1", "tick 0", "idle 2", "idle 3", "idle 4", "idle 5",
                                     "tick 1", "idle 6", "idle 7", "idle 8", "idle 9", "tick 2"}));
}

TEST(RunRoutine, InstallModeComesOnlyFromTheExactArgument) {
    // The argument has to match as a whole, in case and with the dash, while its place in the line
    // does not matter.
    struct Case {
        const char* line;
        bool install;
    } cases[] = {
        {"prog -Install", true},  {"prog -w -Install -r800x600", true}, {"prog -install", false},
        {"prog /Install", false}, {"prog -Installer", false},           {"prog", false},
    };
    for (const Case& c : cases) {
        auto result = RunInChild([&] {
            cQNFramework* framework = QNNewFramework();
            // The framework is given only the address of line, so line is made to outlive it.
            cQNCommandLine line(c.line);
            framework->SetCommandLine(&line);
            // Read before the framework is deleted, then handed to the parent as the exit status.
            bool install = framework->IsInstallMode();
            QNDeleteFramework(framework);
            return install ? 1 : 0;
        });
        EXPECT_EQ(result.status, c.install ? 1 : 0) << c.line;
    }
}

TEST(RunRoutine, InstallModeRunsTheHooksButNotTheApplication) {
    TestAppOptions options = QuitAtFirstTick(0);
    // This service would log a line for init, stop or install, so its absence below shows that
    // none of the three was called.
    options.services = {{"own", 5}};
    auto result = RunApp(options, "prog -Install");
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    // No Release line can appear here, because cTestApp logs it only once OnExit has run.
    EXPECT_EQ(Lines(result.log),
              (std::vector<std::string>{"factory", "AddRef", "OnPreInit", "OnPreCOM",
                                        "OnRegisterClasses", "OnCOMInitialized",
                                        "OnPreStartServices", "OnServicesStarted", "deleter"}));
}

TEST(RunRoutine, AHeadlessApplicationEndsWithoutTheLoop) {
    TestAppOptions options = QuitAtFirstTick(0);
    options.headless = true;
    auto result = RunApp(options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    auto lines = Lines(result.log);
    // The application is started but neither ticked nor stopped, and the run answers 1 as in
    // install mode.
    EXPECT_TRUE(Has(lines, "init app"));
    EXPECT_FALSE(Has(lines, "tick 0"));
    EXPECT_FALSE(Has(lines, "stop app"));
}

TEST(RunRoutine, RefusedPreInitialisationEndsWithMinusOne) {
    {
        TestAppOptions options;
        // The run ends at the hook that answered false: no later hook is called, and the
        // application does not reach the deleter.
        options.preInitOk = false;
        auto result = RunApp(options);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(Lines(result.log), (std::vector<std::string>{"factory", "AddRef", "OnPreInit"}));
    }
    {
        TestAppOptions options;
        // The same refusal one hook further on, so the log is longer by just that hook.
        options.preComOk = false;
        auto result = RunApp(options);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(Lines(result.log),
                  (std::vector<std::string>{"factory", "AddRef", "OnPreInit", "OnPreCOM"}));
    }
}

TEST(RunRoutine, NoFactoryEndsWithMinusOne) {
    auto result = RunInChild([] {
        // Clears whatever was registered before, so the run finds no factory; it has to end
        // normally with -1 and not by a crash, which is why exited is checked first.
        QNRegisterApplication(nullptr, nullptr);
        return voxtest::RunWithLine("prog") & 0xFF;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
}

TEST(RunRoutine, AnExceptionOfAnyTypeEndsTheRunWithTheUnknownBox) {
    // One exception carries a message of its own and the other is not even a class, yet both have
    // to end in the same box.
    std::vector<std::function<void()>> throwers = {
        [] { throw cKXException(cQNString("boom")); },
        [] { throw 42; },
    };
    for (auto& thrower : throwers) {
        TestAppOptions options = QuitAtFirstTick(0);
        // Thrown after the services have started and before the first tick, so the quit set above
        // is not reached.
        options.onServicesStarted = thrower;
        auto result = RunApp(options);
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 255);
        EXPECT_NE(result.errorOut.find("Exception Encountered"), std::string::npos);
        EXPECT_NE(result.errorOut.find("??? Unknown Exception"), std::string::npos);
        auto lines = Lines(result.log);
        // After an exception the application is neither stopped nor deleted.
        EXPECT_FALSE(Has(lines, "stop app"));
        EXPECT_FALSE(Has(lines, "deleter"));
    }
}

TEST(RunRoutine, AFailingServiceStopEndsTheRunWithMinusOne) {
    TestAppOptions options = QuitAtFirstTick(0);
    // Makes cTestApp::Shutdown answer false, although the run itself went well and quit with 0.
    options.shutdownOk = false;
    auto result = RunApp(options);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 255);
    EXPECT_NE(result.errorOut.find("??? Unknown Exception"), std::string::npos);
    EXPECT_FALSE(Has(Lines(result.log), "deleter"));
}

TEST(RunRoutine, StopServicesThrowsTheShutdownMessage) {
    auto result = RunInChild([] {
        cQNFramework* framework = QNNewFramework();
        QNSetFramework(framework);
        // The last argument makes Shutdown answer false after it has logged its line.
        voxtest::cRecordingService failing("failing", 3, false);
        framework->GetServiceList()->Add(&failing);
        try {
            // Called directly, because the run routine would show only the unknown box and hide
            // this message.
            framework->StopServices();
        } catch (cIQNException& e) {
            ChildLog(e.GetMessage());
        }
        return 0;
    });
    EXPECT_EQ(Lines(result.log),
              (std::vector<std::string>{"stop failing", "Error shutting down available services"}));
}

} // namespace

// The sound system starts after the display; without the system's audio it stays not
// initialised and the run goes on as before.
TEST(RunRoutine, StartsTheSoundSystemOrRunsSilently) {
    // dummy is SDL's driver that needs no sound hardware; nosuch names no driver, so SDL's audio
    // cannot start.
    for (const char* driver : {"dummy", "nosuch"}) {
        SCOPED_TRACE(driver);
        TestAppOptions options;
        options.onTick = [](u32) {
            // A missing sound system and one that is not initialised are both reported as off.
            cQNSoundSystem* sound = QNGetSoundSystem();
            ChildLog(sound && sound->IsInitialized() ? "sound on" : "sound off");
            QNFramework()->Quit(0);
        };
        auto result = RunInChild([&] {
            // Set in the child before the run, so that it is in place when the audio starts and
            // the parent's environment stays as it was.
            setenv("SDL_AUDIODRIVER", driver, 1);
            voxtest::RegisterTestApp(options);
            return voxtest::RunWithLine("prog") & 0xFF;
        });
        ASSERT_TRUE(result.exited);
        EXPECT_EQ(result.status, 0);
        EXPECT_TRUE(
            Has(Lines(result.log), std::string(driver) == "dummy" ? "sound on" : "sound off"))
            << result.log;
    }
}
