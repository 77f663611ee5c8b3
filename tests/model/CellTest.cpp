// The building grid: construction, cells in their columns, face visibility, the ground
// layer, hidden-cell removal, compaction and the pool's limit.
#include "ModelSupport.h"

#include "editor/app/EditorClassDirector.h"
#include "editor/model/BlockShape.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNDBRecord.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNStringResource.h"
#include "platform/PlatPaths.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/DisplayFixture.h"
#include "tests/support/ImageFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>

namespace {

using modeltest::Block;
using modeltest::BuildingRef;
using modeltest::CheckFaces;
using modeltest::CheckStructure;
using modeltest::Cube;
using modeltest::MakeBuilding;
using voxtest::ChildLog;
using voxtest::RunInChild;

// The chain of a column as its cells' z.
std::vector<u32> ColumnZ(const cBuilding& b, i32 x, i32 y) {
    // Follows the chain from the column's head. Index 0 ends it, since cell 0 never holds a placed
    // cell, and an empty column gives an empty list.
    std::vector<u32> z;
    for (u32 at = b.GetColumnHeads()[x][y]; at; at = b.GetCell(at).GetNext()) {
        z.push_back(b.GetCell(at).GetZ());
    }
    return z;
}

// Gives a reference into the pool, so later edits show through it. FindCell returns 0 for an empty
// position, and this would then give the unused cell 0; call it only for positions that hold a
// cell.
const sBlockCell& CellAt(const cBuilding& b, const sBlockPos& pos) {
    return b.GetCell(b.FindCell(pos));
}

// ---- Construction ------------------------------------------------------------------------

TEST(Building, ConstructionLeavesAnEmptyGridWithEveryCellFree) {
    BuildingRef b = MakeBuilding(16, 64);
    ASSERT_TRUE(b->IsUsable());
    EXPECT_EQ(b->GetLotSize(), 2);
    // The count includes the reserved cell 0, so an empty building has 1 and a building with k
    // cells has k + 1. The other tests rely on this offset.
    EXPECT_EQ(b->GetCellCount(), 1u);
    EXPECT_EQ(b->GetFreeHead(), 1u);
    EXPECT_EQ(b->GetRotation(), 0);
    EXPECT_FALSE(b->IsModified());
    const sBlockBox& bounds = b->GetBounds();
    EXPECT_EQ(bounds.x, 0);
    EXPECT_EQ(bounds.w, 16);
    EXPECT_EQ(bounds.h, 16);
    EXPECT_EQ(bounds.d, 64);
    EXPECT_EQ(b->GetTextureSlots()[0].texture, nullptr);
    // Slot 0 stands for no texture, and its count of all ones sets it apart from the free slots,
    // which have a count of 0.
    EXPECT_EQ(b->GetTextureSlots()[0].count, 0xFFFFFFFFu);
    for (u32 s = 1; s < kTextureSlotCount; ++s) {
        EXPECT_EQ(b->GetTextureSlots()[s].count, 0u);
    }
    EXPECT_EQ(b->GetCell(0).link, 0u);
    for (u32 i = 1; i < kBlockPoolSize; ++i) {
        ASSERT_TRUE(b->GetCell(i).IsFree()) << i;
        // The free cells form one chain in index order, 1 to 2 to 3 and so on, and the last cell
        // of the pool ends it with 0.
        ASSERT_EQ(b->GetCell(i).GetNext(), i + 1 < kBlockPoolSize ? i + 1 : 0u) << i;
    }
    for (i32 x = 0; x < 16; ++x) {
        for (i32 y = 0; y < 16; ++y) {
            // Each column starts out dirty although nothing was placed yet, so the first update
            // covers the whole grid.
            EXPECT_EQ(b->GetDirtyMap()[x][y], 1);
            EXPECT_EQ(b->GetColumnHeads()[x][y], 0u);
        }
    }
    EXPECT_EQ(b->GetUndoOpCount(), 0);
    EXPECT_EQ(b->GetRedoLimit(), -1);
    EXPECT_EQ(CheckStructure(*b), "");
}

TEST(Building, WithoutADisplayThereIsNoThumbnailAndTheBuildingWorks) {
    BuildingRef b = MakeBuilding(8, 28);
    EXPECT_EQ(b->GetThumbnail(), nullptr);
    sBlockCell cube = Cube(0);
    EXPECT_TRUE(b->SetCell({1, 1, 0}, cube));
    EXPECT_NE(b->FindCell({1, 1, 0}), 0u);
}

class BuildingWithDisplay : public voxtest::DisplayFixture {};

TEST_F(BuildingWithDisplay, TheThumbnailIs200By200InTheDisplaysFormatCleared) {
    // The display is started in a child process, which reports in two ways: the return code names
    // the step that failed (1 start, 2 no thumbnail, 3 lock), and the log carries the measured
    // values for the parent to check.
    auto result = RunInChild([&] {
        if (!Start({"", {640, 480, 16}, true})) {
            return 1;
        }
        BuildingRef b = MakeBuilding(8, 28);
        cQNBuffer* thumbnail = b->GetThumbnail();
        if (!thumbnail) {
            return 2;
        }
        sQNPixelFormat display;
        sQNPixelFormat own;
        QNGetDisplay()->GetPixelFormat(&display);
        thumbnail->GetPixelFormat(&own);
        ChildLog(std::to_string(thumbnail->GetWidth()) + "x" +
                 std::to_string(thumbnail->GetHeight()) + " format " + std::to_string(own.code) +
                 "/" + std::to_string(own.bits) + " display " + std::to_string(display.code) + "/" +
                 std::to_string(display.bits));
        if (!thumbnail->Lock(0x80)) {
            return 3;
        }
        u32 nonZero = 0;
        for (u32 y = 0; y < 200; ++y) {
            for (u32 x = 0; x < 200; ++x) {
                nonZero += thumbnail->GetPixel(x, y) != 0;
            }
        }
        thumbnail->Unlock(0x80);
        ChildLog("non-zero " + std::to_string(nonZero));
        // The building goes before the display is stopped, because its thumbnail is a buffer made
        // for that display.
        b.reset();
        Stop();
        return 0;
    });
    // Whether the child ended by itself is checked first, as its status says nothing after a
    // crash.
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.log << result.errorOut;
    EXPECT_NE(result.log.find("200x200 format 7/16 display 7/16"), std::string::npos) << result.log;
    EXPECT_NE(result.log.find("non-zero 0"), std::string::npos) << result.log;
}

class BuildingTexts : public voxtest::ImageFixture {
protected:
    // A string segment of the texts' group holding the given instances.
    void AddStrings(const std::vector<std::pair<u32, std::string>>& strings) {
        // Writes the strings to a segment file and then hands that file to the resource manager.
        // The inner scope ends the writer before the same file is opened for reading.
        cQNString path(plat::MapToWindowsPath(m_folder.Path() + "/strings.ixf", false));
        {
            cQNDBSegmentIndexedFile writer;
            ASSERT_TRUE(writer.Create(&path));
            for (const auto& [instance, text] : strings) {
                const sQNResKey key{kQNResTypeString, kBuildingTextGroup, instance};
                cIQNDBRecord* record = nullptr;
                ASSERT_TRUE(writer.CreateRecord(&key, &record));
                cIQNDBSerialRecord* stream = nullptr;
                ASSERT_TRUE(record->QueryInterface(kIID_IQNDBSerialRecord,
                                                   reinterpret_cast<void**>(&stream)));
                // A string record is its length as a 32-bit number followed by the characters
                // without a terminator: "Untitled" is stored as 8 and then eight bytes.
                ASSERT_TRUE(stream->WriteU32(static_cast<u32>(text.size())));
                ASSERT_TRUE(stream->WriteU8Array(reinterpret_cast<const u8*>(text.data()),
                                                 static_cast<u32>(text.size())));
                stream->Release();
                ASSERT_TRUE(writer.CloseRecord(&record));
            }
        }
        auto* segment = new cQNDBSegmentIndexedFile();
        segment->AddRef();
        ASSERT_TRUE(segment->Open(kBuildingTextGroup, &path, true));
        // The factory for string resources is registered along with the segment, since the manager
        // needs it to turn the stored records into strings.
        ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
        ASSERT_TRUE(Manager()->AddSegment(segment));
        segment->Release();
    }

    voxtest::TempFolder m_folder;
};

TEST_F(BuildingTexts, TheNameTextsComeFromTheStringTableAndAreEmptyWithoutIt) {
    auto result = RunInChild([&] {
        QNCOMModule()->AddChild(GetEditorClassDirector());
        if (!StartImages(plat::kLayout565)) {
            return 1;
        }
        {
            // This building is made and destroyed before the strings exist. The texts are looked
            // up during construction, so only a building made after AddStrings can have them.
            BuildingRef before = MakeBuilding(8, 28);
            ChildLog("without: '" + before->GetNameText().Text() + "' '" +
                     before->GetSecondText().Text() + "'");
        }
        AddStrings({{kBuildingNameString, "A new building"}, {kBuildingSecondString, "Untitled"}});
        BuildingRef b = MakeBuilding(8, 28);
        ChildLog("with: '" + b->GetNameText().Text() + "' '" + b->GetSecondText().Text() + "' '" +
                 b->GetExtraText().Text() + "' " + std::to_string(b->GetExtraNumber()));
        b.reset();
        Stop();
        return 0;
    });
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.errorOut;
    EXPECT_EQ(result.log, "without: '' ''\nwith: 'A new building' 'Untitled' '' 0\n");
}

TEST(Building, SizesTheLinkWordCannotHoldAndFailedAllocationsLeaveAnUnusableBuilding) {
    struct Case {
        u32 N, H;
        bool usable;
    } cases[] = {
        {8, 1, true},    {32, 144, true}, {24, 108, true}, {0, 28, false}, {7, 28, false},
        {12, 28, false}, {40, 28, false}, {64, 28, false}, {8, 0, false},
    };
    // The usable sizes have 8, 24 or 32 columns a side. 7 and 12 aren't multiples of 8, 40 and 64
    // are multiples but above 32, and a height of 1 is enough while 0 is not.
    for (const Case& c : cases) {
        BuildingRef b = MakeBuilding(c.N, c.H);
        EXPECT_EQ(b->IsUsable(), c.usable) << c.N << " x " << c.H;
        if (!c.usable) {
            sBlockCell cube = Cube(0);
            EXPECT_FALSE(b->SetCell({0, 0, 0}, cube));
            EXPECT_EQ(b->FindCell({0, 0, 0}), 0u);
            EXPECT_EQ(b->GetBounds().w, 0);
            // These calls return nothing to check. On an unusable building they just have to come
            // back without touching the arrays it doesn't have.
            b->FillGroundLayer();
            b->CompactPool();
            b->RemoveHiddenCells();
            b->UpdateSlices({0, 0, 0, 8, 8, 8}, {0, 0, 0});
            b->Rotate(1);
        }
    }
    // Makes the next construction fail, and only that one, so it has to be armed directly before
    // the building it is meant for. The last check of the test proves that it wears off.
    cBuilding::FailNextAllocationForTesting();
    {
        BuildingRef failed = MakeBuilding(32, 144);
        EXPECT_FALSE(failed->IsUsable());
        EXPECT_EQ(failed->GetCells(), nullptr);
        sBlockCell cube = Cube(0);
        EXPECT_FALSE(failed->SetCell({0, 0, 0}, cube));
        EXPECT_FALSE(failed->Undo());
    }
    EXPECT_TRUE(MakeBuilding(32, 144)->IsUsable()) << "the seam fails one construction";
}

TEST(Building, HeightsAt511OrAboveLieOutsideTheGrid) {
    BuildingRef b = MakeBuilding(8, 600);
    ASSERT_TRUE(b->IsUsable());
    // A height of 600 is cut to 511, which leaves z from 0 to 510.
    EXPECT_EQ(b->GetBounds().d, 511);
    sBlockCell top = Cube(510);
    EXPECT_TRUE(b->SetCell({2, 2, 510}, top));
    sBlockCell free = Cube(511);
    EXPECT_FALSE(b->SetCell({2, 2, 511}, free));
    sBlockCell above = Cube(520);
    EXPECT_FALSE(b->SetCell({2, 2, 520}, above));
    // Only 510 may be in the column: a refused height must not turn up under a clamped or wrapped
    // z either.
    EXPECT_EQ(ColumnZ(*b, 2, 2), (std::vector<u32>{510}));
    EXPECT_EQ(CheckStructure(*b), "");
}

TEST(Building, ReferencesDestroyAtTheLast) {
    cBuilding* b = new cBuilding(8, 28);
    // A new building starts with a count of 0, so its creator has to call AddRef before the first
    // Release.
    EXPECT_EQ(b->AddRef(), 1u);
    EXPECT_EQ(b->AddRef(), 2u);
    EXPECT_EQ(b->Release(), 1u);
    EXPECT_EQ(b->Release(), 0u); // ASan reports a leak if this did not destroy it
}

// ---- Cells -----------------------------------------------------------------------------

TEST(Building, CellsAreLinkedInTheirColumnsInZOrder) {
    struct Case {
        const char* name;
        std::vector<i32> order; // z of each SetCell
    } cases[] = {
        {"into an empty column", {4}},
        {"below the lowest", {4, 1}},
        {"between two", {1, 9, 5}},
        {"above, between and below", {3, 7, 5, 0, 6}},
    };
    for (const Case& c : cases) {
        BuildingRef b = MakeBuilding(8, 28);
        // The set keeps the heights sorted, which is just the order the chain must have whatever
        // the order of insertion.
        std::set<u32> expected;
        u32 lastIndex = 0;
        for (i32 z : c.order) {
            sBlockCell cell = Cube(z);
            ASSERT_TRUE(b->SetCell({3, 4, z}, cell)) << c.name;
            expected.insert(static_cast<u32>(z));
            lastIndex = b->FindCell({3, 4, z});
        }
        EXPECT_EQ(ColumnZ(*b, 3, 4), std::vector<u32>(expected.begin(), expected.end())) << c.name;
        // If the last height placed is the lowest, as in the first two cases, the new cell has to
        // become the column's head. In the last case 6 is placed last but 0 is the lowest, so the
        // check is skipped.
        if (c.order.back() == *std::min_element(c.order.begin(), c.order.end())) {
            EXPECT_EQ(b->GetColumnHeads()[3][4], lastIndex) << c.name << ": the new head";
        }
        EXPECT_EQ(b->GetCellCount(), 1 + c.order.size()) << c.name;
        EXPECT_EQ(b->GetDirtyMap()[3][4], 1) << c.name;
        EXPECT_TRUE(b->IsModified()) << c.name;
        EXPECT_EQ(CheckStructure(*b), "") << c.name;
    }
}

TEST(Building, ReplacingAnEqualCellChangesNothingAndAnyOtherIsRecordedTwice) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell cube = Cube(2);
    cube.paint[1].texture = 0;
    ASSERT_TRUE(b->SetCell({1, 1, 2}, cube));
    const u32 index = b->FindCell({1, 1, 2});
    ASSERT_EQ(b->GetUndoOpCount(), 1);

    // A copy of the stored cell is equal in all its parts, the mask included, so SetCell returns
    // false and adds neither an operation nor a saved cell.
    sBlockCell same = b->GetCell(index);
    EXPECT_FALSE(b->SetCell({1, 1, 2}, same));
    EXPECT_EQ(b->GetUndoOpCount(), 1);
    EXPECT_EQ(b->GetSavedCellCount(), 1u);

    // A fresh template has mask 255; the stored cube has 0x3F.
    const sBlockCell stored = b->GetCell(index);
    sBlockCell fresh = Cube(2);
    ASSERT_EQ(stored.visible, 0x3Fu);
    ASSERT_TRUE(b->SetCell({1, 1, 2}, fresh));
    EXPECT_EQ(b->FindCell({1, 1, 2}), index) << "a replaced cell keeps its index";
    EXPECT_EQ(b->GetCellCount(), 2u);
    // One operation for the first placement and two for the replacement, the old cell at index 1
    // and the new one at index 2. Kind 1 puts the saved cell in place and kind 2 takes it out, so
    // undoing restores the old cell and redoing the new one.
    ASSERT_EQ(b->GetUndoOpCount(), 3);
    const sUndoOp& old = b->GetUndoOp(1);
    const sUndoOp& now = b->GetUndoOp(2);
    EXPECT_EQ(old.undoKind, 1);
    EXPECT_EQ(old.redoKind, 2);
    EXPECT_EQ(now.undoKind, 2);
    EXPECT_EQ(now.redoKind, 1);
    EXPECT_EQ(old.x, 1);
    EXPECT_EQ(old.z, 2);
    EXPECT_TRUE(b->GetSavedCell(old.savedIndex) == stored);
    // The new cell is saved as it was passed in, before its faces were worked out, which is why
    // the mask is still 255 and not a result such as 0x3F.
    EXPECT_EQ(b->GetSavedCell(now.savedIndex).visible, 255u);
}

TEST(Building, StackedCubesHideTheFacesBetweenThem) {
    // Face 0 is a cube's top, face 5 its bottom.
    {
        BuildingRef b = MakeBuilding(8, 28);
        sBlockCell lower = Cube(0);
        sBlockCell upper = Cube(1);
        b->SetCell({2, 2, 0}, lower);
        b->SetCell({2, 2, 1}, upper);
        // A cube has six faces, so its full mask is 0x3F. The lower cube loses bit 0, its top,
        // giving 0x3E; the upper one loses bit 5, its bottom, giving 0x1F.
        EXPECT_EQ(CellAt(*b, {2, 2, 0}).visible, 0x3Eu);
        EXPECT_EQ(CellAt(*b, {2, 2, 1}).visible, 0x1Fu);
        ASSERT_TRUE(b->RemoveCell({2, 2, 1}));
        EXPECT_EQ(CellAt(*b, {2, 2, 0}).visible, 0x3Fu) << "the lower top shows again";
    }
    {
        BuildingRef b = MakeBuilding(8, 28);
        sBlockCell lower = Cube(0);
        sBlockCell upper = Cube(1);
        b->SetCell({2, 2, 0}, lower);
        b->SetCell({2, 2, 1}, upper);
        ASSERT_TRUE(b->RemoveCell({2, 2, 0}));
        // The two directions differ: taking away the upper cube shows the lower one's top again,
        // but taking away the lower one doesn't bring back the upper one's bottom.
        EXPECT_EQ(CellAt(*b, {2, 2, 1}).visible, 0x1Fu) << "a face resting below stays hidden";
    }
}

TEST(Building, AHalfFaceBesideASquareIsHiddenAndTheSquareStays) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell wedge = Block(2, 0, 0);
    sBlockCell cube = Cube(0);
    b->SetCell({1, 1, 0}, wedge);
    b->SetCell({1, 2, 0}, cube);
    EXPECT_EQ(CellAt(*b, {1, 1, 0}).visible & 1u, 0u) << "face 0 (4, 1, 0) is covered";
    // The cube lies on the +y side of the wedge, and its face 2 looks back at it. The wedge's half
    // face covers only part of that square, so the square has to stay visible, while the square
    // covers the half face completely.
    EXPECT_EQ(CellAt(*b, {1, 2, 0}).visible & 4u, 4u) << "the cube's face 2 stays";
    EXPECT_EQ(CheckFaces(*b), "");
}

TEST(Building, AShape0TemplateTakesTheBuildingsRotation) {
    BuildingRef b = MakeBuilding(8, 28);
    b->Rotate(1);
    b->Rotate(1);
    ASSERT_EQ(b->GetRotation(), 2);
    sBlockCell cube = Block(0, 1, 3);
    ASSERT_TRUE(b->SetCell({0, 0, 3}, cube));
    EXPECT_EQ(CellAt(*b, {0, 0, 3}).GetRotation(), 2u);
    // SetCell takes the template by reference and writes the rotation into it. A template that is
    // used again therefore keeps the rotation of the building it was last placed in.
    EXPECT_EQ(cube.GetRotation(), 2u) << "the caller's template carries it";
    sBlockCell wedge = Block(2, 1, 4);
    ASSERT_TRUE(b->SetCell({0, 0, 4}, wedge));
    EXPECT_EQ(CellAt(*b, {0, 0, 4}).GetRotation(), 1u) << "other shapes keep theirs";
}

TEST(Building, PositionsOutsideTheGridAreRefusedAndRecordNothing) {
    BuildingRef b = MakeBuilding(8, 28);
    // The first positions are one step outside in each direction: 8 for x and y, 28 for z, and -1.
    // The two extreme values catch a bounds check that overflows or narrows the number.
    const sBlockPos outside[] = {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1},        {8, 0, 0},
                                 {0, 8, 0},  {0, 0, 28}, {INT32_MIN, 0, 0}, {0, 0, INT32_MAX}};
    for (const sBlockPos& pos : outside) {
        sBlockCell cube = Cube(pos.z);
        EXPECT_EQ(b->FindCell(pos), 0u);
        EXPECT_FALSE(b->SetCell(pos, cube));
        EXPECT_FALSE(b->RemoveCell(pos));
        EXPECT_FALSE(b->RemoveCellQuiet(pos));
    }
    EXPECT_EQ(b->GetUndoOpCount(), 0);
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(b->GetCellCount(), 1u);
    EXPECT_FALSE(b->RemoveCell({3, 3, 3})) << "nothing there";
}

// ---- Ground layer, hidden cells ---------------------------------------------------------

TEST(Building, TheGroundLayerFillsOnlyColumnsWithoutACellAtZ0) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell cube = Cube(0);
    b->SetCell({0, 0, 0}, cube);
    sBlockCell high = Cube(5);
    b->SetCell({3, 3, 5}, high);
    // Drops the two placements above, so the count below is that of the ground cells alone.
    b->ClearUndo();
    b->FillGroundLayer();
    // Of the 64 columns only (0, 0) already has a cell at z 0. Column (3, 3) has a cube at 5 and
    // still gets its ground below it, so 63 cells are placed.
    EXPECT_EQ(b->GetUndoOpCount(), 63) << "each placed cell is recorded";
    EXPECT_EQ(CellAt(*b, {0, 0, 0}).GetShape(), 0u);
    for (i32 x = 0; x < 8; ++x) {
        for (i32 y = 0; y < 8; ++y) {
            ASSERT_NE(b->FindCell({x, y, 0}), 0u);
            if (x || y) {
                EXPECT_EQ(CellAt(*b, {x, y, 0}).GetShape(), kBlockGroundShape);
                EXPECT_EQ(CellAt(*b, {x, y, 0}).GetRotation(), 0u);
            }
        }
    }
    EXPECT_EQ(ColumnZ(*b, 3, 3), (std::vector<u32>{0, 5}));
    EXPECT_EQ(CheckFaces(*b), "");
}

void FillBlock(cBuilding& b, i32 size) {
    sBlockCell cube = Cube(0);
    // Both corners belong to the box, hence the size - 1: size 3 fills 0 to 2 on each axis, 27
    // cubes.
    b.FillBox({0, 0, 0}, {size - 1, size - 1, size - 1}, cube);
}

TEST(Building, HiddenCellRemovalTakesOnlyTheCentreOfASolidBlock) {
    BuildingRef b = MakeBuilding(8, 28);
    FillBlock(*b, 3);
    ASSERT_TRUE(b->IsModified());
    b->RemoveHiddenCells();
    // The removal leaves the modified flag cleared even though there were edits before it. Code
    // that calls it in the middle of editing has to bring the flag back itself.
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(b->FindCell({1, 1, 1}), 0u);
    // The 27 cubes and the reserved cell 0 make 28, less the centre that was removed.
    EXPECT_EQ(b->GetCellCount(), 27u);
    for (i32 x = 0; x < 3; ++x) {
        for (i32 y = 0; y < 3; ++y) {
            for (u32 at = b->GetColumnHeads()[x][y]; at; at = b->GetCell(at).GetNext()) {
                // Bit 0x100 lies above the face bits and must not be left behind on any cell that
                // stays.
                EXPECT_EQ(b->GetCell(at).visible & 0x100u, 0u);
            }
        }
    }
    EXPECT_EQ(CheckStructure(*b), "");
}

// The faces that lay against the removed centre can be seen once the block is opened.
TEST(Building, HiddenCellRemovalShowsTheFacesAroundWhatItTookOut) {
    BuildingRef b = MakeBuilding(8, 28);
    FillBlock(*b, 3);
    b->RemoveHiddenCells();
    ASSERT_TRUE(b->RemoveCell({1, 1, 2}));
    // Around the hollow at (1, 1, 1): the four sides and the floor face it.
    EXPECT_TRUE(CellAt(*b, {0, 1, 1}).visible & (1u << 3)) << "+x side of (0, 1, 1)";
    EXPECT_TRUE(CellAt(*b, {2, 1, 1}).visible & (1u << 1)) << "-x side of (2, 1, 1)";
    EXPECT_TRUE(CellAt(*b, {1, 0, 1}).visible & (1u << 4)) << "+y side of (1, 0, 1)";
    EXPECT_TRUE(CellAt(*b, {1, 2, 1}).visible & (1u << 2)) << "-y side of (1, 2, 1)";
    EXPECT_TRUE(CellAt(*b, {1, 1, 0}).visible & 1u) << "top of (1, 1, 0)";
    EXPECT_EQ(CheckFaces(*b), "");
}

TEST(Building, HiddenCellRemovalRecordsWhatItRemoves) {
    BuildingRef b = MakeBuilding(8, 28);
    FillBlock(*b, 3);
    // Closes the group of the box fill, so that the Undo below takes back the hidden-cell removal
    // alone.
    b->CloseUndoGroup();
    const i32 before = b->GetUndoOpCount();
    b->RemoveHiddenCells();
    ASSERT_EQ(b->GetUndoOpCount(), before + 1);
    // The removal is recorded like any other: undo kind 1 puts the saved cell back, here the
    // centre (1, 1, 1).
    EXPECT_EQ(b->GetUndoOp(before).undoKind, 1);
    EXPECT_EQ(b->GetUndoOp(before).x, 1);
    EXPECT_EQ(b->GetUndoOp(before).z, 1);
    EXPECT_TRUE(b->Undo());
    EXPECT_NE(b->FindCell({1, 1, 1}), 0u);
}

// ---- Replacement --------------------------------------------------------------------------

// A cube between cubes replaced by a wedge, as the block tool does: the neighbours' faces
// that the wedge leaves open must show.
TEST(Building, ReplacingACellShowsTheFacesTheOldOneCovered) {
    BuildingRef b = MakeBuilding(8, 28);
    sBlockCell cube = Cube(1);
    for (const sBlockPos& pos :
         {sBlockPos{2, 2, 1}, {1, 2, 1}, {3, 2, 1}, {2, 1, 1}, {2, 3, 1}, {2, 2, 0}, {2, 2, 2}}) {
        // The template carries its own z, which has to match the position it is placed at, so it
        // is changed for each cell.
        cube.SetZ(static_cast<u32>(pos.z));
        b->SetCell(pos, cube);
    }
    const u32 before = CellAt(*b, {2, 3, 1}).visible;
    // The centre has a neighbour on each of its six sides and is replaced in place by each other
    // shape in each rotation. CheckFaces runs after each step, so a mask left over from the
    // previous shape is reported with the shape that exposed it.
    for (u32 shape = 1; shape < kBlockShapeCount; ++shape) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            sBlockCell other = Block(shape, rotation, 1);
            b->SetCell({2, 2, 1}, other);
            ASSERT_EQ(CheckFaces(*b), "") << "shape " << shape << " rotation " << rotation;
        }
    }
    sBlockCell again = Cube(1);
    b->SetCell({2, 2, 1}, again);
    EXPECT_EQ(CheckFaces(*b), "");
    EXPECT_EQ(CellAt(*b, {2, 3, 1}).visible, before) << "a cube again: the masks as before";

    // Repainting with the same shape leaves every mask as it was.
    BuildingRef painted = MakeBuilding(8, 28);
    sBlockCell wedge = Block(3, 1, 1);
    for (const sBlockPos& pos : {sBlockPos{2, 2, 1}, {1, 2, 1}, {3, 2, 1}, {2, 1, 1}}) {
        painted->SetCell(pos, wedge);
    }
    std::vector<u32> masks;
    for (const sBlockPos& pos : {sBlockPos{2, 2, 1}, {1, 2, 1}, {3, 2, 1}, {2, 1, 1}}) {
        masks.push_back(CellAt(*painted, pos).visible);
    }
    sBlockCell repaint = wedge;
    // Only the paint changes, so this counts as a different cell and is stored, but the shape
    // covers just what it covered before and no mask may move.
    repaint.paint[2].texture = 0;
    repaint.paint[2].textureParam = 0x31;
    ASSERT_TRUE(painted->SetCell({2, 2, 1}, repaint));
    std::vector<u32> after;
    for (const sBlockPos& pos : {sBlockPos{2, 2, 1}, {1, 2, 1}, {3, 2, 1}, {2, 1, 1}}) {
        after.push_back(CellAt(*painted, pos).visible);
    }
    EXPECT_EQ(after, masks);
}

// ---- Compaction ---------------------------------------------------------------------------

TEST(Building, CompactionNumbersTheCellsColumnByColumn) {
    BuildingRef b = MakeBuilding(16, 64);
    // The fixed seed makes each run the same. The 3000 positions are drawn from 16 x 16 x 20 =
    // 5120, so some are drawn twice and replace a cell, and some of the 1500 removals find
    // nothing; the pool ends up with gaps for the compaction to close.
    std::mt19937 random(7);
    sBlockCell cell;
    for (int n = 0; n < 3000; ++n) {
        const sBlockPos pos{static_cast<i32>(random() % 16), static_cast<i32>(random() % 16),
                            static_cast<i32>(random() % 20)};
        cell = Block(random() % 16, random() % 4, pos.z);
        cell.paint[0].texture = static_cast<u8>(random());
        b->SetCell(pos, cell);
    }
    for (int n = 0; n < 1500; ++n) {
        b->RemoveCell({static_cast<i32>(random() % 16), static_cast<i32>(random() % 16),
                       static_cast<i32>(random() % 20)});
    }
    // A pending layer goes with the compaction.
    b->UpdateSlices(b->GetBounds(), {0, 0, 3});
    b->CopyLayer({0, 0, 3, 16, 16, 1});
    ASSERT_GT(b->GetLayerCellCount(), 0u);

    // What lies at each position, next bits aside.
    std::vector<std::pair<std::vector<i32>, sBlockCell>> before;
    for (i32 x = 0; x < 16; ++x) {
        for (i32 y = 0; y < 16; ++y) {
            for (u32 at = b->GetColumnHeads()[x][y]; at; at = b->GetCell(at).GetNext()) {
                sBlockCell bytes = b->GetCell(at);
                // Compaction gives the cells new indices, so the next index is the one part that
                // may change. It is cleared in both copies before the rest is compared.
                bytes.SetNext(0);
                before.push_back({{x, y, static_cast<i32>(bytes.GetZ())}, bytes});
            }
        }
    }
    const u32 count = b->GetCellCount();
    ASSERT_EQ(count, before.size() + 1);

    b->CompactPool();
    EXPECT_EQ(b->GetLayerCellCount(), 0u);
    EXPECT_EQ(b->GetCellCount(), count);
    // With the cells packed into 1 to count - 1, the first free index is the count itself.
    EXPECT_EQ(b->GetFreeHead(), count);
    for (u32 i = count; i < kBlockPoolSize; ++i) {
        ASSERT_TRUE(b->GetCell(i).IsFree()) << i;
        ASSERT_EQ(b->GetCell(i).GetNext(), i + 1 < kBlockPoolSize ? i + 1 : 0u) << i;
    }
    // The expected index goes up by one per cell, across x, then y, then up the column. Empty
    // columns use no number, so the next head follows directly on the last cell before it.
    u32 expected = 1;
    size_t k = 0;
    for (i32 x = 0; x < 16; ++x) {
        for (i32 y = 0; y < 16; ++y) {
            const u32 head = b->GetColumnHeads()[x][y];
            if (head) {
                EXPECT_EQ(head, expected) << x << ", " << y;
            }
            for (u32 at = head; at; at = b->GetCell(at).GetNext()) {
                ASSERT_EQ(at, expected);
                const sBlockCell& cell = b->GetCell(at);
                EXPECT_TRUE(cell.GetNext() == 0 || cell.GetNext() == at + 1) << "cell " << at;
                sBlockCell bytes = cell;
                bytes.SetNext(0);
                ASSERT_LT(k, before.size());
                EXPECT_EQ(before[k].first, (std::vector<i32>{x, y, static_cast<i32>(cell.GetZ())}));
                EXPECT_TRUE(before[k].second == bytes) << "cell " << at;
                ++k;
                ++expected;
            }
        }
    }
    EXPECT_EQ(k, before.size());
    EXPECT_EQ(CheckStructure(*b), "");
    // Height 30 is above the 0 to 19 used so far, so this is a new cell and not a replacement.
    sBlockCell next = Cube(30);
    ASSERT_TRUE(b->SetCell({5, 5, 30}, next));
    EXPECT_EQ(b->FindCell({5, 5, 30}), count) << "the next new cell takes the count";
}

// ---- The pool's limit --------------------------------------------------------------------

void FillColumnsUntilFull(cBuilding& b, u32 shape) {
    sBlockCell cell = Block(shape, 0, 0);
    for (i32 x = 0; x < 32 && b.GetCellCount() < kBlockPoolSize - 1; ++x) {
        for (i32 y = 0; y < 32 && b.GetCellCount() < kBlockPoolSize - 1; ++y) {
            for (i32 z = 0; z < 144 && b.GetCellCount() < kBlockPoolSize - 1; ++z) {
                cell.SetZ(static_cast<u32>(z));
                ASSERT_TRUE(b.SetCell({x, y, z}, cell));
            }
        }
    }
}

TEST(Building, AFullPoolRemovesHiddenCubesToPlaceTheNextCell) {
    BuildingRef b = MakeBuilding(32, 144);
    FillColumnsUntilFull(*b, 0);
    // The pool has 0x20000 cells. Without the reserved cell 0 and the last free one, 0x1FFFE cells
    // are in use.
    ASSERT_EQ(b->GetCellCount() - 1, 0x1FFFEu);
    ASSERT_EQ(b->GetCell(b->GetFreeHead()).GetNext(), 0u) << "only the last free cell is left";
    sBlockCell cube = Cube(100);
    ASSERT_TRUE(b->SetCell({31, 31, 100}, cube));
    EXPECT_NE(b->FindCell({31, 31, 100}), 0u);
    // The cube at (5, 5, 5) has neighbours on all six sides, while (0, 5, 5) has an open side at
    // the edge of the grid.
    EXPECT_EQ(b->FindCell({5, 5, 5}), 0u) << "an interior cube went";
    EXPECT_NE(b->FindCell({0, 5, 5}), 0u) << "an outer one stayed";
    // The removal takes all that is hidden and not just the one cell needed, so the count falls to
    // less than half of the pool.
    EXPECT_LT(b->GetCellCount(), 0x10000u);
    // RemoveHiddenCells on its own clears this flag; placing a cell in a full pool has to leave
    // the building modified.
    EXPECT_TRUE(b->IsModified());
    EXPECT_EQ(CheckStructure(*b), "");
    EXPECT_EQ(CheckFaces(*b), "");
}

// Shape 4's faces never cover a neighbour's, so nothing can be freed: the cell is
// refused, nothing is added, and the unsaved edits still read as unsaved.
TEST(Building, AFullPoolOfShapesThatHideNothingRefusesTheNextCell) {
    BuildingRef b = MakeBuilding(32, 144);
    FillColumnsUntilFull(*b, 4);
    ASSERT_EQ(b->GetCellCount() - 1, 0x1FFFEu);
    ASSERT_TRUE(b->IsModified());
    sBlockCell cell = Block(4, 0, 100);
    EXPECT_FALSE(b->SetCell({31, 31, 100}, cell));
    EXPECT_EQ(b->FindCell({31, 31, 100}), 0u);
    EXPECT_EQ(b->GetCellCount() - 1, 0x1FFFEu);
    EXPECT_TRUE(b->IsModified()) << "the recovery keeps the modified flag";
    EXPECT_EQ(CheckStructure(*b), "");

    // A replacement needs no new cell.
    sBlockCell painted = Block(4, 0, 3);
    painted.paint[0].texture = 0;
    painted.paint[0].textureParam = 7;
    EXPECT_TRUE(b->SetCell({0, 0, 3}, painted));
    EXPECT_EQ(CellAt(*b, {0, 0, 3}).paint[0].textureParam, 7);
}

TEST(Building, MarkDirtyClampsTheBoxToTheGrid) {
    BuildingRef b = MakeBuilding(8, 28);
    // A new building is dirty everywhere. This update clears the map, so the marks checked below
    // come from MarkDirty alone.
    b->UpdateSlices(b->GetBounds(), {0, 0, 0});
    // The box covers x from -3 to 1 and y from 6 to 15; inside the grid that leaves x 0 and 1 with
    // y 6 and 7.
    b->MarkDirty({-3, 6, 0, 5, 10, 1});
    for (i32 x = 0; x < 8; ++x) {
        for (i32 y = 0; y < 8; ++y) {
            EXPECT_EQ(b->GetDirtyMap()[x][y], x < 2 && y >= 6 ? 1 : 0) << x << ", " << y;
        }
    }
    // Three boxes with nothing inside the grid: one starts at its far edge, one ends before its
    // near edge, and one has a negative width. None may mark a column or reach outside the map.
    b->MarkDirty({8, 0, 0, 4, 4, 4});
    b->MarkDirty({-10, -10, 0, 5, 5, 1});
    b->MarkDirty({0, 0, 0, -4, 4, 1});
    EXPECT_EQ(b->GetDirtyMap()[0][0], 0);
}

} // namespace
