// 16-bit frames converted into the screen's 32-bit forms, and what the headless screen
// shows after a present.
#include "platform/PlatDisplay.h"
#include "platform/PlatFrameConvert.h"
#include "platform/PlatProcessor.h"
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace plat;

// The forms with four bytes a pixel. Copy16 is left out because Expected builds 32-bit values.
constexpr FrameForm kWideForms[] = {FrameForm::XRGB8888, FrameForm::ARGB8888, FrameForm::XBGR8888,
                                    FrameForm::ABGR8888};

// Bit replication written out: 5 bits v << 3 | v >> 2, 6 bits v << 2 | v >> 4.
u32 Expected(u16 p, u32 layout, FrameForm form) {
    // In 565 red is the top five bits, so the shift of a 16-bit value needs no mask. In 555 the
    // mask drops bit 15, which carries no colour. For 0x1234 in 565 the fields are red 2, green 17
    // and blue 20; they widen to 0x10, 0x45 and 0xA5, giving 0xFF1045A5 for XRGB8888.
    const u32 r5 = layout == kLayout555 ? (p >> 10) & 31 : p >> 11;
    const u32 b5 = p & 31;
    u32 g;
    if (layout == kLayout555) {
        const u32 g5 = (p >> 5) & 31;
        g = g5 << 3 | g5 >> 2;
    } else {
        const u32 g6 = (p >> 5) & 63;
        g = g6 << 2 | g6 >> 4;
    }
    // Refilling the low bits from the high ones keeps both ends exact: 0 stays 0, and 31 becomes
    // 248 | 7 = 255, where a plain shift would stop at 248.
    const u32 r = r5 << 3 | r5 >> 2;
    const u32 b = b5 << 3 | b5 >> 2;
    const bool bgr = form == FrameForm::XBGR8888 || form == FrameForm::ABGR8888;
    // The top byte is FF for the X forms as well, so the conversion tests also pin the byte that
    // is not shown.
    return 0xFF000000u | (bgr ? b : r) << 16 | g << 8 | (bgr ? r : b);
}

// The parameter says whether the AVX2 path may be used, so each test runs once with it and once
// without, against the same expected values.
class FrameConvertTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { AllowAvx2ForTesting(GetParam()); }
    // The switch outlives the test, so it is set back to allowed whichever value was tried.
    void TearDown() override { AllowAvx2ForTesting(true); }
};

TEST_P(FrameConvertTest, EveryValueWidensByBitReplication) {
    std::vector<u16> frame(65536);
    for (u32 i = 0; i < 65536; ++i) {
        frame[i] = static_cast<u16>(i);
    }
    std::vector<u32> shown(65536);
    for (u32 layout : {kLayout565, kLayout555}) {
        for (FrameForm form : kWideForms) {
            SCOPED_TRACE(::testing::Message() << "layout " << layout << " form " << u32(form));
            // 256 rows of 256: the same values as one long row, through the row loop.
            std::fill(shown.begin(), shown.end(), 0u);
            // Both pitches are in bytes: 256 pixels take 512 in the 16-bit frame and 1024 in the
            // 32-bit target.
            ConvertFrame(reinterpret_cast<const u8*>(frame.data()), 512, layout,
                         reinterpret_cast<u8*>(shown.data()), 1024, form, 256, 256);
            u32 wrong = 0;
            for (u32 i = 0; i < 65536; ++i) {
                const u32 expected = Expected(static_cast<u16>(i), layout, form);
                // Counts all mismatches while the branch below prints the first three, so a broken
                // path does not flood the log with 65536 lines.
                wrong += shown[i] != expected;
                if (shown[i] != expected && wrong <= 3) {
                    ADD_FAILURE() << std::hex << i << " shows " << shown[i] << ", not " << expected;
                }
                // The single-pixel function must agree with the row converter, or a pixel's colour
                // would depend on which of the two produced it.
                ASSERT_EQ(ConvertFramePixel(static_cast<u16>(i), layout, form), expected);
            }
            EXPECT_EQ(wrong, 0u);
        }
    }
}

TEST_P(FrameConvertTest, NarrowRowsAtOddPlacesTouchOnlyTheirPixels) {
    // Rows of 48 pixels, 40 at most converted from an odd column, into a wider target.
    std::vector<u16> frame(48 * 3);
    for (size_t i = 0; i < frame.size(); ++i) {
        // The multiplier is odd, so the 144 values are all different in their low 16 bits, and a
        // pixel taken from a wrong column or row shows up.
        frame[i] = static_cast<u16>(i * 40503u);
    }
    for (FrameForm form : {FrameForm::XRGB8888, FrameForm::ABGR8888, FrameForm::Copy16}) {
        const u32 bytes = form == FrameForm::Copy16 ? 2 : 4;
        for (i32 width = 1; width <= 40; ++width) {
            SCOPED_TRACE(::testing::Message() << "width " << width << " form " << u32(form));
            // Gives 1, 3, 5 or 7, so the start is never an even column. The furthest end is at
            // width 39: x is 7 and the last column 45, which still fits the 48-pixel source row.
            const i32 x = 2 * (width % 4) + 1;
            // The filler byte marks untouched memory; a vector store that runs past the end of a
            // narrow row would replace it.
            std::vector<u8> target(64 * 3 * bytes, 0xAB);
            ConvertFrame(reinterpret_cast<const u8*>(frame.data() + x), 96, kLayout565,
                         target.data() + x * bytes, 64 * bytes, form, width, 3);
            for (i32 row = 0; row < 3; ++row) {
                for (i32 column = 0; column < 64; ++column) {
                    u32 value = 0;
                    // The value starts at zero because Copy16 fills two of its four bytes; on a
                    // little-endian host those are the low ones.
                    std::memcpy(&value, &target[(row * 64 + column) * bytes], bytes);
                    const bool in = column >= x && column < x + width;
                    const u16 p = frame[row * 48 + column];
                    const u32 expected = !in ? (bytes == 2 ? 0xABABu : 0xABABABABu)
                                         : form == FrameForm::Copy16
                                             ? p
                                             : Expected(p, kLayout565, form);
                    ASSERT_EQ(value, expected) << column << "," << row;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(VectorWidths, FrameConvertTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // The parameter becomes part of the test name, so a failure tells
                             // which path was running.
                             return info.param ? "Avx2" : "Sse2";
                         });

// A window procedure that answers 0 to whatever message it gets, since these tests look at the
// picture and not at messages.
Word Quiet(WindowHandle, u32, Word, Word) {
    return 0;
}

// A window of SDL's offscreen driver, as every test runs, and what it shows.
class HeadlessPresentTest : public ::testing::TestWithParam<u32> {
protected:
    // The layout is chosen before the device and window exist, and GetScreenSize then confirms
    // that the screen took it. A failed assertion here skips the test body, but TearDown still
    // runs.
    void SetUp() override {
        ClearMessageQueue();
        SetFrameLayoutForTesting(GetParam());
        ASSERT_EQ(CreateDisplayDevice(nullptr, &m_device), kSurfaceOk);
        m_window = CreateMainWindow({"Present", 256, 256, false}, Quiet);
        ASSERT_NE(m_window, nullptr);
        u32 width, height, layout;
        ASSERT_TRUE(GetScreenSize(&width, &height, &layout));
        ASSERT_EQ(layout, GetParam());
    }
    // Either pointer may still be null if SetUp stopped early, so each is checked. The window and
    // device go first, because the display can be closed only once nothing uses it. The layout
    // returns to 565 for whatever test comes next.
    void TearDown() override {
        if (m_window) {
            DestroyWindow(m_window);
        }
        if (m_device) {
            m_device->Release();
        }
        SetFrameLayoutForTesting(kLayout565);
        CloseDisplayIfUnused();
        ClearMessageQueue();
    }

    u32 Shown(const ScreenImage& image, u32 x, u32 y) {
        u32 value = 0;
        const u32 bytes = image.form == FrameForm::Copy16 ? 2 : 4;
        // The pitch is in bytes and may exceed the width times the pixel size, so rows are found
        // through it and not from the width.
        std::memcpy(&value, &image.pixels[y * image.pitch + x * bytes], bytes);
        return value;
    }

    // What the pixel looks like on the screen, the unused byte of the X forms left out.
    u32 Comparable(const ScreenImage& image, u32 value) {
        const bool padded = image.form == FrameForm::XRGB8888 || image.form == FrameForm::XBGR8888;
        return padded ? value & 0xFFFFFF : value;
    }

    DisplayDevice* m_device = nullptr;
    WindowHandle m_window = nullptr;
};

TEST_P(HeadlessPresentTest, TheScreenShowsEveryValueConverted) {
    std::vector<u16> frame(65536);
    for (u32 i = 0; i < 65536; ++i) {
        frame[i] = static_cast<u16>(i);
    }
    ASSERT_EQ(ShowOnScreen(reinterpret_cast<const u8*>(frame.data()), 512, {0, 0, 256, 256}, 0, 0),
              kSurfaceOk);
    ScreenImage image;
    ASSERT_TRUE(ReadScreenForTesting(&image));
    ASSERT_EQ(image.width, 256u);
    ASSERT_NE(image.form, FrameForm::Copy16) << "the offscreen window is 32-bit";
    EXPECT_NE(GetRendererName().find("window surface"), std::string::npos) << GetRendererName();
    u32 wrong = 0;
    for (u32 i = 0; i < 65536; ++i) {
        const u32 expected = Expected(static_cast<u16>(i), GetParam(), image.form);
        // Pixel i of the frame sits at column i % 256 and row i / 256; value 0x1234 is thus at
        // column 0x34 of row 0x12.
        const u32 got = Shown(image, i % 256, i / 256);
        // Both sides lose the padding byte of an X form, so a screen that keeps something else
        // there still passes.
        wrong += Comparable(image, got) != Comparable(image, expected);
    }
    EXPECT_EQ(wrong, 0u);
}

TEST_P(HeadlessPresentTest, UpdatesChangeOnlyTheirRect) {
    constexpr u16 kOld = 0x1234;
    constexpr u16 kNew = 0xCDEF;
    std::vector<u16> frame(256 * 256, kNew);
    // The fill comes before the first read, so the image has known content and its form can be
    // used to work out both expected colours.
    ASSERT_EQ(FillScreen({0, 0, 256, 256}, kOld), kSurfaceOk);
    ScreenImage image;
    ASSERT_TRUE(ReadScreenForTesting(&image));
    const u32 before = Comparable(image, Expected(kOld, GetParam(), image.form));
    const u32 after = Comparable(image, Expected(kNew, GetParam(), image.form));
    ASSERT_EQ(Comparable(image, Shown(image, 255, 255)), before) << "the fill is converted";
    for (i32 width = 1; width <= 40; ++width) {
        SCOPED_TRACE(width);
        // Each width gets its own place: width 1 lands at (3, 3) and width 40 at (81, 120). That
        // last one ends at column 120 and row 124, well inside the window.
        const i32 x = 2 * width + 1;
        const i32 y = 3 * width;
        // Wipes the rectangle of the previous width, which would otherwise count as a stray
        // change.
        ASSERT_EQ(FillScreen({0, 0, 256, 256}, kOld), kSurfaceOk);
        // The rectangle selects source pixels, with right and bottom exclusive, and the last two
        // arguments place its corner on the screen. Source row 0 therefore lands on screen row y.
        ASSERT_EQ(ShowOnScreen(reinterpret_cast<const u8*>(frame.data()), 512, {x, 0, x + width, 5},
                               x, y),
                  kSurfaceOk);
        ASSERT_TRUE(ReadScreenForTesting(&image));
        for (i32 row = 0; row < 256; ++row) {
            for (i32 column = 0; column < 256; ++column) {
                const bool in = column >= x && column < x + width && row >= y && row < y + 5;
                ASSERT_EQ(Comparable(image, Shown(image, column, row)), in ? after : before)
                    << column << "," << row;
            }
        }
    }
}

TEST_P(HeadlessPresentTest, AWindowOfTheFullScreenFormShowsTheSameThroughItsRenderer) {
    // The fixture's window is replaced through m_window, so TearDown destroys the new one, or
    // skips it if it could not be made.
    ASSERT_TRUE(DestroyWindow(m_window));
    m_window = CreateMainWindow({"Present", 256, 256, true}, Quiet);
    ASSERT_NE(m_window, nullptr);
    EXPECT_EQ(GetRendererName().find("window surface"), std::string::npos) << GetRendererName();
    std::vector<u16> frame(65536);
    for (u32 i = 0; i < 65536; ++i) {
        // Multiplying by an odd number modulo 65536 reaches each 16-bit value once but scatters
        // them: index 1 gives 7919 and index 9 gives 71271 - 65536 = 5735.
        frame[i] = static_cast<u16>(i * 7919u);
    }
    ASSERT_EQ(ShowOnScreen(reinterpret_cast<const u8*>(frame.data()), 512, {0, 0, 256, 256}, 0, 0),
              kSurfaceOk);
    ScreenImage image;
    ASSERT_TRUE(ReadScreenForTesting(&image));
    u32 wrong = 0;
    for (u32 i = 0; i < 65536; ++i) {
        // This renderer may keep 16-bit pixels, in which case the frame's own value is expected
        // back with no widening.
        const u32 expected = image.form == FrameForm::Copy16
                                 ? frame[i]
                                 : Comparable(image, Expected(frame[i], GetParam(), image.form));
        wrong += Comparable(image, Shown(image, i % 256, i / 256)) != expected;
    }
    EXPECT_EQ(wrong, 0u) << GetRendererName();
}

// Runs the present tests once for each layout, so bit 15 is tried both as part of red and as a bit
// to be ignored.
INSTANTIATE_TEST_SUITE_P(Layouts, HeadlessPresentTest, ::testing::Values(kLayout565, kLayout555),
                         [](const ::testing::TestParamInfo<u32>& info) {
                             return info.param == kLayout555 ? "Layout555" : "Layout565";
                         });

} // namespace
