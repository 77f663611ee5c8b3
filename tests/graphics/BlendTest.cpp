// Alpha and additive blits, brightness and tint of 16-bit buffers.
#include "platform/PlatProcessor.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::PixelAt;
using voxtest::Pixels;

using BlendTest = GraphicsTest;

constexpr u32 kKey = 0xF81F;

// One 16-bit pixel layout under the code that ConvertPixels takes. The mask says the same as shift
// and bits together and must agree with them: 6 bits shifted by 5 give 0x07E0. OracleAlpha works
// with the masks, the additive oracle with shifts and widths.
struct Layout {
    u32 code;
    u32 mask[3]; // red, green, blue
    u32 shift[3];
    u32 bits[3];
};

// The order matters: codes run on from 5, so kLayouts[code - 5] finds an entry, and kLayouts[2] is
// code 7, the layout that unconverted buffers have here.
constexpr Layout kLayouts[] = {
    {5, {0x7C00, 0x03E0, 0x001F}, {10, 5, 0}, {5, 5, 5}},
    {6, {0xFC00, 0x03E0, 0x001F}, {10, 5, 0}, {6, 5, 5}},
    {7, {0xF800, 0x07E0, 0x001F}, {11, 5, 0}, {5, 6, 5}},
    {8, {0xF800, 0x07C0, 0x003F}, {11, 6, 0}, {5, 5, 6}},
};

// The formulas as they stand, one channel at a time, in single precision; values are kept
// in 0..65535 before the cast.
u32 Rounded(float v) {
    // nearbyint rounds halves to the even neighbour in the default rounding mode: 15.5 becomes 16,
    // 382.5 becomes 382.
    const float r = std::nearbyint(v);
    // A NaN fails the first comparison and gives 0, positive infinity fails the second and gives
    // 65535; casting either straight to an integer would be undefined.
    return r > 0.0f ? (r < 65535.0f ? static_cast<u32>(r) : 65535u) : 0u;
}

// Blends each channel where it lies in the word, without shifting it down. A fraction of a step
// therefore falls into the bits below the channel, and the mask cuts it off: 0x7C00 at 0.5 over 0
// gives 0x3E00, of which 0x3C00 stays. The lowest channel has no bits below it and is rounded
// instead.
u16 OracleAlpha(const Layout& l, u16 s, u16 d, float alpha) {
    u32 out = 0;
    for (u32 m : l.mask) {
        out |= Rounded(static_cast<float>(d & m) * (1.0f - alpha) +
                       static_cast<float>(s & m) * alpha) &
               m;
    }
    return static_cast<u16>(out);
}

// Scales a channel to 0..255 by integer division, so that the full value reaches 255: 15 of 31
// gives 3825 / 31 = 123.
u32 Widened(const Layout& l, u16 p, int c) {
    const u32 max = (1u << l.bits[c]) - 1;
    return ((p >> l.shift[c]) & max) * 255 / max;
}

// Takes red, green and blue as 0..255 and keeps the upper bits of each. A larger value would run
// into the neighbouring bits, so the caller masks it first.
u16 Packed(const Layout& l, const u32 channel[3]) {
    u32 out = 0;
    for (int c = 0; c < 3; ++c) {
        out |= (channel[c] >> (8 - l.bits[c])) << l.shift[c];
    }
    return static_cast<u16>(out);
}

// Only the destination is weakened, by 1 - alpha; the source is added in full. The sum is taken
// modulo 256 and does not stop at 255, so two bright pixels can give a darker one.
u16 OracleAdditive(const Layout& l, u16 s, u16 d, float alpha) {
    u32 channel[3];
    for (int c = 0; c < 3; ++c) {
        channel[c] = Rounded(static_cast<float>(Widened(l, d, c)) * (1.0f - alpha) +
                             static_cast<float>(Widened(l, s, c))) &
                     0xFF;
    }
    return Packed(l, channel);
}

// Runs each test twice, with AVX2 held back and with it allowed. The switch is not part of the
// fixture's state, so TearDown sets it back to allowed for the tests that follow.
class BlendOracleTest : public BlendTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        BlendTest::SetUp();
        plat::AllowAvx2ForTesting(GetParam());
    }
    void TearDown() override {
        plat::AllowAvx2ForTesting(true);
        BlendTest::TearDown();
    }
};

// The source word at index i is i itself, so the check needs no second table. Only dst is
// converted from layout to layout; the source keeps its words, which the oracles read with dst's
// masks. Four layouts, keyed or not, six alphas and two kinds of blit make 96 passes.
TEST_P(BlendOracleTest, BlitsAgreeWithTheFormulasBitForBit) {
    cQNBuffer* src = Make(256, 256, 4); // every 16-bit value once
    Paint(src, [](u32 x, u32 y) { return y * 256 + x; });
    cQNBuffer* dst = Make(256, 256, 4);
    const sQNRect all{0, 0, 256, 256};
    std::mt19937 random(105);
    const float alphas[] = {0.0f, 0.25f, 1.0f / 3.0f, 0.5f, 0.75f, 1.0f};
    // Follows the layout dst is in, since each conversion starts from what the previous pass left.
    u32 current = 7;
    for (const Layout& l : kLayouts) {
        ASSERT_TRUE(dst->ConvertPixels(current, l.code));
        current = l.code;
        for (bool keyed : {false, true}) {
            if (keyed) {
                src->SetColorKey(kKey);
            } else {
                src->ColorKeyOff();
            }
            for (float alpha : alphas) {
                for (bool additive : {false, true}) {
                    SCOPED_TRACE(::testing::Message()
                                 << "layout " << l.code << " keyed " << keyed << " alpha " << alpha
                                 << " additive " << additive);
                    std::vector<u16> before(65536);
                    for (u16& v : before) {
                        v = static_cast<u16>(random());
                    }
                    Paint(dst, [&](u32 x, u32 y) { return before[y * 256 + x]; });
                    ASSERT_TRUE(additive ? dst->AdditiveBlit(src, &all, &all, alpha)
                                         : dst->AlphaBlit(src, &all, &all, alpha));
                    const std::vector<u32> after = Pixels(dst);
                    u32 wrong = 0;
                    for (u32 i = 0; i < 65536; ++i) {
                        const u16 s = static_cast<u16>(i);
                        const u16 d = before[i];
                        const u16 expected = keyed && s == kKey ? d
                                             : additive         ? OracleAdditive(l, s, d, alpha)
                                                                : OracleAlpha(l, s, d, alpha);
                        // The counter grows only on a mismatch; three are printed and the rest are
                        // just counted.
                        if (after[i] != expected && ++wrong <= 3) {
                            ADD_FAILURE() << std::hex << "source " << s << " over " << d
                                          << " gives " << after[i] << ", not " << expected;
                        }
                    }
                    EXPECT_EQ(wrong, 0u);
                }
            }
        }
    }
}

// Walks block widths 1 to 40, so that whole vector registers and leftovers of many lengths occur,
// and checks that nothing is written beside the block.
TEST_P(BlendOracleTest, OddBlocksAndAlphasOutsideTheRange) {
    cQNBuffer* src = Make(64, 8, 4);
    cQNBuffer* dst = Make(64, 8, 4);
    std::mt19937 random(7);
    Paint(src, [&](u32, u32) { return random() & 0xFFFF; });
    const Layout& l = kLayouts[2];
    const float odd[] = {-0.5f, 1.5f, 4.0f, std::numeric_limits<float>::infinity(),
                         std::numeric_limits<float>::quiet_NaN()};
    for (i32 w = 1; w <= 40; ++w) {
        // Every sixth width takes an alpha outside 0..1: 6 takes 1.5, 12 takes 4, 18 infinity, 24
        // NaN, 30 takes -0.5 and 36 again 1.5.
        const float alpha = w % 6 == 0 ? odd[(w / 6) % 5] : 0.3f;
        for (bool additive : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "width " << w << " additive " << additive);
            Paint(dst, [](u32 x, u32 y) { return (x * 977 + y * 131) & 0xFFFF; });
            const std::vector<u32> before = Pixels(dst);
            const sQNRect from{3, 1, 3 + w, 4};
            // Only the corner of this rect counts, since the size comes from the source rect. The
            // left edge is odd and moves with the width; the furthest right edge, 15 + 40 = 55,
            // stays within the 64 columns.
            const sQNRect to{2 * (w % 11) + 1, 3, 0, 0};
            ASSERT_TRUE(additive ? dst->AdditiveBlit(src, &from, &to, alpha)
                                 : dst->AlphaBlit(src, &from, &to, alpha));
            const std::vector<u32> after = Pixels(dst);
            for (i32 y = 0; y < 8; ++y) {
                for (i32 x = 0; x < 64; ++x) {
                    const u32 i = static_cast<u32>(y * 64 + x);
                    const bool in = x >= to.left && x < to.left + w && y >= 3 && y < 6;
                    if (!in) {
                        ASSERT_EQ(after[i], before[i]) << x << "," << y;
                        continue;
                    }
                    const u16 s = static_cast<u16>(PixelAt(src, x - to.left + 3, y - 3 + 1));
                    const u16 d = static_cast<u16>(before[i]);
                    const u16 expected =
                        additive ? OracleAdditive(l, s, d, alpha) : OracleAlpha(l, s, d, alpha);
                    ASSERT_EQ(after[i], expected) << x << "," << y;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorWidths, BlendOracleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "Wide" : "Sse2";
                         });

TEST_F(BlendTest, TheFormulasEdgeCases) {
    for (bool layout555 : {false, true}) {
        SCOPED_TRACE(layout555);
        // Start sets the layout that 16-bit buffers get, so they are made after it in each round.
        Start({.layout555 = layout555});
        const u32 code = layout555 ? 5 : 7;
        const Layout& l = kLayouts[code - 5];
        cQNBuffer* src = Make(4, 2, 4);
        cQNBuffer* dst = Make(4, 2, 4);
        const u32 white = src->RGBToPixel(255, 255, 255);
        const u32 key = src->RGBToPixel(255, 0, 255);
        // The plain values end at 0x1E98 and so never equal the key, which is 0xF81F or, in 5-5-5,
        // 0x7C1F.
        Paint(src, [&](u32 x, u32 y) { return x == 1 && y == 0 ? key : 0x1234 + x * 0x0421 + y; });
        src->SetColorKey(key);
        const sQNRect all{0, 0, 4, 2};

        // Alpha 1 copies all but the key pixels; alpha 0 leaves the destination.
        ASSERT_TRUE(dst->Clear(0x0101));
        ASSERT_TRUE(dst->AlphaBlit(src, &all, &all, 1.0f));
        EXPECT_EQ(PixelAt(dst, 1, 0), 0x0101u);
        EXPECT_EQ(PixelAt(dst, 2, 1), 0x1234u + 2 * 0x0421 + 1);
        ASSERT_TRUE(dst->Clear(0x0101));
        ASSERT_TRUE(dst->AlphaBlit(src, &all, &all, 0.0f));
        EXPECT_EQ(Pixels(dst), std::vector<u32>(8, 0x0101));

        // White at 0.5 over black: in layout 5 blue rounds 15.5 up, red and green lose
        // their halves below the mask.
        src->ColorKeyOff();
        ASSERT_TRUE(src->Clear(white));
        ASSERT_TRUE(dst->Clear(0));
        ASSERT_TRUE(dst->AlphaBlit(src, &all, &all, 0.5f));
        if (layout555) {
            EXPECT_EQ(PixelAt(dst, 0, 0), 0x3DF0u);
        }
        EXPECT_EQ(PixelAt(dst, 3, 1), OracleAlpha(l, static_cast<u16>(white), 0, 0.5f));

        // Additive: at 1 onto black the colours come through the 8-bit round trip; white
        // onto white at 0.5 wraps (382 keeps 126).
        Paint(src, [](u32 x, u32 y) { return 0x1234 + x * 0x3001 + y * 0x0107; });
        ASSERT_TRUE(dst->Clear(0));
        ASSERT_TRUE(dst->AdditiveBlit(src, &all, &all, 1.0f));
        // In 5-5-5 a word such as 0xA237, at x 3, y 0, has a top bit that no channel owns. Packing
        // the blended channels drops it, so the expected pixel is rebuilt from the colours and not
        // taken from the source word.
        for (u32 i = 0; i < 8; ++i) {
            u8 r, g, b;
            src->PixelToRGB(static_cast<u16>(PixelAt(src, i % 4, i / 4)), &r, &g, &b);
            EXPECT_EQ(PixelAt(dst, i % 4, i / 4), dst->RGBToPixel(r, g, b));
        }
        ASSERT_TRUE(src->Clear(white));
        ASSERT_TRUE(dst->Clear(white));
        // 255 * 0.5 + 255 is 382.5, rounded to 382, and 382 - 256 leaves 126; in 5-5-5 that is 15
        // per channel, or 0x3DEF.
        ASSERT_TRUE(dst->AdditiveBlit(src, &all, &all, 0.5f));
        EXPECT_EQ(PixelAt(dst, 2, 0), dst->RGBToPixel(126, 126, 126));
        if (layout555) {
            EXPECT_EQ(PixelAt(dst, 2, 0), 0x3DEFu);
        }

        // Brightness and tint answer false, also after drawing.
        const u32 grey = dst->RGBToPixel(200, 100, 51);
        ASSERT_TRUE(dst->Clear(grey));
        EXPECT_FALSE(dst->ScaleBrightness(&all, 0.5f));
        u8 r, g, b;
        dst->PixelToRGB(static_cast<u16>(grey), &r, &g, &b);
        auto half = [](u8 v) { return static_cast<u8>(std::nearbyint(v * 0.5f)); };
        EXPECT_EQ(PixelAt(dst, 0, 0), dst->RGBToPixel(half(r), half(g), half(b)));

        ASSERT_TRUE(dst->Clear(grey));
        const u32 tint = dst->RGBToPixel(10, 250, 90);
        // Strength 0 must leave the pixel alone and strength 1 must replace it; the answer is
        // false in both cases, so the pixel alone tells what happened.
        EXPECT_FALSE(dst->TintRect(tint, &all, 0.0f));
        EXPECT_EQ(PixelAt(dst, 1, 1), grey);
        EXPECT_FALSE(dst->TintRect(tint, &all, 1.0f));
        dst->PixelToRGB(static_cast<u16>(tint), &r, &g, &b);
        EXPECT_EQ(PixelAt(dst, 1, 1), dst->RGBToPixel(r, g, b));
    }
}

TEST_F(BlendTest, ClippingFormsCutTheSourceAlong) {
    cQNBuffer* src = Make(8, 4, 4);
    cQNBuffer* dst = Make(6, 6, 4);
    Paint(src, [](u32 x, u32 y) { return 0x0100 + y * 8 + x; });
    const sQNRect block{1, 0, 6, 3};
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive);
        // At alpha 1 over black the alpha form gives the source word itself and the additive form
        // its 8-bit round trip, hence the two expected values below.
        auto at = [&](i32 x, i32 y, const sQNRect* clip) {
            const sQNPoint p{x, y};
            return additive ? dst->AdditiveBlitAt(src, &block, &p, 1.0f, clip)
                            : dst->AlphaBlitAt(src, &block, &p, 1.0f, clip);
        };
        // Two pixels left of the buffer: the source loses its first two columns.
        ASSERT_TRUE(dst->Clear(0));
        ASSERT_TRUE(at(-2, 1, nullptr));
        EXPECT_EQ(PixelAt(src, 3, 0), 0x0103u);
        u32 expected = 0x0103;
        if (additive) {
            u8 r, g, b;
            src->PixelToRGB(0x0103, &r, &g, &b);
            expected = dst->RGBToPixel(r, g, b);
        }
        EXPECT_EQ(PixelAt(dst, 0, 1), expected);
        EXPECT_EQ(PixelAt(dst, 3, 1), 0u);
        // A clip rect cuts too; nothing left answers false with nothing drawn.
        const sQNRect clip{4, 0, 6, 6};
        ASSERT_TRUE(dst->Clear(0));
        EXPECT_TRUE(at(2, 2, &clip));
        // Placed at x 2 the block reaches from 2 to 6, so of its columns only 4 and 5 lie in both
        // clip and buffer.
        EXPECT_EQ(PixelAt(dst, 3, 2), 0u);
        EXPECT_NE(PixelAt(dst, 4, 2), 0u);
        // The first positions with nothing left: 6 is the buffer's width, and three rows placed at
        // -3 end just above row 0.
        EXPECT_FALSE(at(6, 0, nullptr));
        EXPECT_FALSE(at(0, -3, nullptr));
        const sQNRect away{0, 0, 1, 1};
        EXPECT_FALSE(at(2, 2, &away));
    }
    // TintRectClipped the same way; the tint itself answers false.
    ASSERT_TRUE(dst->Clear(0));
    // Starts one past the last column. As the answer is false even for a tint that draws, only the
    // pixels show that nothing was drawn.
    const sQNRect off{6, 0, 9, 3};
    EXPECT_FALSE(dst->TintRectClipped(0xFFFF, &off, 1.0f, nullptr));
    EXPECT_EQ(Pixels(dst), std::vector<u32>(36, 0));
}

// These forms check their blocks and refuse where the At forms would cut. Of the destination rect
// only the corner is used. Each refusal must leave the pixels black and both buffers unlocked.
TEST_F(BlendTest, BlitsRefuseBlocksOutsideEitherBuffer) {
    cQNBuffer* src = Make(8, 4, 4);
    cQNBuffer* dst = Make(6, 6, 4);
    cQNBuffer* bytes = Make(8, 4, 3);
    Paint(src, [](u32 x, u32) { return 0x4000 + x; });
    struct Case {
        const char* name;
        cQNBuffer* from;
        sQNRect s;
        sQNRect d;
    };
    const Case cases[] = {
        {"source past src's right", src, {4, 0, 9, 2}, {0, 0, 0, 0}},
        {"source above src", src, {0, -1, 2, 2}, {0, 0, 0, 0}},
        {"empty source", src, {2, 2, 2, 3}, {0, 0, 0, 0}},
        {"block past the right", src, {0, 0, 4, 2}, {3, 0, 0, 0}},
        {"block below", src, {0, 0, 4, 2}, {0, 5, 0, 0}},
        {"left of the buffer", src, {0, 0, 4, 2}, {-1, 0, 0, 0}},
        {"another depth", bytes, {0, 0, 4, 2}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dst->Clear(0));
        EXPECT_FALSE(dst->AlphaBlit(c.from, &c.s, &c.d, 0.5f));
        EXPECT_FALSE(dst->AdditiveBlit(c.from, &c.s, &c.d, 0.5f));
        EXPECT_EQ(Pixels(dst), std::vector<u32>(36, 0));
        EXPECT_FALSE(dst->IsLocked());
        EXPECT_FALSE(c.from->IsLocked());
    }
    // Two 8-bit buffers change nothing and answer true.
    cQNBuffer* moreBytes = Make(8, 4, 3);
    const sQNRect r{0, 0, 4, 2};
    EXPECT_TRUE(moreBytes->AlphaBlit(bytes, &r, &r, 0.5f));
}

TEST_F(BlendTest, RectOperationsTouchOnlyThePartInside) {
    cQNBuffer* dst = Make(6, 6, 4);
    const u32 grey = dst->RGBToPixel(100, 100, 100);
    // Cut to the 6 x 6 buffer this leaves x 0 to 2 and y 4 to 5, six pixels. Tinting fully with 0
    // and scaling by 0.0 both turn them black.
    const sQNRect crossing{-3, 4, 3, 10};
    for (bool tint : {false, true}) {
        SCOPED_TRACE(tint);
        ASSERT_TRUE(dst->Clear(grey));
        EXPECT_FALSE(tint ? dst->TintRect(0, &crossing, 1.0f)
                          : dst->ScaleBrightness(&crossing, 0.0f));
        const std::vector<u32> pixels = Pixels(dst);
        for (u32 i = 0; i < 36; ++i) {
            const bool in = i % 6 < 3 && i / 6 >= 4;
            EXPECT_EQ(pixels[i], in ? 0u : grey) << i;
        }
    }
}

// Each operation runs inside a lock the caller holds, with flags 0x10 and then 0x40, and must
// leave exactly that one lock. The source, which the caller has not locked, must end unlocked.
TEST_F(BlendTest, BlitsLeaveTheCallersLocksAsTheyWere) {
    cQNBuffer* src = Make(4, 4, 4);
    cQNBuffer* dst = Make(4, 4, 4);
    const sQNRect all{0, 0, 4, 4};
    const sQNPoint origin{0, 0};
    for (u32 held : {0x10u, 0x40u}) {
        SCOPED_TRACE(held);
        ASSERT_TRUE(dst->Lock(held));
        EXPECT_TRUE(dst->AlphaBlit(src, &all, &all, 0.5f));
        EXPECT_TRUE(dst->AlphaBlitAt(src, &all, &origin, 0.5f, nullptr));
        EXPECT_TRUE(dst->AdditiveBlit(src, &all, &all, 0.5f));
        EXPECT_TRUE(dst->AdditiveBlitAt(src, &all, &origin, 0.5f, nullptr));
        EXPECT_FALSE(dst->TintRect(0, &all, 0.5f));
        EXPECT_FALSE(dst->ScaleBrightness(&all, 0.5f));
        EXPECT_EQ(dst->GetLockFlags(), held);
        EXPECT_EQ(dst->GetLockCount(), 1);
        EXPECT_FALSE(src->IsLocked());
        ASSERT_TRUE(dst->Unlock(held));
    }
    EXPECT_FALSE(dst->IsLocked());
}

} // namespace
