// The built pack against its manifest: every entry is there with its size and cells,
// nothing else lies in the pack, and the files read back through the system's own readers.
#include "PackManifest.h"

#include "framework/core/QNIniFile.h"
#include "framework/core/QNString.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/resources/QNDBSegmentDirectory.h"
#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNImageRef.h"
#include "framework/resources/QNSpanImage.h"
#include "platform/PlatPaths.h"
#include "tests/support/ImageFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <vector>

namespace {

using packtest::DataFolder;
using packtest::EntriesOf;
using packtest::Manifest;
using packtest::WindowsDataFolder;

u32 U32At(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<u32>(b[at]) | static_cast<u32>(b[at + 1]) << 8 |
           static_cast<u32>(b[at + 2]) << 16 | static_cast<u32>(b[at + 3]) << 24;
}

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The pack is what its folders hold: "Res" and "Sys" of the data folder (the builder's
// list of what it wrote lies beside them). An empty folder counts as an entry of its own.
std::set<std::string> FilesOfThePack() {
    std::set<std::string> files;
    for (const char* top : {"Res", "Sys"}) {
        const std::filesystem::path root = std::filesystem::path(DataFolder()) / top;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            if (entry.is_regular_file() ||
                (entry.is_directory() && std::filesystem::is_empty(entry.path()))) {
                files.insert(std::filesystem::relative(entry.path(), DataFolder()).string());
            }
        }
    }
    files.erase("Res/pack-contents.txt");
    return files;
}

TEST(PackManifest, TheBuiltPackHoldsEveryEntryAndNothingElse) {
    std::set<std::string> listed;
    std::set<std::string> folded;
    for (const packtest::sEntry& e : Manifest()) {
        EXPECT_TRUE(listed.insert(e.output).second) << "listed twice: " << e.output;
        EXPECT_TRUE(folded.insert(Lower(e.output)).second)
            << "differs from another entry only in case: " << e.output;
    }
    const std::set<std::string> files = FilesOfThePack();
    std::vector<std::string> missing;
    std::vector<std::string> extra;
    std::set_difference(listed.begin(), listed.end(), files.begin(), files.end(),
                        std::back_inserter(missing));
    std::set_difference(files.begin(), files.end(), listed.begin(), listed.end(),
                        std::back_inserter(extra));
    EXPECT_TRUE(missing.empty()) << "first missing: " << (missing.empty() ? "" : missing[0]);
    EXPECT_TRUE(extra.empty()) << "first unlisted: " << (extra.empty() ? "" : extra[0]);
}

// Every picture is the one bitmap form the record reader reads whole: 24 bits,
// uncompressed, bottom-up, the pixels right behind the 54-byte header, of the manifest's
// size, which divides into its cells.
TEST(PackManifest, PicturesAreWholeTwentyFourBitBitmapsOfTheirSize) {
    const std::vector<packtest::sEntry> art = EntriesOf("art");
    ASSERT_GT(art.size(), 100u);
    std::set<std::pair<u32, u32>> keys;
    for (const packtest::sEntry& e : art) {
        SCOPED_TRACE(e.output);
        const packtest::sArt a = packtest::ArtOf(e);
        EXPECT_NE(a.group, 0u);
        EXPECT_TRUE(keys.insert({a.group, a.instance}).second);
        const std::vector<uint8_t> b = packtest::ReadFile(DataFolder() + e.output);
        ASSERT_GE(b.size(), 54u);
        const u32 row = (a.width * 3 + 3) / 4 * 4;
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32At(b, 2), b.size());
        EXPECT_EQ(U32At(b, 10), 54u);
        EXPECT_EQ(U32At(b, 14), 40u);
        EXPECT_EQ(U32At(b, 18), a.width);
        EXPECT_EQ(U32At(b, 22), a.height); // positive: bottom-up
        EXPECT_EQ(b[28] | b[29] << 8, 24);
        EXPECT_EQ(U32At(b, 30), 0u);
        EXPECT_EQ(b.size(), 54u + row * a.height);
        ASSERT_GT(a.columns * a.rows, 0u);
        EXPECT_EQ(a.width % a.columns, 0u);
        EXPECT_EQ(a.height % a.rows, 0u);
    }
}

// The pictures whose sizes the screens' layouts depend on, at the smallest screen of
// 800 x 600: missing or misfit, they leave out the palettes, hang the tool bar's filling or
// leave the browser without slots.
TEST(PackManifest, PicturesFitTheRoomTheScreensGiveThem) {
    std::map<std::pair<u32, u32>, packtest::sArt> art;
    for (const packtest::sEntry& e : EntriesOf("art")) {
        const packtest::sArt a = packtest::ArtOf(e);
        art[{a.group, a.instance}] = a;
    }
    const u32 cbui = 0xC41602B3, esui = 0x83F0E3A4, main = 0x6410B233;
    auto at = [&](u32 group, u32 instance) {
        auto found = art.find({group, instance});
        return found == art.end() ? packtest::sArt{} : found->second;
    };
    const i32 toolBarHeight = 600 - 34;
    i32 headers = 0;
    for (u32 header = 1; header <= 4; ++header) {
        headers += static_cast<i32>(at(cbui, header).height);
    }
    // The browser's slot count: the frame F and n slots of 120 across the screen.
    const packtest::sArt frame = at(esui, 2);
    i32 slots = 800 / 112;
    while (slots > 0 && static_cast<i32>(frame.width) + slots * 120 - 96 > 800) {
        --slots;
    }
    struct sRule {
        const char* what;
        bool holds;
    };
    const sRule rules[] = {
        {"the palettes get at least 96 below the four headers",
         toolBarHeight - 192 - headers >= 96},
        {"the filler of group 4 is above 0 high", at(cbui, 0x18).height > 0},
        {"the overview background is the bar's 171 x 171",
         at(cbui, 0xB0).width == 171 && at(cbui, 0xB0).height == 171},
        {"lot plates 1 to 3 exist",
         at(cbui, 0xC1).width > 0 && at(cbui, 0xC2).width > 0 && at(cbui, 0xC3).width > 0},
        {"the notice holds both lines (H - 66 and H - 20)", at(main, 8).height > 66},
        {"the mode bar's buttons fit its 34 pixels",
         at(main, 0x10).height > 0 && at(main, 0x10).height <= 34 && at(main, 0x11).height > 0 &&
             at(main, 0x11).height <= 34},
        {"the browser frame exists and leaves room for slots", frame.width > 0 && slots > 0},
        {"the browser background and file area exist",
         at(esui, 1).width > 0 && at(esui, 9).width > 0 && at(esui, 12).width > 0},
    };
    for (const sRule& rule : rules) {
        EXPECT_TRUE(rule.holds) << rule.what;
    }
}

// The library draws the box's button face and the frames' caption buttons without a key,
// the file dialog and the prompt their OK face: a magenta pixel there shows on screen.
TEST(PackManifest, PicturesDrawnWithoutAKeyHoldNoMagenta) {
    int found = 0;
    for (const packtest::sEntry& e : EntriesOf("art")) {
        const packtest::sArt a = packtest::ArtOf(e);
        if (a.group != 0x82B9B75B ||
            (a.instance != 0xE2B66DB8 && a.instance != 0x62B19CE9 && a.instance != 0xA2DEFD9A)) {
            continue;
        }
        SCOPED_TRACE(e.output);
        ++found;
        const std::vector<uint8_t> b = packtest::ReadFile(DataFolder() + e.output);
        const size_t row = (a.width * 3 + 3) / 4 * 4;
        ASSERT_GE(b.size(), 54 + row * a.height);
        size_t magenta = 0;
        for (size_t y = 0; y < a.height; ++y) {
            for (size_t x = 0; x < a.width; ++x) {
                const uint8_t* p = &b[54 + y * row + x * 3];
                magenta += p[0] == 255 && p[1] == 0 && p[2] == 255;
            }
        }
        EXPECT_EQ(magenta, 0u);
    }
    EXPECT_EQ(found, 3);
}

TEST(PackManifest, BothSpellingsOfTheCursorFolderOpenEveryCursor) {
    std::vector<std::string> names;
    for (const packtest::sEntry& e : EntriesOf("cursor")) {
        if (e.output.size() > 4 && e.output.substr(e.output.size() - 4) == ".cur") {
            names.push_back(e.output.substr(e.output.rfind('/') + 1));
        }
    }
    EXPECT_EQ(names.size(), 16u);
    for (const char* folder : {"Res\\UI\\Shared\\Cursors\\", "res\\ui\\shared\\cursors\\"}) {
        for (const std::string& name : names) {
            std::string host;
            EXPECT_TRUE(
                plat::ResolveExistingPath(WindowsDataFolder() + folder + name, &host, nullptr) &&
                std::filesystem::is_regular_file(host))
                << folder << name;
        }
    }
}

// ---- Hot keys ------------------------------------------------------------------------------

// Every line of the view's hot-key file is one the table takes (eight numbers, switches of
// 0 or 1, a key below 256), delivers the view's key command, binds a key of its own, and
// leaves K alone: the view consumes K before the dispatcher sees it.
TEST(PackHotkeys, EveryLineBindsOneKeyToAViewCommand) {
    const std::vector<uint8_t> bytes =
        packtest::ReadFile(DataFolder() + "Res/Hotkeys/English/00000001.key");
    const std::string text(bytes.begin(), bytes.end());
    ASSERT_FALSE(text.empty());
    std::set<u32> codes;
    size_t lines = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\r', at);
        ASSERT_NE(end, std::string::npos) << "bytes after the last line end are not read";
        const std::string line = text.substr(at, end - at);
        at = end + 1 + (end + 1 < text.size() && text[end + 1] == '\n');
        SCOPED_TRACE(line);
        unsigned ctrl = 9, alt = 9, shift = 9, key = 999, id = 0, a = 0, b = 0, c = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%u %u %u %u = %u %u %u %u", &ctrl, &alt, &shift, &key,
                              &id, &a, &b, &c),
                  8);
        EXPECT_LE(ctrl, 1u);
        EXPECT_LE(alt, 1u);
        EXPECT_LE(shift, 1u);
        EXPECT_LT(key, 256u);
        EXPECT_NE(key, 0x4Bu);
        EXPECT_EQ(id, 0x22CCA9D3u);
        const u32 code = (ctrl ? 2 : 0) | (alt ? 4 : 0) | (shift ? 1 : 0) | key << 16;
        EXPECT_TRUE(codes.insert(code).second) << "the key is bound twice";
        ++lines;
    }
    EXPECT_GT(lines, 20u);
}

// ---- Settings ------------------------------------------------------------------------------

// The colour and light settings hold exactly the defaults the editor starts with.
TEST(PackSettings, ColoursAndLightsAreTheirDefaults) {
    const std::map<std::string, std::string> colours = {
        {"ConstructSelectedBlock", "128,235,235,165"},
        {"ConstructLeftPlane", "128,213,235,253"},
        {"ConstructRightPlane", "128,213,235,253"},
        {"ConstructFlatPlane", "128,213,235,253"},
        {"ConstructLeftPlaneHandle", "128,213,235,253"},
        {"ConstructRightPlaneHandle", "128,213,235,253"},
        {"ConstructFlatPlaneHandle", "128,213,235,253"},
        {"ConstructLeftPlaneHandleActive", "128,213,235,253"},
        {"ConstructRightPlaneHandleActive", "128,213,235,253"},
        {"ConstructFlatPlaneHandleActive", "128,213,235,253"},
        {"ConstructFrameLineLeft", "255,98,87,170"},
        {"ConstructFrameLineRight", "255,168,114,118"},
        {"ConstructFrameLineBottom", "255,60,160,63"},
        {"ConstructFaceOutline", "255,235,235,165"},
        {"ConstructLeftGrid", "255,191,191,191"},
        {"ConstructRightGrid", "255,191,191,191"},
        {"ConstructBottomGrid", "255,191,191,191"},
        {"ConstructIsoGrid", "255,191,191,191"},
        {"ConstructLeftShadowOutline", "255,174,50,42"},
        {"ConstructRightShadowOutline", "255,58,50,162"},
        {"ConstructBottomShadowOutline", "255,0,116,0"},
        {"ConstructShadow", "255,150,150,150"},
        {"ConstructIsoVolumeEdge", "255,135,135,135"},
        {"BackgroundFill", "255,222,214,232"}};
    const std::map<std::string, std::string> lights = {
        {"ConstructNorth", "144,144,144"}, {"ConstructWest", "80,80,80"},
        {"ConstructSouth", "144,144,144"}, {"ConstructEast", "80,80,80"},
        {"ConstructTop", "127,127,127"},   {"TextureNorth", "255,240,215"},
        {"TextureWest", "224,246,255"},    {"TextureSouth", "224,246,255"},
        {"TextureEast", "255,240,215"},    {"TextureTop", "127,127,127"}};
    // The editor reads the file by the data folder followed by "\Sys\VOXConfig.INI".
    cQNIniFile file(cQNString(WindowsDataFolder() + "Sys\\VOXConfig.INI"));
    for (const auto* table : {&colours, &lights}) {
        const cQNString section(table == &colours ? "Colors" : "Lights");
        for (const auto& [key, value] : *table) {
            cQNString read;
            EXPECT_TRUE(file.ReadString(section, cQNString(key), read)) << key;
            EXPECT_EQ(read.Text(), value) << key;
        }
        u32 count = 0;
        file.EnumSectionKeys(
            section,
            [](const cQNString*, const cQNString*, void* n) {
                ++*static_cast<u32*>(n);
                return true;
            },
            &count);
        EXPECT_EQ(count, table->size()) << "no other key in " << section.Text();
    }
    // The file has CR LF line ends.
    const std::vector<uint8_t> bytes = packtest::ReadFile(DataFolder() + "Sys/VOXConfig.INI");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "a line without CR at " << i;
        }
    }
}

// A line of "KeysToTheCity" as the browser takes it: a key of exactly three numbers, a
// zone letter, a lot size; the first line of a key wins.
struct sKeyLines {
    u32 lines = 0;
    std::map<std::vector<u32>, std::pair<char, int>> taken;
};

bool TakeKeyLine(const cQNString* key, const cQNString* value, void* context) {
    auto* lines = static_cast<sKeyLines*>(context);
    ++lines->lines;
    int type = 0, group = 0, instance = 0;
    char end = 0;
    if (std::sscanf(key->Text().c_str(), "%d,%d,%d%c", &type, &group, &instance, &end) != 3) {
        return true;
    }
    const std::string v = value->Text();
    const size_t comma = v.find(',');
    int lot = 0;
    if (v.empty() || comma == 0 || comma == std::string::npos ||
        std::sscanf(v.c_str() + comma + 1, "%d", &lot) != 1) {
        return true;
    }
    const char zone = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
    if (std::string("RCIO").find(zone) == std::string::npos) {
        return true;
    }
    lines->taken.emplace(std::vector<u32>{static_cast<u32>(type), static_cast<u32>(group),
                                          static_cast<u32>(instance)},
                         std::make_pair(zone, lot));
    return true;
}

TEST(PackSettings, EveryKeyBuildingLineIsTakenOnceWithItsOwnInstance) {
    cQNIniFile file(cQNString(WindowsDataFolder() + "\\Sys\\BuildingKeys.INI"));
    sKeyLines lines;
    ASSERT_TRUE(file.EnumSection(cQNString("KeysToTheCity"), TakeKeyLine, &lines));
    EXPECT_GT(lines.lines, 0u);
    EXPECT_EQ(lines.taken.size(), lines.lines);
    std::set<u32> instances;
    std::map<std::pair<char, int>, int> perZoneAndLot;
    for (const auto& [key, where] : lines.taken) {
        EXPECT_LT(key[2], 0x10000u) << "the export shifts the id by 16 bits";
        EXPECT_TRUE(instances.insert(key[2]).second) << "instance " << key[2] << " twice";
        // The sprite export writes a description only under these two types.
        EXPECT_TRUE(key[0] == 0x6300 || key[0] == 0x6301) << "type " << key[0];
        EXPECT_GE(where.second, 1);
        EXPECT_LE(where.second, 4);
        ++perZoneAndLot[where];
    }
    for (char zone : std::string("RCIO")) {
        for (int lot = 1; lot <= 4; ++lot) {
            EXPECT_GE(perZoneAndLot[std::make_pair(zone, lot)], 2) << zone << lot;
        }
    }
}

// ---- Pictures through the system's readers -------------------------------------------------

class PackImages : public voxtest::ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        ASSERT_TRUE(StartImages(plat::kLayout565));
    }

    // What the editor's start-up does for an art folder: a directory segment on the
    // folder, "bmp" for images, opened for reading what exists.
    void AddArtFolder(u32 group, const std::string& folder) {
        auto* segment = new cQNDBSegmentDirectory();
        segment->AddRef();
        cQNString bmp("bmp");
        segment->GetExtensionTable()->AddType(0x62B9DA24, &bmp);
        cQNString path(WindowsDataFolder() + folder);
        ASSERT_TRUE(segment->Open(group, &path, true));
        ASSERT_TRUE(segment->OpenStore(true, false));
        ASSERT_TRUE(Manager()->AddSegment(segment));
        segment->Release();
    }
};

TEST_F(PackImages, EveryPictureReadsThroughItsFolderInTheDisplaysFormat) {
    const std::pair<u32, const char*> folders[] = {
        {0x82B9B75B, "Res\\UI\\Shared\\Sys\\"},
        {0xC2BF3646, "Res\\UI\\Shared\\Dlg\\"},
        {0x42DEC7D2, "Res\\UI\\Shared\\42DEC7D2_QuarnCtrls\\"},
        {0xC3EF9CED, "Res\\UI\\Shared\\C3EF9CED_Thumbnails\\"},
        {0x83F0E3A4, "Res\\UI\\Shared\\83F0E3A4_ESUI\\"},
        {0xC41602B3, "Res\\UI\\Shared\\C41602B3_CBUI\\"},
        {0x6410B233, "Res\\UI\\Shared\\6410B233_Main\\"}};
    for (const auto& [group, folder] : folders) {
        AddArtFolder(group, folder);
    }
    ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNImageLoader, 0x62B9DA24));
    for (const packtest::sEntry& e : EntriesOf("art")) {
        SCOPED_TRACE(e.output);
        const packtest::sArt a = packtest::ArtOf(e);
        cQNImageRef image(a.instance, a.group, 0, sQNPixelFormat(4));
        ASSERT_TRUE(image.IsValid());
        EXPECT_EQ(image.GetImage()->GetWidth(), a.width);
        EXPECT_EQ(image.GetImage()->GetHeight(), a.height);
        sQNPixelFormat format;
        EXPECT_EQ(image.GetImage()->GetPixelFormat(&format)->code, DisplayCode());
    }
}

// The art screen shows its entry pictures without a key colour: a magenta pixel would show.
TEST_F(PackImages, TheArtScreensEntryPicturesHoldNoKeyColour) {
    AddArtFolder(0x6410B233, "Res\\UI\\Shared\\6410B233_Main\\");
    ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNImageLoader, 0x62B9DA24));
    for (u32 instance = 0x100; instance <= 0x106; ++instance) {
        SCOPED_TRACE(instance);
        cQNImageRef image(instance, 0x6410B233, 0, sQNPixelFormat(4));
        ASSERT_TRUE(image.IsValid());
        cIQNBuffer* picture = image.GetImage();
        ASSERT_TRUE(picture->Lock(0x80));
        const u32 key = picture->RGBToPixel(255, 0, 255);
        u32 keyed = 0;
        for (u32 y = 0; y < picture->GetHeight(); ++y) {
            for (u32 x = 0; x < picture->GetWidth(); ++x) {
                keyed += picture->GetPixel(x, y) == key ? 1 : 0;
            }
        }
        picture->Unlock(0x80);
        EXPECT_EQ(keyed, 0u);
    }
}

// The overview draws the building's own ground, fitted, over its background: a ground of
// the picture's own would show behind every lot as a second one, of another size and
// place. Inside its frame the background changes only from row to row.
TEST_F(PackImages, TheOverviewBackgroundShowsNoGroundOfItsOwn) {
    AddArtFolder(0xC41602B3, "Res\\UI\\Shared\\C41602B3_CBUI\\");
    ASSERT_TRUE(Manager()->RegisterFactory(kCLSID_QNImageLoader, 0x62B9DA24));
    cQNImageRef image(0xB0, 0xC41602B3, 0, sQNPixelFormat(4));
    ASSERT_TRUE(image.IsValid());
    cIQNBuffer* picture = image.GetImage();
    ASSERT_TRUE(picture->Lock(0x80));
    std::vector<u32> uneven;
    for (u32 y = 1; y + 1 < picture->GetHeight(); ++y) {
        for (u32 x = 2; x + 1 < picture->GetWidth(); ++x) {
            if (picture->GetPixel(x, y) != picture->GetPixel(1, y)) {
                uneven.push_back(y);
                break;
            }
        }
    }
    picture->Unlock(0x80);
    EXPECT_TRUE(uneven.empty()) << uneven.size() << " uneven rows, the first "
                                << (uneven.empty() ? 0u : uneven[0]);
}

// Every key building of the settings file has its picture in the thumbnail cache, read as
// the browser reads it.
TEST_F(PackImages, EveryKeyBuildingHasItsThumbnail) {
    cQNIniFile settings(cQNString(WindowsDataFolder() + "\\Sys\\BuildingKeys.INI"));
    sKeyLines lines;
    ASSERT_TRUE(settings.EnumSection(cQNString("KeysToTheCity"), TakeKeyLine, &lines));
    ASSERT_FALSE(lines.taken.empty());
    auto* file = new cQNImageFile();
    file->AddRef();
    cQNString path(WindowsDataFolder() + "Res\\UI\\Shared\\VOXNail.dat");
    ASSERT_TRUE(file->Init(0x540B8B14, &path, true));
    for (const auto& [key, where] : lines.taken) {
        SCOPED_TRACE(key[2]);
        const sQNResKey record{0, 0x540B8B14, key[2]};
        cIQNBuffer* image = nullptr;
        ASSERT_TRUE(file->ReadImage(&image, &record));
        ASSERT_NE(image, nullptr);
        auto* span = static_cast<cQNSpanImage*>(image);
        cIQNBuffer* picture = nullptr;
        EXPECT_TRUE(span->QNSpanDataToBuffer(&picture, nullptr));
        ASSERT_NE(picture, nullptr);
        EXPECT_LE(picture->GetWidth(), 112u);
        EXPECT_LE(picture->GetHeight(), 112u);
        EXPECT_GT(picture->GetWidth(), 0u);
        // Transparent around the building, drawn in its middle.
        ASSERT_TRUE(picture->Lock(0x80));
        const u32 key565 = picture->RGBToPixel(255, 0, 255);
        EXPECT_EQ(picture->GetPixel(0, 0), key565);
        EXPECT_NE(picture->GetPixel(picture->GetWidth() / 2, picture->GetHeight() * 3 / 4), key565);
        picture->Unlock(0x80);
        picture->Release();
        image->Release();
    }
    file->Shutdown();
    file->Release();
}

} // namespace
