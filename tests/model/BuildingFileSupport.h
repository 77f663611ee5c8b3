// What the building-file tests share: files in a folder of their own, records put and
// taken as bytes, version 7 model records composed from their parts, a texture library
// with generated textures, and painted buildings.
#pragma once

#include "ModelSupport.h"

#include "editor/model/BuildingFile.h"
#include "editor/model/TextureLibrary.h"
#include "tests/support/TempFolder.h"

#include <memory>
#include <string>
#include <vector>

namespace modeltest {

std::vector<u8> HostFileBytes(const std::string& host);
// Every "KX_" file of the folder.
std::vector<std::string> LeftoverTempFiles(const std::string& hostFolder);

// The record's bytes as stored; empty when it is absent.
std::vector<u8> RecordOf(cBuildingResourceFile& file, const sQNResKey& key);
// Stores the bytes as one record of an open or made file.
bool PutRecord(cBuildingResourceFile& file, const sQNResKey& key, const std::vector<u8>& bytes);

void PutU8(std::vector<u8>& out, u32 value);
void PutU16(std::vector<u8>& out, u32 value);
void PutU32(std::vector<u8>& out, u32 value);
void PutText(std::vector<u8>& out, const std::string& text); // u32 length, bytes
// {u32 P, stream} of the bytes, packed by the framework's encoder.
std::vector<u8> PackBlock(const std::vector<u8>& bytes);

// A version 7 model record as fields; every field may be set to a value a writer never
// writes.
struct ModelParts {
    u8 version = 7;
    u8 rotation = 0;
    u8 N = 8;
    u8 lotSize = 1;
    u16 H = 28;
    u32 cellCount = 0;
    u32 headBytes = 0;
    std::vector<u32> heads; // x * N + y
    std::vector<sBlockCell> cells;
    // The unpacked size the stream says; 0: the cells' size.
    u32 streamSize = 0;
    // Added to the P field (not to the block's own length).
    i32 lengthDelta = 0;
    std::vector<std::pair<std::string, u32>> slots;
    u32 slotCount = 0; // written as given

    std::vector<u8> Compose() const;
};
// The parts of a building's grid with slot 0 alone.
ModelParts PartsOf(const cBuilding& building);

// A folder for the files, a display of 5-6-5 layout and a library with generated 32-bit
// textures: "brick a.tga" (category 1), "brick b.tga", the colour texture
// "color 255,0,191" (category 3) and the user texture "mine.bmp" (category 6).
class BuildingFileTest : public ModelDisplayTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Host(const std::string& name) const { return m_folder->Path() + "/" + name; }
    std::string Path(const std::string& name) const; // Windows-shaped

    // A 32-bit image with a pattern of its own for each seed.
    cQNBuffer* Pattern32(u32 width, u32 height, u32 seed);
    cTextureEntry* AddTexture(cTextureLibrary& library, u32 category, const std::string& name,
                              u32 seed, u32 side = 16);
    cTextureEntry* Texture(const std::string& name) { return m_library->FindByName(name); }

    // A file at the path holding these records, put in place.
    void MakeFile(const std::string& name,
                  const std::vector<std::pair<sQNResKey, std::vector<u8>>>& records);
    // The record under the model key of a fresh file, read back with the library.
    bool ReadModelBytes(const std::vector<u8>& record, BuildingRef* out,
                        cTextureLibrary* library = nullptr);
    // The model record that WriteModel makes of the building (with the fixture's library
    // unless another is given).
    std::vector<u8> ModelRecordOf(cBuilding& building, cTextureLibrary* library = nullptr);

    std::unique_ptr<voxtest::TempFolder> m_folder;
    std::unique_ptr<cTextureLibrary> m_library;
};

} // namespace modeltest
