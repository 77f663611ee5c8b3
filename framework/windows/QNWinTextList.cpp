/*
 * Wraps two-column text entries into display lines and draws the ones that fit, scrolling by whole
 * lines. Changes go into m_entries; Layout cuts both texts of an entry to the column widths and
 * rebuilds m_lines, which Draw and the scrolling methods use. The top line, m_top, is shared with
 * a scroll bar child: UpdateScrollBar hands it to the bar and Draw reads it back. Nothing can be
 * laid out without fonts, so Init and Layout both fill missing ones first.
 */
#include "QNWinTextList.h"

#include "QNWinResourceManager.h"
#include "QNWinScrollBar.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <new>

namespace {

// Stands for a window colour not chosen yet; Init replaces it with a resource colour.
constexpr u32 kUnset = 0xDEADBEEF;

// The new font gains its reference before the old one loses its own. If both are the same font and
// the slot had the last reference, the other order would destroy it before it is stored again. A
// null font just empties the slot.
void Hold(cIQNFont*& slot, cIQNFont* font) {
    if (font) {
        font->AddRef();
    }
    if (slot) {
        slot->Release();
    }
    slot = font;
}

} // namespace

cQNWinTextList::cQNWinTextList() {
    cQNWin::SetColor(kUnset);
    if (QNWinResources()) {
        m_frameColours[0] = QNWinColorById(19);
        m_frameColours[1] = QNWinColorById(20);
    }
}

cQNWinTextList::~cQNWinTextList() {
    cQNWinTextList::Shutdown();
}

// The pointer handed out is the list part of the object, whose address differs from the window
// part. The caller owes a Release for it. Other ids, and a null out, go to the window class.
bool cQNWinTextList::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinTextList) {
        *out = static_cast<cIQNWinTextList*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinTextList::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinTextList::Release() {
    return cQNWin::Release();
}

cQNWin* cQNWinTextList::GetWindow() {
    return this;
}

void cQNWinTextList::FillFonts() {
    cQNWinResourceManager* resources = QNWinResources();
    cIQNFont* font = resources ? resources->GetFont(0) : nullptr;
    // Only empty slots are filled, so fonts given through SetFonts before Init stay.
    if (!m_leftFont) {
        Hold(m_leftFont, font);
    }
    if (!m_rightFont) {
        Hold(m_rightFont, font);
    }
}

bool cQNWinTextList::Init() {
    if (IsInitialized()) {
        return true;
    }
    FillFonts();
    if (GetColor() == kUnset) {
        cQNWin::SetColor(QNWinColorById(1));
    }
    cQNWin::Init();
    Layout();
    return true;
}

bool cQNWinTextList::Shutdown() {
    Hold(m_leftFont, nullptr);
    Hold(m_rightFont, nullptr);
    return cQNWin::Shutdown();
}

void cQNWinTextList::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    Layout();
}

// Looks the bar up by its id at each call, so a removed bar is simply not found. Don't release the
// result, and don't use it after RemoveScrollBar.
cIQNWinScrollBar* cQNWinTextList::GetScrollBar() {
    cIQNWinScrollBar* bar = nullptr;
    if (!QueryChildByID(kQNTextListBarId, kIID_IQNWinScrollBar, reinterpret_cast<void**>(&bar)) ||
        !bar) {
        return nullptr;
    }
    bar->Release(); // the tree holds it
    return bar;
}

// Asks the font again for each remainder. With 10 characters and a break after 6, the first piece
// has 6; the next answer covers the last 4, so the loop ends and they become the final piece.
// Layout passes keepEmpty for the left column, so an entry with an empty left text still takes one
// line.
std::vector<cQNString> cQNWinTextList::Cut(cIQNFont* font, cQNString& text, i32 width,
                                           bool keepEmpty) {
    std::vector<cQNString> pieces;
    const char* rest = text.Data();
    i32 length = static_cast<i32>(text.Length());
    while (length > 0) {
        const i32 count = font->BreakLine(rest, length, width);
        if (count <= 0 || count >= length) {
            break;
        }
        pieces.emplace_back(rest, static_cast<u32>(count));
        rest += count;
        length -= count;
    }
    if (length > 0 || keepEmpty) {
        pieces.emplace_back(rest, static_cast<u32>(length));
    }
    return pieces;
}

// Must run after a change to entries, fonts, split or size, as m_lines holds copies of the cut
// text and colours. The first pass may find more lines than fit and add a scroll bar; its width
// narrows the columns, so the second pass wraps everything again.
void cQNWinTextList::Layout() {
    for (int pass = 0; pass < 2; ++pass) {
        FillFonts();
        m_lines.clear();
        m_lineHeight = m_rightFont ? m_rightFont->GetLineHeight() : 0;
        // Without fonts or a line height nothing is laid out.
        if (!m_leftFont || !m_rightFont || m_lineHeight <= 0) {
            m_visible = 0;
            return;
        }
        m_visible = GetHeight() / m_lineHeight;
        cIQNWinScrollBar* bar = GetScrollBar();
        const i32 b = bar ? bar->GetWindow()->GetWidth() : 0;
        const i32 w = GetWidth();
        i32 leftWidth = 0;
        i32 rightWidth = 0;
        // For width 200 and no bar, -1 gives the right column (200 - 6) / 2 = 97 and the left 97 -
        // 5 = 92. A split at 80 gives the left 72 and the right 200 - 3 - 80 = 117.
        if (m_split == -1) {
            rightWidth = (w - 6 - b) / 2;
            leftWidth = rightWidth - 5;
        } else {
            leftWidth = m_split - 8;
            rightWidth = w - 3 - m_split - b;
        }
        leftWidth = std::max(leftWidth, 0);
        rightWidth = std::max(rightWidth, 0);
        for (sQNTextListItem& entry : m_entries) {
            const size_t first = m_lines.size();
            for (cQNString& piece : Cut(m_leftFont, entry.left, leftWidth, true)) {
                m_lines.push_back({piece, cQNString(), entry.leftColour, entry.rightColour});
            }
            const i32 n = static_cast<i32>(m_lines.size() - first);
            // The right text's lines are counted before it is cut, because they decide its first
            // row. With 3 left lines and 1 right line it starts at first + 2; with 1 left and 3
            // right it starts at first, and two new rows are appended.
            const i32 m =
                entry.right.IsEmpty()
                    ? 0
                    : m_rightFont->CountLines(entry.right.Data(), entry.right.Length(), rightWidth);
            // A right text shorter than the left ends on the entry's last line.
            size_t slot = first + static_cast<size_t>(std::max(n - m, 0));
            for (cQNString& piece : Cut(m_rightFont, entry.right, rightWidth, false)) {
                if (slot < m_lines.size()) {
                    m_lines[slot].right = piece;
                } else {
                    m_lines.push_back({cQNString(), piece, entry.leftColour, entry.rightColour});
                }
                ++slot;
            }
        }
        // A bar that was added makes room for itself: once more, beside it.
        if (pass == 0 && !bar && static_cast<i32>(m_lines.size()) > m_visible &&
            AddScrollBar(true, 0)) {
            continue;
        }
        PlaceScrollBar();
        UpdateScrollBar();
        return;
    }
}

bool cQNWinTextList::AddScrollBar(bool on, u32) {
    cQNWinResourceManager* resources = QNWinResources();
    if (!resources || !on || GetScrollBar()) {
        return false;
    }
    cIQNWinScrollBar* bar = resources->CreateScrollBar(kQNTextListBarId, 2, 0, 0, 0);
    if (!bar) {
        return false;
    }
    const bool added = AddChild(bar->GetWindow());
    // The child tree holds an added bar, so the reference from creation is given up here.
    bar->Release();
    if (added) {
        PlaceScrollBar();
        UpdateScrollBar();
    }
    return added;
}

void cQNWinTextList::RemoveScrollBar(bool on) {
    if (!on) {
        return;
    }
    if (cQNWin* bar = GetChildByID(kQNTextListBarId)) {
        DestroyChild(bar);
    }
}

void cQNWinTextList::PlaceScrollBar() {
    if (cQNWin* bar = GetChildByID(kQNTextListBarId)) {
        const i32 w = GetWidth();
        bar->SetRect(w + 1 - bar->GetWidth(), 0, w, GetHeight());
    }
}

// Adds a bar when lines overflow, removes it when they fit, else sets its range and position. Here
// m is the highest top line: with 25 lines and 10 visible the range is 0 to 15 and the step counts
// are 15 and 25 / 10 + 1 = 3. The return for m_visible 0 also guards that division.
void cQNWinTextList::UpdateScrollBar() {
    if (m_visible == 0) {
        return;
    }
    const i32 lines = static_cast<i32>(m_lines.size());
    const i32 m = lines - m_visible;
    cIQNWinScrollBar* bar = GetScrollBar();
    if (!bar) {
        if (m >= 1) {
            AddScrollBar(true, 0);
        }
        return;
    }
    if (m < 1) {
        RemoveScrollBar(true);
        return;
    }
    bar->SetRange(0, m);
    bar->SetStepCounts(static_cast<u32>(m), static_cast<u32>(lines / m_visible + 1));
    bar->SetValue(GetTopLine());
}

bool cQNWinTextList::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    i32 b = 0;
    if (cIQNWinScrollBar* bar = GetScrollBar()) {
        // The bar may have been moved since the last draw, so its value wins over m_top. Code that
        // changes m_top must call UpdateScrollBar, or the change is lost here.
        m_top = bar->GetValue();
        b = bar->GetWindow()->GetWidth();
    }
    const sQNRect& d = GetDrawRectRef();
    if (m_fill && target->Lock(1)) {
        target->FillRect(GetColor(), &d, nullptr);
        target->Unlock(1);
    }
    if (m_frame && target->Lock(4)) {
        target->DrawLine(d.left, d.top, d.right, d.top, m_frameColours[0], 1);
        target->DrawLine(d.left, d.top, d.left, d.bottom, m_frameColours[0], 1);
        target->DrawLine(d.left, d.bottom, d.right, d.bottom, m_frameColours[1], 1);
        target->DrawLine(d.right, d.top, d.right, d.bottom, m_frameColours[1], 1);
        target->Unlock(4);
    }
    if (!m_leftFont || !m_rightFont) {
        return true;
    }
    const i32 leftX = d.left + 3;
    const i32 end = d.right - b - 3;
    // For d from 0 to 200 without a bar, end is 197 and the right column starts at (197 + 3) / 2 =
    // 100, in step with the widths in Layout: 3 + 92 + 5.
    const i32 rightX = m_split == -1 ? (end + d.left + 3) / 2 : d.left + m_split;
    for (i32 i = 0; i < m_visible; ++i) {
        const i64 index = static_cast<i64>(m_top) + i;
        if (index < 0 || index >= static_cast<i64>(m_lines.size())) {
            break;
        }
        sQNTextListItem& line = m_lines[static_cast<size_t>(index)];
        const i32 y = d.top + i * m_lineHeight;
        if (!line.left.IsEmpty()) {
            m_leftFont->DrawString(target, leftX, y, &line.left, line.leftColour);
        }
        if (!line.right.IsEmpty()) {
            const i32 x = m_rightAlign ? end - m_rightFont->GetTextWidth(line.right.Data(),
                                                                         line.right.Length())
                                       : rightX;
            m_rightFont->DrawString(target, x, y, &line.right, line.rightColour);
        }
    }
    return true;
}

bool cQNWinTextList::OnKeyDown(u32 key, u32 modifiers) {
    if (HasCapture()) {
        return false;
    }
    switch (key) {
    case 33:
        PageUp();
        return true;
    case 34:
        PageDown();
        return true;
    case 38:
        LineUp();
        return true;
    case 40:
        LineDown();
        return true;
    default:
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    }
}

bool cQNWinTextList::OnKeyUp(u32 key, u32 modifiers) {
    return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
}

bool cQNWinTextList::OnMouseMove(i32, i32, u32) {
    return true;
}

// Only stores the entry; a direct caller must run Layout to see it. An index at or past the count
// appends.
void cQNWinTextList::InsertEntry(u32 index, cIQNString* left, cIQNString* right, u32 leftColour,
                                 u32 rightColour) {
    sQNTextListItem item{cQNString(left), cQNString(right), leftColour, rightColour};
    if (index < m_entries.size()) {
        m_entries.insert(m_entries.begin() + index, std::move(item));
    } else {
        m_entries.push_back(std::move(item));
    }
}

void cQNWinTextList::AddEntry(const char* left, const char* right, u32 leftColour, u32 rightColour,
                              u32 index) {
    cQNString l(left ? left : "");
    cQNString r(right ? right : "");
    InsertEntry(index, &l, &r, leftColour, rightColour);
    Invalidate();
    if (IsInitialized()) {
        Layout();
    }
}

// The fonts' colours are stored in the entry now, so a later SetFonts does not recolour it. A
// missing font gives 0.
void cQNWinTextList::AddEntryDefault(const char* left, const char* right, u32 index) {
    AddEntry(left, right, m_leftFont ? m_leftFont->GetColor() : 0,
             m_rightFont ? m_rightFont->GetColor() : 0, index);
}

void cQNWinTextList::SetFonts(cIQNFont* left, cIQNFont* right) {
    Hold(m_leftFont, left);
    Hold(m_rightFont, right);
}

void cQNWinTextList::SetRightAlign(bool on) {
    m_rightAlign = on;
}

void cQNWinTextList::SetFillBackground(bool on) {
    m_fill = on;
}

void cQNWinTextList::SetSplit(i32 x) {
    m_split = x;
    Layout();
}

void cQNWinTextList::LineUp() {
    EnsureLineVisible(m_top - 1);
}

void cQNWinTextList::LineDown() {
    // One line on while lines follow (keeping the next line visible would move nothing).
    if (m_top + m_visible < static_cast<i32>(m_lines.size())) {
        SetTopLine(m_top + 1);
    }
}

void cQNWinTextList::ScrollToTop() {
    if (!m_lines.empty()) {
        SetTopLine(0);
    }
}

void cQNWinTextList::ScrollToBottom() {
    const i32 n = static_cast<i32>(m_lines.size());
    if (n > 0) {
        SetTopLine(n > m_visible ? n - m_visible : 0);
    }
}

void cQNWinTextList::PageUp() {
    if (!m_lines.empty()) {
        SetTopLine(std::max(m_top + 1 - m_visible, 0));
    }
}

void cQNWinTextList::PageDown() {
    const i32 n = static_cast<i32>(m_lines.size());
    if (n > 0 && m_top < n - m_visible) {
        SetTopLine(m_top - 1 + m_visible);
    }
}

bool cQNWinTextList::IsLineVisible(i32 line) {
    return m_top <= line && line < m_top + m_visible;
}

void cQNWinTextList::EnsureLineVisible(i32 line) {
    if (line < m_top) {
        SetTopLine(line);
    } else if (line > m_top + m_visible - 1) {
        SetTopLine(line - m_visible + 1);
    }
    UpdateScrollBar();
    Invalidate();
}

// With 25 lines and 10 visible, 40 becomes 15 and -3 becomes 0. The limits come before
// UpdateScrollBar, which passes m_top to the bar.
void cQNWinTextList::SetTopLine(i32 line) {
    m_top = line;
    const i32 n = static_cast<i32>(m_lines.size());
    if (n > m_visible) {
        m_top = std::min(m_top, n - m_visible);
    }
    m_top = std::max(m_top, 0);
    UpdateScrollBar();
    Invalidate();
}

i32 cQNWinTextList::GetLineCount() {
    return static_cast<i32>(m_lines.size());
}

i32 cQNWinTextList::GetTopLine() {
    return m_top;
}

void cQNWinTextList::SetFrame(bool on) {
    m_frame = on;
}

void cQNWinTextList::SetFrameColors(u32 topLeft, u32 bottomRight) {
    m_frameColours[0] = topLeft;
    m_frameColours[1] = bottomRight;
}

bool cQNWinTextList::RemoveEntry(u32 index) {
    if (index >= m_entries.size()) {
        return false;
    }
    m_entries.erase(m_entries.begin() + index);
    Layout();
    Invalidate();
    return true;
}

void cQNWinTextList::Clear() {
    m_entries.clear();
    m_lines.clear();
    Invalidate();
}

bool cQNWinTextList::GetEntry(cIQNString* left, cIQNString* right, u32 index) {
    if (index >= m_entries.size()) {
        return false;
    }
    if (left) {
        left->AssignFrom(&m_entries[index].left);
    }
    if (right) {
        right->AssignFrom(&m_entries[index].right);
    }
    return true;
}

bool cQNWinTextList::SetEntryText(const char* text, u32 index, bool leftColumn) {
    if (index >= m_entries.size()) {
        return false;
    }
    (leftColumn ? m_entries[index].left : m_entries[index].right) = cQNString(text ? text : "");
    Layout();
    Invalidate();
    return true;
}

// Display lines carry copies of the colours, so Layout must run for a new one to show.
bool cQNWinTextList::SetEntryColor(u32 colour, u32 index, bool leftColumn) {
    if (index >= m_entries.size()) {
        return false;
    }
    (leftColumn ? m_entries[index].leftColour : m_entries[index].rightColour) = colour;
    Layout();
    Invalidate();
    return true;
}

bool cQNWinTextList::ReservedA(u32, u32) {
    return false;
}

u32 cQNWinTextList::ReservedB() {
    return 0;
}

// The cast picks one of two cIQNUnknown bases; a direct conversion would be ambiguous. Null when
// memory runs out.
cIQNUnknown* QNCreateWinTextList() {
    auto* list = new (std::nothrow) cQNWinTextList();
    return list ? static_cast<cIQNWin*>(list) : nullptr;
}
