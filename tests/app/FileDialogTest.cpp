// The editor's file dialog in the running editor, on the default pack: its six modes, the
// checks made when the user confirms, the folders, drives and file list, and the building
// information it shows. The dialog runs modally as the main frame runs it; a script acts on
// each window when it is the modal one (the dialog, or a box the dialog opened) by sending
// it the events a user's keys and clicks would bring.
#include "EditorRunFixture.h"

#include "editor/app/ConstructionView.h"
#include "editor/app/EditorFrame.h"
#include "editor/app/FileDialog.h"
#include "editor/model/Building.h"
#include "editor/model/BuildingFile.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNLocalizedString.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinTextBox.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatDrives.h"
#include "platform/PlatFind.h"
#include "platform/PlatPaths.h"

#include <gtest/gtest.h>

#include <cctype>
#include <deque>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

using voxtest::ChildLog;

// The script posts this message to itself. Each arrival is one look at the modal window, so the
// script advances from inside the message loop that a modal window keeps running.
constexpr u32 kLook = 0x7E57F11E;
// The descendant of a box that carries its text. The script compares its caption with the expected
// text and quotes it when it gives up waiting.
constexpr u32 kBoxText = 0x53743817;
// The three answers are posted as the modal result of a box, in place of a click on its button.
constexpr u32 kYes = 0x5301814C;
constexpr u32 kNo = 0x53018149;
constexpr u32 kOK = 0x5301814A;

cQNWinManager* Windows() {
    return QNFramework()->GetWinManager();
}

// Where a Windows-shaped path of the child lies on this system.
std::string HostOf(const std::string& path) {
    // A path that does not exist yet is resolved by the second call, so the same helper serves to
    // read a saved file, to create a folder and to test whether a file appeared. The error codes
    // are dropped: callers see only the resulting path.
    std::string host;
    u32 error = 0;
    if (!plat::ResolveExistingPath(path, &host, &error)) {
        plat::ResolveNewPath(path, &host, &error);
    }
    return host;
}

// Expected texts come from the editor's own string group, so the tests compare by string ID and
// hold whatever wording the strings have.
std::string Str(u32 id) {
    return cQNLocalizedString(id, kEditorStringGroup).GetText().Text();
}

// Only the first "%s" is replaced, by its two characters: "No %s here" with "x" gives "No x here".
// A text without the mark comes back unchanged.
std::string WithName(u32 id, const std::string& name) {
    std::string text = Str(id);
    const size_t at = text.find("%s");
    return at == std::string::npos ? text : text.replace(at, 2, name);
}

// The window handles the event before this returns, so a test may check the effect on its next
// line. The result is what the window's handler returned, true where it took the event.
bool Send(cQNWin* window, u32 type, QNWord a, QNWord b = 0) {
    const sQNMessage event{type, a, b, 0};
    return window->DoMessage(&event);
}

// Null when there is no such child, and also when the child is of another kind, since the cast of
// a null pointer is null. Callers do not release the result.
template <class T> T* Get(cQNWin* window, u32 id) {
    return dynamic_cast<T*>(window->GetChildByID(id));
}

// An absent edit reads as empty text, just as an empty one does. The control must be a text edit;
// a combo box under the same ID would also read as empty.
std::string EditText(cQNWin* window, u32 id) {
    cQNString text;
    if (auto* edit = Get<cIQNWinTextEdit>(window, id)) {
        edit->GetText(&text);
    }
    return text.Text();
}

// Replaces the whole text at once instead of sending keys. An absent edit is reported as a failure
// but does not stop the step.
void Type(cQNWin* window, u32 id, const std::string& text) {
    if (auto* edit = Get<cIQNWinTextEdit>(window, id)) {
        edit->SetText(text.c_str());
    } else {
        ADD_FAILURE() << "no edit " << std::hex << id;
    }
}

// Reads items until the combo box refuses an index, so no count is needed. Without a combo box the
// loop never starts and the list is empty.
std::vector<std::string> ComboItems(cQNWin* window, u32 id) {
    std::vector<std::string> items;
    auto* combo = Get<cIQNWinComboBox>(window, id);
    for (i32 i = 0; combo; ++i) {
        cQNString text;
        if (!combo->GetItemText(i, &text)) {
            break;
        }
        items.push_back(text.Text());
    }
    return items;
}

// These are the texts as the list box holds them, which may be cut to its width. The full texts
// are in the dialog's GetEntries, under the same indices.
std::vector<std::string> Shown(cQNWin* window) {
    std::vector<std::string> items;
    auto* list = Get<cIQNWinListBox>(window, kFileDialogList);
    for (i32 i = 0; list && i < list->GetCount(); ++i) {
        cQNString text;
        list->GetString(i, &text);
        items.push_back(text.Text());
    }
    return items;
}

// An absent list gives -2, so that it cannot pass for -1, the value of a list with no entry
// selected.
i32 Selection(cQNWin* window) {
    auto* list = Get<cIQNWinListBox>(window, kFileDialogList);
    return list ? list->GetSelection() : -2;
}

// The dialog has followed the new selection when this returns: tests read the name and information
// fields right after it. There is no null check, so the list must exist.
void Select(cQNWin* window, i32 index) {
    Get<cIQNWinListBox>(window, kFileDialogList)->SetSelection(index, true);
}

// A double click or Enter on the selected entry.
void Activate(cQNWin* window) {
    // The notification goes straight to the dialog, so the focus does not matter. It concerns
    // whichever entry is selected at that moment; to act on another one, call Select first.
    Send(window, kQNEventNotify, 17, 0);
}

// False for a missing button as well as for a disabled one.
bool OKEnabled(cQNWin* window) {
    cQNWin* ok = window->GetChildByID(kFileDialogOK);
    return ok && ok->TestFlags(QNWIN_ENABLED);
}

// An entry is one glyph byte, one blank and the name, which is why tests strip two characters to
// get the bare name. The parent entry has an empty name and is just the glyph and the blank.
std::string Entry(u8 glyph, const std::string& name) {
    return std::string(1, char(glyph)) + " " + name;
}

// The pixels are collected row by row and reduced to 16 bits. Width and height are not kept, so a
// comparison sees only the sequence. No buffer gives an empty vector, which the tests take as an
// empty preview.
std::vector<u16> Pixels(cQNBuffer* buffer) {
    std::vector<u16> pixels;
    if (!buffer) {
        return pixels;
    }
    for (u32 y = 0; y < buffer->GetHeight(); ++y) {
        for (u32 x = 0; x < buffer->GetWidth(); ++x) {
            pixels.push_back(static_cast<u16>(buffer->GetPixel(x, y)));
        }
    }
    return pixels;
}

// Runs each step when the modal window is of its kind: the dialog, or a box over it.
class cScript : public cIQNMessageTarget {
public:
    // One step of the script. The flag says which kind of window it waits for, true for a box and
    // false for the dialog; each step runs once, in the order queued.
    struct sStep {
        bool box;
        std::function<void(cQNWin*)> act;
    };
    // The script is a static object that no reference count may delete, so AddRef and Release
    // return a constant and QueryInterface offers nothing.
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    // Two messages arrive here. The start of a modal window posts the first look; a look then runs
    // the front step, posts another look if the window is not yet the right one, or lets the chain
    // end.
    bool DoMessage(const sQNMessage* message) override {
        if (message->id == kQNMsgModalBegins) {
            Look();
            return false;
        }
        // Cleared before anything else, so that a further look can be posted during this call,
        // either by the waiting branch or by a modal window that the step opens.
        m_pending = false;
        cQNWin* modal = Windows()->GetModalWindow();
        // With nothing to do the looking stops here, without another post. The next modal window
        // to begin starts it again.
        if (m_steps.empty() || !modal) {
            return true;
        }
        // Whatever is modal and does not have the dialog's ID counts as a box.
        const bool box = modal->GetID() != kFileDialogID;
        // A box already answered may still be up until its answer arrives.
        const bool answered = box && modal->GetSerial() == m_lastBox;
        if (box != m_steps.front().box || !modal->IsVisible() || answered) {
            // The limit counts fruitless looks, not time, and it starts again for each step. It
            // turns a window that never comes into a failure with the text of the one that is up.
            if (++m_spins > 20000) {
                cQNWin* label = modal->GetDescendantByID(kBoxText);
                ADD_FAILURE() << "the script waited in vain for a " << (box ? "dialog" : "box")
                              << "; up: " << (label ? label->GetCaption().Text() : "?");
                // Giving up drops the remaining steps and ends the window that is up with the
                // result 0, so that it does not wait for an answer that no step will give.
                m_steps.clear();
                Windows()->PostWindowMessage(kQNEventModalResult, reinterpret_cast<QNWord>(modal),
                                             0);
                return true;
            }
            // Waiting means posting another look, not looping here, so the message loop can handle
            // the windows' own messages in between.
            Look();
            return true;
        }
        m_spins = 0;
        if (box) {
            // The serial tells two boxes apart even if they have the same ID and text. Where nine
            // similar boxes follow each other, each is answered once and none of the steps is
            // spent on a box already answered.
            m_lastBox = modal->GetSerial();
        }
        // The step is moved out and taken off the queue before it runs. It may open a box whose
        // own message loop enters DoMessage again, and the front of the queue must then be the
        // step for that box.
        sStep step = std::move(m_steps.front());
        m_steps.pop_front();
        // The next step waits for the next modal window: a step that ends its box has
        // no look of its own pending while the box's answer is on its way.
        step.act(modal);
        return true;
    }
    // Queue the steps before the dialog is run, since running it blocks until the dialog ends.
    void Dialog(std::function<void(cQNWin*)> act) { m_steps.push_back({false, std::move(act)}); }
    // A box with this text, answered so.
    void Box(const std::string& text, u32 answer) {
        // Text and answer are captured by value because the step runs after Box has returned. A
        // wrong text is a failure, yet the box is still answered, so the run goes on to the later
        // steps.
        m_steps.push_back({true, [text, answer](cQNWin* box) {
                               cQNWin* label = box->GetDescendantByID(kBoxText);
                               EXPECT_EQ(label ? label->GetCaption().Text() : "?", text);
                               Windows()->PostWindowMessage(kQNEventModalResult,
                                                            reinterpret_cast<QNWord>(box), answer);
                           }});
    }
    // Needed before the first dialog in the child: without these two registrations the script
    // learns neither of modal windows nor of its own looks, and a dialog would wait for a user.
    void Start() {
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        server->AddNotification(this, kQNMsgModalBegins);
        server->AddNotification(this, kLook);
    }
    // True as well after the script has given up, as that empties the queue; the failure is
    // already recorded by then.
    bool Done() const { return m_steps.empty(); }

private:
    // At most one look is queued at a time. A modal window that begins while one is waiting does
    // not add a second, which could run a step too early.
    void Look() {
        if (!m_pending) {
            m_pending = true;
            const sQNMessage look{kLook, 0, 0, 0};
            QNFramework()->GetMessageServer()->Post(&look, false);
        }
    }
    // The front is the step that waits now.
    std::deque<sStep> m_steps;
    // True from the posting of a look until it arrives.
    bool m_pending = false;
    // Looks in vain since the last step that ran.
    u32 m_spins = 0;
    // Serial of the box answered last, 0 before the first one.
    u64 m_lastBox = 0;
};

// One script serves all the dialogs of a child, so a step left over from one dialog would act on
// the next. RunDialog therefore checks that none is left.
cScript g_script;

// The dialog run as the main frame runs it; its modal result.
u32 RunDialog(cFileDialog& dialog, u32 mode) {
    cQNWin* window = nullptr;
    if (!dialog.CreateWindow(&window) || !window) {
        ADD_FAILURE() << "no window";
        // A value apart from the 0 and 1 that the tests expect, so a dialog without a window
        // matches neither outcome.
        return 0xDEAD;
    }
    // The create event carries the mode in its first value, and the dialog builds its controls
    // from it. It is sent before DoModal, so the window is complete when the script first looks at
    // it.
    const sQNMessage create{kUIEventCreate, mode, 0, 0};
    window->DoMessage(&create);
    // Blocks until the dialog gets its result. The queued steps run inside this call, so they may
    // refer to local variables of the calling test.
    const u32 result = Windows()->DoModal(window);
    // The window is destroyed first and then the reference from CreateWindow is given back. The
    // cFileDialog itself stays with the caller, who may run it again in another mode.
    Windows()->DestroyWindow(window);
    window->Release();
    EXPECT_TRUE(g_script.Done());
    return result;
}

// A building made current, as the new-building prompt makes one; painted in one colour
// so its thumbnail tells it apart.
cBuilding* NewBuilding() {
    auto* b = new cBuilding(8, 28);
    // This reference only covers the set-up and is dropped below once the application has the
    // building. The pointer returned is not owned by the caller and is good only while the
    // building stays current.
    b->AddRef();
    b->FillGroundLayer();
    GetEditorApp()->SetCurrentBuilding(b, true);
    b->Release();
    return b;
}

// A building file saved by the application, with its own information and thumbnail.
void SaveBuildingFile(const std::string& path, const std::string& name, u32 category, u16 shade) {
    // This building is written to disk without being made current. Saving through the application
    // gives a real file, whose name, category, description and thumbnail the dialog can read back.
    auto* b = new cBuilding(8, 28);
    b->AddRef();
    b->FillGroundLayer();
    b->GetNameText() = cQNString(name);
    b->GetExtraText() = cQNString("about " + name);
    // The category number is also the string ID of its text: a file saved with 521 is later
    // expected to show string 521.
    b->SetExtraNumber(category);
    b->GetThumbnail()->FillAll(shade, nullptr);
    // Noted before the save so that the check below can tell whether there was a current path at
    // all. Only if there was none is the current building set again.
    const cQNString current = GetEditorApp()->GetCurrentBuildingPath();
    EXPECT_TRUE(GetEditorApp()->SaveBuilding(b, path.c_str())) << path;
    b->Release();
    // Only the test's own saves: the current path is not theirs.
    if (current.IsEmpty()) {
        GetEditorApp()->SetCurrentBuilding(GetEditorApp()->GetCurrentBuilding(), true);
    }
}

std::string DataFolder() {
    std::string data = GetEditorApp()->GetDataFolder().Text();
    // Callers append folder and file names directly, so the result must end in one backslash:
    // "C:\Veld" becomes "c:\Veld\", and "C:\" becomes "c:\". An empty path stays empty.
    if (!data.empty() && data.back() != '\\') {
        data += '\\';
    }
    // The dialog names a drive as the combo box lists it, in lower case.
    if (!data.empty()) {
        // Only the drive letter changes; the rest keeps its case. The cast to unsigned char is
        // needed because tolower is undefined for negative values.
        data[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(data[0])));
    }
    return data;
}

// The editor in a child with the body run at its first frame command; the child's own
// failures fail the test.
void InEditor(const std::function<void(voxtest::cEditorFolder&)>& prepare,
              const std::function<void()>& body) {
    voxtest::cEditorFolder folder;
    // The skip returns from this helper only, not from the calling test, so everything that needs
    // the editor belongs in the body.
    if (!fs::exists(folder.At("VeldUI.so"))) {
        GTEST_SKIP() << "no user-interface library beside the tests";
    }
    // The folders in which the dialog's modes start. They exist before the editor does, even for a
    // test that puts nothing into them.
    fs::create_directories(folder.At("Buildings"));
    fs::create_directories(folder.At("BuildingSets"));
    // Runs before the editor starts and can only place files; whatever needs the running
    // application, such as saving a building, has to wait for the body.
    if (prepare) {
        prepare(folder);
    }
    voxtest::sEditorRun run;
    run.args = {"-w", "-r1024x768"};
    // Saves render thumbnails, which the sanitizers make slow.
    run.quitOnMenu = false;
    run.sigtermAfter = 100000;
    // The script is registered before the body can open a dialog. The run does not quit by itself
    // at the menu, so the Quit at the end is what finishes it.
    run.onMenu = [&] {
        g_script.Start();
        body();
        // Failures recorded in the child do not reach the test's own process, so the verdict is
        // passed on through the log. A failed ASSERT leaves only the function it stands in, so
        // this line and the Quit still run after one in the body.
        ChildLog(std::string("failed ") + (::testing::Test::HasFailure() ? "1" : "0"));
        QNFramework()->Quit(0);
    };
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    // Checked first, because the values read from the log below mean something only if the child
    // came to a regular end.
    ASSERT_TRUE(result.exited) << result.errorOut;
    // The child's log and output are printed with the failure, since the messages of its failed
    // checks are there and not in this process.
    EXPECT_EQ(voxtest::LogValue(result.log, "failed"), "0")
        << result.log << result.output << result.errorOut;
    EXPECT_EQ(voxtest::LogValue(result.log, "exit"), "0") << result.errorOut;
}

// What one mode is expected to build; caption and export text are string IDs.
struct sModeRow {
    u32 mode;
    u32 caption;
    // Tells the two layouts apart: 421 is compared with the height of the window, 330 with that of
    // its client area.
    i32 height;
    // The folder below the data folder in which the mode starts while no folder is remembered.
    const char* folder;
    // The name, category, description and preview controls, with their labels.
    bool buildingFields;
    bool polygons;
    // 0 for a mode without an export text.
    u32 exportText;
};

TEST(FileDialog, EachModeBuildsItsWindowAndEndsWithoutAnAnswer) {
    // The building modes have both the information fields and the polygons, the two plain set
    // modes have neither, and the two export modes have the polygons alone.
    const sModeRow rows[] = {
        {kFileModeOpenBuilding, 420, 421, "Buildings", true, true, 0},
        {kFileModeSaveBuilding, 421, 421, "Buildings", true, true, 0},
        {kFileModeOpenSet, 422, 330, "BuildingSets", false, false, 0},
        {kFileModeSaveSet, 423, 330, "BuildingSets", false, false, 0},
        {kFileModeExportSet, 427, 330, "BuildingSets", false, true, 502},
        {kFileModeSpriteFile, 428, 330, "BuildingSets", false, true, 503},
    };
    InEditor(
        [](voxtest::cEditorFolder& folder) {
            // Any contents will do, as this test uses only the names of the set files. The
            // building files below must be real ones, because the open mode reads the selected
            // file's information.
            folder.Write("BuildingSets/First.bst", "set");
            folder.Write("BuildingSets/second.bst", "set");
        },
        [&] {
            SaveBuildingFile(DataFolder() + "Buildings\\Alpha.bld", "Alpha house", 521, 0x1234);
            SaveBuildingFile(DataFolder() + "Buildings\\beta.bld", "Beta", 522, 0x4321);
            NewBuilding();
            int index = 0;
            for (const sModeRow& row : rows) {
                SCOPED_TRACE(voxtest::Hex(row.mode));
                // A new dialog object for each mode, so no state of an earlier run can hide a
                // missing set-up. Other tests run one object several times.
                auto* dialog = new cFileDialog();
                // The ways of closing take turns. Rows 0 to 5 give 0, 1, 2, 0, 1, 2, so the first
                // and fourth end with Esc, the second and fifth with Alt and a key, the third and
                // sixth with the frame's button.
                const int closing = index++ % 3;
                g_script.Dialog([&, closing](cQNWin* w) {
                    EXPECT_EQ(w->GetCaption().Text(), Str(row.caption));
                    // The limits settle the client area: 470 wide, 330 to 421 high.
                    void* part = nullptr;
                    // QueryInterface hands out a reference of its own, given back as soon as the
                    // client rectangle has been read.
                    ASSERT_TRUE(w->QueryInterface(kIID_IUIFrameWin, &part));
                    auto* frame = static_cast<cIUIFrameWin*>(part);
                    sQNRect client{0, 0, 0, 0};
                    frame->GetClientRect(&client);
                    frame->Release();
                    EXPECT_EQ(client.right - client.left, 470);
                    if (row.height == 421) {
                        EXPECT_EQ(w->GetHeight(), 421);
                    } else {
                        EXPECT_EQ(client.bottom - client.top, 330);
                    }
                    cQNWin* root = Windows()->GetRoot();
                    EXPECT_EQ(w->GetLeft(), (root->GetWidth() - w->GetWidth()) / 2);
                    // Centred as built; the caption bar that the frame adds on its start
                    // may lengthen a short one by its height.
                    EXPECT_NEAR(w->GetTop(), (root->GetHeight() - w->GetHeight()) / 2, 20);
                    cQNWin* ok = w->GetChildByID(kFileDialogOK);
                    ASSERT_NE(ok, nullptr);
                    EXPECT_EQ(ok->GetRectRef().left, 425);
                    EXPECT_EQ(ok->GetRectRef().top, row.height == 421 ? 378 : 330);
                    EXPECT_EQ(Windows()->GetFocus(), w->GetChildByID(kFileDialogList));
                    const std::vector<std::string> items = ComboItems(w, kFileDialogDrives);
                    auto* combo = Get<cIQNWinComboBox>(w, kFileDialogDrives);
                    ASSERT_NE(combo, nullptr);
                    ASSERT_GE(combo->GetSelection(), 0);
                    // The open folder closes the chain of folders under its drive, and no drive is
                    // listed after it here, so the selected item is also the last one.
                    EXPECT_EQ(items.back(), items[combo->GetSelection()]);
                    // Searched for instead of compared whole, because a folder's item begins with
                    // blanks for its depth.
                    EXPECT_NE(items.back().find(Entry(kGlyphFolder, row.folder)),
                              std::string::npos);
                    EXPECT_EQ(dialog->GetFolder().Text(), DataFolder() + row.folder + "\\");
                    const bool open = cFileDialog::IsOpenMode(row.mode);
                    const std::vector<std::string> shown = Shown(w);
                    if (open) {
                        // The first file is selected and named, and OK may confirm it.
                        const std::string first =
                            row.folder == std::string("Buildings") ? "Alpha" : "First";
                        // Stops before a selection of -1 could be used as an index on the next
                        // line.
                        ASSERT_GE(Selection(w), 0);
                        EXPECT_EQ(shown[Selection(w)].substr(2), first);
                        EXPECT_EQ(EditText(w, kFileDialogName), first);
                        EXPECT_TRUE(OKEnabled(w));
                    } else {
                        EXPECT_EQ(Selection(w), -1);
                        // A save mode selects no file, so OK depends only on whether a name is
                        // proposed. It is for a building, while the field is empty for a set.
                        EXPECT_EQ(OKEnabled(w), !EditText(w, kFileDialogName).empty());
                    }
                    for (u32 id :
                         {kFileDialogNameLabel, kFileDialogCategoryLabel, kFileDialogNotesLabel,
                          kFileDialogBuildingName, kFileDialogDescription, kFileDialogCategory,
                          kFileDialogPreview}) {
                        // A control that does not belong to the mode must be absent, not merely
                        // hidden.
                        EXPECT_EQ(w->GetChildByID(id) != nullptr, row.buildingFields)
                            << std::hex << id;
                    }
                    for (u32 id : {kFileDialogPolygonA, kFileDialogPolygonB}) {
                        cQNWin* polygon = w->GetChildByID(id);
                        ASSERT_EQ(polygon != nullptr, row.polygons) << std::hex << id;
                        // The check above also passes when the mode has no polygons and none was
                        // found, so the pointer may still be null here.
                        if (polygon) {
                            EXPECT_EQ(polygon->GetRectRef().left, 17);
                            EXPECT_EQ(polygon->GetRectRef().top, 70);
                            EXPECT_EQ(polygon->GetWidth(), 200);
                        }
                    }
                    // The preview takes the same place as the polygons, 17 from the left and 70
                    // from the top, and is 200 wide like them.
                    if (cQNWin* preview = w->GetChildByID(kFileDialogPreview)) {
                        EXPECT_EQ(preview->GetRectRef().left, 17);
                        EXPECT_EQ(preview->GetRectRef().top, 70);
                        EXPECT_EQ(preview->GetWidth(), 200);
                        EXPECT_EQ(preview->GetHeight(), 200);
                    }
                    // The texts of the left side: the set picture's caption twice, or the
                    // export text.
                    size_t captions = 0, exportTexts = 0;
                    for (cQNWin* child : w->GetChildren()) {
                        // Each comparison adds 1 or 0, so this counts the children whose caption
                        // is the text.
                        captions += child->GetCaption().Text() == Str(21);
                        exportTexts +=
                            row.exportText && child->GetCaption().Text() == Str(row.exportText);
                    }
                    EXPECT_EQ(captions, cFileDialog::IsSetMode(row.mode) ? 2u : 0u);
                    EXPECT_EQ(exportTexts, row.exportText ? 1u : 0u);
                    if (row.mode == kFileModeSaveBuilding) {
                        EXPECT_EQ(EditText(w, kFileDialogBuildingName), Str(465));
                        EXPECT_EQ(EditText(w, kFileDialogName), Str(466));
                        auto* category = Get<cIQNWinComboBox>(w, kFileDialogCategory);
                        ASSERT_NE(category, nullptr);
                        // The IDs stand in the order of the combo box's items, so its selection is
                        // also the index here. A new building is expected to come with category
                        // 535.
                        const std::vector<u32>& ids = dialog->GetCategoryIds();
                        ASSERT_GE(category->GetSelection(), 0);
                        EXPECT_EQ(ids[category->GetSelection()], 535u);
                    }
                    // The frame's own create event again changes nothing.
                    const u32 children = w->GetChildCount();
                    // This event carries 0 and not the mode. A dialog that acted on it would add
                    // its controls a second time or lose its mode, and the checks below would show
                    // it.
                    EXPECT_TRUE(Send(w, kUIEventCreate, 0));
                    EXPECT_EQ(w->GetChildCount(), children);
                    EXPECT_EQ(dialog->GetMode(), row.mode);
                    if (row.mode == kFileModeSaveSet) {
                        // Nothing to confirm: Enter is taken and nothing happens.
                        EXPECT_EQ(dialog->GetPath().Text(), "");
                        EXPECT_TRUE(Send(w, kQNEventKeyDown, 13));
                        EXPECT_TRUE(w->IsVisible());
                    }
                    if (closing == 0) {
                        Send(w, kQNEventKeyDown, 0x1B);
                    } else if (closing == 1) {
                        // 0x73 is F4 in the Windows key codes, which with Alt closes a window.
                        Send(w, kQNEventKeyDown, 0x73, kQNModAlt);
                    } else {
                        Send(w, kQNEventNotify, 1, kUIFrameButtonA);
                    }
                });
                // Whichever way it is closed, a dialog ended without an answer returns 0 and
                // leaves the remembered folders alone. They are static and outlive the dialog, so
                // a trace left by one mode would show up in the next.
                EXPECT_EQ(RunDialog(*dialog, row.mode), 0u);
                for (u32 memory = 0; memory < 3; ++memory) {
                    EXPECT_EQ(cFileDialog::FolderMemory(memory).Text(), "");
                }
                dialog->Release();
            }
        });
}

TEST(FileDialog, ConfirmingChecksTheNameTheFolderAndAnOverwrite) {
    InEditor(nullptr, [] {
        const std::string buildings = DataFolder() + "Buildings\\";
        cBuilding* building = NewBuilding();
        auto* dialog = new cFileDialog();

        // A new name in an existing folder: no question; the fields reach the building.
        g_script.Dialog([&](cQNWin* w) {
            Type(w, kFileDialogName, "Tower");
            Type(w, kFileDialogBuildingName, "My tower");
            // The item chosen here is the one whose ID is expected in the saved file further down,
            // at index 2 of the category IDs.
            Get<cIQNWinComboBox>(w, kFileDialogCategory)->SetSelection(2, false);
            Send(w, kQNEventKeyDown, 13);
        });
        // A result of 1 means that the dialog has done the saving itself: the file, the building's
        // name, the current path and the remembered folder are all in place when it returns.
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 1u);
        EXPECT_EQ(dialog->GetPath().Text(), buildings + "Tower.bld");
        EXPECT_EQ(building->GetNameText().Text(), "My tower");
        EXPECT_EQ(GetEditorApp()->GetCurrentBuildingPath().Text(), buildings + "Tower.bld");
        EXPECT_EQ(cFileDialog::FolderMemory(0).Text(), buildings);
        sModelInfo info;
        cQNBuffer* thumbnail = nullptr;
        // Reads from the file, not from the building in memory, which shows that the fields were
        // applied before the save. The caller owns the thumbnail and releases it.
        ASSERT_TRUE(
            GetEditorApp()->ReadBuildingInfo((buildings + "Tower.bld").c_str(), &thumbnail, info));
        thumbnail->Release();
        EXPECT_EQ(info.buildingName.Text(), "My tower");
        EXPECT_EQ(info.fileName.Text(), "Tower");
        EXPECT_EQ(info.category, dialog->GetCategoryIds()[2]);
        const std::string host = HostOf(buildings + "Tower.bld");
        std::ifstream in(host, std::ios::binary);
        // The file's bytes are kept so that the next run can show that answering No wrote nothing.
        const std::string saved((std::istreambuf_iterator<char>(in)), {});

        // The same name: No keeps the dialog open, and Esc then ends it.
        g_script.Dialog([&](cQNWin* w) {
            // The building has a file since the first run, and its name is now the one proposed.
            EXPECT_EQ(EditText(w, kFileDialogName), "Tower");
            // An emptied name field keeps the building's name.
            Type(w, kFileDialogBuildingName, "");
            Send(w, kQNEventKeyDown, 13);
            EXPECT_TRUE(w->IsVisible());
            Send(w, kQNEventKeyDown, 0x1B);
        });
        // Steps are queued in the order in which the windows come up: first the dialog, then the
        // box that its Enter opens.
        g_script.Box(Str(701), kNo);
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 0u);
        std::ifstream again(host, std::ios::binary);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), saved);
        EXPECT_EQ(building->GetNameText().Text(), "My tower");

        // The extension is always added, exactly as typed or not.
        for (const char* typed : {"House.bld", "Shed.BLD"}) {
            g_script.Dialog([typed](cQNWin* w) {
                Type(w, kFileDialogName, typed);
                Send(w, kQNEventKeyDown, 13);
            });
            EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 1u);
            // "House.bld" is saved as "House.bld.bld" and "Shed.BLD" as "Shed.BLD.bld". A typed
            // extension is treated as part of the name.
            EXPECT_EQ(dialog->GetPath().Text(), buildings + typed + ".bld");
        }

        // Each forbidden character, a vanished folder, and a target that cannot be
        // written: a box each, and the dialog stays open.
        fs::create_directories(HostOf(buildings + "x.bld"));
        // The folder made just above has the name that a building called "x" would be saved under,
        // so that save meets something existing and then cannot write it. This second folder is
        // there to be entered and removed.
        fs::create_directories(HostOf(buildings + "Gone"));
        const std::string forbidden = "<>:\"/\\|*?";
        g_script.Dialog([&](cQNWin* w) {
            // Nine characters give nine refusals in one run of the dialog. Each name, such as
            // "a<b", comes back in the text of its box.
            for (char c : forbidden) {
                const std::string name = std::string("a") + c + "b";
                Type(w, kFileDialogName, name);
                Send(w, kQNEventKeyDown, 13);
                EXPECT_TRUE(w->IsVisible()) << c;
            }
            // Two boxes follow this Enter: the overwrite question, answered with Yes, and then the
            // report that the file could not be written.
            Type(w, kFileDialogName, "x");
            Send(w, kQNEventKeyDown, 13);
            EXPECT_TRUE(w->IsVisible());
            const std::vector<cQNString>& entries = dialog->GetEntries();
            // The entry's index is looked up by its text, so the test does not depend on what else
            // the folder holds. It stays -1 if the folder is not listed, and the ASSERT then
            // prevents a bad selection.
            i32 gone = -1;
            for (size_t i = 0; i < entries.size(); ++i) {
                if (entries[i].Text() == Entry(kGlyphFolder, "Gone")) {
                    gone = static_cast<i32>(i);
                }
            }
            ASSERT_GE(gone, 0);
            Select(w, gone);
            Activate(w);
            EXPECT_EQ(dialog->GetFolder().Text(), buildings + "Gone\\");
            // The typed name stays in a save mode.
            EXPECT_EQ(EditText(w, kFileDialogName), "x");
            // Removed only after the dialog has entered it, so the loss comes to light when the
            // user confirms. "y" is a valid name, and only the folder can be the reason for the
            // refusal.
            fs::remove(HostOf(buildings + "Gone"));
            Type(w, kFileDialogName, "y");
            Send(w, kQNEventKeyDown, 13);
            EXPECT_TRUE(w->IsVisible());
            Send(w, kQNEventKeyDown, 0x1B);
        });
        for (char c : forbidden) {
            // One box per forbidden character, in the order typed. With the three after them the
            // script answers twelve boxes for this one dialog.
            g_script.Box(WithName(716, std::string("a") + c + "b"), kOK);
        }
        g_script.Box(Str(701), kYes);
        g_script.Box(Str(715), kOK);
        g_script.Box(WithName(718, "y"), kOK);
        // The result is 0 because the dialog survived every refusal and was ended with Esc.
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 0u);
        dialog->Release();
    });
}

// Enter goes where the keyboard focus is, and the dialog gives it to the list: with no
// entry selected, Enter there confirms the name typed or proposed as Enter on the dialog
// does, and still does nothing without a name.
TEST(FileDialog, EnterInTheListConfirmsTheNameWhenNoEntryIsSelected) {
    InEditor(nullptr, [] {
        const std::string buildings = DataFolder() + "Buildings\\";
        NewBuilding();
        auto* dialog = new cFileDialog();
        // The key goes to the focused window, as a user's would, and not to the dialog as in the
        // other tests. The two checks before it pin down the case: focus on the list and no entry
        // selected.
        auto enter = [](cQNWin* w) {
            cQNWin* focus = Windows()->GetFocus();
            ASSERT_EQ(focus, w->GetChildByID(kFileDialogList));
            EXPECT_EQ(Selection(w), -1);
            Send(focus, kQNEventKeyDown, 13);
        };
        // Confirmed at once, or ended here so that the run goes on.
        auto confirmed = [](cQNWin* w) {
            // The dialog counts as confirmed when it is no longer visible right after Enter,
            // before RunDialog has returned.
            EXPECT_FALSE(w->IsVisible()) << "Enter left the dialog up";
            if (w->IsVisible()) {
                Send(w, kQNEventKeyDown, 0x1B);
            }
        };
        // The building's proposed name, untouched.
        g_script.Dialog([&](cQNWin* w) {
            EXPECT_EQ(EditText(w, kFileDialogName), Str(466));
            enter(w);
            confirmed(w);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 1u);
        // The result alone does not show which name was used; the file under the proposed name
        // does.
        EXPECT_TRUE(fs::exists(HostOf(buildings + Str(466) + ".bld")));
        // A name typed in the sprite-file dialog.
        g_script.Dialog([&](cQNWin* w) {
            Type(w, kFileDialogName, "town");
            enter(w);
            confirmed(w);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeSpriteFile), 1u);
        // Only the last part of the path is compared, which shows that the typed name was taken
        // and that this mode adds ".vsk".
        EXPECT_EQ(fs::path(HostOf(dialog->GetPath().Text())).filename(), "town.vsk");
        // No name: Enter leaves the dialog up, and Esc ends it.
        g_script.Dialog([&](cQNWin* w) {
            // Nothing is proposed in this mode, and the field is emptied all the same, so the test
            // does not rest on that.
            Type(w, kFileDialogName, "");
            enter(w);
            EXPECT_TRUE(w->IsVisible());
            Send(w, kQNEventKeyDown, 0x1B);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveSet), 0u);
        dialog->Release();
    });
}

TEST(FileDialog, OpeningShowsEachFilesInformationAndReportsAFileThatFailsToLoad) {
    InEditor(nullptr, [] {
        const std::string buildings = DataFolder() + "Buildings\\";
        SaveBuildingFile(buildings + "Alpha.bld", "Alpha house", 521, 0x1234);
        SaveBuildingFile(buildings + "Cedar.bld", "Cedar", 522, 0x0F0F);
        {
            // The inner block closes both streams at its end, so the shortened file is completely
            // written before the dialog reads it.
            std::ifstream in(HostOf(buildings + "Alpha.bld"), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            std::ofstream out(HostOf(buildings + "Broken.bld"), std::ios::binary);
            // The first third keeps a genuine beginning and lacks the rest: 3000 bytes would
            // become 1000. The file is listed by its name like the others and fails only when it
            // is read.
            out << bytes.substr(0, bytes.size() / 3);
        }
        cBuilding* current = NewBuilding();
        const std::string pathBefore = GetEditorApp()->GetCurrentBuildingPath().Text();
        sModelInfo info;
        cQNBuffer* stored = nullptr;
        // The thumbnail as the application reads it from the file is the reference for the
        // preview, so both have gone through the same saving and loading.
        ASSERT_TRUE(
            GetEditorApp()->ReadBuildingInfo((buildings + "Alpha.bld").c_str(), &stored, info));
        const std::vector<u16> alpha = Pixels(stored);
        stored->Release();
        auto* dialog = new cFileDialog();
        auto preview = [](cQNWin* w) {
            auto* bitmap = dynamic_cast<cQNWinBitmap*>(w->GetChildByID(kFileDialogPreview));
            // A missing bitmap gives one pixel of value 1, which cannot be mistaken for the empty
            // preview expected of the damaged file.
            return bitmap ? Pixels(bitmap->GetBuffer()) : std::vector<u16>{1};
        };
        auto description = [](cQNWin* w) {
            cQNString text;
            if (auto* box = Get<cIQNWinTextBox>(w, kFileDialogDescription)) {
                box->GetText(&text);
            }
            return text.Text();
        };
        g_script.Dialog([&](cQNWin* w) {
            // The first file's information at once.
            EXPECT_EQ(Shown(w), (std::vector<std::string>{Entry(kGlyphParent, ""),
                                                          Entry(kGlyphBuilding, "Alpha"),
                                                          Entry(kGlyphBuilding, "Broken"),
                                                          Entry(kGlyphBuilding, "Cedar")}));
            // Index 0 is the way to the parent folder, so the first file is at 1.
            EXPECT_EQ(Selection(w), 1);
            EXPECT_EQ(preview(w), alpha);
            EXPECT_EQ(EditText(w, kFileDialogBuildingName), "Alpha house");
            // In this mode the category is a text edit, since it only shows the file's value; the
            // save mode has a combo box under the same ID.
            EXPECT_EQ(EditText(w, kFileDialogCategory), Str(521));
            EXPECT_EQ(description(w), "about Alpha house");
            // Another file's when it is selected; the same again reads nothing.
            Select(w, 3);
            EXPECT_EQ(EditText(w, kFileDialogBuildingName), "Cedar");
            // With the file gone, a second reading would fail and empty the fields. That they
            // still show Cedar proves that selecting the same entry again does not read the file.
            fs::remove(HostOf(buildings + "Cedar.bld"));
            Select(w, 3);
            EXPECT_EQ(EditText(w, kFileDialogBuildingName), "Cedar");
            EXPECT_EQ(EditText(w, kFileDialogCategory), Str(522));
            // A damaged file: an empty preview and empty fields.
            Select(w, 2);
            EXPECT_EQ(preview(w), std::vector<u16>{});
            EXPECT_EQ(EditText(w, kFileDialogBuildingName), "");
            EXPECT_EQ(EditText(w, kFileDialogCategory), "");
            EXPECT_EQ(description(w), "");
            // The name is filled in although the information could not be read, so the file can
            // still be confirmed and its loading fail.
            EXPECT_EQ(EditText(w, kFileDialogName), "Broken");
            Send(w, kQNEventKeyDown, 13);
        });
        g_script.Box(WithName(717, "Broken.bld"), kOK);
        // No Esc is needed here: a file that fails to load ends the dialog with 0 once its box is
        // answered, whereas a refused save keeps the dialog open.
        EXPECT_EQ(RunDialog(*dialog, kFileModeOpenBuilding), 0u);
        EXPECT_EQ(GetEditorApp()->GetCurrentBuilding(), current);
        EXPECT_EQ(GetEditorApp()->GetCurrentBuildingPath().Text(), pathBefore);
        // The folder is remembered although the load failed, unlike when the dialog is cancelled.
        EXPECT_EQ(cFileDialog::FolderMemory(0).Text(), buildings);

        // The good one opens and becomes current with its path.
        g_script.Dialog([&](cQNWin* w) {
            EXPECT_EQ(Selection(w), 1);
            // Activating a file confirms the dialog, where activating a folder only enters it.
            Activate(w);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeOpenBuilding), 1u);
        ASSERT_NE(GetEditorApp()->GetCurrentBuilding(), current);
        EXPECT_EQ(GetEditorApp()->GetCurrentBuilding()->GetNameText().Text(), "Alpha house");
        EXPECT_EQ(GetEditorApp()->GetCurrentBuildingPath().Text(), buildings + "Alpha.bld");
        dialog->Release();
    });
}

TEST(FileDialog, TheComboListsTheDrivesAndTheChainAndTheListFollowsTheUser) {
    // Declared outside the editor run so that the folders behind the two drives last until the
    // child has ended.
    voxtest::TempFolder drives;
    fs::create_directories(drives.Path() + "/d/Data/Buildings/Sub");
    fs::create_directories(drives.Path() + "/a");
    const std::string longName = "A building whose name is far too long for the list to show";
    InEditor(nullptr, [&] {
        // The drives must be known before the saves below, whose paths begin with them.
        plat::AddDriveForTesting('D', plat::kDriveFixed, "DATA", drives.Path() + "/d");
        plat::AddDriveForTesting('A', plat::kDriveRemovable, "", drives.Path() + "/a");
        SaveBuildingFile("d:\\Data\\Buildings\\Gamma.bld", "Gamma", 521, 0x2222);
        SaveBuildingFile("d:\\Data\\Buildings\\" + longName + ".bld", "Long", 521, 0x2222);
        SaveBuildingFile("a:\\Only.bld", "Only", 521, 0x3333);
        NewBuilding();
        auto* dialog = new cFileDialog();
        // Slot 0 is the remembered folder of the building modes. Setting it makes the dialog start
        // on the added drive instead of in the data folder.
        cFileDialog::FolderMemory(0) = "d:\\Data\\Buildings\\";
        g_script.Dialog([&](cQNWin* w) {
            // A folder is indented by five blanks for each level below its drive: five for "Data",
            // ten for "Buildings".
            const std::string blank5(5, ' ');
            EXPECT_EQ(ComboItems(w, kFileDialogDrives),
                      (std::vector<std::string>{
                          Entry(kGlyphRemovableDrive, "a:"), Entry(kGlyphFixedDrive, "c:"),
                          Entry(kGlyphFixedDrive, "d:"), blank5 + Entry(kGlyphFolder, "Data"),
                          blank5 + blank5 + Entry(kGlyphFolder, "Buildings")}));
            auto* combo = Get<cIQNWinComboBox>(w, kFileDialogDrives);
            // The items are a:, c:, d:, Data and Buildings, so the open folder is at index 4.
            EXPECT_EQ(combo->GetSelection(), 4);
            // Entries wider than the list are cut; the dialog keeps the full texts.
            const std::vector<cQNString>& entries = dialog->GetEntries();
            // The parent, the sub-folder and two files. Folders come before files, and the
            // selection checked below skips both the parent and "Sub" to reach the first file at
            // index 2.
            ASSERT_EQ(entries.size(), 4u);
            EXPECT_EQ(entries[1].Text(), Entry(kGlyphFolder, "Sub"));
            EXPECT_EQ(entries[2].Text(), Entry(kGlyphBuilding, longName));
            EXPECT_EQ(entries[3].Text(), Entry(kGlyphBuilding, "Gamma"));
            EXPECT_EQ(Selection(w), 2);
            const std::string cut = Shown(w)[2];
            // The cut text is shorter than the full entry and ends in string 0x646, which marks
            // that something was left out.
            EXPECT_LT(cut.size(), entries[2].Size());
            EXPECT_EQ(cut.substr(cut.size() - Str(0x646).size()), Str(0x646));
            // OK for an entry's name in any case, a sub-folder's too; blanks stay.
            for (auto [typed, enabled] : {std::pair<const char*, bool>{"gAMMA", true},
                                          {"Sub", true},
                                          {"Gam", false},
                                          {" Gamma ", false}}) {
                // Each change of the text settles OK anew. The whole name has to match: "Gam" is
                // only the beginning of an entry, and the blanks around " Gamma " make it a
                // different name.
                Type(w, kFileDialogName, typed);
                EXPECT_EQ(OKEnabled(w), enabled) << typed;
            }
            // A drive goes to its root: no parent entry, the first file selected.
            combo->SetSelection(0, true);
            EXPECT_EQ(dialog->GetFolder().Text(), "a:\\");
            EXPECT_EQ(Shown(w), std::vector<std::string>{Entry(kGlyphBuilding, "Only")});
            EXPECT_EQ(Selection(w), 0);
            // A chain item goes to its folder.
            combo->SetSelection(2, true);
            EXPECT_EQ(dialog->GetFolder().Text(), "d:\\");
            EXPECT_EQ(ComboItems(w, kFileDialogDrives).size(), 3u);
            // A drive's root has no parent entry, so the folder "Data" is at index 0.
            Select(w, 0);
            Activate(w);
            EXPECT_EQ(dialog->GetFolder().Text(), "d:\\Data\\");
            combo = Get<cIQNWinComboBox>(w, kFileDialogDrives);
            // "Data" now follows a:, c: and d:, at index 3.
            EXPECT_EQ(combo->GetSelection(), 3);
            // In an open mode the name becomes the new folder's first file, or empty.
            EXPECT_EQ(EditText(w, kFileDialogName), "");
            EXPECT_FALSE(OKEnabled(w));
            // Below the root index 0 is the parent again, so "Buildings" is at 1.
            Select(w, 1);
            Activate(w);
            EXPECT_EQ(dialog->GetFolder().Text(), "d:\\Data\\Buildings\\");
            EXPECT_EQ(EditText(w, kFileDialogName), longName);
            // A sub-folder removed before it is entered lists empty, with its parent.
            fs::remove(drives.Path() + "/d/Data/Buildings/Sub");
            Select(w, 1);
            Activate(w);
            ASSERT_EQ(dialog->GetEntries().size(), 1u);
            EXPECT_EQ(dialog->GetEntries()[0].Text(), Entry(kGlyphParent, ""));
            Send(w, kQNEventKeyDown, 0x1B);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeOpenBuilding), 0u);

        // In a save mode the typed name stays through navigation, trimmed for the path.
        g_script.Dialog([&](cQNWin* w) {
            Type(w, kFileDialogName, "  Tower  ");
            // The dialog starts in "Buildings" again although the last run ended elsewhere: Esc
            // does not change the remembered folder. The blanks are dropped from the path only,
            // while the field keeps them.
            EXPECT_EQ(dialog->GetPath().Text(), "d:\\Data\\Buildings\\Tower.bld");
            Select(w, 0);
            Activate(w);
            EXPECT_EQ(dialog->GetFolder().Text(), "d:\\Data\\");
            EXPECT_EQ(EditText(w, kFileDialogName), "  Tower  ");
            Send(w, kQNEventKeyDown, 0x1B);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeSaveBuilding), 0u);

        // A memory naming a folder that is gone: the data folder.
        cFileDialog::FolderMemory(0) = "d:\\Data\\Vanished\\";
        g_script.Dialog([&](cQNWin* w) {
            // The fallback is the data folder itself. With nothing remembered, the dialog would
            // start in "Buildings" below it.
            EXPECT_EQ(dialog->GetFolder().Text(), DataFolder());
            Send(w, kQNEventKeyDown, 0x1B);
        });
        EXPECT_EQ(RunDialog(*dialog, kFileModeOpenBuilding), 0u);
        dialog->Release();
        // The added drives are taken out once no dialog uses them any more.
        plat::RemoveDriveForTesting('D');
        plat::RemoveDriveForTesting('A');
    });
}

} // namespace

// The dialog takes the focus for its list while it is built: once it ends, cancelled or
// confirmed, the view has it again, so that the hot keys work without a click.
TEST(FileDialog, TheViewHasTheFocusBackOnceTheDialogEnds) {
    InEditor(nullptr, [] {
        const std::string buildings = DataFolder() + "Buildings\\";
        SaveBuildingFile(buildings + "Alpha.bld", "Alpha house", 521, 0x1234);
        NewBuilding();
        cEditorFrame* frame = GetEditorApp()->GetMainFrame();
        ASSERT_NE(frame, nullptr);
        // The editor screen is shown first, so that the frame has a view which can take the focus.
        const sQNMessage show{kFrameCmdEditorScreen, 0, 0, 0};
        frame->DoMessage(&show);
        cConstructionView* view = frame->GetView();
        ASSERT_NE(view, nullptr);
        const auto esc = [](cQNWin* w) { Send(w, kQNEventKeyDown, 0x1B); };
        // This goes to the dialog and not to the focused list, so the name typed before it is
        // confirmed even when a file is selected.
        const auto enter = [](cQNWin* w) { Send(w, kQNEventKeyDown, 13); };
        const struct {
            const char* what;
            // The frame is given the command and runs the dialog itself, because what happens to
            // the focus after the dialog is part of what is tested.
            u32 command;
            std::function<void(cQNWin*)> act;
        } rows[] = {
            {"save as, cancelled", kFrameCmdSaveBuildingAs, esc},
            {"save as, confirmed", kFrameCmdSaveBuildingAs,
             [&](cQNWin* w) {
                 Type(w, kFileDialogName, "focus");
                 enter(w);
             }},
            {"open, cancelled", kFrameCmdOpenBuilding, esc},
            {"open, confirmed", kFrameCmdOpenBuilding,
             [&](cQNWin* w) {
                 Type(w, kFileDialogName, "Alpha");
                 enter(w);
             }},
        };
        for (const auto& row : rows) {
            // Each row starts with the focus on the view, whatever the row before has left behind.
            view->SetFocus();
            ASSERT_EQ(Windows()->GetFocus(), view);
            cQNWin* during = nullptr;
            g_script.Dialog([&](cQNWin* w) {
                // The focus is noted while the dialog is up. Had the view kept it all along,
                // finding it there afterwards would prove nothing.
                during = Windows()->GetFocus();
                row.act(w);
            });
            const sQNMessage command{row.command, 0, 0, 0};
            // Returns only when the dialog has ended, so the script and the focus can be checked
            // at once. RunDialog is not involved, hence the check for left-over steps here.
            frame->DoMessage(&command);
            EXPECT_TRUE(g_script.Done()) << row.what;
            EXPECT_NE(during, view) << row.what;
            EXPECT_EQ(Windows()->GetFocus(), view) << row.what;
        }
        // The frame does not report the dialog's result, so the confirmed rows are judged by what
        // they leave: the file saved as "focus", and "Alpha", opened last, as the current
        // building.
        EXPECT_TRUE(fs::exists(HostOf(buildings + "focus.bld")));
        EXPECT_EQ(fs::path(HostOf(GetEditorApp()->GetCurrentBuildingPath().Text())).filename(),
                  "Alpha.bld");
    });
}
