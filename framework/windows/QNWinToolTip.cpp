/*
 * Lays out, paints and places a tooltip window. Setup cuts the caption to the width limit and
 * stores anchor, placement flags and packed colours; the show message then has Render paint the
 * caption into the private buffer and compute the window rectangle, and Draw blits that buffer to
 * the draw target. SetFont has to come before Init, which sizes the buffer from the font, and Init
 * before Setup, because colours can only be packed once the buffer exists. Shutdown drops both
 * font and buffer, so a later Init needs SetFont again.
 */
#include "QNWinToolTip.h"

#include "QNToolTipManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>

// Table order decides when several placement bits are set, and no bit gives the origin. For an
// anchor from x 100 to 140 and y 50 to 70 and a 20 by 10 tip, 0x8000000 gives x = 100 + (40 - 20)
// / 2 = 110 and y = 72. A tip wider than the anchor makes the halved difference negative, so it
// hangs out evenly on both sides.
sQNPoint QNPlaceToolTip(u32 flags, const sQNRect& a, i32 w, i32 h) {
    const i32 middle = a.top + ((a.bottom - a.top) - h) / 2;
    const i32 centre = a.left + ((a.right - w) - a.left) / 2;
    struct sPlace {
        u32 bit;
        i32 left, top;
    };
    const sPlace places[] = {
        {0x10000, a.left, a.top},
        {0x20000, a.left - w - 2, a.top},
        {0x40000, a.left - w - 2, middle},
        {0x80000, a.left - w - 2, a.bottom - h},
        {0x100000, a.right + 2, a.top},
        {0x200000, a.right + 2, middle},
        {0x400000, a.right + 2, a.bottom - h},
        {0x800000, a.left, a.top - h - 2},
        {0x1000000, centre, a.top - h - 2},
        {0x2000000, a.right - w, a.top - h - 2},
        {0x4000000, a.left, a.bottom + 2},
        {0x8000000, centre, a.bottom + 2},
        {0x10000000, a.right - w, a.bottom + 2},
    };
    for (const sPlace& place : places) {
        if (flags & place.bit) {
            return {place.left, place.top};
        }
    }
    return {0, 0};
}

cQNWinToolTip::cQNWinToolTip() = default;

cQNWinToolTip::~cQNWinToolTip() {
    cQNWinToolTip::Shutdown();
}

bool cQNWinToolTip::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    // Each id answers with its own base of the object. The two pointers can differ in address, so
    // the casts must stay.
    if (iid == kIID_IQNWinToolTip) {
        *out = static_cast<cIQNWinToolTip*>(this);
        AddRef();
        return true;
    }
    if (iid == kIID_IQNWinToolTipWindow) {
        *out = static_cast<cIQNWin*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

// Both bases declare the reference methods; forwarding to cQNWin keeps one count whichever
// interface the caller holds.
u32 cQNWinToolTip::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinToolTip::Release() {
    return cQNWin::Release();
}

cQNWin* cQNWinToolTip::GetWindow() {
    return this;
}

bool cQNWinToolTip::HitTest(i32, i32) {
    return false;
}

bool cQNWinToolTip::HitTestLocal(i32, i32) {
    return false;
}

bool cQNWinToolTip::ContainsPoint(i32, i32) {
    return false;
}

bool cQNWinToolTip::SetFont(cIQNFont* font, i8 marginX, i8 marginY) {
    // The new font gains its reference before the old one loses its own, so passing the font
    // already held cannot destroy it in between.
    if (font) {
        font->AddRef();
    }
    if (m_font) {
        m_font->Release();
    }
    m_font = font;
    m_marginX = marginX;
    m_marginY = marginY;
    return true;
}

bool cQNWinToolTip::Init() {
    if (IsInitialized()) {
        return true;
    }
    cIQNDisplay* display = QNWinDisplay();
    if (!display || !m_font) {
        return false;
    }
    Hide();
    // The buffer is made once and kept at the height of the font held at that time: a line height
    // of 12 with a vertical margin of 2 gives 16 rows. Each failure leaves m_text null and returns
    // before the base Init runs.
    if (!m_text) {
        if (!display->CreateBuffer(&m_text) || !m_text) {
            m_text = nullptr;
            return false;
        }
        const i32 height = m_font->GetLineHeight() + 2 * m_marginY;
        // Margins are signed, so the sum can be zero or negative; it is tested before the cast
        // would turn it into a huge height.
        if (height <= 0 || !m_text->Init(kQNToolTipWidth, static_cast<u32>(height),
                                         sQNPixelFormat(4), nullptr, sQNZFormat{0}, 0, false)) {
            m_text->Release();
            m_text = nullptr;
            return false;
        }
    }
    return cQNWin::Init();
}

bool cQNWinToolTip::Shutdown() {
    // Pointers are cleared after release, so the destructor can run this again after an explicit
    // Shutdown.
    if (m_text) {
        m_text->Release();
        m_text = nullptr;
    }
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    return cQNWin::Shutdown();
}

// Splits a 0xRRGGBB value and packs it in the buffer's own pixel format; 0xFF8000 is passed on as
// 255, 128, 0. Without a buffer the field keeps its old value.
void cQNWinToolTip::SetPackedColor(u16* field, u32 rgb) {
    if (field && m_text) {
        *field =
            static_cast<u16>(m_text->RGBToPixel((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF));
    }
}

bool cQNWinToolTip::Setup(const sQNToolTipInfo* info) {
    if (!info) {
        return true;
    }
    cQNString& caption = GetCaption();
    if (!info->text) {
        caption.Assign("");
    } else {
        caption.AssignFrom(info->text);
        const i32 length = static_cast<i32>(std::min<u32>(caption.Length(), 0x7FFFFFFF));
        // Without a font, or when FitChars answers 0, the caption stays uncut.
        const i32 fit = m_font ? m_font->FitChars(caption.Data(), length, kQNToolTipWidth) : 0;
        if (fit > 0 && fit < length) {
            cQNString ellipsis("...");
            cQNWinResourceManager* resources = QNWinResources();
            if (cIQNString* localised = resources ? resources->GetString(0x5377BE31) : nullptr) {
                ellipsis.AssignFrom(localised);
            }
            const i64 ellipsisWidth = m_font->GetTextWidth(&ellipsis, ellipsis.Length());
            if (ellipsisWidth < kQNToolTipWidth) {
                // One character fewer than fits is kept. With an ellipsis 12 wide the room is 244;
                // if 30 characters fit there, 29 are kept and the ellipsis follows. An ellipsis as
                // wide as the limit empties the caption instead, and Render then refuses to show
                // the tip.
                const i32 room = QNClampToI32(kQNToolTipWidth - ellipsisWidth);
                // With no room beside the ellipsis the text is the ellipsis alone.
                const i32 kept = std::max(0, m_font->FitChars(caption.Data(), length, room) - 1);
                cQNString cut = caption.Left(static_cast<u32>(kept));
                cut.Append(ellipsis.c_str());
                caption.AssignFrom(&cut);
            } else {
                caption.Assign("");
            }
        }
    }
    m_anchor = info->anchor;
    m_tipFlags = info->flags;
    if ((m_tipFlags & kQNTipPlacementMask) == 0) {
        m_tipFlags |= kQNTipBelowCentred;
    }
    if (m_text) {
        SetPackedColor(&m_textColour, info->textColour);
        SetPackedColor(&m_backColour, info->backColour);
        SetPackedColor(&m_frameColour, info->frameColour);
    }
    return true;
}

// Answers false for an empty caption, which keeps the show message from making the window visible.
bool cQNWinToolTip::Render() {
    cQNString& caption = GetCaption();
    if (caption.IsEmpty() || !m_text || !m_font) {
        return false;
    }
    sQNRect rect = m_font->GetTextRect(&caption);
    // The margin counts on both sides: a text rectangle ending at 100 with a margin of 4 ends at
    // 108. The cap keeps the rectangle inside the buffer, since Draw later uses it as the blit
    // source.
    rect.right = std::min<i32>(rect.right + 2 * m_marginX, static_cast<i32>(m_text->GetWidth()));
    rect.bottom = std::min<i32>(rect.bottom + 2 * m_marginY, static_cast<i32>(m_text->GetHeight()));
    m_textRect = rect;
    // Background, text and outline are painted in this order so that the frame lies on top.
    if (m_text->Lock(1)) {
        m_text->FillRect(m_backColour, &m_textRect, nullptr);
        m_text->Unlock(1);
    }
    m_font->DrawString(m_text, m_marginX, m_marginY, &caption, m_textColour);
    if (m_text->Lock(4)) {
        m_text->DrawRectOutline(&m_textRect, m_frameColour, 1);
        m_text->Unlock(4);
    }
    const i32 w = m_textRect.Width();
    const i32 h = m_textRect.Height();
    sQNPoint at = QNPlaceToolTip(m_tipFlags, m_anchor, w, h);
    // Keeps two pixels free at the root window's edges. With a right edge of 800, a tip 100 wide
    // placed at 750 moves to 698. The right and bottom limits are applied last, so a tip larger
    // than the root overhangs at the left or top.
    if (cQNWin* root = GetRootWindow()) {
        const i32 right = root->GetRight();
        const i32 bottom = root->GetBottom();
        at.x = std::max(at.x, 2);
        if (at.x + w > right - 2) {
            at.x = right - 2 - w;
        }
        at.y = std::max(at.y, 2);
        if (at.y + h > bottom - 2) {
            at.y = bottom - 2 - h;
        }
    }
    SetRect(at.x, at.y, at.x + w, at.y + h);
    Invalidate();
    return true;
}

bool cQNWinToolTip::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target || !m_text || !target->Lock(0x10)) {
        return false;
    }
    target->Blit(m_text, &m_textRect, &GetDrawRectRef(), nullptr);
    target->Unlock(0x10);
    return true;
}

bool cQNWinToolTip::DoMessage(const sQNMessage* event) {
    if (!event) {
        return false;
    }
    switch (event->id) {
    case kQNTipEventShow:
        if (Render()) {
            // The flag is on just around BringToFront and is taken away again before the tip is
            // shown.
            SetFlags(QNWIN_REORDERABLE, true);
            BringToFront();
            SetFlags(QNWIN_REORDERABLE, false);
            Show();
        }
        return true;
    case kQNTipEventHide:
        // What the tip covered is drawn again.
        Invalidate();
        Hide();
        return true;
    case kQNTipEventTextColor:
    case kQNTipEventBackColor:
    case kQNTipEventFrameColor:
        // Rendering again is needed because the old colour is already painted into the buffer; it
        // also recomputes the position and invalidates the window.
        if (m_text) {
            u16* field = event->id == kQNTipEventTextColor   ? &m_textColour
                         : event->id == kQNTipEventBackColor ? &m_backColour
                                                             : &m_frameColour;
            SetPackedColor(field, static_cast<u32>(event->a));
            Render();
        }
        return true;
    default:
        return false;
    }
}
