// The holders of localised strings and images and the accessor of the resource manager.
#include "ResourceTestSupport.h"

#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNDBSegmentIndexedFile.h"
#include "framework/resources/QNEllipsizeText.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNStringResource.h"

#include "tests/support/FontFiles.h"
#include "tests/support/ImageFixture.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <utility>

namespace {

using restest::Key;
using restest::PutRecord;
using restest::Win;

constexpr u32 kGroup = 0x63DE4715;

std::vector<u8> StringRecord(const std::string& text) {
    std::vector<u8> bytes;
    const u32 length = static_cast<u32>(text.size());
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<u8>(length >> (8 * i)));
    }
    bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}

class HoldersTest : public voxtest::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        restest::EnsureEditorClasses();
    }

    // A string table of kGroup (by default instances 1 "Open" and 2 "Save"), registered
    // with the manager with the string factory.
    void AddStringTable(const std::vector<std::pair<u32, std::string>>& strings = {{1, "Open"},
                                                                                   {2, "Save"}}) {
        const std::string host = m_folder.Path() + "/strings.ixf";
        cQNString path(Win(host));
        {
            cQNDBSegmentIndexedFile writer;
            ASSERT_TRUE(writer.Create(&path));
            for (const auto& [instance, text] : strings) {
                ASSERT_TRUE(PutRecord(&writer, Key(kQNResTypeString, kGroup, instance),
                                      StringRecord(text)));
            }
        }
        auto* segment = new cQNDBSegmentIndexedFile();
        segment->AddRef();
        ASSERT_TRUE(segment->Open(kGroup, &path, true));
        ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNStringResourceFactory, kQNResTypeString));
        ASSERT_TRUE(Manager()->AddSegment(segment));
        segment->Release();
    }

    // The cached resource's count; 0 when it is not cached.
    u32 CachedCount(u32 instance) {
        const sQNResKey key = Key(kQNResTypeString, kGroup, instance);
        cIQNPersistResource* resource = nullptr;
        if (!Manager()->GetResource(&key, kIID_IQNPersistResource,
                                    reinterpret_cast<void**>(&resource))) {
            return 0;
        }
        const u32 count = resource->GetRefCount() - 1;
        resource->Release();
        return count;
    }

    // A bitmapped font read from the file made of f.
    std::unique_ptr<cQNFont> LoadFont(const voxtest::sFbfFile& f) {
        const std::string host = m_folder.Path() + "/font" + std::to_string(++m_fonts) + ".fbf";
        EXPECT_TRUE(voxtest::WriteFileBytes(host, f.Bytes()));
        cQNString path(Win(host));
        auto font = std::make_unique<cQNFont>(&path, true);
        if (!font->Init()) {
            return nullptr;
        }
        return font;
    }

    voxtest::TempFolder m_folder;
    int m_fonts = 0;
};

TEST_F(HoldersTest, StringHoldersFetchCopyAndShareTheCachedText) {
    ASSERT_TRUE(StartImages(plat::kLayout565));
    AddStringTable();

    cQNLocalizedString missing(5, kGroup);
    EXPECT_FALSE(missing.IsValid());
    EXPECT_EQ(missing.GetText().Text(), "");
    sQNResKey key;
    missing.GetKey(&key);
    EXPECT_TRUE(QNResKeyEqual(key, Key(kQNResTypeString, kGroup, 5)));

    cQNLocalizedString a(1, kGroup);
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a.GetText().Text(), "Open");
    // The cache and the holder.
    EXPECT_EQ(CachedCount(1), 2u);
    {
        cQNLocalizedString again(1, kGroup);
        EXPECT_EQ(CachedCount(1), 3u);
    }
    EXPECT_EQ(CachedCount(1), 2u);

    cQNLocalizedString& self = a;
    a = self;
    EXPECT_EQ(a.GetText().Text(), "Open");
    EXPECT_EQ(CachedCount(1), 2u);

    cQNLocalizedString b(2, kGroup);
    EXPECT_EQ(b.GetText().Text(), "Save");
    b = a;
    EXPECT_EQ(b.GetText().Text(), "Open");
    b.GetKey(&key);
    EXPECT_TRUE(QNResKeyEqual(key, Key(kQNResTypeString, kGroup, 1)));
    EXPECT_EQ(CachedCount(1), 3u);
    EXPECT_EQ(CachedCount(2), 1u); // only the cache holds "Save" now

    cQNLocalizedString copy(b);
    EXPECT_EQ(copy.GetText().Text(), "Open");
    cQNLocalizedString none;
    EXPECT_FALSE(none.IsValid());
    none.GetKey(&key);
    EXPECT_TRUE(QNResKeyEqual(key, Key(kQNResTypeString, 0, 0)));
    none = missing;
    EXPECT_EQ(none.GetText().Text(), "");
}

TEST_F(HoldersTest, WithoutAManagerHoldersStayEmptyUntilOneIsRegistered) {
    ASSERT_TRUE(StartImages(plat::kLayout565, false));
    EXPECT_EQ(QNResourceManager(), nullptr);
    cQNLocalizedString early(1, kGroup);
    cQNImageRef earlyImage(1, kGroup, 0, sQNPixelFormat(4));

    AddManager();
    EXPECT_EQ(QNResourceManager(), Manager());
    AddStringTable();
    // A holder fetches once: the early ones stay empty.
    EXPECT_FALSE(early.IsValid());
    EXPECT_FALSE(earlyImage.IsValid());
    EXPECT_EQ(cQNLocalizedString(1, kGroup).GetText().Text(), "Open");

    // The remembered manager is answered even when the framework is gone.
    Stop();
    EXPECT_EQ(QNResourceManager(), Manager());
}

TEST_F(HoldersTest, AnImageHolderWithoutAnImageFactoryStaysEmpty) {
    ASSERT_TRUE(StartImages(plat::kLayout565));
    AddStringTable();
    cQNImageRef image(1, kGroup, 0, sQNPixelFormat(4));
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.GetImage(), nullptr);
}

// The road of a user-interface image: a folder holding "0000002a.bmp", a directory
// segment, the manager, the loader, a holder, and a blit of what it holds.
TEST_F(HoldersTest, AnImageTravelsFromItsFolderToTheScreenInTheDisplaysLayout) {
    const std::filesystem::path fixtures =
        std::filesystem::path(__FILE__).parent_path().parent_path() / "graphics" / "fixtures" /
        "bmp";
    for (u32 layout : {plat::kLayout565, plat::kLayout555}) {
        SCOPED_TRACE(layout);
        ASSERT_TRUE(StartImages(layout));
        constexpr u32 kArt = 0x82B9B75B;
        std::filesystem::copy_file(fixtures / "im24_5x3.bmp", m_folder.Path() + "/0000002a.bmp",
                                   std::filesystem::copy_options::overwrite_existing);
        auto* segment = new cQNDBSegmentDirectory();
        segment->AddRef();
        cQNString bmp("bmp");
        segment->GetExtensionTable()->AddType(kQNResTypeImage, &bmp);
        cQNString folder(Win(m_folder.Path()) + "\\");
        ASSERT_TRUE(segment->Open(kArt, &folder, true));
        ASSERT_TRUE(segment->OpenStore(true, false));
        ASSERT_TRUE(Manager()->AddSegment(segment));
        segment->Release();
        // The editor registers the loader twice.
        ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNImageLoader, kQNResTypeImage));
        ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNImageLoader, kQNResTypeImage));

        cQNImageRef missing(43, kArt, 0, sQNPixelFormat(4));
        EXPECT_FALSE(missing.IsValid());
        cQNImageRef image(42, kArt, 0, sQNPixelFormat(4));
        ASSERT_TRUE(image.IsValid());
        sQNPixelFormat format;
        EXPECT_EQ(image.GetImage()->GetPixelFormat(&format)->code, DisplayCode());
        EXPECT_EQ(image.GetImage()->GetWidth(), 5u);
        {
            cQNImageRef again(42, kArt, 0, sQNPixelFormat(4));
            EXPECT_EQ(again.GetImage(), image.GetImage()); // the cached one
        }

        cQNBuffer* screen = nullptr;
        ASSERT_TRUE(Display().CreateBuffer(&screen));
        ASSERT_TRUE(screen->Init(8, 6, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false));
        screen->FillAll(0, nullptr);
        const sQNRect src{0, 0, 5, 3};
        const sQNRect at{2, 1, 7, 4};
        ASSERT_TRUE(image.GetImage()->BlitTo(screen, &src, &at, nullptr));
        std::ifstream in(fixtures / "im24_5x3.rgb", std::ios::binary);
        const std::vector<u8> rgb((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(screen->Lock(0x40));
        for (u32 y = 0; y < 6; ++y) {
            for (u32 x = 0; x < 8; ++x) {
                u16 want = 0;
                if (x >= 2 && x < 7 && y >= 1 && y < 4) {
                    const u8* p = &rgb[3 * ((y - 1) * 5 + (x - 2))];
                    QNRGBToPixel16(DisplayCode(), p[0], p[1], p[2], &want);
                }
                EXPECT_EQ(screen->GetPixel(x, y), want) << x << "," << y;
            }
        }
        ASSERT_TRUE(screen->Unlock(0x40));
        screen->Release();
        Manager()->Shutdown();
        Stop();
        SetUp();
    }
}

constexpr u32 kEllipsis = 0x646;

// The tests' font: every byte a cell 3 wide with an advance of 6, so that n bytes measure
// 6n - 3 and the ellipsis "..." measures 15.
TEST_F(HoldersTest, EllipsizingCutsATextToAWidthInAFont) {
    ASSERT_TRUE(StartImages(plat::kLayout565));
    AddStringTable({{kEllipsis, "..."}});
    std::unique_ptr<cQNFont> font = LoadFont(voxtest::MakeTestFbf(1));
    ASSERT_TRUE(font);

    struct sCase {
        const char* text;
        i32 width;
        const char* want;
    } cases[] = {
        {"Open file", 51, "Open file"},  // fits exactly
        {"Open file", 500, "Open file"}, // fits with room
        {"Open file", 2, "Open file"},   // not even "O" fits
        {"Open file", 0, "Open file"},
        {"Open file", -7, "Open file"},
        {"", 10, ""},
        {"Open file", 42, "Open..."},  // 7 fit; 5 fit beside the ellipsis, "Open " trimmed
        {"Ab    cdefgh", 47, "Ab..."}, // every trailing blank goes
        {"Open file", 15, ""},         // 3 fit, but the ellipsis alone takes all 15
        {"Open file", 9, ""},          // 2 fit, the ellipsis is wider
        {"Open file", 16, "..."},      // nothing fits beside the ellipsis
        {"Open file", 21, "O..."},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " in " + std::to_string(c.width));
        cQNString text(c.text);
        QNEllipsizeText(&text, c.width, font.get());
        EXPECT_EQ(text.Text(), c.want);
    }
    cQNString text("Open file");
    QNEllipsizeText(&text, 10, nullptr);
    QNEllipsizeText(nullptr, 10, font.get());
    EXPECT_EQ(text.Text(), "Open file");
}

TEST_F(HoldersTest, AMissingEllipsisCutsTheTextBare) {
    ASSERT_TRUE(StartImages(plat::kLayout565));
    AddStringTable();
    std::unique_ptr<cQNFont> font = LoadFont(voxtest::MakeTestFbf(1));
    ASSERT_TRUE(font);
    for (const auto& [width, want] : {std::pair<i32, const char*>{40, "Open fi"},
                                      {28, "Open"}, // "Open " trimmed
                                      {3, "O"}}) {
        cQNString text("Open file");
        QNEllipsizeText(&text, width, font.get());
        EXPECT_EQ(text.Text(), want) << width;
    }
}

// A font may give its dots negative advances: the ellipsis then measures less than
// nothing, and the room beside it would pass the largest width.
TEST_F(HoldersTest, AnEllipsisOfNegativeWidthLeavesTheRoomClamped) {
    ASSERT_TRUE(StartImages(plat::kLayout565));
    AddStringTable({{kEllipsis, "..."}});
    voxtest::sFbfFile f = voxtest::MakeTestFbf(1);
    f.glyphs['.'].advance = -32768;
    f.glyphs['W'].advance = 32767;
    std::unique_ptr<cQNFont> font = LoadFont(f);
    ASSERT_TRUE(font);
    ASSERT_LT(font->GetTextRect("...", 3).right, 0);

    constexpr i32 kWidth = std::numeric_limits<i32>::max();
    // The largest count of "W" whose 32767 (k - 1) + 3 stays within kWidth.
    const size_t fit = static_cast<size_t>((kWidth - 3) / 32767 + 1);
    cQNString text(std::string(fit + 10, 'W'));
    QNEllipsizeText(&text, kWidth, font.get());
    EXPECT_EQ(text.Text(), std::string(fit, 'W') + "...");
}

} // namespace
