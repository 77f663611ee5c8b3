/*
 * A list of text rows with one selection, used as a plain list or as a drop-down. Rows have one
 * height, from which come the number of visible rows and the scroll range; m_topIndex is the first
 * row shown and is kept in step with a scroll bar child that comes and goes with the item count.
 * Keys and pointer end in SetSelection, which clamps, scrolls and notifies. A plain list reports
 * to its notify target, while a drop-down stays quiet and posts one result to the window manager.
 * After a change of items, row height and bar must be brought up to date before drawing.
 */
#include "QNWinListBox.h"

#include "QNWinManager.h"
#include "QNWinResourceManager.h"
#include "QNWinScrollBar.h"

#include "framework/core/QNStopwatch.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "platform/PlatKeyboard.h"

#include <algorithm>
#include <cstdio>
#include <new>

namespace {

// Marks a colour not chosen. Init replaces most of them from the resource manager; the normal text
// colour stays unset, which Draw takes as the font's own colours.
constexpr u32 kUnset = 0xDEADBEEF;
constexpr i32 kScrollBarWidth = 16;

enum : u32 {
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyUp = 38,
    kKeyDown = 40,
};

// One double-click clock for every list box, and the time of the last press (0: none yet).
cQNStopwatch& DoubleClickTimer() {
    static cQNStopwatch timer(kQNStopwatchMilliseconds, 0);
    return timer;
}
u32 g_lastPressTime = 0;

// The list's order: ASCII letters as lower case, every other byte by value; a shorter
// text before a longer one it begins.
int CompareNoCase(const char* a, u32 na, const char* b, u32 nb) {
    // The bytes are compared unsigned, so those above 127 sort after ASCII. "Zebra" comes after
    // "apple" because z is above a, and "app" comes before "apple" by length.
    const u32 n = std::min(na, nb);
    for (u32 i = 0; i < n; ++i) {
        u8 x = static_cast<u8>(a[i]);
        u8 y = static_cast<u8>(b[i]);
        x = static_cast<u8>(x >= 'A' && x <= 'Z' ? x + 32 : x);
        y = static_cast<u8>(y >= 'A' && y <= 'Z' ? y + 32 : y);
        if (x != y) {
            return x < y ? -1 : 1;
        }
    }
    return na < nb ? -1 : (na > nb ? 1 : 0);
}

} // namespace

// A drop-down starts with a plain outline, a list with a bevel. The window colour is set to unset
// so that Init can tell whether somebody chose one.
cQNWinListBox::cQNWinListBox(bool dropDown)
    : m_outline(dropDown), m_bevel(!dropDown), m_dropDown(dropDown) {
    cQNWin::SetColor(kUnset);
}

cQNWinListBox::~cQNWinListBox() {
    cQNWinListBox::Shutdown();
}

// The window ------------------------------------------------------------------------------

bool cQNWinListBox::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinListBox) {
        *out = static_cast<cIQNWinListBox*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinListBox::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinListBox::Release() {
    return cQNWin::Release();
}

bool cQNWinListBox::Init() {
    if (IsInitialized()) {
        return true;
    }
    // Defaults fill just what is still unset, so a font or colour given before Init is kept.
    if (cQNWinResourceManager* resources = QNWinResources()) {
        if (!m_font) {
            SetFont(resources->GetFont(0));
        }
        if (m_borderColours[0] == kUnset) {
            m_borderColours[0] = resources->GetColor(19);
        }
        if (m_borderColours[1] == kUnset) {
            m_borderColours[1] = resources->GetColor(20);
        }
        if (m_textColours[1] == kUnset) {
            m_textColours[1] = resources->GetColor(23);
        }
        if (m_textColours[2] == kUnset) {
            m_textColours[2] = resources->GetColor(24);
        }
        if (cQNWin::GetColor() == kUnset) {
            cQNWin::SetColor(resources->GetColor(17));
        }
        if (m_highlightColour == kUnset) {
            m_highlightColour = resources->GetColor(22);
        }
    }
    // The order matters: FitDropDown multiplies by the row height, and the selection can be
    // scrolled into view once the number of visible rows is known. The capture brings presses
    // outside the list here too, where they cancel the popup.
    if (m_dropDown) {
        RecalcRowHeight();
        FitDropDown();
        SetTopIndex(0);
        EnsureVisible(m_selection);
        SetCapture();
        if (!m_frameImage) {
            cQNWinResourceManager* resources = QNWinResources();
            SetFrameImage(resources ? resources->GetImage(13) : nullptr);
        }
    }
    LayoutScrollBar();
    UpdateScrollRange();
    RecalcRowHeight();
    return cQNWin::Init();
}

bool cQNWinListBox::Shutdown() {
    Hide();
    QNHoldReference(m_frameImage, static_cast<cQNBuffer*>(nullptr));
    QNHoldReference(m_backgroundImage, static_cast<cQNBuffer*>(nullptr));
    QNHoldReference(m_font, static_cast<cIQNFont*>(nullptr));
    return cQNWin::Shutdown();
}

void cQNWinListBox::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    // Compared before the base call overwrites the old size. The bar is placed relative to the
    // list, so a plain move need not lay it out again.
    const bool resized = right - left != GetWidth() || bottom - top != GetHeight();
    cQNWin::SetRect(left, top, right, bottom);
    RecalcRowHeight();
    if (resized) {
        LayoutScrollBar();
        UpdateScrollRange();
    }
    Invalidate();
}

u32 cQNWinListBox::SetFlags(u32 mask, bool on) {
    // The bars are windows of their own and would go on taking input in a disabled list, so this
    // flag is passed down.
    if (mask == QNWIN_ENABLED) {
        for (u32 id : {kQNListBoxVScrollId, kQNListBoxHScrollId}) {
            if (cQNWin* bar = ScrollBarWindow(id)) {
                bar->SetFlags(mask, on);
            }
        }
    }
    return cQNWin::SetFlags(mask, on);
}

// Scroll bars -------------------------------------------------------------------------------

cQNWin* cQNWinListBox::ScrollBarWindow(u32 id) {
    return GetChildByID(id);
}

cQNWinScrollBar* cQNWinListBox::GetVerticalScrollBar() {
    cIQNWinScrollBar* bar = nullptr;
    if (!QueryChildByID(kQNListBoxVScrollId, kIID_IQNWinScrollBar,
                        reinterpret_cast<void**>(&bar)) ||
        !bar) {
        return nullptr;
    }
    // The tree holds the child; the query's reference goes back at once.
    auto* window = static_cast<cQNWinScrollBar*>(bar->GetWindow());
    bar->Release();
    return window;
}

// The range is that of the top row: 25 items with 10 visible give 0 to 15, 15 single steps and 25
// / 10 + 1 = 3 for the page count. With no visible rows it returns before dividing.
void cQNWinListBox::UpdateScrollRange() {
    cQNWinScrollBar* bar = GetVerticalScrollBar();
    if (!bar || m_visibleRows == 0) {
        return;
    }
    const i32 m = std::max(ItemCount() - m_visibleRows, 0);
    bar->SetRange(0, m);
    bar->SetStepCounts(static_cast<u32>(m), static_cast<u32>(ItemCount() / m_visibleRows + 1));
    // Needed after each change of m_topIndex: Draw reads the bar's value back, so an old value
    // there would undo the scroll.
    bar->SetValue(m_topIndex);
}

void cQNWinListBox::LayoutScrollBar() {
    if (cQNWinScrollBar* bar = GetVerticalScrollBar()) {
        bar->SetRect(GetWidth() - bar->GetWidth(), 0, GetWidth(), GetHeight());
    }
}

// Only adds a bar. Passing false does nothing; RemoveScrollBars takes it away. A bar that exists
// already is left as it is.
bool cQNWinListBox::ShowVerticalScrollBar(bool on, bool) {
    if (!on || ScrollBarWindow(kQNListBoxVScrollId)) {
        return true;
    }
    cQNWinResourceManager* resources = QNWinResources();
    cIQNWinScrollBar* bar =
        resources ? resources->CreateScrollBar(kQNListBoxVScrollId, kQNSliderVertical, 0, 0, 0)
                  : nullptr;
    if (!bar) {
        return true;
    }
    cQNWin* window = bar->GetWindow();
    window->SetWidth(kScrollBarWidth);
    if (AddChild(window)) {
        MoveChildToFront(window);
        LayoutScrollBar();
        UpdateScrollRange();
    }
    // Gives back the reference from the creation; from here on the window tree keeps the bar
    // alive, and if AddChild failed nothing here holds it.
    bar->Release();
    return true;
}

bool cQNWinListBox::RemoveScrollBars(bool vertical, bool horizontal) {
    const u32 ids[2] = {kQNListBoxVScrollId, kQNListBoxHScrollId};
    const bool wanted[2] = {vertical, horizontal};
    for (int i = 0; i < 2; ++i) {
        cQNWin* bar = wanted[i] ? ScrollBarWindow(ids[i]) : nullptr;
        if (bar) {
            // The destruction may wait for the end of an event; a dying bar is found no more.
            bar->SetID(0);
            DestroyWindow(bar);
        }
    }
    return true;
}

// Geometry --------------------------------------------------------------------------------

void cQNWinListBox::RecalcRowHeight() {
    // The tallest of minimum, background image and font line wins: 0, 12 and 16 give rows of 16,
    // and a height of 100 with margins of 2 shows 96 / 16 = 6. Without any of them both results
    // are 0, which the methods that divide by the row height test for.
    i32 height = m_minRowHeight;
    if (m_backgroundImage) {
        height = std::max(height, static_cast<i32>(m_backgroundImage->GetHeight()));
    }
    if (m_font) {
        height = std::max(height, m_font->GetLineHeight());
    }
    m_rowHeight = std::max(height, 0);
    m_visibleRows =
        m_rowHeight == 0 ? 0 : std::max((GetHeight() - 2 * m_rowMargin) / m_rowHeight, 0);
}

// Trims the window so that no part row shows at the bottom: 100 high with margins of 2 and rows of
// 15 holds 6 rows, so the height becomes 6 * 15 + 4 = 94.
bool cQNWinListBox::FitHeightToRows() {
    if (m_rowHeight == 0) {
        return false;
    }
    const i32 rows = std::max((GetHeight() - 2 * m_rowMargin) / m_rowHeight, 0);
    const i32 h = rows * m_rowHeight + 2 * m_rowMargin;
    if (h != GetHeight()) {
        SetHeight(h);
        m_visibleRows = rows;
    }
    LayoutScrollBar();
    UpdateScrollRange();
    Invalidate();
    return true;
}

// Sizes the popup to its items within the parent. With rows of 16, margins of 2, a parent 200 high
// and the list at 40, the room is 158: 8 items want 132 and fit, while 12 want 196, so the list
// gets 158, a bar and 9 rows, then is trimmed to 148. With fewer items than visible rows the size
// stays.
bool cQNWinListBox::FitDropDown() {
    const i32 count = ItemCount();
    if (count < m_visibleRows || count < 1) {
        return false;
    }
    const i32 want = count * m_rowHeight + 2 * m_rowMargin;
    cQNWin* parent = GetParent();
    const i32 parentHeight = parent ? parent->GetHeight() : GetHeight();
    // Near the bottom of the parent the room can fall below nothing.
    const i32 room = std::max(parentHeight - 2 - GetTop(), 0);
    if (want <= room) {
        SetSize(GetWidth(), want);
        m_visibleRows = count;
        SetTopIndex(0);
        RemoveScrollBars(true, false);
    } else {
        SetSize(GetWidth(), room);
        m_visibleRows = m_rowHeight == 0 ? 0 : std::max((room - 2 * m_rowMargin) / m_rowHeight, 0);
        ShowVerticalScrollBar(true, false);
        FitHeightToRows();
    }
    LayoutScrollBar();
    UpdateScrollRange();
    Invalidate();
    return true;
}

bool cQNWinListBox::GetTextRect(sQNRect* out) {
    *out = {m_textMargin, m_rowMargin, GetWidth() - m_textMargin, GetHeight() - m_rowMargin};
    if (cQNWin* bar = ScrollBarWindow(kQNListBoxVScrollId)) {
        out->right -= bar->GetWidth() + m_scrollGap;
    }
    return true;
}

// With rows of 16, a margin of 2 and top row 3, y 50 gives 48 / 16 + 3 = 6. Clamping turns points
// above or below into the nearest row, and the space under the last item into the last item;
// without it that space gives -1. An empty list gives -1 in both cases.
i32 cQNWinListBox::IndexFromPoint(i32, i32 y, bool clamp) {
    const i32 count = ItemCount();
    if (count == 0 || m_rowHeight == 0) {
        return -1;
    }
    if (clamp) {
        y = std::clamp(y, 0, std::max(GetHeight() - 1, 0));
    }
    const i32 row = (y - m_rowMargin) / m_rowHeight + m_topIndex;
    if (row < count) {
        return row;
    }
    return clamp ? count - 1 : -1;
}

cQNWin* cQNWinListBox::GetWindow() {
    return this;
}

// Items -----------------------------------------------------------------------------------

bool cQNWinListBox::GetItemAt(i32 index, cQNString** out) {
    // The pointer handed out still belongs to the list and dies with the item. Unlike the editing
    // methods, this one does not accept -2 for the last item.
    if (index < 0 || index >= ItemCount()) {
        return false;
    }
    *out = m_items[static_cast<size_t>(index)].get();
    return true;
}

bool cQNWinListBox::GetItemText(i32 index, cQNString* out) {
    cQNString* item = nullptr;
    if (!GetItemAt(index, &item)) {
        return false;
    }
    *out = *item;
    return true;
}

// The match is exact, case included, unlike the sort order; the first of several equal texts is
// found. Without a match the index is left untouched.
bool cQNWinListBox::FindItem(i32* index, cQNString& text) {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->Text() == text.Text()) {
            *index = static_cast<i32>(i);
            return true;
        }
    }
    return false;
}

// Touches just the item store; selection, top row and bar are RemoveItem's work. Here -2 or a
// number past the end means the last item, and other negatives mean the first.
bool cQNWinListBox::RemoveItemAt(i32 index) {
    if (m_items.empty()) {
        return false;
    }
    const size_t at = index == -2 || index >= ItemCount() ? m_items.size() - 1
                                                          : static_cast<size_t>(std::max(index, 0));
    m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at));
    return true;
}

bool cQNWinListBox::InsertItemAt(i32 index, cQNString& text) {
    const size_t at = index == -2 || index >= ItemCount() ? m_items.size()
                                                          : static_cast<size_t>(std::max(index, 0));
    m_items.insert(m_items.begin() + static_cast<std::ptrdiff_t>(at),
                   std::make_unique<cQNString>(text));
    return true;
}

bool cQNWinListBox::InsertItem(cQNString& text, i32 index) {
    const i32 n = ItemCount();
    // Brought into range first, because the selection below is compared with the place the item
    // really takes.
    if (index == -2 || index > n) {
        index = n;
    } else if (index < 0) {
        index = 0;
    }
    InsertItemAt(index, text);
    // Keeps the selection on the same text: with row 4 selected, an item put in at 2 moves it to
    // 5. The item must already be in, since SetSelection clamps to the count.
    if (n == 0 && m_selection != -1) {
        SetSelection(0, true);
    } else if (m_selection != -1 && index <= m_selection) {
        SetSelection(m_selection + 1, true);
    }
    if (!ScrollBarWindow(kQNListBoxVScrollId) && ItemCount() > m_visibleRows) {
        ShowVerticalScrollBar(true, false);
    } else {
        LayoutScrollBar();
        UpdateScrollRange();
    }
    Invalidate();
    return true;
}

bool cQNWinListBox::RemoveItem(i32 index) {
    const i32 count = ItemCount();
    // Only the items and -2 (the last) name something.
    if (count == 0 || index > count - 1 || (index < 0 && index != -2)) {
        return false;
    }
    if (index == -2) {
        index = count - 1;
    }
    const bool wasLast = index == count - 1;
    RemoveItemAt(index);
    // Keeps the same rows in view when one above them goes: top row 5 becomes 4 after removing row
    // 2. SetTopIndex also pulls the top back if the shorter list ends too soon.
    SetTopIndex(m_topIndex > index ? m_topIndex - 1 : m_topIndex);
    // A row removed above the selection moves it up by one, and removing the selected last row
    // selects the new last, or -1 when none is left. A selected row removed further up keeps its
    // number, which now names the next item, and no notice goes out.
    if ((index == m_selection && wasLast) || index < m_selection) {
        SetSelection(m_selection - 1, true);
    }
    if (ScrollBarWindow(kQNListBoxVScrollId) && ItemCount() <= m_visibleRows) {
        RemoveScrollBars(true, false);
        SetTopIndex(0);
    } else {
        LayoutScrollBar();
        UpdateScrollRange();
    }
    Invalidate();
    return true;
}

bool cQNWinListBox::RemoveItemByText(cQNString& text) {
    i32 index = -1;
    return FindItem(&index, text) && RemoveItem(index);
}

bool cQNWinListBox::RemoveString(const char* text) {
    cQNString s(text ? text : "");
    return RemoveItemByText(s);
}

bool cQNWinListBox::RemoveAll() {
    // The fields are reset directly rather than through SetSelection, so the notify target hears
    // nothing of the lost selection.
    m_items.clear();
    m_selection = -1;
    m_topIndex = 0;
    RecalcRowHeight();
    RemoveScrollBars(true, true);
    return true;
}

bool cQNWinListBox::InsertString(const char* text, i32 index) {
    cQNString s(text ? text : "");
    return InsertItem(s, index);
}

bool cQNWinListBox::SetItemText(cIQNString* text, i32 index) {
    if (m_items.empty()) {
        return false;
    }
    const size_t at = index == -2 || index >= ItemCount() ? m_items.size() - 1
                                                          : static_cast<size_t>(std::max(index, 0));
    m_items[at]->AssignFrom(text);
    Invalidate();
    return true;
}

bool cQNWinListBox::GetString(i32 index, cIQNString* out) {
    cQNString text;
    if (!GetItemText(index, &text)) {
        return false;
    }
    out->Assign(text.Data(), text.Length());
    return true;
}

bool cQNWinListBox::FindString(i32* index, const char* text) {
    cQNString s(text ? text : "");
    return FindItem(index, s);
}

// Sorts on the first call and does nothing once the mark is set. Insertions do not look at the
// mark, so call SortNow to order items added later.
bool cQNWinListBox::Sort() {
    if (!m_sorted) {
        m_sorted = true;
        SortNow();
    }
    return true;
}

// The selection is a row number, which sorting makes meaningless, so its text is remembered and
// looked up afterwards.
bool cQNWinListBox::SortNow() {
    std::string selected;
    if (m_selection >= 0 && m_selection < ItemCount()) {
        selected = m_items[static_cast<size_t>(m_selection)]->Text();
    }
    // Sorted as keys beside the items, then the items put in their order: one pointer to
    // follow per comparison, and small records to move.
    struct sKey {
        const char* text;
        u32 length;
        u32 index;
    };
    std::vector<sKey> keys;
    keys.reserve(m_items.size());
    for (size_t i = 0; i < m_items.size(); ++i) {
        keys.push_back({m_items[i]->Text().data(), m_items[i]->Size(), static_cast<u32>(i)});
    }
    // The keys point into the strings, so the items must stay put until the sort is done. Being
    // stable, it leaves texts that differ just in case, such as "Abc" and "abc", in their former
    // order.
    std::stable_sort(keys.begin(), keys.end(), [](const sKey& a, const sKey& b) {
        return CompareNoCase(a.text, a.length, b.text, b.length) < 0;
    });
    std::vector<std::unique_ptr<cQNString>> sorted;
    sorted.reserve(m_items.size());
    for (const sKey& key : keys) {
        sorted.push_back(std::move(m_items[key.index]));
    }
    m_items.swap(sorted);
    if (m_selection != -1) {
        for (size_t i = 0; i < m_items.size(); ++i) {
            // With duplicate texts the first one becomes selected, which may be another row than
            // before.
            if (m_items[i]->Text() == selected) {
                SetSelection(static_cast<i32>(i), true);
                break;
            }
        }
    }
    return true;
}

// Selection and scrolling -----------------------------------------------------------------

bool cQNWinListBox::SetSelection(i32 index, bool notify) {
    const i32 count = ItemCount();
    if (index != -1) {
        if (index < 0) {
            index = 0;
        }
        if (index >= count) {
            index = count - 1;
        }
    }
    if (index != m_selection) {
        m_selection = index;
        if (index != -1 && !IsRowVisible(index)) {
            EnsureVisible(index);
        }
    }
    if (notify && !m_dropDown) {
        NotifySelectionChanged();
    }
    Invalidate();
    return true;
}

i32 cQNWinListBox::GetSelection() {
    return m_selection;
}

bool cQNWinListBox::SetDropDownMode(bool on) {
    m_dropDown = on;
    return true;
}

// Without a selection this does nothing, whereas SelectNext goes from -1 to row 0. Both move
// quietly, as OnKeyDown sends the notice.
bool cQNWinListBox::SelectPrevious() {
    if (!m_items.empty() && m_selection > 0) {
        SetSelection(m_selection - 1, false);
    }
    return true;
}

bool cQNWinListBox::SelectNext() {
    if (!m_items.empty() && m_selection < ItemCount() - 1) {
        SetSelection(m_selection + 1, false);
    }
    return true;
}

bool cQNWinListBox::ScrollToTop() {
    if (!m_items.empty()) {
        SetTopIndex(0);
    }
    return true;
}

bool cQNWinListBox::ScrollToBottom() {
    if (!m_items.empty()) {
        SetTopIndex(std::max(ItemCount() - m_visibleRows, 0));
    }
    return true;
}

bool cQNWinListBox::PageUp() {
    if (!m_items.empty()) {
        // One row of the old page stays in view: from top row 20 with 10 visible, the new top and
        // selection are 11.
        const i32 t = std::max(m_topIndex - m_visibleRows + 1, 0);
        SetTopIndex(t);
        SetSelection(t, false);
    }
    return true;
}

bool cQNWinListBox::PageDown() {
    if (!m_items.empty() && m_topIndex < ItemCount() - m_visibleRows) {
        // With 50 items, 10 visible and top row 0, the top goes to 9 and the selection to 19. That
        // is one row below the view, so SetSelection scrolls once more and the top ends at 10.
        const i32 t = m_topIndex + m_visibleRows - 1;
        SetTopIndex(t);
        SetSelection(t + m_visibleRows, false);
    }
    return true;
}

bool cQNWinListBox::IsRowVisible(i32 index) {
    return index >= m_topIndex && index < m_topIndex + m_visibleRows;
}

// Scrolls no further than needed: with 10 rows from 0, row 14 sets the top to 5, making it the
// bottom row. For -1 the top becomes 0.
bool cQNWinListBox::EnsureVisible(i32 index) {
    if (index < m_topIndex) {
        SetTopIndex(index);
    } else if (index > m_topIndex + m_visibleRows - 1) {
        SetTopIndex(index - m_visibleRows + 1);
    }
    UpdateScrollRange();
    Invalidate();
    return true;
}

// Compares one byte, case included, and searches from the first item, so the same key pressed
// again selects the same row.
bool cQNWinListBox::SelectByPrefix(char c) {
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (!m_items[i]->IsEmpty() && m_items[i]->Text()[0] == c) {
            SetSelection(static_cast<i32>(i), true);
            return true;
        }
    }
    return false;
}

bool cQNWinListBox::SelectByKey(char c) {
    // Skipped while the list holds the capture, as during a press or in an open drop-down. The
    // answer is false either way, so the caller may go on with the key.
    if (!HasCapture()) {
        SelectByPrefix(c);
    }
    return false;
}

bool cQNWinListBox::SetTopIndex(i32 index) {
    const i32 count = ItemCount();
    if (count > m_visibleRows) {
        // Stops the last page from leaving empty rows: with 25 items and 10 visible, 20 becomes
        // 15.
        index = std::min(index, count - m_visibleRows);
    }
    m_topIndex = std::max(index, 0);
    UpdateScrollRange();
    Invalidate();
    return true;
}

i32 cQNWinListBox::GetCount() {
    return ItemCount();
}

i32 cQNWinListBox::GetRowHeight() {
    return m_rowHeight;
}

i32 cQNWinListBox::GetVisibleRows() {
    return m_visibleRows;
}

i32 cQNWinListBox::GetTopIndex() {
    return m_topIndex;
}

// Notifications ---------------------------------------------------------------------------

bool cQNWinListBox::NotifySelectionChanged() {
    cQNWin* target = GetNotifyTarget();
    SendMessage(target, kQNEventNotify, kQNListSelChanged,
                reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)), 0);
    SendMessage(target, kQNEventNotify, kQNListSelChangedId, cQNWin::GetID(), 0);
    return true;
}

bool cQNWinListBox::NotifyActivated() {
    cQNWin* target = GetNotifyTarget();
    SendMessage(target, kQNEventNotify, kQNListActivated, QNWinWord(m_selection), 0);
    SendMessage(target, kQNEventNotify, kQNListActivatedId, cQNWin::GetID(), 0);
    return true;
}

// Ends nothing by itself: it posts the chosen row, or -1 for a cancel, to the manager together
// with this window, so the list still exists while the current event finishes.
bool cQNWinListBox::EndPopup(i32 result) {
    if (!m_dropDown) {
        return false;
    }
    cQNWinManager* manager = GetWinManager();
    if (manager) {
        manager->PostWindowMessage(kQNEventModalResult,
                                   reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)),
                                   QNWinWord(result));
    }
    return true;
}

// Keys ------------------------------------------------------------------------------------

bool cQNWinListBox::OnKeyDown(u32 key, u32 modifiers) {
    switch (key) {
    case kKeyEnter:
        // Repeats the notice for the present row even though nothing changed; a drop-down skips it
        // and posts its result.
        SetSelection(m_selection, true);
        if (m_dropDown) {
            EndPopup(m_selection);
            return true;
        }
        return NotifyActivated();
    case kKeyEscape:
        if (m_dropDown) {
            EndPopup(-1);
            return true;
        }
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    case kKeyPageUp:
    case kKeyPageDown:
    case kKeyUp:
    case kKeyDown: {
        // The four moves are quiet, and one notice follows if the selection really differs, so
        // pressing Up on the first row tells nobody.
        const i32 before = m_selection;
        if (key == kKeyPageUp) {
            PageUp();
        } else if (key == kKeyPageDown) {
            PageDown();
        } else if (key == kKeyUp) {
            SelectPrevious();
        } else {
            SelectNext();
        }
        if (m_selection != before) {
            SetSelection(m_selection, true);
        }
        return true;
    }
    default:
        // An open drop-down swallows other keys so they do not reach the window behind it; a plain
        // list hands them to its notify target.
        if (m_dropDown) {
            return true;
        }
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    }
}

bool cQNWinListBox::OnKeyUp(u32 key, u32 modifiers) {
    if (m_dropDown) {
        return true;
    }
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

// Pointer ---------------------------------------------------------------------------------

bool cQNWinListBox::PassToScrollBar(u32 type, i32 x, i32 y, u32 buttons, bool* answer) {
    cQNWin* bar = ScrollBarWindow(kQNListBoxVScrollId);
    if (!bar || !HitTestLocal(x, y)) {
        return false;
    }
    i32 bx = x;
    i32 by = y;
    if (!MapPoint(bar, bx, by) || bx < 0 || by < 0 || bx >= bar->GetWidth() ||
        by >= bar->GetHeight()) {
        return false;
    }
    const sQNMessage event{type, QNWinWord(bx), QNWinWord(by), buttons};
    *answer = bar->DoMessage(&event);
    // Taken again after the bar has handled the event, so the following moves and the release come
    // to the list first.
    SetCapture();
    return true;
}

bool cQNWinListBox::OnLButtonDown(i32 x, i32 y, u32 buttons) {
    // In a drop-down a press decides at once: outside cancels, on the bar scrolls, and elsewhere
    // picks the nearest row.
    if (m_dropDown) {
        bool answer = false;
        if (!HitTestLocal(x, y)) {
            EndPopup(-1);
        } else if (PassToScrollBar(kQNEventLButtonDown, x, y, buttons, &answer)) {
            return answer;
        } else {
            EndPopup(IndexFromPoint(x, y, true));
        }
        return true;
    }
    const i32 row = IndexFromPoint(x, y, true);
    SetCapture();
    if (row < ItemCount() && row != m_selection) {
        SetSelection(row, true);
    }
    cQNStopwatch& timer = DoubleClickTimer();
    // The first press of all starts the shared clock. 1 is stored rather than 0, because 0 would
    // still mean that there was no press yet.
    if (g_lastPressTime == 0) {
        timer.Restart();
        g_lastPressTime = 1;
        m_lastPressedRow = row;
    } else {
        const u32 now = timer.GetElapsed();
        // A double click needs the same row twice within the system's time: with a limit of 500,
        // presses at 1000 and 1300 count. It is just noted here; the notice waits for the release.
        if (row == m_lastPressedRow && now - g_lastPressTime < plat::GetDoubleClickTime()) {
            m_doubleClickPending = true;
        }
        m_lastPressedRow = row;
        g_lastPressTime = now;
    }
    return true;
}

bool cQNWinListBox::OnLButtonUp(i32 x, i32 y, u32 buttons) {
    if (!HasCapture()) {
        return false;
    }
    bool answer = false;
    if (PassToScrollBar(kQNEventLButtonUp, x, y, buttons, &answer)) {
        return answer;
    }
    if (m_dropDown) {
        return true;
    }
    // Let go before the notice, so whatever the receiver does runs without the list holding the
    // pointer.
    ReleaseCapture();
    if (m_doubleClickPending) {
        NotifyActivated();
        // Forgetting the row keeps a quick third press from counting as another double click.
        m_lastPressedRow = -1;
        m_doubleClickPending = false;
    }
    return true;
}

// Only a drop-down follows the pointer, and quietly; a plain list changes its selection on a
// press.
bool cQNWinListBox::OnMouseMove(i32 x, i32 y, u32 buttons) {
    if (!m_dropDown || !HitTestLocal(x, y)) {
        return false;
    }
    bool answer = false;
    if (PassToScrollBar(kQNEventMouseMove, x, y, buttons, &answer)) {
        return answer;
    }
    // No rows without a row height.
    if (m_rowHeight == 0) {
        return true;
    }
    // Worked out without clamping, so hovering over the space under the last item leaves the
    // selection alone.
    const i32 row = (y - m_rowMargin) / m_rowHeight + m_topIndex;
    if (row != m_selection && row < ItemCount()) {
        SetSelection(row, false);
    }
    return true;
}

// Appearance ------------------------------------------------------------------------------

void cQNWinListBox::SetFrameImage(cQNBuffer* image) {
    QNHoldReference(m_frameImage, image);
}

bool cQNWinListBox::SetBackgroundImage(cQNBuffer* image) {
    QNHoldReference(m_backgroundImage, image);
    return true;
}

bool cQNWinListBox::SetFont(cIQNFont* font) {
    QNHoldReference(m_font, font);
    RecalcRowHeight();
    return true;
}

// State 0 is normal, 1 is disabled and 2 is selected, which is how Draw picks them.
bool cQNWinListBox::SetColor(u32 state, u32 colour) {
    return SetColorEntry(m_textColours, state, colour);
}

bool cQNWinListBox::GetColor(u32 state, u32* out) {
    return GetColorEntry(m_textColours, state, out);
}

// Goes back to the font's own colours, not to the resource manager's: Init does not fill the
// colours again once it has run.
bool cQNWinListBox::ResetColor(u32 state) {
    return SetColor(state, kUnset);
}

bool cQNWinListBox::SetHighlightColor(u32 colour) {
    m_highlightColour = colour;
    Invalidate();
    return true;
}

bool cQNWinListBox::SetHighlightAlpha(float alpha) {
    // Held to 0..1 because Draw treats the ends specially: 0 skips the highlight and 1 paints it
    // solid.
    m_highlightAlpha = alpha > 1 ? 1.0f : (alpha < 0 ? 0.0f : alpha);
    Invalidate();
    return true;
}

// The two borders exclude each other: setting either one clears the other, even when it is turned
// off.
bool cQNWinListBox::SetOutlineBorder(bool on) {
    m_outline = on;
    m_bevel = false;
    Invalidate();
    return true;
}

bool cQNWinListBox::SetBevelBorder(bool on) {
    m_bevel = on;
    m_outline = false;
    Invalidate();
    return true;
}

bool cQNWinListBox::SetBorderColors(u32 colour0, u32 colour1) {
    m_borderColours[0] = colour0;
    m_borderColours[1] = colour1;
    Invalidate();
    return true;
}

bool cQNWinListBox::SetScrollBarGap(i8 gap, i8 second) {
    m_scrollGap = gap;
    m_scrollGap2 = second;
    RecalcRowHeight();
    Invalidate();
    return true;
}

// The row margin takes space from the rows, so the number that fits must be counted again.
bool cQNWinListBox::SetMargins(i8 text, i8 row) {
    m_textMargin = text;
    m_rowMargin = row;
    RecalcRowHeight();
    Invalidate();
    return true;
}

bool cQNWinListBox::SetMinRowHeight(u8 height) {
    m_minRowHeight = height;
    RecalcRowHeight();
    Invalidate();
    return true;
}

// Drawing ---------------------------------------------------------------------------------

bool cQNWinListBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    sQNRect d = GetDrawRectRef();
    if (cQNWinScrollBar* bar = GetVerticalScrollBar()) {
        d.right -= bar->GetWidth() + m_scrollGap;
        // While a bar exists its value decides the top row. Dragging it changes nothing in the
        // list until this line picks the new value up.
        m_topIndex = bar->GetValue();
    }
    if (m_backgroundImage) {
        if (target->Lock(0x10)) {
            target->TileBlit(m_backgroundImage, m_backgroundImage->GetRectPtr(), &d, 0, 0, nullptr);
            target->Unlock(0x10);
        }
    } else if (target->Lock(1)) {
        target->FillRect(cQNWin::GetColor(), &d, nullptr);
        target->Unlock(1);
    }
    if (m_dropDown && m_frameImage && target->Lock(0x10)) {
        // The frame image is a grid of three by three cells, so one of 48 by 48 has cells of 16.
        const sQNRect cell{0, 0, static_cast<i32>(m_frameImage->GetWidth()) / 3,
                           static_cast<i32>(m_frameImage->GetHeight()) / 3};
        target->FrameBlit(m_frameImage, &cell, &d, false);
        target->Unlock(0x10);
    }
    auto rowTop = [&](i32 index) {
        return d.top + m_rowMargin + (index - m_topIndex) * m_rowHeight;
    };
    if (m_highlightAlpha != 0 && m_selection != -1 && IsRowVisible(m_selection)) {
        const i32 top = rowTop(m_selection);
        // One pixel in from either side, and cut at the bottom so it cannot run out of the list.
        const sQNRect rect{d.left + 1, top, d.right - 1, std::min(top + m_rowHeight, d.bottom)};
        if (m_highlightAlpha == 1.0f) {
            if (target->Lock(1)) {
                target->FillRect(m_highlightColour, &rect, nullptr);
                target->Unlock(1);
            }
        } else if (target->Lock(0x40)) {
            target->TintRect(m_highlightColour, &rect, m_highlightAlpha);
            target->Unlock(0x40);
        }
    }
    if (!m_font) {
        return true;
    }
    const bool enabled = IsEnabled();
    const i32 textLeft = d.left + m_textMargin;
    const i32 textRight = d.right - m_textMargin;
    const i32 lineHeight = m_font->GetLineHeight();
    const i32 last = std::min(ItemCount(), m_topIndex + m_visibleRows);
    for (i32 i = std::max(m_topIndex, 0); i < last; ++i) {
        const std::string& text = m_items[static_cast<size_t>(i)]->Text();
        // Disabled wins over selected, so a disabled list shows its selected row in the disabled
        // text colour.
        u32 colour =
            !enabled ? m_textColours[1] : (i == m_selection ? m_textColours[2] : m_textColours[0]);
        size_t from = 0;
        size_t length = text.size();
        // A leading # gives the row its own colour and is not shown: "#FF0000Stop" prints "Stop"
        // with red 255. "##" stands for a plain #, so "##1" prints "#1". A single # with fewer
        // than six characters after it prints nothing. In a disabled list the mark is still
        // hidden, but its colour is not used.
        if (text.size() >= 2 && text[0] == '#' && text[1] == '#') {
            from = 1;
        } else if (!text.empty() && text[0] == '#') {
            if (text.size() >= 7) {
                from = 7;
                if (enabled) {
                    // Exactly the six characters after the mark; fewer than three numbers
                    // leave the row in its state colour.
                    char digits[7] = {};
                    text.copy(digits, 6, 1);
                    unsigned r = 0, g = 0, b = 0;
                    if (std::sscanf(digits, "%02x%02x%02x", &r, &g, &b) == 3) {
                        colour =
                            MakeColor(static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b));
                    }
                }
            } else {
                from = text.size();
            }
        }
        length = text.size() - std::min(from, text.size());
        const char* shown = text.data() + std::min(from, text.size());
        const i32 top = rowTop(i);
        // Centres the line in a taller row: a line of 14 in a row of 20 starts 3 lower.
        const i32 textTop = top + (m_rowHeight - lineHeight) / 2;
        const sQNRect rect{textLeft, textTop, textRight, std::min(textTop + m_rowHeight, d.bottom)};
        // Cuts the text to the characters that fit the width; if none fit, the row is skipped.
        const i32 n = m_font->FitChars(shown, static_cast<i32>(length), textRight - textLeft);
        if (n <= 0) {
            continue;
        }
        if (colour == kUnset) {
            m_font->DrawTextClipped(target, rect.left, rect.top, shown, static_cast<u32>(n), &rect);
        } else {
            cQNString part(shown, static_cast<u32>(n));
            m_font->DrawAligned(target, &rect, &part, colour, 0);
        }
    }
    // Drawn last so that rows cannot cover it. The first colour takes the top and left, the second
    // the bottom and right, which gives the raised or sunken look. The border runs round the rows
    // and leaves the scroll bar outside.
    if (m_bevel) {
        if (target->Lock(4)) {
            const i32 r = d.right - 1;
            const i32 b = d.bottom - 1;
            target->DrawLine(d.left, d.top, r, d.top, m_borderColours[0], 1);
            target->DrawLine(d.left, d.top, d.left, b, m_borderColours[0], 1);
            target->DrawLine(d.left, b, r, b, m_borderColours[1], 1);
            target->DrawLine(r, d.top, r, b, m_borderColours[1], 1);
            target->Unlock(4);
        }
    } else if (m_outline && target->Lock(8)) {
        target->DrawRectOutline(&d, m_borderColours[0], 1);
        target->Unlock(8);
    }
    return true;
}

// Makes a plain list, not a drop-down. Null when memory runs out.
cIQNUnknown* QNCreateWinListBox() {
    auto* list = new (std::nothrow) cQNWinListBox(false);
    return list ? static_cast<cIQNWin*>(list) : nullptr;
}
