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

#include "framework/host/QNFrameworkW95.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

namespace modeltest {

// A test display that answers a pixel format of its own: 5 or 7 (its 16-bit surfaces in
// that layout) or another code, such as 10 for a 32-bit display.
class cFormatDisplay : public voxtest::cTestDisplay {
public:
    explicit cFormatDisplay(u32 code);
    sQNPixelFormat* GetPixelFormat(sQNPixelFormat* out) override;

private:
    u32 m_code;
};

// A framework object whose display is such a test display, without a screen.
class cDisplayFramework : public cQNFrameworkW95 {
public:
    cIQNDisplay* GetDisplay() override { return m_display; }
    void SetDisplay(cIQNDisplay* display) { m_display = display; }

private:
    cIQNDisplay* m_display = nullptr;
};

// The pixels of a 16- or 32-bit buffer, row by row, and back.
void SetPixels(cQNBuffer* buffer, const std::vector<u32>& pixels);
std::vector<u32> PixelsOf(cQNBuffer* buffer);

// Each test runs on such a framework (in-process, one at a time); buffers made through
// the fixture are released at the end.
class ModelDisplayTest : public ::testing::Test {
protected:
    void TearDown() override;

    // The framework and buffer system on a new display of that format code.
    void UseDisplay(u32 code);
    cFormatDisplay& Display() { return *m_display; }

    // A buffer of the format code with these pixels (16- or 32-bit values, row by row).
    cQNBuffer* Make(u32 width, u32 height, u32 code, const std::vector<u32>& pixels = {});
    // Keeps a buffer made elsewhere until the end; null stays null.
    cQNBuffer* Keep(cQNBuffer* buffer);

private:
    void Drop();

    std::unique_ptr<cFormatDisplay> m_display;
    std::unique_ptr<cDisplayFramework> m_framework;
    std::vector<cQNBuffer*> m_buffers;
};

} // namespace modeltest
