// The quit confirmation: OK quits with exit code 0, Cancel runs on; it answers false
// either way. Without the user-interface library the toolkit's own box asks.
#include "EditorRunFixture.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinStdMsgBox.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using voxtest::LogValue;

// Presses the key in the box that the confirmation opens, then asks.
std::function<void()> AnswerWith(u32 key) {
    return [key] {
        plat::PostInputMessage(plat::GetMainWindowHandle(), plat::kMsgKeyDown, key, 1);
        cEditorApp* app = GetEditorApp();
        voxtest::ChildLog("answer " + std::to_string(app->ConfirmQuit(0, 0)));
        plat::Message message;
        const bool quitting =
            plat::PeekMessage(&message, nullptr, plat::kMsgQuit, plat::kMsgQuit, false);
        voxtest::ChildLog("quitting " + std::to_string(quitting));
        if (!quitting) {
            QNFramework()->Quit(7);
        }
    };
}

TEST(EditorQuit, OKQuitsWithZeroAndCancelRunsOn) {
    struct Case {
        u32 key;
        const char* quitting;
        const char* exit;
    } cases[] = {{plat::kVkReturn, "1", "0"}, {plat::kVkEscape, "0", "7"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        voxtest::cEditorFolder folder;
        folder.Remove("VeldUI.so");
        voxtest::sEditorRun run;
        run.onMenu = AnswerWith(c.key);
        const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
        ASSERT_TRUE(result.exited) << result.errorOut;
        EXPECT_EQ(LogValue(result.log, "answer"), "0");
        EXPECT_EQ(LogValue(result.log, "quitting"), c.quitting);
        EXPECT_EQ(LogValue(result.log, "exit"), c.exit) << result.errorOut;
    }
}

} // namespace

namespace {

// Each box that opens is looked at from a message delivered inside its loop, then closed.
class cBoxWatcher : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        if (message->id == kQNMsgModalBegins) {
            const sQNMessage look{kLook, 0, 0, 0};
            server->Post(&look, false);
            return true;
        }
        cQNWinManager* windows = QNFramework()->GetWinManager();
        cQNWin* box = windows->GetModalWindow();
        voxtest::ChildLog(std::string("box ") +
                          (dynamic_cast<cQNWinStdMsgBox*>(box) ? "toolkit" : "library"));
        windows->PostWindowMessage(13, reinterpret_cast<QNWord>(box), kQNResultCancel);
        return true;
    }
    static constexpr u32 kLook = 0x7E57B0C5;
};

cBoxWatcher g_watcher;

// Styles 2 and 5 name the Abort, Retry and Ignore captions, which the pack leaves unset: the
// library cannot build them and the toolkit's own box stands in; style 1 is the library's.
TEST(EditorQuit, BoxesWhoseCaptionsAreUnsetFallBackToTheToolkitsBox) {
    voxtest::cEditorFolder folder;
    if (!std::filesystem::exists(folder.At("VeldUI.so"))) {
        GTEST_SKIP() << "no user-interface library beside the tests";
    }
    voxtest::sEditorRun run;
    run.onMenu = [] {
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        server->AddNotification(&g_watcher, kQNMsgModalBegins);
        server->AddNotification(&g_watcher, cBoxWatcher::kLook);
        cQNWinManager* windows = QNFramework()->GetWinManager();
        cQNString text("text");
        cQNString caption("caption");
        for (u32 style : {1u, 2u, 5u}) {
            voxtest::ChildLog("style " + std::to_string(style));
            windows->MessageBox(&text, &caption, style, false, 0);
        }
        QNFramework()->Quit(0);
    };
    const voxtest::ChildResult result = voxtest::RunEditor(folder, run);
    ASSERT_TRUE(result.exited) << result.errorOut;
    // The first box each style opens.
    for (const char* expected :
         {"style 1\nbox library", "style 2\nbox toolkit", "style 5\nbox toolkit"}) {
        EXPECT_NE(result.log.find(expected), std::string::npos) << expected << "\n" << result.log;
    }
    EXPECT_EQ(LogValue(result.log, "exit"), "0");
}

} // namespace
