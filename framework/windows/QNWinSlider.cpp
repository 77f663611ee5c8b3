/*
 * Turns pointer positions into a clamped value and that value back into a thumb position, then
 * paints the result. Layout fixes the two track ends from the window size and thumb side, and
 * UpdateThumb places the thumb between them, so Layout has to run after a change of size or range.
 * Button and move handlers go through ValueFromPoint to SetValue, which stores, moves the thumb,
 * notifies the target and invalidates. Holding an image changes both the drawing and the sizing,
 * since the art then dictates the cross size.
 */
#include "QNWinSlider.h"

#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

namespace {

// A floating-point result as an i32: truncated toward zero, held inside the type, and 0
// for NaN, so that no conversion is undefined.
i32 TruncToI32(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    // The limits are compared as doubles before the cast, because converting an out-of-range
    // double to an integer is undefined in C++.
    if (v >= static_cast<double>(INT_MAX)) {
        return INT_MAX;
    }
    if (v <= static_cast<double>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<i32>(std::trunc(v));
}

} // namespace

cQNWinSlider::cQNWinSlider() {
    // The base version is named, so this class's SetRect and its Layout are bypassed here; Init
    // does the first layout.
    cQNWin::SetRect(0, 0, 32, 96);
}

cQNWinSlider::~cQNWinSlider() {
    // Named with its class because virtual dispatch no longer reaches a derived override during
    // destruction; it drops the held image.
    cQNWinSlider::Shutdown();
}

// The window ------------------------------------------------------------------------------

bool cQNWinSlider::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinSlider) {
        *out = static_cast<cIQNWinSlider*>(this);
        // The caller receives its own reference and has to release it.
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

// Both base classes declare the reference calls; forwarding them to cQNWin keeps a single count
// whichever interface is used.
u32 cQNWinSlider::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinSlider::Release() {
    return cQNWin::Release();
}

bool cQNWinSlider::Init() {
    // The track has to exist before the base initialises; a repeated Init skips this.
    if (!IsInitialized()) {
        Layout();
    }
    return cQNWin::Init();
}

bool cQNWinSlider::Shutdown() {
    HoldImage(nullptr);
    return cQNWin::Shutdown();
}

void cQNWinSlider::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    // With art, the size across the track comes from the part and the request is overridden. For a
    // vertical slider with a 16-wide part, SetRect(10, 0, 100, 200) ends with right = 26.
    if (m_image) {
        if (m_orientation == kQNSliderVertical) {
            right = left + m_partRect.Width();
        } else if (m_orientation == kQNSliderHorizontal) {
            bottom = top + m_partRect.Height();
        } else {
            // With art and neither named orientation, the requested rectangle is ignored and the
            // old one is laid out again.
            Layout();
            return;
        }
    }
    cQNWin::SetRect(left, top, right, bottom);
    Layout();
}

bool cQNWinSlider::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinSlider::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

// Capture comes first, since OnMouseMove and OnLButtonUp act only while it is held. SetValue's
// result is ignored: false there just means nothing changed or a notification is running, and the
// press is still handled.
bool cQNWinSlider::OnLButtonDown(i32 x, i32 y, u32) {
    if (!SetCapture()) {
        return false;
    }
    i32 value = 0;
    ValueFromPoint(&value, x, y);
    SetValue(value);
    return true;
}

bool cQNWinSlider::OnMouseMove(i32 x, i32 y, u32) {
    if (!HasCapture()) {
        return false;
    }
    i32 value = 0;
    ValueFromPoint(&value, x, y);
    SetValue(value);
    return true;
}

bool cQNWinSlider::OnLButtonUp(i32 x, i32 y, u32) {
    if (!HasCapture()) {
        return false;
    }
    // Capture ends before the last value is set, and the released notice goes out after any change
    // notices, even if the value stayed the same.
    ReleaseCapture();
    i32 value = 0;
    ValueFromPoint(&value, x, y);
    SetValue(value);
    SendMessage(GetNotifyTarget(), kQNEventNotify, kQNSliderReleased, cQNWin::GetID(), 0);
    return true;
}

// Geometry --------------------------------------------------------------------------------

i32 cQNWinSlider::ThumbSide() {
    if (m_image) {
        return IsHorizontal() ? m_partRect.Height() : m_partRect.Width();
    }
    return IsHorizontal() ? GetHeight() : GetWidth();
}

i32 cQNWinSlider::GetThumbWidth() {
    return ThumbSide();
}

i32 cQNWinSlider::GetThumbHeight() {
    return ThumbSide();
}

// A vertical track runs backwards: its start is at the bottom, so the minimum lies there and
// larger values move up. A 32 by 96 window without art has side 32, start 64 and end 0.
void cQNWinSlider::Layout() {
    const i32 side = ThumbSide();
    if (IsHorizontal()) {
        m_trackStart = 0;
        m_trackEnd = GetWidth() - side;
    } else {
        m_trackStart = GetHeight() - side;
        m_trackEnd = 0;
    }
    UpdateThumb();
    Invalidate();
}

void cQNWinSlider::UpdateThumb() {
    // In 64 bits: a range may span all of i32.
    const i64 range = static_cast<i64>(m_maximum) - m_minimum;
    // An empty range would divide by zero, so the thumb rests at the start.
    if (range == 0) {
        m_thumbPosition = m_trackStart;
    } else {
        // Negative on a vertical track, which makes the same formula serve both directions. With
        // start 64, end 0 and range 0 to 32, value 8 gives 64 + (-64 * 8 / 32) = 48.
        const double track = static_cast<double>(m_trackEnd) - m_trackStart;
        const double along = static_cast<double>(static_cast<i64>(m_value) - m_minimum);
        m_thumbPosition =
            TruncToI32(static_cast<double>(m_trackStart) + std::trunc(track * along / range));
    }
    const i32 side = ThumbSide();
    if (IsHorizontal()) {
        // Centred across the track; the position only moves the thumb along it.
        const i32 top = GetHeight() / 2 - side / 2;
        m_thumbRect = {m_thumbPosition, top, m_thumbPosition + side, top + side};
    } else {
        const i32 left = GetWidth() / 2 - side / 2;
        m_thumbRect = {left, m_thumbPosition, left + side, m_thumbPosition + side};
    }
}

// Inverse of UpdateThumb. Half the side is subtracted so that the pointer holds the thumb by its
// middle: with side 32, start 64, end 0 and range 0 to 32, y = 40 gives p = 24 and (24 - 64) * 32
// / -64 = 20.
bool cQNWinSlider::ValueFromPoint(i32* value, i32 x, i32 y) {
    const i32 side = ThumbSide();
    const i64 p = IsHorizontal() ? std::clamp<i64>(static_cast<i64>(x) - side / 2, 0, GetWidth())
                                 : std::clamp<i64>(static_cast<i64>(y) - side / 2, 0, GetHeight());
    // The position is limited to the window, not the track, so the result can pass the range: y =
    // 96 in that example gives p = 80 and value -8. SetValue clamps it.
    const i64 track = static_cast<i64>(m_trackEnd) - m_trackStart;
    if (track == 0) {
        // A track as long as the thumb has no positions to tell apart.
        *value = m_minimum;
        return true;
    }
    const double range = static_cast<double>(static_cast<i64>(m_maximum) - m_minimum);
    const double offset =
        static_cast<double>(p - m_trackStart) * range / static_cast<double>(track);
    *value = TruncToI32(static_cast<double>(m_minimum) + std::trunc(offset));
    return true;
}

// Drawing ---------------------------------------------------------------------------------

bool cQNWinSlider::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    const sQNRect& t = m_thumbRect;
    // Without art the order is background, centre line, thumb, each covering the one before. Every
    // lock is released with the value it was taken with, before the next is requested.
    if (!m_image) {
        const u32 c = cQNWin::GetColor();
        const u32 inverse = ~c;
        const i32 side = ThumbSide();
        if (target->Lock(1)) {
            target->FillRect(c, &d, nullptr);
            target->Unlock(1);
        }
        if (target->Lock(4)) {
            if (IsHorizontal()) {
                const i32 y = d.top + GetHeight() / 2;
                target->DrawLine(d.left, y, d.right, y, inverse, 1);
            } else {
                const i32 half = GetWidth() / 2;
                target->DrawLine(d.left + half, d.top, d.right - half, d.bottom - 1, inverse, 1);
            }
            target->Unlock(4);
        }
        if (target->Lock(1)) {
            const sQNRect thumb{d.left + t.left, d.top + t.top, d.left + t.left + side,
                                d.top + t.top + side};
            target->FillRect(inverse, &thumb, nullptr);
            target->Unlock(1);
        }
        return true;
    }
    if (!target->Lock(0x10)) {
        return true;
    }
    const sQNRect& p = m_partRect;
    const i32 w = p.Width();
    const i32 h = p.Height();
    // Part k of the strip: side by side for a horizontal slider, stacked otherwise.
    auto part = [&](i32 k) {
        return IsHorizontal() ? sQNRect{p.left + k * w, p.top, p.right + k * w, p.bottom}
                              : sQNRect{p.left, p.top + k * h, p.right, p.bottom + k * h};
    };
    const sQNRect start = part(0);
    const sQNRect startTo = QNOffsetRect(p, {d.left, d.top});
    target->Blit(m_image, &start, &startTo, nullptr);
    // Any other orientation gets the start cap alone.
    if (m_orientation == kQNSliderVertical || IsHorizontal()) {
        const sQNRect middle = part(1);
        const sQNRect end = part(2);
        sQNRect middleTo{};
        sQNRect endTo{};
        if (IsHorizontal()) {
            // The tiled middle fills whatever the two caps leave free; the thumb is drawn last so
            // that it covers the track.
            middleTo = {startTo.right, startTo.top, d.right - w, startTo.bottom};
            endTo = {d.right - w, startTo.top, d.right, startTo.bottom};
        } else {
            middleTo = {startTo.left, startTo.bottom, startTo.right, d.bottom - h};
            endTo = {startTo.left, d.bottom - h, startTo.right, d.bottom};
        }
        target->TileBlit(m_image, &middle, &middleTo, 0, 0, nullptr);
        target->Blit(m_image, &end, &endTo, nullptr);
        const sQNRect thumb = part(3);
        const sQNRect thumbTo = QNOffsetRect(p, {d.left + t.left, d.top + t.top});
        target->Blit(m_image, &thumb, &thumbTo, nullptr);
    }
    target->Unlock(0x10);
    return true;
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinSlider::GetWindow() {
    return this;
}

i32 cQNWinSlider::GetValue() {
    return m_value;
}

bool cQNWinSlider::SetValue(i32 value) {
    // A handler that calls SetValue while being notified is turned away here, which stops the
    // notifications from recursing.
    if (m_notifying) {
        return false;
    }
    m_notifying = true;
    // Compared as asked, before clamping: at 32 in a range of 0 to 32, asking for 40 still
    // notifies, with 32, and returns true.
    if (value == m_value) {
        m_notifying = false;
        return false;
    }
    if (value > m_maximum) {
        value = m_maximum;
    }
    // Checked after the maximum, so with a minimum above the maximum the minimum wins.
    if (value < m_minimum) {
        value = m_minimum;
    }
    m_value = value;
    // Value and thumb are current before any message leaves, so a receiver that reads the slider
    // sees the new state.
    UpdateThumb();
    cQNWin* target = GetNotifyTarget();
    // The cast to cQNWin comes before the conversion to an integer, so a receiver has to convert
    // it back to that same type.
    SendMessage(target, kQNEventNotify, kQNSliderChanged,
                reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), 0);
    SendMessage(target, kQNEventNotify, kQNSliderChanging, cQNWin::GetID(), 0);
    m_notifying = false;
    Invalidate();
    return true;
}

void cQNWinSlider::SetMinimum(i32 minimum) {
    m_minimum = minimum;
    // The range enters the thumb formula, so the thumb moves even though the value stays.
    Layout();
    Invalidate();
}

void cQNWinSlider::SetMaximum(i32 maximum) {
    m_maximum = maximum;
    Layout();
    Invalidate();
}

// Set this before SetImage, which cuts the strip along the axis in force at that moment.
void cQNWinSlider::SetOrientation(i32 orientation) {
    m_orientation = orientation;
}

void cQNWinSlider::HoldImage(cQNBuffer* image) {
    QNHoldReference(m_image, image);
}

bool cQNWinSlider::SetImage(cQNBuffer* image, const sQNRect* source) {
    HoldImage(image);
    if (!image) {
        m_partRect = {0, 0, 16, 16};
    } else {
        // A null source means the whole image. For a horizontal slider a 64 by 16 strip gives a 16
        // by 16 part; a remainder of the division is dropped.
        const sQNRect src = source ? *source : *image->GetRectPtr();
        // A quarter of the strip along its axis.
        m_partRect = IsHorizontal()
                         ? sQNRect{src.left, src.top, src.left + src.Width() / 4, src.bottom}
                         : sQNRect{src.left, src.top, src.right, src.top + src.Height() / 4};
    }
    if (IsHorizontal()) {
        SetHeight(m_partRect.Height());
        return true;
    }
    if (m_orientation == kQNSliderVertical) {
        SetWidth(m_partRect.Width());
        return true;
    }
    // For any other orientation the image and part are kept, but the window is not resized and the
    // result is false.
    return false;
}

cIQNUnknown* QNCreateWinSlider() {
    auto* slider = new (std::nothrow) cQNWinSlider();
    // The class reaches cIQNUnknown through two bases, so the cast picks one. A failed allocation
    // returns null.
    return slider ? static_cast<cIQNWin*>(slider) : nullptr;
}
