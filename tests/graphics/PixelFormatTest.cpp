/*
 * Checks how 16-bit pixels are converted between the layouts with codes 5 to 8, packed from and
 * unpacked to RGB, and blended. Conversions are compared with a small model that splits a pixel
 * into channel fields, resizes each one and packs them again. The same model then checks whole
 * buffers, whose colour key has to change along with their pixels. Plain tests call the free
 * functions directly, while the fixture's tests work on buffers made by the test display.
 */
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using voxtest::GraphicsTest;
using voxtest::Paint;
using voxtest::Pixels;

using PixelFormatTest = GraphicsTest;

// The layouts as channel fields, written independently of the conversion code.
struct Field {
    u32 shift, bits;
};
struct Layout {
    Field red, green, blue;
};
// Codes 5, 6, 7 and 8 are 5-5-5, 6-5-5, 5-6-5 and 5-5-6. The default stands for 8, so callers must
// pass only these four codes. Code 5 leaves bit 15 outside every field.
Layout LayoutOf(u32 code) {
    switch (code) {
    case 5:
        return {{10, 5}, {5, 5}, {0, 5}};
    case 6:
        return {{10, 6}, {5, 5}, {0, 5}};
    case 7:
        return {{11, 5}, {5, 6}, {0, 5}};
    default:
        return {{11, 5}, {6, 5}, {0, 6}};
    }
}

u32 Extract(u32 p, Field f) {
    return (p >> f.shift) & ((1u << f.bits) - 1);
}

// A 5-bit field that grows doubles, a 6-bit field that shrinks loses its low bit.
u32 Resize(u32 v, u32 from, u32 to) {
    // Enough because fields differ by one bit at most. Doubling leaves the low bit clear, so a
    // full 31 becomes 62 and not 63.
    return from == to ? v : from < to ? v * 2 : v >> 1;
}

// Builds the pixel from its fields alone, so bit 15 of a 5-5-5 pixel is dropped.
u16 Expected(u16 p, u32 from, u32 to) {
    const Layout a = LayoutOf(from);
    const Layout b = LayoutOf(to);
    u32 out = 0;
    for (auto [fa, fb] : {std::pair{a.red, b.red}, {a.green, b.green}, {a.blue, b.blue}}) {
        out |= Resize(Extract(p, fa), fa.bits, fb.bits) << fb.shift;
    }
    return static_cast<u16>(out);
}

TEST(PixelFormat, TheTwelveConversionsOverEveryValue) {
    for (u32 from = 5; from <= 8; ++from) {
        for (u32 to = 5; to <= 8; ++to) {
            if (from == to) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << from << " -> " << to);
            int wrong = 0;
            for (u32 v = 0; v < 0x10000; ++v) {
                u16 p = static_cast<u16>(v);
                ASSERT_TRUE(QNConvertPixel16(&p, from, to));
                // Each mismatch is counted, but only the first four are printed, so a broken
                // conversion does not flood the log with up to 65536 lines.
                if (p != Expected(static_cast<u16>(v), from, to) && ++wrong < 5) {
                    ADD_FAILURE() << std::hex << v << " became " << p;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
    struct Case {
        u32 to;
        u16 white;
    };
    // White does not stay white when a field grows. For code 7, red 0xF800, green 62 << 5 = 0x07C0
    // and blue 0x1F make 0xFFDF.
    for (Case c : {Case{7, 0xFFDF}, Case{6, 0xFBFF}, Case{8, 0xFFFE}}) {
        u16 p = 0x7FFF;
        ASSERT_TRUE(QNConvertPixel16(&p, 5, c.to));
        EXPECT_EQ(p, c.white);
    }
    u16 p = 0x1234;
    // Equal codes succeed and change nothing. A code outside 5 to 8 on either side fails and also
    // leaves the pixel alone.
    EXPECT_TRUE(QNConvertPixel16(&p, 5, 5));
    EXPECT_EQ(p, 0x1234);
    EXPECT_FALSE(QNConvertPixel16(&p, 3, 5));
    EXPECT_FALSE(QNConvertPixel16(&p, 5, 9));
    EXPECT_EQ(p, 0x1234);
}

TEST(PixelFormat, CodesAndTheirBits) {
    const u32 bits[] = {0, 0, 4, 8, 16, 16, 16, 16, 16, 32, 32, 0, 0};
    for (u32 code = 0; code < 13; ++code) {
        EXPECT_EQ(PixelFormatBits(code), bits[code]) << code;
        EXPECT_EQ(sQNPixelFormat(code).bits, bits[code]) << code;
        EXPECT_EQ(sQNPixelFormat(code).code, code);
    }
    // A code far past the table must give 0 bits, not read beyond its end.
    EXPECT_EQ(sQNPixelFormat(0xFFFFFFFF).bits, 0u);
}

TEST_F(PixelFormatTest, ColoursInEachLayout) {
    struct Case {
        u32 code;
        u32 white;
        u32 magenta;
    };
    const Case cases[] = {
        {5, 0x7FFF, 0x7C1F}, {6, 0xFFFF, 0xFC1F}, {7, 0xFFFF, 0xF81F}, {8, 0xFFFF, 0xF83F}};
    cQNBuffer* buffer = Make(4, 4, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A buffer of each layout: 5 and 7 from devices, 6 and 8 by conversion.
        cQNBuffer* b = Make(2, 2, 7);
        if (c.code != 7) {
            // Only the layout matters here: converting the buffer changes the code that its colour
            // functions work with.
            ASSERT_TRUE(b->ConvertPixels(7, c.code));
        }
        EXPECT_EQ(b->RGBToPixel(255, 255, 255), c.white);
        EXPECT_EQ(b->RGBToPixel(255, 0, 255), c.magenta);
        u16 out = 0;
        EXPECT_TRUE(b->RGBToPixelOut(&out, 255, 0, 255));
        EXPECT_EQ(out, c.magenta);
        // Green starts at 1 so that the expected 0 proves it was written.
        u8 r = 0, g = 1, bl = 0;
        EXPECT_TRUE(b->PixelToRGB(static_cast<u16>(c.magenta), &r, &g, &bl));
        EXPECT_EQ(r, 255);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(bl, 255);
    }
    cQNBuffer* five = Make(2, 2, 7);
    ASSERT_TRUE(five->ConvertPixels(7, 5));
    u8 r = 0, g = 0, b = 0;
    EXPECT_TRUE(five->PixelToRGB(0x0400, &r, &g, &b));
    // 0x0400 is a red field of 1, and 255 / 31 = 8.2 is cut to 8.
    EXPECT_EQ(r, 8);
    // A 6-bit field of 62 widens to 250.
    EXPECT_TRUE(buffer->PixelToRGB(62 << 5, &r, &g, &b));
    // 62 * 255 / 63 is 250.95, again cut and not rounded.
    EXPECT_EQ(g, 250);

    cQNBuffer* bytes = Make(2, 2, 3);
    // An 8-bit buffer has no channel fields: the plain call returns 0, and the others fail and
    // leave their outputs untouched.
    EXPECT_EQ(bytes->RGBToPixel(255, 255, 255), 0u);
    u16 out = 0xABCD;
    EXPECT_FALSE(bytes->RGBToPixelOut(&out, 1, 2, 3));
    EXPECT_EQ(out, 0xABCD);
    r = g = b = 7;
    EXPECT_FALSE(bytes->PixelToRGB(0xFFFF, &r, &g, &b));
    EXPECT_EQ(r + g + b, 21);
    u16 p = 0x7FFF;
    EXPECT_TRUE(five->ConvertPixel(&p, 7, 1)); // 1: the buffer's own layout
    // Red 15 stays, green 63 shrinks to 31 and blue 31 stays: 0x3C00 | 0x03E0 | 0x001F.
    EXPECT_EQ(p, 0x3FFF);
}

TEST_F(PixelFormatTest, ConvertPixelsRewritesPixelsAndKey) {
    cQNBuffer* buffer = Make(7, 5, 4);
    // The mask keeps bit 15 clear, so every value is a whole 5-5-5 pixel and nothing is lost
    // outside the fields.
    auto pattern = [](u32 x, u32 y) { return (x * 0x1357 + y * 0x2468) & 0x7FFF; };
    Paint(buffer, pattern);
    buffer->SetColorKey(0x7C1F);
    const std::vector<u32> before = Pixels(buffer);
    // The buffer is already in layout 7 on this display, so converting from 7 to its own layout
    // succeeds without changing pixels or key.
    EXPECT_TRUE(buffer->ConvertPixels(7, 1));
    EXPECT_EQ(Pixels(buffer), before);
    EXPECT_EQ(buffer->GetBlitStatePtr()->keyLow, 0x7C1Fu);

    // Now the same bits are read as 5-5-5. The key 0x7C1F, magenta there, has to become 0xF81F or
    // it would stop matching converted pixels.
    ASSERT_TRUE(buffer->ConvertPixels(5, 1));
    sQNPixelFormat format;
    EXPECT_EQ(buffer->GetPixelFormat(&format)->code, 7u);
    const std::vector<u32> after = Pixels(buffer);
    for (size_t i = 0; i < after.size(); ++i) {
        EXPECT_EQ(after[i], Expected(static_cast<u16>(before[i]), 5, 7)) << i;
    }
    EXPECT_EQ(buffer->GetBlitStatePtr()->keyLow, 0xF81Fu);
    EXPECT_FALSE(buffer->IsLocked());

    // A converted key keys the blits from the buffer: magenta in 5-6-5 stays out.
    cQNBuffer* target = Make(7, 5, 4);
    // A fill that differs from both source values, so a skipped pixel can be told from a copied
    // one.
    target->Clear(0x0001);
    Paint(buffer, [](u32 x, u32) { return x == 2 ? 0xF81F : 0x1234; });
    ASSERT_TRUE(target->Blit(buffer, nullptr, nullptr, nullptr));
    EXPECT_EQ(voxtest::PixelAt(target, 2, 3), 0x0001u);
    EXPECT_EQ(voxtest::PixelAt(target, 3, 3), 0x1234u);

    // Pairs outside the table and buffers of other depths change nothing.
    EXPECT_FALSE(buffer->ConvertPixels(7, 9));
    EXPECT_FALSE(buffer->ConvertPixels(3, 5));
    EXPECT_EQ(buffer->GetPixelFormat(&format)->code, 7u);
    cQNBuffer* bytes = Make(6, 3, 3);
    Paint(bytes, [](u32 x, u32 y) { return x + 10 * y; });
    bytes->SetColorKey(0x7C1F);
    const std::vector<u32> byteValues = Pixels(bytes);
    // The pair is valid, but the buffer has 8 bits per pixel, so its pixels, format and key must
    // all stay.
    EXPECT_FALSE(bytes->ConvertPixels(5, 7));
    EXPECT_EQ(Pixels(bytes), byteValues);
    EXPECT_EQ(bytes->GetPixelFormat(&format)->code, 3u);
    EXPECT_EQ(bytes->GetBlitStatePtr()->keyLow, 0x7C1Fu);
}

TEST(PixelFormat, BlendsRoundEachChannelInPlaceToEven) {
    struct Case {
        QNBlendFunction blend;
        u16 colour;
        u16 pixel;
        float alpha;
        u16 expected;
    };
    // Each channel is scaled at its place in the word, rounded to even on a tie, then masked to
    // its field. Blue 31 gives 15.5 and so 16, and 13 gives 6.5 and so 6. Red 0xF800 gives 0x7C00,
    // which the mask cuts to 0x7800, or 15.
    const Case cases[] = {
        {QNBlend555, 0x001F, 0x0000, 0.5f, 16},     {QNBlend555, 0x000D, 0x0000, 0.5f, 6},
        {QNBlend555, 0x000F, 0x0000, 0.5f, 8},      {QNBlend565, 0xF800, 0x0000, 0.5f, 0x7800},
        {QNBlend555, 0x7FFF, 0x0000, 0.5f, 0x3DF0}, {QNBlend655, 0xFC00, 0x0000, 0.5f, 0x7C00},
        {QNBlend556, 0x003F, 0x0000, 0.5f, 0x0020},
    };
    for (const Case& c : cases) {
        u16 p = c.pixel;
        c.blend(&p, c.colour, c.alpha);
        EXPECT_EQ(p, c.expected) << std::hex << c.colour << " over " << c.pixel;
    }
    for (QNBlendFunction blend : {QNBlend555, QNBlend655, QNBlend565, QNBlend556}) {
        for (u16 colour : {0x1234, 0xFFFF, 0x0001}) {
            u16 p = 0x5A5A;
            blend(&p, colour, 0.0f);
            // Alpha 0 keeps the pixel and alpha 1 gives the colour. The 5-5-5 blend clears bit 15,
            // which shows with the colour 0xFFFF.
            EXPECT_EQ(p, 0x5A5A & (blend == QNBlend555 ? 0x7FFF : 0xFFFF));
            p = 0x5A5A;
            blend(&p, colour, 1.0f);
            EXPECT_EQ(p, colour & (blend == QNBlend555 ? 0x7FFF : 0xFFFF));
        }
    }
    // Code 4 shares the blend of code 5.
    EXPECT_EQ(QNBlendFunctionFor(4), QNBlend555);
    EXPECT_EQ(QNBlendFunctionFor(5), QNBlend555);
    EXPECT_EQ(QNBlendFunctionFor(6), QNBlend655);
    EXPECT_EQ(QNBlendFunctionFor(7), QNBlend565);
    EXPECT_EQ(QNBlendFunctionFor(8), QNBlend556);
}

TEST_F(PixelFormatTest, BlendPixelUsesTheDisplaysBlend) {
    cQNBuffer* buffer = Make(2, 1, 4);
    ASSERT_TRUE(buffer->Lock(0x40));
    buffer->PutPixel(0, 0, 0);
    buffer->BlendPixel(0, 0, 0xF800, 0.5f);
    // This is the 5-6-5 result. The 5-5-5 blend, which code 4 alone would select, would give
    // 0x3C00.
    EXPECT_EQ(buffer->GetPixel(0, 0), 0x7800u);
    buffer->Unlock(0x40);
}

} // namespace
