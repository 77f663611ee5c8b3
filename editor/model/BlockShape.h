// The sixteen block shapes: the faces of each shape as corner lists, and for each rotation
// the faces that can face the viewer. The model's visibility and coverage masks read it;
// the renderer draws and hit-tests from it.
//
// Corners: 0 to 3 are the cell's base, 4 to 7 its top, corner c + 4 directly above corner
// c; 0 lies at high x and high y, 1 at low x and high y, 2 at low x and low y, 3 at high x
// and low y.
#pragma once

#include "framework/core/QNTypes.h"

enum : u8 {
    kShapeListEnd = 0xFF, // ends a face list and a rotation list; a triangle's fourth corner
};

// 9 bytes of table data. The kind's low three bits are a compass direction in 45-degree
// steps, its upper bits a slope class (0x00 upright, 0x08 and 0x18 sloped, 0x10 top,
// 0x28 looking down, 0x30 bottom, 0x38 ground tile).
struct sShapeFace {
    u8 kind;
    u8 corners[4];        // the fourth is 0xFF for a triangle
    u8 textureCorners[4]; // 0 to 3; the fourth is 0xFF for a triangle
};

static_assert(sizeof(sShapeFace) == 9, "a face record is 9 bytes");

struct sBlockShape {
    sShapeFace faces[8];    // ends at the first record of kind 0xFF
    u8 rotationFaces[4][6]; // per rotation, up to five face numbers ending at 0xFF
};

// Indexed by a cell's shape number; shape 8 is the ground tile.
extern const sBlockShape g_blockShapes[16];

// The number of faces of a shape (shapes 3 and 6 have seven, shape 8 one).
u32 BlockShapeFaceCount(u32 shape);

// The corner that corner c of a cell of rotation r lies at.
inline u32 BlockRotateCorner(u32 rotation, u32 corner) {
    return corner < 4 ? (corner + rotation) & 3u : 4u + ((corner - 4u + rotation) & 3u);
}
