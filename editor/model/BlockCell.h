// One block cell of a building: 32 bytes, stored in files exactly as it lies in memory.
#pragma once

#include "framework/core/QNTypes.h"

#include <type_traits>

enum : u32 {
    kBlockPoolSize = 0x20000, // cells in a building's pool; cell 0 is never used
    kBlockFreeZ = 511,        // the z of a free cell
    kBlockShapeCount = 16,
    kBlockGroundShape = 8,
    kBlockPaintedFaces = 6, // a seventh face takes part in visibility but has no paint
};

// The paint of one face: slot indices into the building's texture slot table (0: none)
// and the renderer's parameter bytes, which the model only copies.
struct sFacePaint {
    u8 texture = 0;
    u8 textureParam = 0;
    u8 decal = 0;
    u8 decalParam = 0;

    bool operator==(const sFacePaint&) const = default;
};

// Link word: bits 0-16 the next cell of the column (in a free cell the next free cell),
// bits 17-25 z (511: free), bits 26-29 the shape, bits 30-31 the rotation.
struct sBlockCell {
    u32 link;
    u32 visible; // bit i: face i can be seen; 0x100 marks a cell to be removed
    sFacePaint paint[kBlockPaintedFaces];

    // The template: all 0 but the visible mask 255 and z 511.
    sBlockCell() { Clear(); }
    void Clear() {
        link = kBlockFreeZ << 17;
        visible = 255;
        for (sFacePaint& face : paint) {
            face = sFacePaint{};
        }
    }

    u32 GetNext() const { return link & 0x1FFFFu; }
    void SetNext(u32 next) { link = (link & ~0x1FFFFu) | (next & 0x1FFFFu); }
    u32 GetZ() const { return (link >> 17) & 0x1FFu; }
    void SetZ(u32 z) { link = (link & ~(0x1FFu << 17)) | ((z & 0x1FFu) << 17); }
    u32 GetShape() const { return (link >> 26) & 0xFu; }
    void SetShape(u32 shape) { link = (link & ~(0xFu << 26)) | ((shape & 0xFu) << 26); }
    u32 GetRotation() const { return link >> 30; }
    void SetRotation(u32 rotation) { link = (link & 0x3FFFFFFFu) | ((rotation & 3u) << 30); }
    bool IsFree() const { return GetZ() == kBlockFreeZ; }

    // All 32 bytes, link word and visible mask included.
    bool operator==(const sBlockCell&) const = default;
};

static_assert(sizeof(sBlockCell) == 32, "a cell is stored as its 32 bytes");
static_assert(std::is_trivially_copyable_v<sBlockCell>, "the pool is written as one block");
