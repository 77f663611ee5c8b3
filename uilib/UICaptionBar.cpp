/*
 * Paints a caption strip and places up to three buttons at its right end. Init takes a font and
 * cuts the buttons from one image; SetButtonState shows, hides or disables them. Whenever the size
 * or the visible buttons change, LayoutButtons packs the buttons and leaves in m_textLimit where
 * the text must stop. TruncateCaption then turns the full caption into m_display, the only text
 * Draw uses. ApplyAnchor sets the text origin that both the cutting and the drawing start from.
 */
#include "UICaptionBar.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/IUIFrameWin.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>

// Laid out right to left in this order: A, B, C.
const cUICaptionBar::sButtonSlot cUICaptionBar::kSlots[3] = {
    {kUIFrameButtonA, 0, UICAPTION_SHOWA, UICAPTION_DISABLEA},
    {kUIFrameButtonB, 1, UICAPTION_SHOWB, UICAPTION_DISABLEB},
    {kUIFrameButtonC, 2, UICAPTION_SHOWC, UICAPTION_DISABLEC},
};

cUICaptionBar::cUICaptionBar() = default;

// Covers a bar that was never shut down; after Shutdown the pointers are already null and nothing
// is released twice.
cUICaptionBar::~cUICaptionBar() {
    for (int slot = 0; slot < 3; ++slot) {
        if (cIQNWinBtn*& button = SlotButton(slot)) {
            button->Release();
            button = nullptr;
        }
    }
    SetFont(nullptr);
}

// Returns the member itself by reference, so callers can fill or clear a slot through it. Slots
// follow kSlots, not the order in which the members are declared.
cIQNWinBtn*& cUICaptionBar::SlotButton(int slot) {
    return slot == 0 ? m_buttonA : slot == 1 ? m_buttonB : m_buttonC;
}

cIQNWinBtn* cUICaptionBar::GetButton(char which) const {
    return which == 'A' ? m_buttonA : which == 'B' ? m_buttonB : which == 'C' ? m_buttonC : nullptr;
}

bool cUICaptionBar::QueryInterface(u32 iid, void** out) {
    return cQNWinPanel::QueryInterface(iid, out);
}

bool cUICaptionBar::Init() {
    if (IsInitialized()) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources) {
        return false;
    }
    // Font 13 is preferred and font 0 stands in for it; without either the bar cannot start.
    cIQNFont* font = resources->GetFont(13);
    if (!font) {
        font = resources->GetFont(0);
    }
    if (!font) {
        return false;
    }
    SetFont(font);
    cQNImageRef strip(kUICaptionStripImage, kUISysImageGroup, 0, sQNPixelFormat(4));
    if (!strip.IsValid()) {
        return false;
    }
    auto* image = static_cast<cQNBuffer*>(strip.GetImage());
    for (int slot = 0; slot < 3; ++slot) {
        // A button left by an earlier Init that stopped part way is released before its slot is
        // filled again.
        if (cIQNWinBtn*& old = SlotButton(slot)) {
            old->Release();
            old = nullptr;
        }
        if (!CreateButton(slot, image)) {
            return false;
        }
        cQNWin* window = SlotButton(slot)->GetWindow();
        // The state bits may have been set before the buttons existed, so they are applied to each
        // new window here.
        window->SetFlags(QNWIN_VISIBLE, TestState(kSlots[slot].showBit));
        window->SetFlags(QNWIN_ENABLED, !TestState(kSlots[slot].disableBit));
    }
    return cQNWinPanel::Init();
}

bool cUICaptionBar::CreateButton(int slot, cQNBuffer* image) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources || !image) {
        return false;
    }
    const i32 w = static_cast<i32>(image->GetWidth());
    const i32 h = static_cast<i32>(image->GetHeight());
    const i32 i = static_cast<i32>(kSlots[slot].cell);
    // Multiplying before dividing spreads an uneven height over the cells: a strip 66 high gives
    // the edges 0, 16, 33, 49 and 66, so cell 1 runs from 16 to 33 and no row is lost at the end.
    const sQNRect cell{0, i * h / 4, w, (i + 1) * h / 4};
    cQNString empty;
    cIQNWinBtn* button = resources->CreateFixedButton(kSlots[slot].id, &empty, image, &cell, 0);
    if (!button) {
        return false;
    }
    if (!AddChild(button->GetWindow())) {
        button->Release();
        return false;
    }
    // Clicks are reported to the bar's parent, which is read once here, so the bar needs its
    // parent before its buttons are made.
    button->GetWindow()->SetNotifyTarget(GetParent());
    button->SetStyle(QNBTN_CAPTION, false);
    SlotButton(slot) = button;
    return true;
}

bool cUICaptionBar::Shutdown() {
    for (int slot = 0; slot < 3; ++slot) {
        if (cIQNWinBtn*& button = SlotButton(slot)) {
            button->Release();
            button = nullptr;
        }
    }
    Hide();
    SetFont(nullptr);
    return cQNWinPanel::Shutdown();
}

void cUICaptionBar::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    const i32 width = GetWidth();
    const i32 height = GetHeight();
    cQNWinPanel::SetRect(left, top, right, bottom);
    // Button places are relative to the bar, so a plain move needs no new layout.
    if (GetWidth() != width || GetHeight() != height) {
        LayoutButtons();
    }
}

void cUICaptionBar::SetCaption(cIQNString* caption) {
    // The panel must store the caption first, since TruncateCaption reads it back through
    // GetCaption.
    cQNWinPanel::SetCaption(caption);
    TruncateCaption();
}

bool cUICaptionBar::Draw() {
    if (!cQNWinPanel::Draw() || !m_font) {
        return false;
    }
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return false;
    }
    const sQNRect& rect = GetDrawRectRef();
    return m_font->DrawString(target, rect.left + m_textX, rect.top + m_textY, &m_display);
}

bool cUICaptionBar::ApplyAnchor(const sQNRect& rect) {
    if (!m_font) {
        return false;
    }
    cQNWinPanel::ApplyAnchor(rect);
    // The text is centred in the height left after the minimum is enforced. With a line height of
    // 12 and no taller button, the bar is at least 20 high and the text starts at (20 - 12) / 2 =
    // 4.
    i32 minWidth = 0;
    i32 minHeight = 0;
    GetMinSize(&minWidth, &minHeight);
    if (GetHeight() < minHeight) {
        SetHeight(minHeight);
    }
    m_textX = 4;
    m_textY = (GetHeight() - m_font->GetLineHeight()) / 2;
    return true;
}

// The bit is compared whole with each slot's bits, so pass one at a time: a combined mask would be
// stored but reach no button window. Slots without a button are skipped, and Init applies the
// stored bits later.
bool cUICaptionBar::SetButtonState(u32 bit, bool on) {
    m_state = on ? m_state | bit : m_state & ~bit;
    for (int slot = 0; slot < 3; ++slot) {
        cIQNWinBtn* button = SlotButton(slot);
        if (!button) {
            continue;
        }
        if (bit == kSlots[slot].showBit) {
            button->GetWindow()->SetFlags(QNWIN_VISIBLE, on);
            LayoutButtons();
        } else if (bit == kSlots[slot].disableBit) {
            button->GetWindow()->SetFlags(QNWIN_ENABLED, !on);
        }
    }
    return true;
}

void cUICaptionBar::SetFont(cIQNFont* font) {
    // The new font is referenced before the old one is released, so setting the same font again
    // cannot destroy it in between.
    if (font) {
        font->AddRef();
    }
    if (m_font) {
        m_font->Release();
    }
    m_font = font;
    Invalidate();
}

void cUICaptionBar::GetMinSize(i32* width, i32* height) {
    // The height is the largest of 8, the line height plus 8, and button A's height plus 2. A line
    // of 12 with a button of 24 gives 26. Either output may be null.
    i32 h = 8;
    if (m_font) {
        h = std::max(h, m_font->GetLineHeight() + 8);
    }
    if (m_buttonA) {
        h = std::max(h, m_buttonA->GetWindow()->GetHeight() + 2);
    }
    if (width) {
        *width = 128;
    }
    if (height) {
        *height = h;
    }
}

void cUICaptionBar::LayoutButtons() {
    // Each visible button ends where the previous one begins. In a bar 200 wide with A and B
    // visible and 16 wide each, A starts at 180, B at 164, and the text limit becomes 164. Hidden
    // buttons take no room.
    i32 limit = GetWidth() - 4;
    for (int slot = 0; slot < 3; ++slot) {
        cIQNWinBtn* button = SlotButton(slot);
        if (!button || !button->GetWindow()->IsVisible()) {
            continue;
        }
        cQNWin* window = button->GetWindow();
        window->MoveTo(limit - window->GetWidth(), (GetHeight() - window->GetHeight()) / 2);
        window->SetFlags(QNWIN_REORDERABLE, true);
        MoveChildToBack(window);
        window->SetFlags(QNWIN_REORDERABLE, false);
        limit = window->GetLeft();
    }
    // The caption is cut again only for a changed, positive limit, as cutting measures text and
    // invalidates the bar.
    if (limit != m_textLimit && limit > 0) {
        m_textLimit = limit;
        TruncateCaption();
    } else {
        m_textLimit = limit;
    }
}

void cUICaptionBar::TruncateCaption() {
    Invalidate();
    cQNString& caption = GetCaption();
    const u32 n = caption.Size();
    if (!m_font || n == 0) {
        m_display = cQNString();
        return;
    }
    // A single character is shown as it is, since nothing shorter could stand for it.
    if (n == 1) {
        m_display = caption;
        return;
    }
    const i32 room = m_textLimit - m_textX;
    if (room <= 0) {
        m_display = cQNString();
        return;
    }
    const i32 fit = m_font->FitChars(caption.c_str(), static_cast<i32>(n), room);
    if (fit <= 0) {
        m_display = cQNString();
        return;
    }
    if (static_cast<u32>(fit) >= n) {
        m_display = caption;
        return;
    }
    cQNString ellipsis("...");
    if (cQNWinResourceManager* resources = QNWinResources()) {
        if (cIQNString* text = resources->GetString(kUIEllipsisString)) {
            ellipsis = cQNString(text);
        }
    }
    const i32 ellipsisWidth = m_font->GetTextWidth(ellipsis.c_str(), ellipsis.Size());
    // When the ellipsis alone would fill the room, nothing is shown.
    if (ellipsisWidth >= room) {
        m_display = cQNString();
        return;
    }
    // The text is measured again with the ellipsis taken off. With a limit of 164, an origin of 4
    // and an ellipsis 12 wide, the room is 160 and the kept characters must fit in 148. Trailing
    // blanks are trimmed so that the ellipsis follows the last word directly.
    const i32 kept = m_font->FitChars(caption.c_str(), static_cast<i32>(n), room - ellipsisWidth);
    m_display = caption.Left(static_cast<u32>(std::max(kept, 0)));
    m_display.TrimRight();
    m_display.Append(ellipsis.c_str());
}
