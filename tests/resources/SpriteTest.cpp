// The sprite manager and sprite descriptions: the index files and image files of a data
// folder's "Res\Sprites", entries, acquisition and release, both forms of a description,
// their 32-bit parse, measures, hit tests, draws and run-time objects.
#include "ResourceTestSupport.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/resources/QNSpanImage.h"
#include "framework/resources/QNSpriteInstance.h"
#include "framework/resources/QNSpriteManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include "platform/PlatSystem.h"
#include "tests/support/ImageFixture.h"
#include "tests/support/MemoryRecord.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using restest::Cat;
using restest::Key;
using restest::PutRecord;
using restest::Text;
using restest::U32s;
using restest::Win;
using voxtest::cMemoryRecord;

// Runs the process-wide sprite manager and sprite descriptions over a temporary data folder. A
// test writes its image and index files first and then starts the manager, which registers what it
// finds there. Descriptions are read from text or bytes in memory and refer to the manager's
// entries, so the manager must be running before one is read. Acquiring a frame's image makes hit
// tests and draws possible. TearDown stops the manager and restores its colour source, because
// both outlive the single test.
constexpr u16 K = 0xF81F; // the key: magenta in 5-6-5
// A and B are the visible pixels of the test picture; D fills draw targets, so an untouched pixel
// can be recognised.
constexpr u16 A = 0xF800, B = 0x07E0, D = 0x1234;
// The second word of the test images' keys; index and frame lines write it before the first word.
constexpr u32 kGroup = 5;

// Low byte first. Negative values keep their two's complement form: -4 becomes FC FF.
std::vector<u8> U16s(std::initializer_list<int> values) {
    std::vector<u8> out;
    for (int v : values) {
        out.push_back(static_cast<u8>(v));
        out.push_back(static_cast<u8>(v >> 8));
    }
    return out;
}

// An image database record of raw 5-6-5 pixels (storage kind 0, form 0x1).
std::vector<u8> RawImage(u32 w, u32 h, const std::vector<u16>& pixels) {
    // The pixels follow sixteen bytes of header row by row, low byte first.
    std::vector<u8> record = Cat({std::vector<u8>{7, 0, 0, 0}, U32s({1, w, h})});
    for (u16 p : pixels) {
        record.push_back(static_cast<u8>(p));
        record.push_back(static_cast<u8>(p >> 8));
    }
    return record;
}

// A 64 x 40 image: key pixels around a block of A from (8, 4) to (40, 30), with B at (9, 5).
std::vector<u16> Picture() {
    // The far edges are exclusive: A covers x 8 to 39 and y 4 to 29. The key margin lets the hit
    // tests and draws meet invisible pixels.
    std::vector<u16> pixels(64 * 40, K);
    for (u32 y = 4; y < 30; ++y) {
        for (u32 x = 8; x < 40; ++x) {
            pixels[y * 64 + x] = A;
        }
    }
    // Written after the block, which would otherwise cover it. A single odd pixel shows whether a
    // draw is shifted or scaled wrongly.
    pixels[5 * 64 + 9] = B;
    return pixels;
}

// Binary mode keeps the line ends exactly as given, which the index tests depend on; truncating
// lets one case replace the file of the case before.
void WriteText(const std::string& host, const std::string& text) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out << text;
}

// A started manager over a data folder whose "Res\Sprites" holds an index and an image file:
// images 0x10, 0x11 and 0x12 of group 5 (0x12 with an extents record), the index naming 0x10
// and 0x13.
class SpriteTest : public voxtest::ImageFixture {
protected:
    // Leaves the manager stopped, so that a test can write its files and choose a colour source
    // before it calls Start.
    void SetUp() override {
        ImageFixture::SetUp();
        sprites = folder.Path() + "/Res/Sprites";
        std::filesystem::create_directories(sprites);
        // The program's folder is the data folder.
        plat::SetModuleFileNameForTesting(Win(folder.Path() + "/program"));
        ASSERT_TRUE(StartImages(plat::kLayout565));
        FillMixTable();
    }
    void TearDown() override {
        // Stopped first, while the image system still runs, because the manager may still hold
        // acquired images. Stopping a stopped manager does no harm.
        QNSpriteManager()->Stop();
        // The manager is shared by the process, so a source set by one test would otherwise reach
        // the next.
        QNSpriteManager()->SetColorSource(savedSource);
        plat::SetModuleFileNameForTesting("");
        std::memset(QNGetMixTable(), 0, sizeof(QNMixTable));
        ImageFixture::TearDown();
    }

    // Writes the image file Start is to find. A failing ASSERT ends only this helper, not the
    // test.
    void WriteImages(bool withExtents = true) {
        cQNString path(Win(sprites + "/images.DAT"));
        cQNDBSegmentIndexedFile file;
        ASSERT_TRUE(file.Create(&path));
        for (u32 first : {0x10u, 0x11u, 0x12u}) {
            ASSERT_TRUE(PutRecord(&file, Key(0, kGroup, first), RawImage(64, 40, Picture())));
        }
        if (withExtents) {
            // Left, top, right and bottom as 16-bit values, under the image's key with type 1
            // instead of 0.
            ASSERT_TRUE(PutRecord(&file, Key(1, kGroup, 0x12), U16s({0, 0x30, 0x40, 0x10})));
        }
    }
    void WriteIndex(const std::string& name, const std::string& text) {
        WriteText(sprites + "/" + name, text);
    }
    // Files for the folder must be written before this call; later ones have to be added by hand.
    void Start() { ASSERT_TRUE(QNSpriteManager()->Start()); }

    // The blended draws are compared with QNSpanMix, so the table needs its values before a test
    // draws.
    static void FillMixTable() {
        QNMixTable& table = QNGetMixTable();
        for (u32 s = 0; s < 32; ++s) {
            for (u32 d = 0; d < 32; ++d) {
                for (u32 t = 0; t < 32; ++t) {
                    table[s][d][t] = static_cast<u8>((s * t + d * (32 - t)) / 32);
                }
            }
        }
    }

    voxtest::TempFolder folder;
    std::string sprites;
    // Taken when the fixture is constructed, before a test body can replace the source.
    cQNSpriteManager::ColorSource savedSource = QNSpriteManager()->GetColorSource();
};

// A version 1 line holds the second key word, the first key word, both in hexadecimal, and then
// left, top, right and bottom.
const char* const kIndex = "; sprites of the test\r\n"
                           "Version: 1\r\n"
                           "Record Count: 2\r\n"
                           "00000005, 00000010, 32, 39, 32, 1\r\n"
                           "00000005, 00000013, 1, 2, 3, 4\r\n";

// Covers what Start registers, where an entry's extents come from, and what adding and removing
// files answers.
TEST_F(SpriteTest, StartRegistersTheFolderAndEntriesComeFromIndexesAndFiles) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    WriteIndex("other.sii", "Record Count: 1\r\n00000021, 5, 6, 7, 8\r\n"); // version 0
    WriteText(sprites + "/notes.txt", "not registered");
    EXPECT_TRUE(QNSpriteManager()->GetColorSource() != nullptr); // the host's
    Start();
    cQNSpriteManager* manager = QNSpriteManager();
    EXPECT_TRUE(manager->IsStarted());
    // The extension matches in either case, and the text file is not counted.
    EXPECT_EQ(manager->GetIndexCount(), 2u);
    EXPECT_EQ(manager->GetImageFileCount(), 1u);
    EXPECT_EQ(manager->GetKeyColour(), cQNWinResourceManager::GetInstance()->GetColor(0));
    // Starting a started manager succeeds.
    EXPECT_TRUE(manager->Start());

    // Version 1: second then first key word; version 0: the first only, for any second.
    sQNSpriteImage* entry = manager->GetImage(0x10, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->left, 32);
    EXPECT_EQ(entry->top, 39);
    EXPECT_EQ(entry->right, 32);
    EXPECT_EQ(entry->bottom, 1);
    // An index gives only the extents; the image stays null until it is acquired.
    EXPECT_EQ(entry->image, nullptr);
    EXPECT_EQ(manager->GetImage(0x10, 6), nullptr);
    ASSERT_NE(manager->GetImage(0x21, 99), nullptr);
    EXPECT_EQ(manager->GetImage(0x21, 99)->right, 7);
    // From the image file's extents record, entered into the first index.
    entry = manager->GetImage(0x12, 5);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->left, 0);
    EXPECT_EQ(entry->top, 0x30);
    EXPECT_EQ(entry->right, 0x40);
    EXPECT_EQ(entry->bottom, 0x10);
    // The entry made from the extents record is kept, so a second lookup answers the same pointer.
    EXPECT_EQ(manager->GetImage(0x12, 5), entry);
    // Neither an index nor an extents record: no entry until it is acquired.
    EXPECT_EQ(manager->GetImage(0x11, 5), nullptr);

    // Registration: a second AddImageFile of a path answers false and opens nothing.
    cQNString images(Win(sprites + "/images.DAT"));
    EXPECT_FALSE(manager->AddImageFile(&images, true));
    EXPECT_EQ(manager->GetImageFileCount(), 1u);
    cQNString missing(Win(sprites + "/missing.DAT"));
    EXPECT_FALSE(manager->AddImageFile(&missing, true));
    cQNString index(Win(sprites + "/main.SII"));
    EXPECT_FALSE(manager->AddIndexFile(&index, true)); // already there: nothing happens
    EXPECT_EQ(manager->GetIndexCount(), 2u);
    EXPECT_TRUE(manager->RemoveIndexFile(&index));
    EXPECT_FALSE(manager->RemoveIndexFile(&index));
    // 0x13 was named only by the index just removed, so its entry is gone with it.
    EXPECT_EQ(manager->GetImage(0x13, 5), nullptr);
    EXPECT_TRUE(manager->RemoveImageFile(&images));
    EXPECT_FALSE(manager->RemoveImageFile(&images));
    void* self = nullptr;
    EXPECT_TRUE(manager->QueryInterface(0x3881C90, &self));
    EXPECT_EQ(self, manager);
    EXPECT_FALSE(manager->QueryInterface(0x3881C91, &self));
    // The manager is not reference counted: both calls answer 0, and the Release does not destroy
    // it.
    EXPECT_EQ(manager->AddRef(), 0u);
    EXPECT_EQ(manager->Release(), 0u);
}

// Each case gives the index text, the keys that must be found and those that must not.
TEST_F(SpriteTest, IndexFilesReadAsFarAsTheyParse) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<u32> found; // first key words found under second 5 (or 0 for version 0)
        std::vector<u32> missing;
    } cases[] = {
        {"no version line: version 0", "Record Count: 1\r00000031, 1, 2, 3, 4\r", {0x31}, {}},
        {"version 2 fails",
         "Version: 2\r\nRecord Count: 1\r\n00000005, 00000032, 1, 1, 1, 1\r\n",
         {},
         {0x32}},
        {"a bad line keeps the records before it",
         "Version: 1\r\nRecord Count: 3\r\n00000005, 00000033, 1, 1, 1, 1\r\n"
         "00000005, zz, 1, 1, 1, 1\r\n00000005, 00000034, 1, 1, 1, 1\r\n",
         {0x33},
         {0x34}},
        {"a count the file does not hold",
         "Version: 1\nRecord Count: 100000000\n00000005, 00000035, 1, 1, 1, 1\r\n",
         {},
         {0x35}},
        {"LF line ends are no line ends", "Record Count: 1\n00000036, 1, 2, 3, 4\n", {}, {0x36}},
        {"a duplicate keeps the first",
         "Version: 1\rRecord Count: 2\r00000005, 00000037, 1, 1, 1, 1\r"
         "00000005, 00000037, 9, 9, 9, 9\r",
         {0x37},
         {}},
    };
    // The same file is rewritten and the manager restarted for each case, so no entry carries
    // over. The texts that parse use a lone CR as well as CR LF as line end.
    for (const Case& c : cases) {
        WriteIndex("case.SII", c.text);
        Start();
        for (u32 first : c.found) {
            // Lookups use group 5 throughout; records of version 0 answer for any second word, so
            // this works for them too.
            sQNSpriteImage* entry = QNSpriteManager()->GetImage(first, kGroup);
            ASSERT_NE(entry, nullptr) << c.name;
            // Records that must be found start with 1 while the later duplicate starts with 9, so
            // this also shows that the first one won.
            EXPECT_EQ(entry->left, 1) << c.name;
        }
        for (u32 first : c.missing) {
            EXPECT_EQ(QNSpriteManager()->GetImage(first, kGroup), nullptr) << c.name;
        }
        QNSpriteManager()->Stop();
        // Stop has to return the entries to the pool, including those of a file that was read only
        // in part.
        EXPECT_EQ(QNSpriteManager()->GetFreeEntryCount(), QNSpriteManager()->GetEntryCapacity());
    }

    // Two indexes holding the same key: the one registered first answers.
    std::filesystem::remove(sprites + "/case.SII");
    // The two files give the same key different values, so the value read tells which index
    // answered.
    WriteIndex("a.SII", "Version: 1\rRecord Count: 1\r00000005, 00000040, 1, 1, 1, 1\r");
    WriteIndex("b.SII", "Version: 1\rRecord Count: 1\r00000005, 00000040, 2, 2, 2, 2\r");
    Start();
    ASSERT_NE(QNSpriteManager()->GetImage(0x40, kGroup), nullptr);
    EXPECT_EQ(QNSpriteManager()->GetImage(0x40, kGroup)->left, 1);
    // An index added while started is read at once.
    WriteText(folder.Path() + "/late.SII", "Record Count: 1\r00000041, 3, 3, 3, 3\r");
    cQNString late(Win(folder.Path() + "/late.SII"));
    QNSpriteManager()->AddIndexFile(&late, false);
    // The file has no version line, so its record is found under a second word of 1 too.
    ASSERT_NE(QNSpriteManager()->GetImage(0x41, 1), nullptr);
}

// Follows an entry from the first acquisition to Stop: one image per entry, a count of its users,
// and an entry that outlives its image.
TEST_F(SpriteTest, ImagesAreAcquiredCountedAndReleased) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    // In place before Start, so that the manager's key colour and the key of the images it loads
    // are the known 0x1234.
    QNSpriteManager()->SetColorSource([](u32 id) { return id == 0 ? u32{0x1234} : 0; });
    Start();
    cQNSpriteManager* manager = QNSpriteManager();
    EXPECT_EQ(manager->GetKeyColour(), 0x1234u);
    sQNSpriteImage* entry = nullptr;
    ASSERT_TRUE(manager->AcquireImage(0x10, kGroup, &entry));
    ASSERT_NE(entry->image, nullptr);
    EXPECT_EQ(entry->useCount, 1u);
    u32 key = 0;
    ASSERT_TRUE(entry->image->GetColorKey(&key));
    EXPECT_EQ(key, 0x1234u); // loaded images take the window resources' colour 0
    sQNSpriteImage* again = nullptr;
    ASSERT_TRUE(manager->AcquireImage(0x10, kGroup, &again));
    // Both callers share one entry and one image; only the count grows, and each acquisition needs
    // its own release.
    EXPECT_EQ(again, entry);
    EXPECT_EQ(entry->useCount, 2u);
    EXPECT_EQ(manager->ReleaseImage(0x10, kGroup), 1u);
    // The last user releases the image, while the entry with its extents stays for the next
    // acquisition.
    EXPECT_EQ(manager->ReleaseImage(0x10, kGroup), 0u);
    EXPECT_EQ(entry->image, nullptr);
    EXPECT_EQ(manager->GetImage(0x10, kGroup), entry); // the entry stays, unused
    EXPECT_EQ(entry->useCount, 0u);
    // One release too many answers 0 again, so the count does not wrap below zero.
    EXPECT_EQ(manager->ReleaseImage(0x10, kGroup), 0u);

    // Without an index entry, the extents come from the image: the anchor is the middle of
    // the bottom row.
    ASSERT_TRUE(manager->AcquireImage(0x11, kGroup, &entry));
    // For the 64 x 40 image the anchor is (64 / 2, 40 - 1) = (32, 39), which leaves 64 - 32 = 32
    // to the right and 40 - 39 = 1 below.
    EXPECT_EQ(entry->left, 32);
    EXPECT_EQ(entry->top, 39);
    EXPECT_EQ(entry->right, 32);
    EXPECT_EQ(entry->bottom, 1);
    EXPECT_EQ(manager->GetImage(0x11, kGroup), entry);
    // A key no file holds: the entry stays without an image.
    EXPECT_FALSE(manager->AcquireImage(0x99, kGroup, &entry));
    ASSERT_NE(manager->GetImage(0x99, kGroup), nullptr);
    EXPECT_EQ(manager->GetImage(0x99, kGroup)->image, nullptr);
    // Stop releases the images still acquired and returns every entry.
    ASSERT_TRUE(manager->Stop());
    EXPECT_FALSE(manager->IsStarted());
    EXPECT_EQ(manager->GetFreeEntryCount(), manager->GetEntryCapacity());
    EXPECT_EQ(manager->GetIndexCount(), 0u);
    EXPECT_EQ(manager->GetImageFileCount(), 0u);
    EXPECT_TRUE(manager->Stop());
}

// With no index registered, new entries go into a map of the manager's own.
TEST_F(SpriteTest, AcquireWorksWithNoIndexRegistered) {
    // No index file is written, so the two lookups below can be answered only from the image file.
    WriteImages();
    Start();
    EXPECT_EQ(QNSpriteManager()->GetIndexCount(), 0u);
    sQNSpriteImage* entry = nullptr;
    ASSERT_TRUE(QNSpriteManager()->AcquireImage(0x11, kGroup, &entry));
    EXPECT_EQ(QNSpriteManager()->GetImage(0x11, kGroup), entry);
    ASSERT_NE(QNSpriteManager()->GetImage(0x12, kGroup), nullptr); // from its extents record
    EXPECT_EQ(QNSpriteManager()->ReleaseImage(0x11, kGroup), 0u);
    // Acquired again so that Stop finds an image in use in the manager's own map.
    ASSERT_TRUE(QNSpriteManager()->AcquireImage(0x11, kGroup, &entry));
    ASSERT_TRUE(QNSpriteManager()->Stop());
    EXPECT_EQ(QNSpriteManager()->GetFreeEntryCount(), QNSpriteManager()->GetEntryCapacity());
}

// ---- descriptions --------------------------------------------------------------------------

std::string Description(const std::string& frames, u32 count, const std::string& before = "",
                        u32 layerFlags = 0) {
    // The frame count is written as given and not checked against the frame lines, which lets
    // tests claim more or fewer frames than they supply. The text before the version line is for
    // comments.
    return before +
           "Version: 1\r\nSprInstCLSID: 12345\r\nZoomCount: 5\r\nRotCount: 4\r\n"
           "ZoomSetCount: 1\r\nAnimSetCount: 2\r\nAnimFrames: 3\r\nRegRects: 0\r\n"
           "LayerFlags: " +
           std::to_string(layerFlags) + "\r\nFrames: " + std::to_string(count) + "\r\n" + frames;
}

// Reads the text through a record in memory and answers what Read answers.
bool ReadDescription(cQNSpriteInstance* sprite, const std::string& text) {
    cMemoryRecord record(Text(text));
    return sprite->Read(&record);
}

// A frame line holds the frame number, the second and first key words, the zoom and the x and y
// offset.
TEST_F(SpriteTest, TextDescriptionsNameTheManagersImages) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    cQNSpriteInstance early;
    // Fails even without frames: reading a description requires a started manager.
    EXPECT_FALSE(ReadDescription(&early, Description("", 0))); // no manager started
    Start();
    const std::string frames = "Frame: 0, 00000005, 00000010, -2, 3, 4\r\n"
                               "Frame: 1, 00000005, 00000012, 0, 0, 0\r\n";
    cQNSpriteInstance sprite;
    // 0x12 is in no index; its frame is accepted because the image file has an extents record for
    // it. Comment lines may stand before the version line.
    ASSERT_TRUE(ReadDescription(&sprite, Description(frames, 2, ";a comment\r\n;another\r\n")));
    EXPECT_EQ(sprite.GetClassId(), 12345u);
    EXPECT_EQ(sprite.GetZoomCount(), 5);
    EXPECT_EQ(sprite.GetRotCount(), 4);
    EXPECT_EQ(sprite.GetZoomSetCount(), 1);
    EXPECT_EQ(sprite.GetAnimSetCount(), 2);
    EXPECT_EQ(sprite.GetAnimFrames(), 3);
    EXPECT_EQ(sprite.GetFrameCount(), 2);
    ASSERT_EQ(sprite.GetFrames().size(), 2u);
    // The frame points to the manager's own entry rather than a copy, so the description depends
    // on the manager that was running when it was read.
    EXPECT_EQ(sprite.GetFrames()[0].image, QNSpriteManager()->GetImage(0x10, kGroup));
    EXPECT_EQ(sprite.GetFrames()[0].zoom, -2);
    EXPECT_EQ(sprite.GetFrames()[0].x, 3);
    // Frames already there: a second read answers false.
    EXPECT_FALSE(ReadDescription(&sprite, Description(frames, 2)));

    struct Case {
        const char* name;
        std::string text;
    } failing[] = {
        {"a comment after the version line", "Version: 1\r\n;late comment\r\nSprInstCLSID: 1\r\n"},
        {"a missing image", Description("Frame: 0, 00000005, 00000077, 0, 0, 0\r\n", 1)},
        {"fewer frames than counted", Description(frames, 3)},
        {"a frame line of five values", Description("Frame: 0, 00000005, 00000010, 0, 0\r\n", 1)},
        {"a record that ends early", "Version: 1\r\nSprInstCLSID: 1\r\n"},
        {"nothing", ""},
    };
    for (const Case& c : failing) {
        // A fresh object per case, because one that already holds frames would refuse the read and
        // hide the real reason.
        cQNSpriteInstance other;
        EXPECT_FALSE(ReadDescription(&other, c.text)) << c.name;
    }
}

// Every value is read through the 32-bit formats: the reader gives what glibc's sscanf gives
// with them, cut to the field.
TEST_F(SpriteTest, TextValuesParseAsThe32BitFormatsParse) {
    Start();
    struct Case {
        // Replaces the line with the same name in an otherwise valid description.
        std::string line;
        // Passed to sscanf to obtain the expected value, so the test does not repeat the reader's
        // own parsing.
        const char* format;
        // Fetches the parsed field; values narrower than 32 bits are widened without a sign, to
        // match the masked result of sscanf.
        u32 (*field)(const cQNSpriteInstance&);
        u32 width; // bits kept of the value
    } cases[] = {
        {"SprInstCLSID: 4294967295", "SprInstCLSID: %" SCNu32,
         [](const cQNSpriteInstance& s) { return s.GetClassId(); }, 32},
        {"ZoomCount: -3", "ZoomCount: %" SCNd32,
         [](const cQNSpriteInstance& s) { return u32{s.GetZoomCount()}; }, 8},
        {"ZoomCount: 300", "ZoomCount: %" SCNd32,
         [](const cQNSpriteInstance& s) { return u32{s.GetZoomCount()}; }, 8},
        {"LayerFlags: 3", "LayerFlags: %" SCNu32 "d",
         [](const cQNSpriteInstance& s) { return s.GetLayerFlags(); }, 32},
        {"LayerFlags: 3d", "LayerFlags: %" SCNu32 "d",
         [](const cQNSpriteInstance& s) { return s.GetLayerFlags(); }, 32},
        {"RegRects: 4294967295", "RegRects: %" SCNu32,
         [](const cQNSpriteInstance& s) { return u32{s.GetRegRects()}; }, 8},
    };
    // The shortest complete description: it has no frames, so it needs no image files.
    const std::string lines[] = {
        "Version: 1",      "SprInstCLSID: 7", "ZoomCount: 1", "RotCount: 1",   "ZoomSetCount: 1",
        "AnimSetCount: 1", "AnimFrames: 1",   "RegRects: 1",  "LayerFlags: 1", "Frames: 0"};
    for (const Case& c : cases) {
        std::string text;
        for (const std::string& line : lines) {
            // Lines are matched by the text before the colon.
            const bool same = line.substr(0, line.find(':')) == c.line.substr(0, c.line.find(':'));
            text += (same ? c.line : line) + "\r\n";
        }
        u32 expected = 0;
        // The signed formats store into the same 32 bits: -3 becomes 0xFFFFFFFD, of which eight
        // bits leave 253. A literal after a conversion does not change the result of 1, so
        // LayerFlags parses with and without its trailing d.
        ASSERT_EQ(std::sscanf(c.line.c_str(), c.format, &expected), 1) << c.line;
        // Shifting a 32-bit 1 by 32 is undefined, so full-width values skip the mask.
        if (c.width < 32) {
            expected &= (1u << c.width) - 1;
        }
        cQNSpriteInstance sprite;
        ASSERT_TRUE(ReadDescription(&sprite, text)) << c.line;
        EXPECT_EQ(c.field(sprite), expected) << c.line;
    }
    EXPECT_EQ(300 & 0xFF, 44);

    // The frame count keeps its low 16 bits; "%08lx" reads at most eight digits, so a
    // longer word breaks its line; a line without its value does not parse.
    WriteImages();
    cQNString images(Win(sprites + "/images.DAT"));
    // Start ran before this file existed, so it has to be added by hand.
    QNSpriteManager()->AddImageFile(&images, true);
    cQNSpriteInstance counted;
    // 65537 keeps 1 in its low 16 bits, so the single frame line is enough.
    ASSERT_TRUE(
        ReadDescription(&counted, Description("Frame: 0, 00000005, 00000012, 0, 0, 0\r\n", 65537)));
    EXPECT_EQ(counted.GetFrameCount(), 1);
    u32 second = 0, first = 0;
    i32 number = 0, zoom = 0, x = 0, y = 0;
    // The second word has nine digits. After eight of them the format expects a comma but meets
    // the 5, so sscanf stops after two values.
    const char* longWord = "Frame: 0, 000000005, 00000012, 0, 0, 0";
    EXPECT_LT(std::sscanf(longWord,
                          "Frame: %" SCNd32 ", %08" SCNx32 ", %08" SCNx32 ", %" SCNd32 ", %" SCNd32
                          ", %" SCNd32,
                          &number, &second, &first, &zoom, &x, &y),
              6);
    cQNSpriteInstance broken;
    EXPECT_FALSE(ReadDescription(&broken, Description(std::string(longWord) + "\r\n", 1)));
    cQNSpriteInstance missing;
    EXPECT_FALSE(ReadDescription(&missing, "Version: 1\r\nSprInstCLSID:\r\n"));
}

// Writes a description read from text, compares the bytes, reads them back, and then cuts them at
// each length.
TEST_F(SpriteTest, TheByteFormIsExactAndReadsBack) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    Start();
    cQNSpriteInstance sprite;
    ASSERT_TRUE(ReadDescription(&sprite, Description("Frame: 0, 00000005, 00000010, -2, 3, -4\r\n"
                                                     "Frame: 1, 00000005, 00000013, 1, 0, 7\r\n",
                                                     2, "", 3)));
    cMemoryRecord written;
    sprite.Write(&written);
    // The head takes 24 bytes and each frame 15: number, second and first key word, a zoom of one
    // byte, and x and y. Negative values stay signed, so a zoom of -2 is 0xFE.
    const auto expected =
        Cat({Text("BIN\r"), U32s({1, 12345}), std::vector<u8>{5, 4, 1, 2, 3, 0}, U32s({3}),
             U16s({2}), U16s({0}), U32s({5, 0x10}), std::vector<u8>{0xFE}, U16s({3, -4}), U16s({1}),
             U32s({5, 0x13}), std::vector<u8>{1}, U16s({0, 7})});
    EXPECT_EQ(written.bytes, expected);

    cQNSpriteInstance back;
    cMemoryRecord stored(written.bytes);
    ASSERT_TRUE(back.Read(&stored));
    EXPECT_EQ(back.GetLayerFlags(), 3u);
    ASSERT_EQ(back.GetFrames().size(), 2u);
    // The bytes hold the image's key, not a pointer; reading looks the entry up in the manager
    // again.
    EXPECT_EQ(back.GetFrames()[1].image, QNSpriteManager()->GetImage(0x13, kGroup));
    EXPECT_EQ(back.GetFrames()[0].y, -4);
    // A record cut anywhere answers false.
    for (size_t cut = 4; cut < expected.size(); ++cut) {
        cQNSpriteInstance shortOne;
        cMemoryRecord record(std::vector<u8>(expected.begin(), expected.begin() + cut));
        EXPECT_FALSE(shortOne.Read(&record)) << cut;
    }

    // Twenty frames take 24 + 20 x 15 bytes.
    std::string frames;
    for (int i = 0; i < 20; ++i) {
        frames += "Frame: " + std::to_string(i) + ", 00000005, 00000010, 0, 0, 0\r\n";
    }
    cQNSpriteInstance twenty;
    // Text with more frames than the earlier cases, to check that the size grows by a fixed amount
    // per frame.
    ASSERT_TRUE(ReadDescription(&twenty, Description(frames, 20)));
    cMemoryRecord big;
    twenty.Write(&big);
    EXPECT_EQ(big.bytes.size(), 324u);
}

TEST_F(SpriteTest, FramesMeasureHitAndDraw) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    Start();
    cQNSpriteInstance sprite;
    // Three frames of one image at different zooms: -2 halves it, 2 doubles it and 0 leaves it as
    // it is. Only the last one has an offset.
    ASSERT_TRUE(ReadDescription(&sprite, Description("Frame: 0, 00000005, 00000010, -2, 0, 0\r\n"
                                                     "Frame: 1, 00000005, 00000010, 2, 0, 0\r\n"
                                                     "Frame: 2, 00000005, 00000010, 0, 5, 6\r\n",
                                                     3)));
    // Zoom -2 over the extents 32, 39, 32, 1.
    EXPECT_EQ(sprite.GetFrameWidth(0), 32);
    // Half of 39 + 1. The placed rectangle below halves each extent separately instead, 39 to 19
    // and 1 to 0, and so runs from 81 to 100, 19 rows.
    EXPECT_EQ(sprite.GetFrameHeight(0), 20);
    sQNRect placed;
    ASSERT_TRUE(sprite.GetPlacedRect(0, &placed, 100, 100));
    EXPECT_EQ((std::vector<i32>{placed.left, placed.top, placed.right, placed.bottom}),
              (std::vector<i32>{84, 81, 116, 100}));
    i32 e[4];
    ASSERT_TRUE(sprite.GetExtents(1, e));
    // A zoom of 2 doubles each of the four extents.
    EXPECT_EQ((std::vector<i32>{e[0], e[1], e[2], e[3]}), (std::vector<i32>{64, 78, 64, 2}));
    EXPECT_EQ(sprite.GetFrameWidth(2), 64);
    EXPECT_EQ(sprite.GetFrameHeight(2), 40);
    i32 ax = 0, ay = 0;
    ASSERT_TRUE(sprite.GetAnchor(2, &ax, &ay));
    // The anchor is the left and top extent; the frame's offset of (5, 6) is not added.
    EXPECT_EQ(ax, 32);
    EXPECT_EQ(ay, 39);
    sQNRect bounds;
    ASSERT_TRUE(sprite.GetFrameBounds(0, &bounds));
    EXPECT_EQ(bounds.right, 32);
    // An index past the last frame is answered with 0 or false rather than read.
    EXPECT_EQ(sprite.GetFrameWidth(3), 0); // no such frame
    EXPECT_FALSE(sprite.GetPlacedRect(3, &placed, 0, 0));

    // Hit tests need the image: acquired, a visible pixel hits, a key pixel, one past the
    // width and negative coordinates do not.
    EXPECT_FALSE(sprite.HitTest(2, 10, 10));
    // The three frames share one entry, so this single acquisition also serves the hit tests on
    // frames 0 and 1.
    ASSERT_TRUE(sprite.AcquireFrameImage(2));
    EXPECT_TRUE(sprite.HitTest(2, 10, 10));
    EXPECT_FALSE(sprite.HitTest(2, 1, 1));
    // The image is 64 wide, so 63 is the last column.
    EXPECT_FALSE(sprite.HitTest(2, 64, 10));
    EXPECT_FALSE(sprite.HitTest(2, -1, 10));
    EXPECT_TRUE(sprite.HitTest(0, 5, 3));   // (10, 6) of the image
    EXPECT_FALSE(sprite.HitTest(0, 1, 1));  // (2, 2): key
    EXPECT_TRUE(sprite.HitTest(1, 20, 20)); // (10, 10)

    // Draws into a 5-6-5 buffer of D whose memory is open.
    auto draw = [&](u16 frame, u32 flags, const sQNRect& at) {
        // A fresh target per draw, so results do not mix. It is not held by the fixture and is
        // released below, once its pixels have been copied.
        auto* target = new cQNBuffer();
        EXPECT_TRUE(target->Init(128, 96, sQNPixelFormat(7), nullptr, sQNZFormat{}, 0, false));
        target->FillAll(D, nullptr);
        EXPECT_TRUE(target->Lock(0x40));
        const bool drawn = sprite.DrawInRect(target, &at, frame, flags, nullptr);
        std::vector<u16> pixels(128 * 96);
        // Read before the unlock, since the target is still locked from the draw.
        for (u32 y = 0; y < 96; ++y) {
            for (u32 x = 0; x < 128; ++x) {
                pixels[y * 128 + x] = static_cast<u16>(target->GetPixel(x, y));
            }
        }
        target->Unlock(0x40);
        target->Release();
        return std::pair{drawn, pixels};
    };
    // Exactly the size of the image, so frame 2 is drawn one to one with its corner at (10, 20).
    const sQNRect whole{10, 20, 74, 60};
    const auto untouched = std::vector<u16>(128 * 96, D);
    auto [none, nonePixels] = draw(2, 0x00020000, whole);
    // With this flag the draw answers false and leaves the target as it was.
    EXPECT_FALSE(none);
    EXPECT_EQ(nonePixels, untouched);
    auto [plain, plainPixels] = draw(2, 0, whole);
    EXPECT_TRUE(plain);
    // B is at (9, 5) of the image and so at (19, 25) of the target.
    EXPECT_EQ(plainPixels[(20 + 5) * 128 + 10 + 9], B);
    EXPECT_EQ(plainPixels[(20 + 10) * 128 + 10 + 20], A);
    EXPECT_EQ(plainPixels[(20 + 1) * 128 + 10 + 1], D); // key pixels leave the target
    // Translucent at 255 x 0.00392 = 0.9996: t = 30.
    auto [translucent, translucentPixels] = draw(2, 0x10000 | 255, whole);
    EXPECT_TRUE(translucent);
    // The weight is 0.9996 x 31 = 30.98, cut to 30. The next check makes sure that 30 and 31 give
    // different pixels, since otherwise this one could not tell them apart: red is 29 and 30.
    EXPECT_EQ(translucentPixels[(20 + 10) * 128 + 30], QNSpanMix(A, D, 30, false));
    EXPECT_NE(QNSpanMix(A, D, 30, false), QNSpanMix(A, D, 31, false));
    EXPECT_EQ(translucentPixels[(20 + 1) * 128 + 11], D);
    // Coloured: each pixel half and half with the colour.
    auto [coloured, colouredPixels] = draw(2, 0x001F, whole);
    EXPECT_TRUE(coloured);
    // The low 16 bits of the flags are the colour. The weights are 15 and 17 of 32, and the
    // target's own D plays no part in the result.
    EXPECT_EQ(colouredPixels[(20 + 5) * 128 + 19], QNSpanMix(B, 0x001F, 15, false));
    // Zoomed by 2: each pixel fills a 2 x 2 block.
    const sQNRect twice{0, 0, 128, 80};
    auto [zoomed, zoomedPixels] = draw(1, 0, twice);
    EXPECT_TRUE(zoomed);
    for (u32 dy = 0; dy < 2; ++dy) {
        for (u32 dx = 0; dx < 2; ++dx) {
            EXPECT_EQ(zoomedPixels[(10 + dy) * 128 + 18 + dx], B);
        }
    }
    // DrawAt places the anchor, DrawAtOffset the corner behind the frame's offset.
    auto* target = new cQNBuffer();
    ASSERT_TRUE(target->Init(128, 96, sQNPixelFormat(7), nullptr, sQNZFormat{}, 0, false));
    target->FillAll(D, nullptr);
    ASSERT_TRUE(target->Lock(0x40));
    // The anchor (32, 39) goes to (42, 59), which puts the corner at (42 - 32, 59 - 39).
    EXPECT_TRUE(sprite.DrawAt(target, 42, 59, 2, 0, nullptr)); // corner (10, 20)
    EXPECT_EQ(target->GetPixel(10 + 9, 20 + 5), B);
    EXPECT_TRUE(sprite.DrawAtOffset(target, 0, 0, 2, 0, nullptr)); // corner (5, 6)
    EXPECT_EQ(target->GetPixel(5 + 9, 6 + 5), B);
    target->Unlock(0x40);
    target->Release();
    // The draws above took no references of their own, so this is the last one. The image goes,
    // and the same hit test that passed before now fails.
    EXPECT_EQ(sprite.ReleaseFrameImage(2), 0u);
    EXPECT_FALSE(sprite.HitTest(2, 10, 10));
}

// ---- run-time objects ------------------------------------------------------------------------

int g_alive = 0;

// A sprite object that records what it is given, so a test can walk the chain and read each
// layer's description and number. g_alive counts the living ones.
class cTestSpriteObject : public cIQNSpriteObject {
public:
    cTestSpriteObject() { ++g_alive; }
    virtual ~cTestSpriteObject() { --g_alive; }
    bool QueryInterface(u32 iid, void** out) override {
        // Refuses before touching out or the count, so a failed query leaves no reference behind.
        if (!out || (iid != kIID_IQNSpriteObject && iid != kIID_IQNUnknown)) {
            return false;
        }
        *out = static_cast<cIQNSpriteObject*>(this);
        AddRef();
        return true;
    }
    u32 AddRef() override { return ++count; }
    u32 Release() override {
        // The count starts at 0, so a reference must have been taken before the first Release.
        if (--count == 0) {
            delete this;
            return 0;
        }
        return count;
    }
    void SetDescription(cQNSpriteInstance* d) override { description = d; }
    void SetLayer(u32 l) override { layer = l; }
    // Stores one successor without taking a reference; the chain's owner has to release each
    // layer.
    void AddLayer(cIQNSpriteObject* n) override { next = n; }
    cIQNSpriteObject* GetNextLayer() override { return next; }

    u32 count = 0;
    cQNSpriteInstance* description = nullptr;
    u32 layer = 0;
    cIQNSpriteObject* next = nullptr;
};

// Answers only the root interface.
class cNotASpriteObject : public cIQNUnknown {
public:
    // Counted together with the sprite objects, so that g_alive also shows whether a rejected
    // object was destroyed.
    cNotASpriteObject() { ++g_alive; }
    virtual ~cNotASpriteObject() { --g_alive; }
    bool QueryInterface(u32 iid, void** out) override {
        if (!out || iid != kIID_IQNUnknown) {
            return false;
        }
        *out = this;
        AddRef();
        return true;
    }
    u32 AddRef() override { return ++count; }
    u32 Release() override {
        // An object that was just created, with a count of 0, is destroyed by one Release. That
        // matters when the query for the sprite interface fails and no reference was ever taken.
        if (count <= 1) {
            delete this;
            return 0;
        }
        return --count;
    }
    u32 count = 0;
};

// Class numbers for these tests; the next number up, 0x7E571003, is left unregistered for the case
// of an unknown class.
constexpr u32 kSpriteClass = 0x7E571001;
constexpr u32 kOtherClass = 0x7E571002;

// A module whose two classes let a description name one that yields sprite objects and one that
// does not.
class cTestSprites : public cQNCOMModule {
public:
    cTestSprites() {
        AddClass(
            kSpriteClass,
            []() -> cIQNUnknown* {
                return static_cast<cIQNSpriteObject*>(new cTestSpriteObject());
            },
            0);
        AddClass(
            kOtherClass, []() -> cIQNUnknown* { return new cNotASpriteObject(); }, 0);
    }
};

// Creates chains of one to three layers, moves them to another description and releases them.
TEST_F(SpriteTest, RunTimeObjectsFormOneChainOfLayers) {
    WriteImages();
    WriteIndex("main.SII", kIndex);
    Start();
    // Static because the program's module gets its address and the test never removes it, so it
    // has to outlive the test.
    static cTestSprites classes;
    QNCOMModule()->AddChild(&classes);
    auto describe = [](u32 classId, u32 layerFlags) {
        // No frames are needed, as only the class number and the layer flags matter here.
        return "Version: 1\r\nSprInstCLSID: " + std::to_string(classId) +
               "\r\nZoomCount: 1\r\nRotCount: 1\r\nZoomSetCount: 1\r\nAnimSetCount: 1\r\n"
               "AnimFrames: 1\r\nRegRects: 0\r\nLayerFlags: " +
               std::to_string(layerFlags) + "\r\nFrames: 0\r\n";
    };
    // Bit 0 adds a second layer and bit 1 a third, but only behind the second: flags of 2 alone
    // still give one layer.
    for (auto [flags, layers] : {std::pair{0u, 1}, {1u, 2}, {3u, 3}, {2u, 1}}) {
        cQNSpriteInstance sprite;
        ASSERT_TRUE(ReadDescription(&sprite, describe(kSpriteClass, flags)));
        cIQNSpriteObject* object = nullptr;
        ASSERT_TRUE(sprite.CreateSpriteObject(&object)) << flags;
        int chain = 0;
        u32 expectedLayer = 0;
        for (cIQNSpriteObject* layer = object; layer; layer = layer->GetNextLayer()) {
            auto* own = static_cast<cTestSpriteObject*>(layer);
            EXPECT_EQ(own->description, &sprite);
            // The first object is layer 0 and the numbers rise along the chain.
            EXPECT_EQ(own->layer, expectedLayer++);
            ++chain;
        }
        EXPECT_EQ(chain, layers) << flags;
        // No object may live outside the chain.
        EXPECT_EQ(g_alive, layers);
        cQNSpriteInstance other;
        ASSERT_TRUE(ReadDescription(&other, describe(kSpriteClass, flags)));
        // Passes the existing chain to another description without making new objects; each layer
        // must now point to it.
        ASSERT_TRUE(other.AttachSpriteObject(&object));
        for (cIQNSpriteObject* layer = object; layer; layer = layer->GetNextLayer()) {
            EXPECT_EQ(static_cast<cTestSpriteObject*>(layer)->description, &other);
        }
        // The chain is released through the first description although it is attached to the
        // other. One call destroys the layers and clears the pointer, so the two calls that follow
        // get null and answer false.
        ASSERT_TRUE(sprite.ReleaseSpriteObject(&object));
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(g_alive, 0);
        EXPECT_FALSE(sprite.ReleaseSpriteObject(&object));
        EXPECT_FALSE(sprite.AttachSpriteObject(&object));
    }
    // A class that is no sprite object makes nothing and leaves nothing alive.
    cQNSpriteInstance wrong;
    // The flags ask for two layers, yet the first object already fails to give the sprite
    // interface. It has to be destroyed and the pointer must stay null.
    ASSERT_TRUE(ReadDescription(&wrong, describe(kOtherClass, 1)));
    cIQNSpriteObject* object = nullptr;
    EXPECT_FALSE(wrong.CreateSpriteObject(&object));
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(g_alive, 0);
    cQNSpriteInstance unknown;
    // No module offers this class number, so creation fails before an object exists.
    ASSERT_TRUE(ReadDescription(&unknown, describe(0x7E571003, 0)));
    EXPECT_FALSE(unknown.CreateSpriteObject(&object));
    EXPECT_EQ(g_alive, 0);
}

// Checks the reference count, the flags and the key of a description created on the heap.
TEST_F(SpriteTest, TheDescriptionIsAPersistentResource) {
    auto* sprite = new cQNSpriteInstance();
    void* out = nullptr;
    ASSERT_TRUE(sprite->QueryInterface(kIID_QNSpriteInstance, &out));
    EXPECT_EQ(out, sprite);
    ASSERT_TRUE(sprite->QueryInterface(kIID_IQNPersistResource, &out));
    // The two queries took one reference each, so one is left; the Release at the end drops it and
    // destroys the object.
    EXPECT_EQ(sprite->Release(), 1u);
    EXPECT_TRUE(sprite->SetFlags(0x5));
    EXPECT_TRUE(sprite->TestFlags(0x4));
    // TestFlags wants every bit asked for: of 0x6 only 0x4 is set in 0x5.
    EXPECT_FALSE(sprite->TestFlags(0x6));
    EXPECT_TRUE(sprite->ClearFlags(0x1));
    EXPECT_EQ(sprite->GetFlags(), 0x4u);
    EXPECT_FALSE(sprite->Reserved());
    sQNResKey key = Key(1, 2, 3);
    *sprite->GetKey() = key;
    sQNResKey copy;
    // The key was written through the pointer from GetKey; this form copies it out, so the two
    // must agree.
    ASSERT_TRUE(sprite->GetKey(&copy));
    EXPECT_TRUE(QNResKeyEqual(copy, key));
    EXPECT_EQ(sprite->Release(), 0u);
}

} // namespace
