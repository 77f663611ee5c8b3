// Palette files, palette records and resources through the manager, and palettes on
// buffers and their surfaces, in both 16-bit layouts.
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNDD3DSurface.h"
#include "framework/graphics/QNPaletteFactory.h"
#include "framework/graphics/QNPaletteResource.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"

#include "platform/PlatPaths.h"
#include "platform/PlatSurface.h"
#include "tests/support/ImageFixture.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using voxtest::cMemoryRecord;

// Triples whose entry 0 is magenta and entry 1 has a red of 200.
std::vector<u8> Triples(size_t size = 768) {
    // The pattern repeats every 256 bytes, since 7 is odd. Entry 2, at bytes 6 to 8, is 45, 52,
    // 59.
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<u8>(i * 7 + 3);
    }
    // Entries 0 and 1 fill bytes 0 to 5, so a smaller buffer keeps the plain pattern.
    if (size >= 6) {
        bytes[0] = 255, bytes[1] = 0, bytes[2] = 255;
        bytes[3] = 200, bytes[4] = 100, bytes[5] = 50;
    }
    return bytes;
}

// Counts the writes that reach it.
class cCountingRecord : public cMemoryRecord {
public:
    // The count goes up before the bytes are passed on, so a write that fails is counted too. A
    // count of zero therefore means that the record was not touched.
    bool Write(const void* buffer, u32 count) override {
        ++writes;
        return cMemoryRecord::Write(buffer, count);
    }
    int writes = 0;
};

// Each test gets its own folder and factory on top of the display of the chosen layout. The
// fixture holds one reference to the factory from SetUp to TearDown.
class PaletteResourceTest : public voxtest::ImageLayoutFixture {
protected:
    void SetUp() override {
        ImageLayoutFixture::SetUp();
        factory = new cQNPaletteFactory();
        factory->AddRef();
    }
    void TearDown() override {
        // The factory goes before the base fixture tears down what was set up ahead of it.
        factory->Release();
        ImageLayoutFixture::TearDown();
    }

    // Writes the bytes under the test's folder and returns the path in Windows form, as the loader
    // takes it.
    cQNString File(const std::string& name, const std::vector<u8>& bytes) {
        const std::string host = folder.Path() + "/" + name;
        // The stream is a temporary: it is flushed and closed at the end of this statement, so the
        // file is complete before its path is returned.
        std::ofstream(host, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
        return cQNString(plat::MapToWindowsPath(host, false));
    }

    // A failed read is reported but does not stop the test. The value then starts from 0 instead
    // of being uninitialised.
    u32 Entry(cQNPalette* palette, i32 i) {
        u32 value = 0;
        EXPECT_TRUE(palette->GetEntry(i, &value));
        return value;
    }

    voxtest::TempFolder folder;
    cQNPaletteFactory* factory = nullptr;
};

TEST_P(PaletteResourceTest, FilesBecomeEntriesOfTheDisplayAndGoBackWithTheirLowBitsLost) {
    cQNPalette* palette = nullptr;
    ASSERT_TRUE(factory->LoadPaletteFile(File("art.pal", Triples()), &palette));
    EXPECT_EQ(palette->GetCount(), 256);
    EXPECT_EQ(palette->GetBits(), 16);
    // Full red and blue are 31 each: 31 << 10 | 31 is 0x7C1F in 5-5-5, and 31 << 11 | 31 is 0xF81F
    // in 5-6-5.
    EXPECT_EQ(Entry(palette, 0), DisplayCode() == 5 ? 0x7C1Fu : 0xF81Fu);
    for (i32 i = 0; i < 256; ++i) {
        const std::vector<u8> t = Triples();
        EXPECT_EQ(Entry(palette, i), Display().MakeColor(t[3 * i], t[3 * i + 1], t[3 * i + 2]));
    }

    // Saved back: each channel as its field widens, red 200 in 5 bits comes back as 205.
    auto* resource = new cQNPaletteResource();
    resource->AddRef();
    ASSERT_TRUE(resource->Allocate(256, 16));
    for (i32 i = 0; i < 256; ++i) {
        const u32 value = Entry(palette, i);
        resource->SetEntry(i, &value);
    }
    // The red of 205 matches a field of 25: 25 * 255 / 31 is 205.6, and the fraction is dropped.
    cCountingRecord record;
    ASSERT_TRUE(factory->DoWrite(resource, &record));
    // All 256 * 3 = 768 bytes must go out in one write, not entry by entry.
    EXPECT_EQ(record.writes, 1);
    ASSERT_EQ(record.bytes.size(), 768u);
    EXPECT_EQ(record.bytes[0], 255);
    EXPECT_EQ(record.bytes[1], 0);
    EXPECT_EQ(record.bytes[3], 205);
    // And read again, the same entries.
    cMemoryRecord again(record.bytes);
    // The loss happens once: a red of 205 narrows to 25 again, so a second trip through the file
    // changes no entry.
    ASSERT_TRUE(factory->DoRead(resource, &again));
    for (i32 i = 0; i < 256; ++i) {
        EXPECT_EQ(Entry(resource, i), Entry(palette, i)) << i;
    }
    palette->Release();

    // Only 256 entries of 16 bits are written.
    for (auto [count, bits] : {std::pair{255, 16}, {256, 24}, {256, 32}, {0, 16}}) {
        SCOPED_TRACE(testing::Message() << count << " x " << bits);
        // Allocate accepts all four shapes, even an empty one, so the refusal below comes from
        // DoWrite itself.
        ASSERT_TRUE(resource->Allocate(count, bits));
        cCountingRecord refused;
        EXPECT_FALSE(factory->DoWrite(resource, &refused));
        // The shape has to be checked before output starts, or a refused palette would leave a
        // partial record.
        EXPECT_EQ(refused.writes, 0);
    }
    resource->Release();
}

TEST_P(PaletteResourceTest, ShortAndMissingFilesAndRecordsGiveNoPalette) {
    // A junk pointer that is not null, and is not followed here, shows that a failed load clears
    // the output instead of leaving it as it was.
    cQNPalette* palette = reinterpret_cast<cQNPalette*>(0x5E5E);
    EXPECT_FALSE(factory->LoadPaletteFile(File("short.pal", Triples(767)), &palette));
    EXPECT_EQ(palette, nullptr);
    // Set to junk again, because the first failure has already made it null.
    palette = reinterpret_cast<cQNPalette*>(0x5E5E);
    cQNString missing(plat::MapToWindowsPath(folder.Path() + "/missing.pal", false));
    EXPECT_FALSE(factory->LoadPaletteFile(missing, &palette));
    EXPECT_EQ(palette, nullptr);
    // A longer file gives its first 768 bytes.
    ASSERT_TRUE(factory->LoadPaletteFile(File("long.pal", Triples(800)), &palette));
    palette->Release();

    auto* resource = new cQNPaletteResource();
    resource->AddRef();
    // One byte short of 256 triples.
    cMemoryRecord shortRecord(Triples(767));
    EXPECT_FALSE(factory->DoRead(resource, &shortRecord));
    // What is not a palette resource is neither read nor written.
    auto* other = new cQNPersistResource();
    other->AddRef();
    // This record holds all 768 bytes, so only the kind of resource can make the calls below fail.
    cMemoryRecord full(Triples());
    EXPECT_FALSE(factory->DoRead(other, &full));
    EXPECT_FALSE(factory->DoWrite(other, &full));
    other->Release();
    resource->Release();
}

TEST_P(PaletteResourceTest, ResourcesLoadThroughTheManagerAndDieWhole) {
    // The 0x77 here is the number that the segment is opened under below.
    const sQNResKey key{kQNResTypePalette, 0x77, 3};
    cQNString path(plat::MapToWindowsPath(folder.Path() + "/pal.ixf", false));
    {
        // The writer lives in its own block, so it is destroyed before the same file is opened as
        // a segment.
        cQNDBSegmentIndexedFile writer;
        ASSERT_TRUE(writer.Create(&path));
        cIQNDBRecord* record = nullptr;
        ASSERT_TRUE(writer.CreateRecord(&key, &record));
        cIQNDBSerialRecord* stream = nullptr;
        ASSERT_TRUE(
            record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream)));
        const std::vector<u8> triples = Triples();
        ASSERT_TRUE(stream->Write(triples.data(), 768));
        // The stream is a second reference to the record and is given back before the record is
        // closed.
        stream->Release();
        ASSERT_TRUE(writer.CloseRecord(&record));
    }
    auto* segment = new cQNDBSegmentIndexedFile();
    segment->AddRef();
    ASSERT_TRUE(segment->Open(0x77, &path, true));
    ASSERT_TRUE(Manager()->AddSegment(segment));
    // The test's reference can go now: the resource still loads through the manager afterwards.
    segment->Release();
    // The program's registry makes the factory by its class id.
    ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNPaletteFactory, kQNResTypePalette));
    cIQNPersistResourceFactory* made = nullptr;
    ASSERT_TRUE(Manager()->GetFactoryForType(kQNResTypePalette, &made));
    cIQNPaletteFactory* files = nullptr;
    EXPECT_TRUE(made->QueryInterface(kIID_IQNPaletteFactory, reinterpret_cast<void**>(&files)));
    files->Release();
    void* none = nullptr;
    // A factory made for palettes refuses a neighbouring type number.
    EXPECT_FALSE(made->CreateResource(kQNResTypePalette + 1, kIID_IQNPersistResource, &none));
    made->Release();

    cQNPalette* palette = nullptr;
    ASSERT_TRUE(Manager()->GetResource(&key, kIID_QNPalette, reinterpret_cast<void**>(&palette)));
    EXPECT_EQ(Entry(palette, 0), Display().MakeColor(255, 0, 255));
    void* part = nullptr;
    // Asking a palette for its own interface gives the same pointer with one more reference, which
    // the next Release gives back.
    ASSERT_TRUE(palette->QueryInterface(kIID_QNPalette, &part));
    EXPECT_EQ(part, palette);
    palette->Release();
    cIQNPersistResource* resource = nullptr;
    ASSERT_TRUE(
        palette->QueryInterface(kIID_IQNPersistResource, reinterpret_cast<void**>(&resource)));
    // Palette and resource are two interfaces of one object with a shared count, so references
    // taken through either one show up here.
    EXPECT_EQ(resource->GetRefCount(), 3u); // the cache, the palette asked for, this one
    EXPECT_TRUE(QNResKeyEqual(*resource->GetKey(), key));
    resource->Release();
    palette->Release();
    // The manager lets go of its cache: the last Release destroys the whole resource (the
    // leak check sees anything left behind).
    Manager()->Shutdown();
}

TEST_P(PaletteResourceTest, EightBitBuffersAndTheirSurfacesKeepSixteenBitPalettes) {
    cQNPalette* palette = nullptr;
    ASSERT_TRUE(factory->LoadPaletteFile(File("art.pal", Triples()), &palette));
    auto* deep = new cQNPalette();
    deep->AddRef();
    // The right number of entries but the wrong depth, so that only the depth can cause the
    // refusal below.
    ASSERT_TRUE(deep->Allocate(256, 24));

    cQNBuffer* bytes = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&bytes));
    ASSERT_TRUE(bytes->Init(4, 4, sQNPixelFormat(3), palette, sQNZFormat{}, 0, false));
    plat::Surface* surface = bytes->GetColorSurface()->GetSurface();
    // Init hands the palette to the surface already.
    ASSERT_EQ(surface->GetPalette().size(), 256u);
    EXPECT_EQ(surface->GetPalette()[0], Entry(palette, 0));
    // Clearing the surface leaves the buffer's own palette in place, which is why ApplyPalette can
    // put it back.
    EXPECT_TRUE(bytes->GetColorSurface()->ClearPalette());
    EXPECT_TRUE(surface->GetPalette().empty());
    EXPECT_TRUE(bytes->ApplyPalette());
    EXPECT_EQ(surface->GetPalette().size(), 256u);
    // SetPalette only changes what the buffer holds. ApplyPalette is the step that passes it to
    // the surface, and it refuses 24-bit entries and a null palette.
    bytes->SetPalette(deep);
    EXPECT_FALSE(bytes->ApplyPalette());
    bytes->SetPalette(nullptr);
    EXPECT_FALSE(bytes->ApplyPalette());

    cQNBuffer* pixels = nullptr;
    ASSERT_TRUE(Display().CreateBuffer(&pixels));
    // Init accepts a palette for a 16-bit buffer, but neither the buffer nor its surface will use
    // it.
    ASSERT_TRUE(pixels->Init(4, 4, sQNPixelFormat(4), palette, sQNZFormat{}, 0, false));
    EXPECT_FALSE(pixels->ApplyPalette());
    EXPECT_FALSE(pixels->GetColorSurface()->SetPalette(palette));
    EXPECT_FALSE(pixels->GetColorSurface()->ClearPalette());
    // The 16-bit display buffer has no use for one either.
    Buffer().SetPalette(palette);
    EXPECT_FALSE(Buffer().ApplyPalette());
    EXPECT_FALSE(Buffer().AttachPalette());
    // Takes the palette off the display buffer before the test gives up its own reference.
    Buffer().SetPalette(nullptr);

    pixels->Release();
    bytes->Release();
    deep->Release();
    palette->Release();
}

// Runs each test once per layout, so expected colours come from DisplayCode or the display's
// MakeColor.
INSTANTIATE_TEST_SUITE_P(Layouts, PaletteResourceTest, voxtest::BothLayouts(), voxtest::LayoutName);

} // namespace
