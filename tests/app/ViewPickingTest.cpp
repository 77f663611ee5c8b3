// Picking: against the picture the renderer draws, and the table of planes, hidden faces,
// handles and re-picks.
#include "ViewEditingSupport.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/BlockShape.h"
#include "framework/graphics/QNBuffer.h"

#include <map>

namespace viewtest {
namespace {

using modeltest::Block;

// These tests check that picking a screen point returns what the view shows there. FaceMap draws
// the model one face at a time into the view's work buffer and records which face ends up on each
// pixel, and the first test compares Pick against that map. The other two run on a fixture with
// one lot shown in mode 0, and check planes, hidden faces, re-picks and handles at chosen points.
// Several checks depend on state left by earlier calls: the last picked point, the handle
// rectangles that a pick places, and the view box and plane position, which are changed through
// references.
struct sDrawnFace {
    u32 cell;
    sBlockPos pos;
    u8 face;
};

// Draws every face the viewer can see one at a time in painter's order and keeps, per
// pixel, the last face that covered it (0: none, else index + 1 into faces).
std::vector<u32> FaceMap(cConstructionView& view, cBuilding& model, std::vector<sDrawnFace>& faces,
                         sQNRect& extent) {
    cQNBuffer* buffer = view.GetWorkBuffer();
    cBlockRenderer* renderer = view.GetRenderer();
    const i32 W = static_cast<i32>(buffer->GetWidth());
    const i32 H = static_cast<i32>(buffer->GetHeight());
    std::vector<u32> map(static_cast<size_t>(W) * H, 0);
    // The renderer takes the view's own zoom, so the drawn faces fall on the same pixels that Pick
    // is asked about.
    renderer->SetScale(view.GetZoom());
    renderer->ComputeLighting(1, 0);
    const i32 s = view.GetZoomShift();
    const sBlockBox& b = model.GetBounds();
    // The rectangle starts inside out so that the first covered pixel sets all four sides. If
    // nothing is drawn, left stays at W and right at 0, which the caller checks. Right and bottom
    // are exclusive.
    extent = {W, H, 0, 0};
    for (i32 x = 0; x < b.w; ++x) {
        for (i32 y = 0; y < b.h; ++y) {
            for (i32 z = 0; z < b.d; ++z) {
                // Index 0 means there is no cell at this position.
                const u32 index = model.FindCell({x, y, z});
                if (!index) {
                    continue;
                }
                const sBlockCell& cell = model.GetCell(index);
                sQNPoint at;
                view.Project({x, y, 0}, at);
                // Height is applied by hand after projecting level 0: each level lifts the point
                // by 1 << s pixels, so with a shift of 5 a cell at z 2 sits 64 pixels higher.
                at.y -= z * (1 << s);
                const u8* list = g_blockShapes[cell.GetShape()].rotationFaces[cell.GetRotation()];
                for (u32 i = 0; i < 6 && list[i] != kShapeListEnd; ++i) {
                    const u8 face = list[i];
                    // The bit numbered face in the visible mask tells whether this face is shown;
                    // hidden faces never enter the map.
                    if (!(cell.visible >> face & 1)) {
                        continue;
                    }
                    EXPECT_TRUE(buffer->Lock(1));
                    // The buffer is wiped before each face, so any non-zero pixel afterwards
                    // belongs to this face alone.
                    buffer->FillAll(0, nullptr);
                    buffer->Unlock(1);
                    renderer->BeginScene();
                    renderer->SetCellCorners(at, cell.GetRotation());
                    renderer->DrawFaceFlat(g_blockShapes[cell.GetShape()].faces[face], 0xFFFFFFFF,
                                           cell.GetRotation());
                    renderer->EndScene();
                    faces.push_back({index, {x, y, z}, face});
                    // The id is taken after the push, so the first face gets 1 and 0 stays free
                    // for uncovered pixels. The caller reads the face back as faces[id - 1].
                    const u32 id = static_cast<u32>(faces.size());
                    EXPECT_TRUE(buffer->Lock(0x80));
                    const u8* bits = buffer->GetBits();
                    const u32 pitch = buffer->GetPitch();
                    // Only a square around the projected point is scanned, reaching 3 << s pixels
                    // each way (96 at a shift of 5) and clipped to the buffer. A face reaching
                    // further would lose its outer pixels from the map.
                    const i32 r = 3 << s;
                    for (i32 py = std::max(0, at.y - r); py < std::min(H, at.y + r); ++py) {
                        // Pitch counts bytes, so the row address is worked out before the cast to
                        // 16-bit pixels.
                        const u16* row = reinterpret_cast<const u16*>(bits + py * pitch);
                        for (i32 px = std::max(0, at.x - r); px < std::min(W, at.x + r); ++px) {
                            if (row[px]) {
                                // A later face overwrites an earlier one, which is why the x, y, z
                                // loop order matters: it must run from back to front.
                                map[static_cast<size_t>(py) * W + px] = id;
                                extent.left = std::min(extent.left, px);
                                extent.top = std::min(extent.top, py);
                                extent.right = std::max(extent.right, px + 1);
                                extent.bottom = std::max(extent.bottom, py + 1);
                            }
                        }
                    }
                    buffer->Unlock(0x80);
                }
            }
        }
    }
    return map;
}

TEST_F(ViewTest, EveryInnerPixelOfADrawnFacePicksThatFace) {
    struct sCase {
        u32 lot;
        i32 zoom;
    };
    for (const sCase& c : {sCase{3, 2}, sCase{2, 5}}) {
        SCOPED_TRACE(testing::Message() << "lot " << c.lot << " zoom " << c.zoom);
        BuildingRef b = Lot(c.lot, 64, false);
        const i32 m = static_cast<i32>(b->GetN()) / 2;
        // The layout mixes cubes side by side and stacked, which hide each other's faces, with
        // shape 2 in all four rotations and a cube at level 2 with none listed below it.
        const struct {
            sBlockPos at;
            u32 shape, rotation;
        } cells[] = {
            {{m, m, 0}, 0, 0},         {{m + 1, m, 0}, 0, 0},     {{m, m, 1}, 0, 0},
            {{m - 2, m + 1, 0}, 2, 0}, {{m - 2, m - 1, 0}, 2, 1}, {{m + 2, m - 2, 0}, 2, 2},
            {{m + 1, m + 2, 0}, 2, 3}, {{m - 1, m - 1, 2}, 0, 0}, {{m + 2, m + 1, 0}, 3, 1},
        };
        for (const auto& cell : cells) {
            sBlockCell record = Block(cell.shape, cell.rotation, cell.at.z);
            ASSERT_TRUE(b->SetCell(cell.at, record));
        }
        Show(std::move(b));
        m_view->SetMode(1);
        while (static_cast<i32>(m_view->GetZoomLevel()) < c.zoom) {
            // A step that fails ends the test here; otherwise the loop would never finish.
            ASSERT_TRUE(m_view->StepZoom(1));
        }
        ASSERT_EQ(static_cast<i32>(m_view->GetZoomLevel()), c.zoom);

        std::vector<sDrawnFace> faces;
        sQNRect extent;
        // The map is complete before the first pick, and Pick is then compared with this fixed
        // copy rather than with the work buffer.
        const std::vector<u32> map = FaceMap(*m_view, Model(), faces, extent);
        ASSERT_LT(extent.left, extent.right);
        const i32 W = static_cast<i32>(m_view->GetWorkBuffer()->GetWidth());
        const auto id = [&](i32 x, i32 y) { return map[static_cast<size_t>(y) * W + x]; };
        u32 inner = 0, background = 0, wrong = 0;
        std::map<u32, u32> seenFaces;
        // The scan stays one pixel inside the extent, so the 3 by 3 neighbourhood read below never
        // leaves the map.
        for (i32 y = extent.top + 1; y < extent.bottom - 1; ++y) {
            for (i32 x = extent.left + 1; x < extent.right - 1; ++x) {
                const u32 k = id(x, y);
                bool uniform = true;
                for (i32 dy = -1; dy <= 1 && uniform; ++dy) {
                    for (i32 dx = -1; dx <= 1; ++dx) {
                        uniform = uniform && id(x + dx, y + dy) == k;
                    }
                }
                // Pixels whose neighbours show another face, or background, are skipped, so a
                // one-pixel difference along an edge does not count as a wrong pick.
                if (!uniform) {
                    continue;
                }
                sViewPick pick;
                m_view->Pick(x, y, pick);
                if (k == 0) {
                    ++background;
                    // The counter goes up on every wrong pick, but only the first five per case
                    // print a message. Background and face errors share it, and the final check
                    // needs it to be 0.
                    if (pick.hit == kHitFace && wrong++ < 5) {
                        ADD_FAILURE() << "background " << x << "," << y << " picks a face";
                    }
                    continue;
                }
                ++inner;
                ++seenFaces[k];
                const sDrawnFace& f = faces[k - 1];
                const bool same = pick.hit == kHitFace && pick.cell == f.cell &&
                                  pick.face == f.face && pick.pos.x == f.pos.x &&
                                  pick.pos.y == f.pos.y && pick.pos.z == f.pos.z;
                if (!same && wrong++ < 5) {
                    ADD_FAILURE() << x << "," << y << " shows face " << int(f.face) << " of "
                                  << f.pos.x << "," << f.pos.y << "," << f.pos.z
                                  << " but picks hit " << pick.hit << " face " << int(pick.face)
                                  << " of " << pick.pos.x << "," << pick.pos.y << "," << pick.pos.z;
                }
            }
        }
        EXPECT_EQ(wrong, 0u);
        EXPECT_GT(background, 0u);
        // Most faces show inner pixels even at the smallest zoom (thin triangles may not).
        EXPECT_GT(seenFaces.size() * 2, faces.size());
        EXPECT_GT(inner, 40u);
    }
}

class ViewPickTableTest : public ViewTest {
protected:
    void SetUp() override {
        // The base fixture has to be set up first, since m_view and the lot come from it.
        ViewTest::SetUp();
        BuildingRef b = Lot(2);
        Show(std::move(b));
        m_view->SetMode(0);
        Deliver();
    }
};

TEST_F(ViewPickTableTest, PlanesHiddenFacesHandlesAndRepicks) {
    // This is a copy, so the expected positions stay put when the depth of the view's box is
    // changed further down.
    const sBlockBox box = m_view->ViewBox();
    // Empty space inside the construct frame: the flat plane's point, with the cell there.
    sViewPick pick;
    m_view->Pick(Bottom(2, 3).x, Bottom(2, 3).y, pick);
    EXPECT_EQ(pick.hit, kHitBottomPlane);
    EXPECT_EQ(pick.pos.x, box.x + 2);
    EXPECT_EQ(pick.pos.y, box.y + 3);
    EXPECT_EQ(pick.cell, Model().FindCell({box.x + 2, box.y + 3, 0}));
    EXPECT_NE(pick.cell, 0u); // the ground tile
    // The plane is raised to level 5, where the lot has no cell, so the same square must now
    // answer with the plane and cell 0.
    m_view->PlanePosition() = {box.x, box.y, 5};
    m_view->Pick(Bottom(2, 3).x, Bottom(2, 3).y, pick);
    EXPECT_EQ(pick.hit, kHitBottomPlane);
    EXPECT_EQ(pick.pos.z, 5);
    EXPECT_EQ(pick.cell, 0u);
    // A hit on the left plane is checked in x and z, and one on the right plane in y and z; the
    // remaining coordinate belongs to the plane itself.
    m_view->Pick(Left(1, 2).x, Left(1, 2).y, pick);
    EXPECT_EQ(pick.hit, kHitLeftPlane);
    EXPECT_EQ(pick.pos.x, box.x + 1);
    EXPECT_EQ(pick.pos.z, box.z + 2);
    m_view->Pick(Right(3, 1).x, Right(3, 1).y, pick);
    EXPECT_EQ(pick.hit, kHitRightPlane);
    EXPECT_EQ(pick.pos.y, box.y + 3);
    EXPECT_EQ(pick.pos.z, box.z + 1);

    // A key press re-picks at the last point.
    sViewPick again;
    // An x of -1 asks for the previous point again. The result goes into a fresh pick, so a match
    // with the right plane must come from this call.
    m_view->Pick(-1, 0, again);
    EXPECT_EQ(again.hit, kHitRightPlane);
    EXPECT_EQ(again.pos.y, pick.pos.y);

    // The face a neighbour hides is passed over: the top of a cube under one that lies
    // above the view box answers with the cube behind.
    const sBlockPos a{box.x + 5, box.y + 5, 1};
    sBlockCell cube = modeltest::Cube(1);
    ASSERT_TRUE(Model().SetCell(a, cube));
    cube = modeltest::Cube(2);
    ASSERT_TRUE(Model().SetCell({a.x, a.y, 2}, cube));
    cube = modeltest::Cube(1);
    ASSERT_TRUE(Model().SetCell({a.x - 1, a.y - 1, 1}, cube));
    m_view->SetMode(1);
    const sQNPoint top = FaceCentre({a.x, a.y, 2}, 0); // the upper cube's top
    // One level is 1 << shift pixels, so moving down by that much from the upper cube's top centre
    // gives the centre of the lower cube's top.
    m_view->Pick(top.x, top.y + (1 << m_view->GetZoomShift()), pick);
    EXPECT_EQ(pick.pos.z, 2) << "the upper cube's sides cover the lower top";
    // Levels 0 and 1 remain in view. Only the view box shrinks; the upper cube is still in the
    // model and so still hides the top below it.
    m_view->ViewBox().d = 2; // the upper cube is left out
    m_view->Pick(top.x, top.y + (1 << m_view->GetZoomShift()), pick);
    EXPECT_EQ(pick.hit, kHitFace);
    EXPECT_EQ(pick.pos.x, a.x - 1);
    EXPECT_EQ(pick.pos.y, a.y - 1);
}

TEST_F(ViewPickTableTest, HandlesHitOnTheirEdgesInTheirOrderAndTakeTheHand) {
    cQNBuffer* images[4];
    for (u32 i = 0; i < 4; ++i) {
        images[i] = MakeImage(12, 10, [](u32, u32) { return 0xFF00FF00u; });
        m_view->SetHandleImage(i, images[i]);
    }
    sViewPick pick;
    m_view->Pick(0, 0, pick); // places the handle rectangles
    // This points at the view's own rectangles, so it follows later changes to them.
    const sQNRect* r = m_view->HandleRects();
    struct sRow {
        u32 entry;
        i32 x, y;
        u16 hit;
    };
    // Each row names a corner of one handle and the hit expected there. Entries 2 and 3 both
    // answer as the flat plane's handle.
    const sRow rows[] = {
        {0, r[0].right, r[0].bottom, kHitHandleLeft},
        {1, r[1].left, r[1].top, kHitHandleRight},
        {2, r[2].right, r[2].top, kHitHandleFlat},
        {3, r[3].left, r[3].bottom, kHitHandleFlat},
    };
    // Each handle alone: its right and bottom edges count, one past them does not.
    for (const sRow& row : rows) {
        for (u32 j = 0; j < 4; ++j) {
            // A null image switches a handle off, so an overlapping neighbour cannot answer for
            // the one under test.
            m_view->SetHandleImage(j, j == row.entry ? images[j] : nullptr);
        }
        u16 hit = 0;
        EXPECT_TRUE(m_view->HitHandles(row.x, row.y, hit)) << row.entry;
        EXPECT_EQ(hit, row.hit) << row.entry;
        // Clearing hit first shows that the two misses below leave it untouched.
        hit = 0;
        EXPECT_FALSE(m_view->HitHandles(r[row.entry].right + 1, r[row.entry].bottom, hit));
        EXPECT_FALSE(m_view->HitHandles(r[row.entry].left, r[row.entry].bottom + 1, hit));
        EXPECT_EQ(hit, 0);
    }
    for (u32 j = 0; j < 4; ++j) {
        m_view->SetHandleImage(j, images[j]);
    }
    // Entry 2 is tried first: where it overlaps entry 0, the flat plane's handle answers.
    m_view->SetHandleImage(2, nullptr);
    u16 hit = 0;
    // A copy is needed because entry 2 is about to be moved onto this rectangle and the rectangles
    // are placed again later.
    const sQNRect r0 = r[0];
    EXPECT_TRUE(m_view->HitHandles(r0.left, r0.top, hit));
    EXPECT_EQ(hit, kHitHandleLeft);
    m_view->SetHandleImage(2, images[2]);
    // Writing into the view's array makes the two handles overlap exactly. No pick may come
    // between this and HitHandles, as it would place the rectangles again.
    sQNRect& moved = const_cast<sQNRect*>(r)[2];
    moved = r0;
    hit = 0;
    EXPECT_TRUE(m_view->HitHandles(r0.left, r0.top, hit));
    EXPECT_EQ(hit, kHitHandleFlat);

    // Over a handle the hand is the tool; over a face in construct mode no tool is.
    m_view->SelectTool(5);
    m_view->SetHandleImage(2, nullptr);
    m_view->SetHandleImage(3, nullptr);
    m_view->Pick(0, 0, pick);
    const sQNRect h1 = m_view->HandleRects()[1];
    // The pick is written into the view's hover pick, because the active tool and OverHandle are
    // expected to follow from what is hovered. Tool 5 stays selected, yet 18, the hand, is active.
    m_view->Pick(h1.left + 1, h1.top + 1, m_view->HoverPick());
    EXPECT_EQ(m_view->HoverPick().hit, kHitHandleRight);
    EXPECT_EQ(m_view->GetActiveTool(), 18);
    EXPECT_TRUE(m_view->OverHandle());
    m_view->SelectTool(5);
    sBlockCell cube = modeltest::Cube(1);
    const sBlockBox& box = m_view->ViewBox();
    ASSERT_TRUE(Model().SetCell({box.x + box.w - 1, box.y + box.h - 1, 1}, cube));
    sQNPoint c;
    // Level 2 is the top of the cube at level 1, so a point two pixels below this one should land
    // on the cube; the assertion confirms it before the tool is checked.
    m_view->Project({box.x + box.w - 1, box.y + box.h - 1, 2}, c);
    m_view->Pick(c.x, c.y + 2, m_view->HoverPick());
    ASSERT_EQ(m_view->HoverPick().hit, kHitFace);
    EXPECT_EQ(m_view->GetActiveTool(), 0);
    EXPECT_FALSE(m_view->OverHandle());
    // Tool 4 is the contrast to tool 5: over the same face it stays active instead of dropping to
    // 0.
    m_view->SelectTool(4);
    m_view->Pick(c.x, c.y + 2, m_view->HoverPick());
    EXPECT_EQ(m_view->GetActiveTool(), 4);
}

} // namespace
} // namespace viewtest
