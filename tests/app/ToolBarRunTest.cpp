// The tool bar as the editor builds it on the default pack, 800 x 600: where its pieces land
// with the real pictures, the save button against the building's file, and a pack without
// the filler picture.
#include "EditorRunFixture.h"

#include "editor/app/EditorFrame.h"
#include "editor/app/PanelFrame.h"
#include "editor/app/ToolBar.h"
#include "editor/app/ViewNavBar.h"
#include "editor/model/Building.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinBtn.h"
#include "platform/PlatFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using voxtest::Log;
using voxtest::LogValue;

// A file that is missing or empty gives an empty string, which is why the check for the rewritten
// file also asks for content.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A picture that cannot be loaded counts as 0 high and adds nothing to a sum. LoadPanelImage hands
// over a reference, which is released here.
i32 Height(u32 picture) {
    cQNBuffer* image = LoadPanelImage(picture);
    if (!image) {
        return 0;
    }
    const i32 h = static_cast<i32>(image->GetHeight());
    image->Release();
    return h;
}

// Hears the save-as command in the frame's place (which would run its dialog).
class cSaveAsTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage*) override {
        ++count;
        Log("save-as", std::to_string(count));
        // The test expects two save-as commands, so the run ends at the second. Quitting at the
        // end of onMenu instead could end it before a command still in the queue is delivered.
        if (count == 2) {
            QNFramework()->Quit(0);
        }
        return true;
    }
    int count = 0;
};
// Global, since it stays registered with the message server after the onMenu lambda has returned.
// AddRef and Release count nothing, so no release can delete it.
cSaveAsTarget g_saveAs;

TEST(ToolBarRun, LandsWhereTheLayoutSaysAndSavesOverTheBuildingsFile) {
    voxtest::cEditorFolder folder;
    const std::string file = folder.At("saved.bld");
    voxtest::sEditorRun run;
    // This runs inside the editor and reports through log lines, which the expectations read once
    // the run is over.
    run.onMenu = [&]() {
        cEditorApp* app = GetEditorApp();
        cEditorFrame* frame = app->GetMainFrame();
        cToolBar* bar = frame->GetToolBar();
        cQNWin* window = frame->GetToolBarWindow();
        // Without a bar no save-as command would come to end the run, so it ends here.
        if (!bar || !window) {
            Log("bar", "none");
            QNFramework()->Quit(0);
            return;
        }
        Log("size", std::to_string(window->GetWidth()) + "x" + std::to_string(window->GetHeight()));
        cQNWin* nav = window->GetChildByID(kNavBarWindowId);
        Log("nav",
            nav ? std::to_string(nav->GetLeft()) + "," + std::to_string(nav->GetTop()) : "-");
        cQNWin* palette = bar->GetPaletteWindow(1);
        Log("palette", palette ? std::to_string(palette->GetLeft()) + "," +
                                     std::to_string(palette->GetRight()) + "," +
                                     std::to_string(palette->GetBottom())
                               : "-");
        Log("block", std::to_string(bar->GetStripWindow(6, 0)->GetTop()));
        cIQNWinBtn* header = bar->GetModeButton(0);
        // The header column stands 75 from the right edge.
        cQNWin* column = header->GetWindow();
        // A left edge counts from the window's parent, so the column's and its parent's are added:
        // 149 is 224 - 75.
        Log("header", std::to_string(column->GetParent()->GetLeft() + column->GetLeft()));
        // Group 4 is filled with fillers until it reaches H - 20, and no further.
        cQNWin* quit = window->GetDescendantByID(kToolBarQuit);
        const i32 fillers = static_cast<i32>(quit->GetParent()->GetChildCount()) - 6;
        i32 s = Height(1) + Height(2) + Height(3) + Height(0x14);
        for (u32 p = 12; p <= 16; ++p) {
            s += Height(p);
        }
        const i32 f = Height(0x18);
        const i32 H = window->GetHeight();
        // The count is right when the other pictures and the fillers end short of H - 20, here 566
        // - 20 = 546, and one more filler would reach it. With a filler height of 0 the two
        // comparisons contradict each other, so a missing picture logs 0.
        Log("fillers", std::to_string(fillers > 0 && s + f * (fillers + 1) >= H - 20 &&
                                      s + f * fillers < H - 20));

        // Save: the frame's save-as is heard here instead.
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        server->RemoveNotification(frame, kFrameCmdSaveBuildingAs);
        server->AddNotification(&g_saveAs, kFrameCmdSaveBuildingAs);
        auto* building = new cBuilding(8, 64);
        building->AddRef();
        app->SetCurrentBuilding(building, true);
        // The building has no file yet, so Save has to ask for a name instead of writing. This is
        // the first save-as.
        bar->OnEvent(window, kQNEventNotify, kQNBtnClicked, kToolBarSave);
        Log("never-saved-file", std::to_string(std::ifstream(file).good()));
        // Gives the building its file, which the next Save writes to without asking.
        app->SaveBuilding(building, file.c_str());
        const std::string first = Bytes(file);
        // The building has to change before the Save, or equal bytes could not show whether the
        // file was written again.
        sBlockCell cell;
        cell.SetZ(0);
        building->SetCell({2, 2, 0}, cell);
        bar->OnEvent(window, kQNEventNotify, kQNBtnClicked, kToolBarSave);
        const std::string second = Bytes(file);
        Log("rewritten", std::to_string(!second.empty() && second != first));
        cell.SetZ(1);
        building->SetCell({2, 2, 1}, cell);
        // Another change, then a write made to fail: the file must keep the bytes of the last good
        // save, and the command falls back to save-as, the second one. The failure is switched off
        // again before the file is read.
        plat::FailNthWriteForTesting(1);
        bar->OnEvent(window, kQNEventNotify, kQNBtnClicked, kToolBarSave);
        plat::FailNthWriteForTesting(0);
        Log("kept", std::to_string(Bytes(file) == second));
        building->Release();
    };
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "size"), "224x566");
    EXPECT_EQ(LogValue(result.log, "nav"), "43,387");
    EXPECT_EQ(LogValue(result.log, "palette"), "33,222,380");
    EXPECT_EQ(LogValue(result.log, "block"), "376");
    EXPECT_EQ(LogValue(result.log, "header"), "149");
    EXPECT_EQ(LogValue(result.log, "fillers"), "1");
    EXPECT_EQ(LogValue(result.log, "never-saved-file"), "0");
    EXPECT_EQ(LogValue(result.log, "rewritten"), "1");
    EXPECT_EQ(LogValue(result.log, "kept"), "1");
    // Once for the building that was never saved, once for the failed save.
    EXPECT_EQ(voxtest::CountLines(result.log, "save-as"), 2u) << result.log;
    EXPECT_EQ(LogValue(result.log, "exit"), "0") << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "leaks"), "0");
}

TEST(ToolBarRun, APackWithoutTheFillerPictureStillStarts) {
    voxtest::cEditorFolder folder;
    // Picture 0x18 is the filler of group 4, the one whose height is measured in the test above.
    // Without it the bar window must still be made.
    folder.Remove("Res/UI/Shared/C41602B3_CBUI/00000018_filler.bmp");
    voxtest::sEditorRun run;
    run.onMenu = [] {
        cEditorFrame* frame = GetEditorApp()->GetMainFrame();
        Log("bar", std::to_string(frame && frame->GetToolBarWindow() ? 1 : 0));
        QNFramework()->Quit(0);
    };
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    EXPECT_EQ(LogValue(result.log, "bar"), "1");
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
    // The picture is reported once, and nothing else is.
    EXPECT_EQ(voxtest::CountLines(result.errorOut,
                                  "Voxwright: missing image: {62B9DA24, C41602B3, 00000018}"),
              1u)
        << result.errorOut;
    EXPECT_EQ(voxtest::CountLines(result.errorOut, "Voxwright: missing"), 1u) << result.errorOut;
}

} // namespace
