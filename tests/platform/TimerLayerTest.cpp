/*
 * Runs timers with real delays and watches them from the test thread. Each timer gets the address
 * of a Probe as its user value; Proc turns it back, records the call and then runs the probe's
 * optional body. The probes are locals, so a repeating timer has to be killed before its probe
 * goes out of scope. Waiting is done by polling the probe's atomics.
 */
#include "platform/PlatTimer.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The condition is tested before the deadline, so one that already holds succeeds at once. After
// about ten seconds the wait gives up, which turns a hang into a test failure.
bool WaitUntil(const std::function<bool()>& condition) {
    auto end = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The counters and flags are atomic because the timer thread writes them while the test thread
// reads. The body is a plain member, so it has to be set before SetTimer.
struct Probe {
    std::atomic<int> calls{0};
    std::atomic<plat::u32> lastId{0};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> onTimerThread{true};
    std::function<void(Probe&, plat::u32)> body;
};

void Proc(plat::u32 id, plat::Word user) {
    auto* probe = reinterpret_cast<Probe*>(user);
    probe->lastId = id;
    // The flag starts true and is only cleared here, so a single call on a wrong thread stays
    // visible.
    if (!plat::IsTimerThread()) {
        probe->onTimerThread = false;
    }
    // Counted after lastId is stored, so a waiter that sees the count also sees the id, and before
    // the body, which therefore finds its own call included.
    probe->calls.fetch_add(1);
    if (probe->body) {
        probe->body(*probe, id);
    }
}

TEST(PlatTimer, RefusesBadDelaysAndHandsOutFreshIds) {
    Probe probe;
    auto user = reinterpret_cast<plat::Word>(&probe);
    EXPECT_EQ(plat::SetTimer(0, 1, Proc, user, true), 0u);
    EXPECT_EQ(plat::SetTimer(plat::kMaxTimerDelay + 1, 1, Proc, user, true), 0u);
    EXPECT_EQ(plat::SetTimer(5, 1, nullptr, user, true), 0u);
    // The longest delay is itself accepted, and it keeps both timers pending while their ids are
    // compared.
    plat::u32 a = plat::SetTimer(plat::kMaxTimerDelay, 1, Proc, user, false);
    plat::u32 b = plat::SetTimer(plat::kMaxTimerDelay, 1, Proc, user, false);
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    plat::KillTimer(a);
    plat::KillTimer(a); // spent: harmless
    plat::KillTimer(b);
    plat::KillTimer(0xFFFFFFF0u);
    plat::u32 c = plat::SetTimer(5, 1, Proc, user, false);
    EXPECT_GT(c, b) << "ids are not reused";
    plat::KillTimer(c);
    EXPECT_FALSE(plat::IsTimerThread());
}

TEST(PlatTimer, AOneShotFiresOnceWithItsIdAndUserValue) {
    Probe probe;
    plat::u32 id = plat::SetTimer(2, 1, Proc, reinterpret_cast<plat::Word>(&probe), false);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() == 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.calls.load(), 1);
    EXPECT_EQ(probe.lastId.load(), id);
    EXPECT_TRUE(probe.onTimerThread.load());
    plat::KillTimer(id);
}

TEST(PlatTimer, KillFromAnotherThreadWaitsForTheRunningProcedure) {
    Probe probe;
    probe.body = [](Probe& p, plat::u32) {
        // Only the first call gets false back from the exchange and sleeps; later calls return at
        // once.
        if (!p.entered.exchange(true)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            p.finished = true;
        }
    };
    plat::u32 id = plat::SetTimer(1, 1, Proc, reinterpret_cast<plat::Word>(&probe), true);
    ASSERT_TRUE(WaitUntil([&] { return probe.entered.load(); }));
    // The procedure announces itself before its 50 ms sleep, so the kill arrives while it runs.
    // Finding finished set afterwards shows that the kill waited.
    plat::KillTimer(id);
    EXPECT_TRUE(probe.finished.load());
    int calls = probe.calls.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.calls.load(), calls) << "no procedure starts after the kill";
}

TEST(PlatTimer, KillOnTheTimerThreadNeverWaits) {
    // A procedure kills its own timer and another one; neither call may block.
    Probe other;
    plat::u32 otherId =
        plat::SetTimer(plat::kMaxTimerDelay, 1, Proc, reinterpret_cast<plat::Word>(&other), true);
    Probe probe;
    static std::atomic<plat::u32> s_otherId;
    s_otherId = otherId;
    probe.body = [](Probe& p, plat::u32 id) {
        // Waiting here for the running procedure would mean waiting for itself: finished would
        // stay false and WaitUntil would time out.
        plat::KillTimer(id);
        plat::KillTimer(s_otherId);
        p.finished = true;
    };
    plat::SetTimer(1, 1, Proc, reinterpret_cast<plat::Word>(&probe), true);
    ASSERT_TRUE(WaitUntil([&] { return probe.finished.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(probe.calls.load(), 1);
}

TEST(PlatTimer, AnOverrunDropsTheMissedEventsInsteadOfABurst) {
    constexpr int kPeriod = 5;
    Probe probe;
    static std::mutex s_lock;
    static std::vector<Clock::time_point> s_times;
    static Clock::time_point s_overrunEnd;
    s_times.clear();
    probe.body = [](Probe& p, plat::u32) {
        std::lock_guard<std::mutex> guard(s_lock);
        s_times.push_back(Clock::now());
        // The second call sleeps for 50 ms, ten periods, so the events due meanwhile are missed.
        if (p.calls.load() == 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10 * kPeriod));
            s_overrunEnd = Clock::now();
        }
    };
    plat::u32 id = plat::SetTimer(kPeriod, 1, Proc, reinterpret_cast<plat::Word>(&probe), true);
    ASSERT_TRUE(WaitUntil([&] { return probe.calls.load() >= 8; }));
    // Killed before s_lock is taken: the kill waits for a running procedure, and that procedure
    // may itself need the lock.
    plat::KillTimer(id);
    std::lock_guard<std::mutex> guard(s_lock);
    int soonAfter = 0;
    for (Clock::time_point t : s_times) {
        if (t >= s_overrunEnd && t < s_overrunEnd + std::chrono::milliseconds(kPeriod)) {
            ++soonAfter;
        }
    }
    // At most the late event and the next one on the schedule, never the ten missed.
    EXPECT_LE(soonAfter, 2);
}

TEST(PlatTimer, ChildProcessesStartWithoutTheParentsTimers) {
    Probe parent;
    plat::u32 running = plat::SetTimer(1, 1, Proc, reinterpret_cast<plat::Word>(&parent), true);
    ASSERT_TRUE(WaitUntil([&] { return parent.calls.load() > 0; }));
    // The parent's timer is still firing when the child starts. The child sets its own timer, and
    // its result is 0 only if that one fires three times, on the child's timer thread.
    auto result = voxtest::RunInChild([] {
        Probe probe;
        plat::u32 id = plat::SetTimer(1, 1, Proc, reinterpret_cast<plat::Word>(&probe), true);
        bool fired = WaitUntil([&] { return probe.calls.load() >= 3; });
        plat::KillTimer(id);
        return fired && probe.onTimerThread.load() ? 0 : 1;
    });
    plat::KillTimer(running);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

} // namespace
