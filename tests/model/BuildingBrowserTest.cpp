// The building browser without its screen: the key-building lines, the slots read from the
// thumbnail cache, the slot operations, the page arithmetic, the auto-scroll and the set
// files, on the model tests' display and a folder of the test's own.
#include "BuildingFileSupport.h"

#include "editor/app/BuildingBrowser.h"
#include "editor/app/KeyBuildingList.h"
#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using modeltest::BuildingFileTest;
using modeltest::HostFileBytes;
using modeltest::LeftoverTempFiles;

// The browser with its timer arms recorded instead of run.
class cRecordingBrowser : public cBuildingBrowser {
public:
    using cBuildingBrowser::cBuildingBrowser;
    // The delays asked for, oldest first, so a test can check the whole schedule of a held button.
    std::vector<u32> arms;
    int stops = 0;

protected:
    // No timer runs here, so a test plays each expiry itself by calling OnAutoScrollTimer.
    void StartTimer(u32 delay) override { arms.push_back(delay); }
    void StopTimer() override { ++stops; }
};

// The browser is reference counted, so the smart pointer gives back its reference instead of
// deleting the object.
struct BrowserRelease {
    void operator()(cBuildingBrowser* browser) const { browser->Release(); }
};
using BrowserRef = std::unique_ptr<cRecordingBrowser, BrowserRelease>;

// The key-building list and the environment outlive a test, so both are set up before it and put
// back after it. TMPDIR points into the test's own folder, which lets Leftovers find the temporary
// files a save may leave.
class BrowserTest : public BuildingFileTest {
protected:
    void SetUp() override {
        BuildingFileTest::SetUp();
        KeyBuildings().Clear();
        const char* tmp = std::getenv("TMPDIR");
        m_oldTmp = tmp ? tmp : "";
        // Kept apart from the text, since a variable that was unset must be unset again and not
        // set to an empty string.
        m_hadTmp = tmp != nullptr;
        fs::create_directories(Host("tmp"));
        setenv("TMPDIR", Host("tmp").c_str(), 1);
    }
    void TearDown() override {
        // A test that stops early at a failed assertion can leave these switched on, and the next
        // test's writes would then fail.
        plat::FailNthWriteForTesting(0);
        plat::SetDiskFullForTesting(false);
        if (m_hadTmp) {
            setenv("TMPDIR", m_oldTmp.c_str(), 1);
        } else {
            unsetenv("TMPDIR");
        }
        KeyBuildings().Clear();
        BuildingFileTest::TearDown();
    }

    // A browser on a data folder (none: the test folder, which holds no settings file).
    BrowserRef Browser(const std::string& data = "") {
        // All browsers share one key list, so what an earlier one read must go before the new one
        // is made.
        KeyBuildings().Clear();
        auto* browser = new cRecordingBrowser(cQNString(data.empty() ? Path("") + "\\" : data));
        // This is the reference that BrowserRelease gives back when the BrowserRef ends.
        browser->AddRef();
        return BrowserRef(browser);
    }
    // Slots of zone R with these lot sizes, instances from 100 on.
    static void AddSlots(cBuildingBrowser& browser, const std::vector<u8>& lots, u32 zone = 0) {
        // Numbering goes on from the slots already there, so a second call repeats no instance. In
        // an empty zone the slot at index i gets instance 100 + i, and the set tests look for
        // saved records under those numbers.
        u32 instance = 100 + static_cast<u32>(browser.ZoneEntries(zone).size());
        for (u8 lot : lots) {
            sBrowserEntry entry;
            entry.key = {0, kBrowserThumbnailSegment, instance++};
            entry.lotSize = lot;
            browser.ZoneEntries(zone).push_back(entry);
        }
    }
    // A 200 x 200 thumbnail: magenta left half, the colour in the right.
    cQNBuffer* Thumbnail(u16 colour) {
        // One u32 per pixel, each holding a 16-bit 5-6-5 colour; 0xF81F is full red and blue
        // without green.
        std::vector<u32> pixels(200 * 200);
        for (u32 i = 0; i < pixels.size(); ++i) {
            pixels[i] = (i % 200) < 100 ? 0xF81F : colour;
        }
        return Make(200, 200, 7, pixels);
    }
    // A building file of the lot size with its information and thumbnail.
    void MakeBuildingFile(const std::string& name, u8 lot, const std::string& title,
                          u16 colour = 0x07E0, bool withThumbnail = true) {
        // The building's side is 8 blocks for each step of lot size, so lot 3 gives 24.
        modeltest::BuildingRef building = modeltest::MakeBuilding(8u * lot, 28);
        building->FillGroundLayer();
        cBuildingFile file(m_library.get());
        ASSERT_TRUE(file.Create(Path(name).c_str()));
        ASSERT_TRUE(file.WriteModel(BuildingModelKey(), *building));
        sModelInfo info;
        info.lotSize = lot;
        info.buildingName = cQNString(title);
        ASSERT_TRUE(file.WriteModelInfo(BuildingInfoKey(), info));
        // Leaving the thumbnail out gives a file that is otherwise complete, for the test of a
        // preview that cannot be read.
        if (withThumbnail) {
            ASSERT_TRUE(file.WriteThumbnail(BuildingThumbnailKey(), Thumbnail(colour)));
        }
        ASSERT_TRUE(file.Close());
    }
    // The index comes first because AssignPreview fills the current slot. A failed ASSERT leaves
    // only this helper, and the calling test runs on.
    void Assign(cBuildingBrowser& browser, i32 index, const std::string& file) {
        browser.SetCurrentIndex(index);
        ASSERT_TRUE(browser.LoadPreview(cQNString(Path(file))));
        ASSERT_TRUE(browser.AssignPreview());
    }
    // Looks both in the temporary folder and beside the buildings, as a save could leave a file in
    // either.
    std::vector<std::string> Leftovers() {
        std::vector<std::string> all = LeftoverTempFiles(Host("tmp"));
        for (const std::string& name : LeftoverTempFiles(m_folder->Path())) {
            all.push_back(name);
        }
        return all;
    }

    std::string m_oldTmp;
    bool m_hadTmp = false;
};

TEST_F(BrowserTest, KeyLinesAreReadAsTheFileHasThemAndEveryOtherLineIsIgnored) {
    // About a million digits, to show that an overlong number is refused without harm in the key
    // and in the lot size alike.
    std::string huge(1 << 20, '7');
    // Numbers may be signed or unsigned as long as they fit 32 bits: -1 and 4294967295 are both
    // taken as 0xFFFFFFFF, while 4294967296 and -2147483649 drop the line. Zone letters count in
    // either case, but a space before one drops the line.
    const std::pair<std::string, std::string> lines[] = {
        {"1,2,3", "R,1"},
        {"1,2,3", "C,2"}, // the same key again: the first wins
        {"1,2", "R,1"},
        {"4,5,6", "R"},
        {"4,5,7", "X,1"},
        {"4,5,8", " R,1"},
        {"4,5,9", "c,3"},
        {"4,5,10", "R,2"},
        {"4,5,11", "R,2"},
        {"-1,4294967295,12", "o,4"},
        {"4294967296,1,13", "R,1"},
        {"1,-2147483649,14", "R,1"},
        {"-2147483648,0,15", "i,1"},
        {"1,2,99999999999999999999999999", "R,1"},
        {"1,2,16", "R,99999999999"},
        {std::string("1,2,17\0,9", 9), std::string("R,1\0X", 5)},
        {"1,2," + huge, "R,1"},
        {"1,2,18", "R," + huge},
        {"", ""},
        {"=", "="},
    };
    cKeyBuildingList& keys = KeyBuildings();
    for (const auto& [key, value] : lines) {
        // Passing the length keeps the embedded zero bytes in the strings. The parser stops at
        // them, so the key with one after 17 is read as 1,2,17 and its value as R,1.
        keys.ParseKeyLine(cQNString(key.data(), static_cast<u32>(key.size())),
                          cQNString(value.data(), static_cast<u32>(value.size())));
    }
    // Type and group are printed in hex and the instance in decimal, so -2147483648 shows as
    // 80000000.
    auto listed = [&](u32 zone) {
        std::vector<std::string> out;
        for (const sKeyBuilding& entry : keys.GetZone(zone)) {
            std::ostringstream text;
            text << std::hex << entry.key.type << "," << entry.key.group << "," << std::dec
                 << entry.key.instance << "=" << int(entry.lotSize);
            out.push_back(text.str());
        }
        return out;
    };
    EXPECT_EQ(listed(0), (std::vector<std::string>{"1,2,3=1", "4,5,10=2", "4,5,11=2", "1,2,17=1"}));
    EXPECT_EQ(listed(1), (std::vector<std::string>{"4,5,9=3"}));
    EXPECT_EQ(listed(2), (std::vector<std::string>{"80000000,0,15=1"}));
    EXPECT_EQ(listed(3), (std::vector<std::string>{"ffffffff,ffffffff,12=4"}));
    // The search is by instance alone and crosses the zones: 12 is listed in the last one. 13
    // belonged to a line that was dropped.
    ASSERT_NE(keys.FindByInstance(12), nullptr);
    EXPECT_EQ(keys.FindByInstance(12)->type, 0xFFFFFFFFu);
    EXPECT_EQ(keys.FindByInstance(13), nullptr);
}

// The pack's own settings file and thumbnail cache, with one key more than the cache has.
TEST_F(BrowserTest, SlotsComeFromTheCacheInFileOrderAndAKeyWithoutPictureHasNone) {
    const fs::path pack(VOX_BINARY_DIR);
    KeyBuildings().Load(
        cQNString(plat::MapToWindowsPath((pack / "Sys/BuildingKeys.INI").string(), false)));
    // This has to be a copy, because Browser clears the shared list that GetZone reads from.
    std::vector<sKeyBuilding> zoneR = KeyBuildings().GetZone(0);
    ASSERT_GE(zoneR.size(), 3u);
    fs::create_directories(Host("data/Sys"));
    fs::create_directories(Host("data/Res/UI/Shared"));
    fs::copy_file(pack / "Res/UI/Shared/VOXNail.dat", Host("data/Res/UI/Shared/VOXNail.dat"));
    {
        std::ofstream ini(Host("data/Sys/BuildingKeys.INI"));
        // The settings files end their lines as the pack's does.
        ini << "[KeysToTheCity]\r\n";
        // Written in the order 2, 1, 0, so slots in the pack's own order would fail the comparison
        // below.
        for (int i = 2; i >= 0; --i) {
            ini << zoneR[i].key.type << "," << zoneR[i].key.group << "," << zoneR[i].key.instance
                << "=R," << int(zoneR[i].lotSize) << "\r\n";
            // The extra key goes between two real ones, so leaving it out must not shift or end
            // the slots after it.
            if (i == 1) {
                ini << "1,2,987654321=R,1\r\n";
            }
        }
    }
    const std::string data = Path("data") + "\\";
    {
        BrowserRef browser = Browser(data);
        ASSERT_TRUE(KeyBuildings().IsLoaded());
        // Four keys are listed but only three become slots, since the extra one has no thumbnail
        // in the cache.
        ASSERT_EQ(KeyBuildings().GetZone(0).size(), 4u);
        const auto& slots = browser->GetZoneEntries(0);
        ASSERT_EQ(slots.size(), 3u);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            // A slot keeps the instance and lot size of its key, but its group is the thumbnail
            // segment and not the group from the settings file.
            EXPECT_EQ(slots[i].key.instance, zoneR[2 - i].key.instance);
            EXPECT_EQ(slots[i].key.group, kBrowserThumbnailSegment);
            EXPECT_EQ(slots[i].lotSize, zoneR[2 - i].lotSize);
            ASSERT_NE(slots[i].keyPicture, nullptr);
            EXPECT_LE(slots[i].keyPicture->GetWidth(), 112u);
        }
    }
    // Without the cache, and without the settings file: no slots at all.
    fs::remove(Host("data/Res/UI/Shared/VOXNail.dat"));
    // The settings file is still there, so keys alone make no slots.
    EXPECT_TRUE(Browser(data)->GetZoneEntries(0).empty());
    fs::copy_file(pack / "Res/UI/Shared/VOXNail.dat", Host("data/Res/UI/Shared/VOXNail.dat"));
    fs::remove(Host("data/Sys/BuildingKeys.INI"));
    BrowserRef none = Browser(data);
    // A missing settings file still counts as loaded; the list is just empty.
    EXPECT_TRUE(KeyBuildings().IsLoaded());
    for (u32 zone = 0; zone < 4; ++zone) {
        EXPECT_TRUE(none->GetZoneEntries(zone).empty());
    }
}

TEST_F(BrowserTest, SlotsTakeOnlyTheirLotSizeAndRevertingAnEmptySlotChangesNothing) {
    BrowserRef browser = Browser();
    AddSlots(*browser, {2, 3});
    MakeBuildingFile("three.bld", 3, "Three", 0x001F);
    // The preview is read without regard to the current slot. Lot sizes are compared only when it
    // is assigned.
    ASSERT_TRUE(browser->LoadPreview(cQNString(Path("three.bld"))));
    EXPECT_EQ(browser->GetPreview().lotSize, 3);
    EXPECT_EQ(browser->GetPreview().name.Text(), "Three");
    ASSERT_NE(browser->GetPreview().thumbnail, nullptr);
    EXPECT_EQ(browser->GetPreview().thumbnail->GetWidth(), 200u);

    browser->SetCurrentIndex(0);
    // Slot 0 takes lot size 2 and the preview has 3, so it is refused and the slot stays as it
    // was.
    EXPECT_FALSE(browser->AssignPreview());
    // Reverting a slot with nothing assigned succeeds, yet must not mark the set as modified.
    EXPECT_TRUE(browser->RevertSlot());
    EXPECT_FALSE(browser->IsSetModified());
    EXPECT_FALSE(browser->GetZoneEntries(0)[0].assigned);

    browser->SetCurrentIndex(1);
    ASSERT_TRUE(browser->AssignPreview());
    EXPECT_TRUE(browser->IsSetModified());
    const sBrowserEntry& slot = browser->GetZoneEntries(0)[1];
    EXPECT_TRUE(slot.assigned);
    EXPECT_FALSE(slot.fromSet);
    EXPECT_EQ(slot.assignedName.Text(), "Three");
    EXPECT_EQ(slot.assignedPath.Text(), Path("three.bld"));
    // The slot picture: the thumbnail at 0.5628, its key colour turned light grey.
    cQNBuffer* picture = slot.assignedPicture;
    ASSERT_NE(picture, nullptr);
    // 200 x 0.5628 is 112.56, rounded up to 113.
    EXPECT_EQ(picture->GetWidth(), 113u);
    EXPECT_EQ(picture->GetHeight(), 113u);
    ASSERT_TRUE(picture->Lock(0x80));
    // x = 10 comes from about column 18 of the thumbnail, in the magenta half, and x = 100 from
    // about column 178, in the coloured half.
    EXPECT_EQ(picture->GetPixel(10, 50), picture->RGBToPixel(223, 223, 224));
    EXPECT_EQ(picture->GetPixel(100, 50), 0x001Fu);
    picture->Unlock(0x80);

    browser->ClearSet();
    EXPECT_FALSE(browser->IsSetModified());
    browser->SetCurrentIndex(1);
    ASSERT_TRUE(browser->AssignPreview());
    ASSERT_TRUE(browser->RevertSlot());
    // Assigning and then reverting leaves the slots as they were, but the set still counts as
    // modified: the flag does not compare contents.
    EXPECT_TRUE(browser->IsSetModified());
    EXPECT_FALSE(browser->GetZoneEntries(0)[1].assigned);
    EXPECT_EQ(browser->GetZoneEntries(0)[1].assignedPicture, nullptr);
}

TEST_F(BrowserTest, APreviewThatCannotBeReadKeepsTheOldOne) {
    BrowserRef browser = Browser();
    MakeBuildingFile("good.bld", 2, "Good");
    // Lot size and name differ from those of the good file, so a preview replaced only in part
    // would show in the checks below.
    MakeBuildingFile("bare.bld", 1, "Bare", 0, false);
    ASSERT_TRUE(browser->LoadPreview(cQNString(Path("good.bld"))));
    EXPECT_FALSE(browser->LoadPreview(cQNString(Path("bare.bld"))));
    EXPECT_FALSE(browser->LoadPreview(cQNString(Path("missing.bld"))));
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // file is read.
    std::ofstream(Host("junk.bld")) << "not a building";
    EXPECT_FALSE(browser->LoadPreview(cQNString(Path("junk.bld"))));
    EXPECT_EQ(browser->GetPreview().name.Text(), "Good");
    EXPECT_EQ(browser->GetPreview().lotSize, 2);
    EXPECT_EQ(browser->GetPreview().path.Text(), Path("good.bld"));
}

TEST_F(BrowserTest, ThePageWrapsBothWaysAndRepeatsAShortSequence) {
    BrowserRef browser = Browser();
    AddSlots(*browser, std::vector<u8>(10, 1));
    browser->SetPageForTesting(6);
    EXPECT_EQ(browser->GetCurrentPosition(), 3);
    // (0 - 3) mod 10 first, the current slot at the current position.
    EXPECT_EQ(browser->SlotAtPosition(0), 7);
    EXPECT_EQ(browser->SlotAtPosition(3), 0);
    EXPECT_EQ(browser->SlotAtPosition(5), 2);
    // Stepping back from 0 wraps to 9, and the first position then shows 9 - 3 = 6.
    browser->StepBack();
    EXPECT_EQ(browser->GetCurrentIndex(), 9);
    EXPECT_EQ(browser->SlotAtPosition(0), 6);
    browser->StepForward();
    browser->StepForward();
    EXPECT_EQ(browser->GetCurrentIndex(), 1);
    browser->SetCurrentIndex(9);
    browser->StepForward();
    EXPECT_EQ(browser->GetCurrentIndex(), 0);

    // With two slots the first position is (0 - 3) mod 2 = 1, and the six positions then
    // alternate.
    BrowserRef two = Browser();
    AddSlots(*two, {1, 1});
    two->SetPageForTesting(6);
    std::vector<i32> shown;
    for (i32 k = 0; k < 6; ++k) {
        shown.push_back(two->SlotAtPosition(k));
    }
    EXPECT_EQ(shown, (std::vector<i32>{1, 0, 1, 0, 1, 0}));
    // The zone already shown keeps the index; an empty zone shows nothing to step.
    two->SetCurrentIndex(1);
    two->SelectZone(nullptr, kBrowserZoneTabR);
    EXPECT_EQ(two->GetCurrentIndex(), 1);
    // Changing to another zone starts again at index 0. This one has no slots, so a step leaves
    // the index alone and a position answers -1.
    two->SelectZone(nullptr, kBrowserZoneTabR + 2);
    EXPECT_TRUE(two->IsZoneShown(2));
    EXPECT_FALSE(two->IsZoneShown(0));
    EXPECT_EQ(two->GetCurrentIndex(), 0);
    two->StepForward();
    EXPECT_EQ(two->GetCurrentIndex(), 0);
    EXPECT_EQ(two->SlotAtPosition(0), -1);
}

TEST_F(BrowserTest, HoldingAScrollButtonStepsAtOnceThenFasterAndStopsAfterTheRelease) {
    BrowserRef browser = Browser();
    AddSlots(*browser, std::vector<u8>(20, 1));
    browser->SetPageForTesting(6);
    // The press itself steps from 0 to 1 and arms the first delay, without waiting for an expiry.
    ASSERT_TRUE(browser->OnHeldState(kBrowserForwardButton, true));
    EXPECT_EQ(browser->GetCurrentIndex(), 1);
    for (int expiry = 0; expiry < 7; ++expiry) {
        browser->OnAutoScrollTimer();
    }
    // Each expiry steps once and arms again with 60 less, down to a floor of 200. One arm from the
    // press and seven from expiries make eight, and the index ends at 8.
    EXPECT_EQ(browser->arms, (std::vector<u32>{500, 440, 380, 320, 260, 200, 200, 200}));
    EXPECT_EQ(browser->GetCurrentIndex(), 8);
    ASSERT_TRUE(browser->OnHeldState(kBrowserForwardButton, false));
    // An expiry that arrives after the release neither steps nor arms the timer again.
    browser->OnAutoScrollTimer();
    EXPECT_EQ(browser->GetCurrentIndex(), 8);
    EXPECT_EQ(browser->arms.size(), 8u);
    // Back likewise, from the start again.
    ASSERT_TRUE(browser->OnHeldState(kBrowserBackButton, true));
    EXPECT_EQ(browser->GetCurrentIndex(), 7);
    browser->OnAutoScrollTimer();
    EXPECT_EQ(browser->GetCurrentIndex(), 6);
    // The second delay is 440 once more, so a new press starts the schedule over and does not go
    // on from 200.
    EXPECT_EQ(browser->arms.back(), 440u);
    // An identifier that is neither scroll button is not handled.
    EXPECT_FALSE(browser->OnHeldState(0x12345678, true));
}

// The button posts its held state and its click; a click quicker than their delivery finds
// the button up at both state changes, and still steps once. A press seen held steps at
// once and its click adds nothing.
TEST_F(BrowserTest, EveryClickOfAScrollButtonStepsOnceHoweverQuick) {
    BrowserRef browser = Browser();
    AddSlots(*browser, std::vector<u8>(10, 1));
    browser->SetPageForTesting(6);
    // The cases run on one browser, so each index follows from the one before: 0, 1, 2, 1, 0, and
    // then back round to 9.
    struct sCase {
        u32 button;
        bool seenHeld;
        i32 index;
    } const cases[] = {{kBrowserForwardButton, false, 1},
                       {kBrowserForwardButton, true, 2},
                       {kBrowserBackButton, false, 1},
                       {kBrowserBackButton, true, 0},
                       {kBrowserBackButton, false, 9}};
    for (const sCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.button) + (c.seenHeld ? " held" : " quick"));
        // With seenHeld false this reports the button already up and steps nothing, leaving the
        // step to the click that follows.
        ASSERT_TRUE(browser->OnHeldState(c.button, c.seenHeld));
        EXPECT_TRUE(browser->OnEvent(nullptr, kQNEventNotify, 1, c.button));
        ASSERT_TRUE(browser->OnHeldState(c.button, false));
        EXPECT_EQ(browser->GetCurrentIndex(), c.index);
    }
}

// An expiry posted before the panel went is delivered after it: it must find nothing.
TEST_F(BrowserTest, AnExpiryAfterThePanelIsGoneDoesNothing) {
    BrowserRef browser = Browser();
    AddSlots(*browser, std::vector<u8>(5, 1));
    browser->SetPageForTesting(6);
    ASSERT_TRUE(browser->OnHeldState(kBrowserForwardButton, true));
    // Taken after the press, which has already stepped to 1 and armed once. Neither number may
    // change from here on.
    const size_t arms = browser->arms.size();
    // Losing the panel also ends the hold, and that is what makes the late expiry below do
    // nothing.
    EXPECT_TRUE(browser->OnEvent(nullptr, kUIEventDestroy, 0, 0));
    EXPECT_FALSE(browser->IsForwardHeld());
    EXPECT_FALSE(browser->HasPanel());
    browser->OnAutoScrollTimer();
    EXPECT_EQ(browser->GetCurrentIndex(), 1);
    EXPECT_EQ(browser->arms.size(), arms);
}

TEST_F(BrowserTest, ASetSavesItsBuildingsUnderTheSlotsAndLoadsIntoAFreshBrowser) {
    MakeBuildingFile("a.bld", 1, "Alpha", 0x07E0);
    MakeBuildingFile("b.bld", 1, "Beta", 0x001F);
    MakeBuildingFile("c.bld", 2, "Gamma", 0xFFE0);
    const cQNString set(Path("City.bst"));
    {
        BrowserRef empty = Browser();
        AddSlots(*empty, {1, 1, 2, 2});
        // Saving with no slot assigned still writes a valid set file, one that counts no
        // buildings.
        ASSERT_TRUE(empty->SaveSelection(cQNString(Path("none.bst"))));
        EXPECT_EQ(CountSetBuildings(cQNString(Path("none.bst"))), 0u);
    }
    {
        BrowserRef browser = Browser();
        AddSlots(*browser, {1, 1, 2, 2});
        Assign(*browser, 0, "a.bld");
        Assign(*browser, 1, "b.bld");
        Assign(*browser, 3, "c.bld");
        ASSERT_TRUE(browser->SaveSelection(set));
        // A successful save clears the modified mark and names the set after its file, without the
        // extension.
        EXPECT_FALSE(browser->IsSetModified());
        EXPECT_EQ(browser->GetSetName().Text(), "City");
        EXPECT_EQ(CountSetBuildings(set), 3u);
        // Once more onto itself, from the ".bld" files: no backup is left.
        ASSERT_TRUE(browser->SaveSelection(set));
        // The old set is kept under this name while a save replaces it, so finding it afterwards
        // means the save did not finish tidying up.
        EXPECT_FALSE(fs::exists(Host("City.bs_")));
    }
    cBuildingFile file;
    ASSERT_TRUE(file.Open(set.c_str()));
    // Every building has a model, an information and a thumbnail record under the instance of its
    // slot. Slots 0, 1 and 3 give 100, 101 and 103.
    for (u32 instance : {100u, 101u, 103u}) {
        for (u32 type : {kModelRecordType, kModelInfoType, kThumbnailType}) {
            const sQNResKey key{type, kBuildingSetGroup, instance};
            EXPECT_TRUE(file.HasRecord(&key)) << instance;
        }
    }
    file.Close();

    BrowserRef fresh = Browser();
    // The same lots in the same order give the same instances, which is how the saved records find
    // their slots.
    AddSlots(*fresh, {1, 1, 2, 2});
    ASSERT_TRUE(fresh->LoadSet(set));
    const auto& slots = fresh->GetZoneEntries(0);
    const std::pair<int, const char*> loaded[] = {{0, "Alpha"}, {1, "Beta"}, {3, "Gamma"}};
    for (const auto& [index, name] : loaded) {
        SCOPED_TRACE(index);
        EXPECT_TRUE(slots[index].assigned);
        EXPECT_TRUE(slots[index].fromSet);
        // A building loaded from a set has no building file of its own; fromSet marks it, and its
        // path stays empty.
        EXPECT_TRUE(slots[index].assignedPath.IsEmpty());
        EXPECT_EQ(slots[index].assignedName.Text(), name);
        ASSERT_NE(slots[index].assignedPicture, nullptr);
        EXPECT_EQ(slots[index].assignedPicture->GetWidth(), 113u);
    }
    EXPECT_FALSE(slots[2].assigned);
    // Loading fills slots but is not an edit.
    EXPECT_FALSE(fresh->IsSetModified());
    // Saving onto the set it came from reads the set before replacing it.
    ASSERT_TRUE(fresh->SaveSelection(set));
    EXPECT_EQ(CountSetBuildings(set), 3u);
    EXPECT_FALSE(fs::exists(Host("City.bs_")));
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});

    // Lot sizes that do not match leave the slot empty; other slots still load.
    BrowserRef other = Browser();
    // The second slot now wants lot size 3 while the building saved for it has 1.
    AddSlots(*other, {1, 3, 2, 2});
    ASSERT_TRUE(other->LoadSet(set));
    EXPECT_TRUE(other->GetZoneEntries(0)[0].assigned);
    EXPECT_FALSE(other->GetZoneEntries(0)[1].assigned);
    EXPECT_TRUE(other->GetZoneEntries(0)[3].assigned);

    // A file that is not there counts nothing and loads nothing.
    EXPECT_EQ(CountSetBuildings(cQNString(Path("gone.bst"))), 0u);
    EXPECT_FALSE(other->LoadSet(cQNString(Path("gone.bst"))));
    // The failed load changes nothing: the slots and the name of the earlier set are still in
    // place.
    EXPECT_TRUE(other->GetZoneEntries(0)[0].assigned);
    EXPECT_EQ(other->GetSetName().Text(), "City");
}

TEST_F(BrowserTest, AFailedSaveKeepsTheOldSetFileAndLeavesNothingBehind) {
    MakeBuildingFile("a.bld", 1, "Alpha");
    MakeBuildingFile("b.bld", 1, "Beta");
    const cQNString set(Path("City.bst"));
    BrowserRef browser = Browser();
    AddSlots(*browser, {1, 1});
    Assign(*browser, 0, "a.bld");
    ASSERT_TRUE(browser->SaveSelection(set));
    const std::vector<u8> before = HostFileBytes(Host("City.bst"));
    // A second building makes the next save differ from the file on disk, so the byte comparison
    // can tell the old set from the new one.
    Assign(*browser, 1, "b.bld");

    auto expectUntouched = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(HostFileBytes(Host("City.bst")), before);
        EXPECT_FALSE(fs::exists(Host("City.bs_")));
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    };
    // Fails the first write of a save, then the second, and so on, until n is larger than the
    // number of writes a save makes and it succeeds. The limit of 500 only keeps the loop from
    // running on for ever.
    u32 n = 1;
    for (; n < 500; ++n) {
        plat::FailNthWriteForTesting(n);
        const bool saved = browser->SaveSelection(set);
        // Switched off before the checks, so that nothing later meets the failure.
        plat::FailNthWriteForTesting(0);
        if (saved) {
            break;
        }
        expectUntouched("write " + std::to_string(n));
        // One broken step is enough to report; the later ones would mostly repeat it.
        if (HasFailure()) {
            return;
        }
    }
    // Passing at n = 3 or later means that at least two failing writes were really tried.
    EXPECT_GT(n, 2u);
    EXPECT_EQ(CountSetBuildings(set), 2u);
    const std::vector<u8> two = HostFileBytes(Host("City.bst"));

    plat::SetDiskFullForTesting(true);
    browser->SetCurrentIndex(1);
    // With one building taken out, a save that went through would change the file, so equal bytes
    // prove that it did not.
    browser->RevertSlot();
    EXPECT_FALSE(browser->SaveSelection(set));
    plat::SetDiskFullForTesting(false);
    EXPECT_EQ(HostFileBytes(Host("City.bst")), two);
    EXPECT_FALSE(fs::exists(Host("City.bs_")));

    // A source that has gone fails the save.
    Assign(*browser, 1, "b.bld");
    fs::remove(Host("b.bld"));
    EXPECT_FALSE(browser->SaveSelection(set));
    EXPECT_EQ(HostFileBytes(Host("City.bst")), two);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A backup left by an interrupted save must not block every later one.
TEST_F(BrowserTest, AStaleBackupDoesNotBlockTheSave) {
    MakeBuildingFile("a.bld", 1, "Alpha");
    const cQNString set(Path("City.bst"));
    BrowserRef browser = Browser();
    AddSlots(*browser, {1});
    Assign(*browser, 0, "a.bld");
    ASSERT_TRUE(browser->SaveSelection(set));
    // In any spelling of its name; a file of another name stays.
    std::ofstream(Host("City.bs")) << "a file of its own";
    // File names are matched without regard to case, as on Windows, so the capital spelling must
    // be found and cleared too.
    for (const char* stale : {"City.bs_", "CITY.BS_"}) {
        SCOPED_TRACE(stale);
        std::ofstream(Host(stale)) << "left by a save that stopped";
        ASSERT_TRUE(browser->SaveSelection(set));
        EXPECT_FALSE(fs::exists(Host(stale)));
        EXPECT_EQ(CountSetBuildings(set), 1u);
    }
    EXPECT_TRUE(fs::exists(Host("City.bs")));
}

TEST_F(BrowserTest, HostileSetFilesLoadWhatTheyCanAndNeverFault) {
    MakeBuildingFile("a.bld", 1, "Alpha");
    MakeBuildingFile("b.bld", 1, "Beta");
    const cQNString set(Path("City.bst"));
    {
        BrowserRef browser = Browser();
        AddSlots(*browser, {1, 1});
        Assign(*browser, 0, "a.bld");
        Assign(*browser, 1, "b.bld");
        ASSERT_TRUE(browser->SaveSelection(set));
    }
    const std::vector<u8> whole = HostFileBytes(Host("City.bst"));
    BrowserRef browser = Browser();
    AddSlots(*browser, {1, 1});
    // Every length: each either opens and loads some slots, or answers false and keeps the
    // set loaded before.
    ASSERT_TRUE(browser->LoadSet(set));
    // Lengths are 97 bytes apart and start with the empty file, so the cuts fall at many different
    // places in the records.
    for (size_t length = 0; length < whole.size(); length += 97) {
        const std::string cut = Host("cut.bst");
        std::ofstream(cut, std::ios::binary)
            .write(reinterpret_cast<const char*>(whole.data()),
                   static_cast<std::streamsize>(length));
        const bool loaded = browser->LoadSet(cQNString(Path("cut.bst")));
        // The count is not checked, as it depends on where the cut fell; the call only has to
        // return.
        CountSetBuildings(cQNString(Path("cut.bst")));
        if (!loaded) {
            EXPECT_EQ(browser->GetSetName().Text(), "City") << length;
        } else {
            // A cut file that did load has replaced the set, so the whole one is loaded again to
            // give the next round the same start.
            ASSERT_TRUE(browser->LoadSet(set));
        }
    }
    // A model without information and a thumbnail claiming an absurd size.
    std::vector<std::pair<sQNResKey, std::vector<u8>>> records;
    {
        cBuildingResourceFile raw;
        ASSERT_TRUE(raw.Open(set.c_str()));
        for (u32 instance : {100u, 101u}) {
            for (u32 type : {kModelRecordType, kModelInfoType, kThumbnailType}) {
                const sQNResKey key{type, kBuildingSetGroup, instance};
                // Instance 100 keeps its model and thumbnail but loses its information, and
                // instance 101 keeps all three records with the thumbnail's bytes replaced.
                if (instance == 100 && type == kModelInfoType) {
                    continue;
                }
                std::vector<u8> bytes = modeltest::RecordOf(raw, key);
                if (instance == 101 && type == kThumbnailType) {
                    bytes = {0xF0, 7, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
                }
                records.push_back({key, bytes});
            }
        }
        // Closed first, because MakeFile writes to the same path next.
        raw.Close();
    }
    MakeFile("City.bst", records);
    ASSERT_TRUE(browser->LoadSet(set));
    // The load succeeds although neither building can be used. Both slots were filled by the set
    // loaded before, so this also shows that a load empties the slots it cannot fill.
    EXPECT_FALSE(browser->GetZoneEntries(0)[0].assigned);
    EXPECT_FALSE(browser->GetZoneEntries(0)[1].assigned);
    // Counting is less strict than loading: both buildings are counted, though neither reaches its
    // slot.
    EXPECT_EQ(CountSetBuildings(set), 2u);
}

} // namespace
