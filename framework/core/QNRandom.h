// A small linear congruential generator.
#pragma once

#include "QNTypes.h"

class cQNRandom {
public:
    enum : u32 { kSeedFromClock = 0xFFFFFFFF };

    cQNRandom() = default;

    // kSeedFromClock seeds with the millisecond clock.
    void Seed(u32 seed);

    // A number below n for n under 0xFFFFFF; from there on a number of at most n.
    // 0 for n = 0.
    u32 Next(u32 n);

    u32 GetSeed() const { return m_seed; }

private:
    u32 m_state = 0;
    u32 m_seed = 0;
};
