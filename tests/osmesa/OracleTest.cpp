// The 3-D device against fixed-function GL in an OSMesa context: the same primitives,
// compared on the pixels one pixel or more inside every edge, where the two rasterisers'
// edge rules cannot differ. Colours agree within one step of 31 or 63 per channel, two
// where a texture is filtered.
#include "tests/support/DeviceTarget.h"
#include "tests/support/GLReplay.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

namespace {

using namespace plat;
using voxtest::cDeviceTarget;
using voxtest::cGLReplay;
using voxtest::cTestTexture;
using voxtest::sVertex;

// Draws the same triangle with the device and with GL over the same background and compares the
// 5-6-5 results pixel by pixel. The tests produce random triangles, backgrounds and texture
// coordinates from fixed seeds and hand them with a list of states to Compare, which sets up both
// sides, draws, checks and adds to an Agreement that is reported at the end. The device is new for
// each comparison, but the GL context lasts for a whole test, so Compare puts its states back
// after the check.
constexpr u32 kSize = 64;

// How far the device and GL came apart over a run.
struct Agreement {
    u32 pixels = 0;
    // The largest difference met in one channel, in steps of that channel. It is kept even when it
    // is within the tolerance, so a report shows how close a run came.
    i32 worst = 0;
    void Report(const char* what) const {
        std::printf("[ oracle   ] %s: %u interior pixels compared, worst difference %d step%s\n",
                    what, pixels, worst, worst == 1 ? "" : "s");
        ::testing::Test::RecordProperty(std::string(what) + " pixels", static_cast<int>(pixels));
        ::testing::Test::RecordProperty(std::string(what) + " worst", worst);
    }
};

i32 ChannelDifference(u16 a, u16 b) {
    // Both values are promoted to int, so the subtraction may go below zero before abs. For
    // example, 0xFFFF against 0xF7DE is 31, 63, 31 against 30, 62, 30, a difference of 1. A step
    // counts the same in each channel, although green has twice as many.
    const i32 dr = std::abs((a >> 11) - (b >> 11));
    const i32 dg = std::abs(((a >> 5) & 63) - ((b >> 5) & 63));
    const i32 db = std::abs((a & 31) - (b & 31));
    return std::max({dr, dg, db});
}

// One pixel or more inside every edge of the clockwise triangle.
bool Interior(const sVertex& a, const sVertex& b, const sVertex& c, double px, double py) {
    const sVertex* v[3] = {&a, &b, &c};
    for (int i = 0; i < 3; ++i) {
        const sVertex& p = *v[i];
        const sVertex& q = *v[(i + 1) % 3];
        const double dx = q.x - p.x, dy = q.y - p.y;
        const double length = std::sqrt(dx * dx + dy * dy);
        // The cross product divided by the edge's length is the distance from the edge, positive
        // on the inner side when y runs down. For an edge from (0,0) to (10,0), the point (5,2)
        // gives 2 and passes, (5,0.5) gives 0.5 and fails, and (5,-3) gives -3 and fails. An edge
        // without length rejects every point, which also avoids the division by zero.
        if (length == 0 || (dx * (py - p.y) - dy * (px - p.x)) / length < 1.0) {
            return false;
        }
    }
    return true;
}

class Oracle : public ::testing::Test {
protected:
    void SetUp() override {
        m_gl = std::make_unique<cGLReplay>(kSize, kSize);
        // Without a context the test is skipped, not failed, and its body does not run.
        if (!m_gl->IsReady()) {
            GTEST_SKIP() << "OSMesa made no context";
        }
        RecordProperty("context", m_gl->Is565() ? "5-6-5" : "RGBA8");
    }

    // Both start from the background, draw the triangle with the states, and are compared
    // inside it.
    void Compare(const std::vector<u16>& background, const std::vector<sVertex>& triangle,
                 const std::vector<std::pair<u32, u32>>& renderStates,
                 const std::vector<std::array<u32, 3>>& stageStates, i32 tolerance,
                 Agreement* agreement, u32 coordSets = 0,
                 std::array<cTestTexture*, 2> textures = {nullptr, nullptr}) {
        // A new device starts from its default states, so only those in the lists need setting.
        // The GL side has to stand at the same defaults when it gets here.
        cDeviceTarget device(kSize, kSize);
        for (u32 stage = 0; stage < 2; ++stage) {
            // A null entry unbinds the stage on both sides.
            Texture* handle = textures[stage] ? textures[stage]->Handle() : nullptr;
            ASSERT_EQ(device.Device()->SetTexture(stage, handle), kSurfaceOk);
            m_gl->SetTexture(stage, handle);
        }
        device.SetPixels(background);
        m_gl->SetPixels(background);
        for (auto [state, value] : renderStates) {
            ASSERT_EQ(device.Device()->SetRenderState(state, value), kSurfaceOk);
            m_gl->SetRenderState(state, value);
        }
        for (const auto& s : stageStates) {
            ASSERT_EQ(device.Device()->SetTextureStageState(s[0], s[1], s[2]), kSurfaceOk);
            m_gl->SetStageState(s[0], s[1], s[2]);
        }
        ASSERT_EQ(device.Draw(kPrimitiveTriangleList, triangle, coordSets), kSurfaceOk);
        // GL reads packed records, so the vertices are converted with the same number of
        // coordinate sets that the device was given.
        const std::vector<u8> records = voxtest::Records(triangle, coordSets);
        m_gl->Draw(kPrimitiveTriangleList, voxtest::Format(coordSets), records.data(), 3);
        const std::vector<u16> mine = device.Pixels();
        for (u32 stage = 0; stage < 2; ++stage) {
            // The textures belong to the caller, so the device lets go of them before it is
            // destroyed.
            device.Device()->SetTexture(stage, nullptr);
        }
        const std::vector<u16> theirs = m_gl->Pixels();
        for (u32 y = 0; y < kSize; ++y) {
            for (u32 x = 0; x < kSize; ++x) {
                // Pixel centres lie at whole coordinates, so x and y are passed without adding a
                // half.
                if (!Interior(triangle[0], triangle[1], triangle[2], x, y)) {
                    continue;
                }
                const i32 d = ChannelDifference(mine[y * kSize + x], theirs[y * kSize + x]);
                // Counted before the check, so a pixel that fails is part of the report too.
                agreement->pixels++;
                agreement->worst = std::max(agreement->worst, d);
                ASSERT_LE(d, tolerance) << "at " << x << "," << y << ": " << mine[y * kSize + x]
                                        << " against " << theirs[y * kSize + x];
            }
        }
        // Reset the replay's states for the next comparison.
        m_gl->SetRenderState(kStateAlphaBlendEnable, 0);
        m_gl->SetRenderState(kStateSourceBlend, kBlendOne);
        m_gl->SetRenderState(kStateDestBlend, kBlendZero);
        // These values stand for the defaults a test relies on when it leaves a state out, such as
        // the first colour argument being the texture. A test that sets some further state needs
        // it added here, or the setting would carry over into the next comparison.
        for (u32 stage = 0; stage < 2; ++stage) {
            m_gl->SetStageState(stage, kStageColorOp, kOpDisable);
            m_gl->SetStageState(stage, kStageAlphaOp, kOpDisable);
            m_gl->SetStageState(stage, kStageColorArg1, kArgTexture);
            m_gl->SetStageState(stage, kStageColorArg2, kArgCurrent);
            m_gl->SetStageState(stage, kStageAlphaArg1, kArgTexture);
            m_gl->SetStageState(stage, kStageAlphaArg2, kArgCurrent);
            // By default each stage reads the coordinate set of its own number, so a second
            // texture needs vertices with two sets.
            m_gl->SetStageState(stage, kStageTexCoordIndex, stage);
            m_gl->SetStageState(stage, kStageMagFilter, kFilterPoint);
            m_gl->SetStageState(stage, kStageMinFilter, kFilterPoint);
            m_gl->SetStageState(stage, kStageMipFilter, kFilterNone);
            m_gl->SetTexture(stage, nullptr);
        }
    }

    // A clockwise triangle of some size inside the target.
    std::vector<sVertex> RandomTriangle(std::mt19937& random, bool gouraud) {
        // Reaches 4 pixels beyond the target on each side, so some triangles are clipped by its
        // border.
        std::uniform_real_distribution<float> at(-4.0f, kSize + 4.0f);
        std::uniform_int_distribution<u32> colour(0, 0xFFFFFFFF);
        for (;;) {
            std::vector<sVertex> t(3);
            const u32 flat = colour(random);
            for (sVertex& v : t) {
                v.x = at(random);
                v.y = at(random);
                v.diffuse = gouraud ? colour(random) : flat;
            }
            const float area =
                (t[1].x - t[0].x) * (t[2].y - t[0].y) - (t[1].y - t[0].y) * (t[2].x - t[0].x);
            // The cross product is twice the area, so triangles under 100 pixels are drawn again;
            // they would have little or no interior to compare.
            if (std::fabs(area) < 200) {
                continue;
            }
            // A negative value means anticlockwise, and exchanging two corners turns it round. For
            // (0,0), (20,0), (0,20) the value is 400, so that triangle stays as it is. Interior
            // depends on this order.
            if (area < 0) {
                std::swap(t[1], t[2]);
            }
            return t;
        }
    }

    std::vector<u16> Noise(std::mt19937& random) {
        // Covers all 16 bits, so a blend that reads the background wrongly has little chance to go
        // unnoticed.
        std::uniform_int_distribution<u32> pixel(0, 0xFFFF);
        std::vector<u16> out(kSize * kSize);
        for (u16& p : out) {
            p = static_cast<u16>(pixel(random));
        }
        return out;
    }

    std::unique_ptr<cGLReplay> m_gl;
};

TEST_F(Oracle, FlatAndGouraudTriangles) {
    // The fixed seed repeats a run. C++ leaves open which argument of Compare is evaluated first,
    // so another compiler may draw other triangles from the same seed.
    std::mt19937 random(7);
    Agreement flat, gouraud;
    for (int i = 0; i < 150; ++i) {
        Compare(Noise(random), RandomTriangle(random, false), {}, {}, 1, &flat);
        Compare(Noise(random), RandomTriangle(random, true), {}, {}, 1, &gouraud);
    }
    flat.Report("flat triangles");
    gouraud.Report("gouraud triangles");
    // Guards against a run that passes because hardly any pixel was inside a triangle.
    EXPECT_GT(flat.pixels, 10000u);
}

TEST_F(Oracle, EachBlendMode) {
    struct Mode {
        const char* name;
        u32 source, dest;
    };
    // The first pair has blending switched on but must still give the plain source colour; the
    // others take the source's alpha, the background or both into account.
    const Mode modes[] = {
        {"one / zero", kBlendOne, kBlendZero},
        {"source alpha / source alpha", kBlendSourceAlpha, kBlendSourceAlpha},
        {"one / inverse source alpha", kBlendOne, kBlendInverseSourceAlpha},
        {"source alpha / inverse source alpha", kBlendSourceAlpha, kBlendInverseSourceAlpha},
        {"one / source alpha", kBlendOne, kBlendSourceAlpha},
        {"source alpha / zero", kBlendSourceAlpha, kBlendZero}};
    std::mt19937 random(8);
    for (const Mode& m : modes) {
        Agreement a;
        for (int i = 0; i < 40; ++i) {
            // Every second triangle is shaded between its corners, so the alpha used for blending
            // varies across it as well.
            Compare(Noise(random), RandomTriangle(random, i % 2 == 1),
                    {{kStateAlphaBlendEnable, 1},
                     {kStateSourceBlend, m.source},
                     {kStateDestBlend, m.dest}},
                    {}, 1, &a);
        }
        a.Report(m.name);
    }
}

TEST_F(Oracle, StageOperationsOnTheDiffuseColour) {
    std::mt19937 random(9);
    Agreement addSigned, blendDiffuse;
    for (int i = 0; i < 60; ++i) {
        // Add signed is the sum less one half, so with the diffuse colour as both arguments 0.5
        // stays 0.5, 0.25 falls to 0 and 0.75 reaches 1. The random corner colours cover both
        // ends, where the result is clamped.
        Compare(Noise(random), RandomTriangle(random, true), {},
                {{0, kStageColorOp, kOpAddSigned},
                 {0, kStageColorArg1, kArgDiffuse},
                 {0, kStageColorArg2, kArgDiffuse}},
                1, &addSigned);
        // White (no texture) over the diffuse colour by its alpha.
        Compare(Noise(random), RandomTriangle(random, true), {},
                {{0, kStageColorOp, kOpBlendDiffuseAlpha}, {0, kStageColorArg2, kArgDiffuse}}, 1,
                &blendDiffuse);
    }
    addSigned.Report("add signed");
    blendDiffuse.Report("blend diffuse alpha");
}

// Smooth and periodic: neighbouring texels, across the wrap too, differ by less than a
// step, so that the two rasterisers' choice of a texel at a boundary does not show.
u32 Smooth(u32 width, u32 height, u32 x, u32 y, u32 seed) {
    // Rises to the middle and falls again. With n 32 and scale 3 it goes from 0 to 48 at 16 and
    // back to 3 at 31, so the step across the wrap is 3 as well, less than one step of a 5-bit or
    // 6-bit channel.
    const auto wave = [](u32 i, u32 n, u32 scale) { return scale * std::min(i, n - i); };
    const u32 r = (wave(x, width, 3) + seed * 40) & 0xFF;
    const u32 g = (wave(y, height, 3) + seed * 90) & 0xFF;
    const u32 b = (wave((x + y) % width, width, 2) + 60) & 0xFF;
    // The alpha varies too, so that a stage blending by the texture's alpha has something to show.
    const u32 a = (wave(x, width, 3) + wave(y, height, 2)) & 0xFF;
    return a << 24 | r << 16 | g << 8 | b;
}

u32 NoiseTexel(u32 level, u32 x, u32 y) {
    // The level is part of the hash, so equal positions on different levels get unrelated colours
    // and a wrongly chosen level shows up. Adding 1 keeps level 0 from dropping out of the
    // product.
    u32 h = x * 73856093u ^ y * 19349663u ^ (level + 1) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h | 0xFF000000u;
}

// Texture coordinates over a random clockwise triangle: a smooth affine map of its own.
void MapRandomly(std::mt19937& random, std::vector<sVertex>* t) {
    std::uniform_real_distribution<float> shift(-3.0f, 3.0f);
    // Up to 0.05 of the texture per pixel is as much as 3.2 repeats over 64 pixels in one
    // direction, so the coordinates wrap, also through negative values.
    std::uniform_real_distribution<float> scale(-0.05f, 0.05f);
    const float u0 = shift(random), v0 = shift(random);
    const float a = scale(random), b = scale(random), c = scale(random), d = scale(random);
    for (sVertex& v : *t) {
        v.u0 = u0 + a * v.x + b * v.y;
        v.v0 = v0 + c * v.x + d * v.y;
        // The second set exchanges the axes and scales them differently, so a stage reading the
        // wrong set gives another picture.
        v.u1 = v.v0 * 0.7f + 0.1f;
        v.v1 = v.u0 * 1.3f;
    }
}

TEST_F(Oracle, AddSignedAndDecalOverTexture) {
    // Serves only to supply the surfaces that the textures are made from. It is declared before
    // them and so is destroyed after them.
    cDeviceTarget surfaces(1, 1);
    cTestTexture texture(surfaces.Surfaces(), 32, 32, 1,
                         [](u32, u32 x, u32 y) { return Smooth(32, 32, x, y, 1); });
    // Neither square nor of the first texture's size, so mixed-up dimensions or stages would be
    // seen.
    cTestTexture decal(surfaces.Surfaces(), 16, 64, 1,
                       [](u32, u32 x, u32 y) { return Smooth(16, 64, x, y, 2); });
    std::mt19937 random(10);
    Agreement addSigned, overTexture;
    for (int i = 0; i < 60; ++i) {
        std::vector<sVertex> t = RandomTriangle(random, i % 2 == 0);
        MapRandomly(random, &t);
        Compare(Noise(random), t, {},
                {{0, kStageColorOp, kOpAddSigned}, {0, kStageColorArg2, kArgDiffuse}}, 1,
                &addSigned, 1, {&texture, nullptr});
        // The same triangle again with a second stage, which lays the decal over the first stage's
        // result by the decal's alpha. Its colour arguments are left at their defaults, texture
        // and current.
        Compare(Noise(random), t, {},
                {{0, kStageColorOp, kOpAddSigned},
                 {0, kStageColorArg2, kArgDiffuse},
                 {1, kStageColorOp, kOpBlendTextureAlpha},
                 {1, kStageAlphaOp, kOpSelectArg1}},
                1, &overTexture, 2, {&texture, &decal});
    }
    addSigned.Report("add signed over a texture");
    overTexture.Report("decal over texture");
}

TEST_F(Oracle, BilinearAndTrilinearMinificationAtPowersOfTwo) {
    cDeviceTarget surfaces(1, 1);
    // Nine levels lead from 256 down to 1. Each has its own noise instead of a reduced picture, so
    // the levels can be told apart.
    cTestTexture texture(surfaces.Surfaces(), 256, 256, 9, NoiseTexel);
    struct Mode {
        const char* name;
        u32 mip;
    };
    for (const Mode& m :
         {Mode{"bilinear minification", kFilterNone}, Mode{"bilinear, nearest level", kFilterPoint},
          Mode{"trilinear minification", kFilterLinear}}) {
        Agreement a;
        // At these ratios the level of detail is exactly 1, 2 or 3, so the choice of a level or
        // the blend of two does not hang on a fraction that the two sides may round differently.
        for (u32 ratio : {2u, 4u, 8u}) {
            // The square maps 64 pixels onto 64 x ratio texels, from a corner off the grid.
            const float u0 = 0.137f, v0 = 0.291f;
            // The part of the texture that 64 pixels cover: 0.5 for ratio 2, 1 for 4, and 2 for 8,
            // where the texture repeats.
            const float span = static_cast<float>(ratio) * kSize / 256.0f;
            // Three corners, so only the upper right half of the square is drawn and compared.
            // Starting at -0.5 puts the centre of pixel 0 half a pixel inside, and the corners are
            // in clockwise order, as Interior needs.
            std::vector<sVertex> quad = {
                {-0.5f, -0.5f, 0, 0xFFFFFFFF, u0, v0},
                {kSize - 0.5f, -0.5f, 0, 0xFFFFFFFF, u0 + span, v0},
                {kSize - 0.5f, kSize - 0.5f, 0, 0xFFFFFFFF, u0 + span, v0 + span}};
            // Selecting the first argument shows the texture alone, so a difference comes from the
            // filtering and not from the vertex colour.
            const std::vector<std::array<u32, 3>> stages = {{0, kStageColorOp, kOpSelectArg1},
                                                            {0, kStageMagFilter, kFilterLinear},
                                                            {0, kStageMinFilter, kFilterLinear},
                                                            {0, kStageMipFilter, m.mip}};
            // Seeded by the ratio, so the three modes get the same backgrounds.
            std::mt19937 random(ratio);
            Compare(Noise(random), quad, {}, stages, 2, &a, 1, {&texture, nullptr});
        }
        a.Report(m.name);
    }
}

} // namespace
