// Seeded random edits: after every step each visible-face mask must match the coverage
// worked out in world coordinates, and the pool must keep its structure; undo and redo
// must bring the grid back byte for byte.
#include "ModelSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using modeltest::Block;
using modeltest::BuildingRef;
using modeltest::CheckFaces;
using modeltest::CheckStructure;
using modeltest::CompareSnapshots;
using modeltest::MakeBuilding;
using modeltest::Snapshot;
using modeltest::TakeSnapshot;

// Random edits, kept to a few thousand cells: most positions fall into a central zone
// (which a quarter turn maps onto itself), a few anywhere, some at the top of the grid.
class cRandomEditor {
public:
    cRandomEditor(cBuilding& building, u32 seed) : m_b(building), m_random(seed) {
        const i32 n = building.GetBounds().w;
        // The upper bound is exclusive. Width 32 gives 10 to 21, and turning sends 10 to 31 - 10 =
        // 21, so the zone stays in place. A grid of 8 or less is used whole.
        m_low = n <= 8 ? 0 : n / 2 - 6;
        m_high = n <= 8 ? n : n / 2 + 6;
    }

    // Every choice draws from the same generator, so an extra call, even one made by a test
    // between edits, changes all the edits that follow. A range of 0 answers 0 without drawing.
    u32 Below(u32 n) { return n ? static_cast<u32>(m_random() % n) : 0; }
    bool Chance(u32 percent) { return Below(100) < percent; }

    sBlockPos Position() {
        const sBlockBox& bounds = m_b.GetBounds();
        // These 8 in 100 spread over the whole floor, half of them at any height and the others at
        // z 0 to 2.
        if (Chance(8)) {
            return {static_cast<i32>(Below(bounds.w)), static_cast<i32>(Below(bounds.h)),
                    static_cast<i32>(Chance(50) ? Below(bounds.d) : Below(3))};
        }
        // Taken from what the first test leaves, so a little under 4 in 100 overall. It picks one
        // of the two top layers: z 27 or 26 in a grid 28 high.
        if (Chance(4)) {
            return {static_cast<i32>(Below(bounds.w)), static_cast<i32>(Below(bounds.h)),
                    bounds.d - 1 - static_cast<i32>(Below(2))};
        }
        return {m_low + static_cast<i32>(Below(m_high - m_low)),
                m_low + static_cast<i32>(Below(m_high - m_low)), static_cast<i32>(Below(6))};
    }

    // A cell that is there, when there is one.
    sBlockPos Occupied() {
        // Tries up to 20 random columns and picks one of the cells in the first that has some. In
        // a sparse grid all tries can miss, and then Position answers, so callers must be ready
        // for an empty place.
        const sBlockBox& bounds = m_b.GetBounds();
        for (int tries = 0; tries < 20; ++tries) {
            const i32 x = static_cast<i32>(Below(bounds.w));
            const i32 y = static_cast<i32>(Below(bounds.h));
            u32 cells = 0;
            for (u32 at = m_b.GetColumnHeads()[x][y]; at; at = m_b.GetCell(at).GetNext()) {
                ++cells;
            }
            if (!cells) {
                continue;
            }
            // Below(cells) is at most cells - 1, so the second walk stops on a cell and does not
            // run off the chain.
            u32 pick = Below(cells);
            u32 at = m_b.GetColumnHeads()[x][y];
            while (pick--) {
                at = m_b.GetCell(at).GetNext();
            }
            return {x, y, static_cast<i32>(m_b.GetCell(at).GetZ())};
        }
        return Position();
    }

    sBlockCell Template(i32 z) {
        sBlockCell cell = Block(Below(16), Below(4), z);
        // Each face has a 30 in 100 chance of new paint; the others keep what the fresh template
        // holds.
        for (sFacePaint& face : cell.paint) {
            if (Chance(30)) {
                face = {static_cast<u8>(Below(4)), static_cast<u8>(m_random()),
                        static_cast<u8>(Below(3)), static_cast<u8>(m_random())};
            }
        }
        return cell;
    }

    sBlockPos Near(const sBlockPos& from, i32 reach) {
        // A range of 2 * reach + 1 values centred on 0: reach 4 draws 0 to 8 and gives -4 to 4.
        // Nothing is clipped, so lines and boxes may reach past the grid, and the edits get such
        // positions too.
        const auto offset = [&] { return static_cast<i32>(Below(2 * reach + 1)) - reach; };
        return {from.x + offset(), from.y + offset(), from.z + offset()};
    }

    // A line along at most two axes (sometimes three, which sets only its end).
    sBlockPos LineEnd(const sBlockPos& from) {
        sBlockPos to = Near(from, 4);
        // Nine times in ten one axis is put back to the start, which leaves at most two that
        // differ.
        if (!Chance(10)) {
            switch (Below(3)) {
            case 0:
                to.x = from.x;
                break;
            case 1:
                to.y = from.y;
                break;
            default:
                to.z = from.z;
                break;
            }
        }
        return to;
    }

    // One edit; answers its name. The round trips leave out closing groups and what the
    // log cannot undo beside the compaction: copies and drops of the layer take cells off
    // the free list.
    std::string Edit(bool undoable) {
        // Kinds 14 and up come only when undoable is false. Several case labels on one edit are
        // its weight: SetCell has three of the 14 or 19 numbers.
        const u32 kind = Below(undoable ? 14 : 19);
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            // Four in ten aim at a cell that is there, so that replacing is tried as well as
            // adding.
            const sBlockPos pos = Chance(40) ? Occupied() : Position();
            // The template takes the height of its position, as in the line and box edits below.
            sBlockCell cell = Template(pos.z);
            m_b.SetCell(pos, cell);
            return "SetCell";
        }
        case 3:
        case 4:
            m_b.RemoveCell(Chance(70) ? Occupied() : Position());
            return "RemoveCell";
        case 5: {
            const sBlockPos from = Position();
            sBlockCell cell = Template(from.z);
            m_b.AddLine(from, LineEnd(from), cell);
            return "AddLine";
        }
        case 6: {
            const sBlockPos from = Occupied();
            m_b.RemoveLine(from, LineEnd(from));
            return "RemoveLine";
        }
        case 7: {
            const sBlockPos a = Position();
            sBlockCell cell = Template(a.z);
            m_b.FillBox(a, Near(a, 1), cell);
            return "FillBox";
        }
        case 8: {
            const sBlockPos a = Occupied();
            m_b.ClearBox(a, Near(a, 1));
            return "ClearBox";
        }
        case 9:
        case 10:
            m_b.Rotate(Chance(50) ? 1 : -1);
            return "Rotate";
        case 11: {
            const sBlockPos at = Position();
            // Starts two before the position on x and y and is 1 to 5 wide each way, so it can
            // begin at -2 and hang over the edge.
            m_b.PasteLayer({at.x - 2, at.y - 2, at.z, static_cast<i32>(1 + Below(5)),
                            static_cast<i32>(1 + Below(5)), 1});
            return "PasteLayer";
        }
        case 12:
            if (Chance(30)) {
                m_b.RemoveHiddenCells();
                return "RemoveHiddenCells";
            }
            // When the rare edit is not chosen another kind is drawn, so a call still makes an
            // edit and names the one it made.
            return Edit(undoable);
        case 13:
            if (Chance(20)) {
                m_b.CompactPool();
                // Counted because a compaction may renumber cells: the round trips compare indices
                // only between grids with the same count.
                ++m_compactions;
                return "CompactPool";
            }
            return Edit(undoable);
        case 14:
            m_b.CloseUndoGroup();
            return "CloseUndoGroup";
        case 15:
        case 16: {
            const sBlockPos at = Occupied();
            // The box starts 0 to 2 before the cell and is 1 to 4 wide on each axis, so it may
            // miss the cell: an offset of 2 with width 1 ends before it.
            const sBlockBox box{
                at.x - static_cast<i32>(Below(3)), at.y - static_cast<i32>(Below(3)), at.z,
                static_cast<i32>(1 + Below(4)),    static_cast<i32>(1 + Below(4)),    1};
            // The slices are set to this position before the copy or cut, as the round trips do
            // before theirs; keep that order.
            m_b.UpdateSlices(m_b.GetBounds(), {at.x, at.y, at.z});
            if (kind == 15) {
                m_b.CopyLayer(box);
                return "CopyLayer";
            }
            m_b.CutLayer(box);
            return "CutLayer";
        }
        case 17:
            m_b.DropLayer();
            return "DropLayer";
        default:
            // The result is ignored on purpose, as there may be nothing to undo or redo; the grid
            // must be sound either way.
            if (Chance(50)) {
                m_b.Undo();
                return "Undo";
            }
            m_b.Redo();
            return "Redo";
        }
    }

    u32 Compactions() const { return m_compactions; }

private:
    cBuilding& m_b;
    std::mt19937 m_random;
    i32 m_low = 0;
    i32 m_high = 0;
    u32 m_compactions = 0;
};

// A step is one edit in BuildingFaces but a whole group of 1 to 4 edits in BuildingRoundTrips.
struct Plan {
    u32 N, H;
    u32 seed;
    int steps;
};

// GoogleTest finds this through the type's namespace and prints it for a failing parameter, in
// place of the raw bytes.
void PrintTo(const Plan& plan, std::ostream* out) {
    *out << plan.N << " x " << plan.H << ", seed " << plan.seed << ", " << plan.steps;
}

class BuildingFaces : public ::testing::TestWithParam<Plan> {};

TEST_P(BuildingFaces, EveryMaskMatchesTheCoverageAfterEveryStep) {
    const Plan run = GetParam();
    BuildingRef b = MakeBuilding(run.N, run.H);
    cRandomEditor editor(*b, run.seed);
    u32 most = 0;
    for (int step = 0; step < run.steps; ++step) {
        const std::string edit = editor.Edit(false);
        // Closes the group after about three steps in ten, besides the edits that do so
        // themselves, so Undo and Redo meet groups of varied length.
        if (editor.Chance(30)) {
            b->CloseUndoGroup();
        }
        const std::string faces = CheckFaces(*b);
        // Stops at the first bad step, so that the message names the edit that caused it and not a
        // later one that met the damage.
        ASSERT_EQ(faces, "") << "seed " << run.seed << ", step " << step << " (" << edit << ")";
        const std::string structure = CheckStructure(*b);
        ASSERT_EQ(structure, "") << "seed " << run.seed << ", step " << step << " (" << edit << ")";
        most = std::max(most, b->GetCellCount());
    }
    // Written to the test report, to show how full the grid became for each seed.
    RecordProperty("most_cells", static_cast<int>(most));
}

INSTANTIATE_TEST_SUITE_P(Seeds, BuildingFaces,
                         ::testing::Values(Plan{8, 28, 1, 4000}, Plan{8, 28, 2, 4000},
                                           Plan{32, 144, 3, 3000}, Plan{32, 144, 4, 3000}),
                         [](const ::testing::TestParamInfo<Plan>& info) {
                             // Test names must be unique and made of letters and digits. Plan{32,
                             // 144, 3, 3000} becomes Lot4Seed3, so two plans of one suite may not
                             // share both size and seed.
                             return "Lot" + std::to_string(info.param.N / 8) + "Seed" +
                                    std::to_string(info.param.seed);
                         });

class BuildingRoundTrips : public ::testing::TestWithParam<Plan> {};

// Records the grid after each undo group, then walks the history all the way back, all the way
// forward and at random, comparing each stop with its record. Record 0 is the grid before the
// first group.
TEST_P(BuildingRoundTrips, UndoAndRedoBringBackEachGroupsGrid) {
    const Plan run = GetParam();
    BuildingRef b = MakeBuilding(run.N, run.H);
    cRandomEditor editor(*b, run.seed);
    // A layer to paste from, copied before the first snapshot.
    for (int k = 0; k < 200; ++k) {
        // These edits fill the grid, so that the copy below has cells to take.
        editor.Edit(true);
    }
    b->UpdateSlices(b->GetBounds(), {0, 0, 1});
    // Reaches three past the middle, into the zone where most edits fall: 19 for a size of 32.
    const i32 half = static_cast<i32>(run.N / 2) + 3;
    b->CopyLayer({0, 0, 1, half, half, 1});
    // Makes the present grid the bottom of the history, which is why Undo must fail once the walk
    // is back at record 0.
    b->ClearUndo();

    struct Point {
        Snapshot snap;
        u32 compactions;
        std::string edits; // of the group that led here
    };
    std::vector<Point> points{{TakeSnapshot(*b), editor.Compactions(), ""}};
    for (int g = 1; g <= run.steps; ++g) {
        // Compared again after the group is closed; an equal count means that the edits logged
        // nothing, such as removals at empty places.
        const i32 logged = b->GetUndoOpCount();
        const u32 edits = 1 + editor.Below(4);
        std::string names;
        for (u32 e = 0; e < edits; ++e) {
            names += editor.Edit(true) + " ";
        }
        b->CloseUndoGroup();
        // A group that logged nothing is none: its grid stands for the group before.
        if (b->GetUndoOpCount() == logged) {
            // The record is replaced because the grid may still have changed, by a compaction for
            // example. The names are added to the old ones, so that a failure lists all the edits
            // behind the record.
            points.back() = {TakeSnapshot(*b), editor.Compactions(), points.back().edits + names};
        } else {
            points.push_back({TakeSnapshot(*b), editor.Compactions(), names});
        }
    }
    const int groups = static_cast<int>(points.size()) - 1;
    int at = groups;
    // Compares the grid with record number at, so at must be moved before the call. It answers a
    // bool and leaves the stopping to ASSERT_TRUE in the test body, since an ASSERT cannot return
    // from a function that gives back a value.
    const auto check = [&](const char* what) {
        const Point& p = points[at];
        const std::string diff =
            CompareSnapshots(p.snap, TakeSnapshot(*b), p.compactions == editor.Compactions());
        // After an undo the group just taken back is at + 1, after a redo it is at; the message
        // gives the edits of both.
        EXPECT_EQ(diff, "") << "seed " << run.seed << ", " << what << " to group " << at
                            << "; group " << at + 1 << ": "
                            << (at + 1 < static_cast<int>(points.size()) ? points[at + 1].edits
                                                                         : "")
                            << ", group " << at << ": " << p.edits;
        EXPECT_EQ(CheckStructure(*b), "") << "seed " << run.seed << ", group " << at;
        return diff.empty();
    };
    while (at > 0) {
        ASSERT_TRUE(b->Undo());
        --at;
        ASSERT_TRUE(check("undo"));
    }
    // Every logged group has been taken back, so one more undo must find nothing. The redo after
    // the next loop checks the other end.
    EXPECT_FALSE(b->Undo());
    while (at < groups) {
        ASSERT_TRUE(b->Redo());
        ++at;
        ASSERT_TRUE(check("redo"));
    }
    EXPECT_FALSE(b->Redo());
    // Takes 1 to 6 steps one way and checks only where it lands, so a fault that shows after
    // several steps in a row can come out.
    for (int walk = 0; walk < 60; ++walk) {
        const int k = 1 + static_cast<int>(editor.Below(6));
        const bool back = editor.Chance(50);
        for (int i = 0; i < k; ++i) {
            // Steps beyond either end are left out: from group 2, five steps back make two undos
            // and three idle turns.
            if (back ? at > 0 : at < groups) {
                ASSERT_TRUE(back ? b->Undo() : b->Redo());
                at += back ? -1 : 1;
            }
        }
        ASSERT_TRUE(check(back ? "undo" : "redo"));
    }
}

// The last number is the count of groups here, so 150 stands for 150 to 600 calls of Edit after
// the 200 that fill the grid.
INSTANTIATE_TEST_SUITE_P(Seeds, BuildingRoundTrips,
                         ::testing::Values(Plan{8, 28, 11, 150}, Plan{32, 144, 12, 150},
                                           Plan{16, 64, 13, 150}),
                         [](const ::testing::TestParamInfo<Plan>& info) {
                             return "Lot" + std::to_string(info.param.N / 8) + "Seed" +
                                    std::to_string(info.param.seed);
                         });

} // namespace
