/*
 * Shows buttons in a scrolling panel, either at given places or flowing along a row. Item records
 * hold positions in the content, while the button windows are shifted by the scroll position, so
 * scrolling moves windows and leaves records alone. A change of the scroll bar goes through
 * OnNotify and PixelsOfPosition to AnimateScrollTo, which sets up a ramp; Draw then follows the
 * ramp with ScrollTo until it ends. Clicks go to the notify target, and changes of selection go to
 * the parent. The panel holds a reference to each added button until ReleaseItems.
 */
#include "ItemGridPanel.h"

#include "PanelFrame.h"

#include "editor/model/FrameClock.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinScrollBar.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

// Speed limits for AnimateScrollTo, before its factor of 0.001.
constexpr float kSlowest = 0.0025f;
constexpr float kFastest = 550.0f;

// The scroll bar's own interface: its operations share names with the slider's.
cIQNWinScrollBar* Bar(cQNWinScrollBar* bar) {
    return bar;
}

} // namespace

// Takes red from the top byte of the low 24 bits, then green, then blue: 0x4080C0 gives 0x40, 0x80
// and 0xC0. Without a display the result is 0.
u16 EditorDisplayColor(u32 rgb) {
    cIQNDisplay* display = QNWinDisplay();
    if (!display) {
        return 0;
    }
    return static_cast<u16>(display->MakeColor(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
}

cItemGridPanel::~cItemGridPanel() {
    ReleaseItems();
    if (m_scrollBar) {
        m_scrollBar->cQNWin::Release();
        m_scrollBar = nullptr;
    }
    if (m_scrollImage) {
        m_scrollImage->Release();
        m_scrollImage = nullptr;
    }
}

bool cItemGridPanel::DoMessage(const sQNMessage* event) {
    if (event && event->id == kGridMsgBackground) {
        m_background = EditorDisplayColor(static_cast<u32>(event->a));
        // Draw leaves the buffer unfilled until this bit is set, so a panel that never gets a
        // colour has no fill.
        m_fillFlags |= 0x1;
        return true;
    }
    return cQNWin::DoMessage(event);
}

bool cItemGridPanel::Init() {
    SetColor(MakeColor(65, 65, 65));
    SetPanelBufferFlags(this);
    m_speedSpan = 32.0f;
    if (!m_scrollImage) {
        m_scrollImage = LoadPanelImage(kGridScrollImage);
    }
    if (!m_scrollBar) {
        m_scrollBar = new (std::nothrow) cQNWinScrollBar();
        if (m_scrollBar) {
            // The panel's own reference, which keeps the bar valid until Shutdown or the
            // destructor releases it.
            m_scrollBar->cQNWin::AddRef();
            m_scrollBar->SetSize(1, GetHeight());
            Bar(m_scrollBar)->SetOrientation(2);
            if (m_scrollImage) {
                Bar(m_scrollBar)->SetImage(0, m_scrollImage, 0);
            }
            PlaceScrollBar();
            AddChild(m_scrollBar);
            UpdateScrollBar();
        }
    }
    ScrollTo(0);
    return true;
}

bool cItemGridPanel::Shutdown() {
    if (m_scrollImage) {
        m_scrollImage->Release();
        m_scrollImage = nullptr;
    }
    cQNWinScrollBar* bar = m_scrollBar;
    // The field is cleared before the base shuts down, so methods called meanwhile find no bar;
    // the local pointer drops the panel's reference afterwards.
    m_scrollBar = nullptr;
    const bool answer = cQNWin::Shutdown();
    if (bar) {
        bar->cQNWin::Release();
    }
    ReleaseItems();
    return answer;
}

void cItemGridPanel::ReleaseItems() {
    for (sGridItem& placed : m_layout.placed) {
        placed.item->Release();
    }
    m_layout.placed.clear();
    for (sGridRow& row : m_layout.rows) {
        for (sGridItem& flowed : row.items) {
            flowed.item->Release();
        }
    }
    m_layout.rows.clear();
    // With -1 the next AddItemFlow starts a new row instead of indexing the emptied list.
    m_layout.currentRow = -1;
}

void cItemGridPanel::PlaceScrollBar() {
    if (!m_scrollBar) {
        return;
    }
    m_scrollBar->SetSize(1, GetHeight());
    const i32 pictureHeight = m_scrollImage ? static_cast<i32>(m_scrollImage->GetHeight()) : 0;
    // The distance from the right edge is the picture's height: a panel 200 wide and a picture 16
    // high put the bar at x 184.
    m_scrollBar->MoveTo(GetWidth() - pictureHeight, 0);
}

void cItemGridPanel::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    // The fill rectangle is in the panel's own coordinates, so it starts at 0, 0 wherever the
    // panel stands.
    m_fillRect = {0, 0, GetWidth(), GetHeight()};
    PlaceScrollBar();
    UpdateItemVisibility();
}

void cItemGridPanel::UpdateScrollBar() {
    if (!m_scrollBar) {
        return;
    }
    // The bar counts in steps, not pixels: content 500, panel 200 and step 20 give a range of 0 to
    // 15, and scroll position 100 is value 5. A step of 0 counts as 1 to avoid dividing by zero.
    const i32 step = m_scrollStep != 0 ? m_scrollStep : 1;
    m_scrollBar->SetRange(0, (m_layout.contentHeight - GetHeight()) / step);
    Bar(m_scrollBar)->SetValue(m_scrollPosition / step);
    m_scrollBar->SetLineStep(m_scrollStep);
    m_scrollBar->SetFlags(QNWIN_VISIBLE, GetHeight() < m_layout.contentHeight);
}

void cItemGridPanel::AddItemAt(cIQNWinBtn* item, i32 x, i32 y) {
    if (!item) {
        return;
    }
    cQNWin* window = item->GetWindow();
    window->SetNotifyTarget(this);
    window->MoveTo(x, y);
    AddChild(window);
    item->AddRef();
    // The record's size comes from the button's cell, which later decides the content's extent and
    // whether the item is visible.
    sGridItem record{item, x, y, x + item->GetCellWidth(), y + item->GetCellHeight()};
    m_layout.placed.push_back(record);
    m_layout.contentWidth = std::max(m_layout.contentWidth, record.right);
    m_layout.contentHeight = std::max(m_layout.contentHeight, record.bottom);
    UpdateScrollBar();
    UpdateItemVisibility();
    Invalidate();
}

void cItemGridPanel::AddItemFlow(cIQNWinBtn* item) {
    if (!item) {
        return;
    }
    cQNWin* window = item->GetWindow();
    window->SetNotifyTarget(this);
    AddChild(window);
    item->AddRef();
    if (m_layout.currentRow < 0) {
        m_layout.rows.push_back(sGridRow{});
        m_layout.currentRow = static_cast<i32>(m_layout.rows.size()) - 1;
    }
    sGridRow& row = m_layout.rows[static_cast<size_t>(m_layout.currentRow)];
    row.items.push_back(sGridItem{item, 0, 0, 0, 0});
    i32 x = row.left;
    i32 tallest = 0;
    // The whole row is laid out again at each addition: cells 30 and 40 wide from left 0 stand at
    // 0 and 30, and the row ends at 70.
    for (sGridItem& flowed : row.items) {
        const i32 w = flowed.item->GetCellWidth();
        const i32 h = flowed.item->GetCellHeight();
        flowed = {flowed.item, x, row.top, x + w, row.top + h};
        // The record keeps the content position, and only the window takes off the current scroll.
        flowed.item->GetWindow()->MoveTo(x, row.top - m_scrollPosition);
        x += w;
        tallest = std::max(tallest, h);
    }
    row.right = x;
    row.bottom = row.top + tallest;
    m_layout.contentHeight = std::max(m_layout.contentHeight, row.bottom - row.top);
    UpdateScrollBar();
    UpdateItemVisibility();
    Invalidate();
}

bool cItemGridPanel::Select(u32 id, bool reveal) {
    const sGridItem* found = nullptr;
    // Only placed items are searched, not flowed ones. An unknown id fails before anything
    // changes, while kGridNoSelection skips the search and clears the selection.
    if (id != kGridNoSelection) {
        for (const sGridItem& placed : m_layout.placed) {
            if (placed.item->GetWindow()->GetID() == id) {
                found = &placed;
                break;
            }
        }
        if (!found) {
            return false;
        }
    }
    const u32 old = m_selected;
    if (old != kGridNoSelection) {
        for (const sGridItem& placed : m_layout.placed) {
            placed.item->SetChecked(false);
        }
        Invalidate();
    }
    m_selected = id;
    if (found) {
        found->item->SetChecked(true);
        if (reveal && m_scrollBar) {
            // The bar takes steps, so an item at top 100 with step 20 asks for value 5.
            Bar(m_scrollBar)->SetValue(found->top / (m_scrollStep != 0 ? m_scrollStep : 1));
        }
    }
    // Selecting the same id again checks the item once more but sends no notification.
    if (m_selected != old) {
        SendMessage(GetParent(), kQNEventNotify, kGridNotifySelection, m_selected & 0xFFFF, 0);
        Invalidate();
    }
    return true;
}

bool cItemGridPanel::SetSelection(u32 id) {
    return Select(id, false);
}

bool cItemGridPanel::SelectAndReveal(u32 id) {
    return Select(id, true);
}

void cItemGridPanel::SetScrollStep(i32 step) {
    if (m_scrollBar) {
        m_scrollBar->SetLineStep(step);
        const i32 previous = m_scrollStep != 0 ? m_scrollStep : 1;
        m_scrollBar->SetMaximum((m_layout.contentHeight - GetHeight()) / previous);
    }
    m_scrollStep = step;
}

bool cItemGridPanel::OnNotify(u32 code, QNWord sender) {
    if (code == kQNBtnClicked) {
        // A click does not select the item here; the owner learns of it and can call SetSelection.
        SendMessage(GetNotifyTarget(), kQNEventNotify, kGridNotifyChosen, sender, 0);
        return true;
    }
    if (code == kQNSliderChanged) {
        // The bar is cast to cQNWin first because the sender is that base's address. Changes from
        // other sliders are swallowed without scrolling.
        if (m_scrollBar && sender == reinterpret_cast<QNWord>(static_cast<cQNWin*>(m_scrollBar))) {
            AnimateScrollTo(PixelsOfPosition(Bar(m_scrollBar)->GetValue()));
        }
        return true;
    }
    return cQNWin::OnNotify(code, sender);
}

i32 cItemGridPanel::PixelsOfPosition(i32 position) {
    const i32 step = m_scrollStep != 0 ? m_scrollStep : 1;
    const i32 end = std::max(0, m_layout.contentHeight - GetHeight());
    i32 low = 0, high = 0;
    // The bar's range is rounded down, so its last value must stand for the true end: content 510,
    // panel 200 and step 20 give a highest value of 15, or 300 pixels, but the end is 310.
    if (m_scrollBar && Bar(m_scrollBar)->GetRange(&low, &high) && position >= high) {
        return end;
    }
    return std::clamp(position * step, 0, end);
}

void cItemGridPanel::AnimateScrollTo(i32 target) {
    // A span of 1 or less would make the division below fail or turn negative, so 32 replaces it.
    const float span = m_speedSpan > 1.0f ? m_speedSpan : 32.0f;
    const float k = (kFastest - kSlowest) / (span - 1.0f);
    const u32 now = GetFrameClock().GetTime();
    float start = static_cast<float>(m_scrollPosition);
    if (m_animating) {
        // A scroll that is still running continues from where its ramp is now, so a new target
        // causes no jump.
        start = m_ramp.ValueAt(now);
    } else {
        m_animating = true;
    }
    const float d = std::fabs(start - static_cast<float>(target));
    // Speed grows in a straight line with distance: kSlowest at 1 pixel, kFastest at span pixels.
    // With a span of 32, a distance of 16.5 gives about 275.
    const float speed = std::clamp(k * d + (kSlowest - k), kSlowest, kFastest);
    m_ramp.Setup(start, static_cast<float>(target), speed * 0.001f, now);
    Invalidate();
}

void cItemGridPanel::ScrollTo(i32 position) {
    const i32 old = m_scrollPosition;
    // The position is stored without a range check; PixelsOfPosition has already limited the
    // targets that come from the bar.
    m_scrollPosition = position;
    // Scrolling from 0 to 30 gives -30, which moves the windows up.
    const i32 dy = old - position;
    if (dy == 0) {
        return;
    }
    for (sGridItem& placed : m_layout.placed) {
        placed.item->GetWindow()->MoveBy(0, dy);
    }
    for (sGridRow& row : m_layout.rows) {
        for (sGridItem& flowed : row.items) {
            flowed.item->GetWindow()->MoveBy(0, dy);
        }
    }
    UpdateItemVisibility();
}

void cItemGridPanel::UpdateItemVisibility() {
    const i32 height = GetHeight();
    const auto place = [&](const sGridItem& item) {
        cQNWin* window = item.item->GetWindow();
        // Partly visible items count as inside. At scroll 100 and height 200, an item from 90 to
        // 110 shows, while 80 to 100 and 300 to 320 are hidden.
        const bool inside =
            item.bottom - m_scrollPosition > 0 && item.top - m_scrollPosition < height;
        if (window->TestFlags(QNWIN_VISIBLE) != inside) {
            window->SetFlags(QNWIN_VISIBLE, inside);
        }
    };
    for (const sGridItem& placed : m_layout.placed) {
        place(placed);
    }
    for (const sGridRow& row : m_layout.rows) {
        for (const sGridItem& flowed : row.items) {
            place(flowed);
        }
    }
}

bool cItemGridPanel::Draw() {
    if (m_animating) {
        const u32 now = GetFrameClock().GetTime();
        ScrollTo(static_cast<i32>(m_ramp.ValueAt(now)));
        // Each frame requests the next until the ramp's end has passed; without this the scroll
        // would stop after one step.
        if (now < m_ramp.GetEnd()) {
            Invalidate();
        } else {
            m_animating = false;
        }
    }
    cQNBuffer* buffer = GetOwnBuffer();
    if ((m_fillFlags & 0x1) && buffer && buffer->Lock(1)) {
        buffer->FillRect(m_background, &m_fillRect, nullptr);
        buffer->Unlock(1);
    }
    return true;
}
