// The building-file readers: a model record alone, a whole building file and a whole
// building-set file, each read as the editor reads them. A building that a record gives
// must write again and read back.
#include "FuzzFile.h"
#include "FuzzTargets.h"

#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/TextureEntry.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <fstream>
#include <vector>

namespace voxfuzz {

namespace {

// A library with the colour texture, as the editor's has.
struct sLibrary {
    // Owns the texture library that the building files are given a pointer to, so it is declared
    // before them and outlives them.
    cTextureLibrary library;
    sLibrary() {
        auto* image = new cQNBuffer();
        image->Init(4, 4, sQNPixelFormat(10), nullptr, sQNZFormat{}, 0, false);
        const sQNRect rect{0, 0, 4, 4};
        // The 4 x 4 image is registered under the missing-texture name, with both rectangles
        // covering all of it.
        library.CreateEntry(library.MakeTextureId(3), 0, image, cQNString(kMissingTextureName),
                            rect, rect);
        // The entry holds the image's only reference.
    }
};

std::string WindowsPath(const std::string& host) {
    return plat::MapToWindowsPath(host, false);
}

void WriteHostFile(const std::string& host, const uint8_t* data, size_t size) {
    std::ofstream out(host, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// The building, compacted as the save path leaves it, written to a file of its own must
// read back with the same cells.
void CheckRoundTrip(cBuilding* building, cTextureLibrary* library) {
    // Compaction changes the building itself, so it comes before the write: the count compared
    // below is then that of the building as written.
    building->CompactPool();
    static const std::string host = FuzzFile("buildingmodel", "again.bld");
    const std::string path = WindowsPath(host);
    {
        // The writer lives in a scope of its own, so it is gone before the same path is opened for
        // reading. Close counts as part of the write, and its failure aborts too.
        cBuildingFile file(library);
        if (!file.Create(path.c_str()) || !file.WriteModel(BuildingModelKey(), *building) ||
            !file.Close()) {
            std::abort();
        }
    }
    cBuildingFile file(library);
    cBuilding* again = nullptr;
    // The tests run in order, so again is used only after ReadModel has succeeded.
    if (!file.Open(path.c_str()) || !file.ReadModel(BuildingModelKey(), &again) ||
        again->GetCellCount() != building->GetCellCount()) {
        std::abort();
    }
    again->Release();
}

// Tries all four readers on each key, whatever the key's type and whichever enumerator gave it, so
// readers also meet records of another kind. A failed read is no finding here, and each result is
// given up before the next read.
void ReadAll(cBuildingFile& file, const std::vector<sQNResKey>& keys) {
    for (const sQNResKey& key : keys) {
        cBuilding* building = nullptr;
        if (file.ReadModel(key, &building)) {
            building->Release();
        }
        sModelInfo info;
        file.ReadModelInfo(key, info);
        cQNBuffer* image = nullptr;
        if (file.ReadThumbnail(key, &image)) {
            image->Release();
        }
        cTextureEntry* entry = nullptr;
        if (file.ReadTexture(key, &entry)) {
            // A texture entry is deleted by its caller, while the building and the thumbnail are
            // counted objects that are released.
            delete entry;
        }
    }
}

void Collect(const sQNResKey& key, void* keys) {
    static_cast<std::vector<sQNResKey>*>(keys)->push_back(key);
}

} // namespace

// Wraps the input in a well-formed building file, so that the bytes reach the model reader instead
// of failing at the file's own structure.
int BuildingModelTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("buildingmodel", "model.bld");
    const std::string path = WindowsPath(host);
    {
        cBuildingResourceFile writer;
        if (!writer.Create(path.c_str())) {
            // A file or record that cannot be set up says nothing about the input, so the run ends
            // without a finding.
            return 0;
        }
        cIQNDBRecord* record = nullptr;
        const sQNResKey key = BuildingModelKey();
        if (!writer.CreateRecord(&key, &record)) {
            return 0;
        }
        cIQNDBSerialRecord* stream = nullptr;
        // The stream is a second reference to the record, released before CloseRecord takes the
        // record back.
        if (record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&stream))) {
            stream->Write(data, static_cast<u32>(size));
            stream->Release();
        }
        writer.CloseRecord(&record);
        writer.Close();
    }
    sLibrary library;
    cBuildingFile file(&library.library);
    cBuilding* building = nullptr;
    if (file.Open(path.c_str()) && file.ReadModel(BuildingModelKey(), &building)) {
        // The file is closed first, since the building is used without it from here on.
        file.Close();
        CheckRoundTrip(building, &library.library);
        building->Release();
    }
    return 0;
}

int BuildingFileTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("buildingfile", "house.bld");
    WriteHostFile(host, data, size);
    sLibrary library;
    cBuildingFile file(&library.library);
    if (!file.Open(WindowsPath(host).c_str())) {
        return 0;
    }
    std::vector<sQNResKey> keys;
    // The enumerators share one signature, so a list of member pointers can drive them. Their keys
    // gather in one vector, and a key that several of them report is read several times.
    for (auto each : {&cBuildingFile::ForEachModel, &cBuildingFile::ForEachModelInfo,
                      &cBuildingFile::ForEachThumbnail, &cBuildingFile::ForEachTexture,
                      &cBuildingFile::ForEachTextureImage}) {
        (file.*each)(&Collect, &keys);
    }
    ReadAll(file, keys);
    return 0;
}

int BuildingSetTarget(const uint8_t* data, size_t size) {
    voxtest::ScriptedFramework();
    static const std::string host = FuzzFile("buildingset", "city.bst");
    WriteHostFile(host, data, size);
    sLibrary library;
    cBuildingFile file(&library.library);
    if (!file.Open(WindowsPath(host).c_str())) {
        return 0;
    }
    // As the export collects its entries: the information of lot sizes 1 to 4.
    std::vector<sQNResKey> infos;
    // The keys are collected first and the records read afterwards, so no read happens inside the
    // enumeration.
    file.ForEachModelInfo(&Collect, &infos);
    for (const sQNResKey& key : infos) {
        sModelInfo info;
        cBuilding* building = nullptr;
        // The information is read first because its lot size decides whether the model is read: 0
        // or 5 is passed over. The model is looked up under the same group and instance, with only
        // the type exchanged.
        if (file.ReadModelInfo(key, info) && info.lotSize >= 1 && info.lotSize <= 4 &&
            file.ReadModel({kModelRecordType, key.group, key.instance}, &building)) {
            building->Release();
        }
    }
    return 0;
}

} // namespace voxfuzz
