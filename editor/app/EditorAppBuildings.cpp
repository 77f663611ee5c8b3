// The application's building operations: load, save, the information beside a building, the
// current path, and the copy of a building's records into a set file.
//
// A save never costs the user the file they had: the building file writes beside the target
// and renames over it only once everything was written. A failed save keeps the building
// unsaved and the path as it was; a failed load changes nothing.
#include "EditorApp.h"

#include "BuildingBrowser.h"
#include "EditorFrame.h"

#include "ConstructionView.h"

#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "editor/model/TextureEntry.h"
#include "framework/core/QNFile.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNDBRecord.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

// The only thumbnail size the rendering and the dialog's preview work with.
bool IsThumbnailSized(cQNBuffer* image) {
    return image && image->GetWidth() == kBuildingThumbnailSize &&
           image->GetHeight() == kBuildingThumbnailSize;
}

sModelInfo InfoOf(cBuilding& building) {
    sModelInfo info;
    info.lotSize = building.GetLotSize();
    info.fileName = building.GetSecondText();
    info.buildingName = building.GetNameText();
    info.description = building.GetExtraText();
    info.category = building.GetExtraNumber();
    return info;
}

} // namespace

bool cEditorApp::LoadBuilding(const char* path, cBuilding** building) {
    if (!path || !building) {
        return false;
    }
    cBuildingFile file(GetTextureLibrary());
    if (!file.Open(path)) {
        return false;
    }
    cBuilding* model = nullptr;
    const bool read = file.ReadModel(BuildingModelKey(), &model) && model;
    *building = read ? model : nullptr;
    if (read) {
        sModelInfo info;
        if (file.ReadModelInfo(BuildingInfoKey(), info)) {
            model->GetSecondText() = info.fileName;
            model->GetNameText() = info.buildingName;
            model->GetExtraText() = info.description;
            model->SetExtraNumber(info.category);
        }
        cQNBuffer* thumbnail = nullptr;
        if (file.ReadThumbnail(BuildingThumbnailKey(), &thumbnail) && thumbnail) {
            cQNBuffer* own = model->GetThumbnail();
            if (own && IsThumbnailSized(thumbnail)) {
                // Every pixel, the key colour's too.
                thumbnail->ColorKeyOff();
                own->CopyFrom(thumbnail);
            }
            thumbnail->Release();
        }
        // Only a building read makes the path current: a quick save must never write
        // another building over the file that failed to open.
        m_currentBuildingPath = cQNString(path);
    }
    file.Close();
    return read;
}

bool cEditorApp::SaveBuilding(cBuilding* building, const char* path) {
    if (!building || !path) {
        return false;
    }
    cBuildingFile file(GetTextureLibrary());
    if (!file.Create(path)) {
        return false;
    }
    building->FillGroundLayer();
    building->RemoveHiddenCells();
    building->CompactPool();
    bool ok = file.WriteModel(BuildingModelKey(), *building);
    ok = file.WriteModelInfo(BuildingInfoKey(), InfoOf(*building)) && ok;
    if (cConstructionView* view = GetConstructionView()) {
        if (view->GetBuilding() == building) {
            view->RenderThumbnail();
        }
    }
    ok = file.WriteThumbnail(BuildingThumbnailKey(), building->GetThumbnail()) && ok;
    // Close puts the file in place only when nothing failed, and only then stores the
    // building.
    ok = file.Close() && ok;
    if (!ok) {
        building->MarkModified();
        return false;
    }
    m_currentBuildingPath = cQNString(path);
    return true;
}

bool cEditorApp::ReadBuildingInfo(const char* path, cQNBuffer** thumbnail, sModelInfo& info) {
    if (!path || !thumbnail) {
        return false;
    }
    cBuildingFile file(GetTextureLibrary());
    if (!file.Open(path)) {
        return false;
    }
    file.ReadModelInfo(BuildingInfoKey(), info);
    cQNBuffer* image = nullptr;
    if (file.ReadThumbnail(BuildingThumbnailKey(), &image) && image && !IsThumbnailSized(image)) {
        image->Release();
        image = nullptr;
    }
    *thumbnail = image;
    file.Close();
    return image != nullptr;
}

bool cEditorApp::SaveBuildingInfo(u32, u32, const char* path) {
    cBuilding* building = GetCurrentBuilding();
    // Without a building there is nothing to write, and the file on disk stays.
    if (!building || !path) {
        return false;
    }
    cBuildingFile file(GetTextureLibrary());
    if (!file.Create(path)) {
        return false;
    }
    bool ok = file.WriteModelInfo(BuildingInfoKey(), InfoOf(*building));
    ok = file.WriteThumbnail(BuildingThumbnailKey(), building->GetThumbnail()) && ok;
    return file.Close() && ok;
}

bool cEditorApp::FileExists(cQNString& path) {
    cQNString current(m_currentBuildingPath);
    if (current.IsEmpty() || !QNFileExists(&current)) {
        return false;
    }
    path = current;
    return true;
}

// The browser saves and loads the sets.
bool cEditorApp::ExportBuildings(const cQNString& path) {
    cBuildingBrowser* browser = m_mainFrame ? m_mainFrame->GetBrowser() : nullptr;
    return browser && browser->SaveSelection(path);
}

bool cEditorApp::LoadBuildingSet(const cQNString& path) {
    cBuildingBrowser* browser = m_mainFrame ? m_mainFrame->GetBrowser() : nullptr;
    return browser && browser->LoadSet(path);
}

// ---- Copying into a set file -----------------------------------------------------------

namespace {

struct sTextureKeys {
    std::vector<sQNResKey> keys;
};

void NoteKey(const sQNResKey& key, void* context) {
    static_cast<sTextureKeys*>(context)->keys.push_back(key);
}

// The record's bytes, whole, written unchanged under the other key. A record counts as
// copied only when exactly its size was read and written.
bool CopyBuildingRecord(cBuildingFile& source, const sQNResKey& from, cBuildingFile& set,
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
    bool ok = bytes.empty() || serial->Write(bytes.data(), static_cast<u32>(bytes.size()));
    u32 size = 0;
    ok = ok && serial->GetSize(&size) && size == bytes.size();
    serial->Release();
    if (!ok) {
        set.AbortRecord(&record);
        return false;
    }
    return set.CloseRecord(&record);
}

sQNResKey SetKey(u32 type, u32 id) {
    return {type, kBuildingSetGroup, id};
}

} // namespace

bool CopyBuildingRecords(cBuildingFile& source, u32 buildingId, cBuildingFile& set,
                         bool fromBuildingFile) {
    const sQNResKey to[3] = {SetKey(kModelRecordType, buildingId),
                             SetKey(kModelInfoType, buildingId),
                             SetKey(kThumbnailType, buildingId)};
    for (const sQNResKey& key : to) {
        if (set.HasRecord(&key)) {
            return false;
        }
    }
    const sQNResKey from[3] = {
        fromBuildingFile ? BuildingModelKey() : to[0],
        fromBuildingFile ? BuildingInfoKey() : to[1],
        fromBuildingFile ? BuildingThumbnailKey() : to[2],
    };
    // Everything made for the id, deleted again when anything fails.
    std::vector<sQNResKey> made;
    auto undo = [&] {
        for (const sQNResKey& key : made) {
            set.DeleteRecord(key);
        }
        return false;
    };
    for (int i = 0; i < 3; ++i) {
        if (!CopyBuildingRecord(source, from[i], set, to[i])) {
            return undo();
        }
        made.push_back(to[i]);
        if (i == 1) {
            // The information's description and category travel in two records of their
            // own; a building file may lack them.
            const sQNResKey extras[2][2] = {
                {cBuildingFile::ExtraTextKey(from[1]), cBuildingFile::ExtraTextKey(to[1])},
                {cBuildingFile::ExtraNumberKey(from[1]), cBuildingFile::ExtraNumberKey(to[1])}};
            for (const auto& extra : extras) {
                if (!source.HasRecord(&extra[0])) {
                    continue;
                }
                if (set.HasRecord(&extra[1]) ||
                    !CopyBuildingRecord(source, extra[0], set, extra[1])) {
                    return undo();
                }
                made.push_back(extra[1]);
            }
        }
    }

    // The textures: one of a name is stored once per set file.
    sTextureKeys inSet;
    set.ForEachTexture(&NoteKey, &inSet);
    const i32 counterBefore = set.GetTextureCounter();
    if (counterBefore < 0) {
        // One above the highest number in use, and at least the count, so that a set
        // file with gaps never has a texture written over.
        i32 next = static_cast<i32>(inSet.keys.size());
        for (const sQNResKey& key : inSet.keys) {
            next = std::max(next, static_cast<i32>(std::min<u32>(key.instance, 0x7FFFFFFE)) + 1);
        }
        set.SetTextureCounter(next);
    }
    std::set<std::string> names;
    for (const sQNResKey& key : inSet.keys) {
        cTextureEntry* entry = nullptr;
        if (set.ReadTexture(key, &entry) && entry) {
            names.insert(entry->GetName().Text());
        }
        delete entry;
    }
    sTextureKeys inSource;
    source.ForEachTexture(&NoteKey, &inSource);
    for (const sQNResKey& key : inSource.keys) {
        cTextureEntry* entry = nullptr;
        if (!source.ReadTexture(key, &entry) || !entry) {
            delete entry;
            set.SetTextureCounter(counterBefore);
            return undo();
        }
        if (names.count(entry->GetName().Text())) {
            delete entry;
            continue;
        }
        const i32 number = set.GetTextureCounter();
        const sQNResKey descriptor{key.type, key.group, static_cast<u32>(number)};
        const sQNResKey image{kTextureImageType, key.group, static_cast<u32>(number)};
        // A number already taken is never written over.
        if (set.HasRecord(&descriptor) || set.HasRecord(&image)) {
            delete entry;
            set.SetTextureCounter(counterBefore);
            return undo();
        }
        const bool written = set.WriteTexture(descriptor, entry);
        names.insert(entry->GetName().Text());
        delete entry;
        made.push_back(descriptor);
        made.push_back(image);
        if (!written) {
            set.SetTextureCounter(counterBefore);
            return undo();
        }
        set.SetTextureCounter(number + 1);
    }
    return true;
}
