// The undo and redo log: groups, the recording gate and its limits, and the messages of
// replayed quarter turns.
#include "ModelSupport.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/host/QNRunFramework.h"

#include "tests/support/ChildProcess.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

namespace {

using modeltest::Block;
using modeltest::BuildingRef;
using modeltest::CheckFaces;
using modeltest::CheckStructure;
using modeltest::Cube;
using modeltest::MakeBuilding;
using voxtest::ChildLog;
using voxtest::RunInChild;

// Drives a building's undo log through placements, removals and turns, then reads back cells and
// counters to see how far each Undo or Redo went. Edits are recorded as they are made,
// CloseUndoGroup ends a group, and Undo and Redo move over whole groups, so the order of these
// calls is what a test is about. The table's cases share nothing, since each gets a fresh
// building, and the structure and face checks follow every one. The message test runs in a child
// process because it installs a global framework, which the last test requires to be absent.
bool Has(const cBuilding& b, const sBlockPos& pos) {
    return b.FindCell(pos) != 0;
}

// Passes pos.z to Block as well, so the cell and its position agree on the height. On an occupied
// position the call is a replacement, which the log records as two operations instead of one.
bool Set(cBuilding& b, const sBlockPos& pos, u32 shape = 0) {
    sBlockCell cell = Block(shape, 0, pos.z);
    return b.SetCell(pos, cell);
}

TEST(BuildingUndo, TheLogsEdgeCases) {
    struct Case {
        const char* name;
        std::function<void(cBuilding&)> run;
    } cases[] = {
        {"two groups back and forth",
         [](cBuilding& b) {
             Set(b, {1, 1, 0});
             b.CloseUndoGroup();
             Set(b, {2, 2, 0});
             b.CloseUndoGroup();
             EXPECT_TRUE(b.Undo());
             EXPECT_TRUE(Has(b, {1, 1, 0}));
             EXPECT_FALSE(Has(b, {2, 2, 0}));
             EXPECT_TRUE(b.Undo());
             EXPECT_FALSE(Has(b, {1, 1, 0}));
             // Both groups are undone by now, so there is nothing left to take back and the call
             // answers false instead of changing the model.
             EXPECT_FALSE(b.Undo());
             EXPECT_TRUE(b.Redo());
             EXPECT_TRUE(Has(b, {1, 1, 0}));
             EXPECT_FALSE(Has(b, {2, 2, 0}));
             EXPECT_TRUE(b.Redo());
             EXPECT_TRUE(Has(b, {2, 2, 0}));
             EXPECT_FALSE(b.Redo());
             // One saved cell for each of the two placements: walking back and forth over the log
             // adds none.
             EXPECT_EQ(b.GetSavedCellCount(), 2u);
         }},
        {"a replacement comes back exactly, paint included",
         [](cBuilding& b) {
             sBlockCell old = Block(3, 2, 4);
             old.paint[2] = {0, 0x12, 0, 0x34};
             old.paint[5] = {0, 0x56, 0, 0};
             b.SetCell({3, 3, 4}, old);
             Set(b, {3, 4, 4});
             b.CloseUndoGroup();
             // Read back from the building after the neighbour is in place, so the later
             // comparison is with the cell as the building held it, not with the one built above.
             const sBlockCell before = b.GetCell(b.FindCell({3, 3, 4}));
             sBlockCell replacement = Block(6, 1, 4);
             replacement.paint[0] = {0, 0x77, 0, 0x88};
             ASSERT_TRUE(b.SetCell({3, 3, 4}, replacement));
             b.CloseUndoGroup();
             EXPECT_TRUE(b.Undo());
             // The position is looked up again after every step, so the test does not depend on
             // the cell keeping its index through a removal and a new placement.
             EXPECT_TRUE(b.GetCell(b.FindCell({3, 3, 4})) == before);
             EXPECT_TRUE(b.Redo());
             EXPECT_EQ(b.GetCell(b.FindCell({3, 3, 4})).GetShape(), 6u);
             EXPECT_EQ(b.GetCell(b.FindCell({3, 3, 4})).paint[0].decalParam, 0x88);
         }},
        {"a new recording cuts off what was undone",
         [](cBuilding& b) {
             Set(b, {1, 1, 0});
             b.CloseUndoGroup();
             Set(b, {2, 2, 0});
             b.CloseUndoGroup();
             b.Undo();
             b.Undo();
             // Both groups are waiting to be redone here. Recording this one edit drops them, even
             // though its own group is not closed yet.
             Set(b, {5, 5, 5});
             EXPECT_FALSE(b.Redo());
             EXPECT_FALSE(Has(b, {1, 1, 0}));
         }},
        {"undo of a removal, its redo, then two undos",
         [](cBuilding& b) {
             sBlockCell cell = Block(7, 3, 2);
             cell.paint[1] = {0, 9, 0, 8};
             b.SetCell({4, 4, 2}, cell);
             b.CloseUndoGroup();
             const sBlockCell stored = b.GetCell(b.FindCell({4, 4, 2}));
             b.RemoveCell({4, 4, 2});
             b.CloseUndoGroup();
             EXPECT_TRUE(b.Undo());
             EXPECT_TRUE(Has(b, {4, 4, 2}));
             EXPECT_TRUE(b.Redo());
             EXPECT_FALSE(Has(b, {4, 4, 2}));
             Set(b, {0, 7, 1});
             b.CloseUndoGroup();
             EXPECT_TRUE(b.Undo());
             // The first undo takes away the later placement, this one the removal, so the cell
             // must return with the paint it had when stored.
             EXPECT_TRUE(b.Undo());
             EXPECT_FALSE(Has(b, {0, 7, 1}));
             ASSERT_TRUE(Has(b, {4, 4, 2}));
             EXPECT_TRUE(b.GetCell(b.FindCell({4, 4, 2})) == stored);
         }},
        {"after ClearUndo nothing to undo or redo",
         [](cBuilding& b) {
             Set(b, {1, 1, 0});
             b.CloseUndoGroup();
             Set(b, {1, 2, 0});
             b.Undo();
             // Clearing forgets both directions at once: the first group could still be undone and
             // the second redone. The model itself is left alone, so the first cell stays.
             b.ClearUndo();
             EXPECT_FALSE(b.Undo());
             EXPECT_FALSE(b.Redo());
             EXPECT_TRUE(Has(b, {1, 1, 0}));
             EXPECT_EQ(b.GetRedoLimit(), -1);
         }},
        {"closing twice is closing once",
         [](cBuilding& b) {
             b.CloseUndoGroup();
             EXPECT_EQ(b.GetUndoOpCount(), 0);
             Set(b, {1, 1, 0});
             Set(b, {1, 2, 0});
             b.CloseUndoGroup();
             b.CloseUndoGroup();
             // The last operation of a closed group carries its kind negated: the two placements
             // are 2 and -2. The second close must leave that mark as it is, since Undo stops at
             // it; without it the next placement would be undone together with these two.
             EXPECT_EQ(b.GetUndoOp(1).undoKind, -2);
             EXPECT_EQ(b.GetUndoOp(0).undoKind, 2);
             Set(b, {1, 3, 0});
             b.CloseUndoGroup();
             EXPECT_TRUE(b.Undo());
             EXPECT_TRUE(Has(b, {1, 2, 0}));
             EXPECT_TRUE(b.Undo());
             EXPECT_FALSE(Has(b, {1, 1, 0}));
         }},
        {"an unclosed group undoes whole",
         [](cBuilding& b) {
             Set(b, {1, 1, 0});
             Set(b, {1, 2, 0});
             b.RemoveCell({1, 1, 0});
             EXPECT_TRUE(b.Undo());
             // An emptied building counts 1, not 0, because index 0 stands for no cell in
             // FindCell's answer. The operation count is the position in the log, so it is 0 here
             // although the group can still be redone.
             EXPECT_EQ(b.GetCellCount(), 1u);
             EXPECT_EQ(b.GetUndoOpCount(), 0);
             EXPECT_TRUE(b.Redo());
             EXPECT_TRUE(Has(b, {1, 2, 0}));
             EXPECT_FALSE(Has(b, {1, 1, 0}));
         }},
        {"with the log full, edits still change the model",
         [](cBuilding& b) {
             Set(b, {0, 0, 0});
             b.CloseUndoGroup();
             // One operation and one saved cell each.
             while (b.GetSavedCellCount() < kUndoSavedLimit) {
                 // Placing and removing by turns makes every pass a real change. The loop ends
                 // only because recording goes on until the limit is reached.
                 if (Has(b, {0, 1, 1})) {
                     b.RemoveCell({0, 1, 1});
                 } else {
                     Set(b, {0, 1, 1});
                 }
             }
             b.CloseUndoGroup();
             EXPECT_EQ(b.GetSavedCellCount(), kUndoSavedLimit);
             EXPECT_TRUE(Set(b, {7, 7, 25}));
             EXPECT_TRUE(Has(b, {7, 7, 25}));
             // The placement above succeeded without being logged, so the count stays at the
             // limit.
             EXPECT_EQ(b.GetUndoOpCount(), static_cast<i32>(kUndoSavedLimit));
             EXPECT_TRUE(b.Undo());
             EXPECT_TRUE(Has(b, {7, 7, 25})) << "the unrecorded cell stays";
             EXPECT_FALSE(Has(b, {0, 1, 1}));
             EXPECT_TRUE(Has(b, {0, 0, 0}));
             EXPECT_TRUE(b.Undo());
             EXPECT_FALSE(Has(b, {0, 0, 0}));
             EXPECT_FALSE(b.Undo());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildingRef b = MakeBuilding(8, 28);
        c.run(*b);
        // An ASSERT inside a case returns from its lambda only, so these checks run even after a
        // case that stopped early.
        EXPECT_EQ(CheckStructure(*b), "");
        EXPECT_EQ(CheckFaces(*b), "");
    }
}

// The gate refuses at 0x7FFD saved cells: a replacement needs room for both its halves.
TEST(BuildingUndo, AReplacementIsRecordedWholeOrNotAtAll) {
    for (i32 logged : {0x7FFB, 0x7FFC}) {
        SCOPED_TRACE(logged);
        BuildingRef b = MakeBuilding(8, 28);
        Set(*b, {5, 5, 5});
        b->CloseUndoGroup();
        // Starts at 1 because the placement above is already the first operation. Odd passes place
        // and even ones remove, one operation each, which brings the total to exactly the wanted
        // number.
        for (i32 n = 1; n < logged; ++n) {
            if (n % 2) {
                Set(*b, {0, 0, 0});
            } else {
                b->RemoveCell({0, 0, 0});
            }
        }
        b->CloseUndoGroup();
        ASSERT_EQ(b->GetUndoOpCount(), logged);
        ASSERT_EQ(b->GetSavedCellCount(), static_cast<u32>(logged));
        // The position is occupied, so this needs two entries. From 0x7FFB they end at 0x7FFD and
        // fit; from 0x7FFC the second half would find the gate shut, so the first must not be
        // recorded either.
        ASSERT_TRUE(Set(*b, {5, 5, 5}, 2));
        b->CloseUndoGroup();
        if (logged == 0x7FFB) {
            EXPECT_EQ(b->GetUndoOpCount(), logged + 2);
            EXPECT_TRUE(b->Undo());
            EXPECT_EQ(b->GetCell(b->FindCell({5, 5, 5})).GetShape(), 0u);
            EXPECT_TRUE(b->Redo());
        } else {
            EXPECT_EQ(b->GetUndoOpCount(), logged) << "neither half is recorded";
            EXPECT_FALSE(b->Redo());
            // Undo reaches back past it to the group before, which never touched the cell.
            EXPECT_TRUE(b->Undo());
            EXPECT_EQ(b->GetCell(b->FindCell({5, 5, 5})).GetShape(), 2u);
            EXPECT_TRUE(b->Redo());
        }
        // Both paths end with the new shape: redone in the first, untouched by Undo and Redo in
        // the second.
        ASSERT_TRUE(Has(*b, {5, 5, 5}));
        EXPECT_EQ(b->GetCell(b->FindCell({5, 5, 5})).GetShape(), 2u);
    }
}

// Records what it receives.
class cRecorder : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // A constant instead of a count, because the recorder lives on the stack and no Release may
    // delete it.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    // Writes into the same log as the test's own lines, so the expected text also proves when a
    // message arrived.
    bool DoMessage(const sQNMessage* m) override {
        std::ostringstream line;
        line << std::hex << "0x" << m->id << " " << m->a << " " << m->b << " " << m->c;
        ChildLog(line.str());
        return true;
    }
};

TEST(BuildingUndo, ReplayedTurnsArePostedForTheNextIdleTick) {
    auto result = RunInChild([] {
        cQNFramework* framework = QNNewFramework();
        QNSetFramework(framework);
        cRecorder recorder;
        QNGetMessageServer()->AddNotification(&recorder, kMsgModelRotatedMinus);
        QNGetMessageServer()->AddNotification(&recorder, kMsgModelRotatedPlus);
        {
            // The inner block ends the building's reference before the framework is taken down.
            BuildingRef b = MakeBuilding(8, 28);
            Set(*b, {0, 0, 0});
            b->CloseUndoGroup();
            b->Rotate(1);
            b->CloseUndoGroup();
            ChildLog("turned " + std::to_string(b->GetRotation()));
            b->Undo();
            // Logged before Idle, so the message line must come after this one: the model has
            // turned back at once, while its message waits.
            ChildLog("undone " + std::to_string(b->GetRotation()) + " head " +
                     std::to_string(b->GetColumnHeads()[0][0]));
            framework->Idle();
            b->Redo();
            // The redone quarter turn moves the cell from column head [0][0] to [7][0], the other
            // edge of a grid of 8.
            ChildLog("redone " + std::to_string(b->GetRotation()) + " head " +
                     std::to_string(b->GetColumnHeads()[7][0]));
            framework->Idle();
            // Two operations, the placement and the turn; replaying them recorded nothing new.
            ChildLog("log " + std::to_string(b->GetUndoOpCount()));
        }
        // The server must forget the recorder before it goes out of scope, and the global pointer
        // is cleared before its framework is deleted.
        QNGetMessageServer()->RemoveNotification(&recorder, kMsgModelRotatedMinus);
        QNGetMessageServer()->RemoveNotification(&recorder, kMsgModelRotatedPlus);
        QNSetFramework(nullptr);
        QNDeleteFramework(framework);
        return 0;
    });
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(result.status, 0) << result.errorOut;
    // One message for each replay and none for the direct Rotate.
    EXPECT_EQ(result.log, "turned 1\nundone 0 head 1\n0x63cc69aa 0 0 0\nredone 1 head 1\n"
                          "0x63cc69ab 0 0 0\nlog 2\n");
}

TEST(BuildingUndo, WithoutAFrameworkReplayedTurnsPostNothing) {
    ASSERT_EQ(QNFramework(), nullptr);
    BuildingRef b = MakeBuilding(8, 28);
    // A turn of -1 from 0 wraps round to 3. The group is left open, and Undo takes it all the
    // same.
    b->Rotate(-1);
    EXPECT_EQ(b->GetRotation(), 3);
    EXPECT_TRUE(b->Undo());
    EXPECT_EQ(b->GetRotation(), 0);
    EXPECT_TRUE(b->Redo());
    EXPECT_EQ(b->GetRotation(), 3);
}

} // namespace
