// Fades, at once and on the timer.
#include "SoundHarness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using voxtest::SoundHarness;
using Clock = std::chrono::steady_clock;

long ElapsedMs(Clock::time_point since) {
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Polls every 2 ms. The last read decides, so a volume reached just at the deadline still counts.
bool WaitForVolume(cIQNSound* s, i32 volume, int ms) {
    const auto start = Clock::now();
    while (s->GetVolume() != volume && ElapsedMs(start) < ms) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return s->GetVolume() == volume;
}

TEST(Fade, EdgeCases) {
    SoundHarness h;
    ASSERT_TRUE(h.Initialized());
    cIQNSound* s = h.Sound(h.WriteWave("a.wav", soundgen::WaveSpec{}));
    ASSERT_TRUE(s->Load());
    {
        SCOPED_TRACE("at once: about a second, ending at 4");
        const auto start = Clock::now();
        ASSERT_TRUE(s->Fade(1024, 0, 1000, false));
        // Only a lower bound, with 10 ms of slack: a busy machine may take longer but must not
        // finish early.
        EXPECT_GE(ElapsedMs(start), 990);
        EXPECT_EQ(s->GetVolume(), 4);
    }
    {
        SCOPED_TRACE("timed down: returns at once, 102 a tick, the timer ends at 0");
        const auto start = Clock::now();
        ASSERT_TRUE(s->Fade(1024, 0, 1000, true));
        EXPECT_LT(ElapsedMs(start), 90);
        EXPECT_EQ(s->GetVolume(), 1024);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        const i32 v = s->GetVolume();
        // How many ticks fit in the sleep depends on scheduling, so any whole number of steps is
        // accepted: 922 after one, 820 after two.
        EXPECT_EQ((1024 - v) % 102, 0);
        EXPECT_LT(v, 1024);
        {
            SCOPED_TRACE("a second timed fade while one runs is refused");
            EXPECT_FALSE(s->Fade(0, 1024, 100, true));
        }
        EXPECT_TRUE(WaitForVolume(s, 0, 3000));
        // The step deleted its own timer: a new fade starts.
        EXPECT_TRUE(s->Fade(0, 1024, 1000, true));
    }
    {
        SCOPED_TRACE("timed up: 102 a tick, ends at 1024");
        // Waits for the upward fade started at the end of the block above; the blocks share one
        // sound and must run in this order.
        EXPECT_TRUE(WaitForVolume(s, 1024, 3000));
        // A difference of 4 spread over ten steps is 0 in whole numbers.
        EXPECT_TRUE(s->Fade(1024, 1020, 100, true));
        // A step of 0 ends at its first tick.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Its end is awaited in the next block, which needs the volume at 0 before it fades up.
        EXPECT_TRUE(s->Fade(1024, 0, 0, true));
    }
    {
        SCOPED_TRACE("fades of 0 and 5 ms step every millisecond, not every second");
        ASSERT_TRUE(WaitForVolume(s, 0, 500));
        const auto start = Clock::now();
        ASSERT_TRUE(s->Fade(0, 1024, 5, true));
        EXPECT_TRUE(WaitForVolume(s, 1024, 500));
        // With one tick a second the volume could not even leave 0 within this limit.
        EXPECT_LT(ElapsedMs(start), 500);
    }
    s->Release();
}

} // namespace
