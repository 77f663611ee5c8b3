// The building browser: the editor's second screen. One slot per key building of the game,
// with the key building's picture; a custom building of the same lot size (a ".bld" file)
// can be put into a slot, and the slots holding one make up a building set, saved to and
// read from a ".bst" file. The screen is a frame window of the user-interface library with
// the browser as its handler: a strip of slot pictures over the slots of one zone, the
// current slot with its lot size and name, zone tabs, the set buttons and a file area with
// a file list and the preview of the chosen ".bld" file.
//
// Main thread only; the auto-scroll timer only posts a message, which the browser handles
// on the main thread.
#pragma once

#include "EditorHandler.h"
#include "framework/core/QNMessageServer.h"
#include "framework/core/QNString.h"
#include "framework/core/QNTimer.h"
#include "framework/resources/QNResKey.h"

#include "framework/windows/IUIFrameWin.h"

#include <vector>

class cBuildingFile;
class cIFileList;
class cIQNWinBitmap;
class cIQNWinBtn;
class cIQNWinLabel;
class cQNBuffer;

// One slot: a key building, and the custom building put into it.
struct sBrowserEntry {
    sQNResKey key{};                      // {0, 0x540B8B14, instance}; the instance is the set id
    bool assigned = false;                // holds a custom building
    bool fromSet = false;                 // its records come from the current set file
    cQNBuffer* keyPicture = nullptr;      // one reference
    cQNBuffer* assignedPicture = nullptr; // one reference
    cQNString assignedPath;               // the ".bld" file (empty when loaded from a set)
    cQNString assignedName;
    u8 lotSize = 0;
};

// The building last loaded from the file list.
struct sBrowserPreview {
    cQNString path;
    cQNString name;
    u8 lotSize = 0;
    cQNBuffer* thumbnail = nullptr; // one reference
};

enum : u32 {
    kBrowserThumbnailSegment = 0x540B8B14,
    kBrowserImageGroup = 0x83F0E3A4,
    // The window id of the built panel, and of the file area inside it.
    kBrowserBuiltID = 0x63CC678E,
    kBrowserFileAreaID = 0xC3FA393F,
    // What the auto-scroll timer posts: {id, 0, 0, 0}.
    kBrowserAutoScrollMessage = 0x23FA52A0,

    kBrowserExportButton = 0xA3CCA1C4,
    kBrowserHeaderButton = 0xA3CCA1C3,
    kBrowserSaveButton = 0x23FA5294,
    kBrowserSaveAsButton = 0x23FA5295,
    kBrowserOpenButton = 0x23FA5296,
    kBrowserNewButton = 0x23FA5297,
    kBrowserQuitButton = 0x23FA5298,
    kBrowserAssignButton = 0x23FA5291,
    kBrowserRevertButton = 0xA3CCA1C5,
    kBrowserZoneTabR = 0xA3CCA1C7, // + zone
    kBrowserSpacerTop = 0xC40F6C3F,
    kBrowserSpacerBottom = 0xC40F6C40,
    kBrowserBackButton = 0xC3F11A2E,
    kBrowserForwardButton = 0x63F11A35,
    kBrowserFrameBitmap = 0x83F100A5,
    kBrowserSlotPicture = 0x63EFB575,   // + position
    kBrowserCompareButton = 0xC410DE74, // + position
    kBrowserPreviewPicture = 0x04063828,
    kBrowserPreviewSize = 0xC4063B08,
    kBrowserPreviewName = 0x640B7E00,
    kBrowserCurrentSize = 0xA40B7BB4,
    kBrowserCurrentName = 0x040B7F66,
    kBrowserFileAreaPicture = 0x03FA4D57,
};

// The number of model records in a set file; 0 when it cannot be opened.
u32 CountSetBuildings(const cQNString& path);

class cBuildingBrowser : public cEditorHandler {
public:
    // Reads the key buildings once per process (data folder + "\Sys\BuildingKeys.INI") and
    // the slots' pictures from data folder + "Res\UI\Shared\VOXNail.dat". An empty data
    // folder takes the program's.
    explicit cBuildingBrowser(const cQNString& dataFolder = cQNString());
    ~cBuildingBrowser() override;

    bool OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) override;

    // The screen's frame window, made on first use (without a reference for the caller);
    // false and nothing handed out when it cannot be made.
    bool GetWindow(cQNWin** out);
    // The frame's name for it: the same window; the browser keeps it.
    virtual bool CreateWindow(cQNWin** out);

    // The set.
    void SetSetFile(const cQNString& path);
    virtual bool GetSetPath(cQNString& out);
    const cQNString& GetSetName() const { return m_setName; }
    virtual bool IsSetModified() { return m_modified; }
    virtual void NewSet();
    void ClearSet();
    // True when the set file was written and put in place.
    virtual bool SaveSelection(const cQNString& path);
    // True when the file was opened and read; false keeps the current set.
    bool LoadSet(const cQNString& path);

    // The file area.
    virtual bool GetSelectedBuildingPath(cQNString& out);
    virtual void BrowseToFileFolder(const cQNString& path);
    void BrowseToFileFolder(cQNWin* window, const cQNString& path);

    // Slots.
    static void ParseKeyLine(const cQNString& key, const cQNString& value);
    bool LoadPreview(const cQNString& path);
    bool AssignPreview();
    bool RevertSlot();
    // The zone and index of a position of the slot sequence; false outside it.
    bool Locate(i32 position, u32* zone, u32* index) const;
    sBrowserEntry* CurrentSlot();

    // The page.
    void RefreshPage(i32 pressed);
    void SelectZone(cQNWin* window, u32 tabId);
    void StepForward();
    void StepBack();
    // The timer's expiry as the main thread hears it.
    void OnAutoScrollTimer();
    // A scroll or compare button went down or up; false for any other id.
    bool OnHeldState(u32 id, bool down);
    // A click of a scroll button: one step unless its press already stepped.
    bool OnScrollClick(u32 id);
    void ShowPreview();
    void UpdateAssignButton(u8 lotSize);
    // Which slot (sequence position) page position k shows; -1 for none.
    i32 SlotAtPosition(i32 k) const;

    // Read by the tests.
    const std::vector<sBrowserEntry>& GetZoneEntries(u32 zone) const { return m_zones[zone % 4]; }
    std::vector<sBrowserEntry>& ZoneEntries(u32 zone) { return m_zones[zone % 4]; }
    bool IsZoneShown(u32 zone) const { return m_zoneShown[zone % 4]; }
    i32 GetCurrentIndex() const { return m_currentIndex; }
    void SetCurrentIndex(i32 index) { m_currentIndex = index; }
    i32 GetSlotCount() const { return m_slotCount; }
    i32 GetCurrentPosition() const { return m_currentPosition; }
    i32 GetSlotTotal() const { return m_slotTotal; }
    const sBrowserPreview& GetPreview() const { return m_preview; }
    // n page positions without controls, as a built page has them.
    void SetPageForTesting(i32 n);
    // The next panel built takes its screen size from its window again.
    static void ForgetScreenSizeForTesting();
    void SetPreviewForTesting(const cQNString& path, const cQNString& name, u8 lotSize,
                              cQNBuffer* thumbnail);
    const cQNString& GetChosenPath() const { return m_chosenPath; }
    cIUIFrameWin* GetFrame() const { return m_frame; }
    bool IsForwardHeld() const { return m_forwardHeld; }
    bool IsBackHeld() const { return m_backHeld; }
    u32 GetDelay() const { return m_delay; }
    // The picture page position k shows (null without a page).
    cQNBuffer* GetPagePicture(i32 k) const;
    bool IsCompareShown(i32 k) const;
    cIQNWinBtn* GetAssignButton() const { return m_assign; }
    cIQNWinBtn* GetRevertButton() const { return m_revert; }
    cIQNWinBtn* GetForwardButton() const { return m_forward; }
    cIQNWinBtn* GetBackButton() const { return m_back; }
    cIQNWinBtn* GetZoneTab(u32 zone) const { return m_zoneTabs[zone % 4]; }
    cIQNWinLabel* GetCurrentSizeCaption() const { return m_currentSizeCaption; }
    cIQNWinLabel* GetCurrentNameCaption() const { return m_currentNameCaption; }
    cIQNWinLabel* GetPreviewSizeCaption() const { return m_previewSizeCaption; }
    cIQNWinLabel* GetSetNameCaption() const { return m_setNameCaption; }
    cIFileList* GetFileList() const { return m_fileList; }
    bool HasPanel() const { return !m_page.empty(); }

    // The slot picture of a custom building: the thumbnail at 0.5628 with the key colour
    // turned to (223, 223, 224); null when it cannot be made.
    static cQNBuffer* MakeSlotPicture(cQNBuffer* thumbnail);

protected:
    // The one-shot auto-scroll timer; the tests record these instead of waiting.
    virtual void StartTimer(u32 delay);
    virtual void StopTimer();

private:
    // The page position pairs.
    struct sPageControl {
        cIQNWinBitmap* picture = nullptr; // one reference
        cIQNWinBtn* compare = nullptr;    // one reference
    };
    // Hears the auto-scroll message for the browser.
    class cScrollTarget : public cIQNMessageTarget {
    public:
        explicit cScrollTarget(cBuildingBrowser* owner) : m_owner(owner) {}
        bool QueryInterface(u32 iid, void** out) override;
        u32 AddRef() override { return ++m_count; }
        u32 Release() override { return m_count > 0 ? --m_count : 0; }
        bool DoMessage(const sQNMessage* message) override;

    private:
        cBuildingBrowser* m_owner;
        u32 m_count = 0;
    };

    void ReadKeyBuildings();
    void ReadSlotPictures();
    static void ReleaseEntry(sBrowserEntry& entry);
    static void ClearAssignment(sBrowserEntry& entry);
    static void OnTimer(QNWord user);
    i32 ShownTotal() const;

    bool BuildPanel(cQNWin* window);
    void BuildButtonColumn(cQNWin* window);
    bool BuildFileArea(cQNWin* window, i32 currentX, i32 y0);
    void CreateFileList(cQNWin* window, const cQNString& folder);
    void ReleasePanel();
    bool CreateControl(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                       const cQNString& caption, cQNBuffer* image, u32 kind, u32 tooltip);
    cIQNWinLabel* CreateCaption(const cQNString& text);
    bool OnClick(QNWord id);
    bool OnHeld(QNWord id);
    void OnFileListChoice();
    void ShowCurrentSlot();
    void SetCaptionText(cIQNWinLabel* label, const cQNString& text, i32 maxWidth);
    void Post(u32 id);
    cQNString DataPath(const char* relative) const;

    cIUIFrameWin* m_frame = nullptr;
    bool m_zoneShown[4] = {true, false, false, false};
    bool m_modified = false;
    std::vector<sBrowserEntry> m_zones[4];
    cQNString m_setPath;
    cQNString m_setName;
    i32 m_currentIndex = 0;
    i32 m_slotCount = 0;
    i32 m_currentPosition = 0;
    std::vector<sPageControl> m_page;
    i32 m_slotTotal = 0;
    cIQNWinBtn* m_assign = nullptr;
    cIQNWinBtn* m_revert = nullptr;
    cIQNWinBtn* m_back = nullptr;
    cIQNWinBtn* m_forward = nullptr;
    cIQNWinBtn* m_zoneTabs[4] = {};
    cIQNWinBitmap* m_previewPicture = nullptr; // the file area holds it
    cIQNWinLabel* m_previewSizeCaption = nullptr;
    cIQNWinLabel* m_previewNameCaption = nullptr;
    cIQNWinLabel* m_currentSizeCaption = nullptr;
    cIQNWinLabel* m_currentNameCaption = nullptr;
    cIQNWinLabel* m_setNameCaption = nullptr;
    cIFileList* m_fileList = nullptr;
    cQNString m_chosenPath;
    sBrowserPreview m_preview;
    bool m_forwardHeld = false;
    bool m_backHeld = false;
    // A press of the scroll button was seen held and stepped; its click steps no more.
    bool m_forwardStepped = false;
    bool m_backStepped = false;
    cQNTimer m_timer;
    u32 m_delay = 500;
    u32 m_initialDelay = 500;
    u32 m_minimumDelay = 200;
    cQNString m_dataFolder;
    cScrollTarget m_scrollTarget{this};
    bool m_scrollRegistered = false;
};
