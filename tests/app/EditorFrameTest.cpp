// The main frame: the window tree Init builds from its handlers, the fourteen commands in
// each screen with and without unsaved work, the save prompts' answers and the keys. The
// handlers, the application, the boxes and the modal runs are the test's own, recording.
#include "editor/app/EditorFrame.h"
#include "editor/app/BuildingBrowser.h"
#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorColorSettings.h"
#include "editor/app/FileDialog.h"
#include "editor/app/MenuScreen.h"
#include "editor/app/ModeBar.h"
#include "editor/app/PromptDialog.h"
#include "editor/app/ToolBar.h"
#include "editor/model/Building.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "platform/PlatPaths.h"
#include "tests/support/DisplayFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Returns the window with one reference, which belongs to the caller.
cQNWin* NewWindow() {
    auto* window = new cQNWin();
    window->AddRef();
    return window;
}

// Each handler hands out a window unless told not to. The menu screen and the browser keep
// theirs; the tool bar, the prompt and the dialog hand theirs over.
struct sGive {
    bool menu = true, browser = true, toolBar = true, modeBar = true, prompt = true, files = true;
};

class cTestMenu : public cMenuScreen {
public:
    explicit cTestMenu(bool give) : m_window(give ? NewWindow() : nullptr) {}
    ~cTestMenu() override {
        if (m_window) {
            m_window->Release();
        }
    }
    // Lends the window without adding a reference; the one taken in the constructor is dropped by
    // the destructor.
    bool GetWindow(cQNWin** out) override {
        *out = m_window;
        return m_window != nullptr;
    }
    cQNWin* m_window;
};

// A browser whose answers are plain fields: a test sets the paths and the modified flag, and an
// empty path makes the matching query answer false. Its window is lent, as the menu's is.
class cTestBrowser : public cBuildingBrowser {
public:
    explicit cTestBrowser(bool give) : m_window(give ? NewWindow() : nullptr) {}
    ~cTestBrowser() override {
        if (m_window) {
            m_window->Release();
        }
    }
    bool CreateWindow(cQNWin** out) override {
        *out = m_window;
        return m_window != nullptr;
    }
    bool IsSetModified() override { return modified; }
    bool GetSelectedBuildingPath(cQNString& out) override {
        out = selected;
        return !selected.IsEmpty();
    }
    void NewSet() override { ++newSets; }
    bool GetSetPath(cQNString& out) override {
        out = setPath;
        return !setPath.IsEmpty();
    }
    bool SaveSelection(const cQNString&) override { return false; }
    cQNWin* m_window;
    cQNString setPath;
    cQNString selected;
    bool modified = false;
    u32 newSets = 0;
};

// Each call makes a new window and gives its reference away, so there is nothing to release here.
class cTestToolBar : public cToolBar {
public:
    explicit cTestToolBar(bool give) : m_give(give) {}
    bool CreateWindow(cQNWin** out) override {
        *out = m_give ? NewWindow() : nullptr;
        return m_give;
    }
    bool m_give;
};

class cTestPrompt : public cPromptDialog {
public:
    explicit cTestPrompt(bool give) : m_give(give) {}
    bool CreateWindow(cQNWin** out) override {
        *out = m_give ? NewWindow() : nullptr;
        return m_give;
    }
    bool m_give;
};

// Notes every name the frame proposes and then passes it to the real dialog code, whose behaviour
// stays in play.
class cTestFiles : public cFileDialog {
public:
    explicit cTestFiles(bool give) : m_give(give) {}
    bool CreateWindow(cQNWin** out) override {
        *out = m_give ? NewWindow() : nullptr;
        return m_give;
    }
    void SetFileName(const cQNString& name) override {
        proposed.push_back(name.Text());
        cFileDialog::SetFileName(name);
    }
    bool m_give;
    std::vector<std::string> proposed;
};

// The application's building operations, recorded.
class cTestApp : public cEditorApp {
public:
    // Lends the pointer without adding a reference.
    cBuilding* GetCurrentBuilding() override { return building; }
    // As the application's own: whether the current building's file exists, and its path.
    bool FileExists(cQNString& path) override {
        // With no path set by the test a fixed one is reported; when the file does not exist the
        // caller's path is left alone.
        if (fileExists) {
            path = cQNString(currentPath.empty() ? "c:\\b\\house.bld" : currentPath.c_str());
        }
        return fileExists;
    }
    // Opens no file: it notes the path and hands out a fresh building with one reference for the
    // caller.
    bool LoadBuilding(const char* path, cBuilding** out) override {
        loaded.push_back(path);
        *out = new cBuilding(8, 64);
        (*out)->AddRef();
        return true;
    }
    // Takes its own reference, which the test drops.
    bool SetCurrentBuilding(cBuilding* b, bool) override {
        b->AddRef();
        building = b;
        return true;
    }
    // Only counts. The building keeps its modified flag, which the save prompt test relies on.
    bool SaveBuilding(cBuilding*, const char*) override {
        ++saves;
        return true;
    }
    // Counts the request and refuses it, so that a quit command never ends the test run.
    bool ConfirmQuit(u32, u32) override {
        ++quits;
        return false;
    }
    cBuilding* building = nullptr;
    bool fileExists = false;
    std::string currentPath;
    std::vector<std::string> loaded;
    u32 saves = 0;
    u32 quits = 0;
};

// The ids and style of one message box; the defaulted comparison lets a test compare a whole list
// of boxes at once.
struct sBox {
    u32 text, caption, style;
    bool operator==(const sBox&) const = default;
};

// The real frame with its three outward calls replaced: the application is a member, boxes are
// answered from a queue and modal windows are not run at all. What the frame decides in between is
// its own code.
class cTestFrame : public cEditorFrame {
public:
    cTestApp app;
    std::vector<sBox> boxes;
    std::deque<u32> answers; // box answers, then Cancel
    std::deque<u32> results; // modal results, then 0
    u32 modalRuns = 0;
    std::vector<u32> delivered;

    // Noted before the frame handles it, so the list also holds messages that the frame goes on to
    // refuse.
    bool DoMessage(const sQNMessage* message) override {
        delivered.push_back(message->id);
        return cEditorFrame::DoMessage(message);
    }

protected:
    cEditorApp* App() override { return &app; }
    u32 ShowBox(u32 text, u32 caption, u32 style) override {
        boxes.push_back({text, caption, style});
        // An unplanned question is answered Cancel, so it shows up as a command that stopped and
        // as an extra entry in boxes.
        const u32 answer = answers.empty() ? kQNResultCancel : answers.front();
        if (!answers.empty()) {
            answers.pop_front();
        }
        return answer;
    }
    // Counts the run and answers at once; with no planned result it answers 0, which the frame
    // takes as cancelled.
    u32 RunModal(cQNWin*) override {
        ++modalRuns;
        const u32 result = results.empty() ? 0 : results.front();
        if (!results.empty()) {
            results.pop_front();
        }
        return result;
    }
};

// What reached the message server's listeners of the new-building and quit commands.
class cPostLog : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        ids.push_back(message->id);
        return false;
    }
    std::vector<u32> ids;
};

constexpr i32 W = 1024, H = 768;

// Holds one frame at a time inside a real framework and main window. Make builds it, Send gives it
// a command directly, and Deliver pumps the message server and leaves in m_posts what was posted
// since.
class EditorFrameTest : public voxtest::DisplayFixture {
protected:
    void SetUp() override {
        DisplayFixture::SetUp();
        ASSERT_TRUE(Start({"", {1024, 768, 16}}));
        // The mode and the zoom limit are set before any frame is made, since the window sizes
        // checked below follow from the 1024 x 768 mode.
        SetEditorDisplayMode({1024, 768, 16});
        SetEditorMaxZoom(5);
        // Registered for two commands only, so m_posts.ids never holds any other id.
        QNWinMessageServer()->AddNotification(&m_posts, kFrameCmdNewBuilding);
        QNWinMessageServer()->AddNotification(&m_posts, kFrameCmdQuit);
    }
    // The base fixture goes last: Drop still needs the framework's main window and the message
    // server.
    void TearDown() override {
        QNWinMessageServer()->RemoveNotification(&m_posts, kFrameCmdNewBuilding);
        QNWinMessageServer()->RemoveNotification(&m_posts, kFrameCmdQuit);
        Drop();
        if (m_building) {
            m_building->Release();
        }
        DisplayFixture::TearDown();
    }
    cTestFrame& Make(const sGive& give = {}) {
        // The former frame goes first, and with it the handlers that m_browser and m_files pointed
        // to.
        Drop();
        m_frame = new cTestFrame();
        // The fixture's own reference keeps the frame valid after RemoveChild, so that Drop can
        // still shut it down.
        m_frame->AddRef();
        m_browser = new cTestBrowser(give.browser);
        // The handlers are in place before the frame joins the main window, because the tests
        // expect the whole window tree as soon as Make returns. The casts give the two kinds of
        // mode bar one type for the conditional.
        m_frame->SetHandlers(new cTestMenu(give.menu), new cTestPrompt(give.prompt), m_browser,
                             m_files = new cTestFiles(give.files), new cTestToolBar(give.toolBar),
                             give.modeBar ? static_cast<cModeBar*>(new cPlainModeBar())
                                          : static_cast<cModeBar*>(new cNoModeBar()));
        EXPECT_TRUE(m_framework->GetMainWindowObject()->AddChild(m_frame));
        return *m_frame;
    }
    void Drop() {
        if (m_frame) {
            // Messages still queued are delivered while the frame exists; only then is it
            // detached, shut down and released. Clearing the pointer makes a second Drop do
            // nothing.
            QNWinMessageServer()->Pump(0);
            m_framework->GetMainWindowObject()->RemoveChild(m_frame);
            m_frame->Shutdown();
            m_frame->Release();
            m_frame = nullptr;
        }
    }
    // Calls the frame directly, past the message server, so the command has run when this returns.
    void Send(u32 id) {
        const sQNMessage message{id, 0, 0, 0};
        m_frame->DoMessage(&message);
    }
    void Deliver() {
        // Clearing first means the list holds just what this pump delivered. Called before a
        // command it flushes old posts; called after, it shows what the command posted.
        m_posts.ids.clear();
        QNWinMessageServer()->Pump(0);
    }
    // A building of lot 1, modified or not.
    cBuilding* Building(bool modified) {
        // The fixture owns one building at a time, so a pointer from an earlier call must not be
        // used after this.
        if (m_building) {
            m_building->Release();
        }
        m_building = new cBuilding(8, 64);
        m_building->AddRef();
        if (modified) {
            // Changing a single cell is enough to count as unsaved work.
            sBlockCell cell;
            cell.Clear();
            cell.SetZ(1);
            m_building->SetCell({1, 1, 1}, cell);
        } else {
            m_building->ClearModified();
        }
        return m_building;
    }

    // The mode bar's window is a plain one here: the library's frames are not loaded.
    class cPlainModeBar : public cModeBar {
    public:
        bool CreateWindow(cQNWin** out) override {
            *out = NewWindow();
            return true;
        }
    };
    // The handler exists but yields no window, so the frame has to place its children without a
    // mode bar.
    class cNoModeBar : public cModeBar {
    public:
        bool CreateWindow(cQNWin** out) override {
            *out = nullptr;
            return false;
        }
    };

    // Owned through the reference taken in Make. The two handlers below it are only borrowed and
    // stay usable until the next Make or Drop.
    cTestFrame* m_frame = nullptr;
    cTestFiles* m_files = nullptr;
    cTestBrowser* m_browser = nullptr;
    cBuilding* m_building = nullptr;
    cPostLog m_posts;
};

// A missing window counts as hidden.
bool Visible(cQNWin* window) {
    return window && window->IsVisible();
}

// Each row takes the window from at most one handler and checks that the rest of the tree still
// has its place, size and order.
TEST_F(EditorFrameTest, InitBuildsTheTreeAndSkipsAHandlerWithoutAWindow) {
    struct sRow {
        const char* what;
        sGive give;
    };
    sGive noMenu, noBrowser, noToolBar, noModeBar;
    noMenu.menu = false;
    noBrowser.browser = false;
    noToolBar.toolBar = false;
    noModeBar.modeBar = false;
    const sRow rows[] = {{"all", {}},
                         {"no menu", noMenu},
                         {"no browser", noBrowser},
                         {"no tool bar", noToolBar},
                         {"no mode bar", noModeBar}};
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.what);
        cTestFrame& f = Make(row.give);
        EXPECT_FALSE(f.TestFlags(QNWIN_REORDERABLE));
        EXPECT_EQ(f.GetAbsRectRef().right, W);
        EXPECT_EQ(f.GetAbsRectRef().bottom, H);
        cQNWin* modeBar = f.GetModeBarWindow();
        // The browser, the view and the tool bar hang below the mode bar's window, or directly
        // below the frame when there is none. The menu is the frame's own child in either case.
        cQNWin* container = modeBar ? modeBar : &f;
        EXPECT_EQ(modeBar != nullptr, row.give.modeBar);
        if (modeBar) {
            EXPECT_EQ(modeBar->GetParent(), &f);
            EXPECT_FALSE(modeBar->IsVisible());
            EXPECT_EQ(modeBar->GetWidth(), W);
            EXPECT_EQ(modeBar->GetHeight(), H);
        }
        EXPECT_EQ(f.GetMenuWindow() != nullptr, row.give.menu);
        if (cQNWin* menu = f.GetMenuWindow()) {
            EXPECT_EQ(menu->GetParent(), &f);
            EXPECT_TRUE(menu->IsVisible());
        }
        EXPECT_EQ(f.GetBrowserWindow() != nullptr, row.give.browser);
        if (cQNWin* browser = f.GetBrowserWindow()) {
            EXPECT_EQ(browser->GetParent(), container);
            EXPECT_FALSE(browser->IsVisible());
            // The browser leaves the top 34 pixels free and fills the rest: 768 - 34 = 734 high.
            EXPECT_EQ(browser->GetAbsRectRef().top, 34);
            EXPECT_EQ(browser->GetWidth(), W);
            EXPECT_EQ(browser->GetHeight(), H - 34);
        }
        cConstructionView* view = f.GetView();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetParent(), container);
        EXPECT_FALSE(view->IsVisible());
        EXPECT_EQ(view->GetAbsRectRef().left, 0);
        EXPECT_EQ(view->GetAbsRectRef().top, 0);
        // The view is 1024 - 187 = 837 wide while the tool bar starts at 1024 - 224 = 800, so they
        // overlap by 37 pixels. That is why the order of the children is checked further down.
        EXPECT_EQ(view->GetWidth(), W - 187);
        EXPECT_EQ(view->GetHeight(), H);
        EXPECT_EQ(f.GetToolBarWindow() != nullptr, row.give.toolBar);
        if (cQNWin* tools = f.GetToolBarWindow()) {
            EXPECT_EQ(tools->GetParent(), container);
            EXPECT_TRUE(tools->IsVisible());
            EXPECT_EQ(tools->GetAbsRectRef().left, W - 224);
            EXPECT_EQ(tools->GetAbsRectRef().top, 34);
            EXPECT_EQ(tools->GetHeight(), H - 34);
            // The link runs both ways: the tool bar notifies the view, and the view knows the tool
            // bar as its panel.
            EXPECT_EQ(tools->GetNotifyTarget(), view);
            EXPECT_EQ(view->GetToolPanel(), tools);
        }
        // The view was given the focus; hidden, it hands it on to the frame, which hears
        // Esc while it holds it.
        EXPECT_EQ(f.GetFocusWindow(), &f);
        // Later children lie above earlier ones: the tool bar, the view, the browser.
        const std::vector<cQNWin*>& children = container->GetChildren();
        // A window that is not among the children would get the index past the end, so the
        // comparisons run only when both optional windows exist.
        const auto index = [&](cQNWin* w) {
            return std::find(children.begin(), children.end(), w) - children.begin();
        };
        if (f.GetToolBarWindow() && f.GetBrowserWindow()) {
            EXPECT_LT(index(f.GetToolBarWindow()), index(view));
            EXPECT_LT(index(view), index(f.GetBrowserWindow()));
        }
        // The fourteen commands reach the frame through the server.
        f.delivered.clear();
        // Relies on the command ids being consecutive from quit to show editor. The set counts an
        // id once, even if a command posts another of them in turn.
        for (u32 id = kFrameCmdQuit; id <= kFrameCmdShowEditor; ++id) {
            const sQNMessage message{id, 0, 0, 0};
            QNWinMessageServer()->Post(&message);
        }
        QNWinMessageServer()->Pump(0);
        const std::set<u32> seen(f.delivered.begin(), f.delivered.end());
        EXPECT_EQ(seen.size(), 14u);
    }
    // After Shutdown none reaches it.
    cTestFrame& f = *m_frame;
    // Shut down by hand while the fixture still holds its reference. Drop calls Shutdown once more
    // at the end, so a second call has to be harmless.
    f.Shutdown();
    f.delivered.clear();
    const sQNMessage show{kFrameCmdShowEditor, 0, 0, 0};
    QNWinMessageServer()->Post(&show);
    QNWinMessageServer()->Pump(0);
    EXPECT_TRUE(f.delivered.empty());
    EXPECT_EQ(f.GetView(), nullptr);
}

// Every row starts from a fresh frame, reaches its screen, gets a building and one modal result,
// runs one command and compares everything visible. All boxes are answered Cancel, so a row that
// lists a box expects the command to stop there.
TEST_F(EditorFrameTest, CommandsSwitchScreensAndAskBeforeDroppingWork) {
    enum { kNone, kClean, kModified };
    struct sRow {
        u32 command;
        // 0 is the menu, 1 the editor and 2 the browser.
        u8 screen; // where the command starts
        i32 building;
        u32 result; // modal result of the prompt or dialog it runs
        u8 screenAfter;
        bool menu, modeBar, browser, view;
        std::vector<sBox> boxes; // every box answered Cancel
        bool postsNew;
        u32 quits;
    };
    // The question about an unsaved building, as text id, caption id and style.
    const sBox building{0x25B, 0x25A, 4};
    const std::vector<sBox> none;
    // The visible windows are listed apart from the screen because they do not always follow it:
    // the menu command shows the menu but leaves the mode bar and view visible, and saving a set
    // shows the browser while the screen stays 0.
    const sRow rows[] = {
        // Quit: no question in the menu screen or without unsaved work.
        {kFrameCmdQuit, 0, kModified, 0, 0, true, false, false, false, none, false, 1},
        {kFrameCmdQuit, 1, kClean, 0, 1, false, true, false, true, none, false, 1},
        {kFrameCmdQuit, 1, kModified, 0, 1, false, true, false, true, {building}, false, 0},
        {kFrameCmdQuit, 2, kModified, 0, 2, false, true, true, false, none, false, 1},
        // The editor screen: without a building it asks for a new one and stays.
        {kFrameCmdEditorScreen, 2, kNone, 0, 2, false, true, true, false, none, true, 0},
        {kFrameCmdEditorScreen, 2, kClean, 0, 1, false, true, false, true, none, false, 0},
        // The browser screen asks about the building first.
        {kFrameCmdBrowserScreen,
         1,
         kModified,
         0,
         1,
         false,
         true,
         false,
         true,
         {building},
         false,
         0},
        {kFrameCmdBrowserScreen, 1, kClean, 0, 2, false, true, true, false, none, false, 0},
        {kFrameCmdMenuScreen, 1, kClean, 0, 0, true, true, false, true, none, false, 0},
        // New building: a prompt that answers 0 leaves the screen; another result switches.
        {kFrameCmdNewBuilding, 0, kNone, 0, 0, true, false, false, false, none, false, 0},
        {kFrameCmdNewBuilding, 0, kNone, 1, 1, false, true, false, true, none, false, 0},
        {kFrameCmdNewBuilding, 1, kModified, 1, 1, false, true, false, true, {building}, false, 0},
        {kFrameCmdOpenBuilding, 0, kClean, 0, 0, true, false, false, false, none, false, 0},
        {kFrameCmdOpenBuilding, 0, kClean, 1, 1, false, true, false, true, none, false, 0},
        {kFrameCmdSaveBuildingAs, 1, kModified, 1, 1, false, true, false, true, none, false, 0},
        {kFrameCmdOpenSet, 0, kNone, 1, 2, false, true, true, false, none, false, 0},
        {kFrameCmdOpenSet, 0, kNone, 0, 0, true, false, false, false, none, false, 0},
        {kFrameCmdSaveSetAs, 0, kNone, 1, 0, false, true, true, false, none, false, 0},
        {kFrameCmdShowEditor, 0, kNone, 0, 1, false, true, false, true, none, false, 0},
        {kFrameCmdArtScreen, 1, kClean, 0, 1, false, true, false, true, none, false, 0},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << row.command << std::dec << " from "
                                        << int(row.screen) << " building " << row.building);
        cTestFrame& f = Make();
        // Reach the starting screen.
        if (row.screen == 1) {
            // Done before the building is assigned, so that reaching the starting screen cannot
            // raise a save question.
            Send(kFrameCmdShowEditor);
        } else if (row.screen == 2) {
            Send(kFrameCmdBrowserScreen);
        }
        ASSERT_EQ(f.GetScreen(), row.screen);
        f.app.building = row.building == kNone ? nullptr : Building(row.building == kModified);
        // One result only; a second modal run would get 0.
        f.results = {row.result};
        // Flushes whatever the way to the starting screen posted, so that the second Deliver shows
        // only this command's posts.
        Deliver();
        Send(row.command);
        Deliver();
        EXPECT_EQ(f.GetScreen(), row.screenAfter);
        EXPECT_EQ(Visible(f.GetMenuWindow()), row.menu);
        EXPECT_EQ(Visible(f.GetModeBarWindow()), row.modeBar);
        EXPECT_EQ(Visible(f.GetBrowserWindow()), row.browser);
        EXPECT_EQ(Visible(f.GetView()), row.view);
        EXPECT_EQ(f.boxes, row.boxes);
        const bool posted = std::find(m_posts.ids.begin(), m_posts.ids.end(),
                                      kFrameCmdNewBuilding) != m_posts.ids.end();
        EXPECT_EQ(posted, row.postsNew);
        EXPECT_EQ(f.app.quits, row.quits);
    }
    // The reserved command is not handled.
    cTestFrame& f = Make();
    const sQNMessage reserved{kFrameCmdReserved, 0, 0, 0};
    EXPECT_FALSE(f.DoMessage(&reserved));
    // A new set asks about the modified set first; No goes on.
    m_browser->modified = true;
    // One answer, used up by the new-set question; the export that follows finds the queue empty
    // and gets Cancel.
    f.answers = {kQNResultNo};
    Send(kFrameCmdNewSet);
    EXPECT_EQ(f.boxes, (std::vector<sBox>{{0x259, 0x258, 4}}));
    EXPECT_EQ(m_browser->newSets, 1u);
    // Exporting asks with the export text, and stops at the cancelled answer.
    f.boxes.clear();
    // The set still counts as modified, because the test browser's NewSet only counts calls. The
    // Cancel must stop the export before any dialog runs.
    Send(kFrameCmdExportSprites);
    EXPECT_EQ(f.boxes, (std::vector<sBox>{{0x25F, 0x258, 4}}));
    EXPECT_EQ(f.modalRuns, 0u);
}

// Back from the browser, the building it shows selected is loaded, unless that is the
// current building's own file: its unsaved work stays.
TEST_F(EditorFrameTest, TheEditorScreenKeepsTheCurrentBuildingWhenTheBrowserShowsItsFile) {
    // The process id in the name keeps test runs going on at the same time apart.
    const fs::path folder = fs::temp_directory_path() / ("frame-" + std::to_string(getpid()));
    fs::create_directories(folder);
    for (const char* name : {"house.bld", "shed.bld"}) {
        std::ofstream(folder / name) << "x";
    }
    const auto windows = [&](const char* name) {
        return plat::MapToWindowsPath((folder / name).string(), false);
    };
    struct sRow {
        const char* selected;
        bool loads;
    };
    for (const sRow& row : {sRow{"house.bld", false}, sRow{"shed.bld", true}}) {
        SCOPED_TRACE(row.selected);
        cTestFrame& f = Make();
        Send(kFrameCmdBrowserScreen);
        // Created and assigned only after the move to the browser, so that step has no unsaved
        // building to ask about.
        cBuilding* mine = Building(true);
        f.app.building = mine;
        f.app.fileExists = true;
        f.app.currentPath = windows("house.bld");
        m_browser->selected = cQNString(windows(row.selected).c_str());
        Send(kFrameCmdEditorScreen);
        EXPECT_EQ(f.GetScreen(), 1);
        EXPECT_EQ(f.app.loaded.size(), row.loads ? 1u : 0u);
        // The same pointer means that the modified building was kept and not reloaded from its
        // file.
        EXPECT_EQ(f.app.building == mine, !row.loads);
        // Drops the reference that SetCurrentBuilding took on the loaded building. The fixture
        // owns the other one, so it is left alone here.
        if (f.app.building != mine) {
            f.app.building->Release();
        }
    }
    fs::remove_all(folder);
}

// The sprite file is proposed under the browser's set name, whatever building the editor
// holds, and no set is asked for.
TEST_F(EditorFrameTest, ExportingTheBrowsersSetProposesItsName) {
    cTestFrame& f = Make();
    f.app.building = Building(false);
    // The building reports c:\b\house.bld as its file, so a name taken from the wrong source would
    // come out different from myset.
    f.app.fileExists = true;
    m_browser->setPath = cQNString("c:\\sets\\myset.bst");
    Send(kFrameCmdExportSprites);
    EXPECT_EQ(m_files->proposed, (std::vector<std::string>{"myset"}));
    // The one run is the sprite dialog; asking for a set first would have made it two.
    EXPECT_EQ(f.modalRuns, 1u);
}

// PromptSaveBuilding answers whether the caller may go on and drop the work. No goes on without
// saving, Yes with a file saves directly, and Yes without one depends on the file dialog's result.
TEST_F(EditorFrameTest, TheSavePromptSavesAsAnsweredAndAMissingDialogKeepsTheWork) {
    struct sRow {
        const char* what;
        u32 answer;
        bool fileExists;
        bool dialogWindow;
        u32 dialogResult;
        bool answers;
        u32 saves;
        u32 modalRuns;
    };
    // In the row without a dialog window the planned result of 1 is never fetched: with nothing to
    // show, the prompt answers false and the work stays. Saves stay 0 when the dialog succeeds,
    // because the replaced modal run saves nothing.
    const sRow rows[] = {
        {"no", kQNResultNo, false, true, 0, true, 0, 0},
        {"yes with a file", kQNResultYes, true, true, 0, true, 1, 0},
        {"yes without a file", kQNResultYes, false, true, 1, true, 0, 1},
        {"yes, dialog cancelled", kQNResultYes, false, true, 0, false, 0, 1},
        {"yes, no dialog window", kQNResultYes, false, false, 1, false, 0, 0},
        {"cancel", kQNResultCancel, true, true, 1, false, 0, 0},
    };
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.what);
        sGive give;
        give.files = row.dialogWindow;
        cTestFrame& f = Make(give);
        f.app.building = Building(true);
        f.app.fileExists = row.fileExists;
        f.answers = {row.answer};
        f.results = {row.dialogResult};
        EXPECT_EQ(f.PromptSaveBuilding(), row.answers);
        EXPECT_EQ(f.app.saves, row.saves);
        EXPECT_EQ(f.modalRuns, row.modalRuns);
        // The test's save leaves the flag set, so this shows that the prompt does not clear it by
        // itself, whatever the answer.
        EXPECT_TRUE(m_building->IsModified());
    }
    // Nothing to save: no question.
    cTestFrame& f = Make();
    f.app.building = Building(false);
    EXPECT_TRUE(f.PromptSaveBuilding());
    EXPECT_TRUE(f.boxes.empty());
}

// The keys are virtual key codes: Esc, V, F9, A and Enter. V without Ctrl and F9 count as handled
// although they neither quit nor show a box, while A and Ctrl+Enter are passed on.
TEST_F(EditorFrameTest, EscQuitsCtrlVShowsTheVersionAndOtherKeysPassOn) {
    cTestFrame& f = Make();
    struct sRow {
        u32 key, modifiers;
        bool handled, quitPosted;
        size_t boxes;
    };
    const sRow rows[] = {{0x1B, 0, true, true, 0},   {0x56, kQNModControl, true, false, 1},
                         {0x56, 0, true, false, 0},  {0x78, 0, true, false, 0},
                         {0x41, 0, false, false, 0}, {0x0D, kQNModControl, false, false, 0}};
    for (const sRow& row : rows) {
        SCOPED_TRACE(row.key);
        f.boxes.clear();
        // Empties the queue first, so that a quit left by an earlier row is not credited to this
        // key.
        Deliver();
        EXPECT_EQ(f.OnKeyUp(row.key, row.modifiers), row.handled);
        // Esc only posts the quit command, so it has to be pumped before the listener can see it.
        Deliver();
        const bool quit =
            std::find(m_posts.ids.begin(), m_posts.ids.end(), kFrameCmdQuit) != m_posts.ids.end();
        EXPECT_EQ(quit, row.quitPosted);
        // Stops the test on a wrong count, since the next check reads the first box.
        ASSERT_EQ(f.boxes.size(), row.boxes);
        if (row.boxes) {
            EXPECT_EQ(f.boxes[0], (sBox{0, 0x15, 0}));
        }
    }
}

} // namespace
