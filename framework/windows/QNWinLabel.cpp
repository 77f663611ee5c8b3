/*
 * Draws a window's caption as text and keeps the rectangle it goes in. Layout works out m_textRect
 * in the window's own coordinates from size, margins, alignment and, for centred or bottom text,
 * the height from MeasureCaption; Draw shifts that rectangle by the draw rectangle and prints the
 * caption into it. Setters that change one of those inputs run Layout again. Text needs a font, so
 * Init takes font 0 from the resource manager if none was set, and Shutdown releases it.
 */
#include "QNWinLabel.h"

#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <new>

namespace {

// Marks a colour nobody has chosen yet; SetFont swaps it for the font's own, so a colour chosen
// before the font survives.
constexpr u32 kUnset = 0xDEADBEEF;

} // namespace

// Keys go to the base class by a qualified call: a virtual one would land in the label's
// DoMessage, which calls this function again without end.
bool QNPassEventToParent(cQNWin* window, const sQNMessage* event, bool passMouse) {
    if (!event) {
        return false;
    }
    if (event->id == kQNEventKeyDown || event->id == kQNEventKeyUp) {
        return window->cQNWin::DoMessage(event);
    }
    cQNWin* parent = window->GetParent();
    if (!passMouse || !parent) {
        return false;
    }
    // The event is const, so a copy carries the shifted position. In a window at left 40, a press
    // at x 5 reaches the parent as x 45.
    sQNMessage passed = *event;
    if (event->id >= kQNEventLButtonDown && event->id <= kQNEventMouseWheel) {
        passed.a = QNWinWord(QNWinNumber(event->a) + window->GetLeft());
        passed.b = QNWinWord(QNWinNumber(event->b) + window->GetTop());
    }
    return parent->DoMessage(&passed);
}

cQNWinLabel::cQNWinLabel() = default;

cQNWinLabel::~cQNWinLabel() {
    cQNWinLabel::Shutdown();
}

bool cQNWinLabel::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinLabel) {
        *out = static_cast<cIQNWinLabel*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinLabel::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinLabel::Release() {
    return cQNWin::Release();
}

bool cQNWinLabel::DoMessage(const sQNMessage* event) {
    return QNPassEventToParent(this, event, (m_labelFlags & QNLABEL_PASSMOUSE) != 0);
}

bool cQNWinLabel::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinLabel::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

bool cQNWinLabel::Init() {
    if (!IsInitialized() && !m_font) {
        if (cQNWinResourceManager* resources = QNWinResources()) {
            SetFont(resources->GetFont(0));
        }
    }
    return cQNWin::Init();
}

bool cQNWinLabel::Shutdown() {
    Hide();
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    return cQNWin::Shutdown();
}

void cQNWinLabel::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    cQNWin::SetRect(left, top, right, bottom);
    if (std::max(0, right - left) != width || std::max(0, bottom - top) != height) {
        Layout();
    }
}

void cQNWinLabel::SetCaption(cIQNString* caption) {
    cQNWin::SetCaption(caption);
    Layout();
    Invalidate();
}

void cQNWinLabel::SetCaption(cQNString& caption) {
    SetCaption(static_cast<cIQNString*>(&caption));
}

void cQNWinLabel::SetColor(u32 colour) {
    cQNWin::SetColor(colour);
    Invalidate();
}

cQNWin* cQNWinLabel::GetWindow() {
    return this;
}

bool cQNWinLabel::TestLabelFlags(u32 mask) {
    return (m_labelFlags & mask) != 0;
}

// With wrapping on, the width returned is the room between the margins, not the longest line: a
// window 100 wide with margins of 2 wraps at 96, and three lines of height 14 give 42.
sQNRect cQNWinLabel::MeasureCaption() {
    if (!m_font) {
        return {0, 0, 1, 1};
    }
    cQNString& caption = GetCaption();
    if (!(m_labelFlags & QNLABEL_WRAP)) {
        return m_font->GetTextRect(&caption);
    }
    const i32 wrap = std::max(1, GetWidth() - 2 * m_marginX);
    const i32 lines = m_font->CountLines(caption.Data(), caption.Length(), wrap);
    return {0, 0, wrap, lines * m_font->GetLineHeight()};
}

// The remainder by 3 picks top, middle or bottom: alignment 5 is bottom (5 % 3 = 2), with 5 / 3 =
// 1 as its horizontal part. An empty caption keeps the old rectangle, which Draw then does not
// use.
void cQNWinLabel::Layout() {
    if (GetCaption().IsEmpty()) {
        return;
    }
    const i32 w = GetWidth();
    const i32 h = GetHeight();
    const i32 left = m_marginX;
    const i32 right = w - m_marginX;
    switch (m_alignment % 3) {
    case 0:
        m_textRect = {left, m_marginY, right, h - m_marginY};
        break;
    case 1: {
        const i32 th = MeasureCaption().Height();
        const i32 y = (h - th) / 2;
        m_textRect = {left, y, right, y + th};
        break;
    }
    default: {
        const i32 th = MeasureCaption().Height();
        const i32 y = h - m_marginY - th;
        m_textRect = {left, y, right, y + th};
        break;
    }
    }
}

bool cQNWinLabel::FitToText() {
    const sQNRect measured = MeasureCaption();
    SetSize(measured.Width() + 2 * m_marginX, measured.Height() + 2 * m_marginY);
    return true;
}

// Layout and redraw follow only when the mask is exactly the wrap or the fill flag; other masks
// just change the bits.
bool cQNWinLabel::SetFlag(u32 mask, bool on) {
    if (on) {
        m_labelFlags |= mask;
    } else {
        m_labelFlags &= ~mask;
    }
    if (mask == QNLABEL_WRAP) {
        Layout();
        Invalidate();
    } else if (mask == QNLABEL_FILL) {
        // A filled label covers its whole rectangle, so keying and clearing before the draw go off
        // together; without the fill both come on.
        SetFlags(QNWIN_KEYED, !on);
        SetFlags(QNWIN_CLEARBEFOREDRAW, TestFlags(QNWIN_KEYED));
        Invalidate();
    }
    return true;
}

bool cQNWinLabel::SetColor(u32 index, u32 pixel) {
    if (index == 0) {
        m_textColour = pixel;
    } else if (index == 1) {
        m_backColour = pixel;
    } else {
        return false;
    }
    // The flag holds only while both colours equal the font's; Draw then uses the font call that
    // takes no colours. It is worked out anew on each change of colour or font.
    const bool fontColours =
        m_font && m_textColour == m_font->GetColor() && m_backColour == m_font->GetColorEnd();
    m_labelFlags =
        fontColours ? (m_labelFlags | QNLABEL_FONTCOLORS) : (m_labelFlags & ~QNLABEL_FONTCOLORS);
    Invalidate();
    return true;
}

void cQNWinLabel::SetTextColor(u32 pixel) {
    SetColor(0u, pixel);
}

bool cQNWinLabel::GetColor(u32 index, u32* out) {
    if (index > 1) {
        return false;
    }
    if (out) {
        *out = index == 0 ? m_textColour : m_backColour;
    }
    return true;
}

void cQNWinLabel::GetTextColor(u32* out) {
    GetColor(0u, out);
}

bool cQNWinLabel::ResetColor(u32 index) {
    if (!m_font || index > 1) {
        return false;
    }
    return SetColor(index, index == 0 ? m_font->GetColor() : m_font->GetColorEnd());
}

void cQNWinLabel::ResetTextColor() {
    ResetColor(0);
}

void cQNWinLabel::SetFillBackground(bool on) {
    SetFlag(QNLABEL_FILL, on);
}

bool cQNWinLabel::GetFillBackground() {
    return TestLabelFlags(QNLABEL_FILL);
}

// The new font is referenced before the old one is released, so setting the same font again cannot
// drop its last reference in between.
void cQNWinLabel::SetFont(cIQNFont* font) {
    if (font) {
        font->AddRef();
    }
    if (m_font) {
        m_font->Release();
    }
    m_font = font;
    if (font) {
        if (m_textColour == kUnset) {
            m_textColour = font->GetColor();
        }
        if (m_backColour == kUnset) {
            m_backColour = font->GetColorEnd();
        }
    }
    SetColor(0u, m_textColour);
    SetColor(1u, m_backColour);
    Layout();
    Invalidate();
}

bool cQNWinLabel::SetAlignment(u32 alignment) {
    if (alignment == m_alignment) {
        return true;
    }
    if (alignment > 8) {
        return false;
    }
    m_horizontal = alignment / 3;
    m_alignment = alignment;
    Layout();
    Invalidate();
    return true;
}

void cQNWinLabel::SetMargins(i8 horizontal, i8 vertical) {
    m_marginX = horizontal;
    m_marginY = vertical;
    Layout();
}

void cQNWinLabel::GetMargins(i8* horizontal, i8* vertical) {
    if (horizontal) {
        *horizontal = m_marginX;
    }
    if (vertical) {
        *vertical = m_marginY;
    }
}

void cQNWinLabel::SetReserved(u8 a, u8 b) {
    m_reserved[0] = a;
    m_reserved[1] = b;
}

void cQNWinLabel::GetReserved(u8* a, u8* b) {
    if (a) {
        *a = m_reserved[0];
    }
    if (b) {
        *b = m_reserved[1];
    }
}

bool cQNWinLabel::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    if ((m_labelFlags & QNLABEL_FILL) && target->Lock(1)) {
        // Qualified because the label's own two-argument GetColor hides the window's, which holds
        // the fill colour.
        target->FillRect(cQNWin::GetColor(), &draw, nullptr);
        target->Unlock(1);
    }
    cQNString& caption = GetCaption();
    if (m_font && !caption.IsEmpty()) {
        const sQNRect rect{m_textRect.left + draw.left, m_textRect.top + draw.top,
                           m_textRect.right + draw.left, m_textRect.bottom + draw.top};
        if (m_labelFlags & QNLABEL_FONTCOLORS) {
            m_font->DrawAligned(target, &rect, caption.Data(), caption.Length(), m_horizontal);
        } else {
            m_font->DrawAligned(target, &rect, &caption, m_textColour, m_backColour, m_horizontal);
        }
    }
    return true;
}

// The label reaches cIQNUnknown through two bases, so the cast by way of cIQNWin names the one
// meant. Null when memory runs out.
cIQNUnknown* QNCreateWinLabel() {
    auto* label = new (std::nothrow) cQNWinLabel();
    return label ? static_cast<cIQNWin*>(label) : nullptr;
}
