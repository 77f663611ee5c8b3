/*
 * Runs the processor detection, the speed measurement and the stopwatch against a scripted
 * machine, so that the expected cycles and times can be worked out by hand. A ScriptedMachine
 * installs itself as the probe when constructed and takes itself out when destroyed; a test sets
 * its fields, calls the functions and checks the answers and, in places, how often the counters
 * were read. Detecting a clone leaves a flag set for the whole process, so those tests run in a
 * child. Part of the stopwatch tests uses the real counter and checks lower bounds only.
 */
#include "framework/core/QNCPUInfo.h"
#include "framework/core/QNStopwatch.h"
#include "platform/PlatProcessor.h"
#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

namespace {

// A processor and counters that answer what the test scripts. The counter advances by
// step at every read; the time stamp follows the script (by default 300 cycles a tick).
class ScriptedMachine : public plat::MachineProbe {
public:
    // Tests that need several machines give each its own scope, so that one is taken out before
    // the next is installed.
    ScriptedMachine() { plat::SetMachineProbe(this); }
    ~ScriptedMachine() override { plat::SetMachineProbe(nullptr); }

    bool HasCpuid() override { return cpuid; }
    void CpuidVendor(char out[12]) override { std::memcpy(out, vendor, 12); }
    void CpuidLeaf1(u32* a, u32* d) override {
        if (a) {
            *a = eax;
        }
        if (d) {
            *d = edx;
        }
    }
    bool DivisionKeepsZeroFlag() override { return clone; }
    bool FlagsHighBitsStaySet() override { return is8086; }
    bool FlagsHighBitsStayClear() override { return is286; }
    // With none of the family switches set, the alignment flag toggles and a machine without CPUID
    // counts as a 486.
    bool AlignmentFlagToggles() override { return !is386; }
    u64 ReadTimeStamp() override {
        ++timeStampReads;
        // Reading the stamp does not move the counter, so the cycles between two stamps depend on
        // the counter reads made between them.
        return timeStamp(counter, counterReads);
    }
    u64 ReadPerformanceCounter() override {
        ++counterReads;
        counter += step;
        return counter;
    }
    u64 PerformanceFrequency() override { return frequency; }

    bool cpuid = true;
    char vendor[13] = "GenuineIntel";
    u32 eax = 0x0630; // family 6, model 3
    u32 edx = 0x10;   // time-stamp counter
    bool clone = false;
    bool is8086 = false;
    bool is286 = false;
    bool is386 = false;
    u64 frequency = plat::kPerformanceFrequency;
    u64 counter = 1000000;
    // A step of 0 freezes the counter, so that only the test moves it.
    u64 step = 1;
    u64 counterReads = 0;
    u64 timeStampReads = 0;
    // With ticks of 0.1 us, 300 cycles a tick are 3000 cycles a microsecond, or 3000 MHz.
    std::function<u64(u64 counter, u64 reads)> timeStamp = [](u64 c, u64) { return c * 300; };
};

void ExpectSpeed(const sQNCPUSpeed& s, u32 cycles, u32 us, u32 raw, u32 norm) {
    EXPECT_EQ(s.inCycles, cycles);
    EXPECT_EQ(s.exTicks, us);
    EXPECT_EQ(s.rawFrequency, raw);
    EXPECT_EQ(s.normFrequency, norm);
}

// The non-Intel flag is never cleared: tests that set it run in a child.
void InChild(const std::function<void()>& body) {
    // Failed expectations in the child do not reach the parent's test result, so the child turns
    // them into status 1 and the parent checks that.
    voxtest::ChildResult result = voxtest::RunInChild([&] {
        body();
        return ::testing::Test::HasFailure() ? 1 : 0;
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0) << result.output << result.errorOut;
}

TEST(QNCPUInfo, ClassFromFamilyAndModel) {
    ScriptedMachine machine;
    cQNCPUInfo info;
    const u32 family6[9] = {6, 6, 7, 7, 8, 8, 9, 6, 6};
    for (u32 model = 0; model <= 8; ++model) {
        // Model 3, for example, gives 0x633: family 6, model 3, stepping 3. Entry 3 of the table
        // expects class 7.
        machine.eax = 0x600 | (model << 4) | 0x3;
        EXPECT_EQ(info.GetCPUClass(), family6[model]) << model;
    }
    // Families 4 and 5 are their own class; 7 and 15 come out 3 higher, as 10 and 18.
    const u32 families[4][2] = {{4, 4}, {5, 5}, {7, 10}, {15, 18}};
    for (const auto& f : families) {
        machine.eax = f[0] << 8;
        EXPECT_EQ(info.GetCPUClass(), f[1]) << f[0];
    }
    // Without CPUID, the flag tests tell the family.
    machine.cpuid = false;
    machine.is8086 = true;
    EXPECT_EQ(QNGetProcessorType(), 0);
    machine.is8086 = false;
    machine.is286 = true;
    EXPECT_EQ(info.GetCPUClass(), 2u);
    machine.is286 = false;
    machine.is386 = true;
    EXPECT_EQ(info.GetCPUClass(), 3u);
    machine.is386 = false;
    EXPECT_EQ(info.GetCPUClass(), 4u);
    EXPECT_EQ(QNGetProcessorSignature(), 0x0400);
    EXPECT_FALSE(QNIsNonIntel());
}

TEST(QNCPUInfo, VendorAndFeatures) {
    ScriptedMachine machine;
    char buffer[20];
    std::memset(buffer, 'x', sizeof buffer);
    // A short buffer takes 5 letters and no terminator, so the sixth byte is still the x.
    EXPECT_EQ(QNGetProcessorVendor(buffer, 5), 1);
    EXPECT_EQ(std::string(buffer, 6), "Genuix");
    EXPECT_EQ(QNGetProcessorVendor(buffer, sizeof buffer), 1);
    EXPECT_EQ(std::string(buffer, 13), std::string("GenuineIntel\0", 13));
    // A longer buffer is filled with zeros after the 12 letters, up to its last byte.
    EXPECT_EQ(buffer[19], '\0');
    EXPECT_EQ(QNGetProcessorFeatures(), 0x10u);
    EXPECT_EQ(QNReadTimeStamp(), machine.counter * 300);
    machine.edx = 0;
    EXPECT_EQ(QNReadTimeStamp(), 0u);

    machine.cpuid = false;
    EXPECT_EQ(QNHasCPUID(), 0);
    EXPECT_EQ(QNGetProcessorVendor(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "Unknown");
    EXPECT_EQ(QNGetProcessorFeatures(), 0u);
}

TEST(QNCPUInfo, CloneVendorAndDivisionTestSetTheFlag) {
    InChild([] {
        ScriptedMachine machine;
        std::memcpy(machine.vendor, "AuthenticAMD", 12);
        machine.eax = 0xF00;
        // The vendor alone changes nothing: the flag is set as a side effect of
        // QNGetProcessorType, which also puts it into its answer.
        EXPECT_FALSE(QNIsNonIntel());
        EXPECT_EQ(QNGetProcessorType(), 15 | kQNNonIntelFlag);
        EXPECT_TRUE(QNIsNonIntel());
        EXPECT_EQ(cQNCPUInfo().GetCPUClass(), 18u);
    });
    InChild([] {
        ScriptedMachine machine;
        machine.cpuid = false;
        machine.clone = true;
        EXPECT_EQ(QNGetProcessorType(), 4 | kQNNonIntelFlag);
    });
}

TEST(QNMeasureCPUSpeed, ChoosesTheMethod) {
    {
        // Clocks given: the loop method, even with a time-stamp counter.
        ScriptedMachine machine;
        machine.step = 100; // 10 us a loop
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 200);
        // The cycles are 3000 times the given 200 clocks, and 600000 over 10 us make 60000 MHz.
        ExpectSpeed(s, 600000, 10, 60000, 60000);
        EXPECT_EQ(machine.timeStampReads, 0u);
    }
    {
        ScriptedMachine machine;
        machine.cpuid = false;
        machine.is286 = true;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        ExpectSpeed(s, 0, 0, 0, 0);
        EXPECT_EQ(machine.counterReads, 0u);
    }
    {
        // An Intel with a time-stamp counter and clocks 0: the counter method.
        ScriptedMachine machine;
        EXPECT_EQ(QNGetCPUSpeed(0), 3000u);
        EXPECT_GT(machine.timeStampReads, 0u);
    }
    InChild([] {
        // A clone without a time-stamp counter: the loop method at 47 cycles a step.
        ScriptedMachine machine;
        machine.cpuid = false;
        machine.clone = true;
        machine.step = 100;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        // 188000 cycles are 4000 steps of 47; over 10 us that makes 18800 MHz.
        ExpectSpeed(s, 188000, 10, 18800, 18800);
    });
    InChild([] {
        // A clone with one would read the real-time clock's ports: zeros, and nothing read.
        ScriptedMachine machine;
        std::memcpy(machine.vendor, "AuthenticAMD", 12);
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        ExpectSpeed(s, 0, 0, 0, 0);
        EXPECT_EQ(machine.counterReads, 0u);
        EXPECT_EQ(machine.timeStampReads, 0u);
        EXPECT_EQ(QNGetCPUSpeed(200), 0u);
    });
}

TEST(QNMeasureCPUSpeed, CounterMethodSamples) {
    {
        // 1000 ticks of 0.1 us and 300 cycles each: 3000 MHz, steady after three samples.
        ScriptedMachine machine;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        // Three samples of 300000 cycles and 100 us each add up to these totals.
        ExpectSpeed(s, 900000, 300, 3000, 3000);
    }
    {
        // Samples alternate between 2980 and 3020 MHz: never steady, twenty samples.
        ScriptedMachine machine;
        u64 last = machine.counter;
        u64 stamp = 0;
        machine.timeStamp = [&](u64 counter, u64 reads) {
            // Both stamps of a sample fall into the same group of 1051 counter reads, so the rate
            // changes only between samples. stamp carries on from its last value, which keeps it
            // from going backwards when the rate drops.
            u64 sample = (reads - 1) / 1051; // 1 + 50 + 1000 counter reads a sample
            stamp += (counter - last) * (sample % 2 ? 302 : 298);
            last = counter;
            return stamp;
        };
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        // Ten samples at each rate give 6000000 cycles over 2000 us, which averages 3000 MHz.
        ExpectSpeed(s, 10 * 298000 + 10 * 302000, 2000, 3000, 3000);
    }
    // The three rows average 2999.6, 2999.56 and 2999.5 MHz. The raw value drops the fraction; the
    // normalised one goes up to 3000 for the first two and stays at 2999 for the last.
    struct Ratio {
        u64 cyclesPerSample; // over 100 us
        u32 norm;
    } ratios[] = {{299960, 3000}, {299956, 3000}, {299950, 2999}};
    for (const Ratio& r : ratios) {
        ScriptedMachine machine;
        machine.timeStamp = [&](u64 counter, u64) { return counter * r.cyclesPerSample / 1000; };
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        EXPECT_EQ(s.exTicks, 300u);
        EXPECT_EQ(s.rawFrequency, 2999u);
        EXPECT_EQ(s.normFrequency, r.norm) << r.cyclesPerSample;
    }
    {
        // A sample stretched to 50,010 ticks by preemption: 5001 us, no 32-bit wrap.
        ScriptedMachine machine;
        machine.step = 50010;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        // A single read carries the counter past the end of the sample: 50010 ticks of 300 cycles
        // are 15003000.
        ExpectSpeed(s, 3 * 15003000, 3 * 5001, 3000, 3000);
    }
}

TEST(QNMeasureCPUSpeed, ZeroDivisorsAnswerZeros) {
    for (u64 frequency : {u64{0}, u64{9}}) {
        ScriptedMachine machine;
        machine.frequency = frequency;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        ExpectSpeed(s, 0, 0, 0, 0);
        QNMeasureCPUSpeed(s, 200);
        ExpectSpeed(s, 0, 0, 0, 0);
    }
    {
        // The loop takes 0.1 us, which rounds to 0.
        ScriptedMachine machine;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 200);
        ExpectSpeed(s, 0, 0, 0, 0);
    }
    {
        // A counter of 1.5 GHz: each sample rounds to 1 us, but the total is 0 us.
        ScriptedMachine machine;
        machine.frequency = 1500000000;
        sQNCPUSpeed s;
        QNMeasureCPUSpeed(s, 0);
        ExpectSpeed(s, 0, 0, 0, 0);
    }
}

TEST(QNStopwatch, OnAScriptedCounter) {
    ScriptedMachine machine;
    machine.step = 0;
    cQNStopwatch watch(kQNStopwatchNanoseconds, 4);
    float f = 42.5f;
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsed(), 0u);
    // A stopped watch leaves the float as it was, while GetElapsed answers 0.
    watch.GetElapsedFloat(f);
    EXPECT_EQ(f, 42.5f);

    watch.Start();
    EXPECT_TRUE(watch.IsRunning());
    machine.counter += 1234567;
    // 1234567 ticks of 100 ns in nanoseconds, microseconds, milliseconds, seconds and minutes,
    // with fractions cut off. SetUnit changes the reading, not the measurement.
    const u32 expected[5] = {123456700, 123456, 123, 0, 0};
    for (u32 unit = 0; unit < 5; ++unit) {
        watch.SetUnit(unit);
        EXPECT_EQ(watch.GetElapsed(), expected[unit]) << unit;
    }
    watch.SetUnit(kQNStopwatchMicroseconds);
    watch.GetElapsedFloat(f);
    EXPECT_FLOAT_EQ(f, 123456.7f);

    // Start while running changes nothing.
    watch.Start();
    EXPECT_EQ(watch.GetElapsed(), 123456u);

    watch.Accumulate();
    machine.counter += 10;
    watch.Accumulate();
    // Accumulate adds the whole time since Start, not since the last Accumulate, so the first
    // 1234567 ticks count twice.
    EXPECT_EQ(watch.GetAccumulatedTicks(), 1234567u + 1234577u);
    EXPECT_TRUE(watch.IsRunning());

    watch.Restart();
    EXPECT_EQ(watch.GetElapsed(), 0u);
    EXPECT_EQ(watch.GetAccumulatedTicks(), 0u);
    machine.counter += 900000000; // 90 seconds
    watch.SetUnit(kQNStopwatchMinutes);
    EXPECT_EQ(watch.GetElapsed(), 1u);
    // After an unknown unit the reading is still in minutes: 90 seconds give 1.
    watch.SetUnit(77);
    EXPECT_EQ(watch.GetElapsed(), 1u);
    watch.SetUnit(kQNStopwatchSeconds);
    EXPECT_EQ(watch.GetElapsed(), 90u);

    watch.Reset();
    EXPECT_FALSE(watch.IsRunning());
    EXPECT_EQ(watch.GetElapsed(), 0u);
}

TEST(QNStopwatch, BusyWaitOnTheRealCounter) {
    u64 before = plat::ReadMonotonicTicks();
    cQNStopwatch(kQNStopwatchMilliseconds, 0).BusyWait(5);
    // 5 ms are 50000 ticks of 100 ns.
    EXPECT_GE(plat::ReadMonotonicTicks() - before, 50000u);
}

TEST(QNStopwatch, WithoutAFrequencyNothingPasses) {
    {
        ScriptedMachine machine;
        machine.frequency = 0;
        // The conversion depends on the probe's frequency, so it is set up again after the
        // frequency changes.
        QNSetupTickConversion();
        cQNStopwatch watch(kQNStopwatchMilliseconds, 0);
        watch.Start();
        machine.counter += 1000000;
        EXPECT_EQ(watch.GetElapsed(), 0u);
        watch.BusyWait(5); // returns
    }
    // The scripted machine is gone by now; this brings back the real conversion for the rest of
    // this test and for later ones.
    QNSetupTickConversion();
    cQNStopwatch watch(kQNStopwatchMilliseconds, 0);
    watch.BusyWait(1);
    watch.Start();
    plat::Sleep(2);
    EXPECT_GE(watch.GetElapsed(), 2u);
}

} // namespace
