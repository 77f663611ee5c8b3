// Processor identification and the measurement of the processor clock.
#pragma once

#include "QNTypes.h"

// Bit 15 of the processor type word: the processor is taken for a clone.
constexpr u16 kQNNonIntelFlag = 0x8000;

struct sQNCPUSpeed {
    u32 inCycles;      // processor cycles counted during the measurement
    u32 exTicks;       // its length in microseconds
    u32 rawFrequency;  // MHz, truncated
    u32 normFrequency; // MHz, rounded
};

u16 QNHasCPUID();
// Family in bits 0 to 14 (0 8086, 2 286, 3 386, 4 486, else the CPUID family), bit 15
// the non-Intel flag.
u16 QNGetProcessorType();
// Copies the 12-character vendor as strncpy would; without CPUID "Unknown" and 0.
u16 QNGetProcessorVendor(char* buffer, u32 length);
u16 QNGetProcessorSignature();
u32 QNGetProcessorFeatures();
u64 QNReadTimeStamp();
u16 QNGetCPUFamily();
// Clocks 0 measures on the time-stamp counter where there is one; clocks above 0 name
// the processor's cycles per loop step (at most 150). Any failure answers four zeros.
void QNMeasureCPUSpeed(sQNCPUSpeed& out, i32 clocks);
u32 QNGetCPUSpeed(i32 clocks);
u32 QNGetCPUSpeedRaw(i32 clocks);
u32 QNGetProcessorCount();

// Whether a vendor check or the division test took the processor for a clone; set once,
// never cleared.
bool QNIsNonIntel();

// What the editor asks at start-up.
class cQNCPUInfo {
public:
    u32 GetCPUClass();
    // The clock in MHz; 0 when it cannot be measured.
    u32 GetCPUSpeed();
};
