#include "QNWinMainW95.h"

#include "QNWinManager.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNDisplayBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatSystem.h"

#include <algorithm>

namespace {

plat::WindowHandle g_mainWindowHandle = nullptr;
cQNWinMainW95* g_mainWindow = nullptr;

i32 LowSigned(plat::Word value) {
    return static_cast<i16>(static_cast<u16>(value & 0xFFFF));
}

i32 HighSigned(plat::Word value) {
    return static_cast<i16>(static_cast<u16>((value >> 16) & 0xFFFF));
}

// Until the application names the window, it carries the program's name.
cQNString ProgramTitle() {
    cQNString name;
    QNSplitPath(cQNString(plat::GetModuleFileName()), nullptr, nullptr, &name, nullptr);
    return name;
}

} // namespace

plat::WindowHandle QNGetMainWindowHandle() {
    return g_mainWindowHandle;
}

cQNWinMainW95* QNGetMainWindowObject() {
    return g_mainWindow;
}

cQNWinMainW95::cQNWinMainW95(cQNWinManager* manager, cIQNDisplay* display)
    : m_manager(manager), m_display(display) {
    g_mainWindow = this;
}

cQNWinMainW95::~cQNWinMainW95() {
    Shutdown();
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

bool cQNWinMainW95::Init() {
    if (m_handle) {
        return true;
    }
    if (m_display) {
        m_display->GetWindowRect(&m_rect);
    }
    if (m_title.IsEmpty()) {
        m_title = ProgramTitle();
    }
    plat::WindowDesc desc;
    desc.title = m_title.Text();
    desc.width = static_cast<u32>(std::max(0, m_rect.right - m_rect.left));
    desc.height = static_cast<u32>(std::max(0, m_rect.bottom - m_rect.top));
    desc.fullScreenForm = m_display && m_display->IsFullScreen();
    // The creation sends the first size and move, which set the display buffer's rect.
    m_handle = plat::CreateMainWindow(desc, &cQNWinMainW95::WindowProc);
    g_mainWindowHandle = m_handle;
    return m_handle != nullptr;
}

bool cQNWinMainW95::Shutdown() {
    if (m_handle) {
        plat::DestroyWindow(m_handle);
        m_handle = nullptr;
        g_mainWindowHandle = nullptr;
    }
    return true;
}

void cQNWinMainW95::OnMoveOrSize() {
    if (!m_display) {
        return;
    }
    sQNRect rect = m_rect;
    plat::SurfaceRect client;
    if (!m_display->IsFullScreen() && m_handle && plat::GetClientRect(m_handle, &client)) {
        // Client-to-screen is the identity: the client area is the screen rect.
        rect = {client.left, client.top, client.right, client.bottom};
    }
    if (cIQNDisplayBuffer* buffer = m_display->GetDisplayBuffer()) {
        buffer->SetScreenRect(&rect);
    }
}

bool cQNWinMainW95::SetFullScreenStyle() {
    if (m_handle) {
        plat::SetWindowForm(m_handle, true);
    }
    return true;
}

bool cQNWinMainW95::SetWindowedStyle() {
    if (m_handle) {
        plat::SetWindowForm(m_handle, false);
    }
    return true;
}

void cQNWinMainW95::InvalidateAll() {}

void cQNWinMainW95::SetCaption(const char* text, u32 length) {
    m_title.Assign(text ? text : "", text ? length : 0);
    if (m_handle) {
        plat::SetWindowText(m_handle, m_title.Text());
    }
}

plat::Word cQNWinMainW95::WindowProc(plat::WindowHandle window, u32 message, plat::Word wParam,
                                     plat::Word lParam) {
    cQNWinMainW95* self = g_mainWindow;
    if (!self || self->m_closing) {
        return plat::DefWindowProc(window, message, wParam, lParam);
    }
    return self->OnMessage(window, message, wParam, lParam);
}

plat::Word cQNWinMainW95::OnMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                                    plat::Word lParam) {
    switch (message) {
    case plat::kMsgPaint:
        if (m_display) {
            m_display->PresentFrame();
        }
        return 0;
    case plat::kMsgDestroy:
        if (cIQNFramework* framework = QNFramework()) {
            framework->Quit(0);
        }
        return 0;
    case plat::kMsgMove:
    case plat::kMsgSize:
        // The creation's own messages come before the handle is recorded.
        if (!m_handle) {
            m_handle = window;
        }
        OnMoveOrSize();
        return 0;
    case plat::kMsgActivate:
        if ((wParam & 0xFFFF) == 0) {
            plat::ReleaseCapture();
        }
        return 0;
    case plat::kMsgActivateApp:
    case plat::kMsgClose:
        return 0;
    case plat::kMsgMouseMove:
    case plat::kMsgMouseWheel: {
        const i32 width = m_rect.right - m_rect.left;
        const i32 height = m_rect.bottom - m_rect.top;
        m_mouseX = std::clamp(LowSigned(lParam), 0, std::max(0, width - 1));
        m_mouseY = std::clamp(HighSigned(lParam), 0, std::max(0, height - 1));
        return 0;
    }
    default:
        return plat::DefWindowProc(window, message, wParam, lParam);
    }
}
