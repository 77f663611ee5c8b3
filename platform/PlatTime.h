// Clocks of the system.
#pragma once

#include "PlatTypes.h"

namespace plat {

// Milliseconds of CLOCK_MONOTONIC as u32; wraps after 49.7 days, so users compare
// by unsigned difference.
u32 TimeGetTime();

// Sleeps at least ms milliseconds, resuming after a signal interrupts it.
void Sleep(u32 ms);

struct LocalTime {
    i32 year;   // e.g. 2026
    i32 month;  // 1-12
    i32 day;    // 1-31
    i32 hour;   // 0-23
    i32 minute; // 0-59
    i32 second; // 0-60
};

// The current local date and time.
LocalTime GetLocalTime();

} // namespace plat
