// The blend tables: every entry of the mix and level tables for the layouts 5 and 7, and
// no table for any other format.
#include "editor/model/BlendTables.h"

#include "framework/resources/QNSpanImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

TEST(BlendTables, TheMixAndLevelTablesOfBothSixteenBitFormats) {
    // Levels 15 and 16 share the factor 1.0 and leave a colour as it is.
    const float factors[32] = {0.25f, 0.282f, 0.313f, 0.344f, 0.375f, 0.406f, 0.438f,  0.469f,
                               0.5f,  0.563f, 0.625f, 0.688f, 0.75f,  0.875f, 0.9375f, 1.0f,
                               1.0f,  1.125f, 1.25f,  1.375f, 1.5f,   1.625f, 1.75f,   1.87f,
                               2.0f,  2.25f,  2.5f,   2.75f,  3.0f,   3.33f,  3.67f,   4.0f};
    QNMixTable& mix = QNGetMixTable();
    QNLevelTable& level = QNGetLevelTable();
    for (u32 code : {7u, 5u}) {
        // Filled with a pattern first, or entries left from format 7 would hide ones that format 5
        // fails to write.
        std::memset(mix, 0xAB, sizeof mix);
        std::memset(level, 0xAB, sizeof level);
        ASSERT_TRUE(BuildBlendTables(sQNPixelFormat(code)));
        // Entries worked by hand: 31 * 16 / 32 is 15.5, cut to 15; 31 * 4.0 is 124, held at 31; 16
        // * 0.25 is 4.
        EXPECT_EQ(mix[31][0][16], 15);
        EXPECT_EQ(level[31][31], 31);
        EXPECT_EQ(level[16][0], 4);
        for (u32 a = 0; a < 32; ++a) {
            for (u32 b = 0; b < 32; ++b) {
                for (u32 t = 0; t < 32; ++t) {
                    // t is the share of a out of 32; as it stops at 31, b keeps at least one part.
                    ASSERT_EQ(mix[a][b][t], (a * t + b * (32 - t)) / 32)
                        << a << " " << b << " " << t;
                }
            }
        }
        for (u32 c = 0; c < 32; ++c) {
            for (u32 l = 0; l < 32; ++l) {
                const float shaded = static_cast<float>(c) * factors[l];
                ASSERT_EQ(level[c][l], std::min(31u, static_cast<u32>(shaded))) << c << " " << l;
            }
        }
    }
    // Other formats leave both tables as they were.
    std::memset(mix, 0x5A, sizeof mix);
    std::memset(level, 0x5A, sizeof level);
    for (u32 code : {10u, 6u, 4u, 9u}) {
        EXPECT_FALSE(BuildBlendTables(sQNPixelFormat(code))) << code;
    }
    // The references name arrays, so sizeof covers the whole table and not a pointer.
    for (size_t i = 0; i < sizeof mix; ++i) {
        ASSERT_EQ(reinterpret_cast<const u8*>(mix)[i], 0x5A);
    }
    for (size_t i = 0; i < sizeof level; ++i) {
        ASSERT_EQ(reinterpret_cast<const u8*>(level)[i], 0x5A);
    }
    // The tables outlive this test, so the pattern is cleared again.
    std::memset(mix, 0, sizeof mix);
    std::memset(level, 0, sizeof level);
}

} // namespace
