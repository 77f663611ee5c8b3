// Multimedia timers: one timer thread runs every procedure, one at a time.
#pragma once

#include "PlatTypes.h"

namespace plat {

// Receives the timer's id and the user value given to SetTimer.
using TimerProc = void (*)(u32 id, Word user);

constexpr u32 kMaxTimerDelay = 1000000;

// Starts a timer whose procedure runs delay ms from now (periodic: every delay ms, event n
// due at start + n x delay; events missed by an overrun are dropped). Answers its id,
// never 0 and never reused; 0 when refused (no procedure, a delay of 0 or above
// kMaxTimerDelay). The resolution is accepted and ignored.
u32 SetTimer(u32 delay, u32 resolution, TimerProc proc, Word user, bool periodic);

// After it returns no procedure of the timer starts. From any thread but the timer thread
// it waits for the procedure if that is running; on the timer thread it never waits.
// A spent or unknown id is harmless.
void KillTimer(u32 id);

// True on the thread that runs the timer procedures.
bool IsTimerThread();

// The timer thread always keeps its times to the millisecond: raising the system's timer
// resolution for a period has nothing to do, and succeeds.
inline bool BeginTimerPeriod(u32) {
    return true;
}
inline bool EndTimerPeriod(u32) {
    return true;
}

} // namespace plat
