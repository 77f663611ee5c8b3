/*
 * Starts, runs and ends the editor application, and keeps the display, pixel format, display mode
 * and start-up state that free functions hand out. Init works through numbered steps in which
 * folders, pixel format and resources come before the cursor, splash and main frame that follow
 * them. Shutdown begins with the windows and gives up the resource manager near the end. Progress
 * is told to one optional observer through NotifyStartup. Framework services are fetched anew at
 * each use and tested for null, so a missing one skips its step.
 */
#include "EditorApp.h"

#include "ConstructionView.h"
#include "EditorFrame.h"

#include "editor/model/BlendTables.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNDebugStreamW95.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/resources/QNPersistResourceManager.h"
#include "framework/windows/QNCursor.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <cstdio>
#include <new>

namespace {

sEditorDisplayMode g_displayMode;
cIQNDisplay* g_display = nullptr;
sQNPixelFormat g_pixelFormat;
u32 g_startupState = 0;
cEditorApp* g_app = nullptr; // found once, never cleared
EditorStartupObserver g_observer;

// The ids of the message-box answers the quit box gives.
constexpr u32 kAnswerOK = 0x5301814A;

cQNWinManager* WinManager() {
    cIQNFramework* framework = QNFramework();
    return framework ? framework->GetWinManager() : nullptr;
}

cQNCursorManager* CursorManager() {
    cQNWinManager* manager = WinManager();
    return manager ? manager->GetCursorManager() : nullptr;
}

} // namespace

const sEditorDisplayMode& GetEditorDisplayMode() {
    return g_displayMode;
}

void SetEditorDisplayMode(const sEditorDisplayMode& mode) {
    g_displayMode = mode;
}

cIQNDisplay* GetEditorDisplay() {
    return g_display;
}

void SetEditorDisplay(cIQNDisplay* display) {
    // Takes no reference, so the pointer is good only while its owner keeps the display alive.
    g_display = display;
}

const sQNPixelFormat& GetEditorPixelFormat() {
    return g_pixelFormat;
}

u32 GetEditorStartupState() {
    return g_startupState;
}

void SetEditorStartupState(u32 state) {
    g_startupState = state;
}

cEditorApp* GetEditorApp() {
    // A failed search is not remembered: a call made before the framework has its application
    // answers null, and the next call looks again. The cast also gives null for an application of
    // another class.
    if (!g_app) {
        cIQNFramework* framework = QNFramework();
        cIQNApp* app = framework ? framework->GetApp() : nullptr;
        g_app = app ? dynamic_cast<cEditorApp*>(app) : nullptr;
    }
    return g_app;
}

// The pointer is lent without a new reference, and becomes null once Shutdown has released the
// manager.
cIQNPersistResourceManager* GetEditorResourceManager() {
    cEditorApp* app = GetEditorApp();
    return app ? app->GetResourceManager() : nullptr;
}

cEditorApp::cEditorApp() : cQNApp("Voxwright.exe") {}

cEditorApp::~cEditorApp() {
    // Shutdown has normally deleted the library and nulled the pointer, which makes this a no-op;
    // it matters when the object is destroyed without a Shutdown.
    delete m_textureLibrary;
}

bool cEditorApp::QueryInterface(u32 iid, void** out) {
    return cQNApp::QueryInterface(iid, out);
}

u32 cEditorApp::AddRef() {
    return cQNApp::AddRef();
}

u32 cEditorApp::Release() {
    return cQNApp::Release();
}

bool cEditorApp::Tick(u32) {
    return true;
}

void cEditorApp::Install() {}

bool cEditorApp::IsHeadless() {
    return false;
}

cQNServiceList* cEditorApp::GetServiceList() {
    return cQNApp::GetServiceList();
}

void cEditorApp::Log(const std::string& line) {
    if (cIQNFramework* framework = QNFramework()) {
        if (cIQNDebugStream* stream = framework->GetDebugStream()) {
            stream->Write((line + "\n").c_str());
        }
    }
    // Standard error gets the line even when there is no framework or debug stream. The text is
    // passed as an argument, not as the format, so a percent sign in a path prints as it is.
    std::fprintf(stderr, "Voxwright: %s\n", line.c_str());
}

void cEditorApp::ReportMissing(const std::string& what, const std::string& where) {
    // Only the place is remembered: a second report for the same path stays silent even if it
    // names another kind of resource.
    if (m_reported.insert(where).second) {
        Log("missing " + what + ": " + where);
    }
}

void cEditorApp::SetStartupObserver(EditorStartupObserver observer) {
    g_observer = std::move(observer);
}

void cEditorApp::NotifyStartup(eEditorStartupPoint point, u32 count) {
    if (g_observer) {
        g_observer(point, count);
    }
}

// Only a failure to register the resource folders makes this answer false. A missing display or
// main window just skips the steps that need it, and the result of CreateMainFrame is not looked
// at.
bool cEditorApp::Init() {
    NotifyStartup(kStartupInitBegins);
    cIQNFramework* framework = QNFramework();
    cIQNDisplay* display = framework ? framework->GetDisplay() : nullptr;
    // 1. The folders.
    if (cIQNDirectories* directories = framework ? framework->GetDirectories() : nullptr) {
        m_programFolder = cQNString(directories->GetProgramDirectory());
        m_dataFolder = cQNString(directories->GetDataDirectory());
    }
    // 2 and 3. The main window, the pixel format and the mode.
    m_mainWindow = display ? display->GetMainWindow() : nullptr;
    if (display) {
        // Has to be filled before BuildBlendTables reads it below. Without a display the tables
        // are built from the format as it stands.
        display->GetPixelFormat(&g_pixelFormat);
        sQNDisplayMode mode{};
        display->GetRequestedMode(&mode);
        // Replaces whatever SetEditorDisplayMode stored earlier with the mode the display reports
        // as requested.
        g_displayMode = {mode.width, mode.height, mode.bits};
    }
    // 4. The span images' translucent draws mix through the tables of the display's format.
    BuildBlendTables(g_pixelFormat);
    // 5. Without the hot-key segment the editor starts no windows.
    if (!RegisterResourceFolders()) {
        Log("the start-up stopped: the hot-key folder could not be opened as a resource "
            "segment");
        return false;
    }
    NotifyStartup(kStartupResourcesRegistered);
    // 6. The title.
    if (m_mainWindow) {
        cQNString title = GetString(0x33B);
        m_mainWindow->SetCaption(&title);
    }
    NotifyStartup(kStartupTitleSet);
    // 7.
    if (display) {
        display->PresentFrame();
        display->PresentFrame();
    }
    // 8. The wait cursor, replaced only by one that loaded.
    LoadStartupCursor(14, "wait cursor.cur");
    if (cQNCursorManager* cursors = CursorManager()) {
        if (m_mainWindow) {
            m_mainWindow->SetCursor(cursors->GetCursor(14), true);
        }
    }
    NotifyStartup(kStartupWaitCursorSet);
    if (display) {
        display->PresentFrame();
        display->PresentFrame();
    }
    // 9 and 10.
    ShowSplash();
    NotifyStartup(kStartupNoticeClosed);
    InitStage2();
    // 11. Clicks and keys of the start-up wait reach no window.
    if (cQNWinManager* manager = WinManager()) {
        manager->DropQueuedInput();
    }
    NotifyStartup(kStartupInputDropped);
    // 12 and 13.
    g_startupState = kEditorStateMainFrame;
    CreateMainFrame();
    NotifyStartup(kStartupInitDone);
    return true;
}

// The cursor is loaded first and registered only when its file gave it a picture, so a
// damaged file leaves the cursor that was there.
void cEditorApp::LoadStartupCursor(u32 id, const char* file) {
    cQNCursorManager* cursors = CursorManager();
    if (!cursors) {
        return;
    }
    const std::string path = m_dataFolder.Text() + "res\\ui\\shared\\cursors\\" + file;
    auto* cursor = new (std::nothrow) cQNCursor();
    if (!cursor) {
        return;
    }
    // This function's own reference, held through loading and registering and given back at the
    // end on both paths.
    cursor->AddRef();
    cQNString name(path);
    if (cursor->Load(&name) && cursor->IsLoadedFromFile()) {
        cursors->RemoveCursor(id);
        cursors->RegisterCursor(cursor, id);
    } else {
        ReportMissing("cursor", path);
    }
    cursor->Release();
}

// Answers true in every case. A second call makes no second frame, but still goes on to the
// input-method windows.
bool cEditorApp::CreateMainFrame() {
    if (!m_mainFrame && m_mainWindow) {
        auto* frame = new (std::nothrow) cEditorFrame();
        if (frame) {
            frame->AddRef();
            // Stored before AddChild, so code that runs while the frame is being added can already
            // reach it through the application. If AddChild fails the frame is kept, and
            // DestroyMainFrame takes it down as usual.
            m_mainFrame = frame;
            if (m_mainWindow->AddChild(frame)) {
                NotifyStartup(kStartupMainFrameAdded);
            } else {
                Log("the main frame could not be initialised");
            }
            m_mainWindow->Show();
            if (cIQNFramework* framework = QNFramework()) {
                const sQNMessage show{kEditorCmdShowMenu, 0, 0, 0};
                framework->GetMessageServer()->Post(&show, false);
            }
        }
    }
    CreateInputMethodWindows();
    return true;
}

bool cEditorApp::DestroyMainFrame() {
    if (m_mainFrame) {
        if (m_mainWindow) {
            m_mainWindow->RemoveChild(m_mainFrame);
        }
        // The frame is shut down while our reference still keeps it alive. Once the pointer is
        // null, GetConstructionView and GetCurrentBuilding answer null too.
        m_mainFrame->Shutdown();
        m_mainFrame->Release();
        m_mainFrame = nullptr;
    }
    if (m_mainWindow) {
        m_mainWindow->Hide();
        // The main window outlives the display; the cursors it could hold must not.
        m_mainWindow->SetCursor(nullptr, false);
    }
    DestroyInputMethodWindows();
    // Borrowed, so it is cleared and not released. This comes last because the steps above still
    // use the window.
    m_mainWindow = nullptr;
    return true;
}

void cEditorApp::ReleaseStartupCursors() {
    if (cQNCursorManager* cursors = CursorManager()) {
        for (u32 id : {0u, 14u, 2u, 15u, 16u, 17u}) {
            cursors->RemoveCursor(id);
        }
    }
    if (cIQNFramework* framework = QNFramework()) {
        if (cQNWinResourceManager* resources = framework->GetWinResourceManager()) {
            resources->Shutdown();
        }
    }
}

// The frame goes first, while the textures, cursors and resources its windows may use still exist.
// Pointers are nulled as their objects go, so a repeated call skips those parts.
bool cEditorApp::Shutdown() {
    // 1.
    DestroyMainFrame();
    // 2.
    StopToolTips();
    // 3.
    if (m_textureLibrary) {
        m_textureLibrary->DeleteAllEntries();
        delete m_textureLibrary;
        m_textureLibrary = nullptr;
    }
    // 4 and 5.
    ReleaseStartupCursors();
    if (cQNCursorManager* cursors = CursorManager()) {
        for (const sEditorToolCursor& tool : kEditorToolCursors) {
            cursors->RemoveCursor(tool.id);
        }
    }
    // 6. The hot-key factory stays registered.
    if (m_resourceManager) {
        // Unregistered before our reference is given up, since the manager may live on through
        // other references and would keep the factories.
        m_resourceManager->UnregisterFactory(0x22B9DA43);
        m_resourceManager->UnregisterFactory(0x00436EB4);
        m_resourceManager->Release();
        m_resourceManager = nullptr;
    }
    // The result is kept so that the observer hears of the end after the base class has finished,
    // whatever it answered.
    const bool done = cQNApp::Shutdown();
    NotifyStartup(kStartupShutdownDone);
    return done;
}

bool cEditorApp::ConfirmQuit(u32, u32) {
    cQNWinManager* manager = WinManager();
    // Without a window manager the question cannot be asked, and the editor keeps running.
    if (!manager) {
        return false;
    }
    cQNString caption = GetString(0x25C);
    cQNString text = GetString(0x25D);
    if (manager->MessageBox(&text, &caption, 1, true, 0) == kAnswerOK) {
        if (cIQNFramework* framework = QNFramework()) {
            framework->Quit(0);
        }
    }
    return false;
}

cBuilding* cEditorApp::GetCurrentBuilding() {
    cConstructionView* view = GetConstructionView();
    return view ? view->GetBuilding() : nullptr;
}

// Null before CreateMainFrame and after DestroyMainFrame, so callers must test it.
cConstructionView* cEditorApp::GetConstructionView() {
    return m_mainFrame ? m_mainFrame->GetView() : nullptr;
}

void* cEditorApp::GetSpare() {
    return nullptr;
}

cIQNPersistResourceManager* cEditorApp::GetResourceManager() {
    return m_resourceManager;
}

cTextureLibrary* cEditorApp::GetTextureLibrary() {
    return m_textureLibrary;
}

// Never sets a path, only clears it: LoadBuilding and SaveBuilding set it. To keep the path of a
// building just loaded, pass false for forgetPath; a null building clears it regardless. The
// answer says only whether a building was given, not whether a view took it.
bool cEditorApp::SetCurrentBuilding(cBuilding* building, bool forgetPath) {
    if (forgetPath || !building) {
        m_currentBuildingPath = cQNString();
    }
    if (cConstructionView* view = GetConstructionView()) {
        view->SetBuilding(building);
    }
    // Posted after the view has changed, so a receiver that asks for the current building gets the
    // new one. It goes out even when there is no view.
    if (cIQNFramework* framework = QNFramework()) {
        const sQNMessage replaced{0x63CC69A6, 0, 0, 0};
        framework->GetMessageServer()->Post(&replaced, false);
    }
    return building != nullptr;
}

bool cEditorApp::OnPreInit() {
    return PreInit();
}

void cEditorApp::OnRegisterClasses() {
    RegisterLibraries();
}

cQNApp* CreateEditorApp() {
    // Null when memory runs out.
    return new (std::nothrow) cEditorApp();
}

void DestroyEditorApp(cQNApp* app) {
    // The destructor is virtual, so deleting through the base pointer also runs the editor's own.
    // Release never deletes, which leaves the object's end to this call.
    delete app;
}
