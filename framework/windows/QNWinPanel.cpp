/*
 * Paints a filled rectangle with up to four one-pixel border lines and hands its input on.
 * DoMessage passes events to the parent, while OnKeyDown and OnKeyUp send keys to the notify
 * target. Draw works from the style bits and four border colours that SetStyle and SetBorderColors
 * store. A raised or sunken style overwrites the border colours, so custom ones have to be set
 * after it.
 */
#include "QNWinPanel.h"

#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <new>

cQNWinPanel::cQNWinPanel() = default;

// The window's destructor shuts the panel down.
cQNWinPanel::~cQNWinPanel() = default;

bool cQNWinPanel::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinPanel) {
        *out = static_cast<cIQNWinPanel*>(this);
        // The reference handed out counts on the window's own counter, which both base classes
        // share.
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinPanel::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinPanel::Release() {
    return cQNWin::Release();
}

bool cQNWinPanel::DoMessage(const sQNMessage* event) {
    if (!event) {
        return false;
    }
    cQNWin* parent = GetParent();
    if (!parent) {
        return false;
    }
    // Left-button and move events reach the parent in its own coordinates.
    sQNMessage passed = *event;
    // A click at x 5 on a panel whose left is 30 reaches the parent as x 35. The shift is made on
    // a copy because the event belongs to the caller.
    if (event->id == kQNEventLButtonDown || event->id == kQNEventLButtonUp ||
        event->id == kQNEventMouseMove) {
        passed.a = QNWinWord(QNWinNumber(event->a) + GetLeft());
        passed.b = QNWinWord(QNWinNumber(event->b) + GetTop());
    }
    return parent->DoMessage(&passed);
}

bool cQNWinPanel::OnKeyDown(u32 key, u32 modifiers) {
    cQNWin* target = GetNotifyTarget();
    const sQNMessage event{kQNEventKeyDown, key, modifiers, 0};
    return target && target->DoMessage(&event);
}

bool cQNWinPanel::OnKeyUp(u32 key, u32 modifiers) {
    cQNWin* target = GetNotifyTarget();
    const sQNMessage event{kQNEventKeyUp, key, modifiers, 0};
    return target && target->DoMessage(&event);
}

bool cQNWinPanel::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& rect = GetDrawRectRef();
    // The fill goes first: it covers the whole rectangle and would paint over the border lines.
    if (!(m_style & QNPANEL_NOFILL) && target->Lock(1)) {
        target->FillRect(GetColor(), &rect, nullptr);
        target->Unlock(1);
    }
    if ((m_style & ~QNPANEL_NOFILL) == 0) {
        return true;
    }
    if (!target->Lock(4)) {
        return false;
    }
    const i32 l = rect.left;
    const i32 t = rect.top;
    // The rectangle's right and bottom lie just outside it: a right of 100 puts the line in column
    // 99.
    const i32 r = rect.right - 1;
    const i32 b = rect.bottom - 1;
    if (m_style & QNPANEL_LEFT) {
        target->DrawLine(l, t, l, b, m_borders[0], 1);
    }
    if (m_style & QNPANEL_TOP) {
        target->DrawLine(l, t, r, t, m_borders[1], 1);
    }
    if (m_style & QNPANEL_RIGHT) {
        target->DrawLine(r, t, r, b, m_borders[2], 1);
    }
    if (m_style & QNPANEL_BOTTOM) {
        target->DrawLine(l, b, r, b, m_borders[3], 1);
    }
    target->Unlock(4);
    return true;
}

void cQNWinPanel::SetColor(u32 pixel) {
    cQNWin::SetColor(pixel);
}

u32 cQNWinPanel::GetColor() {
    return cQNWin::GetColor();
}

cQNWin* cQNWinPanel::GetWindow() {
    return this;
}

bool cQNWinPanel::SetColorRGB(u8 r, u8 g, u8 b) {
    SetColor(MakeColor(r, g, b));
    return true;
}

bool cQNWinPanel::SetStyle(u8 style) {
    m_style = style;
    // Raised wins when both bits are set. The two colours are read once here, so a later change in
    // the resource table reaches the panel only through another SetStyle.
    if (style & (QNPANEL_RAISED | QNPANEL_SUNKEN)) {
        cQNWinResourceManager* resources = QNWinResources();
        const u32 dark = resources ? resources->GetColor(19) : 0;
        const u32 light = resources ? resources->GetColor(20) : 0xFFFF;
        if (style & QNPANEL_RAISED) {
            SetBorderColors(light, light, dark, dark);
        } else {
            SetBorderColors(dark, dark, light, light);
        }
        // Draw looks at the side bits alone, so they are added here: a style of 0x10 is stored,
        // and returned by GetStyle, as 0x1F.
        m_style |= QNPANEL_LEFT | QNPANEL_TOP | QNPANEL_RIGHT | QNPANEL_BOTTOM;
    }
    return true;
}

u8 cQNWinPanel::GetStyle() {
    return m_style;
}

bool cQNWinPanel::TestStyle(u8 mask) {
    return (m_style & mask) != 0;
}

bool cQNWinPanel::SetBorderColorRGB(u8 r, u8 g, u8 b) {
    return SetBorderColor(MakeColor(r, g, b));
}

bool cQNWinPanel::SetBorderColor(u32 pixel) {
    return SetBorderColors(pixel, pixel, pixel, pixel);
}

bool cQNWinPanel::SetBorderColors(u32 left, u32 top, u32 right, u32 bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
    return true;
}

bool cQNWinPanel::GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) {
    u32* out[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        // A caller may pass null for a side it does not want.
        if (out[i]) {
            *out[i] = m_borders[i];
        }
    }
    return true;
}

bool cQNWinPanel::SetAnchor(u8 mode) {
    m_anchor = mode;
    return true;
}

u8 cQNWinPanel::GetAnchor() {
    return m_anchor;
}

bool cQNWinPanel::ApplyAnchor(const sQNRect& rect) {
    if (m_anchor == 0) {
        return true;
    }
    sQNRect r = GetRectRef();
    // Modes 1, 2 and 6 keep the panel's edges, 3 moves the right edge, 4 the bottom, and 5 both
    // left and right. SetAnchor takes any number; an unknown one is refused only here, before the
    // window is touched.
    switch (m_anchor) {
    case 1:
    case 2:
    case 6:
        break;
    case 3:
        r.right = rect.right;
        break;
    case 4:
        r.bottom = rect.bottom;
        break;
    case 5:
        r.left = rect.left;
        r.right = rect.right;
        break;
    default:
        return false;
    }
    // Keeps the size from going negative: a panel with left 50 stretched to a right of 30 ends
    // with right 50 and width 0.
    r.bottom = std::max(r.bottom, r.top);
    r.right = std::max(r.right, r.left);
    cQNWin::SetRect(r);
    return true;
}

cIQNUnknown* QNCreateWinPanel() {
    auto* panel = new (std::nothrow) cQNWinPanel();
    // Both bases bring their own cIQNUnknown, so the cast names the window side to pick one. Null
    // means the allocation failed.
    return panel ? static_cast<cIQNWin*>(panel) : nullptr;
}
