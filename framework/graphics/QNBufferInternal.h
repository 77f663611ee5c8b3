// What the files of cQNBuffer's implementation share: rect tests and clipping.
#pragma once

#include "QNBuffer.h"

#include <algorithm>

namespace buffer_internal {

inline bool HasAccess(u32 flags) {
    return (flags & kLockAccessMask) != 0;
}

inline bool IsEmpty(const sQNRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// rect is not empty and lies inside {0, 0, width, height}.
inline bool IsInside(const sQNRect& r, const sQNRect& bounds) {
    return !IsEmpty(r) && r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

inline sQNRect Intersect(const sQNRect& a, const sQNRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Coordinates that left the 32-bit range wrap and are refused further on.
inline i32 Wrap(i64 v) {
    return static_cast<i32>(v);
}

// A float product that is turned back into a coordinate; kept representable.
i32 ToCoordinate(float v);

// Clips dst to target's bounds and to clip, moving src along.
bool ClipRectsTo(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip);

// The stretched form: dst alone is clipped, src is recomputed from the scale. rounded
// moves src's left and top by rounded products (else truncated); mirrorFlags reflect the
// clipped source within the source rect.
bool ClipStretch(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                 bool rounded, u32 mirrorFlags, float* scaleX, float* scaleY);

} // namespace buffer_internal
