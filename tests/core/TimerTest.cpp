/*
 * Exercises cQNTimer in real time: starting, restarting and stopping, the thread its callbacks run
 * on, stopping from inside a callback, and stopping all timers at process exit. A callback gets
 * one QNWord, often the address of a probe whose atomics the main thread polls through WaitUntil.
 * Such a probe must outlive the last callback; Stop and the destructor ensure this by waiting for
 * a running callback, except when called from that callback itself. Tests that use the stop-all or
 * end the process run in a child, so they touch neither the timers nor the counters of the others.
 */
#include "framework/core/QNTimer.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using voxtest::RunInChild;

// Polls until the condition holds; the bound only keeps a broken build from hanging.
bool WaitUntil(const std::function<bool()>& condition) {
    // The steady clock keeps a change of the system time from shortening or stretching the ten
    // seconds.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// data is the address of the test's counter, which is atomic because the timer's thread raises it
// while the test reads it.
void CountCall(QNWord data) {
    reinterpret_cast<std::atomic<int>*>(data)->fetch_add(1);
}

// Each case gets a fresh timer with CountCall already set, after the loop has checked the defaults
// of 1000 for the delay and 100 for the resolution.
TEST(Timer, StartsStopsAndRestarts) {
    struct Case {
        const char* name;
        std::function<void(cQNTimer&, std::atomic<int>&)> run;
    };
    const std::vector<Case> cases = {
        {"a start without a callback starts nothing",
         [](cQNTimer& timer, std::atomic<int>&) {
             // Takes away the callback that the loop below has set.
             timer.SetCallback(nullptr, 0);
             EXPECT_FALSE(timer.StartPeriodic(5));
             EXPECT_FALSE(timer.StartOneShot(5));
             EXPECT_FALSE(timer.IsRunning());
         }},
        {"a periodic start stores its delay, a one-shot start does not",
         [](cQNTimer& timer, std::atomic<int>&) {
             u32 delay = 0;
             EXPECT_TRUE(timer.StartPeriodic(250));
             EXPECT_TRUE(timer.GetDelay(&delay));
             EXPECT_EQ(delay, 250u);
             EXPECT_FALSE(timer.StartPeriodic(300)) << "already running";
             timer.Stop();
             // On a stopped timer this only stores 700. The one-shot then runs with its own 250,
             // and GetDelay must still give 700.
             EXPECT_TRUE(timer.SetDelay(700));
             EXPECT_TRUE(timer.StartOneShot(250));
             timer.GetDelay(&delay);
             EXPECT_EQ(delay, 700u);
             timer.Stop();
         }},
        {"SetDelay restarts a running one-shot as a one-shot with the new delay",
         [](cQNTimer& timer, std::atomic<int>& calls) {
             // This delay is far too long to elapse during the test, so the one call must come
             // from the restart with 5.
             EXPECT_TRUE(timer.StartOneShot(100000));
             EXPECT_TRUE(timer.SetDelay(5));
             EXPECT_TRUE(WaitUntil([&] { return calls.load() == 1; }));
             EXPECT_TRUE(WaitUntil([&] { return !timer.IsRunning(); }));
             // Leaves time for several more periods of 5; a restart as a periodic timer would have
             // raised the count by now.
             std::this_thread::sleep_for(std::chrono::milliseconds(30));
             EXPECT_EQ(calls.load(), 1);
         }},
        {"SetResolution keeps a running periodic timer periodic",
         [](cQNTimer& timer, std::atomic<int>& calls) {
             EXPECT_TRUE(timer.StartPeriodic(3));
             EXPECT_TRUE(timer.SetResolution(10));
             u32 resolution = 0;
             timer.GetResolution(&resolution);
             EXPECT_EQ(resolution, 10u);
             // One call could also come from a one-shot; three show that the timer repeats.
             EXPECT_TRUE(WaitUntil([&] { return calls.load() >= 3; }));
             EXPECT_TRUE(timer.IsRunning());
             timer.Stop();
         }},
        {"Stop on a timer that never ran",
         [](cQNTimer& timer, std::atomic<int>&) {
             EXPECT_TRUE(timer.Stop());
             EXPECT_FALSE(timer.IsRunning());
         }},
        {"a one-shot that fired is stopped and starts again",
         [](cQNTimer& timer, std::atomic<int>& calls) {
             EXPECT_TRUE(timer.StartOneShot(2));
             EXPECT_TRUE(WaitUntil([&] { return calls.load() == 1 && !timer.IsRunning(); }));
             // No Stop comes between the two shots: firing alone must make the timer ready for a
             // new start.
             EXPECT_TRUE(timer.StartOneShot(2));
             EXPECT_TRUE(WaitUntil([&] { return calls.load() == 2 && !timer.IsRunning(); }));
         }},
        {"a refused start answers false and leaves the timer stopped",
         [](cQNTimer& timer, std::atomic<int>& calls) {
             EXPECT_TRUE(timer.StartPeriodic(100000));
             // Storing 0 succeeds, so the answer is true, but the restart with 0 is refused and
             // the timer that was running ends up stopped.
             EXPECT_TRUE(timer.SetDelay(0)) << "stores it and restarts";
             EXPECT_FALSE(timer.IsRunning());
             EXPECT_FALSE(timer.StartPeriodic(0));
             EXPECT_FALSE(timer.StartOneShot(0));
             EXPECT_FALSE(timer.IsRunning());
             EXPECT_FALSE(timer.StartOneShot(1000001)) << "above the layer's limit";
             EXPECT_FALSE(timer.IsRunning());
             EXPECT_EQ(calls.load(), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the timer and so destroyed after it: the timer's destructor ends the
        // callbacks while the counter still exists.
        std::atomic<int> calls{0};
        cQNTimer timer;
        u32 delay = 0;
        u32 resolution = 0;
        timer.GetDelay(&delay);
        timer.GetResolution(&resolution);
        EXPECT_EQ(delay, 1000u);
        EXPECT_EQ(resolution, 100u);
        timer.SetCallback(CountCall, reinterpret_cast<QNWord>(&calls));
        c.run(timer, calls);
    }
}

// inside counts the callbacks running right now and mostInside keeps its peak; a peak of 1 means
// that no two overlapped. The set and the vector are not atomic, so callbacks change them under
// lock.
struct OverlapProbe {
    std::atomic<int> inside{0};
    std::atomic<int> mostInside{0};
    std::atomic<int> calls{0};
    std::mutex lock;
    std::set<std::thread::id> threads;
    std::vector<QNWord> data;
};

// SlowCall reaches the probe through this pointer because its data argument is taken up by the tag
// of the timer that called it.
OverlapProbe* g_probe = nullptr;

void SlowCall(QNWord data) {
    OverlapProbe& probe = *g_probe;
    int now = probe.inside.fetch_add(1) + 1;
    int most = probe.mostInside.load();
    // Raises the peak without overwriting a higher one. A failed exchange reloads most: with now
    // at 2 and a peak of 1, 2 is stored, but if another thread stored 3 in between, the loop ends
    // and 3 stays.
    while (now > most && !probe.mostInside.compare_exchange_weak(most, now)) {
    }
    {
        std::lock_guard<std::mutex> guard(probe.lock);
        probe.threads.insert(std::this_thread::get_id());
        probe.data.push_back(data);
    }
    // Longer than the period of 1, so both timers fall due while a callback is running and an
    // overlap would show.
    std::this_thread::sleep_for(std::chrono::milliseconds(4));
    probe.inside.fetch_sub(1);
    // Raised last, so a count of 20 means twenty callbacks that have run to their end.
    probe.calls.fetch_add(1);
}

TEST(Timer, CallbacksRunOneAtATimeOnOneThreadThatIsNotTheMainThread) {
    OverlapProbe probe;
    g_probe = &probe;
    // The two integers only lend their addresses as distinct tags; SlowCall records them and never
    // reads through them.
    auto first = std::make_unique<int>(1);
    auto second = std::make_unique<int>(2);
    cQNTimer a;
    cQNTimer b;
    a.SetCallback(SlowCall, reinterpret_cast<QNWord>(first.get()));
    b.SetCallback(SlowCall, reinterpret_cast<QNWord>(second.get()));
    ASSERT_TRUE(a.StartPeriodic(1));
    ASSERT_TRUE(b.StartPeriodic(1));
    EXPECT_TRUE(WaitUntil([&] { return probe.calls.load() >= 20; }));
    // Both timers have to be stopped before the probe is read below, because those reads do not
    // take the lock.
    a.Stop();
    b.Stop();
    EXPECT_EQ(probe.mostInside.load(), 1);
    ASSERT_EQ(probe.threads.size(), 1u);
    EXPECT_NE(*probe.threads.begin(), std::this_thread::get_id());
    // The set folds repeated tags together; both must be left, so each timer had its turn and got
    // its own data.
    std::set<QNWord> seen(probe.data.begin(), probe.data.end());
    EXPECT_EQ(seen, (std::set<QNWord>{reinterpret_cast<QNWord>(first.get()),
                                      reinterpret_cast<QNWord>(second.get())}));
    g_probe = nullptr;
}

// The browser's auto-scroll: a one-shot that re-arms itself with shrinking delays.
struct AutoScroll {
    cQNTimer timer;
    // armed counts the starts that succeeded and fired the callbacks, so after the final Stop they
    // may differ by one at most.
    std::atomic<int> armed{0};
    std::atomic<int> fired{0};
    std::atomic<int> firedWhileRunning{0};
    static constexpr u32 kDelays[] = {50, 40, 30, 20};

    static void Step(QNWord data) {
        auto* self = reinterpret_cast<AutoScroll*>(data);
        // A one-shot that fired must already read as stopped here, before it is armed again.
        if (self->timer.IsRunning()) {
            self->firedWhileRunning.fetch_add(1);
        }
        int n = self->fired.fetch_add(1) + 1;
        // The test armed the first shot with 50, so the first call has n = 1 and takes 40, then
        // come 30 and 20. From n = 4 on the index is held at 3, the last entry, and the delay
        // stays 20.
        u32 delay = kDelays[std::min<int>(n, std::size(kDelays) - 1)];
        if (self->timer.StartOneShot(delay)) {
            self->armed.fetch_add(1);
        }
    }
};

TEST(Timer, AOneShotReArmedFromItsCallbackFiresOncePerArming) {
    AutoScroll scroll;
    scroll.timer.SetCallback(AutoScroll::Step, reinterpret_cast<QNWord>(&scroll));
    ASSERT_TRUE(scroll.timer.StartOneShot(AutoScroll::kDelays[0]));
    // The first arming happens outside Step, so it is counted by hand.
    scroll.armed = 1;
    ASSERT_TRUE(WaitUntil([&] { return scroll.fired.load() >= 5; }));
    scroll.timer.Stop();
    // Both counters are read after Stop, when Step no longer moves them between the two reads.
    int armed = scroll.armed.load();
    int fired = scroll.fired.load();
    EXPECT_FALSE(scroll.timer.IsRunning());
    // The last arming may have been stopped before it fired.
    EXPECT_TRUE(fired == armed || fired == armed - 1) << fired << " of " << armed;
    // Four times the shortest delay, long enough for an arming that survived Stop to fire.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_EQ(scroll.fired.load(), fired) << "nothing fires after Stop";
    EXPECT_EQ(scroll.firedWhileRunning.load(), 0) << "a fired one-shot no longer runs";
}

// The third call stops or deletes the very timer that is calling. If that waited for the running
// callback, it would wait for itself and returned would never be set.
struct SelfStopping {
    cQNTimer* timer = nullptr;
    bool destroy = false;
    std::atomic<int> calls{0};
    std::atomic<bool> returned{false};

    static void Call(QNWord data) {
        auto* self = reinterpret_cast<SelfStopping*>(data);
        if (self->calls.fetch_add(1) + 1 == 3) {
            if (self->destroy) {
                delete self->timer;
            } else {
                self->timer->Stop();
            }
            // self is the probe on the test's stack, not the timer, so it is still valid after the
            // delete above.
            self->returned = true;
        }
    }
};

TEST(Timer, AStopOrDestructionFromTheOwnCallbackDoesNotWait) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destructor" : "Stop");
        SelfStopping probe;
        probe.destroy = destroy;
        // Held by a plain pointer because in the destructor round the callback deletes it; only
        // the Stop round deletes it below.
        probe.timer = new cQNTimer;
        probe.timer->SetCallback(SelfStopping::Call, reinterpret_cast<QNWord>(&probe));
        ASSERT_TRUE(probe.timer->StartPeriodic(1));
        ASSERT_TRUE(WaitUntil([&] { return probe.returned.load(); }));
        // Time for many more periods of 1: a timer that was still going would push the count past
        // 3.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(probe.calls.load(), 3);
        if (!destroy) {
            EXPECT_FALSE(probe.timer->IsRunning());
            delete probe.timer;
        }
    }
}

struct SlowCallback {
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};

    static void Call(QNWord data) {
        auto* self = reinterpret_cast<SlowCallback*>(data);
        // exchange answers the old value, so only the first call goes on to sleep. Later periods
        // return at once and leave the flags alone.
        if (self->entered.exchange(true)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        self->finished = true;
    }
};

TEST(Timer, StopAndTheDestructorWaitForARunningCallback) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "destructor" : "Stop");
        SlowCallback probe;
        auto* timer = new cQNTimer;
        timer->SetCallback(SlowCallback::Call, reinterpret_cast<QNWord>(&probe));
        ASSERT_TRUE(timer->StartPeriodic(1));
        // Makes sure that the callback has begun, so the delete or Stop below falls into its 50
        // milliseconds.
        ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
        if (destroy) {
            delete timer;
            // finished is set at the end of the sleep, so it is true here only if the call above
            // waited for the callback.
            EXPECT_TRUE(probe.finished.load());
        } else {
            timer->Stop();
            EXPECT_TRUE(probe.finished.load());
            delete timer;
        }
    }
}

struct StressContext {
    std::atomic<int> calls{0};
};

void StressCall(QNWord data) {
    reinterpret_cast<StressContext*>(data)->calls.fetch_add(1);
}

// Each context dies with its timer, so a callback that runs late is a use after free.
TEST(Timer, ManyTimersDestroyedAtOnceOrSoonRunNoLateCallback) {
    // The fixed seed repeats the same pauses in each run of a build.
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pause(0, 1500);
    for (int i = 0; i < 1000; ++i) {
        auto* context = new StressContext;
        auto* timer = new cQNTimer;
        timer->SetCallback(StressCall, reinterpret_cast<QNWord>(context));
        ASSERT_TRUE(timer->StartPeriodic(1));
        // Even rounds delete the timer right after its start. Odd rounds first pause for 0 to 1500
        // microseconds, which spreads the delete to before, around and after the first firing at 1
        // millisecond.
        if (i % 2 == 1) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause(random)));
        }
        // The timer goes first: its destructor has to finish with the callback before the context
        // is freed.
        delete timer;
        delete context;
    }
}

// These three are changed only inside child processes, so each child finds them in their initial
// state.
std::atomic<int> g_calls{0};
std::atomic<bool> g_stopped{false};
std::atomic<int> g_lateCalls{0};

void ExitCall(QNWord) {
    // g_stopped is set only after the stop-all has returned, so a call that sees it came too late.
    if (g_stopped.load()) {
        g_lateCalls.fetch_add(1);
    }
    g_calls.fetch_add(1);
}

// In a child: `count` running timers, then the stop-all; answers 0 when it stopped all of
// them and nothing ran after it.
int StopAllInChild(int count) {
    // Each failure has its own answer: 1 for a refused start, 2 when the calls did not come, 3 for
    // a timer that still reads as running, 4 for a late call.
    std::vector<std::unique_ptr<cQNTimer>> timers;
    for (int i = 0; i < count; ++i) {
        timers.push_back(std::make_unique<cQNTimer>());
        timers.back()->SetCallback(ExitCall, 0);
        if (!timers.back()->StartPeriodic(2)) {
            return 1;
        }
    }
    // The calls are counted over all timers together, so this does not prove that each one has
    // fired.
    if (!WaitUntil([&] { return g_calls.load() >= count; })) {
        return 2;
    }
    u32 stopped = QNStopAllTimers();
    g_stopped = true;
    voxtest::ChildLog("stopped " + std::to_string(stopped));
    // Fifteen periods of 2, in which a timer that was missed would call ExitCall and be counted as
    // late.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    for (auto& timer : timers) {
        if (timer->IsRunning()) {
            return 3;
        }
    }
    return g_lateCalls.load() == 0 ? 0 : 4;
}

TEST(Timer, TheStopAllStopsEveryRunningTimer) {
    auto result = RunInChild([] { return StopAllInChild(3); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.log, "stopped 3\n");
}

// 32 slots and one more: the 33rd is stopped too (the waits make this take 16.5 s).
TEST(Timer, TheStopAllStopsATimerThatFoundNoSlot) {
    auto result = RunInChild([] { return StopAllInChild(33); });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.log, "stopped 33\n");
}

// Hands the timer to RearmOnce, whose data argument is unused.
cQNTimer* g_rearmed = nullptr;

void RearmOnce(QNWord) {
    // Only the first call sees the old value 0 and arms again. The long delay keeps that second
    // shot pending until the stop-all runs.
    if (g_calls.fetch_add(1) == 0) {
        g_rearmed->StartOneShot(100000);
    }
}

// A fired one-shot leaves the registry before its callback runs, so a re-arm from the
// callback keeps the slot it takes and is still stopped at exit.
TEST(Timer, AOneShotReArmedFromItsCallbackIsStillKnownToTheStopAll) {
    auto result = RunInChild([] {
        cQNTimer timer;
        g_rearmed = &timer;
        timer.SetCallback(RearmOnce, 0);
        timer.StartOneShot(1);
        if (!WaitUntil([] { return g_calls.load() == 1; }) || !timer.IsRunning()) {
            return 1;
        }
        u32 stopped = QNStopAllTimers();
        // Exactly one timer may be stopped, the one with the pending second shot. A count of 0
        // would mean that the re-arm had lost its place in the registry.
        return stopped == 1 && !timer.IsRunning() ? 0 : 2;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

TEST(Timer, ATimerStillRunningAtExitIsStoppedAndTheProcessEnds) {
    auto result = RunInChild([] {
        // Never destroyed, so only the exit hook can stop it.
        static cQNTimer* timer = new cQNTimer;
        timer->SetCallback(ExitCall, 0);
        timer->StartPeriodic(1);
        WaitUntil([] { return g_calls.load() > 0; });
        // std::exit runs the exit hooks while the timer is active and does not return. The status
        // 7 reaches the parent only if those hooks finish; the return below merely gives the
        // lambda its type.
        std::exit(7);
        return 0;
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 7);
}

} // namespace
