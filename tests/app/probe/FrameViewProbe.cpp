// Runs the editor's own application on the default pack beside the program and takes, one
// line of standard input at a time, the steps that the later panels will send to the main
// frame and the construction view:
//   new     a 16 x 64 building with painted cells of several shapes becomes the current one,
//           then the prompt's show-editor command
//   hover   construct mode, the pointer on the left plane
//   zoom    one zoom step in;   scroll  one cell towards -x;   rotate  a quarter turn
//   paint   paint mode;         spin    the preview spins
//   quit    a cell is added, then the quit command
// After the next frame painted once a step was taken it prints "done <step>" and the view's
// geometry, one "<name> <numbers>" line each, so that a check can compute where things lie.
#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorFrame.h"
#include "editor/model/Building.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinManager.h"
#include "platform/PlatSystem.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

cConstructionView* View() {
    cEditorApp* app = GetEditorApp();
    return app ? app->GetConstructionView() : nullptr;
}

void Print(const char* name, std::initializer_list<i32> values) {
    std::printf("%s", name);
    for (i32 v : values) {
        std::printf(" %d", v);
    }
    std::printf("\n");
}

void LogGeometry(const std::string& step) {
    cConstructionView* v = View();
    std::printf("done %s\n", step.c_str());
    if (!v) {
        std::fflush(stdout);
        return;
    }
    const sQNRect& r = v->GetAbsRectRef();
    Print("view", {r.left, r.top, r.right, r.bottom});
    Print("mode", {v->GetMode()});
    Print("zoom", {static_cast<i32>(v->GetZoomLevel()), v->GetFitZoom(), v->GetZoomShift()});
    Print("centre", {v->GetCentre().x, v->GetCentre().y});
    Print("left", {v->GetLeftCorner().x, v->GetLeftCorner().y});
    Print("right", {v->GetRightCorner().x, v->GetRightCorner().y});
    Print("bottom", {v->GetBottomCorner().x, v->GetBottomCorner().y});
    const sBlockBox& b = v->ViewBox();
    Print("box", {b.x, b.y, b.z, b.w, b.h, b.d});
    const sBlockPos& p = v->PlanePosition();
    Print("plane", {p.x, p.y, p.z});
    for (u32 i = 0; i < 4; ++i) {
        const sQNRect& h = v->HandleRects()[i];
        Print(("handle" + std::to_string(i)).c_str(), {h.left, h.top, h.right, h.bottom});
    }
    sQNRect plate{0, 0, 0, 0};
    Print("plate",
          {v->GetLotPlateRect(&plate) ? 1 : 0, plate.left, plate.top, plate.right, plate.bottom});
    Print("spin", {v->SpinAngle()});
    if (cBuilding* building = v->GetBuilding()) {
        Print("rotation", {building->GetRotation()});
    }
    std::fflush(stdout);
}

void Post(u32 id) {
    const sQNMessage message{id, 0, 0, 0};
    QNFramework()->GetMessageServer()->Post(&message);
}

// Cells of several shapes painted with the pack's first textures.
void NewBuilding() {
    cEditorApp* app = GetEditorApp();
    auto* building = new cBuilding(16, 64);
    building->AddRef();
    building->FillGroundLayer();
    cTextureLibrary* library = app->GetTextureLibrary();
    const std::vector<cTextureEntry*> none;
    const std::vector<cTextureEntry*>& textures = library ? library->GetEntries() : none;
    struct sPut {
        i32 x, y, z;
        u32 shape, rotation;
    };
    const sPut puts[] = {{8, 8, 1, 0, 0},   {8, 8, 2, 0, 0},  {8, 8, 3, 2, 1},   {9, 8, 1, 0, 0},
                         {10, 8, 1, 1, 2},  {8, 10, 1, 4, 0}, {11, 11, 1, 0, 0}, {11, 11, 2, 5, 3},
                         {12, 4, 1, 0, 0},  {4, 12, 1, 6, 1}, {13, 13, 1, 0, 0}, {13, 13, 2, 0, 0},
                         {13, 13, 3, 0, 0}, {13, 13, 4, 3, 0}};
    u32 n = 0;
    for (const sPut& put : puts) {
        sBlockCell cell;
        cell.Clear();
        cell.SetShape(put.shape);
        cell.SetRotation(put.rotation);
        cell.SetZ(static_cast<u32>(put.z));
        if (!textures.empty()) {
            for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                building->SetFaceTexture(cell, face, textures[(n + face) % textures.size()]);
            }
        }
        building->SetCell({put.x, put.y, put.z}, cell);
        ++n;
    }
    app->SetCurrentBuilding(building, true);
    building->Release();
    Post(kFrameCmdShowEditor);
}

bool TakeStep(const std::string& step) {
    cConstructionView* v = View();
    if (step == "new") {
        NewBuilding();
    } else if (!v) {
        return false;
    } else if (step == "hover") {
        v->SetMode(0);
        v->HoverPick().hit = kHitLeftPlane;
        v->HoverPick().pos = {v->ViewBox().x + 2, v->PlanePosition().y, 1};
        v->InvalidatePane(0);
    } else if (step == "zoom") {
        v->StepZoom(+1);
    } else if (step == "scroll") {
        const i32 by[3] = {-1, 0, 0};
        v->Scroll(by);
    } else if (step == "rotate") {
        v->RotateView(1, true);
        v->InvalidatePane(0);
    } else if (step == "paint") {
        v->HoverPick().hit = 0;
        v->SetMode(1);
    } else if (step == "spin") {
        v->SpinAngle() = 1;
    } else if (step == "quit") {
        if (cBuilding* b = v->GetBuilding()) {
            sBlockCell cell;
            cell.Clear();
            cell.SetZ(1);
            b->SetCell({1, 1, 1}, cell);
        }
        Post(kFrameCmdQuit);
    } else {
        return false;
    }
    return true;
}

// A window of one pixel in the root's bottom-right corner, kept dirty: its Draw runs once a frame,
// reads the next step without waiting, and reports a step one frame after it was taken.
class cStepWindow : public cQNWin {
public:
    bool Draw() override {
        MarkDirty();
        if (!m_pending.empty()) {
            LogGeometry(m_pending);
            m_pending.clear();
            return true;
        }
        pollfd in{0, POLLIN, 0};
        if (poll(&in, 1, 0) <= 0) {
            return true;
        }
        char c = 0;
        while (read(0, &c, 1) == 1 && c != '\n') {
            m_line.push_back(c);
        }
        const std::string step = m_line;
        m_line.clear();
        if (c != '\n' && step.empty()) {
            return true; // end of input
        }
        if (TakeStep(step)) {
            m_pending = step;
        } else {
            std::printf("unknown %s\n", step.c_str());
            std::fflush(stdout);
        }
        return true;
    }

private:
    std::string m_line;
    std::string m_pending;
};

// At the menu screen's command (the first the frame gets) the step window joins the root.
class cStarter : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage* message) override {
        if (message->id != kEditorCmdShowMenu || m_started) {
            return false;
        }
        m_started = true;
        cQNWinManager* windows = QNFramework()->GetWinManager();
        cQNWin* root = windows ? windows->GetRoot() : nullptr;
        if (root) {
            auto* steps = new cStepWindow();
            const sEditorDisplayMode& mode = GetEditorDisplayMode();
            const i32 w = static_cast<i32>(mode.width), h = static_cast<i32>(mode.height);
            steps->SetRect(w - 1, h - 1, w, h);
            root->AddChild(steps);
            steps->Show();
            steps->Release();
        }
        std::printf("ready\n");
        std::fflush(stdout);
        return false;
    }

private:
    bool m_started = false;
};

cStarter g_starter;

} // namespace

int main(int argc, char** argv) {
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    std::string line;
    if (!plat::GetCommandLine(&line)) {
        return 2;
    }
    QNRegisterApplication(CreateEditorApp, DestroyEditorApp);
    cEditorApp::SetStartupObserver([](eEditorStartupPoint point, u32) {
        if (point == kStartupResourcesRegistered) {
            QNFramework()->GetMessageServer()->AddNotification(&g_starter, kEditorCmdShowMenu);
        }
    });
    auto* arguments = new cQNCommandLine(line.c_str());
    const i32 code = QNRunApplication(arguments);
    delete arguments;
    std::printf("exit %d\n", code);
    return code;
}
