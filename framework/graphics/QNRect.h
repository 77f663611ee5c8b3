// Rectangles and points of the drawing code: signed 32-bit, right and bottom exclusive.
#pragma once

#include "framework/core/QNTypes.h"

struct sQNRect {
    i32 left;
    i32 top;
    i32 right;
    i32 bottom;

    i32 Width() const { return right - left; }
    i32 Height() const { return bottom - top; }
    // The smallest rect holding both; true unless it is empty in either direction.
    static bool Union(sQNRect* out, const sQNRect& a, const sQNRect& b) {
        *out = {a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
        return out->left != out->right && out->top != out->bottom;
    }
};

struct sQNPoint {
    i32 x;
    i32 y;
};

// The rect with the point added to both corners.
inline sQNRect QNOffsetRect(const sQNRect& rect, const sQNPoint& by) {
    return {rect.left + by.x, rect.top + by.y, rect.right + by.x, rect.bottom + by.y};
}

// The rect of the same size with its top-left corner at the point.
inline sQNRect QNMoveRectTo(const sQNRect& rect, const sQNPoint& to) {
    return {to.x, to.y, to.x + rect.Width(), to.y + rect.Height()};
}
