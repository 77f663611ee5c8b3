/*
 * Draws small primitives with the software 3D device into 16-bit targets and compares the
 * resulting pixels with values worked out separately. Covered reduces a target to the set of its
 * non-zero pixels, while Block and Inside supply the expected sets, Inside by evaluating the fill
 * rule on its own for one pixel. Most tests draw through cDeviceTarget; those about scenes and
 * lifetime call the device directly, where a draw must stand between BeginScene and EndScene. The
 * later tests check start values, refused input, device creation and how drawing interacts with
 * surface locks and references.
 */
#include "tests/support/DeviceTarget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>

namespace {

using namespace plat;
using voxtest::cDeviceTarget;
using voxtest::Rect;
using voxtest::sVertex;

using Cover = std::set<std::pair<u32, u32>>;

// The pixels that differ from the background 0.
Cover Covered(cDeviceTarget& t) {
    // Zero means untouched here, so a pixel drawn in black is not in the set; callers must draw in
    // other colours or allow for it.
    Cover out;
    const std::vector<u16> pixels = t.Pixels();
    for (u32 y = 0; y < t.Height(); ++y) {
        for (u32 x = 0; x < t.Width(); ++x) {
            if (pixels[y * t.Width() + x] != 0) {
                out.insert({x, y});
            }
        }
    }
    return out;
}

// The right and bottom bounds are exclusive: Block(2, 3, 7, 9) holds x 2 to 6 and y 3 to 8, which
// is 30 pixels.
Cover Block(u32 x0, u32 y0, u32 x1, u32 y1) {
    Cover out;
    for (u32 y = y0; y < y1; ++y) {
        for (u32 x = x0; x < x1; ++x) {
            out.insert({x, y});
        }
    }
    return out;
}

// The top-left rule worked out independently for one pixel centre: 128-bit edge
// functions of the positions snapped to 1/256 pixel.
bool Inside(const sVertex& a, const sVertex& b, const sVertex& c, i64 px, i64 py) {
    // nearbyint rounds halves to even in the default rounding mode: 1 + 1/512 is 256.5 steps and
    // snaps to 256, thus to exactly 1.
    const auto snap = [](float v) { return static_cast<__int128>(std::nearbyint(v * 256.0)); };
    const __int128 x[3] = {snap(a.x), snap(b.x), snap(c.x)};
    const __int128 y[3] = {snap(a.y), snap(b.y), snap(c.y)};
    // This is twice the signed area. With y pointing down it is positive for clockwise corners, so
    // reversed triangles and those without area cover nothing.
    if ((x[1] - x[0]) * (y[2] - y[0]) - (y[1] - y[0]) * (x[2] - x[0]) <= 0) {
        return false;
    }
    // Pixel centres lie on whole coordinates, so no half pixel is added: pixel (2, 2) is tested at
    // exactly (2, 2).
    const __int128 X = static_cast<__int128>(px) * 256;
    const __int128 Y = static_cast<__int128>(py) * 256;
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const __int128 dx = x[j] - x[i];
        const __int128 dy = y[j] - y[i];
        // Positive on the inner side of the edge, zero on the edge itself. The 128-bit type keeps
        // the products exact for coordinates of a million pixels.
        const __int128 e = dx * (Y - y[i]) - dy * (X - x[i]);
        // In a clockwise triangle with y down, a left edge runs upwards and a top edge runs to the
        // right. Only these two kinds own the centres lying on them, so of two triangles sharing
        // an edge exactly one gets such a pixel.
        const bool owned = dy < 0 || (dy == 0 && dx > 0);
        if (e < 0 || (e == 0 && !owned)) {
            return false;
        }
    }
    return true;
}

TEST(Device3DCoverage, GoldenPixelSets) {
    struct Case {
        const char* name;
        u32 type;
        std::vector<sVertex> vertices;
        Cover expected;
    };
    // The corners are (0,0), (4,0) and (0,4). The slanted side is a right edge and does not own
    // its pixels, so row 2 has x 0 and 1 but not (2, 2), and the rows hold 4, 3, 2 and 1 pixels.
    Cover rows4321;
    for (u32 y = 0; y < 4; ++y) {
        for (u32 x = 0; x < 4 - y; ++x) {
            rows4321.insert({x, y});
        }
    }
    // Here the slanted side runs from (0,0) to (4,4) and is again a right edge: row y keeps x
    // below y. Row 0 is therefore empty, and row 4 lies on the bottom edge, which owns nothing.
    Cover rows123;
    for (u32 y = 1; y < 4; ++y) {
        for (u32 x = 0; x < y; ++x) {
            rows123.insert({x, y});
        }
    }
    const u32 w = 0xFFFFFFFF;
    // A left edge at 2.5 starts with the centre at 3 and a right edge at 6.5 still takes 6, hence
    // columns 3 to 6. A right edge 1/256 beyond 3 takes column 3 as well, while a left edge 1/256
    // beyond 1 loses column 1. The last two cases have coordinates near a million, whose edge
    // products no longer fit in 32 bits.
    const Case cases[] = {
        {"clockwise top-left triangle", kPrimitiveTriangleList, {{0, 0}, {4, 0}, {0, 4}}, rows4321},
        {"the same reversed", kPrimitiveTriangleList, {{0, 0}, {0, 4}, {4, 0}}, {}},
        {"lower triangle", kPrimitiveTriangleList, {{0, 0}, {4, 4}, {0, 4}}, rows123},
        {"integer rectangle", kPrimitiveTriangleFan, Rect(2, 3, 7, 9, w), Block(2, 3, 7, 9)},
        {"face quad at n + 0.5", kPrimitiveTriangleFan, Rect(2.5f, 1, 6.5f, 3, w),
         Block(3, 1, 7, 3)},
        {"left edge 1/256 right of a centre", kPrimitiveTriangleFan,
         Rect(1 + 1.0f / 256, 0, 3, 2, w), Block(2, 0, 3, 2)},
        {"left edge 1/256 left of a centre", kPrimitiveTriangleFan,
         Rect(1 - 1.0f / 256, 0, 3, 2, w), Block(1, 0, 3, 2)},
        {"right edge 1/256 right of a centre", kPrimitiveTriangleFan,
         Rect(0, 0, 3 + 1.0f / 256, 2, w), Block(0, 0, 4, 2)},
        {"half of 1/256 snaps to even", kPrimitiveTriangleFan, Rect(1 + 1.0f / 512, 0, 3, 2, w),
         Block(1, 0, 3, 2)},
        {"far outside the target",
         kPrimitiveTriangleList,
         {{-900000, -900000}, {-800000, -900000}, {-900000, -800000}},
         {}},
        {"around the whole target",
         kPrimitiveTriangleList,
         {{-1000000, -1000000}, {1000000, -1000}, {-1000, 1000000}},
         Block(0, 0, 16, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case keeps the pixels of one draw out of the next case's set.
        cDeviceTarget t(16, 16);
        EXPECT_EQ(t.Draw(c.type, c.vertices), kSurfaceOk);
        EXPECT_EQ(Covered(t), c.expected);
    }
}

TEST(Device3DCoverage, RandomTrianglesFollowTheRuleExactly) {
    // The fixed seed repeats the same triangles in each run with the same standard library, so a
    // failure can be reproduced by its number.
    std::mt19937 random(21);
    // The range reaches 6 pixels beyond the 24-pixel target on either side, so clipping at its
    // borders is exercised as well.
    std::uniform_real_distribution<float> coordinate(-6.0f, 30.0f);
    std::uniform_int_distribution<int> pick(0, 3);
    cDeviceTarget t(24, 24);
    u32 drawn = 0;
    for (int n = 0; n < 600; ++n) {
        sVertex v[3];
        for (sVertex& p : v) {
            p.x = coordinate(random);
            p.y = coordinate(random);
            // Edges through pixel centres: whole or half coordinates, now and then.
            const int k = pick(random);
            // 0 puts the corner on a pixel centre, 1 puts its x midway between two centres, and 2
            // and 3 leave it as drawn. Purely random corners would hardly ever produce an edge
            // exactly through a centre, where the ownership rule decides.
            if (k == 0) {
                p.x = std::round(p.x);
                p.y = std::round(p.y);
            } else if (k == 1) {
                p.x = std::round(p.x) + 0.5f;
            }
        }
        // The target is shared by all 600 triangles, so the previous one has to be wiped before
        // the comparison.
        t.Fill(0);
        ASSERT_EQ(t.Draw(kPrimitiveTriangleList, {v[0], v[1], v[2]}), kSurfaceOk);
        const std::vector<u16> pixels = t.Pixels();
        for (u32 y = 0; y < 24; ++y) {
            for (u32 x = 0; x < 24; ++x) {
                // Corners come in either order, so many triangles are anticlockwise. Inside is
                // false everywhere for those, and the draw must succeed without leaving a pixel.
                const bool expected = Inside(v[0], v[1], v[2], x, y);
                ASSERT_EQ(pixels[y * 24 + x] != 0, expected)
                    << "triangle " << n << " (" << v[0].x << "," << v[0].y << ") (" << v[1].x << ","
                    << v[1].y << ") (" << v[2].x << "," << v[2].y << ") at " << x << "," << y;
                drawn += expected;
            }
        }
    }
    EXPECT_GT(drawn, 10000u); // the sample is not mostly empty
}

// Each write of 0x00080808 under one / inverse source alpha adds one step of red.
TEST(Device3DCoverage, SharedEdgesAreWrittenOnceAndLeaveNoGap) {
    cDeviceTarget t(32, 32);
    Device3D* d = t.Device();
    ASSERT_EQ(d->SetRenderState(kStateAlphaBlendEnable, 1), kSurfaceOk);
    ASSERT_EQ(d->SetRenderState(kStateSourceBlend, kBlendOne), kSurfaceOk);
    ASSERT_EQ(d->SetRenderState(kStateDestBlend, kBlendInverseSourceAlpha), kSurfaceOk);
    // Alpha 0 makes the inverse source alpha full, so the destination is kept whole and 8 is added
    // to it, which is one step of a 5-bit channel. The target thereby counts how often each pixel
    // was written.
    const u32 c = 0x00080808;
    // A fan of a quad with a slanted side, and beside it a list of two triangles sharing
    // that side and a diagonal of their own.
    const std::vector<sVertex> fan = {
        {1.3f, 2.2f, 0, c}, {14.6f, 1.1f, 0, c}, {18.2f, 27.9f, 0, c}, {3.1f, 25.4f, 0, c}};
    const std::vector<sVertex> list = {{14.6f, 1.1f, 0, c},  {30.7f, 4.3f, 0, c},
                                       {18.2f, 27.9f, 0, c}, {30.7f, 4.3f, 0, c},
                                       {29.5f, 30.2f, 0, c}, {18.2f, 27.9f, 0, c}};
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, fan), kSurfaceOk);
    ASSERT_EQ(t.Draw(kPrimitiveTriangleList, list), kSurfaceOk);
    // The four triangles in the order in which the device splits the primitives: a fan of four
    // corners is 0-1-2 and 0-2-3, a list takes its corners in threes.
    const auto inUnion = [&](i64 x, i64 y) {
        return Inside(fan[0], fan[1], fan[2], x, y) || Inside(fan[0], fan[2], fan[3], x, y) ||
               Inside(list[0], list[1], list[2], x, y) || Inside(list[3], list[4], list[5], x, y);
    };
    const std::vector<u16> pixels = t.Pixels();
    u32 inside = 0;
    for (u32 y = 0; y < 32; ++y) {
        for (u32 x = 0; x < 32; ++x) {
            // Red occupies the top five bits, so the shift leaves the number of writes. A pixel
            // written from both sides of a shared edge would read 2, and a gap would read 0.
            const u32 writes = pixels[y * 32 + x] >> 11;
            ASSERT_EQ(writes, inUnion(x, y) ? 1u : 0u) << x << "," << y;
            inside += writes;
        }
    }
    // Guards against a test that passes because nearly nothing lies inside the shapes.
    EXPECT_GT(inside, 500u);
}

TEST(Device3DZ, TheNearestShowsTheLaterOnATieTheLastWithoutAZBuffer) {
    const u32 colours[3] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF};
    const u16 pixels[3] = {0xF800, 0x07E0, 0x001F};
    const float depths[3] = {0.25f, 0.5f, 0.75f};
    // Starting from sorted order, next_permutation goes through all six orders and then returns
    // false, which ends the loop.
    int order[3] = {0, 1, 2};
    do {
        SCOPED_TRACE(std::to_string(order[0]) + std::to_string(order[1]) +
                     std::to_string(order[2]));
        cDeviceTarget z(8, 8, false, true);
        cDeviceTarget plain(8, 8);
        // The buffer starts at the greatest depth, so the first rectangle drawn passes at 0.25,
        // 0.5 or 0.75 alike.
        z.FillZ(0xFFFF);
        for (int i : order) {
            ASSERT_EQ(z.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[i], depths[i])),
                      kSurfaceOk);
            ASSERT_EQ(plain.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[i], depths[i])),
                      kSurfaceOk);
        }
        // Index 0 has the smallest depth, 0.25, and must win in each of the orders. Without a
        // Z-buffer, depth is ignored and the last one drawn, order[2], stays.
        EXPECT_EQ(z.At(3, 3), pixels[0]);
        EXPECT_EQ(plain.At(3, 3), pixels[order[2]]);
    } while (std::next_permutation(order, order + 3));

    cDeviceTarget z(8, 8, false, true);
    z.FillZ(0xFFFF);
    ASSERT_EQ(z.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[0], 0.5f)), kSurfaceOk);
    ASSERT_EQ(z.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[1], 0.5f)), kSurfaceOk);
    // Equal depth passes the test, so the second rectangle replaces the first.
    EXPECT_EQ(z.At(3, 3), pixels[1]);
    // A failing pixel writes neither colour nor depth.
    ASSERT_EQ(z.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[2], 0.75f)), kSurfaceOk);
    // The stored depth is still 0.5, so 0.6 fails too. Had the failed draw at 0.75 stored its
    // depth, this one would pass and turn the pixel red.
    ASSERT_EQ(z.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, colours[0], 0.6f)), kSurfaceOk);
    EXPECT_EQ(z.At(3, 3), pixels[1]);
}

struct StageSet {
    // The three arguments of one SetTextureStageState call, in their order.
    u32 stage, state, value;
};

// Worked by hand from the 8-bit rules; the destination is 0x8410 (132, 130, 132).
TEST(Device3DShading, StagesAndBlendsWithoutTextures) {
    struct Case {
        const char* name;
        bool layout555;
        std::vector<StageSet> stages;
        std::vector<std::pair<u32, u32>> renderStates;
        u32 diffuse;
        u16 destination;
        u16 expected;
    };
    const std::vector<std::pair<u32, u32>> sourceAlpha = {{kStateAlphaBlendEnable, 1},
                                                          {kStateSourceBlend, kBlendSourceAlpha},
                                                          {kStateDestBlend, kBlendSourceAlpha}};
    // The source is added unscaled. In the case 0x80C86428 red is 200 plus about 66 from the
    // destination, which passes 255 and stays at full; green is 100 plus about 65, and 165 gives
    // 41 in six bits.
    const std::vector<std::pair<u32, u32>> premultiplied = {
        {kStateAlphaBlendEnable, 1},
        {kStateSourceBlend, kBlendOne},
        {kStateDestBlend, kBlendInverseSourceAlpha}};
    // 0xFF123456 becomes 0x11AA by dropping low bits: 0x12 >> 3 is 2, 0x34 >> 2 is 13 and 0x56 >>
    // 3 is 10. In 5-5-5 green keeps only five bits, 0x34 >> 3 is 6, and the result is 0x08CA. With
    // no texture bound, argument 1 reads as white, so blending by an alpha of 0x40 over black
    // diffuse gives 64 in each channel, which is 0x4208.
    const Case cases[] = {
        {"both stages off: the diffuse colour", false, {}, {}, 0xFF123456, 0x8410, 0x11AA},
        {"select arg 1 of diffuse",
         false,
         {{0, kStageColorOp, kOpSelectArg1}, {0, kStageColorArg1, kArgDiffuse}},
         {},
         0xFF123456,
         0x8410,
         0x11AA},
        {"no texture bound reads opaque white",
         false,
         {{0, kStageColorOp, kOpSelectArg1}},
         {},
         0xFF123456,
         0x8410,
         0xFFFF},
        {"add signed saturates at both ends",
         false,
         {{0, kStageColorOp, kOpAddSigned},
          {0, kStageColorArg1, kArgDiffuse},
          {0, kStageColorArg2, kArgDiffuse}},
         {},
         0xFF20F064,
         0x8410,
         0x07E9},
        {"add signed of white and diffuse",
         false,
         {{0, kStageColorOp, kOpAddSigned}, {0, kStageColorArg2, kArgDiffuse}},
         {},
         0xFF109000,
         0x8410,
         0x97F0},
        {"blend diffuse alpha: white over black by 64",
         false,
         {{0, kStageColorOp, kOpBlendDiffuseAlpha}, {0, kStageColorArg2, kArgDiffuse}},
         {},
         0x40000000,
         0x8410,
         0x4208},
        {"blending off ignores alpha", false, {}, {}, 0x00FF0000, 0x8410, 0xF800},
        {"source alpha / source alpha", false, {}, sourceAlpha, 0x80C86428, 0x8410, 0xA38A},
        {"one / inverse source alpha", false, {}, premultiplied, 0x80C86428, 0x8410, 0xFD2D},
        {"5-5-5 target", true, {}, {}, 0xFF123456, 0x4210, 0x08CA},
        {"5-5-5 reads green back in 5 bits", true, {}, premultiplied, 0x00000000, 0x4210, 0x4210},
        {"5-5-5 writes the top bit 0", true, {}, premultiplied, 0x00000000, 0xC210, 0x4210},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stage and render states stay on a device, so each case gets its own and starts from the
        // default states.
        cDeviceTarget t(4, 4, c.layout555);
        t.Fill(c.destination);
        for (const StageSet& s : c.stages) {
            ASSERT_EQ(t.Device()->SetTextureStageState(s.stage, s.state, s.value), kSurfaceOk);
        }
        for (auto [state, value] : c.renderStates) {
            ASSERT_EQ(t.Device()->SetRenderState(state, value), kSurfaceOk);
        }
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Rect(0, 0, 4, 4, c.diffuse)), kSurfaceOk);
        EXPECT_EQ(t.At(1, 1), c.expected);
    }
}

TEST(Device3DShading, AnEmptyPremultipliedSourceLeavesEveryPixelValueAsItWas) {
    for (bool layout555 : {false, true}) {
        SCOPED_TRACE(layout555 ? "5-5-5" : "5-6-5");
        cDeviceTarget t(256, 256, layout555);
        // 256 by 256 pixels are exactly 65536, so each 16-bit value appears once.
        std::vector<u16> all(65536);
        for (u32 i = 0; i < all.size(); ++i) {
            all[i] = static_cast<u16>(i);
        }
        t.SetPixels(all);
        Device3D* d = t.Device();
        ASSERT_EQ(d->SetRenderState(kStateAlphaBlendEnable, 1), kSurfaceOk);
        // The source factor is not set because a device starts with kBlendOne. A source of colour
        // 0 and alpha 0 then adds nothing and keeps the whole destination, so any change would
        // come from widening the channels to 8 bits and narrowing them again.
        ASSERT_EQ(d->SetRenderState(kStateDestBlend, kBlendInverseSourceAlpha), kSurfaceOk);
        ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Rect(0, 0, 256, 256, 0x00000000)), kSurfaceOk);
        const std::vector<u16> after = t.Pixels();
        u32 changed = 0;
        for (u32 i = 0; i < all.size(); ++i) {
            // The 5-5-5 layout has no use for the top bit and writes it as 0, so 0xC210 comes back
            // as 0x4210.
            const u16 expected = layout555 ? static_cast<u16>(i & 0x7FFF) : static_cast<u16>(i);
            // Differences are counted instead of checked singly, so a fault gives one failure and
            // not thousands.
            changed += after[i] != expected;
        }
        EXPECT_EQ(changed, 0u);
    }
}

TEST(Device3DShading, GouraudColoursAreRoundedAndEqualVerticesGiveTheirColour) {
    cDeviceTarget t(16, 4);
    // Red from 0 at x = 0 to 255 at x = 15 along the rows, constant green.
    const std::vector<sVertex> quad = {{0, 0, 0, 0xFF008000},
                                       {15, 0, 0, 0xFFFF8000},
                                       {15, 4, 0, 0xFFFF8000},
                                       {0, 4, 0, 0xFF008000}};
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, quad), kSurfaceOk);
    // Column 15 lies on the right edge and is not covered, so the loop ends at 14.
    for (u32 x = 0; x < 15; ++x) {
        // 255 / 15 is 17, so red grows by 17 per pixel: at x = 4 it is 68, which is stored as 8 in
        // five bits.
        const u32 red = static_cast<u32>(255.0 * x / 15 + 0.5);
        // Green is 0x80 at all corners and must stay exactly that; an interpolation that lost a
        // little would drop to 0x7F and store 31 instead of 32.
        EXPECT_EQ(t.At(x, 2), ((red >> 3) << 11) | (0x80 >> 2) << 5) << x;
    }
}

TEST(Device3DLines, BresenhamPointsFromFirstToSecondWithBothEnds) {
    cDeviceTarget t(8, 8);
    // Ends rounded to pixel centres; red runs 0 to 255 along the major axis.
    ASSERT_EQ(
        t.Draw(kPrimitiveLineList,
               {{1.4f, 0.6f, 0, 0xFF000000}, {5.6f, 3.2f, 0, 0xFFFF0000}, {7, 7, 0, 0xFF00FF00}}),
        kSurfaceOk);
    // The ends round to (1, 1) and (6, 3), so x is the major axis with 5 steps while y rises by 2.
    // The exact heights 1, 1.4, 1.8, 2.2, 2.6 and 3 round to the rows listed.
    const std::pair<u32, u32> points[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}};
    Cover expected;
    for (u32 i = 0; i < 6; ++i) {
        // Both ends are drawn, so 6 points span 5 intervals and red rises by 51 each: point 1 has
        // 51, stored as 6.
        const u32 red = static_cast<u32>(255 * i / 5);
        EXPECT_EQ(t.At(points[i].first, points[i].second), (red >> 3) << 11) << i;
        expected.insert(points[i]);
    }
    expected.erase({1, 1});          // red 0 is black
    EXPECT_EQ(Covered(t), expected); // the odd last vertex is ignored

    cDeviceTarget clip(8, 8);
    ASSERT_EQ(clip.Draw(kPrimitiveLineList, {{-5, 2, 0, 0xFFFFFFFF}, {20, 2, 0, 0xFFFFFFFF}}),
              kSurfaceOk);
    // Both ends lie outside the target; the part in between must still fill row 2 from the first
    // column to the last.
    EXPECT_EQ(Covered(clip), Block(0, 2, 8, 3));
}

TEST(Device3DStates, StartValuesAndRefusedValuesLeaveTheStateAsItWas) {
    cDeviceTarget t(4, 4);
    Device3D* d = t.Device();
    const std::pair<u32, u32> renderStarts[] = {
        {kStateAlphaBlendEnable, 0}, {kStateSourceBlend, kBlendOne}, {kStateDestBlend, kBlendZero}};
    for (auto [state, value] : renderStarts) {
        u32 v = 0;
        EXPECT_EQ(d->GetRenderState(state, &v), kSurfaceOk);
        EXPECT_EQ(v, value) << state;
    }
    for (u32 stage = 0; stage < 2; ++stage) {
        // The texture coordinate index is the one start value that differs between stages: each
        // stage begins with its own number.
        const std::pair<u32, u32> stageStarts[] = {
            {kStageColorOp, kOpDisable},     {kStageAlphaOp, kOpDisable},
            {kStageColorArg1, kArgTexture},  {kStageColorArg2, kArgCurrent},
            {kStageAlphaArg1, kArgTexture},  {kStageAlphaArg2, kArgCurrent},
            {kStageTexCoordIndex, stage},    {kStageAddressU, kAddressWrap},
            {kStageAddressV, kAddressWrap},  {kStageMagFilter, kFilterPoint},
            {kStageMinFilter, kFilterPoint}, {kStageMipFilter, kFilterNone}};
        for (auto [state, value] : stageStarts) {
            u32 v = 0;
            EXPECT_EQ(d->GetTextureStageState(stage, state, &v), kSurfaceOk);
            EXPECT_EQ(v, value) << stage << ": " << state;
        }
    }
    // The blend factors here are real ones used on the wrong side: kBlendInverseSourceAlpha is
    // accepted for the destination but not for the source, and kBlendOne the other way round.
    // State 99 does not exist.
    const std::pair<u32, u32> refusedRender[] = {{kStateAlphaBlendEnable, 2},
                                                 {kStateSourceBlend, kBlendZero},
                                                 {kStateSourceBlend, kBlendInverseSourceAlpha},
                                                 {kStateDestBlend, kBlendOne},
                                                 {99, 1}};
    for (auto [state, value] : refusedRender) {
        EXPECT_EQ(d->SetRenderState(state, value), kSurfaceInvalidParams) << state;
    }
    // kOpAddSigned is valid as a colour operation but refused for alpha. Stage 2 is refused
    // whatever the state, because stages are numbered 0 and 1.
    const StageSet refusedStage[] = {{0, kStageAlphaOp, kOpAddSigned},
                                     {0, kStageAlphaOp, kOpBlendTextureAlpha},
                                     {0, kStageColorOp, 0},
                                     {1, kStageColorArg1, 7},
                                     {0, kStageTexCoordIndex, 2},
                                     {0, kStageAddress, 2},
                                     {0, kStageMagFilter, kFilterNone},
                                     {1, kStageMipFilter, 9},
                                     {2, kStageColorOp, kOpSelectArg1},
                                     {0, 99, 1}};
    for (const StageSet& s : refusedStage) {
        EXPECT_EQ(d->SetTextureStageState(s.stage, s.state, s.value), kSurfaceInvalidParams)
            << s.stage << ": " << s.state;
    }
    // Reading the start values once more shows that a refused call stored nothing before it
    // returned its error.
    for (auto [state, value] : renderStarts) {
        u32 v = 0;
        EXPECT_EQ(d->GetRenderState(state, &v), kSurfaceOk);
        EXPECT_EQ(v, value) << state;
    }
    u32 v = 0;
    EXPECT_EQ(d->GetTextureStageState(0, kStageAlphaOp, &v), kSurfaceOk);
    EXPECT_EQ(v, kOpDisable);
    EXPECT_EQ(d->GetTextureStageState(0, kStageTexCoordIndex, &v), kSurfaceOk);
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(d->SetTexture(2, nullptr), kSurfaceInvalidParams);
}

TEST(Device3DBadInput, RefusedOrEmptyDrawsLeaveTheTargetAlone) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const u32 w = 0xFFFFFFFF;
    struct Case {
        const char* name;
        u32 type;
        std::vector<sVertex> vertices;
        u32 coordSets;
        i32 expected;
        bool drawsSomething;
    };
    // The limit for positions is 2^20, 1048576, and 1048577 is still exact in a float, so that
    // case lies just past it. In the list of 5 the NaN corners belong to no complete triangle and
    // must not spoil the first one. The infinite z is refused although the target has no Z-buffer,
    // and the case with an infinite u passes one coordinate set so that u is part of the vertices.
    const Case cases[] = {
        {"NaN x",
         kPrimitiveTriangleList,
         {{nan, 0, 0, w}, {4, 0, 0, w}, {0, 4, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"infinite u",
         kPrimitiveTriangleList,
         {{0, 0, 0, w, inf, 0}, {4, 0, 0, w}, {0, 4, 0, w}},
         1,
         kSurfaceInvalidParams,
         false},
        {"infinite z",
         kPrimitiveLineList,
         {{0, 0, inf, w}, {4, 0, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"x = 1e30",
         kPrimitiveTriangleList,
         {{1e30f, 0, 0, w}, {4, 0, 0, w}, {0, 4, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"y just beyond 2^20",
         kPrimitiveTriangleList,
         {{0, 0, 0, w}, {4, 0, 0, w}, {0, 1048577.0f, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"a fan of 1", kPrimitiveTriangleFan, {{0, 0, 0, w}}, 0, kSurfaceInvalidParams, false},
        {"a fan of 2",
         kPrimitiveTriangleFan,
         {{0, 0, 0, w}, {4, 0, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"a list of 5 draws its first triangle",
         kPrimitiveTriangleList,
         {{0, 0, 0, w}, {4, 0, 0, w}, {0, 4, 0, w}, {nan, 0, 0, w}, {0, nan, 0, w}},
         0,
         kSurfaceOk,
         true},
        {"a line list of 1", kPrimitiveLineList, {{1, 1, 0, w}}, 0, kSurfaceOk, false},
        {"unknown type",
         5,
         {{0, 0, 0, w}, {4, 0, 0, w}, {0, 4, 0, w}},
         0,
         kSurfaceInvalidParams,
         false},
        {"count 0", kPrimitiveTriangleList, {}, 0, kSurfaceOk, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cDeviceTarget t(8, 8);
        EXPECT_EQ(t.Draw(c.type, c.vertices, c.coordSets), c.expected);
        // Checked for refused draws too: an error must come before the first pixel is written.
        EXPECT_EQ(Covered(t).empty(), !c.drawsSomething);
    }

    cDeviceTarget t(8, 8);
    Device3D* d = t.Device();
    const std::vector<u8> records = voxtest::Records({{0, 0, 0, w}, {4, 0, 0, w}, {0, 4, 0, w}}, 0);
    const u32 format = voxtest::Format(0);
    // No scene has been begun, so even a valid triangle is refused.
    EXPECT_EQ(d->DrawPrimitive(kPrimitiveTriangleList, format, records.data(), 3),
              kDeviceNotInScene);
    EXPECT_EQ(d->EndScene(), kDeviceNotInScene);
    ASSERT_EQ(d->BeginScene(), kSurfaceOk);
    // Scenes do not nest. The refused second call leaves the first scene open, and the draws below
    // are then judged by their arguments.
    EXPECT_EQ(d->BeginScene(), kDeviceInScene);
    EXPECT_EQ(d->DrawPrimitive(kPrimitiveTriangleList, format | 0x1000, records.data(), 3),
              kSurfaceInvalidParams);
    EXPECT_EQ(d->DrawPrimitive(kPrimitiveTriangleList, format, nullptr, 3), kSurfaceInvalidParams);
    // There are only 3 records behind the pointer, so the count of 65536 has to be refused before
    // any vertex is read.
    EXPECT_EQ(d->DrawPrimitive(kPrimitiveTriangleList, format, records.data(), 65536),
              kSurfaceInvalidParams);
    EXPECT_EQ(d->EndScene(), kSurfaceOk);
    EXPECT_TRUE(Covered(t).empty());
}

TEST(Device3DBadInput, DevicesAreMadeOnlyOnSixteenBitColourSurfacesWithMemory) {
    SurfaceDevice surfaces;
    // Plain 16 bits without a red mask leaves the pixel format out and takes the surface device's
    // default; other depths or masks are written out. A Z-buffer gets a depth instead of a pixel
    // format.
    const auto make = [&](u32 caps, u32 bits, u32 red = 0, u32 green = 0, u32 blue = 0) {
        SurfaceDesc desc;
        desc.width = 8;
        desc.height = 8;
        desc.caps = caps;
        if (caps & kSurfaceZBuffer) {
            desc.zBufferBits = 16;
        } else if (bits != 16 || red) {
            desc.hasPixelFormat = true;
            desc.pixelFormat.flags = kPixelRgb;
            desc.pixelFormat.bitCount = bits;
            desc.pixelFormat.redMask = red;
            desc.pixelFormat.greenMask = green;
            desc.pixelFormat.blueMask = blue;
        }
        Surface* s = nullptr;
        EXPECT_EQ(surfaces.CreateSurface(&desc, &s), kSurfaceOk);
        return s;
    };
    const u32 offscreen = kSurfaceOffscreen | kSurface3DDevice;
    struct Case {
        const char* name;
        Surface* surface;
        i32 expected;
    };
    Surface* lost = make(offscreen, 16);
    // The surface is created normally and then marked lost, so the loss is its only difference
    // from the first case.
    lost->MarkLostForTesting();
    const Case cases[] = {
        {"5-6-5", make(offscreen, 16), kSurfaceOk},
        {"5-5-5", make(offscreen, 16, 0x7C00, 0x03E0, 0x001F), kSurfaceOk},
        {"16 bits of no layout", make(offscreen, 16, 0x0F00, 0x00F0, 0x000F),
         kSurfaceInvalidParams},
        {"8 bits", make(offscreen, 8), kSurfaceInvalidParams},
        {"32 bits", make(offscreen, 32), kSurfaceInvalidParams},
        {"a Z-buffer", make(kSurfaceZBuffer, 16), kSurfaceInvalidParams},
        {"a texture", make(kSurfaceTexture | kSurface3DDevice, 16), kSurfaceInvalidParams},
        {"a lost surface", lost, kSurfaceLost},
        {"null", nullptr, kSurfaceInvalidParams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A non-null marker shows whether the call writes its result: on failure it has to store
        // null, and without the marker an untouched pointer would look the same.
        Device3D* device = reinterpret_cast<Device3D*>(1);
        EXPECT_EQ(surfaces.CreateDevice3D(c.surface, &device), c.expected);
        EXPECT_EQ(device != nullptr, c.expected == kSurfaceOk);
        if (device) {
            // The device is released before the surface it was made on; the reverse order has a
            // test of its own.
            device->Release();
        }
        if (c.surface) {
            c.surface->Release();
        }
    }
    EXPECT_EQ(surfaces.CreateDevice3D(nullptr, nullptr), kSurfaceInvalidParams);
}

TEST(Device3DLifetime, ReleasingTheTargetAndZBufferFirstLeavesDrawingClean) {
    cDeviceTarget t(8, 8, false, true);
    Device3D* d = t.Device();
    t.FillZ(0xFFFF);
    // A second reference, so that the Release further down can report 1 while the target helper
    // still holds the other.
    d->AddRef();
    t.ForgetSurfaces(); // the surfaces' owners let go first
    const std::vector<u8> records = voxtest::Records(Rect(0, 0, 8, 8, 0xFFFFFFFF), 0);
    ASSERT_EQ(d->BeginScene(), kSurfaceOk);
    // The owners' references are gone by now, so this works only if the device holds its own to
    // the target and the Z-buffer.
    EXPECT_EQ(d->DrawPrimitive(kPrimitiveTriangleFan, voxtest::Format(0), records.data(), 4),
              kSurfaceOk);
    EXPECT_EQ(d->EndScene(), kSurfaceOk);
    EXPECT_EQ(d->Release(), 1u);
    t.ReleaseDevice(); // the last reference frees the surfaces
}

TEST(Device3DLifetime, EachDrawLocksTheTargetAroundItself) {
    cDeviceTarget t(8, 8);
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, 0xFFFFFFFF)), kSurfaceOk);
    // A count of 0 shows that the draw gave back the lock it took; the fill on the next line would
    // otherwise be refused as busy.
    EXPECT_EQ(t.Surface()->GetLockCount(), 0u);
    EXPECT_EQ(t.Surface()->Fill(nullptr, kFillColor, 0), kSurfaceOk);
    // Inside a lock of its own the draw nests, and the fill waits for the unlock.
    u8* bits = nullptr;
    i32 pitch = 0;
    ASSERT_EQ(t.Surface()->Lock(&bits, &pitch), kSurfaceOk);
    ASSERT_EQ(t.Draw(kPrimitiveTriangleFan, Rect(0, 0, 8, 8, 0xFFFFFFFF)), kSurfaceOk);
    // The draw added and removed only its own lock, leaving the one taken here.
    EXPECT_EQ(t.Surface()->GetLockCount(), 1u);
    EXPECT_EQ(t.Surface()->Fill(nullptr, kFillColor, 0), kSurfaceBusy);
    // The pitch is in bytes, so it is added before the cast; this reads the second pixel of the
    // second row. The fill above had set it to 0, so white must come from the draw made inside the
    // lock.
    EXPECT_EQ(reinterpret_cast<u16*>(bits + pitch)[1], 0xFFFF);
    t.Surface()->Unlock();
}

} // namespace
