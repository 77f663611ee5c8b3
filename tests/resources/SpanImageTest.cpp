// Row-span images: the block's bytes, pixel access, conversion, the plain, stretched,
// translucent and coloured draws, hostile blocks, and a seeded comparison with the
// buffers' keyed blit.
#include "framework/resources/QNSpanImage.h"

#include "tests/support/ImageFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Checks images that store for each row only the run of pixels between its key margins, by
// comparing them with hand-written blocks and with what ordinary buffers draw. The fixture starts
// images in one pixel layout, fills the process-wide mix table the translucent and coloured draws
// are compared through, and holds the buffers Make creates until TearDown. A draw test builds an
// image from a keyed buffer, fills a destination, draws while Drawn holds it locked, and then
// reads it back with Read. Mix computes the expected blends without the table, and one test pins
// it and QNSpanMix to the same constants.
constexpr u16 K = 0xF81F; // magenta in 5-6-5
// Full red here and full green in B are values for 5-6-5; the 5-5-5 test takes the same bits
// unchanged, where they split into other channels.
constexpr u16 A = 0xF800;
constexpr u16 B = 0x07E0;

// The mix written out by channel, independently of the table.
u16 Mix(u16 s, u16 d, u32 t, bool layout555) {
    // Red starts at bit 11 in 5-6-5 and at bit 10 in 5-5-5.
    const u32 rs = layout555 ? 10 : 11;
    // In 5-6-5 the shift of 6 skips the lowest green bit, so green mixes as five bits and bit 5 of
    // the result is 0: white mixed with white gives 0xFFDF.
    const u32 gs = layout555 ? 5 : 6;
    // The weights add up to 32 and the division rounds down. A over 0x1111 at t = 15 has red (31 x
    // 15 + 2 x 17) / 32 = 15, green 2 and blue 9, which is 0x7889.
    const auto ch = [t](u32 a, u32 b) { return (a * t + b * (32 - t)) / 32; };
    return static_cast<u16>((ch((s >> rs) & 31, (d >> rs) & 31) << rs) |
                            (ch((s >> gs) & 31, (d >> gs) & 31) << gs) | ch(s & 31, d & 31));
}

// The first index is the channel weighted by t, the second the one weighted by 32 - t. Both stay
// below 32, so a result is at most 31 and fits its byte.
void FillMixTable() {
    QNMixTable& table = QNGetMixTable();
    for (u32 x = 0; x < 32; ++x) {
        for (u32 y = 0; y < 32; ++y) {
            for (u32 t = 0; t < 32; ++t) {
                table[x][y][t] = static_cast<u8>((x * t + y * (32 - t)) / 32);
            }
        }
    }
}

// Runs each test on a started image system, with the mix table filled and the buffers of Make
// owned by the fixture. A derived fixture picks another layout through m_layout.
class SpanImageTest : public voxtest::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        // The base set-up comes first, and m_layout must have its final value by now, because it
        // is read here once.
        ASSERT_TRUE(StartImages(m_layout));
        FillMixTable();
    }
    void TearDown() override {
        // The buffers go before the base fixture tears down the image system they were made in.
        for (cQNBuffer* buffer : m_buffers) {
            buffer->Release();
        }
        m_buffers.clear();
        // The table is shared by the whole process; zeroing it keeps a later test from passing on
        // values left by this one.
        std::memset(QNGetMixTable(), 0, sizeof(QNMixTable));
        ImageFixture::TearDown();
    }

    // The buffer belongs to m_buffers, so a caller must not release it. Without pixels its
    // contents stay unset until the test fills it. The checks are EXPECT because gtest's ASSERT
    // cannot be used in a function that returns a value.
    cQNBuffer* Make(u32 width, u32 height, u32 code, const std::vector<u16>& pixels = {}) {
        auto* buffer = new cQNBuffer();
        m_buffers.push_back(buffer);
        EXPECT_TRUE(
            buffer->Init(width, height, sQNPixelFormat(code), nullptr, sQNZFormat{}, 0, false));
        if (!pixels.empty()) {
            EXPECT_TRUE(buffer->Lock(0x40));
            // Pixels are given row by row: with width 4, index 5 lands at (1, 1).
            for (u32 i = 0; i < pixels.size(); ++i) {
                buffer->PutPixel(i % width, i / width, pixels[i]);
            }
            EXPECT_TRUE(buffer->Unlock(0x40));
        }
        return buffer;
    }

    // Returns the pixels row by row, so (x, y) is at y * width + x. It takes the lock itself and
    // is therefore called after Drawn has given the lock back.
    std::vector<u16> Read(cQNBuffer* buffer) {
        std::vector<u16> out;
        EXPECT_TRUE(buffer->Lock(0x40));
        for (u32 y = 0; y < buffer->GetHeight(); ++y) {
            for (u32 x = 0; x < buffer->GetWidth(); ++x) {
                out.push_back(static_cast<u16>(buffer->GetPixel(x, y)));
            }
        }
        EXPECT_TRUE(buffer->Unlock(0x40));
        return out;
    }

    // The first example: rows (K, A, B, K) and (K, K, K, K) of format 7, key K.
    void BuildExample(cQNSpanImage* image) {
        // The key has to be set before the build, which uses it to tell the margins from the run.
        // A failing ASSERT leaves only this helper, not the test that called it.
        cQNBuffer* buffer = Make(4, 2, 7, {K, A, B, K, K, K, K, K});
        buffer->SetColorKey(K);
        ASSERT_TRUE(image->BuildFromBuffer(buffer));
    }

    // Draws with the destination's memory open, as every span draw expects.
    template <class Draw> bool Drawn(cQNBuffer* dst, Draw draw) {
        // The result is kept so that the buffer is unlocked even when the draw refuses, and a
        // following Read can lock it again.
        EXPECT_TRUE(dst->Lock(0x40));
        const bool ok = draw();
        EXPECT_TRUE(dst->Unlock(0x40));
        return ok;
    }

    // One reference per buffer, given back in TearDown.
    std::vector<cQNBuffer*> m_buffers;
    // Read by SetUp, so a derived class sets it in its constructor, which gtest runs before SetUp.
    u32 m_layout = plat::kLayout565;
};

// Pins the exact bytes, then checks that pixel access finds the stored pixels and answers the key
// elsewhere.
TEST_F(SpanImageTest, TheBlockOfABufferByteForByteAndItsPixels) {
    cQNSpanImage image;
    BuildExample(&image);
    const std::vector<u8> expected = {0x24, 0x00, 0x00, 0x00, 0x04, 0x00, 0x02, 0x00, 0x04,
                                      0x00, 0x07, 0x00, 0x1F, 0xF8, 0x00, 0x00, 0x00, 0x00,
                                      0x00, 0x00, 0x01, 0x00, 0x02, 0x80, 0x02, 0x00, 0x00,
                                      0x00, 0x04, 0x00, 0x00, 0x80, 0x00, 0xF8, 0xE0, 0x07};
    // The reported size is 4 more than the block itself, which is why other tests subtract 4 to
    // get the block's length. It is an ASSERT because the next line reads 36 bytes.
    ASSERT_EQ(image.GetMemorySize(), 36u + 4u);
    EXPECT_EQ(std::vector<u8>(image.GetSpanData(), image.GetSpanData() + 36), expected);
    EXPECT_EQ(image.GetDrawKey(), K);
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetHeight(), 2u);
    sQNPixelFormat format;
    EXPECT_EQ(image.GetPixelFormat(&format)->code, 7u);
    EXPECT_EQ(format.bits, 16u);

    struct sCase {
        u32 x, y, value;
    };
    // Besides the two stored pixels, the cases cover both margins of row 0, a row of key only, x
    // past the width and y past the height; those five answer the key.
    for (const sCase& c :
         {sCase{3, 0, K}, {1, 0, A}, {2, 0, B}, {0, 0, K}, {5, 0, K}, {1, 1, K}, {0, 9, K}}) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(image.GetPixel(c.x, c.y), c.value);
    }
    EXPECT_TRUE(image.IsKeyPixel(0, 0));
    EXPECT_FALSE(image.IsKeyPixel(1, 0));
    // Only pixels inside a run have storage to write to, so (2, 0) changes and the margin pixel
    // (0, 0) does not.
    image.PutPixel(2, 0, 0x1234);
    image.PutPixel(0, 0, 0x1234); // not stored: nothing
    EXPECT_EQ(image.GetPixel(2, 0), 0x1234u);
    EXPECT_EQ(image.GetPixel(0, 0), K);

    // A row whose run holds a key pixel keeps it and clears bit 15.
    cQNSpanImage holes;
    // The run reaches from the first to the last visible pixel: A, K, B are stored as three pixels
    // and only the trailing K is dropped.
    cQNBuffer* buffer = Make(4, 1, 7, {A, K, B, K});
    buffer->SetColorKey(K);
    ASSERT_TRUE(holes.BuildFromBuffer(buffer));
    const u8* block = holes.GetSpanData();
    // The row entry follows the 16-byte header and its three pixels follow the entry. The count is
    // a plain 3, where the first example's row without holes has 0x8002.
    EXPECT_EQ(std::vector<u8>(block + 16, block + 30),
              (std::vector<u8>{0, 0, 0, 0, 0, 0, 3, 0, 0x00, 0xF8, 0x1F, 0xF8, 0xE0, 0x07}));
}

// The key is held in the block, in the draw key and in the blit state. They have to change along
// with the pixels, or key pixels stored inside a run would no longer match and would be drawn.
TEST_F(SpanImageTest, ConvertingMovesThePixelsAndEveryCopyOfTheKey) {
    cQNSpanImage image;
    BuildExample(&image);
    EXPECT_TRUE(image.ConvertPixels(7, 5));
    EXPECT_EQ(image.GetPixel(1, 0), 0x7C00u);
    EXPECT_EQ(image.GetPixel(2, 0), 0x03E0u);
    const u8* block = image.GetSpanData();
    // The low byte comes first: bytes 10 and 11 hold the format code, 12 and 13 the key.
    EXPECT_EQ(block[10] | block[11] << 8, 5);
    EXPECT_EQ(block[12] | block[13] << 8, 0x7C1F);
    EXPECT_EQ(image.GetDrawKey(), 0x7C1Fu);
    sQNBlitState state;
    EXPECT_EQ(image.GetBlitState(&state)->keyLow, 0x7C1Fu);
    EXPECT_EQ(state.flags, kBlitKey);
    // To 1 is the display's own code, 7 here.
    EXPECT_TRUE(image.ConvertPixels(5, 1));
    // A and K come back exactly because they use no green. B would not: 5-5-5 has no place for the
    // lowest green bit, as the 0x7FFF case below shows.
    EXPECT_EQ(image.GetPixel(1, 0), A);
    EXPECT_EQ(image.GetDrawKey(), K);

    struct sCase {
        u16 p;
        u32 from, to;
        u16 expected;
    };
    // White loses its lowest green bit on the way from 5 to 7 (0xFFDF) and its sixth green bit on
    // the way back (0x7FFF). Equal codes leave the pixel alone.
    for (const sCase& c : {sCase{0x7FFF, 5, 7, 0xFFDF},
                           {0xFFFF, 7, 5, 0x7FFF},
                           {0x1234, 7, 7, 0x1234},
                           {0x7C1F, 5, 1, 0xF81F}}) {
        // The conversion works in place, so it gets a copy and the case stays intact for the
        // message.
        u16 p = c.p;
        EXPECT_TRUE(image.ConvertPixel(&p, c.from, c.to));
        EXPECT_EQ(p, c.expected) << c.from << "->" << c.to;
    }
}

// The same two visible pixels go through the plain, translucent and coloured draws, once at their
// own size and once enlarged.
TEST_F(SpanImageTest, OneToOneAndStretchedDraws) {
    cQNSpanImage image;
    BuildExample(&image);
    const u16 bg = 0x1111;

    cQNBuffer* dst = Make(16, 12, 7);
    dst->FillAll(bg, nullptr);
    // Right and bottom are exclusive. The source covers A, B and the trailing key, so the third
    // destination pixel must keep the background.
    const sQNRect src{1, 0, 4, 1};
    const sQNRect at{10, 10, 13, 11};
    EXPECT_TRUE(Drawn(dst, [&] { return image.BlitTo(dst, &src, &at, nullptr); }));
    std::vector<u16> px = Read(dst);
    EXPECT_EQ(px[10 * 16 + 10], A);
    EXPECT_EQ(px[10 * 16 + 11], B);
    EXPECT_EQ(px[10 * 16 + 12], bg);
    EXPECT_EQ(px[10 * 16 + 9], bg);

    // By 4: src {1, 0, 3, 1} onto {0, 0, 8, 4}.
    const sQNRect s4{1, 0, 3, 1};
    const sQNRect d4{0, 0, 8, 4};
    // Looks at 9 x 5 pixels, one column and one row more than the 8 x 4 target, so a draw that
    // runs over its edge is caught.
    const auto expectBlocks = [&](u16 left, u16 right) {
        const std::vector<u16> p = Read(dst);
        for (u32 y = 0; y < 5; ++y) {
            for (u32 x = 0; x < 9; ++x) {
                const u16 want = (y < 4 && x < 4) ? left : (y < 4 && x < 8) ? right : bg;
                ASSERT_EQ(p[y * 16 + x], want) << x << "," << y;
            }
        }
    };
    dst->FillAll(bg, nullptr);
    EXPECT_TRUE(Drawn(dst, [&] { return image.StretchBlitTo(dst, &s4, &d4, nullptr); }));
    expectBlocks(A, B);

    for (float opacity : {1.0f, 0.5f, 0.0f}) {
        SCOPED_TRACE(opacity);
        // These weights equal the opacity times 31, cut to a whole number: 0.5 x 31 = 15.5 gives
        // 15. Even at 1.0 the result is not the source itself: A over the background has red (31 x
        // 31 + 2) / 32 = 30. At 0 the background returns unchanged, as its bit 5 is clear.
        const u32 t = opacity == 1.0f ? 31 : opacity == 0.5f ? 15 : 0;
        dst->FillAll(bg, nullptr);
        EXPECT_TRUE(Drawn(dst, [&] {
            return QNSpanStretchTranslucent(&image, dst, opacity, &s4, &d4, nullptr);
        }));
        expectBlocks(Mix(A, bg, t, false), Mix(B, bg, t, false));
        dst->FillAll(bg, nullptr);
        EXPECT_TRUE(Drawn(
            dst, [&] { return QNSpanBlitTranslucent(&image, dst, opacity, &src, &at, nullptr); }));
        px = Read(dst);
        EXPECT_EQ(px[10 * 16 + 10], Mix(A, bg, t, false));
        EXPECT_EQ(px[10 * 16 + 11], Mix(B, bg, t, false));
        EXPECT_EQ(px[10 * 16 + 12], bg);
    }
    // A coloured draw mixes the image with the colour, not with the destination: A with 0x001F at
    // 15 gives red 14 and blue 16, or 0x7010, whatever the background was.
    const u16 colour = 0x001F;
    dst->FillAll(bg, nullptr);
    EXPECT_TRUE(
        Drawn(dst, [&] { return QNSpanStretchColored(&image, dst, colour, &s4, &d4, nullptr); }));
    expectBlocks(Mix(A, colour, 15, false), Mix(B, colour, 15, false));
    dst->FillAll(bg, nullptr);
    EXPECT_TRUE(
        Drawn(dst, [&] { return QNSpanBlitColored(&image, dst, colour, &src, &at, nullptr); }));
    EXPECT_EQ(Read(dst)[10 * 16 + 10], Mix(A, colour, 15, false));

    // By 2, and by 3, which draws nothing.
    dst->FillAll(bg, nullptr);
    // Two source pixels become 4 x 2: (1, 1) lies in A's block, (2, 1) in B's, and row 2 is just
    // below the target.
    const sQNRect d2{0, 0, 4, 2};
    EXPECT_TRUE(Drawn(dst, [&] { return image.StretchBlitTo(dst, &s4, &d2, nullptr); }));
    px = Read(dst);
    EXPECT_EQ(px[1 * 16 + 1], A);
    EXPECT_EQ(px[1 * 16 + 2], B);
    EXPECT_EQ(px[2 * 16 + 1], bg);
    dst->FillAll(bg, nullptr);
    const sQNRect d3{0, 0, 6, 3};
    // The call still answers true, so its result does not tell a caller that nothing was drawn.
    EXPECT_TRUE(Drawn(dst, [&] { return image.StretchBlitTo(dst, &s4, &d3, nullptr); }));
    EXPECT_EQ(Read(dst), std::vector<u16>(16 * 12, bg));
}

// Compares QNSpanMix and the local Mix with fixed values, which lets the other tests use Mix as
// their reference.
TEST_F(SpanImageTest, TheMixKeepsEachChannelInItsLayout) {
    struct sCase {
        u16 s, d;
        u32 t;
        bool layout555;
        u16 expected;
    };
    // Red 31 at weight 16 over 0 is 31 x 16 / 32 = 15: 0x7800 with red at bit 11, 0x3C00 with red
    // at bit 10. White over white stays white in 5-5-5, while 5-6-5 loses its lowest green bit.
    for (const sCase& c : {sCase{0xF800, 0x0000, 16, false, 0x7800},
                           {0xFFFF, 0xFFFF, 31, false, 0xFFDF},
                           {0x7C00, 0x0000, 16, true, 0x3C00},
                           {0x7FFF, 0x7FFF, 31, true, 0x7FFF},
                           {0x001F, 0x0000, 0, false, 0x0000}}) {
        EXPECT_EQ(QNSpanMix(c.s, c.d, c.t, c.layout555), c.expected) << std::hex << c.s;
        EXPECT_EQ(Mix(c.s, c.d, c.t, c.layout555), c.expected) << std::hex << c.s;
    }
}

// The same fixture on a display of layout 5-5-5.
class SpanImage555Test : public SpanImageTest {
protected:
    SpanImage555Test() { m_layout = plat::kLayout555; }
};

TEST_F(SpanImage555Test, TranslucentDrawsSplitAnImageOfLayout5By555) {
    cQNSpanImage image;
    BuildExample(&image);
    // On this display the example's buffer is of layout 5 already; its pixels are taken as
    // they were put.
    sQNPixelFormat format;
    // The example asked for code 7 and the destination below asks for 4, yet both report 5 on this
    // display.
    EXPECT_EQ(image.GetPixelFormat(&format)->code, 5u);
    cQNBuffer* dst = Make(4, 1, 4);
    EXPECT_EQ(dst->GetPixelFormat(&format)->code, 5u);
    const u16 bg = 0x7C00; // red in 5-5-5
    dst->FillAll(bg, nullptr);
    const sQNRect src{1, 0, 3, 1};
    EXPECT_TRUE(
        Drawn(dst, [&] { return QNSpanBlitTranslucent(&image, dst, 0.5f, &src, &src, nullptr); }));
    const std::vector<u16> px = Read(dst);
    // The layout decides the result. A over 0x7C00 at 15 is 0x7800 when split by 5-5-5, but 0xB200
    // when split by 5-6-5; the check two lines below makes sure the two differ.
    EXPECT_EQ(px[1], Mix(A, bg, 15, true));
    EXPECT_EQ(px[2], Mix(B, bg, 15, true));
    EXPECT_NE(px[1], Mix(A, bg, 15, false));
    EXPECT_EQ(px[0], bg);
}

// A refused draw must answer false and leave the destination untouched, whichever draw is called.
TEST_F(SpanImageTest, DrawsRefuseWhatTheyCannotDrawSafely) {
    cQNSpanImage image;
    BuildExample(&image);
    cQNBuffer* dst = Make(8, 8, 7);
    dst->FillAll(0, nullptr);
    struct sCase {
        const char* name;
        sQNRect src;
        sQNRect at;
    };
    // Sources outside the image, as the buffers refuse them.
    for (const sCase& c : {sCase{"past the right", {2, 0, 6, 1}, {0, 0, 4, 1}},
                           {"below", {0, 1, 4, 3}, {0, 0, 4, 2}},
                           {"negative", {-1, 0, 2, 1}, {0, 0, 3, 1}},
                           {"far below", {0, 1000, 4, 1001}, {0, 0, 4, 1}}}) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(Drawn(dst, [&] { return image.BlitTo(dst, &c.src, &c.at, nullptr); }));
        EXPECT_FALSE(Drawn(dst, [&] { return image.BlitToUnclipped(dst, &c.src, &c.at); }));
        EXPECT_FALSE(Drawn(
            dst, [&] { return QNSpanBlitTranslucent(&image, dst, 1.0f, &c.src, &c.at, nullptr); }));
        // For sources one row high this is a factor of 2 both ways, which is known to draw, so the
        // refusal comes from the source rectangle.
        const sQNRect twice{0, 0, 2 * (c.src.right - c.src.left), 2};
        EXPECT_FALSE(Drawn(dst, [&] { return image.StretchBlitTo(dst, &c.src, &twice, nullptr); }));
    }
    EXPECT_EQ(Read(dst), std::vector<u16>(64, 0));

    // A destination whose memory is closed, or that is not 16-bit.
    const sQNRect all{0, 0, 4, 2};
    // Called without Drawn on purpose: the destination is not locked here.
    EXPECT_FALSE(image.BlitTo(dst, &all, &all, nullptr));
    cQNBuffer* bytes = Make(8, 8, 3);
    EXPECT_FALSE(Drawn(bytes, [&] { return image.BlitTo(bytes, &all, &all, nullptr); }));
    // Clipping that leaves nothing.
    const sQNRect outside{20, 20, 24, 22};
    EXPECT_FALSE(Drawn(dst, [&] { return image.BlitTo(dst, &all, &outside, nullptr); }));

    // A block of 8-bit pixels is built and answers its pixels, but never draws.
    cQNSpanImage narrow;
    cQNBuffer* indexed = Make(3, 1, 3);
    ASSERT_TRUE(indexed->Lock(0x40));
    indexed->PutPixel(0, 0, 0);
    // With 0 as the key, only this middle pixel is visible.
    indexed->PutPixel(1, 0, 9);
    indexed->PutPixel(2, 0, 0);
    ASSERT_TRUE(indexed->Unlock(0x40));
    indexed->SetColorKey(0);
    ASSERT_TRUE(narrow.BuildFromBuffer(indexed));
    EXPECT_EQ(narrow.GetSpanData()[8], 3);
    EXPECT_EQ(narrow.GetPixel(1, 0), 9u);
    const sQNRect one{0, 0, 3, 1};
    EXPECT_FALSE(Drawn(dst, [&] { return narrow.BlitTo(dst, &one, &one, nullptr); }));
    EXPECT_FALSE(Drawn(dst, [&] { return narrow.BlitToUnclipped(dst, &one, &one); }));
    // Answers true although the 8-bit pixels stay as they are, so true does not mean that anything
    // was converted.
    EXPECT_TRUE(narrow.ConvertPixels(7, 5)); // not converted
    EXPECT_EQ(narrow.GetPixel(1, 0), 9u);
    EXPECT_EQ(Read(dst), std::vector<u16>(64, 0));

    // Buffers whose size a block cannot hold.
    cQNSpanImage big;
    // The widest row is 32767 pixels. Bit 15 of a row's count is a flag, which leaves 15 bits for
    // the number.
    EXPECT_FALSE(big.BuildFromBuffer(Make(32768, 1, 7)));
    EXPECT_EQ(big.GetSpanData(), nullptr);
    EXPECT_TRUE(big.BuildFromBuffer(Make(32767, 1, 7)));
    // The image holds the block of the build before; a failed build drops it instead of keeping
    // the old picture.
    EXPECT_FALSE(big.BuildFromBuffer(nullptr));
    EXPECT_EQ(big.GetSpanData(), nullptr);
}

// Follows a block through SetSpanData, Suspend, Shutdown and the last Release, then the reference
// count, then the answers of an image without a block.
TEST_F(SpanImageTest, BlocksAreOwnedFreedAndCountedAsDesigned) {
    cQNSpanImage first;
    BuildExample(&first);
    const u32 size = first.GetMemorySize() - 4;
    // The caller owns the new block until SetSpanData with true hands it to an image.
    const auto copyOf = [&](const cQNSpanImage& image) {
        u8* block = QNNewSpanBlock(size);
        std::memcpy(block, image.GetSpanData(), size);
        return block;
    };

    // A new block frees the one held before (the leak check sees it), the same block is kept.
    auto* image = new cQNSpanImage();
    EXPECT_TRUE(image->SetSpanData(copyOf(first), true));
    u8* second = copyOf(first);
    EXPECT_TRUE(image->SetSpanData(second, true));
    // Setting the block already held must not free it, or the pointer checked next would be
    // dangling.
    EXPECT_TRUE(image->SetSpanData(second, true));
    EXPECT_EQ(image->GetSpanData(), second);
    // With false the image makes its own copy, so both images can free their blocks independently.
    EXPECT_TRUE(image->SetSpanData(first.GetSpanData(), false)); // a copy
    EXPECT_NE(image->GetSpanData(), first.GetSpanData());
    EXPECT_EQ(image->GetPixel(1, 0), A);
    sQNRect bounds;
    EXPECT_EQ(image->GetRect(&bounds)->right, 4);

    // Null lets go without freeing.
    u8* borrowed = copyOf(first);
    EXPECT_TRUE(image->SetSpanData(borrowed, true));
    // After this the test owns the block again and has to delete it itself, as it does below.
    EXPECT_TRUE(image->SetSpanData(nullptr, true));
    EXPECT_EQ(image->GetSpanData(), nullptr);
    EXPECT_EQ(image->GetWidth(), 0u);
    EXPECT_EQ(image->GetMemorySize(), 4u);
    EXPECT_EQ(image->GetRectPtr()->right, 4); // the bounds stay
    QNDeleteSpanBlock(borrowed);

    // Shutdown and Suspend free the block.
    EXPECT_TRUE(image->SetSpanData(copyOf(first), true));
    EXPECT_TRUE(image->RefreshValid());
    // RefreshValid turns from true to false here because the block is gone.
    EXPECT_TRUE(image->Suspend());
    EXPECT_FALSE(image->RefreshValid());
    EXPECT_TRUE(image->SetSpanData(copyOf(first), true));
    EXPECT_TRUE(image->Shutdown());
    // A block is set once more so that the final Release has one to free.
    EXPECT_TRUE(image->SetSpanData(copyOf(first), true));

    // Handed out without a reference: one Release after at most one AddRef destroys it.
    EXPECT_EQ(image->Release(), 0u);
    image = new cQNSpanImage();
    EXPECT_EQ(image->AddRef(), 1u);
    EXPECT_EQ(image->Release(), 0u);
    image = new cQNSpanImage();
    void* asBuffer = nullptr;
    // A successful query takes a reference, so the AddRef below answers 2; the refused one takes
    // none.
    EXPECT_TRUE(image->QueryInterface(kIID_IQNBuffer, &asBuffer));
    EXPECT_FALSE(image->QueryInterface(0x1234, &asBuffer));
    EXPECT_EQ(image->AddRef(), 2u);
    EXPECT_EQ(image->Release(), 1u);
    EXPECT_EQ(image->Release(), 0u);

    // The answers of a span image that cannot be drawn into.
    cQNSpanImage empty;
    // Without a block the draw key and the pixels read as 0xFFFFFFFF; ColorKeyOff below turns the
    // draw key into 0.
    EXPECT_EQ(empty.GetDrawKey(), 0xFFFFFFFFu);
    EXPECT_EQ(empty.GetPixel(0, 0), 0xFFFFFFFFu);
    sQNPixelFormat format;
    EXPECT_EQ(empty.GetPixelFormat(&format)->code, 0u);
    EXPECT_FALSE(empty.FillAll(0, nullptr));
    EXPECT_FALSE(empty.Blit(nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(empty.GetBits(), nullptr);
    EXPECT_EQ(empty.GetBitsPerPixel(), 16u);
    EXPECT_TRUE(empty.Lock(0x40));
    EXPECT_FALSE(empty.Resume());
    EXPECT_TRUE(empty.ColorKeyOff());
    EXPECT_EQ(empty.GetDrawKey(), 0u);
    // Only the first value is kept: the high key reads back as 0 and the flags as kBlitKey. The
    // draw key is separate and stays 0.
    const sQNBlitState state{0x1234, 7, 0};
    empty.SetBlitState(&state);
    EXPECT_EQ(empty.GetBlitStatePtr()->keyLow, 0x1234u);
    EXPECT_EQ(empty.GetBlitStatePtr()->keyHigh, 0u);
    EXPECT_EQ(empty.GetBlitStatePtr()->flags, kBlitKey);
    EXPECT_EQ(empty.GetDrawKey(), 0u);
    EXPECT_EQ(empty.RGBToPixel(255, 0, 255), K);
}

TEST_F(SpanImageTest, HostileBlocksAreRecognised) {
    cQNSpanImage image;
    BuildExample(&image);
    // A valid block to start from, so that a case fails for its one change alone.
    const std::vector<u8> good(image.GetSpanData(), image.GetSpanData() + 36);
    ASSERT_TRUE(QNSpanBlockIsValid(good.data(), 36));

    struct sCase {
        const char* name;
        // Where the bytes overwrite the valid block; the size below is the length the check is
        // told, which may be shorter than the data.
        u32 offset;
        std::vector<u8> bytes;
        u32 size;
    };
    // The valid block is a 16-byte header, two row entries of 8 bytes and two pixels. A first of 2
    // or a count of 3 therefore leaves the pixel area, and lead 3 plus count 2 exceeds width 4.
    // The huge first would wrap to 1 if count 2 were added in 32 bits.
    const std::vector<sCase> cases = {
        {"total above the size", 0, {0x25}, 36},
        {"total below the size", 0, {0x23}, 36},
        {"shorter than the header", 0, {}, 12},
        {"row table past the end", 6, {0x10}, 36},
        {"height 0", 6, {0x00}, 36},
        {"width 0", 4, {0x00}, 36},
        {"kind 5", 8, {0x05}, 36},
        {"kind 3 is accepted", 8, {0x03}, 36},
        {"rows past the pixel area", 16, {0x02}, 36},
        {"count past the pixel area", 22, {0x03, 0x80}, 36},
        {"lead + count past the width", 20, {0x03}, 36},
        {"a huge first", 16, {0xFF, 0xFF, 0xFF, 0xFF}, 36},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<u8> bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + c.offset);
        const bool valid = QNSpanBlockIsValid(bytes.data(), c.size);
        // The one accepted case is recognised by its name, so renaming it changes what is
        // expected.
        EXPECT_EQ(valid, std::string(c.name) == "kind 3 is accepted");
    }
    EXPECT_FALSE(QNSpanBlockIsValid(nullptr, 36));
}

// Seeded sprite-like pictures: key margins, key holes inside runs, rows of key only and
// rows of one pixel.
std::vector<u16> SpritePixels(std::mt19937& random, u32 w, u32 h, u16 key) {
    std::vector<u16> pixels(static_cast<size_t>(w) * h, key);
    for (u32 y = 0; y < h; ++y) {
        // Of the six kinds, 0 is a row of key, 1 has a single pixel, 2 is a run with about one
        // pixel in four made key, and 3 to 5 are solid runs.
        const u32 kind = random() % 6;
        if (kind == 0) {
            continue; // all key
        }
        if (kind == 1) {
            // Values below 0xF000 cannot equal K. With a random key they can, and then they simply
            // count as key pixels.
            pixels[y * w + random() % w] = static_cast<u16>(random() % 0xF000);
            continue;
        }
        const u32 a = random() % w;
        // b lies between a and w - 1, so the run has at least one pixel and stays in its row.
        const u32 b = a + random() % (w - a);
        for (u32 x = a; x <= b; ++x) {
            const bool hole = kind == 2 && random() % 4 == 0;
            pixels[y * w + x] = hole ? key : static_cast<u16>(random() % 0xF000);
        }
    }
    return pixels;
}

TEST_F(SpanImageTest, DrawsMatchTheKeyedBlitOfTheSourceAndTheBlockGivesItBack) {
    // The fixed seed makes a failing round repeatable. Adding or moving a random() call changes
    // the pictures and rectangles that follow.
    std::mt19937 random(20240601);
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        const u32 w = 1 + random() % 40;
        const u32 h = 1 + random() % 30;
        // Odd rounds use magenta, even rounds any 16-bit key.
        const u16 key = round % 2 ? K : static_cast<u16>(random());
        cQNBuffer* source = Make(w, h, 7, SpritePixels(random, w, h, key));
        source->SetColorKey(key);
        cQNSpanImage image;
        ASSERT_TRUE(image.BuildFromBuffer(source));
        ASSERT_TRUE(QNSpanBlockIsValid(image.GetSpanData(), image.GetMemorySize() - 4));

        cIQNBuffer* back = nullptr;
        ASSERT_TRUE(image.QNSpanDataToBuffer(&back, nullptr));
        EXPECT_EQ(Read(static_cast<cQNBuffer*>(back)), Read(source));
        // This buffer was not made by Make, so the test gives back its reference.
        back->Release();

        for (int draw = 0; draw < 8; ++draw) {
            const i32 l = static_cast<i32>(random() % w);
            const i32 t = static_cast<i32>(random() % h);
            // At least one pixel and always inside the image, as a source outside it would be
            // refused.
            const sQNRect src{l, t, l + 1 + static_cast<i32>(random() % (w - l)),
                              t + 1 + static_cast<i32>(random() % (h - t))};
            // Positions start at -20 and can pass the far edges of the 48 x 40 target, so clipping
            // happens on all four sides.
            const i32 x = static_cast<i32>(random() % 60) - 20;
            const i32 y = static_cast<i32>(random() % 50) - 20;
            const sQNRect at{x, y, x + src.right - src.left, y + src.bottom - src.top};
            // The clip may reach past the target as well: right goes up to 49 and bottom up to 44.
            const sQNRect clip{static_cast<i32>(random() % 10), static_cast<i32>(random() % 10),
                               20 + static_cast<i32>(random() % 30),
                               15 + static_cast<i32>(random() % 30)};
            const sQNRect* clipOrNull = draw % 2 ? &clip : nullptr;
            std::vector<u16> background(48 * 40);
            // A random background shows a pixel wrongly written or wrongly skipped, which a flat
            // one could hide.
            for (u16& p : background) {
                p = static_cast<u16>(random());
            }
            cQNBuffer* expected = Make(48, 40, 7, background);
            cQNBuffer* actual = Make(48, 40, 7, background);
            const bool blitted = expected->Blit(source, &src, &at, clipOrNull);
            const bool drawn =
                Drawn(actual, [&] { return image.BlitTo(actual, &src, &at, clipOrNull); });
            // Both must also agree when clipping leaves nothing to draw.
            EXPECT_EQ(drawn, blitted);
            ASSERT_EQ(Read(actual), Read(expected));
        }
    }
}

} // namespace
