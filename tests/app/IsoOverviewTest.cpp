// The iso overview with the real block renderer: how it fits buildings of each lot, what
// it draws over them, what each dirty level costs, and that it leaves the view's slice
// caches as it found them.
#include "PanelTestSupport.h"

#include "editor/app/ConstructionView.h"
#include "editor/app/IsoOverview.h"
#include "editor/app/ToolBar.h"
#include "editor/app/ViewNavBar.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"

#include <vector>

namespace voxtest {
namespace {

// Builds small buildings cell by cell, hands them to an overview under the fixture's root window,
// and judges the result by its geometry, counted pixels, render counters and slice contents. Draw
// does the work, and the dirty level set before it decides how much, so the tests change state,
// mark a level, draw, then compare with a snapshot taken earlier. The last test takes its overview
// from a tool bar instead and drives it through posted messages, which take effect only when the
// server is pumped. Buildings are reference counted, and the smart pointer's deleter gives the
// reference back.
struct sBuildingRelease {
    void operator()(cBuilding* building) const { building->Release(); }
};
using BuildingRef = std::unique_ptr<cBuilding, sBuildingRelease>;

// The side is 8 cells per lot, so lot 3 gives 24. The reference taken here is the one the deleter
// releases.
BuildingRef MakeBuilding(u32 lot, u32 H = 64) {
    auto* building = new cBuilding(8 * lot, H);
    building->AddRef();
    return BuildingRef(building);
}

// A failed assertion here leaves only this helper: the test is marked as failed but its body
// carries on.
void Put(cBuilding* building, i32 x, i32 y, i32 z) {
    sBlockCell cell;
    cell.SetZ(static_cast<u32>(z));
    ASSERT_TRUE(building->SetCell({x, y, z}, cell));
}

// The slice caches as the building holds them.
std::vector<u32> Slices(const cBuilding& b) {
    // Values are copied in a fixed order, so two snapshots of one building compare element by
    // element. The length is 2 * N * (H + N), which is 1152 for lot 1 at the default height of 64.
    std::vector<u32> out;
    const u32 N = b.GetN();
    const u32 H = b.GetHeightLimit();
    for (u32 i = 0; i < N; ++i) {
        for (u32 z = 0; z < H; ++z) {
            out.push_back(b.GetXSlice()[i][z]);
            out.push_back(b.GetYSlice()[i][z]);
        }
        for (u32 j = 0; j < N; ++j) {
            out.push_back(b.GetPlaneCells()[i][j]);
            out.push_back(b.GetLayerGrid()[i][j]);
        }
    }
    return out;
}

class IsoOverviewTest : public PanelTest {
protected:
    // An overview given the building before it is initialised, as the navigation bar does
    // when a building is already current.
    cIsoOverview* Make(cBuilding* building) {
        auto* overview = new cIsoOverview();
        Keep(overview);
        overview->SetRect(0, 0, 171, 171);
        if (building) {
            overview->SetBuilding(building);
        }
        // EXPECT is needed because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(Root().AddChild(overview));
        return overview;
    }
    // The colour must already be in the buffer's own pixel format, as RGBToPixel returns it. The
    // pixels are read between Lock and Unlock, which take the same flag.
    u32 Count(cQNBuffer* buffer, u32 colour) {
        u32 n = 0;
        EXPECT_TRUE(buffer->Lock(0x80));
        for (u32 y = 0; y < buffer->GetHeight(); ++y) {
            for (u32 x = 0; x < buffer->GetWidth(); ++x) {
                n += buffer->GetPixel(x, y) == colour;
            }
        }
        buffer->Unlock(0x80);
        return n;
    }
};

TEST_F(IsoOverviewTest, FitsEachBuildingOnTheBottomWithoutEnlargingIt) {
    struct sCase {
        const char* what;
        u32 lot;
        i32 height; // column height, 0 for none
        bool shrunk;
    };
    const sCase cases[] = {
        {"small lot 1", 1, 1, false},
        {"small lot 3", 3, 1, false},
        {"lot 1 up to z 200", 1, 200, true},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The limit of 256 leaves room for the column of 200 cells in the last case.
        BuildingRef building = MakeBuilding(c.lot, 256);
        for (i32 z = 0; z < c.height; ++z) {
            Put(building.get(), 0, 0, z);
        }
        cIsoOverview* overview = Make(building.get());
        // The origin is the same for all three cases and is already set before the first Draw.
        EXPECT_EQ(overview->GetOrigin().x, 84);
        EXPECT_EQ(overview->GetOrigin().y, 599);
        ASSERT_NE(overview->GetRenderer(), nullptr);
        EXPECT_EQ(overview->GetRenderer()->GetOrigin().y, 599);
        overview->Draw();
        const sQNRect& to = overview->GetDestination();
        // Lot 3 ends 16 pixels below the window's bottom edge, at 187 instead of 171.
        const i32 floor = 171 + (c.lot == 3 ? 16 : 0);
        EXPECT_EQ(to.bottom, floor);
        EXPECT_GE(overview->GetRenderedRect().top, 0);
        if (c.shrunk) {
            EXPECT_LT(overview->GetFitScale(), 1.0f);
        } else {
            EXPECT_FLOAT_EQ(overview->GetFitScale(), 1.0f);
            // Half of 171 rounds down to 85, and one pixel of rounding is allowed either way.
            EXPECT_NEAR((to.left + to.right) / 2, 85, 1);
        }
        // Drawing lowers the dirty level to the show step and not to a clean state.
        EXPECT_EQ(overview->GetDirty(), kOverviewShow);
    }
    BuildingRef empty = MakeBuilding(1);
    cIsoOverview* overview = Make(empty.get());
    overview->Draw();
    // With no cells to measure, the rectangle is 684 - 85 = 599 high, and fitting that into 171
    // pixels gives a scale of about 0.285.
    EXPECT_EQ(overview->GetRenderedRect(), (sQNRect{0, 85, 171, 684}));
    EXPECT_FLOAT_EQ(overview->GetFitScale(), 171.0f / 599.0f);
}

TEST_F(IsoOverviewTest, DrawsTheViewInYellowAndOnlyTheOverlayForLevelTwo) {
    BuildingRef building = MakeBuilding(1);
    Put(building.get(), 3, 3, 0);
    cIsoOverview* overview = Make(building.get());
    overview->Draw();
    cQNBuffer* composite = overview->GetComposite();
    const u32 line = composite->RGBToPixel(191, 191, 0);
    const u32 shadow = composite->RGBToPixel(127, 127, 0);
    EXPECT_GT(Count(composite, line), 40u);
    EXPECT_GT(Count(composite, shadow), 40u);

    // A view box larger than the bounds is cut to them: the same outline. Level 2 does
    // not render, even though the model changed meanwhile.
    const u32 drawn = Count(composite, line);
    Put(building.get(), 5, 5, 0);
    // The box spans -4 to 36 in x, well past the 8 cells of the lot.
    overview->SetViewBox({-4, -4, 0, 40, 40, 100});
    overview->MarkDirty(kOverviewOverlay);
    u32 before[5], after[5];
    // The counters are read before Draw, so equal values afterwards show that the renderer did no
    // work.
    overview->GetRenderer()->GetStats(&before[0], &before[1], &before[2], &before[3], &before[4]);
    overview->Draw();
    overview->GetRenderer()->GetStats(&after[0], &after[1], &after[2], &after[3], &after[4]);
    EXPECT_EQ(Count(composite, line), drawn);
    // Wrapping the arrays in vectors compares their contents; bare arrays would compare as
    // addresses.
    EXPECT_EQ(std::vector<u32>(before, before + 5), std::vector<u32>(after, after + 5));

    // Modes 1 to 3: no marker before the first layout, then one inside the margins.
    overview->SetMode(1);
    overview->MarkDirty(kOverviewOverlay);
    overview->Draw();
    EXPECT_EQ(Count(composite, line), 0u);
    overview->SetViewRect({0, 0, 613, 566}, {300, 200});
    overview->MarkDirty(kOverviewOverlay);
    overview->Draw();
    EXPECT_GT(Count(composite, line), 0u);
    const sQNRect& m = overview->GetMarker();
    for (i32 edge : {m.left, m.top, m.right, m.bottom}) {
        // The margin is 3 pixels on a side of 171, hence 3 to 168.
        EXPECT_GE(edge, 3);
        EXPECT_LE(edge, 168);
    }
    // Level 1 renders again.
    overview->MarkDirty(kOverviewRender);
    overview->Draw();
    overview->GetRenderer()->GetStats(&after[0], &after[1], &after[2], &after[3], &after[4]);
    // The older snapshot still serves because the overlay draw left the counters unchanged. One
    // differing counter is enough to pass.
    EXPECT_NE(std::vector<u32>(before, before + 5), std::vector<u32>(after, after + 5));
}

TEST_F(IsoOverviewTest, LeavesTheSliceCachesAsTheViewSetThem) {
    BuildingRef building = MakeBuilding(1);
    for (i32 x = 0; x < 8; ++x) {
        Put(building.get(), x, 2, 0);
        Put(building.get(), x, 2, 1);
    }
    const sBlockBox viewBox{-2, -2, 0, 12, 12, 80};
    const sBlockPos plane{1, 1, 1};
    building->UpdateSlices(viewBox, plane);
    // The snapshot must follow UpdateSlices, which fills the caches for this box and plane. The
    // overview gets the same two values below, so a recalculation with them would reproduce it.
    const std::vector<u32> expected = Slices(*building);
    cIsoOverview* overview = Make(building.get());
    overview->SetViewBox(viewBox);
    overview->SetPlanePosition(plane);
    overview->Draw();
    EXPECT_EQ(Slices(*building), expected);
}

TEST_F(IsoOverviewTest, MouseTakesAndReleasesTheCapture) {
    BuildingRef building = MakeBuilding(1);
    cIsoOverview* overview = Make(building.get());
    // The handler returns false even though it takes the capture, so the capture and the flags are
    // what show that the press was handled.
    EXPECT_FALSE(overview->OnLButtonDown(10, 10, kQNButtonLeft));
    EXPECT_TRUE(overview->HasCapture());
    EXPECT_EQ(overview->GetMouseFlags(), 1u);
    EXPECT_FALSE(overview->OnLButtonUp(10, 10, 0));
    EXPECT_FALSE(overview->HasCapture());
    EXPECT_EQ(overview->GetMouseFlags(), 0u);
}

TEST_F(IsoOverviewTest, TheNavigationBarReadsOnlyTheViewsOwnFields) {
    auto* bar = new cToolBar();
    bar->AddRef();
    cQNWin* window = nullptr;
    ASSERT_TRUE(bar->CreateWindow(&window));
    window->SetRect(0, 0, 224, 566);
    ASSERT_TRUE(Root().AddChild(window));
    cViewNavBar* nav = bar->GetNavBar();
    ASSERT_NE(nav, nullptr);
    cIsoOverview* overview = nav->GetOverview();
    ASSERT_NE(overview, nullptr);
    auto* view = new cConstructionView();
    view->AddRef();
    nav->SetView(view);

    // Read at delivery: a change between post and pump arrives.
    view->ViewBox() = {1, 1, 0, 2, 2, 2};
    // The message carries the address of the box and not its contents, which is why the later
    // values 2 and 4 are the ones that arrive.
    const sQNMessage box{0x63CC69AE, reinterpret_cast<QNWord>(&view->ViewBox()), 0, 0};
    Server().Post(&box);
    view->ViewBox() = {2, 3, 0, 4, 4, 4};
    Server().Pump(0);
    EXPECT_EQ(overview->GetViewBox().x, 2);
    EXPECT_EQ(overview->GetViewBox().w, 4);
    // Any other address is dropped.
    sBlockBox foreign{5, 5, 5, 1, 1, 1};
    const sQNMessage bad{0x63CC69AE, reinterpret_cast<QNWord>(&foreign), 0, 0};
    Server().Post(&bad);
    sBlockPos elsewhere{7, 7, 7};
    const sQNMessage badPlane{0x63CC69AD, reinterpret_cast<QNWord>(&elsewhere), 0, 0};
    Server().Post(&badPlane);
    // Here the first address is the view's own and only the second is foreign.
    const sQNMessage badRect{0x63CC69AF, reinterpret_cast<QNWord>(&view->GetCentre()),
                             reinterpret_cast<QNWord>(&foreign), 0};
    Server().Post(&badRect);
    Server().Pump(0);
    EXPECT_EQ(overview->GetViewBox().x, 2);
    EXPECT_EQ(overview->GetPlanePosition().x, 0);
    // A wrapped mode selection sets the mode without marking anything.
    overview->Draw();
    const u32 dirty = overview->GetDirty();
    const sQNMessage mode{0x63CC69B1, kQNEventNotify, 0x63CC69A0, 2};
    Server().Post(&mode);
    Server().Pump(0);
    EXPECT_EQ(overview->GetMode(), 2);
    EXPECT_EQ(overview->GetDirty(), dirty);

    // The window leaves the root before its reference is dropped, and the view goes last, after
    // the bar whose navigation part was given it.
    Root().DestroyChild(window);
    window->Release();
    bar->Release();
    view->Release();
}

} // namespace
} // namespace voxtest
