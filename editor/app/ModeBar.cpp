#include "ModeBar.h"

#include "framework/windows/QNWin.h"
#include "framework/windows/QNWinPanel.h"

#include <new>

bool cModeBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    auto* window = new (std::nothrow) cQNWin();
    if (!window) {
        return false;
    }
    window->AddRef();
    *out = window;
    return true;
}

void cModeBar::OnCreate(cQNWin* window) {
    auto* panel = new (std::nothrow) cQNWinPanel();
    if (!panel) {
        return;
    }
    panel->SetFlags(QNWIN_REORDERABLE, false);
    panel->SetRect(0, 0, window->GetWidth(), window->GetHeight());
    panel->cQNWinPanel::SetColor(window->MakeColor(219, 220, 226));
    panel->SetStyle(0);
    window->AddChild(panel);
}

void cModeBar::SetMode(cQNWin*, i32 mode) {
    if (mode == 0 || mode == 1) {
        m_mode = mode;
    }
}
