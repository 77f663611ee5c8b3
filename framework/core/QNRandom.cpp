#include "QNRandom.h"

#include "platform/PlatTime.h"

namespace {
constexpr u32 kModuloLimit = 0xFFFFFF;
}

void cQNRandom::Seed(u32 seed) {
    if (seed == kSeedFromClock) {
        seed = plat::TimeGetTime();
    }
    m_state = m_seed = seed;
}

u32 cQNRandom::Next(u32 n) {
    if (n == 0) {
        return 0;
    }
    for (;;) {
        const u64 v = static_cast<u64>(m_state) * 1103515245u + 12345u;
        m_state = static_cast<u32>(v);
        const u32 r = static_cast<u32>(v >> 16);
        if (n < kModuloLimit) {
            return r % n;
        }
        // The state runs through every 32-bit value, state 0 among them (r = 0), so a
        // value of at most n always turns up.
        if (r <= n) {
            return r;
        }
    }
}
