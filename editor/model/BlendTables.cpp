/*
 * Works out in advance each mix of two 5-bit channel values and each shaded channel value, so that
 * pixel code can look them up.
 */
#include "BlendTables.h"

#include "framework/resources/QNSpanImage.h"

#include <algorithm>
#include <cmath>

// Levels 15 and 16 both leave a channel unchanged; level 8 halves it and level 24 doubles it.
const float kBlendLevelFactors[32] = {
    0.25f,  0.282f, 0.313f, 0.344f,  0.375f, 0.406f, 0.438f, 0.469f, 0.5f,   0.563f, 0.625f,
    0.688f, 0.75f,  0.875f, 0.9375f, 1.0f,   1.0f,   1.125f, 1.25f,  1.375f, 1.5f,   1.625f,
    1.75f,  1.87f,  2.0f,   2.25f,   2.5f,   2.75f,  3.0f,   3.33f,  3.67f,  4.0f};

bool BuildBlendTables(const sQNPixelFormat& format) {
    if (format.code != 5 && format.code != 7) {
        return false;
    }
    QNMixTable& mix = QNGetMixTable();
    for (i32 a = 0; a < 32; ++a) {
        for (i32 b = 0; b < 32; ++b) {
            // With a = 31 and b = 0, t = 16 gives 496 / 32 = 15. As t ends at 31, the mix stops at
            // 30, short of a.
            for (i32 t = 0; t < 32; ++t) {
                // b moved toward a by t / 32; never negative, so the division floors.
                mix[a][b][t] = static_cast<u8>(std::min(31, (32 * b + t * (a - b)) / 32));
            }
        }
    }
    QNLevelTable& level = QNGetLevelTable();
    for (i32 c = 0; c < 32; ++c) {
        for (i32 l = 0; l < 32; ++l) {
            // Rounded down, then capped at 31: c = 5 at level 8 gives 2, c = 20 at level 24 gives
            // 40 and is stored as 31.
            const float shaded = std::floor(static_cast<float>(c) * kBlendLevelFactors[l]);
            level[c][l] = static_cast<u8>(std::min(31.0f, shaded));
        }
    }
    return true;
}
