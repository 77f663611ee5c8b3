/*
 * Fills a window with a background, two thin lines and two buttons, and switches them between two
 * modes. A press only posts a command; the mode changes when SetMode is called. OnCreate does not
 * look at the stored mode, so SetMode has to follow it for new buttons and lines to show the right
 * state. The buttons and lines are held by reference from OnCreate to OnDestroy, the tool bar and
 * browser for the object's whole life.
 */
#include "ModeBar.h"

#include "BuildingBrowser.h"
#include "EditorApp.h"
#include "EditorControls.h"
#include "ToolBar.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNRunFramework.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

namespace {} // namespace

cModeBar::cModeBar(cToolBar* toolBar, cBuildingBrowser* browser)
    : m_toolBar(toolBar), m_browser(browser) {
    // The frame lets go of the tool bar before the mode bar, so both are held here.
    if (m_toolBar) {
        m_toolBar->AddRef();
    }
    if (m_browser) {
        m_browser->AddRef();
    }
}

// OnDestroy may already have run through the destroy event, so this second run relies on Drop
// leaving null pointers behind.
cModeBar::~cModeBar() {
    OnDestroy();
    Drop(m_toolBar);
    Drop(m_browser);
}

bool cModeBar::CreateWindow(cQNWin** out) {
    *out = nullptr;
    // The caller's pointer is cleared first, so it stays null if no frame can be made.
    bool attached = false;
    cIUIFrameWin* frame =
        MakeEditorFrame(this, {UIFRAME_NOCAPTION, UIFRAME_NODRAW},
                        {UIFRAME_MOVABLE, UIFRAME_BUTTONA, UIFRAME_LEFTBAR}, &attached);
    if (!frame) {
        return false;
    }
    *out = frame->GetWindow();
    return attached;
}

bool cModeBar::OnEvent(cQNWin* window, u32 type, QNWord a, QNWord b) {
    switch (type) {
    case kUIEventCreate:
        return OnCreate(window);
    case kUIEventDestroy:
        return OnDestroy();
    case kQNEventNotify: {
        if (a != 1) {
            return false;
        }
        u32 command = 0;
        if (b == kModeBarEditorButton) {
            command = 0x63CC698F;
        } else if (b == kModeBarBrowserButton) {
            // The same command that the menu screen's browser button posts.
            command = 0x63CC6990;
        } else {
            return false;
        }
        if (cQNMessageServer* server = EditorMessageServer()) {
            const sQNMessage message{command, 0, 0, 0};
            server->Post(&message);
        }
        return true;
    }
    default:
        return false;
    }
}

bool cModeBar::OnCreate(cQNWin* window) {
    const i32 W = window->GetWidth();
    const i32 H = window->GetHeight();
    if (cIQNWinPanel* background =
            MakeEditorPanel(window, {0, 0, W, H}, window->MakeColor(219, 220, 226), 0, 0)) {
        background->Release();
    }
    // Two lines, one pixel high each, that stop 128 short of the right edge: in a window 800 wide
    // they end at 672.
    const struct {
        sQNRect rect;
        u8 r, g, b;
    } lines[2] = {{{0, 0, W - 128, 1}, 111, 114, 163}, {{1, 1, W - 128, 2}, 49, 54, 124}};
    for (int i = 0; i < 2; ++i) {
        if (cIQNWinPanel* line =
                MakeEditorPanel(window, lines[i].rect,
                                window->MakeColor(lines[i].r, lines[i].g, lines[i].b), 0, 0)) {
            // A repeated create event replaces the line kept before. The new window gets its own
            // reference before the panel's is released. Slots 0 and 1 alone are filled here, hence
            // the null checks in SetMode.
            Drop(m_editorWindows[i]);
            m_editorWindows[i] = line->GetWindow();
            m_editorWindows[i]->AddRef();
            line->Release();
        }
    }
    // Buttons are placed from the right edge leftwards. With W at 800 and two pictures 256 wide,
    // each takes a quarter, 64: the browser button goes to 736 and the editor button to 672.
    i32 x = W;
    const struct {
        u32 picture;
        u32 id;
        u32 tooltip;
        cIQNWinBtn** out;
    } buttons[2] = {{0x11, kModeBarBrowserButton, 100, &m_browserButton},
                    {0x10, kModeBarEditorButton, 101, &m_editorButton}};
    for (const auto& row : buttons) {
        cQNImageRef picture(row.picture, kEditorMainGroup, 0, sQNPixelFormat(4));
        auto* image = static_cast<cQNBuffer*>(picture.GetImage());
        // AddImageButton overwrites the pointer, so a button from an earlier create event has to
        // be released first.
        Drop(*row.out);
        // A button that fails leaves x alone, and the next one takes its place. The reference
        // stays in the member until OnDestroy.
        if (AddImageButton(window, row.out, row.id, x, 0, cQNString(), image, row.tooltip)) {
            // A missing picture leaves a plain button, placed by its own width.
            const i32 width = image ? static_cast<i32>(image->GetWidth()) / 4
                                    : (*row.out)->GetWindow()->GetWidth();
            x -= width;
            (*row.out)->GetWindow()->MoveTo(x, 0);
        }
    }
    return true;
}

// On success the reference is the caller's, held through out; on failure out is null.
bool cModeBar::AddImageButton(cQNWin* parent, cIQNWinBtn** out, u32 id, i32 x, i32 y,
                              const cQNString& caption, cQNBuffer* picture, u32 tooltip) {
    *out = MakeImageButton(id, caption, picture);
    if (!*out) {
        return false;
    }
    SetEditorTooltip(*out, tooltip);
    parent->AddChild((*out)->GetWindow());
    (*out)->GetWindow()->MoveTo(x, y);
    return true;
}

bool cModeBar::OnDestroy() {
    Drop(m_editorButton);
    Drop(m_browserButton);
    for (int i = 0; i < 4; ++i) {
        Drop(m_editorWindows[i]);
        Drop(m_browserWindows[i]);
    }
    return true;
}

// The button of the current mode is disabled and the other enabled: mode 0 disables the editor
// button and shows the lines, mode 1 does the reverse. Setting the same mode again applies it
// afresh, and the window argument is not used.
void cModeBar::SetMode(cQNWin*, i32 mode) {
    if (mode != 0 && mode != 1) {
        return;
    }
    m_mode = mode;
    const bool editor = mode == 0;
    if (m_editorButton) {
        m_editorButton->GetWindow()->SetFlags(QNWIN_ENABLED, !editor);
    }
    if (m_browserButton) {
        m_browserButton->GetWindow()->SetFlags(QNWIN_ENABLED, editor);
    }
    for (int i = 0; i < 4; ++i) {
        if (m_editorWindows[i]) {
            editor ? m_editorWindows[i]->Show() : m_editorWindows[i]->Hide();
        }
        if (m_browserWindows[i]) {
            editor ? m_browserWindows[i]->Hide() : m_browserWindows[i]->Show();
        }
    }
}
