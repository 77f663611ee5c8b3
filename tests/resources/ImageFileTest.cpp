// The image database file: every stored form read into the display's two layouts, record
// sizes and kinds, the extents, reads into a given image, and hostile records.
#include "ResourceTestSupport.h"

#include "framework/resources/LZOCompressor.h"
#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNLZCompressor.h"
#include "framework/resources/QNSpanImage.h"

#include "tests/support/ImageFixture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TestDisplay.h"

#include <gtest/gtest.h>

namespace {

using restest::Key;
using restest::PutRecord;
using restest::Win;

constexpr u32 kGroup = 0x5A5A;
constexpr u32 kType = 0;
constexpr u16 K = 0xF81F; // the key in 5-6-5; 0x7C1F in 5-5-5
constexpr u16 A = 0xF800, B = 0x07E0, C = 0x001F, P = 0x1234, Q = 0x4321, R = 0x0F0F, S = 0x7BEF;

using Bytes = std::vector<u8>;

Bytes Header(u8 format, u8 kind, u32 flags, u32 width, u32 height) {
    Bytes h = {format, kind, 0, 0};
    for (u32 v : {flags, width, height}) {
        for (int i = 0; i < 4; ++i) {
            h.push_back(static_cast<u8>(v >> (8 * i)));
        }
    }
    return h;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes U16s(std::initializer_list<u16> values) {
    Bytes out;
    for (u16 v : values) {
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    }
    return out;
}

Bytes PixelRun(u8 count, u16 pixel) {
    return Bytes{count} + U16s({pixel});
}

// The LZ codec's compressor block: u32 stream length + 4, then the stream.
Bytes LZBlock(const Bytes& data) {
    Bytes stream(data.size() * 10 / 9 + 1000);
    const u32 fast = 1;
    const u32 n = QNCompress(data.data(), static_cast<i32>(data.size()), stream.data(), &fast);
    stream.resize(n);
    Bytes prefix = {static_cast<u8>(n + 4), static_cast<u8>((n + 4) >> 8),
                    static_cast<u8>((n + 4) >> 16), 0};
    return prefix + stream;
}

Bytes LZOBlock(const Bytes& data) {
    cLZOCompressor lzo;
    Bytes block(lzo.MaxCompressedSize(static_cast<u32>(data.size())));
    u32 length = static_cast<u32>(block.size());
    EXPECT_TRUE(lzo.Compress(data.data(), static_cast<u32>(data.size()), block.data(), &length));
    block.resize(length);
    return block;
}

// The span block of pixels of format 7 with key K.
Bytes SpanBlock(u32 w, u32 h, const std::vector<u16>& pixels) {
    auto* buffer = new cQNBuffer();
    EXPECT_TRUE(buffer->Init(w, h, sQNPixelFormat(7), nullptr, sQNZFormat{}, 0, false));
    EXPECT_TRUE(buffer->Lock(0x40));
    for (u32 i = 0; i < pixels.size(); ++i) {
        buffer->PutPixel(i % w, i / w, pixels[i]);
    }
    EXPECT_TRUE(buffer->Unlock(0x40));
    buffer->SetColorKey(K);
    cQNSpanImage image;
    EXPECT_TRUE(image.BuildFromBuffer(buffer));
    buffer->Release();
    Bytes block(image.GetSpanData(), image.GetSpanData() + image.GetMemorySize() - 4);
    block[10] = 7; // a display of 5-5-5 makes the buffer 5-5-5, but the pixels are 5-6-5
    return block;
}

class ImageFileTest : public voxtest::ImageLayoutFixture {
protected:
    void SetUp() override {
        ImageLayoutFixture::SetUp();
        path = cQNString(Win(folder.Path() + "/images.dat"));
    }
    void TearDown() override {
        if (file) {
            file->Release();
        }
        ImageLayoutFixture::TearDown();
    }

    // Writes the records (instance = index + 1) and opens the file on them.
    void Open(const std::vector<Bytes>& records) {
        {
            cQNDBSegmentIndexedFile writer;
            ASSERT_TRUE(writer.Create(&path));
            for (size_t i = 0; i < records.size(); ++i) {
                ASSERT_TRUE(
                    PutRecord(&writer, Key(kType, kGroup, static_cast<u32>(i + 1)), records[i]));
            }
        }
        file = new cQNImageFile();
        file->AddRef();
        ASSERT_TRUE(file->Init(kGroup, &path, true));
    }

    // A pixel of format 7 as the display holds it.
    u16 OnDisplay(u16 p) {
        QNConvertPixel16(&p, 7, DisplayCode());
        return p;
    }

    voxtest::TempFolder folder;
    cQNString path;
    cQNImageFile* file = nullptr;
};

TEST_P(ImageFileTest, EveryStoredFormReadsIntoTheDisplaysLayout) {
    const Bytes pixels3x2 = U16s({A, B, C, P, K, Q});
    struct sCase {
        const char* name;
        Bytes record;
        u32 width, height;
        std::vector<u16> expected; // in 5-6-5
    };
    const std::vector<sCase> cases = {
        {"raw", Header(7, 0, 0x1, 2, 1) + Bytes{0x00, 0xF8, 0x1F, 0xF8}, 2, 1, {A, K}},
        {"runs",
         Header(7, 0, 0x2, 4, 1) + PixelRun(3, P) + PixelRun(0, Q) + PixelRun(1, R),
         4,
         1,
         {P, P, P, R}},
        {"key items", Header(7, 0, 0x8, 5, 1) + U16s({1}) + Bytes{5}, 5, 1, {K, K, K, K, K}},
        {"palette row",
         Header(7, 0, 0x80, 4, 1) + Bytes{2, 0xFF} + U16s({A, B}) + Bytes{0, 0xFF, 2, 1},
         4,
         1,
         {A, K, K, B}},
        {"runs by column",
         Header(7, 0, 0x4, 2, 3) + PixelRun(2, P) + PixelRun(1, Q) + PixelRun(3, R),
         2,
         3,
         {P, R, P, R, Q, R}},
        {"items by column",
         Header(7, 0, 0x10, 2, 3) + U16s({P, Q, 1}) + Bytes{2} + U16s({R, S}),
         2,
         3,
         {P, K, Q, R, K, S}},
        {"palette by column",
         Header(7, 0, 0x100, 2, 3) + Bytes{3, 0xFE} + U16s({A, B, C}) + Bytes{0, 1, 0xFE, 2, 2, 2},
         2,
         3,
         {A, K, B, C, K, C}},
        {"raw in the file's compressor",
         Header(7, 0, 0x8000, 3, 2) + LZOBlock(pixels3x2),
         3,
         2,
         {A, B, C, P, K, Q}},
        {"palette in the file's compressor",
         Header(7, 0, 0xC000, 3, 2) +
             LZOBlock(Bytes{3} + U16s({A, B, K}) + Bytes{0, 1, 2, 2, 1, 0}),
         3,
         2,
         {A, B, K, K, B, A}},
        {"span block",
         Header(7, 1, 0x80000, 4, 2) + LZBlock(SpanBlock(4, 2, {K, A, B, K, P, K, K, Q})),
         4,
         2,
         {K, A, B, K, P, K, K, Q}},
        {"span block in the file's compressor",
         Header(7, 1, 0x8000, 3, 1) + LZOBlock(SpanBlock(3, 1, {C, K, B})),
         3,
         1,
         {C, K, B}},
        {"another form", Header(7, 0, 0x40, 2, 1) + Bytes{1, 2, 3, 4}, 2, 1, {0, 0}},
    };
    std::vector<Bytes> records;
    for (const sCase& c : cases) {
        records.push_back(c.record);
    }
    Open(records);
    for (size_t i = 0; i < cases.size(); ++i) {
        const sCase& c = cases[i];
        SCOPED_TRACE(c.name);
        const sQNResKey key = Key(kType, kGroup, static_cast<u32>(i + 1));
        cIQNBuffer* image = nullptr;
        ASSERT_TRUE(file->ReadImage(&image, &key));
        ASSERT_NE(image, nullptr);
        auto* span = dynamic_cast<cQNSpanImage*>(image);
        ASSERT_NE(span, nullptr);
        EXPECT_EQ(span->GetDrawKey(), OnDisplay(K));
        sQNPixelFormat format;
        EXPECT_EQ(image->GetPixelFormat(&format)->code, DisplayCode());
        ASSERT_EQ(image->GetWidth(), c.width);
        ASSERT_EQ(image->GetHeight(), c.height);
        std::vector<u32> expected;
        for (u16 p : c.expected) {
            expected.push_back(OnDisplay(p));
        }
        EXPECT_EQ(voxtest::Pixels(image), expected);
        // Its count is off: one AddRef switches it on at 1, and one Release destroys it.
        EXPECT_EQ(image->AddRef(), 1u);
        EXPECT_EQ(image->Release(), 0u);
    }
}

TEST_P(ImageFileTest, AlphaPlanesStayEightBitBuffersWithoutAKey) {
    const Bytes alpha = {10, 20, 30, 40, 50, 60};
    Open({Header(7, 0, 0x10080000, 3, 2) + LZBlock(alpha),
          Header(7, 0, 0x10008000, 3, 2) + LZOBlock(alpha),
          Header(7, 0, 0x10000000, 3, 2) + alpha});
    for (u32 instance : {1u, 2u, 3u}) {
        SCOPED_TRACE(instance);
        const sQNResKey key = Key(kType, kGroup, instance);
        cIQNBuffer* image = nullptr;
        ASSERT_TRUE(file->ReadImage(&image, &key));
        auto* buffer = dynamic_cast<cQNBuffer*>(image);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->GetBitsPerPixel(), 8u);
        EXPECT_FALSE(buffer->IsColorKeyOn());
        EXPECT_EQ(voxtest::Pixels(buffer), instance == 3
                                               ? std::vector<u32>(6, 0)
                                               : std::vector<u32>(alpha.begin(), alpha.end()));
        image->Release();
    }
}

TEST_P(ImageFileTest, RecordSizesKindsAndExtents) {
    // 0xC010 bytes fill the fixed area; one byte more is read into room of its own.
    std::vector<u16> big(128 * 192);
    Bytes payload;
    for (size_t i = 0; i < big.size(); ++i) {
        big[i] = static_cast<u16>(i * 37 % 0xF000);
        payload.push_back(static_cast<u8>(big[i]));
        payload.push_back(static_cast<u8>(big[i] >> 8));
    }
    const Bytes exact = Header(7, 0, 0x1, 128, 192) + payload;
    ASSERT_EQ(exact.size(), 0xC010u);
    Open({exact, exact + Bytes{0xEE}, Header(7, 2, 0x80000, 2, 1) + Bytes{1, 2, 3, 4},
          Header(7, 1, 0x0, 2, 1) + Bytes{1, 2, 3, 4}, Bytes{0, 0, 0x30, 0, 0x40, 0, 0x10, 0},
          Bytes{1, 2, 3}});
    std::vector<u32> first;
    for (u32 instance : {1u, 2u}) {
        const sQNResKey key = Key(kType, kGroup, instance);
        cIQNBuffer* image = nullptr;
        ASSERT_TRUE(file->ReadImage(&image, &key));
        const std::vector<u32> pixels = voxtest::Pixels(image);
        if (first.empty()) {
            first = pixels;
            EXPECT_EQ(pixels[77], OnDisplay(big[77]));
        } else {
            EXPECT_EQ(pixels, first);
        }
        image->Release();
    }
    // Kind 2, and kind 1 without a compression flag: no image.
    for (u32 instance : {3u, 4u}) {
        const sQNResKey key = Key(kType, kGroup, instance);
        cIQNBuffer* image = reinterpret_cast<cIQNBuffer*>(0x5E5E);
        EXPECT_FALSE(file->ReadImage(&image, &key));
        EXPECT_EQ(image, nullptr);
    }
    // A missing record, or one shorter than its header, leaves out as it was.
    for (u32 instance : {9u, 6u}) {
        const sQNResKey key = Key(kType, kGroup, instance);
        cIQNBuffer* image = reinterpret_cast<cIQNBuffer*>(0x5E5E);
        EXPECT_FALSE(file->ReadImage(&image, &key));
        EXPECT_EQ(image, reinterpret_cast<cIQNBuffer*>(0x5E5E));
    }

    sQNImageInfo info;
    info.useCount = 7;
    sQNResKey key = Key(kType, kGroup, 5);
    ASSERT_TRUE(file->ReadImageInfo(&info, &key));
    EXPECT_EQ(info.useCount, 0u);
    EXPECT_EQ(info.firstKeyWord, 5u);
    EXPECT_EQ(info.secondKeyWord, kGroup);
    EXPECT_EQ(info.image, nullptr);
    EXPECT_EQ(info.left, 0);
    EXPECT_EQ(info.top, 0x30);
    EXPECT_EQ(info.right, 0x40);
    EXPECT_EQ(info.bottom, 0x10);
    key.instance = 6;
    info.useCount = 7;
    EXPECT_FALSE(file->ReadImageInfo(&info, &key));
    EXPECT_EQ(info.useCount, 7u);

    void* asFile = nullptr;
    EXPECT_TRUE(file->QueryInterface(kIID_IQNImageFile, &asFile));
    static_cast<cIQNImageFile*>(asFile)->Release();
    EXPECT_TRUE(file->QueryInterface(kIID_IQNDBSegment, &asFile));
    static_cast<cIQNDBSegment*>(asFile)->Release();
    EXPECT_EQ(file->GetKeyColour(), OnDisplay(K));
    EXPECT_EQ(file->GetDisplayFormat(), static_cast<i16>(DisplayCode()));
    EXPECT_TRUE(file->Shutdown());
    EXPECT_FALSE(file->ReadImage(reinterpret_cast<cIQNBuffer**>(&asFile), &key));
}

TEST_P(ImageFileTest, TheEditorsSpanRecordBeginsAsDesigned) {
    const Bytes block = SpanBlock(4, 2, {K, A, B, K, K, K, K, K});
    const Bytes record = Header(7, 1, 0x80000, 4, 2) + LZBlock(block);
    const Bytes begins = {0x07, 0x01, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00,
                          0x04, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00};
    EXPECT_EQ(Bytes(record.begin(), record.begin() + 16), begins);
    Open({record});
    const sQNResKey key = Key(kType, kGroup, 1);
    cIQNBuffer* image = nullptr;
    ASSERT_TRUE(file->ReadImage(&image, &key));
    sQNPixelFormat format;
    EXPECT_EQ(image->GetPixelFormat(&format)->code, DisplayCode());
    EXPECT_EQ(image->GetPixel(1, 0), OnDisplay(A));
    EXPECT_EQ(image->GetPixel(2, 0), OnDisplay(B));
    image->Release();
}

TEST_P(ImageFileTest, ReadsIntoAGivenImageStayInsideItAndSuitItsKind) {
    const Bytes runs = Header(7, 0, 0x2, 4, 2) + PixelRun(8, P);
    const Bytes span = Header(7, 1, 0x80000, 3, 1) + LZBlock(SpanBlock(3, 1, {A, K, B}));
    Open({runs, span});
    const sQNResKey runsKey = Key(kType, kGroup, 1);
    const sQNResKey spanKey = Key(kType, kGroup, 2);

    // A buffer the caller made of the record's size, and a smaller one that keeps its
    // own bounds.
    for (auto [w, h] : {std::pair{4u, 2u}, {2u, 1u}}) {
        SCOPED_TRACE(w);
        auto* buffer = new cQNBuffer();
        ASSERT_TRUE(buffer->Init(w, h, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
        EXPECT_TRUE(file->ReadImageInto(buffer, &runsKey));
        EXPECT_EQ(voxtest::Pixels(buffer), std::vector<u32>(w * h, OnDisplay(P)));
        // A plain buffer given a span block is left as it was.
        buffer->FillAll(0x1111, nullptr);
        EXPECT_TRUE(file->ReadImageInto(buffer, &spanKey));
        EXPECT_EQ(voxtest::Pixels(buffer), std::vector<u32>(w * h, 0x1111));
        buffer->Release();
    }
    cQNSpanImage image;
    EXPECT_TRUE(file->ReadImageInto(&image, &spanKey));
    EXPECT_EQ(image.GetPixel(0, 0), OnDisplay(A));
    EXPECT_EQ(image.GetPixel(2, 0), OnDisplay(B));
    const u8* held = image.GetSpanData();
    // A span image has no pixel memory for the other forms: unchanged.
    EXPECT_TRUE(file->ReadImageInto(&image, &runsKey));
    EXPECT_EQ(image.GetSpanData(), held);
    const sQNResKey missing = Key(kType, kGroup, 9);
    EXPECT_FALSE(file->ReadImageInto(&image, &missing));
}

TEST_P(ImageFileTest, HostileRecordsDecodeOnlyWhatTheyHold) {
    const Bytes good = SpanBlock(3, 2, {A, B, K, K, C, K});
    // Span blocks that would draw outside themselves, each with a field changed.
    const auto patched = [&](size_t at, std::initializer_list<u8> bytes) {
        Bytes b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<long>(at));
        return b;
    };
    Bytes declaring = LZBlock(good);
    declaring[4 + 4] += 1; // the stream's 24-bit size, big-endian, one more than it makes
    const std::vector<Bytes> records = {
        // 1-3: pixel forms that stop where the payload does, or at a palette index past N.
        Header(7, 0, 0x1, 2, 1) + Bytes{0x00, 0xF8},
        Header(7, 0, 0x2, 2, 2) + PixelRun(3, P) + PixelRun(200, Q) + PixelRun(9, R),
        Header(7, 0, 0x80, 4, 1) + Bytes{2, 0xFF} + U16s({A, B}) + Bytes{1, 0, 7, 1},
        // 4-5: no palette at all, and a palette longer than the payload.
        Header(7, 0, 0x80, 2, 1) + Bytes{0, 0xFF, 0, 0},
        Header(7, 0, 0x100, 2, 1) + Bytes{200, 0xFF, 1, 2},
        // 6: a stream that declares more than it makes; 7: a prefix past the payload.
        Header(7, 1, 0x80000, 3, 2) + declaring,
        Header(7, 1, 0x80000, 3, 2) + Bytes{0xFF, 0xFF, 0, 0, 1, 2},
        // 8-12: span blocks with a wrong total, rows past the pixel area, lead + count past
        // the width, kind 5, height 0.
        Header(7, 1, 0x80000, 3, 2) + LZBlock(patched(0, {0x40})),
        Header(7, 1, 0x80000, 3, 2) + LZBlock(patched(16, {0x09})),
        Header(7, 1, 0x80000, 3, 2) + LZBlock(patched(20, {0x02})),
        Header(7, 1, 0x80000, 3, 2) + LZBlock(patched(8, {0x05})),
        Header(7, 1, 0x80000, 3, 2) + LZBlock(patched(6, {0x00})),
        // 13-15: blocks of the file's compressor: too short to hold its sizes, claiming
        // more than a block of its length can make, and an alpha plane that fails to unpack.
        Header(7, 1, 0x8000, 3, 2) + Bytes{1, 2, 3, 4},
        Header(7, 1, 0x8000, 3, 2) + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 1, 2, 3, 4},
        Header(7, 0, 0x10008000, 3, 2) + Bytes{0xFF, 0xFF, 0xFF, 0xFF, 12, 0, 0, 0, 1, 2, 3, 4},
        // 16: a palette in the file's compressor with an index past N.
        Header(7, 0, 0xC000, 3, 1) + LZOBlock(Bytes{1} + U16s({A}) + Bytes{0, 1, 0}),
    };
    Open(records);
    struct sExpect {
        u32 instance;
        std::vector<u16> pixels; // in 5-6-5; empty: no image
    };
    const std::vector<sExpect> expected = {
        {1, {A, 0}},     {2, {P, P, P, Q}}, {3, {B, A, 0, 0}},
        {4, {0, 0}},     {5, {0, 0}},       {6, {}},
        {7, {}},         {8, {}},           {9, {}},
        {10, {}},        {11, {}},          {12, {}},
        {13, {}},        {14, {}},          {15, {0, 0, 0, 0, 0, 0}},
        {16, {A, 0, 0}},
    };
    for (const sExpect& e : expected) {
        SCOPED_TRACE(e.instance);
        const sQNResKey key = Key(kType, kGroup, e.instance);
        cIQNBuffer* image = reinterpret_cast<cIQNBuffer*>(0x5E5E);
        const bool read = file->ReadImage(&image, &key);
        if (e.pixels.empty()) {
            EXPECT_FALSE(read);
            EXPECT_EQ(image, nullptr);
            // Nor does a span image take such a block.
            cQNSpanImage kept;
            EXPECT_TRUE(file->ReadImageInto(&kept, &key));
            EXPECT_EQ(kept.GetSpanData(), nullptr);
            continue;
        }
        ASSERT_TRUE(read);
        std::vector<u32> want;
        for (u16 p : e.pixels) {
            want.push_back(e.instance == 15 ? p : OnDisplay(p));
        }
        EXPECT_EQ(voxtest::Pixels(image), want);
        image->Release();
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ImageFileTest, voxtest::BothLayouts(), voxtest::LayoutName);

} // namespace
