/*
 * Builds buildings and cell templates for the tests and judges a building by results worked out
 * apart from it. Face cover comes from corner points: each turned face becomes a 64-bit set, kept
 * in a table made once, and cCoverage finds the neighbours through a grid filled from the column
 * chains. CheckFaces and TakeSnapshot each build a cCoverage for the building as it stands, while
 * CheckStructure follows the links of the pool itself. The second half gives tests an in-process
 * display, framework and buffer system, set up in that order by UseDisplay and taken down in
 * reverse, buffers first.
 */
#include "ModelSupport.h"

#include "editor/model/BlockShape.h"

#include <cstring>
#include <sstream>

namespace modeltest {

namespace {

// A corner's place in the cube: 0 at high x and high y, then round by low x, low y and
// high x; 4 to 7 above 0 to 3.
constexpr i32 kCornerX[8] = {1, 0, 0, 1, 1, 0, 0, 1};
constexpr i32 kCornerY[8] = {1, 1, 0, 0, 1, 1, 0, 0};
constexpr i32 kCornerZ[8] = {0, 0, 0, 0, 1, 1, 1, 1};

// Each ring of four turns within itself, so a lower corner stays below and an upper one above.
// Corner 3 at rotation 2 becomes (3 + 2) % 4 = 1; corner 7 at rotation 1 becomes 4 + (3 + 1) % 4 =
// 4.
u32 Turned(u32 rotation, u32 corner) {
    return corner < 4 ? (corner + rotation) % 4 : 4 + (corner - 4 + rotation) % 4;
}

// The faces of a shape end at the first kind of 0xFF, or after 8 when there is no such mark.
u32 FaceCount(u32 shape) {
    u32 count = 0;
    while (count < 8 && g_blockShapes[shape].faces[count].kind != 0xFF) {
        ++count;
    }
    return count;
}

// Points in a 4 x 4 x 4 lattice around a cell (coordinates -1 to 2 on each axis), for
// the cell itself at offset (0, 0, 0) or a neighbour at its offset.
u64 PointsOf(u32 shape, u32 rotation, u32 face, i32 ox, i32 oy, i32 oz) {
    u64 points = 0;
    for (u8 corner : g_blockShapes[shape].faces[face].corners) {
        // A face with fewer than four corners ends its list with 0xFF, so a triangle sets three
        // bits and a quad four.
        if (corner == 0xFF) {
            break;
        }
        const u32 k = Turned(rotation, corner);
        // The added 1 moves coordinates -1 to 2 onto 0 to 3, so that every point has a bit of its
        // own. Corner 0 of the cell itself lands on (2, 2, 1), bit 2 + 8 + 16 = 26. Corner 1 of
        // the neighbour at offset (1, 0, 0) gives the same bit, and this is how touching faces are
        // recognised.
        const i32 x = ox + kCornerX[k] + 1;
        const i32 y = oy + kCornerY[k] + 1;
        const i32 z = oz + kCornerZ[k] + 1;
        points |= u64{1} << (x + 4 * y + 16 * z);
    }
    return points;
}

// The same for every shape, rotation, face and offset, worked out once.
struct sPointTable {
    // Indexed by shape, rotation, face and offset, the last being (ox + 1) + 3 * (oy + 1) + 9 *
    // (oz + 1).
    u64 points[16][4][8][27];
    u32 faces[16];
    sPointTable() {
        for (u32 shape = 0; shape < 16; ++shape) {
            faces[shape] = FaceCount(shape);
            for (u32 r = 0; r < 4; ++r) {
                for (u32 f = 0; f < 8; ++f) {
                    for (i32 o = 0; o < 27; ++o) {
                        // Takes the offset index apart again: 14 gives 14 % 3 - 1 = 1, 14 / 3 % 3
                        // - 1 = 0 and 14 / 9 - 1 = 0, the neighbour at (1, 0, 0). Slots past the
                        // shape's last face hold 0, which would pass as a subset of any face, so
                        // loops over faces must stop at faces[shape].
                        points[shape][r][f][o] =
                            f < faces[shape]
                                ? PointsOf(shape, r, f, o % 3 - 1, o / 3 % 3 - 1, o / 9 - 1)
                                : 0;
                    }
                }
            }
        }
    }
};

// Built on the first call instead of at program start, so it does not depend on the order in which
// static data of different source files is set up.
const sPointTable& Points() {
    static const sPointTable table;
    return table;
}

// Each offset must be -1, 0 or 1; the index is the one the table's constructor takes apart.
u64 FacePoints(const sBlockCell& cell, u32 face, i32 ox, i32 oy, i32 oz) {
    return Points()
        .points[cell.GetShape()][cell.GetRotation()][face][(ox + 1) + 3 * (oy + 1) + 9 * (oz + 1)];
}

// The six cells that share a side with a cell: below, above, then along y and x. Covered gathers
// its bits with OR, so the order does not change its answer.
constexpr i32 kNeighbours[6][3] = {{0, 0, -1}, {0, 0, 1},  {0, 1, 0},
                                   {0, -1, 0}, {-1, 0, 0}, {1, 0, 0}};

} // namespace

BuildingRef MakeBuilding(u32 N, u32 H) {
    cBuilding* building = new cBuilding(N, H);
    // This is the reference that BuildingRelease gives back when the BuildingRef is destroyed.
    building->AddRef();
    return BuildingRef(building);
}

sBlockCell Block(u32 shape, u32 rotation, i32 z) {
    sBlockCell cell;
    cell.SetShape(shape);
    cell.SetRotation(rotation);
    cell.SetZ(static_cast<u32>(z));
    return cell;
}

// Turns the chains into a flat grid of pool indices, where 0 means empty because 0 also ends a
// chain. The indices are those of this moment, but Covered reads the cells from the live building,
// so an edit calls for a new cCoverage.
cCoverage::cCoverage(const cBuilding& building) : m_building(building) {
    const sBlockBox& b = building.GetBounds();
    m_cells.assign(static_cast<size_t>(b.w) * b.h * b.d, 0);
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            u32 steps = 0;
            // The step limit ends the walk even when a damaged chain runs in a circle.
            for (u32 at = building.GetColumnHeads()[x][y]; at && steps < kBlockPoolSize;
                 at = building.GetCell(at).GetNext(), ++steps) {
                const i32 z = static_cast<i32>(building.GetCell(at).GetZ());
                // A height beyond the box would write into another column's entries or past the
                // end of the vector.
                if (z < b.d) {
                    // Height runs fastest, then y, then x, and At must use the same formula. In a
                    // box of 8 x 8 x 28, position (1, 2, 3) is entry (1 * 8 + 2) * 28 + 3 = 283.
                    m_cells[(static_cast<size_t>(x) * b.h + y) * b.d + z] = at;
                }
            }
        }
    }
}

u32 cCoverage::At(i32 x, i32 y, i32 z) const {
    const sBlockBox& b = m_building.GetBounds();
    // Positions outside the box read as empty, which lets Covered ask for neighbours of cells at
    // the edge without a test of its own.
    if (x < 0 || y < 0 || z < 0 || x >= b.w || y >= b.h || z >= b.d) {
        return 0;
    }
    return m_cells[(static_cast<size_t>(x) * b.h + y) * b.d + z];
}

// Compares each face of the cell with each face of its six neighbours. An empty position has no
// faces and answers 0.
u32 cCoverage::Covered(const sBlockPos& pos) const {
    const u32 index = At(pos.x, pos.y, pos.z);
    if (!index) {
        return 0;
    }
    const sBlockCell& cell = m_building.GetCell(index);
    const sBlockCell* neighbours[6];
    for (int n = 0; n < 6; ++n) {
        const auto& d = kNeighbours[n];
        const u32 other = At(pos.x + d[0], pos.y + d[1], pos.z + d[2]);
        neighbours[n] = other ? &m_building.GetCell(other) : nullptr;
    }
    u32 covered = 0;
    for (u32 i = 0; i < Points().faces[cell.GetShape()]; ++i) {
        const u64 own = FacePoints(cell, i, 0, 0, 0);
        for (int n = 0; n < 6; ++n) {
            if (!neighbours[n]) {
                continue;
            }
            const auto& d = kNeighbours[n];
            for (u32 j = 0; j < Points().faces[neighbours[n]->GetShape()]; ++j) {
                // A subset test: one single face of the neighbour must hold all the points. A quad
                // can therefore cover a triangle on three of its corners, but a triangle cannot
                // cover a quad, and two triangles that fill the quad together do not count either.
                if ((FacePoints(*neighbours[n], j, d[0], d[1], d[2]) & own) == own) {
                    covered |= 1u << i;
                }
            }
        }
    }
    return covered;
}

u32 cCoverage::BaseFaces(const sBlockCell& cell) {
    // The base side is z = 0 of the cell: lattice layer 1.
    constexpr u64 kBaseLayer = u64{0xFFFF} << 16;
    u32 faces = 0;
    for (u32 i = 0; i < Points().faces[cell.GetShape()]; ++i) {
        // The layer is bits 16 to 31, so a single corner of the upper ring rules a face out:
        // corner 0 is bit 26, inside the mask, while corner 4 is bit 42, outside it.
        if ((FacePoints(cell, i, 0, 0, 0) & ~kBaseLayer) == 0) {
            faces |= 1u << i;
        }
    }
    return faces;
}

u32 cCoverage::AllFaces(const sBlockCell& cell) {
    // One low bit for each face: 6 faces give 0x3F.
    return (1u << Points().faces[cell.GetShape()]) - 1;
}

std::string CheckFaces(const cBuilding& building) {
    const cCoverage coverage(building);
    const sBlockBox& b = building.GetBounds();
    std::ostringstream problems;
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            for (u32 at = building.GetColumnHeads()[x][y]; at;
                 at = building.GetCell(at).GetNext()) {
                const sBlockCell& cell = building.GetCell(at);
                const i32 z = static_cast<i32>(cell.GetZ());
                const u32 covered = coverage.Covered({x, y, z});
                const u32 all = cCoverage::AllFaces(cell);
                // Only base faces without cover are left open; a covered base face must still be
                // hidden.
                const u32 mayHide = cCoverage::BaseFaces(cell) & ~covered;
                const u32 expected = all & ~covered;
                // The open bits are masked out of both sides. With all 0x3F, covered 0x01 and
                // mayHide 0x08, expected is 0x3E: masks 0x3E and 0x36 pass, and 0x3F fails for
                // showing the covered face. A bit past the shape's last face is wrong too.
                if ((cell.visible & ~mayHide) != (expected & ~mayHide) ||
                    (cell.visible & ~all) != 0) {
                    problems << "cell " << at << " at (" << x << ", " << y << ", " << z
                             << ") shape " << cell.GetShape() << " rotation " << cell.GetRotation()
                             << ": mask 0x" << std::hex << cell.visible << ", expected 0x"
                             << expected << " (base faces free 0x" << mayHide << ")" << std::dec
                             << "\n";
                    // One bad edit can upset many cells, so the report ends once it is longer than
                    // 2000 characters.
                    if (problems.tellp() > 2000) {
                        return problems.str();
                    }
                }
            }
        }
    }
    return problems.str();
}

std::string CheckStructure(const cBuilding& building) {
    std::ostringstream problems;
    std::vector<u8> seen(kBlockPoolSize, 0); // 1 chain, 2 layer, 3 free
    // Records the list in which a cell was met, and answers false for an index outside the pool or
    // a cell met before. The callers then stop at once, since following such a link could leave
    // the pool or go round forever.
    const auto mark = [&](u32 index, u8 where) {
        if (index == 0 || index >= kBlockPoolSize) {
            problems << "index " << index << " in list " << int(where) << "\n";
            return false;
        }
        if (seen[index]) {
            problems << "cell " << index << " in lists " << int(seen[index]) << " and "
                     << int(where) << "\n";
            return false;
        }
        seen[index] = where;
        return true;
    };
    const sBlockBox& b = building.GetBounds();
    u32 inChains = 0;
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            // Starting at -1 lets a first cell at z 0 pass. A height out of order is reported, but
            // the walk goes on, as the links can still be followed.
            i32 below = -1;
            for (u32 at = building.GetColumnHeads()[x][y]; at;
                 at = building.GetCell(at).GetNext()) {
                if (!mark(at, 1)) {
                    return problems.str();
                }
                const i32 z = static_cast<i32>(building.GetCell(at).GetZ());
                if (z <= below || z >= b.d) {
                    problems << "column (" << x << ", " << y << "): z " << z << " after " << below
                             << "\n";
                }
                below = z;
                ++inChains;
            }
        }
    }
    // The building's count is one more than the cells in its columns, so an empty grid must answer
    // 1.
    if (building.GetCellCount() != inChains + 1) {
        problems << "count " << building.GetCellCount() << " for " << inChains
                 << " cells in columns\n";
    }
    if (building.GetLayerCellCount() > 0) {
        sBlockBox part;
        u32 layer = 0;
        // The layer may hang over the edge of the grid, and only the part inside can be read from
        // the layer grid. With x -2 and width 5, columns 0 to 2 remain. Both boxes are given z 0
        // and depth 1, so the layer's height plays no part.
        if (IntersectBlockBoxes({building.GetLayerBox().x, building.GetLayerBox().y, 0,
                                 building.GetLayerBox().w, building.GetLayerBox().h, 1},
                                {0, 0, 0, b.w, b.h, 1}, &part)) {
            for (i32 x = part.x; x < part.x + part.w; ++x) {
                for (i32 y = part.y; y < part.y + part.h; ++y) {
                    if (const u32 at = building.GetLayerGrid()[x][y]) {
                        if (!mark(at, 2)) {
                            return problems.str();
                        }
                        ++layer;
                    }
                }
            }
        }
        if (layer != building.GetLayerCellCount()) {
            problems << "layer count " << building.GetLayerCellCount() << " for " << layer
                     << " cells\n";
        }
    }
    // Stays 0 when the free list is empty, which the test after the loop reports as a wrong end.
    u32 last = 0;
    for (u32 at = building.GetFreeHead(); at; at = building.GetCell(at).GetNext()) {
        if (!mark(at, 3)) {
            return problems.str();
        }
        if (!building.GetCell(at).IsFree()) {
            problems << "free cell " << at << " has z " << building.GetCell(at).GetZ() << "\n";
        }
        last = at;
    }
    if (last != kBlockPoolSize - 1) {
        problems << "the free list ends at " << last << "\n";
    }
    // Starts at 1 because index 0 is the end mark of the lists and no cell. The first lost cell is
    // enough for a report.
    for (u32 i = 1; i < kBlockPoolSize; ++i) {
        if (!seen[i]) {
            problems << "cell " << i << " is lost\n";
            break;
        }
    }
    return problems.str();
}

Snapshot TakeSnapshot(const cBuilding& building) {
    Snapshot snap;
    const cCoverage coverage(building);
    const sBlockBox& b = building.GetBounds();
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            snap.heads.push_back(building.GetColumnHeads()[x][y]);
            for (u32 at = building.GetColumnHeads()[x][y]; at;
                 at = building.GetCell(at).GetNext()) {
                // A copy, so taking out bits below leaves the building as it is.
                sBlockCell bytes = building.GetCell(at);
                // Covered base faces keep their bits, so a difference there still shows up in a
                // comparison.
                const u32 free = cCoverage::BaseFaces(bytes) &
                                 ~coverage.Covered({x, y, static_cast<i32>(bytes.GetZ())});
                bytes.visible &= ~free;
                snap.cells.push_back({x, y, at, bytes});
            }
        }
    }
    snap.count = building.GetCellCount();
    snap.freeHead = building.GetFreeHead();
    snap.rotation = building.GetRotation();
    return snap;
}

std::string CompareSnapshots(const Snapshot& expected, const Snapshot& actual, bool indices) {
    std::ostringstream problems;
    if (expected.count != actual.count) {
        problems << "count " << actual.count << ", expected " << expected.count << "\n";
    }
    if (expected.rotation != actual.rotation) {
        problems << "rotation " << int(actual.rotation) << ", expected " << int(expected.rotation)
                 << "\n";
    }
    if (indices && expected.freeHead != actual.freeHead) {
        problems << "free head " << actual.freeHead << ", expected " << expected.freeHead << "\n";
    }
    if (indices && expected.heads != actual.heads) {
        problems << "column heads differ\n";
    }
    // Cells are paired by their place in the lists, which needs equal lengths: the loop below
    // reads actual.cells at every index of expected.cells.
    if (expected.cells.size() != actual.cells.size()) {
        problems << actual.cells.size() << " cells, expected " << expected.cells.size() << "\n";
        return problems.str();
    }
    for (size_t i = 0; i < expected.cells.size(); ++i) {
        const Snapshot::Cell& e = expected.cells[i];
        const Snapshot::Cell& a = actual.cells[i];
        sBlockCell eb = e.bytes;
        sBlockCell ab = a.bytes;
        // A compaction may give cells new indices, and the link holds the next one. Clearing it in
        // both copies leaves the other bytes, paint and mask included, to be compared.
        if (!indices) {
            eb.SetNext(0);
            ab.SetNext(0);
        }
        if (e.x != a.x || e.y != a.y || (indices && e.index != a.index) ||
            std::memcmp(&eb, &ab, sizeof eb) != 0) {
            problems << "cell " << i << ": (" << a.x << ", " << a.y << ", " << ab.GetZ() << ") #"
                     << a.index << " link 0x" << std::hex << ab.link << " mask 0x" << ab.visible
                     << std::dec << ", expected (" << e.x << ", " << e.y << ", " << eb.GetZ()
                     << ") #" << e.index << " link 0x" << std::hex << eb.link << " mask 0x"
                     << eb.visible << std::dec << "\n";
            if (problems.tellp() > 2000) {
                break;
            }
        }
    }
    return problems.str();
}

} // namespace modeltest

namespace modeltest {

// Only code 5 turns the fourth switch on. Other codes leave the four switches off and differ only
// in what GetPixelFormat answers.
cFormatDisplay::cFormatDisplay(u32 code)
    : voxtest::cTestDisplay(voxtest::sDisplaySwitches{false, false, false, code == 5}),
      m_code(code) {}

sQNPixelFormat* cFormatDisplay::GetPixelFormat(sQNPixelFormat* out) {
    // A null pointer is allowed: nothing is written and null comes back.
    if (out) {
        *out = sQNPixelFormat(m_code);
    }
    return out;
}

void ModelDisplayTest::TearDown() {
    Drop();
}

// Runs from TearDown and at the start of UseDisplay, so it must also work when no display was ever
// made. Buffers go first, while the system they were made under still stands, and the display
// last, because the framework holds only a plain pointer to it.
void ModelDisplayTest::Drop() {
    for (cQNBuffer* buffer : m_buffers) {
        buffer->Release();
    }
    m_buffers.clear();
    QNBufferSystemResetForTesting();
    if (m_framework) {
        // The global pointer is cleared before the object behind it is destroyed, so it is not
        // left dangling.
        QNSetFramework(nullptr);
        m_framework.reset();
    }
    m_display.reset();
}

void ModelDisplayTest::UseDisplay(u32 code) {
    // Lets a test change the format halfway; buffers kept until now are released here and must not
    // be used afterwards.
    Drop();
    m_display = std::make_unique<cFormatDisplay>(code);
    m_framework = std::make_unique<cDisplayFramework>();
    m_framework->SetDisplay(m_display.get());
    QNSetFramework(m_framework.get());
    QNBufferSystemStartup(m_display.get());
}

cQNBuffer* ModelDisplayTest::Make(u32 width, u32 height, u32 code, const std::vector<u32>& pixels) {
    // Kept before Init, so that the buffer is released at the end even when Init fails, which
    // EXPECT_TRUE only reports.
    cQNBuffer* buffer = Keep(new cQNBuffer());
    EXPECT_TRUE(buffer->Init(width, height, sQNPixelFormat(code), nullptr, sQNZFormat{}, 0, false));
    if (!pixels.empty()) {
        SetPixels(buffer, pixels);
    }
    return buffer;
}

void SetPixels(cQNBuffer* buffer, const std::vector<u32>& pixels) {
    const u32 width = buffer->GetWidth();
    // A wrong number of pixels returns before the lock, so nothing is left locked and no row is
    // overrun.
    ASSERT_EQ(pixels.size(), static_cast<size_t>(width) * buffer->GetHeight());
    ASSERT_TRUE(buffer->Lock(0x40));
    u8* bits = buffer->GetBits();
    for (u32 i = 0; i < pixels.size(); ++i) {
        // The pitch counts bytes and may be larger than the pixels of a row need, so rows are
        // found by pitch and columns by index. With width 3, pixel 5 is row 1, column 2.
        u8* row = bits + static_cast<size_t>(i / width) * buffer->GetPitch();
        if (buffer->GetBytesPerPixel() == 4) {
            reinterpret_cast<u32*>(row)[i % width] = pixels[i];
        } else {
            reinterpret_cast<u16*>(row)[i % width] = static_cast<u16>(pixels[i]);
        }
    }
    EXPECT_TRUE(buffer->Unlock(0x40));
}

std::vector<u32> PixelsOf(cQNBuffer* buffer) {
    std::vector<u32> out;
    EXPECT_TRUE(buffer->Lock(0x40));
    const u8* bits = buffer->GetBits();
    // Without bits the loop does not start and the result is empty, so a comparison with real
    // pixels fails instead of reading through null.
    for (u32 y = 0; bits && y < buffer->GetHeight(); ++y) {
        const u8* row = bits + static_cast<size_t>(y) * buffer->GetPitch();
        for (u32 x = 0; x < buffer->GetWidth(); ++x) {
            out.push_back(buffer->GetBytesPerPixel() == 4 ? reinterpret_cast<const u32*>(row)[x]
                                                          : reinterpret_cast<const u16*>(row)[x]);
        }
    }
    EXPECT_TRUE(buffer->Unlock(0x40));
    return out;
}

// The caller's reference passes to the fixture, which releases the buffer once for each Keep; the
// caller must not release it as well.
cQNBuffer* ModelDisplayTest::Keep(cQNBuffer* buffer) {
    if (buffer) {
        m_buffers.push_back(buffer);
    }
    return buffer;
}

} // namespace modeltest
