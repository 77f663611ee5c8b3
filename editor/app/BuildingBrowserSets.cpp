// Building-set files: the slots holding a custom building, written safely (a temporary
// file, a backup, the copy into place) and read back into the slots.
#include "BuildingBrowser.h"

#include "EditorApp.h"

#include "editor/model/BuildingFile.h"
#include "framework/core/QNFile.h"
#include "framework/graphics/QNBuffer.h"

namespace {

bool Exists(const cQNString& path) {
    cQNString text = path;
    return !text.IsEmpty() && QNFileExists(&text);
}

void Delete(const cQNString& path) {
    cQNString text = path;
    QNDeleteFile(&text);
}

template <class T> void Drop(T*& p) {
    if (p) {
        p->Release();
        p = nullptr;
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
    cQNString temp;
    if (!QNMakeTempFileName(&temp)) {
        return false;
    }
    bool ok = true;
    {
        cBuildingFile out;
        if (!out.Create(temp.c_str())) {
            Delete(temp);
            return false;
        }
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
        // A made file that is not to be used is never closed: going, it removes itself.
        if (ok) {
            ok = out.Close();
        }
        if (sourceOpen) {
            source.Close();
        }
    }
    cQNString backup;
    bool backedUp = false;
    if (ok && Exists(destination)) {
        const std::string& text = destination.Text();
        backup = cQNString(text.substr(0, text.size() - 1) + "_");
        // A backup left by an interrupted save would block the move: the set itself is
        // still whole at the destination.
        if (Exists(backup)) {
            Delete(backup);
        }
        ok = QNMoveFile(&destination, &backup);
        backedUp = ok;
    }
    if (ok && !QNCopyFile(&temp, &destination, true)) {
        if (backedUp) {
            QNMoveFile(&backup, &destination);
            backedUp = false;
        }
        ok = false;
    }
    if (ok) {
        SetSetFile(destination);
        m_modified = false;
    }
    Delete(temp);
    if (ok && backedUp) {
        Delete(backup);
    }
    return ok;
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
