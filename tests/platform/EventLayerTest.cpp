/*
 * Drives events and critical sections from real threads. The event tests start their waiters, poll
 * the waiter count until each is seen waiting, and pulse after that, because a pulse that finds
 * nobody waiting is lost. The critical section test checks repeated entry by the owner against
 * refusal to another thread.
 */
#include "platform/PlatLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Polls about once a millisecond for up to ten seconds, so a condition that stays false fails the
// test instead of hanging it.
bool WaitUntil(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A manual-reset pulse wakes every waiting thread, an
// automatic-reset pulse one of them.
TEST(PlatEvent, ManualPulsesWakeAllWaitersAndAutomaticOnesOne) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        plat::EventHandle event = plat::CreateEvent(manual);
        ASSERT_NE(event, nullptr);
        std::atomic<int> woken{0};
        auto waiter = [&] {
            if (plat::WaitForEvent(event, 5000) == plat::WaitResult::Signalled) {
                woken.fetch_add(1);
            }
        };
        std::thread first(waiter);
        std::thread second(waiter);
        // A pulse keeps no state: it must find both waiting.
        ASSERT_TRUE(WaitUntil([&] { return plat::CountEventWaitersForTesting(event) == 2; }));
        EXPECT_TRUE(plat::PulseEvent(event));
        if (manual) {
            EXPECT_TRUE(WaitUntil([&] { return woken.load() == 2; }));
        } else {
            ASSERT_TRUE(WaitUntil([&] { return woken.load() >= 1; }));
            // Gives a second thread, if it was woken too, time to count itself before the exact
            // check.
            std::this_thread::sleep_for(30ms);
            EXPECT_EQ(woken.load(), 1);
        }
        // After an automatic pulse one thread still waits; pulsing goes on until both have
        // counted, so that the joins return.
        while (woken.load() < 2) {
            plat::PulseEvent(event);
            std::this_thread::sleep_for(1ms);
        }
        first.join();
        second.join();
        plat::CloseEvent(event);
    }
    EXPECT_FALSE(plat::PulseEvent(nullptr));
    EXPECT_EQ(plat::WaitForEvent(nullptr, 1), plat::WaitResult::Failed);
}

// A waiter may close the event as soon as its wait answers Signalled: the pulse is over
// with the event by then.
TEST(PlatEvent, AWaiterMayCloseTheEventThatWokeIt) {
    for (int round = 0; round < 300; ++round) {
        // Even rounds take a manual-reset event, odd ones an automatic one.
        plat::EventHandle event = plat::CreateEvent(round % 2 == 0);
        ASSERT_NE(event, nullptr);
        std::thread waiter([event] {
            if (plat::WaitForEvent(event, plat::kWaitForever) == plat::WaitResult::Signalled) {
                plat::CloseEvent(event);
            }
        });
        ASSERT_TRUE(WaitUntil([&] { return plat::CountEventWaitersForTesting(event) == 1; }));
        EXPECT_TRUE(plat::PulseEvent(event));
        waiter.join();
    }
}

TEST(PlatCriticalSection, TryEnterSucceedsForTheOwner) {
    plat::CriticalSection section;
    section.Enter();
    EXPECT_TRUE(section.TryEnter());
    EXPECT_EQ(section.GetState().recursionCount, 2u);
    // Needs another thread: on this one the call would succeed as a further entry.
    std::thread([&] { EXPECT_FALSE(section.TryEnter()); }).join();
    section.Leave();
    section.Leave();
    EXPECT_EQ(section.GetState().lockCount, -1);
}

} // namespace
