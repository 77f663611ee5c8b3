/*
 * Checks the processor probe, thread priority and performance counter on the real machine, then
 * with a replacement probe. Clock and counter readings go through the current MachineProbe, so
 * swapping it changes what the plain functions answer.
 */
#include "platform/PlatProcessor.h"
#include "platform/PlatTime.h"

#include <gtest/gtest.h>

namespace {

TEST(PlatProcessor, ThisMachine) {
#if defined(__x86_64__)
    plat::MachineProbe& machine = plat::Machine();
    EXPECT_TRUE(machine.HasCpuid());
    EXPECT_FALSE(machine.FlagsHighBitsStaySet());
    EXPECT_FALSE(machine.FlagsHighBitsStayClear());
    EXPECT_TRUE(machine.AlignmentFlagToggles());
    machine.DivisionKeepsZeroFlag(); // runs without a signal; its answer varies by make
    char vendor[12];
    machine.CpuidVendor(vendor);
    for (char c : vendor) {
        EXPECT_TRUE(c >= 0x20 && c < 0x7F);
    }
    plat::u32 eax = 0, edx = 0;
    machine.CpuidLeaf1(&eax, &edx);
    EXPECT_NE(edx & 0x10, 0u); // every x86-64 processor has a time-stamp counter
    plat::u64 first = machine.ReadTimeStamp();
    EXPECT_GT(machine.ReadTimeStamp(), first);
#endif
    EXPECT_GE(plat::GetProcessorCount(), 1u);
    EXPECT_EQ(plat::GetThreadPriority(), 0);
    // Setting a priority reports success but changes nothing; it still reads 0 afterwards.
    EXPECT_TRUE(plat::SetThreadPriority(15));
    EXPECT_EQ(plat::GetThreadPriority(), 0);
}

TEST(PlatProcessor, PerformanceCounter) {
    plat::u64 f = 0;
    EXPECT_TRUE(plat::QueryPerformanceFrequency(&f));
    // Ten million ticks a second make a tick 100 ns, so the 3 ms sleep below is at least 30000
    // ticks.
    EXPECT_EQ(f, 10000000u);
    plat::u64 before = 0, after = 0;
    EXPECT_TRUE(plat::QueryPerformanceCounter(&before));
    plat::Sleep(3);
    plat::Sleep(0);
    EXPECT_TRUE(plat::QueryPerformanceCounter(&after));
    EXPECT_GE(after - before, 30000u);
    // The upper limit is ten seconds, wide enough for a busy machine.
    EXPECT_LT(after - before, 10u * 10000000u);
}

TEST(PlatProcessor, ReplacedProbe) {
    struct Frozen : plat::MachineProbe {
        plat::u64 ReadPerformanceCounter() override { return 77; }
        plat::LocalTime ReadLocalTime() override { return {1999, 12, 31, 23, 59, 58}; }
    } frozen;
    // Setting a probe returns the one it replaces.
    plat::MachineProbe* own = plat::SetMachineProbe(&frozen);
    EXPECT_NE(own, &frozen);
    EXPECT_EQ(&plat::Machine(), &frozen);
    plat::u64 ticks = 0;
    plat::QueryPerformanceCounter(&ticks);
    EXPECT_EQ(ticks, 77u);
    EXPECT_EQ(plat::GetLocalTime().year, 1999);
    // Null brings the machine's own probe back. This must happen before "frozen" goes out of
    // scope, or the layer would keep a pointer to a dead object.
    EXPECT_EQ(plat::SetMachineProbe(nullptr), &frozen);
    EXPECT_GE(plat::GetLocalTime().year, 2024);
}

} // namespace
