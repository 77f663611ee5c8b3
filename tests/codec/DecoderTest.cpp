// The decoder below the codec object: every encoding the pack writes against
// ImageMagick's reading of the same file, exact pixels of small files, and hostile files
// that must be refused without reading past them.
#include "codec/GravenDecoder.h"

#include "tests/support/CodecFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using imagewrite::sImage;

// A failed encoding is reported but does not stop the test; the caller then gets whatever bytes
// were written.
std::vector<u8> Encode(const sImage& image, const std::string& encoding) {
    std::vector<u8> bytes;
    EXPECT_TRUE(imagewrite::WriteEncoded(image, encoding, &bytes)) << encoding;
    return bytes;
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
// A name without the prefix counts as Targa.
eGravenFormat FormatOf(const std::string& encoding) {
    return encoding.rfind("bmp", 0) == 0 ? eGravenFormat::kBmp : eGravenFormat::kTga;
}

// Writes the low bytes of the value, lowest first: 5000 is 0x1388, so with size 2 it stores 88 13.
// The vector is overwritten in place and never grown, so the whole field must already lie inside
// it.
void PutLE(std::vector<u8>& bytes, size_t at, u32 value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes[at + i] = static_cast<u8>(value >> (8 * i));
    }
}

// A colour-mapped Targa image, 2 x 2 from the top left: four colours of 24 bits.
std::vector<u8> MappedTga() {
    // The hostile cases patch this header by offset, so its 18 bytes must keep their places.
    std::vector<u8> d = {0, 1, 1, 0, 0, 4, 0, 24, 0, 0, 0, 0, 2, 0, 2, 0, 8, 0x20};
    // Each colour is stored lowest byte first, so 0x102030 becomes 30 20 10, which is blue, green,
    // red.
    for (u32 colour : {0x102030u, 0x405060u, 0x708090u, 0xA0B0C0u}) {
        d.push_back(static_cast<u8>(colour));
        d.push_back(static_cast<u8>(colour >> 8));
        d.push_back(static_cast<u8>(colour >> 16));
    }
    // The indexes run backwards through the map, so a decoder that ignored them and gave the
    // colours in map order would be caught: the first pixel must be the last colour, 0xA0B0C0.
    for (u8 index : {3, 2, 1, 0}) {
        d.push_back(index);
    }
    return d;
}

TEST(GravenDecoder, EveryEncodingReadsAsImageMagickReadsIt) {
    voxtest::TempFolder folder;
    const char* encodings[] = {"bmp8",      "bmp8-topdown",      "bmp24", "bmp24-topdown",
                               "bmp32",     "bmp32-topdown",     "tga24", "tga24-topleft",
                               "tga24-rle", "tga24-rle-topleft", "tga32", "tga32-topleft",
                               "tga32-rle", "tga32-rle-topleft"};
    // Odd sizes pad the bitmap rows; a flat stretch makes the packed files hold runs.
    for (auto [w, h] : {std::pair{13u, 7u}, std::pair{1u, 1u}, std::pair{5u, 16u}}) {
        sImage picture = voxtest::TestPicture(w, h, true);
        // Integer division gives six equal pixels at width 13, two at width 5 and none at width 1.
        for (u32 x = 0; x < w / 2; ++x) {
            picture.At(x, 0) = 0x80FF8000u;
        }
        for (const char* encoding : encodings) {
            const std::string name =
                std::string(encoding) + " " + std::to_string(w) + "x" + std::to_string(h);
            // The picture is encoded twice, in memory for the decoder and on disk for ImageMagick.
            // Encodings with the same extension reuse one path, so the reference must be read
            // before the next round overwrites it.
            const std::vector<u8> bytes = Encode(picture, encoding);
            const bool bitmap = FormatOf(encoding) == eGravenFormat::kBmp;
            const std::string path = folder.Path() + "/picture" + (bitmap ? ".bmp" : ".tga");
            ASSERT_TRUE(voxtest::WriteImageFile(path, picture, encoding));
            sGravenInfo info;
            std::vector<u32> pixels;
            ASSERT_EQ(GravenDecodeToPixels(bytes.data(), bytes.size(), FormatOf(encoding), &info,
                                           &pixels),
                      eGravenResult::kOk)
                << name;
            EXPECT_EQ(info.width, w) << name;
            EXPECT_EQ(info.height, h) << name;
            const std::vector<u32> reference = voxtest::MagickPixels(path);
            // An assertion, because the loop below indexes the reference by the decoder's pixel
            // count.
            ASSERT_EQ(reference.size(), pixels.size()) << name;
            for (size_t i = 0; i < pixels.size(); ++i) {
                // Bitmaps are opaque; ImageMagick's alpha is compared for Targa images.
                const u32 expected = bitmap ? (reference[i] | 0xFF000000u) : reference[i];
                ASSERT_EQ(pixels[i], expected) << name << " pixel " << i;
            }
        }
    }
    // A colour-mapped Targa image, made by hand.
    const std::vector<u8> mapped = MappedTga();
    const std::string path = folder.Path() + "/mapped.tga";
    {
        // The file must be closed before ImageMagick opens it, or buffered bytes could still be
        // missing from it.
        FILE* out = std::fopen(path.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        std::fwrite(mapped.data(), 1, mapped.size(), out);
        std::fclose(out);
    }
    std::vector<u32> pixels;
    ASSERT_EQ(
        GravenDecodeToPixels(mapped.data(), mapped.size(), eGravenFormat::kTga, nullptr, &pixels),
        eGravenResult::kOk);
    EXPECT_EQ(pixels, voxtest::MagickPixels(path));
    // The map has no alpha, so its colours come out opaque. These values are worked out by hand
    // and hold the result even if both readers should agree on something else.
    EXPECT_EQ(pixels, (std::vector<u32>{0xFFA0B0C0u, 0xFF708090u, 0xFF405060u, 0xFF102030u}));
}

TEST(GravenDecoder, SmallFilesGiveTheirPixelsRowByRowFromTheTop) {
    sImage picture(2, 2);
    // Four different alphas, among them 0x00, make lost or swapped alpha visible. Four colours
    // also fit the palette of the 8-bit bitmap without loss.
    picture.pixels = {0x10203040u, 0xFF112233u, 0x80445566u, 0x00778899u};
    for (const char* encoding :
         {"bmp24", "bmp32-topdown", "bmp8", "tga24-rle", "tga32", "tga32-rle-topleft"}) {
        const std::vector<u8> bytes = Encode(picture, encoding);
        std::vector<u32> pixels;
        ASSERT_EQ(
            GravenDecodeToPixels(bytes.data(), bytes.size(), FormatOf(encoding), nullptr, &pixels),
            eGravenResult::kOk)
            << encoding;
        // Having 32 bits is not enough: bmp32-topdown also stores them but is read as opaque, so
        // 0x00778899 is expected as 0xFF778899 there and unchanged from the tga32 files.
        const bool keepsAlpha = std::string(encoding).rfind("tga32", 0) == 0;
        for (size_t i = 0; i < 4; ++i) {
            const u32 expected = keepsAlpha ? picture.pixels[i] : (picture.pixels[i] | 0xFF000000u);
            EXPECT_EQ(pixels[i], expected) << encoding << " pixel " << i;
        }
    }
}

// One file to refuse and the result it must give. The bytes are made only when the case is run,
// and most of the functions refer to the test's local files, so a case must not outlive the test
// body.
struct sHostile {
    const char* what;
    eGravenFormat format;
    std::function<std::vector<u8>()> bytes;
    eGravenResult result;
};

// Takes its own copy, so the base file stays intact for the other cases, and calls can be nested
// to change two fields of one file.
std::vector<u8> Patched(std::vector<u8> bytes, size_t at, u32 value, int size) {
    PutLE(bytes, at, value, size);
    return bytes;
}

TEST(GravenDecoder, HostileFilesAreRefusedWithoutAnImage) {
    const sImage picture = voxtest::TestPicture(4, 4, false);
    // These four are well-formed files. Most cases change a single field of one of them, so that
    // the refusal can be put down to that field.
    const std::vector<u8> bmp24 = Encode(picture, "bmp24");
    const std::vector<u8> bmp8 = Encode(picture, "bmp8"); // 16 colours
    const std::vector<u8> tga = Encode(picture, "tga32-rle");
    const std::vector<u8> raw = Encode(picture, "tga24");
    using R = eGravenResult;
    const auto B = eGravenFormat::kBmp;
    const auto T = eGravenFormat::kTga;
    // Offsets count from the start of the file. In bitmaps 10 is the pixel offset, 14 the header
    // size, 18 and 22 the sides, 26 the planes, 28 the bits, 30 the compression and 46 the colour
    // count. In Targa files 12 and 14 are the sides and 16 the bits. A damaged file must give
    // kMalformed, a variant the decoder does not read kUnsupported, and an excessive size
    // kTooLarge.
    const std::vector<sHostile> cases = {
        {"empty", B, [] { return std::vector<u8>{}; }, R::kMalformed},
        {"empty Targa", T, [] { return std::vector<u8>{}; }, R::kMalformed},
        {"no BM", B, [&] { return Patched(bmp24, 0, 'X', 1); }, R::kMalformed},
        {"width 0", B, [&] { return Patched(bmp24, 18, 0, 4); }, R::kMalformed},
        {"height 0", B, [&] { return Patched(bmp24, 22, 0, 4); }, R::kMalformed},
        {"negative width", B, [&] { return Patched(bmp24, 18, static_cast<u32>(-4), 4); },
         R::kMalformed},
        {"width 0x7FFFFFFF", B, [&] { return Patched(bmp24, 18, 0x7FFFFFFF, 4); }, R::kTooLarge},
        {"height INT_MIN", B, [&] { return Patched(bmp24, 22, 0x80000000u, 4); }, R::kMalformed},
        {"a side above the limit", B, [&] { return Patched(bmp24, 18, kGravenMaxSide + 1, 4); },
         R::kTooLarge},
        {"pixels above the limit", B,
         [&] { return Patched(Patched(bmp24, 18, 5000, 4), 22, 5000, 4); }, R::kTooLarge},
        {"two planes", B, [&] { return Patched(bmp24, 26, 2, 2); }, R::kMalformed},
        {"2 bits", B, [&] { return Patched(bmp24, 28, 2, 2); }, R::kUnsupported},
        {"64 bits", B, [&] { return Patched(bmp24, 28, 64, 2); }, R::kUnsupported},
        {"RLE8", B, [&] { return Patched(bmp8, 30, 1, 4); }, R::kUnsupported},
        {"RLE4", B, [&] { return Patched(Patched(bmp8, 28, 4, 2), 30, 2, 4); }, R::kUnsupported},
        {"bit fields at 24 bits", B, [&] { return Patched(bmp24, 30, 3, 4); }, R::kUnsupported},
        {"an embedded picture", B, [&] { return Patched(bmp24, 30, 4, 4); }, R::kUnsupported},
        {"an OS/2 header", B, [&] { return Patched(bmp24, 14, 12, 4); }, R::kUnsupported},
        {"a header of no known size", B, [&] { return Patched(bmp24, 14, 20, 4); }, R::kMalformed},
        {"a header longer than the file", B, [&] { return Patched(bmp24, 14, 124, 4); },
         R::kMalformed},
        {"a palette longer than the file", B,
         [&] {
             // Claims 256 colours, which take 1024 bytes, in a file cut right after its 16 real
             // ones, at 54 + 64 = 118 bytes.
             std::vector<u8> d = Patched(bmp8, 46, 256, 4);
             d.resize(54 + 16 * 4);
             return d;
         },
         R::kMalformed},
        {"more than 256 colours", B, [&] { return Patched(bmp8, 46, 257, 4); }, R::kMalformed},
        {"a pixel offset past the end", B,
         [&] { return Patched(bmp24, 10, static_cast<u32>(bmp24.size() + 100), 4); },
         R::kMalformed},
        {"a pixel offset inside the header", B, [&] { return Patched(bmp24, 10, 20, 4); },
         R::kMalformed},
        {"an index past the palette", B,
         [&] {
             std::vector<u8> d = bmp8;
             // The pixels start at 54 + 64 = 118 and a row takes 4 bytes, so this is the second
             // pixel of the second stored row. Index 200 has no entry in a palette of 16.
             d[54 + 16 * 4 + 5] = 200;
             return d;
         },
         R::kMalformed},
        {"Targa width 0", T, [&] { return Patched(tga, 12, 0, 2); }, R::kMalformed},
        {"Targa height 0", T, [&] { return Patched(tga, 14, 0, 2); }, R::kMalformed},
        {"Targa above the limit", T,
         [&] { return Patched(Patched(tga, 12, 0xFFFF, 2), 14, 0xFFFF, 2); }, R::kTooLarge},
        {"Targa of 12 bits", T, [&] { return Patched(tga, 16, 12, 1); }, R::kUnsupported},
        {"Targa without data", T, [&] { return Patched(tga, 2, 0, 1); }, R::kUnsupported},
        {"Targa of type 4", T, [&] { return Patched(tga, 2, 4, 1); }, R::kUnsupported},
        {"colour map type 2", T, [&] { return Patched(tga, 1, 2, 1); }, R::kMalformed},
        {"a true-colour image with a map", T, [&] { return Patched(raw, 1, 1, 1); }, R::kMalformed},
        {"a mapped image without its map", T, [&] { return Patched(MappedTga(), 1, 0, 1); },
         R::kMalformed},
        {"a colour map longer than the file", T, [&] { return Patched(MappedTga(), 5, 1000, 2); },
         R::kMalformed},
        {"an id past the end", T, [&] { return Patched(raw, 0, 255, 1); }, R::kMalformed},
        {"a packet running past the image", T,
         [] {
             // 2 x 2, 32 bits, packed: a run of five.
             return std::vector<u8>{0, 0, 10, 0, 0,  0, 0,    0, 0, 0, 0, 0,
                                    2, 0, 2,  0, 32, 8, 0x84, 1, 2, 3, 4};
         },
         R::kMalformed},
        {"raw pixels past the end", T,
         [&] {
             // Sixteen pixels of 24 bits need 48 bytes; one less must already be refused.
             std::vector<u8> d = raw;
             d.pop_back();
             return d;
         },
         R::kMalformed},
    };
    for (const sHostile& c : cases) {
        const std::vector<u8> bytes = c.bytes();
        // Both outputs start with old contents, so the checks below prove that a refusal clears
        // them and does not just leave them alone.
        std::vector<u32> pixels = {1, 2, 3};
        sGravenInfo info{7, 7};
        const eGravenResult result =
            GravenDecodeToPixels(bytes.data(), bytes.size(), c.format, &info, &pixels);
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_TRUE(pixels.empty()) << c.what;
        EXPECT_EQ(info.width, 0u) << c.what;
        // Refusals above the limits come from the header alone, before any decoding.
        if (c.result == R::kTooLarge) {
            EXPECT_EQ(GravenInspect(bytes.data(), bytes.size(), c.format, nullptr), R::kTooLarge)
                << c.what;
        }
    }
}

// Each file must need its very last byte, so an encoding that ends in bytes the decoder can do
// without does not belong in this list. At 24 bits a row of 5 pixels takes 15 bytes and is padded
// to 16, so even a missing final padding byte counts as a cut.
TEST(GravenDecoder, EveryCutOfAFileIsRefused) {
    const sImage picture = voxtest::TestPicture(5, 3, true);
    std::vector<std::pair<std::string, std::vector<u8>>> files;
    for (const char* encoding : {"bmp8", "bmp24", "bmp32-topdown", "tga24", "tga32-rle"}) {
        files.push_back({encoding, Encode(picture, encoding)});
    }
    files.push_back({"mapped", MappedTga()});
    for (const auto& [name, bytes] : files) {
        // The name "mapped" lacks the bitmap prefix and so is read as Targa, which it is.
        const eGravenFormat format =
            name.rfind("bmp", 0) == 0 ? eGravenFormat::kBmp : eGravenFormat::kTga;
        for (size_t length = 0; length < bytes.size(); ++length) {
            // A copy of exactly that length, so that the sanitizers see any read past it.
            const std::vector<u8> cut(bytes.begin(), bytes.begin() + length);
            std::vector<u32> pixels;
            EXPECT_NE(GravenDecodeToPixels(cut.data(), cut.size(), format, nullptr, &pixels),
                      eGravenResult::kOk)
                << name << " cut at " << length;
        }
        // The whole file must still decode; otherwise a decoder that refused everything would pass
        // the loop above.
        std::vector<u32> pixels;
        EXPECT_EQ(GravenDecodeToPixels(bytes.data(), bytes.size(), format, nullptr, &pixels),
                  eGravenResult::kOk)
            << name;
    }
}

TEST(GravenDecoder, ATargetThatCannotBeMadeFailsTheDecode) {
    const std::vector<u8> bytes = Encode(voxtest::TestPicture(3, 3, true), "tga32");
    // The callback stands for making the target image from the width and height. Its false is
    // reported as kNoImage, distinct from any fault in the file.
    EXPECT_EQ(GravenDecode(bytes.data(), bytes.size(), eGravenFormat::kTga,
                           [](u32, u32, u8**, i64*) { return false; }),
              eGravenResult::kNoImage);
    // Targa bytes offered as a bitmap. This callback claims success without setting its row
    // pointer or pitch, so the file must be refused before pixels are written through them.
    EXPECT_EQ(GravenDecode(bytes.data(), bytes.size(), eGravenFormat::kBmp,
                           [](u32, u32, u8**, i64*) { return true; }),
              eGravenResult::kMalformed);
}

} // namespace
