// Cell positions and boxes of cells, shared by the model, its files, the renderer and the
// editor's views.
#pragma once

#include "framework/core/QNTypes.h"

struct sBlockPos {
    i32 x = 0;
    i32 y = 0;
    i32 z = 0;
};

// Covers x to x + w - 1, y to y + h - 1 and z to z + d - 1.
struct sBlockBox {
    i32 x = 0;
    i32 y = 0;
    i32 z = 0;
    i32 w = 0;
    i32 h = 0;
    i32 d = 0;
};

bool BlockBoxContains(const sBlockPos& pos, const sBlockBox& box);

// Raises a coordinate below the box's start to it and lowers one at or past its end to the
// last cell; an axis of extent 0 or less keeps a large coordinate as it is.
void ClampToBlockBox(sBlockPos& pos, const sBlockBox& box);

// The part of a that lies inside b; false when they do not overlap (out is then empty).
bool IntersectBlockBoxes(const sBlockBox& a, const sBlockBox& b, sBlockBox* out);
