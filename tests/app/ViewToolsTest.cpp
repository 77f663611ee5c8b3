// The tools in each mode and with each button, and the algorithms under them: plane marks,
// texture runs, the bucket and decals.
#include "ViewEditingSupport.h"

#include "editor/app/EditorColorSettings.h"
#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"

#include <random>

namespace viewtest {
namespace {

using modeltest::Block;
using modeltest::Cube;

class ViewToolTest : public ConstructViewTest {
protected:
    sBlockPos At(i32 a, i32 b, i32 z) { return {Box().x + a, Box().y + b, z}; }
    void Click(bool left, sQNPoint at, u32 flags = 0) {
        ASSERT_TRUE(Press(left, at, flags));
        ASSERT_TRUE(Release(left, at, flags));
    }
    void Drag(bool left, sQNPoint from, sQNPoint to, u32 flags = 0) {
        ASSERT_TRUE(Press(left, from, flags));
        ASSERT_TRUE(Move(to, flags | (left ? kQNButtonLeft : kQNButtonRight)));
        ASSERT_TRUE(Release(left, to, flags));
    }
    cTextureEntry* Entry(u32 id) { return m_library.FindById(id); }
    cTextureEntry* FaceTexture(const sBlockPos& p, u32 face, bool decal = false) {
        const u32 at = Model().FindCell(p);
        if (!at) {
            return nullptr;
        }
        const sFacePaint& paint = Model().GetCell(at).paint[face];
        cTextureEntry* entry = nullptr;
        Model().GetSlotTexture(&entry, decal ? paint.decal : paint.texture);
        return entry;
    }
    const sFacePaint& Paint(const sBlockPos& p, u32 face) {
        return Model().GetCell(Model().FindCell(p)).paint[face];
    }
    void Put(const sBlockPos& p, sBlockCell cell) { ASSERT_TRUE(Model().SetCell(p, cell)); }
};

TEST_F(ViewToolTest, ConstructToolsBuildAndErase) {
    // Block: left builds the shape chosen, right removes.
    m_view->SetBlockShape(2, 3);
    m_view->SelectTool(5);
    Click(true, Bottom(2, 3));
    const u32 built = Model().FindCell(At(2, 3, 1));
    ASSERT_NE(built, 0u);
    EXPECT_EQ(Model().GetCell(built).GetShape(), 2u);
    EXPECT_EQ(Model().GetCell(built).GetRotation(), 3u);
    QNWinMessageServer()->Pump(0);
    EXPECT_TRUE(m_recorder.Saw(kViewMsgModelChanged));
    Click(false, Bottom(2, 3));
    EXPECT_EQ(Model().FindCell(At(2, 3, 1)), 0u);

    // Line: the cells AddLine puts from (0, 0) to (3, 2).
    m_view->SetBlockShape(0, 0);
    m_view->SelectTool(6);
    Drag(true, Bottom(0, 0), Bottom(3, 2));
    BuildingRef line = Lot(2);
    sBlockCell cube = Cube(1);
    line->AddLine(At(0, 0, 1), At(3, 2, 1), cube);
    u32 cells = 0;
    for (i32 a = 0; a < 4; ++a) {
        for (i32 b = 0; b < 3; ++b) {
            const bool want = line->FindCell(At(a, b, 1)) != 0;
            EXPECT_EQ(Model().FindCell(At(a, b, 1)) != 0, want) << a << "," << b;
            cells += want;
        }
    }
    EXPECT_EQ(cells, 4u);
    EXPECT_EQ(m_view->BottomSlice()[Box().x][Box().y], 0) << "the marks go at the release";
    Drag(false, Bottom(0, 0), Bottom(3, 2));
    for (i32 a = 0; a < 4; ++a) {
        for (i32 b = 0; b < 3; ++b) {
            EXPECT_EQ(Model().FindCell(At(a, b, 1)), 0u);
        }
    }

    // Box: 3 x 2 filled, then cleared.
    m_view->SelectTool(7);
    Drag(true, Bottom(1, 1), Bottom(3, 2));
    for (i32 a = 1; a <= 3; ++a) {
        for (i32 b = 1; b <= 2; ++b) {
            EXPECT_NE(Model().FindCell(At(a, b, 1)), 0u);
        }
    }
    Drag(false, Bottom(3, 2), Bottom(1, 1));
    for (i32 a = 1; a <= 3; ++a) {
        for (i32 b = 1; b <= 2; ++b) {
            EXPECT_EQ(Model().FindCell(At(a, b, 1)), 0u);
        }
    }

    // Eraser in construct mode: the cell at the plane point.
    Put(At(5, 5, 1), Cube(1));
    m_view->SelectTool(3);
    Click(true, Bottom(5, 5));
    EXPECT_EQ(Model().FindCell(At(5, 5, 1)), 0u);
    EXPECT_NE(Model().FindCell(At(5, 5, 0)), 0u);
}

TEST_F(ViewToolTest, PaintAndDecalToolsAndTheEyedropper) {
    const u32 red = AddTexture(16, 16, 0xFFFF0000);
    const u32 blue = AddTexture(16, 16, 0xFF0000FF);
    const sBlockPos p{8, 8, 0};
    sBlockCell ground = Model().GetCell(Model().FindCell(p));
    Model().SetFaceTextureParam(ground, 0, Entry(blue), 0x37);
    Put(p, ground);
    m_view->SetMode(1);
    const sQNPoint top = FaceCentre(p, 0);

    // The brush keeps the parameter byte; the right button clears texture and decal.
    m_view->SelectTool(8);
    m_view->SetPaintTexture(red);
    Click(true, top);
    EXPECT_EQ(FaceTexture(p, 0), Entry(red));
    EXPECT_EQ(Paint(p, 0).textureParam, 0x37);
    Click(false, top);
    EXPECT_EQ(FaceTexture(p, 0), nullptr);

    // The bucket: the right button fills as the left does, with the paint texture.
    m_view->SelectTool(9);
    Click(false, top);
    EXPECT_EQ(FaceTexture(p, 0), Entry(red));
    EXPECT_EQ(FaceTexture({9, 8, 0}, 0), Entry(red)) << "the ground around is filled too";

    // The eyedropper acts only at the left release.
    m_view->SetPaintTexture(0);
    m_view->SelectTool(4);
    Deliver();
    ASSERT_TRUE(Press(true, top));
    EXPECT_EQ(m_view->GetPaintTexture(), 0u);
    ASSERT_TRUE(Release(true, top));
    EXPECT_EQ(m_view->GetPaintTexture(), red);
    QNWinMessageServer()->Pump(0);
    const cRecorder::sSeen* picked = m_recorder.Last(kViewMsgPicked);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->a, 1u);
    EXPECT_EQ(picked->b, red);
    EXPECT_EQ(picked->c, 0u);
    // A face without a texture: nothing changes, nothing is posted.
    const sBlockPos bare{3, 12, 0};
    sBlockCell clean = Model().GetCell(Model().FindCell(bare));
    Model().SetFaceTexture(clean, 0, nullptr);
    Put(bare, clean);
    Deliver();
    Click(true, FaceCentre(bare, 0));
    QNWinMessageServer()->Pump(0);
    EXPECT_FALSE(m_recorder.Saw(kViewMsgPicked));
    EXPECT_EQ(m_view->GetPaintTexture(), red);

    // Eraser in paint mode: texture and decal of the face.
    sBlockCell decorated = Model().GetCell(Model().FindCell(p));
    Model().SetFaceDecal(decorated, 0, Entry(blue));
    Put(p, decorated);
    m_view->SelectTool(3);
    Click(true, top);
    EXPECT_EQ(FaceTexture(p, 0), nullptr);
    EXPECT_EQ(FaceTexture(p, 0, true), nullptr);

    // Decal mode: the decal tool, the eyedropper on the decal, the eraser.
    m_view->SetMode(2);
    m_view->SelectTool(10);
    m_view->SetDecalTexture(blue);
    Click(true, top);
    EXPECT_EQ(FaceTexture(p, 0, true), Entry(blue));
    m_view->SetDecalTexture(0);
    m_view->SelectTool(4);
    Deliver();
    Click(true, top);
    EXPECT_EQ(m_view->GetDecalTexture(), blue);
    QNWinMessageServer()->Pump(0);
    picked = m_recorder.Last(kViewMsgPicked);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->a, 2u);
    EXPECT_EQ(picked->b, blue);
    m_view->SelectTool(3);
    Click(true, top);
    EXPECT_EQ(FaceTexture(p, 0, true), nullptr);

    // Construct mode: the eyedropper takes the block shape.
    m_view->SetMode(0);
    Put(At(Box().w - 1, Box().h - 1, 2), Block(2, 1, 2));
    const sQNPoint c = FaceCentre(At(Box().w - 1, Box().h - 1, 2), kAnyFace);
    m_view->SelectTool(4);
    Deliver();
    Click(true, c);
    EXPECT_EQ(m_view->GetBlockShape(), 2);
    EXPECT_EQ(m_view->GetBlockRotation(), 1);
    QNWinMessageServer()->Pump(0);
    picked = m_recorder.Last(kViewMsgPicked);
    ASSERT_NE(picked, nullptr);
    EXPECT_EQ(picked->a, 0u);
    EXPECT_EQ(picked->b, 2u);
    EXPECT_EQ(picked->c, 1u);
}

TEST_F(ViewToolTest, TheEraserTouchesOnlyWhatItsModeErases) {
    // Construct mode erases plane points; a face pick leaves the cell at the planes alone.
    Put(At(4, 4, 1), Cube(1));
    m_view->SetPlanePosition(At(4, 4, 1));
    m_view->SelectTool(3);
    m_view->LeftDown() = true;
    sViewPick face;
    face.hit = kHitFace;
    face.face = 0;
    face.pos = At(9, 9, 0);
    face.cell = Model().FindCell(face.pos);
    const std::vector<sBlockCell> before = Cells();
    m_view->ApplyTool(face, kToolPress);
    EXPECT_TRUE(Cells() == before);
    // Paint mode erases faces; a plane point with a cell copies nothing to the planes.
    m_view->SetMode(1);
    m_view->SelectTool(3);
    sViewPick plane;
    plane.hit = kHitBottomPlane;
    plane.pos = At(4, 4, 1);
    plane.cell = Model().FindCell(At(9, 9, 0));
    m_view->PlanePosition() = At(4, 4, 1);
    m_view->ApplyTool(plane, kToolPress);
    EXPECT_TRUE(Cells() == before);
    m_view->LeftDown() = false;
}

TEST_F(ViewToolTest, CtrlRightTakesTheEyedropperUntilTheRelease) {
    m_view->SelectTool(5);
    ASSERT_TRUE(Press(false, Bottom(2, 2), kQNModControl));
    EXPECT_EQ(m_view->GetActiveTool(), 4);
    ASSERT_TRUE(Move(Bottom(3, 2), kQNButtonRight | kQNModControl));
    EXPECT_EQ(m_view->GetActiveTool(), 4);
    ASSERT_TRUE(Release(false, Bottom(3, 2), kQNModControl));
    EXPECT_EQ(m_view->GetActiveTool(), 5);
    EXPECT_EQ(m_view->GetSelectedTool(), 5);
    EXPECT_EQ(m_view->GetHighlightColour(), GetEditorColor(kColorConstructSelectedBlock));
    // Without Ctrl the right button shows the red rule while it is held.
    ASSERT_TRUE(Press(false, Bottom(2, 2)));
    EXPECT_EQ(m_view->GetHighlightColour(), 0xFFF7574Du);
    ASSERT_TRUE(Release(false, Bottom(2, 2)));
}

TEST_F(ViewToolTest, TheAutoScrollStepByPlaneAndPosition) {
    m_view->SelectTool(6);
    const sBlockBox b = Box();
    struct sRow {
        u16 plane;
        sBlockPos p;
        i32 step[3];
    };
    const sRow rows[] = {
        {kHitBottomPlane, {b.x - 1, b.y - 1, 0}, {-1, -1, 0}},
        {kHitBottomPlane, {b.x + 1, b.y + b.h + 1, 99}, {0, 1, 0}},
        {kHitBottomPlane, {b.x + b.w + 1, b.y + b.h, 0}, {1, 0, 0}},
        {kHitLeftPlane, {b.x - 1, -5, b.z - 1}, {-1, 0, -1}},
        {kHitLeftPlane, {b.x + b.w + 1, 99, b.z + b.d + 1}, {1, 0, 1}},
        {kHitLeftPlane, {b.x + 2, 0, b.z + 2}, {0, 0, 0}},
        {kHitRightPlane, {-9, b.y - 1, b.z + b.d}, {0, -1, 0}},
        {kHitRightPlane, {99, b.y + b.h + 1, b.z + b.d + 1}, {0, 1, 1}},
    };
    for (const sRow& row : rows) {
        m_view->PressPick().hit = row.plane;
        m_view->LeftDown() = true;
        sViewPick pick;
        pick.hit = 0;
        pick.pos = row.p;
        m_view->BeginTool(kQNButtonLeft);
        m_view->ApplyTool(pick, kToolDrag);
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(m_view->AutoScrollStep()[i], row.step[i])
                << row.plane << " " << row.p.x << "," << row.p.y << "," << row.p.z << " axis " << i;
        }
    }
    m_view->LeftDown() = false;
}

// ---- Plane marks ----------------------------------------------------------------------------

TEST_F(ViewToolTest, PlaneMarksAreTheCellsOfTheLine) {
    std::mt19937 random(29);
    BuildingRef scratch = Lot(2, 64, false);
    const u16 planes[3] = {kHitLeftPlane, kHitRightPlane, kHitBottomPlane};
    for (u32 round = 0; round < 60; ++round) {
        const u16 plane = planes[round % 3];
        std::uniform_int_distribution<i32> xy(0, 15), z(0, 20);
        sBlockPos a{xy(random), xy(random), z(random)};
        sBlockPos e{xy(random), xy(random), z(random)};
        if (round % 10 == 9) {
            e = a; // ends that coincide
        }
        // The fixed coordinate of the plane is the start's.
        (plane == kHitLeftPlane    ? e.y
         : plane == kHitRightPlane ? e.x
                                   : e.z) = plane == kHitLeftPlane    ? a.y
                                            : plane == kHitRightPlane ? a.x
                                                                      : a.z;
        m_view->PressPick().hit = plane;
        m_view->ClearPlaneSlices();
        m_view->DrawPlaneLine(a, e);
        sBlockCell cube = Cube(0);
        scratch->AddLine(a, e, cube);
        u32 cells = 0;
        for (i32 u = 0; u < 16; ++u) {
            for (i32 v = 0; v < 64; ++v) {
                sBlockPos p;
                u8 mark = 0;
                if (plane == kHitLeftPlane) {
                    p = {u, a.y, v};
                    mark = m_view->LeftSlice()[u][v];
                } else if (plane == kHitRightPlane) {
                    p = {a.x, u, v};
                    mark = m_view->RightSlice()[u][v];
                } else {
                    if (v >= 16) {
                        continue;
                    }
                    p = {u, v, a.z};
                    mark = m_view->BottomSlice()[u][v];
                }
                const bool cell = scratch->FindCell(p) != 0;
                cells += cell;
                ASSERT_EQ(mark != 0, cell) << "round " << round << " at " << u << "," << v;
            }
        }
        if (round % 10 == 9) {
            EXPECT_EQ(cells, 1u);
        }
        scratch->ClearBox({0, 0, 0}, {15, 15, 63});
    }

    // The box is clamped into the model.
    m_view->PressPick().hit = kHitBottomPlane;
    m_view->ClearPlaneSlices();
    m_view->DrawPlaneBox({-5, 14, 62}, {1, 400, 900});
    EXPECT_EQ(m_view->BottomSlice()[0][14], 1);
    EXPECT_EQ(m_view->BottomSlice()[1][15], 1);
    EXPECT_EQ(m_view->BottomSlice()[2][15], 0);
    EXPECT_EQ(m_view->BottomSlice()[1][13], 0);
    EXPECT_EQ(m_view->LeftSlice()[1][63], 1);
    EXPECT_EQ(m_view->LeftSlice()[1][61], 0);
    EXPECT_EQ(m_view->RightSlice()[15][62], 1);
}

// ---- Texture runs ---------------------------------------------------------------------------

TEST_F(ViewToolTest, FaceTexCoordRunsAlongWallsAndFloors) {
    const sBlockPos P{5, 5, 3};
    m_view->SetPlanePosition(P);
    m_view->SetToolTextureSize(64, 32);
    // The example: a direction-7 wall, column 0 row 1 at the start, row 0 above.
    EXPECT_EQ(m_view->FaceTexCoord(7, P), 0x01);
    EXPECT_EQ(m_view->FaceTexCoord(7, {5, 5, 4}), 0x00);
    for (i32 k = 0; k < 6; ++k) {
        // One cell on: 16 more pixels of column, modulo W; one up: 16 fewer of row.
        const u8 along = m_view->FaceTexCoord(7, {5, 5 + k, 3});
        EXPECT_EQ(along >> 4, ((16 * k + 64) % 64) >> 4) << k;
        const u8 up = m_view->FaceTexCoord(7, {5, 5, 3 + k});
        // A negative remainder keeps its low byte (the device wraps it).
        EXPECT_EQ(up & 15, static_cast<u8>((60 - 16 * k) % 32) >> 4) << k;
    }
    // Direction 1 runs the other way; other upright and sloped codes give 0.
    EXPECT_EQ(m_view->FaceTexCoord(1, {6, 5, 3}) >> 4, static_cast<u8>(-16 % 64) >> 4);
    for (u8 code : {0, 2, 3, 4, 5, 6, 9, 0x0F}) {
        EXPECT_EQ(m_view->FaceTexCoord(code, {7, 6, 2}), 0) << int(code);
    }
    // Flat faces by the model's rotation, at P, one cell on in x and one in y (64 x 64).
    m_view->SetToolTextureSize(64, 64);
    const u8 flat[4][3] = {
        {0x30, 0x33, 0x20}, {0x33, 0x03, 0x32}, {0x03, 0x00, 0x13}, {0x00, 0x30, 0x01}};
    for (u32 r = 0; r < 4; ++r) {
        for (u8 code : {u8{0x10}, u8{0x38}}) {
            EXPECT_EQ(m_view->FaceTexCoord(code, P), flat[r][0]) << r;
            EXPECT_EQ(m_view->FaceTexCoord(code, {6, 5, 3}), flat[r][1]) << r;
            EXPECT_EQ(m_view->FaceTexCoord(code, {5, 6, 3}), flat[r][2]) << r;
        }
        Model().Rotate(1);
    }
    // A size below one answers 0 instead of dividing by it.
    m_view->SetToolTextureSize(0, 32);
    EXPECT_EQ(m_view->FaceTexCoord(7, {5, 9, 1}), 0);
}

// ---- The bucket -----------------------------------------------------------------------------

TEST_F(ViewToolTest, TheBucketFillsTheConnectedFacesOfTheOldTexture) {
    const u32 old = AddTexture(32, 32, 0xFF808080);
    const u32 odd = AddTexture(16, 16, 0xFF00FF00);
    const u32 fresh = AddTexture(64, 32, 0xFFFF0000);
    // A wall facing +x (direction 7): x = 5, y 2..7, z 1..4, and a cube joined only at a
    // corner; one face of another texture; a separate wall piece; a wedge without such a
    // face on top.
    std::vector<sBlockPos> wall;
    for (i32 y = 2; y <= 7; ++y) {
        for (i32 z = 1; z <= 4; ++z) {
            wall.push_back({5, y, z});
        }
    }
    wall.push_back({5, 8, 5});
    const sBlockPos oddAt{5, 4, 2}, apart{5, 12, 1}, wedge{5, 2, 5};
    for (const sBlockPos& p : wall) {
        sBlockCell cube = Cube(p.z);
        Model().SetFaceTexture(
            cube, 3, Entry(p.x == oddAt.x && p.y == oddAt.y && p.z == oddAt.z ? odd : old));
        Put(p, cube);
    }
    sBlockCell piece = Cube(1);
    Model().SetFaceTexture(piece, 3, Entry(old));
    Put(apart, piece);
    sBlockCell w = Block(2, 2, 5);
    for (u8 f = 0; f < 5; ++f) {
        Model().SetFaceTexture(w, f, Entry(old));
    }
    Put(wedge, w);
    m_view->SetMode(1);
    sViewPick pick;
    pick.hit = kHitFace;
    pick.face = 3;
    pick.pos = {5, 3, 2};
    pick.cell = Model().FindCell(pick.pos);
    ASSERT_EQ(cConstructionView::WorldFaceCode(Model().GetCell(pick.cell), 3), 7);

    // The same texture changes nothing.
    const i32 ops = Model().GetUndoOpCount();
    m_view->BucketFill(pick, old);
    EXPECT_EQ(Model().GetUndoOpCount(), ops);

    m_view->BucketFill(pick, fresh);
    for (const sBlockPos& p : wall) {
        const bool isOdd = p.y == oddAt.y && p.z == oddAt.z;
        EXPECT_EQ(FaceTexture(p, 3), Entry(isOdd ? odd : fresh)) << p.y << "," << p.z;
    }
    EXPECT_EQ(m_view->GetFilledFaces(), wall.size() - 1);
    EXPECT_EQ(FaceTexture(apart, 3), Entry(old));
    for (u8 f = 0; f < 5; ++f) {
        EXPECT_EQ(FaceTexture(wedge, f), Entry(old)) << int(f);
    }
    // The parameters run from the picked cell: column 16 per cell along y, row by z.
    m_view->SetToolTextureSize(64, 32);
    for (const sBlockPos& p : wall) {
        if (p.y != oddAt.y || p.z != oddAt.z) {
            EXPECT_EQ(Paint(p, 3).textureParam, m_view->FaceTexCoord(7, p));
        }
    }
    EXPECT_EQ(Paint({5, 3, 2}, 3).textureParam, 0x01);
    EXPECT_EQ(Paint({5, 4, 2 + 1}, 3).textureParam, 0x10);
}

TEST_F(ViewToolTest, TexturesWithoutSizeOrOfHugeSizeAreSafe) {
    const u32 empty = AddTexture(16, 16, 0xFFFFFFFF, 0, 0);
    const u32 huge = AddTexture(16, 16, 0xFFFFFFFF, 1 << 20, 1 << 20);
    sBlockCell cube = Cube(1);
    Put({5, 5, 1}, cube);
    m_view->SetMode(2);
    sViewPick pick;
    pick.hit = kHitFace;
    pick.face = 3;
    pick.pos = {5, 5, 1};
    pick.cell = Model().FindCell(pick.pos);
    const i32 ops = Model().GetUndoOpCount();
    m_view->BucketFill(pick, empty);
    m_view->PlaceDecal(pick, empty);
    EXPECT_EQ(Model().GetUndoOpCount(), ops);
    // A decal of 2^20 pixels: only the cells inside the view box are walked.
    m_view->PlaceDecal(pick, huge);
    EXPECT_EQ(FaceTexture({5, 5, 1}, 3, true), Entry(huge));
    m_view->BucketFill(pick, huge);
    EXPECT_EQ(FaceTexture({5, 5, 1}, 3), Entry(huge));
}

// ---- Decals ---------------------------------------------------------------------------------

TEST_F(ViewToolTest, ADecalCoversItsCellsInsideTheViewBox) {
    const u32 big = AddTexture(32, 48, 0xFF00FFFF);
    const u32 small = AddTexture(16, 16, 0xFFFFFF00);
    for (i32 y = 4; y <= 6; ++y) {
        for (i32 z = 1; z <= 4; ++z) {
            Put({5, y, z}, Cube(z));
        }
    }
    m_view->SetMode(2);
    sViewPick pick;
    pick.hit = kHitFace;
    pick.face = 3;
    pick.pos = {5, 4, 1};
    pick.cell = Model().FindCell(pick.pos);
    // Leave z 3 and up out of the box.
    m_view->ViewBox().d = 3;
    m_view->PlaceDecal(pick, big);
    m_view->SetToolTextureSize(32, 48);
    for (i32 y = 4; y <= 6; ++y) {
        for (i32 z = 1; z <= 4; ++z) {
            const bool covered = y <= 5 && z <= 2;
            EXPECT_EQ(FaceTexture({5, y, z}, 3, true), covered ? Entry(big) : nullptr)
                << y << "," << z;
            if (covered) {
                EXPECT_EQ(Paint({5, y, z}, 3).decalParam, m_view->FaceTexCoord(7, {5, y, z}));
            }
        }
    }
    // 16 x 16 keeps the parameter byte; decal 0 clears.
    sBlockCell cell = Model().GetCell(Model().FindCell({5, 6, 1}));
    cell.paint[3].decalParam = 0x5A;
    Put({5, 6, 1}, cell);
    pick.pos = {5, 6, 1};
    pick.cell = Model().FindCell(pick.pos);
    m_view->PlaceDecal(pick, small);
    EXPECT_EQ(FaceTexture({5, 6, 1}, 3, true), Entry(small));
    EXPECT_EQ(Paint({5, 6, 1}, 3).decalParam, 0x5A);
    m_view->PlaceDecal(pick, 0);
    EXPECT_EQ(FaceTexture({5, 6, 1}, 3, true), nullptr);
}

} // namespace
} // namespace viewtest
