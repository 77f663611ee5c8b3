/*
 * Runs the editor's top window: it builds the menu, browser, construction view and tool windows,
 * switches between the screens and carries out commands that arrive as messages. Init makes what
 * is missing and registers for the command range, DoMessage acts on each command, and Shutdown
 * takes down most of what Init built. Several commands first go through PromptSaveBuilding or
 * PromptSaveBuildingSet, where false means that the command is abandoned. m_screen (0 menu, 1
 * editor, 2 browser) decides which of the two questions a quit asks.
 */
#include "EditorFrame.h"

#include "ArtScreen.h"
#include "BuildingBrowser.h"
#include "ConstructionView.h"
#include "EditorApp.h"
#include "FileDialog.h"
#include "MenuScreen.h"
#include "ModeBar.h"
#include "PromptDialog.h"
#include "ToolBar.h"

#include "editor/model/Building.h"
#include "editor/model/FrameClock.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/QNCursorManager.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "platform/PlatFiles.h"

#include <new>

namespace {

// Whether two names of existing files name the same file.
bool SameFile(const cQNString& a, const cQNString& b) {
    // Compares the files' identities and not the names, so two spellings of one path match. When
    // either identity cannot be had, the files count as different.
    plat::FileIdentity first;
    plat::FileIdentity second;
    return plat::GetFileIdentity(a.Text(), &first) && plat::GetFileIdentity(b.Text(), &second) &&
           first == second;
}

constexpr u32 kFileOpenBuilding = 0x83172AD7;
constexpr u32 kFileSaveBuilding = 0xC3172AEA;
constexpr u32 kFileOpenSet = 0x83172AD8;
constexpr u32 kFileSaveSet = 0xC3172AEB;
constexpr u32 kFileExportSet = 0xC414CC57;
constexpr u32 kFileExportSprites = 0xC414CC58;
constexpr u32 kMsgBoxYesNo = 4;
constexpr const char* kVersion = "1.0.109";

cQNString Text(u32 id) {
    return cQNLocalizedString(id, kEditorStringGroup).GetText();
}

// Empties the caller's pointer too, so a second Shutdown, such as the one from the destructor,
// deletes nothing twice.
template <class T> void Delete(T*& p) {
    delete p;
    p = nullptr;
}

void ReleaseWindow(cQNWin*& window) {
    if (window) {
        window->Release();
        window = nullptr;
    }
}

} // namespace

cEditorFrame::cEditorFrame() = default;

cEditorFrame::~cEditorFrame() {
    // Shutdown leaves the browser and the menu handlers alone, so their references are dropped
    // here. The frame has let go of the mode bar, which was given the browser, by then.
    cEditorFrame::Shutdown();
    if (m_browser) {
        m_browser->Release();
        m_browser = nullptr;
    }
    if (m_menu) {
        m_menu->Release();
        m_menu = nullptr;
    }
}

// Meant to run before Init, which makes only the handlers that are still null. The frame takes
// over the caller's reference to the menu, prompt, browser and mode bar, and later deletes the
// file dialog. The tool bar alone gets a reference of its own here, so the caller keeps and must
// release the one it has.
void cEditorFrame::SetHandlers(cMenuScreen* menu, cPromptDialog* prompt, cBuildingBrowser* browser,
                               cFileDialog* files, cToolBar* toolBar, cModeBar* modeBar) {
    m_menu = menu;
    m_prompt = prompt;
    m_browser = browser;
    m_files = files;
    m_toolBar = toolBar;
    if (m_toolBar) {
        m_toolBar->AddRef();
    }
    m_modeBar = modeBar;
}

void cEditorFrame::ShowWindow(cQNWin* window, bool show) {
    // Windows may be null, because Init carries on when a handler fails to make one.
    if (window) {
        if (show) {
            window->Show();
        } else {
            window->Hide();
        }
    }
}

// The order of the steps matters. The mode bar's constructor takes the tool bar and the browser,
// its window must exist before the others can be put into it, and the view has to be there before
// the tool bar's window is tied to it.
bool cEditorFrame::Init() {
    if (IsInitialized()) {
        return true;
    }
    // The running framework's server (the cached accessor would keep the first one).
    m_server = QNWinMessageServer();
    const sEditorDisplayMode& mode = GetEditorDisplayMode();
    const i32 W = static_cast<i32>(mode.width), H = static_cast<i32>(mode.height);
    SetFlags(QNWIN_REORDERABLE, false);
    SetRect(0, 0, W, H);
    if (cQNCursorManager* cursors = GetCursorManager()) {
        if (cQNCursor* wait = cursors->GetCursor(14)) {
            SetCursor(wait, true);
        }
    }
    if (!m_menu) {
        m_menu = new (std::nothrow) cMenuScreen();
        if (m_menu) {
            m_menu->AddRef();
        }
    }
    if (!m_browser) {
        m_browser = new (std::nothrow) cBuildingBrowser();
        if (m_browser) {
            m_browser->AddRef();
        }
    }
    if (!m_toolBar) {
        // The handler counts its references: the frame keeps one, its window another.
        m_toolBar = new (std::nothrow) cToolBar();
        if (m_toolBar) {
            m_toolBar->AddRef();
        }
    }
    if (!m_prompt) {
        m_prompt = new (std::nothrow) cPromptDialog();
        if (m_prompt) {
            m_prompt->AddRef();
        }
    }
    if (!m_files) {
        // The file dialog is not counted like the other handlers: no reference is added, and
        // Shutdown deletes it.
        m_files = new (std::nothrow) cFileDialog();
    }
    if (!m_modeBar) {
        m_modeBar = new (std::nothrow) cModeBar(m_toolBar, m_browser);
        if (m_modeBar) {
            m_modeBar->AddRef();
        }
    }
    const i32 left = GetLeft(), top = GetTop();
    // A handler without a window is skipped; the rest is built.
    if (m_menu && m_menu->GetWindow(&m_menuWindow) && m_menuWindow) {
        AddChild(m_menuWindow);
        m_menuWindow->Show();
    }
    if (m_modeBar && m_modeBar->CreateWindow(&m_modeBarWindow) && m_modeBarWindow) {
        m_modeBarWindow->SetRect(0, 0, W, H);
        m_modeBarWindow->Hide();
        AddChild(m_modeBarWindow);
        m_modeBar->SetMode(m_modeBarWindow, 0);
        m_modeBarWindow->MoveTo(left, top);
    }
    // The browser, view and tool windows become children of the mode bar's window when there is
    // one. This is why a screen switch has to show m_modeBarWindow along with the screen's own
    // window.
    cQNWin* container = m_modeBarWindow ? m_modeBarWindow : this;
    if (m_browser && m_browser->CreateWindow(&m_browserWindow) && m_browserWindow) {
        // The browser leaves a strip of 34 pixels at the top: on a display 600 high it is 566 high
        // and starts at 34.
        m_browserWindow->SetRect(0, 0, W, H - 34);
        m_browserWindow->Hide();
        container->AddChild(m_browserWindow);
        m_browserWindow->MoveTo(left, 34);
    }
    if (!m_view) {
        m_view = new (std::nothrow) cConstructionView(App());
        if (m_view) {
            m_view->AddRef();
        }
    }
    // At the frame's top-left corner the view's work buffer and the screen share their
    // coordinates.
    if (m_view) {
        m_view->SetRect(0, 0, W - 187, H);
        m_view->Hide();
        container->AddChild(m_view);
        m_view->MoveTo(left, top);
    }
    if (m_toolBar && m_toolBar->CreateWindow(&m_toolBarWindow) && m_toolBarWindow) {
        // On a display 800 wide the view covers 0 to 613 and this window starts at 576, so the two
        // overlap by 37 pixels. The view is told of the tool window just below and is made the
        // target of its notifications.
        m_toolBarWindow->SetRect(0, 0, 224, H - 34);
        m_toolBarWindow->Show();
        if (m_view) {
            m_view->SetToolPanel(m_toolBarWindow);
        }
        container->AddChild(m_toolBarWindow);
        m_toolBarWindow->SetNotifyTarget(m_view);
        m_toolBarWindow->MoveTo(W - 224, top + 34);
    }
    if (m_view) {
        FocusWindow(m_view);
    }
    if (m_server) {
        // Relies on the command ids being consecutive. Shutdown walks the same range and DoMessage
        // tests the same two ends, so a command added outside them would be neither registered nor
        // handled.
        for (u32 id = kFrameCmdQuit; id <= kFrameCmdShowEditor; ++id) {
            m_server->AddNotification(this, id);
        }
    }
    return cQNWin::Init();
}

bool cEditorFrame::Shutdown() {
    // Commands are cut off first, before the objects they work on go away. The server remembered
    // by Init is used, so the removal reaches the one that was registered with.
    if (m_server) {
        for (u32 id = kFrameCmdQuit; id <= kFrameCmdShowEditor; ++id) {
            m_server->RemoveNotification(this, id);
        }
        m_server = nullptr;
    }
    if (m_view) {
        // Release only gives up the frame's own reference, and the view may be held elsewhere, so
        // it is shut down explicitly first.
        m_view->Shutdown();
        m_view->Release();
        m_view = nullptr;
    }
    if (m_prompt) {
        m_prompt->Release();
        m_prompt = nullptr;
    }
    Delete(m_files);
    // Here and for the mode bar, the window is released before the handler that made it.
    ReleaseWindow(m_toolBarWindow);
    if (m_toolBar) {
        m_toolBar->Release();
        m_toolBar = nullptr;
    }
    ReleaseWindow(m_modeBarWindow);
    if (m_modeBar) {
        m_modeBar->Release();
        m_modeBar = nullptr;
    }
    return cQNWin::Shutdown();
}

bool cEditorFrame::Draw() {
    // The frame paints nothing itself; each call advances the shared frame clock by one tick.
    GetFrameClock().Tick();
    return true;
}

bool cEditorFrame::OnLButtonDown(i32 x, i32 y, u32 buttons) {
    return cQNWin::OnLButtonDown(x, y, buttons);
}

bool cEditorFrame::OnKeyUp(u32 key, u32 modifiers) {
    if (key == 0x1B) {
        if (m_server) {
            // The quit is posted and not run here, so the key handler returns before any save
            // question opens.
            const sQNMessage quit{kFrameCmdQuit, 0, 0, 0};
            m_server->Post(&quit);
        }
        return true;
    }
    if (key == 0x56) {
        if (modifiers & kQNModControl) {
            // Text id 0 makes ShowBox show the version string. The key is answered with true even
            // when control is not held.
            ShowBox(0, 0x15, 0);
        }
        return true;
    }
    // Key 0x78 is answered with true although nothing is done for it; the keys not named here give
    // false.
    return key == 0x78;
}

u32 cEditorFrame::RunFileDialog(u32 mode, const cQNString* proposedName, bool* noWindow) {
    cQNWin* dialog = nullptr;
    if (noWindow) {
        *noWindow = false;
    }
    if (!m_files || !m_files->CreateWindow(&dialog) || !dialog) {
        // The answer 1 without a window looks the same as a dialog that was accepted. A caller
        // that must know whether the dialog really ran has to pass noWindow and test it.
        if (noWindow) {
            *noWindow = true;
        }
        return 1;
    }
    if (proposedName) {
        m_files->SetFileName(*proposedName);
    }
    // The dialog gives its list the focus while it is built, before the modal run
    // remembers the focus: the window that had it (the view, for the hot keys) gets it
    // back here.
    cQNWinManager* manager = GetWinManager();
    cQNWin* focus = manager ? manager->GetFocus() : nullptr;
    // The serial tells the remembered window from a later one that happens to get the same
    // address. IsValidWindow alone would accept the newcomer.
    const u64 serial = focus ? focus->GetSerial() : 0;
    // The create event is sent by hand before the modal run and carries the mode, which tells the
    // dialog what it is opened for.
    const sQNMessage create{kFrameCreateEvent, static_cast<QNWord>(mode), 0, 0};
    dialog->DoMessage(&create);
    const u32 result = RunModal(dialog);
    // RunModal has already destroyed the window; this gives back the reference that was held
    // across it.
    dialog->Release();
    if (manager && focus && manager->GetFocus() != focus && manager->IsValidWindow(focus) &&
        focus->GetSerial() == serial) {
        manager->SetFocus(focus);
    }
    return result;
}

bool cEditorFrame::PromptSaveBuilding() {
    cEditorApp* app = App();
    cBuilding* building = app ? app->GetCurrentBuilding() : nullptr;
    // True means that the caller may go on, so having no building or an unchanged one passes
    // without a question.
    if (!building || !building->IsModified()) {
        return true;
    }
    const u32 answer = ShowBox(0x25B, 0x25A, kMsgBoxYesNo);
    if (answer == kQNResultNo) {
        return true;
    }
    // After No the caller goes on and the building stays marked as modified. An answer other than
    // Yes or No abandons the command, so nothing is dropped without a clear No.
    if (answer != kQNResultYes) {
        return false;
    }
    cQNString path = app->GetCurrentBuildingPath();
    // A save that fails falls through to the file dialog, which gives the user the chance to pick
    // another place.
    if (app->FileExists(path) && app->SaveBuilding(building, path.c_str())) {
        return true;
    }
    // Without a dialog the work is not saved: the command is abandoned.
    bool noWindow = false;
    const u32 result = RunFileDialog(kFileSaveBuilding, nullptr, &noWindow);
    return !noWindow && result != 0;
}

bool cEditorFrame::PromptSaveBuildingSet(bool forExport) {
    if (!m_browser || !m_browser->IsSetModified()) {
        return true;
    }
    // The flag changes only the wording of the question; what is saved and what is answered stay
    // the same.
    const u32 answer = ShowBox(forExport ? 0x25F : 0x259, 0x258, kMsgBoxYesNo);
    if (answer == kQNResultNo) {
        return true;
    }
    if (answer != kQNResultYes) {
        return false;
    }
    cQNString path;
    // A set without an existing file gives no path, so it goes on to the dialog, as does a save
    // that fails.
    if (m_browser->GetSetPath(path) && m_browser->SaveSelection(path)) {
        return true;
    }
    bool noWindow = false;
    const u32 result = RunFileDialog(kFileSaveSet, nullptr, &noWindow);
    return !noWindow && result != 0;
}

cEditorApp* cEditorFrame::App() {
    return GetEditorApp();
}

u32 cEditorFrame::ShowBox(u32 textId, u32 captionId, u32 style) {
    cQNWinManager* manager = GetWinManager();
    // The separate code lets a caller see that no question was put to the user.
    if (!manager) {
        return kQNResultNoBox;
    }
    cQNString text;
    if (textId) {
        text = Text(textId);
    } else {
        cQNString::Format(&text, "%s", kVersion);
    }
    cQNString caption = Text(captionId);
    return manager->MessageBox(&text, &caption, style, true, 0);
}

u32 cEditorFrame::RunModal(cQNWin* window) {
    cQNWinManager* manager = GetWinManager();
    if (!manager) {
        return 0;
    }
    const u32 result = manager->DoModal(window);
    // The window is destroyed as soon as the modal run ends, so the caller must hold a reference
    // of its own if it touches the window afterwards. Without a manager the answer is 0 and the
    // window is left as it was.
    manager->DestroyWindow(window);
    return result;
}

cArtScreen* cEditorFrame::MakeArtScreen() {
    return new (std::nothrow) cArtScreen();
}

// Leaves m_screen to the caller, whereas ShowEditorScreen sets it itself.
void cEditorFrame::ShowBrowserScreen() {
    ShowWindow(m_menuWindow, false);
    ShowWindow(m_browserWindow, true);
    ShowWindow(m_modeBarWindow, true);
    if (m_modeBar) {
        m_modeBar->SetMode(m_modeBarWindow, 1);
    }
    ShowWindow(m_view, false);
}

void cEditorFrame::ShowEditorScreen(bool showToolBar) {
    ShowWindow(m_menuWindow, false);
    ShowWindow(m_browserWindow, false);
    ShowWindow(m_modeBarWindow, true);
    if (m_modeBar) {
        m_modeBar->SetMode(m_modeBarWindow, 0);
    }
    ShowWindow(m_view, true);
    // False does not hide the tool bar; it leaves the window as it is.
    if (showToolBar) {
        ShowWindow(m_toolBarWindow, true);
    }
    m_screen = 1;
}

bool cEditorFrame::DoMessage(const sQNMessage* message) {
    // A null message and ids outside the command range go to the base window, which handles the
    // ordinary window events.
    if (!message || message->id < kFrameCmdQuit || message->id > kFrameCmdShowEditor) {
        return cQNWin::DoMessage(message);
    }
    cEditorApp* app = App();
    switch (message->id) {
    case kFrameCmdQuit: {
        bool go = true;
        // On the menu screen neither question is asked here and the quit goes straight to the
        // application.
        if (m_screen == 2) {
            go = PromptSaveBuildingSet(false);
        } else if (m_screen == 1) {
            go = PromptSaveBuilding();
        }
        if (go && app) {
            app->ConfirmQuit(0, 0);
        }
        return true;
    }
    case kFrameCmdEditorScreen: {
        // The set is settled first, because this command leads away from the browser.
        if (!PromptSaveBuildingSet(false)) {
            return true;
        }
        cQNString path;
        cQNString current;
        cBuilding* model = nullptr;
        const bool selected = m_browser && m_browser->GetSelectedBuildingPath(path) && app;
        // The browser shows the current building's own file selected: loading it again
        // would drop what was not saved (the user may have answered No on the way here).
        const bool shown = selected && app->GetCurrentBuilding() && app->FileExists(current) &&
                           SameFile(current, path);
        if (selected && !shown && app->LoadBuilding(path.c_str(), &model) && model) {
            app->SetCurrentBuilding(model, false);
            // Gives up the reference that came with the loaded model, once the application has
            // been handed the building.
            model->Release();
            ShowEditorScreen(true);
        } else if (!app || !app->GetCurrentBuilding()) {
            // Taken when nothing was loaded and there is no current building. If the load fails
            // while another building is current, the last branch shows that one instead. The
            // command is posted, so it runs on its own after this one has returned.
            const sQNMessage create{kFrameCmdNewBuilding, 0, 0, 0};
            if (m_server) {
                m_server->Post(&create);
            }
        } else {
            ShowEditorScreen(true);
        }
        return true;
    }
    case kFrameCmdBrowserScreen: {
        if (!PromptSaveBuilding()) {
            return true;
        }
        ShowWindow(m_menuWindow, false);
        ShowWindow(m_view, false);
        ShowWindow(m_toolBarWindow, false);
        ShowWindow(m_modeBarWindow, true);
        if (m_modeBar) {
            m_modeBar->SetMode(m_modeBarWindow, 1);
        }
        if (app && m_browser) {
            cQNString path = app->GetCurrentBuildingPath();
            // The browser is led to the building's folder only if its file exists; a building that
            // was never saved leaves the browser where it was.
            if (app->FileExists(path)) {
                m_browser->BrowseToFileFolder(path);
            }
        }
        ShowWindow(m_browserWindow, true);
        m_screen = 2;
        return true;
    }
    case kFrameCmdMenuScreen:
        m_screen = 0;
        if (m_menuWindow) {
            // The other windows are not hidden here, so the menu is raised in front of them.
            MoveChildToFront(m_menuWindow);
            m_menuWindow->Show();
        }
        return true;
    case kFrameCmdNewBuilding: {
        if (!PromptSaveBuilding()) {
            return true;
        }
        cQNWin* prompt = nullptr;
        // Starts at 1 so that the editor screen still appears when no prompt can be made. Only a
        // prompt that ran and ended with 0 keeps the present screen.
        u32 result = 1;
        if (m_prompt && m_prompt->CreateWindow(&prompt) && prompt) {
            const sQNMessage create{kFrameCreateEvent, 0, 0, 0};
            prompt->DoMessage(&create);
            result = RunModal(prompt);
            prompt->Release();
        }
        if (result != 0) {
            ShowEditorScreen(false);
        }
        return true;
    }
    case kFrameCmdOpenBuilding:
        // The question comes first, so cancelling it opens no file dialog. A dialog that ends with
        // 0 leaves the screen unchanged.
        if (PromptSaveBuilding() && RunFileDialog(kFileOpenBuilding, nullptr) != 0) {
            ShowEditorScreen(false);
        }
        return true;
    case kFrameCmdSaveBuildingAs:
        RunFileDialog(kFileSaveBuilding, nullptr);
        return true;
    case kFrameCmdNewSet:
        if (PromptSaveBuildingSet(false) && m_browser) {
            m_browser->NewSet();
        }
        return true;
    case kFrameCmdOpenSet:
        // Only the browser screen asks about the set; from the other screens the dialog opens at
        // once.
        if (m_screen == 2 && !PromptSaveBuildingSet(false)) {
            return true;
        }
        if (RunFileDialog(kFileOpenSet, nullptr) != 0) {
            ShowBrowserScreen();
            m_screen = 2;
        }
        return true;
    case kFrameCmdSaveSetAs: {
        cQNString setPath;
        cQNString name;
        // Proposes the set's present file name, or a localised default when it has no file yet.
        if (m_browser && m_browser->GetSetPath(setPath) && !setPath.IsEmpty()) {
            name = cQNPathParts(setPath).GetName();
        } else {
            name = Text(0x1D5);
        }
        if (RunFileDialog(kFileSaveSet, &name) != 0) {
            ShowBrowserScreen();
        }
        return true;
    }
    case kFrameCmdArtScreen: {
        cArtScreen* art = MakeArtScreen();
        if (!art) {
            return true;
        }
        art->AddRef();
        cQNWin* window = nullptr;
        if (art->CreateWindow(&window) && window) {
            // The window gets a reference that outlasts its destruction in RunModal. The screen
            // object keeps its own until the window has been let go.
            window->AddRef();
            RunModal(window);
            window->Release();
        }
        art->Release();
        return true;
    }
    case kFrameCmdExportSprites: {
        // The export works from the set's file, so changes should be saved first. After a No the
        // file is exported as it stands on disk.
        if (!PromptSaveBuildingSet(true)) {
            return true;
        }
        // The browser answers its set path only while that file exists. (The application's
        // FileExists is about the current building and would put its path here.)
        cQNString setPath;
        bool haveSet = m_browser && m_browser->GetSetPath(setPath) && !setPath.IsEmpty();
        bool noWindow = false;
        if (!haveSet) {
            // Testing noWindow matters here, as a dialog that could not be made also answers 1.
            // Past this test m_files is known to exist, which the GetPath calls rely on.
            if (RunFileDialog(kFileExportSet, nullptr, &noWindow) == 0 || noWindow) {
                return true;
            }
            setPath = m_files->GetPath();
        }
        cQNString name = cQNPathParts(setPath).GetName();
        // The set's name is proposed for the sprite file. Cancelling here ends the command before
        // anything has been exported.
        if (RunFileDialog(kFileExportSprites, &name, &noWindow) == 0 || noWindow) {
            return true;
        }
        const cQNString spritePath = m_files->GetPath();
        // A set without buildings exports nothing. After an export the frame is invalidated so
        // that it is drawn again.
        if (CountSetBuildings(setPath) > 0 && m_view) {
            m_view->ExportSprites(setPath.c_str(), spritePath.c_str());
            Invalidate();
        }
        return true;
    }
    // This id lies within the registered range but is answered with false, unlike the other
    // commands.
    case kFrameCmdReserved:
        return false;
    case kFrameCmdShowEditor:
        ShowEditorScreen(true);
        return true;
    default:
        return true;
    }
}
