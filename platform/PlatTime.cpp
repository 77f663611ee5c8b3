/*
 * Answers the layer's time questions from two sources. The millisecond clock and the raw 100 ns
 * ticks read CLOCK_MONOTONIC directly, while the local time and the performance counter go through
 * Machine(), so a replaced probe changes only those. The zone queries make sure tzset has run
 * before they read the C library's variables.
 */
#include "PlatTime.h"

#include "PlatProcessor.h"

#include <cerrno>
#include <ctime>
#include <sched.h>

namespace plat {

namespace {

// The zone is read once, before the framework runs.
const bool g_timeZoneRead = (tzset(), true);

// The function's own static covers a caller that runs during static initialisation, before
// g_timeZoneRead has been set.
void EnsureTimeZone() {
    static const bool read = (tzset(), true);
    (void)read;
    (void)g_timeZoneRead;
}

} // namespace

u32 TimeGetTime() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Computed in 64 bits and cut only on return, so the result wraps cleanly at 2^32.
    u64 ms = static_cast<u64>(now.tv_sec) * 1000u + static_cast<u64>(now.tv_nsec) / 1000000u;
    return static_cast<u32>(ms);
}

void Sleep(u32 ms) {
    if (ms == 0) {
        sched_yield();
        return;
    }
    timespec left;
    left.tv_sec = ms / 1000;
    left.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
    // nanosleep writes the time still to go back into left, so an interrupted sleep resumes with
    // the remainder instead of starting over.
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

LocalTime GetLocalTime() {
    return Machine().ReadLocalTime();
}

i32 GetTimeZoneOffset() {
    EnsureTimeZone();
    return static_cast<i32>(timezone);
}

bool HasDaylightSaving() {
    EnsureTimeZone();
    return daylight != 0;
}

bool QueryPerformanceFrequency(u64* out) {
    u64 f = Machine().PerformanceFrequency();
    if (out) {
        *out = f;
    }
    return f != 0;
}

bool QueryPerformanceCounter(u64* out) {
    if (out) {
        *out = Machine().ReadPerformanceCounter();
    }
    return true;
}

u64 ReadMonotonicTicks() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<u64>(now.tv_sec) * kPerformanceFrequency +
           static_cast<u64>(now.tv_nsec) / 100u;
}

} // namespace plat
