// High-resolution stopwatches on the performance counter.
#pragma once

#include "QNTypes.h"

#include <vector>

enum : u32 {
    kQNStopwatchNanoseconds = 0,
    kQNStopwatchMicroseconds = 1,
    kQNStopwatchMilliseconds = 2,
    kQNStopwatchSeconds = 3,
    kQNStopwatchMinutes = 4, // and any other unit
};

// Reads the counter frequency and sets the factors that turn ticks into each unit; a
// static initialiser calls it before the framework runs. A frequency that cannot be
// read leaves every factor 0.
void QNSetupTickConversion();

struct sQNLap {
    u32 words[4];
};

class cQNStopwatch {
public:
    cQNStopwatch(u32 unit, u32 lapCount);

    // Starts from 0 unless it is already running.
    void Start();
    // Adds the ticks since the start to the accumulated ticks; keeps running.
    void Accumulate();
    void Reset();
    void Restart();
    bool IsRunning() const;
    // The time since the start in the unit, truncated, low 32 bits; 0 when not running.
    u32 GetElapsed() const;
    // Leaves out alone when not running.
    void GetElapsedFloat(float& out) const;
    void SetUnit(u32 unit);
    void SetLapCount(u32 n);
    // Spins until amount units have passed, yielding between readings. Returns at once
    // when the counter's frequency is unknown, since no time would ever pass.
    void BusyWait(u32 amount);

    u64 GetAccumulatedTicks() const { return m_accumulatedTicks; }

private:
    u32 m_unit;
    u64 m_startTicks = 0;
    u64 m_accumulatedTicks = 0;
    std::vector<sQNLap> m_laps;
    u32 m_lapCount;
};
