/*
 * Tick turns the source's reading into frame time through an offset that absorbs whatever a long
 * stall adds beyond the maximum step.
 */
#include "FrameClock.h"

#include "platform/PlatTime.h"

cFrameClock::cFrameClock() : m_source(plat::TimeGetTime) {}

void cFrameClock::Init() {
    m_time = 0;
    m_step = 0;
    m_raw = 0;
    m_frames = 0;
    m_offset = 0;
    m_maximumStep = 2000;
}

u32 cFrameClock::Tick() {
    const u32 raw = m_source();
    const u32 candidate = m_offset + raw;
    m_raw = raw;
    // Unsigned differences: a system clock that wraps gives the true step.
    m_step = candidate - m_time;
    if (m_step > m_maximumStep) {
        m_step = m_maximumStep;
        m_time += m_maximumStep;
        // With time 1000, offset 0 and raw 9000, time becomes 3000 and the offset 3000 - 9000
        // modulo 2^32; raw 9016 then gives 3016.
        m_offset = m_time - raw;
    } else {
        m_time = candidate;
    }
    ++m_frames;
    return raw;
}

void cFrameClock::SetTimeSource(FrameTimeSource source) {
    m_source = source ? source : plat::TimeGetTime;
}

cFrameClock& GetFrameClock() {
    static cFrameClock clock;
    return clock;
}
