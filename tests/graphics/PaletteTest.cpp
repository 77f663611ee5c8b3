#include "framework/graphics/QNPalette.h"

#include <gtest/gtest.h>

namespace {

TEST(Palette, EntriesByDepth) {
    auto* p = new cQNPalette;
    p->AddRef();

    // Room for an even count, but only count entries are entries.
    ASSERT_TRUE(p->Allocate(3, 16));
    EXPECT_EQ(p->GetCount(), 3);
    EXPECT_EQ(p->GetBits(), 16);
    u32 v = 0xABCD1234;
    EXPECT_TRUE(p->SetEntry(2, &v));
    u32 out = 0;
    EXPECT_TRUE(p->GetEntry(2, &out));
    EXPECT_EQ(out, 0x1234u);
    EXPECT_FALSE(p->GetEntry(3, &out));
    EXPECT_FALSE(p->GetEntry(-1, &out));
    EXPECT_FALSE(p->SetEntry(3, &v));
    EXPECT_EQ(p->WalkEntries(), 2);

    // 24 bits keep the value below 2^24 in red, green, blue byte order.
    ASSERT_TRUE(p->Allocate(4, 24));
    EXPECT_TRUE(p->SetEntry(1, &v));
    EXPECT_TRUE(p->GetEntry(1, &out));
    EXPECT_EQ(out, 0xCD1234u);
    EXPECT_EQ(p->GetEntries()[3], 0xCD);
    EXPECT_EQ(p->GetEntries()[5], 0x34);

    ASSERT_TRUE(p->Allocate(2, 32));
    EXPECT_TRUE(p->SetEntry(1, &v));
    EXPECT_TRUE(p->GetEntry(1, &out));
    EXPECT_EQ(out, v);

    // Other depths make every entry access fail.
    ASSERT_TRUE(p->Allocate(2, 8));
    EXPECT_FALSE(p->GetEntry(0, &out));
    EXPECT_FALSE(p->SetEntry(0, &v));

    ASSERT_TRUE(p->Allocate(0, 16));
    EXPECT_EQ(p->WalkEntries(), 0);
    EXPECT_FALSE(p->GetEntry(0, &out));

    void* q = nullptr;
    EXPECT_TRUE(p->QueryInterface(kIID_QNPalette, &q));
    EXPECT_EQ(q, p);
    EXPECT_TRUE(p->QueryInterface(kIID_IQNUnknown, &q));
    EXPECT_FALSE(p->QueryInterface(1505, &q));
    EXPECT_EQ(p->Release(), 2u);
    EXPECT_EQ(p->Release(), 1u);
    EXPECT_EQ(p->Release(), 0u);
}

TEST(Palette, FixedMul) {
    struct Case {
        i32 a, b, product;
    } cases[] = {
        {0x18000, 0x20000, 0x30000},
        {-65536, 65536, -65536},
        {-1, 1, -1}, // arithmetic shift rounds toward minus infinity
        {0x7FFF0000, 0x20000, static_cast<i32>(0xFFFE0000u)}, // truncated to 32 bits
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QNFixedMul(c.a, c.b), c.product) << c.a << " * " << c.b;
    }
}

} // namespace
