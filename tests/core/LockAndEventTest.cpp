/*
 * Checks the recursive lock and the event of the core layer with real threads. The lock tests take
 * the lock several times on one thread and probe it from a second, because ownership shows only
 * between threads. The event tests run each long wait in an async task and pulse from the test
 * thread; as a pulse is not kept, it is repeated until the task's future is ready.
 */
#include "framework/core/QNCriticalSection.h"
#include "framework/core/QNEvent.h"
#include "framework/core/QNLockable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(CriticalSection, TryLockSucceedsWhenFreeOrOwnedAndFailsForOthers) {
    ASSERT_TRUE(QNHasTryEnterCriticalSection()) << "the layer answers as the NT family";
    cQNCriticalSection lock;
    EXPECT_TRUE(lock.IsValid());
    struct Step {
        const char* what;
        bool expected;
        u32 countAfter;
    };
    // Free, then held by the caller.
    for (Step step : {Step{"free", true, 1}, Step{"held by the caller", true, 2}}) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(lock.TryLock(), step.expected);
        EXPECT_EQ(lock.GetLockCount(), step.countAfter);
    }
    // Filled with 9, so a slot that GetState leaves untouched cannot pass for the expected 0 or 2.
    u32 state[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(lock.GetState(state));
    EXPECT_EQ(state[2], 2u) << "recursion count";
    EXPECT_EQ(state[0], 0u);
    EXPECT_EQ(state[3], 0u);
    // Held by another thread: the count is one count over all threads.
    std::thread([&] {
        EXPECT_FALSE(lock.TryLock());
        EXPECT_EQ(lock.GetLockCount(), 2u);
    }).join();
    // Two successful TryLock calls need two unlocks; after only one, the count would be 1 and the
    // thread below would still fail.
    lock.Unlock();
    lock.Unlock();
    EXPECT_EQ(lock.GetLockCount(), 0u);
    std::thread([&] {
        EXPECT_TRUE(lock.TryLock());
        lock.Unlock();
    }).join();
}

TEST(CriticalSection, AnotherThreadWaitsUntilTheLastOfThreeUnlocks) {
    cQNLockable lock;
    lock.Lock();
    lock.Lock();
    lock.Lock();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Lock();
        entered = true;
        lock.Unlock();
    });
    lock.Unlock();
    lock.Unlock();
    // Gives the other thread time to reach Lock, so a lock freed one Unlock too early would show
    // as entered.
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.GetLockCount(), 0u);
}

// Starts a thread that waits on the event with ms; answers the future of its result.
std::future<bool> WaitInThread(cQNEvent& event, u32 ms) {
    // The async policy forces a separate thread. A deferred task would run only inside get(), and
    // PulseUntilReturned would never see it ready. The event is captured by reference and must
    // outlive the task.
    return std::async(std::launch::async, [&event, ms] { return event.Wait(ms); });
}

// Pulses until the waiter has returned, since a pulse before it waits is lost.
void PulseUntilReturned(cQNEvent& event, std::future<bool>& waiter, bool signal) {
    while (waiter.wait_for(2ms) != std::future_status::ready) {
        signal ? event.Signal() : event.Pulse();
    }
}

TEST(Event, WaitReturnsOnlyAfterAPulseAndNoPulseIsKept) {
    for (bool manual : {false, true}) {
        for (bool signal : {false, true}) {
            SCOPED_TRACE(std::string(manual ? "manual" : "automatic") +
                         (signal ? ", Signal" : ", Pulse"));
            cQNEvent event(manual);
            ASSERT_TRUE(event.IsValid());
            plat::EventHandle handle = nullptr;
            EXPECT_TRUE(event.GetHandle(&handle));
            EXPECT_NE(handle, nullptr);

            // A time of 0 means no limit: the task is still waiting after 30 ms.
            std::future<bool> forever = WaitInThread(event, 0);
            EXPECT_EQ(forever.wait_for(30ms), std::future_status::timeout);
            PulseUntilReturned(event, forever, signal);
            EXPECT_TRUE(forever.get());

            // The event was not left set by the pulse.
            EXPECT_FALSE(event.Wait(30));

            std::future<bool> inTime = WaitInThread(event, 10000);
            PulseUntilReturned(event, inTime, signal);
            EXPECT_TRUE(inTime.get());
        }
    }
}

TEST(Event, APulseWhileNobodyWaitsIsLost) {
    cQNEvent event(false);
    EXPECT_TRUE(event.Pulse());
    EXPECT_TRUE(event.Signal());
    EXPECT_FALSE(event.Wait(50));
}

} // namespace
