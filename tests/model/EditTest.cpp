// The edit operations: lines, boxes, the floating layer, quarter turns, painting through
// the slot table, the coverage masks and the slice caches.
#include "ModelSupport.h"

#include "editor/model/TextureEntry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

namespace {

using modeltest::Block;
using modeltest::BuildingRef;
using modeltest::CheckFaces;
using modeltest::CheckStructure;
using modeltest::Cube;
using modeltest::MakeBuilding;

using Position = std::tuple<i32, i32, i32>;

// Follows each column's chain from its head through GetNext() until index 0, which means no cell.
// The positions go into a set, so results compare equal whatever the chain order, and a position
// reached twice counts once.
std::set<Position> Occupied(const cBuilding& b) {
    std::set<Position> cells;
    const sBlockBox& bounds = b.GetBounds();
    for (i32 x = 0; x < bounds.w; ++x) {
        for (i32 y = 0; y < bounds.h; ++y) {
            for (u32 at = b.GetColumnHeads()[x][y]; at; at = b.GetCell(at).GetNext()) {
                cells.insert({x, y, static_cast<i32>(b.GetCell(at).GetZ())});
            }
        }
    }
    return cells;
}

// The positions of the logged operations from the first one on.
std::vector<Position> LoggedPositions(const cBuilding& b, i32 first = 0) {
    std::vector<Position> out;
    // Reading GetUndoOpCount() before an edit and passing it as first limits the result to the
    // operations that edit appended, in log order.
    for (i32 i = first; i < b.GetUndoOpCount(); ++i) {
        out.push_back({b.GetUndoOp(i).x, b.GetUndoOp(i).y, b.GetUndoOp(i).z});
    }
    return out;
}

// ---- Lines and boxes ----------------------------------------------------------------------

TEST(BuildingLines, SetTheCellsOfTheLineAndRemoveExactlyThose) {
    struct Case {
        const char* name;
        sBlockPos from, to;
        // One coordinate moves a step at a time and the other is rounded, with a halfway value
        // staying at the earlier one. In "in y and z", y covers 2 while z covers 4, so at z 3 the
        // exact y is 1.5 and stays 1. In "in x and z" the exact z at x 2 is 3.5 and stays 4. When
        // all three coordinates differ, the end cell alone is set.
        std::vector<Position> cells; // in the order they are set
    } cases[] = {
        {"shallow in x and y", {0, 0, 0}, {3, 1, 0}, {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {3, 1, 0}}},
        {"backwards", {3, 1, 0}, {0, 0, 0}, {{3, 1, 0}, {2, 1, 0}, {1, 0, 0}, {0, 0, 0}}},
        {"steep", {0, 0, 0}, {1, 3, 0}, {{0, 0, 0}, {0, 1, 0}, {1, 2, 0}, {1, 3, 0}}},
        {"in y and z",
         {5, 1, 2},
         {5, 3, 6},
         {{5, 1, 2}, {5, 1, 3}, {5, 2, 4}, {5, 2, 5}, {5, 3, 6}}},
        {"in x and z", {1, 4, 4}, {3, 4, 3}, {{1, 4, 4}, {2, 4, 4}, {3, 4, 3}}},
        {"vertical",
         {2, 2, 0},
         {2, 2, 5},
         {{2, 2, 0}, {2, 2, 1}, {2, 2, 2}, {2, 2, 3}, {2, 2, 4}, {2, 2, 5}}},
        {"three coordinates differ", {1, 2, 3}, {4, 6, 5}, {{4, 6, 5}}},
        {"to itself", {2, 2, 2}, {2, 2, 2}, {{2, 2, 2}}},
        {"partly outside", {6, 0, 0}, {9, 0, 0}, {{6, 0, 0}, {7, 0, 0}}},
    };
    for (const Case& c : cases) {
        // The grid is 8 wide, so in "partly outside" the columns 8 and 9 are skipped while AddLine
        // still returns true.
        BuildingRef b = MakeBuilding(8, 28);
        sBlockCell cell = Cube(c.from.z);
        EXPECT_TRUE(b->AddLine(c.from, c.to, cell));
        EXPECT_EQ(LoggedPositions(*b), c.cells) << c.name;
        EXPECT_EQ(Occupied(*b), std::set<Position>(c.cells.begin(), c.cells.end())) << c.name;
        // AddLine writes to the cell passed in, so a caller that uses the template again finds the
        // z of the line's end in it and not the z it started with.
        EXPECT_EQ(static_cast<i32>(cell.GetZ()), c.to.z) << c.name << ": the template's z";
        EXPECT_EQ(CheckFaces(*b), "") << c.name;

        // RemoveLine over a full block takes exactly the same cells out.
        BuildingRef full = MakeBuilding(8, 28);
        sBlockCell cube = Cube(0);
        // Both corners belong to the box, so this sets x, y and z from 0 to 7. That contains the
        // cells listed in the table, so each erase below really takes a position out of the
        // expected set.
        full->FillBox({0, 0, 0}, {7, 7, 7}, cube);
        std::set<Position> expected = Occupied(*full);
        for (const Position& p : c.cells) {
            expected.erase(p);
        }
        EXPECT_TRUE(full->RemoveLine(c.from, c.to));
        EXPECT_EQ(Occupied(*full), expected) << c.name;
        EXPECT_EQ(CheckFaces(*full), "") << c.name;
    }
}

// The corners may come in any order: {3, 3, 1} and {1, 2, 1} give x 1 to 3 and y 2 to 3 at z 1,
// six cells. The log shows x as the outermost loop, then y, then z, each ascending.
TEST(BuildingBoxes, FillInXOuterZInnerOrderAndClearTheSameBox) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell cube = Cube(0);
    EXPECT_TRUE(b->FillBox({3, 3, 1}, {1, 2, 1}, cube));
    EXPECT_EQ(
        LoggedPositions(*b),
        (std::vector<Position>{{1, 2, 1}, {1, 3, 1}, {2, 2, 1}, {2, 3, 1}, {3, 2, 1}, {3, 3, 1}}));
    // The template keeps the z last filled, as with AddLine. It is passed to the second fill with
    // that leftover z, and the log below shows that the box decides where the cells go.
    EXPECT_EQ(cube.GetZ(), 1u);
    const i32 first = b->GetUndoOpCount();
    b->FillBox({5, 1, 3}, {4, 0, 2}, cube);
    EXPECT_EQ(LoggedPositions(*b, first), (std::vector<Position>{{4, 0, 2},
                                                                 {4, 0, 3},
                                                                 {4, 1, 2},
                                                                 {4, 1, 3},
                                                                 {5, 0, 2},
                                                                 {5, 0, 3},
                                                                 {5, 1, 2},
                                                                 {5, 1, 3}}));
    EXPECT_TRUE(b->ClearBox({1, 2, 1}, {3, 3, 1}));
    // The first box held 6 cells and the second 8, so clearing the first leaves 8.
    EXPECT_EQ(Occupied(*b).size(), 8u);
    EXPECT_TRUE(b->ClearBox({5, 1, 3}, {4, 0, 2}));
    EXPECT_TRUE(Occupied(*b).empty());
    // The count includes index 0, which stands for no cell, so an empty building reports 1. Later
    // tests add 1 to their expected counts for the same reason.
    EXPECT_EQ(b->GetCellCount(), 1u);
    EXPECT_EQ(CheckStructure(*b), "");
}

// ---- Rotation ---------------------------------------------------------------------------------

struct Turned {
    // Head indices with x outermost. Two snapshots are equal only when the very same pool cells
    // head the same columns, which is stricter than comparing shapes or positions.
    std::vector<u32> heads;
    // Rotation by pool index and not by position, so a cell's own quarter turn is compared apart
    // from the column it stands in.
    std::vector<u32> rotations;
    u8 rotation;
    bool operator==(const Turned&) const = default;
};

Turned TakeTurn(const cBuilding& b) {
    Turned t;
    const i32 w = b.GetBounds().w;
    for (i32 x = 0; x < w; ++x) {
        // The width bounds both loops because the buildings in these tests are square, which a
        // quarter turn relies on to map the grid onto itself.
        for (i32 y = 0; y < w; ++y) {
            t.heads.push_back(b.GetColumnHeads()[x][y]);
        }
    }
    // Index 0 is no cell, so the loop starts at 1. The test makes at most 300 SetCell calls, so
    // the range up to 399 covers the cells they place.
    for (u32 i = 1; i < 400; ++i) {
        t.rotations.push_back(b.GetCell(i).GetRotation());
    }
    t.rotation = b.GetRotation();
    return t;
}

TEST(BuildingRotation, TurnsBackAndRoundToWhereItStarted) {
    for (u32 n : {8u, 16u, 32u}) {
        BuildingRef b = MakeBuilding(n, 28);
        std::mt19937 random(n);
        for (int k = 0; k < 300; ++k) {
            sBlockCell cell = Block(random() % 16, random() % 4, static_cast<i32>(random() % 6));
            // The position takes its z from the cell, so the two agree. Positions can repeat among
            // the 300 draws, so the model may hold fewer than 300 cells.
            b->SetCell({static_cast<i32>(random() % n), static_cast<i32>(random() % n),
                        static_cast<i32>(cell.GetZ())},
                       cell);
        }
        b->Rotate(1);
        // The reference is taken after one turn, so the comparisons start from a building whose
        // own rotation is already different from its initial one.
        const Turned start = TakeTurn(*b);
        b->Rotate(1);
        b->Rotate(-1);
        EXPECT_TRUE(TakeTurn(*b) == start) << n << ": +90 then -90";
        for (int k = 0; k < 4; ++k) {
            // The arguments here and in the next loop are not 1 and -1: 5 stands in for a positive
            // turn and 0 for a turn the other way. Either way four calls must bring back the same
            // heads and rotations.
            b->Rotate(5);
        }
        EXPECT_TRUE(TakeTurn(*b) == start) << n << ": four turns one way";
        for (int k = 0; k < 4; ++k) {
            b->Rotate(0);
        }
        EXPECT_TRUE(TakeTurn(*b) == start) << n << ": four turns the other way";
        EXPECT_EQ(CheckStructure(*b), "");
        EXPECT_EQ(CheckFaces(*b), "") << n;
    }
}

TEST(BuildingRotation, AColumnMovesAQuarterRoundAndOneOperationIsRecorded) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell wedge = Block(2, 1, 0);
    b->SetCell({1, 2, 0}, wedge);
    sBlockCell top = Block(5, 3, 4);
    b->SetCell({1, 2, 4}, top);
    const u32 head = b->GetColumnHeads()[1][2];
    // Fills the plane cache at z 0 before the turn, which gives a known cell index to compare with
    // afterwards, and leaves the dirty map clear for the check on column (5, 1).
    b->UpdateSlices(b->GetBounds(), {1, 2, 0});
    const u32 plane = b->GetPlaneCells()[1][2];
    // Clear the modified flag through the hidden-cell removal; nothing is hidden here.
    b->RemoveHiddenCells();
    // Empties the log, so the turn below is operation 0 and the saved cell count can be tested
    // against 0.
    b->ClearUndo();
    ASSERT_FALSE(b->IsModified());

    b->Rotate(1);
    // With W = 8, the column (1, 2) goes to (8 - 1 - 2, 1) = (5, 1). The chain moves as a whole:
    // the head index is the same and its cells are still linked to it.
    EXPECT_EQ(b->GetColumnHeads()[8 - 1 - 2][1], head) << "(a, b) moves to (W-1-b, a)";
    EXPECT_EQ(b->GetColumnHeads()[1][2], 0u);
    // The head is the cell at z 0, whose rotation goes from 1 to 2. The next one, at z 4, goes
    // from 3 to 0, as rotations wrap after 3.
    EXPECT_EQ(b->GetCell(head).GetRotation(), 2u);
    EXPECT_EQ(b->GetCell(b->GetCell(head).GetNext()).GetRotation(), 0u);
    EXPECT_EQ(b->GetRotation(), 1);
    ASSERT_EQ(b->GetUndoOpCount(), 1);
    EXPECT_EQ(b->GetUndoOp(0).undoKind, 3);
    EXPECT_EQ(b->GetUndoOp(0).redoKind, 4);
    // The operation stores no cell copies, since a turn can be undone by turning the other way.
    // The two kinds are swapped for the opposite turn: 3 undoes a +90 turn and redoes a -90 turn,
    // and 4 does the reverse.
    EXPECT_EQ(b->GetSavedCellCount(), 0u);
    EXPECT_FALSE(b->IsModified());
    // After a turn the slice caches still describe the old layout and the dirty map does not
    // report it, so code that reads the caches has to call UpdateSlices itself.
    EXPECT_EQ(b->GetPlaneCells()[1][2], plane) << "the caches stay as they were";
    EXPECT_EQ(b->GetDirtyMap()[5][1], 0);

    b->Rotate(-1);
    ASSERT_EQ(b->GetUndoOpCount(), 2);
    EXPECT_EQ(b->GetUndoOp(1).undoKind, 4);
    EXPECT_EQ(b->GetUndoOp(1).redoKind, 3);
    // The way back, with numbers: (5, 1) goes to (1, 8 - 1 - 5) = (1, 2).
    EXPECT_EQ(b->GetColumnHeads()[1][2], head) << "-90: (a, b) moves to (b, W-1-a)";
    EXPECT_EQ(b->GetRotation(), 0);
}

// ---- Painting ---------------------------------------------------------------------------------

TEST(BuildingPaint, SlotsAreTakenCountedAndFreed) {
    BuildingRef b = MakeBuilding(8, 28);
    cTextureEntry t;
    cTextureEntry u;
    sBlockCell cell = Cube(0);
    const sTextureSlot* slots = b->GetTextureSlots();

    b->SetFaceTexture(cell, 0, &t);
    EXPECT_EQ(cell.paint[0].texture, 1);
    EXPECT_EQ(slots[1].texture, &t);
    EXPECT_EQ(slots[1].count, 2u) << "the face that takes the slot counts twice";
    // The slot is found again by its texture, so a second face raises the count by one, from 2 to
    // 3, and takes no new slot. Textures and decals share the one table, which is why the decal
    // below gets slot 2.
    b->SetFaceTexture(cell, 3, &t);
    EXPECT_EQ(slots[1].count, 3u);
    b->SetFaceDecal(cell, 4, &u);
    EXPECT_EQ(cell.paint[4].decal, 2);
    EXPECT_EQ(slots[2].count, 2u);
    b->SetFaceTexture(cell, 0, nullptr);
    b->SetFaceTexture(cell, 3, nullptr);
    EXPECT_EQ(cell.paint[0].texture, 0);
    EXPECT_EQ(slots[1].texture, &t);
    // Two faces let go, 3 - 2 = 1. The extra count from the first taking remains, so the slot
    // keeps its texture although no face of this cell uses it.
    EXPECT_EQ(slots[1].count, 1u);
    cTextureEntry* held = nullptr;
    b->GetSlotTexture(&held, 1);
    EXPECT_EQ(held, &t);

    // A face holding slot 0 lowers slot 0's count and frees nothing.
    b->SetFaceTexture(cell, 5, nullptr);
    EXPECT_EQ(slots[0].count, 0xFFFFFFFEu);
    EXPECT_EQ(slots[0].texture, nullptr);

    // Repainting a face does not lower the slot it held.
    b->SetFaceTexture(cell, 1, &t);
    // Slot 1 goes from 1 to 2 with the first call and stays at 2 when the face changes to u, while
    // slot 2 rises from 2 to 3. Clearing a face with nullptr is what lowers a count.
    b->SetFaceTexture(cell, 1, &u);
    EXPECT_EQ(cell.paint[1].texture, 2);
    EXPECT_EQ(slots[1].count, 2u);
    EXPECT_EQ(slots[2].count, 3u);

    // A slot is free once its count falls to 0 (here through a second copy of a record);
    // the next new texture takes the first free slot.
    b->SetFaceDecal(cell, 4, nullptr);
    b->SetFaceTexture(cell, 1, nullptr);
    EXPECT_EQ(slots[2].count, 1u);
    b->SetFaceTexture(cell, 2, &u);
    // Copying a record does not raise the count. Both copies now name slot 2 while its count is 2,
    // so clearing the face in each takes it to 1 and then to 0.
    const sBlockCell copy = cell;
    b->SetFaceTexture(cell, 2, nullptr);
    EXPECT_EQ(slots[2].texture, &u);
    sBlockCell second = copy;
    b->SetFaceTexture(second, 2, nullptr);
    EXPECT_EQ(slots[2].count, 0u);
    EXPECT_EQ(slots[2].texture, nullptr);
    cTextureEntry v;
    b->SetFaceTexture(cell, 2, &v);
    // Slot 1 still has texture t with a count of 2, so slot 2, just freed, is the first free one
    // and goes to v.
    EXPECT_EQ(cell.paint[2].texture, 2);
}

TEST(BuildingPaint, AFullTableLeavesTheFaceAsItWas) {
    BuildingRef b = MakeBuilding(8, 28);
    // Owns the entries until the end of the test. The table tells textures apart by address, so
    // they must all be alive at once to have 255 different ones.
    std::vector<std::unique_ptr<cTextureEntry>> textures;
    sBlockCell cell = Cube(0);
    for (int s = 1; s < 256; ++s) {
        textures.push_back(std::make_unique<cTextureEntry>());
        // One face is enough to fill the table because repainting does not release the slot held
        // before. Slots 1 to 255 are taken in order; an index has to fit in a byte, and 0 means no
        // texture.
        b->SetFaceTexture(cell, 0, textures.back().get());
        ASSERT_EQ(cell.paint[0].texture, s);
    }
    cTextureEntry extra;
    cell.paint[1] = {9, 0x21, 9, 0x43};
    const sBlockCell before = cell;
    // With no slot to be had, neither the slot byte nor the parameter changes: face 1 keeps 9 and
    // 0x21, and the decal call likewise keeps 9 and 0x43.
    b->SetFaceTextureParam(cell, 1, &extra, 0x55);
    b->SetFaceDecalParam(cell, 1, &extra, 0x66);
    EXPECT_TRUE(cell == before);
    // Starts with a value other than 0, so the check shows that a failed allocation does write 0
    // to the result.
    u8 slot = 0xAA;
    b->AllocTextureSlot(&slot, &extra);
    EXPECT_EQ(slot, 0);
}

TEST(BuildingPaint, VariantsTouchTheirOwnBytes) {
    BuildingRef b = MakeBuilding(8, 28);
    cTextureEntry t;
    struct Case {
        const char* name;
        void (*paint)(cBuilding&, sBlockCell&, cTextureEntry*);
        // The bytes are texture, texture parameter, decal, decal parameter. The plain variants
        // leave the parameter byte alone; the Param variants set it, and with a null entry they
        // write 0 to it instead of the value passed.
        sFacePaint painted, cleared;
    } cases[] = {
        {"texture",
         [](cBuilding& b, sBlockCell& c, cTextureEntry* e) { b.SetFaceTexture(c, 2, e); },
         {1, 0x11, 0x22, 0x33},
         {0, 0x11, 0x22, 0x33}},
        {"texture and parameter",
         [](cBuilding& b, sBlockCell& c, cTextureEntry* e) {
             b.SetFaceTextureParam(c, 2, e, 0x7A);
         },
         {1, 0x7A, 0x22, 0x33},
         {0, 0, 0x22, 0x33}},
        {"decal",
         [](cBuilding& b, sBlockCell& c, cTextureEntry* e) { b.SetFaceDecal(c, 2, e); },
         {0x05, 0x11, 1, 0x33},
         {0x05, 0x11, 0, 0x33}},
        {"decal and parameter",
         [](cBuilding& b, sBlockCell& c, cTextureEntry* e) { b.SetFaceDecalParam(c, 2, e, 0x7B); },
         {0x05, 0x11, 1, 0x7B},
         {0x05, 0x11, 0, 0}},
    };
    for (const Case& c : cases) {
        sBlockCell cell = Cube(0);
        cell.paint[2] = {0x05, 0x11, 0x22, 0x33};
        if (c.painted.texture == 1) {
            cell.paint[2].texture = 0;
        }
        // One building serves all the cases. The first paint takes slot 1 and leaves it at count 1
        // after clearing, and later cases go from 1 to 2 and back, so the expected index is 1 in
        // each.
        c.paint(*b, cell, &t);
        EXPECT_TRUE(cell.paint[2] == c.painted) << c.name;
        c.paint(*b, cell, nullptr);
        EXPECT_TRUE(cell.paint[2] == c.cleared) << c.name;
        for (int face : {0, 1, 3, 4, 5}) {
            EXPECT_TRUE(cell.paint[face] == sFacePaint{}) << c.name << " face " << face;
        }
    }
    // A seventh face has no paint record: nothing outside the cell is written.
    sBlockCell cells[2] = {Block(3, 0, 0), Block(3, 0, 0)};
    // The neighbour in the array lies directly behind the cell painted, so a write past the six
    // paint records would show up as a change in it.
    const sBlockCell next = cells[1];
    b->SetFaceTextureParam(cells[0], 6, &t, 0x44);
    b->SetFaceDecal(cells[0], 200, &t);
    EXPECT_TRUE(cells[1] == next);
}

TEST(BuildingPaint, ClearAllPaintClearsEveryFaceInPlaceWithoutRecording) {
    BuildingRef b = MakeBuilding(8, 28);
    cTextureEntry t;
    for (i32 x = 0; x < 3; ++x) {
        sBlockCell cell = Cube(x);
        for (u8 face = 0; face < 6; ++face) {
            b->SetFaceTextureParam(cell, face, &t, face);
            b->SetFaceDecalParam(cell, face, &t, 0x10 + face);
        }
        b->SetCell({x, 1, x}, cell);
    }
    // Clears the modified flag set by the edits. The three cubes stand on a diagonal, at (0, 1,
    // 0), (1, 1, 1) and (2, 1, 2), so none is enclosed and all of them stay.
    b->RemoveHiddenCells();
    // Clears the dirty map, so the check on column (1, 1) below would reveal any marking done by
    // ClearAllPaint.
    b->UpdateSlices(b->GetBounds(), {0, 0, 0});
    const i32 ops = b->GetUndoOpCount();
    ASSERT_FALSE(b->IsModified());
    b->ClearAllPaint();
    for (i32 x = 0; x < 3; ++x) {
        const sBlockCell& cell = b->GetCell(b->FindCell({x, 1, x}));
        for (u8 face = 0; face < 6; ++face) {
            EXPECT_TRUE(cell.paint[face] == sFacePaint{}) << x << " face " << int(face);
        }
    }
    EXPECT_EQ(b->GetUndoOpCount(), ops);
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(b->GetDirtyMap()[1][1], 0);
    // Each cell held the slot twelve times; the slot keeps the count of its first taking.
    EXPECT_EQ(b->GetTextureSlots()[1].count, 1u);
}

// ---- Coverage masks -------------------------------------------------------------------------

TEST(BuildingMasks, OutlinesFromAboveAndAlongYAndX) {
    BuildingRef b = MakeBuilding(8, 28);
    // The masks are read by shape and then rotation, after this call has filled them. Shapes 0 and
    // 8 have the same value for all four rotations in each view; shape 1 changes with its rotation
    // when seen from above.
    b->BuildShapeMasks();
    for (u32 r = 0; r < 4; ++r) {
        EXPECT_EQ(b->GetMaskTop()[0][r], 0xF0) << r;
        EXPECT_EQ(b->GetMaskY()[0][r], 0x33) << r;
        EXPECT_EQ(b->GetMaskX()[0][r], 0x99) << r;
        EXPECT_EQ(b->GetMaskTop()[8][r], 0xF0) << r;
        EXPECT_EQ(b->GetMaskY()[8][r], 0x03) << r;
        EXPECT_EQ(b->GetMaskX()[8][r], 0x09) << r;
    }
    EXPECT_EQ(b->GetMaskTop()[1][0], 0xD0);
    EXPECT_EQ(b->GetMaskTop()[1][1], 0xB0);
}

// ---- Floating layer ---------------------------------------------------------------------------

// A 4 x 4 plane of numbered cells at z 2, refreshed for the view's cursor plane.
void MakePlane(cBuilding& b, i32 x0, i32 y0) {
    for (i32 x = x0; x < x0 + 4; ++x) {
        for (i32 y = y0; y < y0 + 4; ++y) {
            sBlockCell cell = Block(2, 1, 2);
            // Stores the cell's starting column in its paint, so a pasted cell tells where it came
            // from: (1, 2) gives 18. This is unambiguous as long as y is below 16.
            cell.paint[1].textureParam = static_cast<u8>(x * 16 + y);
            b.SetCell({x, y, 2}, cell);
        }
    }
    b.UpdateSlices(b.GetBounds(), {0, 0, 2});
}

TEST(BuildingLayer, APasteIntoASmallerBoxPlacesOnlyWhatFallsInsideAndCanBeRepeated) {
    BuildingRef b = MakeBuilding(16, 28);
    MakePlane(*b, 0, 0);
    // The box is x, y, z and then the three sizes. The copies take pool cells but stand in no
    // column, so the count stays at 16 cells plus 1.
    b->CopyLayer({0, 0, 2, 4, 4, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 16u);
    EXPECT_EQ(b->GetCellCount(), 17u) << "layer cells are not counted";
    EXPECT_EQ(CheckStructure(*b), "");

    // The box gives the target corner and the z, 5 here although the layer was copied at z 2. Its
    // size of 2 x 3 cuts the 4 x 4 layer down to six cells.
    b->PasteLayer({10, 10, 5, 2, 3, 1});
    std::set<Position> pasted;
    for (const Position& p : Occupied(*b)) {
        if (std::get<2>(p) == 5) {
            pasted.insert(p);
        }
    }
    EXPECT_EQ(pasted,
              (std::set<Position>{
                  {10, 10, 5}, {10, 11, 5}, {10, 12, 5}, {11, 10, 5}, {11, 11, 5}, {11, 12, 5}}));
    const sBlockCell& moved = b->GetCell(b->FindCell({11, 12, 5}));
    // The cell at (11, 12) is offset by (1, 2) from the paste corner, so it must be the copy of
    // (1, 2).
    EXPECT_EQ(moved.paint[1].textureParam, 1 * 16 + 2);
    EXPECT_EQ(moved.GetShape(), 2u);
    EXPECT_EQ(b->GetLayerCellCount(), 16u) << "the layer stays";

    // A box larger than the layer pastes the layer once and does not repeat it: 16 cells at x 4 to
    // 7. The part of the box beyond column 15 does no harm.
    b->PasteLayer({4, 0, 7, 16, 16, 1});
    EXPECT_EQ(b->GetCellCount(), 17u + 6 + 16);
    EXPECT_EQ(b->GetCell(b->FindCell({7, 3, 7})).paint[1].textureParam, 3 * 16 + 3);
    EXPECT_EQ(CheckStructure(*b), "");
    EXPECT_EQ(CheckFaces(*b), "");

    const u32 free = b->GetFreeHead();
    b->DropLayer();
    EXPECT_EQ(b->GetLayerCellCount(), 0u);
    EXPECT_NE(b->GetFreeHead(), free) << "the layer's cells went back to the free list";
    EXPECT_EQ(CheckStructure(*b), "");
    b->PasteLayer({0, 8, 9, 8, 8, 1});
    EXPECT_EQ(b->GetCellCount(), 17u + 6 + 16) << "an empty layer pastes nothing";
}

TEST(BuildingLayer, ACutRemovesAndRecordsTheCopiedCells) {
    BuildingRef b = MakeBuilding(8, 28);
    MakePlane(*b, 2, 2);
    sBlockCell below = Cube(1);
    b->SetCell({3, 3, 1}, below);
    b->UpdateSlices(b->GetBounds(), {0, 0, 2});
    // Ends the group holding the setup edits, so that the cut is recorded apart from them and the
    // Undo() below applies to the cut.
    b->CloseUndoGroup();
    const i32 ops = b->GetUndoOpCount();
    b->CutLayer({3, 3, 2, 2, 2, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 4u);
    EXPECT_EQ(b->FindCell({3, 3, 2}), 0u);
    EXPECT_EQ(b->FindCell({4, 4, 2}), 0u);
    EXPECT_NE(b->FindCell({2, 2, 2}), 0u);
    // The cut box has a depth of 1, so the cell directly below the plane stays in the model.
    EXPECT_NE(b->FindCell({3, 3, 1}), 0u);
    EXPECT_EQ(LoggedPositions(*b, ops),
              (std::vector<Position>{{3, 3, 2}, {3, 4, 2}, {4, 3, 2}, {4, 4, 2}}));
    EXPECT_EQ(b->GetUndoOp(ops).undoKind, 1);
    EXPECT_EQ(CheckStructure(*b), "");
    EXPECT_EQ(CheckFaces(*b), "");
    EXPECT_TRUE(b->Undo());
    EXPECT_NE(b->FindCell({4, 4, 2}), 0u);
}

// Cells until only n free cells are left before the free list's last.
void FillUntilFree(cBuilding& b, u32 n) {
    sBlockCell cube = Cube(0);
    for (i32 x = 0; x < 32; ++x) {
        for (i32 y = 0; y < 32; ++y) {
            for (i32 z = 0; z < 144; ++z) {
                // The count includes index 0, so stopping at kBlockPoolSize - 1 - n leaves n + 1
                // cells on the free list: n to use and its last one. Columns are filled from
                // bottom to top, y before x, so the low columns are full and those with a high x
                // stay empty.
                if (b.GetCellCount() >= kBlockPoolSize - 1 - n) {
                    return;
                }
                cube.SetZ(static_cast<u32>(z));
                b.SetCell({x, y, z}, cube);
            }
        }
    }
}

TEST(BuildingLayer, ACopyWithTooFewFreeCellsLeavesTheRestOutAndACutKeepsThem) {
    BuildingRef b = MakeBuilding(32, 144);
    FillUntilFree(*b, 5);
    b->UpdateSlices(b->GetBounds(), {0, 0, 10});
    b->CutLayer({0, 0, 10, 4, 4, 1});
    // The plane holds 16 cells but the layer gets copies of 5, and just those 5 are removed: 16 -
    // 5 = 11 stay.
    EXPECT_EQ(b->GetLayerCellCount(), 5u);
    u32 left = 0;
    for (i32 x = 0; x < 4; ++x) {
        for (i32 y = 0; y < 4; ++y) {
            left += b->FindCell({x, y, 10}) != 0;
        }
    }
    EXPECT_EQ(left, 11u) << "what the layer could not hold stays in the model";
    EXPECT_EQ(CheckStructure(*b), "");
}

// A paste whose SetCell runs the pool's recovery: the compaction drops the layer, and the
// paste stops there instead of copying from cells that now belong elsewhere.
TEST(BuildingLayer, APasteStopsWhenACompactionDropsTheLayer) {
    BuildingRef b = MakeBuilding(32, 144);
    // Of the 20 free cells the copy takes 16, which leaves 4 for the paste and makes its fifth
    // SetCell start the recovery.
    FillUntilFree(*b, 20);
    b->UpdateSlices(b->GetBounds(), {0, 0, 5});
    b->CopyLayer({0, 0, 5, 4, 4, 1});
    ASSERT_EQ(b->GetLayerCellCount(), 16u);
    // The target columns, x from 28 on, are beyond what the fill reached, so the cells found there
    // afterwards come from the paste.
    b->PasteLayer({28, 20, 5, 4, 4, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 0u);
    u32 pasted = 0;
    for (i32 x = 28; x < 32; ++x) {
        for (i32 y = 20; y < 24; ++y) {
            if (const u32 at = b->FindCell({x, y, 5})) {
                ++pasted;
                // The model was filled with cubes, which are shape 0. Another shape here would
                // mean the paste had read a cell that no longer belonged to the layer.
                EXPECT_EQ(b->GetCell(at).GetShape(), 0u);
            }
        }
    }
    EXPECT_EQ(pasted, 5u) << "four from the free cells, the fifth after the recovery";
    EXPECT_EQ(CheckStructure(*b), "");
    EXPECT_EQ(CheckFaces(*b), "");
}

TEST(BuildingLayer, BoxesOutsideTheGridAreClamped) {
    BuildingRef b = MakeBuilding(8, 28);
    MakePlane(*b, 4, 4);
    // The box covers x and y from 6 to 15, and the grid ends at 7, so 2 x 2 cells remain.
    b->CopyLayer({6, 6, 2, 10, 10, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 4u);
    // Covers -3 to 5 on both axes, which meets the plane in columns 4 and 5. The new copy replaces
    // the earlier layer, so the count is 4 and not 8.
    b->CopyLayer({-3, -3, 2, 9, 9, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 4u);
    b->PasteLayer({0, 0, 9, 8, 8, 1});
    // The copied box starts at (-3, -3): its columns 4 and 5 land at 7 and 8.
    u32 pasted = 0;
    for (const Position& p : Occupied(*b)) {
        pasted += std::get<2>(p) == 9;
    }
    EXPECT_EQ(pasted, 1u);
    EXPECT_NE(b->FindCell({7, 7, 9}), 0u);
    // A box that misses the grid copies nothing and still empties the layer that was there, so the
    // count drops from 4 to 0.
    b->CutLayer({100, -50, 2, 5, 5, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 0u);
    // Here x + w is greater than INT32_MAX, so the end of the box cannot be worked out in plain
    // i32 arithmetic before clamping.
    b->CutLayer({INT32_MAX - 2, INT32_MIN, 2, 10, 10, 1});
    EXPECT_EQ(b->GetLayerCellCount(), 0u);
    EXPECT_EQ(CheckStructure(*b), "");
}

// ---- Slice caches -----------------------------------------------------------------------------

TEST(BuildingSlices, TheCachesAgreeWithFindCellInsideTheBoxAndTouchNothingElse) {
    struct Case {
        const char* name;
        sBlockBox box;
        sBlockPos cursor;
    } cases[] = {
        {"whole grid", {0, 0, 0, 16, 16, 40}, {5, 7, 3}},
        {"inner box", {2, 3, 2, 6, 5, 6}, {4, 4, 4}},
        {"cursor outside the box", {2, 3, 2, 6, 5, 6}, {12, 14, 3}},
        {"cursor outside the grid", {2, 3, 2, 6, 5, 6}, {-1, 16, 3}},
        {"past N and H", {10, 12, 30, 20, 20, 50}, {11, 13, 33}},
        {"negative starts", {-4, -2, -5, 8, 6, 12}, {1, 1, 1}},
        {"cursor below the box", {0, 0, 5, 16, 16, 10}, {3, 3, 2}},
    };
    for (const Case& c : cases) {
        BuildingRef b = MakeBuilding(16, 40);
        std::mt19937 random(3);
        for (int k = 0; k < 2500; ++k) {
            sBlockCell cell = Block(random() % 16, random() % 4, static_cast<i32>(random() % 40));
            b->SetCell({static_cast<i32>(random() % 16), static_cast<i32>(random() % 16),
                        static_cast<i32>(cell.GetZ())},
                       cell);
        }
        // Base cells from high up everywhere: a walk from a stale one would miss cells.
        b->UpdateSlices({0, 0, 12, 16, 16, 28}, {0, 0, 12});
        // Marks columns at both edges, x 0 to 2 and 14 to 15, after the update above has cleared
        // the whole map. A smaller box then has marked columns outside it: the inner box clears x
        // 2 for its own y range and must leave 0, 1, 14 and 15 marked.
        b->MarkDirty({0, 0, 0, 3, 16, 1});
        b->MarkDirty({14, 0, 0, 2, 16, 1});
        std::vector<u8> dirty;
        for (i32 x = 0; x < 16; ++x) {
            for (i32 y = 0; y < 16; ++y) {
                dirty.push_back(b->GetDirtyMap()[x][y]);
            }
        }
        b->UpdateSlices(c.box, c.cursor);

        sBlockBox part;
        // The overlap is the range to be updated. For "negative starts" it is x and y 0 to 3 and z
        // 0 to 6; for "past N and H" it is x 10 to 15, y 12 to 15 and z 30 to 39.
        ASSERT_TRUE(IntersectBlockBoxes(c.box, b->GetBounds(), &part)) << c.name;
        for (i32 x = 0; x < 16; ++x) {
            for (i32 y = 0; y < 16; ++y) {
                const bool inside =
                    x >= part.x && x < part.x + part.w && y >= part.y && y < part.y + part.h;
                EXPECT_EQ(b->GetDirtyMap()[x][y], inside ? 0 : dirty[x * 16 + y])
                    << c.name << " " << x << ", " << y;
                if (!inside) {
                    continue;
                }
                u32 base = 0;
                // The base cell is the lowest one at or above the start of the box, with a
                // negative start taken as 0. The box's depth does not limit the search: a box of z
                // 2 to 7 can have a base cell at z 20.
                for (i32 z = std::max(c.box.z, 0); z < 40 && !base; ++z) {
                    base = b->FindCell({x, y, z});
                }
                EXPECT_EQ(b->GetBaseCells()[x][y], base) << c.name << " " << x << ", " << y;
                // A cursor below the start of the box gives plane cell 0 even where a cell exists,
                // as in "cursor below the box" with z 2 under 5.
                const u32 plane =
                    c.cursor.z >= std::max(c.box.z, 0) ? b->FindCell({x, y, c.cursor.z}) : 0;
                EXPECT_EQ(b->GetPlaneCells()[x][y], plane) << c.name << " " << x << ", " << y;
            }
        }
        for (i32 z = part.z; z < part.z + part.d; ++z) {
            for (i32 x = part.x; x < part.x + part.w; ++x) {
                // The x slice runs along x at the cursor's y, and the y slice along y at the
                // cursor's x. The cursor may lie outside the box, as at (12, 14), and still
                // selects that row; outside the grid, at -1 or 16, the entries must equal what
                // FindCell returns there.
                EXPECT_EQ(b->GetXSlice()[x][z], b->FindCell({x, c.cursor.y, z}))
                    << c.name << " x " << x << " z " << z;
            }
            for (i32 y = part.y; y < part.y + part.h; ++y) {
                EXPECT_EQ(b->GetYSlice()[y][z], b->FindCell({c.cursor.x, y, z}))
                    << c.name << " y " << y << " z " << z;
            }
        }
    }
}

TEST(BuildingSlices, AColumnWithoutACellAtTheCursorHasPlaneCell0) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell cube = Cube(1);
    b->SetCell({2, 2, 1}, cube);
    cube.SetZ(3);
    b->SetCell({2, 2, 3}, cube);
    b->UpdateSlices(b->GetBounds(), {0, 0, 2});
    EXPECT_EQ(b->GetPlaneCells()[2][2], 0u);
    EXPECT_EQ(b->GetBaseCells()[2][2], b->FindCell({2, 2, 1}));
    // Starting the box at z 2 skips the cell at z 1, so the base cell becomes the one at z 3, the
    // same as the plane cell.
    b->UpdateSlices({0, 0, 2, 8, 8, 20}, {0, 0, 3});
    EXPECT_EQ(b->GetPlaneCells()[2][2], b->FindCell({2, 2, 3}));
    EXPECT_EQ(b->GetBaseCells()[2][2], b->FindCell({2, 2, 3}));
    // Depth is not part of the test for whether a column is updated: with depth 0 the plane still
    // moves from the cell at z 3 to the one at z 1.
    b->UpdateSlices({0, 0, 0, 8, 8, 0}, {0, 0, 1});
    EXPECT_EQ(b->GetPlaneCells()[2][2], b->FindCell({2, 2, 1})) << "a box of depth 0";
    // The box begins at column 8 of a grid that ends at 7. The cursor is at z 3, where the column
    // has a cell, so an update would have changed the plane cell.
    b->UpdateSlices({8, 8, 0, 4, 4, 4}, {0, 0, 3});
    EXPECT_EQ(b->GetPlaneCells()[2][2], b->FindCell({2, 2, 1})) << "no overlap: nothing";
}

} // namespace
