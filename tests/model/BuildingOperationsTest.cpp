// The application's building operations on real files: what a save and a load give back,
// that no failed save costs the file that was there or marks the work saved, that no
// failed load changes the current building's path, and the copy of buildings into a set
// file with their textures.
#include "BuildingFileSupport.h"

#include "editor/app/EditorApp.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/TextureEntry.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

namespace modeltest {
namespace {

// The application without a main frame, on the fixture's texture library.
class cOpsApp : public cEditorApp {
public:
    // The library is borrowed through a plain pointer, so it has to outlive the application;
    // TearDown keeps to that by destroying the application first.
    explicit cOpsApp(cTextureLibrary* library) : m_library(library) {}
    cTextureLibrary* GetTextureLibrary() override { return m_library; }
    cConstructionView* GetConstructionView() override { return nullptr; }
    cBuilding* GetCurrentBuilding() override { return current; }
    // Set directly by a test and held without a reference, so the building must outlive its use
    // here. It starts as null, which is the state in which SaveBuildingInfo has nothing to write.
    cBuilding* current = nullptr;

private:
    cTextureLibrary* m_library;
};

class BuildingOperationsTest : public BuildingFileTest {
protected:
    void SetUp() override {
        BuildingFileTest::SetUp();
        m_app = std::make_unique<cOpsApp>(m_library.get());
    }
    // Both write-failure switches are reset here because an ASSERT can leave a test between
    // turning one on and turning it off, and the next test's writes would then fail. The
    // application goes before the base fixture is torn down, since it points at that fixture's
    // texture library.
    void TearDown() override {
        plat::FailNthWriteForTesting(0);
        plat::SetDiskFullForTesting(false);
        m_app.reset();
        BuildingFileTest::TearDown();
    }

    // Painted cells on a lot with one column left without ground, named and with a
    // thumbnail of its own pattern.
    BuildingRef Painted(u32 seed) {
        // Column (3, 5) ends up with no cell at all: the loop's only cell at x = 3 is at y = 0.
        // Its head is therefore 0 until something fills the ground again.
        BuildingRef b = MakeBuilding(8, 28);
        b->FillGroundLayer();
        b->RemoveCell({3, 5, 0});
        // Places six cells at (0,0,1), (1,1,2), (2,2,1), (3,0,2), (4,1,1) and (5,2,2), with shapes
        // 0, 1, 2, 3, 0, 1. Each carries both textures, so the building uses two texture slots.
        for (i32 i = 0; i < 6; ++i) {
            sBlockCell cell = Block(static_cast<u32>(i % 4), static_cast<u32>(i % 3), 1 + i % 2);
            b->SetFaceTexture(cell, 0, Texture("brick a.tga"));
            b->SetFaceTexture(cell, 1, Texture("mine.bmp"));
            b->SetCell({i, i % 3, 1 + i % 2}, cell);
        }
        b->GetNameText() = cQNString("Tower " + std::to_string(seed));
        b->GetSecondText() = cQNString("tower" + std::to_string(seed));
        b->GetExtraText() = cQNString("tall and thin");
        b->SetExtraNumber(523);
        std::vector<u32> pixels(200 * 200);
        for (u32 i = 0; i < pixels.size(); ++i) {
            // The factor is odd and 40000 pixels are fewer than 65536, so no two pixels of one
            // thumbnail are equal and a shifted or cropped copy shows up. The seed moves the whole
            // pattern: with seed 1 the first three values are 977, 41480 and 16447.
            pixels[i] = (i * 40503u + seed * 977u) & 0xFFFF;
        }
        SetPixels(b->GetThumbnail(), pixels);
        return b;
    }
    // Gives the whole file as one string, so that two states of a file compare with a single
    // EXPECT_EQ and a test can search or cut the contents. Host() names the file for the C
    // library, while Path() names it for the editor's own calls.
    std::string Bytes(const std::string& name) {
        const std::vector<u8> bytes = HostFileBytes(Host(name));
        return std::string(bytes.begin(), bytes.end());
    }
    // Collects the keys of the records in a building file. A file that doesn't open gives an empty
    // list, which a test expecting records then reports as a wrong count.
    std::vector<sQNResKey> KeysOf(const std::string& name) {
        cBuildingFile file;
        std::vector<sQNResKey> keys;
        if (!file.Open(Path(name).c_str())) {
            return keys;
        }
        // The lambda captures nothing so that it can be passed as a plain function pointer; the
        // vector travels through the context argument instead.
        auto note = [](const sQNResKey& key, void* context) {
            static_cast<std::vector<sQNResKey>*>(context)->push_back(key);
        };
        file.ForEachModel(note, &keys);
        file.ForEachModelInfo(note, &keys);
        file.ForEachThumbnail(note, &keys);
        file.ForEachTexture(note, &keys);
        file.ForEachTextureImage(note, &keys);
        // The extra text and number are probed by key, not enumerated. Each type is tried with
        // each instance, four keys in all, so a record stored under the other one's instance is
        // found too and spoils the count.
        for (u32 type : {kInfoExtraTextType, kInfoExtraNumberType}) {
            for (u32 instance : {kInfoExtraTextInstance, kInfoExtraNumberInstance}) {
                const sQNResKey key{type, kBuildingFileGroup, instance};
                if (file.HasRecord(&key)) {
                    keys.push_back(key);
                }
            }
        }
        file.Close();
        return keys;
    }

    std::unique_ptr<cOpsApp> m_app;
};

TEST_F(BuildingOperationsTest, ASavedBuildingLoadsBackWithItsInformationThumbnailAndGround) {
    BuildingRef b = Painted(1);
    const std::string path = Path("Tower.bld");
    ASSERT_TRUE(m_app->SaveBuilding(b.get(), path.c_str()));
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), path);
    // The save added the missing ground cell.
    for (u32 x = 0; x < 8; ++x) {
        for (u32 y = 0; y < 8; ++y) {
            // Looking at the head is enough, because a column's chain runs upwards in z: if the
            // lowest cell isn't at 0, no cell of the column is. Column (3, 5) had a head of 0
            // before the save.
            const u32 head = b->GetColumnHeads()[x][y];
            ASSERT_NE(head, 0u);
            EXPECT_EQ(b->GetCell(head).GetZ(), 0u) << x << "," << y;
        }
    }

    cBuilding* loaded = nullptr;
    ASSERT_TRUE(m_app->LoadBuilding(path.c_str(), &loaded));
    ASSERT_NE(loaded, nullptr);
    BuildingRef back(loaded);
    // The extra reference is taken before the load's pointer is released, so the count can't reach
    // zero in between, which would destroy the building.
    back->AddRef();
    loaded->Release();
    // The counts can only agree because the save filled the ground in b itself and not just in the
    // file; otherwise the loaded building would have one cell more.
    ASSERT_EQ(back->GetCellCount(), b->GetCellCount());
    EXPECT_EQ(CompareSnapshots(TakeSnapshot(*b), TakeSnapshot(*back), true), "");
    // Pointers are compared, not names: the load has to find the same entries in the shared
    // library and not make copies. Slots 1 and 2 are the first that can hold a texture, as slot 0
    // is reserved.
    EXPECT_EQ(back->GetTextureSlots()[1].texture, b->GetTextureSlots()[1].texture);
    EXPECT_EQ(back->GetTextureSlots()[2].texture, b->GetTextureSlots()[2].texture);
    EXPECT_EQ(back->GetNameText().Text(), "Tower 1");
    EXPECT_EQ(back->GetSecondText().Text(), "tower1");
    EXPECT_EQ(back->GetExtraText().Text(), "tall and thin");
    EXPECT_EQ(back->GetExtraNumber(), 523u);
    EXPECT_EQ(PixelsOf(back->GetThumbnail()), PixelsOf(b->GetThumbnail()));
    EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), path);

    cQNString exists;
    ASSERT_TRUE(m_app->FileExists(exists));
    EXPECT_EQ(exists.Text(), path);
    // The path stays with the building it was loaded with, and goes with a new one.
    m_app->SetCurrentBuilding(back.get(), false);
    EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), path);
    std::remove(Host("Tower.bld").c_str());
    // Starts with a text of its own so that the check below can tell an argument left alone from
    // one that was emptied.
    cQNString gone("untouched");
    EXPECT_FALSE(m_app->FileExists(gone));
    EXPECT_EQ(gone.Text(), "untouched");
    m_app->SetCurrentBuilding(back.get(), true);
    EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), "");
}

TEST_F(BuildingOperationsTest, AFailedSaveKeepsTheOldFileTheUnsavedStateAndThePath) {
    BuildingRef old = Painted(1);
    ASSERT_TRUE(m_app->SaveBuilding(old.get(), Path("Tower.bld").c_str()));
    const std::string before = Bytes("Tower.bld");
    BuildingRef b = Painted(2);
    // The first save set the current path. Clearing it here lets expectKept demand an empty path,
    // so a failed save that recorded its target would be noticed.
    m_app->SetCurrentBuilding(nullptr, true);
    auto expectKept = [&](const std::string& what) {
        SCOPED_TRACE(what);
        EXPECT_EQ(Bytes("Tower.bld"), before);
        EXPECT_EQ(LeftoverTempFiles(m_folder->Path()), std::vector<std::string>{});
        EXPECT_TRUE(b->IsModified());
        EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), "");
    };
    // Every write failing in turn, until the save makes fewer writes than n.
    bool saved = false;
    u32 n = 1;
    // Round n lets the save fail at its nth write, so each write gets its turn. A save with fewer
    // than n writes never meets the failure and succeeds, which ends the loop. The bound of 400
    // only stops a save that never succeeds, and the ASSERT after the loop reports that.
    for (; n < 400 && !saved; ++n) {
        // The height alternates, 4 for odd n and 3 for even n, so there is a fresh edit before
        // each attempt. A flag cleared by a failed save is still caught, because expectKept runs
        // before the next edit.
        const i32 z = 3 + static_cast<i32>(n % 2);
        sBlockCell cube = Cube(z);
        b->SetCell({1, 1, z}, cube);
        plat::FailNthWriteForTesting(n);
        saved = m_app->SaveBuilding(b.get(), Path("Tower.bld").c_str());
        plat::FailNthWriteForTesting(0);
        if (!saved) {
            expectKept("write " + std::to_string(n));
        }
    }
    ASSERT_TRUE(saved) << n;
    // The loop raises n once more after the successful round, so n > 3 means success came in round
    // 3 or later, and at least writes 1 and 2 were seen to fail.
    EXPECT_GT(n, 3u);
    cBuilding* back = nullptr;
    ASSERT_TRUE(m_app->LoadBuilding(Path("Tower.bld").c_str(), &back)) << n;
    EXPECT_EQ(back->GetNameText().Text(), "Tower 2");
    back->Release();

    // The loop's last save replaced the file with b, so the old building is written again and its
    // bytes are taken anew as the state to keep.
    ASSERT_TRUE(m_app->SaveBuilding(old.get(), Path("Tower.bld").c_str()));
    const std::string oldAgain = Bytes("Tower.bld");
    m_app->SetCurrentBuilding(nullptr, true);
    // The successful save cleared b's modified flag. Without this new edit the IsModified checks
    // below would fail even if the refused saves behaved well.
    sBlockCell cube = Cube(5);
    b->SetCell({2, 2, 5}, cube);
    plat::SetDiskFullForTesting(true);
    EXPECT_FALSE(m_app->SaveBuilding(b.get(), Path("Tower.bld").c_str()));
    plat::SetDiskFullForTesting(false);
    EXPECT_EQ(Bytes("Tower.bld"), oldAgain);
    EXPECT_TRUE(b->IsModified());

    // A reader of this process holds the file: the rename is refused.
    cBuildingFile reader;
    ASSERT_TRUE(reader.Open(Path("Tower.bld").c_str()));
    EXPECT_FALSE(m_app->SaveBuilding(b.get(), Path("Tower.bld").c_str()));
    reader.Close();
    EXPECT_EQ(Bytes("Tower.bld"), oldAgain);
    EXPECT_TRUE(b->IsModified());
    EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), "");
    EXPECT_EQ(LeftoverTempFiles(m_folder->Path()), std::vector<std::string>{});
}

TEST_F(BuildingOperationsTest, AFailedLoadGivesNoBuildingAndKeepsThePath) {
    BuildingRef b = Painted(1);
    ASSERT_TRUE(m_app->SaveBuilding(b.get(), Path("Good.bld").c_str()));
    const std::string good = Bytes("Good.bld");
    std::vector<u8> model;
    {
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("Good.bld").c_str()));
        model = RecordOf(file, BuildingModelKey());
        file.Close();
    }
    ASSERT_FALSE(model.empty());
    // Each damaged model differs from the good one in a single bit and is stored again under the
    // proper key, so these loads have to be refused for what the record says and not for a missing
    // record.
    std::vector<u8> flipped = model;
    flipped[0] ^= 0x40; // the version
    std::vector<u8> header = model;
    header[2] ^= 0x01; // N
    MakeFile("Flipped.bld", {{BuildingModelKey(), flipped}});
    MakeFile("Header.bld", {{BuildingModelKey(), header}});
    auto write = [&](const std::string& name, const std::string& bytes) {
        FILE* f = std::fopen(Host(name).c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    write("Empty.bld", "");
    write("Text.bld", "This is no segment file at all, only words in a row.");
    // Cut inside the model record.
    const size_t at = good.find(std::string(model.begin(), model.begin() + 16));
    ASSERT_NE(at, std::string::npos);
    write("Cut.bld", good.substr(0, at + model.size() / 2));
    m_folder->MakeFolder("x.bld");

    // This is the path of Good.bld, set by the save above. Being non-empty, it shows both a failed
    // load that clears the path and one that replaces it.
    const std::string current = m_app->GetCurrentBuildingPath().Text();
    for (const char* name : {"Missing.bld", "Empty.bld", "Text.bld", "Cut.bld", "Flipped.bld",
                             "Header.bld", "x.bld"}) {
        SCOPED_TRACE(name);
        // The value 8 is a marker that is never dereferenced. A failed load may leave the pointer
        // alone or set it to null; a real building would be an error, and is released below so
        // that it doesn't leak as well.
        cBuilding* out = reinterpret_cast<cBuilding*>(8);
        EXPECT_FALSE(m_app->LoadBuilding(Path(name).c_str(), &out));
        EXPECT_TRUE(out == nullptr || out == reinterpret_cast<cBuilding*>(8));
        if (out && out != reinterpret_cast<cBuilding*>(8)) {
            out->Release();
        }
        EXPECT_EQ(m_app->GetCurrentBuildingPath().Text(), current);
    }
}

TEST_F(BuildingOperationsTest, OnlyAThumbnailOfTheBuildingsSizeIsTaken) {
    BuildingRef b = Painted(1);
    ASSERT_TRUE(m_app->SaveBuilding(b.get(), Path("Good.bld").c_str()));
    BuildingRef fresh = MakeBuilding(8, 28);
    const std::vector<u32> blank = PixelsOf(fresh->GetThumbnail());
    // One size is too small in both directions, the other has the right height but is too wide.
    // The single colour 0x1234 would show in the building's thumbnail if any part of the picture
    // were copied or stretched into it.
    for (auto [w, h] : {std::pair<u32, u32>{1, 1}, {300, 200}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        {
            cBuildingFile file(m_library.get());
            ASSERT_TRUE(file.Create(Path("Odd.bld").c_str()));
            ASSERT_TRUE(file.WriteModel(BuildingModelKey(), *b));
            ASSERT_TRUE(file.WriteThumbnail(BuildingThumbnailKey(),
                                            Make(w, h, 7, std::vector<u32>(w * h, 0x1234))));
            ASSERT_TRUE(file.Close());
        }
        cBuilding* out = nullptr;
        // A thumbnail of the wrong size doesn't make the load fail; the building just keeps the
        // blank one it was constructed with.
        ASSERT_TRUE(m_app->LoadBuilding(Path("Odd.bld").c_str(), &out));
        EXPECT_EQ(PixelsOf(out->GetThumbnail()), blank);
        cQNBuffer* thumbnail = reinterpret_cast<cQNBuffer*>(8);
        sModelInfo info;
        // Unlike a failed LoadBuilding, which may leave its argument alone, this call has to
        // overwrite the marker with null, so a caller can test the pointer after a false result.
        EXPECT_FALSE(m_app->ReadBuildingInfo(Path("Odd.bld").c_str(), &thumbnail, info));
        EXPECT_EQ(thumbnail, nullptr);
        out->Release();
    }
}

TEST_F(BuildingOperationsTest, InformationIsReadWithoutAThumbnailAndWrittenAlone) {
    sModelInfo stored;
    stored.lotSize = 1;
    stored.fileName = "shed";
    stored.buildingName = "A shed";
    stored.description = "small";
    stored.category = 530;
    {
        cBuildingFile file(m_library.get());
        ASSERT_TRUE(file.Create(Path("Shed.bld").c_str()));
        ASSERT_TRUE(file.WriteModelInfo(BuildingInfoKey(), stored));
        ASSERT_TRUE(file.Close());
    }
    cQNBuffer* thumbnail = reinterpret_cast<cQNBuffer*>(8);
    sModelInfo info;
    // False here means only that there is no thumbnail. The information is filled in all the same,
    // so a caller can still show the texts.
    EXPECT_FALSE(m_app->ReadBuildingInfo(Path("Shed.bld").c_str(), &thumbnail, info));
    EXPECT_EQ(thumbnail, nullptr);
    EXPECT_EQ(info.buildingName.Text(), "A shed");
    EXPECT_EQ(info.description.Text(), "small");
    EXPECT_EQ(info.category, 530u);

    // Without a current building nothing is written, and the file stays.
    const std::string before = Bytes("Shed.bld");
    EXPECT_FALSE(m_app->SaveBuildingInfo(0, 0, Path("Shed.bld").c_str()));
    EXPECT_EQ(Bytes("Shed.bld"), before);

    BuildingRef b = Painted(3);
    // The member is set directly, as GetCurrentBuilding returns it and SaveBuildingInfo takes its
    // data from the current building.
    m_app->current = b.get();
    ASSERT_TRUE(m_app->SaveBuildingInfo(0, 0, Path("Info.bld").c_str()));
    const std::vector<sQNResKey> keys = KeysOf("Info.bld");
    const std::vector<sQNResKey> expected = {BuildingInfoKey(), BuildingThumbnailKey(),
                                             cBuildingFile::ExtraTextKey(BuildingInfoKey()),
                                             cBuildingFile::ExtraNumberKey(BuildingInfoKey())};
    // Equal sizes together with four different expected keys, each found, prove that the file
    // holds exactly these records. A model or texture written along with them would raise the
    // count.
    EXPECT_EQ(keys.size(), expected.size());
    for (const sQNResKey& key : expected) {
        const bool found = std::any_of(keys.begin(), keys.end(), [&](const sQNResKey& k) {
            return k.type == key.type && k.group == key.group && k.instance == key.instance;
        });
        EXPECT_TRUE(found) << std::hex << key.type;
    }
    ASSERT_TRUE(m_app->ReadBuildingInfo(Path("Info.bld").c_str(), &thumbnail, info));
    EXPECT_EQ(info.buildingName.Text(), "Tower 3");
    EXPECT_EQ(PixelsOf(thumbnail), PixelsOf(b->GetThumbnail()));
    thumbnail->Release();
}

class CopyRecordsTest : public BuildingOperationsTest {
protected:
    // The names of the set's textures by number.
    std::map<u32, std::string> TexturesOf(cBuildingFile& set) {
        std::vector<sQNResKey> keys;
        set.ForEachTexture([](const sQNResKey& key,
                              void* c) { static_cast<std::vector<sQNResKey>*>(c)->push_back(key); },
                           &keys);
        std::map<u32, std::string> names;
        for (const sQNResKey& key : keys) {
            cTextureEntry* entry = nullptr;
            if (set.ReadTexture(key, &entry) && entry) {
                names[key.instance] = entry->GetName().Text();
            }
            delete entry;
        }
        return names;
    }
    // Tells whether the set has any of the five records a building can have under its id. Textures
    // aren't looked at, because they are numbered on their own and shared between buildings; the
    // tests check them with TexturesOf.
    bool HoldsAny(cBuildingFile& set, u32 id) {
        for (u32 type : {kModelRecordType, kModelInfoType, kThumbnailType, kInfoExtraTextType,
                         kInfoExtraNumberType}) {
            const sQNResKey key{type, kBuildingSetGroup, id};
            if (set.HasRecord(&key)) {
                return true;
            }
        }
        return false;
    }
};

TEST_F(CopyRecordsTest, SharedTexturesAreStoredOnceAndNewOnesNumberedOn) {
    AddTexture(*m_library, kTextureUserPaints, "yours.bmp", 9);
    BuildingRef a = Painted(1);
    ASSERT_TRUE(m_app->SaveBuilding(a.get(), Path("A.bld").c_str()));
    BuildingRef b = Painted(2);
    sBlockCell cell = Cube(2);
    b->SetFaceTexture(cell, 3, Texture("yours.bmp"));
    b->SetCell({7, 7, 2}, cell);
    ASSERT_TRUE(m_app->SaveBuilding(b.get(), Path("B.bld").c_str()));

    cBuildingFile set(m_library.get());
    ASSERT_TRUE(set.Create(Path("Set.bst").c_str()));
    cBuildingFile fileA(m_library.get()), fileB(m_library.get());
    ASSERT_TRUE(fileA.Open(Path("A.bld").c_str()));
    ASSERT_TRUE(fileB.Open(Path("B.bld").c_str()));
    ASSERT_TRUE(CopyBuildingRecords(fileA, 100, set, true));
    // The painted building also uses "brick a.tga", but only "mine.bmp" goes into the set.
    EXPECT_EQ(TexturesOf(set), (std::map<u32, std::string>{{0, "mine.bmp"}}));
    ASSERT_TRUE(CopyBuildingRecords(fileB, 101, set, true));
    // Both buildings use "mine.bmp". The second copy finds it in the set and adds only
    // "yours.bmp", under the next number, 1.
    EXPECT_EQ(TexturesOf(set), (std::map<u32, std::string>{{0, "mine.bmp"}, {1, "yours.bmp"}}));

    // An id the set holds: refused, nothing added.
    const std::map<u32, std::string> textures = TexturesOf(set);
    EXPECT_FALSE(CopyBuildingRecords(fileB, 100, set, true));
    EXPECT_EQ(TexturesOf(set), textures);

    // The copies read as the buildings, information and all.
    sModelInfo info;
    ASSERT_TRUE(set.ReadModelInfo({kModelInfoType, kBuildingSetGroup, 101}, info));
    EXPECT_EQ(info.buildingName.Text(), "Tower 2");
    // In the information record the building's extra text is the description and its extra number,
    // 523, the category.
    EXPECT_EQ(info.description.Text(), "tall and thin");
    EXPECT_EQ(info.category, 523u);
    cBuilding* model = nullptr;
    ASSERT_TRUE(set.ReadModel({kModelRecordType, kBuildingSetGroup, 101}, &model));
    EXPECT_EQ(CompareSnapshots(TakeSnapshot(*b), TakeSnapshot(*model), true), "");
    model->Release();
    fileA.Close();
    fileB.Close();
    ASSERT_TRUE(set.Close());
}

TEST_F(CopyRecordsTest, AFailedCopyLeavesNoneOfTheIdsRecords) {
    BuildingRef a = Painted(1);
    {
        // A building file without its thumbnail.
        cBuildingFile file(m_library.get());
        ASSERT_TRUE(file.Create(Path("NoThumb.bld").c_str()));
        ASSERT_TRUE(file.WriteModel(BuildingModelKey(), *a));
        sModelInfo info;
        info.buildingName = "no thumbnail";
        ASSERT_TRUE(file.WriteModelInfo(BuildingInfoKey(), info));
        ASSERT_TRUE(file.Close());
    }
    cBuildingFile set(m_library.get());
    ASSERT_TRUE(set.Create(Path("Set.bst").c_str()));
    cBuildingFile source(m_library.get());
    ASSERT_TRUE(source.Open(Path("NoThumb.bld").c_str()));
    // The model and information can be read, and the copy fails over the absent thumbnail.
    // Whatever was written under id 7 by then has to be gone again, or the set would hold half a
    // building.
    EXPECT_FALSE(CopyBuildingRecords(source, 7, set, true));
    EXPECT_FALSE(HoldsAny(set, 7));
    // A set file that lacks the id as a source: the first read fails.
    EXPECT_FALSE(CopyBuildingRecords(set, 8, set, false));
    EXPECT_FALSE(HoldsAny(set, 8));
    EXPECT_EQ(TexturesOf(set).size(), 0u);
    source.Close();
    set.Close();
}

TEST_F(CopyRecordsTest, ANewTextureIsNumberedAboveTheHighestInUse) {
    cBuildingFile set(m_library.get());
    ASSERT_TRUE(set.Create(Path("Set.bst").c_str()));
    ASSERT_TRUE(
        set.WriteTexture({kTextureDescriptorType, kBuildingFileGroup, 0}, Texture("brick a.tga")));
    // Numbers 0 and 2 are taken and 1 is a gap. The next texture has to get 2 + 1 = 3: numbering
    // by the count of two textures would give 2 and collide with "brick b.tga".
    ASSERT_TRUE(
        set.WriteTexture({kTextureDescriptorType, kBuildingFileGroup, 2}, Texture("brick b.tga")));
    BuildingRef a = Painted(1);
    ASSERT_TRUE(m_app->SaveBuilding(a.get(), Path("A.bld").c_str()));
    cBuildingFile source(m_library.get());
    ASSERT_TRUE(source.Open(Path("A.bld").c_str()));
    ASSERT_TRUE(CopyBuildingRecords(source, 1, set, true));
    EXPECT_EQ(TexturesOf(set), (std::map<u32, std::string>{
                                   {0, "brick a.tga"}, {2, "brick b.tga"}, {3, "mine.bmp"}}));
    source.Close();
    ASSERT_TRUE(set.Close());
}

} // namespace
} // namespace modeltest
