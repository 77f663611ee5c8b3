// The model record and the building files: what they write, what they read back, and that
// a save that fails anywhere leaves the file that was there and the building unsaved.
#include "BuildingFileSupport.h"

#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNPixelFormat.h"
#include "framework/resources/QNByteOrder.h"
#include "framework/resources/QNLZCompressor.h"
#include "platform/PlatFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace modeltest {
namespace {

// The keys under which one building's model, information and thumbnail records lie. FullSave
// writes all three into one file, and tests that write only one of them use the same keys, so a
// record is looked up the same way everywhere.
const sQNResKey kModelKey = BuildingModelKey();
const sQNResKey kInfoKey = BuildingInfoKey();
const sQNResKey kThumbKey = BuildingThumbnailKey();

// On the 8 by 8 grid the ground layer gives 64 cells. The cell count is then 65, because index 0
// is never a cell: a head or link of 0 means the end of a column.
BuildingRef GroundBuilding() {
    BuildingRef b = MakeBuilding(8, 28);
    b->FillGroundLayer();
    return b;
}

// Every shape in every rotation on the ground, faces painted from three textures, the
// building turned once.
BuildingRef PaintedBuilding(cTextureEntry* a, cTextureEntry* b, cTextureEntry* user) {
    BuildingRef building = MakeBuilding(8, 28);
    building->FillGroundLayer();
    cTextureEntry* textures[3] = {a, b, user};
    for (u32 shape = 0; shape < 16; ++shape) {
        for (u32 rotation = 0; rotation < 4; ++rotation) {
            // i runs from 0 to 63 and gives each block a column of its own. Shape 5 in rotation 2
            // is i = 22: it stands at (6, 2, 2), its face 0 takes textures[22 % 3], which is b,
            // and its decal is textures[22 % 2], which is a. The user texture is thus used on
            // faces but not as a decal.
            const u32 i = shape * 4 + rotation;
            // The height given to the block is the same expression as the z of the position it is
            // stored at below; keep the two alike.
            sBlockCell cell = Block(shape, rotation, 1 + static_cast<i32>(i % 3));
            for (u8 face = 0; face < 6; ++face) {
                building->SetFaceTexture(cell, face, textures[(i + face) % 3]);
            }
            building->SetFaceDecal(cell, 2, textures[i % 2]);
            building->SetCell(
                {static_cast<i32>(i % 8), static_cast<i32>(i / 8), 1 + static_cast<i32>(i % 3)},
                cell);
        }
    }
    building->Rotate(1);
    // Compacting comes last, after all edits. The reader returns a compact pool, and
    // ExpectSameGrid compares pools index by index, so an uncompacted building would differ from
    // its own copy.
    building->CompactPool();
    return building;
}

// Compares the raw pools and the head indexes, not the blocks by position, so expected has to be
// compacted before the call. A failing ASSERT leaves only this helper; the calling test goes on.
void ExpectSameGrid(const cBuilding& expected, const cBuilding& actual) {
    ASSERT_EQ(actual.GetN(), expected.GetN());
    EXPECT_EQ(actual.GetHeightLimit(), expected.GetHeightLimit());
    EXPECT_EQ(actual.GetLotSize(), expected.GetLotSize());
    EXPECT_EQ(actual.GetRotation(), expected.GetRotation());
    // An ASSERT, as N is above, because the memcmp and the loops below take their bounds from
    // expected and would run over a smaller actual.
    ASSERT_EQ(actual.GetCellCount(), expected.GetCellCount());
    EXPECT_EQ(std::memcmp(actual.GetCells(), expected.GetCells(),
                          sizeof(sBlockCell) * expected.GetCellCount()),
              0);
    for (u32 x = 0; x < expected.GetN(); ++x) {
        for (u32 y = 0; y < expected.GetN(); ++y) {
            EXPECT_EQ(actual.GetColumnHeads()[x][y], expected.GetColumnHeads()[x][y]);
        }
    }
    // These last checks look at actual alone: a building fresh from a file has no undo steps and
    // nothing to save, whatever the state of expected.
    EXPECT_EQ(actual.GetUndoOpCount(), 0);
    EXPECT_FALSE(actual.IsModified());
    EXPECT_EQ(CheckStructure(actual), "");
}

// ---- The model record -----------------------------------------------------------------------

TEST_F(BuildingFileTest, AGroundBuildingWritesItsCellsAndOneEmptySlot) {
    BuildingRef b = GroundBuilding();
    const std::vector<u8> record = ModelRecordOf(*b);
    // 13 bytes are the least that hold the u32 cell count read at offset 9 on the next line.
    ASSERT_GE(record.size(), 13u);
    EXPECT_EQ(QNGetU32(record.data() + 9), 65u);
    // The layout, field by field, with slot 0 alone: the empty name and 0xFFFFFFFF.
    ModelParts parts = PartsOf(*b);
    EXPECT_EQ(parts.slots[0].second, 0xFFFFFFFFu);
    EXPECT_EQ(record, parts.Compose());

    BuildingRef back;
    ASSERT_TRUE(ReadModelBytes(record, &back, m_library.get()));
    ExpectSameGrid(*b, *back);
    EXPECT_EQ(back->GetTextureSlots()[0].count, 0xFFFFFFFFu);
}

// Slots 1 and 3 are set directly and slot 2 is left free between them. Cells refer to slots by
// index, so the writer may not close the gap: it fills slot 2 with the colour texture's name and a
// count of 0, and writes 4 slots, the highest used index plus one.
TEST_F(BuildingFileTest, FreeSlotsInsideTheRangeAreWrittenAsTheColourTexture) {
    BuildingRef b = GroundBuilding();
    b->GetTextureSlots()[1] = {Texture("brick a.tga"), 2};
    b->GetTextureSlots()[3] = {Texture("brick b.tga"), 5};
    ModelParts parts = PartsOf(*b);
    parts.slotCount = 4;
    parts.slots = {
        {"", 0xFFFFFFFF}, {"brick a.tga", 2}, {kMissingTextureName, 0}, {"brick b.tga", 5}};
    const std::vector<u8> record = ModelRecordOf(*b);
    EXPECT_EQ(record, parts.Compose());

    BuildingRef back;
    ASSERT_TRUE(ReadModelBytes(record, &back, m_library.get()));
    const sTextureSlot* slots = back->GetTextureSlots();
    EXPECT_EQ(slots[1].texture, Texture("brick a.tga"));
    // The free slot does not come back free: its written name is found in the library. Slot 4 lies
    // past the written range and stays empty.
    EXPECT_EQ(slots[2].texture, Texture(kMissingTextureName));
    EXPECT_EQ(slots[3].texture, Texture("brick b.tga"));
    EXPECT_EQ(slots[3].count, 5u);
    EXPECT_EQ(slots[4].texture, nullptr);
}

TEST_F(BuildingFileTest, NamesTheLibraryLacksReadAsTheColourTextureOrStayFree) {
    BuildingRef b = GroundBuilding();
    ModelParts parts = PartsOf(*b);
    parts.slotCount = 2;
    // The record now names two slots: slot 0 from PartsOf and this one, which becomes slot 1 with
    // a count of 9.
    parts.slots.push_back({"no such texture.tga", 9});
    BuildingRef back;
    ASSERT_TRUE(ReadModelBytes(parts.Compose(), &back, m_library.get()));
    EXPECT_EQ(back->GetTextureSlots()[1].texture, Texture(kMissingTextureName));

    // With the colour texture missing as well, the fallback has nothing to find. The slot then has
    // no texture but keeps its count of 9.
    cTextureLibrary withoutColour;
    AddTexture(withoutColour, 1, "brick a.tga", 1);
    ASSERT_TRUE(ReadModelBytes(parts.Compose(), &back, &withoutColour));
    EXPECT_EQ(back->GetTextureSlots()[1].texture, nullptr);
    EXPECT_EQ(back->GetTextureSlots()[1].count, 9u);
}

// ModelRecordOf leaves its file behind as write.bld. The test opens that file instead of using the
// record bytes alone, because the user texture is stored beside the model in records of its own.
TEST_F(BuildingFileTest, APaintedBuildingReadsBackWholeIntoAFreshLibraryAndWritesTheSameRecord) {
    BuildingRef b =
        PaintedBuilding(Texture("brick a.tga"), Texture("brick b.tga"), Texture("mine.bmp"));
    ASSERT_GT(b->GetCellCount(), 100u);
    const std::vector<u8> record = ModelRecordOf(*b);
    ASSERT_FALSE(record.empty());

    // A library without the user's texture: it comes from the file.
    cTextureLibrary fresh;
    AddTexture(fresh, 1, "brick a.tga", 1);
    AddTexture(fresh, 1, "brick b.tga", 2);
    AddTexture(fresh, 3, kMissingTextureName, 3);
    cBuildingFile file(&fresh);
    ASSERT_TRUE(file.Open(Path("write.bld").c_str()));
    cBuilding* read = nullptr;
    ASSERT_TRUE(file.ReadModel(kModelKey, &read));
    BuildingRef back(read);
    // Closed before the last line of the test writes the record again: a file that a reader still
    // holds open cannot be replaced, as ATargetThatCannotBeReplacedIsLeftAlone shows.
    file.Close();
    ExpectSameGrid(*b, *back);

    cTextureEntry* mine = fresh.FindByName(cQNString("mine.bmp"));
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(PixelsOf(mine->GetImage()), PixelsOf(Texture("mine.bmp")->GetImage()));
    EXPECT_EQ(mine->GetId(), Texture("mine.bmp")->GetId());
    // Slots are compared by texture name, since the two libraries hold different entry objects for
    // the same texture and the pointers can't match.
    for (u32 i = 0; i < kTextureSlotCount; ++i) {
        const sTextureSlot& before = b->GetTextureSlots()[i];
        const sTextureSlot& after = back->GetTextureSlots()[i];
        cQNString beforeName;
        cQNString afterName;
        m_library->GetName(beforeName, before.texture);
        fresh.GetName(afterName, after.texture);
        EXPECT_EQ(afterName.Text(), beforeName.Text()) << "slot " << i;
        EXPECT_EQ(after.count, before.count) << "slot " << i;
    }

    // Written again from what was read: the same bytes.
    EXPECT_EQ(ModelRecordOf(*back, &fresh), record);
}

// A save that does not compact first: edits leave chained cells at or above the cell count,
// which the reader refuses. The record still reads back cell by cell, the building is left
// as it was, and the bytes are those of the same building compacted.
TEST_F(BuildingFileTest, AnEditedBuildingWrittenWithoutCompactingReadsBackCellByCell) {
    BuildingRef b = GroundBuilding();
    for (i32 i = 0; i < 16; ++i) {
        sBlockCell cell = Block(static_cast<u32>(i % 5), static_cast<u32>(i % 4), 1 + i % 3);
        b->SetFaceTexture(cell, 0, Texture(i % 2 ? "brick a.tga" : "brick b.tga"));
        b->SetCell({i % 8, i / 8, 1 + i % 3}, cell);
    }
    // A column of four cubes at (5, 5) over its ground cell. Removing z = 2 leaves a gap, so the
    // column's chain has to step from z = 1 to z = 3.
    for (i32 z = 1; z <= 4; ++z) {
        sBlockCell cube = Cube(z);
        b->SetCell({5, 5, z}, cube);
    }
    b->RemoveCell({5, 5, 2}); // a gap inside a column
    // Takes ground cells from rows 4, 5 and part of 6; i = 13 is (5, 5), so the cube column loses
    // its ground too. In all 64 + 16 + 4 - 1 - 20 = 63 cells remain, which a compact pool would
    // hold at indexes 1 to 63.
    for (i32 i = 0; i < 20; ++i) {
        b->RemoveCell({i % 8, 4 + i / 8, 0});
    }
    const u32 N = b->GetN();
    u32 highest = 0;
    for (u32 x = 0; x < N; ++x) {
        for (u32 y = 0; y < N; ++y) {
            // Only cells reached from a column head count here. Free cells may lie at any index
            // and would prove nothing about the chains.
            for (u32 at = b->GetColumnHeads()[x][y]; at; at = b->GetCell(at).GetNext()) {
                highest = std::max(highest, at);
            }
        }
    }
    // The cell count is one more than the number of cells in use, so an index at or above it lies
    // outside what a compact pool needs. Without such a cell the test would pass without trying
    // the case it is for.
    ASSERT_GE(highest, b->GetCellCount()) << "the pool must be left uncompacted";

    // The copy takes the whole pool, free cells included, together with the heads, the count and
    // the free head. A writer that compacted the building itself, or touched its free list, would
    // show up in the comparisons below.
    const std::vector<sBlockCell> poolBefore(b->GetCells(), b->GetCells() + kBlockPoolSize);
    std::vector<u32> headsBefore;
    for (u32 x = 0; x < N; ++x) {
        // Rows are appended in order of x, which is what makes headsBefore[x * N + y] the right
        // index later.
        headsBefore.insert(headsBefore.end(), b->GetColumnHeads()[x], b->GetColumnHeads()[x] + N);
    }
    const u32 countBefore = b->GetCellCount();
    const u32 freeBefore = b->GetFreeHead();

    const std::vector<u8> record = ModelRecordOf(*b);
    EXPECT_EQ(std::memcmp(b->GetCells(), poolBefore.data(), sizeof(sBlockCell) * kBlockPoolSize),
              0);
    for (u32 x = 0; x < N; ++x) {
        for (u32 y = 0; y < N; ++y) {
            EXPECT_EQ(b->GetColumnHeads()[x][y], headsBefore[x * N + y]);
        }
    }
    EXPECT_EQ(b->GetCellCount(), countBefore);
    EXPECT_EQ(b->GetFreeHead(), freeBefore);

    BuildingRef back;
    ASSERT_TRUE(ReadModelBytes(record, &back, m_library.get()));
    EXPECT_EQ(CheckStructure(*back), "");
    EXPECT_EQ(back->GetCellCount(), countBefore);
    for (u32 x = 0; x < N; ++x) {
        for (u32 y = 0; y < N; ++y) {
            u32 from = b->GetColumnHeads()[x][y];
            u32 to = back->GetColumnHeads()[x][y];
            // Both chains are walked in step. The loop runs until both have ended and the ASSERT
            // demands that both still go on, so a column that is longer on one side fails instead
            // of being cut to the shorter one.
            for (u32 z = 0; from || to; ++z) {
                ASSERT_TRUE(from && to) << "column " << x << ", " << y << " cell " << z;
                // Copies, so that clearing the links below leaves both buildings whole; b is still
                // compacted and written after this loop.
                sBlockCell expected = b->GetCell(from);
                sBlockCell actual = back->GetCell(to);
                // The links are followed first and cleared afterwards. They must be left out of
                // the comparison because the same cell has different indexes in the two pools, and
                // clearing them earlier would end the walk after one cell.
                from = expected.GetNext();
                to = actual.GetNext();
                expected.SetNext(0);
                actual.SetNext(0);
                EXPECT_EQ(std::memcmp(&actual, &expected, sizeof(sBlockCell)), 0)
                    << "column " << x << ", " << y << " cell " << z;
            }
        }
    }

    b->CompactPool();
    EXPECT_EQ(ModelRecordOf(*b), record);
}

// The library starts empty, so the stock textures are not found and only mine.bmp, which the file
// carries, enters it. That makes the expected size 1 after the first read and still 1 after the
// second.
TEST_F(BuildingFileTest, UserTexturesAlreadyInTheLibraryAreNotTakenTwice) {
    BuildingRef b =
        PaintedBuilding(Texture("brick a.tga"), Texture("brick b.tga"), Texture("mine.bmp"));
    ModelRecordOf(*b);
    cTextureLibrary fresh;
    for (int pass = 0; pass < 2; ++pass) {
        cBuildingFile file(&fresh);
        ASSERT_TRUE(file.Open(Path("write.bld").c_str()));
        cBuilding* read = nullptr;
        ASSERT_TRUE(file.ReadModel(kModelKey, &read));
        read->Release();
        // The second read's entry was refused and deleted (LeakSanitizer sees no leak).
        EXPECT_EQ(fresh.GetEntries().size(), 1u);
    }
}

// The building of make_old_models.py: {x, y, z, shape, rotation, mask} of cells 1 to 5.
struct OldCell {
    i32 x, y, z;
    u32 shape, rotation, mask;
};
// The order matters: the test below expects these cells at pool indexes 1 to 5 in turn, with
// columns (0, 0), (3, 4) and (7, 7) starting at 1, 3 and 5. The cell count is therefore 6.
const OldCell kOldCells[] = {{0, 0, 0, 0, 0, 0x3F},
                             {0, 0, 1, 5, 1, 0x1F},
                             {3, 4, 0, 0, 0, 0x3F},
                             {3, 4, 2, 9, 3, 0x7F},
                             {7, 7, 0, 15, 2, 0x01}};

std::vector<u8> Fixture(const std::string& name) {
    return HostFileBytes(std::string(VOX_SOURCE_DIR) + "/tests/model/fixtures/" + name);
}

TEST_F(BuildingFileTest, OldModelRecordsReadIntoTheSameBuilding) {
    // Version 6 refers to stock textures by id, and slot 1 of its record is expected to resolve to
    // this name. Without the entry that slot would have nothing to find.
    AddTexture(*m_library, 1, "glass 01.tga", 5);
    for (const char* name : {"model_v4.bin", "model_v5.bin", "model_v6.bin"}) {
        SCOPED_TRACE(name);
        const std::vector<u8> record = Fixture(name);
        ASSERT_FALSE(record.empty());
        BuildingRef b;
        ASSERT_TRUE(ReadModelBytes(record, &b, m_library.get()));
        EXPECT_EQ(b->GetN(), 8u);
        EXPECT_EQ(b->GetHeightLimit(), 28u);
        EXPECT_EQ(b->GetLotSize(), 1);
        EXPECT_EQ(b->GetCellCount(), 6u);
        EXPECT_EQ(CheckStructure(*b), "");
        u32 index = 1;
        for (const OldCell& expected : kOldCells) {
            const sBlockCell& cell = b->GetCell(index);
            EXPECT_EQ(b->FindCell({expected.x, expected.y, expected.z}), index);
            EXPECT_EQ(cell.GetShape(), expected.shape);
            EXPECT_EQ(cell.GetRotation(), expected.rotation);
            EXPECT_EQ(cell.GetZ(), static_cast<u32>(expected.z));
            EXPECT_EQ(cell.visible, expected.mask);
            for (const sFacePaint& paint : cell.paint) {
                EXPECT_EQ(paint.texture, 0);
                EXPECT_EQ(paint.decal, 0);
            }
            ++index;
        }
        EXPECT_EQ(b->GetColumnHeads()[0][0], 1u);
        EXPECT_EQ(b->GetColumnHeads()[3][4], 3u);
        EXPECT_EQ(b->GetColumnHeads()[7][7], 5u);
        // The mirror of the filled column (3, 4): it would hold a cell if x and y were swapped
        // while reading.
        EXPECT_EQ(b->GetColumnHeads()[4][3], 0u);
    }
    // Version 6's stock ids.
    BuildingRef v6;
    ASSERT_TRUE(ReadModelBytes(Fixture("model_v6.bin"), &v6, m_library.get()));
    const sTextureSlot* slots = v6->GetTextureSlots();
    EXPECT_EQ(slots[1].texture, Texture("glass 01.tga"));
    EXPECT_EQ(slots[1].count, 3u);
    // Slot 2 stays without a texture although the library holds the colour texture, unlike an
    // unknown name in a version 7 record. Its count of 7 is kept all the same.
    EXPECT_EQ(slots[2].texture, nullptr);
    EXPECT_EQ(slots[2].count, 7u);
    EXPECT_EQ(slots[3].texture, nullptr);
}

// The generator's building file (a fuzz seed) is one the readers take whole: its layout
// is written apart from the writer's.
TEST_F(BuildingFileTest, TheGeneratedBuildingFileReadsWhole) {
    const std::vector<u8> bytes =
        HostFileBytes(std::string(VOX_SOURCE_DIR) + "/tests/fuzz/corpus/buildingfile/house");
    ASSERT_FALSE(bytes.empty());
    {
        // The bytes are copied into the test's own folder, and the inner block closes the stream,
        // so they are all on disk before Open.
        std::ofstream out(Host("house.bld"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
    }
    cTextureLibrary library;
    AddTexture(library, 3, kMissingTextureName, 3);
    cBuildingFile file(&library);
    ASSERT_TRUE(file.Open(Path("house.bld").c_str()));
    cBuilding* read = nullptr;
    ASSERT_TRUE(file.ReadModel(kModelKey, &read));
    BuildingRef b(read);
    EXPECT_EQ(b->GetCellCount(), 6u);
    EXPECT_EQ(b->GetRotation(), 1);
    ASSERT_NE(library.FindByName(cQNString("mine.bmp")), nullptr);
    EXPECT_EQ(b->GetTextureSlots()[2].texture, library.FindByName(cQNString("mine.bmp")));
    EXPECT_EQ(b->GetTextureSlots()[1].texture, library.FindByName(cQNString(kMissingTextureName)));
    sModelInfo info;
    ASSERT_TRUE(file.ReadModelInfo(kInfoKey, info));
    EXPECT_EQ(info.buildingName.Text(), "a house");
    EXPECT_EQ(info.description.Text(), "small");
    EXPECT_EQ(info.category, 3u);
    cQNBuffer* thumbnail = nullptr;
    ASSERT_TRUE(file.ReadThumbnail(kThumbKey, &thumbnail));
    Keep(thumbnail);
    EXPECT_EQ(thumbnail->GetWidth(), 4u);
}

TEST_F(BuildingFileTest, AnUnknownVersionGivesNoBuilding) {
    BuildingRef b = GroundBuilding();
    // The values next to the readable versions 4 to 7, and the two ends of a byte. The rest of the
    // record is valid, so the version alone decides. The cast to int makes the message print a
    // number instead of a character.
    for (u8 version : {0, 3, 8, 255}) {
        ModelParts parts = PartsOf(*b);
        parts.version = version;
        BuildingRef back;
        EXPECT_FALSE(ReadModelBytes(parts.Compose(), &back, m_library.get())) << int{version};
    }
}

// ---- Image, information and texture records -------------------------------------------------

TEST_F(BuildingFileTest, AThumbnailIsStoredAs565AndReadOnA555DisplayInItsFormat) {
    std::vector<u32> pixels(200 * 200);
    for (u32 i = 0; i < pixels.size(); ++i) {
        // Every seventh pixel is 0xF81F, full red and blue in 5-6-5, which has to come back as the
        // colour key of the 5-5-5 image.
        pixels[i] = (i % 7 == 0) ? 0xF81F : (i * 97) & 0xFFFF;
    }
    {
        cBuildingFile file;
        ASSERT_TRUE(file.Create(Path("t.bld").c_str()));
        ASSERT_TRUE(file.WriteThumbnail(kThumbKey, Make(200, 200, 7, pixels)));
        ASSERT_TRUE(file.Close());
    }
    cBuildingFile file;
    ASSERT_TRUE(file.Open(Path("t.bld").c_str()));
    const std::vector<u8> record = RecordOf(file, kThumbKey);
    ASSERT_GT(record.size(), 10u);
    EXPECT_EQ(std::vector<u8>(record.begin(), record.begin() + 6),
              (std::vector<u8>{0xF0, 7, 200, 0, 200, 0}));
    // The length field at offset 6 counts its own four bytes, so it equals everything after the
    // six header bytes.
    EXPECT_EQ(QNGetU32(record.data() + 6), record.size() - 6);
    file.Close();

    // Switched only after the stored bytes were checked, because ReadThumbnail returns the image
    // in the display's format.
    UseDisplay(5);
    ASSERT_TRUE(file.Open(Path("t.bld").c_str()));
    cQNBuffer* image = nullptr;
    ASSERT_TRUE(file.ReadThumbnail(kThumbKey, &image));
    Keep(image);
    sQNPixelFormat format;
    EXPECT_EQ(image->GetPixelFormat(&format)->code, 5u);
    u32 key = 0;
    ASSERT_TRUE(image->GetColorKey(&key));
    // 0xF81F in 5-5-5: red 31 << 10 is 0x7C00, green is 0 and blue is 0x1F, together 0x7C1F.
    EXPECT_EQ(key, 0x7C1Fu);
    std::vector<u32> expected = pixels;
    for (u32& pixel : expected) {
        u16 value = static_cast<u16>(pixel);
        QNConvertPixel16(&value, 7, 5);
        pixel = value;
    }
    EXPECT_EQ(PixelsOf(image), expected);
}

TEST_F(BuildingFileTest, A555ImageIsStoredAs565) {
    UseDisplay(5);
    const std::vector<u32> pixels = {0x7C1F, 0x0000, 0x7FFF, 0x1234, 0x03E0, 0x001F};
    {
        cBuildingFile file;
        ASSERT_TRUE(file.Create(Path("t.bld").c_str()));
        ASSERT_TRUE(file.WriteImage16(kThumbKey, Make(3, 2, 5, pixels)));
        ASSERT_TRUE(file.Close());
    }
    // Back to 5-6-5 before reading, so the image comes back in the stored format and the
    // comparison shows the conversion made on writing.
    UseDisplay(7);
    cBuildingFile file;
    ASSERT_TRUE(file.Open(Path("t.bld").c_str()));
    EXPECT_EQ(RecordOf(file, kThumbKey)[1], 7);
    cQNBuffer* image = nullptr;
    ASSERT_TRUE(file.ReadImage16(kThumbKey, &image));
    Keep(image);
    std::vector<u32> expected = pixels;
    for (u32& pixel : expected) {
        u16 value = static_cast<u16>(pixel);
        QNConvertPixel16(&value, 5, 7);
        pixel = value;
    }
    EXPECT_EQ(PixelsOf(image), expected);
}

// A row of 13 pixels is 26 bytes in 16 bits, which is no multiple of 4, so a buffer with aligned
// rows has padding that must not reach the record. WriteImage16 and ReadImage16 are used for the
// 32-bit image as well.
TEST_F(BuildingFileTest, PaddedRowsRoundTripExactlyInBothDepths) {
    for (u32 code : {7u, 10u}) {
        std::vector<u32> pixels(13 * 5);
        for (u32 i = 0; i < pixels.size(); ++i) {
            // The 32-bit product wraps and is shifted down to 24 bits, so the top byte is 0x80 in
            // every pixel. It has to survive too, since whole values are compared.
            pixels[i] = code == 7 ? (i * 2311) & 0xFFFF : 0x80000000u | (i * 2654435761u >> 8);
        }
        cQNBuffer* source = Make(13, 5, code, pixels);
        {
            cBuildingFile file;
            ASSERT_TRUE(file.Create(Path("p.bld").c_str()));
            ASSERT_TRUE(file.WriteImage16(kThumbKey, source));
            ASSERT_TRUE(file.Close());
        }
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("p.bld").c_str()));
        // Stored rows are unpadded, top first.
        const std::vector<u8> record = RecordOf(file, kThumbKey);
        const u32 bytes = code == 7 ? 2 : 4;
        std::vector<u8> rows(13 * 5 * bytes);
        // Goes in as the room in rows and comes out as the number of bytes unpacked, hence the
        // check against rows.size() afterwards.
        u32 size = static_cast<u32>(rows.size());
        cQNLZCompressor lz;
        ASSERT_TRUE(lz.Decompress(record.data() + 6, static_cast<u32>(record.size() - 6),
                                  rows.data(), &size));
        ASSERT_EQ(size, rows.size());
        for (u32 i = 0; i < pixels.size(); ++i) {
            const u32 stored = bytes == 2 ? u32{rows[i * 2]} | (u32{rows[i * 2 + 1]} << 8)
                                          : QNGetU32(rows.data() + i * 4);
            ASSERT_EQ(stored, pixels[i]) << "pixel " << i;
        }
        cQNBuffer* image = nullptr;
        ASSERT_TRUE(file.ReadImage16(kThumbKey, &image));
        Keep(image);
        EXPECT_EQ(PixelsOf(image), pixels);
    }
}

TEST_F(BuildingFileTest, InformationReadsItsExtrasAsEmptyWhenMissingAndKeeps255Bytes) {
    // The record is the lot size followed by two texts, each led by a one-byte length. Description
    // and category live in records of their own, which this file lacks, so the stale values set
    // below must be cleared by the read.
    std::vector<u8> info;
    PutU8(info, 2);
    PutU8(info, 5);
    info.insert(info.end(), {'h', 'o', 'u', 's', 'e'});
    PutU8(info, 3);
    info.insert(info.end(), {'i', 'n', 'n'});
    MakeFile("i.bld", {{kInfoKey, info}});
    {
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("i.bld").c_str()));
        sModelInfo read;
        read.description = "stale";
        read.category = 9;
        ASSERT_TRUE(file.ReadModelInfo(kInfoKey, read));
        EXPECT_EQ(read.lotSize, 2);
        EXPECT_EQ(read.fileName.Text(), "house");
        EXPECT_EQ(read.buildingName.Text(), "inn");
        EXPECT_EQ(read.description.Text(), "");
        EXPECT_EQ(read.category, 0u);
        // Without an information record the answer is true and the info is kept.
        sModelInfo kept;
        kept.lotSize = 3;
        EXPECT_TRUE(file.ReadModelInfo({kModelInfoType, kBuildingSetGroup, 7}, kept));
        EXPECT_EQ(kept.lotSize, 3);
    }

    sModelInfo written;
    written.lotSize = 4;
    // One byte holds a text's length, so 300 characters are cut to 255, and the description of 260
    // likewise. The building name after the cut text shows that the length byte and the bytes
    // written agree; otherwise "tower" would be read from the wrong place.
    written.fileName = std::string(300, 'f');
    written.buildingName = "tower";
    written.description = std::string(256, 'd') + "tail";
    written.category = 0x12345678;
    {
        cBuildingFile file;
        ASSERT_TRUE(file.Create(Path("i.bld").c_str()));
        ASSERT_TRUE(file.WriteModelInfo(kInfoKey, written));
        ASSERT_TRUE(file.Close());
    }
    cBuildingFile file;
    ASSERT_TRUE(file.Open(Path("i.bld").c_str()));
    EXPECT_EQ(RecordOf(file, kInfoKey)[1], 255);
    // One length byte and 255 characters make 256. The category's four bytes all differ, so the
    // next check also fixes their order, lowest first.
    EXPECT_EQ(RecordOf(file, cBuildingFile::ExtraTextKey(kInfoKey)).size(), 256u);
    EXPECT_EQ(RecordOf(file, {kInfoExtraNumberType, kBuildingFileGroup, kInfoExtraNumberInstance}),
              (std::vector<u8>{0x78, 0x56, 0x34, 0x12}));
    sModelInfo read;
    ASSERT_TRUE(file.ReadModelInfo(kInfoKey, read));
    EXPECT_EQ(read.fileName.Text(), std::string(255, 'f'));
    EXPECT_EQ(read.buildingName.Text(), "tower");
    EXPECT_EQ(read.description.Text(), std::string(255, 'd'));
    EXPECT_EQ(read.category, 0x12345678u);
}

TEST_F(BuildingFileTest, ACompressedImageWritesItsSizeRecordAndReadsBackAsItsImage) {
    std::vector<u32> pixels(128 * 384, 0xF81F);
    for (u32 y = 100; y < 300; ++y) {
        for (u32 x = 20; x < 90; ++x) {
            // The largest value is 89 * 31 + 299 = 3058, so no painted pixel can equal the key
            // colour 0xF81F that fills the rest.
            pixels[y * 128 + x] = (x * 31 + y) & 0xFFFF;
        }
    }
    cQNBuffer* image = Make(128, 384, 7, pixels);
    image->SetColorKey(0xF81F);
    {
        cBuildingResourceFile file;
        ASSERT_TRUE(file.Create(Path("s.vsk").c_str()));
        ASSERT_TRUE(file.WriteCompressedImage({0, 0x4415D974, 0x0005000C}, image));
        ASSERT_TRUE(file.Close());
    }
    cBuildingResourceFile file;
    ASSERT_TRUE(file.Open(Path("s.vsk").c_str()));
    // The size record shares group and instance with the image and differs in type, 1 instead of
    // 0. It holds four u16 values, low byte first: 0, 352, 128 and 32, where 352 is stored as 96
    // and 1.
    EXPECT_EQ(RecordOf(file, {1, 0x4415D974, 0x0005000C}),
              (std::vector<u8>{0, 0, 352 & 0xFF, 352 >> 8, 128, 0, 32, 0}));
    const std::vector<u8> record = RecordOf(file, {0, 0x4415D974, 0x0005000C});
    ASSERT_GE(record.size(), 20u);
    EXPECT_EQ(record[0], 7);
    EXPECT_EQ(record[1], 1);
    EXPECT_EQ(QNGetU32(record.data() + 4), 0x80000u);
    EXPECT_EQ(QNGetU32(record.data() + 8), 128u);
    EXPECT_EQ(QNGetU32(record.data() + 12), 384u);
    EXPECT_EQ(QNGetU32(record.data() + 16), record.size() - 16);
}

TEST_F(BuildingFileTest, EnumeratorsCallBackForTheirTypeInKeyOrder) {
    BuildingRef b =
        PaintedBuilding(Texture("brick a.tga"), Texture("brick b.tga"), Texture("mine.bmp"));
    cBuildingFile file(m_library.get());
    ASSERT_TRUE(file.Create(Path("e.bld").c_str()));
    // Written out of order, so that an enumerator which followed the order of writing would fail
    // the comparison with 0, 1, 2.
    for (u32 instance : {2u, 0u, 1u}) {
        ASSERT_TRUE(file.WriteTexture({kTextureDescriptorType, kBuildingSetGroup, instance},
                                      Texture("brick a.tga")));
    }
    ASSERT_TRUE(file.WriteModel({kModelRecordType, kBuildingSetGroup, 1}, *b));
    ASSERT_TRUE(file.WriteThumbnail({kThumbnailType, kBuildingSetGroup, 1}, b->GetThumbnail()));
    ASSERT_TRUE(file.Close());
    ASSERT_TRUE(file.Open(Path("e.bld").c_str()));
    using Keys = std::vector<std::vector<u32>>;
    // The callback captures nothing, as it is passed with a separate context pointer; the list of
    // keys travels through that. The answer must be true even when no record of the type exists,
    // as for the model information below.
    auto collect = [&](bool (cBuildingFile::*each)(BuildingFileCallback, void*)) {
        Keys keys;
        EXPECT_TRUE((file.*each)(
            [](const sQNResKey& key, void* context) {
                static_cast<Keys*>(context)->push_back({key.type, key.group, key.instance});
            },
            &keys));
        return keys;
    };
    const u32 D = kTextureDescriptorType;
    const u32 I = kTextureImageType;
    // The entry in kBuildingFileGroup is the user texture that WriteModel stored along with the
    // building. It was written after the three others yet comes first by key, and the two stock
    // textures of the building have no records.
    EXPECT_EQ(collect(&cBuildingFile::ForEachTexture), (Keys{{D, kBuildingFileGroup, 0},
                                                             {D, kBuildingSetGroup, 0},
                                                             {D, kBuildingSetGroup, 1},
                                                             {D, kBuildingSetGroup, 2}}));
    EXPECT_EQ(collect(&cBuildingFile::ForEachTextureImage), (Keys{{I, kBuildingFileGroup, 0},
                                                                  {I, kBuildingSetGroup, 0},
                                                                  {I, kBuildingSetGroup, 1},
                                                                  {I, kBuildingSetGroup, 2}}));
    EXPECT_EQ(collect(&cBuildingFile::ForEachModel),
              (Keys{{kModelRecordType, kBuildingSetGroup, 1}}));
    EXPECT_EQ(collect(&cBuildingFile::ForEachThumbnail),
              (Keys{{kThumbnailType, kBuildingSetGroup, 1}}));
    EXPECT_EQ(collect(&cBuildingFile::ForEachModelInfo), Keys{});
}

// ---- Saves ----------------------------------------------------------------------------------

class BuildingSaveTest : public BuildingFileTest {
protected:
    // A test that leaves early through an ASSERT would otherwise hand its failing writes or full
    // disk on to the clean-up and to the tests after it.
    void TearDown() override {
        plat::FailNthWriteForTesting(0);
        plat::SetDiskFullForTesting(false);
        BuildingFileTest::TearDown();
    }

    // Model, information, thumbnail and close over the path; every step's answer anded.
    bool FullSave(cBuilding& b) {
        cBuildingFile file(m_library.get());
        if (!file.Create(Path("house.bld").c_str())) {
            return false;
        }
        sModelInfo info;
        info.lotSize = 1;
        info.fileName = "house";
        info.buildingName = "a house";
        bool ok = file.WriteModel(kModelKey, b);
        // Each call stands to the left of && so that it runs even after an earlier step has
        // failed. With ok on the left a failure would skip the remaining steps and the explicit
        // Close.
        ok = file.WriteModelInfo(kInfoKey, info) && ok;
        ok = file.WriteThumbnail(kThumbKey, b.GetThumbnail()) && ok;
        return file.Close() && ok;
    }
};

TEST_F(BuildingSaveTest, AFailingWriteAnywhereKeepsTheOldFileAndTheBuildingUnsaved) {
    BuildingRef old = GroundBuilding();
    ASSERT_TRUE(FullSave(*old));
    const std::vector<u8> before = HostFileBytes(Host("house.bld"));
    ASSERT_FALSE(before.empty());

    BuildingRef b =
        PaintedBuilding(Texture("brick a.tga"), Texture("brick b.tga"), Texture("mine.bmp"));
    b->CloseUndoGroup();
    sBlockCell cube = Cube(5);
    ASSERT_TRUE(b->SetCell({2, 2, 5}, cube));
    ASSERT_TRUE(b->IsModified());
    const i32 ops = b->GetUndoOpCount();
    ASSERT_GT(ops, 0);

    u32 n = 1;
    // Makes write 1 fail, then write 2, and so on, each time with a whole new save. Once n exceeds
    // the number of writes a save makes, nothing fails and the loop ends with the file really
    // replaced. The bound of 2000 stops a save that never succeeds.
    for (; n < 2000; ++n) {
        plat::FailNthWriteForTesting(n);
        const bool saved = FullSave(*b);
        // Switched off before anything else is looked at, so a failure left pending can't hit a
        // later write.
        plat::FailNthWriteForTesting(0);
        if (saved) {
            break;
        }
        SCOPED_TRACE("write " + std::to_string(n));
        ASSERT_EQ(HostFileBytes(Host("house.bld")), before);
        ASSERT_EQ(LeftoverTempFiles(m_folder->Path()), std::vector<std::string>{});
        ASSERT_TRUE(b->IsModified());
        ASSERT_EQ(b->GetUndoOpCount(), ops);
    }
    // At least two failing saves must have been seen, or the loop proved nothing. The successful
    // one then clears both the modified state and the undo steps.
    EXPECT_GT(n, 2u);
    EXPECT_FALSE(b->IsModified());
    EXPECT_EQ(b->GetUndoOpCount(), 0);

    plat::SetDiskFullForTesting(true);
    // The save above left the building unmodified, so it needs a new edit. The painted blocks
    // reach only up to z = 3, so the cube at z = 5 adds one cell.
    ASSERT_TRUE(b->SetCell({3, 3, 5}, cube));
    const std::vector<u8> saved = HostFileBytes(Host("house.bld"));
    EXPECT_FALSE(FullSave(*b));
    plat::SetDiskFullForTesting(false);
    EXPECT_EQ(HostFileBytes(Host("house.bld")), saved);
    EXPECT_EQ(LeftoverTempFiles(m_folder->Path()), std::vector<std::string>{});
    EXPECT_TRUE(b->IsModified());

    cBuildingFile file(m_library.get());
    ASSERT_TRUE(file.Open(Path("house.bld").c_str()));
    cBuilding* read = nullptr;
    ASSERT_TRUE(file.ReadModel(kModelKey, &read));
    BuildingRef back(read);
    // The file holds the last successful save, which lacks the cube added while the disk was full:
    // one cell fewer than the building in memory.
    EXPECT_EQ(back->GetCellCount(), b->GetCellCount() - 1);
}

TEST_F(BuildingSaveTest, ATargetThatCannotBeReplacedIsLeftAlone) {
    BuildingRef b = GroundBuilding();
    ASSERT_TRUE(FullSave(*b));
    const std::vector<u8> before = HostFileBytes(Host("house.bld"));
    // Root may write a read-only file, as a delete of it would succeed.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(Host("house.bld").c_str(), 0444), 0);
        cBuildingFile file;
        EXPECT_FALSE(file.Create(Path("house.bld").c_str()));
        chmod(Host("house.bld").c_str(), 0644);
        EXPECT_EQ(HostFileBytes(Host("house.bld")), before);
    }
    // A folder of the target's name is refused at Create, before any record is written.
    m_folder->MakeFolder("folder.bld");
    cBuildingFile folder;
    EXPECT_FALSE(folder.Create(Path("folder.bld").c_str()));

    // Held open by a reader of this process: the rename is refused at Close.
    cBuildingFile reader;
    ASSERT_TRUE(reader.Open(Path("house.bld").c_str()));
    b->CloseUndoGroup();
    sBlockCell cube = Cube(3);
    ASSERT_TRUE(b->SetCell({1, 1, 3}, cube));
    cBuildingFile writer(m_library.get());
    ASSERT_TRUE(writer.Create(Path("house.bld").c_str()));
    // The writes themselves succeed and only Close is refused. The building must still count as
    // modified afterwards, so WriteModel's answer alone does not mark it as saved.
    EXPECT_TRUE(writer.WriteModel(kModelKey, *b));
    EXPECT_FALSE(writer.Close());
    EXPECT_TRUE(b->IsModified());
    reader.Close();
    EXPECT_EQ(HostFileBytes(Host("house.bld")), before);
    EXPECT_EQ(LeftoverTempFiles(m_folder->Path()), std::vector<std::string>{});
}

} // namespace
} // namespace modeltest
