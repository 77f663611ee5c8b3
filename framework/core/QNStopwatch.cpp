/*
 * Measures time as the difference between two performance counter readings, multiplied by a factor
 * for the chosen unit. The factors sit in one table shared by all stopwatches and filled during
 * static initialisation. A start tick of 0 doubles as the stopped state, which is why readings
 * check IsRunning before they subtract.
 */
#include "QNStopwatch.h"

#include "platform/PlatTime.h"

#include <cmath>

namespace {

double g_factors[5] = {0, 0, 0, 0, 0};

// Exists for the call it makes. The table above has constant initial values, set before any such
// call runs, so they cannot overwrite the computed factors later.
const bool g_factorsReady = (QNSetupTickConversion(), true);

u64 Now() {
    u64 ticks = 0;
    if (!plat::QueryPerformanceCounter(&ticks)) {
        return 0;
    }
    return ticks;
}

double Factor(u32 unit) {
    return g_factors[unit < 4 ? unit : 4];
}

} // namespace

void QNSetupTickConversion() {
    (void)g_factorsReady;
    u64 f = 0;
    if (!plat::QueryPerformanceFrequency(&f) || f == 0) {
        for (double& factor : g_factors) {
            factor = 0;
        }
        return;
    }
    double frequency = static_cast<double>(f);
    // Each factor is units per tick: at 10000000 ticks per second, one tick is 1e9 / 1e7 = 100
    // nanoseconds or 1000 / 1e7 = 0.0001 milliseconds.
    g_factors[0] = 1e9 / frequency;
    g_factors[1] = 1e6 / frequency;
    g_factors[2] = 1000 / frequency;
    g_factors[3] = 1 / frequency;
    g_factors[4] = (1.0 / 60) / frequency;
}

cQNStopwatch::cQNStopwatch(u32 unit, u32 lapCount)
    : m_unit(unit), m_laps(lapCount, sQNLap{}), m_lapCount(lapCount) {}

void cQNStopwatch::Start() {
    if (!IsRunning()) {
        m_accumulatedTicks = 0;
        m_startTicks = Now();
    }
}

void cQNStopwatch::Accumulate() {
    if (IsRunning()) {
        m_accumulatedTicks += Now() - m_startTicks;
    }
}

void cQNStopwatch::Reset() {
    m_startTicks = 0;
    m_accumulatedTicks = 0;
    for (sQNLap& lap : m_laps) {
        lap = sQNLap{};
    }
}

void cQNStopwatch::Restart() {
    Reset();
    m_startTicks = Now();
}

bool cQNStopwatch::IsRunning() const {
    return m_startTicks != 0;
}

u32 cQNStopwatch::GetElapsed() const {
    if (!IsRunning()) {
        return 0;
    }
    // A double of 2^64 or more has no defined conversion to u64, so fmod brings the value below
    // that before the casts.
    double value = std::trunc(static_cast<double>(Now() - m_startTicks) * Factor(m_unit));
    // The low 32 bits of the truncated count.
    return static_cast<u32>(static_cast<u64>(std::fmod(value, 18446744073709551616.0)));
}

void cQNStopwatch::GetElapsedFloat(float& out) const {
    if (IsRunning()) {
        out = static_cast<float>(static_cast<double>(Now() - m_startTicks) * Factor(m_unit));
    }
}

void cQNStopwatch::SetUnit(u32 unit) {
    m_unit = unit;
}

// Replaces the laps by n zeroed ones, so earlier contents are lost even when the count stays the
// same.
void cQNStopwatch::SetLapCount(u32 n) {
    m_laps.assign(n, sQNLap{});
    m_lapCount = n;
}

void cQNStopwatch::BusyWait(u32 amount) {
    if (Factor(m_unit) == 0) {
        return;
    }
    // A separate stopwatch does the timing, so the caller's start and accumulated ticks stay as
    // they are.
    cQNStopwatch watch(m_unit, 0);
    watch.Start();
    while (watch.GetElapsed() < amount) {
        plat::Sleep(0);
    }
}
