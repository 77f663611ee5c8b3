// Pointer input: segment sampling, strokes, plane and handle drags, the axis lock, the
// wheel, auto-scroll and undo grouping.
#include "ViewEditingSupport.h"

#include "editor/model/Building.h"

namespace viewtest {
namespace {

using modeltest::Cube;

class ViewPointerTest : public ConstructViewTest {
protected:
    void Line(i32 y, i32 x0, i32 x1, i32 z) {
        for (i32 x = x0; x <= x1; ++x) {
            sBlockCell cube = Cube(z);
            ASSERT_TRUE(Model().SetCell({x, y, z}, cube));
        }
        Model().CloseUndoGroup();
    }
};

TEST_F(ViewPointerTest, FortyPixelsGiveTwentyOneSamplesInPaintAndTwentyInDecalMode) {
    ASSERT_EQ(m_view->GetZoomShift(), 3);
    for (i32 mode : {1, 2}) {
        m_view->SetMode(mode);
        const sQNPoint at{300, 300};
        ASSERT_TRUE(Press(true, at));
        const u32 before = m_view->GetPickCalls();
        ASSERT_TRUE(Move({at.x + 40, at.y}, kQNButtonLeft));
        // The move's own pick, then one per sample.
        EXPECT_EQ(m_view->GetPickCalls() - before, 1u + (mode == 1 ? 21u : 20u)) << mode;
        ASSERT_TRUE(Release(true, {at.x + 40, at.y}));
    }
}

TEST_F(ViewPointerTest, AFastStrokePaintsEveryFaceUnderItAndAStillOneAppliesOncePerMove) {
    const u32 texture = AddTexture(16, 16, 0xFFFF0000);
    m_view->SetMode(1);
    m_view->StepZoom(1);
    m_view->StepZoom(1);
    ASSERT_EQ(m_view->GetZoomShift(), 5);
    m_view->SetPaintTexture(texture);
    m_view->SelectTool(8);
    // Across the ground, left to right through the middle of the lot.
    const sQNPoint a = FaceCentre({8, 2, 0}, 0);
    const sQNPoint b{a.x + 600, a.y};
    ASSERT_TRUE(Press(true, a));
    ASSERT_TRUE(Move(b, kQNButtonLeft));
    ASSERT_TRUE(Release(true, b));
    u32 checked = 0;
    for (i32 x = a.x; x <= b.x; ++x) {
        sViewPick pick;
        m_view->Pick(x, a.y, pick);
        if (pick.hit != kHitFace) {
            continue;
        }
        ++checked;
        const sBlockCell& cell = Model().GetCell(pick.cell);
        cTextureEntry* entry = nullptr;
        Model().GetSlotTexture(&entry, cell.paint[pick.face].texture);
        ASSERT_EQ(entry, m_library.FindById(texture)) << "at x " << x;
    }
    EXPECT_GT(checked, 500u);

    // Samples that stay on one face: the brush once per move event.
    const sQNPoint c = FaceCentre({4, 9, 0}, 0);
    ASSERT_TRUE(Press(true, c));
    for (i32 step = 1; step <= 3; ++step) {
        const u32 before = m_view->GetApplyToolCalls();
        ASSERT_TRUE(Move({c.x + step, c.y}, kQNButtonLeft));
        EXPECT_EQ(m_view->GetApplyToolCalls() - before, 1u);
    }
    ASSERT_TRUE(Release(true, c));
}

TEST_F(ViewPointerTest, AMoveAcrossTheWholeCoordinateRangeIsSafe) {
    m_view->SetMode(1);
    m_view->SelectTool(8);
    ASSERT_TRUE(Press(true, {-32768, 200}));
    EXPECT_TRUE(Move({32767, 200}, kQNButtonLeft));
    EXPECT_TRUE(Move({-32768, -32768}, kQNButtonLeft));
    EXPECT_TRUE(Release(true, {32767, 32767}));
    m_view->SetMode(2);
    ASSERT_TRUE(Press(true, {32767, -32768}));
    EXPECT_TRUE(Move({-32768, 32767}, kQNButtonLeft));
    EXPECT_TRUE(Release(true, {0, 0}));
    m_view->SetMode(0);
    ASSERT_TRUE(Press(true, Bottom(1, 1)));
    EXPECT_TRUE(Move({-32768, 32767}, kQNButtonLeft));
    EXPECT_TRUE(Release(true, {-32768, 32767}));
}

TEST_F(ViewPointerTest, ARightDragWithTheBlockRemovesWhatItCrossesInOneUndoStep) {
    Line(Box().y + 3, Box().x + 2, Box().x + 8, 1);
    const std::vector<sBlockCell> before = Cells();
    m_view->SelectTool(5);
    ASSERT_TRUE(Press(false, Bottom(2, 3)));
    // Ten moves, each a short stretch along the row.
    for (i32 i = 1; i <= 10; ++i) {
        const sQNPoint from = Bottom(2, 3);
        const sQNPoint to = Bottom(8, 3);
        ASSERT_TRUE(Move({from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10},
                         kQNButtonRight));
    }
    ASSERT_TRUE(Release(false, Bottom(8, 3)));
    for (i32 x = 2; x <= 8; ++x) {
        EXPECT_EQ(Model().FindCell({Box().x + x, Box().y + 3, 1}), 0u) << x;
    }
    ASSERT_TRUE(Model().Undo());
    EXPECT_TRUE(Cells() == before);
    EXPECT_FALSE(Model().Undo() && Cells() == before);
}

TEST_F(ViewPointerTest, ALineDragWithShiftFollowsOneAxisAndBuildsNothingOnAShiftRelease) {
    m_view->SelectTool(6);
    const std::vector<sBlockCell> before = Cells();
    ASSERT_TRUE(Press(true, Bottom(2, 2)));
    // Still in the press cell: no lock yet.
    ASSERT_TRUE(Move(Bottom(2, 2), kQNButtonLeft | kQNModShift));
    // Leaving along y locks y; then x no longer follows.
    ASSERT_TRUE(Move(Bottom(2, 5), kQNButtonLeft | kQNModShift));
    ASSERT_TRUE(Move(Bottom(6, 7), kQNButtonLeft | kQNModShift));
    EXPECT_EQ(m_view->HoverPick().pos.x, Box().x + 2);
    EXPECT_EQ(m_view->HoverPick().pos.y, Box().y + 7);
    u8* const* marks = m_view->BottomSlice();
    for (i32 y = 2; y <= 7; ++y) {
        EXPECT_EQ(marks[Box().x + 2][Box().y + y], 1) << y;
    }
    EXPECT_EQ(marks[Box().x + 6][Box().y + 7], 0);
    ASSERT_TRUE(Release(true, Bottom(6, 7), kQNModShift));
    EXPECT_TRUE(Cells() == before);
    EXPECT_EQ(marks[Box().x + 2][Box().y + 7], 1);
}

TEST_F(ViewPointerTest, HandleDragsMoveTheirPlaneClampAndPostTheBox) {
    cQNBuffer* image = MakeImage(14, 12, [](u32, u32) { return 0xFF0000FFu; });
    struct sRow {
        u32 entry;
        u16 hit;
        i32 axis; // of planePos and autoScrollStep
        sQNPoint far, near;
        i32 farValue, nearValue; // relative to the box start
        i32 farStep, nearStep;
    };
    const i32 w = Box().w, h = Box().h, d = Box().d;
    const sRow rows[] = {
        // The flat plane's handle: up raises z, down lowers it.
        {2, kHitHandleFlat, 2, {0, -4000}, {0, 4000}, d - 1, 0, 1, -1},
        // The left plane's handle: down and right moves y out, up and left back.
        {0, kHitHandleLeft, 1, {4000, 4000}, {-4000, -4000}, h - 1, 0, 1, -1},
        // The right plane's handle: up and right moves x back.
        {1, kHitHandleRight, 0, {4000, -4000}, {-4000, 4000}, 0, w - 1, -1, 1},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.hit);
        for (u32 j = 0; j < 4; ++j) {
            m_view->SetHandleImage(j, j == row.entry ? image : nullptr);
        }
        sViewPick pick;
        m_view->Pick(0, 0, pick);
        const sQNRect r = m_view->HandleRects()[row.entry];
        const sQNPoint at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ASSERT_TRUE(Press(true, at));
        ASSERT_EQ(m_view->PressPick().hit, row.hit);
        const i32 starts[3] = {Box().x, Box().y, Box().z};
        const auto coordinate = [this, &row] {
            const sBlockPos& p = m_view->PlanePosition();
            return row.axis == 0 ? p.x : row.axis == 1 ? p.y : p.z;
        };
        ASSERT_TRUE(Move({at.x + row.far.x, at.y + row.far.y}, kQNButtonLeft));
        EXPECT_EQ(coordinate(), starts[row.axis] + row.farValue);
        EXPECT_EQ(m_view->AutoScrollStep()[row.axis], row.farStep);
        ASSERT_TRUE(Move({at.x + row.near.x, at.y + row.near.y}, kQNButtonLeft));
        EXPECT_EQ(coordinate(), starts[row.axis] + row.nearValue);
        EXPECT_EQ(m_view->AutoScrollStep()[row.axis], row.nearStep);
        Deliver();
        ASSERT_TRUE(Release(true, at));
        QNWinMessageServer()->Pump(0);
        EXPECT_TRUE(m_recorder.Saw(kViewMsgViewBoxChanged));
    }
}

TEST_F(ViewPointerTest, OneButtonAtATimeAndAReleaseOutsideEndsTheDrag) {
    m_view->SelectTool(5);
    ASSERT_TRUE(Press(true, Bottom(1, 1)));
    EXPECT_FALSE(Press(false, Bottom(2, 2)));
    EXPECT_FALSE(Release(false, Bottom(2, 2)));
    EXPECT_TRUE(m_view->LeftDown());
    EXPECT_FALSE(m_view->RightDown());
    // Released far outside the window: the drag ends there.
    ASSERT_TRUE(Move({-3000, 5000}, kQNButtonLeft));
    EXPECT_TRUE(Release(true, {-3000, 5000}));
    EXPECT_FALSE(m_view->LeftDown());
    EXPECT_TRUE(Press(false, Bottom(3, 3)));
    EXPECT_FALSE(Press(true, Bottom(3, 3)));
    EXPECT_TRUE(Release(false, Bottom(3, 3)));
    EXPECT_EQ(Model().FindCell({Box().x + 3, Box().y + 3, 1}), 0u);
    EXPECT_TRUE(Press(true, Bottom(3, 3)));
    EXPECT_TRUE(Release(true, Bottom(3, 3)));
    EXPECT_NE(Model().FindCell({Box().x + 3, Box().y + 3, 1}), 0u);
}

TEST_F(ViewPointerTest, ALineHeldPastTheBoxScrollsEveryHundredAndThirtyFiveMilliseconds) {
    // At zoom 5 the box is smaller than the lot and sits at its far corner.
    m_view->StepZoom(1);
    m_view->StepZoom(1);
    ASSERT_LT(Box().w, 16);
    m_view->SetPlanePosition({Box().x, Box().y, 1});
    const std::vector<sBlockCell> before = Cells();
    const i32 x0 = Box().x;
    // Past the edge that has room to scroll: the step is -1 or +1 in x.
    const i32 dir = x0 >= 2 ? -1 : 1;
    ASSERT_TRUE(dir < 0 || x0 + Box().w + 2 <= 16);
    m_view->SelectTool(6);
    ASSERT_TRUE(Press(true, Bottom(2, 1)));
    ASSERT_TRUE(Move(Bottom(dir < 0 ? -4 : Box().w + 4, 1), kQNButtonLeft));
    EXPECT_EQ(m_view->AutoScrollStep()[0], dir);
    m_view->Update();
    for (u32 i = 0; i < 7; ++i) {
        AdvanceClock(40);
        m_view->Update();
    }
    // 280 ms: two scrolls, the line marked again on each.
    EXPECT_EQ(Box().x, x0 + 2 * dir);
    u32 marked = 0;
    u8* const* marks = m_view->BottomSlice();
    for (i32 x = 0; x < 16; ++x) {
        marked += marks[x][Box().y + 1];
    }
    EXPECT_GT(marked, 1u);
    ASSERT_TRUE(Release(true, Bottom(dir < 0 ? 0 : Box().w - 1, 1)));
    EXPECT_FALSE(Cells() == before);
    ASSERT_TRUE(Model().Undo());
    EXPECT_TRUE(Cells() == before);
}

TEST_F(ViewPointerTest, TheWheelMovesTheHoveredPlaneOrScrolls) {
    const i32 z = m_view->PlanePosition().z;
    EXPECT_TRUE(Wheel(Bottom(3, 3), 300));
    EXPECT_EQ(m_view->PlanePosition().z, z + 1);
    EXPECT_TRUE(Wheel(Bottom(3, 3), -300));
    EXPECT_EQ(m_view->PlanePosition().z, z);
    const i32 y = m_view->PlanePosition().y;
    m_view->SetPlanePosition({Box().x + 3, Box().y + 3, z});
    EXPECT_TRUE(Wheel(Left(2, 2), -300));
    EXPECT_EQ(m_view->PlanePosition().y, Box().y + 4);
    (void)y;
    // Over empty space and over a face: false.
    EXPECT_FALSE(Wheel({3, 3}, 300));
    sBlockCell cube = Cube(2);
    const sBlockPos front{Box().x + Box().w - 1, Box().y + Box().h - 1, 2};
    ASSERT_TRUE(Model().SetCell(front, cube));
    sQNPoint c;
    m_view->Project({front.x, front.y, 3}, c);
    sViewPick pick;
    m_view->Pick(c.x, c.y + 2, pick);
    ASSERT_EQ(pick.hit, kHitFace);
    EXPECT_FALSE(Wheel({c.x, c.y + 2}, 300));
    // Ctrl: the box scrolls up with the plane.
    const i32 boxZ = Box().z;
    EXPECT_TRUE(Wheel(Bottom(3, 3), 300, kQNModControl));
    EXPECT_EQ(Box().z, boxZ + 1);
    EXPECT_TRUE(Wheel(Bottom(3, 3), -300, kQNModControl));
    EXPECT_EQ(Box().z, boxZ);
    // A big turn makes a big quantum: 3000 is one cell, and 300 still is.
    const i32 at = m_view->PlanePosition().z;
    EXPECT_TRUE(Wheel(Bottom(3, 3), 3000));
    EXPECT_EQ(m_view->PlanePosition().z, at + 1);
    EXPECT_TRUE(Wheel(Bottom(3, 3), 300));
    EXPECT_EQ(m_view->PlanePosition().z, at + 2);
}

TEST_F(ViewPointerTest, APressThatPicksNothingRecordsNothing) {
    m_view->SelectTool(5);
    Model().ClearUndo();
    ASSERT_TRUE(Press(true, {2, 2}));
    ASSERT_TRUE(Move({5, 5}, kQNButtonLeft));
    ASSERT_TRUE(Release(true, {5, 5}));
    EXPECT_EQ(Model().GetUndoOpCount(), 0);
    EXPECT_FALSE(Model().Undo());
    // A press on the plane with ten moves and its release: one step.
    ASSERT_TRUE(Press(true, Bottom(1, 1)));
    for (i32 i = 2; i <= 11; ++i) {
        ASSERT_TRUE(Move(Bottom(i, 1), kQNButtonLeft));
    }
    ASSERT_TRUE(Release(true, Bottom(11, 1)));
    EXPECT_NE(Model().FindCell({Box().x + 11, Box().y + 1, 1}), 0u);
    ASSERT_TRUE(Model().Undo());
    for (i32 i = 1; i <= 11; ++i) {
        EXPECT_EQ(Model().FindCell({Box().x + i, Box().y + 1, 1}), 0u) << i;
    }
    EXPECT_FALSE(Model().Undo());
}

} // namespace
} // namespace viewtest
