// A float that moves linearly to a target over the frame clock's milliseconds.
#pragma once

#include "framework/core/QNTypes.h"

class cFloatRamp {
public:
    // The target, ending at 0, both rates 1.
    void Init(float target);
    // The rate's magnitude (units a millisecond) and the target, then Start.
    void Setup(float from, float target, float rate, u32 start);
    // Sets the rate's sign toward the target and answers the end time: start plus the
    // distance over the rate, truncated toward zero. A rate of 0 ends at the start; an end
    // beyond 32 bits saturates.
    u32 Start(float from, i32 start);
    // The target from the end time on (unsigned comparison), else on the line to it.
    float ValueAt(u32 time) const;

    float GetTarget() const { return m_target; }
    float GetRate() const { return m_rate; }
    float GetSignedRate() const { return m_signedRate; }
    u32 GetEnd() const { return m_end; }

private:
    float m_target = 0.0f;
    float m_rate = 1.0f;
    float m_signedRate = 1.0f;
    u32 m_end = 0;
};
