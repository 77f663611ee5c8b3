/*
 * Makes building files byte by byte and reads them back for the model tests. PartsOf takes a
 * building apart into plain fields, a test changes them, and Compose turns them into a record
 * again without checking that they agree. MakeFile stores such records through the plain resource
 * file, which knows nothing of their content, and ReadModelBytes then reads them with the real
 * building reader. ModelRecordOf goes the other way and returns the bytes that the real writer
 * produces. The files live in a temporary folder and the textures in a library, both made anew by
 * SetUp.
 */
#include "BuildingFileSupport.h"

#include "framework/resources/QNLZCompressor.h"
#include "platform/PlatPaths.h"

#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>

namespace modeltest {

// A file that cannot be opened gives an empty vector and no failure, so a caller that indexes the
// bytes has to check the size first.
std::vector<u8> HostFileBytes(const std::string& host) {
    std::ifstream in(host, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), {});
}

// Returns bare names without the folder. A folder that cannot be opened gives an empty list, the
// same as a folder with no leftovers.
std::vector<std::string> LeftoverTempFiles(const std::string& hostFolder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(hostFolder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (std::strncmp(entry->d_name, "KX_", 3) == 0) {
                names.push_back(entry->d_name);
            }
        }
        closedir(dir);
    }
    return names;
}

// The read's own answer is not passed on; the caller sees only the bytes.
std::vector<u8> RecordOf(cBuildingResourceFile& file, const sQNResKey& key) {
    std::vector<u8> bytes;
    file.ReadRecordBytes(&key, &bytes);
    return bytes;
}

bool PutRecord(cBuildingResourceFile& file, const sQNResKey& key, const std::vector<u8>& bytes) {
    cIQNDBRecord* record = nullptr;
    if (!file.CreateRecord(&key, &record) || !record) {
        return false;
    }
    cIQNDBSerialRecord* serial = nullptr;
    if (!record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&serial))) {
        // The record is already open at this point, so it is aborted and not left half made in the
        // file.
        file.AbortRecord(&record);
        return false;
    }
    const bool ok = serial->Write(bytes.data(), static_cast<u32>(bytes.size()));
    // The serial interface is given back before the record it came from is closed.
    serial->Release();
    return ok && file.CloseRecord(&record);
}

void PutU8(std::vector<u8>& out, u32 value) {
    out.push_back(static_cast<u8>(value));
}

// Low byte first, so 0x1234 becomes 34 12. Higher bits are dropped by PutU8, which lets PutU32
// pass its whole value for the lower half.
void PutU16(std::vector<u8>& out, u32 value) {
    PutU8(out, value);
    PutU8(out, value >> 8);
}

void PutU32(std::vector<u8>& out, u32 value) {
    PutU16(out, value);
    PutU16(out, value >> 16);
}

// The length goes first as 32 bits, and no terminator is written.
void PutText(std::vector<u8>& out, const std::string& text) {
    PutU32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

std::vector<u8> PackBlock(const std::vector<u8>& bytes) {
    cQNLZCompressor lz;
    // The compressor writes straight into the block, so it must have room for the worst case; it
    // is cut to the real length afterwards.
    std::vector<u8> block(lz.MaxCompressedSize(static_cast<u32>(bytes.size())));
    u32 length = 0;
    EXPECT_TRUE(lz.Compress(bytes.data(), static_cast<u32>(bytes.size()), block.data(), &length));
    block.resize(length);
    return block;
}

// Writes every count and size from its own field and not from the data beside it, so a test can
// make them disagree. H lies at offset 5, C at 9 and the heads from 33. With 64 heads these take
// 256 bytes, and the packed length follows at 293 after a marker.
std::vector<u8> ModelParts::Compose() const {
    std::vector<u8> out;
    PutU8(out, version);
    PutU8(out, rotation);
    PutU8(out, N);
    PutU8(out, lotSize);
    PutU8(out, 0xEA);
    PutU16(out, H);
    PutU16(out, 0xEAEA);
    PutU32(out, cellCount);
    PutU32(out, 0xEAEAEAEA);
    PutU32(out, 4);
    PutU32(out, 32);
    PutU32(out, 0xEAEAEAEA);
    PutU32(out, headBytes);
    // Writes as many heads as the vector holds, whatever N and headBytes say.
    for (u32 head : heads) {
        PutU32(out, head);
    }
    PutU32(out, 0xEAEAEAEA);
    std::vector<u8> cellBytes(cells.size() * sizeof(sBlockCell));
    std::memcpy(cellBytes.data(), cells.data(), cellBytes.size());
    // Zero keeps the natural size; another value cuts the cells or pads them with zero bytes
    // before packing.
    if (streamSize != 0) {
        cellBytes.resize(streamSize, 0);
    }
    const std::vector<u8> block = PackBlock(cellBytes);
    // The sum is made in 64 bits and then narrowed: a delta of -1 states one byte too few, and a
    // sum below zero wraps to a huge length.
    PutU32(out, static_cast<u32>(static_cast<i64>(block.size()) + lengthDelta));
    out.insert(out.end(), block.begin(), block.end());
    PutU32(out, 0xEAEAEAEA);
    PutU32(out, slotCount);
    // Follows the entries, not slotCount, so the two can differ.
    for (const auto& [name, count] : slots) {
        PutText(out, name);
        PutU32(out, count);
    }
    PutU32(out, 0xEAEAEAEA);
    return out;
}

// The version, stream size and length delta keep the defaults of ModelParts. Only texture slot 0
// is carried over, under an empty name, so the parts suit buildings that use no other slot.
ModelParts PartsOf(const cBuilding& building) {
    ModelParts parts;
    parts.rotation = building.GetRotation();
    parts.N = static_cast<u8>(building.GetN());
    parts.lotSize = building.GetLotSize();
    parts.H = static_cast<u16>(building.GetHeightLimit());
    parts.cellCount = building.GetCellCount();
    parts.headBytes = parts.N * parts.N * 4;
    for (u32 x = 0; x < parts.N; ++x) {
        for (u32 y = 0; y < parts.N; ++y) {
            // Stored x first, so column (x, y) is at x * N + y, as CellAt expects.
            parts.heads.push_back(building.GetColumnHeads()[x][y]);
        }
    }
    parts.cells.assign(building.GetCells(), building.GetCells() + parts.cellCount);
    parts.slots = {{"", building.GetTextureSlots()[0].count}};
    parts.slotCount = 1;
    return parts;
}

void BuildingFileTest::SetUp() {
    UseDisplay(7);
    m_folder = std::make_unique<voxtest::TempFolder>();
    m_library = std::make_unique<cTextureLibrary>();
    AddTexture(*m_library, 1, "brick a.tga", 1);
    AddTexture(*m_library, 1, "brick b.tga", 2);
    AddTexture(*m_library, 3, kMissingTextureName, 3);
    AddTexture(*m_library, kTextureUserPaints, "mine.bmp", 4);
}

void BuildingFileTest::TearDown() {
    // Undoes SetUp in reverse, with the base class last.
    m_library.reset();
    m_folder.reset();
    ModelDisplayTest::TearDown();
}

// The building file classes take this Windows form, while standard streams use the path from Host.
std::string BuildingFileTest::Path(const std::string& name) const {
    return plat::MapToWindowsPath(Host(name), false);
}

cQNBuffer* BuildingFileTest::Pattern32(u32 width, u32 height, u32 seed) {
    std::vector<u32> pixels(size_t{width} * height);
    for (u32 i = 0; i < pixels.size(); ++i) {
        // Full alpha over 24 bits mixed from the pixel's index and the seed, so images can be told
        // apart and repeat from run to run. Pixel 0 with seed 1 is 0xFF009E37.
        pixels[i] = 0xFF000000u | ((i * 2654435761u + seed * 40503u) & 0xFFFFFF);
    }
    // The fixture's reference outlives the entries' own.
    cQNBuffer* image = Make(width, height, 10, pixels);
    image->AddRef();
    return image;
}

cTextureEntry* BuildingFileTest::AddTexture(cTextureLibrary& library, u32 category,
                                            const std::string& name, u32 seed, u32 side) {
    const sQNRect rect{0, 0, static_cast<i32>(side), static_cast<i32>(side)};
    EXPECT_TRUE(library.CreateEntry(library.MakeTextureId(category), 0, Pattern32(side, side, seed),
                                    cQNString(name), rect, rect));
    // Looked up by name, so names within a library should differ for the caller to get the entry
    // just made.
    return library.FindByName(cQNString(name));
}

// A failed assertion here returns only from this helper; the calling test is marked as failed but
// goes on.
void BuildingFileTest::MakeFile(const std::string& name,
                                const std::vector<std::pair<sQNResKey, std::vector<u8>>>& records) {
    cBuildingResourceFile file;
    ASSERT_TRUE(file.Create(Path(name).c_str()));
    for (const auto& [key, bytes] : records) {
        ASSERT_TRUE(PutRecord(file, key, bytes));
    }
    ASSERT_TRUE(file.Close());
}

// Replaces the building in out on every call: after a refusal it is null, after a success it owns
// the new building. The file is closed before the building is handed over.
bool BuildingFileTest::ReadModelBytes(const std::vector<u8>& record, BuildingRef* out,
                                      cTextureLibrary* library) {
    MakeFile("read.bld", {{BuildingModelKey(), record}});
    cBuildingFile file(library);
    EXPECT_TRUE(file.Open(Path("read.bld").c_str()));
    cBuilding* building = nullptr;
    const bool ok = file.ReadModel(BuildingModelKey(), &building);
    file.Close();
    // The answer and the pointer must agree, so a refused read that still gives a building fails
    // the test.
    EXPECT_EQ(ok, building != nullptr);
    out->reset(building);
    return ok;
}

std::vector<u8> BuildingFileTest::ModelRecordOf(cBuilding& building, cTextureLibrary* library) {
    // Null stands for the fixture's own library.
    if (!library) {
        library = m_library.get();
    }
    {
        // The writer's scope ends before the same file is opened for reading.
        cBuildingFile file(library);
        EXPECT_TRUE(file.Create(Path("write.bld").c_str()));
        EXPECT_TRUE(file.WriteModel(BuildingModelKey(), building));
        EXPECT_TRUE(file.Close());
    }
    cBuildingFile file(library);
    EXPECT_TRUE(file.Open(Path("write.bld").c_str()));
    return RecordOf(file, BuildingModelKey());
}

} // namespace modeltest
