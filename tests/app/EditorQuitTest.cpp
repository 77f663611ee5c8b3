// The quit confirmation: OK quits with exit code 0, Cancel runs on; it answers false
// either way. Without the user-interface library the toolkit's own box asks.
#include "EditorRunFixture.h"

#include "framework/core/QNFramework.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatQueue.h"

#include <gtest/gtest.h>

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
