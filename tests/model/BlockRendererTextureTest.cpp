// The block renderer's textured faces: the 16 x 16 cells a parameter picks, the darkening
// of low levels, blending only as the flags ask, and the decal stage switched off with
// the faces that do not use it.
#include "RendererSupport.h"

#include "ModelSupport.h"

#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using modeltest::Block;
using modeltest::Pixel565;
using modeltest::RendererTest;

// Texture + lit - 127 per channel, clamped: the textured faces' colour.
u32 AddSigned(u32 texel, u32 lit) {
    u32 out = 0xFF000000;
    for (u32 shift = 0; shift < 24; shift += 8) {
        const i32 c = static_cast<i32>((texel >> shift) & 0xFF) +
                      static_cast<i32>((lit >> shift) & 0xFF) - 127;
        out |= static_cast<u32>(c < 0 ? 0 : (c > 255 ? 255 : c)) << shift;
    }
    return out;
}

u32 Tile(u32 column, u32 row) {
    return 0xFF000000u | (column * 60) << 16 | (row * 120) << 8 | 0x30;
}

// Pixels well inside the top of a cube at (32, 24), scale 8.
constexpr sQNPoint kTopInside[] = {{32, 20}, {29, 20}, {35, 20}, {32, 18}, {32, 22}, {30, 21}};

class BlockRendererTextures : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        StartDisplay();
        Attach(64, 64, 8, 0xFFFF);
        m_renderer->SetTextureSlots(m_slots);
    }
    void TearDown() override {
        m_renderer->SetTextureSlots(nullptr);
        RendererTest::TearDown();
    }
    // Slot n holds the entry.
    void Put(u8 slot, cTextureEntry& entry) { m_slots[slot].texture = &entry; }
    u32 Lit(u32 index) { return m_renderer->GetLitColours()[index]; }

    sTextureSlot m_slots[256] = {};
};

TEST_F(BlockRendererTextures, AParameterPicksASixteenPixelCellUnlessASideIsSixteen) {
    cTextureEntry tiles;
    tiles.SetImage(MakeImage(64, 32, [](u32 x, u32 y) { return Tile(x / 16, y / 16); }));
    ASSERT_NE(tiles.GetTexture(), nullptr);
    cTextureEntry whole;
    whole.SetImage(MakeImage(16, 16, [](u32 x, u32 y) { return Tile(x / 8, y / 8); }));
    Put(1, tiles);
    Put(2, whole);
    sBlockCell cube = Block(0, 0, 8);
    cube.paint[0] = {1, 0x21, 0, 0};
    ASSERT_EQ(m_renderer->BeginScene(), 0u);
    m_renderer->DrawCell({32, 24}, cube);
    m_renderer->EndScene();
    for (const sQNPoint& p : kTopInside) {
        EXPECT_EQ(At(m_target, p.x, p.y), Pixel565(AddSigned(Tile(2, 1), Lit(16))))
            << p.x << "," << p.y;
    }
    // 16 x 16 shows whole, whatever the parameter: all four of its quarters.
    cube.paint[0] = {2, 0x21, 0, 0};
    ASSERT_EQ(m_renderer->BeginScene(), 0u);
    m_renderer->DrawCell({32, 24}, cube);
    m_renderer->EndScene();
    std::set<u16> seen;
    for (i32 y = 17; y <= 23; ++y) {
        for (i32 x = 27; x <= 37; ++x) {
            seen.insert(At(m_target, x, y));
        }
    }
    for (u32 c = 0; c < 2; ++c) {
        for (u32 r = 0; r < 2; ++r) {
            EXPECT_EQ(seen.count(Pixel565(AddSigned(Tile(c, r), Lit(16)))), 1u) << c << r;
        }
    }
}

TEST_F(BlockRendererTextures, LowLevelsAreDarkenedFromLevelEightUpNot) {
    cTextureEntry grey;
    grey.SetImage(MakeImage(16, 16, [](u32, u32) { return 0xFF909090; }));
    Put(1, grey);
    struct Case {
        u32 z;
        float factor;
    };
    for (const Case& c : {Case{0, 0.8f}, Case{7, 0.975f}, Case{8, 1.0f}, Case{40, 1.0f}}) {
        sBlockCell cube = Block(0, 0, static_cast<i32>(c.z));
        cube.paint[0] = {1, 0, 0, 0};
        ASSERT_EQ(m_renderer->BeginScene(), 0u);
        m_renderer->DrawCell({32, 24}, cube);
        m_renderer->EndScene();
        u32 lit = Lit(16);
        ScaleColor(lit, c.factor);
        EXPECT_EQ(At(m_target, 32, 20), Pixel565(AddSigned(0xFF909090, lit))) << c.z;
    }
}

// With blending read literally, every opaque face switched it the other way, and a decal
// face arriving with it on added its transparent texels onto the background (white here).
TEST_F(BlockRendererTextures, ADecalFaceAfterOpaqueFacesShowsTheOpaqueComposite) {
    cTextureEntry texture, decal;
    texture.SetImage(MakeImage(16, 16, [](u32, u32) { return 0xFF406080; }));
    decal.SetImage(MakeImage(16, 16, [](u32 x, u32) { return x < 8 ? 0x00FF0000 : 0xFFFF0000; }));
    Put(1, texture);
    Put(2, decal);
    sBlockCell painted = Block(0, 0, 8);
    painted.paint[0] = {1, 0, 2, 0};
    for (u32 opaqueFaces = 1; opaqueFaces <= 3; ++opaqueFaces) {
        SCOPED_TRACE(opaqueFaces);
        m_target->Lock(1);
        m_target->FillAll(0xFFFF, nullptr);
        m_target->Unlock(1);
        ASSERT_EQ(m_renderer->BeginScene(), 0u);
        m_renderer->SetCellCorners({32, 24}, 0);
        for (u32 i = 0; i < opaqueFaces; ++i) {
            m_renderer->DrawFaceFlat(g_blockShapes[0].faces[3], kBlockGrey, 0);
        }
        m_renderer->DrawCell({32, 24}, painted);
        m_renderer->EndScene();
        // u runs from 0 at corners 4 and 5 (lower right) to 1 at corners 7 and 6: the
        // decal's transparent half shows the lit texture on the right, its opaque half the
        // decal on the left.
        EXPECT_EQ(At(m_target, 36, 20), Pixel565(AddSigned(0xFF406080, Lit(16))));
        EXPECT_EQ(At(m_target, 28, 20), Pixel565(0xFFFF0000));
    }
}

// An outline used to switch off stage 0 alone while marking both stages off: the next
// texture-only face then kept blending the old decal in through stage 1.
TEST_F(BlockRendererTextures, AfterADecalAndAnOutlineATextureOnlyFaceShowsNoDecal) {
    cTextureEntry first, second, decal;
    first.SetImage(MakeImage(16, 16, [](u32, u32) { return 0xFF406080; }));
    second.SetImage(MakeImage(16, 16, [](u32, u32) { return 0xFF80C040; }));
    decal.SetImage(MakeImage(16, 16, [](u32, u32) { return 0xFFFF0000; }));
    sPrimitiveTexture withDecal{&first, &decal, 0, 0, nullptr};
    sPrimitiveTexture textureOnly{&second, nullptr, 0, 0, nullptr};
    const sShapeFace& top = g_blockShapes[0].faces[0];
    ASSERT_EQ(m_renderer->BeginScene(), 0u);
    m_renderer->SetCellCorners({32, 24}, 0);
    m_renderer->DrawFaceTextured(top, withDecal, 0, 8);
    EXPECT_EQ(At(m_target, 32, 20), Pixel565(0xFFFF0000));
    m_renderer->DrawFaceOutline(top, 0xFF000000);
    m_renderer->DrawFaceTextured(top, textureOnly, 0, 8);
    u32 textures = 0;
    m_renderer->GetStats(nullptr, nullptr, nullptr, &textures, nullptr);
    m_renderer->EndScene();
    EXPECT_EQ(At(m_target, 32, 20), Pixel565(AddSigned(0xFF80C040, Lit(16))));
    EXPECT_EQ(textures, 3u);
}

TEST_F(BlockRendererTextures, AnEntryWithoutATextureReadsWhite) {
    cTextureEntry none; // no image: no texture could be made
    Put(1, none);
    sBlockCell cube = Block(0, 0, 8);
    cube.paint[0] = {1, 0, 0, 0};
    ASSERT_EQ(m_renderer->BeginScene(), 0u);
    m_renderer->DrawCell({32, 24}, cube);
    m_renderer->EndScene();
    EXPECT_EQ(At(m_target, 32, 20), Pixel565(AddSigned(0xFFFFFFFF, Lit(16))));
}

} // namespace
