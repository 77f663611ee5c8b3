// The editor's frame clock: milliseconds that follow the system's clock but advance by at
// most two seconds a frame, so that a stall does not make animations jump.
#pragma once

#include "framework/core/QNTypes.h"

// Where the clock reads the system's time; tests give scripted times.
using FrameTimeSource = u32 (*)();

class cFrameClock {
public:
    cFrameClock();

    // Every field 0 except the maximum step.
    void Init();
    // Advances by the system time passed since the last tick, at most the maximum step;
    // answers the system time it read.
    u32 Tick();

    u32 GetTime() const { return m_time; }
    u32 GetStep() const { return m_step; }
    u32 GetRaw() const { return m_raw; }
    u32 GetFrames() const { return m_frames; }
    u32 GetOffset() const { return m_offset; }
    u32 GetMaximumStep() const { return m_maximumStep; }

    void SetTimeSource(FrameTimeSource source);

private:
    u32 m_time = 0;
    u32 m_step = 0;
    u32 m_raw = 0;
    u32 m_frames = 0;
    u32 m_offset = 0; // time - raw, so the clock stays behind after a clamped step
    u32 m_maximumStep = 2000;
    FrameTimeSource m_source;
};

// The program's one clock.
cFrameClock& GetFrameClock();
