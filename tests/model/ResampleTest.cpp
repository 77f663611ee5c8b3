// Image resampling: sizes, refusals, the transparent colour of 16-bit images, a
// two-dimensional reference for 32-bit images, and the pixel helpers.
#include "ModelSupport.h"

#include "editor/model/ImageResample.h"
#include "framework/graphics/QNBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using modeltest::ModelDisplayTest;
using modeltest::PixelsOf;

u32 FormatCode(cQNBuffer* buffer) {
    sQNPixelFormat format;
    return buffer->GetPixelFormat(&format)->code;
}

class Resample : public ModelDisplayTest {};

// A side is the scaled source side rounded up: 5 at 0.5 is 2.5 and gives 3, and 3 at 0.1 gives 1.
// With a source rect its own sides count: {4, 8, 14, 12} is 10 by 4 and gives 5 by 2 at 0.5.
TEST_F(Resample, SidesAreTheCeilingOfTheScaledSourceAndTheResultIsTheCallers) {
    struct Case {
        u32 w, h;
        float scale;
        u32 ew, eh;
        sQNRect source; // right 0: the whole image
    } cases[] = {
        {4, 4, 0.5f, 2, 2, {}}, {5, 5, 0.5f, 3, 3, {}},    {1, 64, 0.25f, 1, 16, {}},
        {3, 3, 0.1f, 1, 1, {}}, {2, 2, 10.0f, 20, 20, {}}, {32, 32, 0.5f, 5, 2, {4, 8, 14, 12}},
        {7, 3, 1.0f, 7, 3, {}},
    };
    UseDisplay(7);
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.scale);
        const sQNRect* source = c.source.right ? &c.source : nullptr;
        cQNBuffer* small16 = Keep(ResampleImage16(c.scale, Make(c.w, c.h, 7), source));
        cQNBuffer* small32 = Keep(ResampleImage32(c.scale, Make(c.w, c.h, 10), source));
        for (cQNBuffer* result : {small16, small32}) {
            ASSERT_NE(result, nullptr) << name;
            EXPECT_EQ(result->GetWidth(), c.ew) << name;
            EXPECT_EQ(result->GetHeight(), c.eh) << name;
            // AddRef answers the new count, so 2 means that exactly one reference was held before;
            // Release takes the probe back.
            EXPECT_EQ(result->AddRef(), 2u) << name;
            result->Release();
        }
        EXPECT_EQ(FormatCode(small16), 7u);
        EXPECT_EQ(FormatCode(small32), 10u);
    }
    // The sized form.
    cQNBuffer* sized = Keep(ResampleImage32ToSize(Make(20, 64, 10), nullptr, 5, 16));
    ASSERT_NE(sized, nullptr);
    EXPECT_EQ(sized->GetWidth(), 5u);
    EXPECT_EQ(sized->GetHeight(), 16u);
}

// Both depths must refuse the same scales and rects. On the 8 by 8 images a right edge of 9 lies
// one column too far, and {3, 3, 3, 8} has no width.
TEST_F(Resample, WhatCannotBeScaledGivesNull) {
    UseDisplay(7);
    cQNBuffer* image16 = Make(8, 8, 7);
    cQNBuffer* image32 = Make(8, 8, 10);
    const sQNRect inverted{6, 0, 2, 8};
    const sQNRect outside{0, 0, 9, 8};
    const sQNRect negative{-1, 0, 4, 4};
    const sQNRect empty{3, 3, 3, 8};
    struct Case {
        const char* what;
        float scale;
        const sQNRect* source;
    } cases[] = {
        {"scale 0", 0.0f, nullptr},
        {"a negative scale", -1.0f, nullptr},
        {"no number", std::numeric_limits<float>::quiet_NaN(), nullptr},
        {"an endless scale", std::numeric_limits<float>::infinity(), nullptr},
        {"an inverted rect", 1.0f, &inverted},
        {"a rect past the image", 1.0f, &outside},
        {"a rect before the image", 1.0f, &negative},
        {"an empty rect", 1.0f, &empty},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResampleImage16(c.scale, image16, c.source), nullptr) << c.what;
        EXPECT_EQ(ResampleImage32(c.scale, image32, c.source), nullptr) << c.what;
    }
    EXPECT_EQ(ResampleImage16(1.0f, nullptr, nullptr), nullptr);
    EXPECT_EQ(ResampleImage32(1.0f, nullptr, nullptr), nullptr);
    EXPECT_EQ(ResampleImage32ToSize(image32, nullptr, 0, 4), nullptr);
    // Each takes its own depth only.
    EXPECT_EQ(ResampleImage16(1.0f, image32, nullptr), nullptr);
    EXPECT_EQ(ResampleImage32(1.0f, image16, nullptr), nullptr);
    EXPECT_EQ(ResampleImage32(1.0f, Keep(new cQNBuffer()), nullptr), nullptr); // never made

    // A 32-bit display has no 16-bit layout; 32-bit images still scale.
    UseDisplay(10);
    // The image is still 5-6-5; it is the display's format that makes the 16-bit form refuse.
    EXPECT_EQ(ResampleImage16(0.5f, Make(8, 8, 7), nullptr), nullptr);
    EXPECT_NE(Keep(ResampleImage32(0.5f, Make(8, 8, 10), nullptr)), nullptr);
}

// The 16-bit filter in both display layouts.
class Resample16 : public ModelDisplayTest, public ::testing::WithParamInterface<u32> {
protected:
    // The parameter is the format code, 5 for 5-5-5 and 7 for 5-6-5, and sets the display and the
    // images alike.
    void SetUp() override { UseDisplay(GetParam()); }
    u16 Colour(u8 r, u8 g, u8 b) const {
        return GetParam() == 5 ? PackPixel555(r, g, b) : PackPixel565(r, g, b);
    }
};

// Checks the key in three steps: an all-key image, random mixes of one colour with the key, and a
// row small enough to work out by hand. A filter that averaged key pixels as a colour would give a
// third value in the second step.
TEST_P(Resample16, KeyPixelsNeverTintTheirNeighboursAndThinOpaqueWeightStaysKey) {
    const u16 K = GetParam() == 5 ? 0x7C1F : 0xF81F;
    const u16 C = Colour(40, 200, 96);

    // All key gives all key, and the result keeps the key.
    cQNBuffer* allKey = Make(9, 7, GetParam(), std::vector<u32>(63, K));
    allKey->SetColorKey(K);
    for (float scale : {0.3f, 1.0f, 2.5f}) {
        cQNBuffer* result = Keep(ResampleImage16(scale, allKey, nullptr));
        ASSERT_NE(result, nullptr);
        for (u32 p : PixelsOf(result)) {
            ASSERT_EQ(p, K) << scale;
        }
        u32 key = 0;
        EXPECT_TRUE(result->GetColorKey(&key));
        EXPECT_EQ(key, K);
    }

    // One colour among random key pixels: every pixel that is not key is that colour.
    std::mt19937 random(7 + GetParam());
    // Sides run from 3 to 22 and scales from 0.2 to 2.19, so the mixes can be both reduced and
    // enlarged; about a third of the pixels are key.
    for (int round = 0; round < 6; ++round) {
        const u32 w = 3 + random() % 20;
        const u32 h = 3 + random() % 20;
        std::vector<u32> pixels(w * h);
        for (u32& p : pixels) {
            p = random() % 3 == 0 ? K : C;
        }
        cQNBuffer* image = Make(w, h, GetParam(), pixels);
        image->SetColorKey(K);
        const float scale = 0.2f + static_cast<float>(random() % 200) / 100.0f;
        cQNBuffer* result = Keep(ResampleImage16(scale, image, nullptr));
        ASSERT_NE(result, nullptr);
        for (u32 p : PixelsOf(result)) {
            ASSERT_TRUE(p == K || p == C) << std::hex << p << " at " << scale;
        }
    }

    // Halving [K C K K]: the first pixel has half its weight opaque and takes C, the second
    // a quarter and stays key. Without the key on, K is a colour like any other.
    cQNBuffer* row = Make(4, 1, GetParam(), {K, C, K, K});
    row->SetColorKey(K);
    cQNBuffer* halved = Keep(ResampleImage16(0.5f, row, nullptr));
    ASSERT_NE(halved, nullptr);
    // With the kernel of Reference below, the first pixel weighs source pixel 0 by 1 and pixel 1
    // by 0.5 from either side, as the left edge mirrors: 1 of 2 is C. The second weighs pixels 1,
    // 2 and 3 by 0.5, 1 and 0.5, so C has 0.5 of 2.
    EXPECT_EQ(PixelsOf(halved), (std::vector<u32>{C, K}));
    row->ColorKeyOff();
    cQNBuffer* plain = Keep(ResampleImage16(0.5f, row, nullptr));
    ASSERT_NE(plain, nullptr);
    // K now takes part in the average, so the first pixel is no longer pure C and the second no
    // longer pure K.
    EXPECT_NE(PixelsOf(plain)[0], C);
    EXPECT_NE(PixelsOf(plain)[1], K);
    EXPECT_FALSE(plain->IsColorKeyOn());
}

TEST_P(Resample16, ScaleOneGivesTheSourceBack) {
    std::mt19937 random(3);
    std::vector<u32> pixels(13 * 9);
    for (u32& p : pixels) {
        // Bit 15 carries no colour in 5-5-5 and PackPixel555 gives it back as 0, so the expected
        // pixels must not have it set.
        p = random() & (GetParam() == 5 ? 0x7FFF : 0xFFFF);
    }
    cQNBuffer* image = Make(13, 9, GetParam(), pixels);
    cQNBuffer* same = Keep(ResampleImage16(1.0f, image, nullptr));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(PixelsOf(same), pixels);
    // This is 7 by 5 pixels from (2, 3), so pixel (x, y) of the cut is (x + 2, y + 3) of the
    // 13-wide source.
    const sQNRect part{2, 3, 9, 8};
    cQNBuffer* cut = Keep(ResampleImage16(1.0f, image, &part));
    ASSERT_NE(cut, nullptr);
    const std::vector<u32> got = PixelsOf(cut);
    for (u32 y = 0; y < 5; ++y) {
        for (u32 x = 0; x < 7; ++x) {
            ASSERT_EQ(got[y * 7 + x], pixels[(y + 3) * 13 + x + 2]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Resample16, ::testing::Values(5u, 7u),
                         [](const auto& info) { return "Format" + std::to_string(info.param); });

// The reference: every destination pixel straight from the source's two-dimensional
// neighbourhood, in double precision.
std::vector<u32> Reference(const std::vector<u32>& src, u32 w, u32 h, u32 W, u32 H) {
    // The ratio comes from the rounded size, not from the scale asked for: 5 pixels at 0.5 make 3,
    // so xs is 0.6.
    const double xs = static_cast<double>(W) / w;
    const double ys = static_cast<double>(H) / h;
    // Radius of the filter in source pixels: 1 when enlarging, 1 / xs when reducing. A reduction
    // to a quarter reaches 4 pixels each way, so no source pixel is passed over.
    const double sx = xs >= 1 ? 1 : 1 / xs;
    const double sy = ys >= 1 ? 1 : 1 / ys;
    // A smooth falloff: 1 at the centre, 0.5 at half the radius and 0 from the radius on.
    const auto kernel = [](double t) {
        t = std::fabs(t);
        return t < 1 ? 2 * t * t * t - 3 * t * t + 1 : 0.0;
    };
    // Positions past an edge are mirrored: -1 reads pixel 1 and n reads pixel n - 1. The clamp
    // catches what is still outside, such as -1 on a one-pixel side, which mirrors to 1.
    const auto index = [](i64 j, i64 n) {
        j = j < 0 ? -j : (j >= n ? 2 * n - j - 1 : j);
        return std::clamp<i64>(j, 0, n - 1);
    };
    std::vector<u32> out(W * H);
    for (u32 y = 0; y < H; ++y) {
        const double cy = y / ys;
        for (u32 x = 0; x < W; ++x) {
            const double cx = x / xs;
            double sum[4] = {0, 0, 0, 0};
            double total = 0;
            for (i64 k = static_cast<i64>(std::ceil(cy - sy)); k <= std::floor(cy + sy); ++k) {
                const double wy = kernel((cy - k) / sy) / sy;
                for (i64 j = static_cast<i64>(std::ceil(cx - sx)); j <= std::floor(cx + sx); ++j) {
                    const double weight = wy * kernel((cx - j) / sx) / sx;
                    const u32 p = src[index(k, h) * w + index(j, w)];
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += weight * ((p >> (24 - 8 * c)) & 0xFF);
                    }
                    total += weight;
                }
            }
            u32 value = 0;
            for (int c = 0; c < 4; ++c) {
                // Dividing by the weights actually summed makes a flat colour come out unchanged.
                // Channel 0 is the top byte, and adding 0.5 rounds to nearest.
                const double v = std::clamp(sum[c] / total, 0.0, 255.0);
                value |= static_cast<u32>(v + 0.5) << (24 - 8 * c);
            }
            out[y * W + x] = value;
        }
    }
    return out;
}

TEST_F(Resample, ThirtyTwoBitsAgreeWithATwoDimensionalReferenceWithinOne) {
    UseDisplay(7);
    std::mt19937 random(11);
    struct Case {
        u32 w, h;
        float scale;
    };
    std::vector<Case> cases = {{1, 1, 1.0f},  {1, 1, 3.0f},  {3, 3, 0.1f},  {2, 2, 10.0f},
                               {1, 64, 0.3f}, {1, 64, 2.0f}, {64, 1, 0.5f}, {17, 13, 0.25f}};
    // Twelve more shapes with sides of 1 to 40 and scales of 0.1 to 3.0; the fixed seed repeats
    // the same random numbers in each run.
    for (int i = 0; i < 12; ++i) {
        cases.push_back({static_cast<u32>(1 + random() % 40), static_cast<u32>(1 + random() % 40),
                         0.1f + static_cast<float>(random() % 291) / 100.0f});
    }
    for (const Case& c : cases) {
        const std::string name =
            std::to_string(c.w) + "x" + std::to_string(c.h) + " at " + std::to_string(c.scale);
        std::vector<u32> pixels(c.w * c.h);
        for (u32& p : pixels) {
            p = static_cast<u32>(random());
        }
        cQNBuffer* result = Keep(ResampleImage32(c.scale, Make(c.w, c.h, 10, pixels), nullptr));
        ASSERT_NE(result, nullptr) << name;
        const u32 W = result->GetWidth();
        const u32 H = result->GetHeight();
        EXPECT_EQ(W, static_cast<u32>(std::ceil(c.scale * static_cast<float>(c.w)))) << name;
        const std::vector<u32> expected = Reference(pixels, c.w, c.h, W, H);
        const std::vector<u32> got = PixelsOf(result);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = (got[i] >> shift) & 0xFF;
                const int b = (expected[i] >> shift) & 0xFF;
                ASSERT_LE(std::abs(a - b), 1) << name << " pixel " << i << " channel " << shift;
            }
        }
    }
    // Scale 1 is the source itself.
    std::vector<u32> pixels(9 * 4);
    for (u32& p : pixels) {
        p = static_cast<u32>(random());
    }
    // At scale 1 the reference's kernel gives 1 to the pixel itself and 0 to those one step away,
    // so here the match must be exact.
    cQNBuffer* same = Keep(ResampleImage32(1.0f, Make(9, 4, 10, pixels), nullptr));
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(PixelsOf(same), pixels);
}

// Unpacking puts each field at the top of its byte and leaves the low bits 0: three bits for a
// 5-bit field, two for the 6-bit green. Packing must then give back all 65536 values, less bit 15
// in 5-5-5.
TEST(PixelHelpers, PackingTakesBackEveryUnpackedValue) {
    for (u32 v = 0; v < 0x10000; ++v) {
        const u16 p = static_cast<u16>(v);
        const u32 c555 = UnpackPixel555(p);
        const u32 c565 = UnpackPixel565(p);
        ASSERT_EQ(c555 & 0xFF070707u, 0u);
        ASSERT_EQ(c565 & 0xFF070307u, 0u);
        ASSERT_EQ(PackPixel555(c555 >> 16, (c555 >> 8) & 0xFF, c555 & 0xFF), p & 0x7FFF) << v;
        ASSERT_EQ(PackPixel565(c565 >> 16, (c565 >> 8) & 0xFF, c565 & 0xFF), p) << v;
    }
    // Full red is 31 << 3 = 0xF8, not stretched to 0xFF; full 6-bit green is 63 << 2 = 0xFC.
    EXPECT_EQ(UnpackPixel565(0xF800), 0x00F80000u);
    EXPECT_EQ(UnpackPixel565(0x07E0), 0x0000FC00u);
    EXPECT_EQ(UnpackPixel555(0x03E0), 0x0000F800u);
    EXPECT_EQ(UnpackPixel555(0x001F), 0x000000F8u);
}

} // namespace
