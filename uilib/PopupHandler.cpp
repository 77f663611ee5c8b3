/*
 * Shows one progress popup at a time and keeps it painted while other work goes on. Show opens a
 * frame under the root window, whose create event runs Build; after that SetRange, SetValue and
 * SetCaption change the state and repaint at once. The handler takes capture and focus and
 * swallows input until Close. The global pointer finds the live popup but owns nothing: the
 * reference taken in Open keeps it alive, and Close or a failed Open gives it back.
 */
#include "PopupHandler.h"

#include "UIModule.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNDisplayBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <new>

namespace {

// Set by the constructor and cleared by the destructor, so it is null whenever no popup exists.
cPopupHandler* g_popup = nullptr;

// The caller must release the panel that is returned. Null means that it could not be made or that
// the parent refused it. Borders, when given, must point to four colours.
cIQNWinPanel* MakePanel(cQNWin* parent, u32 id, u8 style, const sQNRect& rect, u32 fill,
                        const u32* borders) {
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_QNWinPanel, kIID_IQNWinPanel, &made) || !made) {
        return nullptr;
    }
    auto* panel = static_cast<cIQNWinPanel*>(made);
    cQNWin* window = panel->GetWindow();
    window->SetID(id);
    window->SetFlags(QNWIN_REORDERABLE, false);
    panel->SetStyle(style);
    if (borders) {
        panel->SetBorderColors(borders[0], borders[1], borders[2], borders[3]);
    }
    panel->SetColor(fill);
    window->SetRect(rect);
    if (!parent->AddChild(window)) {
        panel->Release();
        return nullptr;
    }
    return panel;
}

} // namespace

cPopupHandler::cPopupHandler() {
    g_popup = this;
}

cPopupHandler::~cPopupHandler() {
    if (g_popup == this) {
        g_popup = nullptr;
    }
    // Covers a popup that failed to open; Close clears the pointer before it drops the last
    // reference held here.
    if (m_frame) {
        m_frame->Release();
        m_frame = nullptr;
    }
    delete m_caption;
}

cPopupHandler* cPopupHandler::Current() {
    return g_popup;
}

bool cPopupHandler::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNUnknown && iid != kIID_IQNWinHandler)) {
        return false;
    }
    *out = static_cast<cIQNWinHandler*>(this);
    AddRef();
    return true;
}

u32 cPopupHandler::AddRef() {
    return QNCountedAddRef(m_count);
}

u32 cPopupHandler::Release() {
    const u32 count = QNCountedRelease(m_count);
    if (count == 0) {
        delete this;
    }
    return count;
}

bool cPopupHandler::OnEvent(cQNWin*, u32 type, QNWord, QNWord) {
    switch (type) {
    case kUIEventCreate:
        return Build();
    case kUIEventDestroy:
        return Teardown();
    // Reporting input as handled stops it here while the popup is up.
    case kQNEventChar:
    case kQNEventKeyDown:
    case kQNEventKeyUp:
    case kQNEventLButtonDown:
    case kQNEventRButtonDown:
    case kQNEventLButtonUp:
    case kQNEventRButtonUp:
    case kQNEventMouseMove:
    case kQNEventMouseWheel:
        return true;
    default:
        return false;
    }
}

void cPopupHandler::Show(u32 minimum, u32 maximum, const cQNString* caption) {
    // A second Show changes nothing, neither the range nor the caption of the popup already up.
    if (g_popup) {
        return;
    }
    // The popup is looked up again because Build pumps events, and one of them may have closed it.
    // The check before the caption is there for the same reason, as SetRange repaints.
    if (!Open() || !g_popup) {
        return;
    }
    g_popup->SetRange(minimum, maximum);
    if (caption && g_popup) {
        g_popup->SetCaption(*caption);
    }
}

bool cPopupHandler::Open() {
    auto* popup = new (std::nothrow) cPopupHandler();
    if (!popup) {
        return false;
    }
    popup->AddRef();
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    cQNWinManager* manager = QNGetWinManager();
    if (!manager || !com || !com->CreateInstance(kCLSID_UIFrameWin, kIID_IUIFrameWin, &made) ||
        !made) {
        popup->Release();
        return false;
    }
    // The frame must be stored before the window joins the root, since Build and Teardown give up
    // without it.
    popup->m_frame = static_cast<cIUIFrameWin*>(made);
    cIUIFrameWin* frame = popup->m_frame;
    // Nothing in the frame itself lets the user move, resize or close the popup.
    for (u32 bit : {UIFRAME_MOVABLE, UIFRAME_RESIZABLE, UIFRAME_ESCCLOSES, UIFRAME_BUTTONA,
                    UIFRAME_BUTTONB, UIFRAME_BUTTONC}) {
        frame->SetStyle(bit, false);
    }
    frame->SetStyle(UIFRAME_LEFTBAR, true);
    cQNWin* window = frame->GetWindow();
    window->SetOwnBuffer(true);
    frame->AttachHandler(popup);
    cQNWin* root = manager->GetRoot();
    if (!root || !root->AddChild(window)) {
        // Nothing is up: the frame goes, and with it the popup.
        frame->AttachHandler(nullptr);
        // This drops the reference taken above, and the destructor then releases the frame.
        popup->Release();
        return false;
    }
    return true;
}

// The result depends on the panel for the empty part alone; the others may be missing. UpdateBar
// sets the real bar rects, so those given here are just starting values.
bool cPopupHandler::Build() {
    if (!m_frame) {
        return false;
    }
    cQNWin* window = m_frame->GetWindow();
    window->SetSize(256, 154);
    if (m_caption) {
        window->SetCaption(m_caption);
    }
    m_frame->AddPanel(kLowerPanelID, 0, 0x0E, {11, 113, 252, 150});
    cQNWinResourceManager* resources = QNGetWinResourceManager();
    const u32 background = resources ? resources->GetColor(1) : 0;
    const u32 c19 = resources ? resources->GetColor(19) : 0;
    const u32 c20 = resources ? resources->GetColor(20) : 0;
    const u32 borders[4] = {c19, c19, c20, c20};
    if (cIQNWinPanel* panel = MakePanel(window, kBarPanelID, QNPANEL_SUNKEN, {16, 38, 252, 109},
                                        background, nullptr)) {
        panel->Release();
    }
    if (cIQNWinPanel* panel = MakePanel(window, kFilledID, 0x0B, {30, 68, 31, 84},
                                        window->MakeColor(237, 101, 74), borders)) {
        panel->Release();
    }
    cIQNWinPanel* empty = MakePanel(window, kEmptyID, 0x0E, {31, 68, 237, 84}, background, borders);
    const bool made = empty != nullptr;
    if (empty) {
        empty->Release();
    }
    UpdateBar();
    cQNWinManager* manager = QNGetWinManager();
    if (manager && manager->GetRoot()) {
        cQNWin* root = manager->GetRoot();
        window->MoveTo((root->GetWidth() - window->GetWidth()) / 2,
                       (root->GetHeight() - window->GetHeight()) / 2);
    }
    if (manager) {
        // Input is directed to the popup before events are pumped, so that it is OnEvent that
        // swallows them.
        manager->SetCapture(window);
        manager->SetFocus(window);
        manager->ProcessEvents();
        manager->ProcessEvents();
    }
    if (cIQNDisplay* display = QNGetDisplay()) {
        cIQNDisplayBuffer* buffer = display->GetDisplayBuffer();
        if (buffer && buffer->IsFlipping()) {
            // Adds one suspension. The flag makes sure that Teardown takes back exactly the one
            // added here, and none if the display was not flipping.
            buffer->SuspendFlipping(1);
            m_flippingSuspended = true;
        }
    }
    return made;
}

// Gives back what Build took. Clearing the flag makes a second call harmless to the suspension
// count. Queued input is dropped so that keys pressed during the popup do not act afterwards.
bool cPopupHandler::Teardown() {
    if (!m_frame) {
        return false;
    }
    if (m_flippingSuspended) {
        if (cIQNDisplay* display = QNGetDisplay()) {
            if (cIQNDisplayBuffer* buffer = display->GetDisplayBuffer()) {
                buffer->SuspendFlipping(-1);
            }
        }
        m_flippingSuspended = false;
    }
    if (cQNWinManager* manager = QNGetWinManager()) {
        manager->SetCapture(nullptr);
        manager->SetFocus(nullptr);
        manager->DropQueuedInput();
    }
    return true;
}

void cPopupHandler::Close() {
    cPopupHandler* popup = g_popup;
    if (!popup || !popup->m_frame) {
        return;
    }
    // Called directly because the handler is detached next, and a destroy event would no longer
    // reach it.
    popup->Teardown();
    cIUIFrameWin* frame = popup->m_frame;
    frame->AttachHandler(nullptr);
    cQNWin* window = frame->GetWindow();
    window->Hide();
    if (cQNWinManager* manager = QNGetWinManager()) {
        manager->DestroyWindow(window);
    }
    // Cleared before the releases, or the destructor would release the frame a second time.
    popup->m_frame = nullptr;
    frame->Release();
    popup->Release();
}

// Maps a value to the x where the filled part ends, from 31 (empty) to 236 (full). An empty range
// counts as no progress, which also avoids dividing by zero. For 0 to 200, value 50 gives 31 + 205
// * 50 / 200 = 82, rounded down. Past the two checks, value lies between the limits, so the
// unsigned differences cannot wrap.
i32 cPopupHandler::BarX(u32 minimum, u32 maximum, u32 value) {
    if (maximum == minimum || value < minimum) {
        return 31;
    }
    if (value > maximum) {
        return 236;
    }
    // In 64 bits: 205 times a difference past 20,951,060 does not fit in 32.
    const u64 done = static_cast<u64>(value - minimum);
    const u64 range = static_cast<u64>(maximum - minimum);
    return 31 + static_cast<i32>(205 * done / range);
}

// The two panels share the edge at x, so one grows by what the other loses.
void cPopupHandler::UpdateBar() {
    if (!m_frame) {
        return;
    }
    cQNWin* window = m_frame->GetWindow();
    const i32 x = BarX(m_minimum, m_maximum, m_value);
    if (cQNWin* filled = window->GetChildByID(kFilledID)) {
        filled->SetRect(31, 68, x, 84);
    }
    if (cQNWin* empty = window->GetChildByID(kEmptyID)) {
        empty->SetRect(x, 68, 237, 84);
    }
}

// Paints and presents straight away, so progress is visible even when the caller does not return
// to its event loop between steps.
void cPopupHandler::Refresh() {
    if (!m_frame) {
        return;
    }
    m_frame->GetWindow()->Invalidate();
    if (cQNWinManager* manager = QNGetWinManager()) {
        manager->Update();
    }
    if (cIQNDisplay* display = QNGetDisplay()) {
        display->PresentFrame();
    }
}

void cPopupHandler::SetRange(u32 minimum, u32 maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    UpdateBar();
    Refresh();
}

void cPopupHandler::SetValue(u32 value) {
    // A repeated value costs no repaint, so callers may report progress as often as they like.
    if (value == m_value) {
        return;
    }
    m_value = value;
    UpdateBar();
    Refresh();
}

void cPopupHandler::SetCaption(const cQNString& text) {
    delete m_caption;
    // The handler keeps its own copy, so the caller's string may go away afterwards.
    m_caption = new (std::nothrow) cQNString(text);
    if (m_frame && m_caption) {
        m_frame->GetWindow()->SetCaption(m_caption);
    }
    Refresh();
}
