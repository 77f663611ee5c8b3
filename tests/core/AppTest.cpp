/*
 * Checks how commands are dispatched through a chain of providers, what the application object
 * answers and releases, and how a whole run starts, delivers timer messages and stops. The first
 * two tests work in this process and record releases and destructions in g_events, which is
 * cleared before each sequence to be compared. Whole runs happen in a child process:
 * RegisterRunApp stores a shaping function, RunProgram starts the framework, and the registered
 * factory lets that function set the hooks of a new cRunApp. The child reports through ChildLog,
 * and the parent compares the text with the exact order expected.
 */
#include "framework/core/QNApp.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNTimer.h"
#include "framework/host/QNRunFramework.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using voxtest::ChildLog;
using voxtest::RunInChild;

std::vector<std::string> g_events;

// Makes the classes it is given; the command is the provider's own marker.
class cProvider : public cQNHandlerChain {
public:
    cProvider(std::string name, std::vector<u32> classes)
        : name(std::move(name)), classes(std::move(classes)) {}
    ~cProvider() override { g_events.push_back("gone " + name); }
    // Logs before calling the base, since that call may destroy the object and its name. This is
    // why "release" comes before "gone" in the expected lists.
    u32 Release() override {
        g_events.push_back("release " + name);
        return cQNHandlerChain::Release();
    }
    // A match hands out the provider itself without adding a reference, so callers have nothing to
    // release. Without a match the output is left untouched, which the sentinel checks rely on.
    bool GetCommand(u32 clsid, u32, void** out) override {
        for (u32 made : classes) {
            if (made == clsid) {
                *out = this;
                return true;
            }
        }
        return false;
    }

    std::string name;
    std::vector<u32> classes;
};

TEST(HandlerChain, AsksItsProvidersInOrderThenItsOwnGetCommand) {
    g_events.clear();
    // Class 1 is made by both providers, so getting P1 shows that the first one added wins. Class
    // 2 falls through P1 to P2, class 3 through both to the chain itself, and class 4 finds no
    // maker.
    auto* p1 = new cProvider("P1", {1});
    auto* p2 = new cProvider("P2", {1, 2});
    auto* chain = new cProvider("chain", {3});
    EXPECT_FALSE(chain->Add(nullptr));
    EXPECT_TRUE(chain->Add(p1));
    EXPECT_TRUE(chain->Add(p2));
    // The chain holds the only reference to each provider, so the test must not delete them.
    EXPECT_EQ(p1->GetRefCount(), 1u);
    EXPECT_EQ(p2->GetRefCount(), 1u);

    struct Case {
        u32 clsid;
        bool made;
        void* command;
    } cases[] = {{1, true, p1}, {2, true, p2}, {3, true, chain}, {4, false, nullptr}};
    int sentinel;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clsid);
        void* out = &sentinel;
        EXPECT_EQ(chain->Dispatch(c.clsid, 0x006856F7, &out), c.made);
        EXPECT_EQ(out, c.made ? c.command : &sentinel) << "out stays as it was";
    }

    // The application's chain makes nothing of its own.
    cQNHandlerChain plain;
    void* out = &sentinel;
    EXPECT_FALSE(plain.Dispatch(1, 0x006856F7, &out));
    EXPECT_EQ(out, &sentinel);

    void* provider = nullptr;
    EXPECT_TRUE(chain->QueryInterface(kIID_IQNCommandProvider, &provider));
    // The cast matters: the interface's part of the object may lie at another address than the
    // object itself.
    EXPECT_EQ(provider, static_cast<cIQNCommandProvider*>(chain));
    EXPECT_FALSE(chain->QueryInterface(kIID_IQNApp, &provider));
    EXPECT_EQ(chain->GetRefCount(), 1u) << "the one from QueryInterface";
    // The module's count is compared with its value just before, as other live objects may add to
    // it.
    u32 live = QNCOMModule()->GetModuleRefCount();
    chain->AddRef();
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), live + 1);
    chain->Release();
    EXPECT_EQ(QNCOMModule()->GetModuleRefCount(), live);

    // The last release destroys the chain, which releases its providers in order.
    g_events.clear();
    // "gone chain" precedes "release P1" because the derived destructor logs before the base
    // destructor runs.
    chain->Release();
    EXPECT_EQ(g_events, (std::vector<std::string>{"release chain", "gone chain", "release P1",
                                                  "gone P1", "release P2", "gone P2"}));
}

// An application for runs in a child process, shaped by the test.
class cRunApp : public cQNApp {
public:
    cRunApp() : cQNApp("RunApp.exe") {}
    // A hook that is not set counts as success, so a test fills in only the ones it needs. Tick
    // always answers true, and a run is ended by a call to Quit.
    bool OnPreInit() override { return preInit ? preInit(*this) : true; }
    bool Init() override { return init ? init(*this) : true; }
    bool Tick(u32 n) override {
        if (tick) {
            tick(n);
        }
        return true;
    }
    // The hook runs before the base class lets go of the command chain, so it still sees the
    // application complete.
    bool Shutdown() override {
        if (shutdown) {
            shutdown(*this);
        }
        return cQNApp::Shutdown();
    }

    std::function<bool(cRunApp&)> preInit;
    std::function<bool(cRunApp&)> init;
    std::function<void(u32)> tick;
    std::function<void(cRunApp&)> shutdown;
};

TEST(App, AnswersItsInterfacesAndDropsItsChainAtShutdown) {
    cRunApp app;
    EXPECT_STREQ(app.GetAppInterface()->GetName(), "RunApp.exe");
    EXPECT_EQ(app.GetPriority(), -2000000);
    EXPECT_FALSE(app.IsHeadless());
    void* out = nullptr;
    ASSERT_TRUE(app.QueryInterface(kIID_IQNApp, &out));
    EXPECT_EQ(out, app.GetAppInterface());
    ASSERT_TRUE(app.QueryInterface(kIID_IQNSystemService, &out));
    EXPECT_EQ(out, app.GetService());
    // The application is on the stack, so a release that deleted it would be fatal. Five releases
    // are also more than the two queries above call for, and the count must stop at 0 without
    // wrapping.
    for (int i = 0; i < 5; ++i) {
        app.Release(); // never deletes
    }
    EXPECT_EQ(app.GetRefCount(), 0u);
    EXPECT_EQ(app.GetFramework(), QNFramework());

    cIQNCommandProvider* chain = app.GetCommandProvider();
    ASSERT_NE(chain, nullptr);
    void* command = &out;
    EXPECT_FALSE(chain->Dispatch(1, 0x006856F7, &command));
    EXPECT_EQ(command, &out);
    g_events.clear();
    auto* provider = new cProvider("P", {1});
    chain->Add(provider);
    EXPECT_TRUE(chain->Dispatch(1, 0x006856F7, &command));
    // Shutdown drops the chain, which in turn releases P, its last reference. The local chain
    // pointer must not be used from here on.
    EXPECT_TRUE(app.Shutdown());
    EXPECT_EQ(app.GetCommandProvider(), nullptr);
    EXPECT_EQ(g_events, (std::vector<std::string>{"release P", "gone P"}));
}

// Kept in a global because the factory below captures nothing. It has to be set before the run, as
// it is called only when the application is made.
std::function<void(cRunApp&)> g_shape;

void RegisterRunApp(std::function<void(cRunApp&)> shape) {
    g_shape = std::move(shape);
    // The two functions belong together: what the first makes with new, the second deletes.
    QNRegisterApplication(
        [] {
            auto* app = new cRunApp;
            g_shape(*app);
            return static_cast<cQNApp*>(app);
        },
        [](cQNApp* app) { delete app; });
}

i32 RunProgram() {
    cQNCommandLine line("prog");
    return QNRunApplication(&line);
}

class cLoggingService : public cQNSystemService {
public:
    cLoggingService(const char* name, i32 priority) : cQNSystemService(priority), name(name) {}
    // The services are static objects, so their last release must not delete them.
    u32 Release() override { return ReleaseNoDelete(); }
    bool Init() override {
        ChildLog(std::string("init ") + name);
        return true;
    }
    bool Shutdown() override {
        ChildLog(std::string("stop ") + name);
        return true;
    }
    const char* name;
};

TEST(App, ItsServicesStartAndStopWithTheFrameworksAtTheirPriority) {
    auto result = RunInChild([] {
        // Static, so that the hooks can reach them without a capture and they outlive the run.
        static cLoggingService high("high", 5);
        static cLoggingService low("low", -5);
        RegisterRunApp([](cRunApp& app) {
            // Services are added before initialisation begins, so that they take part in it; each
            // then has the one reference added by AddService.
            app.preInit = [](cRunApp& self) {
                self.AddService(&high);
                self.AddService(&low);
                ChildLog("refs " + std::to_string(high.GetRefCount()) + " " +
                         std::to_string(low.GetRefCount()));
                return true;
            };
            app.init = [](cRunApp&) {
                ChildLog("init app");
                return true;
            };
            app.tick = [](u32) { QNFramework()->Quit(0); };
            app.shutdown = [](cRunApp&) { ChildLog("stop app"); };
        });
        return RunProgram();
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // Higher priority starts first: 5, then -5, then the application at -2000000. Stopping goes in
    // the reverse order.
    EXPECT_EQ(result.log, "refs 1 1\ninit high\ninit low\ninit app\n"
                          "stop app\nstop low\nstop high\n");
}

constexpr u32 kTickId = 0x7001;

// Receives the timer's posts on the main thread and quits at the 20th. Posts that were
// already queued behind the 20th in the same delivery pass still arrive, in order.
class cTickTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // Only counts and never deletes, as the target is a member of sTickRun. A final count of 0
    // shows that the message server gave back what it took.
    u32 AddRef() override { return ++count; }
    u32 Release() override { return --count; }
    bool DoMessage(const sQNMessage* m) override {
        if (std::this_thread::get_id() != mainThread) {
            ++wrongThread;
        }
        // The posts are numbered from 1, so the n-th message to arrive must carry n; a lost,
        // repeated or swapped one is counted here.
        if (static_cast<u32>(m->a) != ++received) {
            ++outOfOrder;
        }
        if (received == 20) {
            QNFramework()->Quit(0);
        }
        return true;
    }

    u32 count = 0;
    u32 received = 0;
    int wrongThread = 0;
    int outOfOrder = 0;
    std::thread::id mainThread;
};

// The counters touched by PostTick are atomic because it may run on another thread than the main
// one. The target's plain fields rely on delivery on the main thread, which the test checks.
struct sTickRun {
    cTickTarget target;
    cQNTimer timer;
    std::atomic<u32> posted{0};
    std::atomic<bool> stopped{false};
    std::atomic<int> late{0};
};

sTickRun* g_run = nullptr;

void PostTick(QNWord data) {
    auto* run = reinterpret_cast<sTickRun*>(data);
    // The flag is set only after Stop has returned, so a callback that finds it set has run when
    // none should.
    if (run->stopped.load()) {
        run->late.fetch_add(1);
    }
    // fetch_add returns the old value, so the first post carries 1, as the target expects.
    sQNMessage m{kTickId, run->posted.fetch_add(1) + 1, 0, 0};
    QNGetMessageServer()->Post(&m, false);
}

TEST(App, ATimerPostsToATargetOnTheMainThreadUntilItQuits) {
    auto result = RunInChild([] {
        g_run = new sTickRun;
        RegisterRunApp([](cRunApp& app) {
            app.init = [](cRunApp& self) {
                if (self.GetFramework() != QNFramework() || !QNFramework()) {
                    ChildLog("no framework");
                }
                // The thread id, the notification and the callback are all in place before the
                // timer starts, so the first tick finds them ready. A timer that fails to start
                // makes Init fail.
                g_run->target.mainThread = std::this_thread::get_id();
                QNGetMessageServer()->AddNotification(&g_run->target, kTickId);
                g_run->timer.SetCallback(PostTick, reinterpret_cast<QNWord>(g_run));
                return g_run->timer.StartPeriodic(5);
            };
            app.shutdown = [](cRunApp&) {
                // The order matters: with the flag set before Stop, a callback still under way
                // would be wrongly counted as late. The target is removed only once the timer can
                // post no more.
                g_run->timer.Stop();
                g_run->stopped = true;
                QNGetMessageServer()->RemoveNotification(&g_run->target, kTickId);
            };
        });
        i32 code = RunProgram();
        // Gives a timer that was not really stopped time to fire, so that it shows in the late
        // count before the run is deleted.
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        std::ostringstream report;
        report << "code " << code << " received 20 or more " << (g_run->target.received >= 20)
               << " wrong thread " << g_run->target.wrongThread << " out of order "
               << g_run->target.outOfOrder << " late " << g_run->late.load() << " refs "
               << g_run->target.count;
        ChildLog(report.str());
        delete g_run;
        // A full exit, so that the leak check runs.
        std::exit(code);
        return 0;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.errorOut;
    EXPECT_EQ(result.log,
              "code 0 received 20 or more 1 wrong thread 0 out of order 0 late 0 refs 0\n");
    // A build without the sanitizer never prints this name, so there the check passes by itself.
    EXPECT_EQ(result.errorOut.find("LeakSanitizer"), std::string::npos) << result.errorOut;
}

} // namespace
