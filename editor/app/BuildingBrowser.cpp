// The browser object: its key buildings and slots, and the slot operations.

#include "BuildingBrowser.h"
#include "EditorApp.h"
#include "EditorControls.h"

#include "FileListWin.h"
#include "KeyBuildingList.h"

#include "editor/model/BuildingFile.h"
#include "editor/model/ImageResample.h"
#include "framework/core/QNFile.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNImageFile.h"
#include "framework/resources/QNSpanImage.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinLabel.h"

#include "framework/core/QNDirectoriesW95.h"

#include <algorithm>

namespace {

constexpr float kSlotPictureScale = 0.5628f;

} // namespace

// The folder is settled first because both reads build their paths from it, and the key buildings
// come before the pictures because ReadSlotPictures makes its slots from their zone lists.
cBuildingBrowser::cBuildingBrowser(const cQNString& dataFolder) : m_dataFolder(dataFolder) {
    if (m_dataFolder.IsEmpty()) {
        if (cIQNDirectories* directories = EditorDirectories()) {
            m_dataFolder = cQNString(directories->GetDataDirectory());
        }
    }
    m_timer.SetCallback(&cBuildingBrowser::OnTimer, reinterpret_cast<QNWord>(this));
    m_timer.SetResolution(100);
    if (cQNMessageServer* server = EditorMessageServer()) {
        // The result is kept so that the destructor removes the target only when it was added.
        m_scrollRegistered = server->AddNotification(&m_scrollTarget, kBrowserAutoScrollMessage);
    }
    ReadKeyBuildings();
    ReadSlotPictures();
}

cBuildingBrowser::~cBuildingBrowser() {
    // The timer stops before anything it leads to goes away, and the target leaves the server
    // while the browser is still whole, since a delivered message would call through its m_owner
    // pointer.
    m_timer.Stop();
    if (m_scrollRegistered) {
        if (cQNMessageServer* server = EditorMessageServer()) {
            server->RemoveNotification(&m_scrollTarget, kBrowserAutoScrollMessage);
        }
    }
    ReleasePanel();
    Drop(m_frame);
    for (std::vector<sBrowserEntry>& zone : m_zones) {
        for (sBrowserEntry& entry : zone) {
            ReleaseEntry(entry);
        }
    }
    Drop(m_preview.thumbnail);
    // The zone lists belong to the shared key building list, not to this browser, so destroying a
    // browser empties them for other users of KeyBuildings() too.
    KeyBuildings().ClearZones();
}

bool cBuildingBrowser::cScrollTarget::QueryInterface(u32 iid, void** out) {
    if (!out || iid != kIID_IQNUnknown) {
        return false;
    }
    *out = this;
    // The count is only bookkeeping: the target is a member of the browser, and its Release never
    // deletes it.
    AddRef();
    return true;
}

bool cBuildingBrowser::cScrollTarget::DoMessage(const sQNMessage* message) {
    if (message && message->id == kBrowserAutoScrollMessage) {
        m_owner->OnAutoScrollTimer();
        return true;
    }
    return false;
}

cQNString cBuildingBrowser::DataPath(const char* relative) const {
    std::string path = m_dataFolder.Text();
    while (*relative == '\\' && !path.empty() && (path.back() == '\\' || path.back() == '/')) {
        ++relative;
    }
    return cQNString(path + relative);
}

void cBuildingBrowser::ParseKeyLine(const cQNString& key, const cQNString& value) {
    KeyBuildings().ParseKeyLine(key, value);
}

void cBuildingBrowser::ReadKeyBuildings() {
    cKeyBuildingList& keys = KeyBuildings();
    keys.ClearZones();
    if (!keys.IsLoaded()) {
        keys.Load(DataPath("\\Sys\\BuildingKeys.INI"));
    }
}

void cBuildingBrowser::ReadSlotPictures() {
    auto* file = new cQNImageFile();
    file->AddRef();
    cQNString path = DataPath("Res\\UI\\Shared\\VOXNail.dat");
    // An absent file opens as an empty one: it is missing when no key finds its picture.
    bool wanted = false;
    bool found = false;
    if (file->Init(kBrowserThumbnailSegment, &path, true)) {
        const cKeyBuildingList& keys = KeyBuildings();
        for (u32 zone = 0; zone < 4; ++zone) {
            for (const sKeyBuilding& key : keys.GetZone(zone)) {
                wanted = true;
                const sQNResKey record{0, kBrowserThumbnailSegment, key.key.instance};
                cIQNBuffer* image = nullptr;
                if (!file->ReadImage(&image, &record) || !image) {
                    // A key building without a picture gets no slot, so a zone here can be shorter
                    // than its key list and an index into m_zones does not serve as an index into
                    // that list.
                    continue;
                }
                found = true;
                cIQNBuffer* picture = nullptr;
                const bool drawn =
                    static_cast<cQNSpanImage*>(image)->QNSpanDataToBuffer(&picture, nullptr);
                image->Release();
                if (!drawn || !picture) {
                    if (picture) {
                        picture->Release();
                    }
                    continue;
                }
                auto* buffer = static_cast<cQNBuffer*>(picture);
                buffer->SetColorKey(buffer->RGBToPixel(255, 0, 255));
                sBrowserEntry entry;
                entry.key = record;
                // The reference from the conversion passes to the entry. Copying an sBrowserEntry
                // copies the bare pointer, so push_back adds no reference, and the copy in m_zones
                // is the one ReleaseEntry must release.
                entry.keyPicture = buffer;
                entry.lotSize = key.lotSize;
                m_zones[zone].push_back(entry);
            }
        }
        file->Shutdown();
    } else {
        wanted = true; // not an image file
    }
    file->Release();
    // With no key buildings nothing was wanted and nothing is reported; a single picture found is
    // enough to count the file as present.
    if (wanted && !found) {
        if (cEditorApp* app = GetEditorApp()) {
            app->ReportMissing("thumbnails", path.Text());
        }
    }
}

void cBuildingBrowser::ReleaseEntry(sBrowserEntry& entry) {
    Drop(entry.keyPicture);
    Drop(entry.assignedPicture);
}

void cBuildingBrowser::ClearAssignment(sBrowserEntry& entry) {
    entry.assigned = false;
    entry.fromSet = false;
    Drop(entry.assignedPicture);
    entry.assignedPath = cQNString();
    entry.assignedName = cQNString();
}

// Positions run through the shown zones as if these were joined end to end; hidden zones take up
// none. With zones 0 and 1 shown, holding 3 and 4 slots, position 5 passes the first zone, becomes
// 2 and gives zone 1, index 2. Position 7 is outside and leaves both outputs unwritten.
bool cBuildingBrowser::Locate(i32 position, u32* zone, u32* index) const {
    if (position < 0) {
        return false;
    }
    for (u32 z = 0; z < 4; ++z) {
        if (!m_zoneShown[z]) {
            continue;
        }
        const i32 size = static_cast<i32>(m_zones[z].size());
        if (position < size) {
            *zone = z;
            *index = static_cast<u32>(position);
            return true;
        }
        position -= size;
    }
    return false;
}

// The pointer leads into a zone's vector, so it must not be kept across a change of that vector's
// size. It is null when m_currentIndex lies outside the shown zones.
sBrowserEntry* cBuildingBrowser::CurrentSlot() {
    u32 zone = 0;
    u32 index = 0;
    if (!Locate(m_currentIndex, &zone, &index)) {
        return nullptr;
    }
    return &m_zones[zone][index];
}

cQNBuffer* cBuildingBrowser::MakeSlotPicture(cQNBuffer* thumbnail) {
    if (!thumbnail) {
        return nullptr;
    }
    cQNBuffer* picture = ResampleImage16(kSlotPictureScale, thumbnail, nullptr);
    if (!picture) {
        return nullptr;
    }
    // Both colours are converted by the resampled picture itself, because the loop below compares
    // and writes raw pixels.
    const u32 key = picture->RGBToPixel(255, 0, 255);
    const u32 grey = picture->RGBToPixel(223, 223, 224);
    if (picture->Lock(0x80)) {
        const u32 w = picture->GetWidth();
        const u32 h = picture->GetHeight();
        for (u32 y = 0; y < h; ++y) {
            for (u32 x = 0; x < w; ++x) {
                if (picture->GetPixel(x, y) == key) {
                    picture->PutPixel(x, y, grey);
                }
            }
        }
        picture->Unlock(0x80);
    }
    return picture;
}

bool cBuildingBrowser::LoadPreview(const cQNString& path) {
    cBuildingFile file;
    if (!file.Open(path.c_str())) {
        return false;
    }
    cQNBuffer* thumbnail = nullptr;
    sModelInfo info;
    // Everything is read into locals, and m_preview is touched only after both records were read,
    // so a file that fails leaves the previous preview whole. The info read can fail after the
    // thumbnail was made, which is why the failure path drops it.
    const bool ok = file.ReadImage16(BuildingThumbnailKey(), &thumbnail) && thumbnail &&
                    file.ReadModelInfo(BuildingInfoKey(), info);
    file.Close();
    if (!ok) {
        Drop(thumbnail);
        return false;
    }
    thumbnail->SetColorKey(thumbnail->RGBToPixel(255, 0, 255));
    Drop(m_preview.thumbnail);
    m_preview.thumbnail = thumbnail;
    m_preview.lotSize = info.lotSize;
    m_preview.name = info.buildingName;
    cQNString::Format(&m_preview.path, "%s", path.c_str());
    return true;
}

void cBuildingBrowser::SetPreviewForTesting(const cQNString& path, const cQNString& name,
                                            u8 lotSize, cQNBuffer* thumbnail) {
    // The new reference is taken before the old one is dropped, so passing in the thumbnail
    // already held cannot free it in between.
    if (thumbnail) {
        thumbnail->AddRef();
    }
    Drop(m_preview.thumbnail);
    m_preview.thumbnail = thumbnail;
    m_preview.path = path;
    m_preview.name = name;
    m_preview.lotSize = lotSize;
}

bool cBuildingBrowser::AssignPreview() {
    sBrowserEntry* slot = CurrentSlot();
    // A building goes only into a slot of exactly its lot size: a preview of 3 is refused by a
    // slot of 4.
    if (!slot || slot->lotSize != m_preview.lotSize) {
        return false;
    }
    if (m_currentPosition >= 0 && m_currentPosition < static_cast<i32>(m_page.size()) &&
        m_page[m_currentPosition].compare) {
        m_page[m_currentPosition].compare->GetWindow()->Show();
    }
    Drop(slot->assignedPicture);
    if (m_preview.thumbnail) {
        // This may give null; the slot still counts as assigned, and RefreshPage then shows its
        // key picture.
        slot->assignedPicture = MakeSlotPicture(m_preview.thumbnail);
    } else if (slot->keyPicture) {
        slot->keyPicture->AddRef();
        slot->assignedPicture = slot->keyPicture;
    }
    slot->assignedPath = m_preview.path;
    slot->assignedName = m_preview.name;
    slot->assigned = true;
    // The building now comes from the file at assignedPath, so the slot must no longer point to
    // records of the current set.
    slot->fromSet = false;
    RefreshPage(-1);
    m_modified = true;
    return true;
}

bool cBuildingBrowser::RevertSlot() {
    sBrowserEntry* slot = CurrentSlot();
    if (!slot) {
        return false;
    }
    // A slot with nothing in it is a success as well, but only a real removal marks the set as
    // modified.
    if (slot->assigned) {
        if (m_currentPosition >= 0 && m_currentPosition < static_cast<i32>(m_page.size()) &&
            m_page[m_currentPosition].compare) {
            m_page[m_currentPosition].compare->GetWindow()->Hide();
        }
        ClearAssignment(*slot);
        RefreshPage(-1);
        m_modified = true;
    }
    return true;
}

// The set's path and name stay and the page is not redrawn; NewSet does both around this call.
void cBuildingBrowser::ClearSet() {
    for (std::vector<sBrowserEntry>& zone : m_zones) {
        for (sBrowserEntry& entry : zone) {
            ClearAssignment(entry);
        }
    }
    m_currentIndex = 0;
    m_modified = false;
}

void cBuildingBrowser::NewSet() {
    m_setPath = cQNString();
    m_setName = cQNString();
    if (m_setNameCaption) {
        SetCaptionText(m_setNameCaption, m_setName, 0);
    }
    ClearSet();
    RefreshPage(-1);
}

void cBuildingBrowser::SetSetFile(const cQNString& path) {
    m_setPath = path;
    cQNPathParts parts(path);
    m_setName = parts.GetName();
    if (m_setNameCaption) {
        cQNWin* window = m_setNameCaption->GetWindow();
        m_setNameCaption->SetCaption(m_setName);
        m_setNameCaption->FitToText();
        // The fitted caption must end by x 360: with a left edge of 300 and a right edge of 400
        // the width becomes 60. A left edge beyond 360 gives 0 instead of a negative width.
        if (window->GetRight() > 360) {
            window->SetWidth(std::max(0, 360 - window->GetLeft()));
        }
    }
}

bool cBuildingBrowser::GetSetPath(cQNString& out) {
    cQNString path = m_setPath;
    // The file is looked for at each call, since it may have gone after the path was set; out then
    // stays as it was.
    if (path.IsEmpty() || !QNFileExists(&path)) {
        return false;
    }
    out = m_setPath;
    return true;
}

bool cBuildingBrowser::GetSelectedBuildingPath(cQNString& out) {
    cQNString path = m_chosenPath;
    if (path.IsEmpty() || !QNFileExists(&path)) {
        return false;
    }
    out = m_chosenPath;
    return true;
}

void cBuildingBrowser::BrowseToFileFolder(const cQNString& path) {
    BrowseToFileFolder(m_frame ? m_frame->GetWindow() : nullptr, path);
}

void cBuildingBrowser::BrowseToFileFolder(cQNWin* window, const cQNString& path) {
    cQNString file = path;
    if (!window || path.IsEmpty() || !QNFileExists(&file)) {
        return;
    }
    cQNString drive;
    cQNString directory;
    QNSplitPath(path, &drive, &directory, nullptr, nullptr);
    // Drive and directory are joined without the file name, which gives the folder holding the
    // file.
    CreateFileList(window, cQNString(drive.Text() + directory.Text()));
}
