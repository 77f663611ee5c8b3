// The blend tables: the mix table's entries for the layouts 5 and 7, and no table for
// any other format.
#include "editor/model/BlendTables.h"

#include "framework/resources/QNSpanImage.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(BlendTables, TheMixTableFillsForLayouts5And7Only) {
    QNMixTable& mix = QNGetMixTable();
    for (u32 code : {3u, 4u, 6u, 8u, 10u}) {
        std::memset(mix, 0, sizeof(QNMixTable));
        EXPECT_FALSE(BuildBlendTables(sQNPixelFormat(code))) << code;
        EXPECT_EQ(mix[31][0][16], 0);
    }
    for (u32 code : {5u, 7u}) {
        std::memset(mix, 0, sizeof(QNMixTable));
        ASSERT_TRUE(BuildBlendTables(sQNPixelFormat(code)));
        EXPECT_EQ(mix[31][0][16], 15);
        EXPECT_EQ(mix[31][31][31], 31);
        EXPECT_EQ(mix[0][31][0], 31);
        EXPECT_EQ(mix[31][0][31], 30);
        // The channel moved from d toward s: never past either.
        for (u32 s = 0; s < 32; ++s) {
            for (u32 d = 0; d < 32; ++d) {
                for (u32 t = 0; t < 32; ++t) {
                    ASSERT_EQ(mix[s][d][t], (32 * d + t * s - t * d) / 32) << s << d << t;
                }
            }
        }
    }
    std::memset(mix, 0, sizeof(QNMixTable));
}

} // namespace
