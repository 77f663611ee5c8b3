// The editor's screens in the running program on the default pack: the building browser's
// panel, the mode bar, the new-building prompt, the menu and art screens and the file list,
// each looked at from inside the run once the frame has shown its menu.
#include "EditorRunFixture.h"

#include "editor/app/ArtScreen.h"
#include "editor/app/BuildingBrowser.h"
#include "editor/app/EditorFrame.h"
#include "editor/app/FileListWin.h"
#include "editor/app/KeyBuildingList.h"
#include "editor/app/MenuScreen.h"
#include "editor/app/ModeBar.h"
#include "editor/app/PromptDialog.h"
#include "editor/model/Building.h"
#include "framework/core/QNDirectoriesW95.h"
#include "framework/core/QNFramework.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/windows/QNWinBitmap.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinBtnGroup.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinTextEdit.h"
#include "platform/PlatPaths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using voxtest::Hex;
using voxtest::Log;
using voxtest::LogValue;

// The id that Finish posts to the recorder itself. DoMessage tests for it first, so it must differ
// from the ids handed to Watch, or a recorded command would end the run.
constexpr u32 kFinish = 0x7E57F1D0;

// Null while there is no application or no main frame, so a look tests the result before using it.
cEditorFrame* Frame() {
    cEditorApp* app = GetEditorApp();
    return app ? app->GetMainFrame() : nullptr;
}

// Records the commands posted while a look runs; the finish message ends the run.
class cRecorder : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The recorder is a static object, so the counts are constant and releasing it frees nothing.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        if (message->id == kFinish) {
            if (onFinish) {
                onFinish();
            }
            // The ids are logged as one line in the order of delivery, for example
            // "63CC698F,63CC6990", or "none". The line must be written before the quit, as the
            // parent compares it after the run.
            Log("posted", seen.empty() ? "none" : seen);
            QNFramework()->Quit(0);
        } else {
            seen += (seen.empty() ? "" : ",") + Hex(message->id);
        }
        return true;
    }
    // The frame stops hearing these ids, so that it opens nothing while the look runs.
    void Watch(std::initializer_list<u32> ids) {
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        // The frame's subscriptions are not put back afterwards. That is acceptable because a look
        // which calls Watch ends its run with Finish, and the next run has a child process of its
        // own.
        for (u32 id : ids) {
            if (cEditorFrame* frame = Frame()) {
                server->RemoveNotification(frame, id);
            }
            server->AddNotification(this, id);
        }
    }
    // Ends the run by way of the message queue instead of quitting directly. Commands that the
    // look posted are still waiting at this point; quitting at once would lose them, while a
    // posted finish message lets them be delivered and recorded first.
    void Finish() {
        const sQNMessage finish{kFinish, 0, 0, 0};
        QNFramework()->GetMessageServer()->AddNotification(this, kFinish);
        QNFramework()->GetMessageServer()->Post(&finish);
    }
    std::string seen;
    std::function<void()> onFinish;
};
cRecorder g_recorder;

std::string Rect(cQNWin* window) {
    if (!window) {
        return "none";
    }
    // Absolute edges become a position and a size: left 255, top 185, right 545, bottom 415 gives
    // "255,185,290x230".
    const sQNRect& r = window->GetAbsRectRef();
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right - r.left) + "x" + std::to_string(r.bottom - r.top);
}

std::string Flag(bool on) {
    return on ? "1" : "0";
}

// Runs the look once, at the first showing of the menu.
voxtest::sEditorRun Look(std::function<void()> look,
                         std::vector<std::string> args = {"-w", "-r800x600"}) {
    // Makes the settings for a run that the look itself must end, through Quit or the recorder's
    // Finish. If it does neither, SIGTERM follows 15 seconds after Init begins, so a look that
    // hangs does not hang the test.
    voxtest::sEditorRun run;
    run.args = std::move(args);
    run.quitOnMenu = false;
    run.sigtermAfter = 15000;
    // The look is captured by value because the returned settings outlive this function's
    // parameter.
    run.onMenu = [look] {
        // This static belongs to the lambda's code and so is shared by the callbacks of all Look
        // calls in a process. It still works once per run, since the callback is called in the
        // child and the parent's copy stays false for the next run.
        static bool done = false;
        if (!done) {
            done = true;
            look();
        }
    };
    return run;
}

// Exercises one browser from page layout to a save that fails, logging each finding under a name
// that the parent checks afterwards. The order inside the look matters: the untouched page is
// measured first, commands are clicked only once the recorder has taken them over from the frame,
// and the assignment comes before the save because the save has to fail on the assigned file.
TEST(EditorScreens, TheBrowserBuildsItsPanelAndAnswersItsEvents) {
    voxtest::cEditorFolder folder;
    // The look captures nothing, so it reaches the path through a static. It has to be filled in
    // before RunEditor, so that the child starts with the value.
    static std::string g_set;
    g_set = folder.At("old.bst");
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // child starts.
    std::ofstream(g_set) << "the set as it was";
    const voxtest::sEditorRun run = Look([] {
        cEditorFrame* frame = Frame();
        cBuildingBrowser* browser = frame ? frame->GetBrowser() : nullptr;
        cQNWin* window = frame ? frame->GetBrowserWindow() : nullptr;
        // Without a browser the look logs that and quits by itself; the expectations below then
        // fail on missing values instead of the child crashing on a null pointer.
        if (!browser || !window) {
            Log("browser", "none");
            QNFramework()->Quit(0);
            return;
        }
        Log("state", Hex(GetEditorStartupState()));
        Log("id", Hex(window->GetID()));
        // The number of slots on the page and the current one's position counted from 0: "6/3" is
        // the fourth of six.
        Log("page", std::to_string(browser->GetSlotCount()) + "/" +
                        std::to_string(browser->GetCurrentPosition()));
        Log("slots", std::to_string(browser->GetSlotTotal()));
        Log("forward", Flag(browser->GetForwardButton() != nullptr));
        Log("zone-r", Flag(browser->GetZoneTab(0) && browser->GetZoneTab(0)->IsChecked()));
        Log("zone-c", Flag(browser->GetZoneTab(1) && browser->GetZoneTab(1)->IsChecked()));
        Log("file-area", Rect(window->GetChildByID(kBrowserFileAreaID)));
        Log("frame-image", Rect(window->GetChildByID(kBrowserFrameBitmap)));
        Log("first-picture", Rect(window->GetChildByID(kBrowserSlotPicture)));
        std::string page;
        // The slot pictures have consecutive ids. A missing one is written as "none" so that the
        // other numbers keep their places in the expected text. The lefts are relative to the
        // parent, unlike those of Rect.
        for (u32 k = 0; k < 6; ++k) {
            cQNWin* picture = window->GetChildByID(kBrowserSlotPicture + k);
            page += picture ? std::to_string(picture->GetLeft()) + "," : "none,";
        }
        cQNWin* frameImage = window->GetChildByID(kBrowserFrameBitmap);
        cIQNWinBtn* forward = browser->GetForwardButton();
        cIQNWinBtn* back = browser->GetBackButton();
        cIQNWinBtn* revert = browser->GetRevertButton();
        auto at = [](cQNWin* w) {
            return w ? std::to_string(w->GetLeft()) + "," + std::to_string(w->GetTop()) : "none";
        };
        page += " frame " + at(frameImage) + " back " + at(back ? back->GetWindow() : nullptr) +
                " forward " + at(forward ? forward->GetWindow() : nullptr) + " revert " +
                at(revert ? revert->GetWindow() : nullptr);
        Log("page-at", page);
        Log("picture-shown", Flag(browser->GetPagePicture(0) != nullptr));
        Log("revert-enabled", Flag(browser->GetRevertButton() &&
                                   browser->GetRevertButton()->GetWindow()->IsEnabled()));
        Log("file-list", Flag(browser->GetFileList() != nullptr));
        // Asked again, the browser hands out the same window, without a reference of its
        // own: the frame never releases it (the leak check at the end tells).
        cQNWin* again = nullptr;
        Log("window-again", Flag(browser->GetWindow(&again) && again == window));
        // Every control shown lies inside the screen's left, top and bottom edges, the
        // strip's lowest row too (the page geometry itself takes the last slot a pixel past
        // the right edge at 800).
        static std::string outside;
        // The callback captures nothing either, which is why the findings collect in a static
        // string. It notes a control's id and rectangle, so a failure shows which control strayed
        // and where it stands.
        window->EnumChildren(
            kIID_IQNWin,
            [](cQNWin* parent, u32 id, void* child, QNWord) {
                // The child arrives as a void pointer to the interface asked for, cIQNWin. It must
                // be cast back to exactly that type before going on to cQNWin; a direct cast would
                // be wrong wherever the interface is not at the start of the object.
                auto* shown = static_cast<cQNWin*>(static_cast<cIQNWin*>(child));
                const sQNRect& r = shown->GetAbsRectRef();
                const sQNRect& screen = parent->GetAbsRectRef();
                if (shown->TestFlags(QNWIN_VISIBLE) &&
                    (r.left < screen.left || r.top < screen.top || r.bottom > screen.bottom)) {
                    outside += Hex(id) + "@" + Rect(shown) + ";";
                }
                return true;
            },
            0);
        Log("outside", outside.empty() ? "none" : outside);
        // Keys are swallowed; a second create event builds nothing.
        const u32 children = window->GetChildCount();
        Log("keys", Flag(browser->OnEvent(window, kQNEventKeyDown, 'A', 0)) +
                        Flag(browser->OnEvent(window, kQNEventKeyUp, 0x1B, 0)));
        Log("again", Flag(browser->OnEvent(window, kUIEventCreate, 0, 0)) +
                         std::to_string(window->GetChildCount() == children));
        cQNWin* area = window->GetChildByID(kBrowserFileAreaID);
        Log("area-again", Flag(area && browser->OnEvent(area, kUIEventCreate, 0, 0)));
        // The button table; save without a set file asks for a name at once.
        g_recorder.Watch({0x63CC699A, 0x63CC6997, 0x63CC6996, 0x63CC6995});
        std::string answers;
        // The order of the ids is the order of the digits: the six buttons are answered, the two
        // spacers and the made-up id are not, which gives "111111000".
        for (u32 id : std::initializer_list<u32>{
                 kBrowserExportButton, kBrowserHeaderButton, kBrowserSaveButton,
                 kBrowserSaveAsButton, kBrowserOpenButton, kBrowserNewButton, kBrowserSpacerTop,
                 kBrowserSpacerBottom, 0x12345678u}) {
            answers += Flag(browser->OnEvent(window, kQNEventNotify, 1, id));
        }
        Log("clicks", answers);
        // Zone C, then stepping and back.
        browser->OnEvent(window, kQNEventNotify, 1, kBrowserZoneTabR + 1);
        Log("zone-c-now", Flag(browser->IsZoneShown(1)) + Flag(browser->IsZoneShown(0)) +
                              Flag(browser->GetZoneTab(0) && browser->GetZoneTab(0)->IsChecked()));
        // Returning to zone R starts at its first slot: one step forward then gives index 1.
        browser->OnEvent(window, kQNEventNotify, 1, kBrowserZoneTabR);
        browser->StepForward();
        Log("index", std::to_string(browser->GetCurrentIndex()));
        // A preview of lot 1 (one of the key pictures stands in for its thumbnail): assign
        // is enabled on a lot-1 slot only; assigned, the slot shows its picture with the
        // compare button, and holding that shows the key picture again.
        const auto& zoneR = browser->GetZoneEntries(0);
        i32 one = -1, two = -1;
        // Finds the first slot of each lot size. The indexes stay -1 when a size is missing, and
        // then the whole assignment part is skipped, so its expectations fail for want of log
        // lines.
        for (i32 i = 0; i < static_cast<i32>(zoneR.size()); ++i) {
            if (zoneR[i].lotSize == 1 && one < 0) {
                one = i;
            } else if (zoneR[i].lotSize == 2 && two < 0) {
                two = i;
            }
        }
        if (one >= 0 && two >= 0) {
            // The preview names a building file that does not exist. Assigning it works, since
            // that needs no more than the picture and the lot size, but the later save cannot read
            // the file.
            browser->SetPreviewForTesting(cQNString("c:\\x.bld"), cQNString("X"), 1,
                                          zoneR[one].keyPicture);
            cQNWin* assign = browser->GetAssignButton()->GetWindow();
            // The page is refreshed after each change of index, before the button's state is read.
            // The same lot-1 preview must leave the button disabled on the lot-2 slot and enabled
            // on the lot-1 slot, which are the first two digits of "assign".
            browser->SetCurrentIndex(two);
            browser->RefreshPage(-1);
            const bool onTwo = assign->IsEnabled();
            browser->SetCurrentIndex(one);
            browser->RefreshPage(-1);
            const bool onOne = assign->IsEnabled();
            // The current slot's size caption stands beside the assign tab, not under it.
            const sQNRect& tab = assign->GetAbsRectRef();
            cQNWin* size = browser->GetCurrentSizeCaption()
                               ? browser->GetCurrentSizeCaption()->GetWindow()
                               : nullptr;
            // Without a caption the tab's own rectangle stands in. It overlaps itself, so the
            // result reads "none covered" and cannot pass for a clear caption.
            const sQNRect caption = size ? size->GetAbsRectRef() : tab;
            // Two rectangles overlap when they do so both across and down. The comparisons are
            // strict, so a caption that merely touches the tab's edge counts as clear.
            const bool covered = caption.left < tab.right && tab.left < caption.right &&
                                 caption.top < tab.bottom && tab.top < caption.bottom;
            Log("size-caption", (size ? size->GetCaption().c_str() : std::string("none")) +
                                    (covered ? " covered" : " clear"));
            browser->OnEvent(window, kQNEventNotify, 1, kBrowserAssignButton);
            // Pictures and compare buttons are addressed by position on the page, not by index in
            // the zone, so the current position is taken after the click.
            const i32 c = browser->GetCurrentPosition();
            const sBrowserEntry& slot = zoneR[one];
            // The assigned picture must also be non-null, or an empty page picture would equal an
            // empty assignment and pass.
            const bool shown = browser->GetPagePicture(c) == slot.assignedPicture &&
                               slot.assignedPicture && browser->IsCompareShown(c);
            // Holding and letting go are sent as two separate states. The key picture must appear
            // during the first, and the assigned one must return with the second.
            browser->OnHeldState(kBrowserCompareButton + c, true);
            const bool held = browser->GetPagePicture(c) == slot.keyPicture;
            browser->OnHeldState(kBrowserCompareButton + c, false);
            const bool back = browser->GetPagePicture(c) == slot.assignedPicture;
            // Seven digits: enabled on lot 2, enabled on lot 1, assigned picture shown, key
            // picture while held, assigned picture back, set modified, revert enabled. Only the
            // first must be 0, hence "0111111".
            Log("assign", Flag(onTwo) + Flag(onOne) + Flag(shown) + Flag(held) + Flag(back) +
                              Flag(browser->IsSetModified()) +
                              Flag(browser->GetRevertButton()->GetWindow()->IsEnabled()));
            // A save onto the set file that fails (the slot's ".bld" is not there) asks for
            // another name.
            browser->SetSetFile(cQNString(plat::MapToWindowsPath(g_set, false)));
            Log("failed-save",
                Flag(browser->OnEvent(window, kQNEventNotify, 1, kBrowserSaveButton)));
        }
        g_recorder.Finish();
    });
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "state"), "63CC6790");
    EXPECT_EQ(LogValue(result.log, "id"), "63CC678E");
    // 800 wide with a 150-pixel frame image.
    EXPECT_EQ(LogValue(result.log, "page"), "6/3");
    EXPECT_NE(LogValue(result.log, "slots"), "0");
    EXPECT_EQ(LogValue(result.log, "forward"), "1");
    EXPECT_EQ(LogValue(result.log, "zone-r"), "1");
    EXPECT_EQ(LogValue(result.log, "zone-c"), "0");
    EXPECT_NE(LogValue(result.log, "file-area"), "none");
    EXPECT_NE(LogValue(result.log, "frame-image"), "none");
    EXPECT_EQ(LogValue(result.log, "picture-shown"), "1");
    EXPECT_EQ(LogValue(result.log, "revert-enabled"), "0");
    EXPECT_EQ(LogValue(result.log, "file-list"), "1");
    EXPECT_EQ(LogValue(result.log, "outside"), "none");
    EXPECT_EQ(LogValue(result.log, "window-again"), "1");
    // The strip of 566 - 176 + 23: six slots 121 apart, the current one (at 412) moved half
    // a gap left and 38 right for its back button, the next 44 - gap right of its forward
    // button; the back and forward buttons are 60 high, the revert button 120 below.
    EXPECT_EQ(LogValue(result.log, "page-at"),
              "15,136,257,412,568,689, frame 386,388 back 374,439 forward 530,439 revert 537,533");
    EXPECT_EQ(LogValue(result.log, "keys"), "11");
    EXPECT_EQ(LogValue(result.log, "again"), "11");
    EXPECT_EQ(LogValue(result.log, "area-again"), "1");
    EXPECT_EQ(LogValue(result.log, "clicks"), "111111000");
    EXPECT_EQ(LogValue(result.log, "zone-c-now"), "100");
    EXPECT_EQ(LogValue(result.log, "index"), "1");
    EXPECT_EQ(LogValue(result.log, "assign"), "0111111");
    EXPECT_EQ(LogValue(result.log, "size-caption"), "1 x 1 clear");
    EXPECT_EQ(LogValue(result.log, "failed-save"), "1");
    std::stringstream kept;
    // Read by the parent after the run: the failed save must leave the old bytes in place, not an
    // emptied or half-written file.
    kept << std::ifstream(g_set).rdbuf();
    EXPECT_EQ(kept.str(), "the set as it was");
    // The pair of 63CC6997 comes from the save without a set file followed by save-as. The last
    // 63CC6997 comes from the save that failed, which asks for a name again.
    EXPECT_EQ(LogValue(result.log, "posted"),
              "63CC699A,63CC6997,63CC6997,63CC6996,63CC6995,63CC6997");
    EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
    // The line exists only in a build with the address sanitizer. Without it LogValue gives an
    // empty string, so that is what is expected; with it the value must be 0.
    EXPECT_EQ(LogValue(result.log, "leaks"),
              result.log.find("leaks") == std::string::npos ? "" : "0");
}

// Panels of other widths in the same run, each the first of its size: the page takes
// what fits, and controls left out for want of room are skipped everywhere. Without the
// frame picture nothing is built, and the editor runs on; without key buildings or their
// thumbnails the panel builds with no slots.
TEST(EditorScreens, TheBrowserPageFitsItsWidthAndNeedsItsFramePicture) {
    struct sCase {
        // A path inside the program folder to delete before the run, or null to keep the pack
        // whole. The other fields are the texts that the look must log.
        const char* removed;
        const char* at480;
        const char* at250;
        const char* frameBrowser;
    };
    // The texts read: panel built, slots on the page / current position, then the two buttons.
    // "slot110" means that the assignment worked, the revert worked and the slot is no longer
    // assigned. That part is absent when the panel was not built or the zone has no entries, as in
    // the last three cases.
    const sCase kCases[] = {
        // 480: three positions, the current one last: no forward or revert button. 250:
        // one position; the current slot has none on the page.
        {nullptr, "1 3/2 forward0 revert0 slot110", "1 1/1 forward0 revert0 slot110", "1 slots1"},
        {"Res/UI/Shared/83F0E3A4_ESUI/00000002_frame.bmp", "0 0/0 forward0 revert0",
         "0 0/0 forward0 revert0", "0 slots0"},
        {"Res/UI/Shared/VOXNail.dat", "1 3/2 forward0 revert0", "1 1/1 forward0 revert0",
         "1 slots0"},
        {"Sys/BuildingKeys.INI", "1 3/2 forward0 revert0", "1 1/1 forward0 revert0", "1 slots0"},
    };
    for (const sCase& c : kCases) {
        SCOPED_TRACE(c.removed ? c.removed : "all");
        // A new folder for each case, so that a file removed for one is there again for the next.
        voxtest::cEditorFolder folder;
        if (c.removed) {
            folder.Remove(c.removed);
        }
        const voxtest::sEditorRun run = Look([] {
            cQNWin* root = QNFramework()->GetWinManager()->GetRoot();
            for (i32 width : {480, 250}) {
                // Called ahead of each panel, because the page geometry is to be worked out afresh
                // for 480 and then again for 250 within one process.
                cBuildingBrowser::ForgetScreenSizeForTesting();
                // The key list is read by the first browser of a process: read it again.
                KeyBuildings().Clear();
                auto* browser = new cBuildingBrowser();
                // The test's own reference keeps the browser alive after its window is destroyed;
                // the Release at the end of the loop gives it back.
                browser->AddRef();
                cQNWin* window = nullptr;
                std::string look = "none";
                if (browser->GetWindow(&window) && window) {
                    // The size must be set before the window joins the root, since the page is
                    // fitted to the width while the panel is built. AddChild's result is the first
                    // digit: 0 when the frame picture is missing.
                    window->SetRect(0, 0, width, 566);
                    const bool built = root->AddChild(window);
                    look = Flag(built) + " " + std::to_string(browser->GetSlotCount()) + "/" +
                           std::to_string(browser->GetCurrentPosition()) + " forward" +
                           Flag(browser->GetForwardButton() != nullptr) + " revert" +
                           Flag(browser->GetRevertButton() != nullptr);
                    // The current slot may lie beyond the page: assign and revert still
                    // work on the slot alone.
                    const auto& zoneR = browser->GetZoneEntries(0);
                    if (built && !zoneR.empty()) {
                        // The preview takes the first slot's own lot size, so the assignment
                        // cannot be turned down for a mismatch.
                        browser->SetPreviewForTesting(cQNString("c:\\x.bld"), cQNString("X"),
                                                      zoneR[0].lotSize, zoneR[0].keyPicture);
                        browser->SetCurrentIndex(0);
                        const bool assigned = browser->AssignPreview();
                        // One step out and one back return to slot 0, so the revert acts on the
                        // slot that was just assigned, after the page has moved in between.
                        browser->StepForward();
                        browser->StepBack();
                        const bool reverted = browser->RevertSlot();
                        look += " slot" + Flag(assigned) + Flag(reverted) + Flag(zoneR[0].assigned);
                    }
                    if (built) {
                        // Taken down before the next width is tried, so the two panels do not
                        // stand in the root together. A window that was not added has nothing to
                        // destroy here.
                        root->DestroyChild(window);
                    }
                }
                Log("width-" + std::to_string(width), look);
                browser->Release();
            }
            cEditorFrame* frame = Frame();
            cBuildingBrowser* own = frame ? frame->GetBrowser() : nullptr;
            // The browser that the frame made during start-up, as opposed to the two made here. It
            // shows that the editor itself came through with the file missing: "0 slots0" without
            // the frame picture, "1 slots0" without key buildings or thumbnails.
            Log("frame-browser",
                Flag(own && own->HasPanel()) + " slots" + Flag(own && own->GetSlotTotal() > 0));
            QNFramework()->Quit(0);
        });
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "width-480"), c.at480);
        EXPECT_EQ(LogValue(result.log, "width-250"), c.at250);
        EXPECT_EQ(LogValue(result.log, "frame-browser"), c.frameBrowser);
        EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "leaks"),
                  result.log.find("leaks") == std::string::npos ? "" : "0");
    }
}

// Runs the same checks with the two button pictures and without them. The expected values do not
// depend on the pictures, so a missing bitmap must not cost the bar a button, its layout or its
// commands.
TEST(EditorScreens, TheModeBarSwitchesItsButtonsAndLinesAndBuildsWithoutPictures) {
    for (bool pictures : {true, false}) {
        SCOPED_TRACE(pictures);
        voxtest::cEditorFolder folder;
        if (!pictures) {
            folder.Remove("Res/UI/Shared/6410B233_Main/00000010_editor.bmp");
            folder.Remove("Res/UI/Shared/6410B233_Main/00000011_browser.bmp");
        }
        const voxtest::sEditorRun run = Look([] {
            cEditorFrame* frame = Frame();
            cModeBar* bar = frame ? frame->GetModeBar() : nullptr;
            if (!bar || !bar->GetEditorButton() || !bar->GetBrowserButton()) {
                Log("bar", "none");
                QNFramework()->Quit(0);
                return;
            }
            // Four digits: editor button enabled, browser button enabled, then the two
            // editor-screen windows visible. The button of the current mode is the disabled one,
            // so the editor mode reads "0111" and the browser mode "1000".
            auto state = [&] {
                return Flag(bar->GetEditorButton()->GetWindow()->IsEnabled()) +
                       Flag(bar->GetBrowserButton()->GetWindow()->IsEnabled()) +
                       Flag(bar->GetEditorScreenWindow(0)->TestFlags(QNWIN_VISIBLE)) +
                       Flag(bar->GetEditorScreenWindow(1)->TestFlags(QNWIN_VISIBLE));
            };
            bar->SetMode(nullptr, 0);
            Log("editor", state());
            bar->SetMode(nullptr, 1);
            Log("browser", state());
            // A number that stands for neither mode must give the same state as the browser mode,
            // "1000".
            bar->SetMode(nullptr, 7);
            Log("other", state());
            cQNWin* editor = bar->GetEditorButton()->GetWindow();
            cQNWin* browser = bar->GetBrowserButton()->GetWindow();
            // The buttons must meet without a gap or an overlap, and the right one must end at the
            // screen's width of 800.
            Log("side-by-side",
                Flag(editor->GetRight() == browser->GetLeft() && browser->GetRight() == 800));
            g_recorder.Watch({0x63CC698F, 0x63CC6990});
            // The two buttons are answered and the unknown id 5 is not: "110".
            Log("clicks",
                Flag(bar->OnEvent(nullptr, kQNEventNotify, 1, kModeBarEditorButton)) +
                    Flag(bar->OnEvent(nullptr, kQNEventNotify, 1, kModeBarBrowserButton)) +
                    Flag(bar->OnEvent(nullptr, kQNEventNotify, 1, 5)));
            g_recorder.Finish();
        });
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "editor"), "0111");
        EXPECT_EQ(LogValue(result.log, "browser"), "1000");
        EXPECT_EQ(LogValue(result.log, "other"), "1000");
        EXPECT_EQ(LogValue(result.log, "side-by-side"), "1");
        EXPECT_EQ(LogValue(result.log, "clicks"), "110");
        const std::string posted = LogValue(result.log, "posted");
        // Either order passes: what counts is that each button posted its command exactly once and
        // nothing else was recorded.
        EXPECT_TRUE(posted == "63CC698F,63CC6990" || posted == "63CC6990,63CC698F") << posted;
        EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
    }
}

// Works the prompt by calling its handler directly, with no modal loop around it. Each OK makes a
// new current building, which the made helper describes as text, so the default choice and the
// four options can be compared with whole strings.
TEST(EditorScreens, ThePromptMakesTheChosenLotAndCancelsOnEscAndAltF4) {
    voxtest::cEditorFolder folder;
    const voxtest::sEditorRun run = Look([] {
        cQNWinManager* manager = QNFramework()->GetWinManager();
        auto* prompt = new cPromptDialog();
        prompt->AddRef();
        cQNWin* window = nullptr;
        if (!prompt->CreateWindow(&window) || !window || !manager->GetRoot()->AddChild(window)) {
            Log("prompt", "none");
            QNFramework()->Quit(0);
            return;
        }
        Log("place", Rect(window));
        // QueryChildByID hands out a reference with the interface, which is released at the end of
        // the look.
        cIQNWinBtnGroup* group = nullptr;
        window->QueryChildByID(kPromptLotGroup, kIID_IQNWinBtnGroup,
                               reinterpret_cast<void**>(&group));
        Log("selected", group ? Hex(group->GetSelected()) : "none");
        cEditorApp* app = GetEditorApp();
        // Describes the building that the last OK left behind, or gives "none". It asks the
        // application again each time, because an OK replaces the building and an old pointer
        // would be of no use.
        auto made = [&] {
            cBuilding* b = app->GetCurrentBuilding();
            cQNString path;
            if (!b) {
                return std::string("none");
            }
            // Two opposite corners stand for the ground: column [0][0] and column [N-1][N-1],
            // which is [15][15] on a lot of 16. Both need a non-zero head. With the undo count and
            // the modified flag at 0, a new building reads as untouched even though its ground was
            // laid by the program.
            return std::to_string(b->GetN()) + "x" + std::to_string(b->GetHeightLimit()) +
                   " ground" +
                   Flag(b->GetColumnHeads()[0][0] != 0 &&
                        b->GetColumnHeads()[b->GetN() - 1][b->GetN() - 1] != 0) +
                   " undo" + std::to_string(b->GetUndoOpCount()) + " path" +
                   Flag(app->FileExists(path)) + " modified" + Flag(b->IsModified());
        };
        g_recorder.Watch({0x63CC699B, 0x63CC6991});
        // Pressed before an option is chosen, so this shows the default. It must make the same
        // 16x64 building as the second option does in the loop.
        prompt->OnEvent(window, kQNEventNotify, 1, kPromptOKButton);
        Log("untouched", made());
        std::string options;
        // The four options have consecutive ids. The prompt is not closed between them, so one
        // window serves all the presses.
        for (u32 option = kPromptLot1; option < kPromptLot1 + 4; ++option) {
            group->Select(option);
            prompt->OnEvent(window, kQNEventNotify, 1, kPromptOKButton);
            options += made() + ";";
        }
        Log("options", options);
        // Esc is answered, key 0x73 (F4) counts with modifier 4 (Alt) but not without it, and the
        // frame's close button is answered: "1101".
        Log("keys", Flag(prompt->OnEvent(window, kQNEventKeyDown, 0x1B, 0)) +
                        Flag(prompt->OnEvent(window, kQNEventKeyDown, 0x73, 4)) +
                        Flag(prompt->OnEvent(window, kQNEventKeyDown, 0x73, 0)) +
                        Flag(prompt->OnEvent(window, kQNEventNotify, 1, kUIFrameButtonA)));
        // Cancel asks for the menu only while the editor is starting.
        SetEditorStartupState(kEditorStateMainFrame);
        // The state is moved back to the start of the program for this one click. The Esc, Alt+F4
        // and close above were sent in the later state and posted nothing, so the single 63CC6991
        // in the log must come from here.
        prompt->OnEvent(window, kQNEventNotify, 1, kPromptCancelButton);
        SetEditorStartupState(kEditorStateBrowserBuilt);
        if (group) {
            group->Release();
        }
        window->Release();
        prompt->Release();
        g_recorder.Finish();
    });
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "place"), "255,185,290x230");
    EXPECT_EQ(LogValue(result.log, "selected"), "A3CCA1C8");
    EXPECT_EQ(LogValue(result.log, "untouched"), "16x64 ground1 undo0 path0 modified0");
    EXPECT_EQ(LogValue(result.log, "options"),
              "8x28 ground1 undo0 path0 modified0;16x64 ground1 undo0 path0 modified0;"
              "24x108 ground1 undo0 path0 modified0;32x144 ground1 undo0 path0 modified0;");
    EXPECT_EQ(LogValue(result.log, "keys"), "1101");
    // Five OKs, one Cancel while starting; the other Cancels post nothing.
    EXPECT_EQ(LogValue(result.log, "posted"),
              "63CC699B,63CC699B,63CC699B,63CC699B,63CC699B,63CC6991");
    EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
}

// Hands one event to a handler from inside the modal loop that runs its window, as the
// user's key or click would arrive there.
class cModalPoke : public cIQNMessageTarget {
public:
    // A second message, posted when the modal run is announced. It is delivered by the loop that
    // follows, whereas the announcement itself is heard before the loop has taken its first
    // message.
    static constexpr u32 kPoke = 0x7E57F1D1;
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        if (message->id == kQNMsgModalBegins) {
            // The name hides the member of the same name inside this branch: here it is the
            // message, in the branch below the callable.
            const sQNMessage poke{kPoke, 0, 0, 0};
            QNFramework()->GetMessageServer()->Post(&poke);
        } else if (message->id == kPoke && poke) {
            // The callable is moved out and the member cleared before the call. It therefore runs
            // once however many poke messages arrive, also when the call itself leads to another
            // one. Clearing is explicit because a moved-from std::function has an unspecified
            // value.
            auto once = std::move(poke);
            poke = nullptr;
            once();
        }
        return false;
    }
    std::function<void()> poke;
};
cModalPoke g_poke;

// Seven ways to close a window, each sent from inside a real modal run. Each time DoModal must
// return 0 and the window must have lost its modal flag. The cases share one process and one
// recorder, so the list of posted commands at the end covers them all together.
TEST(EditorScreens, ThePromptAndTheArtScreenEndTheirModalRunWithZero) {
    voxtest::cEditorFolder folder;
    const voxtest::sEditorRun run = Look([] {
        cQNWinManager* manager = QNFramework()->GetWinManager();
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        // Both ids are needed: the first tells when a modal run starts, the second carries the
        // event into it. Without them DoModal would wait until the timer's signal.
        server->AddNotification(&g_poke, kQNMsgModalBegins);
        server->AddNotification(&g_poke, cModalPoke::kPoke);
        g_recorder.Watch({0x63CC699B, 0x63CC6991});
        // The flag picks the art screen over the prompt. The type and the two words are passed
        // unchanged to the handler's OnEvent, so they mean a code and modifiers for a key, and a
        // position for a click.
        struct sCase {
            const char* name;
            bool art;
            u32 type;
            QNWord a;
            QNWord b;
        };
        static const sCase kCases[] = {
            {"ok", false, kQNEventNotify, 1, kPromptOKButton},
            {"cancel", false, kQNEventNotify, 1, kPromptCancelButton},
            {"close", false, kQNEventNotify, 1, kUIFrameButtonA},
            {"esc", false, kQNEventKeyDown, 0x1B, 0},
            {"alt-f4", false, kQNEventKeyDown, 0x73, 4},
            {"art-key-up", true, kQNEventKeyUp, 'A', 0},
            {"art-left-click", true, kQNEventLButtonDown, 5, 5},
        };
        for (const sCase& c : kCases) {
            // As the frame runs them: made, sent the create event (the prompt), run
            // modally, destroyed.
            cIQNWinHandler* handler = nullptr;
            cQNWin* window = nullptr;
            bool made = false;
            if (c.art) {
                auto* art = new cArtScreen();
                art->AddRef();
                handler = art;
                made = art->CreateWindow(&window) && window;
                if (made) {
                    // Both branches end in the same window->Release. The prompt's CreateWindow
                    // hands over a reference for it; the art screen's does not, so one is taken
                    // here. Leaving it out would release the window once too often.
                    window->AddRef();
                }
            } else {
                auto* prompt = new cPromptDialog();
                prompt->AddRef();
                handler = prompt;
                made = prompt->CreateWindow(&window) && window;
                if (made) {
                    const sQNMessage create{kUIEventCreate, 0, 0, 0};
                    window->DoMessage(&create);
                }
            }
            std::string result = "none";
            if (made) {
                // The event has to be in place before DoModal, which does not return until
                // something ends the run. The case is captured as a copy, while the handler and
                // window are raw pointers that stay valid through the references held here.
                g_poke.poke = [handler, window, c] { handler->OnEvent(window, c.type, c.a, c.b); };
                const u32 code = manager->DoModal(window);
                // A modal flag that is still set adds " modal" to the text, so the comparison with
                // eight zeros fails even when the code is right.
                result = Hex(code) + (window->TestFlags(QNWIN_MODAL) ? " modal" : "");
                // Ending the modal run does not destroy the window. It is destroyed here first,
                // and the test's own reference is dropped after that.
                manager->DestroyWindow(window);
                window->Release();
            }
            Log(c.name, result);
            handler->Release();
        }
        g_recorder.Finish();
    });
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    for (const char* name :
         {"ok", "cancel", "close", "esc", "alt-f4", "art-key-up", "art-left-click"}) {
        EXPECT_EQ(LogValue(result.log, name), "00000000") << name;
    }
    // Only OK asks for the editor screen: the running editor is past its start.
    EXPECT_EQ(LogValue(result.log, "posted"), "63CC699B");
    EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "leaks"),
              result.log.find("leaks") == std::string::npos ? "" : "0");
}

// The labels whose drawn lines run under a picture standing further right at their
// height (the art screen's left column against the right column's pictures), as
// "id>picture left;", or "none".
std::string TextsUnderPictures(cQNWin* window) {
    // Measures the text as drawn instead of the label's rectangle. A label may be much wider than
    // its longest line, and its empty part may lie under a picture without harm.
    std::string under;
    for (cQNWin* child : window->GetChildren()) {
        // Children that are not labels, and labels without a font, have no lines to measure and
        // are skipped.
        auto* label = dynamic_cast<cQNWinLabel*>(child);
        cIQNFont* font = label ? label->GetFont() : nullptr;
        if (!font) {
            continue;
        }
        const std::string text = child->GetCaption().Text();
        const sQNRect& r = child->GetRectRef();
        i32 widest = 0;
        for (size_t at = 0; at < text.size();) {
            // Breaks the text at the label's width as the font does it: k is the number of
            // characters that the next line takes.
            const i32 k = font->BreakLine(text.c_str() + at, static_cast<i32>(text.size() - at),
                                          child->GetWidth());
            // A result of 0 would leave the position where it is and repeat the loop for ever.
            if (k <= 0) {
                break;
            }
            size_t end = at + static_cast<size_t>(k);
            // Blanks and the line break at a line's end draw nothing, so they are left out of the
            // width.
            while (end > at && (text[end - 1] == ' ' || text[end - 1] == '\n')) {
                --end;
            }
            widest =
                std::max(widest, font->GetTextWidth(text.c_str() + at, static_cast<u32>(end - at)));
            // Advances by the full k, trimmed characters included; otherwise the next line would
            // begin with the blanks of this one.
            at += static_cast<size_t>(k);
        }
        for (cQNWin* other : window->GetChildren()) {
            const sQNRect& p = other->GetRectRef();
            // Reports a picture that begins inside the text's width and shares some of the label's
            // height. With a label at left 20 and a widest line of 300, a picture at 310 is
            // reported and one at 320 is not, since the text ends there.
            if (dynamic_cast<cQNWinBitmap*>(other) && p.left > r.left && p.left < r.left + widest &&
                p.top < r.bottom && r.top < p.bottom) {
                under += std::to_string(child->GetID()) + ">" + std::to_string(p.left) + ";";
            }
        }
    }
    return under.empty() ? "none" : under;
}

// One resolution is larger than the 800x600 screens and one smaller, so centring is checked with
// positive and with negative offsets. Apart from the positions, both runs must give the same
// results.
TEST(EditorScreens, TheMenuAndArtScreensLayOutTheirButtonsAndShadowedTexts) {
    for (const char* resolution : {"-r1024x768", "-r640x480"}) {
        SCOPED_TRACE(resolution);
        voxtest::cEditorFolder folder;
        const voxtest::sEditorRun run = Look(
            [] {
                cEditorFrame* frame = Frame();
                cQNWin* menu = frame ? frame->GetMenuWindow() : nullptr;
                cMenuScreen* handler = frame ? frame->GetMenu() : nullptr;
                if (!menu || !handler) {
                    Log("menu-at", "none");
                    QNFramework()->Quit(0);
                    return;
                }
                Log("menu-at", Rect(menu));
                // The title picture is 80 high at (20, 28): its text at y 108.
                cQNWin* shadow = menu->GetChildByID(108020);
                // A text's id is made from its place, y * 1000 + x, plus 1 for the text above its
                // shadow: at (20, 108) the shadow is 108020 and the text 108021. The shadow must
                // stand 2 right and 1 below, which gives "2,1".
                cQNWin* text = menu->GetChildByID(108021);
                Log("title", shadow && text
                                 ? std::to_string(shadow->GetLeft() - text->GetLeft()) + "," +
                                       std::to_string(shadow->GetTop() - text->GetTop())
                                 : "none");
                cQNWin* art = menu->GetChildByID(kMenuArtButton);
                cQNWin* open = menu->GetChildByID(kMenuOpenButton);
                // Counting the children tells whether the button carries a caption of its own: the
                // art button must have none, the open button two.
                Log("art-caption", art ? std::to_string(art->GetChildCount()) : "none");
                Log("open-caption", open ? std::to_string(open->GetChildCount()) : "none");
                Log("keys", Flag(handler->OnEvent(menu, kQNEventKeyDown, 0x1B, 0)) +
                                Flag(handler->OnEvent(menu, kQNEventKeyDown, 0x73, 4)) +
                                Flag(handler->OnEvent(menu, kQNEventKeyDown, 0x73, 0)));
                g_recorder.Watch({0x63CC6993, 0x63CC6992, 0x63CC6998, 0x63CC698E});
                std::string clicks;
                // The frame's close button quits.
                for (u32 id :
                     std::initializer_list<u32>{kMenuOpenButton, kMenuNewButton, kMenuArtButton,
                                                kUIFrameButtonA, 0x1234u}) {
                    // The four known buttons are answered and the made-up id is not: "11110". Each
                    // posts one command, and the list of posted commands follows this order,
                    // ending with the one from the frame's close button.
                    clicks += Flag(handler->OnEvent(menu, kQNEventNotify, 1, id));
                }
                Log("clicks", clicks);

                // The art screen, not run modally: a key's release or a left click closes it.
                auto* screen = new cArtScreen();
                screen->AddRef();
                cQNWin* window = nullptr;
                cQNWinManager* manager = QNFramework()->GetWinManager();
                if (screen->CreateWindow(&window) && window &&
                    manager->GetRoot()->AddChild(window)) {
                    Log("art", Rect(window));
                    // The first entry of the left column: title at (305, 126), its text 15
                    // right and directly below, the next entry 35 below the text.
                    cQNWin* title = window->GetChildByID(126306);
                    if (title) {
                        cQNWin* body = nullptr;
                        // The text's top depends on the height of the title above it, so it is
                        // searched for row by row. Its id ends in 321 because its x is 305 + 15,
                        // plus 1 for the text over the shadow.
                        for (i32 y = 126; y < 300 && !body; ++y) {
                            body = window->GetChildByID(static_cast<u32>(y * 1000 + 321));
                        }
                        // The next title's id follows from where the text ends. If it ended at
                        // 200, the next title would be at y 235 with the id 235306; finding that
                        // id proves the spacing of 35.
                        const i32 nextY = body ? body->GetBottom() + 35 : -1;
                        Log("entry", std::string(body ? "text" : "none") + " next" +
                                         Flag(window->GetChildByID(static_cast<u32>(
                                                  nextY * 1000 + 306)) != nullptr));
                    }
                    Log("art-under", TextsUnderPictures(window));
                    // A key going down is answered but must not close the screen, and a right
                    // click is not answered at all: "10". IsBuilt is read directly after them to
                    // show that the screen is still there.
                    Log("art-keys", Flag(screen->OnEvent(window, kQNEventKeyDown, 'A', 0)) +
                                        Flag(screen->OnEvent(window, kQNEventRButtonDown, 0, 0)));
                    Log("after-down", Flag(screen->IsBuilt()));
                    // A key's release and a left click each post the window's removal.
                    const i32 queued = static_cast<i32>(manager->GetQueuedEventCount());
                    const bool up = screen->OnEvent(window, kQNEventKeyUp, 'A', 0);
                    const bool click = screen->OnEvent(window, kQNEventLButtonDown, 5, 5);
                    // Two digits for the answers and then the number of events added. One event
                    // for the release and one for the click give "112".
                    Log("after-up",
                        Flag(up) + Flag(click) +
                            std::to_string(static_cast<i32>(manager->GetQueuedEventCount()) -
                                           queued));
                }
                screen->Release();
                g_recorder.Finish();
            },
            {"-w", resolution});
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        const bool big = std::string(resolution) == "-r1024x768";
        // The 800x600 screens are centred: (1024 - 800) / 2 = 112 and (768 - 600) / 2 = 84. On the
        // smaller display the same sum gives (640 - 800) / 2 = -80 and (480 - 600) / 2 = -60, so
        // the edges lie outside.
        EXPECT_EQ(LogValue(result.log, "menu-at"), big ? "112,84,800x600" : "-80,-60,800x600");
        EXPECT_EQ(LogValue(result.log, "title"), "2,1");
        EXPECT_EQ(LogValue(result.log, "art-caption"), "0");
        EXPECT_EQ(LogValue(result.log, "open-caption"), "2");
        EXPECT_EQ(LogValue(result.log, "keys"), "110");
        EXPECT_EQ(LogValue(result.log, "clicks"), "11110");
        EXPECT_EQ(LogValue(result.log, "art"), big ? "112,84,800x600" : "-80,-60,800x600");
        EXPECT_EQ(LogValue(result.log, "entry"), "text next1");
        EXPECT_EQ(LogValue(result.log, "art-under"), "none");
        EXPECT_EQ(LogValue(result.log, "art-keys"), "10");
        EXPECT_EQ(LogValue(result.log, "after-down"), "1");
        EXPECT_EQ(LogValue(result.log, "after-up"), "112");
        EXPECT_EQ(LogValue(result.log, "posted"), "63CC6993,63CC6992,63CC6998,63CC698E");
        EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
    }
}

// Notifications of the file list as its parent hears them.
class cListParent : public cQNWin {
public:
    bool DoMessage(const sQNMessage* event) override {
        if (event->id == kQNEventNotify) {
            // Keeps the notification's code alone, as hexadecimal text with a semicolon after
            // each. Notifications stop here, while other messages go on to cQNWin.
            heard += Hex(static_cast<u32>(event->a)) + ";";
            return true;
        }
        return cQNWin::DoMessage(event);
    }
    std::string heard;
};

std::string Rows(cFileListWin* list) {
    std::string out;
    for (const cQNString& row : list->GetRowTexts()) {
        // Works on a copy, so the list's own rows keep their icon characters. A folder row becomes
        // "F alpha|", which can be compared as plain text.
        std::string text = row.Text();
        for (char& c : text) {
            c = c == kFileIconParent   ? 'P'
                : c == kFileIconFolder ? 'F'
                : c == kFileIconFile   ? 'B'
                                       : c;
        }
        out += text + "|";
    }
    return out;
}

// A file list that says when it goes.
class cWatchedList : public cFileListWin {
public:
    explicit cWatchedList(bool* gone) : m_gone(gone) {}
    // Writes through the pointer as the object dies, so the flag must outlive the list.
    ~cWatchedList() override { *m_gone = true; }

private:
    bool* m_gone;
};

// Puts several lists into one parent and looks at their rows, folder box, typed name and
// lifetimes. The files on disk are made in the parent process before the run, so that the child
// finds them at start.
TEST(EditorScreens, TheFileListShowsFoldersAndFilesOfItsExtensionAndTakesATypedName) {
    voxtest::cEditorFolder folder;
    const std::string games = folder.At("games");
    fs::create_directories(games + "/Zeta");
    // The mixed case pins the sorting. Ordered by character code, "Zeta" would come before "alpha"
    // and "HOUSE" before "barn"; the expected rows have them the other way round.
    fs::create_directories(games + "/alpha");
    fs::create_directories(folder.At("a/b"));
    std::ofstream(games + "/HOUSE.BLD") << "x";
    std::ofstream(games + "/barn.bld") << "x";
    std::ofstream(games + "/set.bst") << "x";
    std::ofstream(folder.At("a/b/only.txt")) << "x";
    static std::string g_games, g_ab, g_missing;
    // The list reports its current folder with a closing backslash, so the paths get one here; the
    // comparison under "games-folder" would fail without it.
    g_games = plat::MapToWindowsPath(games, false) + "\\";
    g_ab = plat::MapToWindowsPath(folder.At("a/b"), false) + "\\";
    g_missing = plat::MapToWindowsPath(folder.At("missing"), false) + "\\";
    const voxtest::sEditorRun run = Look([] {
        cQNWin* root = QNFramework()->GetWinManager()->GetRoot();
        auto* parent = new cListParent();
        parent->AddRef();
        parent->SetRect(0, 0, 300, 300);
        root->AddChild(parent);
        auto make = [&](const std::string& start, bool nameRow) {
            auto* list = new cFileListWin();
            // The reference taken here belongs to the test and is given back in the loop over the
            // four lists. The parent takes its own in AddChild.
            list->GetInterface()->AddRef();
            cQNString extension("BLD");
            cQNString where(start);
            cQNString caption("Folder");
            list->GetInterface()->SetExtension(&extension);
            list->GetInterface()->SetStartFolder(&where);
            list->GetInterface()->SetFolderCaption(&caption);
            list->GetInterface()->SetNameCaption(&caption);
            list->GetInterface()->SetNameRowVisible(nameRow);
            // Extension, start folder, captions and size are all set before the list joins its
            // parent, so they are in place when it is built and reads the folder.
            list->SetRect(0, 0, 280, 260);
            parent->AddChild(list);
            return list;
        };
        cFileListWin* games = make(g_games, true);
        Log("games", Rows(games));
        Log("games-folder", Flag(games->GetCurrentFolder().Text() == g_games));
        // White is the rows' background; the rows themselves are in the list font's own
        // colour (a text colour left unset), so they stand out on it.
        std::string colours;
        if (cIQNWinListBox* list = games->GetList()) {
            // Starts at 0, so a GetColor that wrote nothing would be noticed.
            u32 text = 0;
            list->GetColor(0, &text);
            cQNWin* w = list->GetWindow();
            colours +=
                Flag(w->GetColor() == w->MakeColor(255, 255, 255)) + Flag(text == 0xDEADBEEF) + " ";
        }
        if (cIQNWinComboBox* box = games->GetFolderBox()) {
            const u32 text = box->GetColor(0);
            cQNWin* w = box->GetWindow();
            colours +=
                Flag(w->GetColor() == w->MakeColor(255, 255, 255)) + Flag(text == 0xDEADBEEF);
        }
        Log("colours", colours);
        // A typed name, then Enter.
        if (cIQNWinTextEdit* edit = games->GetNameEdit()) {
            edit->SetText("house");
            // The change notification is sent by hand, with the edit's window as its argument, as
            // the edit would send it. The list must then complete "house" to "house.bld", although
            // the extension was given as "BLD".
            games->SendMessage(games, kQNEventNotify, kQNEditChanged,
                               reinterpret_cast<QNWord>(edit->GetWindow()), 0);
            Log("typed", Flag(games->GetPathText().Text() == g_games + "house.bld"));
            // Emptied first, so that what is logged comes from the Enter alone.
            parent->heard.clear();
            games->SendMessage(games, kQNEventNotify, kQNEditEnter, 0, 0);
            Log("enter", parent->heard);
        }
        cFileListWin* ab = make(g_ab, false);
        Log("ab", Rows(ab));
        Log("ab-row", ab->GetList() ? std::to_string(ab->GetList()->GetSelection()) : "none");
        const cQNString before = ab->GetPathText();
        Log("ab-path", Flag(ab->GetPathText().Text() == before.Text()));
        std::string folders;
        if (cIQNWinComboBox* box = ab->GetFolderBox()) {
            // The selected row is the current folder b and the row above it is a, the folder that
            // holds it.
            const i32 selected = box->GetSelection();
            for (i32 row = selected - 1; row <= selected; ++row) {
                cQNString text;
                box->GetItemText(row, &text);
                // A row consists of leading blanks, an icon character, one separator and the name,
                // so the name starts two characters after the first non-blank. A row with 10
                // blanks gives "10:00000006:a;". The cast to u8 keeps a high icon value from being
                // sign-extended in the hexadecimal text.
                folders += std::to_string(text.Text().find_first_not_of(' ')) + ":" +
                           Hex(static_cast<u8>(text.Text()[text.Text().find_first_not_of(' ')])) +
                           ":" + text.Text().substr(text.Text().find_first_not_of(' ') + 2) + ";";
            }
            // Going up row by row gives depth x 5 blanks: the selected row is one deeper.
        }
        Log("ab-box", folders);
        // Choosing the drive's row lists its root.
        if (cIQNWinComboBox* box = ab->GetFolderBox()) {
            // The flag must read 1: at the root of a drive the first row is not the parent entry,
            // as there is nothing above it.
            box->SetSelection(0, true);
            Log("drive-root", ab->GetCurrentFolder().Text() + " " +
                                  Flag(!ab->GetRowTexts().empty() &&
                                       ab->GetRowTexts()[0].Text()[0] != kFileIconParent));
        }
        cFileListWin* missing = make(g_missing, false);
        cQNString program(QNFramework()->GetDirectories()->GetProgramDirectory());
        // A start folder that does not exist must not leave the list empty or in an unknown place:
        // it falls back to the program's directory.
        Log("missing", Flag(missing->GetCurrentFolder().Text() == program.Text()));
        cFileListWin* drive = make("c:\\", false);
        // The same rule reached by starting at the root instead of choosing it, this time with the
        // test turned round, so 0 is expected.
        Log("root-parent", Flag(!drive->GetRowTexts().empty() &&
                                drive->GetRowTexts()[0].Text()[0] == kFileIconParent));
        for (cFileListWin* list : {games, ab, missing, drive}) {
            // Gives back the test's references only. The lists are still children of the parent,
            // whose own references keep them alive.
            list->GetInterface()->Release();
        }
        // Release at a count of 1 destroys the window, through either interface; the
        // parent's reference keeps an added one alive until the parent lets it go.
        std::string lifetimes;
        for (bool added : {false, true}) {
            // The list writes to this local from its destructor, so it must be gone before the
            // pass ends. Both passes see to that: the first by the Release, the second by
            // DestroyChild.
            bool gone = false;
            auto* list = new cWatchedList(&gone);
            cIFileList* files = nullptr;
            list->QueryInterface(kIID_IFileList, reinterpret_cast<void**>(&files));
            if (added) {
                list->SetRect(0, 0, 280, 260);
                parent->AddChild(list);
            }
            // On its own, the list goes to a count of 0 and is destroyed: "01;". When added, the
            // parent's reference leaves a count of 1 and the list lives until DestroyChild:
            // "101;".
            const u32 left = files->Release();
            lifetimes += std::to_string(left) + Flag(gone);
            if (added) {
                parent->DestroyChild(list);
                lifetimes += Flag(gone);
            }
            lifetimes += ";";
        }
        Log("lifetimes", lifetimes);
        parent->Release();
        QNFramework()->Quit(0);
    });
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    // Icons shown as letters: the parent P, folders F, building files B.
    EXPECT_EQ(LogValue(result.log, "games"), "P |F alpha|F Zeta|B barn|B HOUSE|");
    EXPECT_EQ(LogValue(result.log, "games-folder"), "1");
    EXPECT_EQ(LogValue(result.log, "colours"), "11 11");
    EXPECT_EQ(LogValue(result.log, "typed"), "1");
    EXPECT_EQ(LogValue(result.log, "enter"), "C3FE33B2;");
    EXPECT_EQ(LogValue(result.log, "ab"), "P |");
    EXPECT_EQ(LogValue(result.log, "ab-path"), "1");
    EXPECT_EQ(LogValue(result.log, "ab-row"), "0");
    EXPECT_EQ(LogValue(result.log, "drive-root"), "c:\\ 1");
    const std::string box = LogValue(result.log, "ab-box");
    // Asserted before the number is read, because std::stoul throws on text that does not begin
    // with one.
    ASSERT_NE(box.find(":00000006:a;"), std::string::npos) << box;
    // How deep the temporary folder lies differs between systems, so the number of blanks before a
    // is taken from the log. What is checked is the step from one level to the next: after 10
    // blanks for a, b must have 15.
    const size_t a = std::stoul(box.substr(0, box.find(':')));
    EXPECT_EQ(box, std::to_string(a) + ":00000006:a;" + std::to_string(a + 5) + ":00000006:b;");
    EXPECT_EQ(LogValue(result.log, "missing"), "1");
    EXPECT_EQ(LogValue(result.log, "root-parent"), "0");
    EXPECT_EQ(LogValue(result.log, "lifetimes"), "01;101;");
    EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
}

} // namespace
