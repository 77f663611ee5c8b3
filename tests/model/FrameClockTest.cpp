// The frame clock against scripted system times, and the value ramp.
#include "editor/model/FrameClock.h"
#include "editor/model/FloatRamp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Scripted takes no arguments, so its script and the position in it are kept here. RunClock resets
// both for each run.
std::vector<u32> g_times;
size_t g_next = 0;

// Each call uses up one time and nothing checks for the end. The clock must therefore read its
// source once per Tick, or the steps shift and the script runs out early.
u32 Scripted() {
    return g_times[g_next++];
}

struct sTick {
    u32 raw;
    u32 step;
    u32 time;
};

// Runs a fresh clock over the times; what each tick left.
std::vector<sTick> RunClock(std::vector<u32> times, cFrameClock* out = nullptr) {
    g_times = std::move(times);
    g_next = 0;
    cFrameClock clock;
    clock.Init();
    clock.SetTimeSource(Scripted);
    std::vector<sTick> ticks;
    // Counts g_times because times has been moved from.
    for (size_t i = 0; i < g_times.size(); ++i) {
        const u32 raw = clock.Tick();
        EXPECT_EQ(raw, clock.GetRaw());
        ticks.push_back({raw, clock.GetStep(), clock.GetTime()});
    }
    if (out) {
        *out = clock;
    }
    return ticks;
}

TEST(FrameClock, StepsFollowTheSystemClockByAtMostTwoSeconds) {
    // The first tick is measured from 0, so 1000 gives a step of 1000 and 5000000 is cut to 2000.
    // Differences are unsigned: from 0xFFFFFFF8 to 0x10 is 24, while going back from 3100 to 1000
    // wraps to a huge value and is also cut to 2000, taking the clock from 2100 to 4100.
    struct Case {
        const char* what;
        std::vector<u32> times;
        std::vector<u32> steps;
        std::vector<u32> clock;
    } cases[] = {
        {"ticks 10 ms apart", {0, 10, 20, 30}, {0, 10, 10, 10}, {0, 10, 20, 30}},
        {"a stall of 5 s",
         {1000, 1010, 6010, 6020},
         {1000, 10, 2000, 10},
         {1000, 1010, 3010, 3020}},
        {"the first tick late", {5000000}, {2000}, {2000}},
        {"the system clock wraps",
         {0xFFFFFFF0u, 0xFFFFFFF8u, 0x10},
         {2000, 8, 24},
         {2000, 2008, 2032}},
        {"the system clock goes back", {3000, 3100, 1000}, {2000, 100, 2000}, {2000, 2100, 4100}},
    };
    for (const Case& c : cases) {
        cFrameClock clock;
        const std::vector<sTick> ticks = RunClock(c.times, &clock);
        for (size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_EQ(ticks[i].raw, c.times[i]) << c.what << " tick " << i;
            EXPECT_EQ(ticks[i].step, c.steps[i]) << c.what << " tick " << i;
            EXPECT_EQ(ticks[i].time, c.clock[i]) << c.what << " tick " << i;
        }
        EXPECT_EQ(clock.GetFrames(), c.times.size()) << c.what;
    }
    // After the stall the clock stays 3000 ms behind the system.
    cFrameClock clock;
    // The clock reaches 3020 at the fourth tick and 4000 at the fifth, when the system shows 7000.
    RunClock({1000, 1010, 6010, 6020, 7000}, &clock);
    EXPECT_EQ(clock.GetRaw() - clock.GetTime(), 3000u);
    // The offset is what must be added to the raw time to get the clock's. Here it is negative and
    // wraps: 0 - 3000 is 0xFFFFF448.
    EXPECT_EQ(clock.GetOffset(), clock.GetTime() - clock.GetRaw());
    // A wrap from 0xFFFFFFF0 to 0x10 is a step of 32.
    const std::vector<sTick> wrap = RunClock({0xFFFFFFE0u, 0xFFFFFFF0u, 0x10});
    EXPECT_EQ(wrap[2].step, 32u);

    cFrameClock fresh;
    fresh.Init();
    EXPECT_EQ(fresh.GetTime(), 0u);
    EXPECT_EQ(fresh.GetFrames(), 0u);
    EXPECT_EQ(fresh.GetMaximumStep(), 2000u);
    // Equal addresses show that the accessor hands out one shared clock.
    EXPECT_EQ(&GetFrameClock(), &GetFrameClock());
}

TEST(FloatRamp, EndsAtTheDistanceOverTheRateAndHoldsTheTarget) {
    cFloatRamp ramp;
    ramp.Init(100.0f);
    EXPECT_EQ(ramp.GetTarget(), 100.0f);
    EXPECT_EQ(ramp.GetEnd(), 0u);
    EXPECT_EQ(ramp.GetRate(), 1.0f);
    EXPECT_EQ(ramp.GetSignedRate(), 1.0f);

    // The end is 1000 + 100 / 0.5 = 1200. The rate's sign follows the direction, here downward, so
    // at 1100 the value is 100 - 0.5 * 100 = 50.
    ramp.Setup(100.0f, 0.0f, 0.5f, 1000);
    EXPECT_EQ(ramp.GetEnd(), 1200u);
    EXPECT_EQ(ramp.GetSignedRate(), -0.5f);
    EXPECT_EQ(ramp.ValueAt(1000), 100.0f);
    EXPECT_EQ(ramp.ValueAt(1100), 50.0f);
    EXPECT_EQ(ramp.ValueAt(1200), 0.0f);
    EXPECT_EQ(ramp.ValueAt(1300), 0.0f);

    // Upward, with a negative rate given: its magnitude counts.
    ramp.Setup(0.0f, 30.0f, -3.0f, 50);
    EXPECT_EQ(ramp.GetEnd(), 60u);
    EXPECT_EQ(ramp.ValueAt(55), 15.0f);

    // Rate 0 ends at the start instead of dividing by zero. A distance of 10 at rate 3 takes 3.33
    // and ends at 3, an end too large for 32 bits stays at the maximum, and a start of -5 is
    // passed as 0xFFFFFFFB.
    struct Case {
        const char* what;
        float from, target, rate;
        i32 start;
        u32 end;
    } cases[] = {
        {"from equals target", 7.0f, 7.0f, 2.0f, 500, 500},
        {"rate 0", 0.0f, 10.0f, 0.0f, 500, 500},
        {"rate 0 at equal values", 4.0f, 4.0f, 0.0f, 40, 40},
        {"truncated toward zero", 0.0f, 10.0f, 3.0f, 0, 3},
        {"an end beyond 32 bits", 0.0f, 1e30f, 1e-10f, 0, 0xFFFFFFFFu},
        {"a start below 0", 0.0f, 0.0f, 1.0f, -5, 0xFFFFFFFBu},
    };
    for (const Case& c : cases) {
        cFloatRamp r;
        r.Init(c.target);
        r.Setup(c.from, c.target, c.rate, static_cast<u32>(c.start));
        EXPECT_EQ(r.GetEnd(), c.end) << c.what;
        // The target must be met exactly at the end, even where the rate falls short: in the
        // truncated case 3 * 3 gives 9, not 10.
        EXPECT_EQ(r.ValueAt(c.end), c.target) << c.what;
    }
}

} // namespace
