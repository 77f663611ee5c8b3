/*
 * Turns presses, drags and held buttons into value changes of a slider with an arrow at each end,
 * and draws the result. Layout sets the track limits and has the thumb placed; PartFromPoint
 * compares the pointer with that thumb, RunPart picks the step, and StepBy limits it before the
 * slider stores the value. Step sizes are not stored: the bar keeps counts of steps and divides
 * the range by them when asked, so a new range changes the step sizes. Repeating while held is
 * driven from Draw and depends on the mouse capture taken in OnLButtonDown.
 */
#include "QNWinScrollBar.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// Compared with a strict greater-than once per Draw: at 16 ms a frame, the 12th frame (192 ms)
// does nothing and the 13th (208 ms) steps.
constexpr u32 kRepeatMs = 200;

} // namespace

// Replaces the header's 32 with the width of the slider's starting range, which makes both steps
// 1. A range of 0 to 100 gives 100 steps of 100 / 100.
cQNWinScrollBar::cQNWinScrollBar() {
    m_lineCount = static_cast<u32>(Span());
    m_pageCount = static_cast<u32>(Span());
}

cQNWinScrollBar::~cQNWinScrollBar() {
    m_repeatTimer.Reset();
}

// The window ------------------------------------------------------------------------------

bool cQNWinScrollBar::QueryInterface(u32 iid, void** out) {
    // A null out also falls through to the slider's version. The cast matters because the caller
    // gets a void* and will read it as exactly this interface.
    if (out && iid == kIID_IQNWinScrollBar) {
        *out = static_cast<cIQNWinScrollBar*>(this);
        AddRef();
        return true;
    }
    return cQNWinSlider::QueryInterface(iid, out);
}

// Both base interfaces declare the reference functions; sending them to cQNWin keeps a single
// count, whichever interface the caller holds.
u32 cQNWinScrollBar::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinScrollBar::Release() {
    return cQNWin::Release();
}

// The limits are for the thumb's leading edge, so its own side is taken off the end. With width
// 200 and arrows and thumb of 16, the track runs from 16 to 168, and at 168 the thumb just touches
// the arrow at 184. UpdateThumb must follow, since it depends on the new limits.
void cQNWinScrollBar::Layout() {
    const i32 side = ThumbSide();
    if (IsHorizontal()) {
        m_trackStart = GetArrowWidth();
        m_trackEnd = GetWidth() - GetArrowWidth() - side;
    } else {
        m_trackStart = GetArrowHeight();
        m_trackEnd = GetHeight() - GetArrowHeight() - side;
    }
    UpdateThumb();
}

// Layout and PartFromPoint both ask here, so the track limits and the clickable arrow areas stay
// in agreement.
i32 cQNWinScrollBar::GetArrowWidth() {
    return GetThumbWidth();
}

i32 cQNWinScrollBar::GetArrowHeight() {
    return GetThumbHeight();
}

// The first match along the bar's axis wins. With length 200, arrows and thumb of 16 and the thumb
// at 50: 30 is page decrease, 50 to 65 the thumb, 66 to 183 page increase, and from 184 on line
// increase. A miss still writes kQNScrollNone, so the output is set either way.
bool cQNWinScrollBar::PartFromPoint(i32* part, i32 x, i32 y) {
    if (!HitTestLocal(x, y)) {
        *part = kQNScrollNone;
        return false;
    }
    const bool horizontal = IsHorizontal();
    const i32 a = horizontal ? GetArrowWidth() : GetArrowHeight();
    const i32 s = ThumbSide();
    const i32 at = horizontal ? x : y;
    const i32 length = horizontal ? GetWidth() : GetHeight();
    if (at < a) {
        *part = kQNScrollLineDecrease;
    } else if (at < m_thumbPosition) {
        *part = kQNScrollPageDecrease;
    } else if (at < m_thumbPosition + s) {
        *part = kQNScrollThumb;
    } else if (at >= length - a) {
        *part = kQNScrollLineIncrease;
    } else {
        *part = kQNScrollPageIncrease;
    }
    return true;
}

// Steps -----------------------------------------------------------------------------------

void cQNWinScrollBar::StepBy(i64 delta) {
    // In 64 bits, then held in the range: value and step may reach past i32.
    i64 to = static_cast<i64>(m_value) + delta;
    // Only the end being moved towards is checked: 95 plus 10 with a maximum of 100 becomes 100.
    if (delta < 0) {
        to = std::max<i64>(to, m_minimum);
    } else {
        to = std::min<i64>(to, m_maximum);
    }
    cQNWinSlider::SetValue(static_cast<i32>(std::clamp<i64>(to, INT_MIN, INT_MAX)));
}

void cQNWinScrollBar::LineDecrease() {
    if (m_lineCount != 0 && m_value > m_minimum) {
        // The step is unsigned, so it is widened before the minus sign; negating a u32 of 16 would
        // give 4294967280 and move the value up.
        StepBy(-static_cast<i64>(GetLineStep()));
    }
}

void cQNWinScrollBar::LineIncrease() {
    if (m_lineCount != 0 && m_value < m_maximum) {
        StepBy(GetLineStep());
    }
}

void cQNWinScrollBar::PageDecrease() {
    if (m_pageCount != 0 && m_value > m_minimum) {
        StepBy(-static_cast<i64>(GetPageStep()));
    }
}

void cQNWinScrollBar::PageIncrease() {
    if (m_pageCount != 0 && m_value < m_maximum) {
        StepBy(GetPageStep());
    }
}

void cQNWinScrollBar::RunPart(i32 part) {
    switch (part) {
    case kQNScrollLineDecrease:
        LineDecrease();
        break;
    case kQNScrollLineIncrease:
        LineIncrease();
        break;
    case kQNScrollPageDecrease:
        PageDecrease();
        break;
    case kQNScrollPageIncrease:
        PageIncrease();
        break;
    // The thumb and kQNScrollNone have no step; dragging is handled in OnMouseMove.
    default:
        break;
    }
}

// Index helpers: an empty range or a count below 2 has only the first index.
u32 cQNWinScrollBar::IndexOf(u32 count) {
    // Scales the value to 0 through count - 1 and cuts off the fraction. In a range of 0 to 100
    // with a count of 5, the value 60 gives 60 * 4 / 100 = 2.4, so index 2; the last index is
    // reached only at the maximum.
    const i64 span = Span();
    if (count <= 1 || span == 0) {
        return 0;
    }
    const double along = static_cast<double>(static_cast<i64>(m_value) - m_minimum);
    const double index = std::trunc(along * static_cast<double>(count - 1) / span);
    return index <= 0 ? 0 : static_cast<u32>(std::min<double>(index, count - 1));
}

i32 cQNWinScrollBar::ValueOf(u32 count, u32 index) {
    // The reverse of IndexOf: index 2 of 5 in 0 to 100 gives 100 * 2 / 4 = 50. The index is not
    // checked against the count, so the caller keeps it below; the clamp only protects the
    // conversion to i32.
    if (count <= 1) {
        return m_minimum;
    }
    const double offset =
        std::trunc(static_cast<double>(Span()) * index / static_cast<double>(count - 1));
    return static_cast<i32>(std::clamp<double>(m_minimum + offset, INT_MIN, INT_MAX));
}

u32 cQNWinScrollBar::GetLineIndex() {
    return IndexOf(m_lineCount);
}

i32 cQNWinScrollBar::GetLineValue(u32 index) {
    return ValueOf(m_lineCount, index);
}

u32 cQNWinScrollBar::GetPageIndex() {
    return IndexOf(m_pageCount);
}

i32 cQNWinScrollBar::GetPageValue(u32 index) {
    return ValueOf(m_pageCount, index);
}

// Pointer ---------------------------------------------------------------------------------

bool cQNWinScrollBar::OnLButtonDown(i32 x, i32 y, u32) {
    if (PartFromPoint(&m_pressedPart, x, y)) {
        m_repeatActive = true;
        // Moving, releasing and repeating all test for the capture, so without it no step is made.
        // The first step runs at once, and restarting the timer makes the first repeat wait its
        // full interval.
        if (SetCapture()) {
            m_repeatTimer.Restart();
            Invalidate();
            RunPart(m_pressedPart);
        }
    }
    return true;
}

bool cQNWinScrollBar::OnMouseMove(i32 x, i32 y, u32) {
    if (!HasCapture()) {
        return false;
    }
    if (m_pressedPart == kQNScrollThumb) {
        i32 value = 0;
        ValueFromPoint(&value, x, y);
        cQNWinSlider::SetValue(value);
    } else {
        i32 part = kQNScrollNone;
        // Leaving the pressed part pauses the repeat and coming back resumes it; m_pressedPart
        // stays, so the press is not forgotten.
        m_repeatActive = PartFromPoint(&part, x, y) && part == m_pressedPart;
    }
    return true;
}

bool cQNWinScrollBar::OnLButtonUp(i32 x, i32 y, u32) {
    if (!HasCapture()) {
        return false;
    }
    ReleaseCapture();
    if (m_pressedPart == kQNScrollThumb) {
        // The value is read once more at the release point, in case the pointer moved after the
        // last move message.
        i32 value = 0;
        ValueFromPoint(&value, x, y);
        cQNWinSlider::SetValue(value);
    }
    m_pressedPart = kQNScrollNone;
    Invalidate();
    return true;
}

// Drawing ---------------------------------------------------------------------------------

bool cQNWinScrollBar::Draw() {
    // Auto-repeat runs at frame rate while the bar keeps itself dirty.
    if (HasCapture() && m_repeatActive && m_pressedPart >= kQNScrollLineDecrease &&
        m_pressedPart <= kQNScrollPageIncrease) {
        if (m_repeatTimer.GetElapsed() > kRepeatMs) {
            RunPart(m_pressedPart);
            m_repeatTimer.Restart();
        }
        // Outside the timer test on purpose: each frame has to request the next, or the repeat
        // would stop before its interval had passed.
        Invalidate();
    }
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    const sQNRect& t = m_thumbRect;
    if (!m_image) {
        if (!target->Lock(1)) {
            return true;
        }
        const u32 c = cQNWin::GetColor();
        // Flipping every bit of the control's colour sets the track apart from the arrows and
        // thumb without a second colour setting.
        const u32 inverse = ~c;
        const i32 s = ThumbSide();
        if (IsHorizontal()) {
            const sQNRect dec{d.left, d.top, d.left + s, d.top + s};
            const sQNRect track{d.left + s, d.top, d.right - s, d.top + s};
            const sQNRect inc{d.right - s, d.top, d.right, d.top + s};
            const sQNRect thumb{d.left + t.left, d.top, d.left + t.left + s, d.top + s};
            target->FillRect(c, &dec, nullptr);
            target->FillRect(inverse, &track, nullptr);
            target->FillRect(c, &inc, nullptr);
            // Drawn last because the track fill covers the whole space between the arrows, thumb
            // included. m_thumbRect is relative to the bar, hence the added d.left.
            target->FillRect(c, &thumb, nullptr);
        } else {
            const sQNRect dec{d.left, d.top, d.left + s, d.top + s};
            const sQNRect track{d.left, d.top + s, d.left + s, d.bottom - s};
            const sQNRect inc{d.left, d.bottom - s, d.left + s, d.bottom};
            const sQNRect thumb{d.left, d.top + t.top, d.left + s, d.top + t.top + s};
            target->FillRect(c, &dec, nullptr);
            target->FillRect(inverse, &track, nullptr);
            target->FillRect(c, &inc, nullptr);
            target->FillRect(c, &thumb, nullptr);
        }
        target->Unlock(1);
        return true;
    }
    if (!target->Lock(0x10)) {
        return true;
    }
    const sQNRect& p = m_partRect;
    const i32 w = p.Width();
    const i32 h = p.Height();
    // Picks a cell of the strip, counted from m_partRect: 0 and 1 are the decrease arrow normal
    // and pressed, 2 the thumb, 3 the track, 4 and 5 the increase arrow. For cells 16 wide
    // starting at 0, cell 4 covers 64 to 80.
    auto part = [&](i32 k) { return QNOffsetRect(p, {k * w, 0}); };
    const sQNRect decPart = part(m_pressedPart == kQNScrollLineDecrease ? 1 : 0);
    const sQNRect incPart = part(m_pressedPart == kQNScrollLineIncrease ? 5 : 4);
    const sQNRect trackPart = part(3);
    const sQNRect thumbPart = part(2);
    const sQNRect decTo = QNMoveRectTo(p, {d.left, d.top});
    target->Blit(m_image, &decPart, &decTo, nullptr);
    if (IsHorizontal()) {
        const sQNRect trackTo{decTo.right, decTo.top, d.right - w, decTo.bottom};
        const sQNRect incTo{d.right - w, decTo.top, d.right, decTo.bottom};
        const sQNRect thumbTo = QNMoveRectTo(p, {d.left + t.left, d.top});
        target->TileBlit(m_image, &trackPart, &trackTo, 0, 0, nullptr);
        target->Blit(m_image, &incPart, &incTo, nullptr);
        target->Blit(m_image, &thumbPart, &thumbTo, nullptr);
    } else {
        const sQNRect trackTo{decTo.left, decTo.bottom, decTo.right, d.bottom - h};
        const sQNRect incTo{decTo.left, d.bottom - h, decTo.right, d.bottom};
        const sQNRect thumbTo = QNMoveRectTo(p, {d.left, d.top + t.top});
        target->TileBlit(m_image, &trackPart, &trackTo, 0, 0, nullptr);
        target->Blit(m_image, &incPart, &incTo, nullptr);
        target->Blit(m_image, &thumbPart, &thumbTo, nullptr);
    }
    target->Unlock(0x10);
    return true;
}

// The slider interface --------------------------------------------------------------------

bool cQNWinScrollBar::SetImage(cQNBuffer* image, const sQNRect* source) {
    // A null image makes Draw go back to plain fills.
    HoldImage(image);
    if (!image) {
        return true;
    }
    const sQNRect src = source ? *source : *image->GetRectPtr();
    // A strip 192 wide gives cells of 16; a remainder is left unused at the right.
    const i32 w = src.Width() / 12;
    m_partRect = {src.left, src.top, src.left + w, src.bottom};
    if (IsHorizontal()) {
        SetHeight(src.Height());
        return true;
    }
    if (m_orientation == kQNSliderVertical) {
        SetWidth(w);
        // Vertical cells are the second six, so the same cell numbers in Draw work for both
        // directions. The choice is made here only: set the orientation before the image, or this
        // answers false with the image already held.
        m_partRect = QNOffsetRect(m_partRect, {6 * w, 0});
        return true;
    }
    return false;
}

// The bar's interface ---------------------------------------------------------------------

cQNWin* cQNWinScrollBar::GetWindow() {
    return this;
}

cIQNWinSlider* cQNWinScrollBar::GetSlider() {
    return this;
}

bool cQNWinScrollBar::SetValue(i32 value) {
    // Qualified because a plain SetValue would call this function again.
    return cQNWinSlider::SetValue(value);
}

i32 cQNWinScrollBar::GetValue() {
    return m_value;
}

// The step counts stay as they are, so the steps grow with the range: 10 lines over 0 to 100 step
// by 10, over 0 to 200 by 20.
bool cQNWinScrollBar::SetRange(i32 minimum, i32 maximum) {
    SetMinimum(minimum);
    SetMaximum(maximum);
    return true;
}

bool cQNWinScrollBar::GetRange(i32* minimum, i32* maximum) {
    *minimum = m_minimum;
    *maximum = m_maximum;
    return true;
}

bool cQNWinScrollBar::SetBarOrientation(i32 orientation) {
    m_orientation =
        (orientation == kQNSliderHorizontal || orientation == kQNSliderVertical) ? orientation : 0;
    return true;
}

i32 cQNWinScrollBar::GetOrientation() {
    return m_orientation;
}

// Stored as a count, so the step read back can differ: 30 over 0 to 100 gives 3 pages, and
// GetPageStep then answers 101 / 3 = 33. A step wider than the range gives a count of 0, which
// turns paging off.
bool cQNWinScrollBar::SetPageStep(i32 step) {
    if (step == 0) {
        return false;
    }
    m_pageCount = static_cast<u32>(Span() / step);
    Layout();
    return true;
}

u32 cQNWinScrollBar::GetPageStep() {
    if (m_pageCount == 0) {
        return 0;
    }
    // The range's width + 1 may not fit 32 bits.
    const u64 width = static_cast<u64>(static_cast<u32>(Span())) + 1;
    return static_cast<u32>(std::min<u64>(width / m_pageCount, UINT32_MAX));
}

bool cQNWinScrollBar::SetLineStep(i32 step) {
    if (step == 0) {
        return false;
    }
    m_lineCount = static_cast<u32>(Span() / step);
    Layout();
    return true;
}

u32 cQNWinScrollBar::GetLineStep() {
    if (m_lineCount == 0) {
        return 0;
    }
    // Rounded down, without the extra 1 of the page step: more lines than the range is wide gives
    // a step of 0.
    return static_cast<u32>(Span()) / m_lineCount;
}

void cQNWinScrollBar::SetStepCounts(u32 lineCount, u32 pageCount) {
    // The line count is settled first because the page count may copy it: 0 and 0 over a range of
    // 0 to 100 become 100 and 100.
    if (lineCount == 0) {
        lineCount = static_cast<u32>(Span());
    }
    if (pageCount == 0) {
        pageCount = lineCount;
    }
    m_lineCount = lineCount;
    m_pageCount = pageCount;
    Layout();
}

bool cQNWinScrollBar::SetImage(u32, cQNBuffer* image, u32) {
    return SetImage(image, nullptr);
}

bool cQNWinScrollBar::GetSizeLimits(sQNRect* out) {
    // Three sides are the two arrows and the thumb. At 48 long with sides of 16, the track starts
    // and ends at 16, so the thumb fits but cannot travel.
    const i32 s = ThumbSide();
    if (IsHorizontal()) {
        *out = {3 * s, s, 0xFFFF, s};
        return true;
    }
    if (m_orientation == kQNSliderVertical) {
        *out = {s, 3 * s, s, 0xFFFF};
        return true;
    }
    return false;
}

cIQNUnknown* QNCreateWinScrollBar() {
    auto* bar = new (std::nothrow) cQNWinScrollBar();
    // A failed allocation answers null. The cast selects which of the object's base interfaces the
    // caller receives.
    return bar ? static_cast<cIQNWinScrollBar*>(bar) : nullptr;
}
