/*
 * Answers what the processor and the clocks report, mostly through a probe object that can be
 * swapped. On x86 the default probe finds its answers by flipping flag bits, running CPUID,
 * dividing and reading the time stamp; other builds give fixed answers to those checks. Callers
 * reach the probe through Machine(), which loads the atomic pointer that SetMachineProbe
 * exchanges. Thread priority, processor count and the AVX2 check bypass the probe.
 */
#include "PlatProcessor.h"

#include <atomic>
#include <cstring>
#include <ctime>
#include <sched.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define PLAT_X86 1
#endif

namespace plat {

namespace {

#if PLAT_X86
#if defined(__x86_64__)
using Flags = unsigned long long;
Flags ReadFlags() {
    return __readeflags();
}
void WriteFlags(Flags f) {
    __writeeflags(f);
}
#else
using Flags = unsigned int;
Flags ReadFlags() {
    return __readeflags();
}
void WriteFlags(Flags f) {
    __writeeflags(f);
}
#endif

// Flips the bits, reads back what the processor kept, restores the flags; answers the
// bits as they read after the write.
Flags TryFlags(Flags set, Flags clear) {
    Flags saved = ReadFlags();
    WriteFlags((saved | set) & ~clear);
    Flags now = ReadFlags();
    WriteFlags(saved);
    return now;
}

bool BitToggles(Flags bit) {
    Flags saved = ReadFlags();
    // Asks for the opposite of the bit's present state, so a bit that is already set is cleared
    // and a clear one is set. A stuck bit reads the same both times and gives false.
    Flags now = TryFlags(saved & bit ? 0 : bit, saved & bit ? bit : 0);
    return (now & bit) != (saved & bit);
}
#endif

// Constant initialization lets static initializers elsewhere call Machine() before this file's own
// dynamic ones run.
constinit MachineProbe g_machine;
std::atomic<MachineProbe*> g_probe{&g_machine};

} // namespace

bool MachineProbe::HasCpuid() {
#if PLAT_X86
    return BitToggles(0x200000);
#else
    return false;
#endif
}

void MachineProbe::CpuidVendor(char vendor[12]) {
    std::memset(vendor, 0, 12);
#if PLAT_X86
    unsigned a = 0, b = 0, c = 0, d = 0;
    __cpuid(0, a, b, c, d);
    std::memcpy(vendor, &b, 4);
    std::memcpy(vendor + 4, &d, 4);
    std::memcpy(vendor + 8, &c, 4);
#endif
}

void MachineProbe::CpuidLeaf1(u32* eax, u32* edx) {
    unsigned a = 0, b = 0, c = 0, d = 0;
#if PLAT_X86
    __cpuid(1, a, b, c, d);
#endif
    if (eax) {
        *eax = a;
    }
    if (edx) {
        *edx = d;
    }
}

bool MachineProbe::DivisionKeepsZeroFlag() {
#if PLAT_X86
    unsigned char zero = 0;
    unsigned short ax = 0x5555;
    unsigned short dx = 0;
    unsigned short divisor = 2;
    // DX:AX is 0x00005555, so the quotient 0x2AAA fits in AX and the division cannot fault. The
    // early clobber on DX keeps the divisor out of that register, which is zeroed before DIV reads
    // it.
    __asm__ volatile("xorw %%dx, %%dx\n\t"
                     "divw %3\n\t"
                     "setz %2"
                     : "+a"(ax), "=&d"(dx), "=q"(zero)
                     : "r"(divisor)
                     : "cc");
    return zero != 0;
#else
    return false;
#endif
}

bool MachineProbe::FlagsHighBitsStaySet() {
#if PLAT_X86
    return (TryFlags(0, 0xF000) & 0xF000) == 0xF000;
#else
    return false;
#endif
}

bool MachineProbe::FlagsHighBitsStayClear() {
#if PLAT_X86
    return (TryFlags(0xF000, 0) & 0xF000) == 0;
#else
    return false;
#endif
}

bool MachineProbe::AlignmentFlagToggles() {
#if PLAT_X86
    return BitToggles(0x40000);
#else
    return true;
#endif
}

u64 MachineProbe::ReadTimeStamp() {
#if PLAT_X86
    return __rdtsc();
#else
    return 0;
#endif
}

u64 MachineProbe::ReadPerformanceCounter() {
    return ReadMonotonicTicks();
}

u64 MachineProbe::PerformanceFrequency() {
    return kPerformanceFrequency;
}

LocalTime MachineProbe::ReadLocalTime() {
    time_t now = time(nullptr);
    tm parts{};
    localtime_r(&now, &parts);
    // tm counts years from 1900 and months from 0, so 125 and 0 become 2025 and 1.
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                     parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

MachineProbe& Machine() {
    return *g_probe.load(std::memory_order_acquire);
}

MachineProbe* SetMachineProbe(MachineProbe* probe) {
    // The release half publishes the new probe's contents to the acquire load in Machine().
    // Ownership stays with the caller, who must keep the probe alive while it is installed.
    return g_probe.exchange(probe ? probe : &g_machine, std::memory_order_acq_rel);
}

i32 GetThreadPriority() {
    return 0;
}

bool SetThreadPriority(i32) {
    return true;
}

u32 GetProcessorCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query counts as one processor, so the answer is at least 1.
    if (sched_getaffinity(0, sizeof set, &set) != 0) {
        return 1;
    }
    int n = CPU_COUNT(&set);
    return n > 0 ? static_cast<u32>(n) : 1;
}

namespace {

std::atomic<bool> g_allowAvx2{true};

} // namespace

bool UseAvx2() {
    // Detection runs once, while the switch is read on each call and can only turn AVX2 off.
    static const bool has = __builtin_cpu_supports("avx2");
    return has && g_allowAvx2.load(std::memory_order_relaxed);
}

void AllowAvx2ForTesting(bool allow) {
    g_allowAvx2.store(allow, std::memory_order_relaxed);
}

} // namespace plat
