// What the model's tests share: buildings held by a reference, cell templates, an
// independent check of every visible-face mask and of the pool's structure, and
// snapshots of the grid.
#pragma once

#include "editor/model/Building.h"

#include <memory>
#include <string>
#include <vector>

namespace modeltest {

struct BuildingRelease {
    void operator()(cBuilding* building) const { building->Release(); }
};
using BuildingRef = std::unique_ptr<cBuilding, BuildingRelease>;

// A new building with one reference held by the result.
BuildingRef MakeBuilding(u32 N, u32 H);

// A template of the shape and rotation at height z.
sBlockCell Block(u32 shape, u32 rotation, i32 z);
inline sBlockCell Cube(i32 z) {
    return Block(0, 0, z);
}

// Face coverage worked out in world coordinates: each face is the set of lattice points
// of its rotated corners, hidden when a face of a neighbour holds all of them.
class cCoverage {
public:
    explicit cCoverage(const cBuilding& building);
    // The index of the cell at a position, read from the chains.
    u32 At(i32 x, i32 y, i32 z) const;
    // Bit i: face i of the cell at pos is covered by a neighbour's face.
    u32 Covered(const sBlockPos& pos) const;
    // Bit i: face i lies on the cell's base side.
    static u32 BaseFaces(const sBlockCell& cell);
    static u32 AllFaces(const sBlockCell& cell);

private:
    const cBuilding& m_building;
    std::vector<u32> m_cells; // [x][y][z]
};

// Empty when every cell's mask is right: covered faces hidden, the others visible, but
// a face on the base side may stay hidden without cover.
std::string CheckFaces(const cBuilding& building);

// Empty when chains run strictly upward, every cell lies in exactly one of a chain, the
// layer or the free list, the count is right and the free list ends at the last cell.
std::string CheckStructure(const cBuilding& building);

// The grid as the model record sees it.
struct Snapshot {
    struct Cell {
        i32 x, y;
        u32 index;
        sBlockCell bytes;
    };
    std::vector<u32> heads;
    std::vector<Cell> cells; // in column order
    u32 count = 0;
    u32 freeHead = 0;
    u8 rotation = 0;
};

// Base-side faces without cover are taken out of the masks, since they may or may not
// be hidden.
Snapshot TakeSnapshot(const cBuilding& building);
// Empty when equal; without indices, heads, indices, next bits and the free-list head are
// left out (the grid went through a compaction).
std::string CompareSnapshots(const Snapshot& expected, const Snapshot& actual, bool indices);

} // namespace modeltest
