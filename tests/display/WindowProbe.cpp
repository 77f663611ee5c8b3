// Opens the display in an 800 x 600 window with two windows side by side: the left one
// stays grey, the right one turns from blue to green when clicked and to red when a key
// reaches it. Runs until the quit message (SIGTERM); prints "ready" after the first frame.
#include "ProbeDisplay.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinManager.h"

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
    cProbeDisplay probe(argc, argv, {800, 600, 32}, true);
    if (!probe.Started()) {
        std::fprintf(stderr, "the display did not start\n");
        return 3;
    }
    cQNWinManager::GetInstance()->Startup();
    cQNDisplayW95* display = probe.Display();
    cQNWinMainW95* root = probe.Framework()->GetMainWindowObject();
    auto* left = new cSwatch(display->MakeColor(100, 100, 100), 0, 0);
    left->SetRect(0, 0, 400, 600);
    root->AddChild(left);
    auto* right = new cSwatch(display->MakeColor(0, 0, 200), display->MakeColor(0, 200, 0),
                              display->MakeColor(200, 0, 0));
    right->SetRect(400, 0, 800, 600);
    root->AddChild(right);
    return probe.Run([] {},
                     [] {
                         std::printf("ready\n");
                         std::fflush(stdout);
                         return true;
                     });
}
