// The sprite export and the thumbnail through the least construction view, and the tone
// and crop helpers they use.
#include "BuildingFileSupport.h"
#include "RendererSupport.h"

#include "editor/app/ConstructionView.h"
#include "editor/app/EditorServices.h"
#include "editor/model/ImageResample.h"
#include "editor/model/SpriteExport.h"
#include "framework/core/IQNCommand.h"
#include "framework/core/QNApp.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNVariant.h"
#include "framework/resources/QNByteOrder.h"
#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"

#include <gtest/gtest.h>

namespace modeltest {
namespace {

using Calls = std::vector<std::vector<u32>>;
// Holds one entry for each executed popup command, in order. SetUp empties it, and a test that
// compares the whole list after a later export empties it again first.
Calls g_popupCalls;

// The popup command, recording its integer arguments (a text as 0xFFFFFFFF).
class cRecordingCommand : public cIQNCommand {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++m_count; }
    u32 Release() override {
        if (--m_count == 0) {
            delete this;
            return 0;
        }
        return m_count;
    }
    bool PushArgument(cQNVariant* value) override {
        // Type 3 is read as a u32; another type leaves the marker, so the popup's text argument
        // keeps its place in the list.
        m_arguments.push_back(value->GetType() == 3 ? *value->GetU32() : 0xFFFFFFFF);
        return true;
    }
    bool PopArgument(cQNVariant**) override { return false; }
    u32 ArgumentCount() override { return static_cast<u32>(m_arguments.size()); }
    bool ForEachArgumentPair(QNCommandPairCallback, QNWord) override { return false; }
    bool PushResult(cQNVariant*) override { return true; }
    bool PopResult(cQNVariant**) override { return false; }
    u32 ResultCount() override { return 0; }
    bool ForEachResultPair(QNCommandPairCallback, QNWord) override { return false; }
    bool Execute() override {
        g_popupCalls.push_back(m_arguments);
        return true;
    }
    bool AddArgumentPair(u32, u32) override { return true; }
    bool AddResultPair(u32, u32) override { return true; }

private:
    u32 m_count = 0;
    std::vector<u32> m_arguments;
};

class cRecordingProvider : public cQNHandlerChain {
public:
    // Answers the progress popup command alone. It makes a new command per request, so recorded
    // arguments do not mix. The count starts at 0, so the AddRef here is the one reference that
    // the caller must release.
    bool GetCommand(u32 clsid, u32 iid, void** out) override {
        if (clsid != kCLSID_ProgressPopup || iid != kIID_IQNCommand) {
            return false;
        }
        cRecordingCommand* command = new cRecordingCommand;
        command->AddRef();
        *out = static_cast<cIQNCommand*>(command);
        return true;
    }
};

class cTestApp : public cQNApp {
public:
    cTestApp() : cQNApp("test") {}
    bool Init() override { return true; }
};

class SpriteExportTest : public RendererTest {
protected:
    // The display must run before the images are made, and the app with its provider must be set
    // on the framework for the popup commands to be recorded. The two texture images differ in
    // red, so wall and roof can be told apart.
    void SetUp() override {
        RendererTest::SetUp();
        StartDisplay();
        g_popupCalls.clear();
        m_app = std::make_unique<cTestApp>();
        cRecordingProvider* provider = new cRecordingProvider;
        m_app->GetCommandProvider()->Add(provider);
        m_framework->SetApp(m_app.get());
        for (u32 seed = 0; seed < 2; ++seed) {
            // For seed 1 the red sum reaches 15 * 16 + 90 = 330. The overflow lands in the alpha
            // byte, which is 0xFF already, so red wraps to 74.
            cQNBuffer* image = MakeImage(16, 16, [seed](u32 x, u32 y) {
                return 0xFF000000u | ((x * 16 + seed * 90) << 16) | (y * 15 << 8) | 0x40;
            });
            const sQNRect rect{0, 0, 16, 16};
            m_library.CreateEntry(m_library.MakeTextureId(1), 0, image,
                                  cQNString(seed ? "roof.tga" : "wall.tga"), rect, rect);
        }
        m_view = std::make_unique<cConstructionView>();
        m_view->SetTextureLibrary(&m_library);
        // The key list outlives a single test, so it is emptied here and again in TearDown to keep
        // the tests apart.
        KeyBuildings().Clear();
    }
    // The order counts: the view goes before the library it points to, the framework drops the app
    // before the app is destroyed, and the base class releases the buffers last, while the display
    // still runs.
    void TearDown() override {
        KeyBuildings().Clear();
        m_view.reset();
        m_library.DeleteAllEntries();
        m_framework->SetApp(nullptr);
        m_app.reset();
        RendererTest::TearDown();
    }

    std::string Path(const std::string& name) const {
        return plat::MapToWindowsPath(m_folder.Path() + "/" + name, false);
    }

    // A tower of textured cubes on the ground of a lot of that size.
    BuildingRef Tower(u32 lot, i32 height) {
        // A side has 8 cells for each unit of lot size. The column stands just before the middle,
        // at 3 of 0 to 7 for lot 1 and at 11 of 0 to 23 for lot 3, and its cubes start at z 1.
        BuildingRef b = MakeBuilding(8 * lot, 64);
        b->FillGroundLayer();
        for (i32 z = 1; z <= height; ++z) {
            sBlockCell cell = Cube(z);
            for (u8 face = 0; face < 6; ++face) {
                b->SetFaceTexture(cell, face, m_library.GetEntries()[face % 2]);
            }
            b->SetCell({static_cast<i32>(lot * 4 - 1), static_cast<i32>(lot * 4 - 1), z}, cell);
        }
        b->CompactPool();
        return b;
    }

    // Buildings 1 and 2 of lot size 1 and building 5 of lot size 3.
    void MakeSet() {
        cBuildingFile set(&m_library);
        ASSERT_TRUE(set.Create(Path("city.bst").c_str()));
        // Pairs of id and lot size. The highest id has the biggest lot, so an export in id order
        // would not pass for one ordered by lot size.
        const std::pair<u32, u32> buildings[] = {{1, 1}, {2, 1}, {5, 3}};
        for (const auto& [id, lot] : buildings) {
            BuildingRef b = Tower(lot, 3);
            ASSERT_TRUE(set.WriteModel({kModelRecordType, kBuildingSetGroup, id}, *b));
            sModelInfo info;
            info.lotSize = static_cast<u8>(lot);
            ASSERT_TRUE(set.WriteModelInfo({kModelInfoType, kBuildingSetGroup, id}, info));
        }
        ASSERT_TRUE(set.Close());
    }

    std::unique_ptr<cTestApp> m_app;
    cTextureLibrary m_library;
    std::unique_ptr<cConstructionView> m_view;
    voxtest::TempFolder m_folder;
};

// Where a record starts in the file, which tells the order of writing. A missing record fails the
// check and gives 0.
u32 Offset(cBuildingResourceFile& file, const sQNResKey& key) {
    u32 offset = 0;
    EXPECT_TRUE(file.GetEntry(&key, &offset, nullptr)) << std::hex << key.instance;
    return offset;
}

TEST_F(SpriteExportTest, ASetExportsEveryFrameBiggestLotFirstAndGivesTheViewBack) {
    MakeSet();
    // The view holds the user's building, lit and filtered as the user left it.
    BuildingRef mine = Tower(1, 2);
    cQNBuffer* own = MakeTarget(64, 64);
    m_view->SetBuildingAndTarget(mine.get(), own);
    m_view->SetZoomLevel(2);
    m_view->UpdateLayout();
    cBlockRenderer* r = m_view->GetRenderer();
    // These settings differ from those of the frames, which use light set 3, angles in steps of
    // 128, filtering and outlines, so one that is not put back shows up below.
    r->SetOrigin({17, 23});
    r->SetLightAngle(64);
    r->ComputeLighting(64, 1);
    r->SetFiltering(false);
    r->m_drawOutlines = false;

    ASSERT_TRUE(m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str()));

    EXPECT_EQ(m_view->GetBuilding(), mine.get());
    EXPECT_EQ(r->GetTarget(), own);
    EXPECT_EQ(r->GetOrigin().x, 17);
    EXPECT_EQ(r->GetOrigin().y, 23);
    EXPECT_EQ(m_view->GetZoomLevel(), 2u);
    EXPECT_EQ(r->GetLightAngle(), 64);
    EXPECT_EQ(r->GetLightingAngle(), 64);
    EXPECT_EQ(r->GetLightingSet(), 1u);
    EXPECT_FALSE(r->IsFiltering());
    EXPECT_FALSE(r->m_drawOutlines);

    // Show with the total, 48 steps, set to 0 and close.
    ASSERT_GE(g_popupCalls.size(), 51u);
    // The first number is the action: 0 shows, 1 sets the position, 2 closes. The total is 3
    // buildings x 4 zooms x 4 rotations = 48, and with show, reset and close that makes 51 calls.
    EXPECT_EQ(g_popupCalls.front(), (std::vector<u32>{0, 0, 48, 0xFFFFFFFF}));
    for (u32 i = 1; i <= 48; ++i) {
        EXPECT_EQ(g_popupCalls[i], (std::vector<u32>{1, i}));
    }
    EXPECT_EQ(g_popupCalls[49], (std::vector<u32>{1, 0}));
    EXPECT_EQ(g_popupCalls[50], (std::vector<u32>{2}));

    cBuildingResourceFile sprites;
    ASSERT_TRUE(sprites.Open(Path("city.vsk").c_str()));
    // The id stands in the upper 16 bits and the image's number, 0 to 15, in the lower. Building 5
    // has the biggest lot, so its images must come first: none starts before its number 12, and
    // those of buildings 1 and 2 start after its number 3.
    const u32 first5 = Offset(sprites, {0, kSpriteImageGroup, 0x0005000C});
    const u32 last5 = Offset(sprites, {0, kSpriteImageGroup, 0x00050003});
    EXPECT_LT(first5, last5);
    for (u32 id : {1u, 2u, 5u}) {
        for (u32 zoom = 0; zoom < 4; ++zoom) {
            for (u32 rotation = 0; rotation < 4; ++rotation) {
                const u32 at = Offset(
                    sprites, {0, kSpriteImageGroup, SpriteImageInstance(id, zoom, rotation)});
                EXPECT_GE(at, first5);
                if (id == 5) {
                    EXPECT_LE(at, last5);
                } else {
                    EXPECT_GT(at, last5);
                }
                // Each image reads back through the image file.
                cIQNBuffer* image = nullptr;
                const sQNResKey key{0, kSpriteImageGroup, SpriteImageInstance(id, zoom, rotation)};
                ASSERT_TRUE(sprites.ReadImage(&image, &key));
                ASSERT_NE(image, nullptr);
                EXPECT_GT(image->GetWidth(), 0u);
                image->Release();
            }
        }
    }
    // The description of building 5.
    const std::vector<u8> d =
        RecordOf(sprites, {kSpriteDescriptionType, kSpriteDescriptionGroup, 5});
    // A 24-byte head and 20 frames of 15 bytes: one frame for each of the 16 images and four more.
    ASSERT_EQ(d.size(), 24u + 20u * 15u);
    EXPECT_EQ(std::vector<u8>(d.begin(), d.begin() + 4), (std::vector<u8>{'B', 'I', 'N', 0x0D}));
    EXPECT_EQ(QNGetU32(&d[4]), 1u);
    EXPECT_EQ(QNGetU32(&d[8]), 0x7300u);
    EXPECT_EQ(std::vector<u8>(d.begin() + 12, d.begin() + 18),
              (std::vector<u8>{5, 4, 4, 20, 1, 0}));
    EXPECT_EQ(QNGetU32(&d[18]), 0u);
    EXPECT_EQ(d[22] | d[23] << 8, 20);
    // A frame holds its number at 0, the image group at 2, the image instance at 6 and a byte at
    // 10. Frames 16 to 19 point at images 12 to 15 again, and there the byte is 2 instead of 0.
    for (u32 k = 0; k < 20; ++k) {
        const u8* frame = &d[24 + k * 15];
        EXPECT_EQ(frame[0] | frame[1] << 8, static_cast<int>(k));
        EXPECT_EQ(QNGetU32(frame + 2), kSpriteImageGroup);
        EXPECT_EQ(QNGetU32(frame + 6), 5u << 16 | (k < 16 ? k : 12 + k - 16));
        EXPECT_EQ(frame[10], k < 16 ? 0 : 2);
    }
    EXPECT_EQ(QNGetU32(&d[24 + 17 * 15 + 6]), 0x0005000Du);
}

// The stored frames of building 5 against the same rendering reduced, cropped and toned
// here.
TEST_F(SpriteExportTest, EachFrameIsTheRenderingReducedCroppedAndToned) {
    // Exports the set, then draws building 5 with a second view and takes that drawing through the
    // same resampling, cropping and toning helpers, so the stored frames can be checked pixel by
    // pixel.
    MakeSet();
    ASSERT_TRUE(m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str()));
    cBuildingFile set(&m_library);
    ASSERT_TRUE(set.Open(Path("city.bst").c_str()));
    cBuilding* read = nullptr;
    ASSERT_TRUE(set.ReadModel({kModelRecordType, kBuildingSetGroup, 5}, &read));
    BuildingRef model(read);
    cBuildingResourceFile sprites;
    ASSERT_TRUE(sprites.Open(Path("city.vsk").c_str()));

    // Magenta is both the fill and the key, so whatever the drawing leaves untouched is
    // transparent to the filter and the crop.
    cQNBuffer* buffer = MakeTarget(384, 1152, 0xF81F);
    buffer->SetColorKey(0xF81F);
    cConstructionView view;
    view.SetBuildingAndTarget(model.get(), buffer);
    view.SetZoomLevel(3);
    view.UpdateLayout();
    cBlockRenderer* r = view.GetRenderer();
    r->m_drawOutlines = true;
    for (u32 rotation = 0; rotation < 4; ++rotation) {
        // The light angle rises by 128 for each Rotate(1) at the end of the loop: 0, 128, 256 and
        // 384.
        r->SetLightAngle(static_cast<i32>(128 * rotation));
        r->ComputeLighting(static_cast<i32>(128 * rotation), 3);
        model->UpdateSlices(view.Selection(), view.PlanePosition());
        r->SetScale(8.0f);
        r->SetOrigin({192, 864});
        r->SetFiltering(true);
        ASSERT_EQ(r->BeginScene(), 0u);
        view.DrawBuildingTextured();
        r->EndScene();
        const float scales[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
        for (u32 size = 0; size < 4; ++size) {
            SCOPED_TRACE("rotation " + std::to_string(rotation) + " size " + std::to_string(size));
            cQNBuffer* resampled = ResampleImage16(scales[size], buffer, nullptr);
            ASSERT_NE(resampled, nullptr);
            resampled->SetColorKey(0xF81F);
            cQNBuffer* expected = CropToOpaque(resampled);
            resampled->Release();
            ASSERT_NE(expected, nullptr);
            ASSERT_TRUE(expected->Lock(0x40));
            // Contrast goes before shading; both map the pixel they find, so the other order can
            // give other values. The largest size is not shaded, and the next ones take zoom 2, 1
            // and 0.
            ContrastSprite(expected);
            if (size > 0) {
                ShadeSpriteByZoom(expected, static_cast<u8>(3 - size));
            }
            expected->Unlock(0x40);
            const std::vector<u16> want = Pixels(expected);
            // The lot fills the width; the crop takes the empty sky above it.
            EXPECT_GE(expected->GetWidth() + 2, static_cast<u32>(384 * scales[size]));
            EXPECT_LT(expected->GetHeight(), static_cast<u32>(1152 * scales[size] / 2));

            cIQNBuffer* stored = nullptr;
            // Size 0 is the largest picture and zoom 3, hence 3 - size.
            const sQNResKey key{0, kSpriteImageGroup, SpriteImageInstance(5, 3 - size, rotation)};
            ASSERT_TRUE(sprites.ReadImage(&stored, &key));
            ASSERT_NE(stored, nullptr);
            EXPECT_EQ(stored->GetWidth(), expected->GetWidth());
            EXPECT_EQ(stored->GetHeight(), expected->GetHeight());
            // The stored image is drawn over magenta, so that its transparent pixels show the same
            // value as the key pixels in want.
            cQNBuffer* drawn = MakeTarget(expected->GetWidth(), expected->GetHeight(), 0xF81F);
            const sQNRect all{0, 0, static_cast<i32>(expected->GetWidth()),
                              static_cast<i32>(expected->GetHeight())};
            ASSERT_TRUE(drawn->Lock(0x40));
            stored->BlitTo(drawn, &all, &all, nullptr);
            drawn->Unlock(0x40);
            stored->Release();
            expected->Release();
            EXPECT_EQ(Pixels(drawn), want);
        }
        // Without the refill the next rotation would be drawn over this one.
        buffer->FillAll(0xF81F, nullptr);
        model->Rotate(1);
    }
    view.SetBuildingAndTarget(nullptr, nullptr);
}

// The third number of a key names the building. With C building 5 gets the extended description in
// place of the plain one, with r building 2 gets no description under either type checked, and the
// last two lines, one short of a number and one with X, leave building 1 its plain one.
TEST_F(SpriteExportTest, KeyBuildingsChooseTheDescriptionForm) {
    MakeSet();
    KeyBuildings().ParseKeyLine(cQNString("25345,100,5"), cQNString("C,3")); // 0x6301
    KeyBuildings().ParseKeyLine(cQNString("30583,100,2"), cQNString("r,1")); // 0x7777
    KeyBuildings().ParseKeyLine(cQNString("1,2"), cQNString("R,1"));
    KeyBuildings().ParseKeyLine(cQNString("1,2,1"), cQNString("X,1"));
    KeyBuildings().SetLoaded(true);
    ASSERT_TRUE(m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str()));
    cBuildingResourceFile sprites;
    ASSERT_TRUE(sprites.Open(Path("city.vsk").c_str()));
    const std::vector<u8> extended =
        RecordOf(sprites, {kSpriteDescriptionExType, kSpriteDescriptionGroup, 5});
    ASSERT_EQ(extended.size(), 24u + 20u * 15u + 12u);
    EXPECT_EQ(std::vector<u8>(extended.end() - 12, extended.end()),
              (std::vector<u8>{'B', 'I', 'N', 0x0D, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(RecordOf(sprites, {kSpriteDescriptionType, kSpriteDescriptionGroup, 5}).empty());
    EXPECT_TRUE(RecordOf(sprites, {kSpriteDescriptionType, kSpriteDescriptionGroup, 2}).empty());
    EXPECT_TRUE(RecordOf(sprites, {0x7777, kSpriteDescriptionGroup, 2}).empty());
    EXPECT_FALSE(RecordOf(sprites, {kSpriteDescriptionType, kSpriteDescriptionGroup, 1}).empty());
}

TEST_F(SpriteExportTest, FailuresAnswerFalseAndKeepTheOldSpriteFile) {
    // No set: the popup shows and closes, nothing is written.
    EXPECT_FALSE(m_view->ExportSprites(Path("none.bst").c_str(), Path("none.vsk").c_str()));
    EXPECT_EQ(g_popupCalls, (Calls{{0, 0, 0, 0xFFFFFFFF}, {1, 0}, {2}}));
    EXPECT_TRUE(HostFileBytes(m_folder.Path() + "/none.vsk").empty());

    MakeSet();
    ASSERT_TRUE(m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str()));
    const std::vector<u8> before = HostFileBytes(m_folder.Path() + "/city.vsk");
    plat::SetDiskFullForTesting(true);
    const bool exported = m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str());
    plat::SetDiskFullForTesting(false);
    EXPECT_FALSE(exported);
    EXPECT_EQ(HostFileBytes(m_folder.Path() + "/city.vsk"), before);
    EXPECT_EQ(LeftoverTempFiles(m_folder.Path()), std::vector<std::string>{});

    // An unreadable model is skipped and the progress stops short.
    {
        cBuildingFile set(&m_library);
        ASSERT_TRUE(set.Create(Path("bad.bst").c_str()));
        sModelInfo info;
        info.lotSize = 1;
        ASSERT_TRUE(set.WriteModelInfo({kModelInfoType, kBuildingSetGroup, 7}, info));
        // A model record of three bytes, which cannot be read, beside a good info record: the
        // building is counted but not drawn.
        ASSERT_TRUE(PutRecord(set, {kModelRecordType, kBuildingSetGroup, 7}, {7, 0, 8}));
        ASSERT_TRUE(set.Close());
    }
    g_popupCalls.clear();
    EXPECT_FALSE(m_view->ExportSprites(Path("bad.bst").c_str(), Path("bad.vsk").c_str()));
    // The total of 1 x 4 x 4 = 16 still counts building 7, but no step follows because none of its
    // images is made.
    EXPECT_EQ(g_popupCalls, (Calls{{0, 0, 16, 0xFFFFFFFF}, {1, 0}, {2}}));
}

TEST_F(SpriteExportTest, AFailingWriteAnywhereKeepsTheOldSpriteFile) {
    MakeSet();
    ASSERT_TRUE(m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str()));
    const std::vector<u8> before = HostFileBytes(m_folder.Path() + "/city.vsk");
    // Every seventh write from the first until the export succeeds.
    u32 n = 1;
    // Moves the failing write seven further each time, until it lies past the last write of an
    // export, which then succeeds and ends the loop. Until then the sprite file still holds the
    // first export, so before stays valid in each pass.
    for (; n < 5000; n += 7) {
        plat::FailNthWriteForTesting(n);
        const bool exported =
            m_view->ExportSprites(Path("city.bst").c_str(), Path("city.vsk").c_str());
        // Switched off before the checks, since a failed ASSERT leaves the test at once and would
        // keep the failure armed.
        plat::FailNthWriteForTesting(0);
        if (exported) {
            break;
        }
        ASSERT_EQ(HostFileBytes(m_folder.Path() + "/city.vsk"), before) << "write " << n;
        ASSERT_EQ(LeftoverTempFiles(m_folder.Path()), std::vector<std::string>{}) << n;
    }
    // Above 8, the exports with write 1 and write 8 failing were both refused; below 5000, the
    // loop ended by a success and not by running out.
    EXPECT_GT(n, 8u);
    EXPECT_LT(n, 5000u);
}

TEST_F(SpriteExportTest, IdsAboveSixteenBitsAreSkipped) {
    {
        cBuildingFile set(&m_library);
        ASSERT_TRUE(set.Create(Path("wide.bst").c_str()));
        // Both ids would give the same sprite keys: 0x10003 << 16 loses its top bit in 32 bits and
        // leaves 0x00030000, just as 3 << 16 does.
        for (u32 id : {3u, 0x10003u}) {
            BuildingRef b = Tower(1, 2);
            ASSERT_TRUE(set.WriteModel({kModelRecordType, kBuildingSetGroup, id}, *b));
            sModelInfo info;
            info.lotSize = 1;
            ASSERT_TRUE(set.WriteModelInfo({kModelInfoType, kBuildingSetGroup, id}, info));
        }
        ASSERT_TRUE(set.Close());
    }
    EXPECT_FALSE(m_view->ExportSprites(Path("wide.bst").c_str(), Path("wide.vsk").c_str()));
    cBuildingResourceFile sprites;
    ASSERT_TRUE(sprites.Open(Path("wide.vsk").c_str()));
    // Building 3's frames are its own; nothing of 0x10003 overwrote them.
    EXPECT_EQ(sprites.GetEntryCount(), 16u * 2 + 1);
    EXPECT_FALSE(RecordOf(sprites, {kSpriteDescriptionType, kSpriteDescriptionGroup, 3}).empty());
}

TEST_F(SpriteExportTest, TheThumbnailIsTheRenderingFittedAndCentredAndTheViewIsGivenBack) {
    BuildingRef b = Tower(1, 6);
    cQNBuffer* own = MakeTarget(96, 80);
    m_view->SetBuildingAndTarget(b.get(), own);
    m_view->SetZoomLevel(2);
    m_view->SetRenderPass(7);
    cBlockRenderer* r = m_view->GetRenderer();
    r->SetOrigin({48, 60});
    // Release answers the count that remains, so this pair reads it without changing it; the same
    // reading after the thumbnail shows that no reference to the target was lost or kept.
    own->AddRef();
    const u32 count = own->Release();
    ASSERT_TRUE(m_view->RenderThumbnail());
    own->AddRef();
    EXPECT_EQ(own->Release(), count);
    EXPECT_EQ(r->GetTarget(), own);
    EXPECT_EQ(r->GetOrigin().x, 48);
    EXPECT_EQ(r->GetOrigin().y, 60);
    EXPECT_EQ(m_view->GetZoomLevel(), 2u);
    EXPECT_EQ(m_view->GetRenderPass(), 7u);

    cQNBuffer* thumbnail = b->GetThumbnail();
    ASSERT_NE(thumbnail, nullptr);
    ASSERT_TRUE(thumbnail->Lock(0x40));
    // The bounds start inside out, so a thumbnail with no opaque pixel keeps right at -1 and fails
    // the check below.
    i32 left = 200, right = -1, top = 200, bottom = -1;
    for (i32 y = 0; y < 200; ++y) {
        for (i32 x = 0; x < 200; ++x) {
            if (!thumbnail->IsKeyPixel(static_cast<u32>(x), static_cast<u32>(y))) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    thumbnail->Unlock(0x40);
    ASSERT_GE(right, left);
    // Fitted to one side and centred on both, within a pixel.
    EXPECT_TRUE(bottom - top >= 197 || right - left >= 197)
        << left << " " << top << " " << right << " " << bottom;
    // In columns 0 to 199 a centred picture has left + right = 199, and a sum off by 2 is a centre
    // off by one pixel.
    EXPECT_LE(std::abs((left + right) - 199), 2);
    EXPECT_LE(std::abs((top + bottom) - 199), 2);
}

// The thumbnail against the same rendering cropped and resampled here, placed as the
// thumbnail places it; the rest stays magenta.
TEST_F(SpriteExportTest, TheThumbnailHoldsTheResampledCropOfItsRendering) {
    BuildingRef b = Tower(1, 6);
    cQNBuffer* own = MakeTarget(96, 80);
    m_view->SetBuildingAndTarget(b.get(), own);
    ASSERT_TRUE(m_view->RenderThumbnail());
    const std::vector<u16> thumbnail = Pixels(b->GetThumbnail());

    cQNBuffer* work = MakeTarget(800, 1600, 0xF81F);
    work->SetColorKey(0xF81F);
    cConstructionView view;
    view.SetBuildingAndTarget(b.get(), work);
    view.SetZoomLevel(5);
    view.UpdateLayout();
    cBlockRenderer* r = view.GetRenderer();
    r->SetOrigin({400, 1200});
    r->SetFiltering(true);
    b->UpdateSlices(view.Selection(), view.PlanePosition());
    r->SetScale(view.GetZoom());
    r->ComputeLighting(0, 3);
    ASSERT_EQ(r->BeginScene(), 0u);
    view.DrawBuildingTextured();
    r->EndScene();
    view.SetBuildingAndTarget(nullptr, nullptr);
    cQNBuffer* cropped = CropToOpaque(work);
    ASSERT_NE(cropped, nullptr);
    // The smaller ratio makes both sides fit: a crop 100 wide and 400 high takes 0.5, not 2, and
    // becomes 50 by 200.
    const float scale = std::min(200.0f / static_cast<float>(cropped->GetHeight()),
                                 200.0f / static_cast<float>(cropped->GetWidth()));
    cQNBuffer* result = ResampleImage16(scale, cropped, nullptr);
    cropped->Release();
    ASSERT_NE(result, nullptr);
    const std::vector<u16> expected = Pixels(result);
    const u32 w = result->GetWidth();
    const u32 h = result->GetHeight();
    result->Release();
    // Half of what is left over, rounded up: for w = 151 there are 49 free columns and x0 is 25.
    const u32 x0 = (201 - w) / 2;
    const u32 y0 = (201 - h) / 2;
    for (u32 y = 0; y < 200; ++y) {
        for (u32 x = 0; x < 200; ++x) {
            const bool inside = x >= x0 && x < x0 + w && y >= y0 && y < y0 + h;
            const u16 want = inside ? expected[(y - y0) * w + (x - x0)] : 0xF81F;
            // Key pixels of the result leave the thumbnail's magenta.
            ASSERT_EQ(thumbnail[y * 200 + x], want == 0xF81F ? 0xF81F : want) << x << ", " << y;
        }
    }
}

TEST_F(SpriteExportTest, TonesAndCrops) {
    // Expected values for one 5-bit level: contrast leaves 0, 15 and 31 as they are, while shading
    // at zoom 0 narrows the range to 6 up to 28.
    struct Tone {
        u32 in;
        u32 contrast;
        u32 shade0;
    };
    // 5-bit red and blue (a green of 32 keeps the pixel off magenta); green of 5-6-5 by
    // its own tables.
    for (const Tone& t : {Tone{0, 0, 6}, Tone{15, 15, 15 + 6 - 3}, Tone{31, 31, 28}}) {
        const u16 pixel = static_cast<u16>(t.in << 11 | 32 << 5 | t.in);
        cQNBuffer* image = MakeTarget(1, 1, pixel);
        ASSERT_TRUE(image->Lock(0x40));
        ContrastSprite(image);
        EXPECT_EQ(image->GetPixel(0, 0) & 0xF81F, t.contrast << 11 | t.contrast) << t.in;
        // The raw pixel goes back in, so the shading is measured alone and not on top of the
        // contrast.
        image->PutPixel(0, 0, pixel);
        ShadeSpriteByZoom(image, 0);
        EXPECT_EQ(image->GetPixel(0, 0) & 0xF81F, t.shade0 << 11 | t.shade0) << t.in;
        image->Unlock(0x40);
    }
    cQNBuffer* green = MakeTarget(1, 1, 63 << 5);
    ASSERT_TRUE(green->Lock(0x40));
    ShadeSpriteByZoom(green, 0);
    // Red and blue 0 + 6; green 63 + 2 x 6 - 3 x 6.
    EXPECT_EQ(green->GetPixel(0, 0), 6u << 11 | 57u << 5 | 6u);
    // Works on the shaded pixel, not the first one: dark 6 goes down to 4 and bright green 57 up
    // to 62, away from the middle.
    ContrastSprite(green);
    EXPECT_EQ(green->GetPixel(0, 0), 4u << 11 | 62u << 5 | 4u);
    green->PutPixel(0, 0, 0xF81F);
    ContrastSprite(green);
    EXPECT_EQ(green->GetPixel(0, 0), 0xF81Fu); // magenta stays
    green->Unlock(0x40);

    cQNBuffer* empty = MakeTarget(12, 9, 0xF81F);
    empty->SetColorKey(0xF81F);
    // With nothing opaque there are no bounds to cut to, and the crop keeps the full 12 by 9.
    cQNBuffer* crop = CropToOpaque(empty);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->GetWidth(), 12u);
    EXPECT_EQ(crop->GetHeight(), 9u);
    crop->Release();
    ASSERT_TRUE(empty->Lock(0x40));
    empty->PutPixel(5, 7, 0x1234);
    empty->Unlock(0x40);
    // One opaque pixel at (5, 7) gives bounds of a single pixel. The crop is not listed in
    // m_buffers, so the test must release it itself.
    crop = CropToOpaque(empty);
    ASSERT_NE(crop, nullptr);
    EXPECT_EQ(crop->GetWidth(), 1u);
    EXPECT_EQ(crop->GetHeight(), 1u);
    ASSERT_TRUE(crop->Lock(0x40));
    EXPECT_EQ(crop->GetPixel(0, 0), 0x1234u);
    crop->Unlock(0x40);
    crop->Release();
}

} // namespace
} // namespace modeltest
