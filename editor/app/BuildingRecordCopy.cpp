// The record copy in its least form: the three records byte for byte. The merge of the
// buildings' own textures comes with the application's building operations.
#include "BuildingRecordCopy.h"

#include "editor/model/BuildingFile.h"
#include "framework/resources/QNDBRecord.h"

#include <vector>

namespace {

// The source is read completely before anything is created, so an unreadable record leaves the set
// untouched. A record that was created but could not be filled is aborted, and no partly written
// one remains.
bool CopyRecord(cBuildingFile& source, const sQNResKey& from, cBuildingFile& set,
                const sQNResKey& to) {
    std::vector<u8> bytes;
    if (!source.ReadRecordBytes(&from, &bytes)) {
        return false;
    }
    cIQNDBRecord* record = nullptr;
    if (!set.CreateRecord(&to, &record) || !record) {
        return false;
    }
    cIQNDBSerialRecord* serial = nullptr;
    if (!record->QueryInterface(kIID_IQNDBSerialRecord, reinterpret_cast<void**>(&serial)) ||
        !serial) {
        set.AbortRecord(&record);
        return false;
    }
    // An empty record counts as written without a call to Write, as the data pointer of an empty
    // vector may be null.
    const bool written =
        bytes.empty() || serial->Write(bytes.data(), static_cast<u32>(bytes.size()));
    serial->Release();
    if (!written) {
        set.AbortRecord(&record);
        return false;
    }
    return set.CloseRecord(&record);
}

} // namespace

bool CopyBuildingRecords(cBuildingFile& source, u32 buildingId, cBuildingFile& set,
                         bool fromBuildingFile) {
    const sQNResKey to[3] = {{kModelRecordType, kBuildingSetGroup, buildingId},
                             {kModelInfoType, kBuildingSetGroup, buildingId},
                             {kThumbnailType, kBuildingSetGroup, buildingId}};
    // All three keys are checked before the first copy.
    for (const sQNResKey& key : to) {
        if (set.HasRecord(&key)) {
            return false;
        }
    }
    // A building file keeps its records under fixed keys; a set uses the same keys on both sides.
    const sQNResKey from[3] = {fromBuildingFile ? BuildingModelKey() : to[0],
                               fromBuildingFile ? BuildingInfoKey() : to[1],
                               fromBuildingFile ? BuildingThumbnailKey() : to[2]};
    bool ok = true;
    for (int i = 0; i < 3; ++i) {
        // CopyRecord stands first so that it runs even after an earlier record failed; with the
        // operands swapped, the remaining records would be skipped.
        ok = CopyRecord(source, from[i], set, to[i]) && ok;
    }
    return ok;
}
