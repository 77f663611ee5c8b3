// The 3-D device's rasteriser (PlatDevice3D), apart from the device's state keeping: what
// one draw call hands it, and the exact integer shading rules it draws with.
#pragma once

#include "PlatTypes.h"

namespace plat::raster {

// A vertex as the device decoded it.
struct Vertex {
    float x, y, z;
    u32 diffuse; // A8R8G8B8
    float uv[2][2];
};

// One level of a bound texture: A8R8G8B8 words.
struct Level {
    const u8* bits = nullptr;
    i32 pitch = 0;
    u32 width = 0;
    u32 height = 0;
};

constexpr u32 kMaxLevels = 32;

// A bound texture: no levels reads opaque white.
struct Texture {
    Level levels[kMaxLevels];
    u32 levelCount = 0;
};

// The device's values of the state enums (PlatDevice3D.h), as the rasteriser takes them.
struct Stage {
    u32 colorOp, colorArg1, colorArg2;
    u32 alphaOp, alphaArg1, alphaArg2;
    u32 texCoordIndex;
    u32 magFilter, minFilter, mipFilter;
    const Texture* texture; // never null
};

struct Pipeline {
    u8* bits;
    i32 pitch;
    i32 width, height;
    bool layout555;
    u8* zBits; // null without a Z-buffer
    i32 zPitch;
    bool blend;
    u32 sourceBlend, destBlend;
    u32 activeStages; // the stages before the first whose colour op is disable
    Stage stages[2];
    u32 coordSets; // coordinate sets in the vertex format
};

void DrawTriangle(const Pipeline& pipeline, const Vertex& a, const Vertex& b, const Vertex& c);
void DrawLine(const Pipeline& pipeline, const Vertex& a, const Vertex& b);

// The 8-bit rules, each rounded once.
inline u32 Mul8(u32 x, u32 a) {
    return (x * a + 127) / 255;
}
inline u32 Lerp8(u32 a, u32 b, u32 f) {
    return (a * f + b * (255 - f) + 127) / 255;
}

} // namespace plat::raster
