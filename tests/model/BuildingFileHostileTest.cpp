// Damaged and hostile building files: every reader answers its failure, hands out nothing
// and reads nothing outside what it has.
#include "BuildingFileSupport.h"

#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"
#include "framework/resources/QNByteOrder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace modeltest {
namespace {

// The tests share one key of each kind, so a record written under a key is found again under the
// same one.
const sQNResKey kModelKey = BuildingModelKey();
const sQNResKey kInfoKey = BuildingInfoKey();
const sQNResKey kThumbKey = BuildingThumbnailKey();

// Two columns of three cubes over the ground of a lot-1 building.
BuildingRef SmallBuilding() {
    // Starts from 8 by 8 columns with a height limit of 28. After the ground layer come cubes at z
    // 1 to 3 in columns (2, 3) and (5, 5), so each of these chains has links that a test can bend.
    BuildingRef b = MakeBuilding(8, 28);
    b->FillGroundLayer();
    for (i32 z = 1; z <= 3; ++z) {
        sBlockCell cube = Cube(z);
        b->SetCell({2, 3, z}, cube);
        // The second column starts from a fresh cube, whatever SetCell did to the first one.
        cube = Cube(z);
        b->SetCell({5, 5, z}, cube);
    }
    b->CompactPool();
    return b;
}

// The index of the cell at z in column (x, y) of the parts, 0 for none.
u32 CellAt(const ModelParts& parts, u32 x, u32 y, u32 z) {
    // Heads lie x first, in the order PartsOf stores them: with N 8, column (2, 3) is heads[19].
    // The size check ends the walk on a link outside the cells, but a cycle that lacks the wanted
    // z would never end, so call this on intact parts.
    for (u32 i = parts.heads[x * parts.N + y]; i != 0 && i < parts.cells.size();
         i = parts.cells[i].GetNext()) {
        if (parts.cells[i].GetZ() == z) {
            return i;
        }
    }
    return 0;
}

// Cuts one good record at every length from 0 to one byte short of whole. The slot names and
// counts come last in a record, so the longest cuts remove only part of them and still have to be
// refused.
TEST_F(BuildingFileTest, EveryTruncatedModelRecordIsRefused) {
    BuildingRef b = SmallBuilding();
    b->GetTextureSlots()[1] = {Texture("brick a.tga"), 3};
    const std::vector<u8> record = ModelRecordOf(*b);
    BuildingRef back;
    // The whole record must read first, otherwise the refusals below would prove nothing about the
    // cut.
    ASSERT_TRUE(ReadModelBytes(record, &back, m_library.get()));
    for (size_t size = 0; size < record.size(); ++size) {
        // The assertion stops at the first length that is accepted, and the message names it.
        ASSERT_FALSE(ReadModelBytes(std::vector<u8>(record.begin(), record.begin() + size), &back,
                                    m_library.get()))
            << size << " of " << record.size() << " bytes";
    }
}

// Each case breaks one rule of a record that is otherwise consistent. PartsOf takes the building
// apart, the case changes a field, and Compose packs the result again, so the compressed stream
// stays valid and the refusal has to come from the checks on the values.
TEST_F(BuildingFileTest, InconsistentModelRecordsAreRefused) {
    BuildingRef b = SmallBuilding();
    const ModelParts good = PartsOf(*b);
    const u32 low = CellAt(good, 2, 3, 1);
    const u32 mid = CellAt(good, 2, 3, 2);
    const u32 top = CellAt(good, 2, 3, 3);
    // Index 0 means that no cell was found. The link cases below write through these indices, so
    // all three must be real.
    ASSERT_TRUE(low && mid && top);
    struct Case {
        const char* what;
        // Changes a copy of the good parts in place. The lambdas that need a cell capture its
        // index by value.
        std::function<void(ModelParts&)> change;
    };
    // Most limits are tried at the first value outside them: C as a head or link, since the last
    // cell is C - 1, and z 28 under a height of 28. heads[9] is column (1, 1). Pointing heads[63],
    // column (7, 7), at mid makes that cell reachable from (2, 3) as well. Setting mid to z 1
    // repeats the z of low, and 0 falls below it. With S of 2 but one entry written, the closing
    // marker stands where the second name length would be.
    const Case cases[] = {
        {"N of 12", [](ModelParts& p) { p.N = 12; }},
        {"N of 64", [](ModelParts& p) { p.N = 64; }},
        {"heads size other than N x N x 4", [](ModelParts& p) { p.headBytes += 4; }},
        {"H of 0", [](ModelParts& p) { p.H = 0; }},
        {"H of 512", [](ModelParts& p) { p.H = 512; }},
        {"H of 0xFFFF", [](ModelParts& p) { p.H = 0xFFFF; }},
        {"lot size 2 for N 8", [](ModelParts& p) { p.lotSize = 2; }},
        {"lot size 0", [](ModelParts& p) { p.lotSize = 0; }},
        {"C of 0", [](ModelParts& p) { p.cellCount = 0; }},
        {"C of 0x20000", [](ModelParts& p) { p.cellCount = 0x20000; }},
        {"C one more than the cells", [](ModelParts& p) { ++p.cellCount; }},
        {"C one less than the cells", [](ModelParts& p) { --p.cellCount; }},
        {"unpacked size other than C x 32",
         [](ModelParts& p) { p.streamSize = p.cellCount * 32 + 1; }},
        {"P past the record", [](ModelParts& p) { p.lengthDelta = 100000; }},
        {"P one short", [](ModelParts& p) { p.lengthDelta = -1; }},
        {"P of 0xFFFFFFFF",
         [](ModelParts& p) { p.lengthDelta = -static_cast<i32>(p.cells.size()) - 0x1000000; }},
        {"a head of C", [](ModelParts& p) { p.heads[9] = p.cellCount; }},
        {"a head of 0xFFFFFFFF", [](ModelParts& p) { p.heads[9] = 0xFFFFFFFF; }},
        {"a next link of C", [top](ModelParts& p) { p.cells[top].SetNext(p.cellCount); }},
        {"a cycle", [low, top](ModelParts& p) { p.cells[top].SetNext(low); }},
        {"two columns sharing a cell", [mid](ModelParts& p) { p.heads[7 * 8 + 7] = mid; }},
        {"z not rising", [mid](ModelParts& p) { p.cells[mid].SetZ(1); }},
        {"z falling", [mid](ModelParts& p) { p.cells[mid].SetZ(0); }},
        {"z of H", [top](ModelParts& p) { p.cells[top].SetZ(28); }},
        {"rotation 4", [](ModelParts& p) { p.rotation = 4; }},
        {"S of 257", [](ModelParts& p) { p.slotCount = 257; }},
        {"S above the entries", [](ModelParts& p) { p.slotCount = 2; }},
    };
    BuildingRef back;
    // Proves that the composed record is accepted unchanged, so each refusal below comes from the
    // case's own change.
    ASSERT_TRUE(ReadModelBytes(good.Compose(), &back, m_library.get()));
    for (const Case& c : cases) {
        // Every case starts from the good parts, so changes never add up.
        ModelParts parts = good;
        c.change(parts);
        EXPECT_FALSE(ReadModelBytes(parts.Compose(), &back, m_library.get())) << c.what;
    }
    // Versions 4 to 6 were written with 512 for the full height.
    for (u8 version : {4, 5, 6}) {
        std::vector<u8> record =
            HostFileBytes(std::string(VOX_SOURCE_DIR) + "/tests/model/fixtures/model_v" +
                          std::to_string(version) + ".bin");
        ASSERT_GT(record.size(), 8u);
        // Version 6 has one more byte ahead of H than versions 4 and 5, which moves it from offset
        // 4 to 5. H is stored low byte first.
        const size_t at = version == 6 ? 5 : 4; // H
        record[at] = 0x00;
        record[at + 1] = 0x02;
        // The bytes 00 02 make 512, which has to be accepted in these versions.
        ASSERT_TRUE(ReadModelBytes(record, &back, m_library.get())) << int{version};
        // The stored 512 is brought down to 511, the limit the building then reports.
        EXPECT_EQ(back->GetHeightLimit(), 511u);
        // Now the bytes are 01 02, which is 513: one above the old full height and no longer
        // forgiven.
        record[at] = 0x01;
        EXPECT_FALSE(ReadModelBytes(record, &back, m_library.get())) << int{version};
    }
    // Fewer version 4 elements than C.
    std::vector<u8> v4 =
        HostFileBytes(std::string(VOX_SOURCE_DIR) + "/tests/model/fixtures/model_v4.bin");
    // Offset 8 holds the low byte of C in version 4. It is in range because the loop above already
    // required this fixture to be longer than 8 bytes.
    v4[8] = 7;
    EXPECT_FALSE(ReadModelBytes(v4, &back, m_library.get()));
}

// A record of each kind under the thumbnail key, read as an image.
TEST_F(BuildingFileTest, DamagedImageRecordsAreRefused) {
    // Composes a header of 6 bytes and a packed stream of the given number of 0x5A bytes. Nothing
    // ties the stream to the dimensions, so the two can disagree; keep then cuts the packed block,
    // not the unpacked bytes.
    auto image = [](u8 marker, u8 format, u16 width, u16 height, u32 unpacked, u32 keep) {
        std::vector<u8> out;
        PutU8(out, marker);
        PutU8(out, format);
        PutU16(out, width);
        PutU16(out, height);
        const std::vector<u8> block = PackBlock(std::vector<u8>(unpacked, 0x5A));
        out.insert(out.end(), block.begin(), block.begin() + std::min<size_t>(keep, block.size()));
        return out;
    };
    // Larger than any block made here, so the minimum with the block size keeps all of it.
    const u32 all = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::vector<u8> record;
    };
    // Marker 0xF0 goes with format 7 at two bytes a pixel and 0xF1 with format 10 at four, so a
    // good 4 x 4 image of format 7 unpacks to 32 bytes; 31 and 33 miss it on either side. The
    // cases with a zero dimension carry an empty stream, so their sizes agree and only the
    // dimension is wrong. 0xFFFF x 0xFFFF pixels at four bytes come to about 17 billion bytes,
    // more than 32 bits can count.
    const Case cases[] = {
        {"0xF0 with format 10", image(0xF0, 10, 4, 4, 32, all)},
        {"0xF1 with format 7", image(0xF1, 7, 4, 4, 64, all)},
        {"format 5", image(0xF0, 5, 4, 4, 32, all)},
        {"marker 0", image(0, 7, 4, 4, 32, all)},
        {"width 0", image(0xF0, 7, 0, 4, 0, all)},
        {"height 0", image(0xF0, 7, 4, 0, 0, all)},
        {"unpacked size short", image(0xF0, 7, 4, 4, 31, all)},
        {"unpacked size long", image(0xF0, 7, 4, 4, 33, all)},
        {"an image too large for a stream", image(0xF1, 10, 0xFFFF, 0xFFFF, 64, all)},
        {"truncated stream", image(0xF0, 7, 4, 4, 32, 9)},
        {"no block", image(0xF0, 7, 4, 4, 32, 0)},
        {"header only", {0xF0, 7, 4}},
    };
    // Stays null through all the cases: a refused read must not hand out a buffer.
    cQNBuffer* out = nullptr;
    for (const Case& c : cases) {
        MakeFile("img.bld", {{kThumbKey, c.record}});
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("img.bld").c_str()));
        EXPECT_FALSE(file.ReadThumbnail(kThumbKey, &out)) << c.what;
        EXPECT_EQ(out, nullptr) << c.what;
    }
    // The same builder with matching values has to succeed, which shows that the refusals came
    // from the damage.
    MakeFile("img.bld", {{kThumbKey, image(0xF0, 7, 4, 4, 32, all)}});
    cBuildingFile file;
    ASSERT_TRUE(file.Open(Path("img.bld").c_str()));
    ASSERT_TRUE(file.ReadThumbnail(kThumbKey, &out));
    // A successful read gives the caller a reference to release.
    out->Release();
}

// Composes a texture descriptor. nameLength is written as given, apart from the name's real size,
// so it can lie; imageInstance chooses which image record the descriptor points to. The fixed part
// before the name length takes 57 bytes, and the image key after the name takes 12.
std::vector<u8> Descriptor(u32 nameLength, const std::string& name, u32 imageInstance) {
    std::vector<u8> out;
    PutU8(out, 7);
    for (u32 i = 0; i < 8; ++i) {
        // The third and fourth values are 16, the other six 0.
        PutU32(out, i < 4 && i >= 2 ? 16 : 0);
    }
    PutU32(out, 6u << 24 | 1);
    PutU32(out, 0);
    for (u32 i = 0; i < 4; ++i) {
        PutU32(out, 0x41800000); // 16.0
    }
    PutU32(out, nameLength);
    out.insert(out.end(), name.begin(), name.end());
    PutU32(out, kTextureImageType);
    PutU32(out, kBuildingFileGroup);
    PutU32(out, imageInstance);
    return out;
}

TEST_F(BuildingFileTest, DamagedInformationAndTextureRecordsAreRefused) {
    // Information whose lengths run past the record, and extras that do.
    const std::vector<std::pair<sQNResKey, std::vector<u8>>> infos[] = {
        {{kInfoKey, {1, 9, 'a', 'b'}}},
        {{kInfoKey, {1, 2, 'a', 'b', 200, 'c'}}},
        {{kInfoKey, {1}}},
        {{kInfoKey, {1, 0, 0}}, {cBuildingFile::ExtraTextKey(kInfoKey), {5, 'x'}}},
        {{kInfoKey, {1, 0, 0}}, {cBuildingFile::ExtraNumberKey(kInfoKey), {1, 2, 3}}},
    };
    // In the last two sets the information record itself has no overrunning length and the damage
    // sits in an extra record, which must make the whole read fail too.
    for (const auto& records : infos) {
        MakeFile("info.bld", records);
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("info.bld").c_str()));
        sModelInfo info;
        // A failed read must leave the caller's structure as it was, so this name has to survive.
        info.buildingName = "kept";
        EXPECT_FALSE(file.ReadModelInfo(kInfoKey, info));
        EXPECT_EQ(info.buildingName.Text(), "kept");
    }

    const sQNResKey descriptorKey{kTextureDescriptorType, kBuildingFileGroup, 0};
    const sQNResKey imageKey{kTextureImageType, kBuildingFileGroup, 0};
    std::vector<u8> image;
    PutU8(image, 0xF1);
    PutU8(image, 10);
    PutU16(image, 2);
    PutU16(image, 2);
    // 2 x 2 pixels at four bytes each make 16 bytes.
    const std::vector<u8> block = PackBlock(std::vector<u8>(16, 0xFF));
    image.insert(image.end(), block.begin(), block.end());
    std::vector<u8> badImage = image;
    // Byte 2 is the low byte of the width. Width 3 needs 3 x 2 x 4 = 24 bytes while the stream
    // still unpacks to 16.
    badImage[2] = 3;
    struct Case {
        const char* what;
        std::vector<std::pair<sQNResKey, std::vector<u8>>> records;
    };
    // A name length of 40 runs past the end because only 16 bytes follow it: 4 of the name and 12
    // of the image key. Instance 9 names an image that the file does not hold. In the last case
    // the descriptor is good and only the image is bad, so the failure has to travel up from the
    // image.
    const Case cases[] = {
        {"name length 0xFFFFFFFF",
         {{descriptorKey, Descriptor(0xFFFFFFFF, "mine", 0)}, {imageKey, image}}},
        {"name length past the record",
         {{descriptorKey, Descriptor(40, "mine", 0)}, {imageKey, image}}},
        {"descriptor cut short", {{descriptorKey, std::vector<u8>(30, 0)}, {imageKey, image}}},
        {"image record missing", {{descriptorKey, Descriptor(4, "mine", 0)}}},
        {"image record elsewhere", {{descriptorKey, Descriptor(4, "mine", 9)}, {imageKey, image}}},
        {"image record damaged", {{descriptorKey, Descriptor(4, "mine", 0)}, {imageKey, badImage}}},
    };
    for (const Case& c : cases) {
        MakeFile("tex.bld", c.records);
        cBuildingFile file;
        ASSERT_TRUE(file.Open(Path("tex.bld").c_str()));
        // Starts as a pointer that is not null, so the null found afterwards must have been
        // written by the failing reader. It is never followed.
        cTextureEntry* entry = reinterpret_cast<cTextureEntry*>(1);
        EXPECT_FALSE(file.ReadTexture(descriptorKey, &entry)) << c.what;
        EXPECT_EQ(entry, nullptr) << c.what;
    }
    MakeFile("tex.bld", {{descriptorKey, Descriptor(4, "mine", 0)}, {imageKey, image}});
    cBuildingFile file;
    ASSERT_TRUE(file.Open(Path("tex.bld").c_str()));
    cTextureEntry* entry = nullptr;
    ASSERT_TRUE(file.ReadTexture(descriptorKey, &entry));
    EXPECT_EQ(entry->GetName().Text(), "mine");
    // ReadTexture hands the entry over to the caller, who deletes it.
    delete entry;
}

// What a loader reads of a building file: each enumerator's keys with the reader of
// their type. A model record equal to the known one is not read again: it gives the
// building already checked.
void ReadEverything(cBuildingFile& file, const std::vector<u8>& knownModel) {
    // The callbacks capture nothing and receive only a void pointer, so everything they need
    // travels in this struct. It lives until the last enumerator has returned.
    struct Context {
        cBuildingFile* file;
        const std::vector<u8>* knownModel;
    } context{&file, &knownModel};
    file.ForEachModel(
        [](const sQNResKey& key, void* data) {
            const Context& c = *static_cast<Context*>(data);
            cBuilding* building = nullptr;
            // With an empty knownModel only a record whose bytes come back empty is skipped.
            if (RecordOf(*c.file, key) == *c.knownModel) {
                return;
            }
            // Refusal is a good answer here. A damaged record may also still be a valid one, and
            // then the building must pass the structure check.
            if (c.file->ReadModel(key, &building)) {
                const std::string problems = CheckStructure(*building);
                if (!problems.empty()) {
                    // Records the failure without stopping the enumeration, so the building below
                    // is still released; the sweep notices it through HasFailure.
                    ADD_FAILURE() << problems;
                }
                building->Release();
            }
        },
        &context);
    file.ForEachModelInfo(
        [](const sQNResKey& key, void* data) {
            sModelInfo info;
            // The answer is ignored on purpose: either result is fine as long as the read itself
            // behaves.
            static_cast<Context*>(data)->file->ReadModelInfo(key, info);
        },
        &context);
    // Thumbnails and texture images go through the same reader, so one callback serves both
    // enumerators.
    auto image = [](const sQNResKey& key, void* data) {
        cQNBuffer* read = nullptr;
        if (static_cast<Context*>(data)->file->ReadImage16(key, &read)) {
            read->Release();
        }
    };
    file.ForEachThumbnail(image, &context);
    file.ForEachTextureImage(image, &context);
    file.ForEachTexture(
        [](const sQNResKey& key, void* data) {
            cTextureEntry* entry = nullptr;
            if (static_cast<Context*>(data)->file->ReadTexture(key, &entry)) {
                delete entry;
            }
        },
        &context);
}

TEST_F(BuildingFileTest, EverySingleBitFlipOfASmallBuildingFileReadsSafely) {
    // Few cells and a 2 x 2 user texture keep the file, and the sweep, small.
    BuildingRef b = MakeBuilding(8, 28);
    b->FillGroundLayer();
    sBlockCell cube = Cube(1);
    b->SetCell({2, 3, 1}, cube);
    b->GetTextureSlots()[1] = {AddTexture(*m_library, kTextureUserPaints, "tiny.bmp", 9, 2), 1};
    {
        // The scope ends the writer before the file's bytes are read from the host.
        cBuildingFile file(m_library.get());
        ASSERT_TRUE(file.Create(Path("small.bld").c_str()));
        ASSERT_TRUE(file.WriteModel(kModelKey, *b));
        sModelInfo info;
        info.lotSize = 1;
        info.fileName = "small";
        info.buildingName = "shed";
        info.description = "two towers";
        ASSERT_TRUE(file.WriteModelInfo(kInfoKey, info));
        ASSERT_TRUE(file.WriteThumbnail(kThumbKey, Make(3, 2, 7, std::vector<u32>(6, 0x1234))));
        ASSERT_TRUE(file.Close());
    }
    const std::vector<u8> original = HostFileBytes(Host("small.bld"));
    std::vector<u8> model;
    {
        cBuildingFile file(m_library.get());
        ASSERT_TRUE(file.Open(Path("small.bld").c_str()));
        model = RecordOf(file, kModelKey);
        // Reads the undamaged file with no known model, so its building goes through the structure
        // check once before the sweep starts skipping it.
        ReadEverything(file, {});
    }
    // The magic, the used entries and the terminator, then the records after the index area.
    cBuildingFile probe;
    ASSERT_TRUE(probe.Open(Path("small.bld").c_str()));
    const u32 entries = probe.GetEntryCount();
    probe.Close();
    // Four bytes of magic, then 20 for each entry and for the terminator: five entries would use 4
    // + 6 x 20 = 124 bytes. The unused rest of the index area, up to dataStart, is not flipped.
    const size_t indexUsed = 4 + (entries + 1) * 20;
    const size_t dataStart = cQNDBSegmentIndexedFile::IndexEnd(entries);
    ASSERT_LT(dataStart, original.size());
    // Every byte costs eight file writes and reads, so this bound keeps the sweep short if the
    // sample building grows.
    ASSERT_LT(original.size() - dataStart, 1000u);
    std::vector<size_t> bytes;
    for (size_t i = 0; i < indexUsed; ++i) {
        bytes.push_back(i);
    }
    for (size_t i = dataStart; i < original.size(); ++i) {
        bytes.push_back(i);
    }
    // Separate from the fixture's library, which already holds the user texture, so that reading a
    // flipped file has to bring the texture in.
    cTextureLibrary library;
    AddTexture(library, 3, kMissingTextureName, 3);
    for (size_t at : bytes) {
        for (u32 bit = 0; bit < 8; ++bit) {
            // Copied anew for each bit, so a file never differs from the original by more than
            // one.
            std::vector<u8> flipped = original;
            flipped[at] ^= static_cast<u8>(1u << bit);
            {
                // The stream's scope flushes and closes the file before it is opened for reading.
                std::ofstream out(Host("flip.bld"), std::ios::binary | std::ios::trunc);
                out.write(reinterpret_cast<const char*>(flipped.data()),
                          static_cast<std::streamsize>(flipped.size()));
            }
            cBuildingFile file(&library);
            // A flip may make the file impossible to open, which is an accepted outcome.
            if (file.Open(Path("flip.bld").c_str())) {
                ReadEverything(file, model);
            }
            // Stops at the first bad flip and names it, since the failures recorded inside the
            // callbacks do not know the byte or the bit.
            if (HasFailure()) {
                FAIL() << "byte " << at << " bit " << bit;
            }
        }
        // The library only takes the user texture once, whatever the flips gave it.
        while (library.GetEntries().size() > 1) {
            // This clears the missing texture too, so it is put back and the next byte starts with
            // that single entry.
            library.DeleteAllEntries();
            AddTexture(library, 3, kMissingTextureName, 3);
        }
    }
}

} // namespace
} // namespace modeltest
