// Building-set files: the slots holding a custom building, written safely (a temporary
// file beside the set that replaces it once complete) and read back into the slots.
#include "BuildingBrowser.h"

#include "EditorApp.h"
#include "EditorControls.h"

#include "editor/model/BuildingFile.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <cctype>

namespace {

bool Exists(const cQNString& path) {
    cQNString text = path;
    return !text.IsEmpty() && QNFileExists(&text);
}

void Delete(const cQNString& path) {
    cQNString text = path;
    QNDeleteFile(&text);
}

// The pattern of a listing may hold wildcards: the backup is the name itself.
bool SameNameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A backup ("City.bs_" beside "City.bst") left by a save that stopped half-way is stale
// once the set is written. The folder is listed rather than the name probed: a name that
// is not there is sought under every spelling of every folder above it.
void DeleteStaleBackup(const cQNString& set) {
    cQNString drive;
    cQNString directory;
    cQNString name;
    cQNString extension;
    QNSplitPath(set, &drive, &directory, &name, &extension);
    const std::string file = name.Text() + extension.Text();
    if (file.empty()) {
        return;
    }
    const cQNString folder(drive.Text() + directory.Text());
    const std::string backup = file.substr(0, file.size() - 1) + "_";
    cQNDirectoryList list(folder);
    if (!list.SetPattern(cQNString(backup), true)) {
        return;
    }
    for (u32 i = 0; i < list.GetEntryCount(); ++i) {
        const cQNDirectoryEntry* entry = list.GetEntry(i);
        if (entry->GetKind() == kQNEntryFile && SameNameNoCase(entry->GetName().Text(), backup)) {
            Delete(cQNString(folder.Text() + entry->GetName().Text()));
        }
    }
}

sQNResKey SetKey(u32 type, u32 id) {
    return {type, kBuildingSetGroup, id};
}

} // namespace

bool cBuildingBrowser::SaveSelection(const cQNString& path) {
    cQNString destination = path;
    if (destination.IsEmpty() || !QNIsFileWritable(&destination)) {
        return false;
    }
    // The set is written into a temporary file beside the destination, which replaces it
    // by a rename once complete: until then the old set stays whole, and a failure leaves
    // it byte for byte as it was. The records are written and synced once.
    cBuildingFile out;
    if (!out.Create(destination.c_str())) {
        return false;
    }
    bool ok = true;
    cBuildingFile source;
    const bool sourceOpen = Exists(m_setPath) && source.Open(m_setPath.c_str());
    for (u32 zone = 0; zone < 4 && ok; ++zone) {
        std::vector<sBrowserEntry>& entries = m_zones[zone];
        for (size_t i = entries.size(); i-- > 0 && ok;) {
            const sBrowserEntry& slot = entries[i];
            if (!slot.assigned) {
                continue;
            }
            const u32 id = slot.key.instance;
            if (!slot.fromSet) {
                cBuildingFile building;
                ok = building.Open(slot.assignedPath.c_str()) &&
                     CopyBuildingRecords(building, id, out, true);
                building.Close();
            } else {
                ok = sourceOpen && CopyBuildingRecords(source, id, out, false);
            }
        }
    }
    // Saving onto the current set reads it to the end before it is replaced; an open
    // source would keep the rename from replacing it.
    if (sourceOpen) {
        source.Close();
    }
    // A made file that is not to be used is never closed: going, it removes itself.
    if (!ok || !out.Close()) {
        return false;
    }
    SetSetFile(destination);
    m_modified = false;
    DeleteStaleBackup(destination);
    return true;
}

bool cBuildingBrowser::LoadSet(const cQNString& path) {
    cBuildingFile file;
    if (path.IsEmpty() || !file.Open(path.c_str())) {
        return false;
    }
    ClearSet();
    SetSetFile(path);
    for (u32 zone = 0; zone < 4; ++zone) {
        std::vector<sBrowserEntry>& entries = m_zones[zone];
        for (size_t i = entries.size(); i-- > 0;) {
            sBrowserEntry& slot = entries[i];
            const u32 id = slot.key.instance;
            const sQNResKey model = SetKey(kModelRecordType, id);
            const sQNResKey info = SetKey(kModelInfoType, id);
            const sQNResKey thumbnail = SetKey(kThumbnailType, id);
            if (!file.HasRecord(&model) || !file.HasRecord(&info) || !file.HasRecord(&thumbnail)) {
                continue;
            }
            cQNBuffer* picture = nullptr;
            sModelInfo read;
            if (!file.ReadImage16(thumbnail, &picture) || !picture) {
                continue;
            }
            if (file.ReadModelInfo(info, read) && read.lotSize == slot.lotSize) {
                Drop(slot.assignedPicture);
                slot.assignedPicture = MakeSlotPicture(picture);
                slot.assignedName = read.buildingName;
                slot.assigned = true;
                slot.fromSet = true;
            }
            picture->Release();
        }
    }
    file.Close();
    RefreshPage(-1);
    m_modified = false;
    return true;
}

u32 CountSetBuildings(const cQNString& path) {
    cBuildingFile file;
    if (path.IsEmpty() || !file.Open(path.c_str())) {
        return 0;
    }
    u32 count = 0;
    file.ForEachModel(
        [](const sQNResKey& key, void* context) {
            if (key.type == kModelRecordType) {
                ++*static_cast<u32*>(context);
            }
        },
        &count);
    file.Close();
    return count;
}
