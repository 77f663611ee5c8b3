// What the files of cQNBuffer's implementation share: rect tests, clipping and the walk
// over the rows of locked pixel memory.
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

// The rows of a buffer's locked pixel memory, pitch bytes apart.
template <class Pixel> struct sRows {
    u8* bits = nullptr;
    i64 pitch = 0;

    Pixel* operator[](i64 y) const { return reinterpret_cast<Pixel*>(bits + y * pitch); }

    // fn(Pixel* first, i64 count, i64 y) for each row of rect, which lies inside.
    template <class F> void ForEachRow(const sQNRect& rect, F fn) const {
        const i64 width = static_cast<i64>(rect.right) - rect.left;
        for (i64 y = rect.top; y < rect.bottom; ++y) {
            fn((*this)[y] + rect.left, width, y);
        }
    }
};

using sRows16 = sRows<u16>;

// The open memory of a 16-bit buffer; false when it is not 16-bit or holds no access lock.
inline bool Rows16Of(cQNBuffer* buffer, sRows16* out) {
    if (buffer->GetBitsPerPixel() != 16) {
        return false;
    }
    u8* bits = buffer->GetBits();
    if (!bits) {
        return false;
    }
    *out = {bits, static_cast<i64>(buffer->GetPitch())};
    return true;
}

} // namespace buffer_internal
