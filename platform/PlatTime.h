// Clocks of the system.
#pragma once

#include "PlatTypes.h"

namespace plat {

// Milliseconds of CLOCK_MONOTONIC as u32; wraps after 49.7 days, so users compare
// by unsigned difference.
u32 TimeGetTime();

// Sleeps at least ms milliseconds, resuming after a signal interrupts it. Sleep(0)
// gives up the rest of the time slice.
void Sleep(u32 ms);

struct LocalTime {
    i32 year;   // e.g. 2026
    i32 month;  // 1-12
    i32 day;    // 1-31
    i32 hour;   // 0-23
    i32 minute; // 0-59
    i32 second; // 0-60
};

// The current local date and time, read through the machine probe (PlatProcessor.h).
LocalTime GetLocalTime();

// The time zone as the C library read it from TZ at start: the offset of standard time
// in seconds west of UTC, and whether the zone has daylight-saving rules.
i32 GetTimeZoneOffset();
bool HasDaylightSaving();

// The performance counter: 10,000,000 ticks a second, CLOCK_MONOTONIC in 100 ns ticks,
// read through the machine probe. Neither read fails on this system.
constexpr u64 kPerformanceFrequency = 10000000;
bool QueryPerformanceFrequency(u64* out);
bool QueryPerformanceCounter(u64* out);

// CLOCK_MONOTONIC in 100 ns ticks, not replaceable.
u64 ReadMonotonicTicks();

} // namespace plat
