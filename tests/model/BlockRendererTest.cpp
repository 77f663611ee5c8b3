// The block renderer: corners, lighting, set-up and scenes, states and statistics, cell,
// preview and plane drawing.
#include "RendererSupport.h"

#include "ModelSupport.h"

#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"
#include "platform/PlatDevice3D.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using modeltest::Block;
using modeltest::Pixel565;
using modeltest::RendererTest;

// The base colour that shape 0 is expected to show when drawn flat.
constexpr u32 kGrey = 0xFFA0A0A0;

// lit is a copy, so shading it leaves the renderer's table untouched.
u32 Shaded(u32 lit, u32 base) {
    ShadeColorByLight(lit, base);
    return lit;
}

TEST(BlockRendererCorners, WholeCornersAreTheScaledUnitCornersTruncated) {
    cBlockRenderer r; // a new renderer is at scale 2
    // Corners 0 to 3 are the base and 4 to 7 the same points raised by the scale, so corner 4 is
    // (0, 2 - 2) and falls on corner 2.
    const sQNPoint at2[8] = {{0, 2}, {2, 1}, {0, 0}, {-2, 1}, {0, 0}, {2, -1}, {0, -2}, {-2, -1}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(r.GetWholeCorners()[i].x, at2[i].x) << i;
        EXPECT_EQ(r.GetWholeCorners()[i].y, at2[i].y) << i;
    }
    r.SetScale(8);
    for (u32 i = 0; i < 8; ++i) {
        // Four times the scale gives four times the offset: corner 1 goes from (2, 1) to (8, 4).
        EXPECT_EQ(r.GetWholeCorners()[i].x, at2[i].x * 4) << i;
        EXPECT_EQ(r.GetWholeCorners()[i].y, at2[i].y * 4) << i;
        EXPECT_EQ(r.GetIsoCorners()[i].x, static_cast<float>(at2[i].x * 4)) << i;
    }
    r.SetScale(2.5f); // toward zero on both sides
    // Corner 5 has y = -0.5 * 2.5 = -1.25, which is cut to -1; rounding down would give -2.
    const sQNPoint at25[8] = {{0, 2}, {2, 1}, {0, 0}, {-2, 1}, {0, 0}, {2, -1}, {0, -2}, {-2, -1}};
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(r.GetWholeCorners()[i].x, at25[i].x) << i;
        EXPECT_EQ(r.GetWholeCorners()[i].y, at25[i].y) << i;
    }
}

TEST(BlockRendererLighting, TheLitColourTable) {
    cBlockRenderer r;
    r.ComputeLighting(0, 0);
    const u32* L = r.GetLitColours();
    EXPECT_EQ(L[16], L[56]);
    // Entries 16 to 23 must agree, because a top faces the same way at each rotation. Entries 32
    // to 39 and 48 to 55 are 0 as a whole, alpha included, while the first eight are opaque.
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_EQ(L[32 + i], 0u) << i;
        EXPECT_EQ(L[48 + i], 0u) << i;
        EXPECT_EQ(L[16 + i], L[16]) << i;
        EXPECT_EQ(L[i] >> 24, 0xFFu) << i;
    }
    // Lit from the side of the face only: light 2 (from -x) is the one this face sees.
    sLight* lights = cBlockRenderer::Lights();
    // The light array is static and shared between renderers, so the changed entry is put back
    // before anything else is lit.
    const sLight saved = lights[2];
    lights[2].red = lights[2].green = lights[2].blue = 0;
    u32 away = 0;
    r.LightColour(&away, -1, 0, 0, 0);
    lights[2] = saved;
    EXPECT_EQ(away, 0xFF000000u);
    u32 lit = 0;
    r.LightColour(&lit, -1, 0, 0, 0);
    // 144/255 of light 2 alone (one step either way for the library's cosine); light 0,
    // behind the face, takes nothing away.
    EXPECT_NEAR(static_cast<int>(lit & 0xFF), 144, 1);
    // Multiplying the low byte by 0x010101 repeats it in all three channels, 0x90 giving 0x909090,
    // so this line demands an opaque grey.
    EXPECT_EQ(lit, 0xFF000000u | (lit & 0xFF) * 0x010101u);

    // A whole turn of the lights changes nothing.
    r.SetLightAngle(512);
    r.ComputeLighting(32, 0);
    u32 turned[kLitColourCount];
    // L points into the renderer's own table, which the next ComputeLighting overwrites, so the
    // first result is copied out.
    std::copy(L, L + kLitColourCount, turned);
    r.SetLightAngle(0);
    r.ComputeLighting(32, 0);
    for (u32 i = 0; i < kLitColourCount; ++i) {
        for (u32 shift = 0; shift < 32; shift += 8) {
            // Channels are compared one by one with a tolerance of 1, because the trigonometry of
            // a full turn need not come out bit for bit the same as that of angle 0.
            EXPECT_NEAR(static_cast<int>((turned[i] >> shift) & 0xFF),
                        static_cast<int>((L[i] >> shift) & 0xFF), 1)
                << i;
        }
    }
}

TEST(BlockRendererColours, ShadeScaleAndDarken) {
    struct Case {
        const char* name;
        u32 colour;
        u32 expected;
        void (*op)(u32&);
    };
    // ScaleColor takes both 1.5 and 2.5 to 2, rounding halves to even, and keeps the alpha.
    // ShadeColorByLight adds light - 127 to each base channel and takes the base's alpha: in the
    // clamping case blue is 96 + 64 - 127 = 33 = 0x21, red 16 + 0 - 127 stops at 0 and green 160 +
    // 255 - 127 stops at 255. ShadeColorDown subtracts its step from each colour channel and
    // leaves the alpha alone.
    const Case cases[] = {
        {"ScaleColor 0.5 takes 3 and 5 to 2", 0x80030503, 0x80020202,
         [](u32& c) { ScaleColor(c, 0.5f); }},
        {"ScaleColor 0.8", 0xFF6480FF, 0xFF5066CC, [](u32& c) { ScaleColor(c, 0.8f); }},
        {"ShadeColorByLight with 127 keeps the base", 0x127F7F7F, 0x80A0B0C0,
         [](u32& c) { ShadeColorByLight(c, 0x80A0B0C0); }},
        {"ShadeColorByLight clamps both ends", 0xFF00FF40, 0xFF00FF21,
         [](u32& c) { ShadeColorByLight(c, 0xFF10A060); }},
        {"ShadeColorDown", 0xFFA0A0A0, 0xFF808080, [](u32& c) { ShadeColorDown(c, 0x20); }},
        {"ShadeColorDown stops at 0", 0x4010F020, 0x4000D000,
         [](u32& c) { ShadeColorDown(c, 0x20); }},
    };
    for (const Case& c : cases) {
        u32 v = c.colour;
        c.op(v);
        EXPECT_EQ(v, c.expected) << c.name;
    }
}

class BlockRendererNoDisplay : public voxtest::GraphicsTest {};

// StartDisplay is not called, so the renderer gets a target but no device. The drawing calls after
// the failed BeginScene must return without touching a pixel.
TEST_F(BlockRendererNoDisplay, WithoutADisplayScenesFailAndNothingIsDrawn) {
    cQNBuffer* target = Make(32, 32, 7);
    target->AddRef(); // a reference of the test's own, as the display's buffers start with
    voxtest::Paint(target, [](u32, u32) { return 0x1234; });
    cBlockRenderer r;
    r.SetTarget(nullptr); // detached: nothing happens
    EXPECT_EQ(r.GetTarget(), nullptr);
    r.SetTarget(target);
    EXPECT_FALSE(r.IsDeviceReady());
    EXPECT_EQ(r.BeginScene(), kRendererFailed);
    r.ComputeLighting(0, 0);
    r.DrawCellFlat({16, 16}, Block(0, 0, 0));
    r.FillScreenQuadPoints({0, 0}, {32, 0}, {32, 32}, {0, 32}, 0xFFFFFFFF);
    r.EndScene();
    for (u32 v : voxtest::Pixels(target)) {
        ASSERT_EQ(v, 0x1234u);
    }
    r.SetTarget(nullptr);
}

TEST_F(RendererTest, ReattachingTheBufferItHoldsTheLastReferenceToKeepsIt) {
    StartDisplay();
    cQNBuffer* buffer = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&buffer));
    ASSERT_TRUE(buffer->Init(16, 16, sQNPixelFormat(7), nullptr, {}, 0, false));
    cBlockRenderer r;
    r.SetTarget(buffer);
    buffer->Release(); // the renderer holds the last reference
    // SetTarget has to take the new reference before it drops the old one; the other way round the
    // count would reach 0 and free the very buffer being attached.
    r.SetTarget(buffer);
    ASSERT_TRUE(r.IsDeviceReady());
    ASSERT_EQ(r.BeginScene(), 0u);
    r.FillScreenQuadPoints({0, 0}, {16, 0}, {16, 16}, {0, 16}, 0xFFFFFFFF);
    r.EndScene();
    // Drawing and reading back shows that the buffer is still alive.
    EXPECT_EQ(At(buffer, 5, 5), 0xFFFF);
    // This lets go of the last reference, so buffer must not be used below.
    r.SetTarget(nullptr);
}

TEST_F(RendererTest, ScenesCountWhatTheyDraw) {
    StartDisplay();
    cBlockRenderer& r = Attach(64, 64, 8);
    ASSERT_TRUE(r.IsDeviceReady());
    const u32 L16 = r.GetLitColours()[16];
    const u32 L7 = r.GetLitColours()[7];
    const u32 L1 = r.GetLitColours()[1];
    for (u32 rotation = 0; rotation < 2; ++rotation) {
        SCOPED_TRACE(rotation);
        ASSERT_EQ(r.BeginScene(), 0u);
        EXPECT_TRUE(r.IsInScene());
        r.DrawCellFlat({32, 24}, Block(0, rotation, 0));
        u32 primitives = 0, triangles = 0, lines = 0, textures = 0, states = 0;
        // Read while the scene is still open. The counts start again with BeginScene, so the
        // second rotation also sees 3 primitives and not 6.
        r.GetStats(&primitives, &triangles, &lines, &textures, &states);
        r.EndScene();
        EXPECT_FALSE(r.IsInScene());
        EXPECT_EQ(primitives, 3u);
        // Three visible faces of two triangles each.
        EXPECT_EQ(triangles, 6u);
        EXPECT_EQ(lines, 0u);
        EXPECT_EQ(textures, 0u);
        // The top, then the left and right fronts: rotation 1 draws faces 0, 2, 3 in
        // the places of rotation 0's 0, 3, 4, lit alike.
        EXPECT_EQ(At(m_target, 32, 20), Pixel565(Shaded(L16, kGrey)));
        // With the cell at (32, 24) and scale 8, the top's corners are (32, 24), (40, 20), (32,
        // 16) and (24, 20), with the middle at (32, 20). The left front fills x from 24 to 32 and
        // the right one x from 32 to 40, with middles at (28, 26) and (36, 26).
        EXPECT_EQ(At(m_target, 28, 26), Pixel565(Shaded(L7, kGrey)));
        EXPECT_EQ(At(m_target, 36, 26), Pixel565(Shaded(L1, kGrey)));
    }
    // Outlines are counted as lines.
    r.m_drawOutlines = true;
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawCellFlat({32, 24}, Block(0, 0, 0));
    u32 primitives = 0, lines = 0;
    r.GetStats(&primitives, nullptr, &lines, nullptr, nullptr);
    r.EndScene();
    // Each of the three faces adds one outline primitive made of four lines.
    EXPECT_EQ(primitives, 6u);
    EXPECT_EQ(lines, 12u);
}

TEST_F(RendererTest, EachKindAtEachRotationReadsItsLitEntry) {
    StartDisplay();
    cBlockRenderer& r = Attach(32, 32, 8);
    r.ComputeLighting(32, 0); // the eight compass entries differ
    const u8 kinds[] = {0x01, 0x02, 0x03, 0x05, 0x07, 0x09, 0x0B,
                        0x10, 0x18, 0x1A, 0x28, 0x30, 0x38};
    for (u8 kind : kinds) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            // A copy, so that changing the kind leaves the shared shape table as it is.
            sShapeFace face = g_blockShapes[0].faces[0]; // the top: clockwise at rotation 0
            face.kind = kind;
            r.SetCellCorners({16, 24}, 0);
            ASSERT_EQ(r.BeginScene(), 0u);
            r.DrawFaceFlat(face, kGrey, rotation);
            r.EndScene();
            // The low three bits of the kind are a compass direction, which a quarter turn moves
            // on by 2 of 8 steps, and the higher bits pick the group and stay. Kind 0x07 at
            // rotation 1 gives (7 + 2) & 7 = 1; kind 0x1A at rotation 3 gives 0 in the low bits
            // and so entry 0x18.
            const u32 lit = r.GetLitColours()[((kind + 2 * rotation) & 7) | (kind & 0xF8)];
            EXPECT_EQ(At(m_target, 16, 20), Pixel565(Shaded(lit, kGrey)))
                << "kind " << int(kind) << " rotation " << rotation;
        }
    }
}

TEST_F(RendererTest, GroundTilesAndColouredCells) {
    StartDisplay();
    cBlockRenderer& r = Attach(64, 64, 8, 0xFFFF);
    r.m_drawOutlines = true;
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawCellFlat({32, 24}, Block(kBlockGroundShape, 0, 0));
    r.EndScene();
    // The tile lies at the base: corners 0, 3, 2, 1 at (32, 32), (24, 28), (32, 24), (40, 28).
    EXPECT_EQ(At(m_target, 32, 28), Pixel565(Shaded(r.GetLitColours()[0x38], kBlockGroundColour)));
    EXPECT_EQ(At(m_target, 24, 28), Pixel565(0xFF507730)); // the outline's corner
    // Where the top of a full block would be, the target keeps its fill, because the ground tile
    // has no height.
    EXPECT_EQ(At(m_target, 32, 20), 0xFFFF);

    // A translucent colour draws opaque; its outline darkens without wrapping below 0.
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawCellColored({32, 24}, Block(0, 0, 0), 0x40102030);
    r.EndScene();
    EXPECT_EQ(At(m_target, 32, 20), Pixel565(Shaded(r.GetLitColours()[16], 0xFF102030)));
    // The channels 0x10, 0x20 and 0x30 less 0x20 each, stopped at 0, give 0x00, 0x00 and 0x10. The
    // pixel (24, 20) is the left corner of the top, which the outline passes through.
    EXPECT_EQ(At(m_target, 24, 20), Pixel565(0xFF000010));
}

TEST_F(RendererTest, DrawCellSkipsACellWithoutVisibleFacesButSolidDrawsItsList) {
    StartDisplay();
    cBlockRenderer& r = Attach(64, 64, 8, 0xFFFF);
    sBlockCell hidden = Block(0, 0, 0);
    // Not zero, yet the bit set belongs to none of the faces that would be drawn, so the mask has
    // to be tested face by face.
    hidden.visible = 0x100;
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawCell({32, 24}, hidden);
    r.DrawCellFlat({32, 24}, hidden);
    // The start value cannot be a right answer here, so the 0 must have been written by GetStats.
    u32 primitives = 99;
    r.GetStats(&primitives, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(primitives, 0u);
    // DrawCellSolid goes by the face list of the rotation and not by visible, so three faces are
    // counted although the mask hides them.
    r.DrawCellSolid({32, 24}, hidden);
    r.GetStats(&primitives, nullptr, nullptr, nullptr, nullptr);
    r.EndScene();
    EXPECT_EQ(primitives, 3u);
    // Only the faces whose bits are set.
    sBlockCell topOnly = Block(0, 0, 0);
    // Bit 0 stands for face 0, the top.
    topOnly.visible = 0x01;
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawCellFlat({32, 24}, topOnly);
    r.GetStats(&primitives, nullptr, nullptr, nullptr, nullptr);
    r.EndScene();
    EXPECT_EQ(primitives, 1u);
}

TEST(BlockRendererPreview, AtAngle64ThePreviewCornersAreRotationZerosIsoCorners) {
    cBlockRenderer r;
    for (float scale : {2.0f, 8.0f}) {
        r.SetScale(scale);
        r.SetPreviewRotation(64, scale);
        for (u32 i = 0; i < 8; ++i) {
            const sFloatPoint& p = r.GetPreviewCorners()[i];
            const sFloatPoint& c = r.GetIsoCorners()[i];
            // Each coordinate is half a unit further out than in the iso corners: at scale 8
            // corner 1 is (8, 4) there and (8.5, 4.5) here. A coordinate of 0 may go to either
            // side, which is why sizes are compared below.
            EXPECT_NEAR(std::fabs(p.x - c.x), 0.5f, 1e-4f) << i;
            EXPECT_NEAR(std::fabs(p.y - c.y), 0.5f, 1e-4f) << i;
            EXPECT_GE(std::fabs(p.x), std::fabs(c.x)) << i; // moved away from zero
            EXPECT_GE(std::fabs(p.y), std::fabs(c.y)) << i;
        }
    }
}

TEST_F(RendererTest, ThePreviewLeavesOutBottomsAndTheSeventhFacesPaint) {
    StartDisplay();
    cBlockRenderer& r = Attach(64, 64, 8);
    // At angle 64 the preview lies where the flat drawing would, so the same pixel can be probed
    // for the top.
    r.SetPreviewRotation(64, 8);
    ASSERT_EQ(r.BeginScene(), 0u);
    r.DrawPreviewCellAllFaces({32, 24}, Block(0, 0, 0));
    r.EndScene();
    // The top shows, not a dark bottom drawn over it.
    EXPECT_EQ(At(m_target, 32, 20), Pixel565(Shaded(r.GetLitColours()[16], kGrey)));

    // Every face painted; the seventh faces of shapes 3 and 6 have no record to read
    // (the cells lie alone on the heap, so a read past them is found).
    cTextureEntry entry;
    // The empty initialiser leaves the slots other than 1 without a texture.
    sTextureSlot slots[256] = {};
    slots[1].texture = &entry;
    r.SetTextureSlots(slots);
    for (u32 shape : {3u, 6u}) {
        auto cell = std::make_unique<sBlockCell>(Block(shape, 1, 3));
        for (sFacePaint& paint : cell->paint) {
            paint = {1, 0x21, 1, 0x10};
        }
        ASSERT_EQ(r.BeginScene(), 0u);
        // No pixels are compared here; the three calls have to come back without reading outside
        // the cell.
        r.DrawPreviewCellAllTextured({32, 24}, *cell);
        r.DrawPreviewCellTextured({32, 24}, *cell);
        r.DrawCell({32, 24}, *cell);
        r.EndScene();
    }
    // The slots live in this stack frame while the renderer belongs to the fixture, so the pointer
    // is taken back before the test ends.
    r.SetTextureSlots(nullptr);
}

// The corners of a face of a cell at a rotation, in iso units at the scale.
std::vector<sFloatPoint> FaceCorners(const cBlockRenderer& r, const sShapeFace& face,
                                     u32 rotation) {
    // A corner of 0xFF marks a face with only three corners, so the result holds three or four
    // points. The stored corner numbers are those of rotation 0 and are turned before the lookup.
    std::vector<sFloatPoint> out;
    for (u32 i = 0; i < 4 && face.corners[i] != 0xFF; ++i) {
        out.push_back(r.GetIsoCorners()[BlockRotateCorner(rotation, face.corners[i])]);
    }
    return out;
}

// Sums the cross products of neighbouring points, which gives twice the signed area. With y
// growing downwards a positive sum means clockwise on the screen: (0, 0), (1, 0), (1, 1) gives 1.
// The modulo closes the outline from the last point to the first, and the sum is not halved
// because only its sign is used.
float Area(const std::vector<sFloatPoint>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const sFloatPoint& u = p[i];
        const sFloatPoint& w = p[(i + 1) % p.size()];
        a += u.x * w.y - u.y * w.x;
    }
    return a;
}

TEST(BlockRendererWinding, EveryListedFaceAndEveryPlaneTriangleRunsClockwise) {
    cBlockRenderer r;
    r.SetScale(8);
    for (u32 shape = 0; shape < 16; ++shape) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            const u8* list = g_blockShapes[shape].rotationFaces[rotation];
            // A list holds at most six face numbers and ends early at 0xFF.
            for (u32 i = 0; i < 6 && list[i] != 0xFF; ++i) {
                // Three corners are enough to tell which way a face turns; one seen edge-on would
                // give 0 and fail too.
                const std::vector<sFloatPoint> c =
                    FaceCorners(r, g_blockShapes[shape].faces[list[i]], rotation);
                EXPECT_GT(Area({c[0], c[1], c[2]}), 0)
                    << "shape " << shape << " rotation " << rotation << " face " << int(list[i]);
            }
        }
    }
    // These are the corner triples that the plane cell test below expects to be drawn. For {5, 4,
    // 7} at scale 8 the points (8, -4), (0, 0) and (-8, -4) sum to 64.
    const u8 planes[][3] = {{5, 4, 7}, {4, 6, 5}, {5, 7, 6}, {4, 7, 6}, {4, 5, 1}, {0, 4, 5},
                            {1, 0, 4}, {5, 1, 0}, {3, 7, 4}, {0, 7, 4}, {0, 3, 4}, {0, 3, 7}};
    const u8 quads[][4] = {{4, 7, 6, 5}, {0, 4, 5, 1}, {0, 3, 7, 4}};
    const sFloatPoint* iso = r.GetIsoCorners();
    for (const auto& t : planes) {
        EXPECT_GT(Area({iso[t[0]], iso[t[1]], iso[t[2]]}), 0)
            << int(t[0]) << int(t[1]) << int(t[2]);
    }
    for (const auto& q : quads) {
        // Both halves of the quad, split along the line from its first to its third corner, have
        // to turn the same way.
        EXPECT_GT(Area({iso[q[0]], iso[q[1]], iso[q[2]]}), 0);
        EXPECT_GT(Area({iso[q[0]], iso[q[2]], iso[q[3]]}), 0);
    }
}

TEST_F(RendererTest, PlaneCellsDrawTheirTrianglesInOrderAndAWholePlaneBlendsOnce) {
    StartDisplay();
    // One plane function with the quad expected for a full mask and the four triangles expected
    // otherwise. The triangles stand in drawing order, which is not the order of their bits.
    struct Op {
        void (cBlockRenderer::*draw)(const sQNPoint&, u8, u32);
        u8 quad[4];
        struct {
            u8 bit;
            u8 corners[3];
        } triangles[4];
    };
    const Op ops[] = {
        {&cBlockRenderer::DrawFlatPlaneCell,
         {4, 7, 6, 5},
         {{0x10, {5, 4, 7}}, {0x20, {4, 6, 5}}, {0x40, {5, 7, 6}}, {0x80, {4, 7, 6}}}},
        {&cBlockRenderer::DrawLeftPlaneCell,
         {0, 4, 5, 1},
         {{0x20, {4, 5, 1}}, {0x10, {0, 4, 5}}, {0x01, {1, 0, 4}}, {0x02, {5, 1, 0}}}},
        {&cBlockRenderer::DrawRightPlaneCell,
         {0, 3, 7, 4},
         {{0x80, {3, 7, 4}}, {0x10, {0, 7, 4}}, {0x01, {0, 3, 4}}, {0x08, {0, 3, 7}}}},
    };
    cBlockRenderer& r = Attach(48, 48, 8);
    cQNBuffer* expected = MakeTarget(48, 48);
    // A second renderer builds the expected picture from single primitives at the same scale and
    // position, so the two targets can be compared pixel for pixel.
    cBlockRenderer reference;
    reference.SetScale(8);
    reference.SetTarget(expected);
    const sQNPoint pos{24, 24};
    // Translucent, so that the order of overlapping triangles shows.
    const u32 colours[4] = {0x80400000, 0x80004000, 0x80000040, 0x80202020};
    for (const Op& op : ops) {
        // Every mask but 0 is tried, including those with bits that this plane does not use; such
        // bits alone must leave the target black.
        for (u32 mask = 1; mask < 256; ++mask) {
            u32 colour = colours[mask % 4];
            // Both targets are cleared for each mask, since translucent drawing depends on what is
            // already there.
            m_target->Lock(1);
            m_target->FillAll(0, nullptr);
            m_target->Unlock(1);
            expected->Lock(1);
            expected->FillAll(0, nullptr);
            expected->Unlock(1);
            ASSERT_EQ(r.BeginScene(), 0u);
            (r.*op.draw)(pos, static_cast<u8>(mask), colour);
            r.EndScene();
            ASSERT_EQ(reference.BeginScene(), 0u);
            // Only 0xFF counts as a whole plane. The mask 0xF0 holds all four bits of the flat
            // plane and is still expected as four triangles.
            if (mask == 0xFF) {
                reference.DrawCornerQuad(pos, op.quad[0], op.quad[1], op.quad[2], op.quad[3],
                                         colour);
            } else {
                for (const auto& t : op.triangles) {
                    if (mask & t.bit) {
                        reference.DrawCornerTriangle(pos, t.corners[0], t.corners[1], t.corners[2],
                                                     colour);
                    }
                }
            }
            reference.EndScene();
            ASSERT_EQ(Pixels(m_target), Pixels(expected)) << "mask " << mask;
        }
    }
    // The local renderer lets go of the fixture's buffer before it is destroyed.
    reference.SetTarget(nullptr);

    // A translucent whole plane: every pixel it covers holds one blend.
    m_target->Lock(1);
    m_target->FillAll(0, nullptr);
    m_target->Unlock(1);
    ASSERT_EQ(r.BeginScene(), 0u);
    // Red 8 is the smallest step that 565 can hold: 8 >> 3 is 1, and 1 << 11 is 0x0800, the value
    // that one blend onto black leaves.
    r.DrawFlatPlaneCell(pos, 0xFF, 0x00080000);
    r.EndScene();
    u32 covered = 0;
    for (u16 v : Pixels(m_target)) {
        ASSERT_TRUE(v == 0 || v == 0x0800) << v;
        covered += v != 0;
    }
    // A diamond covers half of its 16 * 8 box.
    EXPECT_EQ(covered, 64u); // the 16 x 8 diamond
}

TEST_F(RendererTest, ScreenPrimitivesUseTheirPointsAsGiven) {
    StartDisplay();
    cBlockRenderer& r = Attach(32, 32, 8);
    ASSERT_EQ(r.BeginScene(), 0u);
    r.FillScreenQuadPoints({2, 2}, {10, 2}, {10, 6}, {2, 6}, 0xFFFF0000);
    // The view's plane quad: edge vectors (-(w << s), h << (s - 1)) and (0, -(d << s)).
    r.FillScreenQuad({30, 20}, -4, 2, 0, -4, 4, 0xFF00FF00);
    r.DrawScreenLine({0, 31}, {31, 31}, 0xFF0000FF);
    r.EndScene();
    EXPECT_EQ(At(m_target, 2, 2), 0xF800);
    EXPECT_EQ(At(m_target, 9, 5), 0xF800);
    // The right edge is left out: the quad ends at x = 10, so 9 is its last filled column.
    EXPECT_EQ(At(m_target, 10, 5), 0);
    EXPECT_EQ(At(m_target, 25, 14), 0x07E0);
    EXPECT_EQ(At(m_target, 0, 31), 0x001F);
    // The line includes its end point as well as its start.
    EXPECT_EQ(At(m_target, 31, 31), 0x001F);
}

} // namespace
