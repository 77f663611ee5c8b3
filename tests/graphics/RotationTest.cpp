// Quarter turns, turns by any angle and scaled turns of buffers, and their small helpers.
#include "framework/graphics/QNPalette.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::PixelAt;
using voxtest::Pixels;

using RotationTest = GraphicsTest;

constexpr float kPi = 3.14159265358979f;
// The value destinations are cleared to, so that an untouched pixel can be told from a drawn one.
constexpr u32 kBlank = 0x0001;

// Source pixel values that differ everywhere and never equal kBlank.
u32 SourceValue(u32 x, u32 y) {
    // Unique as long as x stays below 64, because a row counts 64 values. The largest use, 24 x
    // 20, ends at 256 + 19 * 64 + 23 = 1495, well within 16 bits.
    return 0x100 + y * 64 + x;
}

// BlitRotated under the toolkit's Lock(0x20).
bool Turn(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, sQNPoint at, u32 angle) {
    // BlitRotated refuses a destination without an access lock. The answer is kept until after
    // Unlock, so a refused turn does not leave dst locked for the next check.
    EXPECT_TRUE(dst->Lock(0x20));
    const bool answer = dst->BlitRotated(src, &s, &at, angle, 0);
    EXPECT_TRUE(dst->Unlock(0x20));
    return answer;
}

TEST_F(RotationTest, QuarterTurnOfASmallBlock) {
    cQNBuffer* src = Make(3, 2, 4);
    cQNBuffer* dst = Make(2, 3, 4);
    // {a b c / d e f}
    Paint(src, [](u32 x, u32 y) { return 0xA + y * 3 + x; });
    const sQNRect all{0, 0, 3, 2};
    // 90 degrees turns counter-clockwise: c at (2, 0) goes to (0, 3 - 1 - 2) = (0, 0), and the top
    // row a b c becomes the left column read from the bottom up.
    ASSERT_TRUE(Turn(dst, src, all, {0, 0}, 90));
    // {c f / b e / a d}
    EXPECT_EQ(Pixels(dst), (std::vector<u32>{0xC, 0xF, 0xB, 0xE, 0xA, 0xD}));
}

// Where the pixel (i, j) of a w x h block goes.
sQNPoint Turned(u32 angle, i32 i, i32 j, i32 w, i32 h) {
    // w and h are the size before the turn. For 11 x 7, pixel (0, 0) goes to (0, 10) at 90 degrees
    // and to (6, 0) at 270, and the block then measures 7 x 11. Other angles leave the pixel in
    // place, matching the plain copy the blit makes of them.
    switch (angle) {
    case 90:
        return {j, w - 1 - i};
    case 180:
        return {w - 1 - i, h - 1 - j};
    case 270:
        return {h - 1 - j, i};
    default:
        return {i, j};
    }
}

TEST_F(RotationTest, QuarterTurnsFollowTheIndexFormula) {
    // 32 wide: no padding in the pitch, so a row that ran over would show.
    struct Case {
        const char* name;
        // The pixel format code: 4 gives 16-bit pixels and 3 gives 8-bit ones.
        u32 code;
        u32 angle;
        // The turn the result has to look like. It differs from angle where the blit wraps the
        // angle or falls back to a copy.
        u32 expectedAs;
        // Where the top left corner of the turned block goes; it may lie outside dst.
        sQNPoint at;
    };
    // The depths part ways beyond 360: 450 counts as 90 on 16 bits but as no turn on 8. In the row
    // at (27, 12) the 7 x 11 result is cut to the 5 columns and 4 rows that fit.
    const Case cases[] = {
        {"180, 16-bit", 4, 180, 180, {3, 2}},
        {"270, 16-bit", 4, 270, 270, {9, 1}},
        {"180, 8-bit", 3, 180, 180, {0, 0}},
        {"270, 8-bit", 3, 270, 270, {20, 4}},
        {"90, 8-bit", 3, 90, 90, {1, 1}},
        {"450 wraps on 16 bits", 4, 450, 90, {2, 3}},
        {"450 copies unturned on 8 bits", 3, 450, 0, {2, 3}},
        {"45 copies unturned", 4, 45, 0, {5, 0}},
        {"partly left and above", 4, 90, 90, {-4, -3}},
        {"partly right and below", 4, 270, 270, {27, 12}},
        {"partly outside, 8-bit", 3, 180, 180, {-5, 10}},
        {"wholly outside", 4, 90, 90, {40, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cQNBuffer* src = Make(16, 12, c.code);
        cQNBuffer* dst = Make(32, 16, c.code);
        const u32 mask = c.code == 3 ? 0xFF : 0xFFFF;
        // Neighbours in a row differ by 7. On 8 bits, rows four apart repeat, as 4 * 64 * 7 is a
        // multiple of 256, but no value becomes kBlank: that would take column 55, and the source
        // has 16.
        Paint(src, [&](u32 x, u32 y) { return (SourceValue(x, y) * 7) & mask; });
        // Starting off the corner shows a blit that ignores the source offset.
        const sQNRect s{2, 3, 13, 10}; // 11 x 7
        ASSERT_TRUE(dst->Clear(kBlank));
        ASSERT_TRUE(Turn(dst, src, s, c.at, c.angle));
        std::vector<u32> expected(32 * 16, kBlank);
        for (i32 j = 0; j < 7; ++j) {
            for (i32 i = 0; i < 11; ++i) {
                const sQNPoint p = Turned(c.expectedAs, i, j, 11, 7);
                const i32 x = c.at.x + p.x;
                const i32 y = c.at.y + p.y;
                // The cut is made after the turn, so the part inside dst has to look as it would
                // with the whole block drawn.
                if (x >= 0 && y >= 0 && x < 32 && y < 16) {
                    expected[y * 32 + x] = (SourceValue(2 + i, 3 + j) * 7) & mask;
                }
            }
        }
        EXPECT_EQ(Pixels(dst), expected);
    }
}

TEST_F(RotationTest, QuarterTurnsLeaveKeyPixelsAndRefuseWhatTheyCannotRead) {
    cQNBuffer* src = Make(4, 4, 4);
    cQNBuffer* dst = Make(4, 4, 4);
    Paint(src, [](u32 x, u32 y) { return x == y ? 0xF81F : SourceValue(x, y); });
    src->SetColorKey(0xF81F);
    const sQNRect all{0, 0, 4, 4};
    ASSERT_TRUE(dst->Clear(kBlank));
    ASSERT_TRUE(Turn(dst, src, all, {0, 0}, 180));
    // (i, i) goes to (3 - i, 3 - i): the diagonal stays blank.
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(PixelAt(dst, i, i), kBlank);
        // The other diagonal must arrive: (0, 3) goes to (3, 0), for instance. With an even size
        // the two diagonals share no pixel, so the checks do not collide.
        EXPECT_EQ(PixelAt(dst, 3 - i, i), SourceValue(i, 3 - i));
    }

    // Unlike depths are refused; there is no conversion between 8 and 16 bits in a turn.
    cQNBuffer* bytes = Make(4, 4, 3);
    cQNBuffer* gone = Make(4, 4, 4);
    ASSERT_TRUE(gone->Shutdown()); // keeps its size, but has no memory to lock
    // Reaches column 4 of a source 4 wide. The source rectangle is refused when it sticks out,
    // whereas a destination that sticks out is cut.
    const sQNRect outside{2, 2, 5, 4};
    const sQNPoint origin{0, 0};
    ASSERT_TRUE(dst->Clear(kBlank));
    EXPECT_FALSE(Turn(dst, bytes, all, origin, 90));
    EXPECT_FALSE(Turn(dst, gone, all, origin, 90));
    EXPECT_FALSE(Turn(dst, src, outside, origin, 90));
    EXPECT_FALSE(dst->BlitRotated(src, &all, &origin, 90, 0)); // no access lock
    // A refused blit must not keep a lock on its source, or later work on that buffer would fail.
    EXPECT_FALSE(src->IsLocked());
    EXPECT_EQ(Pixels(dst), std::vector<u32>(16, kBlank));
}

// Any angle -----------------------------------------------------------------------------------

// BlitRotatedScaled under Lock(0x20).
bool Rotate(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, const sQNRect& d, float angle,
            float scale, const sQNRect* clip = nullptr) {
    EXPECT_TRUE(dst->Lock(0x20));
    // A scale of exactly 1 takes the entry without a scale, so the tests built on this helper
    // exercise both functions.
    const bool answer = scale == 1.0f ? dst->BlitRotatedAngle(src, &s, &d, angle, clip)
                                      : dst->BlitRotatedScaled(src, &s, &d, angle, scale, clip);
    EXPECT_TRUE(dst->Unlock(0x20));
    // Checked after refusals too: whichever way the blit ends, the source has to be unlocked
    // again.
    EXPECT_FALSE(src->IsLocked());
    return answer;
}

TEST_F(RotationTest, NoTurnCopiesPixelForPixel) {
    cQNBuffer* src = Make(24, 20, 4);
    cQNBuffer* dst = Make(48, 40, 4);
    Paint(src, SourceValue);
    struct Case {
        sQNRect s;
        sQNPoint at;
    };
    // Odd and even sizes put the centre of the turn on a pixel or between two, and neither may
    // shift the copy by one. The 1 x 1 block lands on the last pixel (47, 39), and the one at (-3,
    // -4) begins to show with source pixel (10, 4).
    const Case cases[] = {
        {{0, 0, 24, 20}, {0, 0}},   {{3, 2, 10, 9}, {5, 7}},     {{1, 1, 9, 5}, {30, 11}},
        {{4, 6, 17, 19}, {33, 26}}, {{0, 5, 1, 6}, {47, 39}},    {{7, 0, 23, 20}, {-3, -4}},
        {{2, 3, 13, 14}, {40, 35}}, {{10, 10, 24, 20}, {17, 0}},
    };
    for (const Case& c : cases) {
        const i32 w = c.s.right - c.s.left;
        const i32 h = c.s.bottom - c.s.top;
        SCOPED_TRACE(::testing::Message() << w << " x " << h << " at " << c.at.x << "," << c.at.y);
        ASSERT_TRUE(dst->Clear(kBlank));
        const sQNRect d{c.at.x, c.at.y, c.at.x + w, c.at.y + h};
        ASSERT_TRUE(Rotate(dst, src, c.s, d, 0.0f, 1.0f));
        const std::vector<u32> pixels = Pixels(dst);
        for (i32 y = 0; y < 40; ++y) {
            for (i32 x = 0; x < 48; ++x) {
                const bool in = x >= d.left && x < d.right && y >= d.top && y < d.bottom;
                // Checked pixel by pixel, so a copy that is one row or column too large fails as
                // well.
                ASSERT_EQ(pixels[y * 48 + x],
                          in ? SourceValue(c.s.left + x - d.left, c.s.top + y - d.top) : kBlank)
                    << x << "," << y;
            }
        }
    }
}

TEST_F(RotationTest, TheDrawnRegionIsDstRectCutToBufferAndClip) {
    cQNBuffer* src = Make(16, 16, 4);
    cQNBuffer* dst = Make(32, 32, 4);
    Paint(src, SourceValue);
    const sQNRect s{0, 0, 16, 16};
    // Wholly outside: true, nothing drawn.
    ASSERT_TRUE(dst->Clear(kBlank));
    EXPECT_TRUE(Rotate(dst, src, s, {40, 0, 56, 16}, 0.3f, 1.0f));
    // At scale 2 the source, grown about (-12, -12), would reach into the buffer. Nothing is drawn
    // because dstRect also bounds the result.
    EXPECT_TRUE(Rotate(dst, src, s, {-20, -20, -4, -4}, 0.3f, 2.0f));
    EXPECT_EQ(Pixels(dst), std::vector<u32>(32 * 32, kBlank));
    // The clip cuts: at 45 degrees nothing lands outside it.
    const sQNRect clip{10, 12, 20, 18};
    EXPECT_TRUE(Rotate(dst, src, s, {8, 8, 24, 24}, kPi / 4, 1.0f, &clip));
    const std::vector<u32> pixels = Pixels(dst);
    u32 drawn = 0;
    for (i32 y = 0; y < 32; ++y) {
        for (i32 x = 0; x < 32; ++x) {
            const bool in = x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom;
            if (!in) {
                ASSERT_EQ(pixels[y * 32 + x], kBlank) << x << "," << y;
            }
            drawn += pixels[y * 32 + x] != kBlank;
        }
    }
    // The clip measures 10 x 6. The farthest pixel centre, (10.5, 12.5), is 5.5 + 3.5 = 9 from the
    // centre (16, 16), counted along the axes, and the turned square reaches 11.3 that way.
    EXPECT_EQ(drawn, 60u); // the clip lies inside the turned square
    // Values without a defined turn draw nothing and answer true.
    ASSERT_TRUE(dst->Clear(kBlank));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (float angle : {nan, inf}) {
        EXPECT_TRUE(Rotate(dst, src, s, {0, 0, 16, 16}, angle, 1.0f));
    }
    // 0 has no inverse to step through the source with. 1e-9 has one, but it would step a thousand
    // million source pixels at a time, and it draws nothing either.
    for (float scale : {0.0f, -1.0f, nan, inf, 1e-9f}) {
        EXPECT_TRUE(Rotate(dst, src, s, {0, 0, 16, 16}, 0.5f, scale));
    }
    EXPECT_EQ(Pixels(dst), std::vector<u32>(32 * 32, kBlank));
}

TEST_F(RotationTest, TallRegionsTurnToo) {
    cQNBuffer* src = Make(6, 700, 4);
    cQNBuffer* dst = Make(8, 700, 4);
    Paint(src, [](u32 x, u32 y) { return 0x100 + y * 6 + x; });
    ASSERT_TRUE(dst->Clear(kBlank));
    ASSERT_TRUE(Rotate(dst, src, {0, 0, 6, 700}, {1, 0, 7, 700}, 0.0f, 1.0f));
    EXPECT_EQ(PixelAt(dst, 1, 0), 0x100u);
    // Column 6 of dst shows source column 5, as dstRect begins at 1: 256 + 4194 + 5 = 4455. An
    // error that builds up over the 700 rows would show here.
    EXPECT_EQ(PixelAt(dst, 6, 699), 0x100u + 699 * 6 + 5);
    EXPECT_EQ(PixelAt(dst, 3, 600), 0x100u + 600 * 6 + 2);
    // Column 7 lies just past dstRect's exclusive right edge.
    EXPECT_EQ(PixelAt(dst, 7, 600), kBlank);
}

TEST_F(RotationTest, ScalesShrinkAndGrowAboutTheCentre) {
    cQNBuffer* src = Make(16, 16, 4);
    cQNBuffer* dst = Make(32, 32, 4);
    Paint(src, SourceValue);
    // At 0.5, a 16 x 16 source over a 16 x 16 dstRect fills its central 8 x 8.
    ASSERT_TRUE(dst->Clear(kBlank));
    ASSERT_TRUE(Rotate(dst, src, {0, 0, 16, 16}, {8, 8, 24, 24}, 0.0f, 0.5f));
    std::vector<u32> pixels = Pixels(dst);
    for (i32 y = 0; y < 32; ++y) {
        for (i32 x = 0; x < 32; ++x) {
            const bool in = x >= 12 && x < 20 && y >= 12 && y < 20;
            ASSERT_EQ(pixels[y * 32 + x] != kBlank, in) << x << "," << y;
        }
    }
    EXPECT_EQ(PixelAt(dst, 12, 12), SourceValue(0, 0));
    // Each destination step is two source pixels at scale 0.5, so the eighth pixel shows column
    // and row 14 and not 15.
    EXPECT_EQ(PixelAt(dst, 19, 19), SourceValue(14, 14));
    // At 2, an 8 x 8 source over a 16 x 16 dstRect: every source pixel a 2 x 2 block.
    ASSERT_TRUE(dst->Clear(kBlank));
    ASSERT_TRUE(Rotate(dst, src, {4, 4, 12, 12}, {3, 5, 19, 21}, 0.0f, 2.0f));
    for (i32 y = 0; y < 16; ++y) {
        for (i32 x = 0; x < 16; ++x) {
            // Integer halving pairs the columns: 3 and 4 both show source column 4, and 17 and 18
            // show column 11.
            ASSERT_EQ(PixelAt(dst, 3 + x, 5 + y), SourceValue(4 + x / 2, 4 + y / 2))
                << x << "," << y;
        }
    }
}

TEST_F(RotationTest, SamplesStayInsideSrcRect) {
    // Lies above everything SourceValue gives in a 20 x 14 buffer, so one marker found in dst
    // proves a sample from outside srcRect.
    constexpr u32 kMarker = 0xF800;
    cQNBuffer* framed = Make(20, 14, 4);
    const sQNRect inner{3, 2, 17, 12};
    Paint(framed, [&](u32 x, u32 y) {
        // The casts keep the comparison signed, as the rectangle's edges are signed.
        const bool in = i32(x) >= inner.left && i32(x) < inner.right && i32(y) >= inner.top &&
                        i32(y) < inner.bottom;
        return in ? SourceValue(x, y) : kMarker;
    });
    // A srcRect against src's right and bottom edges: under ASan a sample past them shows.
    cQNBuffer* edge = Make(16, 16, 4);
    Paint(edge, SourceValue);
    const sQNRect corner{5, 5, 16, 16};
    cQNBuffer* dst = Make(64, 64, 4);
    for (float scale : {0.5f, 1.0f, 2.0f}) {
        // Steps of 7 degrees give 52 angles from 0 to 357, and mostly slanted ones, where rounding
        // at the edge of srcRect matters most.
        for (int degrees = 0; degrees < 360; degrees += 7) {
            SCOPED_TRACE(::testing::Message() << degrees << " degrees, scale " << scale);
            const float angle = static_cast<float>(degrees) * kPi / 180.0f;
            ASSERT_TRUE(dst->Clear(kBlank));
            ASSERT_TRUE(Rotate(dst, framed, inner, {4, 6, 60, 56}, angle, scale));
            const std::vector<u32> pixels = Pixels(dst);
            ASSERT_EQ(std::count(pixels.begin(), pixels.end(), kMarker), 0);
            // Without a drawn pixel the marker check would pass for nothing.
            ASSERT_NE(std::count(pixels.begin(), pixels.end(), kBlank), 64 * 64);
            // This dstRect hangs over the left and bottom edges, so the cut start of each row has
            // to be traced back into the source correctly. The pixels are not compared.
            ASSERT_TRUE(Rotate(dst, edge, corner, {-3, 40, 40, 70}, angle, scale));
        }
    }
}

TEST_F(RotationTest, TurnedBlitsRefuseWhatTheyCannotRead) {
    cQNBuffer* src = Make(8, 8, 4);
    cQNBuffer* dst = Make(8, 8, 4);
    cQNBuffer* bytes = Make(8, 8, 3);
    cQNBuffer* gone = Make(8, 8, 4);
    ASSERT_TRUE(gone->Shutdown());
    const sQNRect all{0, 0, 8, 8};
    const sQNRect outside{0, 0, 9, 8};
    ASSERT_TRUE(dst->Clear(kBlank));
    EXPECT_FALSE(Rotate(dst, gone, all, all, 0.2f, 1.0f));
    EXPECT_FALSE(Rotate(dst, bytes, all, all, 0.2f, 1.0f));
    // The scale of 2 sends this refusal through BlitRotatedScaled; the two before it go through
    // BlitRotatedAngle.
    EXPECT_FALSE(Rotate(dst, src, outside, all, 0.2f, 2.0f));
    EXPECT_FALSE(dst->BlitRotatedAngle(src, &all, &all, 0.2f, nullptr)); // no access lock
    EXPECT_EQ(Pixels(dst), std::vector<u32>(64, kBlank));
    // Two 8-bit buffers: any angle draws nothing and answers true.
    cQNBuffer* moreBytes = Make(8, 8, 3);
    ASSERT_TRUE(moreBytes->Lock(0x20));
    // A source and destination that are both 8-bit pass the depth check, so this is not a refusal
    // like the mixed pair above.
    EXPECT_TRUE(moreBytes->BlitRotatedAngle(bytes, &all, &all, 0.2f, nullptr));
    ASSERT_TRUE(moreBytes->Unlock(0x20));
}

// Small functions ------------------------------------------------------------------------------

TEST(RotationHelpers, QuarterTurnSizes) {
    const sQNRect rect{2, 3, 7, 11}; // 5 x 8
    struct Case {
        i32 angle;
        sQNRect expected;
    };
    // The result is moved to the origin, and its sides swap for 90 and 270 alone. 450 is not
    // wrapped here, although BlitRotated turns 16-bit pixels by 90 for it, so the size would not
    // fit that picture.
    const Case cases[] = {
        {0, {0, 0, 5, 8}},   {90, {0, 0, 8, 5}}, {180, {0, 0, 5, 8}},
        {270, {0, 0, 8, 5}}, {45, {0, 0, 5, 8}}, {450, {0, 0, 5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        sQNRect out{};
        // The answer is the pointer passed in, which lets a call be used directly as an argument.
        EXPECT_EQ(QNQuarterTurnSize(&rect, c.angle, &out), &out);
        EXPECT_EQ((std::vector<i32>{out.left, out.top, out.right, out.bottom}),
                  (std::vector<i32>{c.expected.left, c.expected.top, c.expected.right,
                                    c.expected.bottom}));
    }
}

TEST_F(RotationTest, QuarterTurnSizeOfABuffer) {
    cQNBuffer* buffer = Make(5, 8, 4);
    sQNRect out{};
    QNQuarterTurnSizeOfBuffer(buffer, 270, &out);
    EXPECT_EQ(out.right, 8);
    EXPECT_EQ(out.bottom, 5);
    QNQuarterTurnSizeOfBuffer(buffer, 180, &out);
    EXPECT_EQ(out.right, 5);
    EXPECT_EQ(out.bottom, 8);
}

TEST(RotationHelpers, RotatedCorners) {
    struct Case {
        const char* name;
        sQNRect rect;
        float angle;
        // Pairs of x and y, with the corners in the order top left, top right, bottom right,
        // bottom left of the rectangle before the turn.
        std::vector<i32> points; // four corners, then the centre
        sQNRect box;
    };
    // Results are relative to the turned shape and not to the rectangle's place, so the rows
    // marked elsewhere repeat the numbers of their counterparts. The centre is truncated as well:
    // 5 x 3 gives (2, 1).
    const Case cases[] = {
        // Counter-clockwise on the screen: the top-left corner goes to the bottom-left.
        {"quarter", {0, 0, 4, 2}, kPi / 2, {0, 4, 0, 0, 2, 0, 2, 4, 1, 2}, {0, 0, 2, 4}},
        {"quarter, elsewhere",
         {10, 20, 14, 22},
         kPi / 2,
         {0, 4, 0, 0, 2, 0, 2, 4, 1, 2},
         {0, 0, 2, 4}},
        {"quarter back", {0, 0, 4, 2}, -kPi / 2, {2, 0, 2, 4, 0, 4, 0, 0, 1, 2}, {0, 0, 2, 4}},
        // At 45 degrees the corners reach 2 -/+ 2.83 from the rect's corner, truncated.
        {"eighth", {0, 0, 4, 4}, kPi / 4, {0, 2, 2, 0, 4, 2, 2, 4, 2, 2}, {0, 0, 4, 4}},
        {"eighth, elsewhere",
         {7, 9, 11, 13},
         kPi / 4,
         {0, 2, 2, 0, 4, 2, 2, 4, 2, 2},
         {0, 0, 4, 4}},
        {"none", {3, 3, 8, 6}, 0.0f, {0, 0, 5, 0, 5, 3, 0, 3, 2, 1}, {0, 0, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with -1, which no case expects, so a coordinate the function leaves unwritten is
        // noticed.
        std::vector<i32> points(10, -1);
        sQNRect box{};
        ASSERT_TRUE(QNRotatedCorners(&c.rect, c.angle, &box, points.data()));
        EXPECT_EQ(points, c.points);
        EXPECT_EQ((std::vector<i32>{box.left, box.top, box.right, box.bottom}),
                  (std::vector<i32>{c.box.left, c.box.top, c.box.right, c.box.bottom}));
    }
    // 16.16 fixed point: 1.5 * 2.0 = 3.0. The raw product 0x300000000 needs more than 32 bits
    // before it is shifted down, and the next line checks that the sign survives.
    EXPECT_EQ(QNFixedMul(0x18000, 0x20000), 0x30000);
    EXPECT_EQ(QNFixedMul(-65536, 65536), -65536);
}

} // namespace
