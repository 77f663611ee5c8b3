/*
 * Builds small window trees under the root window and checks how they order, hit-test, buffer and
 * draw their children. Probe windows log the messages they get in m_log and count their draws;
 * Mouse sends events straight to the manager, and painting happens in Manager().Update(), so pixel
 * checks come after it. The fixture's own references keep window pointers usable after a window
 * has left its parent.
 */
#include "WindowTestSupport.h"

#include "framework/graphics/QNBuffer.h"

namespace {

using voxtest::cProbeWin;
using voxtest::sEvent;
using voxtest::W;
using voxtest::WindowsTest;

using WindowTree = WindowsTest;

std::vector<cQNWin*> Order(cQNWin* parent) {
    return parent->GetChildren();
}

TEST_F(WindowTree, TheNewestChildIsHitFirstAndPaintedLast) {
    cProbeWin* back = Make(&Root(), {10, 10, 110, 110}, 0x1111);
    cProbeWin* front = Make(&Root(), {50, 50, 150, 150}, 0x2222);
    EXPECT_EQ(Order(&Root()), (std::vector<cQNWin*>{front, back}));
    // The windows overlap from 50 to 110 on both axes, so (60, 60) lies in both and the newer one
    // wins. A point in no child, such as (5, 5), gives the window that was asked, not null.
    EXPECT_EQ(Root().ChildFromPoint(60, 60), front);
    EXPECT_EQ(Root().ChildFromPoint(20, 20), back);
    EXPECT_EQ(Root().ChildFromPoint(5, 5), &Root());

    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 60, 70));
    EXPECT_EQ(front->x, 10);
    EXPECT_EQ(front->y, 20);
    EXPECT_EQ(back->x, 0) << "only the front-most window is hit";

    Manager().Update();
    EXPECT_EQ(BufferPixel(60, 60), 0x2222);
    EXPECT_EQ(BufferPixel(20, 20), 0x1111);
    EXPECT_EQ(BufferPixel(140, 140), 0x2222);
}

TEST_F(WindowTree, AddChildRefusesWhatCannotJoinAndUndoesAFailedInit) {
    cProbeWin* parent = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* child = Make(nullptr, {0, 0, 10, 10});
    // cProbeWin::Init runs the base Init before it returns this answer, so a refused join leaves
    // something to undo: AddChild has to shut the child down and drop the parent link.
    child->initAnswer = false;
    EXPECT_FALSE(parent->AddChild(child));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_FALSE(child->IsInitialized()) << "shut down again";
    EXPECT_EQ(parent->GetChildCount(), 0u);

    child->initAnswer = true;
    EXPECT_TRUE(parent->AddChild(child));
    EXPECT_TRUE(child->IsInitialized());
    EXPECT_EQ(child->GetNotifyTarget(), parent) << "the notify target follows the parent";
    EXPECT_FALSE(parent->AddChild(child)) << "already a child";
    EXPECT_FALSE(child->AddChild(parent)) << "an ancestor";
    EXPECT_FALSE(child->AddChild(child));
    EXPECT_FALSE(parent->AddChild(nullptr));
    EXPECT_TRUE(parent->RemoveChild(child));
    EXPECT_FALSE(parent->RemoveChild(child));
    EXPECT_EQ(child->GetParent(), nullptr);
    EXPECT_TRUE(child->IsInitialized()) << "removing does not shut down";
}

TEST_F(WindowTree, MovingAFixedChildForwardFailsYetBringsItsParentForward) {
    cProbeWin* first = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* second = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* fixed = Make(first, {0, 0, 10, 10});
    cProbeWin* other = Make(first, {0, 0, 10, 10});
    fixed->SetFlags(QNWIN_REORDERABLE, false);
    ASSERT_EQ(Order(&Root()).front(), second);

    // The answer speaks for the child alone. The call still raises first above second in the root,
    // although fixed keeps its place behind other.
    EXPECT_FALSE(first->MoveChildToFront(fixed));
    EXPECT_EQ(Order(&Root()).front(), first);
    EXPECT_EQ(Order(first), (std::vector<cQNWin*>{other, fixed}));
    EXPECT_FALSE(first->MoveChildToBack(fixed));
    EXPECT_TRUE(first->MoveChildToBack(other));
    EXPECT_EQ(Order(first), (std::vector<cQNWin*>{fixed, other}));
    EXPECT_TRUE(second->BringToFront());
    EXPECT_EQ(Order(&Root()).front(), second);
    EXPECT_FALSE(first->MoveChildToFront(second)) << "not a child of it";
}

TEST_F(WindowTree, SortingMovesOnlyWhatItMayAndKeepsTiesInOrder) {
    cProbeWin* parent = Make(&Root(), {0, 0, 100, 100});
    EXPECT_FALSE(parent->SortChildren(nullptr, 0, true)) << "fewer than two";
    std::vector<cQNWin*> made;
    for (u32 id : {3u, 1u, 2u, 1u}) {
        made.push_back(Make(parent, {0, 0, 1, 1}));
        made.back()->SetID(id);
    }
    // Front first: the last added (id 1), 2, the first id 1, 3.
    const std::vector<cQNWin*> before = Order(parent);
    // With a null compare the order is by rising id. The last argument decides who takes part:
    // false leaves reorderable children where they are, true sorts them too.
    EXPECT_TRUE(parent->SortChildren(nullptr, 0, false));
    EXPECT_EQ(Order(parent), before) << "every child is reorderable: none moves";
    EXPECT_TRUE(parent->SortChildren(nullptr, 0, true));
    EXPECT_EQ(Order(parent), (std::vector<cQNWin*>{made[3], made[1], made[2], made[0]}));

    // Only the fixed ones move; a compare of its own orders them.
    made[0]->SetFlags(QNWIN_REORDERABLE, false);
    made[2]->SetFlags(QNWIN_REORDERABLE, false);
    auto descending = [](cQNWin* a, cQNWin* b, QNWord) { return a->GetID() > b->GetID(); };
    // The fixed children have ids 3 and 2, so they come first as made[0], made[2]. The reorderable
    // made[3] and made[1] follow in the order they had.
    EXPECT_TRUE(parent->SortChildren(descending, 0, false));
    EXPECT_EQ(Order(parent), (std::vector<cQNWin*>{made[0], made[2], made[3], made[1]}));
}

TEST_F(WindowTree, OwnBuffersFollowTheSizeAndZeroSizedWindowsHaveNone) {
    cProbeWin* panel = Make(&Root(), {10, 10, 60, 50});
    panel->SetFlags(QNWIN_OWNBUFFER, true);
    cQNBuffer* buffer = panel->GetOwnBuffer();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetWidth(), 50u);
    panel->MoveTo(20, 30);
    EXPECT_EQ(panel->GetOwnBuffer(), buffer);
    // With a buffer of its own the panel draws from the left edge of that buffer, while the blit
    // rectangle holds its place in the target it is copied to. That is why a move can keep the
    // buffer.
    EXPECT_EQ(panel->GetDrawRectRef().left, 0);
    EXPECT_EQ(panel->GetBlitRectRef().left, 20);
    panel->SetSize(80, 30);
    ASSERT_NE(panel->GetOwnBuffer(), nullptr);
    EXPECT_EQ(panel->GetOwnBuffer()->GetWidth(), 80u);
    EXPECT_EQ(panel->GetOwnBuffer()->GetHeight(), 30u);

    // A window of width 0 that wants a buffer has none; its children draw into the panel.
    cProbeWin* empty = Make(panel, {5, 6, 5, 40});
    empty->SetFlags(QNWIN_OWNBUFFER, true);
    EXPECT_EQ(empty->GetOwnBuffer(), nullptr);
    EXPECT_TRUE(empty->TestFlags(QNWIN_OWNBUFFER)) << "the wish stays";
    cProbeWin* inner = Make(empty, {1, 2, 4, 8});
    EXPECT_EQ(inner->GetDrawTarget(), panel->GetOwnBuffer());
    // Offsets add up to the nearest window with a buffer: 5 + 1 = 6 and 6 + 2 = 8. The absolute
    // rectangle also adds the panel's 20 and 30, giving 26 and 38.
    EXPECT_EQ(inner->GetDrawRectRef().left, 6);
    EXPECT_EQ(inner->GetDrawRectRef().top, 8);
    EXPECT_EQ(inner->GetAbsRectRef().left, 26);
    EXPECT_EQ(inner->GetAbsRectRef().top, 38);

    panel->SetFlags(QNWIN_OWNBUFFER, false);
    EXPECT_EQ(panel->GetOwnBuffer(), nullptr);
    EXPECT_EQ(inner->GetDrawTarget(), static_cast<cQNBuffer*>(&Buffer()))
        << "then the root's buffer, the display's";
    EXPECT_EQ(inner->GetDrawRectRef().left, 26);
}

TEST_F(WindowTree, HitTestsTakeTheLeftAndTopEdgesAndKeyPixelsMissWithPixelHits) {
    cProbeWin* parent = Make(&Root(), {100, 100, 300, 300});
    cProbeWin* w = Make(parent, {10, 20, 30, 40});
    struct Case {
        i32 x, y;
        bool hit;
    } cases[] = {{110, 120, true},  {129, 139, true},  {130, 120, false}, {110, 140, false},
                 {109, 120, false}, {110, 119, false}, {10, 20, false}};
    // HitTest takes root coordinates, and w covers 110 to 130 by 120 to 140 there, with right and
    // bottom excluded. The point (10, 20) is its corner in the parent's coordinates and misses.
    for (const Case& c : cases) {
        EXPECT_EQ(w->HitTest(c.x, c.y), c.hit) << c.x << "," << c.y;
    }
    EXPECT_TRUE(w->HitTestLocal(0, 0));
    EXPECT_FALSE(w->HitTestLocal(20, 0));
    EXPECT_TRUE(w->ContainsPoint(10, 20));
    EXPECT_FALSE(w->ContainsPoint(30, 20));

    // Key-coloured pixels of the own buffer are holes; without a key every pixel hits.
    w->SetFlags(QNWIN_PIXELHIT | QNWIN_KEYED, true);
    w->SetFlags(QNWIN_OWNBUFFER, true);
    cQNBuffer* buffer = w->GetOwnBuffer();
    ASSERT_NE(buffer, nullptr);
    u32 key = 1;
    ASSERT_TRUE(buffer->GetColorKey(&key));
    ASSERT_TRUE(buffer->Lock(1));
    buffer->FillAll(0x1234, nullptr);
    const sQNRect hole{2, 3, 4, 5};
    // The hole covers columns 2 and 3 and rows 3 and 4. Root point (112, 123) is local (2, 3) and
    // falls in it; (114, 123) is local (4, 3), one column past its right edge.
    buffer->FillRect(key, &hole, nullptr);
    buffer->Unlock(1);
    EXPECT_FALSE(w->HitTest(112, 123));
    EXPECT_TRUE(w->HitTest(114, 123));
    EXPECT_FALSE(w->HitTestLocal(3, 4));
    EXPECT_TRUE(w->HitTestLocal(0, 0));
    buffer->ColorKeyOff();
    EXPECT_TRUE(w->HitTest(112, 123));
}

TEST_F(WindowTree, AClickOnADisabledChildReachesTheWindowBehindAMoveTheChild) {
    cProbeWin* back = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* front = Make(&Root(), {0, 0, 100, 100});
    front->SetFlags(QNWIN_ENABLED, false);
    // A disabled window still takes part in hover and moves. The whole log is compared, so adding
    // the windows must not have sent either of them an event.
    Mouse(kQNEventMouseMove, 12, 13);
    EXPECT_EQ(m_log, (std::vector<sEvent>{{front, kQNEventMouseEnter, 0, 0, 0},
                                          {front, kQNEventMouseMove, 12, 13, 0}}));
    m_log.clear();
    EXPECT_TRUE(Mouse(kQNEventLButtonDown, 10, 10));
    ASSERT_FALSE(m_log.empty());
    EXPECT_EQ(m_log.back(), (sEvent{back, kQNEventLButtonDown, 10, 10, 0}));
    // The press may bring further events to back, such as focus or hover, so the loop ties down
    // just one thing: front gets nothing but the leave.
    for (const sEvent& e : m_log) {
        EXPECT_TRUE(e.window == back || e.type == kQNEventMouseLeave) << e;
    }
}

TEST_F(WindowTree, HidingOrDisablingTheFocusWindowPassesTheFocusOn) {
    cProbeWin* parent = Make(&Root(), {0, 0, 100, 100});
    cProbeWin* child = Make(parent, {0, 0, 10, 10});
    Manager().SetFocus(child);
    child->Hide();
    EXPECT_EQ(Manager().GetFocus(), parent);
    // A hidden window that is given the focus passes it on.
    Manager().SetFocus(child);
    EXPECT_EQ(Manager().GetFocus(), parent);
    child->Show();
    Manager().SetFocus(child);
    child->SetFlags(QNWIN_ENABLED, false);
    EXPECT_EQ(Manager().GetFocus(), parent);

    child->SetFlags(QNWIN_ENABLED, true);
    EXPECT_TRUE(child->SetCapture());
    EXPECT_TRUE(child->HasCapture());
    child->SetFlags(QNWIN_ENABLED, false);
    EXPECT_EQ(Manager().GetCapture(), nullptr);
}

TEST_F(WindowTree, RectsFitAndCentreInsideAWindow) {
    cProbeWin* w = Make(&Root(), {0, 0, 100, 100});
    struct Case {
        sQNRect rect;
        i32 margin;
        sQNRect fitted;
        bool fits;
    } cases[] = {
        {{-5, 10, 20, 30}, 2, {2, 10, 20, 30}, true},
        {{90, 90, 120, 130}, 5, {65, 55, 95, 95}, true},
        {{0, 0, 200, 50}, 0, {-100, 0, 100, 50}, false},
    };
    // Past the left margin just that edge moves, so -5 to 20 becomes 2 to 20. Past the right or
    // bottom the whole rectangle shifts: 120 is 25 beyond 95, so left goes from 90 to 65. One 200
    // wide shifts by 100, its left edge stays outside at -100, and the answer is false.
    for (const Case& c : cases) {
        sQNRect rect = c.rect;
        EXPECT_EQ(w->FitRect(&rect, c.margin), c.fits);
        EXPECT_EQ(rect.left, c.fitted.left);
        EXPECT_EQ(rect.top, c.fitted.top);
        EXPECT_EQ(rect.right, c.fitted.right);
        EXPECT_EQ(rect.bottom, c.fitted.bottom);
    }
    cProbeWin* small = Make(&Root(), {0, 0, 10, 10});
    small->CenterInRect({0, 0, 15, 15});
    EXPECT_EQ(small->GetLeft(), 2);
    EXPECT_EQ(small->GetWidth(), 10);

    sQNRect both{};
    EXPECT_TRUE(sQNRect::Union(&both, {0, 5, 10, 20}, {-3, 8, 4, 30}));
    EXPECT_EQ(both.left, -3);
    EXPECT_EQ(both.top, 5);
    EXPECT_EQ(both.right, 10);
    EXPECT_EQ(both.bottom, 30);
    EXPECT_EQ(both.Width(), 13);
    EXPECT_FALSE(sQNRect::Union(&both, {4, 0, 4, 9}, {4, 2, 4, 3})) << "no width";
}

TEST_F(WindowTree, ABufferedChildIsDrawnWhileDirtyAndOtherwiseOnlyBlitted) {
    cProbeWin* panel = Make(&Root(), {100, 100, 200, 200}, 0x3333);
    panel->SetFlags(QNWIN_OWNBUFFER, true);
    cProbeWin* inside = Make(panel, {10, 10, 20, 20}, 0x4444);
    Manager().Update();
    // The child draws into the panel's buffer at 10, 10, which the blit puts at 110, 110 on the
    // display; (115, 115) therefore shows the child's colour.
    EXPECT_EQ(panel->draws, 1);
    EXPECT_EQ(inside->draws, 1);
    EXPECT_EQ(BufferPixel(150, 150), 0x3333);
    EXPECT_EQ(BufferPixel(115, 115), 0x4444);

    // Clean: only blitted, its children not drawn either.
    FillBuffer(0);
    Manager().Update();
    EXPECT_EQ(panel->draws, 1);
    EXPECT_EQ(inside->draws, 1);
    EXPECT_EQ(BufferPixel(150, 150), 0x3333);
    EXPECT_EQ(BufferPixel(115, 115), 0x4444);

    inside->Invalidate();
    Manager().Update();
    EXPECT_EQ(panel->draws, 2);
    EXPECT_EQ(inside->draws, 2);
}

TEST_F(WindowTree, AKeyedBufferClearedBeforeDrawingShowsWhatLiesBehind) {
    for (bool clear : {true, false}) {
        SCOPED_TRACE(clear);
        FillBuffer(0x5555);
        auto* plain = static_cast<cQNWin*>(Keep(new cQNWin()));
        plain->SetRect(10, 10, 30, 30);
        plain->SetFlags(QNWIN_KEYED, true);
        plain->SetFlags(QNWIN_CLEARBEFOREDRAW, clear);
        plain->SetFlags(QNWIN_OWNBUFFER, true);
        ASSERT_TRUE(Root().AddChild(plain));
        cQNBuffer* own = plain->GetOwnBuffer();
        ASSERT_NE(own, nullptr);
        ASSERT_TRUE(own->Lock(1));
        own->FillAll(0x7777, nullptr);
        own->Unlock(1);
        // The fill went straight into the buffer, so the window is marked dirty to make Update go
        // through its drawing step, where the clear to the key colour takes place.
        plain->Invalidate();
        Manager().Update();
        u32 key = 1;
        ASSERT_TRUE(own->GetColorKey(&key));
        ASSERT_TRUE(own->Lock(0x80));
        EXPECT_EQ(own->GetPixel(5, 5), clear ? key : 0x7777u);
        own->Unlock(0x80);
        // Display pixel (15, 15) is (5, 5) of the buffer. When that holds the key colour the blit
        // skips it and the 0x5555 behind remains.
        EXPECT_EQ(BufferPixel(15, 15), clear ? 0x5555 : 0x7777);
        Root().DestroyChild(plain);
    }
}

} // namespace
