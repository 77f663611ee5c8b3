// The construction view: its geometry recomputed here from the formulas, its modes, tools
// and buildings, its panes and its frame.
#include "ModelSupport.h"
#include "RendererSupport.h"

#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorColorSettings.h"
#include "framework/core/QNFramework.h"
#include "framework/windows/QNWinManager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace modeltest {
namespace {

// The model's lot size is N / 8.
BuildingRef Lot(u32 lot, u32 H = 64) {
    // Lot 2 gives a 16 x 16 model with 64 levels, and lot 4 gives 32 x 32. The ground layer is
    // filled so that the model isn't empty when a view takes it.
    BuildingRef b = MakeBuilding(8 * lot, H);
    b->FillGroundLayer();
    return b;
}

i32 Sh(i32 v, i32 s) {
    return s >= 0 ? v * (1 << s) : v >> 1;
}

// What a target saw of the view's posts, read through their words at delivery.
struct sSeen {
    // The id decides which other fields mean anything: centre and pane0 are filled only for
    // kViewMsgViewRectChanged, number only for the zoom and view box messages. The rest stay zero.
    u32 id;
    sQNPoint centre;
    sQNRect pane0;
    // The new zoom level for kViewMsgZoomChanged, or the x of the view box for
    // kViewMsgViewBoxChanged.
    i32 number;
};

// Copies what each delivered message points at, since the words may be pointers into the view. The
// reference counts are constants because the target is a plain member of the fixture and is never
// deleted through Release.
class cRecordingTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* m) override {
        sSeen seen{m->id, {0, 0}, {0, 0, 0, 0}, 0};
        // Here both words are pointers, to the centre and to the first pane rectangle, so the
        // sender must still be alive when the queue is pumped.
        if (m->id == kViewMsgViewRectChanged) {
            seen.centre = *reinterpret_cast<const sQNPoint*>(m->a);
            seen.pane0 = *reinterpret_cast<const sQNRect*>(m->b);
        } else if (m->id == kViewMsgZoomChanged) {
            seen.number = static_cast<i32>(m->a);
        } else if (m->id == kViewMsgViewBoxChanged) {
            seen.number = reinterpret_cast<const sBlockBox*>(m->a)->x;
        }
        log.push_back(seen);
        return true;
    }
    std::vector<sSeen> log;
};

// The time in milliseconds that the view reads through TestClock. Tests move it by hand, backwards
// too, so no result depends on real time.
u32 g_now = 0;
u32 TestClock() {
    return g_now;
}

// Gives each test a fresh view with one reference of its own, a hand-driven clock and a target
// subscribed to the view's messages. Tests act on the view, call Deliver to pump the queue, then
// read the log. The parameter is the display layout passed to StartDisplay.
class ConstructionViewTest : public RendererTest, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        StartDisplay(GetParam());
        // The corner margins depend on the screen size and the zoom steps on the maximum, so both
        // are fixed before the view is made. Tests that change the display mode do so after this.
        SetEditorDisplayMode({1024, 768, 16});
        SetEditorMaxZoom(5);
        SetViewClock(&TestClock);
        g_now = 5000;
        m_view = new cConstructionView(nullptr);
        // This reference belongs to the fixture and is given back in TearDown. Counts checked in
        // the tests include it.
        m_view->AddRef();
        for (u32 id : {kViewMsgViewRectChanged, kViewMsgZoomChanged, kViewMsgViewBoxChanged,
                       kViewMsgModelChanged, kViewMsgBuildingReplaced, kViewMsgPlaneMoved}) {
            Server()->AddNotification(&m_target, id);
        }
    }
    void TearDown() override {
        for (u32 id : {kViewMsgViewRectChanged, kViewMsgZoomChanged, kViewMsgViewBoxChanged,
                       kViewMsgModelChanged, kViewMsgBuildingReplaced, kViewMsgPlaneMoved}) {
            // The target is unsubscribed before the last pump, so messages still queued are
            // drained without reaching it.
            Server()->RemoveNotification(&m_target, id);
        }
        // Queued messages may point into the view, so the queue is emptied while the view still
        // exists.
        Server()->Pump(0);
        if (m_view) {
            // Shutdown drops the references held by the view's registrations; without it the
            // Release below wouldn't be the last. Some tests have already called it, so it must
            // stand a second call.
            m_view->Shutdown();
            m_view->Release();
        }
        m_building.reset();
        SetViewClock(nullptr);
        RendererTest::TearDown();
    }
    cQNMessageServer* Server() { return QNWinMessageServer(); }
    void Deliver() {
        // Clearing first means the log holds only what this one pump delivered, so tests may index
        // it from zero.
        m_target.log.clear();
        Server()->Pump(0);
    }
    void Show(u32 lot, i32 width = 837, i32 height = 768) {
        // The size is set before the building because SetBuilding derives the layout and buffer
        // from it. The default width of 837 is 1024 - 187, the same width the layout test uses for
        // a 1024 pixel screen.
        m_view->SetRect(0, 0, width, height);
        m_building = Lot(lot);
        // A failed ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(m_view->SetBuilding(m_building.get()));
    }

    cConstructionView* m_view = nullptr;
    BuildingRef m_building;
    cRecordingTarget m_target;
};

TEST_P(ConstructionViewTest, TheCornersFollowTheMarginOfScreenLotAndZoom) {
    struct sRow {
        u32 w, h;
        // Indexed by zoom level 0 to 5. The margin m places the corners around the centre: 8 * m
        // down to the bottom corner, 8 * (m + 4) sideways and 4 * (m + 4) up to the side corners.
        i32 zoomMargins[6];
    };
    const sRow rows[] = {{800, 600, {-1, 20, 20, 20, 20, 20}},
                         {1024, 768, {-1, 20, 28, 28, 28, 28}},
                         {1280, 1024, {20, 20, 20, 20, 20, 20}}};
    for (const sRow& row : rows) {
        SetEditorDisplayMode({row.w, row.h, 16});
        for (i32 zoom = 0; zoom <= 5; ++zoom) {
            m_view->SetZoomLevel(static_cast<u32>(zoom));
            m_view->SetCentre(400, 300);
            const i32 m = row.zoomMargins[zoom];
            SCOPED_TRACE(testing::Message() << row.w << " zoom " << zoom);
            // A margin of -1 puts the bottom corner above the centre: with the centre at y 300 it
            // lands at 292.
            EXPECT_EQ(m_view->GetBottomCorner().y, 300 + 8 * m);
            EXPECT_EQ(m_view->GetLeftCorner().x, 400 - 8 * (m + 4));
            EXPECT_EQ(m_view->GetLeftCorner().y, 300 - 4 * (m + 4));
            EXPECT_EQ(m_view->GetRightCorner().x, 400 + 8 * (m + 4));
        }
    }
    SetEditorDisplayMode({1024, 768, 16});
    m_view->SetZoomLevel(2);
    m_view->SetCentre(100, 500);
    // The same rule with plain numbers: at 1024 x 768 and zoom 2 the margin is 28, so 8 * 28 =
    // 224, 8 * 32 = 256 and 4 * 32 = 128.
    EXPECT_EQ(m_view->GetBottomCorner().y, 500 + 224);
    EXPECT_EQ(m_view->GetLeftCorner().x, 100 - 256);
    EXPECT_EQ(m_view->GetLeftCorner().y, 500 - 128);
    EXPECT_EQ(m_view->GetRightCorner().x, 100 + 256);
}

TEST_P(ConstructionViewTest, ZoomStartsFromTheLotAndStepsWithinItsLimits) {
    // Indexed by lot, so entry 0 only fills the place. Larger models start at a lower zoom: 4 for
    // 8 x 8 cells, 3 for 16 x 16, and 2 for both larger lots.
    const i32 fit[5] = {0, 4, 3, 2, 2};
    for (u32 lot = 1; lot <= 4; ++lot) {
        Show(lot);
        EXPECT_EQ(static_cast<i32>(m_view->GetZoomLevel()), fit[lot]);
        EXPECT_EQ(m_view->GetFitZoom(), fit[lot]);
        const sBlockBox box = m_view->ViewBox();
        // The fit zoom is also the lower limit, so stepping out from it is refused and leaves the
        // level alone.
        EXPECT_FALSE(m_view->StepZoom(-1));
        EXPECT_EQ(static_cast<i32>(m_view->GetZoomLevel()), fit[lot]);
        // The upper limit is the 5 given to SetEditorMaxZoom in SetUp.
        while (m_view->GetZoomLevel() < 5) {
            ASSERT_TRUE(m_view->StepZoom(+1));
        }
        const sBlockBox top = m_view->ViewBox();
        EXPECT_FALSE(m_view->StepZoom(+1));
        EXPECT_EQ(m_view->GetZoomLevel(), 5u);
        EXPECT_EQ(m_view->ViewBox().w, top.w);
        (void)box;
    }
}

TEST_P(ConstructionViewTest, ProjectionsFollowTheirFormulasAtEveryZoomAndSign) {
    Show(2);
    // A fixed seed makes a failure repeat with the same positions.
    std::mt19937 random(7);
    // The range reaches past both ends of the 16 cell model, so offsets from the box take both
    // signs and the projections are checked outside it as well.
    std::uniform_int_distribution<i32> coord(-20, 40);
    // Zoom 1 is the lowest level at which the half-cell factor 1 << (s - 1) is a valid shift.
    for (i32 zoom = 1; zoom <= 5; ++zoom) {
        m_view->SetZoomLevel(static_cast<u32>(zoom));
        m_view->UpdateLayout();
        const sBlockBox v = m_view->ViewBox();
        const sQNPoint c = m_view->GetCentre();
        const sQNPoint L = m_view->GetLeftCorner(), R = m_view->GetRightCorner(),
                       B = m_view->GetBottomCorner();
        const i32 s = zoom;
        for (u32 i = 0; i < 40; ++i) {
            const sBlockPos p{coord(random), coord(random), coord(random)};
            const i32 a = p.x - v.x, b = p.y - v.y, cc = p.z - v.z;
            sQNPoint out;
            m_view->Project(p, out);
            // A step in y goes right and a step in x goes left, each by one cell width. At zoom 2
            // with a = 1, b = 3, cc = 2 the point is 8 pixels right of the centre and, by the next
            // line, 1 pixel above it. Multiplying avoids shifting negative numbers left.
            EXPECT_EQ(out.x, c.x + (b - a) * (1 << s));
            EXPECT_EQ(out.y, c.y - 1 + (a + b - 2 * cc) * (1 << (s - 1)));
            m_view->ProjectLeft(p, out);
            EXPECT_EQ(out.x, L.x - a * (1 << s));
            EXPECT_EQ(out.y, L.y + (a - 2 * cc) * (1 << (s - 1)));
            m_view->ProjectLeftFar(p, out);
            // The far variants give the other edge of the same cell: one cell further out and half
            // a cell higher. At zoom 2 with a = 3, cc = 0 the near point is 12 left and 6 down
            // from the corner, the far one 16 left and 4 down.
            EXPECT_EQ(out.x, L.x - (a + 1) * (1 << s));
            EXPECT_EQ(out.y, L.y + (a - 2 * cc - 1) * (1 << (s - 1)));
            m_view->ProjectRight(p, out);
            EXPECT_EQ(out.x, R.x + b * (1 << s));
            EXPECT_EQ(out.y, R.y + (b - 2 * cc) * (1 << (s - 1)));
            m_view->ProjectRightFar(p, out);
            EXPECT_EQ(out.x, R.x + (b + 1) * (1 << s));
            EXPECT_EQ(out.y, R.y + (b - 2 * cc - 1) * (1 << (s - 1)));
            m_view->ProjectBottom(p, out);
            EXPECT_EQ(out.x, B.x + (b - a) * (1 << s));
            // The bottom plane ignores z, so positions that differ only in height fall on the same
            // point.
            EXPECT_EQ(out.y, B.y - 1 + (a + b) * (1 << (s - 1)));
            m_view->ProjectBottomFar(p, out);
            EXPECT_EQ(out.x, B.x + 1 + (b - a) * (1 << s));
            EXPECT_EQ(out.y, B.y - 1 + (a + b + 2) * (1 << (s - 1)));
            float f[2];
            m_view->ProjectFloat(p, f);
            const float scale = static_cast<float>(1 << s);
            EXPECT_FLOAT_EQ(f[0], static_cast<float>(c.x) + static_cast<float>(b - a) * scale);
            // Unlike Project, the float version doesn't subtract one pixel, and it adds a quarter
            // pixel: 0.5 halved together with the sum.
            EXPECT_FLOAT_EQ(f[1], static_cast<float>(c.y) +
                                      (static_cast<float>(a + b - 2 * cc) * scale + 0.5f) / 2);
        }
    }
}

TEST_P(ConstructionViewTest, TheRotatedProjectionTurnsAboutTheBoxCentre) {
    Show(2);
    m_view->SetMode(1);
    const sBlockBox v = m_view->ViewBox();
    const sQNPoint c = m_view->GetCentre();
    const float scale = m_view->GetZoom();
    for (i32 angle : {0, 128, 256, 384}) {
        for (const sBlockPos p : {sBlockPos{0, 0, 0}, sBlockPos{15, 3, 2}, sBlockPos{4, 11, 9}}) {
            // A full turn is 512 steps, so the angles 0, 128, 256 and 384 are the four quarter
            // turns.
            const double t = angle * M_PI / 256;
            const double C = std::cos(t) * std::sqrt(2.0), S = std::sin(t) * std::sqrt(2.0);
            // Four times the distance of the cell's middle from the box's middle, kept in whole
            // numbers. For a box of width 16, offset 0 gives -30 and offset 15 gives 30, which is
            // symmetric as turning about the centre requires.
            const double u = 2 * (2 * (p.x - v.x) - v.w) + 2;
            const double w = 2 * (2 * (p.y - v.y) - v.h) + 2;
            const double x = c.x + (S * w - C * u) * scale * 0.25;
            const double y =
                c.y + (S * u + C * w + 2 * (v.w + v.h) - 4 - 4 * (p.z - v.z)) * scale * 0.125;
            float out[2];
            m_view->ProjectRotated(p, angle, out);
            // The expectation is worked out in double and the view answers in float, so a
            // hundredth of a pixel is allowed.
            EXPECT_NEAR(out[0], x, 0.01) << angle;
            EXPECT_NEAR(out[1], y, 0.01) << angle;
        }
    }
}

TEST_P(ConstructionViewTest, APlanePointMapsBackToItsCell) {
    Show(2);
    m_view->SetMode(0);
    const sBlockBox v = m_view->ViewBox();
    const i32 s = m_view->GetZoomShift();
    // Width of one cell in pixels at the present zoom.
    const i32 p = 1 << s;
    const sQNPoint L = m_view->GetLeftCorner(), R = m_view->GetRightCorner(),
                   B = m_view->GetBottomCorner();
    for (i32 i = 0; i < v.w; i += 3) {
        for (i32 k = 0; k < std::min(v.d, 12); k += 2) {
            // The centre of the left plane's cell (i, k), and of the right's.
            const sQNPoint left{L.x - i * p - p / 2, L.y + (i - 2 * k) * p / 2 - p / 2};
            sBlockPos out{};
            // Zero asks the view to find the plane and report it here. A value already set picks
            // the plane, as the end of this test shows, so the flag must be cleared before each
            // search.
            u16 flag = 0;
            ASSERT_TRUE(m_view->ScreenToPlaneCell(left, out, flag)) << i << "," << k;
            EXPECT_EQ(flag, kHitLeftPlane);
            EXPECT_EQ(out.x, v.x + i);
            EXPECT_EQ(out.z, v.z + k);
            // A point on a plane fixes only two coordinates; the third is taken from the plane
            // position.
            EXPECT_EQ(out.y, m_view->PlanePosition().y);
            const sQNPoint right{R.x + i * p + p / 2, R.y + (i - 2 * k) * p / 2 - p / 2};
            flag = 0;
            ASSERT_TRUE(m_view->ScreenToPlaneCell(right, out, flag));
            EXPECT_EQ(flag, kHitRightPlane);
            EXPECT_EQ(out.y, v.y + i);
            EXPECT_EQ(out.z, v.z + k);
        }
        for (i32 j = 0; j < v.h; j += 3) {
            // The middle of bottom cell (i, j), half a cell below its upper corner: cell (0, 0)
            // gives a point p / 2 under the bottom corner.
            const sQNPoint bottom{B.x + (j - i) * p, B.y + (i + j + 1) * p / 2};
            sBlockPos out{};
            u16 flag = 0;
            ASSERT_TRUE(m_view->ScreenToPlaneCell(bottom, out, flag));
            EXPECT_EQ(flag, kHitBottomPlane);
            EXPECT_EQ(out.x, v.x + i);
            EXPECT_EQ(out.y, v.y + j);
        }
    }
    // Between the corners, above the bottom corner: no plane.
    sBlockPos out{99, 99, 99};
    u16 flag = 0;
    // A miss must leave both the flag and the position as they were, which is why the position
    // starts at the unlikely 99.
    EXPECT_FALSE(m_view->ScreenToPlaneCell({B.x, B.y - 5}, out, flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(out.x, 99);
    // A given plane always writes its cell, even outside the box.
    flag = kHitLeftPlane;
    EXPECT_FALSE(m_view->ScreenToPlaneCell({L.x + 4 * p, L.y}, out, flag));
    EXPECT_EQ(flag, kHitLeftPlane);
    // Four cells to the right of the left corner is column -4, so the result is v.x - 4 although
    // the call returns false.
    EXPECT_EQ(out.x, v.x + ((-4 * p) >> s));
}

// The construct-mode layout, recomputed.
struct sLayout {
    sQNPoint left, right, bottom;
    // Cells along each side of the square view box, and its number of levels.
    i32 n, d;
};
// Works out the layout on its own, so that the view is compared with a second calculation. Ww and
// Hw are the window size, m the margin, N the model's side and boundsD its height. The three loops
// must run in this order, since each starts from the corners the last one left.
sLayout ExpectedLayout(i32 Ww, i32 Hw, i32 m, i32 zoom, i32 N, i32 boundsD) {
    const i32 x = Ww / 2, y = Hw / 2, s = zoom;
    sLayout out{{x - 8 * (m + 4), y - 4 * (m + 4)},
                {x + 8 * (m + 4), y - 4 * (m + 4)},
                {x, y + 8 * m},
                0,
                0};
    // The first estimate shifts by at most 2 even at higher zooms. It decides whether the loops
    // below widen or narrow; once either has run, w and h are in cells of the real zoom.
    const i32 s0 = std::min(zoom, 2);
    i32 w = (x - out.left.x) >> s0, h = (out.right.x - x) >> s0;
    // Moves the side corners apart in 2 pixel steps until the bottom plane reaches 9 pixels above
    // the window's lower edge.
    while ((h << s) + out.bottom.y < Hw - 9) {
        out.left.x -= 2, out.right.x += 2;
        w = (x - out.left.x) >> s, h = (out.right.x - x) >> s;
    }
    // Takes back whatever runs past that edge. For lot 4 at 1024 x 768 (zoom 2, bottom corner at y
    // 608) h falls from 64 to 37, since 608 + 37 * 4 = 756 is the first value not above 759. The
    // test on h ends the loop when no cell fits.
    while ((h << s) + out.bottom.y > Hw - 9 && h > 0) {
        out.left.x += 2, out.right.x -= 2;
        w = (x - out.left.x) >> s, h = (out.right.x - x) >> s;
    }
    // Spreads the corners over the spare width. w and h are deliberately not worked out again, so
    // the cell count stays. In the lot 4 example the left corner goes from 268 to 158.
    while (out.left.x - (w << s) > 11 && (h << s) + out.right.x < Ww - 9) {
        out.left.x -= 2, out.right.x += 2;
    }
    // Never more cells than the model has and never fewer than one: 37 fitting cells become 32 for
    // lot 4.
    out.n = std::max(1, std::min({w, h, N}));
    const i64 d =
        static_cast<i64>(static_cast<u32>(std::min(out.left.y, out.right.y) - 12) >> s) - 1;
    out.d = static_cast<i32>(std::clamp<i64>(d, 1, boundsD));
    return out;
}

TEST_P(ConstructionViewTest, TheConstructLayoutFitsTheFrameToTheWindow) {
    const u32 screens[2][2] = {{800, 600}, {1024, 768}};
    for (const auto& screen : screens) {
        SetEditorDisplayMode({screen[0], screen[1], 16});
        const i32 Ww = static_cast<i32>(screen[0]) - 187, Hw = static_cast<i32>(screen[1]);
        for (u32 lot = 1; lot <= 4; ++lot) {
            SCOPED_TRACE(testing::Message() << screen[0] << " lot " << lot);
            Show(lot, Ww, Hw);
            m_view->SetMode(0);
            // SetMode keeps the centre that SetBuilding's zoom gave.
            m_view->SetCentre(Ww / 2, Hw / 2);
            // Throws away the posts of the setup, so that the log read further down begins with
            // those of UpdateLayout.
            Deliver();
            m_view->UpdateLayout();
            const i32 zoom = static_cast<i32>(m_view->GetZoomLevel());
            const i32 m = zoom == 1 ? 20 : (screen[0] == 1024 ? 28 : 20);
            const sLayout e = ExpectedLayout(Ww, Hw, m, zoom, static_cast<i32>(8 * lot), 64);
            EXPECT_EQ(m_view->GetLeftCorner().x, e.left.x);
            EXPECT_EQ(m_view->GetRightCorner().x, e.right.x);
            EXPECT_EQ(m_view->ViewBox().w, e.n);
            EXPECT_EQ(m_view->ViewBox().h, e.n);
            EXPECT_EQ(m_view->ViewBox().d, e.d);
            const i32 p = 1 << zoom;
            // Pane 2 covers the left plane with its borders. For lot 4 at 1024 x 768 (p 4, n 32, d
            // 60) W0 is 128 + 12 + 8 = 148 and H0 is 64 + 240 + 14 + 4 = 322, so the pane runs
            // from x 10 to 166.
            const i32 W0 = p * e.n + 12 + 2 * p, H0 = p / 2 * e.n + p * e.d + 14 + p;
            const sQNRect pane2{e.left.x - W0, e.left.y - H0, e.left.x + 2 * p, e.left.y + W0 / 2};
            const sQNRect got2 = m_view->PaneRects()[2];
            EXPECT_EQ(got2.left, pane2.left);
            EXPECT_EQ(got2.top, pane2.top);
            EXPECT_EQ(got2.right, pane2.right);
            EXPECT_EQ(got2.bottom, pane2.bottom);
            const i32 W2 = 2 * p * e.n + 12, H2 = p * e.n + 14 + p;
            const sQNRect got4 = m_view->PaneRects()[4];
            EXPECT_EQ(got4.left, e.bottom.x - W2 / 2);
            EXPECT_EQ(got4.top, e.bottom.y - p);
            EXPECT_EQ(got4.bottom, e.bottom.y + H2);
            // The posts carry the view's own fields, read at delivery.
            Deliver();
            ASSERT_GE(m_target.log.size(), 2u);
            // The order of the posts is part of the check: the rectangle message comes first and
            // the zoom message second.
            EXPECT_EQ(m_target.log[0].id, kViewMsgViewRectChanged);
            EXPECT_EQ(m_target.log[0].centre.x, Ww / 2);
            EXPECT_EQ(m_target.log[0].pane0.right, Ww);
            EXPECT_EQ(m_target.log[1].id, kViewMsgZoomChanged);
            EXPECT_EQ(m_target.log[1].number, zoom);
        }
    }
}

TEST_P(ConstructionViewTest, AScrollLeavingTheModelIsRefusedWholeAndPaintModeMovesTheCentre) {
    Show(4);
    m_view->SetMode(0);
    // Zoomed in, the box is smaller than the model and sits at its far corner.
    ASSERT_TRUE(m_view->StepZoom(+1));
    const sBlockBox box = m_view->ViewBox();
    ASSERT_LT(box.w, 32);
    ASSERT_EQ(box.x, 32 - box.w);
    ASSERT_EQ(box.y, 32 - box.h);
    // +1 in x leaves the model, so -1 in y does not move either.
    const i32 out[3] = {1, -1, 0};
    // A scroll is all or nothing across the axes, so a caller can't rely on the permitted part
    // being carried out.
    EXPECT_FALSE(m_view->Scroll(out));
    EXPECT_EQ(m_view->ViewBox().x, box.x);
    EXPECT_EQ(m_view->ViewBox().y, box.y);
    const i32 on[3] = {-1, -1, 0};
    EXPECT_TRUE(m_view->Scroll(on));
    EXPECT_EQ(m_view->ViewBox().x, box.x - 1);
    EXPECT_EQ(m_view->ViewBox().y, box.y - 1);
    const i32 past[3] = {0, 0, 40};
    EXPECT_FALSE(m_view->Scroll(past));

    m_view->SetMode(1);
    const sQNPoint c = m_view->GetCentre();
    const i32 s = m_view->GetZoomShift();
    const i32 step[3] = {2, -1, 3};
    EXPECT_TRUE(m_view->Scroll(step));
    // In paint mode the picture moves, not the box. The step (2, -1, 3) shifts the centre right by
    // 24 << s, and up by 56 << (s - 1).
    EXPECT_EQ(m_view->GetCentre().x, c.x - ((8 * -1 - 8 * 2) << s));
    EXPECT_EQ(m_view->GetCentre().y, c.y - ((16 * 3 + 8 * 2 + 8 * -1) << (s - 1)));
}

TEST_P(ConstructionViewTest, RotatingTurnsTheModelAndPlanePositionsStayInside) {
    Show(4);
    m_view->SetMode(0);
    ASSERT_TRUE(m_view->StepZoom(+1));
    Deliver();
    // With true the number is added to the present rotation, so the -1 below undoes it. With false
    // it is the rotation to set, as in the later calls.
    m_view->RotateView(1, true);
    EXPECT_EQ(m_building->GetRotation(), 1);
    Deliver();
    bool changed = false;
    for (const sSeen& seen : m_target.log) {
        changed = changed || seen.id == kViewMsgModelChanged;
    }
    EXPECT_TRUE(changed);
    m_view->RotateView(-1, true);
    EXPECT_EQ(m_building->GetRotation(), 0);
    EXPECT_TRUE(BlockBoxContains(m_view->PlanePosition(), m_view->ViewBox()));

    // With the box over the whole model nothing is clamped: one quarter turn moves the plane
    // position by the formula, and the way back restores it and the box.
    ASSERT_TRUE(m_view->StepZoom(-1));
    const sBlockBox whole = m_view->ViewBox();
    ASSERT_EQ(whole.w, 32);
    m_view->SetPlanePosition({5, 9, 3});
    m_view->RotateView(1, false);
    // A quarter turn takes (x, y) to (w - 1 - y, x), so (5, 9) in a box 32 wide becomes (22, 5).
    // The height is left alone.
    EXPECT_EQ(m_view->PlanePosition().x, whole.w - 1 - 9);
    EXPECT_EQ(m_view->PlanePosition().y, 5);
    m_view->RotateView(0, false);
    EXPECT_EQ(m_view->PlanePosition().x, 5);
    EXPECT_EQ(m_view->PlanePosition().y, 9);
    EXPECT_EQ(m_view->PlanePosition().z, 3);
    EXPECT_EQ(m_view->ViewBox().x, whole.x);
    EXPECT_EQ(m_view->ViewBox().y, whole.y);
    EXPECT_EQ(m_view->ViewBox().w, whole.w);
    // A zoomed box at the far corner turns back to the far corner.
    ASSERT_TRUE(m_view->StepZoom(+1));
    const sBlockBox zoomed = m_view->ViewBox();
    m_view->RotateView(0, false);
    m_view->RotateView(1, false);
    EXPECT_EQ(m_view->ViewBox().x, zoomed.x);
    EXPECT_EQ(m_view->ViewBox().y, zoomed.y);
    const sBlockPos p = m_view->PlanePosition();
    // Outside the model nothing moves.
    m_view->SetPlanePosition({40, 0, 0});
    EXPECT_EQ(m_view->PlanePosition().x, p.x);
    m_view->SetPlanePosition({0, -1, 0});
    EXPECT_EQ(m_view->PlanePosition().y, p.y);
}

TEST_P(ConstructionViewTest, SelectToolFollowsTheToolTable) {
    Show(2);
    struct sRow {
        i32 mode;
        i32 tool;
        bool right;
        i32 selected;
        u32 highlight; // 0: the selected-block colour
    };
    // Tool 20 is not kept: it falls back to 5, 8 or 10 for modes 0, 1 and 2. The other rows keep
    // their tool, and some of them switch the highlight to a fixed colour.
    const sRow rows[] = {
        {0, 20, false, 5, 0},         {1, 20, false, 8, 0}, {2, 20, false, 10, 0},
        {0, 5, true, 5, 0xFFF7574D},  {0, 6, false, 6, 0},  {1, 9, true, 9, 0},
        {1, 3, false, 3, 0xFFF7574D}, {0, 4, true, 4, 0},   {0, 7, true, 7, 0xFFF7574D},
    };
    const u32 selected = GetEditorColor(kColorConstructSelectedBlock);
    for (const sRow& row : rows) {
        // Each row gets its own view, because a remembered tool from an earlier row would affect
        // the result.
        cConstructionView* view = new cConstructionView(nullptr);
        view->AddRef();
        view->SetMode(row.mode);
        // Set before SelectTool, which is the call whose outcome is being checked for this button
        // state.
        view->RightDown() = row.right;
        view->SelectTool(row.tool);
        EXPECT_EQ(view->GetSelectedTool(), row.selected) << row.mode << "/" << row.tool;
        EXPECT_EQ(view->GetActiveTool(), row.selected);
        EXPECT_EQ(view->GetHighlightColour(), row.highlight ? row.highlight : selected);
        // Its posts point into it: they are delivered while it lives.
        Deliver();
        view->Release();
    }
    // The last tool is remembered per mode.
    m_view->SetMode(0);
    m_view->SelectTool(7);
    m_view->SetMode(1);
    m_view->SelectTool(9);
    m_view->SetMode(0);
    EXPECT_EQ(m_view->GetSelectedTool(), 7);
    m_view->SetMode(1);
    EXPECT_EQ(m_view->GetSelectedTool(), 9);
    m_view->SetMode(3);
    // Mode 3 shows tool 0 but must not overwrite what modes 0 and 1 remember, as the next two
    // checks confirm.
    EXPECT_EQ(m_view->GetSelectedTool(), 0);
    EXPECT_EQ(m_view->GetLastTools()[0], 7);
    EXPECT_EQ(m_view->GetLastTools()[1], 9);

    // Undo runs on the model, posts, and keeps the tool.
    m_view->SetMode(0);
    sBlockCell cell = Cube(1);
    // The change has to sit inside a closed undo group; otherwise there would be no finished step
    // for the tool below to take back.
    ASSERT_TRUE(m_building->BeginUndoRecord());
    ASSERT_TRUE(m_building->SetCell({3, 3, 1}, cell));
    m_building->CloseUndoGroup();
    ASSERT_NE(m_building->FindCell({3, 3, 1}), 0u);
    Deliver();
    // Tool 1 is an action rather than a selection: it undoes the last group at once and 7 stays
    // selected.
    m_view->SelectTool(1);
    EXPECT_EQ(m_building->FindCell({3, 3, 1}), 0u);
    EXPECT_EQ(m_view->GetSelectedTool(), 7);
    Deliver();
    ASSERT_FALSE(m_target.log.empty());
    EXPECT_EQ(m_target.log[0].id, kViewMsgModelChanged);
}

TEST_P(ConstructionViewTest, ConstructModeGetsItsCentreBackAfterPaintMode) {
    Show(2);
    m_view->SetMode(0);
    // Scrolling in paint mode moves the centre, so the view must keep this value aside and put it
    // back on return to mode 0.
    const sQNPoint construct = m_view->GetCentre();
    m_view->SetMode(1);
    const i32 step[3] = {3, 0, 0};
    m_view->Scroll(step);
    EXPECT_NE(m_view->GetCentre().x, construct.x);
    Deliver();
    m_view->SetMode(0);
    EXPECT_EQ(m_view->GetCentre().x, construct.x);
    EXPECT_EQ(m_view->GetCentre().y, construct.y);
    EXPECT_FALSE(m_view->GetRenderer()->IsFiltering());
    m_view->SetMode(3);
    EXPECT_TRUE(m_view->GetRenderer()->IsFiltering());
}

TEST_P(ConstructionViewTest, SetBuildingKeepsOrRemakesSlicesAndRegistersAndReleases) {
    m_view->SetRect(0, 0, 837, 768);
    EXPECT_FALSE(m_view->SetBuilding(nullptr));
    // a and b have the same size, while c differs in height only, which covers both a swap between
    // equal models and one that changes the dimensions.
    BuildingRef a = Lot(2), b = Lot(2), c = Lot(2, 28);
    ASSERT_TRUE(m_view->SetBuilding(a.get()));
    const u32 first = m_view->GetID();
    u8* const* slice = m_view->LeftSlice();
    ASSERT_NE(slice, nullptr);
    ASSERT_TRUE(m_view->SetBuilding(b.get()));
    // The view's ID goes up by one with each accepted building.
    EXPECT_EQ(m_view->GetID(), first + 1);
    EXPECT_EQ(m_view->LeftSlice()[0], slice[0]);
    ASSERT_TRUE(m_view->SetBuilding(c.get()));
    EXPECT_EQ(m_view->GetID(), first + 2);
    EXPECT_FALSE(m_view->SetBuilding(nullptr));
    // A refused call, whether for null or for a model that is too wide, leaves the previous
    // building in place.
    EXPECT_EQ(m_view->GetBuilding(), c.get());
    // A model wider than the view's 32 x 32 columns is refused.
    BuildingRef wide = MakeBuilding(40, 64);
    EXPECT_FALSE(m_view->SetBuilding(wide.get()));
    EXPECT_EQ(m_view->GetBuilding(), c.get());
    // One reference per registration, all seventeen let go at Shutdown.
    m_view->AddRef();
    // Release returns the remaining count, so an AddRef and Release pair reads it without changing
    // it: 17 registrations plus the fixture's own reference.
    EXPECT_EQ(m_view->Release(), 18u);
    m_view->Shutdown();
    m_view->AddRef();
    EXPECT_EQ(m_view->Release(), 1u);
    EXPECT_EQ(m_view->GetBuilding(), nullptr);
    Deliver();
    // The first pump delivers what was still queued; the second shows that nothing is posted after
    // Shutdown.
    Deliver();
    EXPECT_TRUE(m_target.log.empty());
}

TEST_P(ConstructionViewTest, ManySwapsWithTheViewHoldingTheLastReference) {
    m_view->SetRect(0, 0, 400, 300);
    // Side and height. Neighbouring entries differ in both, so each swap also changes the model's
    // dimensions.
    const u32 sizes[3][2] = {{8, 64}, {16, 28}, {32, 144}};
    for (u32 i = 0; i < 200; ++i) {
        cBuilding* b = new cBuilding(sizes[i % 3][0], sizes[i % 3][1]);
        b->AddRef();
        b->FillGroundLayer();
        ASSERT_TRUE(m_view->SetBuilding(b));
        // From here the view holds the only reference, and the next SetBuilding or the final
        // Shutdown frees the model. b must not be used after that.
        b->Release();
        m_view->InvalidatePane(0);
        g_now += 20;
        m_view->Update();
    }
    m_view->Shutdown();
}

TEST_P(ConstructionViewTest, ARefusedBufferKeepsTheModelWithTheBoxInsideIt) {
    Show(4);
    m_view->SetMode(0);
    // Valid in the 32 x 32 model but outside the 8 x 8 one that follows, so the position must be
    // pulled in.
    m_view->SetPlanePosition({30, 30, 5});
    m_view->SetRect(0, 0, 0, 0);
    BuildingRef small = Lot(1);
    // With an empty rectangle the call returns false yet the model has been taken over. False
    // therefore doesn't always mean that the old building remains, unlike a null or too wide one.
    EXPECT_FALSE(m_view->SetBuilding(small.get()));
    EXPECT_EQ(m_view->GetBuilding(), small.get());
    const sBlockBox& v = m_view->ViewBox();
    EXPECT_LE(v.x + v.w, 8);
    EXPECT_LE(v.y + v.h, 8);
    EXPECT_LT(m_view->PlanePosition().x, 8);
    EXPECT_LT(m_view->PlanePosition().y, 8);
    // The frame draws nothing into the unbound buffer.
    m_view->InvalidatePane(0);
    m_view->Update();
}

TEST_P(ConstructionViewTest, ALowViewAndNoBuildingGiveSaneSizes) {
    // No zoom yet: the layout's halving is an arithmetic shift.
    m_view->SetRect(0, 0, 300, 200);
    Show(2, 300, 200);
    m_view->SetMode(0);
    // Even in a small window at least one cell and one level remain, matching the lower bounds in
    // ExpectedLayout.
    EXPECT_GE(m_view->ViewBox().w, 1);
    EXPECT_GE(m_view->ViewBox().d, 1);
}

TEST_P(ConstructionViewTest, PaneRectanglesMarkUniteClipAndAge) {
    m_view->SetRect(0, 0, 400, 300);
    m_view->ResetPanes();
    sQNRect* panes = m_view->PaneRects();
    panes[1] = {10, 10, 50, 50};
    m_view->InvalidatePane(1);
    // Pane marks are a bit mask, so pane 1 is the value 2.
    EXPECT_EQ(m_view->GetRedrawPanes()[0], 2u);
    panes[1] = {40, 5, 80, 20};
    m_view->InvalidatePane(1);
    // Indexed by pane, then by age with 0 the newest. Marking a pane again in the same frame
    // unites the rectangles: (10, 10, 50, 50) and (40, 5, 80, 20) give (10, 5, 80, 50).
    const sQNRect u = m_view->RedrawHistory()[1][0];
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 80);
    EXPECT_EQ(u.bottom, 50);
    EXPECT_EQ(m_view->GetUpdateRect().right, 80);
    // Empty slots: left -1.
    EXPECT_EQ(m_view->RedrawHistory()[2][0].left, -1);
    // Clipped to the window.
    const sQNRect outside{350, 250, 500, 400};
    m_view->InvalidateRect(&outside);
    EXPECT_EQ(m_view->GetUpdateRect().right, 400);
    EXPECT_EQ(m_view->GetUpdateRect().bottom, 300);
    // Validating clears only when both corners lie inside the window.
    const sQNRect touching{0, 0, 400, 300};
    m_view->ValidateRect(&touching);
    // The corner (400, 300) is just past the last pixel, so it doesn't count as inside and the
    // update rectangle stays.
    EXPECT_NE(m_view->GetUpdateRect().right, 0);
    const sQNRect inner{1, 1, 399, 299};
    m_view->ValidateRect(&inner);
    // A right edge of 0 stands for an empty update rectangle.
    EXPECT_EQ(m_view->GetUpdateRect().right, 0);
    // Ageing moves the marks and the slots; the present rectangle joins the ages.
    panes[1] = {10, 10, 50, 50};
    m_view->InvalidatePaneSurface(1);
    // Ageing comes before clearing, so the present marks reach slot 1 before slot 0 is emptied for
    // the new frame.
    m_view->AgePaneHistory();
    m_view->ClearPaneMarks();
    panes[1] = {60, 60, 70, 70};
    m_view->InvalidatePaneSurface(1);
    EXPECT_EQ(m_view->GetPresentPanes()[1], 2u);
    sQNRect r;
    m_view->GetPanePresentRect(1, &r);
    // The union of the older rectangle, from 10 to 50, and the new one, from 60 to 70: an area
    // drawn in the previous frame is presented again.
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.right, 70);
    m_view->GetPanePresentRect(3, &r);
    EXPECT_EQ(r.right, 0);
}

TEST_P(ConstructionViewTest, TheClockDrivesSpinAndTheHeldTool) {
    Show(2, 400, 300);
    m_view->SetMode(3);
    g_now = 100000;
    // Gives the view a last frame time to measure the next differences from.
    m_view->Update();
    // After a long pause, and after the clock stepped back, a frame counts 1000 ms.
    m_view->SpinAngle() = 1;
    g_now += 2000;
    m_view->Update();
    // The angle moves on by the frame time divided by 7 in whole numbers: 1000 / 7 = 142, so 1
    // becomes 143.
    EXPECT_EQ(m_view->SpinAngle(), 1 + 1000 / 7);
    m_view->SpinAngle() = 1;
    g_now -= 50;
    m_view->Update();
    EXPECT_EQ(m_view->SpinAngle(), 1 + 1000 / 7);
    m_view->SpinAngle() = -3;
    g_now += 70;
    m_view->Update();
    // The sign of the angle gives the direction: -3 goes down by 70 / 7 = 10.
    EXPECT_EQ(m_view->SpinAngle(), -13);
    g_now += 6;
    m_view->Update();
    // 6 / 7 is 0 in whole numbers, so a very short frame doesn't turn the model.
    EXPECT_EQ(m_view->SpinAngle(), -13);
    // Zero stops the spin, so it doesn't interfere with the held tool below.
    m_view->SpinAngle() = 0;

    // Held: the tool again once 135 ms have added up, a scroll once per 135 ms.
    m_view->SetMode(1);
    SetViewClock(&TestClock);
    m_view->Update();
    m_view->LeftDown() = true;
    const u32 before = m_view->GetApplyToolCalls();
    for (u32 i = 0; i < 4; ++i) {
        // Four frames of 40 ms add up to 160 ms, which passes the 135 ms limit once but not twice.
        g_now += 40;
        m_view->Update();
    }
    EXPECT_EQ(m_view->GetApplyToolCalls(), before + 1);
    m_view->AutoScrollStep()[0] = 1;
    const sQNPoint c = m_view->GetCentre();
    for (u32 i = 0; i < 7; ++i) {
        g_now += 40;
        m_view->Update();
    }
    // 40 + 7 x 40 ms: 160 then 160 again pass 135.
    const i32 s = m_view->GetZoomShift();
    // One scroll by 1 in x moves the centre right by 8 << s in paint mode, and two are expected
    // here.
    EXPECT_EQ(m_view->GetCentre().x, c.x - 2 * ((-8) << s));
    m_view->LeftDown() = false;
    g_now += 40;
    m_view->Update();
    // The scroll step lasts only while the button is held; the first frame after release clears
    // it.
    EXPECT_EQ(m_view->AutoScrollStep()[0], 0);
}

// Runs the whole suite once for each layout from BothLayouts; the value reaches StartDisplay
// through GetParam.
INSTANTIATE_TEST_SUITE_P(Layouts, ConstructionViewTest, voxtest::BothLayouts(),
                         voxtest::LayoutName);

} // namespace
} // namespace modeltest
