// The colour and light values of the settings file, and the background pixel.
#include "editor/app/EditorColorSettings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The numbers come in the order alpha, red, green, blue, each clamped to 0-255: 300,-1,5,5 gives
// FF 00 05 05. Text after the fourth number is ignored, but a number outside the 32-bit signed
// range refuses the whole text.
TEST(ColorSettings, AColourIsTakenOnlyWhenAllFourNumbersParse) {
    struct Case {
        const char* text;
        bool taken;
        u32 colour;
    } cases[] = {
        {"255,0,0,0", true, 0xFF000000},
        {"128,235,235,165", true, 0x80EBEBA5},
        {" 1, 2, 3, 4", true, 0x01020304},
        {"300,-1,5,5", true, 0xFF000505},
        {"1,2,3,4,5", true, 0x01020304},
        {"1,2,3,4 and more", true, 0x01020304},
        {"2147483647,0,0,-2147483648", true, 0xFF000000},
        {"255,0,0", false, 0},
        {"1,2", false, 0},
        {"99999999999,0,0,0", false, 0},
        {"2147483648,0,0,0", false, 0},
        {"0,0,0,-2147483649", false, 0},
        {"a,b,c,d", false, 0},
        {"1 ,2,3,4", false, 0},
        {"", false, 0},
        {"-,1,2,3", false, 0},
    };
    for (const Case& c : cases) {
        // A recognisable start value shows that a refused text leaves the caller's colour
        // untouched.
        u32 colour = 0x12345678;
        EXPECT_EQ(ParseColorARGB(c.text, colour), c.taken) << c.text;
        EXPECT_EQ(colour, c.taken ? c.colour : 0x12345678u) << c.text;
    }
    u32 colour = 7;
    EXPECT_FALSE(ParseColorARGB(nullptr, colour));
    EXPECT_EQ(colour, 7u);
}

TEST(ColorSettings, ALightIsThreeNumbersInUnitsOfOneTwoHundredFiftyFifth) {
    float r = -1, g = -1, b = -1;
    ASSERT_TRUE(ParseLightRGB("255,128,0", r, g, b));
    EXPECT_EQ(r, 1.0f);
    // Written as a product with the reciprocal because the comparison is exact, and a plain
    // division could differ in the last bit.
    EXPECT_EQ(g, 128.0f * (1.0f / 255.0f));
    EXPECT_EQ(b, 0.0f);
    ASSERT_TRUE(ParseLightRGB("999,-5,17,extra", r, g, b));
    EXPECT_EQ(r, 1.0f);
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(b, 17.0f * (1.0f / 255.0f));
    for (const char* text : {"1,2", "", "x,1,2", "1,2,99999999999"}) {
        // The three fives must still add up to 15, so nothing may be stored before all three
        // numbers have parsed; the last text fails only at its third.
        float a = 5, c = 5, d = 5;
        EXPECT_FALSE(ParseLightRGB(text, a, c, d)) << text;
        EXPECT_EQ(a + c + d, 15.0f) << text;
    }
}

TEST(ColorSettings, TheBackgroundPixelPacksForFiveFiveFiveAndFiveSixFive) {
    // Red 222, green 214 and blue 232 become 27, 53 and 29 in 5-6-5 (0xD800 + 0x6A0 + 0x1D =
    // 0xDEBD), and 27, 26 and 29 in 5-5-5 (0x6C00 + 0x340 + 0x1D = 0x6F5D).
    const u32 background = 255u << 24 | 222u << 16 | 214u << 8 | 232u;
    EXPECT_EQ(MakeBackgroundPixel(7, background, 0x1234), 0xDEBDu);
    EXPECT_EQ(MakeBackgroundPixel(5, background, 0x1234), 0x6F5Du);
    // Another format takes the display's own colour, cut to 16 bits.
    EXPECT_EQ(MakeBackgroundPixel(10, background, 0xFFDED6E8), 0xD6E8u);
    EXPECT_EQ(MakeBackgroundPixel(4, background, 0x5555), 0x5555u);
}

} // namespace
