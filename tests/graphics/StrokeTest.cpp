// Lines, outlines, circles and bevels drawn straight into 16-bit pixel memory.
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

using voxtest::GraphicsTest;
using voxtest::PixelAt;
using voxtest::Pixels;

using StrokeTest = GraphicsTest;
using Point = std::pair<i32, i32>;
using PointSet = std::set<Point>;

// Must not be 0, the background the buffers are cleared to, because Touched finds drawn pixels by
// their difference from it.
constexpr u32 kInk = 0x1234;

// The places whose pixel differs from background.
PointSet Touched(cQNBuffer* buffer, u32 background = 0) {
    // The index counts pixels row by row without padding, so dividing by the width gives the row.
    // A pixel drawn in the background's own value goes unnoticed.
    const std::vector<u32> pixels = Pixels(buffer);
    const i32 w = static_cast<i32>(buffer->GetWidth());
    PointSet out;
    for (size_t i = 0; i < pixels.size(); ++i) {
        if (pixels[i] != background) {
            out.insert({static_cast<i32>(i % w), static_cast<i32>(i / w)});
        }
    }
    return out;
}

// Both corners are included, unlike the exclusive right and bottom of the rectangles used
// elsewhere.
PointSet Block(i32 x0, i32 y0, i32 x1, i32 y1) {
    PointSet out;
    for (i32 y = y0; y <= y1; ++y) {
        for (i32 x = x0; x <= x1; ++x) {
            out.insert({x, y});
        }
    }
    return out;
}

// The stroke as a set: the clipped line's points, each widened to its square, all cut to
// the buffer.
PointSet ExpectedLine(i32 x1, i32 y1, i32 x2, i32 y2, i64 t, i32 w, i32 h) {
    PointSet out;
    // The line is clipped as a thin line before it is widened. One lying wholly at y = -1
    // therefore draws nothing, even with thickness 3, although its square would reach row 1.
    // QNClipLine moves the ends in place, and what follows works from the moved ends.
    if (t == 0 || !QNClipLine(&x1, &y1, &x2, &y2, 0, 0, w - 1, h - 1)) {
        return out;
    }
    // The edges are inclusive. Cutting here keeps the part of a square that overlaps the buffer.
    auto add = [&](i64 l, i64 tp, i64 r, i64 b) {
        for (i64 y = std::max<i64>(tp, 0); y <= std::min<i64>(b, h - 1); ++y) {
            for (i64 x = std::max<i64>(l, 0); x <= std::min<i64>(r, w - 1); ++x) {
                out.insert({static_cast<i32>(x), static_cast<i32>(y)});
            }
        }
    };
    // Level lines grow downward whichever way they are walked. A single point also comes through
    // here and becomes a column t pixels high.
    if (y1 == y2) {
        add(std::min(x1, x2), y1, std::max(x1, x2), y1 + t - 1);
        return out;
    }
    // Upright lines grow to the right, again regardless of direction.
    if (x1 == x2) {
        add(x1, std::min(y1, y2), x1 + t - 1, std::max(y1, y2));
        return out;
    }
    const i64 sx = x2 > x1 ? 1 : -1;
    const i64 sy = y2 > y1 ? 1 : -1;
    const i64 dx = std::abs(i64(x2) - x1);
    const i64 dy = std::abs(i64(y2) - y1);
    const i64 major = std::max(dx, dy);
    const i64 minor = std::min(dx, dy);
    // The error term decides when the minor axis moves too. From (0, 0) to (3, 1) it starts at 2 -
    // 3 = -1: step to (1, 0), d becomes 1; step to (2, 1), d becomes -3; step to (3, 1). A d of
    // exactly 0 counts as a diagonal step.
    i64 d = 2 * minor - major;
    i64 x = x1;
    i64 y = y1;
    // major + 1 rounds, so both ends get their square.
    for (i64 i = 0; i <= major; ++i) {
        // A square reaches ahead in the direction of travel on both axes, so a thick slanted line
        // covers other pixels when its ends are swapped.
        add(sx > 0 ? x : x - t + 1, sy > 0 ? y : y - t + 1, sx > 0 ? x + t - 1 : x,
            sy > 0 ? y + t - 1 : y);
        if (d < 0) {
            d += 2 * minor;
            (dx < dy ? y : x) += dx < dy ? sy : sx;
        } else {
            d += 2 * (minor - major);
            x += sx;
            y += sy;
        }
    }
    return out;
}

TEST_F(StrokeTest, LinesSetTheirPoints) {
    cQNBuffer* buffer = Make(16, 8, 4);
    struct Case {
        const char* name;
        i32 x1, y1, x2, y2;
        u32 t;
        PointSet expected;
    };
    // Lines that leave nothing to draw, because of thickness 0 or a place outside, still have to
    // answer true. Thickness 3 on row 7 keeps a single row, as 8 and 9 lie below the buffer.
    const Case cases[] = {
        {"horizontal, clipped", -10, 5, 20, 5, 1, Block(0, 5, 15, 5)},
        {"vertical, walked upward", 3, 6, 3, 1, 2, Block(3, 1, 4, 6)},
        {"gentle slope", 0, 0, 3, 1, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"gentle slope, walked back", 3, 1, 0, 0, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"thickness 3 on the last row", 2, 7, 9, 7, 3, Block(2, 7, 9, 7)},
        {"thickness 0", 0, 0, 9, 5, 0, {}},
        // x falls: the square at (6, 0) covers columns 5 and 6; y grows: rows 0 and 1.
        {"squares follow the travel",
         6,
         0,
         4,
         2,
         2,
         {{5, 0}, {6, 0}, {5, 1}, {6, 1}, {4, 1}, {4, 2}, {5, 2}, {3, 2}, {3, 3}, {4, 3}}},
        {"a point", 4, 4, 4, 4, 1, {{4, 4}}},
        {"wholly outside", -5, -1, 30, -1, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(buffer->Clear(0));
        ASSERT_TRUE(buffer->Lock(4));
        EXPECT_TRUE(buffer->DrawLine(c.x1, c.y1, c.x2, c.y2, kInk, c.t));
        ASSERT_TRUE(buffer->Unlock(4));
        EXPECT_EQ(Touched(buffer), c.expected);
    }
}

TEST_F(StrokeTest, ClipLineMovesEndsOntoTheEdges) {
    struct Case {
        const char* name;
        i32 x1, y1, x2, y2;
        // When false, the expected ends are not compared; a rejected line may leave its arguments
        // in whatever state clipping reached.
        bool accepted;
        i32 ex1, ey1, ex2, ey2;
    };
    // Fits 32 bits, but the distance between -kFar and kFar, 4000000000, does not. The clipping
    // arithmetic therefore has to be 64 bits wide; its largest product here, 8 * 10^18, still
    // fits.
    constexpr i32 kFar = 2000000000;
    // The last row cannot be rejected by looking at its ends: one lies left and below, the other
    // right and above, so they share no outer side. Moving the first end to x = 0 puts it far
    // above the window, and then the line is dropped.
    const Case cases[] = {
        {"inside", 1, 2, 8, 6, true, 1, 2, 8, 6},
        {"both above", -3, -1, 20, -7, false, 0, 0, 0, 0},
        {"both right", 10, 0, 12, 9, false, 0, 0, 0, 0},
        // Through the top edge: x = 0 + (9 - 0) * (0 - -4) / (4 - -4) = 4 (4.5 truncated).
        {"top", 0, -4, 9, 4, true, 4, 0, 9, 4},
        // Leaving by the left: y = 3 + (0 - 3) * (0 - 5) / (-2 - 5) = 3 + 15 / -7 = 1.
        {"left", 5, 3, -2, 0, true, 5, 3, 0, 1},
        // Truncation toward zero on a negative quotient: x = 5 + -7 * 2 / 4 = 2 (not 1).
        {"toward zero", 5, -2, -2, 2, true, 2, 0, 0, 1},
        {"far ends", -kFar, 4, kFar, 4, true, 0, 4, 9, 4},
        {"far diagonal", -kFar, -kFar, kFar, kFar, true, 0, 0, 9, 9},
        {"far, missing the corner", -kFar, 20, 20, -kFar, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i32 x1 = c.x1, y1 = c.y1, x2 = c.x2, y2 = c.y2;
        // The window's edges are inclusive: 0 to 9 is ten pixels each way.
        ASSERT_EQ(QNClipLine(&x1, &y1, &x2, &y2, 0, 0, 9, 9), c.accepted);
        if (c.accepted) {
            EXPECT_EQ((std::vector<i32>{x1, y1, x2, y2}),
                      (std::vector<i32>{c.ex1, c.ey1, c.ex2, c.ey2}));
        }
    }
}

TEST_F(StrokeTest, LinesAcrossEveryEdgeWriteOnlyTheirPixels) {
    // 32 pixels a row: the pitch has no padding, so a row that ran over would show.
    constexpr i32 kW = 32;
    constexpr i32 kH = 16;
    cQNBuffer* buffer = Make(kW, kH, 4);
    // A fixed seed keeps the lines the same from run to run, so a failure can be repeated.
    std::mt19937 random(13);
    // Reaches 40 beyond the buffer on the left and top and well past it on the other sides, so
    // many lines cross an edge.
    std::uniform_int_distribution<i32> near(-40, 72);
    std::uniform_int_distribution<i32> far(-2000000000, 2000000000);
    for (int i = 0; i < 400; ++i) {
        // One line in five takes its ends from the far range, where 32-bit differences would
        // overflow.
        const bool distant = i % 5 == 4;
        auto pick = [&] { return distant ? far(random) : near(random); };
        // Every seventh line is made level to reach the horizontal branch, which random ends would
        // seldom hit. The values are drawn in the order written, since each declarator is
        // evaluated in turn.
        const i32 x1 = pick(), y1 = pick(), x2 = pick(), y2 = i % 7 == 0 ? y1 : pick();
        for (u32 t = 1; t <= 5; ++t) {
            SCOPED_TRACE(::testing::Message()
                         << x1 << "," << y1 << " - " << x2 << "," << y2 << " t " << t);
            const PointSet expected = ExpectedLine(x1, y1, x2, y2, t, kW, kH);
            // Both forms have to give the same set. Despite its name, the unclipped form must stay
            // inside the buffer for ends that lie outside.
            for (bool unclipped : {false, true}) {
                ASSERT_TRUE(buffer->Clear(0));
                ASSERT_TRUE(buffer->Lock(4));
                ASSERT_TRUE(unclipped ? buffer->DrawLineUnclipped(x1, y1, x2, y2, kInk, t)
                                      : buffer->DrawLine(x1, y1, x2, y2, kInk, t));
                ASSERT_TRUE(buffer->Unlock(4));
                ASSERT_EQ(Touched(buffer), expected) << "unclipped " << unclipped;
            }
        }
    }
}

TEST_F(StrokeTest, BlendedLinesBlendEachPixelOnce) {
    for (bool layout555 : {false, true}) {
        SCOPED_TRACE(layout555);
        Start({.layout555 = layout555});
        cQNBuffer* buffer = Make(16, 16, 4);
        const u32 background = buffer->RGBToPixel(40, 200, 90);
        const u32 colour = buffer->RGBToPixel(250, 10, 170);
        // The expected value comes from the same blend function the strokes have for this layout,
        // so the test does not depend on how that function rounds.
        u16 once = static_cast<u16>(background);
        QNGetBufferSystem().blend(&once, static_cast<u16>(colour), 0.5f);
        struct Case {
            const char* name;
            i32 x1, y1, x2, y2;
            u32 t;
            // How many pixels the stroke covers, with overlaps of its squares counted once.
            size_t count;
        };
        // Four 2 x 2 squares that share three corners give 16 - 3 = 13. The same line from right
        // to left is expected to give 13 too, where ExpectedLine would push the last square over
        // the corner and leave 10. So the squares of a blended line do not follow the leftward
        // travel as those of DrawLine do.
        const Case cases[] = {
            {"diagonal squares without their overlaps", 0, 0, 3, 3, 2, 13},
            {"walked right to left", 3, 3, 0, 0, 2, 13},
            {"steep and thick", 2, 14, 6, 1, 4, ExpectedLine(2, 14, 6, 1, 4, 16, 16).size()},
            {"gentle and thick, over the edge", 14, 2, 20, 5, 3,
             ExpectedLine(14, 2, 20, 5, 3, 16, 16).size()},
            {"horizontal block", 2, 3, 9, 3, 3, 24},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (bool unclipped : {false, true}) {
                ASSERT_TRUE(buffer->Clear(background));
                ASSERT_TRUE(buffer->Lock(4));
                EXPECT_TRUE(
                    unclipped ? buffer->DrawLineBlendedUnclipped(c.x1, c.y1, c.x2, c.y2, colour,
                                                                 c.t, 0.5f)
                              : buffer->DrawLineBlended(c.x1, c.y1, c.x2, c.y2, colour, c.t, 0.5f));
                ASSERT_TRUE(buffer->Unlock(4));
                const std::vector<u32> pixels = Pixels(buffer);
                // Together the two counts make up the whole buffer. A pixel blended twice would
                // hold neither value and make the first count too small.
                EXPECT_EQ(static_cast<size_t>(std::count(pixels.begin(), pixels.end(), once)),
                          c.count);
                EXPECT_EQ(static_cast<size_t>(std::count(pixels.begin(), pixels.end(), background)),
                          pixels.size() - c.count);
            }
        }
    }
}

TEST_F(StrokeTest, OutlinesLieInsideTheirRectangle) {
    cQNBuffer* buffer = Make(16, 16, 4);
    PointSet frame;
    for (const Point& p : Block(0, 0, 9, 9)) {
        // Takes the inner 6 x 6 out of the 10 x 10 block, leaving a frame two pixels thick: 64
        // pixels.
        if (p.first < 2 || p.first > 7 || p.second < 2 || p.second > 7) {
            frame.insert(p);
        }
    }
    // Describes the same ten pixels each way as the inclusive rectangle below, so both calls are
    // held to one frame.
    const sQNRect exclusive{0, 0, 10, 10};
    const sQNRect inclusive{0, 0, 9, 9};
    const sQNRect crossing{-3, 12, 5, 20};
    ASSERT_TRUE(buffer->Lock(8));
    EXPECT_TRUE(buffer->DrawRectOutline(&exclusive, kInk, 2));
    ASSERT_TRUE(buffer->Unlock(8));
    EXPECT_EQ(Touched(buffer), frame);

    ASSERT_TRUE(buffer->Clear(0));
    ASSERT_TRUE(buffer->Lock(8));
    EXPECT_TRUE(buffer->DrawRectOutlineInclusive(&inclusive, kInk, 2));
    ASSERT_TRUE(buffer->Unlock(8));
    EXPECT_EQ(Touched(buffer), frame);

    // An inclusive rectangle that leaves the buffer is drawn clipped, not outside it.
    ASSERT_TRUE(buffer->Clear(0));
    ASSERT_TRUE(buffer->Lock(8));
    EXPECT_TRUE(buffer->DrawRectOutlineInclusive(&crossing, kInk, 1));
    EXPECT_TRUE(buffer->DrawRectOutline(&crossing, kInk, 1));
    ASSERT_TRUE(buffer->Unlock(8));
    // Both outlines go into one picture. The inclusive right edge is column 5 and the exclusive
    // one column 4; the left and bottom edges lie off the buffer. That leaves row 12 up to column
    // 5 and the two columns down to row 15.
    PointSet expected = Block(0, 12, 5, 12);
    for (const Point& p : Block(4, 12, 5, 15)) {
        expected.insert(p);
    }
    EXPECT_EQ(Touched(buffer), expected);
}

TEST_F(StrokeTest, StrokesNeedOpenSixteenBitMemory) {
    cQNBuffer* bytes = Make(16, 16, 3);
    cQNBuffer* shut = Make(16, 16, 4);
    const sQNRect rect{1, 1, 12, 12};
    for (cQNBuffer* buffer : {bytes, shut}) {
        SCOPED_TRACE(buffer == bytes ? "8-bit" : "no access lock");
        ASSERT_TRUE(buffer->Clear(0));
        // Each buffer has a single reason to be refused: the 8-bit one is locked as required but
        // has the wrong depth, the 16-bit one has the right depth but no lock.
        const bool open = buffer == bytes;
        if (open) {
            ASSERT_TRUE(buffer->Lock(0x100));
        }
        EXPECT_FALSE(buffer->DrawLine(0, 0, 9, 9, kInk, 1));
        EXPECT_FALSE(buffer->DrawLineUnclipped(0, 0, 9, 9, kInk, 1));
        EXPECT_FALSE(buffer->DrawLineBlended(0, 0, 9, 9, kInk, 1, 0.5f));
        EXPECT_FALSE(buffer->DrawLineBlendedUnclipped(0, 0, 9, 9, kInk, 1, 0.5f));
        EXPECT_FALSE(buffer->DrawRectOutline(&rect, kInk, 1));
        EXPECT_FALSE(buffer->DrawRectOutlineInclusive(&rect, kInk, 1));
        EXPECT_FALSE(buffer->DrawCircle(0, 0, 10, 10, kInk, 1));
        EXPECT_FALSE(buffer->DrawCircleUnclipped(0, 0, 10, 10, kInk, 1));
        EXPECT_FALSE(buffer->FillCircle(0, 0, 10, 10, kInk));
        EXPECT_FALSE(buffer->FillCircleUnclipped(0, 0, 10, 10, kInk));
        if (open) {
            ASSERT_TRUE(buffer->Unlock(0x100));
        }
        // Bevels are left out for the unlocked 16-bit buffer because they do not need the caller's
        // lock and would succeed there.
        if (buffer == bytes) {
            EXPECT_FALSE(buffer->DrawBevelRGB(&rect, 200, 100, 50, true, true));
            EXPECT_FALSE(buffer->DrawBevel(&rect, 0x12, false, true));
        }
        EXPECT_TRUE(Touched(buffer).empty());
        // None of the refusals may leave a lock of its own behind.
        EXPECT_FALSE(buffer->IsLocked());
    }
}

// Circles ------------------------------------------------------------------------------------

// Draws under exactly Lock(0x100) into a cleared buffer and answers the pixels set.
template <class F> PointSet Drawn(cQNBuffer* buffer, F draw) {
    EXPECT_TRUE(buffer->Clear(0));
    // Exactly this lock matters for filled circles, which draw their centre square only when the
    // caller holds nothing else. The check after Unlock catches a circle that gave the lock up and
    // did not take it back.
    EXPECT_TRUE(buffer->Lock(0x100));
    EXPECT_TRUE(draw());
    EXPECT_TRUE(buffer->Unlock(0x100));
    EXPECT_FALSE(buffer->IsLocked());
    return Touched(buffer);
}

// The columns of row y that are set, as (first, last) runs relative to cx.
std::vector<Point> Runs(const PointSet& set, i32 cx, i32 y) {
    // Relies on the set's order by x and then y: within one row the columns arrive ascending, so a
    // run can be extended at its end. Columns 25 to 30 about 28 give the single run (-3, 2).
    std::vector<Point> runs;
    for (const Point& p : set) {
        if (p.second != y) {
            continue;
        }
        if (!runs.empty() && runs.back().second == p.first - cx - 1) {
            runs.back().second = p.first - cx;
        } else {
            runs.push_back({p.first - cx, p.first - cx});
        }
    }
    return runs;
}

TEST_F(StrokeTest, CirclesTakeTheirSquareBox) {
    cQNBuffer* buffer = Make(64, 64, 4);
    cQNBuffer* narrow = Make(10, 80, 4);
    auto circle = [&](cQNBuffer* b, i32 l, i32 t, i32 r, i32 bt, u32 th) {
        return Drawn(b, [=] { return b->DrawCircle(l, t, r, bt, kInk, th); });
    };
    auto filled = [&](cQNBuffer* b, i32 l, i32 t, i32 r) {
        // The bottom is passed as 0 because circles take their height from the width.
        return Drawn(b, [=] { return b->FillCircle(l, t, r, 0, kInk); });
    };

    // The given bottom gives way to a square box: radius 5 about (5, 5).
    const PointSet five = circle(buffer, 0, 0, 10, 99, 1);
    EXPECT_EQ(five, circle(buffer, 0, 0, 10, 10, 1));
    // The box's right and bottom edges belong to the circle: a box from 0 to 10 is 11 pixels wide,
    // with the centre on pixel 5.
    for (Point p : {Point{0, 5}, Point{10, 5}, Point{5, 0}, Point{5, 10}}) {
        EXPECT_EQ(five.count(p), 1u) << p.first << "," << p.second;
    }

    // Refusals.
    ASSERT_TRUE(buffer->Lock(0x100));
    // Refused in turn are a left edge far off, thickness 0 and a right edge before the left one.
    // For lines, thickness 0 is answered with true.
    EXPECT_FALSE(buffer->DrawCircle(-5000, 0, 10, 0, kInk, 1));
    EXPECT_FALSE(buffer->DrawCircle(0, 0, 10, 10, kInk, 0));
    EXPECT_FALSE(buffer->DrawCircle(10, 0, 9, 0, kInk, 1));
    // The bottom meant here is the squared one, 4000 + 200 = 4200, not the 0 that was passed.
    EXPECT_FALSE(buffer->FillCircle(0, 4000, 200, 0, kInk)); // its bottom lies past 4096
    EXPECT_FALSE(buffer->FillCircleUnclipped(10, 0, 9, 0, kInk));
    ASSERT_TRUE(buffer->Unlock(0x100));

    // Radius 8, thickness 2: inside, the rows at -7 and 7 leave out opposite ends.
    const PointSet inside = circle(buffer, 20, 20, 36, 0, 2);
    // The row above lacks its right end and the row below its left end, which keeps the circle
    // unchanged by a quarter turn. A circle that crosses an edge has both ends in these rows.
    EXPECT_EQ(Runs(inside, 28, 28 - 7), (std::vector<Point>{{-3, 2}}));
    EXPECT_EQ(Runs(inside, 28, 28 + 7), (std::vector<Point>{{-2, 3}}));
    // Crossing the left edge (centre at x 4), both rows are whole where they lie inside.
    const PointSet crossing = circle(buffer, -4, 20, 12, 0, 2);
    EXPECT_EQ(Runs(crossing, 4, 28 - 7), (std::vector<Point>{{-3, 3}}));
    EXPECT_EQ(Runs(crossing, 4, 28 + 7), (std::vector<Point>{{-3, 3}}));
    const PointSet atEdge = circle(buffer, -6, 20, 10, 0, 2);
    // With the centre at column 2 the whole row, -3 to 3, begins at column -1, so one pixel is
    // cut. The right end at 3 shows that the crossing form was drawn.
    EXPECT_EQ(Runs(atEdge, 2, 28 - 7), (std::vector<Point>{{-2, 3}}));

    // A filled radius 2: the 3 x 3 square and the four axis points.
    EXPECT_EQ(filled(buffer, 10, 10, 14).size(), 13u);

    // A filled radius 30 about (5, 40) in a buffer 10 wide.
    const PointSet big = filled(narrow, -25, 10, 35);
    // 29 rows from the centre a circle of radius 30 is still about 7.7 wide to each side, more
    // than the 5 columns this buffer has there. At 30 rows just the axis point remains.
    PointSet expected = Block(0, 11, 9, 69);
    expected.insert({5, 10});
    expected.insert({5, 70});
    EXPECT_EQ(big, expected);
}

// Turns the set a quarter about (cx, cy): (u, v) becomes (v, -u).
PointSet QuarterTurn(const PointSet& set, i32 cx, i32 cy) {
    PointSet out;
    for (const Point& p : set) {
        const i32 u = p.first - cx;
        const i32 v = p.second - cy;
        // A point 3 to the right of the centre goes to 3 above it, as y grows downward.
        out.insert({cx + v, cy - u});
    }
    return out;
}

TEST_F(StrokeTest, CircleProperties) {
    cQNBuffer* buffer = Make(48, 48, 4);
    for (i32 r = 1; r <= 20; ++r) {
        // The centre stays at (23, 23). The largest box runs from 3 to 43, so these circles lie
        // wholly within the 48 pixels and take the inside form.
        const i32 l = 23 - r;
        const i32 t = 23 - r;
        const PointSet fill =
            Drawn(buffer, [&] { return buffer->FillCircle(l, t, l + 2 * r, 0, kInk); });
        // The unclipped form has to match the clipped one pixel for pixel, so for a circle inside
        // the buffer the choice between them cannot change the picture.
        EXPECT_EQ(fill, Drawn(buffer, [&] {
                      return buffer->FillCircleUnclipped(l, t, l + 2 * r, 0, kInk);
                  }));
        EXPECT_EQ(QuarterTurn(fill, 23, 23), fill) << "filled, r " << r;
        // Goes one past the radius, where the ring has no hole left and must equal the filled
        // circle instead of wrapping or leaving a gap.
        for (u32 th = 1; th <= static_cast<u32>(r) + 1; ++th) {
            SCOPED_TRACE(::testing::Message() << "r " << r << " t " << th);
            const PointSet ring =
                Drawn(buffer, [&] { return buffer->DrawCircle(l, t, l + 2 * r, 0, kInk, th); });
            EXPECT_EQ(ring, Drawn(buffer, [&] {
                          return buffer->DrawCircleUnclipped(l, t, l + 2 * r, 0, kInk, th);
                      }));
            EXPECT_EQ(QuarterTurn(ring, 23, 23), ring);
            if (th >= static_cast<u32>(r)) {
                EXPECT_EQ(ring, fill);
            }
            // The same circle crossing the edge: the forms agree there too.
            const i32 cl = -r / 2;
            // The division truncates: radius 5 gives a left edge of -2. Radius 1 gives 0 and
            // merely touches the edge; the larger ones cross it.
            EXPECT_EQ(
                Drawn(buffer, [&] { return buffer->DrawCircle(cl, t, cl + 2 * r, 0, kInk, th); }),
                Drawn(buffer,
                      [&] { return buffer->DrawCircleUnclipped(cl, t, cl + 2 * r, 0, kInk, th); }));
        }
    }
}

TEST_F(StrokeTest, FillCircleGivesItsLockUpOnlyForTheSquare) {
    cQNBuffer* buffer = Make(32, 32, 4);
    // Under exactly Lock(0x100) the centre square comes from the surface fill.
    EXPECT_EQ(Drawn(buffer, [&] { return buffer->FillCircle(4, 4, 24, 0, kInk); }).count({14, 14}),
              1u);
    // A clear cannot run on memory that is held open, so its success shows that the lock given up
    // for the square was balanced.
    EXPECT_TRUE(buffer->Clear(0)); // nothing is left locked

    // A caller holding another lock too keeps its locks and gets the circle without its
    // centre square.
    ASSERT_TRUE(buffer->Clear(0));
    ASSERT_TRUE(buffer->Lock(0x40));
    ASSERT_TRUE(buffer->Lock(0x100));
    EXPECT_TRUE(buffer->FillCircle(4, 4, 24, 0, kInk));
    // 0x40 and 0x100 together. The circle must not drop a lock it did not find alone, since the
    // caller may be in the middle of using the memory.
    EXPECT_EQ(buffer->GetLockFlags(), 0x140u);
    EXPECT_EQ(buffer->GetLockCount(), 2);
    // The centre of the circle from 4 to 24 is (14, 14), inside the square that was left out; (14,
    // 4) on the rim is written directly and is there.
    EXPECT_EQ(buffer->GetPixel(14, 14), 0u);
    EXPECT_EQ(buffer->GetPixel(14, 4), kInk);
    ASSERT_TRUE(buffer->Unlock(0x100));
    EXPECT_TRUE(buffer->FillCircle(4, 4, 24, 0, kInk)); // without 0x100 at all
    // The answer is true without 0x100 as well, and the remaining lock is neither dropped nor
    // added to.
    EXPECT_EQ(buffer->GetLockFlags(), 0x40u);
    EXPECT_EQ(buffer->GetLockCount(), 1);
    ASSERT_TRUE(buffer->Unlock(0x40));
    EXPECT_FALSE(buffer->IsLocked());
}

// Bevels -------------------------------------------------------------------------------------

TEST_F(StrokeTest, BevelsAreLightAboveAndDarkBelowWhenRaised) {
    for (bool layout555 : {false, true}) {
        SCOPED_TRACE(layout555);
        Start({.layout555 = layout555});
        cQNBuffer* buffer = Make(16, 12, 4);
        const u32 light = buffer->RGBToPixel(255, 255, 255);
        // The shades lie 56 above and below the base: 230 - 56 = 174, while 230 + 56 = 286 is
        // clamped to 255.
        const u32 dark = buffer->RGBToPixel(174, 174, 174);
        const u32 base = buffer->RGBToPixel(230, 230, 230);
        const sQNRect rect{2, 1, 12, 9};
        for (bool raised : {true, false}) {
            // Without a lock the colour goes in as three channels, and under Lock(1) as a pixel
            // value. Both ways have to give the same bevel.
            for (u32 held : {0u, 1u}) {
                SCOPED_TRACE(::testing::Message() << "raised " << raised << " held " << held);
                ASSERT_TRUE(buffer->Clear(0));
                if (held) {
                    ASSERT_TRUE(buffer->Lock(held));
                }
                EXPECT_TRUE(held ? buffer->DrawBevel(&rect, base, raised, true)
                                 : buffer->DrawBevelRGB(&rect, 230, 230, 230, raised, true));
                if (held) {
                    ASSERT_TRUE(buffer->Unlock(held));
                }
                // Whatever the bevel locked for its own edges has to be given back.
                EXPECT_FALSE(buffer->IsLocked());
                const u32 topLeft = raised ? light : dark;
                const u32 bottomRight = raised ? dark : light;
                EXPECT_EQ(PixelAt(buffer, 5, 1), topLeft);
                EXPECT_EQ(PixelAt(buffer, 2, 5), topLeft);
                EXPECT_EQ(PixelAt(buffer, 11, 5), bottomRight);
                EXPECT_EQ(PixelAt(buffer, 5, 8), bottomRight);
                // Right and bottom are drawn after top and left, so the two shared corners, (11,
                // 1) and (2, 8), take the later shade.
                EXPECT_EQ(PixelAt(buffer, 11, 1), bottomRight); // the right edge comes later
                EXPECT_EQ(PixelAt(buffer, 2, 8), bottomRight);
                EXPECT_EQ(PixelAt(buffer, 6, 4), base);
                // The rectangle's right and bottom are exclusive: column 12 and row 9 stay
                // untouched.
                EXPECT_EQ(PixelAt(buffer, 12, 4), 0u);
                EXPECT_EQ(PixelAt(buffer, 6, 9), 0u);
            }
        }
        // Without fill the inside stays; channels clamp at both ends.
        ASSERT_TRUE(buffer->Clear(7));
        EXPECT_TRUE(buffer->DrawBevelRGB(&rect, 20, 250, 128, true, false));
        EXPECT_EQ(PixelAt(buffer, 6, 4), 7u);
        // 20 + 56 = 76, 250 + 56 is held at 255, and 128 + 56 = 184. Below, 20 - 56 is held at 0,
        // so a channel cannot wrap round to the other extreme.
        EXPECT_EQ(PixelAt(buffer, 6, 1), buffer->RGBToPixel(76, 255, 184));
        EXPECT_EQ(PixelAt(buffer, 6, 8), buffer->RGBToPixel(0, 194, 72));
        // A fill that cannot run while the caller holds the memory open is a failure.
        ASSERT_TRUE(buffer->Lock(0x40));
        // The lock taken here is 0x40, which opens the memory; the Lock(1) used above does not
        // stand in the way of the fill.
        EXPECT_FALSE(buffer->DrawBevelRGB(&rect, 20, 250, 128, true, true));
        ASSERT_TRUE(buffer->Unlock(0x40));
    }
}

} // namespace
