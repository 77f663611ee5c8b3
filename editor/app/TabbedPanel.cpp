/*
 * Shows one of several page windows at a time under a combo box, and paints the background, corner
 * picture and frame around them. The owner sets colours and picture by messages, which store the
 * value and raise a bit in m_fillFlags that Draw later tests. Pages may be added before or after
 * Init: Init lists those already present, and AddPage adds later ones to the combo box itself.
 * SetRect works out the rectangles that Draw and PlaceChildren use. A choice in a grid is copied
 * to the other grids and passed on to the notify target.
 */
#include "TabbedPanel.h"

#include "ItemGridPanel.h"
#include "PanelFrame.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/resources/QNImageRef.h"
#include "framework/windows/QNWinComboBox.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <new>

// The page references are given back only here; Shutdown releases just the picture and the combo
// box.
cTabbedPanel::~cTabbedPanel() {
    if (m_cornerImage) {
        m_cornerImage->Release();
        m_cornerImage = nullptr;
    }
    if (m_combo) {
        m_combo->cQNWin::Release();
        m_combo = nullptr;
    }
    for (sTabPage& page : m_pages) {
        page.window->Release();
    }
    m_pages.clear();
}

cItemGridPanel* cTabbedPanel::Grid(const sTabPage& page) {
    // Null for a page that is not an item grid, so callers test the result before use.
    return dynamic_cast<cItemGridPanel*>(page.window);
}

bool cTabbedPanel::DoMessage(const sQNMessage* event) {
    if (!event) {
        return false;
    }
    switch (event->id) {
    case kTabMsgPageColor:
        m_pageColor = EditorDisplayColor(static_cast<u32>(event->a));
        m_fillFlags |= 0x1;
        return true;
    case kTabMsgBackground:
        m_background = EditorDisplayColor(static_cast<u32>(event->a));
        m_fillFlags |= 0x2;
        return true;
    case kTabMsgCornerImage: {
        cQNImageRef image(static_cast<u32>(event->a), static_cast<u32>(event->b), 0,
                          sQNPixelFormat(4));
        // When the picture cannot be loaded, the former one and its flag stay as they are.
        if (!image.IsValid()) {
            return false;
        }
        auto* buffer = static_cast<cQNBuffer*>(image.GetImage());
        QNHoldReference(m_cornerImage, buffer);
        m_cornerSource = *buffer->GetRectPtr();
        m_fillFlags |= 0x8;
        return true;
    }
    case kTabMsgIgnored:
        return false;
    case kQNEventNotify: {
        const u32 code = static_cast<u32>(event->a);
        if (code == kGridNotifyChosen) {
            const u32 id = static_cast<u32>(event->b);
            // Grids on hidden pages get the id too, so the selection does not depend on which page
            // is showing.
            for (const sTabPage& page : m_pages) {
                if (cItemGridPanel* grid = Grid(page)) {
                    grid->SetSelection(kGridNoSelection);
                    grid->SetSelection(id);
                }
            }
            // The target hears of the choice twice: as a plain notification, and as kTabMsgChoice
            // with this panel's id, by which an owner can tell its panels apart. Just the low 16
            // bits of the item id are passed.
            SendMessage(GetNotifyTarget(), kQNEventNotify, kGridNotifyChosen, id & 0xFFFF, 0);
            SendMessage(GetNotifyTarget(), kTabMsgChoice, GetID(), id & 0xFFFF, 0);
        } else if (code == kQNComboSelChanged) {
            ShowSelectedPage();
        }
        return false;
    }
    default:
        return cQNWin::DoMessage(event);
    }
}

void cTabbedPanel::ShowSelectedPage() {
    // Hiding every page first means that an index without a page, or a missing combo box, leaves
    // none visible.
    for (const sTabPage& page : m_pages) {
        page.window->Hide();
    }
    const i32 index = m_combo ? m_combo->GetSelection() : -1;
    if (index >= 0 && static_cast<size_t>(index) < m_pages.size()) {
        m_pages[static_cast<size_t>(index)].window->Show();
    }
    Invalidate();
}

bool cTabbedPanel::Init() {
    SetColor(MakeColor(255, 0, 255));
    m_upperLine = static_cast<u16>(MakeColor(190, 190, 190));
    m_lowerLine = static_cast<u16>(MakeColor(250, 250, 250));
    SetPanelBufferFlags(this);
    // A repeated Init only sets the colours and buffer flags again and keeps the existing combo
    // box.
    if (m_combo) {
        return true;
    }
    auto* combo = new (std::nothrow) cQNWinComboBox(false);
    if (!combo) {
        return false;
    }
    combo->cQNWin::AddRef();
    m_combo = combo;
    if (cQNWinResourceManager* resources = QNWinResources()) {
        combo->SetFont(resources->GetFont(17));
    }
    combo->cQNWin::SetID(kTabComboId);
    combo->cQNWin::SetColor(MakeColor(255, 255, 255));
    combo->SetHighlightColor(MakeColor(0, 0, 255));
    combo->SetSelection(0, true);
    combo->Hide();
    // Lists the pages that were added before there was a combo box. It stays hidden until there
    // are at least two pages to choose from.
    for (size_t i = 0; i < m_pages.size(); ++i) {
        combo->InsertString(m_pages[i].name.c_str(), static_cast<i32>(i));
    }
    // Clears the member before the release, so that neither Shutdown nor the destructor releases
    // the combo box again.
    if (!AddChild(combo)) {
        m_combo = nullptr;
        combo->cQNWin::Release();
        return false;
    }
    if (!m_pages.empty()) {
        combo->SetSelection(0, true);
    }
    if (m_pages.size() > 1) {
        combo->Show();
    }
    // The owner may have set the rectangle before the combo box and the pages existed.
    PlaceChildren();
    return true;
}

// The pages stay in m_pages, so an Init after this makes a new combo box and lists them again.
bool cTabbedPanel::Shutdown() {
    if (m_cornerImage) {
        m_cornerImage->Release();
        m_cornerImage = nullptr;
    }
    if (m_combo) {
        m_combo->cQNWin::Release();
        m_combo = nullptr;
    }
    return true;
}

void cTabbedPanel::PlaceChildren() {
    // For a panel 181 wide and 300 high the combo box spans 15 to 172 across and 55 to 69 down,
    // and the pages span 10 to 172 and 82 to 295.
    const sQNRect& r = m_whole;
    if (m_combo) {
        m_combo->SetRect(r.left + 15, r.top + 55, r.right - 9, r.top + 69);
    }
    for (const sTabPage& page : m_pages) {
        page.window->SetRect(r.left + 10, r.top + 82, r.right - 9, r.bottom - 5);
    }
}

void cTabbedPanel::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    // The stored rectangles are in the window's own coordinates, starting at 0, so moving the
    // panel without resizing it leaves them unchanged. The frame lines start at (9, 81), one pixel
    // outside the pages' corner at (10, 82).
    const i32 L = 0;
    const i32 T = 0;
    const i32 R = GetWidth();
    const i32 B = GetHeight();
    m_whole = {L, T, R, B};
    m_pageArea = {L + 2, T + 45, R, B};
    m_imageRect = {L, T, L + 64, T + 48};
    m_frameLines = {L + 9, T + 81, R - 8, B - 5};
    PlaceChildren();
}

bool cTabbedPanel::AddPage(cQNWin* page, const cQNString& name) {
    if (page) {
        page->AddRef();
        m_pages.push_back(sTabPage{page, name});
        // The first page starts visible and later ones hidden, which matches the combo box
        // starting on entry 0.
        if (m_pages.size() == 1) {
            page->Show();
        } else {
            page->Hide();
        }
        AddChild(page);
        // Placed at once: the owner sets the rectangle before it adds the pages.
        const sQNRect& r = m_whole;
        page->SetRect(r.left + 10, r.top + 82, r.right - 9, r.bottom - 5);
    }
    if (m_combo) {
        m_combo->InsertString(name.c_str(), static_cast<i32>(m_pages.size()));
        if (m_pages.size() > 1) {
            m_combo->Show();
        }
    }
    return true;
}

bool cTabbedPanel::SelectItem(u32 key) {
    u32 hint = 0;
    // A key with 0xEA in its second byte is used as it is. Any other is split: 0x02001234 gives
    // page hint 2 and item id 0x00231234.
    if ((key & 0xFF0000) != 0xEA0000) {
        hint = key >> 24;
        key = (key & 0xFFFF) | 0x230000;
    }
    cItemGridPanel* found = nullptr;
    size_t holding = m_pages.size();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        cItemGridPanel* grid = Grid(m_pages[i]);
        // A grid that already holds the key is only remembered, the first one winning, and the
        // search goes on for a grid that can newly select it.
        if (grid && grid->GetSelection() == key) {
            holding = std::min(holding, i);
            continue;
        }
        if (grid && grid->SelectAndReveal(key)) {
            found = grid;
            break;
        }
    }
    if (!found) {
        // The page whose grid already holds the item is not selected again, but it is
        // brought back when another page was chosen meanwhile.
        if (holding == m_pages.size() || m_pages[holding].window->IsVisible()) {
            return false;
        }
        if (m_combo) {
            m_combo->SetSelection(static_cast<i32>(holding), true);
        }
        for (const sTabPage& page : m_pages) {
            page.window->Hide();
        }
        m_pages[holding].window->Show();
        Invalidate();
        return true;
    }
    for (const sTabPage& page : m_pages) {
        if (cItemGridPanel* grid = Grid(page)) {
            grid->SetSelection(kGridNoSelection);
        }
        page.window->Hide();
    }
    // A hint past the last page would select nothing the combo box has.
    if (m_combo && hint < m_pages.size()) {
        m_combo->SetSelection(static_cast<i32>(hint), true);
    }
    found->Show();
    // Needed again, because the loop above cleared the selection that the search had made in this
    // grid.
    found->SelectAndReveal(key);
    return true;
}

bool cTabbedPanel::Draw() {
    cQNBuffer* buffer = GetOwnBuffer();
    if (!buffer) {
        return false;
    }
    // Background, page area, corner picture and lines are drawn in that order, each over the one
    // before. A failed lock skips its own step, but only a failed lock for the lines makes Draw
    // return false.
    if ((m_fillFlags & 0x3) && buffer->Lock(1)) {
        if (m_fillFlags & 0x2) {
            buffer->FillRect(m_background, &m_whole, nullptr);
        }
        if (m_fillFlags & 0x1) {
            buffer->FillRect(m_pageColor, &m_pageArea, nullptr);
        }
        buffer->Unlock(1);
    }
    if ((m_fillFlags & 0x8) && m_cornerImage && buffer->Lock(0x10)) {
        buffer->Blit(m_cornerImage, &m_cornerSource, &m_imageRect, nullptr);
        buffer->Unlock(0x10);
    }
    if (!buffer->Lock(0x4)) {
        return false;
    }
    const sQNRect& f = m_frameLines;
    buffer->DrawLine(f.left, f.top, f.left, f.bottom, m_upperLine, 1);
    buffer->DrawLine(f.left, f.top, f.right, f.top, m_upperLine, 1);
    buffer->DrawLine(f.right, f.top, f.right, f.bottom, m_lowerLine, 1);
    buffer->DrawLine(f.left, f.bottom, f.right, f.bottom, m_lowerLine, 1);
    buffer->Unlock(0x4);
    return true;
}
