// The building browser's scrolling in the running editor, headless, on the build tree's
// default pack at 800 x 600: a step of the page plus a painted frame of the browser screen,
// beside the same frame painted alone. Every window is drawn in each frame, so that the
// step's own work (pictures swapped, captions fitted) is what the two differ by.
//
// The editor runs in this process with its own framework, window manager and VeldUI; the
// figures are taken from inside its message loop once the browser screen shows. (The
// construction and set-save figures, bench_browser, run on the scripted display system
// instead: one process holds one framework.)
#include "editor/app/BuildingBrowser.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorFrame.h"
#include "framework/core/QNCommandLine.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinManager.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr u32 kShowBrowser = 0x63CC6990;
constexpr u32 kRunFigures = 0x7E57B5C0;

cBuildingBrowser* Browser() {
    cEditorApp* app = GetEditorApp();
    cEditorFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetBrowser() : nullptr;
}

cQNWin* BrowserWindow() {
    cEditorApp* app = GetEditorApp();
    cEditorFrame* frame = app ? app->GetMainFrame() : nullptr;
    return frame ? frame->GetBrowserWindow() : nullptr;
}

// One whole frame: every window drawn and the screen painted.
void PaintFrame(cQNWinManager* manager) {
    manager->InvalidateAll();
    manager->GetRoot()->Paint();
}

bool Ready(benchmark::State& state) {
    cQNWin* window = BrowserWindow();
    if (!Browser() || !window || !window->TestFlags(QNWIN_VISIBLE) || !QNGetWinManager() ||
        Browser()->GetSlotTotal() == 0) {
        state.SkipWithError("no browser screen with slots");
        return false;
    }
    return true;
}

void BM_BrowserStepAndFrame(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    cBuildingBrowser* browser = Browser();
    cQNWinManager* manager = QNGetWinManager();
    cQNWin* window = BrowserWindow();
    const u32 children = window->GetChildCount();
    i32 steps = 0;
    for (auto _ : state) {
        browser->StepForward();
        PaintFrame(manager);
        ++steps;
    }
    // The page swaps pictures between its controls: no control is made while it scrolls.
    if (window->GetChildCount() != children) {
        state.SkipWithError("the step made or destroyed controls");
    }
    state.counters["slots"] = browser->GetSlotTotal();
    state.counters["steps"] = steps;
}
BENCHMARK(BM_BrowserStepAndFrame)->Unit(benchmark::kMicrosecond);

// The yardstick: the same frame, painted alone.
void BM_BrowserFrameAlone(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    cQNWinManager* manager = QNGetWinManager();
    for (auto _ : state) {
        PaintFrame(manager);
    }
}
BENCHMARK(BM_BrowserFrameAlone)->Unit(benchmark::kMicrosecond);

// The step's own work, without the frame: what the two figures above differ by.
void BM_BrowserStepAlone(benchmark::State& state) {
    if (!Ready(state)) {
        return;
    }
    cBuildingBrowser* browser = Browser();
    for (auto _ : state) {
        browser->StepForward();
    }
}
BENCHMARK(BM_BrowserStepAlone)->Unit(benchmark::kMicrosecond);

// Hears the frame's first command (the menu), asks for the browser screen, and runs the
// figures once that has been shown.
class cFigures : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        cQNMessageServer* server = QNFramework()->GetMessageServer();
        if (message->id == kEditorCmdShowMenu && !m_asked) {
            m_asked = true;
            server->AddNotification(this, kRunFigures);
            const sQNMessage show{kShowBrowser, 0, 0, 0};
            const sQNMessage run{kRunFigures, 0, 0, 0};
            server->Post(&show);
            server->Post(&run);
        } else if (message->id == kRunFigures) {
            benchmark::RunSpecifiedBenchmarks();
            QNFramework()->Quit(0);
        }
        return false;
    }

private:
    bool m_asked = false;
};

cFigures g_figures;

} // namespace

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    plat::KeepDefaultSignalHandlers();
    plat::SetModuleFileNameForTesting(
        plat::MapToWindowsPath(std::string(VOX_DATA_FOLDER) + "/Voxwright", false));
    char name[] = "Voxwright";
    char windowed[] = "-w";
    char mode[] = "-r800x600";
    char* editorArgs[] = {name, windowed, mode};
    plat::SetProcessArguments(3, editorArgs);
    std::string line;
    plat::GetCommandLine(&line);
    cQNCommandLine commandLine(line.c_str());
    QNRegisterApplication(CreateEditorApp, DestroyEditorApp);
    cEditorApp::SetStartupObserver([](eEditorStartupPoint point, u32) {
        if (point == kStartupResourcesRegistered) {
            QNFramework()->GetMessageServer()->AddNotification(&g_figures, kEditorCmdShowMenu);
        }
    });
    const int code = QNRunApplication(&commandLine);
    cEditorApp::SetStartupObserver(nullptr);
    benchmark::Shutdown();
    return code;
}
