#include "FloatRamp.h"

#include <cmath>

void cFloatRamp::Init(float target) {
    m_target = target;
    m_end = 0;
    m_rate = 1.0f;
    m_signedRate = 1.0f;
}

void cFloatRamp::Setup(float from, float target, float rate, u32 start) {
    m_signedRate = rate;
    m_target = target;
    m_rate = std::fabs(rate);
    Start(from, static_cast<i32>(start));
}

u32 cFloatRamp::Start(float from, i32 start) {
    const float distance = m_target - from;
    m_signedRate = distance > 0.0f ? m_rate : -m_rate;
    // A rate of 0 (or a value that is no number) ends at the start.
    const float quotient = m_signedRate != 0.0f ? distance / m_signedRate : 0.0f;
    double end = std::trunc(static_cast<double>(quotient) + static_cast<double>(start));
    if (std::isnan(end)) {
        end = static_cast<double>(start);
    }
    // Beyond 32 bits the end saturates; a start below 0 keeps its 32-bit pattern.
    end = std::fmin(std::fmax(end, -2147483648.0), 4294967295.0);
    m_end = static_cast<u32>(static_cast<i64>(end));
    return m_end;
}

float cFloatRamp::ValueAt(u32 time) const {
    if (time >= m_end) {
        return m_target;
    }
    return m_target - static_cast<float>(m_end - time) * m_signedRate;
}
