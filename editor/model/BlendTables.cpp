#include "BlendTables.h"

#include "framework/resources/QNSpanImage.h"

bool BuildBlendTables(const sQNPixelFormat& format) {
    if (format.code != 5 && format.code != 7) {
        return false;
    }
    // Entry (s, d, t) is d moved toward s by t / 32.
    QNMixTable& mix = QNGetMixTable();
    for (u32 s = 0; s < 32; ++s) {
        for (u32 d = 0; d < 32; ++d) {
            for (u32 t = 0; t < 32; ++t) {
                mix[s][d][t] = static_cast<u8>((s * t + d * (32 - t)) / 32);
            }
        }
    }
    return true;
}
