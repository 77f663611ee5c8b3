/*
 * Runs a frame window that can be dragged by its caption bar, resized by its edges and asked to
 * close, while an attached handler decides about its content. DoMessage passes events to the
 * handler and, unless it uses up one that is not from the mouse, on to cQNWin. SetRect lets the
 * handler limit the client area, anchors the panels and then computes m_client, which hit testing
 * and the handler rely on. A handler must be attached before Init; Init builds the caption bar and
 * registers for messages, and Shutdown undoes this and drops the handler.
 */
#include "UIFrameWin.h"

#include "UICaptionBar.h"

#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNMessageServer.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinPanel.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <new>

namespace {

enum : u32 {
    kUIBackgroundImage = 0xE2B14588, // the frames' default background in the window resources
    kUIColourPanelFill = 0x62E56A2C,
    kUIColourPanelBorder = 0x62E56A2D,
};

constexpr u32 kKeyEscape = 0x1B;
constexpr u32 kKeyF4 = 0x73;

// All four edges count as inside, so a point exactly on right or bottom is a hit.
bool Inside(const sQNRect& r, i32 x, i32 y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// Event words carry pointers to the caller's variables, through which the handler answers. Several
// point to locals, so a handler must not keep them after it returns.
QNWord Ptr(const void* p) {
    return reinterpret_cast<QNWord>(p);
}

} // namespace

// No reference is added here, so the receiver has to take the first one. Null means that memory
// ran out.
cIQNUnknown* UICreateFrameWin() {
    auto* frame = new (std::nothrow) cUIFrameWin();
    return frame ? static_cast<cIQNUnknown*>(static_cast<cIUIFrameWin*>(frame)) : nullptr;
}

// With no caption bar yet, these calls only record the bits; CreateCaptionBar passes the button
// bits on when it makes the bar.
cUIFrameWin::cUIFrameWin() {
    SetStyle(UIFRAME_BUTTONA, true);
    SetStyle(UIFRAME_ESCCLOSES, true);
}

// Shutdown returns at once for a frame that was never initialized, yet SetStyle, SetBackground and
// SetHandler may already have given it things to hold. The releases below cover that case and do
// nothing after a full Shutdown.
cUIFrameWin::~cUIFrameWin() {
    Shutdown();
    if (m_captionBar) {
        m_captionBar->Release();
        m_captionBar = nullptr;
    }
    SetBackground(0, nullptr);
    SetHandler(nullptr);
}

bool cUIFrameWin::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IUIFrameWin || iid == kIID_IUIFrameWinAlt) {
        *out = static_cast<cIUIFrameWin*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cUIFrameWin::AddRef() {
    return cQNWin::AddRef();
}

u32 cUIFrameWin::Release() {
    return cQNWin::Release();
}

// Without a handler the answer is false, the same as from a handler that leaves the event alone,
// so callers fall back to their default in both cases.
bool cUIFrameWin::Handle(u32 type, QNWord a, QNWord b) {
    return m_handler && m_handler->OnEvent(this, type, a, b);
}

// Events ---------------------------------------------------------------------------------

bool cUIFrameWin::DoMessage(const sQNMessage* event) {
    if (!event) {
        return false;
    }
    if (event->id == kUIMsgApplySizeLimits) {
        // The message names its frame by window id; a frame with another id leaves it unhandled.
        if (static_cast<u32>(event->a) != GetID()) {
            return false;
        }
        ApplySizeLimits();
        return true;
    }
    if (event->id >= kQNEventLButtonDown && event->id <= kQNEventMouseWheel) {
        // The handler hears mouse events, and the frame handles them as well.
        cIQNWinHandler* handler = m_handler;
        if (handler) {
            // The extra reference keeps the handler alive if it detaches itself from the frame
            // during the call. Its answer is ignored for mouse events, so dragging keeps working
            // whatever it returns.
            handler->AddRef();
            handler->OnEvent(this, event->id, event->a, event->b);
            handler->Release();
        }
        return cQNWin::DoMessage(event);
    }
    if (m_handler) {
        cIQNWinHandler* handler = m_handler;
        handler->AddRef();
        const bool used = handler->OnEvent(this, event->id, event->a, event->b);
        handler->Release();
        // For every other event a true answer ends the matter, and cQNWin does not see it.
        if (used) {
            return true;
        }
    }
    return cQNWin::DoMessage(event);
}

// Escape or Alt+F4 asks the frame to close if the style allows it. Other keys go on to the notify
// target, except from a modal frame, which keeps them from reaching the windows behind it.
bool cUIFrameWin::OnKeyDown(u32 key, u32 modifiers) {
    if ((m_style & UIFRAME_ESCCLOSES) &&
        (key == kKeyEscape || (key == kKeyF4 && (modifiers & kQNModAlt)))) {
        Close();
        return true;
    }
    if (TestFlags(QNWIN_MODAL)) {
        return false;
    }
    cQNWin* target = GetNotifyTarget();
    const sQNMessage event{kQNEventKeyDown, key, modifiers, 0};
    return target && target->DoMessage(&event);
}

// Follows the same path as OnKeyDown, so a target that was sent a key going down also hears it
// come up.
bool cUIFrameWin::OnKeyUp(u32 key, u32 modifiers) {
    if (TestFlags(QNWIN_MODAL)) {
        return false;
    }
    cQNWin* target = GetNotifyTarget();
    const sQNMessage event{kQNEventKeyUp, key, modifiers, 0};
    return target && target->DoMessage(&event);
}

bool cUIFrameWin::OnNotify(u32 code, QNWord sender) {
    // Notification 1 from button A means close. The caption bar makes its parent the notify target
    // of its buttons, which is how the click gets here; the other buttons are left unhandled.
    if (code == 1 && static_cast<u32>(sender) == kUIFrameButtonA) {
        Close();
        return true;
    }
    return false;
}

// The request is posted instead of destroying the frame here, because the caller is often one of
// the frame's own methods and still needs the object. A modal frame posts button A's id as its
// result; otherwise the parent is asked to destroy it. Without a manager, or without a parent when
// not modal, nothing happens.
void cUIFrameWin::Close() {
    cQNWinManager* manager = GetWinManager();
    if (!manager) {
        return;
    }
    if (TestFlags(QNWIN_MODAL)) {
        manager->PostWindowMessage(kQNEventModalResult, Ptr(static_cast<cQNWin*>(this)),
                                   kUIFrameButtonA);
    } else if (cQNWin* parent = GetParent()) {
        manager->PostEvent(parent, kQNEventDestroy, Ptr(static_cast<cQNWin*>(this)), 0, 0);
    }
}

// Tells what a press at a frame-relative point would drag: 0 nothing, 1 the whole frame, 2 to 5
// the left, right, top and bottom edge, 6 to 9 the top left, top right, bottom left and bottom
// right corner. In a resizable frame of 200 by 100 with margins of 4, (2, 50) gives 2 and (198,
// 98) gives 9.
i32 cUIFrameWin::HitZone(i32 x, i32 y) {
    if (Inside(m_client, x, y)) {
        return 0;
    }
    i32 zone = 0;
    if (m_style & UIFRAME_RESIZABLE) {
        const i32 w = GetWidth();
        const i32 h = GetHeight();
        const bool left = x < m_marginX;
        const bool right = x > w - m_marginX;
        const bool top = y < m_marginY;
        const bool bottom = y > h - m_marginY;
        // Corners are tested before edges, since a point in a corner also satisfies both edge
        // tests.
        if (top && left) {
            zone = 6;
        } else if (top && right) {
            zone = 7;
        } else if (bottom && left) {
            zone = 8;
        } else if (bottom && right) {
            zone = 9;
        } else if (left) {
            zone = 2;
        } else if (right) {
            zone = 3;
        } else if (top) {
            zone = 4;
        } else if (bottom) {
            zone = 5;
        }
    }
    // The caption is tested last, so in a movable frame it wins over a resize zone that it
    // overlaps.
    if ((m_style & UIFRAME_MOVABLE) && m_captionBar && Inside(m_captionBar->GetRectRef(), x, y)) {
        zone = 1;
    }
    return zone;
}

bool cUIFrameWin::OnLButtonDown(i32 x, i32 y, u32) {
    m_dragZone = HitZone(x, y);
    cQNWinManager* manager = GetWinManager();
    // A drag starts only with the mouse capture; without it the release could go to another window
    // and leave the drag stuck on. The press counts as handled either way.
    if (m_dragZone != 0 && manager && manager->SetCapture(this)) {
        m_anchorX = x;
        m_anchorY = y;
    } else {
        m_dragZone = 0;
    }
    return true;
}

bool cUIFrameWin::OnMouseMove(i32 x, i32 y, u32 buttons) {
    if (m_dragZone == 0) {
        return cQNWin::OnMouseMove(x, y, buttons);
    }
    const i32 dx = x - m_anchorX;
    const i32 dy = y - m_anchorY;
    // A copy is needed, because the calls below change the frame's own rectangle.
    const sQNRect r = GetRectRef();
    const i32 w = r.Width();
    const i32 h = r.Height();
    // Mouse positions are relative to the frame's top left corner. Moving the left or top edge
    // shifts that origin, so the anchor stays valid. Moving the right or bottom edge does not, so
    // the anchor must advance or the same distance would be added again on the next move.
    switch (m_dragZone) {
    case 1:
        MoveBy(dx, dy);
        break;
    case 2:
        // The right edge stays put. For a frame from 100 to 300 dragged by 5, the new left is 105
        // and the right is 105 + 200 - 5 = 300.
        SetRect(r.left + dx, r.top, r.left + dx + w - dx, r.top + h);
        break;
    case 3:
        SetRect(r.left, r.top, r.left + w + dx, r.top + h);
        m_anchorX += dx;
        break;
    case 4:
        SetRect(r.left, r.top + dy, r.left + w, r.top + dy + h - dy);
        break;
    case 5:
        SetRect(r.left, r.top, r.left + w, r.top + h + dy);
        m_anchorY += dy;
        break;
    case 6:
        SetRect(r.left + dx, r.top + dy, r.left + dx + w - dx, r.top + dy + h - dy);
        break;
    case 7:
        // Mixed corners follow both rules: the top edge moves the origin vertically, while only
        // the horizontal anchor advances.
        SetRect(r.left, r.top + dy, r.left + w + dx, r.top + dy + h - dy);
        m_anchorX += dx;
        break;
    case 8:
        SetRect(r.left + dx, r.top, r.left + dx + w - dx, r.top + h + dy);
        m_anchorY += dy;
        break;
    case 9:
        SetRect(r.left, r.top, r.left + w + dx, r.top + h + dy);
        m_anchorX += dx;
        m_anchorY += dy;
        break;
    default:
        break;
    }
    return true;
}

bool cUIFrameWin::OnLButtonUp(i32, i32, u32) {
    if (m_dragZone == 0) {
        return false;
    }
    // The zone is cleared before the capture is released, so a mouse move arriving meanwhile no
    // longer drags the frame.
    m_dragZone = 0;
    if (cQNWinManager* manager = GetWinManager()) {
        manager->ReleaseCapture(this);
    }
    return true;
}

bool cUIFrameWin::HitTest(i32 x, i32 y) {
    const sQNRect& abs = GetAbsRectRef();
    return HitTestLocal(x - abs.left, y - abs.top);
}

bool cUIFrameWin::HitTestLocal(i32 x, i32 y) {
    bool inside = false;
    // Packs x into the high and y into the low 16 bits, so (10, 20) becomes 0x000A0014. Negative
    // values keep only their low 16 bits, and a handler has to extend the sign itself.
    const QNWord point = (static_cast<u32>(x) & 0xFFFF) << 16 | (static_cast<u32>(y) & 0xFFFF);
    // A true return means that the handler has decided, and the result is what it wrote to the
    // flag, which starts as false. Otherwise the base test applies.
    if (Handle(kUIEventHitTest, point, Ptr(&inside))) {
        return inside;
    }
    return cQNWin::HitTestLocal(x, y);
}

// Geometry -------------------------------------------------------------------------------

sQNRect cUIFrameWin::ComputeClientRect(i32 width, i32 height) {
    // The client area is what the margins, the caption bar and the left bar leave over. With
    // margins of 4 and a caption bar ending at 24, a frame of 200 by 150 gives left 4, top 28,
    // right 196 and bottom 146; a left bar moves left to 16.
    sQNRect r;
    r.left = m_marginX;
    if (GetChildByID(kUIFrameLeftBarID)) {
        r.left = 2 * m_marginX + 8;
    }
    r.right = width - m_marginX;
    r.top = m_marginY;
    if (m_captionBar) {
        r.top = m_captionBar->GetBottom() + m_marginY;
    }
    // In a frame too low for its caption bar the client height becomes zero, not negative.
    r.bottom = std::max(height - m_marginY, r.top);
    return r;
}

// The inverse of ComputeClientRect, so the two must change together. The caption bar starts one
// margin down, hence its height plus two margins: with margins of 4 and a bar 20 high, a client
// top of 28 leads back to 0. Callers use only the width and height of the result.
sQNRect cUIFrameWin::FrameRectFromClient(const sQNRect& client) {
    sQNRect r;
    r.left = client.left - m_marginX;
    if (GetChildByID(kUIFrameLeftBarID)) {
        r.left -= m_marginX + 8;
    }
    r.right = client.right + m_marginX;
    r.top = client.top - m_marginY;
    if (m_captionBar) {
        r.top = client.top - (m_captionBar->GetHeight() + 2 * m_marginY);
    }
    r.bottom = client.bottom + m_marginY;
    return r;
}

// Left and top stay fixed and the far edges move. A width of 350 under a maximum of 300 puts right
// at left + 300.
void cUIFrameWin::Clamp(sQNRect* rect, const sUIFrameLimits& limits) {
    if (rect->Width() < limits.minWidth) {
        rect->right = rect->left + limits.minWidth;
    } else if (rect->Width() > limits.maxWidth) {
        rect->right = rect->left + limits.maxWidth;
    }
    if (rect->Height() < limits.minHeight) {
        rect->bottom = rect->top + limits.minHeight;
    } else if (rect->Height() > limits.maxHeight) {
        rect->bottom = rect->top + limits.maxHeight;
    }
}

void cUIFrameWin::LayoutPanels() {
    const sQNRect inner{m_marginX, m_marginY, GetWidth() - m_marginX, GetHeight() - m_marginY};
    // Works on a copy of the child list and checks each window again, because anchoring a panel
    // may change the children. The area given to panels is the frame less its margins, not the
    // client area.
    const std::vector<cQNWin*> children = GetChildren();
    for (cQNWin* child : children) {
        void* part = nullptr;
        // Children that are not panels fail the query and keep their place. A successful query
        // adds a reference, which is released below.
        if (IsValidWindow(child) && child->QueryInterface(kIID_IQNWinPanel, &part) && part) {
            auto* panel = static_cast<cIQNWinPanel*>(part);
            panel->ApplyAnchor(inner);
            panel->Release();
        }
    }
}

void cUIFrameWin::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    i32 w = std::max(right - left, m_minWidth);
    i32 h = std::max(bottom - top, m_minHeight);
    // A move without a size change skips the handler and the layout, which keeps dragging cheap.
    if (w == GetWidth() && h == GetHeight()) {
        cQNWin::SetRect(left, top, left + w, top + h);
        return;
    }
    if (m_handler) {
        sQNRect proposal = ComputeClientRect(w, h);
        // The handler sees the proposed client area and may edit both it and these wide default
        // limits. Only if it returns true are they applied and turned back into a frame size; the
        // requested left and top are kept.
        sUIFrameLimits limits{0, 0, 0xFFFF, 0xFFFF};
        if (Handle(kUIEventSizeLimits, Ptr(&limits), Ptr(&proposal))) {
            Clamp(&proposal, limits);
            const sQNRect frame = FrameRectFromClient(proposal);
            w = frame.Width();
            h = frame.Height();
        }
    }
    cQNWin::SetRect(left, top, left + w, top + h);
    // Panels are anchored before the client area is computed, because that reads the caption bar's
    // bottom edge, which anchoring may move.
    LayoutPanels();
    m_client = ComputeClientRect(w, h);
    Handle(kUIEventClientRect, Ptr(&m_client), 0);
}

// Offers the current client area to the handler again, for when its limits have changed without a
// resize. If the resulting size differs, SetSize carries it out; otherwise the handler is just
// told the present client area. False means only that there is no handler.
bool cUIFrameWin::ApplySizeLimits() {
    if (!m_handler) {
        return false;
    }
    sQNRect proposal = m_client;
    sUIFrameLimits limits{0, 0, 0xFFFF, 0xFFFF};
    if (Handle(kUIEventSizeLimits, Ptr(&limits), Ptr(&proposal))) {
        Clamp(&proposal, limits);
        const sQNRect frame = FrameRectFromClient(proposal);
        if (frame.Width() != GetWidth() || frame.Height() != GetHeight()) {
            SetSize(frame.Width(), frame.Height());
            return true;
        }
    }
    Handle(kUIEventClientRect, Ptr(&m_client), 0);
    return true;
}

// Life -----------------------------------------------------------------------------------

bool cUIFrameWin::Init() {
    if (IsInitialized()) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    // The handler is required because the creation event below has to be answered.
    if (!resources || !m_handler) {
        return false;
    }
    // The default background is used only if none was set before Init.
    if (!m_background) {
        SetBackground(kUIBackgroundTile, resources->GetImage(kUIBackgroundImage));
    }
    if (!(m_style & UIFRAME_NOCAPTION)) {
        CreateCaptionBar();
    }
    LayoutPanels();
    m_client = ComputeClientRect(GetWidth(), GetHeight());
    if (cQNMessageServer* server = QNWinMessageServer()) {
        // The result is remembered so that Shutdown removes the registration only if it was made.
        m_notificationAdded = server->AddNotification(this, kUIMsgApplySizeLimits);
    }
    cQNWin::Init();
    if (cQNWinManager* manager = GetWinManager()) {
        // Any capture held elsewhere is dropped first, so the new frame gets the mouse as well as
        // the keyboard focus.
        manager->SetCapture(nullptr);
        manager->SetFocus(this);
    }
    if (!Handle(kUIEventCreate, 0, 0)) {
        // Undo it all: a registration left behind would keep the frame and its library.
        Shutdown();
        return false;
    }
    // Runs after the creation event, when the handler has had the chance to add panels and set up
    // its limits.
    ApplySizeLimits();
    return true;
}

bool cUIFrameWin::Shutdown() {
    if (!IsInitialized()) {
        return true;
    }
    Hide();
    if (m_notificationAdded) {
        if (cQNMessageServer* server = QNWinMessageServer()) {
            server->RemoveNotification(this, kUIMsgApplySizeLimits);
        }
        m_notificationAdded = false;
    }
    if (m_captionBar) {
        m_captionBar->Release();
        m_captionBar = nullptr;
    }
    SetBackground(m_backgroundMode, nullptr);
    if (cIQNWinHandler* handler = m_handler) {
        // SetHandler drops the frame's reference, which may be the last one. The extra one keeps
        // the handler alive until it has finished with the destroy event and been detached.
        handler->AddRef();
        handler->OnEvent(this, kUIEventDestroy, 0, 0);
        SetHandler(nullptr);
        handler->Release();
    }
    return cQNWin::Shutdown();
}

// Caption bar and left bar ---------------------------------------------------------------

void cUIFrameWin::MoveChildToFrontFlagged(cQNWin* child) {
    // Fixed children normally have this flag off; it is turned on just for the move.
    child->SetFlags(QNWIN_REORDERABLE, true);
    MoveChildToFront(child);
    child->SetFlags(QNWIN_REORDERABLE, false);
}

void cUIFrameWin::MoveChildToBackFlagged(cQNWin* child) {
    child->SetFlags(QNWIN_REORDERABLE, true);
    MoveChildToBack(child);
    child->SetFlags(QNWIN_REORDERABLE, false);
}

bool cUIFrameWin::CreateCaptionBar() {
    if (m_captionBar) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    const u32 fill = resources ? resources->GetColor(kUIColourPanelFill) : 0;
    const u32 border = resources ? resources->GetColor(kUIColourPanelBorder) : 0;
    auto* bar = new (std::nothrow) cUICaptionBar();
    if (!bar) {
        return false;
    }
    // The frame keeps its own reference in m_captionBar, apart from whatever the child list holds,
    // and gives it back in RemoveCaptionBar, Shutdown or the destructor.
    bar->AddRef();
    bar->SetID(kUIFrameCaptionBarID);
    bar->MoveTo(m_marginX, m_marginY);
    bar->SetFlags(QNWIN_REORDERABLE, false);
    static const std::pair<u32, u32> kPassed[] = {
        {UIFRAME_BUTTONA, UICAPTION_SHOWA},     {UIFRAME_BUTTONC, UICAPTION_SHOWC},
        {UIFRAME_BUTTONB, UICAPTION_SHOWB},     {UIFRAME_DISABLEA, UICAPTION_DISABLEA},
        {UIFRAME_DISABLEC, UICAPTION_DISABLEC}, {UIFRAME_DISABLEB, UICAPTION_DISABLEB},
    };
    // The button bits are passed before the bar is added, so they are already stored when its Init
    // makes the buttons.
    for (const auto& [frameBit, barBit] : kPassed) {
        bar->SetButtonState(barBit, TestStyle(frameBit));
    }
    bar->cQNWinPanel::SetStyle(0x0F);
    bar->SetAnchor(5);
    bar->cQNWinPanel::SetColor(fill);
    bar->SetBorderColor(border & 0xFFFF);
    if (!AddChild(bar)) {
        bar->Release();
        return false;
    }
    m_captionBar = bar;
    // The frame may have been given its caption before there was a bar to show it.
    bar->SetCaption(&GetCaption());
    const sQNRect inner{m_marginX, m_marginY, GetWidth() - m_marginX, GetHeight() - m_marginY};
    bar->ApplyAnchor(inner);
    i32 barWidth = 0;
    i32 barHeight = 0;
    bar->GetMinSize(&barWidth, &barHeight);
    // The bar sets the smallest frame that SetRect will accept. With margins of 4 and a bar
    // minimum of 128 by 20, that is 136 by 28.
    m_minWidth = barWidth + 2 * m_marginX;
    m_minHeight = barHeight + 2 * m_marginY;
    if (GetWidth() < m_minWidth || GetHeight() < m_minHeight) {
        SetSize(m_minWidth, m_minHeight);
    }
    if (cQNWin* leftBar = GetChildByID(kUIFrameLeftBarID)) {
        MoveChildToFrontFlagged(leftBar);
        // The left bar begins one pixel above the caption bar's bottom, so that their borders
        // share a line.
        leftBar->SetRect(m_marginX, bar->GetBottom() - 1, m_marginX + 8, GetHeight() - m_marginY);
    }
    return true;
}

void cUIFrameWin::RemoveCaptionBar() {
    if (m_captionBar) {
        cUICaptionBar* bar = m_captionBar;
        // The member is cleared before the child is destroyed, so code reached from there no
        // longer finds the bar. The frame's own reference goes last and keeps the object valid
        // until then.
        m_captionBar = nullptr;
        DestroyChild(bar);
        bar->Release();
    }
    // Without a caption only the margins limit the size, and the left bar grows up to the top
    // margin.
    m_minWidth = 2 * m_marginX;
    m_minHeight = 2 * m_marginY;
    if (cQNWin* leftBar = GetChildByID(kUIFrameLeftBarID)) {
        leftBar->SetRect(m_marginX, m_marginY, m_marginX + 8, GetHeight() - m_marginY);
    }
}

void cUIFrameWin::AddLeftBar() {
    if (GetChildByID(kUIFrameLeftBarID)) {
        return;
    }
    const i32 top = m_captionBar ? m_captionBar->GetBottom() - 1 : m_marginY;
    AddPanel(kUIFrameLeftBarID, 4, 0x0D, {m_marginX, top, m_marginX + 8, GetHeight() - m_marginY});
    if (cQNWin* leftBar = GetChildByID(kUIFrameLeftBarID)) {
        // The left bar goes to the back first and the caption bar after it, so the caption bar
        // ends up behind.
        MoveChildToBackFlagged(leftBar);
    }
    if (m_captionBar) {
        MoveChildToBackFlagged(m_captionBar);
    }
}

void cUIFrameWin::RemoveLeftBar() {
    if (cQNWin* leftBar = GetChildByID(kUIFrameLeftBarID)) {
        DestroyChild(leftBar);
    }
}

bool cUIFrameWin::AddPanel(u32 id, u8 dock, u8 borderFlags, const sQNRect& rect) {
    // Ids must be unique, because panels are found and removed by id alone.
    if (GetChildByID(id)) {
        return false;
    }
    cIQNCOM* com = QNCOM();
    void* made = nullptr;
    if (!com || !com->CreateInstance(kCLSID_QNWinPanel, kIID_IQNWinPanel, &made) || !made) {
        return false;
    }
    auto* panel = static_cast<cIQNWinPanel*>(made);
    cQNWin* window = panel->GetWindow();
    window->SetID(id);
    window->SetRect(rect);
    window->SetFlags(QNWIN_REORDERABLE, false);
    cQNWinResourceManager* resources = QNWinResources();
    panel->SetColor(resources ? resources->GetColor(kUIColourPanelFill) : 0);
    panel->SetBorderColor((resources ? resources->GetColor(kUIColourPanelBorder) : 0) & 0xFFFF);
    panel->SetStyle(borderFlags);
    panel->SetAnchor(dock);
    const bool added = AddChild(window);
    if (!added) {
        // A window that no parent accepted would have no owner, so it is destroyed here. The
        // reference from CreateInstance is released in both cases.
        if (cQNWinManager* manager = GetWinManager()) {
            manager->DestroyWindow(window);
        }
    }
    panel->Release();
    return added;
}

bool cUIFrameWin::AddSeparator(u32 id, i32 y) {
    // The strip is 8 high and starts one pixel over its left neighbour so that the borders join.
    // With a margin of 4 that is 11 beside a left bar, which ends at 12, and 3 without one.
    const i32 left = GetChildByID(kUIFrameLeftBarID) ? m_marginX + 7 : m_marginX - 1;
    return AddPanel(id, 3, 0x0E, {left, y, GetWidth() - m_marginX, y + 8});
}

bool cUIFrameWin::RemovePanel(u32 id) {
    cQNWin* child = GetChildByID(id);
    if (!child) {
        return false;
    }
    DestroyChild(child);
    return true;
}

// Drawing --------------------------------------------------------------------------------

bool cUIFrameWin::Draw() {
    if (m_style & UIFRAME_NODRAW) {
        return true;
    }
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& rect = GetDrawRectRef();
    const bool noBackground = (m_style & UIFRAME_NOBACKGROUND) != 0;
    if (m_background) {
        if (!noBackground && target->Lock(0x10)) {
            const sQNRect image{0, 0, static_cast<i32>(m_background->GetWidth()),
                                static_cast<i32>(m_background->GetHeight())};
            switch (m_backgroundMode) {
            case kUIBackgroundTile:
                target->TileBlit(m_background, &image, &rect, 0, 0, &rect);
                break;
            case kUIBackgroundBlit:
                target->Blit(m_background, &image, &rect, &rect);
                break;
            case kUIBackgroundNineCell: {
                // The image is taken as three by three equal cells, and only its top left cell is
                // passed as the measure: an image of 48 by 48 gives a cell of 16 by 16.
                const sQNRect corner{0, 0, image.right / 3, image.bottom / 3};
                target->FrameBlit(m_background, &corner, &rect, true);
                break;
            }
            default:
                break;
            }
            target->Unlock(0x10);
        }
    } else if (!noBackground) {
        if (m_style & UIFRAME_NOBORDER) {
            if (target->Lock(1)) {
                target->FillRect(GetColor(), &rect, nullptr);
                target->Unlock(1);
            }
        } else if (target->Lock(1)) {
            target->DrawBevel(&rect, GetColor(), true, true);
            target->Unlock(1);
        }
    }
    if (!(m_style & UIFRAME_NOBORDER) && target->Lock(4)) {
        const i32 l = rect.left;
        const i32 t = rect.top;
        // The right and bottom edges lie just outside the area, so the lines run one pixel further
        // in: for a right edge of 200, the last column is 199.
        const i32 r = rect.right - 1;
        const i32 b = rect.bottom - 1;
        target->DrawLine(l, t, r, t, 0xFFFF, 1);
        target->DrawLine(l, t, l, b, 0xFFFF, 1);
        target->DrawLine(r, t, r, b, 0, 1);
        target->DrawLine(l, b, r, b, 0, 1);
        target->Unlock(4);
    }
    return true;
}

void cUIFrameWin::SetCaption(cIQNString* caption) {
    cQNWin::SetCaption(caption);
    if (m_captionBar) {
        m_captionBar->SetCaption(caption);
    }
}

// The frame interface --------------------------------------------------------------------

cQNWin* cUIFrameWin::GetWindow() {
    return this;
}

u32 cUIFrameWin::GetClassID() {
    return kCLSID_UIFrameWin;
}

// True if any bit of the mask is set, not only if all are.
bool cUIFrameWin::TestStyle(u32 mask) {
    return (m_style & mask) != 0;
}

// Side effects happen only when the mask is exactly one known bit; a combined mask is just stored.
// The bits are stored first because CreateCaptionBar reads them back.
bool cUIFrameWin::SetStyle(u32 mask, bool on) {
    m_style = on ? m_style | mask : m_style & ~mask;
    static const std::pair<u32, u32> kButtons[] = {
        {UIFRAME_BUTTONA, UICAPTION_SHOWA},     {UIFRAME_BUTTONB, UICAPTION_SHOWB},
        {UIFRAME_BUTTONC, UICAPTION_SHOWC},     {UIFRAME_DISABLEA, UICAPTION_DISABLEA},
        {UIFRAME_DISABLEB, UICAPTION_DISABLEB}, {UIFRAME_DISABLEC, UICAPTION_DISABLEC},
    };
    for (const auto& [frameBit, barBit] : kButtons) {
        if (mask == frameBit && m_captionBar) {
            m_captionBar->SetButtonState(barBit, on);
        }
    }
    if (mask == UIFRAME_NOCAPTION || mask == UIFRAME_LEFTBAR) {
        if (mask == UIFRAME_NOCAPTION) {
            if (on) {
                RemoveCaptionBar();
            } else {
                CreateCaptionBar();
            }
        } else if (on) {
            AddLeftBar();
        } else {
            RemoveLeftBar();
        }
        // Adding or removing either bar changes the client area, so it is computed again before
        // the handler is asked about its limits.
        m_client = ComputeClientRect(GetWidth(), GetHeight());
        ApplySizeLimits();
    }
    return true;
}

bool cUIFrameWin::SetHandler(cIQNWinHandler* handler) {
    // References the new handler before releasing the old one, so attaching the same handler twice
    // does not delete it.
    if (handler) {
        handler->AddRef();
    }
    if (m_handler) {
        m_handler->Release();
    }
    m_handler = handler;
    return true;
}

bool cUIFrameWin::AttachHandler(cIQNWinHandler* handler) {
    return SetHandler(handler);
}

// Only index 0 exists, and it is the same value that SetUserData stores.
bool cUIFrameWin::SetData(u32 index, QNWord value) {
    if (index != 0) {
        return false;
    }
    return SetUserData(value);
}

bool cUIFrameWin::GetData(u32 index, QNWord* out) {
    if (index != 0 || !out) {
        return false;
    }
    *out = m_userData;
    return true;
}

bool cUIFrameWin::GetClientRect(sQNRect* out) {
    if (!out) {
        return false;
    }
    *out = m_client;
    return true;
}

// Opposite margins are equal, so the right and bottom arguments are ignored. Values are limited to
// what a byte holds, so 300 becomes 255. No layout runs here; panels and client area follow at the
// next one.
bool cUIFrameWin::SetBorders(i32 left, i32 top, i32, i32) {
    m_marginX = static_cast<u8>(std::clamp(left, 0, 255));
    m_marginY = static_cast<u8>(std::clamp(top, 0, 255));
    return true;
}

bool cUIFrameWin::GetBorders(i32* left, i32* top, i32* right, i32* bottom) {
    if (left) {
        *left = m_marginX;
    }
    if (top) {
        *top = m_marginY;
    }
    if (right) {
        *right = m_marginX;
    }
    if (bottom) {
        *bottom = m_marginY;
    }
    return true;
}

bool cUIFrameWin::SetBackground(u32 mode, cQNBuffer* image) {
    // The same order as in SetHandler: a new image that is also the current one survives the
    // exchange.
    if (image) {
        image->AddRef();
    }
    if (m_background) {
        m_background->Release();
    }
    m_background = image;
    m_backgroundMode = mode;
    return true;
}

// The image is handed out without a reference, so a caller that wants to keep it must add one.
bool cUIFrameWin::GetBackground(u32* mode, cQNBuffer** image) {
    if (mode) {
        *mode = m_backgroundMode;
    }
    if (image) {
        *image = m_background;
    }
    return true;
}

bool cUIFrameWin::SetUserData(QNWord value) {
    m_userData = value;
    return true;
}

QNWord cUIFrameWin::GetUserData() {
    return m_userData;
}

// Like SetBorders, this stores the margins without a layout, so set them before Init or resize
// afterwards.
bool cUIFrameWin::SetMargins(u8 x, u8 y) {
    m_marginX = x;
    m_marginY = y;
    return true;
}

bool cUIFrameWin::GetMargins(u8* x, u8* y) {
    if (x) {
        *x = m_marginX;
    }
    if (y) {
        *y = m_marginY;
    }
    return true;
}
