// The box helpers: containment at each boundary, clamping, and overlaps.
#include "editor/model/BlockBox.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// The box starts at (2, -3, 5) with extents 4, 2 and 1, and the start is inside while start plus
// extent is not. So x holds for 2 to 5, y for -3 and -2, and z for 5 alone.
TEST(BlockBox, ContainsHoldsAtEachBoundary) {
    const sBlockBox box{2, -3, 5, 4, 2, 1};
    struct Case {
        sBlockPos pos;
        bool inside;
    } cases[] = {
        {{2, -3, 5}, true},        {{5, -2, 5}, true},  {{1, -3, 5}, false},
        {{6, -3, 5}, false},       {{2, -4, 5}, false}, {{2, -1, 5}, false},
        {{2, -3, 4}, false},       {{2, -3, 6}, false}, {{INT_MIN, 0, 0}, false},
        {{INT_MAX, -3, 5}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlockBoxContains(c.pos, box), c.inside)
            << c.pos.x << ", " << c.pos.y << ", " << c.pos.z;
    }
    // An extent that reaches past the top of i32 does not wrap.
    EXPECT_TRUE(BlockBoxContains({INT_MAX - 1, 0, 0}, {INT_MAX - 2, 0, 0, 100, 1, 1}));
    // An extent of zero holds nothing, not even the box's own corner.
    EXPECT_FALSE(BlockBoxContains({0, 0, 0}, {0, 0, 0, 0, 1, 1}));
}

TEST(BlockBox, ClampRaisesLowersAndKeepsAxesOfExtentZero) {
    struct Case {
        sBlockPos in;
        sBlockBox box;
        sBlockPos out;
    } cases[] = {
        {{-5, 40, 3}, {0, 0, 0, 32, 32, 144}, {0, 31, 3}},
        {{32, 0, 144}, {0, 0, 0, 32, 32, 144}, {31, 0, 143}},
        {{500, 7, 900}, {0, 0, 0, 0, 8, 0}, {500, 7, 900}},
        {{-5, 7, -1}, {0, 0, 0, 0, 8, 0}, {0, 7, 0}},
        {{INT_MAX, 0, 0}, {INT_MAX - 1, 0, 0, 100, 1, 1}, {INT_MAX, 0, 0}},
    };
    // An axis of extent zero has no upper limit but keeps its lower one: x = 500 stays 500, while
    // x = -5 is still raised to 0. In the last case the end lies past INT_MAX, so INT_MAX itself
    // stays.
    for (const Case& c : cases) {
        sBlockPos pos = c.in;
        ClampToBlockBox(pos, c.box);
        EXPECT_EQ(pos.x, c.out.x);
        EXPECT_EQ(pos.y, c.out.y);
        EXPECT_EQ(pos.z, c.out.z);
    }
}

TEST(BlockBox, IntersectionKeepsTheCommonPart) {
    const sBlockBox bounds{0, 0, 0, 8, 8, 28};
    sBlockBox part;
    // On x, -2 to 2 meets 0 to 8 in 0 to 2, hence width 2. On z, 20 to 120 is cut at 28, hence
    // depth 8.
    ASSERT_TRUE(IntersectBlockBoxes({-2, 6, 20, 4, 10, 100}, bounds, &part));
    EXPECT_EQ(part.x, 0);
    EXPECT_EQ(part.w, 2);
    EXPECT_EQ(part.y, 6);
    EXPECT_EQ(part.h, 2);
    EXPECT_EQ(part.z, 20);
    EXPECT_EQ(part.d, 8);
    // Starting at 8 only touches the end of the bounds, which is no overlap, and the result's
    // width is then zeroed.
    EXPECT_FALSE(IntersectBlockBoxes({8, 0, 0, 3, 3, 3}, bounds, &part));
    EXPECT_EQ(part.w, 0);
    EXPECT_FALSE(IntersectBlockBoxes({0, 0, 0, -1, 3, 3}, bounds, &part));
}

} // namespace
