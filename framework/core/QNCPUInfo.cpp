/*
 * Identifies the processor and measures its clock. Identification uses CPUID where the machine has
 * it and flag and division tests otherwise; both routes can raise one shared non-Intel flag, which
 * nothing here lowers. The measurement asks for type and features first, so that this flag is
 * settled before it chooses between the time-stamp counter and a timed loop of known cycle cost.
 */
#include "QNCPUInfo.h"

#include "platform/PlatProcessor.h"
#include "platform/PlatTime.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Raised by the vendor check and the division test; read when the type word is built and when a
// measuring method is chosen.
std::atomic<bool> g_nonIntel{false};

// Cycles per step of the timing loop, by family (clamped to 11).
const u32 kLoopCycles[12] = {0, 0, 0, 115, 47, 43, 38, 38, 38, 38, 38, 38};

// One run of the loop costs the table's cycles times this: family 5 gives 43 * 4000 = 172000
// cycles.
constexpr u32 kLoopSteps = 4000;
constexpr u32 kTimeStampFeature = 0x10;

// Reads the vendor, notes a clone, then answers CPUID leaf 1.
void CheckedLeaf1(u32* eax, u32* edx) {
    plat::MachineProbe& machine = plat::Machine();
    char vendor[12];
    machine.CpuidVendor(vendor);
    // The vendor carries no terminating zero, so exactly 12 bytes are compared.
    if (std::memcmp(vendor, "GenuineIntel", 12) != 0) {
        g_nonIntel = true;
    }
    machine.CpuidLeaf1(eax, edx);
}

// q rounded to the nearest: up when the remainder exceeds half the divisor. The caller
// checks the divisor.
u64 RoundedQuotient(u64 numerator, u64 divisor) {
    u64 q = numerator / divisor;
    // An exact half rounds down: 7 / 4 leaves 3, more than 2, and gives 2, while 5 / 2 leaves 1,
    // not more than 1, and stays 2.
    return numerator % divisor > divisor / 2 ? q + 1 : q;
}

sQNCPUSpeed Zeros() {
    return sQNCPUSpeed{0, 0, 0, 0};
}

void ExecuteLoopSteps() {
    for (u32 i = 0; i < kLoopSteps; ++i) {
#if defined(__x86_64__) || defined(__i386__)
        u32 index;
        // The only set bit is the highest, so the scan has to cross the whole word; volatile keeps
        // the compiler from dropping a result that nobody uses.
        __asm__ volatile("bsfl %1, %0" : "=r"(index) : "r"(0x80000000u) : "cc");
        (void)index;
#else
        __asm__ volatile("" ::: "memory");
#endif
    }
}

sQNCPUSpeed LoopMethod(u32 cycles) {
    u64 f = 0;
    // f / 10 is a divisor below, so a counter of fewer than 10 ticks per second is refused.
    if (!plat::QueryPerformanceFrequency(&f) || f / 10 == 0) {
        return Zeros();
    }
    u32 best = 0xFFFFFFFF;
    for (int i = 0; i < 10; ++i) {
        u64 t0 = 0;
        u64 t1 = 0;
        plat::QueryPerformanceCounter(&t0);
        ExecuteLoopSteps();
        plat::QueryPerformanceCounter(&t1);
        // The shortest of the ten runs is the one least stretched by interruptions.
        best = std::min(best, static_cast<u32>(t1 - t0));
    }
    // Ticks become microseconds. With f = 10000000 and best = 8600 this is 860000000 / 1000000 =
    // 860; 172000 cycles in 860 microseconds are then 200 MHz, as cycles per microsecond equal
    // MHz.
    u64 us = RoundedQuotient(u64{best} * 100000, f / 10);
    if (us == 0) {
        return Zeros();
    }
    u32 raw = static_cast<u32>(cycles / us);
    u32 norm = cycles % us > us / 2 ? raw + 1 : raw;
    return sQNCPUSpeed{cycles, static_cast<u32>(us), raw, norm};
}

// Samples until the last three frequencies agree, or until 20 are taken, then divides the sums
// over all samples, not just over the three that agreed.
sQNCPUSpeed CounterMethod() {
    plat::MachineProbe& machine = plat::Machine();
    u64 f = 0;
    if (!plat::QueryPerformanceFrequency(&f) || f / 10 == 0) {
        return Zeros();
    }
    const u64 tenth = f / 10;
    u64 totalCycles = 0;
    u64 totalUs = 0;
    u32 frequencies[20];
    int samples = 0;
    for (;;) {
        u64 t0 = 0;
        u64 t1 = 0;
        plat::QueryPerformanceCounter(&t0);
        t1 = t0;
        i32 oldPriority = plat::GetThreadPriority();
        // The priority is raised only if the old one could be read, since it has to be put back
        // after the sample.
        if (oldPriority != plat::kThreadPriorityErrorReturn) {
            plat::SetThreadPriority(15);
        }
        u32 s0 = 0;
        u32 s1 = 0;
        // The start sits right after a counter reading.
        while (t1 - t0 < 50) {
            plat::QueryPerformanceCounter(&t1);
            s0 = static_cast<u32>(machine.ReadTimeStamp());
        }
        // Moves the start to the reading paired with s0, so that ticks and cycles cover the same
        // stretch.
        t0 = t1;
        do {
            plat::QueryPerformanceCounter(&t1);
            s1 = static_cast<u32>(machine.ReadTimeStamp());
        } while (t1 - t0 < 1000);
        if (oldPriority != plat::kThreadPriorityErrorReturn) {
            plat::SetThreadPriority(oldPriority);
        }
        // Unsigned subtraction stays right across one wrap of the low 32 bits: from 0xFFFFFF00 to
        // 0x100 is 0x200.
        u32 cycles = s1 - s0;
        totalCycles += cycles;
        // 64-bit products: a sample stretched by preemption does not wrap.
        u64 numerator = (t1 - t0) * 100000;
        totalUs += numerator / tenth;
        u64 us = RoundedQuotient(numerator, tenth);
        if (us == 0) {
            return Zeros();
        }
        frequencies[samples++] = static_cast<u32>(RoundedQuotient(cycles, us));
        if (samples >= 3) {
            u64 sum =
                u64{frequencies[samples - 1]} + frequencies[samples - 2] + frequencies[samples - 3];
            bool steady = true;
            for (int k = samples - 3; k < samples; ++k) {
                // Three times a sample against the sum tests its distance from the mean without
                // dividing; more than 3 is more than 1 MHz off. 200, 201 and 202 sum to 603 and
                // differ by 3, 0 and 3, which is steady.
                u64 three = u64{frequencies[k]} * 3;
                u64 spread = three > sum ? three - sum : sum - three;
                if (spread > 3) {
                    steady = false;
                }
            }
            if (steady || samples == 20) {
                break;
            }
        }
    }
    if (totalUs == 0) {
        return Zeros();
    }
    // Rounds in two steps, each upward from a digit of 6. 59868 cycles in 300 microseconds are
    // 199.56 MHz: tenths goes from 1995 to 1996, and its last digit 6 then lifts raw 199 to norm
    // 200. 199.50 stays at 199.
    u64 tenths = totalCycles * 10 / totalUs;
    if (totalCycles * 100 / totalUs - tenths * 10 >= 6) {
        ++tenths;
    }
    u64 raw = totalCycles / totalUs;
    u64 norm = tenths - raw * 10 >= 6 ? raw + 1 : raw;
    return sQNCPUSpeed{static_cast<u32>(totalCycles), static_cast<u32>(totalUs),
                       static_cast<u32>(raw), static_cast<u32>(norm)};
}

} // namespace

u16 QNHasCPUID() {
    return plat::Machine().HasCpuid() ? 1 : 0;
}

u16 QNGetCPUFamily() {
    u32 eax = 0;
    CheckedLeaf1(&eax, nullptr);
    // The family lies in bits 8 to 11 of the signature: 0x0665 gives 6.
    return static_cast<u16>((eax >> 8) & 0xF);
}

u16 QNGetProcessorType() {
    u16 family;
    if (QNHasCPUID()) {
        family = QNGetCPUFamily();
    } else {
        plat::MachineProbe& machine = plat::Machine();
        if (machine.DivisionKeepsZeroFlag()) {
            g_nonIntel = true;
        }
        if (machine.FlagsHighBitsStaySet()) {
            family = 0;
        } else if (machine.FlagsHighBitsStayClear()) {
            family = 2;
        } else if (!machine.AlignmentFlagToggles()) {
            // The alignment flag lies in the upper half of the 32-bit flags, so the 8086 and the
            // 286 have to be ruled out before this test.
            family = 3;
        } else {
            family = 4;
        }
    }
    // Read last, because the calls above may only now have raised the flag.
    return g_nonIntel ? static_cast<u16>(family | kQNNonIntelFlag) : family;
}

u16 QNGetProcessorVendor(char* buffer, u32 length) {
    char vendor[12];
    u16 answer = 1;
    const char* text = vendor;
    u32 textLength = 12;
    if (QNHasCPUID()) {
        plat::Machine().CpuidVendor(vendor);
    } else {
        text = "Unknown";
        textLength = 7;
        answer = 0;
    }
    // A length of 12 or less leaves a 12-character vendor without a terminating zero; a caller who
    // wants a string needs room for 13.
    if (buffer) {
        // As strncpy: at most length characters, zeros after a shorter text.
        for (u32 i = 0; i < length; ++i) {
            buffer[i] = i < textLength ? text[i] : '\0';
        }
    }
    return answer;
}

u16 QNGetProcessorSignature() {
    if (!QNHasCPUID()) {
        // Puts the family where a CPUID signature has it, so 4 becomes 0x0400; the mask drops the
        // non-Intel bit.
        return static_cast<u16>((QNGetProcessorType() & 0xFF) << 8);
    }
    u32 eax = 0;
    CheckedLeaf1(&eax, nullptr);
    return static_cast<u16>(eax & 0xFFFF);
}

u32 QNGetProcessorFeatures() {
    if (!QNHasCPUID()) {
        return 0;
    }
    u32 edx = 0;
    CheckedLeaf1(nullptr, &edx);
    return edx;
}

u64 QNReadTimeStamp() {
    if (!(QNGetProcessorFeatures() & kTimeStampFeature)) {
        return 0;
    }
    return plat::Machine().ReadTimeStamp();
}

bool QNIsNonIntel() {
    return g_nonIntel;
}

void QNMeasureCPUSpeed(sQNCPUSpeed& out, i32 clocks) {
    u16 type = QNGetProcessorType();
    u32 features = QNGetProcessorFeatures();
    u32 family = std::min<u32>(type & ~kQNNonIntelFlag & 0xFFFF, 11);
    out = Zeros();
    if (g_nonIntel) {
        // The caller's count is dropped for a clone: -1 selects the table's cycles and, not being
        // 0, also rules out the counter method.
        clocks = -1;
    }
    bool manual = false;
    u32 cycles;
    if (clocks <= 0) {
        cycles = kLoopCycles[family] * kLoopSteps;
    } else {
        clocks = std::min(clocks, 150);
        cycles = static_cast<u32>(clocks) * kLoopSteps;
        manual = true;
    }
    if ((features & kTimeStampFeature) && !manual) {
        // The other way, reading the real-time clock's ports, is not open to a program
        // here: a clone with a time-stamp counter answers zeros.
        if (clocks == 0) {
            out = CounterMethod();
        }
        return;
    }
    if (!g_nonIntel && family < 3) {
        return;
    }
    out = LoopMethod(cycles);
}

u32 QNGetCPUSpeed(i32 clocks) {
    sQNCPUSpeed speed;
    QNMeasureCPUSpeed(speed, clocks);
    return speed.normFrequency;
}

u32 QNGetCPUSpeedRaw(i32 clocks) {
    sQNCPUSpeed speed;
    QNMeasureCPUSpeed(speed, clocks);
    return speed.rawFrequency;
}

u32 QNGetProcessorCount() {
    return plat::GetProcessorCount();
}

u32 cQNCPUInfo::GetCPUClass() {
    u32 family = QNGetProcessorType() & ~kQNNonIntelFlag & 0xFFFF;
    if (family == 6) {
        // Takes the low three bits of the model: signature 0x0665 gives 6 and so class 9.
        switch ((QNGetProcessorSignature() >> 4) & 7) {
        case 0:
        case 1:
            return 6;
        case 2:
        case 3:
            return 7;
        case 4:
        case 5:
            return 8;
        case 6:
            return 9;
        default:
            return 6;
        }
    }
    if (family >= 7) {
        // Starts at 10 for family 7, past the classes 6 to 9 that family 6 is spread over.
        return family + 3;
    }
    return family;
}

u32 cQNCPUInfo::GetCPUSpeed() {
    return QNGetCPUSpeed(0);
}
