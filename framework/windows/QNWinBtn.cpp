/*
 * Turns mouse input on a window into pressed, hover and checked bits, notifies the target window,
 * and draws the result from a strip of image cells or, without an image, as a bevel. The mouse
 * handlers change state through SetButtonFlag, which posts notifications and calls Layout. Layout
 * measures the caption, picks the cell and stores the positions that Draw uses later. Images have
 * to be set before Init, because SetImageCells refuses an initialized button. Init fills in a
 * missing font, sound and image. Tooltips are shown and hidden by messages to the message server.
 */
#include "QNWinBtn.h"

#include "QNToolTipManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/sound/QNSoundSystem.h"

#include <algorithm>
#include <new>

namespace {

// Marks a text colour that has not been chosen. DrawCaption uses the font's own colours when
// either half of a pair holds it.
constexpr u32 kUnset = 0xDEADBEEF;
// The maximum that GetSizeLimits reports for a side that may grow freely. SetRect still clamps to
// it.
constexpr i32 kNoLimit = 0xFFFF;

} // namespace

cQNWinBtn::cQNWinBtn() {
    cQNWin::SetFlags(QNWIN_REORDERABLE, false);
    // This is the window's face colour, which Draw passes to DrawBevel. The button's own
    // two-argument SetColor sets text colours instead.
    cQNWin::SetColor(MakeColor(0xC0, 0xC0, 0xC0));
}

cQNWinBtn::~cQNWinBtn() {
    cQNWinBtn::Shutdown();
}

// The window ------------------------------------------------------------------------------

bool cQNWinBtn::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinBtn) {
        *out = static_cast<cIQNWinBtn*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinBtn::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinBtn::Release() {
    return cQNWin::Release();
}

// Defaults go in before the base Init, since SetImageCells refuses once IsInitialized is true.
// Fitting the size comes after font and image, because the limits depend on both the caption and
// the cell.
bool cQNWinBtn::Init() {
    if (IsInitialized()) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    if ((m_buttonFlags & QNBTN_CAPTION) && !m_font && resources) {
        SetFont(resources->GetFont(0));
    }
    if (m_clickSound == 0 && resources) {
        m_clickSound = resources->GetSound(2);
    }
    if (m_imageKind == 0) {
        cQNBuffer* image = resources ? resources->GetImage(14) : nullptr;
        if (image) {
            sQNRect bounds{0, 0, 0, 0};
            image->GetRect(&bounds);
            SetImage(2, image, &bounds);
        } else {
            // With no stock image only the kind takes effect: SetImage stores 2, then returns
            // false for the missing rectangle. Draw then shows a bevel that sinks while pressed.
            SetImage(2, nullptr, nullptr);
        }
    }
    if (m_buttonFlags & QNBTN_AUTOSIZE) {
        FitSize();
    }
    return cQNWin::Init();
}

// Runs again from the destructor, so both pointers are cleared once their references are released.
bool cQNWinBtn::Shutdown() {
    HideTooltip();
    Hide();
    if (m_image) {
        m_image->Release();
        m_image = nullptr;
    }
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    return cQNWin::Shutdown();
}

void cQNWinBtn::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    i32 width = std::max(0, right - left);
    i32 height = std::max(0, bottom - top);
    // Limits apply only when the size changes, so a plain move keeps the current size even if it
    // lies outside them. The top left corner stays where the caller put it.
    if (width != GetWidth() || height != GetHeight()) {
        sQNRect limits{0, 0, kNoLimit, kNoLimit};
        GetSizeLimits(&limits);
        // std::clamp needs an upper bound no smaller than the lower one, which the inner max
        // ensures. With fixed limits of 32 by 32, a request for 100 by 10 becomes 32 by 32.
        width = std::clamp(width, limits.left, std::max(limits.left, limits.right));
        height = std::clamp(height, limits.top, std::max(limits.top, limits.bottom));
    }
    cQNWin::SetRect(left, top, left + width, top + height);
    Layout(width, height);
}

// The mask is compared as a whole, so the redraw and the new layout happen only when exactly one
// of these two bits is passed. A change of QNWIN_ENABLED needs Layout because the disabled state
// has its own image cell.
u32 cQNWinBtn::SetFlags(u32 mask, bool on) {
    const u32 flags = cQNWin::SetFlags(mask, on);
    if (mask == QNWIN_VISIBLE) {
        Invalidate();
    } else if (mask == QNWIN_ENABLED) {
        Layout(GetWidth(), GetHeight());
    }
    return flags;
}

// Layout measures and places the new text but leaves the window size alone, even with
// QNBTN_AUTOSIZE set.
void cQNWinBtn::SetCaption(cIQNString* caption) {
    cQNWin::SetCaption(caption);
    Layout(GetWidth(), GetHeight());
}

void cQNWinBtn::SetTag(u32 tag) {
    cQNWin::SetTag(tag);
    // As if the caption were set again to itself.
    Layout(GetWidth(), GetHeight());
}

bool cQNWinBtn::OnKeyDown(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
}

bool cQNWinBtn::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

bool cQNWinBtn::GetClassName(cIQNString* out) {
    if (out) {
        out->Assign("cQNWinBtn");
    }
    return true;
}

// Flags and notifications ---------------------------------------------------------------

void cQNWinBtn::PostNotify(u32 code, QNWord b, QNWord c) {
    PostMessage(GetNotifyTarget(), kQNEventNotify, code, b, c);
}

// The single path for changing button bits. It does not compare with the old value, so setting a
// bit that is already set posts its notification again. The switch matches one whole bit; a
// combined mask is stored without layout or notification.
bool cQNWinBtn::SetButtonFlag(u32 mask, bool on) {
    m_buttonFlags = on ? (m_buttonFlags | mask) : (m_buttonFlags & ~mask);
    switch (mask) {
    case QNBTN_CHECKED:
        // The last argument is 0 for both checking and unchecking, so a receiver has to ask the
        // button for its state. The pressed notification below carries 1 or 0.
        PostNotify(kQNBtnChecked, cQNWin::GetID(), 0);
        Layout(GetWidth(), GetHeight());
        break;
    case QNBTN_CAPTION:
    case QNBTN_AUTOSIZE:
    case QNBTN_WRAP:
    case QNBTN_HOVER:
        Layout(GetWidth(), GetHeight());
        break;
    case QNBTN_PRESSED:
        PostNotify(kQNBtnPressed, cQNWin::GetID(), on ? 1 : 0);
        Layout(GetWidth(), GetHeight());
        break;
    case QNBTN_REDRAW:
        Invalidate();
        break;
    default:
        break;
    }
    return true;
}

void cQNWinBtn::ClickNow() {
    // The cast to cQNWin comes first because a base class can sit at a different address than the
    // whole object. A receiver must turn the value back into a cQNWin pointer.
    PostNotify(kQNBtnClickedBy, reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), 0);
    PostNotify(kQNBtnClicked, cQNWin::GetID(), 0);
}

bool cQNWinBtn::Click(u32) {
    ClickNow();
    return true;
}

void cQNWinBtn::PlayClickSound() {
    cQNSoundSystem* sounds = QNWinSoundSystem();
    cQNWinResourceManager* resources = QNWinResources();
    // A sound id of 0 means silence. The volume comes from the resource manager, so both services
    // must exist.
    if (m_clickSound != 0 && sounds && resources) {
        sounds->PlaySound(m_clickSound, resources->GetSoundVolume(), false);
    }
}

// Mouse -----------------------------------------------------------------------------------

bool cQNWinBtn::OnLButtonDown(i32, i32, u32) {
    // A second press before the release is ignored, so no repeated notification or sound is
    // produced.
    if (m_buttonFlags & QNBTN_PRESSED) {
        return true;
    }
    HideTooltip();
    // A toggle button acts at once on the press and does not enter the pressed state, which is why
    // OnLButtonUp returns early for it.
    if (m_buttonFlags & QNBTN_TOGGLE) {
        SetButtonFlag(QNBTN_CHECKED, !(m_buttonFlags & QNBTN_CHECKED));
        ClickNow();
    } else {
        // Capture lets the release reach this button even when the pointer has moved off it, the
        // case OnLButtonUp answers without a click.
        SetCapture();
        SetButtonFlag(QNBTN_PRESSED, true);
    }
    Invalidate();
    PlayClickSound();
    return true;
}

bool cQNWinBtn::OnLButtonUp(i32 x, i32 y, u32) {
    if (m_buttonFlags & QNBTN_TOGGLE) {
        return true;
    }
    if (HasCapture()) {
        // Released inside, the button keeps the capture so that OnMouseMove can go on tracking
        // hover. Released outside, it gives the capture up and sends no click.
        if (HitTestLocal(x, y)) {
            if (m_buttonFlags & QNBTN_PRESSED) {
                // A push button flips its checked bit on each completed click as well. It does so
                // before ClickNow, so the checked notification is posted ahead of the click ones.
                SetButtonFlag(QNBTN_CHECKED, !(m_buttonFlags & QNBTN_CHECKED));
                ClickNow();
            }
        } else {
            ReleaseCapture();
            PlayClickSound();
        }
    }
    // Cleared only after the test above, which needs the bit to tell a real click from a stray
    // release.
    SetButtonFlag(QNBTN_PRESSED, false);
    Invalidate();
    return true;
}

bool cQNWinBtn::OnMouseMove(i32 x, i32 y, u32) {
    // Hover is frozen during a press, so dragging off the button changes nothing until the
    // release.
    if (m_buttonFlags & QNBTN_PRESSED) {
        return true;
    }
    // Having the capture doubles as the sign that the pointer is already being tracked. The first
    // move takes it and starts hover, a move outside gives it back, and a move inside with hover
    // cleared restores hover and the tooltip.
    if (!HasCapture()) {
        SetCapture();
        SetButtonFlag(QNBTN_HOVER, true);
        ShowTooltip();
    } else if (!HitTestLocal(x, y)) {
        SetButtonFlag(QNBTN_HOVER, false);
        ReleaseCapture();
    } else if (!(m_buttonFlags & QNBTN_HOVER)) {
        SetButtonFlag(QNBTN_HOVER, true);
        ShowTooltip();
    }
    return true;
}

bool cQNWinBtn::OnCaptureLost(cQNWin* next) {
    // Capture passing from the button to itself, as when a hovering button is pressed, must not
    // wipe hover or pressed.
    if (next != this) {
        SetButtonFlag(QNBTN_HOVER, false);
        SetButtonFlag(QNBTN_PRESSED, false);
        HideTooltip();
    }
    return true;
}

// Tooltip ---------------------------------------------------------------------------------

bool cQNWinBtn::ShowTooltip() {
    cQNMessageServer* server = QNWinMessageServer();
    if (!(m_buttonFlags & QNBTN_TOOLTIP) || m_tooltip.IsEmpty() || !server) {
        return false;
    }
    sQNToolTipInfo request;
    // The two button bits add 1 and 2 to the stored flags. With only QNBTN_TIPFLAG1 set and stored
    // flags of 0x10000, the request carries 0x10001.
    request.flags = ((m_buttonFlags & QNBTN_TIPFLAG1) ? 1u : 0u) +
                    ((m_buttonFlags & QNBTN_TIPFLAG2) ? 2u : 0u) + m_tooltipFlags;
    request.text = &m_tooltip;
    // This bit anchors the tip to the point from SetTooltipPoint, turned into root coordinates and
    // passed as a rectangle of no size. Otherwise the anchor is the button's whole absolute
    // rectangle.
    if (request.flags & 0x10000) {
        i32 x = m_tooltipX;
        i32 y = m_tooltipY;
        LocalToRoot(x, y);
        request.anchor = {x, y, x, y};
    } else {
        request.anchor = GetAbsRectRef();
    }
    // The message carries the address of a local variable, and the id is read back right after
    // Dispatch. The handler must therefore finish with the request before Dispatch returns.
    const sQNMessage show{kQNMsgTipShow, reinterpret_cast<QNWord>(&request), 0, 0};
    server->Dispatch(&show);
    m_tooltipId = request.id;
    return true;
}

bool cQNWinBtn::HideTooltip() {
    cQNMessageServer* server = QNWinMessageServer();
    if (!server) {
        return false;
    }
    // Sent with the last stored id whether or not a tip is showing.
    const sQNMessage hide{kQNMsgTipHideAny, m_tooltipId, 0, 0};
    server->Dispatch(&hide);
    return true;
}

// Empty text clears the tooltip and hides it. Other text is only stored, and shows at the next
// ShowTooltip if QNBTN_TOOLTIP is set.
bool cQNWinBtn::SetTooltip(cQNString& text) {
    if (text.IsEmpty()) {
        return ClearTooltip();
    }
    m_tooltip.AssignFrom(&text);
    return true;
}

bool cQNWinBtn::GetTooltip(cQNString* out) {
    if (out) {
        out->AssignFrom(&m_tooltip);
    }
    return true;
}

bool cQNWinBtn::ClearTooltip() {
    HideTooltip();
    m_tooltip.Assign("");
    return true;
}

bool cQNWinBtn::SetTooltipFlags(u32 flags) {
    m_tooltipFlags = flags;
    return true;
}

bool cQNWinBtn::GetTooltipFlags(u32* out) {
    if (out) {
        *out = m_tooltipFlags;
    }
    return true;
}

bool cQNWinBtn::SetTooltipPoint(i32 x, i32 y) {
    // The point is relative to the button and kept in 16 bits, so values outside -32768 to 32767
    // do not survive. For example, 70000 is stored as 4464.
    m_tooltipX = static_cast<i16>(x);
    m_tooltipY = static_cast<i16>(y);
    return true;
}

bool cQNWinBtn::GetTooltipPoint(i32* x, i32* y) {
    if (x) {
        *x = m_tooltipX;
    }
    if (y) {
        *y = m_tooltipY;
    }
    return true;
}

// Images and layout -----------------------------------------------------------------------

bool cQNWinBtn::SetImage(u32 kind, cQNBuffer* image, const sQNRect* rect) {
    if (kind == 0) {
        return false;
    }
    m_imageKind = kind;
    sQNRect first{0, 0, 0, 0};
    u32 layout = 0;
    if (kind == 1) {
        layout = 0;
    } else if (kind >= 2 && kind <= 5) {
        if (!rect) {
            return false;
        }
        layout = 1;
        // Kinds 2 to 5 use a strip of four equal cells, and only the first is kept. A strip 256
        // wide gives a cell 64 wide, and Layout steps from there to the others.
        first = {rect->left, rect->top, rect->left + rect->Width() / 4, rect->bottom};
    } else if (kind == 6 || kind == 7) {
        if (!rect) {
            return false;
        }
        layout = 3;
        // Kinds 6 and 7 need eight cells, a checked and an unchecked one for each of four states.
        first = {rect->left, rect->top, rect->left + rect->Width() / 8, rect->bottom};
    } else {
        return false;
    }
    if (image) {
        return SetImageCells(image, &first, layout, 0);
    }
    // Without an image the whole rectangle counts as the cell, not a quarter or an eighth of it.
    // Only kind 1 can get here with no rectangle and so use the 128 by 32 default.
    const sQNRect given = rect ? *rect : sQNRect{0, 0, 128, 32};
    return SetImageCells(nullptr, &given, layout, 0);
}

bool cQNWinBtn::SetImageCells(cQNBuffer* image, const sQNRect* cell, u32 layout, u32) {
    // An image can be set only once, and only before Init.
    if (IsInitialized() || m_image) {
        return false;
    }
    if (layout != 0 && layout != 1 && layout != 3 && layout != 4 && layout != 5) {
        return false;
    }
    if (image) {
        // This reference is held until Shutdown releases it.
        image->AddRef();
    }
    m_image = image;
    m_cellRect = cell ? *cell : sQNRect{0, 0, 0, 0};
    m_cellLayout = layout;
    if (image && image->IsColorKeyOn() && layout == 0) {
        cQNWin::SetFlags(QNWIN_KEYED, true);
    }
    // SetImage does not produce layouts 4 and 5, so for a direct call the matching kind is set
    // here. GetSizeLimits and Draw rely on it.
    if (layout == 4) {
        m_imageKind = 3;
    } else if (layout == 5) {
        m_imageKind = 6;
        m_placement = 2;
    }
    // The size is fitted first so that the Layout call below works with the new width and height.
    if (m_buttonFlags & QNBTN_AUTOSIZE) {
        FitSize();
    }
    Layout(GetWidth(), GetHeight());
    return true;
}

void cQNWinBtn::MeasureCaption(i32 width) {
    m_captionWidth = 0;
    m_captionHeight = 0;
    // With no font or no caption flag the measured size stays 0, so the caption adds nothing to
    // the size limits.
    if (!m_font || !(m_buttonFlags & QNBTN_CAPTION)) {
        return;
    }
    cQNString& caption = cQNWin::GetCaption();
    const sQNRect measured = m_font->GetTextRect(&caption);
    if (!(m_buttonFlags & QNBTN_WRAP)) {
        m_captionWidth = static_cast<i16>(measured.Width());
        m_captionHeight = static_cast<i16>(measured.Height());
        return;
    }
    // Wrapping uses the width between the left and right insets. Three lines of a font with line
    // height 16 give a caption height of 48, and the width is then the one the font returns for
    // that height.
    const i32 wrap = width - m_insets[2] - m_insets[0];
    const i32 lines = m_font->CountLines(caption.Data(), caption.Length(), wrap);
    const i32 height = lines * m_font->GetLineHeight();
    m_captionHeight = static_cast<i16>(height);
    m_captionWidth = static_cast<i16>(
        lines == 1 ? measured.Width()
                   : static_cast<i32>(m_font->MinWidthForHeight(caption.Data(), caption.Length(),
                                                                static_cast<u32>(height))));
}

void cQNWinBtn::PlaceCaption(const sQNRect& rect) {
    i32 x = 0;
    i32 y = 0;
    switch (m_placement) {
    case 0:
        // Placement 0 centres, 1 aligns left and 2 aligns right; vertically the caption is centred
        // for all three. With a rectangle from 10 to 110 and a caption 40 wide, x is 10 + (100 -
        // 40) / 2 = 40.
        x = rect.left + (rect.right - rect.left - m_captionWidth) / 2;
        break;
    case 1:
        x = rect.left;
        break;
    case 2:
        x = rect.right - m_captionWidth;
        break;
    default:
        m_captionX = 0;
        m_captionY = 0;
        return;
    }
    y = rect.top + (rect.bottom - rect.top - m_captionHeight) / 2;
    m_captionX = static_cast<i16>(x);
    m_captionY = static_cast<i16>(y);
}

// Recomputes all stored drawing positions for a window of the given size without resizing it.
// Measuring must come first, because the caption rectangles below use the measured width and
// height. It returns false when a cell beside the caption is needed but the placement is not 0, 1
// or 2.
bool cQNWinBtn::Layout(i32 w, i32 h) {
    Invalidate();
    MeasureCaption(w);
    const i32 l = m_insets[0];
    const i32 t = m_insets[1];
    const i32 r = m_insets[2];
    const i32 b = m_insets[3];
    const i32 cw = m_cellRect.Width();
    const i32 ch = m_cellRect.Height();
    const bool enabled = IsEnabled();
    const bool pressed = (m_buttonFlags & QNBTN_PRESSED) != 0;
    const bool hover = (m_buttonFlags & QNBTN_HOVER) != 0;
    const bool checked = (m_buttonFlags & QNBTN_CHECKED) != 0;
    const bool caption = (m_buttonFlags & QNBTN_CAPTION) != 0;
    const sQNRect inside{l, t, w - r, h - b};
    i32 cell = 0;
    sQNRect captionRect = inside;
    // Check boxes and radio buttons: the cell beside the caption.
    auto beside = [&]() {
        if (m_placement == 1) {
            m_imageX = w - cw;
            m_imageY = (h - ch) / 2;
            // The rectangle is exactly as large as the caption, so PlaceCaption's centring has no
            // room to move it and the text starts at the insets.
            captionRect = {l, t, l + m_captionWidth, t + m_captionHeight};
        } else if (m_placement == 0 || m_placement == 2) {
            m_imageX = 0;
            m_imageY = (h - ch) / 2;
            // The caption starts after the cell and the left inset: an inset of 4 and a cell 16
            // wide put it at x 20.
            captionRect = {l + cw, t, l + cw + m_captionWidth, t + m_captionHeight};
        } else {
            return false;
        }
        return true;
    };
    bool placed = true;
    switch (m_cellLayout) {
    case 0:
        break;
    case 1:
        // Cells run disabled, normal, pressed, hover. Pressed wins over hover, and kinds 4 and 5
        // also stay on the pressed cell while checked.
        if (!enabled) {
            cell = 0;
        } else if (m_imageKind == 4 || m_imageKind == 5) {
            cell = (pressed || checked) ? 2 : hover ? 3 : 1;
        } else {
            cell = pressed ? 2 : hover ? 3 : 1;
        }
        m_imageX = 0;
        m_imageY = 0;
        break;
    case 3:
        // Even cells are checked and odd ones unchecked, in pairs for normal, hover, pressed and
        // disabled. A hovered, unchecked button uses cell 3.
        if (!enabled) {
            cell = checked ? 6 : 7;
        } else if (pressed) {
            cell = checked ? 4 : 5;
        } else if (hover) {
            cell = checked ? 2 : 3;
        } else {
            cell = checked ? 0 : 1;
        }
        placed = beside();
        break;
    case 4:
        // Three cells here: disabled, normal and pressed. Hover has no cell of its own.
        cell = !enabled ? 0 : pressed ? 2 : 1;
        m_imageX = 0;
        m_imageY = (h - ch) / 2;
        break;
    case 5:
        // Cell 3 means checked in this layout, and pressed takes precedence over it.
        cell = !enabled ? 0 : pressed ? 2 : checked ? 3 : 1;
        placed = beside();
        break;
    default:
        break;
    }
    // Set even when the placement is refused, so the image still follows the state. With cells 64
    // wide starting at 0, cell 3 begins at 192.
    m_cellLeft = m_cellRect.left + cell * cw;
    if (!placed) {
        return false;
    }
    if (caption) {
        PlaceCaption(captionRect);
    }
    return true;
}

bool cQNWinBtn::GetSizeLimits(sQNRect* out) {
    if (!out) {
        return false;
    }
    // The output is not a position: left and top hold the minimum width and height, right and
    // bottom the maximum. The caption size comes from the last Layout, so it must be current.
    const i32 tw = m_captionWidth;
    const i32 th = m_captionHeight;
    const i32 lr = m_insets[0] + m_insets[2];
    const i32 tb = m_insets[1] + m_insets[3];
    const i32 cw = m_cellRect.Width();
    const i32 ch = m_cellRect.Height();
    const bool caption = (m_buttonFlags & QNBTN_CAPTION) != 0;
    switch (m_imageKind) {
    case 1:
        *out = {tw + lr, th + tb, kNoLimit, kNoLimit};
        break;
    case 2:
    case 4: {
        i32 minWidth = caption ? tw + lr : cw;
        // With an image, only the width may grow, since DrawCell tiles the middle of the cell
        // sideways. The height is fixed to the cell.
        if (m_image) {
            minWidth = std::max(minWidth, cw);
            *out = {minWidth, ch, kNoLimit, ch};
        } else {
            *out = {minWidth, th + tb, kNoLimit, kNoLimit};
        }
        break;
    }
    case 3:
    case 5:
        *out = {cw, ch, cw, ch};
        break;
    case 6:
    case 7:
        if (caption) {
            // Cell and caption stand side by side, so widths add up while the taller one sets the
            // height. A caption 50 wide, insets of 4 and 4 and a cell 16 wide need 74.
            const i32 height = std::max(th + tb, ch);
            *out = {tw + lr + cw, height, kNoLimit, height};
        } else {
            *out = {cw, ch, cw, ch};
        }
        break;
    default: {
        i32 width = 16;
        i32 height = 16;
        if (m_image) {
            width = cw;
            height = ch;
            if (caption) {
                width = std::max(width, tw);
                height = std::max(height, th);
            }
        } else if (caption) {
            width = tw;
            height = th;
        }
        *out = {width, height, width, height};
        break;
    }
    }
    return true;
}

bool cQNWinBtn::FitSize() {
    sQNRect limits{0, 0, 0, 0};
    if (!GetSizeLimits(&limits)) {
        return false;
    }
    // Takes the minimum in both directions, the smallest size the limits allow.
    SetSize(limits.left, limits.top);
    return true;
}

// Relative to the button's top left corner; DrawCaption adds the draw rectangle's origin.
sQNRect cQNWinBtn::GetCaptionRect() const {
    return {m_captionX, m_captionY, m_captionX + m_captionWidth, m_captionY + m_captionHeight};
}

// Drawing ---------------------------------------------------------------------------------

bool cQNWinBtn::DrawCell() {
    cQNBuffer* target = GetDrawTarget();
    // Draw has already checked that the target and the image exist, so neither is tested here.
    if (!target->Lock(0x10)) {
        return false;
    }
    const sQNRect& draw = GetDrawRectRef();
    const i32 cw = m_cellRect.Width();
    const i32 ch = m_cellRect.Height();
    const i32 top = m_cellRect.top;
    const i32 bottom = m_cellRect.bottom;
    if (m_imageKind == 2 || m_imageKind == 4) {
        // The cell is cut in three: the ends are copied and the middle is tiled to fill the width.
        // A cell 64 wide has ends of 21, and the right one is measured back from the cell's right
        // edge to keep its border.
        const i32 third = cw / 3;
        const sQNRect leftPart{m_cellLeft, top, m_cellLeft + third, bottom};
        const sQNRect middlePart{m_cellLeft + third, top, m_cellLeft + 2 * third, bottom};
        const sQNRect rightPart{m_cellLeft + cw - third, top, m_cellLeft + cw, bottom};
        const sQNRect leftTo{draw.left, draw.top, draw.left + third, draw.top + ch};
        const sQNRect middleTo{draw.left + third, draw.top, draw.right - third, draw.top + ch};
        const sQNRect rightTo{draw.right - third, draw.top, draw.right, draw.top + ch};
        target->Blit(m_image, &leftPart, &leftTo, nullptr);
        target->TileBlit(m_image, &middlePart, &middleTo, 0, 0, nullptr);
        target->Blit(m_image, &rightPart, &rightTo, nullptr);
    } else {
        const sQNRect part{m_cellLeft, top, m_cellLeft + cw, bottom};
        const sQNRect to{draw.left + m_imageX, draw.top + m_imageY, draw.left + m_imageX + cw,
                         draw.top + m_imageY + ch};
        target->Blit(m_image, &part, &to, nullptr);
    }
    target->Unlock(0x10);
    return true;
}

void cQNWinBtn::DrawCaption() {
    cQNString& caption = cQNWin::GetCaption();
    // An empty caption draws nothing, but setting the font's colours for it and back is
    // most of a picture button's cost.
    if (!(m_buttonFlags & QNBTN_CAPTION) || !m_font || caption.Length() == 0) {
        return;
    }
    cQNBuffer* target = GetDrawTarget();
    const sQNRect& draw = GetDrawRectRef();
    // The colours are pairs: entries 0 and 1 for normal, 2 and 3 for hover, 4 and 5 for disabled.
    // Disabled wins over hover.
    const u32* pair = !IsEnabled()                         ? &m_textColours[4]
                      : (m_buttonFlags & QNBTN_HOVER) == 0 ? &m_textColours[0]
                                                           : &m_textColours[2];
    const bool own = pair[0] == kUnset || pair[1] == kUnset;
    // Moves the text one pixel right and down while the button is held, if QNBTN_PUSHSHIFT asks
    // for it.
    const i32 shift = (m_buttonFlags & QNBTN_PUSHSHIFT) && (m_buttonFlags & QNBTN_PRESSED) ? 1 : 0;
    const i32 x = draw.left + m_captionX + shift;
    const i32 y = draw.top + m_captionY + shift;
    if (!(m_buttonFlags & QNBTN_WRAP)) {
        if (own) {
            m_font->DrawString(target, x, y, &caption);
        } else {
            m_font->DrawString(target, x, y, &caption, pair[0], pair[1]);
        }
        return;
    }
    const sQNRect rect{x, y, x + m_captionWidth, y + m_captionHeight};
    if (own) {
        m_font->DrawAligned(target, &rect, caption.Data(), caption.Length(), m_fontAlign);
    } else {
        m_font->DrawAligned(target, &rect, &caption, pair[0], pair[1], m_fontAlign);
    }
}

bool cQNWinBtn::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    if (m_image) {
        DrawCell();
    } else if (!(m_buttonFlags & QNBTN_NOBEVEL)) {
        const bool pressed = (m_buttonFlags & QNBTN_PRESSED) != 0;
        const bool checked = (m_buttonFlags & QNBTN_CHECKED) != 0;
        bool raised = true;
        // Kinds 2 and 3 sink only while pressed, and kinds 4 to 7 also while checked. Other kinds
        // stay raised.
        if (m_imageKind == 2 || m_imageKind == 3) {
            raised = !pressed;
        } else if (m_imageKind >= 4 && m_imageKind <= 7) {
            raised = !(pressed || checked);
        }
        const sQNRect& draw = GetDrawRectRef();
        target->DrawBevel(&draw, cQNWin::GetColor(), raised, true);
        if ((m_buttonFlags & QNBTN_HOVER) && target->Lock(4)) {
            const sQNRect inner{draw.left + 1, draw.top + 1, draw.right - 1, draw.bottom - 1};
            target->DrawRectOutline(&inner, 0xFFFF, 1);
            target->Unlock(4);
        }
    }
    // Drawn last so that the text lies on top of the image or bevel.
    DrawCaption();
    return true;
}

// The interface ---------------------------------------------------------------------------

void cQNWinBtn::SetID(u32 id) {
    cQNWin::SetID(id);
}

u32 cQNWinBtn::GetID() {
    return cQNWin::GetID();
}

void cQNWinBtn::SetCaption(cQNString& caption) {
    SetCaption(static_cast<cIQNString*>(&caption));
}

cQNString& cQNWinBtn::GetCaption() {
    return cQNWin::GetCaption();
}

cQNWin* cQNWinBtn::GetWindow() {
    return this;
}

bool cQNWinBtn::TestStyle(u32 mask) {
    // True if at least one bit of the mask is set, not only if all are.
    return (m_buttonFlags & mask) != 0;
}

bool cQNWinBtn::SetStyle(u32 mask, bool on) {
    return SetButtonFlag(mask, on);
}

bool cQNWinBtn::Check() {
    // Posts the checked notification but no click, and plays no sound.
    return SetButtonFlag(QNBTN_CHECKED, true);
}

bool cQNWinBtn::Uncheck() {
    return SetButtonFlag(QNBTN_CHECKED, false);
}

bool cQNWinBtn::IsChecked() {
    return (m_buttonFlags & QNBTN_CHECKED) != 0;
}

bool cQNWinBtn::SetChecked(bool on) {
    return SetButtonFlag(QNBTN_CHECKED, on);
}

bool cQNWinBtn::GetCheck() {
    return IsChecked();
}

u32 cQNWinBtn::GetImageKind() {
    return m_imageKind;
}

i32 cQNWinBtn::GetCellWidth() {
    return m_cellRect.Width();
}

i32 cQNWinBtn::GetCellHeight() {
    return m_cellRect.Height();
}

bool cQNWinBtn::GetCellRect(sQNRect* out) {
    if (out) {
        *out = m_cellRect;
    }
    return true;
}

bool cQNWinBtn::ReservedA(u32, u32, u32) {
    return false;
}

bool cQNWinBtn::ReservedB(u32, u32, u32) {
    return false;
}

bool cQNWinBtn::SetFont(cIQNFont* font) {
    // Adding the new reference before releasing the old one keeps the font alive when it is set
    // again. Null removes the font.
    if (font) {
        font->AddRef();
    }
    if (m_font) {
        m_font->Release();
    }
    m_font = font;
    if (font) {
        for (int i = 0; i < 6; ++i) {
            // Only unset entries take the font's colours, even ones the start and odd ones the
            // end. Once filled they count as chosen, so a later font does not replace them unless
            // they are reset.
            if (m_textColours[i] == kUnset) {
                m_textColours[i] = i % 2 == 0 ? font->GetColor() : font->GetColorEnd();
            }
        }
    }
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cQNWinBtn::SetColor(u32 index, u32 pixel) {
    return SetColorEntry(m_textColours, index, pixel);
}

bool cQNWinBtn::ResetColor(u32 index) {
    return SetColor(index, kUnset);
}

bool cQNWinBtn::SetTextAlign(u32 placement) {
    m_placement = placement;
    // Translates placement centre, left, right into the font's own alignment codes. A placement of
    // 3 or more leaves the earlier code in place.
    static const u16 kFontAlign[] = {1, 0, 2};
    if (placement < 3) {
        m_fontAlign = kFontAlign[placement];
    }
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cQNWinBtn::GetTextAlign(u32* placement) {
    if (placement) {
        *placement = m_placement;
    }
    return true;
}

bool cQNWinBtn::SetInsets(u8 left, u8 top, u8 right, u8 bottom) {
    m_insets[0] = left;
    m_insets[1] = top;
    m_insets[2] = right;
    m_insets[3] = bottom;
    Layout(GetWidth(), GetHeight());
    return true;
}

bool cQNWinBtn::SetInsetsHV(u8 horizontal, u8 vertical) {
    return SetInsets(horizontal, vertical, horizontal, vertical);
}

bool cQNWinBtn::GetInsets(u32* left, u32* top, u32* right, u32* bottom) {
    u32* out[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i) {
        // Null pointers are skipped, which lets GetInsetsLT ask for two of the four.
        if (out[i]) {
            *out[i] = m_insets[i];
        }
    }
    return true;
}

bool cQNWinBtn::GetInsetsLT(u32* left, u32* top) {
    return GetInsets(left, top, nullptr, nullptr);
}

bool cQNWinBtn::SetSound(u32 index, u32 soundId) {
    if (index != 0) {
        return false;
    }
    // An id of 0 set before Init is replaced by the stock sound if resources exist; set after
    // Init, it silences the button.
    m_clickSound = soundId;
    return true;
}

u32 cQNWinBtn::GetSound(u32 index) {
    return index == 0 ? m_clickSound : 0;
}

cIQNUnknown* QNCreateWinBtn() {
    auto* button = new (std::nothrow) cQNWinBtn();
    // The caller receives the pointer through the cIQNWin base, or null when memory runs out.
    return button ? static_cast<cIQNWin*>(button) : nullptr;
}
