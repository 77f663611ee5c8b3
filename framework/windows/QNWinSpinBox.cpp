/*
 * Keeps an integer within a range and lets arrows, keys or callers change it, showing it as the
 * window's caption beside a pair of arrows or, for type 0, as arrows alone. Steps go through
 * StepBy to SetValue, which clamps, rewrites the caption and notifies the target. The pointer
 * handlers share the pressed part, the hovered part and a repeat timer with Draw, which also
 * performs the auto-repeat. Type, font, art and margins feed the minimum size, so their setters
 * end in Resize, which runs SetRect again.
 */
#include "QNWinSpinBox.h"

#include "QNWinResourceManager.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNLocale.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <new>

namespace {

// Marks a colour that has not been chosen. Init replaces it for the arrows when resources exist,
// and Draw answers it for text by calling the overload that takes no colour.
constexpr u32 kUnset = 0xDEADBEEF;

// Windows virtual-key codes.
enum : u32 {
    kKeyEnd = 0x23,
    kKeyHome = 0x24,
    kKeyUp = 0x26,
    kKeyDown = 0x28,
};

} // namespace

cQNWinSpinBox::cQNWinSpinBox() = default;

cQNWinSpinBox::~cQNWinSpinBox() {
    // Named with its class because virtual dispatch no longer reaches a derived override during
    // destruction; it hides the window and drops the art and font.
    cQNWinSpinBox::Shutdown();
    m_repeat.Reset();
}

// The window ------------------------------------------------------------------------------

bool cQNWinSpinBox::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinSpinBox) {
        *out = static_cast<cIQNWinSpinBox*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinSpinBox::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinSpinBox::Release() {
    return cQNWin::Release();
}

// True when at least one bit of the mask is set, not necessarily all of them.
bool cQNWinSpinBox::TestSpinFlags(u32 mask) {
    return (m_spinFlags & mask) != 0;
}

bool cQNWinSpinBox::Init() {
    if (m_type > 2) {
        return false;
    }
    cQNWinResourceManager* resources = QNWinResources();
    // Art set before Init is kept; image 9 is just the default. Without resources the arrows stay
    // bevelled.
    if (!m_arrowImage) {
        SetArrowImage(resources ? resources->GetImage(9) : nullptr, nullptr);
    }
    // Types 1 and 2 show text and take font 0 here even if another was set earlier, so a font of
    // one's own belongs after Init.
    if (m_type == 1 || m_type == 2) {
        SetFont(resources ? resources->GetFont(0) : nullptr);
    }
    // Bevelled arrows without art take the button face.
    if (m_arrowColour == kUnset && resources) {
        m_arrowColour = resources->GetColor(11);
    }
    // No side may be zero, whatever size was given before.
    SetWidth(std::max(GetWidth(), 1));
    SetHeight(std::max(GetHeight(), 1));
    WriteValueText();
    // The starting value is posted, while later changes in SetValue are sent.
    PostMessage(GetNotifyTarget(), kQNEventSpinValue, cQNWin::GetID(), QNWinWord(m_value), 0);
    return cQNWin::Init();
}

bool cQNWinSpinBox::Shutdown() {
    Hide();
    QNHoldReference(m_arrowImage, static_cast<cQNBuffer*>(nullptr));
    QNHoldReference(m_font, static_cast<cIQNFont*>(nullptr));
    return cQNWin::Shutdown();
}

// Treats the requested size as a wish and enlarges it to what the content needs, keeping left and
// top fixed. With art the cell size is given and the window grows around it; without art the cells
// are derived from the window.
void cQNWinSpinBox::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    i32 w = right - left;
    i32 h = bottom - top;
    const i32 m = m_marginX;
    const i32 n = m_marginY;
    const i32 th = m_textHeight;
    if (m_arrowImage) {
        if (m_type == 0) {
            w = std::max(w, m_cellWidth);
            h = std::max(h, 2 * m_cellHeight);
        } else {
            // For cells of 16 by 12, margins of 2 and a text height of 14, the window is at least
            // 20 wide and max(18, 24) = 24 high.
            w = std::max(w, m_cellWidth + 2 * m);
            h = std::max(h, std::max(th + 2 * n, 2 * m_cellHeight));
        }
    } else if (m_type == 0) {
        w = std::max<i32>(w, m_smallest);
        h = std::max<i32>(h, m_smallest);
        // With no field the two arrows share the whole window: full width, half the height each.
        m_cellWidth = w;
        m_cellHeight = h / 2;
    } else {
        h = std::max(h, th + 2 * n);
        w = std::max(w, m_smallest + 2 * m);
        m_cellHeight = h / 2;
        // Arrows are about square, within limits: a height of 30 asks for a width of 15.
        // std::clamp needs m_smallest to be no greater than m_largestCell.
        m_cellWidth = std::clamp<i32>(h / 2, m_smallest, m_largestCell);
    }
    cQNWin::SetRect(left, top, left + w, top + h);
    Invalidate();
}

// Applies the present rectangle again so that new minimums take effect. It can enlarge the window
// but does not shrink it back when they fall.
void cQNWinSpinBox::Resize() {
    const sQNRect& r = GetRectRef();
    SetRect(r.left, r.top, r.right, r.bottom);
}

// The four handled keys report true even when the value is already at its limit; other keys go to
// the notify target, whose answer is returned.
bool cQNWinSpinBox::OnKeyDown(u32 key, u32 modifiers) {
    switch (key) {
    case kKeyHome:
        SetValue(m_minimum);
        return true;
    case kKeyEnd:
        SetValue(m_maximum);
        return true;
    case kKeyUp:
        StepBy(1);
        return true;
    case kKeyDown:
        StepBy(-1);
        return true;
    default:
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    }
}

bool cQNWinSpinBox::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

// Pointer ---------------------------------------------------------------------------------

u32 cQNWinSpinBox::PartFromPoint(i32 x, i32 y) {
    if (!HitTestLocal(x, y)) {
        return 0;
    }
    const i32 w = GetWidth();
    const i32 h = GetHeight();
    const bool onArrows =
        m_type == 0 || (m_type == 1 && x >= w - m_cellWidth) || (m_type == 2 && x <= m_cellWidth);
    if (!onArrows) {
        return 0;
    }
    return y < h / 2 ? 1 : 2;
}

void cQNWinSpinBox::StepBy(i32 direction) {
    const i64 to = static_cast<i64>(m_value) + static_cast<i64>(direction) * m_step;
    // Held in the range first: a step past the ends of i32 cannot wrap.
    const i64 lo = std::min<i64>(m_minimum, m_maximum);
    // The ends are sorted because std::clamp needs them in order, even if the range was set
    // reversed. From 98 with step 5 in 0 to 100, the sum 103 becomes 100.
    const i64 hi = std::max<i64>(m_minimum, m_maximum);
    SetValue(static_cast<i32>(std::clamp<i64>(to, lo, hi)));
}

// The first step happens at once; the restarted timer and the delay of 400 hold back the repeats
// that Draw makes.
bool cQNWinSpinBox::OnLButtonDown(i32 x, i32 y, u32) {
    m_pressed = PartFromPoint(x, y);
    m_repeatDelay = 400;
    m_repeat.Restart();
    if (m_pressed == 1) {
        StepBy(1);
    } else if (m_pressed == 2) {
        StepBy(-1);
    }
    Invalidate();
    return true;
}

bool cQNWinSpinBox::OnMouseMove(i32 x, i32 y, u32) {
    const u32 part = PartFromPoint(x, y);
    // Nothing below is needed until the pointer crosses into another part.
    if (part == m_hover) {
        return true;
    }
    m_hover = part;
    // Hovering an arrow takes capture so that the move off it still arrives here and clears the
    // highlight. While a button is held, capture is left alone, and crossing a part boundary puts
    // the repeat back to its slow start.
    if (m_pressed == 0) {
        if (part != 0) {
            SetCapture();
        } else {
            ReleaseCapture();
        }
    } else {
        m_repeatDelay = 400;
    }
    Invalidate();
    return true;
}

bool cQNWinSpinBox::OnLButtonUp(i32 x, i32 y, u32) {
    m_repeatDelay = 400;
    // Released over an arrow, the box keeps capture, because the hover goes on.
    if (PartFromPoint(x, y) == 0) {
        ReleaseCapture();
    }
    m_pressed = 0;
    Invalidate();
    return true;
}

bool cQNWinSpinBox::OnCaptureLost(cQNWin* next) {
    // Losing capture to another window cancels the press, which also ends the auto-repeat.
    if (next != this) {
        m_pressed = 0;
        Invalidate();
    }
    return next == this;
}

// Drawing ---------------------------------------------------------------------------------

sQNRect cQNWinSpinBox::FieldRect(const sQNRect& d) {
    const i32 w = GetWidth();
    if (m_type == 1) {
        return {d.left, d.top, d.left + w - m_cellWidth - m_marginX, d.bottom};
    }
    if (m_type == 2) {
        return {d.left + m_cellWidth + m_marginX, d.top, d.right, d.bottom};
    }
    return {d.left, d.top, d.left, d.bottom};
}

sQNRect cQNWinSpinBox::TextRect(const sQNRect& d) {
    const sQNRect field = FieldRect(d);
    // Centred on the line height: 14 in a window of 30 starts 8 down.
    const i32 top = d.top + (GetHeight() - m_textHeight) / 2;
    return {field.left + m_marginX, top, field.right - m_marginX, top + m_textHeight};
}

bool cQNWinSpinBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    const i32 h = GetHeight();
    const i32 offset = m_type == 1 ? GetWidth() - m_cellWidth : 0;
    sQNRect field = FieldRect(d);
    const sQNRect text = TextRect(d);
    if (m_type != 0 && (m_spinFlags & QNSPIN_BORDER)) {
        if (!target->Lock(4)) {
            return false;
        }
        const i32 l = field.left, t = field.top, r = field.right, b = field.bottom;
        target->DrawLine(l, t, l, b - 1, m_borders[0], 1);
        target->DrawLine(l, t, r - 1, t, m_borders[1], 1);
        target->DrawLine(r - 1, t, r - 1, b - 1, m_borders[2], 1);
        target->DrawLine(l, b - 1, r - 1, b - 1, m_borders[3], 1);
        target->Unlock(4);
        // The fill below must not cover the border just drawn, so the field shrinks by a pixel on
        // each side.
        field = {field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    }
    if (m_type != 0 && (m_spinFlags & QNSPIN_FILL)) {
        if (!target->Lock(1)) {
            return false;
        }
        target->FillRect(cQNWin::GetColor(), &field, nullptr);
        target->Unlock(1);
    }
    const bool enabled = IsEnabled();
    if (m_arrowImage) {
        if (target->Lock(0x10)) {
            for (u32 row = 0; row < 2; ++row) {
                const u32 part = row + 1;
                const u32 other = part == 1 ? 2 : 1;
                // Columns of the art: 0 disabled, 1 normal, 2 pressed, 3 hovered. A pressed arrow
                // that the pointer has left shows as normal, and while one arrow is held the other
                // does not light up.
                u32 column = 1;
                if (!enabled) {
                    column = 0;
                } else if (m_pressed == 0) {
                    column = m_hover == part ? 3 : 1;
                } else if (m_pressed == part) {
                    column = m_hover == part ? 2 : 1;
                } else if (m_pressed == other) {
                    column = 1;
                }
                // Each cell is centred in its half of the window: height 40 with 12-high cells
                // gives tops at 4 and 24.
                const i32 top =
                    d.top + (h / 2 - m_cellHeight) / 2 + static_cast<i32>(row) * (h / 2);
                const sQNRect to{d.left + offset, top, d.left + offset + m_cellWidth,
                                 top + m_cellHeight};
                const i32 sx = m_originX + static_cast<i32>(column) * m_cellWidth;
                const i32 sy = m_originY + static_cast<i32>(row) * m_cellHeight;
                const sQNRect from{sx, sy, sx + m_cellWidth, sy + m_cellHeight};
                target->Blit(m_arrowImage, &from, &to, nullptr);
            }
            target->Unlock(0x10);
        }
    } else {
        // DrawBevel locks by itself.
        const sQNRect up{d.left + offset, d.top, d.left + offset + m_cellWidth,
                         d.top + m_cellHeight};
        // Runs to the bottom edge instead of a cell height, so an odd height leaves no gap: at 31
        // the upper arrow has 15 rows and the lower 16.
        const sQNRect down{d.left + offset, d.top + m_cellHeight, d.left + offset + m_cellWidth,
                           d.bottom};
        target->DrawBevel(&up, m_arrowColour, !(m_pressed == 1 && m_hover == 1), true);
        target->DrawBevel(&down, m_arrowColour, !(m_pressed == 2 && m_hover == 2), true);
    }
    if (m_type != 0 && m_font) {
        // Disabled wins over hovered, and hovering either arrow changes the text colour.
        const u32 colour =
            !enabled ? m_textColours[2] : (m_hover != 0 ? m_textColours[1] : m_textColours[0]);
        cQNString& caption = GetCaption();
        if (colour == kUnset) {
            m_font->DrawAligned(target, &text, caption.Data(), caption.Length(), m_textAlign);
        } else {
            m_font->DrawAligned(target, &text, &caption, colour, m_textAlign);
        }
    }
    // Auto-repeat at frame rate while the arrow is held under the pointer.
    if (m_pressed != 0 && m_pressed == m_hover) {
        // Each repeat shortens the wait by 50, from 400 down to 50 after seven repeats, where it
        // stays.
        if (m_repeat.GetElapsed() > m_repeatDelay) {
            StepBy(m_pressed == 1 ? 1 : -1);
            if (m_repeatDelay > 50) {
                m_repeatDelay -= 50;
            }
            m_repeat.Restart();
        }
        // Asks for the next frame even if no step was due; the repeat is timed by Draw itself and
        // would stall without it.
        Invalidate();
    }
    return true;
}

// Values ----------------------------------------------------------------------------------

void cQNWinSpinBox::WriteValueText() {
    if (m_spinFlags & QNSPIN_SHOWVALUE) {
        cQNString text;
        cIQNFramework* framework = QNFramework();
        // A missing framework, locale or formatter is tolerated and ends in plain decimal digits.
        cIQNLocale* locale = framework ? framework->GetLocale() : nullptr;
        cQNLocaleFormatter* formatter = locale ? locale->GetFormatter() : nullptr;
        if (formatter && (m_spinFlags & QNSPIN_GROUPED)) {
            formatter->FormatNumber(m_value, text);
        } else if (formatter && (m_spinFlags & QNSPIN_NUMBER)) {
            // The cast to i64 is all that distinguishes this call from the grouped one.
            formatter->FormatNumber(static_cast<i64>(m_value), text);
        } else {
            cQNString::Format(&text, "%" PRId32, m_value);
        }
        cQNWin::SetCaption(&text);
    }
    Invalidate();
}

// Clamps before comparing, so asking for 120 at 100 in a range of 0 to 100 sends nothing. The
// maximum is applied last and wins if the range is reversed. The result is true in either case.
bool cQNWinSpinBox::SetValue(i32 value) {
    if (value < m_minimum) {
        value = m_minimum;
    }
    if (value > m_maximum) {
        value = m_maximum;
    }
    if (value != m_value) {
        m_value = value;
        // The caption is written before the message, so the receiver finds text and value in
        // agreement.
        WriteValueText();
        SendMessage(GetNotifyTarget(), kQNEventSpinValue, cQNWin::GetID(), QNWinWord(m_value), 0);
    }
    return true;
}

i32 cQNWinSpinBox::GetValue() {
    return m_value;
}

// Leaves the current value alone and sends nothing: 50 stays 50 under a new range of 0 to 10 until
// the next SetValue or step clamps it.
bool cQNWinSpinBox::SetRange(i32 minimum, i32 maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    return true;
}

bool cQNWinSpinBox::GetRange(i32* minimum, i32* maximum) {
    *minimum = m_minimum;
    *maximum = m_maximum;
    return true;
}

// Taken unchecked: 0 makes the arrows idle for a value within the range, and a negative step swaps
// their directions.
bool cQNWinSpinBox::SetStep(i32 step) {
    m_step = step;
    return true;
}

bool cQNWinSpinBox::GetStep(i32* out) {
    *out = m_step;
    return true;
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinSpinBox::GetWindow() {
    return this;
}

bool cQNWinSpinBox::SetType(u32 type) {
    if (type > 2) {
        return false;
    }
    if (type != 0 && !m_font) {
        cQNWinResourceManager* resources = QNWinResources();
        SetFont(resources ? resources->GetFont(0) : nullptr);
    }
    m_type = type;
    // SetFont above resized with the old type, so the minimums are worked out again for the new
    // one.
    Resize();
    return true;
}

bool cQNWinSpinBox::GetType(u32* out) {
    *out = m_type;
    return true;
}

// The follow-up work needs the mask to be exactly one of these flags; a combined mask just changes
// the bits.
bool cQNWinSpinBox::SetFlag(u32 mask, bool on) {
    m_spinFlags = on ? (m_spinFlags | mask) : (m_spinFlags & ~mask);
    if (mask == QNSPIN_BORDER || mask == QNSPIN_FILL) {
        Invalidate();
    } else if (mask == QNSPIN_GROUPED || mask == QNSPIN_NUMBER) {
        if (on) {
            // Grouped and plain number formats exclude each other, so turning one on clears the
            // other.
            m_spinFlags &= ~(mask == QNSPIN_GROUPED ? QNSPIN_NUMBER : QNSPIN_GROUPED);
        }
        WriteValueText();
    }
    return true;
}

bool cQNWinSpinBox::SetArrowImage(cQNBuffer* image, const sQNRect* grid) {
    QNHoldReference(m_arrowImage, image);
    if (image) {
        // The grid has four state columns and two arrow rows, so 64 by 24 gives cells of 16 by 12.
        // A null grid means the whole image.
        const sQNRect g = grid ? *grid : *image->GetRectPtr();
        m_cellWidth = g.Width() / 4;
        m_cellHeight = g.Height() / 2;
        // The origin is kept in 16 bits, so the grid's left and top have to lie within 0 to 65535.
        m_originX = static_cast<u16>(g.left);
        m_originY = static_cast<u16>(g.top);
    }
    // Without art this also derives the cell size for the bevelled arrows from the window.
    Resize();
    return true;
}

bool cQNWinSpinBox::SetFont(cIQNFont* font) {
    QNHoldReference(m_font, font);
    // With no font the text height is 0, so text no longer adds to the minimum height.
    m_textHeight = static_cast<i16>(font ? font->GetLineHeight() : 0);
    Resize();
    return true;
}

bool cQNWinSpinBox::SetColor(u32 index, u32 pixel) {
    return SetColorEntry(m_textColours, index, pixel);
}

bool cQNWinSpinBox::ResetColor(u32 index) {
    return SetColor(index, kUnset);
}

bool cQNWinSpinBox::SetTextAlign(u32 align) {
    if (align > 2) {
        return false;
    }
    m_textAlign = static_cast<u8>(align);
    Invalidate();
    return true;
}

bool cQNWinSpinBox::GetTextAlign(u32* out) {
    *out = m_textAlign;
    return true;
}

bool cQNWinSpinBox::SetMargins(u8 horizontal, u8 vertical) {
    m_marginX = horizontal;
    m_marginY = vertical;
    // Margins count twice in the minimum size of types 1 and 2: a horizontal margin of 4 adds 8 to
    // the width.
    Resize();
    return true;
}

bool cQNWinSpinBox::GetMargins(u8* horizontal, u8* vertical) {
    *horizontal = m_marginX;
    *vertical = m_marginY;
    return true;
}

// The order left, top, right, bottom is the one in which Draw indexes the array.
bool cQNWinSpinBox::SetBorderColors(u16 left, u16 top, u16 right, u16 bottom) {
    m_borders[0] = left;
    m_borders[1] = top;
    m_borders[2] = right;
    m_borders[3] = bottom;
    Invalidate();
    return true;
}

bool cQNWinSpinBox::GetBorderColors(u32* left, u32* top, u32* right, u32* bottom) {
    *left = m_borders[0];
    *top = m_borders[1];
    *right = m_borders[2];
    *bottom = m_borders[3];
    return true;
}

cIQNUnknown* QNCreateWinSpinBox() {
    auto* spin = new (std::nothrow) cQNWinSpinBox();
    // The casts choose one of several base paths to cIQNUnknown; a failed allocation returns null.
    return spin ? static_cast<cIQNWinSpinBox*>(static_cast<cQNWinSpinBoxFlags*>(spin)) : nullptr;
}
