// Polygon windows and progress boxes: frames, scan-line fills and outlines, events passed
// to the parent; box ids and places, the bar's scale, the wait for a box's own drawing.
#include "WindowTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNProgressBoxManager.h"
#include "framework/windows/QNWinPolygon.h"
#include "framework/windows/QNWinProgressBox.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatQueue.h"

#include <climits>

namespace {

using voxtest::cProbeWin;
using voxtest::N;
using voxtest::sEvent;
using voxtest::WindowsTest;

// The four values differ from one another, so a pixel read back tells whether the background, an
// edge colour or the fill put it there.
constexpr u16 kBack = 0x0841;
constexpr u16 kA = 0x1111;
constexpr u16 kB = 0x2222;
constexpr u16 kFill = 0x3333;

class Polygon : public WindowsTest {
protected:
    // Builds a polygon through the class registry and puts it under the root window. It hides the
    // fixture's Make, which is why a test that wants a probe window writes WindowsTest::Make.
    cQNWinPolygon* Make(const sQNRect& rect, u32 style) {
        cIQNUnknown* made = nullptr;
        EXPECT_TRUE(QNCOM()->CreateInstance(kCLSID_QNWinPolygon, kIID_IQNWinPolygon,
                                            reinterpret_cast<void**>(&made)));
        // The registry hands back a cIQNUnknown pointer, so the cast goes first to the interface
        // and then to the class.
        auto* polygon = static_cast<cQNWinPolygon*>(static_cast<cIQNWinPolygon*>(made));
        // Keep must come before the Release below, which gives up the creation reference while the
        // polygon is still in use.
        Keep(polygon);
        made->Release();
        polygon->SetRect(rect);
        polygon->SetStyle(style);
        polygon->SetBorderColorA(kA);
        polygon->SetBorderColorB(kB);
        polygon->SetColor(kFill);
        EXPECT_TRUE(Root().AddChild(polygon));
        return polygon;
    }
};

// The right and bottom of a rect are exclusive: with {17, 70, 217, 270} the B edges lie on x 216
// and y 269, and 217 and 270 keep the background.
TEST_F(Polygon, TheFrameHasATopLeftAndBBottomRightOnTheLastPixelsInside) {
    FillBuffer(kBack);
    cQNWinPolygon* frame = Make({17, 70, 217, 270}, QNPOLY_FRAME_AB);
    ASSERT_TRUE(frame->Draw());
    EXPECT_EQ(BufferPixel(100, 70), kA);
    EXPECT_EQ(BufferPixel(17, 150), kA);
    EXPECT_EQ(BufferPixel(100, 269), kB);
    EXPECT_EQ(BufferPixel(216, 150), kB);
    EXPECT_EQ(BufferPixel(100, 150), kBack) << "no fill";
    EXPECT_EQ(BufferPixel(100, 270), kBack);
    EXPECT_EQ(BufferPixel(217, 150), kBack);
}

TEST_F(Polygon, ScanLinesFillBetweenPairsOfCrossings) {
    cQNWinPolygon* triangle = Make({100, 100, 120, 120}, QNPOLY_FILL);
    const sQNPoint points[] = {{5, 0}, {10, 10}, {0, 10}};
    ASSERT_TRUE(triangle->SetPoints(3, points));
    // SetPoints adds the points flag to the style by itself.
    EXPECT_EQ(triangle->GetStyle(), QNPOLY_FILL | QNPOLY_POINTS);
    // At y 5 the left edge from (0, 10) to (5, 0) crosses at 2.5 and the right edge at 7.5; both
    // are cut to 2 and 7. The tip at y 0 gives a single crossing, which makes no pair.
    EXPECT_EQ(triangle->ScanLine(5), (std::vector<i64>{2, 7}));
    EXPECT_EQ(triangle->ScanLine(0), (std::vector<i64>{5}));
    EXPECT_EQ(triangle->ScanLine(10), (std::vector<i64>{0, 0}));
    FillBuffer(kBack);
    ASSERT_TRUE(triangle->Draw());
    EXPECT_EQ(BufferPixel(101, 105), kBack);
    EXPECT_EQ(BufferPixel(102, 105), kFill);
    // Both crossings belong to the fill: 100 + 2 up to and including 100 + 7. Points are relative
    // to the window's corner at (100, 100).
    EXPECT_EQ(BufferPixel(107, 105), kFill);
    EXPECT_EQ(BufferPixel(108, 105), kBack);
    // Row 100 has one crossing and row 110 a pair of no width, so neither gets any fill. The loop
    // runs a few pixels past the triangle on both sides.
    for (i32 x = 95; x < 115; ++x) {
        EXPECT_EQ(BufferPixel(x, 100), kBack) << x;
        EXPECT_EQ(BufferPixel(x, 110), kBack) << x;
    }
}

// Edges that run down or to the left take A, those that run up or to the right take B. The first
// square goes down its left side first, so left and top are A; the second lists the same corners
// the other way round and swaps all four.
TEST_F(Polygon, EdgeColoursFollowTheDirection) {
    struct sCase {
        std::vector<sQNPoint> points;
        u16 left, top, right, bottom;
    };
    const sCase cases[] = {
        {{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, kA, kA, kB, kB},
        {{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, kB, kB, kA, kA},
    };
    for (const sCase& c : cases) {
        FillBuffer(kBack);
        cQNWinPolygon* square = Make({50, 50, 70, 70}, QNPOLY_FRAME_AB);
        ASSERT_TRUE(square->SetPoints(4, c.points.data()));
        ASSERT_TRUE(square->Draw());
        EXPECT_EQ(BufferPixel(50, 55), c.left);
        EXPECT_EQ(BufferPixel(55, 50), c.top);
        // The points end at 10, so the far edges are drawn on 50 + 10 although the window reaches
        // to 70.
        EXPECT_EQ(BufferPixel(60, 55), c.right);
        EXPECT_EQ(BufferPixel(55, 60), c.bottom);
        // Removes the square before the next pass draws another at the same place.
        Root().DestroyChild(square);
    }
}

TEST_F(Polygon, EventsReachTheParentAndBadPointsAreRefused) {
    cProbeWin* parent = WindowsTest::Make(&Root(), {100, 100, 400, 400});
    cIQNUnknown* made = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNWinPolygon, kIID_IQNWinPolygon,
                                        reinterpret_cast<void**>(&made)));
    auto* polygon = static_cast<cQNWinPolygon*>(static_cast<cIQNWinPolygon*>(made));
    polygon->SetRect(17, 70, 217, 270);
    // The parent takes the polygon before the creation reference is released; the other order
    // could leave nothing holding it.
    ASSERT_TRUE(parent->AddChild(polygon));
    made->Release();
    m_log.clear();
    Mouse(kQNEventLButtonDown, 100 + 17 + 5, 100 + 70 + 6, kQNButtonLeft);
    ASSERT_FALSE(m_log.empty());
    // The polygon passes the press on in the parent's coordinates: its own offset (17, 70) plus
    // (5, 6) gives (22, 76).
    EXPECT_EQ(m_log.back(), (sEvent{parent, kQNEventLButtonDown, N(22), N(76), kQNButtonLeft}));
    EXPECT_EQ(parent->x, 22);
    EXPECT_EQ(parent->y, 76);
    // Bad point lists: a negative count, too few points, coordinates far apart.
    const sQNPoint far[] = {{-(1 << 30), -(1 << 30)}, {1 << 30, 5}, {5, 1 << 30}};
    EXPECT_FALSE(polygon->SetPoints(-1, far));
    polygon->SetStyle(QNPOLY_FILL | QNPOLY_OUTLINE);
    for (i32 n : {0, 1, 2, 3}) {
        // Counts of 0, 1 and 2 make no area but are accepted, and drawing them succeeds; only the
        // negative count is refused.
        ASSERT_TRUE(polygon->SetPoints(n, far));
        EXPECT_TRUE(polygon->Draw()) << n;
    }
}

class Progress : public WindowsTest {
protected:
    // The base SetUp runs first because the resources need its framework. The boxes then find
    // their colours and font 0 in place.
    void SetUp() override {
        WindowsTest::SetUp();
        ASSERT_TRUE(Resources().Init());
        Resources().SetFont(0, TestFont());
        m_text = cQNString("Working");
    }
    void TearDown() override {
        cQNProgressBoxManager* manager = cQNProgressBoxManager::GetInstance();
        // The manager is a single instance that outlives the test, so its boxes are closed here,
        // before the base takes the window system down. Close changes the list, hence the front
        // box each time instead of an iterator.
        while (!manager->GetBoxes().empty()) {
            manager->Close(manager->GetBoxes().front()->GetID());
        }
        WindowsTest::TearDown();
    }
    cQNProgressBoxManager& Boxes() { return *cQNProgressBoxManager::GetInstance(); }
    cQNString m_text;
};

TEST_F(Progress, BoxesCascadeAndTheirBarsScale) {
    cIQNUnknown* made = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNProgressBoxManager, kIID_IQNProgressBoxManager,
                                        reinterpret_cast<void**>(&made)));
    EXPECT_EQ(made, static_cast<cIQNUnknown*>(&Boxes())) << "the one instance";
    made->Release();
    std::vector<u32> ids;
    for (int i = 0; i < 5; ++i) {
        // An id of 0 means that no box was made; valid ids follow one another.
        ids.push_back(Boxes().Create(&m_text, 100, nullptr));
        ASSERT_NE(ids.back(), 0u);
    }
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], ids[i - 1] + 1);
    }
    cQNWinProgressBox* first = Boxes().Find(ids[0]);
    cQNWinProgressBox* fifth = Boxes().Find(ids[4]);
    EXPECT_EQ(first->GetLeft(), 8);
    EXPECT_EQ(first->GetTop(), 16);
    EXPECT_EQ(fifth->GetLeft(), 8);
    // Each further box sits 16 lower, so the fifth is at 16 + 4 * 16 = 80, while the left stays at
    // 8.
    EXPECT_EQ(fifth->GetTop(), 80);
    EXPECT_EQ(first->GetWidth(), 600);
    EXPECT_EQ(first->GetHeight(), 8 + 6);
    // The track is the width of 600 less 6, that is 594 pixels, for a maximum of 100.
    EXPECT_FLOAT_EQ(first->GetPixelsPerUnit(), 5.94f);
    struct sValue {
        u32 value;
        i32 width;
    };
    // 50 * 5.94 is 297. A value of 0 still shows one pixel, and 1000 is held at the maximum and
    // fills the 594.
    for (const sValue& v : {sValue{50, 297}, sValue{0, 1}, sValue{100, 594}, sValue{1000, 594}}) {
        EXPECT_TRUE(Boxes().SetProgress(ids[0], v.value));
        EXPECT_EQ(first->GetBarRect().Width(), v.width) << v.value;
        EXPECT_FALSE(first->IsWaiting());
    }
    // The bar and the rest of the track as drawn.
    Manager().Update();
    const sQNRect bar = first->GetBarRect();
    EXPECT_EQ(BufferPixel(static_cast<u32>(bar.left + 1), static_cast<u32>(bar.bottom - 1)),
              static_cast<u16>(Root().MakeColor(0, 0, 192)));
    // Unknown ids: false, and nothing closes.
    EXPECT_FALSE(Boxes().SetProgress(9999, 1));
    Boxes().Close(9999);
    EXPECT_EQ(Boxes().GetBoxes().size(), 5u);
    Boxes().Close(ids[2]);
    EXPECT_EQ(Boxes().Find(ids[2]), nullptr);
    // A maximum of 0 counts as 1.
    const u32 zero = Boxes().Create(&m_text, 0, nullptr);
    EXPECT_TRUE(Boxes().SetProgress(zero, 5));
    // With the maximum taken as 1, a value of 5 lies beyond it and fills the whole track.
    EXPECT_EQ(Boxes().Find(zero)->GetBarRect().Width(), 600 - 6);
}

TEST_F(Progress, AWaitEndsOnItsOwnDrawingOnly) {
    const u32 a = Boxes().Create(&m_text, 10, nullptr);
    const u32 b = Boxes().Create(&m_text, 10, nullptr);
    // Another box's drawing waits first in the queue: dropped, and the wait goes on.
    Manager().PostWindowMessage(kQNEventProgressDrawn, reinterpret_cast<QNWord>(Boxes().Find(b)),
                                0);
    EXPECT_TRUE(Boxes().SetProgress(a, 3));
    // An empty queue shows that the wait took the other box's message out and did not put it back.
    EXPECT_EQ(plat::GetQueuedMessageCount(), 0u);
    // A quit during the wait: false, and the quit is queued again.
    plat::PostQuitMessage(4);
    // The wait runs the message queue, so it can meet a quit. It gives up and posts the quit again
    // with the same exit code, so that the main loop still sees it.
    EXPECT_FALSE(Boxes().SetProgress(a, 4));
    plat::Message message;
    ASSERT_TRUE(plat::PeekMessage(&message, nullptr, 0, 0, true));
    EXPECT_EQ(message.message, plat::kMsgQuit);
    EXPECT_EQ(message.wParam, 4u);
    // A hidden box is not waited for.
    Boxes().Find(a)->Hide();
    EXPECT_TRUE(Boxes().SetProgress(a, 5));
}

TEST_F(Progress, AnImageBarDrawsFromItsTwoHalves) {
    // Left half the track (0x0400), right half the bar's end (0x0800).
    cQNBuffer* image = MakeBuffer(20, 14, 0x0400);
    // The buffer is filled between Lock and Unlock; the right half, x 10 to 19, replaces the
    // colour MakeBuffer gave it.
    ASSERT_TRUE(image->Lock(1));
    const sQNRect right{10, 0, 20, 14};
    image->FillRect(0x0800, &right, nullptr);
    image->Unlock(1);
    const u32 id = Boxes().Create(&m_text, 100, image);
    ASSERT_TRUE(Boxes().SetProgress(id, 50));
    cQNWinProgressBox* box = Boxes().Find(id);
    Manager().Update();
    const sQNRect& r = box->GetAbsRectRef();
    const sQNRect bar = box->GetBarRect();
    EXPECT_EQ(BufferPixel(static_cast<u32>(r.left + 1), static_cast<u32>(r.top + 1)), 0x0400);
    EXPECT_EQ(BufferPixel(static_cast<u32>(bar.right - 1), static_cast<u32>(bar.top + 1)), 0x0800);
    // The end piece is 10 wide like the image's half, so it covers bar.right - 10 to bar.right -
    // 1, and the track's colour follows past the bar.
    EXPECT_EQ(BufferPixel(static_cast<u32>(bar.right - 10), static_cast<u32>(bar.top + 1)), 0x0800);
    EXPECT_EQ(BufferPixel(static_cast<u32>(bar.right + 1), static_cast<u32>(bar.top + 1)), 0x0400);
}

} // namespace
