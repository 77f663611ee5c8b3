/*
 * Runs the program's one system window, which is also the root of the window tree. Init sizes the
 * root from the display, hands itself to the window manager and creates the system window; from
 * then on WindowProc finds the object through g_mainWindow and passes messages to OnMessage. There
 * the input-method filter goes first, then TranslateToEvent turns mouse, key and activation
 * messages into sQNMessage records for the manager. The display has to be set before Init, which
 * reads the size and the full-screen state from it, and SetClosing(true) cuts the object off from
 * system messages.
 */
#include "QNWinMainW95.h"

#include "QNIMEFilterMessage.h"

#include "QNWinManager.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNPathParts.h"
#include "framework/graphics/QNDisplayBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatKeyboard.h"
#include "platform/PlatSystem.h"

#include <algorithm>

namespace {

const char kClassName[] = "Quarn";

plat::WindowHandle g_mainWindowHandle = nullptr;
cQNWinMainW95* g_mainWindow = nullptr;

// The step through 16 bits brings the sign back: 0xFFFF becomes -1, not 65535. Points left of or
// above the client area arrive like this while the mouse is captured.
i32 LowSigned(plat::Word value) {
    return static_cast<i16>(static_cast<u16>(value & 0xFFFF));
}

i32 HighSigned(plat::Word value) {
    return static_cast<i16>(static_cast<u16>((value >> 16) & 0xFFFF));
}

// Going through u32 keeps the upper half of the event word zero: -1 becomes 0x00000000FFFFFFFF,
// and OnMessage gets -1 back by casting to u32 and then to i32.
QNWord Word(i32 value) {
    return static_cast<QNWord>(static_cast<u32>(value));
}

// Until the application names the window, it carries the program's name.
cQNString ProgramTitle() {
    cQNString name;
    QNSplitPath(cQNString(plat::GetModuleFileName()), nullptr, nullptr, &name, nullptr);
    return name;
}

// Modifier bits from the key state as the message is translated.
u32 KeyModifiers(plat::Word lParam) {
    u32 bits = 0;
    // The 0x8000 bit of a key state is set while the key is down; the low bit tells of toggling
    // and plays no part here.
    if (plat::GetKeyState(plat::kVkShift) & 0x8000) {
        bits |= kQNModShift;
    }
    if (plat::GetKeyState(plat::kVkControl) & 0x8000) {
        bits |= kQNModControl;
    }
    if (plat::GetKeyState(plat::kVkMenu) & 0x8000) {
        bits |= kQNModAlt;
    }
    if (static_cast<u32>(lParam) & plat::kKeyWasDown) {
        bits |= kQNModRepeat;
    }
    return bits;
}

// Alt has no flag in a mouse message, so unlike KeyModifiers this never sets kQNModAlt.
u32 ButtonBits(plat::Word flags) {
    u32 bits = 0;
    if (flags & plat::kMkLButton) {
        bits |= kQNButtonLeft;
    }
    if (flags & plat::kMkRButton) {
        bits |= kQNButtonRight;
    }
    if (flags & plat::kMkShift) {
        bits |= kQNModShift;
    }
    if (flags & plat::kMkControl) {
        bits |= kQNModControl;
    }
    return bits;
}

// The wheel's amount: delta x 100 / 120, capped at 100 either way (a large turn backwards
// would otherwise overflow the signed 16 bits it travels in), times the lines a notch
// scrolls, at most 10.
i32 WheelAmount(plat::Word wParam) {
    const i32 delta = HighSigned(wParam);
    // Multiplying before dividing keeps part turns: a delta of -60 gives -6000 / 120 = -50, where
    // dividing first would give 0.
    i32 amount = delta * 100 / 120;
    if (amount >= 1000) {
        amount = 100;
    } else if (amount <= -1000) {
        amount = -100;
    }
    u32 lines = 0;
    if (plat::GetWheelScrollLines(&lines)) {
        // The minimum is taken while the count is still unsigned, so a huge count such as
        // 0xFFFFFFFF becomes 10 and not -1. One notch of 120 with 3 lines gives 100 * 3 = 300. If
        // the setting can't be read, the amount stays unscaled.
        amount *= static_cast<i32>(std::min<u32>(lines, 10));
    }
    return amount;
}

} // namespace

plat::WindowHandle QNGetMainWindowHandle() {
    return g_mainWindowHandle;
}

cQNWinMainW95* QNGetMainWindowObject() {
    return g_mainWindow;
}

// The global is set before any system window exists, because WindowProc needs the object for the
// messages that arrive during creation.
cQNWinMainW95::cQNWinMainW95(cQNWinManager* manager, cQNKeyboardState* keyboard)
    : cQNWin(manager, keyboard) {
    SetID(kQNMainWindowId);
    g_mainWindow = this;
}

// The system window must go while the object still exists, since WindowProc reaches it through
// g_mainWindow. The global is cleared only if it still names this object, so a main window made
// later stays reachable.
cQNWinMainW95::~cQNWinMainW95() {
    if (IsInitialized()) {
        Shutdown();
    }
    if (g_mainWindow == this) {
        g_mainWindow = nullptr;
    }
}

bool cQNWinMainW95::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNMainWindow) {
        *out = static_cast<cIQNMainWindow*>(this);
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

// The framework owns the main window.
u32 cQNWinMainW95::AddRef() {
    return 1;
}

u32 cQNWinMainW95::Release() {
    return 1;
}

// The display's side --------------------------------------------------------------------

bool cQNWinMainW95::ReservedA() {
    return true;
}

bool cQNWinMainW95::ReservedB() {
    return true;
}

cIQNWin* cQNWinMainW95::GetWindow() {
    // The object has two bases at different addresses. The cast picks the window part, which
    // SetMainWindow in the manager casts back to cQNWin.
    return static_cast<cQNWin*>(this);
}

u32 cQNWinMainW95::GetStyleFlags() {
    return m_styleFlags;
}

// In full screen, or when no client rectangle can be had, the buffer gets the root's own
// rectangle; in windowed form it gets the client area. OnMessage calls this for size and move
// messages, the first of which come during creation.
void cQNWinMainW95::OnMoveOrSize() {
    if (!m_display) {
        return;
    }
    sQNRect rect = GetRectRef();
    plat::SurfaceRect client;
    if (!m_display->IsFullScreen() && m_handle && plat::GetClientRect(m_handle, &client)) {
        // Client-to-screen is the identity: the client area is the screen rect.
        rect = {client.left, client.top, client.right, client.bottom};
    }
    if (cIQNDisplayBuffer* buffer = m_display->GetDisplayBuffer()) {
        buffer->SetScreenRect(&rect);
    }
}

void cQNWinMainW95::InvalidateAll() {
    if (cQNWinManager* manager = GetWinManager()) {
        manager->InvalidateAll();
    }
}

bool cQNWinMainW95::SetWindowedStyle() {
    if (m_handle) {
        plat::SurfaceRect outer{0, 0, GetWidth(), GetHeight()};
        const u32 style =
            plat::kStylePopup | plat::kStyleVisible | plat::kStyleCaption | plat::kStyleSysMenu;
        plat::AdjustWindowRect(&outer, style);
        plat::SetWindowForm(m_handle, false);
        // Centering comes after the change of form because it measures the outer rectangle, frame
        // included. It does nothing while the display still reports full screen.
        Center(nullptr);
    }
    return true;
}

bool cQNWinMainW95::SetFullScreenStyle() {
    m_styleFlags = 0;
    if (m_handle) {
        plat::SetWindowForm(m_handle, true);
    }
    return true;
}

void cQNWinMainW95::SetDisplayBuffer(cQNBuffer* buffer) {
    // The display keeps the buffer: the root draws into it and never releases it.
    LendOwnBuffer(buffer);
}

// While the flag is set, Paint returns true without drawing, so callers see no failure. It is a
// flag and not a count: one ResumePainting undoes any number of suspends.
void cQNWinMainW95::SuspendPainting() {
    m_paintingSuspended = true;
}

void cQNWinMainW95::ResumePainting() {
    m_paintingSuspended = false;
}

// While this is set, WindowProc gives messages to the system's default handling. A destroy message
// then no longer makes the framework quit.
void cQNWinMainW95::SetClosing(bool closing) {
    m_closing = closing;
}

bool cQNWinMainW95::InitWindow() {
    return Init();
}

bool cQNWinMainW95::ShutdownWindow() {
    return Shutdown();
}

void cQNWinMainW95::UpdateWindows() {
    if (cQNWinManager* manager = GetWinManager()) {
        manager->Update();
    }
}

void cQNWinMainW95::GetMousePosition(i32* x, i32* y) {
    if (x) {
        *x = m_mouseX;
    }
    if (y) {
        *y = m_mouseY;
    }
}

// The window part -----------------------------------------------------------------------

bool cQNWinMainW95::DoMessage(const sQNMessage* event) {
    // Events that reach no child of the root end with its notify target.
    cQNWin* target = GetNotifyTarget();
    return target && IsValidWindow(target) && target->DoMessage(event);
}

bool cQNWinMainW95::Init() {
    if (IsInitialized()) {
        return true;
    }
    // Style flags and size must be in place before CreateSystemWindow, which builds the frame from
    // them. Without a display the rectangle stays empty and the client area asked for is 0 by 0.
    m_styleFlags = kQNMainStyleDefault;
    sQNRect screen{0, 0, 0, 0};
    if (m_display) {
        m_display->GetWindowRect(&screen);
    }
    SetRect(0, 0, screen.right - screen.left, screen.bottom - screen.top);
    Hide();
    SetFlags(QNWIN_MAINWINDOW, true);
    if (cQNWinManager* manager = GetWinManager()) {
        manager->SetFocus(this);
        manager->SetMainWindow(this);
    }
    // No palette is made: the layer has no palette displays.
    const bool made = CreateSystemWindow();
    cQNWin::Init();
    if (!made) {
        // Shutdown returns at once for a window that is not initialized, so the flag is forced on
        // to make it undo what was set up before creation failed.
        SetInitialized(true);
        Shutdown();
        return false;
    }
    return true;
}

// A second call does nothing and returns true. The caption is cleared here and the title in
// DestroySystemWindow, so a later Init opens with the program's name again unless a caption is set
// in between.
bool cQNWinMainW95::Shutdown() {
    if (!IsInitialized()) {
        return true;
    }
    Hide();
    DestroySystemWindow();
    GetCaption().Assign("");
    SetInitialized(false);
    return true;
}

u32 cQNWinMainW95::SetFlags(u32 mask, bool on) {
    // The mask is compared as a whole: a call that changes the visible bit together with others
    // updates the tree's flags but leaves the system window as it is.
    if (mask == QNWIN_VISIBLE && m_handle) {
        plat::ShowWindow(m_handle, on);
    }
    return cQNWin::SetFlags(mask, on);
}

void cQNWinMainW95::SetCaption(cIQNString* caption) {
    cQNWin::SetCaption(caption);
    // The title is kept even without a system window. A caption set before Init is therefore the
    // one the window opens with.
    m_title = GetCaption();
    if (m_handle) {
        plat::SetWindowText(m_handle, m_title.Text());
    }
}

bool cQNWinMainW95::Paint() {
    if (m_paintingSuspended) {
        return true;
    }
    return cQNWin::Paint();
}

// The argument is not used: the window is always centered in the work area, and only in windowed
// form. With a work area from 0 to 1280 and an outer width of 800, x is (1280 - 800) / 2 = 240; a
// window wider than the area gets a start left of it.
void cQNWinMainW95::Center(const sQNRect*) {
    if (!m_handle || !m_display || m_display->IsFullScreen()) {
        return;
    }
    plat::SurfaceRect area;
    plat::SurfaceRect outer;
    if (!plat::GetWorkArea(&area) || !plat::GetWindowRect(m_handle, &outer)) {
        return;
    }
    const i32 x = area.left + (area.right - area.left - (outer.right - outer.left)) / 2;
    const i32 y = area.top + (area.bottom - area.top - (outer.bottom - outer.top)) / 2;
    plat::MoveWindow(m_handle, x, y);
}

// The system window ---------------------------------------------------------------------

u32 cQNWinMainW95::WindowStyle() {
    if (m_display && m_display->IsFullScreen()) {
        return plat::kStylePopup | plat::kStyleVisible;
    }
    // The default flags 0x1B hold 0x2, 0x8 and 0x10 but not 0x4, so they give a popup with
    // caption, system menu and minimize box. The system menu brings the caption along because it
    // sits in the caption bar.
    u32 style =
        (m_styleFlags & kQNMainStyleThinBorder) ? plat::kStyleThinBorder : plat::kStylePopup;
    if (m_styleFlags & kQNMainStyleCaption) {
        style |= plat::kStyleCaption;
    }
    if (m_styleFlags & kQNMainStyleSysMenu) {
        style |= plat::kStyleCaption | plat::kStyleSysMenu;
    }
    if (m_styleFlags & kQNMainStyleMinimizeBox) {
        style |= plat::kStyleMinimizeBox;
    }
    if (m_styleFlags & kQNMainStyleMaximizeBox) {
        style |= plat::kStyleMaximizeBox;
    }
    return style;
}

bool cQNWinMainW95::CreateSystemWindow() {
    // A class stays registered after its window is destroyed, so a second Init finds it and must
    // not register it again.
    if (!plat::IsWindowClassRegistered(kClassName) &&
        !plat::RegisterWindowClass(kClassName, &cQNWinMainW95::WindowProc)) {
        return false;
    }
    plat::SurfaceRect outer{0, 0, GetWidth(), GetHeight()};
    // The rectangle goes in as the client size and comes out grown by the frame. Only its width
    // and height are used; the position is settled by Center.
    if (!plat::AdjustWindowRect(&outer, WindowStyle())) {
        return false;
    }
    if (m_title.IsEmpty()) {
        m_title = ProgramTitle();
    }
    plat::WindowDesc desc;
    desc.title = m_title.Text();
    // A negative extent would turn into a huge number in the unsigned field, so it is raised to 0
    // first.
    desc.width = static_cast<u32>(std::max(0, outer.right - outer.left));
    desc.height = static_cast<u32>(std::max(0, outer.bottom - outer.top));
    desc.fullScreenForm = m_display && m_display->IsFullScreen();
    // The creation sends the first size and move, which set the display buffer's rect.
    m_handle = plat::CreateClassWindow(kClassName, desc);
    // The global handle is set only now, so QNGetMainWindowHandle still returns null to handlers
    // of the messages sent during creation, although OnMessage has by then filled m_handle.
    g_mainWindowHandle = m_handle;
    if (!m_handle) {
        return false;
    }
    Center(nullptr);
    const u32 wheel = plat::RegisterWindowMessage("MSWHEEL_ROLLMSG");
    // If registration fails it gives 0, which is replaced by 0xFFFFFFFF. OnMessage tests for that
    // value, so message 0 is not taken for a wheel turn.
    m_wheelMessage = wheel != 0 ? wheel : 0xFFFFFFFF;
    return true;
}

void cQNWinMainW95::DestroySystemWindow() {
    if (m_handle) {
        // A destroy message that gets through to OnMessage makes the framework quit. To destroy
        // the window without that, SetClosing(true) has to come first.
        plat::DestroyWindow(m_handle);
        m_handle = nullptr;
        g_mainWindowHandle = nullptr;
    }
    m_title.Assign("");
}

// The procedure -------------------------------------------------------------------------

bool cQNWinMainW95::TranslateToEvent(sQNMessage* out, u32 message, plat::Word wParam,
                                     plat::Word lParam) {
    *out = sQNMessage{0, 0, 0, 0};
    u32 type = 0;
    switch (message) {
    case plat::kMsgKeyDown:
    case plat::kMsgSysKeyDown:
        *out = {kQNEventKeyDown, wParam, KeyModifiers(lParam), 0};
        return true;
    case plat::kMsgKeyUp:
    case plat::kMsgSysKeyUp:
        *out = {kQNEventKeyUp, wParam, KeyModifiers(lParam), 0};
        return true;
    case plat::kMsgChar:
        *out = {kQNEventChar, wParam, 0, 0};
        return true;
    case plat::kMsgActivateApp:
        *out = {kQNEventActivateApp, wParam, 0, 0};
        return true;
    case plat::kMsgMouseMove:
        type = kQNEventMouseMove;
        break;
    case plat::kMsgLButtonDown:
        type = kQNEventLButtonDown;
        break;
    case plat::kMsgRButtonDown:
        type = kQNEventRButtonDown;
        break;
    case plat::kMsgLButtonUp:
        type = kQNEventLButtonUp;
        break;
    case plat::kMsgRButtonUp:
        type = kQNEventRButtonUp;
        break;
    case plat::kMsgMouseWheel:
        type = kQNEventMouseWheel;
        break;
    default:
        return false;
    }
    // The wheel's point is on the screen, which is the client area here.
    const i32 x = std::clamp(LowSigned(lParam), 0, std::max(0, GetWidth() - 1));
    // The upper limit is raised to at least 0 because std::clamp needs its limits in order, even
    // for an empty window. With a height of 480, -3 becomes 0 and 500 becomes 479.
    const i32 y = std::clamp(HighSigned(lParam), 0, std::max(0, GetHeight() - 1));
    const u32 buttons = ButtonBits(wParam & 0xFFFF);
    QNWord c = buttons;
    if (type == kQNEventMouseWheel) {
        // A wheel event has no free field, so the buttons move to bits 16 and up and the amount
        // takes the low 16 bits. An amount of -100 is stored as 0xFF9C and has to be read back as
        // a signed 16-bit number.
        c = (static_cast<QNWord>(buttons) << 16) | (static_cast<u32>(WheelAmount(wParam)) & 0xFFFF);
    }
    *out = {type, Word(x), Word(y), c};
    return true;
}

// The system calls this without an object, so it goes through the global. With no main window, or
// one that is closing, the message gets the default handling.
plat::Word cQNWinMainW95::WindowProc(plat::WindowHandle window, u32 message, plat::Word wParam,
                                     plat::Word lParam) {
    cQNWinMainW95* self = g_mainWindow;
    if (!self || self->m_closing) {
        return plat::DefWindowProc(window, message, wParam, lParam);
    }
    return self->OnMessage(window, message, wParam, lParam);
}

// Key and mouse events are routed before this returns, so their handlers run inside the system's
// message dispatch. Application activation is only queued.
plat::Word cQNWinMainW95::OnMessage(plat::WindowHandle window, u32 message, plat::Word wParam,
                                    plat::Word lParam) {
    // Older wheel drivers send the registered message with the delta in the low word.
    if (message == m_wheelMessage && m_wheelMessage != 0xFFFFFFFF) {
        message = plat::kMsgMouseWheel;
        // TranslateToEvent expects the delta in the high word. A delta of 120 becomes 0x00780000,
        // which also leaves the button bits zero.
        wParam <<= 16;
    }
    // The input-method filter sees every message first.
    if (QNIMEFilterMessage(window, message, wParam, lParam) != 0) {
        return 0;
    }
    cQNWinManager* manager = GetWinManager();
    sQNMessage event;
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
        // A low word of 0 means the window is being deactivated. Both captures end, the manager's
        // and the system's, since the release of a held button may now go to another program.
        if ((wParam & 0xFFFF) == 0) {
            if (manager) {
                manager->SetCapture(nullptr);
            }
            plat::ReleaseCapture();
        }
        return 0;
    case plat::kMsgActivateApp:
        if (manager && TranslateToEvent(&event, message, wParam, lParam)) {
            // A null target sends the event to every window live at delivery. It waits in the
            // queue until ProcessEvents runs.
            manager->PostEventRecord(nullptr, &event);
        }
        return 0;
    case plat::kMsgClose:
        // Answering the message here keeps the default handling from destroying the window, so the
        // close button alone does not end the program.
        return 0;
    case plat::kMsgSetCursor:
        // The toolkit sets its cursors itself.
        return 1;
    case plat::kMsgKeyDown:
    case plat::kMsgSysKeyDown:
    case plat::kMsgKeyUp:
    case plat::kMsgSysKeyUp:
    case plat::kMsgChar:
        // System keys get no default handling either: Alt+F4 closes nothing.
        if (manager && TranslateToEvent(&event, message, wParam, lParam)) {
            manager->RouteKeyEvent(&event);
        }
        return 0;
    case plat::kMsgMouseMove:
    case plat::kMsgMouseWheel:
        if (TranslateToEvent(&event, message, wParam, lParam)) {
            // The position is taken after clamping, so it lies inside the window. Button messages
            // don't update it; moves and wheel turns do.
            m_mouseX = static_cast<i32>(static_cast<u32>(event.a));
            m_mouseY = static_cast<i32>(static_cast<u32>(event.b));
            if (manager) {
                manager->RouteMouseEvent(&event);
            }
        }
        return 0;
    case plat::kMsgLButtonDown:
    case plat::kMsgRButtonDown:
        // With the system's capture the release reaches this window even if the button is let go
        // outside it.
        plat::SetCapture(window);
        if (manager && TranslateToEvent(&event, message, wParam, lParam)) {
            manager->RouteMouseEvent(&event);
        }
        return 0;
    case plat::kMsgLButtonUp:
    case plat::kMsgRButtonUp:
        plat::ReleaseCapture();
        if (manager && TranslateToEvent(&event, message, wParam, lParam)) {
            manager->RouteMouseEvent(&event);
        }
        return 0;
    default:
        return plat::DefWindowProc(window, message, wParam, lParam);
    }
}
