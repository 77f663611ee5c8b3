/*
 * Treats a box as three independent half-open ranges and runs the same one-axis helper on x, y and
 * z.
 */
#include "BlockBox.h"

#include <algorithm>

namespace {

// In 64 bits: a start near the top of i32 plus its extent must not wrap.
bool Inside(i32 value, i32 start, i32 extent) {
    // Start 5 with extent 3 holds 5, 6 and 7 but not 8; an extent of 0 or less holds nothing.
    return value >= start && static_cast<i64>(value) < static_cast<i64>(start) + extent;
}

void Clamp(i32& value, i32 start, i32 extent) {
    if (value < start) {
        value = start;
    } else if (extent >= 1 && static_cast<i64>(value) >= static_cast<i64>(start) + extent) {
        value = static_cast<i32>(static_cast<i64>(start) + extent - 1);
    }
}

bool Overlap(i32 aStart, i32 aExtent, i32 bStart, i32 bExtent, i32* start, i32* extent) {
    const i64 from = std::max<i64>(aStart, bStart);
    const i64 to =
        std::min<i64>(static_cast<i64>(aStart) + aExtent, static_cast<i64>(bStart) + bExtent);
    // Ranges that merely touch do not overlap: 0 to 3 and a start of 4 give from = to = 4. Starts
    // 0 and 2 with extents 4 and 5 give start 2, extent 2.
    if (to <= from) {
        return false;
    }
    *start = static_cast<i32>(from);
    *extent = static_cast<i32>(to - from);
    return true;
}

} // namespace

bool BlockBoxContains(const sBlockPos& pos, const sBlockBox& box) {
    return Inside(pos.x, box.x, box.w) && Inside(pos.y, box.y, box.h) &&
           Inside(pos.z, box.z, box.d);
}

void ClampToBlockBox(sBlockPos& pos, const sBlockBox& box) {
    Clamp(pos.x, box.x, box.w);
    Clamp(pos.y, box.y, box.h);
    Clamp(pos.z, box.z, box.d);
}

bool IntersectBlockBoxes(const sBlockBox& a, const sBlockBox& b, sBlockBox* out) {
    // Built aside because a later axis may still fail; out is written last, so it may be the same
    // object as a or b.
    sBlockBox part;
    if (!Overlap(a.x, a.w, b.x, b.w, &part.x, &part.w) ||
        !Overlap(a.y, a.h, b.y, b.h, &part.y, &part.h) ||
        !Overlap(a.z, a.d, b.z, b.d, &part.z, &part.d)) {
        *out = sBlockBox{};
        return false;
    }
    *out = part;
    return true;
}
