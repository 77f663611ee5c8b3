// The 3-D device's textures: point and bilinear sampling, wrapping, the level of detail and
// the three mip filters, the stages over texels, and bound textures outliving their owners.
#include "tests/support/DeviceTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

namespace {

using namespace plat;
using voxtest::cDeviceTarget;
using voxtest::cTestTexture;
using voxtest::sVertex;

// Packs 8-bit channels into 5-6-5 by cutting off the low bits, without rounding, and drops alpha.
// 0xFF204060 gives red 32 >> 3 = 4, green 64 >> 2 = 16 and blue 96 >> 3 = 12, so 0x220C. Expected
// colours go through here because the target is read back in 16 bits.
u16 P(u32 argb) {
    return static_cast<u16>((((argb >> 19) & 31) << 11) | (((argb >> 10) & 63) << 5) |
                            ((argb >> 3) & 31));
}

// A texel of its own at every (x, y) of a level.
u32 Distinct(u32 level, u32 x, u32 y) {
    // Red carries the column, green the row and blue the level. The % 256 makes columns or rows 64
    // apart share a value, so 64 is the largest side on which the 32-bit texels stay distinct.
    return 0xFF000000u | (x * 4 % 256) << 16 | (y * 4 % 256) << 8 | (level * 40 % 256);
}

// Checkers whose levels differ in colour.
constexpr u32 kBright[8] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00,
                            0xFFFF00FF, 0xFF00FFFF, 0xFFFFFFFF, 0xFF808080};
// Each dark colour is about half its bright partner. kDark[6] equals kBright[7], so levels 6 and 7
// could not be told apart; the longest chain built here has seven levels and ends at level 6.
constexpr u32 kDark[8] = {0xFF800000, 0xFF008000, 0xFF000080, 0xFF808000,
                          0xFF800080, 0xFF008080, 0xFF808080, 0xFF404040};
// Texels with an even x + y are bright, so (0, 0) is bright at every level.
u32 Checker(u32 level, u32 x, u32 y) {
    return ((x + y) & 1) ? kDark[level] : kBright[level];
}

// Stage 0 shows the texture as it is.
void ShowTexture(Device3D* d, Texture* texture, u32 mag, u32 min, u32 mip) {
    // A failed ASSERT leaves only this helper, not the test that called it: the failure is
    // recorded and the caller carries on.
    ASSERT_EQ(d->SetTexture(0, texture), kSurfaceOk);
    // Selecting one argument keeps the vertex colour out of the result, so a pixel can be compared
    // with a texel directly.
    ASSERT_EQ(d->SetTextureStageState(0, kStageColorOp, kOpSelectArg1), kSurfaceOk);
    ASSERT_EQ(d->SetTextureStageState(0, kStageMagFilter, mag), kSurfaceOk);
    ASSERT_EQ(d->SetTextureStageState(0, kStageMinFilter, min), kSurfaceOk);
    ASSERT_EQ(d->SetTextureStageState(0, kStageMipFilter, mip), kSurfaceOk);
}

// A rectangle whose corners take the texture corners (u0, v0) to (u1, v1).
std::vector<sVertex> Mapped(float x0, float y0, float x1, float y1, float u0, float v0, float u1,
                            float v1) {
    // The corners run round the rectangle in order from (x0, y0), so a triangle fan over them
    // makes the two halves of the quad.
    return {{x0, y0, 0, 0xFFFFFFFF, u0, v0},
            {x1, y0, 0, 0xFFFFFFFF, u1, v0},
            {x1, y1, 0, 0xFFFFFFFF, u1, v1},
            {x0, y1, 0, 0xFFFFFFFF, u0, v1}};
}

// The same coordinates at every corner.
std::vector<sVertex> Constant(float u, float v) {
    // With no change of coordinates across the quad, every covered pixel samples the same point,
    // so a test may read whichever it likes. It also means no minification, which keeps sampling
    // on level 0.
    return Mapped(0, 0, 4, 4, u, v, u, v);
}

TEST(Device3DSampler, PointSamplesTexelCentresEdgesAndWraps) {
    cDeviceTarget t(8, 8);
    cTestTexture texture(t.Surfaces(), 8, 8, 1, Distinct);
    ShowTexture(t.Device(), texture.Handle(), kFilterPoint, kFilterPoint, kFilterNone);
    // Pixel centres on the texel centres, then on the texels' top-left edges.
    for (float offset : {-0.5f, 0.0f}) {
        // Pixel centres lie on whole coordinates. Shifted by -0.5, pixel 3 samples u = 3.5 / 8,
        // the middle of texel 3; unshifted it samples 3 / 8, exactly that texel's left edge. Both
        // must pick texel 3, so an edge belongs to the texel on its right.
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan,
                         Mapped(offset, offset, 8 + offset, 8 + offset, 0, 0, 1, 1), 1),
                  kSurfaceOk);
        for (u32 y = 0; y < 8; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                ASSERT_EQ(t.At(x, y), P(Distinct(0, x, y))) << offset << ": " << x << "," << y;
            }
        }
    }
    struct Wrap {
        float u;
        u32 x;
    };
    // Coordinates are scaled by 8, floored and wrapped: -0.25 gives -2 and so column 6, 1.25 gives
    // 10 and so column 2, 0.99 gives 7.92 and so column 7. Whole numbers of either sign land on
    // column 0.
    for (const Wrap& w :
         {Wrap{-0.25f, 6}, Wrap{1.25f, 2}, Wrap{7.0f, 0}, Wrap{-7.0f, 0}, Wrap{0.99f, 7}}) {
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(w.u, 3.5f / 8), 1), kSurfaceOk);
        EXPECT_EQ(t.At(1, 1), P(Distinct(0, w.x, 3))) << w.u;
    }
}

TEST(Device3DSampler, BilinearAtACentreHalfwayAndAcrossTheWrap) {
    cDeviceTarget t(4, 4);
    cTestTexture texture(t.Surfaces(), 8, 8, 1, Distinct);
    ShowTexture(t.Device(), texture.Handle(), kFilterLinear, kFilterLinear, kFilterNone);
    const auto mix = [](u32 a, u32 b) { // two texels, half each, the sum rounded
        u32 out = 0xFF000000;
        for (u32 shift = 0; shift < 24; shift += 8) {
            const u32 ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            // The weights are in 1/65536, 128 * 256 being one half, and 32768 is added before the
            // shift to round. Reds of 8 and 12 give 10. Rounding comes before the cut to 5-6-5, so
            // the order matters for the expected value.
            out |= ((ca * 128 * 256 + cb * 128 * 256 + 32768) >> 16) << shift;
        }
        return out;
    };
    struct Case {
        float u, v;
        u32 expected;
    };
    // Texel centres sit at (n + 0.5) / 8. At 2.5 / 8 one texel has all the weight; 3 / 8 is midway
    // between columns 2 and 3. At u = 0 the neighbours are centred at -0.5 and 0.5, so column 7 is
    // mixed with column 0.
    const Case cases[] = {
        {2.5f / 8, 3.5f / 8, Distinct(0, 2, 3)},
        {3.0f / 8, 3.5f / 8, mix(Distinct(0, 2, 3), Distinct(0, 3, 3))},
        {2.5f / 8, 4.0f / 8, mix(Distinct(0, 2, 3), Distinct(0, 2, 4))},
        {0.0f, 3.5f / 8, mix(Distinct(0, 7, 3), Distinct(0, 0, 3))},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(c.u, c.v), 1), kSurfaceOk);
        EXPECT_EQ(t.At(1, 1), P(c.expected)) << c.u << "," << c.v;
    }
}

// The colour family of level j of the checkers.
std::set<u16> Level(u32 j) {
    // Either colour is accepted, so a test can ask which level was read without depending on which
    // texel of the checker the pixel hit.
    return {P(kBright[j]), P(kDark[j])};
}

TEST(Device3DSampler, TheMipFiltersPickTheirLevels) {
    cDeviceTarget t(64, 64);
    cTestTexture texture(t.Surfaces(), 64, 64, 7, Checker);
    struct Case {
        const char* name;
        u32 mip;
        float ratio; // texels a pixel
        u32 level;
    };
    // The level is log2 of the ratio, rounded to the nearest: 3 gives 1.585 and so level 2, 2.8
    // gives 1.485 and so level 1. Without a mip filter, level 0 is used at any ratio.
    const Case cases[] = {
        {"mip point 1:1", kFilterPoint, 1, 0},
        {"mip point 1:2", kFilterPoint, 2, 1},
        {"mip point 1:4", kFilterPoint, 4, 2},
        {"mip point 1:8", kFilterPoint, 8, 3},
        {"mip point 1:3 is nearer level 2", kFilterPoint, 3, 2},
        {"mip point 1:2.8 is nearer level 1", kFilterPoint, 2.8f, 1},
        {"mip point 1:64", kFilterPoint, 64, 6},
        {"mip point 1:512", kFilterPoint, 512, 6},
        {"mip none 1:4", kFilterNone, 4, 0},
        {"mip none 1:8", kFilterNone, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowTexture(t.Device(), texture.Handle(), kFilterPoint, kFilterPoint, c.mip);
        // The whole 64-texel texture is squeezed into this many pixels: ratio 4 gives a side of
        // 16. At ratio 64 one pixel is left, which is why only (0, 0) is read.
        const float side = 64 / c.ratio;
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan,
                         Mapped(-0.5f, -0.5f, side - 0.5f, side - 0.5f, 0, 0, 1, 1), 1),
                  kSurfaceOk);
        EXPECT_EQ(Level(c.level).count(t.At(0, 0)), 1u) << t.At(0, 0);
    }
}

TEST(Device3DSampler, MipLinearMixesTheTwoLevelsAroundTheDetail) {
    cDeviceTarget t(64, 64);
    // Each level one colour, so that the mix is known.
    cTestTexture texture(t.Surfaces(), 64, 64, 7, [](u32 j, u32, u32) { return kBright[j]; });
    ShowTexture(t.Device(), texture.Handle(), kFilterLinear, kFilterLinear, kFilterLinear);
    // 1:3: the detail is log2 3 = 1.585, levels 1 and 2 by 0.585 (149/256).
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan,
                     Mapped(-0.5f, -0.5f, 64.0f / 3 - 0.5f, 64.0f / 3 - 0.5f, 0, 0, 1, 1), 1),
              kSurfaceOk);
    // Since each level has a single colour, filtering within a level changes nothing and only the
    // blend between levels shows in this pixel.
    const u16 got = t.At(2, 2);
    // The neighbouring weights are allowed too, as the logarithm may be rounded differently: 0.585
    // * 256 is about 149.8. With f = 149 green becomes 107 and blue 148.
    for (i32 f : {148, 149, 150}) {
        u32 mixed = 0xFF000000;
        for (u32 shift = 0; shift < 24; shift += 8) {
            const i32 a = (kBright[1] >> shift) & 0xFF, b = (kBright[2] >> shift) & 0xFF;
            mixed |= static_cast<u32>((a * (256 - f) + b * f + 128) >> 8) << shift;
        }
        if (P(mixed) == got) {
            SUCCEED();
            // The first matching weight ends the test, so the failure below is reached only when
            // none of the three fits.
            return;
        }
    }
    ADD_FAILURE() << "not a mix of levels 1 and 2: " << got;
}

TEST(Device3DSampler, TheLastLevelHoldsFromThereOn) {
    cDeviceTarget t(64, 64);
    // 16 x 16 in four levels: the fourth, 2 x 2, is the last.
    cTestTexture texture(t.Surfaces(), 16, 16, 4, Checker);
    for (u32 mip : {kFilterPoint, kFilterLinear}) {
        ShowTexture(t.Device(), texture.Handle(), kFilterPoint, kFilterPoint, mip);
        // Four repeats of 16 texels over 4 pixels make 16 texels a pixel, a detail of 4, while the
        // chain ends at level 3. The linear mip filter must then stay on level 3 too, having no
        // further level to blend with.
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Mapped(-0.5f, -0.5f, 3.5f, 3.5f, 0, 0, 4, 4), 1),
                  kSurfaceOk);
        EXPECT_EQ(Level(3).count(t.At(1, 1)), 1u) << mip;
    }
}

TEST(Device3DSampler, TexturesOfAnyWidthAndHeightWrap) {
    struct Case {
        u32 w, h;
        float u, v;
        u32 x, y;
    };
    // A width of 20 is no power of two, so wrapping needs a true remainder and not a bit mask:
    // 1.25 * 20 = 25 gives column 5, -0.5 * 20 = -10 gives column 10. Negative values must be
    // floored: -0.01 * 64 = -0.64 belongs to column 63, where truncation would give 0.
    const Case cases[] = {
        {64, 32, 1.25f, -0.75f, 16, 8}, {64, 32, -0.01f, 0.5f, 63, 16},
        {20, 64, 1.25f, 2.5f, 5, 32},   {20, 64, -0.5f, -0.25f, 10, 48},
        {20, 64, 3.99f, 0.0f, 19, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.u << "," << c.v);
        cDeviceTarget t(4, 4);
        cTestTexture texture(t.Surfaces(), c.w, c.h, 1, Distinct);
        ShowTexture(t.Device(), texture.Handle(), kFilterPoint, kFilterPoint, kFilterNone);
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(c.u, c.v), 1), kSurfaceOk);
        EXPECT_EQ(t.At(1, 1), P(Distinct(0, c.x, c.y)));
        // Bilinear across the left edge of a width of 20: the last and first columns.
        ShowTexture(t.Device(), texture.Handle(), kFilterLinear, kFilterLinear, kFilterNone);
        // Sampling at the row's centre gives that row the full vertical weight, so only the two
        // columns are mixed. For a width of 20 their reds are 76 and 0, which give 38.
        const float rowCentre = (c.y + 0.5f) / static_cast<float>(c.h);
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(0, rowCentre), 1), kSurfaceOk);
        u32 mixed = 0xFF000000;
        for (u32 shift = 0; shift < 24; shift += 8) {
            const u32 a = (Distinct(0, c.w - 1, c.y) >> shift) & 0xFF;
            const u32 b = (Distinct(0, 0, c.y) >> shift) & 0xFF;
            mixed |= ((a * 128 * 256 + b * 128 * 256 + 32768) >> 16) << shift;
        }
        EXPECT_EQ(t.At(1, 1), P(mixed));
    }
}

// Worked by hand from the 8-bit rules.
TEST(Device3DShading, StagesOverTexels) {
    struct Case {
        const char* name;
        // 256 lies outside the range of an 8-bit alpha, so it can mark the case without a clash.
        // The decal is still created then, but never bound.
        u32 decalAlpha; // 256: no decal stage
        u32 texture, decal, diffuse;
        bool addSigned;
        u32 expected;
    };
    const Case cases[] = {
        {"decal alpha 0 shows the texture", 0, 0xFF204060, 0xFFE0A000, 0xFFFFFFFF, false,
         0xFF204060},
        {"decal alpha 255 shows the decal", 255, 0xFF204060, 0xFFE0A000, 0xFFFFFFFF, false,
         0xFFE0A000},
        // (224 * 128 + 32 * 127 + 127) / 255 = 128, (160 * 128 + 64 * 127 + 127) / 255 = 112,
        // (0 * 128 + 96 * 127 + 127) / 255 = 48.
        {"decal alpha 128 mixes", 128, 0xFF204060, 0xFFE0A000, 0xFFFFFFFF, false, 0xFF807030},
        // 32 + 144 - 127, 192 + 144 - 127, 128 + 16 - 127.
        {"add signed: texture + diffuse - 127", 256, 0xFF20C080, 0, 0xFF909010, true, 0xFF31D111},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDeviceTarget t(4, 4);
        cTestTexture texture(t.Surfaces(), 4, 4, 1, [&](u32, u32, u32) { return c.texture; });
        cTestTexture decal(t.Surfaces(), 4, 4, 1, [&](u32, u32, u32) {
            return (c.decal & 0xFFFFFF) | c.decalAlpha << 24;
        });
        Device3D* d = t.Device();
        ShowTexture(d, texture.Handle(), kFilterPoint, kFilterPoint, kFilterNone);
        if (c.addSigned) {
            // This replaces the operation set by ShowTexture, so it has to come after that call.
            ASSERT_EQ(d->SetTextureStageState(0, kStageColorOp, kOpAddSigned), kSurfaceOk);
            ASSERT_EQ(d->SetTextureStageState(0, kStageColorArg2, kArgDiffuse), kSurfaceOk);
        }
        if (c.decalAlpha < 256) {
            ASSERT_EQ(d->SetTexture(1, decal.Handle()), kSurfaceOk);
            // Stage 1 blends its own texel over the result of stage 0, weighted by that texel's
            // alpha; 0 leaves stage 0 as it was and 255 hides it.
            ASSERT_EQ(d->SetTextureStageState(1, kStageColorOp, kOpBlendTextureAlpha), kSurfaceOk);
            ASSERT_EQ(d->SetTextureStageState(1, kStageAlphaOp, kOpSelectArg1), kSurfaceOk);
        }
        std::vector<sVertex> quad = Mapped(0, 0, 4, 4, 0, 0, 1, 1);
        for (sVertex& v : quad) {
            v.diffuse = c.diffuse;
            // Both coordinate sets get the same values, and the draw announces two sets, so each
            // stage finds coordinates whichever set it reads.
            v.u1 = v.u0;
            v.v1 = v.v0;
        }
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, quad, 2), kSurfaceOk);
        EXPECT_EQ(t.At(1, 1), P(c.expected));
    }
}

TEST(Device3DSampler, AFormatWithoutCoordinatesReadsTheFirstTexel) {
    cDeviceTarget t(4, 4);
    cTestTexture texture(t.Surfaces(), 8, 8, 1, Distinct);
    ShowTexture(t.Device(), texture.Handle(), kFilterPoint, kFilterPoint, kFilterNone);
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, voxtest::Rect(0, 0, 4, 4, 0xFFFFFFFF), 0), kSurfaceOk);
    EXPECT_EQ(t.At(1, 1), P(Distinct(0, 0, 0)));
    // Stage 0 reads set 1, which one coordinate set lacks.
    ASSERT_EQ(t.Device()->SetTextureStageState(0, kStageTexCoordIndex, 1), kSurfaceOk);
    // Falling back on set 0 would read texel (4, 4), whose red and green are 16, so the black of
    // texel (0, 0) shows that the missing set counts as zero.
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(0.5f, 0.5f), 1), kSurfaceOk);
    EXPECT_EQ(t.At(1, 1), P(Distinct(0, 0, 0)));
}

TEST(Device3DLifetime, ABoundTextureOutlivesItsOwnersUntilTheDeviceLetsGo) {
    cDeviceTarget t(4, 4);
    auto texture = std::make_unique<cTestTexture>(t.Surfaces(), 8, 8, 4, Checker);
    // A plain pointer that holds no reference of its own. Once the owner is reset, it stays valid
    // only as long as a stage of the device keeps the texture bound.
    Texture* handle = texture->Handle();
    ShowTexture(t.Device(), handle, kFilterPoint, kFilterPoint, kFilterPoint);
    // Binding to a second stage as well lets the test drop one binding later while the other still
    // holds the chain.
    ASSERT_EQ(t.Device()->SetTexture(1, handle), kSurfaceOk);
    texture.reset(); // the chain's top and the owner's handle go first
    // The coordinates hit the centre of texel (0, 0), which is bright on level 0.
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Constant(0.5f / 8, 0.5f / 8), 1), kSurfaceOk);
    EXPECT_EQ(t.At(1, 1), P(kBright[0]));
    ASSERT_EQ(t.Device()->SetTexture(1, nullptr), kSurfaceOk);
    t.ReleaseDevice(); // the last reference: the chain goes with it
}

} // namespace
