// What the construction view draws, read on a recording renderer: the passes and their
// groups, the cell order with and without a construct plane, the shadows, slices, grids,
// handles, the lot plate and the rotated preview; and the bevel in real pixels.
#include "ModelSupport.h"
#include "RendererSupport.h"

#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorColorSettings.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "tests/support/RecordingRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace modeltest {
namespace {

using voxtest::cRecordingRenderer;
using voxtest::eRenderOp;
using voxtest::sRenderCall;

// The time the view under test reads through TestClock. SetUp puts it at 5000 and nothing here
// moves it on, so within one test no time passes for the view.
u32 g_now = 0;
u32 TestClock() {
    return g_now;
}

// A view that can be given the surface it presents on.
class cTestView : public cConstructionView {
public:
    using cQNWin::LendOwnBuffer;
};

// Folds the four block drawing operations into one question, for tests that care where a block was
// drawn and not in which style. The plane cells of the shadows and the Preview operations are left
// out, so a shadow is not counted as a block. It is a plain function so that Only can take its
// address.
bool IsCell(eRenderOp op) {
    return op == eRenderOp::Cell || op == eRenderOp::CellFlat || op == eRenderOp::CellSolid ||
           op == eRenderOp::CellColored;
}

// Runs the view on a recording renderer, once for each display layout. A test sets state on the
// view, clears the recorded calls, then either runs a whole frame or calls one Draw method
// directly, and compares the calls left in the list.
class ConstructionViewDrawTest : public RendererTest, public ::testing::WithParamInterface<u32> {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        StartDisplay(GetParam());
        // Display mode, zoom limit and clock are global settings, so they are put in place before
        // the view is created and can first read them.
        SetEditorDisplayMode({1024, 768, 16});
        SetEditorMaxZoom(5);
        SetViewClock(&TestClock);
        g_now = 5000;
        m_view = new cTestView();
        // The test holds its own reference from here on; the Release in TearDown gives it back.
        m_view->AddRef();
        m_rec = new cRecordingRenderer();
        // The renderer goes to the view, which owns it from now on. m_rec stays a plain pointer
        // for reading the calls and must not be deleted here.
        m_view->SetRenderer(m_rec);
    }
    void TearDown() override {
        // Messages still queued are delivered while the view exists, before it is shut down and
        // released.
        QNWinMessageServer()->Pump(0);
        m_view->Shutdown();
        m_view->Release();
        // The view was handed a bare pointer to the building, so the building is dropped only
        // after the view has been released.
        m_building.reset();
        SetViewClock(nullptr);
        RendererTest::TearDown();
    }
    // A lot-1 building: the ground layer, a tower of cubes at (2, 3) and a cube at (5, 1).
    void Show(i32 mode, u32 lot = 1) {
        // Show returns void because the ASSERT macros below leave the function with a plain
        // return. Such a failure ends Show alone; the calling test carries on unless it checks for
        // it.
        m_view->SetRect(0, 0, 837, 768);
        // The width grows with the lot: lot 1 gives 8 cells, lot 2 gives 16 and lot 4 gives 32.
        m_building = MakeBuilding(8 * lot, 64);
        m_building->FillGroundLayer();
        // The tower starts at z 1 because the ground layer already holds z 0, so the column at (2,
        // 3) has four cells, z 0 to 3. Tests further down count on that four.
        for (i32 z = 1; z <= 3; ++z) {
            sBlockCell cube = Cube(z);
            ASSERT_TRUE(m_building->SetCell({2, 3, z}, cube));
        }
        sBlockCell cube = Cube(1);
        ASSERT_TRUE(m_building->SetCell({5, 1, 1}, cube));
        ASSERT_TRUE(m_view->SetBuilding(m_building.get()));
        m_view->SetMode(mode);
        // This frame uses up the marks left by SetBuilding and SetMode, so a test starts from a
        // view with nothing waiting to be redrawn.
        Frame();
    }
    // One frame after marking the panes; the calls are those of this frame.
    void Frame(std::initializer_list<u32> panes = {}) {
        for (u32 pane : panes) {
            m_view->InvalidatePane(pane);
        }
        // Cleared after the marking and right before Update, so the list holds what Update itself
        // issued.
        m_rec->calls.clear();
        m_view->Update();
    }
    // Copies the calls whose operation passes the filter and keeps their recorded order, so the
    // result can still be compared as a drawing order.
    std::vector<sRenderCall> Only(bool (*keep)(eRenderOp)) const {
        std::vector<sRenderCall> out;
        for (const sRenderCall& c : m_rec->calls) {
            if (keep(c.op)) {
                out.push_back(c);
            }
        }
        return out;
    }
    bool Has(eRenderOp op) const {
        return std::any_of(m_rec->calls.begin(), m_rec->calls.end(),
                           [op](const sRenderCall& c) { return c.op == op; });
    }
    // Projects through the view itself. Expected positions therefore follow its current zoom and
    // centre, and a test using P checks which cell is drawn and when, not the projection formula.
    sQNPoint P(i32 x, i32 y, i32 z) const {
        sQNPoint p;
        m_view->Project({x, y, z}, p);
        return p;
    }

    // Kept alive by the one reference taken in SetUp.
    cTestView* m_view = nullptr;
    cRecordingRenderer* m_rec = nullptr; // owned by the view
    // Keeps the building alive while the view works with a bare pointer to it.
    BuildingRef m_building;
};

// ---- Passes ---------------------------------------------------------------------------------

TEST_P(ConstructionViewDrawTest, ThePassFollowsModeAndSpinAndGroupsRunForTheirPanes) {
    // One case: the mode, spin angle and marked panes going in, then which groups of calls must
    // show up in the frame.
    struct sRow {
        i32 mode;
        i32 spin;
        std::vector<u32> panes;
        bool scene, left, right, bottom, model, textured, preview;
    };
    // In mode 0 panes 2, 3 and 4 bring the left, right and bottom groups, pane 1 the model, and
    // pane 0 all four. In modes 1 and 3 pane 1 brings textured cells instead, and a spin other
    // than 0 replaces the groups by the preview in both modes tried.
    const sRow rows[] = {
        {0, 0, {}, false, false, false, false, false, false, false},
        {0, 0, {2}, true, true, false, false, false, false, false},
        {0, 0, {3}, true, false, true, false, false, false, false},
        {0, 0, {4}, true, false, false, true, false, false, false},
        {0, 0, {1}, true, false, false, false, true, false, false},
        {0, 0, {0}, true, true, true, true, true, false, false},
        // A handle pick opens a scene and draws nothing.
        {0, 0, {6}, true, false, false, false, false, false, false},
        {0, 0, {8}, true, false, false, false, false, false, false},
        {1, 0, {1}, true, false, false, false, false, true, false},
        {1, 0, {2}, true, false, false, false, false, false, false},
        {3, 0, {1}, true, false, false, false, false, true, false},
        // Spinning marks the model pane itself.
        {3, 5, {}, true, false, false, false, false, false, true},
        {0, 5, {}, true, false, false, false, false, false, true},
    };
    Show(0);
    for (const sRow& row : rows) {
        SCOPED_TRACE(testing::Message() << "mode " << row.mode << " spin " << row.spin << " panes "
                                        << row.panes.size());
        m_view->SetMode(row.mode);
        // Uses up the redraw that the change of mode may have asked for. Without this frame those
        // marks would mix with the panes of the row.
        Frame();
        // SpinAngle hands out a reference, so this writes the view's own angle. It is set after
        // the settling frame, otherwise that frame would already draw the preview.
        m_view->SpinAngle() = row.spin;
        for (u32 pane : row.panes) {
            m_view->InvalidatePane(pane);
        }
        m_rec->calls.clear();
        m_view->Update();
        // Put back before the next row, whose settling frame has to run without a spin.
        m_view->SpinAngle() = 0;
        EXPECT_EQ(Has(eRenderOp::BeginScene), row.scene);
        EXPECT_EQ(Has(eRenderOp::EndScene), row.scene);
        // Each side is recognised by the operation its shadow uses. This works because the blocks
        // placed by Show cast a shadow on all three planes.
        EXPECT_EQ(Has(eRenderOp::LeftPlaneCell), row.left);
        EXPECT_EQ(Has(eRenderOp::RightPlaneCell), row.right);
        EXPECT_EQ(Has(eRenderOp::FlatPlaneCell), row.bottom);
        // The model group mixes solid and flat cells, so either one proves that it ran.
        EXPECT_EQ(Has(eRenderOp::CellSolid) || Has(eRenderOp::CellFlat), row.model);
        EXPECT_EQ(Has(eRenderOp::Cell), row.textured);
        EXPECT_EQ(Has(eRenderOp::SetPreviewRotation), row.preview);
        // A scene was opened but no group belongs to the row, as with pane 6, or pane 2 in mode 1.
        // Then the list may hold only the calls that frame the scene, which also rules out stray
        // grid lines and quads.
        if (row.scene && !row.left && !row.right && !row.bottom && !row.model && !row.textured &&
            !row.preview) {
            for (const sRenderCall& c : m_rec->calls) {
                EXPECT_TRUE(c.op == eRenderOp::BeginScene || c.op == eRenderOp::EndScene ||
                            c.op == eRenderOp::ComputeLighting || c.op == eRenderOp::SetScale)
                    << static_cast<int>(c.op);
            }
        }
    }
}

TEST_P(ConstructionViewDrawTest, TheConstructGroupsRunInTheirOrder) {
    Show(0);
    // Pane 0 marks everything, so all groups run in a single frame.
    Frame({0});
    // Left shadow, its frame, then the right, then the bottom, then the model's cells.
    std::vector<eRenderOp> firsts;
    // Collects each kind of operation the first time it appears, which turns a long call list into
    // the order of the groups. No plane is hovered or pressed, so the slices draw no blocks and
    // the first block found belongs to the model.
    for (const sRenderCall& c : m_rec->calls) {
        // All block styles count as one kind here; otherwise a flat and a solid cell of the model
        // would be two entries.
        const eRenderOp op = IsCell(c.op) ? eRenderOp::CellSolid : c.op;
        if ((op == eRenderOp::LeftPlaneCell || op == eRenderOp::RightPlaneCell ||
             op == eRenderOp::FlatPlaneCell || op == eRenderOp::CellSolid) &&
            std::find(firsts.begin(), firsts.end(), op) == firsts.end()) {
            firsts.push_back(op);
        }
    }
    const std::vector<eRenderOp> expected = {eRenderOp::LeftPlaneCell, eRenderOp::RightPlaneCell,
                                             eRenderOp::FlatPlaneCell, eRenderOp::CellSolid};
    EXPECT_EQ(firsts, expected);
    ASSERT_FALSE(m_rec->calls.empty());
    // The scale is set before the scene opens, and the lighting is computed inside it before
    // anything is drawn.
    EXPECT_EQ(m_rec->calls.front().op, eRenderOp::SetScale);
    EXPECT_EQ(m_rec->calls[1].op, eRenderOp::BeginScene);
    EXPECT_EQ(m_rec->calls[2].op, eRenderOp::ComputeLighting);
    EXPECT_EQ(m_rec->calls.back().op, eRenderOp::EndScene);
}

// ---- Cells ----------------------------------------------------------------------------------

struct sExpectedCell {
    // The layer is kept beside the position because a position alone is ambiguous: one step in x,
    // y and z together cancels out on screen. For example (1, 2, 0) and (2, 3, 1) project to the
    // same point.
    eRenderOp op;
    sQNPoint at;
    i32 z;
};

TEST_P(ConstructionViewDrawTest, WithoutAPlaneColumnsRunXThenYWithFrontAndTopSolid) {
    Show(0);
    // A reference to the view's own box, so changing v.d below changes what the view draws.
    sBlockBox& v = m_view->ViewBox();
    // Cut the tower: the box's top layer is z 2.
    v.d = 3;
    Frame();
    // The settling frame's calls are thrown away and DrawBuilding is called directly, so no grid
    // or shadow call gets between the cells.
    m_rec->calls.clear();
    m_view->DrawBuilding();
    std::vector<sExpectedCell> expected;
    // One past the highest layer shown. With the box at z 0 and a depth of 3 it is 3, so the
    // tower's cell at z 3 is left out.
    const i32 top = v.z + v.d;
    for (i32 x = v.x; x < v.x + v.w; ++x) {
        for (i32 y = v.y; y < v.y + v.h; ++y) {
            // The last column in x and the last row in y face the viewer with nothing of the box
            // before them. In an 8 by 8 box at the origin these are x 7 or y 7, which makes 15
            // columns.
            const bool front = x == v.x + v.w - 1 || y == v.y + v.h - 1;
            // Starts at 0 and not at v.z, so cells below the floor of the box count as drawn too.
            for (i32 z = 0; z < top; ++z) {
                if (!m_building->FindCell({x, y, z})) {
                    continue;
                }
                // For the tower at (2, 3), away from the front, z 0 and z 1 are expected flat and
                // z 2 solid, because z 2 equals top - 1 once the box is cut.
                expected.push_back(
                    {front || z == top - 1 ? eRenderOp::CellSolid : eRenderOp::CellFlat, P(x, y, z),
                     z});
            }
        }
    }
    const auto cells = Only(IsCell);
    ASSERT_EQ(cells.size(), expected.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].op, expected[i].op);
        EXPECT_EQ(cells[i].v[0], expected[i].at.x);
        EXPECT_EQ(cells[i].v[1], expected[i].at.y);
        EXPECT_EQ(static_cast<i32>(cells[i].cell.GetZ()), expected[i].z);
    }
}

TEST_P(ConstructionViewDrawTest, TheYPlaneComesBetweenItsRowsWithEdgesAndTheHighlight) {
    Show(0);
    const sBlockBox v = m_view->ViewBox();
    // Three settings work together: the plane position says where the plane stands, the hover hit
    // says which plane is shown, and the hover position picks the cell in it to highlight. The
    // cell (2, 3, 2) is part of the tower, so there is a block to replace.
    m_view->SetPlanePosition({0, 3, 0});
    m_view->HoverPick().hit = kHitLeftPlane;
    m_view->HoverPick().pos = {2, 3, 2};
    // The current shape and rotation, which the highlighted cell must carry further down in place
    // of those of the block in the building.
    m_view->SetBlockShape(4, 1);
    Frame();
    m_rec->calls.clear();
    m_view->DrawBuilding();
    const i32 s = m_view->GetZoomShift(), top = v.z + v.d, pY = 3;
    // The rows before the plane, x inner.
    size_t at = 0;
    // A single cursor runs through the whole call list. Every section below moves it on, so an
    // extra or missing call anywhere shifts all the later checks and is noticed.
    const auto& calls = m_rec->calls;
    // With a y plane the loops are turned round: y is outside and x inside, where the drawing
    // without a plane goes x first. All rows behind the plane have to be finished before the plane
    // is laid over them.
    for (i32 y = v.y; y < pY; ++y) {
        for (i32 x = v.x; x < v.x + v.w; ++x) {
            for (i32 z = 0; z < top; ++z) {
                if (m_building->FindCell({x, y, z})) {
                    ASSERT_LT(at, calls.size());
                    EXPECT_TRUE(IsCell(calls[at].op));
                    EXPECT_EQ(calls[at].v[0], P(x, y, z).x);
                    EXPECT_EQ(calls[at].v[1], P(x, y, z).y);
                    ++at;
                }
            }
        }
    }
    // The quad: anchor and the two edge vectors.
    ASSERT_LT(at, calls.size());
    // The recorded quad holds its anchor in v[0] and v[1], the edge along x in v[2] and v[3], and
    // the upright edge in v[4] and v[5]. For an 8 by 8 box at shift 2 the first edge is (-32, 16):
    // left by a full cell width and down by half of it for each cell.
    const sRenderCall& quad = calls[at++];
    ASSERT_EQ(quad.op, eRenderOp::Quad);
    EXPECT_EQ(quad.v[0], P(v.x, pY, v.z).x);
    EXPECT_EQ(quad.v[1], P(v.x, pY, v.z).y);
    EXPECT_EQ(quad.v[2], -(v.w << s));
    EXPECT_EQ(quad.v[3], v.h << (s - 1));
    EXPECT_EQ(quad.v[4], 0);
    EXPECT_EQ(quad.v[5], -(v.d << s));
    EXPECT_EQ(quad.v[6], 1);
    EXPECT_EQ(quad.colour, GetEditorColor(kColorConstructLeftPlane));
    // The edges: corner to corner, each line moved by its offset in its shade.
    struct sLine {
        // Both ends are given as box corners in x and z, with y being the plane itself. dx and dy
        // are pixels added to both ends alike, so a line is moved but not turned.
        i32 fromX, fromZ, toX, toZ, dx, dy;
        u32 colour;
    };
    // X1 and Z1 are one past the last cell, which is the outer edge of that cell and not its near
    // corner.
    const i32 X0 = v.x, X1 = v.x + v.w, Z0 = v.z, Z1 = top;
    const u32 light = 0xFFA4B7C1, middle = 0xFF78899E, dark = 0xFF546A84;
    // The back lines run along the low z and low x edges and come before the plane's cells, which
    // can then cover them.
    const sLine back[] = {{X1, Z0, X0, Z0, 0, -1, light},
                          {X1, Z0, X0, Z0, 0, 0, dark},
                          {X0, Z0, X0, Z1, 0, 0, light},
                          {X0, Z0, X0, Z1, 1, 0, dark}};
    // The front lines run along the high z and high x edges and come after the plane's cells, so
    // they stay visible on top of them.
    const sLine front[] = {{X1, Z1, X0, Z1, -1, -1, light}, {X1, Z1, X0, Z1, -1, 0, light},
                           {X1, Z1, X0, Z1, -1, 1, dark},   {X1, Z0, X1, Z1, -2, -1, middle},
                           {X1, Z0, X1, Z1, -1, 0, middle}, {X1, Z0, X1, Z1, 0, 0, dark}};
    // Shares the cursor by reference, so each call goes on where the last section stopped. The
    // failing asserts leave only the lambda.
    const auto checkLines = [&](const sLine* lines, size_t count) {
        for (size_t i = 0; i < count; ++i, ++at) {
            SCOPED_TRACE(i);
            ASSERT_LT(at, calls.size());
            const sRenderCall& c = calls[at];
            ASSERT_EQ(c.op, eRenderOp::Line);
            const sQNPoint a = P(lines[i].fromX, pY, lines[i].fromZ);
            const sQNPoint b = P(lines[i].toX, pY, lines[i].toZ);
            EXPECT_EQ(c.v[0], a.x + lines[i].dx);
            EXPECT_EQ(c.v[1], a.y + lines[i].dy);
            EXPECT_EQ(c.v[2], b.x + lines[i].dx);
            EXPECT_EQ(c.v[3], b.y + lines[i].dy);
            EXPECT_EQ(c.colour, lines[i].colour);
        }
    };
    checkLines(back, 4);
    // The plane's row, with the block at the hover x and z replaced by the highlight.
    bool highlighted = false;
    // The plane's own row lies between its back and front lines. With one row, the cells go by x
    // and then upwards in z.
    for (i32 x = v.x; x < v.x + v.w; ++x) {
        for (i32 z = 0; z < top; ++z) {
            if (!m_building->FindCell({x, pY, z})) {
                continue;
            }
            ASSERT_LT(at, calls.size());
            const sRenderCall& c = calls[at++];
            EXPECT_EQ(c.v[0], P(x, pY, z).x);
            // The position given to the hover pick above.
            if (x == 2 && z == 2) {
                EXPECT_EQ(c.op, eRenderOp::CellColored);
                EXPECT_EQ(c.colour, m_view->GetHighlightColour());
                EXPECT_EQ(c.cell.GetShape(), 4u);
                EXPECT_EQ(c.cell.GetRotation(), 1u);
                highlighted = true;
            } else {
                EXPECT_NE(c.op, eRenderOp::CellColored);
            }
        }
    }
    // Without this the test would also pass if the loop had met no block at the hovered cell, for
    // instance because the box was cut below z 2.
    EXPECT_TRUE(highlighted);
    checkLines(front, 6);
    // Then the rows in front, and nothing else.
    size_t rest = 0;
    for (i32 y = pY + 1; y < v.y + v.h; ++y) {
        for (i32 x = v.x; x < v.x + v.w; ++x) {
            for (i32 z = 0; z < top; ++z) {
                rest += m_building->FindCell({x, y, z}) != 0;
            }
        }
    }
    // These rows are only counted, not compared one by one. In an 8 by 8 box they are the ground
    // cells of y 4 to 7, so 32 calls must remain.
    EXPECT_EQ(calls.size() - at, rest);
}

TEST_P(ConstructionViewDrawTest, TheXAndZPlanesSplitTheCellsAtThePlane) {
    Show(0);
    const sBlockBox v = m_view->ViewBox();
    const i32 s = m_view->GetZoomShift();
    struct sRow {
        // The hit that brings up the plane, the fill colour it must have, and its two edge vectors
        // as x, y, x, y.
        u16 hit;
        u32 colour;
        i32 quad[4];
    };
    // The x plane spans an upright edge and one along y, to the right and down. The z plane spans
    // one along y and one along x, so its second edge goes to the left.
    const sRow rows[] = {
        {kHitRightPlane,
         GetEditorColor(kColorConstructRightPlane),
         {0, -(v.d << s), v.w << s, v.h << (s - 1)}},
        {kHitBottomPlane,
         GetEditorColor(kColorConstructFlatPlane),
         {v.w << s, v.h << (s - 1), -(v.w << s), v.h << (s - 1)}},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.hit);
        m_view->SetPlanePosition({2, 3, 2});
        m_view->HoverPick().hit = row.hit;
        m_view->HoverPick().pos = {2, 3, 2};
        // Both the plane and the pick are set before this frame, so it absorbs any redraw they ask
        // for and the direct call below is recorded alone.
        Frame();
        m_rec->calls.clear();
        m_view->DrawBuilding();
        const auto& calls = m_rec->calls;
        // The quad is the fixed point of the list: what lies before it is behind the plane, what
        // follows is on it or in front.
        const auto quad = std::find_if(calls.begin(), calls.end(), [](const sRenderCall& c) {
            return c.op == eRenderOp::Quad;
        });
        ASSERT_NE(quad, calls.end());
        EXPECT_EQ(quad->colour, row.colour);
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_EQ(quad->v[2 + i], row.quad[i]);
        }
        // Each plane starts at the box's own low corner, with the coordinate it cuts replaced by
        // 2.
        const sQNPoint anchor = row.hit == kHitRightPlane ? P(2, v.y, v.z) : P(v.x, v.y, 2);
        EXPECT_EQ(quad->v[0], anchor.x);
        EXPECT_EQ(quad->v[1], anchor.y);
        // Behind the plane only: x below 2, or z below 2.
        for (auto c = calls.begin(); c != quad; ++c) {
            ASSERT_TRUE(IsCell(c->op));
            // A recorded call keeps the layer in its cell, so the z plane can be checked by
            // number. For the x plane the test only makes sure that nothing but blocks comes
            // before the quad.
            if (row.hit == kHitBottomPlane) {
                EXPECT_LT(c->cell.GetZ(), 2u);
            }
        }
        // Four back edge lines, the plane's cells with one highlight, six front lines.
        auto c = quad + 1;
        for (u32 i = 0; i < 4; ++i, ++c) {
            ASSERT_NE(c, calls.end());
            EXPECT_EQ(c->op, eRenderOp::Line);
        }
        u32 highlights = 0;
        // The cells of the plane end at the first front line, so the next Line call closes this
        // section.
        while (c != calls.end() && c->op != eRenderOp::Line) {
            highlights += c->op == eRenderOp::CellColored;
            ++c;
        }
        // The hovered cell (2, 3, 2) lies on both planes tried, at x 2 and at z 2, and it is the
        // only one highlighted.
        EXPECT_EQ(highlights, 1u);
        for (u32 i = 0; i < 6; ++i, ++c) {
            ASSERT_NE(c, calls.end());
            EXPECT_EQ(c->op, eRenderOp::Line);
        }
        for (; c != calls.end(); ++c) {
            EXPECT_TRUE(IsCell(c->op));
            if (row.hit == kHitBottomPlane) {
                EXPECT_GT(c->cell.GetZ(), 2u);
            }
        }
    }
}

TEST_P(ConstructionViewDrawTest, VolumeEdgesAndTheTexturedHover) {
    Show(0);
    const sBlockBox v = m_view->ViewBox();
    const i32 s = m_view->GetZoomShift();
    m_rec->calls.clear();
    m_view->DrawVolumeEdges(false);
    EXPECT_TRUE(m_rec->calls.empty());
    m_view->DrawVolumeEdges(true);
    ASSERT_EQ(m_rec->calls.size(), 5u);
    const sQNPoint o = P(v.x, v.y, v.z);
    // H is the width of a side on screen and D the height of the box. The sides fall by half their
    // width, so with 8 cells at shift 2 the right corner lies 32 pixels to the right and 16 down.
    const i32 H = v.h << s, D = v.d << s;
    // The upright at the back corner, the two top edges that run into it, and the two outer
    // uprights. The edges on the floor are not among the five.
    const i32 expected[5][4] = {{o.x, o.y, o.x, o.y - D},
                                {o.x + H, o.y + H / 2 - D, o.x, o.y - D},
                                {o.x - H, o.y + H / 2 - D, o.x, o.y - D},
                                {o.x + H, o.y + H / 2 - D, o.x + H, o.y + H / 2},
                                {o.x - H, o.y + H / 2 - D, o.x - H, o.y + H / 2}};
    for (u32 i = 0; i < 5; ++i) {
        for (u32 k = 0; k < 4; ++k) {
            EXPECT_EQ(m_rec->calls[i].v[k], expected[i][k]) << i << " " << k;
        }
        EXPECT_EQ(m_rec->calls[i].colour, GetEditorColor(kColorConstructIsoVolumeEdge));
    }

    // Paint mode: the hovered face is filled and outlined in colour 0 right after its cell.
    m_view->SetMode(1);
    // The pick is filled in by hand, with position, packed cell and face, so no pointer movement
    // is needed. It points at a block in the middle of the tower.
    m_view->HoverPick().hit = 0x80;
    m_view->HoverPick().pos = {2, 3, 2};
    m_view->HoverPick().cell = m_building->FindCell({2, 3, 2});
    m_view->HoverPick().face = 1;
    Frame();
    m_rec->calls.clear();
    m_view->DrawBuildingTextured();
    const auto& calls = m_rec->calls;
    // Starts as the single point of cell (0, 0, 0) and widens with the position of each textured
    // cell, to be compared with the extent the view worked out during the same draw.
    sQNRect extent{P(0, 0, 0).x, P(0, 0, 0).y, P(0, 0, 0).x, P(0, 0, 0).y};
    bool filled = false;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].op != eRenderOp::Cell) {
            continue;
        }
        extent.left = std::min(extent.left, calls[i].v[0]);
        extent.right = std::max(extent.right, calls[i].v[0]);
        extent.top = std::min(extent.top, calls[i].v[1]);
        extent.bottom = std::max(extent.bottom, calls[i].v[1]);
        // The highlight has to follow its cell at once: cell, corners, fill, outline. Only the
        // tower reaches z 2, and the size check keeps the look three calls ahead inside the list.
        if (calls[i].cell.GetZ() == 2 && i + 3 < calls.size() &&
            calls[i + 1].op == eRenderOp::SetCellCorners) {
            EXPECT_EQ(calls[i + 2].op, eRenderOp::FaceFlat);
            EXPECT_EQ(calls[i + 2].colour, m_view->GetHighlightColour());
            EXPECT_EQ(calls[i + 3].op, eRenderOp::FaceOutline);
            EXPECT_EQ(calls[i + 3].colour, 0u);
            filled = true;
        }
    }
    // Makes sure the sequence was found at all, since the checks inside the loop do not run
    // otherwise.
    EXPECT_TRUE(filled);
    EXPECT_EQ(m_view->GetDrawnExtent().left, extent.left);
    EXPECT_EQ(m_view->GetDrawnExtent().right, extent.right);
    EXPECT_EQ(m_view->GetDrawnExtent().top, extent.top);
    EXPECT_EQ(m_view->GetDrawnExtent().bottom, extent.bottom);
}

// ---- Shadows and slices ---------------------------------------------------------------------

TEST_P(ConstructionViewDrawTest, ShadowsCoverTrianglesAndFillWhole) {
    m_view->SetRect(0, 0, 837, 768);
    // Built here and not by Show, without a ground layer, because a full row of blocks would hide
    // the single shapes this test places.
    m_building = MakeBuilding(8, 64);
    ASSERT_TRUE(m_view->SetBuilding(m_building.get()));
    m_view->SetMode(0);
    // The left plane's triangles: bit and the corners it needs.
    const u8 bits[4] = {0x01, 0x02, 0x10, 0x20};
    const u8 corners[4] = {0x13, 0x23, 0x31, 0x32};
    // Turns a mask of corners into the triangles that are fully covered: a triangle counts when
    // both of its nibbles are present. Mask 0x13 gives triangle 0x01 alone, because it lacks bits
    // of the other three, while 0x33 holds all four and gives 0x33.
    const auto triangles = [&](u8 mask) {
        u8 out = 0;
        for (u32 i = 0; i < 4; ++i) {
            if ((mask & corners[i]) == corners[i]) {
                out |= bits[i];
            }
        }
        return out;
    };
    // A shape and rotation that covers exactly one triangle, and one that covers the
    // opposite one.
    const tShapeMasks& masks = m_building->GetMaskY();
    i32 oneShape = -1, oneRotation = 0, otherShape = -1, otherRotation = 0;
    u8 one = 0;
    // Stops at the first fit, as both loops test oneShape. A shape that covers more than one
    // triangle is passed over, since its result is neither 0x01 nor 0x02. Shape 8 is skipped; it
    // serves as the ground tile below.
    for (u32 shape = 0; shape < 16 && oneShape < 0; ++shape) {
        for (u32 r = 0; r < 4 && oneShape < 0; ++r) {
            const u8 t = triangles(masks[shape][r]);
            if (shape != 8 && (t == 0x01 || t == 0x02)) {
                one = t;
                oneShape = static_cast<i32>(shape);
                oneRotation = static_cast<i32>(r);
            }
        }
    }
    // Stops here when no shape fits, before the -1 could be cast to an unsigned shape number.
    ASSERT_GE(oneShape, 0);
    // The partner whose corners complete the square. 0x13 and 0x32 together make 0x33, and so do
    // 0x23 and 0x31, so triangle 0x01 pairs with 0x20 and 0x02 with 0x10.
    const u8 opposite = one == 0x01 ? 0x20 : 0x10;
    for (u32 shape = 0; shape < 16 && otherShape < 0; ++shape) {
        for (u32 r = 0; r < 4 && otherShape < 0; ++r) {
            if (shape != 8 && triangles(masks[shape][r]) == opposite) {
                otherShape = static_cast<i32>(shape);
                otherRotation = static_cast<i32>(r);
            }
        }
    }
    ASSERT_GE(otherShape, 0);
    // Column x 1: one triangle. Column x 4: both, at different y, then a third cell behind.
    sBlockCell a = Block(static_cast<u32>(oneShape), static_cast<u32>(oneRotation), 1);
    ASSERT_TRUE(m_building->SetCell({1, 2, 1}, a));
    sBlockCell b = Block(static_cast<u32>(oneShape), static_cast<u32>(oneRotation), 1);
    ASSERT_TRUE(m_building->SetCell({4, 1, 1}, b));
    sBlockCell c = Block(static_cast<u32>(otherShape), static_cast<u32>(otherRotation), 1);
    ASSERT_TRUE(m_building->SetCell({4, 5, 1}, c));
    // The spot is already full when this cube is reached, so it must not add a second call.
    sBlockCell d = Cube(1);
    ASSERT_TRUE(m_building->SetCell({4, 7, 1}, d));
    // A column holding only a ground tile.
    sBlockCell ground = Block(8, 0, 0);
    ASSERT_TRUE(m_building->SetCell({6, 6, 0}, ground));
    Frame();
    m_rec->calls.clear();
    m_view->DrawLeftShadow();
    std::vector<std::pair<sQNPoint, u8>> expected;
    const u32 shadow = GetEditorColor(kColorConstructShadow);
    // A partly covered spot is drawn with its triangle bits, a full one with 0xFF and not with the
    // sum of its bits. The two halves at x 4 might add up to 0x21, yet 0xFF is expected. The
    // ground tile at x 6 has no entry, as it casts nothing here either.
    for (const auto& [x, mask] : {std::pair<i32, u8>{1, one}, {4, 0xFF}}) {
        sQNPoint p;
        m_view->ProjectLeftFar({x, 0, 1}, p);
        expected.push_back({p, mask});
    }
    ASSERT_EQ(m_rec->calls.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(m_rec->calls[i].op, eRenderOp::LeftPlaneCell);
        EXPECT_EQ(m_rec->calls[i].v[0], expected[i].first.x);
        EXPECT_EQ(m_rec->calls[i].v[1], expected[i].first.y);
        EXPECT_EQ(m_rec->calls[i].v[2], expected[i].second);
        EXPECT_EQ(m_rec->calls[i].colour, shadow);
    }
    // On the floor the ground tile casts nothing; each other column once, at its far corner.
    m_rec->calls.clear();
    m_view->DrawFloorShadow();
    // A set of positions is enough, since the checks below ask whether a spot was drawn and not
    // how often.
    std::set<std::pair<i32, i32>> drawn;
    for (const sRenderCall& call : m_rec->calls) {
        EXPECT_EQ(call.op, eRenderOp::FlatPlaneCell);
        drawn.insert({call.v[0], call.v[1]});
    }
    sQNPoint g;
    m_view->ProjectBottomFar({6, 6, 0}, g);
    EXPECT_EQ(drawn.count({g.x, g.y}), 0u);
    sQNPoint cube;
    m_view->ProjectBottomFar({4, 7, 0}, cube);
    EXPECT_EQ(drawn.count({cube.x, cube.y}), 1u);
}

TEST_P(ConstructionViewDrawTest, SlicesShowForTheirHitsAndTheLineToolsShowEveryMark) {
    Show(0);
    // The hits of the hover and the press pick, then which of the three slices may draw.
    struct sRow {
        u16 hover, press;
        bool left, right, bottom;
    };
    // Either pick is enough to show a slice, and they add up: in the last row the hover brings the
    // left one and the press the right one. A press of 2, 1 or 4 stands for left, right or bottom.
    const sRow rows[] = {
        {0, 0, false, false, false},
        {kHitLeftPlane, 0, true, false, false},
        {0, 2, true, false, false},
        {kHitRightPlane, 0, false, true, false},
        {0, 1, false, true, false},
        {kHitBottomPlane, 0, false, false, true},
        {0, 4, false, false, true},
        {0x80, 0, false, false, false},
        {kHitLeftPlane, 1, true, true, false},
    };
    // The y plane through the tower, the x plane through it, the z plane at 1.
    m_view->SetPlanePosition({2, 3, 1});
    Frame();
    for (const sRow& row : rows) {
        SCOPED_TRACE(testing::Message() << row.hover << " " << row.press);
        m_view->HoverPick().hit = row.hover;
        m_view->PressPick().hit = row.press;
        const bool shown[3] = {row.left, row.right, row.bottom};
        for (u32 plane = 0; plane < 3; ++plane) {
            // Each slice is drawn on its own with a fresh list, so a call can be traced to its
            // slice without looking at the operation.
            m_rec->calls.clear();
            if (plane == 0) {
                m_view->DrawLeftSlice();
            } else if (plane == 1) {
                m_view->DrawRightSlice();
            } else {
                m_view->DrawBottomSlice();
            }
            EXPECT_EQ(!m_rec->calls.empty(), shown[plane]) << "plane " << plane;
        }
    }
    // The left slice shows the cells of row y 3 solid: the row's ground and the tower.
    m_view->HoverPick().hit = 0;
    // Shown through the press and not the hover, so no highlighted cell appears among the solid
    // ones.
    m_view->PressPick().hit = 2;
    m_rec->calls.clear();
    m_view->DrawLeftSlice();
    std::vector<std::pair<i32, i32>> solid, want;
    for (const sRenderCall& c : m_rec->calls) {
        EXPECT_EQ(c.op, eRenderOp::CellSolid);
        solid.push_back({c.v[0], c.v[1]});
    }
    // x outside and z inside is also the order the slice must draw in, since the lists are
    // compared unsorted. Eight ground cells and the three cubes of the tower make 11 entries.
    for (i32 x = 0; x < 8; ++x) {
        for (i32 z = 0; z < 4; ++z) {
            if (m_building->FindCell({x, 3, z})) {
                sQNPoint p;
                m_view->ProjectLeft({x, 3, z}, p);
                want.push_back({p.x, p.y});
            }
        }
    }
    EXPECT_EQ(solid, want);
    m_view->PressPick().hit = 0;
    m_view->HoverPick().hit = kHitLeftPlane;
    // With tool 6 the marked plane cells show the preview block wherever the pointer is.
    m_view->SelectTool(6);
    ASSERT_EQ(m_view->GetActiveTool(), 6);
    // The marks are indexed by x and then z; the y comes from the plane. These two become the
    // cells (1, 3, 5) and (6, 3, 9).
    m_view->LeftSlice()[1][5] = 1;
    m_view->LeftSlice()[6][9] = 1;
    // The hovered cell has no mark of its own, yet it must show as a third preview.
    m_view->HoverPick().pos = {0, 3, 4};
    m_rec->calls.clear();
    m_view->DrawLeftSlice();
    std::vector<std::pair<i32, i32>> previews;
    for (const sRenderCall& c : m_rec->calls) {
        if (c.op == eRenderOp::CellColored) {
            previews.push_back({c.v[0], c.v[1]});
        }
    }
    sQNPoint p1, p2, p3;
    m_view->ProjectLeft({1, 3, 5}, p1);
    m_view->ProjectLeft({6, 3, 9}, p2);
    m_view->ProjectLeft({0, 3, 4}, p3);
    const std::vector<std::pair<i32, i32>> expected = {{p1.x, p1.y}, {p2.x, p2.y}, {p3.x, p3.y}};
    // Sorted on both sides, because only the set of previews matters here and not the order they
    // are drawn in.
    std::vector<std::pair<i32, i32>> sorted = previews;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<i32, i32>> marks = expected;
    std::sort(marks.begin(), marks.end());
    EXPECT_EQ(sorted, marks);
}

// ---- Grids ----------------------------------------------------------------------------------

TEST_P(ConstructionViewDrawTest, GridLinesBandsAndFrames) {
    Show(0);
    // Eight cells at s = 2.
    m_view->SetZoomLevel(2);
    // The zoom was changed outside a frame, so the layout is worked out again before the box and
    // the shift are read.
    m_view->UpdateLayout();
    const sBlockBox v = m_view->ViewBox();
    ASSERT_EQ(v.w, 8);
    ASSERT_EQ(m_view->GetZoomShift(), 2);
    // p is the width of a cell on screen, 1 << 2, and q half of that, the fall for each cell. n is
    // the number of cells along a side.
    const i32 p = 4, q = 2, n = 8;
    const u32 grid = GetEditorColor(kColorConstructIsoGrid), dot = 0xFF505750;
    m_rec->calls.clear();
    m_view->DrawFloorGrid();
    const sQNPoint K = m_view->GetCentre();
    // Nine lines each way, because eight cells have nine borders.
    ASSERT_EQ(m_rec->calls.size(), 18u);
    // The first nine lines start on the left side and run down to the right. With i 0 the line
    // goes from (K.x + 1, K.y) to (K.x + 33, K.y + 16), with i 8 from (K.x - 31, K.y + 16) to (K.x
    // + 1, K.y + 32).
    for (i32 i = 0; i <= n; ++i) {
        const sRenderCall& a = m_rec->calls[static_cast<size_t>(i)];
        EXPECT_EQ(a.v[0], K.x + 1 - i * p);
        EXPECT_EQ(a.v[1], K.y + i * q);
        EXPECT_EQ(a.v[2], K.x + 1 + (n - i) * p);
        EXPECT_EQ(a.v[3], K.y + (n + i) * q);
        EXPECT_EQ(a.colour, (v.x + i) % 8 == 0 ? dot : grid) << i;
        const sRenderCall& b = m_rec->calls[static_cast<size_t>(n + 1 + i)];
        EXPECT_EQ(b.v[0], K.x + i * p);
        EXPECT_EQ(b.v[2], K.x - (n - i) * p);
        EXPECT_EQ(b.v[3], K.y + (n + i) * q);
        EXPECT_EQ(b.colour, (v.y + i) % 8 == 0 ? dot : grid) << i;
    }

    // The bands of both side planes, as corners from the plane's corner.
    const i32 W = n * p, V = n * q, D = v.d * p;
    struct sBand {
        // Corners as offsets from the plane's corner, written for the left plane, with the colour
        // of the band on either plane.
        sQNPoint c[4];
        u32 left, right;
    };
    const u32 yl = 0xFFA4B7C1, ym = 0xFF78899E, yd = 0xFF546A84;
    const u32 xl = 0xFFD2939D, xm = 0xFFA36B72, xd = 0xFF8B454A;
    // The first four bands belong to the call with true and the last four to the call with false.
    const sBand bands[8] = {
        {{{6, -D - 12}, {6, 6}, {0, 0}, {0, -D}}, yd, xm},
        {{{2, -D - 4}, {2, 2}, {0, 0}, {0, -D}}, ym, xd},
        {{{-W, V}, {0, 0}, {6, 6}, {-W - 6, V + 12}}, yl, xl},
        {{{-W - 2, V + 4}, {2, 2}, {6, 6}, {-W - 6, V + 12}}, yd, xm},
        {{{-W - 6, V - D - 6}, {6, -D - 12}, {0, -D}, {-W, V - D}}, yl, xl},
        {{{-W - 4, V - D - 4}, {4, -D - 8}, {0, -D}, {-W, V - D}}, yd, xm},
        {{{-W - 6, V - D - 6}, {-W, V - D}, {-W, V}, {-W - 6, V + 12}}, ym, xd},
        {{{-W - 4, V - D - 4}, {-W, V - D}, {-W, V}, {-W - 4, V + 8}}, yd, xm},
    };
    // The right plane mirrors the left by turning the sign of x, except for this one band, whose
    // corners are not a mirror image and are listed in full.
    const sQNPoint rightBand2[4] = {{-2, -D - 2}, {0, -D}, {0, 0}, {-2, 4}};
    const auto checkBands = [&](const sQNPoint& corner, std::initializer_list<u32> order,
                                bool right) {
        std::vector<sRenderCall> quads;
        // Only the filled bands are picked out, so the grid lines that follow them do not disturb
        // the count.
        for (const sRenderCall& c : m_rec->calls) {
            if (c.op == eRenderOp::QuadPoints) {
                quads.push_back(c);
            }
        }
        ASSERT_EQ(quads.size(), order.size());
        size_t i = 0;
        for (u32 band : order) {
            SCOPED_TRACE(testing::Message() << (right ? "right" : "left") << " band " << band + 1);
            for (u32 k = 0; k < 4; ++k) {
                sQNPoint o = bands[band].c[k];
                if (right) {
                    o = band == 1 ? rightBand2[k] : sQNPoint{-o.x, o.y};
                }
                EXPECT_EQ(quads[i].v[2 * k], corner.x + o.x);
                EXPECT_EQ(quads[i].v[2 * k + 1], corner.y + o.y);
            }
            EXPECT_EQ(quads[i].colour, right ? bands[band].right : bands[band].left);
            ++i;
        }
    };
    m_rec->calls.clear();
    m_view->DrawLeftGrid(true);
    checkBands(m_view->GetLeftCorner(), {0, 1, 2, 3}, false);
    // Then the z lines (while inside the model) and the x lines.
    const i32 zLines = std::min(v.d, m_building->GetBounds().d - 1 - v.z) + 1;
    EXPECT_EQ(m_rec->calls.size(), 4u + static_cast<size_t>(zLines) + 9u);
    const sQNPoint L = m_view->GetLeftCorner();
    // The first call after the four bands. It is the bottom line of the plane, from its outer end
    // up to the corner.
    const sRenderCall& firstZ = m_rec->calls[4];
    EXPECT_EQ(firstZ.v[0], L.x - W);
    EXPECT_EQ(firstZ.v[1], L.y + V);
    EXPECT_EQ(firstZ.v[2], L.x);
    EXPECT_EQ(firstZ.v[3], L.y);
    EXPECT_EQ(firstZ.colour, dot);
    EXPECT_EQ(m_rec->calls[5].colour, grid);
    m_rec->calls.clear();
    m_view->DrawLeftGrid(false);
    checkBands(m_view->GetLeftCorner(), {4, 5, 6, 7}, false);
    m_rec->calls.clear();
    m_view->DrawRightGrid(true);
    checkBands(m_view->GetRightCorner(), {0, 1, 2, 3}, true);
    m_rec->calls.clear();
    m_view->DrawRightGrid(false);
    // The right plane draws its upright bands before the top ones, the reverse of the left plane.
    checkBands(m_view->GetRightCorner(), {6, 7, 4, 5}, true);

    // The bottom frame: 24 lines per half, the back half then its grid.
    m_rec->calls.clear();
    m_view->DrawBottomGrid(false);
    // Two sides of twelve lines. Only the first and last of a side are sampled: over the 11 steps
    // between them the fall changes by 5, which is half of 11 rounded down.
    ASSERT_EQ(m_rec->calls.size(), 24u);
    const sQNPoint B = m_view->GetBottomCorner();
    EXPECT_EQ(m_rec->calls[0].v[0], B.x - W - 12);
    EXPECT_EQ(m_rec->calls[0].v[3], B.y + W + 6);
    EXPECT_EQ(m_rec->calls[0].colour, 0xFF6FA784u);
    EXPECT_EQ(m_rec->calls[11].v[3], B.y + W + 6 - 5);
    EXPECT_EQ(m_rec->calls[11].colour, 0xFFBDD3C5u);
    EXPECT_EQ(m_rec->calls[12].colour, 0xFF498F63u);
    m_rec->calls.clear();
    m_view->DrawBottomGrid(true);
    // The same 24 frame lines, then the 18 lines of the floor grid. Index 24 is therefore the
    // first grid line, and it starts one pixel right of the corner as in DrawFloorGrid.
    ASSERT_EQ(m_rec->calls.size(), 24u + 18u);
    EXPECT_EQ(m_rec->calls[0].v[1], B.y - 6);
    EXPECT_EQ(m_rec->calls[11].v[1], B.y - 6 + 5);
    EXPECT_EQ(m_rec->calls[11].v[2], B.x - W - 12 + 11);
    EXPECT_EQ(m_rec->calls[8].colour, 0xFF498F63u);
    EXPECT_EQ(m_rec->calls[23].v[2], B.x + W + 13 - 11);
    EXPECT_EQ(m_rec->calls[23].colour, 0xFF6FA784u);
    EXPECT_EQ(m_rec->calls[24].v[0], B.x + 1);
    EXPECT_EQ(m_rec->calls[24].v[1], B.y);
}

// ---- Handles and the lot plate --------------------------------------------------------------

TEST_P(ConstructionViewDrawTest, HandlesDrawInTheirOrderAndTheLotPlateFollowsItsRules) {
    Show(0, 2);
    // Four large handles of their own colours overlap; the last drawn shows on top.
    cQNBuffer* work = m_view->GetWorkBuffer();
    ASSERT_NE(work, nullptr);
    // The colours are converted by the work buffer itself, so they can be compared with pixels
    // read back from it.
    const u16 colours[4] = {static_cast<u16>(work->RGBToPixel(255, 0, 0)),
                            static_cast<u16>(work->RGBToPixel(0, 255, 0)),
                            static_cast<u16>(work->RGBToPixel(0, 0, 255)),
                            static_cast<u16>(work->RGBToPixel(255, 255, 0))};
    for (u32 i = 0; i < 4; ++i) {
        // The images are large enough to overlap, since without overlaps the drawing order could
        // not be seen.
        m_view->SetHandleImage(i, MakeTarget(400, 400, colours[i]));
    }
    // The pane rectangle is brought up to date first, for the handles are drawn and their
    // rectangles read right after it.
    m_view->UpdateModelPaneRect();
    m_view->DrawHandles();
    const sQNRect* r = m_view->HandleRects();
    const auto pixelOf = [&](u32 i) { return colours[i]; };
    // Order 2, 3, 0, 1: where 1 lies nothing covers it; where only 0 and 2 or 3 lie, 0 wins.
    const auto inside = [](const sQNRect& rect, i32 x, i32 y) {
        return rect.left <= x && x < rect.right && rect.top <= y && y < rect.bottom;
    };
    const i32 w = static_cast<i32>(work->GetWidth()), h = static_cast<i32>(work->GetHeight());
    u32 checked = 0;
    // Samples every seventh pixel in both directions, which meets all the overlaps without reading
    // the whole buffer.
    for (i32 y = 0; y < h; y += 7) {
        for (i32 x = 0; x < w; x += 7) {
            i32 last = -1;
            // Goes through the handles in drawing order and keeps the last one that covers the
            // point. A point in 3 and 0 must show 0, and a point in 0 and 1 must show 1.
            for (i32 i : {2, 3, 0, 1}) {
                if (inside(r[i], x, y)) {
                    last = i;
                }
            }
            if (last >= 0) {
                ASSERT_EQ(At(work, static_cast<u32>(x), static_cast<u32>(y)),
                          pixelOf(static_cast<u32>(last)))
                    << x << "," << y << " handle " << last;
                ++checked;
            }
        }
    }
    // Guards against handles that lie outside the buffer, where the loop would compare nothing.
    EXPECT_GT(checked, 100u);

    // The lot plate: its conditions, then its rectangle.
    cQNBuffer* plate = MakeTarget(5, 7, 0x4210);
    m_view->SetLotImage(2, plate);
    m_view->SetMode(1);
    struct sRow {
        const char* what;
        // A lambda without captures converts to this plain pointer, which is why the view comes in
        // as an argument.
        void (*change)(cConstructionView&);
        bool shown;
    };
    const sRow rows[] = {
        {"plain", [](cConstructionView&) {}, true},
        {"hidden", [](cConstructionView& v) { v.ShowLotImage() = false; }, false},
        {"zoomed", [](cConstructionView& v) { v.SetZoomLevel(v.GetZoomLevel() + 1); }, false},
        {"raised", [](cConstructionView& v) { v.ViewBox().z = 1; }, false},
        {"spinning", [](cConstructionView& v) { v.SpinAngle() = 3; }, false},
        {"no image", [](cConstructionView& v) { v.SetLotImage(2, nullptr); }, false},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.what);
        // Box and zoom are saved before the row changes them, so that each row departs from the
        // plain state in one point only.
        const sBlockBox box = m_view->ViewBox();
        const u32 zoom = m_view->GetZoomLevel();
        row.change(*m_view);
        sQNRect rect;
        EXPECT_EQ(m_view->GetLotPlateRect(&rect), row.shown);
        if (row.shown) {
            // Paint mode: at (centre.x, centre.y - 1) and the lot-2 offset; 5 x 7 rounds up.
            const sQNPoint c = m_view->GetCentre();
            // The offset for lot 2 is 3 to the right and 60 up.
            const i32 x = c.x + 3, y = c.y - 1 - 60;
            // The plate is centred with whole numbers: 5 / 2 is 2 to the left and 7 / 2 is 3
            // upwards. The right and bottom edges are exclusive, so x - 2 to x + 3 is 5 wide and y
            // - 3 to y + 4 is 7 high.
            EXPECT_EQ(rect.left, x - 2);
            EXPECT_EQ(rect.top, y - 3);
            EXPECT_EQ(rect.right, x + 3);
            EXPECT_EQ(rect.bottom, y + 4);
        }
        m_view->ShowLotImage() = true;
        m_view->SetZoomLevel(zoom);
        // Put back after the zoom, so that the saved box stands whatever setting the zoom did to
        // it.
        m_view->ViewBox() = box;
        m_view->SpinAngle() = 0;
        m_view->SetLotImage(2, plate);
    }
    // Lot 1 shows no plate in construct mode, and its construct anchor is the box's corner.
    Show(0, 1);
    m_view->SetLotImage(1, plate);
    sQNRect rect;
    EXPECT_FALSE(m_view->GetLotPlateRect(&rect));
    m_view->SetMode(1);
    EXPECT_TRUE(m_view->GetLotPlateRect(&rect));
    Show(0, 4);
    m_view->SetLotImage(4, plate);
    ASSERT_TRUE(m_view->GetLotPlateRect(&rect));
    const sBlockBox& v = m_view->ViewBox();
    const sQNPoint a = P(v.x, v.y, v.z);
    // Lot 4 in construct mode starts from the box's corner with an offset of 3 right and 5 up; the
    // last terms are again half the plate's size.
    EXPECT_EQ(rect.left, a.x + 3 - 2);
    EXPECT_EQ(rect.top, a.y - 5 - 3);
}

// ---- The rotated preview --------------------------------------------------------------------

TEST_P(ConstructionViewDrawTest, ThePreviewWalksByQuarterAndDrawsTheBoxFlatOrTheModelTextured) {
    Show(3);
    m_view->SetMode(3);
    const sBlockBox b = m_building->GetBounds();
    // The first and last angle of the quarters and a full turn. 512 must behave like 0.
    const i32 angles[] = {0, 127, 128, 255, 256, 384, 511, 512};
    for (i32 angle : angles) {
        SCOPED_TRACE(angle);
        // A turn has 512 steps and a quarter 128, so 127 is still quarter 0, 128 is quarter 1 and
        // 511 is quarter 3.
        const i32 q = (angle & 511) / 128;
        std::vector<std::pair<float, float>> expected;
        // The walk runs from the far corner to the near one, so x turns round in quarters 2 and 3
        // and y in quarters 1 and 2. In an 8 by 8 model at angle 256 it starts at (7, 7) and ends
        // at (0, 0).
        for (i32 i = 0; i < b.w; ++i) {
            const i32 x = q <= 1 ? i : b.w - 1 - i;
            for (i32 j = 0; j < b.h; ++j) {
                const i32 y = (q == 0 || q == 3) ? j : b.h - 1 - j;
                float at[2];
                m_view->ProjectRotated({x, y, 0}, angle & 511, at);
                expected.push_back({at[0], at[1]});
            }
        }
        // The marks are emptied first, so the bit checked after the draw was set by the draw
        // itself.
        m_view->ClearPaneMarks();
        m_rec->calls.clear();
        m_view->DrawRotatedPreview(angle);
        std::vector<std::pair<float, float>> ground;
        for (const sRenderCall& c : m_rec->calls) {
            ASSERT_TRUE(c.op == eRenderOp::PreviewTextured ||
                        c.op == eRenderOp::PreviewAllTextured || c.op == eRenderOp::SetScale);
            // Each column has one ground cell, so the cells at z 0 alone give the order of the
            // columns. The floats can be compared exactly, as both sides come from the same
            // projection.
            if (c.op != eRenderOp::SetScale && c.cell.GetZ() == 0) {
                ground.push_back({c.f[0], c.f[1]});
            }
        }
        EXPECT_EQ(ground, expected);
        EXPECT_TRUE(m_view->GetRedrawPanes()[0] & 2u);
    }
    // Construct mode: the view box, flat, with front columns whole.
    m_view->SetMode(0);
    m_rec->calls.clear();
    m_view->DrawRotatedPreview(0);
    const sBlockBox& v = m_view->ViewBox();
    u32 front = 0, other = 0;
    for (const sRenderCall& c : m_rec->calls) {
        front += c.op == eRenderOp::PreviewAllFaces;
        other += c.op == eRenderOp::PreviewFaces;
        EXPECT_FALSE(c.op == eRenderOp::PreviewTextured || c.op == eRenderOp::PreviewAllTextured);
    }
    // The last column in x and the last row in y share a corner, which counts once: 8 + 8 - 1 is
    // 15 for an 8 by 8 box. These columns hold only their ground cell, so each gives one call.
    EXPECT_EQ(front, static_cast<u32>(v.w + v.h - 1));
    // The tower at (2, 3) is its column's four cells lifted by z << s.
    const i32 s = m_view->GetZoomShift();
    float base[2];
    m_view->ProjectRotated({2, 3, 0}, 0, base);
    u32 tower = 0;
    for (const sRenderCall& c : m_rec->calls) {
        // The expected lift follows the layer of each recorded cell. At shift 2 a cell at z 3 must
        // lie 12 pixels above the ground cell of its column.
        const float lift = static_cast<float>(static_cast<i32>(c.cell.GetZ()) << s);
        tower += c.f[0] == base[0] && c.f[1] == base[1] - lift;
    }
    EXPECT_EQ(tower, 4u);
    EXPECT_GT(other, 0u);
}

// ---- The bevel and the present, in pixels ---------------------------------------------------

TEST_P(ConstructionViewDrawTest, AnUnmarkedFrameOpensNoScenePresentsOnceAndDrawsTheBevel) {
    Show(0);
    const i32 w = m_view->GetWidth(), h = m_view->GetHeight();
    // As large as the window and filled with 0, so that a pixel the view did not write can be told
    // from the picture.
    cQNBuffer* surface = MakeTarget(static_cast<u32>(w), static_cast<u32>(h), 0x0000);
    m_view->LendOwnBuffer(surface);
    // Consume what SetBuilding marked.
    m_view->Draw();
    m_view->Draw();
    cQNBuffer* work = m_view->GetWorkBuffer();
    const u16 inside = 0x1234;
    ASSERT_TRUE(work->Lock(1));
    // Fills the work buffer with a value of its own. A frame with nothing marked must leave it
    // alone and just copy it to the surface, where the probes look for it.
    work->FillAll(inside, nullptr);
    work->Unlock(1);
    m_rec->calls.clear();
    ASSERT_TRUE(m_view->Draw());
    EXPECT_FALSE(Has(eRenderOp::BeginScene));
    const u16 light = static_cast<u16>(surface->RGBToPixel(111, 114, 163));
    const u16 dark = static_cast<u16>(surface->RGBToPixel(49, 54, 124));
    struct sProbe {
        i32 x, y;
        u16 pixel;
    };
    // Top and left have the light line outside and the dark one inside, while the bottom has light
    // at h - 2 and dark at h - 1. The right side has no line of its own: the probe at half height
    // finds the picture, and only the top and bottom lines reach the last column.
    const sProbe probes[] = {
        {w / 2, 0, light}, {w / 2, 1, dark},       {0, h / 2, light},
        {1, h / 2, dark},  {w / 2, h - 2, light},  {w / 2, h - 1, dark},
        {w - 1, 0, light}, {w - 1, h - 1, dark},   {w / 2, h / 2, inside},
        {2, 2, inside},    {w - 1, h / 2, inside}, {w / 2, h - 3, inside},
    };
    for (const sProbe& p : probes) {
        EXPECT_EQ(At(surface, static_cast<u32>(p.x), static_cast<u32>(p.y)), p.pixel)
            << p.x << "," << p.y;
    }
    // Taken back before TearDown, so the view does not shut down while still holding the test's
    // surface.
    m_view->LendOwnBuffer(nullptr);
}

TEST_P(ConstructionViewDrawTest, FramesAfterShutdownDrawAndPostNothing) {
    Show(0);
    struct cCounter : cIQNMessageTarget {
        bool QueryInterface(u32, void**) override { return false; }
        // The counter lives on the stack, so it does not count references and cannot be deleted
        // through Release.
        u32 AddRef() override { return 1; }
        u32 Release() override { return 1; }
        bool DoMessage(const sQNMessage*) override {
            ++posts;
            return false;
        }
        u32 posts = 0;
    } counter;
    cQNMessageServer* server = QNWinMessageServer();
    for (u32 id : kViewNotifications) {
        server->AddNotification(&counter, id);
    }
    // Delivers what Show has queued and then starts the count at 0, so only posts made after
    // Shutdown are counted.
    server->Pump(0);
    counter.posts = 0;
    // TearDown shuts the same view down again, so Shutdown has to bear a second call.
    m_view->Shutdown();
    m_view->InvalidatePane(0);
    m_view->Update();
    m_view->Draw();
    // On a live view a spin marks the model pane by itself, which makes it a second way to ask for
    // a drawing besides InvalidatePane.
    m_view->SpinAngle() = 5;
    m_view->Update();
    // A post is counted on delivery, so the queue must be emptied before the count is read.
    server->Pump(0);
    EXPECT_EQ(counter.posts, 0u);
    for (u32 id : kViewNotifications) {
        // Removed before the counter goes out of scope, because TearDown pumps the server once
        // more.
        server->RemoveNotification(&counter, id);
    }
}

// Runs every test above once for each layout; the value reaches StartDisplay through GetParam in
// SetUp.
INSTANTIATE_TEST_SUITE_P(Layouts, ConstructionViewDrawTest, voxtest::BothLayouts(),
                         voxtest::LayoutName);

} // namespace
} // namespace modeltest
