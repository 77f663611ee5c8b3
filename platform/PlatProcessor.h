// The processor's identity, its time-stamp counter, thread priority and the number of
// processors.
#pragma once

#include "PlatTime.h"
#include "PlatTypes.h"

namespace plat {

// What the processor and the clocks answer. The base class asks the machine; tests
// derive from it and replace what they script, so every branch of the identification
// and of the clock measurement runs on any machine. No operation executes a privileged
// instruction.
class MachineProbe {
public:
    virtual ~MachineProbe() = default;

    // Bit 21 (ID) of EFLAGS can be toggled: the CPUID instruction exists.
    virtual bool HasCpuid();
    // CPUID leaf 0: the 12 characters of the vendor (EBX, EDX, ECX), not terminated.
    virtual void CpuidVendor(char vendor[12]);
    // CPUID leaf 1: EAX (signature) and EDX (features).
    virtual void CpuidLeaf1(u32* eax, u32* edx);
    // 0x5555 divided by 2 (16-bit DIV after DX was cleared, which sets ZF) leaves ZF set.
    virtual bool DivisionKeepsZeroFlag();
    // FLAGS bits 12 to 15 stay set when cleared (an 8086).
    virtual bool FlagsHighBitsStaySet();
    // FLAGS bits 12 to 15 stay clear when set (a 286).
    virtual bool FlagsHighBitsStayClear();
    // Bit 18 (AC) of EFLAGS can be toggled (a 486 or later).
    virtual bool AlignmentFlagToggles();
    // The time-stamp counter (RDTSC).
    virtual u64 ReadTimeStamp();
    // The performance counter and its ticks per second.
    virtual u64 ReadPerformanceCounter();
    virtual u64 PerformanceFrequency();
    // The local date and time (time, localtime_r).
    virtual LocalTime ReadLocalTime();
};

// The probe in use: the machine's own unless a test replaced it.
MachineProbe& Machine();
// Replaces the probe (null restores the machine's own) and answers the previous one.
MachineProbe* SetMachineProbe(MachineProbe* probe);

// The calling thread's priority: always 0 (normal). Setting answers true and changes
// nothing, since raising a priority needs rights on this system.
constexpr i32 kThreadPriorityErrorReturn = 0x7FFFFFFF;
i32 GetThreadPriority();
bool SetThreadPriority(i32 priority);

// The number of processors this process may run on.
u32 GetProcessorCount();

// Whether vector code may use AVX2: the processor has it and no test or benchmark said
// otherwise. SSE2 is always there on x86-64.
bool UseAvx2();
// Tests and benchmarks only: false keeps vector code to SSE2, true lets it use AVX2 again.
void AllowAvx2ForTesting(bool allow);

} // namespace plat
