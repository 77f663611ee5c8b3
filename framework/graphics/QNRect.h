// Rectangles and points of the drawing code: signed 32-bit, right and bottom exclusive.
#pragma once

#include "framework/core/QNTypes.h"

struct sQNRect {
    i32 left;
    i32 top;
    i32 right;
    i32 bottom;
};

struct sQNPoint {
    i32 x;
    i32 y;
};
