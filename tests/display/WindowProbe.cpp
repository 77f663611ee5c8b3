// Opens the display in an 800 x 600 window with two windows side by side: the left one
// stays grey, the right one turns from blue to green when clicked and to red when a key
// reaches it. Runs until the quit message (SIGTERM); prints "ready" after the first frame.
#include "ProbeLoop.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinManager.h"
#include "platform/PlatSystem.h"

#include <cstdio>

namespace {

class cSwatch : public cQNWin {
public:
    cSwatch(u32 colour, u32 clicked, u32 keyed) : m_clicked(clicked), m_keyed(keyed) {
        SetColor(colour);
    }
    bool Draw() override {
        cQNBuffer* target = GetDrawTarget();
        if (target && target->Lock(1)) {
            target->FillRect(GetColor(), &GetDrawRectRef(), nullptr);
            target->Unlock(1);
        }
        return true;
    }
    bool OnLButtonDown(i32, i32, u32) override { return Turn(m_clicked); }
    bool OnKeyDown(u32, u32) override { return Turn(m_keyed); }

private:
    bool Turn(u32 colour) {
        if (colour != 0) {
            SetColor(colour);
            Invalidate();
        }
        return true;
    }
    u32 m_clicked;
    u32 m_keyed;
};

} // namespace

int main(int argc, char** argv) {
    plat::KeepDefaultSignalHandlers();
    plat::SetProcessArguments(argc, argv);
    auto* framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
    QNSetFramework(framework);
    std::string text;
    if (!plat::GetCommandLine(&text)) {
        return 2;
    }
    cQNCommandLine line(text.c_str());
    framework->SetCommandLine(&line);
    cQNDisplayW95* display = framework->GetMemberDisplay();
    const sQNDisplayMode mode{800, 600, 32};
    display->SetRequestedMode(&mode);
    display->SetWindowed(true);
    if (!display->Init()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    cQNWinManager::GetInstance()->Startup();
    cQNWinMainW95* root = framework->GetMainWindowObject();
    root->Show();
    auto* left = new cSwatch(display->MakeColor(100, 100, 100), 0, 0);
    left->SetRect(0, 0, 400, 600);
    root->AddChild(left);
    auto* right = new cSwatch(display->MakeColor(0, 0, 200), display->MakeColor(0, 200, 0),
                              display->MakeColor(200, 0, 0));
    right->SetRect(400, 0, 800, 600);
    root->AddChild(right);

    const i32 code = RunProbeLoop(display, nullptr, [] { return std::string("ready"); });
    root->SetClosing(true);
    display->Shutdown();
    QNDeleteFramework(framework);
    QNSetFramework(nullptr);
    return code;
}
