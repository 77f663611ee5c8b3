// The image loader and the bitmap reader: BMP files written by ImageMagick and by
// fixtures/make_bmp.py against their oracles in both 16-bit layouts, hostile headers,
// records of the same bytes, and loader image records.
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBMPReader.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/resources/QNLZCompressor.h"

#include "platform/PlatPaths.h"
#include "tests/support/ImageFixture.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

using voxtest::cMemoryRecord;
using voxtest::Pixels;

// Taken from this source file's own path, so the source tree has to be in place when the tests
// run.
const std::filesystem::path kFixtures = std::filesystem::path(__FILE__).parent_path() / "fixtures";

std::vector<u8> ReadBytes(const std::filesystem::path& path) {
    // Binary mode keeps bytes that look like line ends unchanged. A file that cannot be opened
    // gives an empty vector, not an error, so callers that need the data must check for it.
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

cQNString WinPath(const std::filesystem::path& path) {
    // The loader takes paths in Windows form, while the tests build theirs with std::filesystem.
    return cQNString(plat::MapToWindowsPath(path.string(), false));
}

// Every fixture that has an oracle, by name.
std::vector<std::string> Readable(const char* prefix) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "bmp")) {
        const std::string name = entry.path().stem().string();
        // rfind with position 0 can match only at the start of the name, so this tests for the
        // prefix. Taking only .rgb files lists a fixture once, although its .bmp and .idx lie
        // beside it.
        if (entry.path().extension() == ".rgb" && name.rfind(prefix, 0) == 0) {
            names.push_back(name);
        }
    }
    // A directory is walked in no fixed order; sorting makes the traces come out alike on each
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Holds one loader per test. Buffers from Load and readers from FromRecord carry a reference that
// the test has to release.
class ImageLoaderTest : public voxtest::ImageLayoutFixture {
protected:
    void SetUp() override {
        ImageLayoutFixture::SetUp();
        loader = new cQNImageLoader();
        // This reference is the one TearDown releases.
        loader->AddRef();
    }
    void TearDown() override {
        // The loader goes before the base class takes down what it set up, in the reverse order of
        // SetUp.
        loader->Release();
        ImageLayoutFixture::TearDown();
    }

    // The oracle's bytes packed into the display's layout.
    std::vector<u32> Expected(const std::string& name) {
        const std::vector<u8> rgb = ReadBytes(kFixtures / "bmp" / (name + ".rgb"));
        std::vector<u32> out;
        // Three bytes make one pixel; the bound i + 2 < size keeps an incomplete triple at the end
        // from being read. The result is widened to u32 because Pixels answers in that type.
        for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
            u16 p = 0;
            EXPECT_TRUE(QNRGBToPixel16(DisplayCode(), rgb[i], rgb[i + 1], rgb[i + 2], &p));
            out.push_back(p);
        }
        return out;
    }

    // Code 4 with 16 bits asks for the display's own 16-bit format, whichever of the two layouts
    // is active. Null means the loader refused the file.
    cQNBuffer* Load(const std::string& file, u32 code = 4, u32 bits = 16) {
        cQNString path = WinPath(kFixtures / "bmp" / file);
        cIQNBuffer* out = nullptr;
        if (!loader->LoadFromFile(&path, &out, false, code, bits, false)) {
            return nullptr;
        }
        return static_cast<cQNBuffer*>(out);
    }

    // A reader's ReadRecord of the file's bytes.
    cQNBMPReader* FromRecord(const std::string& file, sQNPixelFormat format = sQNPixelFormat(4)) {
        auto* reader = new cQNBMPReader(0, format);
        // The reference passes to the caller on success and is released here on failure. The
        // record is a local object, so the reader must be done with it when ReadRecord returns.
        reader->AddRef();
        cMemoryRecord record(ReadBytes(kFixtures / "bmp" / file));
        if (!reader->ReadRecord(&record, false)) {
            reader->Release();
            return nullptr;
        }
        return reader;
    }

    cQNImageLoader* loader = nullptr;
};

TEST_P(ImageLoaderTest, FilesOfImageMagickMatchTheirOracleAndRecordsReadAlike) {
    const std::vector<std::string> names = Readable("im");
    // A fixed count, since a missing or empty fixture folder would otherwise let the loop pass
    // without testing a file.
    ASSERT_EQ(names.size(), 45u);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        cQNBuffer* buffer = Load(name + ".bmp");
        ASSERT_NE(buffer, nullptr);
        sQNPixelFormat format;
        // Code 4 was requested, but the buffer reports the concrete code of the active layout.
        EXPECT_EQ(buffer->GetPixelFormat(&format)->code, DisplayCode());
        const std::vector<u32> expected = Expected(name);
        EXPECT_EQ(Pixels(buffer), expected);

        cQNBMPReader* reader = FromRecord(name + ".bmp");
        ASSERT_NE(reader, nullptr);
        // The buffer is the reader's, so its pixels are taken before the reader is released.
        EXPECT_EQ(Pixels(reader->GetBuffer()), expected);
        reader->Release();
        buffer->Release();
    }
}

TEST_P(ImageLoaderTest, HeadersOfOtherShapesTablesAndOffsets) {
    for (const std::string& name : Readable("py")) {
        SCOPED_TRACE(name);
        cQNBuffer* buffer = Load(name + ".bmp");
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(Pixels(buffer), Expected(name));
        buffer->Release();

        const std::filesystem::path idx = kFixtures / "bmp" / (name + ".idx");
        // Only some fixtures come with an index list; for these the file is loaded a second time,
        // without a conversion to colours.
        if (std::filesystem::exists(idx)) {
            // Into an 8-bit buffer the indexes stay.
            cQNBuffer* indexes = Load(name + ".bmp", 3, 8);
            ASSERT_NE(indexes, nullptr);
            const std::vector<u8> want = ReadBytes(idx);
            // Widens each byte to u32, the type in which Pixels gives the indexes.
            EXPECT_EQ(Pixels(indexes), std::vector<u32>(want.begin(), want.end()));
            indexes->Release();
        }
        // A record is read forward: a table that runs past the pixels' offset is refused.
        // 24-bit pixels follow the header in a record, whatever the offset says.
        cQNBMPReader* reader = FromRecord(name + ".bmp");
        // The file itself has loaded above, since a file can be read at any position. Only the
        // record is refused, and with a null reader there is nothing more to compare or release.
        if (name.find("short_table") != std::string::npos) {
            EXPECT_EQ(reader, nullptr);
            continue;
        }
        ASSERT_NE(reader, nullptr);
        // This file has a gap between header and pixels. Read as a record, the gap's bytes are
        // taken for pixels, so the result must differ from the oracle.
        if (name == "py_gap_24bit_3x2") {
            EXPECT_NE(Pixels(reader->GetBuffer()), Expected(name));
        } else {
            EXPECT_EQ(Pixels(reader->GetBuffer()), Expected(name));
        }
        reader->Release();
    }
}

TEST_P(ImageLoaderTest, HostileFilesAndPathsAreRefusedLeavingNothing) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(kFixtures / "bmp")) {
        if (entry.path().filename().string().rfind("bad_", 0) == 0) {
            names.push_back(entry.path().filename().string());
        }
    }
    ASSERT_EQ(names.size(), 16u);
    // Added after the count, because it stands for a file that does not exist.
    names.push_back("missing.bmp");
    // An address that is only compared, never followed. It shows that a refusal leaves the
    // caller's pointer alone instead of setting it to null.
    cIQNBuffer* const sentinel = reinterpret_cast<cIQNBuffer*>(0x5E5E);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        cQNString path = WinPath(kFixtures / "bmp" / name);
        cIQNBuffer* out = sentinel;
        EXPECT_FALSE(loader->LoadFromFile(&path, &out, false, 4, 16, false));
        EXPECT_EQ(out, sentinel);
        // A 24-bit record does not go by the offset.
        if (name != "missing.bmp" && name != "bad_offset_past_end.bmp") {
            EXPECT_EQ(FromRecord(name), nullptr);
        }
    }
    cQNString empty("");
    cIQNBuffer* out = sentinel;
    EXPECT_FALSE(loader->LoadFromFile(&empty, &out, false, 4, 16, false));
    EXPECT_EQ(out, sentinel);

    // Pairs of depths that have no conversion.
    struct sCase {
        const char* file;
        u32 code, bits;
    };
    // Depths by file and target: 24 to 8, 8 to 4, 24 to 32 and 4 to 8 bits. The files themselves
    // are good, so only the pair of depths can cause the refusal.
    for (const sCase& c : {sCase{"im24_3x2.bmp", 3, 8},
                           {"im8_3x2.bmp", 2, 4},
                           {"im24_3x2.bmp", 10, 32},
                           {"im4_3x2.bmp", 3, 8}}) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(Load(c.file, c.code, c.bits), nullptr);
    }
}

TEST_P(ImageLoaderTest, PathsMatchWithoutCaseAndTheBufferOutlivesItsReader) {
    voxtest::TempFolder folder;
    folder.MakeFolder("Art");
    std::filesystem::copy_file(kFixtures / "bmp" / "im24_5x3.bmp", folder.Path() + "/Art/Pic.BMP");
    // The folder on disk is "Art" and the file "Pic.BMP", while the path asks for "art" and
    // "pic.bmp". On a file system that tells case apart, a plain open would miss it.
    cQNString path(plat::MapToWindowsPath(folder.Path(), false) + "\\art\\pic.bmp");
    cIQNBuffer* image = nullptr;
    ASSERT_TRUE(loader->LoadFromFile(&path, &image, false, 4, 16, false));
    // Only the caller's reference keeps it: one Release destroys it (the leak check sees
    // a second reference).
    auto* buffer = static_cast<cQNBuffer*>(image);
    EXPECT_EQ(Pixels(buffer), Expected("im24_5x3"));
    EXPECT_EQ(buffer->GetBackingMode(), 0); // system memory has nothing to lose
    EXPECT_EQ(image->Release(), 0u);
}

TEST_P(ImageLoaderTest, LoaderRecordsByteForByteRawAndCompressed) {
    cQNBuffer* buffer = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&buffer));
    ASSERT_TRUE(buffer->Init(2, 1, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
    // Pixels of format 7 however the display is laid out: the record says so.
    ASSERT_TRUE(buffer->Lock(0x40));
    buffer->PutPixel(0, 0, 0xF800);
    buffer->PutPixel(1, 0, 0x001F);
    ASSERT_TRUE(buffer->Unlock(0x40));
    sQNPixelFormat format;
    // Init was given code 4, but the record stores the code the buffer really has, so the expected
    // bytes depend on the layout.
    const u32 code = buffer->GetPixelFormat(&format)->code;

    cMemoryRecord raw;
    ASSERT_TRUE(loader->WriteImage(buffer, &raw, false));
    // Twenty header bytes, five little-endian values, followed by 2 * 1 * 2 = 4 bytes of pixels.
    std::vector<u8> expected = {
        1, 0, 0, 0,    4,    0,    0,   0, 2, 0, 0, 0, 1, 0, 0, 0, static_cast<u8>(code),
        0, 0, 0, 0x00, 0xF8, 0x1F, 0x00};
    EXPECT_EQ(raw.bytes, expected);
    cMemoryRecord packed;
    ASSERT_TRUE(loader->WriteImage(buffer, &packed, true));
    // The data length is 0x0F = 15: a four-byte prefix and an 11-byte stream. The prefix holds 15
    // as well, so it counts itself.
    expected = {2,
                0,
                0,
                0,
                0x0F,
                0,
                0,
                0,
                2,
                0,
                0,
                0,
                1,
                0,
                0,
                0,
                static_cast<u8>(code),
                0,
                0,
                0,
                0x0F,
                0x00,
                0x00,
                0x00,
                0x10,
                0xFB,
                0x00,
                0x00,
                0x04,
                0xE0,
                0x00,
                0xF8,
                0x1F,
                0x00,
                0xFC};
    EXPECT_EQ(packed.bytes, expected);

    // Writer and reader share one display here, so the pixels come back unchanged from both forms.
    for (cMemoryRecord* record : {&raw, &packed}) {
        cQNBuffer* back = nullptr;
        ASSERT_TRUE(loader->ReadImage(&back, record, false));
        EXPECT_EQ(Pixels(back), (std::vector<u32>{0xF800, 0x001F}));
        back->Release();
    }

    // The same record of format 7 read on either display: converted to its layout.
    cMemoryRecord seven(
        {1, 0, 0, 0, 4, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0x00, 0xF8, 0x1F, 0xF8});
    cQNBuffer* back = nullptr;
    ASSERT_TRUE(loader->ReadImage(&back, &seven, false));
    u16 red = 0xF800;
    u16 key = 0xF81F;
    // Converts in place. Where the display's code is 7 as well, the values should come back as
    // they were stored; on the other layout they change.
    QNConvertPixel16(&red, 7, DisplayCode());
    QNConvertPixel16(&key, 7, DisplayCode());
    EXPECT_EQ(Pixels(back), (std::vector<u32>{red, key}));
    back->Release();
    buffer->Release();

    // 2^24 bytes of pixels cannot be held by a stream's header: nothing is written.
    cQNBuffer* large = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&large));
    // 4096 * 2048 * 2 = 16,777,216, one more than 24 bits can count. Half the height would still
    // fit.
    ASSERT_TRUE(large->Init(4096, 2048, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
    cMemoryRecord refused;
    EXPECT_FALSE(loader->WriteImage(large, &refused, true));
    EXPECT_TRUE(refused.bytes.empty());
    large->Release();
}

TEST_P(ImageLoaderTest, RowsAreGatheredAndSpreadByThePitch) {
    // Width 3 has a pitch wider than its row; width 16 fills it exactly.
    for (u32 width : {3u, 16u}) {
        SCOPED_TRACE(width);
        cQNBuffer* buffer = nullptr;
        ASSERT_TRUE(Display().CreateBuffer(&buffer));
        ASSERT_TRUE(buffer->Init(width, 3, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
        ASSERT_TRUE(buffer->Lock(0x40));
        for (u32 y = 0; y < 3; ++y) {
            for (u32 x = 0; x < width; ++x) {
                // No two pixels share a value: within a row x * 7 reaches at most 105, well below
                // the 1000 between rows. A row read at the wrong offset therefore shows.
                buffer->PutPixel(x, y, y * 1000 + x * 7);
            }
        }
        ASSERT_TRUE(buffer->Unlock(0x40));
        EXPECT_EQ(buffer->GetPitch() != width * 2, width == 3);
        for (bool compress : {false, true}) {
            cMemoryRecord record;
            ASSERT_TRUE(loader->WriteImage(buffer, &record, compress));
            if (!compress) {
                // The record holds no padding: 20 + 3 * 3 * 2 = 38 bytes for width 3, although the
                // buffer's pitch is wider than 6.
                EXPECT_EQ(record.bytes.size(), 20u + width * 3 * 2);
            }
            cQNBuffer* back = nullptr;
            ASSERT_TRUE(loader->ReadImage(&back, &record, false));
            EXPECT_EQ(Pixels(back), Pixels(buffer));
            back->Release();
        }
        buffer->Release();
    }
}

// A loader record header: kind, data length, width, height, format code.
std::vector<u8> Header(u32 kind, u32 length, u32 width, u32 height, u32 code) {
    std::vector<u8> bytes;
    for (u32 v : {kind, length, width, height, code}) {
        for (int i = 0; i < 4; ++i) {
            // Low byte first, so the five values always make 20 bytes.
            bytes.push_back(static_cast<u8>(v >> (8 * i)));
        }
    }
    return bytes;
}

TEST_P(ImageLoaderTest, LoaderRecordsOfOtherKindsAndSizesThatDoNotAgree) {
    // Kind 0x62B9DA24: u32 values whose low half is the pixel.
    std::vector<u8> values = {0x24, 0xDA, 0xB9, 0x62, 3, 0, 0, 0, 2, 0, 0, 0};
    for (u32 i = 0; i < 6; ++i) {
        // The upper half is filled with 0xABCD so that a reader which fails to drop it cannot give
        // the expected pixels.
        const u32 v = 0xABCD0000 | (i * 0x1111);
        for (int b = 0; b < 4; ++b) {
            values.push_back(static_cast<u8>(v >> (8 * b)));
        }
    }
    cMemoryRecord wide(values);
    cQNBuffer* back = nullptr;
    ASSERT_TRUE(loader->ReadImage(&back, &wide, false));
    EXPECT_EQ(back->GetWidth(), 3u);
    EXPECT_EQ(Pixels(back), (std::vector<u32>{0, 0x1111, 0x2222, 0x3333, 0x4444, 0x5555}));
    back->Release();

    cQNBuffer* const sentinel = reinterpret_cast<cQNBuffer*>(0x5E5E);
    struct sCase {
        const char* name;
        std::vector<u8> bytes;
        size_t readUpTo; // no byte past this is read
    };
    std::vector<u8> stream(64);
    const u8 pixels[4] = {0x00, 0xF8, 0x1F, 0x00};
    const u32 fast = 1;
    const u32 streamLength = QNCompress(pixels, 4, stream.data(), &fast);
    // The prefix counts itself and the stream. One byte is enough to hold it, as the stream lies
    // in a 64-byte array and the sum is at most 68.
    std::vector<u8> block = {static_cast<u8>(streamLength + 4), 0, 0, 0};
    block.insert(block.end(), stream.begin(), stream.begin() + streamLength);
    const auto with = [](std::vector<u8> a, const std::vector<u8>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    std::vector<u8> badPrefix = block;
    // Claims 255 bytes, more than the block has, while the length in the record header stays
    // right.
    badPrefix[0] = 0xFF;
    // Each record departs from a good one in a single respect. A limit of 20 means the header
    // alone must settle the refusal, before pixel data is read; 99 is longer than the records that
    // use it and so sets no limit. In the case that wraps, 65536 * 32768 * 2 is 2^32, which is 0
    // in 32 bits and would agree with the stated length of 0.
    const std::vector<sCase> cases = {
        {"kind 3", with(Header(3, 4, 2, 1, 7), {1, 2, 3, 4}), 4},
        {"raw length not w x h x bpp", with(Header(1, 6, 2, 1, 7), {1, 2, 3, 4, 5, 6}), 20},
        {"raw data short", with(Header(1, 4, 2, 1, 7), {1, 2, 3}), 24},
        {"compressed to another size",
         with(Header(2, static_cast<u32>(block.size()), 3, 1, 7), block), 99},
        {"a prefix past the data",
         with(Header(2, static_cast<u32>(block.size()), 2, 1, 7), badPrefix), 99},
        {"a length past the record", with(Header(2, 4096, 2, 1, 7), block), 20},
        {"w x h x bpp wraps", with(Header(1, 0, 65536, 32768, 7), {}), 20},
        {"format of no depth", with(Header(1, 4, 2, 1, 0), {1, 2, 3, 4}), 20},
        {"cut in the header", {1, 0, 0, 0, 4, 0}, 99},
        {"values past the record",
         {0x24, 0xDA, 0xB9, 0x62, 0xFF, 0xFF, 0, 0, 0xFF, 0xFF, 0, 0},
         12},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(c.name);
        cMemoryRecord record(c.bytes);
        cQNBuffer* out = sentinel;
        EXPECT_FALSE(loader->ReadImage(&out, &record, false));
        EXPECT_EQ(out, sentinel);
        // The record's position tells how far the loader read before giving up. A large length
        // must be refused by comparison, not by trying to read that much.
        EXPECT_LE(record.position, c.readUpTo);
    }
    // The unchanged block with its true size of 2 x 1 is accepted, so the refusals above come from
    // the altered values and not from the block.
    cMemoryRecord ok(with(Header(2, static_cast<u32>(block.size()), 2, 1, 7), block));
    EXPECT_TRUE(loader->ReadImage(&back, &ok, false));
    back->Release();
    EXPECT_FALSE(loader->ReadImage(nullptr, &ok, false));
    EXPECT_FALSE(loader->ReadImage(&back, nullptr, false));
}

TEST_P(ImageLoaderTest, TheFactoryMakesImagesOnlyAndWritesNone) {
    cIQNPersistResourceFactory* factory = nullptr;
    ASSERT_TRUE(QNCOM()->CreateInstance(kCLSID_QNImageLoader, kIID_IQNPersistResourceFactory,
                                        reinterpret_cast<void**>(&factory)));
    cIQNImageLoader* asLoader = nullptr;
    // The second interface carries its own reference, released further down; the factory pointer
    // keeps the object alive until the end of the test.
    ASSERT_TRUE(factory->QueryInterface(kIID_IQNImageLoader, reinterpret_cast<void**>(&asLoader)));
    // System memory and the display's 16-bit format until the first settings.
    auto* own = static_cast<cQNImageLoader*>(asLoader);
    EXPECT_EQ(own->GetMemoryType(), 0u);
    EXPECT_EQ(own->GetLoaderPixelFormat().code, 4u);
    EXPECT_EQ(own->GetLoaderPixelFormat().bits, 16u);
    asLoader->SetMemoryType(0);
    asLoader->SetPixelFormat(4, 16);
    cQNBuffer* none = nullptr;
    EXPECT_FALSE(asLoader->LoadBitmapResource(1, &none, false, 4, 16, false));
    EXPECT_FALSE(asLoader->Reserved(1, 2));
    asLoader->Release();

    void* out = nullptr;
    // Only the image type is accepted. Both other types must be refused before the real one is
    // created.
    EXPECT_FALSE(factory->CreateResource(0x2026960B, kIID_IQNPersistResource, &out));
    EXPECT_FALSE(factory->CreateResource(0x5E2, kIID_IQNPersistResource, &out));
    ASSERT_TRUE(factory->CreateResource(kQNResTypeImage, kIID_IQNPersistResource, &out));
    auto* resource = static_cast<cIQNPersistResource*>(out);
    *resource->GetKey() = {kQNResTypeImage, 1, 2};
    cMemoryRecord empty;
    // Writing is refused for a resource of the right type too, and the record stays empty.
    EXPECT_FALSE(factory->DoWrite(resource, &empty));
    EXPECT_TRUE(empty.bytes.empty());

    // A record of BMP bytes becomes an image resource that answers its buffer.
    auto* bmp = new cMemoryRecord(ReadBytes(kFixtures / "bmp" / "im8_4x3.bmp"));
    bmp->AddRef();
    // The key names the resource type; it is set on the record before the factory sees it, and
    // reused below with another type.
    sQNResKey key{kQNResTypeImage, 1, 2};
    bmp->SetKey(&key);
    void* image = nullptr;
    ASSERT_TRUE(factory->CreateFromRecord(bmp, kIID_IQNBuffer, &image));
    // The record is released before the image is used, so the image may not depend on the record's
    // bytes.
    bmp->Release();
    // The void pointer holds the interface that was asked for, so it is cast to cIQNBuffer first
    // and only then to the class. A direct cast could give a wrong address if the class has
    // several bases.
    EXPECT_EQ(Pixels(static_cast<cQNBuffer*>(static_cast<cIQNBuffer*>(image))),
              Expected("im8_4x3"));
    // The resource part and the reader answer through the buffer's holder.
    void* reader = nullptr;
    EXPECT_FALSE(static_cast<cIQNBuffer*>(image)->QueryInterface(kIID_IQNBMPReader, &reader));
    static_cast<cIQNBuffer*>(image)->Release();
    // Asked for the same interface, the buffer above says no and the resource says yes, and the
    // answer carries a reference that is released at once.
    EXPECT_TRUE(resource->QueryInterface(kIID_IQNBMPReader, &reader));
    static_cast<cIQNBMPReader*>(reader)->Release();
    key.type = 0x2026960B;
    *resource->GetKey() = key;
    // The bytes are the same good BMP as before, so only the changed key can make DoRead refuse.
    cMemoryRecord again(ReadBytes(kFixtures / "bmp" / "im8_4x3.bmp"));
    EXPECT_FALSE(factory->DoRead(resource, &again)); // not an image's key
    resource->Release();
    factory->Release();
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageLoaderTest, voxtest::BothLayouts(), voxtest::LayoutName);

} // namespace
