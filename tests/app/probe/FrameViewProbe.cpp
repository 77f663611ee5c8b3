// Starts the editor as the program does, from its own folder (the build tree's default pack
// and libraries beside it), and when the start-up has reached the main frame's first command
// makes a new lot-1 building current and shows the editor screen. Prints "ready" then.
#include "editor/app/EditorApp.h"
#include "editor/app/EditorFrame.h"
#include "editor/model/Building.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/host/QNRunFramework.h"
#include "platform/PlatSystem.h"

#include <cstdio>
#include <string>

namespace {

const bool g_registered = (QNRegisterApplication(CreateEditorApp, DestroyEditorApp), true);

class cShowEditor : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage*) override {
        if (done) {
            return false;
        }
        done = true;
        cEditorApp* app = GetEditorApp();
        auto* building = new cBuilding(8, 64);
        building->AddRef();
        app->SetCurrentBuilding(building, true);
        building->Release();
        const sQNMessage show{kFrameCmdShowEditor, 0, 0, 0};
        QNFramework()->GetMessageServer()->Post(&show);
        cQNWin* bar = app->GetMainFrame() ? app->GetMainFrame()->GetToolBarWindow() : nullptr;
        sQNRect at{0, 0, 0, 0};
        if (bar) {
            bar->GetAbsRect(&at);
        }
        std::printf("ready %d %d\n", at.left, at.top);
        std::fflush(stdout);
        return false;
    }
    bool done = false;
};
cShowEditor g_show;

} // namespace

int main(int argc, char** argv) {
    (void)g_registered;
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    std::string line;
    if (!plat::GetCommandLine(&line)) {
        return 2;
    }
    cEditorApp::SetStartupObserver([](eEditorStartupPoint point, u32) {
        if (point == kStartupResourcesRegistered) {
            QNFramework()->GetMessageServer()->AddNotification(&g_show, kEditorCmdShowMenu);
        }
    });
    auto* arguments = new cQNCommandLine(line.c_str());
    const i32 code = QNRunApplication(arguments);
    delete arguments;
    cEditorApp::SetStartupObserver(nullptr);
    return code;
}
