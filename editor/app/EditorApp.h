// The editor's application object: the one object through which the framework starts, runs
// and stops the editor, and through which every panel reaches the building, the view, the
// texture library and the resource manager.
#pragma once

#include "framework/core/QNApp.h"
#include "framework/core/QNTypes.h"
#include "framework/graphics/QNPixelFormat.h"

#include <functional>
#include <set>
#include <string>

class cBuilding;
class cConstructionView;
class cEditorFrame;
class cIQNDisplay;
class cIQNPersistResourceManager;
class cIQNWin;
class cQNBuffer;
class cQNToolTipManager;
class cTextureLibrary;
struct sModelInfo;

// Where the start-up stands, for an observer (tests and the start-up benchmark).
enum eEditorStartupPoint : u32 {
    kStartupInitBegins,
    kStartupResourcesRegistered,  // Init step 5 answered true
    kStartupTitleSet,             // step 6
    kStartupWaitCursorSet,        // step 8
    kStartupNoticeDrawn,          // each drawing of the notice
    kStartupNoticeClosed,         // step 9 returned
    kStartupToolTipsStarted,      // stage 2, step 1
    kStartupToolCursorsLoaded,    // stage 2, step 2
    kStartupFolderTexturesLoaded, // categories 0 to 3
    kStartupColorTexturesMade,
    kStartupTexturesLoaded, // categories 4 to 7
    kStartupColorsRead,     // stage 2, steps 4 and 5
    kStartupInputDropped,   // step 11
    kStartupMainFrameAdded, // the frame is a child of the main window
    kStartupInitDone,       // Init answers true
    kStartupShutdownDone,
};
using EditorStartupObserver = std::function<void(eEditorStartupPoint point, u32 count)>;

class cEditorApp : public cQNApp {
public:
    cEditorApp();
    ~cEditorApp() override;

    // Service part.
    bool QueryInterface(u32 iid, void** out) override;
    u32 AddRef() override;
    // Never deletes: the framework deletes the object through the destroy hook.
    u32 Release() override;
    bool Init() override;
    bool Tick(u32 count) override;
    void Install() override;
    bool Shutdown() override;
    bool IsHeadless() override;
    cQNServiceList* GetServiceList() override;

    // The building operations; until they are built they answer null or false.
    virtual cBuilding* GetCurrentBuilding();
    virtual cConstructionView* GetConstructionView();
    virtual void* GetSpare();
    virtual cIQNPersistResourceManager* GetResourceManager();
    virtual cTextureLibrary* GetTextureLibrary();
    virtual bool SetCurrentBuilding(cBuilding* building, bool forgetPath);
    virtual bool LoadBuilding(const char* path, cBuilding** building);
    virtual bool SaveBuilding(cBuilding* building, const char* path);
    virtual bool ReadBuildingInfo(const char* path, cQNBuffer** thumbnail, sModelInfo& info);
    virtual bool SaveBuildingInfo(u32, u32, const char* path);
    virtual bool FileExists(cQNString& path);
    virtual bool ExportBuildings(const cQNString& path);
    virtual bool LoadBuildingSet(const cQNString& path);
    // Asks whether to quit; quits with exit code 0 on OK. Answers false in every case.
    virtual bool ConfirmQuit(u32, u32);

    // Application hooks.
    bool OnPreInit() override;
    void OnRegisterClasses() override;

    // Pre-initialisation: language, display options, class director, resource manager.
    bool PreInit();
    void RegisterLanguageFolders();
    void ReadRegistryLanguage();
    void ReadCommandLineOptions();
    void RegisterLibraries();

    // Resources.
    bool RegisterResourceFolders();
    bool RegisterWindowResources();

    // The start-up notice, run modally.
    bool ShowSplash();

    // The second start-up stage: tooltips, tool cursors, textures, colours.
    bool InitStage2();
    void CreateColorTextures(cTextureLibrary* library);
    void ReadColorConfig();
    void MakeKeyColors();

    bool CreateMainFrame();
    bool DestroyMainFrame();
    void ReleaseStartupCursors();

    const cQNString& GetProgramFolder() const { return m_programFolder; }
    const cQNString& GetDataFolder() const { return m_dataFolder; }
    cIQNWin* GetMainWindow() const { return m_mainWindow; }
    cEditorFrame* GetMainFrame() const { return m_mainFrame; }
    cQNToolTipManager* GetToolTips() const { return m_toolTips; }
    const cQNString& GetCurrentBuildingPath() const { return m_currentBuildingPath; }

    // A line of the debug log (and standard error), for diagnosis only.
    static void Log(const std::string& line);
    // A missing resource is logged once, however often it is looked up.
    void ReportMissing(const std::string& what, const std::string& where);
    // A string of the editor's group; one the table lacks is empty and reported, unless
    // there is no table at all (reported once when it is registered).
    cQNString GetString(u32 instance);

    static void SetStartupObserver(EditorStartupObserver observer);
    static void NotifyStartup(eEditorStartupPoint point, u32 count = 0);

private:
    void LoadStartupCursor(u32 id, const char* file);
    void StartToolTips();
    void StopToolTips();
    void CreateInputMethodWindows();
    void DestroyInputMethodWindows();
    void RegisterStringTable(const cQNString& language);
    void ReportMissingString(u32 instance);
    void ReportMissingLayoutTextures();
    bool MatchNativeLanguageName(u32* language);

    cQNString m_programFolder;
    cQNString m_dataFolder;
    cIQNPersistResourceManager* m_resourceManager = nullptr; // one reference
    void* m_spare = nullptr;                                 // never set
    cIQNWin* m_mainWindow = nullptr;                         // borrowed
    cEditorFrame* m_mainFrame = nullptr;                     // one reference
    cQNToolTipManager* m_toolTips = nullptr;                 // one reference
    cTextureLibrary* m_textureLibrary = nullptr;             // owned
    cQNString m_currentBuildingPath;
    std::set<std::string> m_reported; // missing resources already in the log
    bool m_stringTableFound = false;  // the table exists and opened
};

// The colours of the generated colour textures, in their order.
struct sEditorColor {
    u16 red, green, blue;
};
extern const sEditorColor kEditorColorTextures[230];

// The cursors of the editing tools, loaded from "Res\UI\Shared\Cursors\".
struct sEditorToolCursor {
    u32 id;
    const char* file;
};
extern const sEditorToolCursor kEditorToolCursors[11];

// The display mode the editor asks for: {width, height, depth}.
struct sEditorDisplayMode {
    u32 width = 0;
    u32 height = 0;
    u32 depth = 0;
};
const sEditorDisplayMode& GetEditorDisplayMode();
void SetEditorDisplayMode(const sEditorDisplayMode& mode);

// The display kept from the pre-initialisation on, and its pixel format from Init on.
cIQNDisplay* GetEditorDisplay();
void SetEditorDisplay(cIQNDisplay* display);
const sQNPixelFormat& GetEditorPixelFormat();

// 0 at load, 0x63CC678E just before the main frame is made; the browser and the
// new-building prompt change it later.
enum : u32 {
    kEditorStateMainFrame = 0x63CC678E,
    kEditorStateBrowserBuilt = 0x63CC6790,
};
u32 GetEditorStartupState();
void SetEditorStartupState(u32 state);

// The application object, found once and kept for the whole run; null while the framework
// has no editor application.
cEditorApp* GetEditorApp();
cIQNPersistResourceManager* GetEditorResourceManager();
// A resource key as the missing-resource reports name it: "{type, group, instance}".
std::string KeyText(u32 type, u32 group, u32 instance);

// A size that is not one of the editor's six modes becomes the smallest mode of a larger
// area; the depth then becomes 16 or 32.
void SnapDisplayMode(u32& width, u32& height, u32& depth);

// A resource folder or indexed file as a segment of the resource manager.
bool AddDirectorySegment(u32 group, u32 type, const cQNString& folder, const char* extension);
bool AddIndexedFileSegment(u32 group, u32 segmentClass, const cQNString& path);

// Copies one building's model, information and thumbnail records into a set file under
// the id, and the textures it is painted with that the set does not hold yet by name.
// False, with none of the id's records left behind, when the set already holds the id or
// any record or texture fails.
class cBuildingFile;
bool CopyBuildingRecords(cBuildingFile& source, u32 buildingId, cBuildingFile& set,
                         bool fromBuildingFile);

cQNApp* CreateEditorApp();
void DestroyEditorApp(cQNApp* app);

// Ids the editor uses.
enum : u32 {
    kEditorStringGroup = 0x63DE4715,
    kEditorStringType = 0x2026960B,
    kEditorImageType = 0x62B9DA24,
    kEditorHotkeyType = 0xA2E3D533,
    kEditorSysGroup = 0x82B9B75B,
    kEditorMainGroup = 0x6410B233,
    kEditorHotkeyGroup = 0xA2E3D56D,
    kEditorCmdShowMenu = 0x63CC6991,
    kCLSID_VeldGameCommandProvider = 0x000005A6,
    kCLSID_QNHotkeyFactory = 0x42E411C2,
};
