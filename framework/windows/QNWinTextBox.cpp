/*
 * Keeps a text as one string of bytes with a table of line starts, and shows, scrolls and edits
 * it. An edit replaces the string, rebuilds the table from just before the changed line, puts the
 * caret back in range and ends in AfterEdit, which scrolls, checks the bars and asks for a redraw.
 * The caret is held twice, as an index and as a line and column, and the two must be changed
 * together. Adding or removing a scroll bar changes the room for text, so layout and bars call
 * each other to a limited depth. The blink timer only posts events.
 */
#include "QNWinTextBox.h"

#include "QNCursorManager.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"
#include "QNWinScrollBar.h"
#include "QNWinTextEdit.h"

#include "framework/core/QNStopwatch.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontCodePage.h"

#include <algorithm>
#include <new>

namespace {

// Each tick flips the caret once, so a full cycle of shown and hidden takes a second.
constexpr u32 kBlinkMs = 500;
constexpr u32 kTextCursorId = 2;
constexpr char kLineFeed = '\n';

// The values are the Windows virtual-key codes.
enum : u32 {
    kKeyBackspace = 8,
    kKeyEscape = 27,
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyInsert = 45,
    kKeyDelete = 46,
};

u32 DisplayColour(u8 r, u8 g, u8 b) {
    cIQNDisplay* display = QNWinDisplay();
    return display ? display->MakeColor(r, g, b) & 0xFFFF : 0;
}

} // namespace

cQNWinTextBox::cQNWinTextBox(u32 style) {
    Reset(style);
}

cQNWinTextBox::~cQNWinTextBox() {
    cQNWinTextBox::Shutdown();
}

void cQNWinTextBox::Reset(u32 style) {
    m_text.Assign("");
    m_lines.clear();
    m_caretLine = m_caretColumn = m_caretIndex = 0;
    m_style = 0;
    m_insetX = 5;
    m_insetY = 0;
    m_topLine = 0;
    m_lineHeight = 16;
    m_maxLength = 0xFFFFFFFF;
    m_caretColour = 0;
    m_caretShown = false;
    cQNWin::SetColor(DisplayColour(128, 192, 192));
    m_frameColour = DisplayColour(0, 0, 0);
    ComputeTextWidth();
    ComputeTextHeight();
    // Set before SetStyle below, which may start the timer. The pointer is passed as a cQNWin
    // because OnBlinkTimer casts it back to exactly that type, and with several bases another type
    // could mean another address.
    m_blink.SetCallback(&cQNWinTextBox::OnBlinkTimer,
                        reinterpret_cast<QNWord>(static_cast<cQNWin*>(this)));
    // m_style is 0 at this point, so every bit of the new style counts as changed and takes
    // effect.
    SetStyle(style);
}

// Double-byte text ------------------------------------------------------------------------

u32 cQNWinTextBox::Snap(u32 i) {
    // Moves an index that falls on a trail byte back to its lead byte; with a single-byte font
    // every index is a character's start. For "A" followed by one double-byte character, Snap(2)
    // is 1, Previous(3) is 1 and Next(1) is 3.
    cQNFontCodePage* font = cQNWinTextEdit::DoubleByteFont(m_font);
    return font ? cQNWinTextEdit::CharStart(font, m_text.Text(), i) : i;
}

u32 cQNWinTextBox::Previous(u32 i) {
    return i == 0 ? 0 : Snap(i - 1);
}

u32 cQNWinTextBox::Next(u32 i) {
    const u32 length = m_text.Size();
    if (i >= length) {
        return length;
    }
    cQNFontCodePage* font = cQNWinTextEdit::DoubleByteFont(m_font);
    return font ? std::min(cQNWinTextEdit::NextCharStart(font, m_text.Text(), i), length) : i + 1;
}

// The window ------------------------------------------------------------------------------

bool cQNWinTextBox::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNWinTextBox) {
        *out = static_cast<cIQNWinTextBox*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinTextBox::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinTextBox::Release() {
    return cQNWin::Release();
}

bool cQNWinTextBox::DoMessage(const sQNMessage* event) {
    // The tick posted by OnBlinkTimer arrives here as an ordinary message, so the caret state is
    // changed outside the timer's callback.
    if (event && event->id == kQNEventTextBoxBlink) {
        ToggleCaret();
        return true;
    }
    return cQNWin::DoMessage(event);
}

void cQNWinTextBox::OnBlinkTimer(QNWord user) {
    // On the timer thread: only a post, which the queue takes under its lock; the window
    // itself is never touched here.
    if (cQNWinManager* manager = cQNWinManager::GetInstance()) {
        manager->PostEvent(reinterpret_cast<cQNWin*>(user), kQNEventTextBoxBlink, 0, 0, 0);
    }
}

void cQNWinTextBox::ToggleCaret() {
    m_caretShown = !m_caretShown;
    Invalidate();
}

void cQNWinTextBox::SyncBlink() {
    // A read-only box has no blinking caret, so both bits must be set. Asking IsRunning first
    // keeps a repeated call from restarting the timer.
    const bool wanted = (m_style & QNTEXTBOX_BLINKCARET) && (m_style & QNTEXTBOX_EDITABLE);
    if (wanted && !m_blink.IsRunning()) {
        m_blink.StartPeriodic(kBlinkMs);
    } else if (!wanted && m_blink.IsRunning()) {
        m_blink.Stop();
    }
}

bool cQNWinTextBox::Init() {
    if (IsInitialized()) {
        return true;
    }
    if (!m_font) {
        cQNWinResourceManager* resources = QNWinResources();
        // The box is not initialized yet, so SetFont only stores the font; the layout waits for
        // Relayout at the end.
        SetFont(resources ? resources->GetFont(0) : nullptr);
    }
    m_lines.reserve(256);
    ComputeTextWidth();
    if (m_style & QNTEXTBOX_EDITABLE) {
        cQNCursorManager* cursors = GetCursorManager();
        SetCursor(cursors ? cursors->GetCursor(kTextCursorId) : nullptr, false);
    }
    if ((m_style & QNTEXTBOX_BLINKCARET) && (m_style & QNTEXTBOX_EDITABLE) &&
        !m_blink.IsRunning()) {
        m_blink.StartPeriodic(kBlinkMs);
    }
    if (!cQNWin::Init()) {
        return false;
    }
    Relayout();
    return true;
}

bool cQNWinTextBox::Shutdown() {
    if (m_font) {
        m_font->Release();
        m_font = nullptr;
    }
    if (m_blink.IsRunning()) {
        // Stop waits for a running callback; the pause lets a tick under way end too.
        m_blink.Stop();
        cQNStopwatch wait(kQNStopwatchMilliseconds, 0);
        wait.BusyWait(100);
    }
    RemoveScrollBar(true);
    RemoveScrollBar(false);
    return cQNWin::Shutdown();
}

void cQNWinTextBox::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    // The new size is in place by now, and the order goes on from it: the lines depend on the
    // width, and the bars can be placed only once Relayout has decided which of them exist.
    ComputeTextWidth();
    Relayout();
    PlaceScrollBars();
    UpdateVerticalBar();
    Invalidate();
}

void cQNWinTextBox::SetColor(u32 colour) {
    cQNWin::SetColor(colour);
    // Without the fill bit Draw does not use this colour, so no redraw is needed.
    if (m_style & QNTEXTBOX_FILLBACKGROUND) {
        Invalidate();
    }
}

// Layout ----------------------------------------------------------------------------------

void cQNWinTextBox::ComputeTextWidth() {
    // The inset counts on both sides and the vertical bar takes its width as well: 200 wide with
    // insets of 5 and a bar of 16 leaves 174.
    m_textWidth = GetWidth() - 2 * m_insetX - (m_vBar ? m_vBar->GetWindow()->GetWidth() : 0);
}

void cQNWinTextBox::ComputeTextHeight() {
    m_textHeight = GetHeight() - 2 * m_insetY - (m_hBar ? m_hBar->GetWindow()->GetHeight() : 0);
}

// Works out all that depends on size, font and bars, each step using the one before: line height,
// visible lines, text width, line table, caret, top line. UpdateScrollBars comes last because it
// compares the finished table with the room, and a bar it adds leads back here with less room.
void cQNWinTextBox::Relayout() {
    // A font of no line height counts as none: every division by it stays defined.
    const i32 fontHeight = m_font ? m_font->GetLineHeight() : 0;
    m_lineHeight = fontHeight > 0 ? static_cast<u32>(fontHeight) : 16;
    ComputeTextHeight();
    // Only whole lines count: a text height of 100 with lines of 16 gives 6.
    m_visibleLines = m_textHeight > 0 ? static_cast<u32>(m_textHeight) / m_lineHeight : 0;
    ComputeTextWidth();
    BuildLines(0);
    ClampCaret();
    if (m_lines.empty()) {
        m_topLine = 0;
    } else if (m_topLine >= m_lines.size()) {
        m_topLine = static_cast<u32>(m_lines.size()) - 1;
    }
    UpdateScrollBars();
}

// Rebuilds the line starts after fromLine and keeps those up to it, which must still be right for
// the present text. A negative or too large fromLine is brought into the table. For non-empty text
// the table always begins with 0 and rises, which IndexToLineColumn relies on.
void cQNWinTextBox::BuildLines(i32 fromLine) {
    const std::string& text = m_text.Text();
    const u32 length = m_text.Size();
    if (length == 0) {
        m_lines.clear();
        m_caretIndex = m_caretLine = m_caretColumn = 0;
        UpdateHorizontalRange();
        return;
    }
    if (m_lines.empty()) {
        m_lines.push_back(0);
    }
    const u32 from =
        std::min(static_cast<u32>(std::max(fromLine, 0)), static_cast<u32>(m_lines.size()) - 1);
    m_lines.resize(from + 1);
    u32 pos = m_lines[from];
    const bool wrap = (m_style & QNTEXTBOX_WORDWRAP) && m_font;
    while (pos < length) {
        u32 end = length;
        if (wrap) {
            const i32 n =
                m_font->BreakLine(text.data() + pos, static_cast<i32>(length - pos), m_textWidth);
            // A break that makes no progress ends the table: the rest is one line.
            end = n > 0 ? std::min(pos + static_cast<u32>(n), length) : length;
        } else {
            const size_t feed = text.find(kLineFeed, pos);
            end = feed == std::string::npos ? length : static_cast<u32>(feed) + 1;
        }
        if (end >= length) {
            break;
        }
        m_lines.push_back(end);
        pos = end;
    }
    // A final line feed opens an empty last line, so that the caret can stand there. "ab\ncd\n"
    // has the length 6 and gets the starts 0, 3 and 6.
    if (text.back() == kLineFeed && m_lines.back() != length) {
        m_lines.push_back(length);
    }
    UpdateHorizontalRange();
}

// The length includes the line feed that ends the line: with the starts 0, 3 and 6 and the length
// 6, the lines are 3, 3 and 0 long. A line past the table gets the last one's length.
u32 cQNWinTextBox::GetLineLength(u32 line) {
    const u32 length = m_text.Size();
    if (length == 0 || m_lines.empty()) {
        return 0;
    }
    if (line + 1 < m_lines.size()) {
        return m_lines[line + 1] - m_lines[line];
    }
    return length - m_lines.back();
}

// Points into the whole text, so the line has no terminator of its own and must be read with
// GetLineLength. The pointer holds only until the text changes.
const char* cQNWinTextBox::LineText(u32 line) {
    if (m_lines.empty()) {
        return m_text.Text().data();
    }
    return m_text.Text().data() + m_lines[std::min<size_t>(line, m_lines.size() - 1)];
}

void cQNWinTextBox::IndexToLineColumn(u32 index, u32* line, u32* column) {
    *line = 0;
    *column = 0;
    if (m_lines.empty() || m_text.Size() == 0 || index == 0) {
        return;
    }
    // The last line starting at or before the index: the table is read only inside its
    // size, and after a final line feed it holds the empty last line.
    auto above = std::upper_bound(m_lines.begin(), m_lines.end(), index);
    const u32 found = static_cast<u32>(above - m_lines.begin()) - 1;
    *line = found;
    *column = index - m_lines[found];
}

u32 cQNWinTextBox::LineColumnToIndex(u32 line, u32 column) {
    if (m_text.Size() == 0 || m_lines.empty()) {
        return 0;
    }
    // The line is held inside the table but the column is not, so the sum can pass the end of the
    // text. The insert and delete methods bring the index into range themselves.
    return m_lines[std::min<size_t>(line, m_lines.size() - 1)] + column;
}

void cQNWinTextBox::ClampCaret() {
    if (m_text.Size() == 0) {
        m_caretIndex = m_caretLine = m_caretColumn = 0;
        return;
    }
    m_caretIndex = std::min(m_caretIndex, m_text.Size());
    IndexToLineColumn(m_caretIndex, &m_caretLine, &m_caretColumn);
}

void cQNWinTextBox::StepBackOverLineFeed() {
    // Only a line feed inside the caret's own line: at column 0 the one before belongs to
    // the line above, and stepping over it would leave the column below zero.
    if (m_caretIndex > 0 && m_caretColumn > 0 && m_text.Text()[m_caretIndex - 1] == kLineFeed) {
        --m_caretIndex;
        --m_caretColumn;
    }
}

// Finds the smallest count of characters, from start up to n - 1, whose width passes the test;
// when none does, or there is no font, the answer is n. ColumnFromX and PointToLineColumn differ
// in the test they pass in.
template <class F> u32 cQNWinTextBox::FirstCount(const char* text, u32 n, u32 start, F test) {
    if (!m_font) {
        return n;
    }
    cQNFontCodePage* wide = cQNWinTextEdit::DoubleByteFont(m_font);
    const u8* t = reinterpret_cast<const u8*>(text);
    // The width of the first c characters as the font measures it, kept up as c grows:
    // advances, then the last one's cell; a byte without a glyph ends the measure.
    i64 advances = 0;
    bool stopped = false;
    for (u32 c = 0; c < n; ++c) {
        i64 w = 0;
        // Bytes of a double-byte text cannot be measured one by one, so the prefix is measured
        // afresh each time.
        if (wide) {
            w = m_font->GetTextWidth(text, c);
        } else if (c > 0) {
            const u8 last = t[c - 1];
            if (!stopped && m_font->HasGlyph(last)) {
                // The last character counts with its full cell, the earlier ones with their
                // advance. With an advance of 8 and a cell of 10, one character is 10 wide, two
                // are 18 and three are 26.
                w = advances + m_font->GetCharWidth(last);
                advances += m_font->GetAdvance(last);
            } else {
                stopped = true;
                w = advances;
            }
        }
        if (c >= start && test(w)) {
            return c;
        }
    }
    return n;
}

sQNPoint cQNWinTextBox::LineColumnToPoint(u32 line, u32 column) {
    const i32 w = m_font ? m_font->GetTextWidth(LineText(line), column) : 0;
    return {w + m_insetX, (static_cast<i32>(line) - static_cast<i32>(m_topLine)) *
                              static_cast<i32>(m_lineHeight)};
}

u32 cQNWinTextBox::ColumnFromX(u32 line, i32 x) {
    if (m_lines.empty() || x <= m_insetX) {
        return 0;
    }
    const u32 length = GetLineLength(line);
    // Lets x equal the width, so an x from LineColumnToPoint leads back to the same column on the
    // same line. An x inside a character goes to the column after it.
    return FirstCount(LineText(line), length, 0, [&](i64 w) { return x <= w + m_insetX; });
}

void cQNWinTextBox::PointToLineColumn(i32 x, i32 y, u32* line, u32* column) {
    *line = 0;
    *column = 0;
    if (m_text.Size() == 0 || m_lines.empty()) {
        return;
    }
    // A point above the box counts as the first visible row, one below the text as the last line.
    // The sum is in 64 bits, so it cannot wrap before it is limited.
    const i64 row = y < 0 ? 0 : y / static_cast<i64>(m_lineHeight);
    *line = static_cast<u32>(std::min<i64>(m_topLine + row, static_cast<i64>(m_lines.size()) - 1));
    const u32 length = GetLineLength(*line);
    *column = FirstCount(LineText(*line), length, 0,
                         [&](i64 w) { return static_cast<i64>(x) - m_insetX < w; });
}

void cQNWinTextBox::ScrollToCaret() {
    const u32 before = m_topLine;
    if (m_caretLine < m_topLine) {
        m_topLine = m_caretLine;
    } else if (m_caretLine >= m_topLine + m_visibleLines) {
        m_topLine = m_caretLine + 1 > m_visibleLines ? m_caretLine - m_visibleLines + 1 : 0;
    }
    if (m_topLine != before) {
        // Draw takes the top line back from the vertical bar, so a change that the bar did not
        // learn of would be undone by the next Draw.
        UpdateVerticalBar();
    }
}

// Scroll bars -----------------------------------------------------------------------------

i32 cQNWinTextBox::GetWidestLine() {
    if (!m_font) {
        return 0;
    }
    i32 widest = 0;
    // Measures every line at each call, so the cost grows with the whole text.
    for (u32 line = 0; line < m_lines.size(); ++line) {
        u32 count = 0;
        widest =
            std::max(widest, m_font->GetTrimmedWidth(LineText(line), GetLineLength(line), &count));
    }
    return widest;
}

void cQNWinTextBox::UpdateHorizontalRange() {
    // Whenever the lines change: scrolling reaches exactly the widest line's end.
    if (m_hBar) {
        // A widest line of 500 in a text width of 174 gives the range 0 to 326; when all lines
        // fit, it is 0 to 0.
        m_hBar->SetRange(0, std::max(GetWidestLine() - m_textWidth, 0));
    }
}

void cQNWinTextBox::UpdateScrollBars() {
    // Adding or removing a bar calls Relayout, which calls this again. Each bar changes the room
    // and so may change the need for a bar; the depth limit ends a layout that would otherwise
    // switch back and forth for ever.
    if (m_barDepth > 2) {
        return;
    }
    ++m_barDepth;
    if (m_style & QNTEXTBOX_VSCROLLBAR) {
        if (m_lines.size() > m_visibleLines) {
            AddScrollBar(true);
        } else {
            RemoveScrollBar(true);
        }
    }
    // Wrapped lines are broken at the text width, so word wrap leaves nothing to scroll sideways.
    if ((m_style & QNTEXTBOX_HSCROLLBAR) && !(m_style & QNTEXTBOX_WORDWRAP)) {
        if (GetWidestLine() > m_textWidth) {
            AddScrollBar(false);
        } else {
            RemoveScrollBar(false);
        }
    }
    --m_barDepth;
}

void cQNWinTextBox::AddScrollBar(bool vertical) {
    // A reference to the member itself: once it is set, the Relayout below counts the bar's size
    // as taken.
    cIQNWinScrollBar*& bar = vertical ? m_vBar : m_hBar;
    if (bar) {
        return;
    }
    cQNWinResourceManager* resources = QNWinResources();
    bar = resources ? resources->CreateScrollBar(vertical ? 0 : 1, vertical ? 2 : 1, 0, 100, 0)
                    : nullptr;
    if (!bar) {
        return;
    }
    cQNWin* window = bar->GetWindow();
    if (!AddChild(window)) {
        bar->Release();
        bar = nullptr;
        return;
    }
    // When the new bar has ended up with the focus, the box takes it back, so that typing still
    // reaches the text.
    if (GetFocusWindow() == window) {
        SetFocus();
    }
    Relayout();
    PlaceScrollBars();
    UpdateVerticalBar();
}

void cQNWinTextBox::RemoveScrollBar(bool vertical) {
    cIQNWinScrollBar*& bar = vertical ? m_vBar : m_hBar;
    if (!bar) {
        return;
    }
    cIQNWinScrollBar* gone = bar;
    // The member is cleared before the window goes, because the width and height sums ask a
    // non-null bar for its size. The local pointer keeps the control for the final Release.
    bar = nullptr;
    DestroyChild(gone->GetWindow());
    gone->Release();
    if (IsInitialized()) {
        Relayout();
    }
}

// The bars lie in the box's own coordinates along its right and lower edges, so they must be
// placed again after each change of size.
void cQNWinTextBox::PlaceScrollBars() {
    const i32 w = GetWidth();
    const i32 h = GetHeight();
    if (m_vBar) {
        cQNWin* window = m_vBar->GetWindow();
        window->SetRect(w + 1 - window->GetWidth(), 0, w, h);
    }
    if (m_hBar) {
        cQNWin* window = m_hBar->GetWindow();
        window->SetRect(0, h - window->GetHeight(), w, h);
    }
}

void cQNWinTextBox::UpdateVerticalBar() {
    // The page count below divides by the visible lines, so a box too low for a single line is
    // left out here.
    if (!m_vBar || m_visibleLines == 0) {
        return;
    }
    const u32 count = static_cast<u32>(m_lines.size());
    // The highest top line that still fills the box: 20 lines with 6 visible give 14, and the page
    // count is 20 / 6 + 1 = 4.
    const u32 m = count > m_visibleLines ? count - m_visibleLines : 0;
    m_vBar->SetRange(0, static_cast<i32>(m));
    m_vBar->SetStepCounts(m, count / m_visibleLines + 1);
    m_vBar->SetValue(static_cast<i32>(m_topLine));
}

// Keys and the pointer --------------------------------------------------------------------

bool cQNWinTextBox::OnKeyDown(u32 key, u32 modifiers) {
    const bool editable = (m_style & QNTEXTBOX_EDITABLE) != 0;
    const u32 length = m_text.Size();
    const u32 count = static_cast<u32>(m_lines.size());
    bool moved = false;
    switch (key) {
    case kKeyBackspace:
        if (editable && m_caretIndex > 0) {
            const u32 from = Previous(m_caretIndex);
            // A double-byte character goes as a pair through DeleteChars. Both delete methods
            // scroll and redraw by themselves, so this case returns without reaching the common
            // end.
            if (m_caretIndex - from > 1) {
                DeleteChars(from, m_caretIndex - from);
            } else {
                DeleteChar(m_caretIndex - 1, true);
            }
        }
        return true;
    case kKeyDelete:
        if (editable && m_caretIndex < length) {
            const u32 to = Next(m_caretIndex);
            if (to - m_caretIndex > 1) {
                DeleteChars(m_caretIndex, to - m_caretIndex);
            } else {
                DeleteChar(m_caretIndex, false);
            }
        }
        return true;
    case kKeyUp:
    case kKeyDown:
    case kKeyPageUp:
    case kKeyPageDown: {
        const bool up = key == kKeyUp || key == kKeyPageUp;
        if (count == 0 || (up && m_caretLine == 0) || (!up && m_caretLine + 1 >= count)) {
            return true;
        }
        // The caret keeps its place across the box, not its column: the x on the old line is
        // turned into a column of the new one, which matters with characters of unequal width.
        const i32 x = LineColumnToPoint(m_caretLine, m_caretColumn).x;
        u32 line = m_caretLine;
        if (key == kKeyUp) {
            line -= 1;
        } else if (key == kKeyDown) {
            line += 1;
        } else if (key == kKeyPageUp) {
            line = line < m_visibleLines ? 0 : line - m_visibleLines;
        } else {
            line = line + m_visibleLines >= count ? count - 1 : line + m_visibleLines;
        }
        m_caretLine = line;
        m_caretColumn = ColumnFromX(line, x);
        m_caretIndex = LineColumnToIndex(line, m_caretColumn);
        StepBackOverLineFeed();
        moved = true;
        break;
    }
    case kKeyEnd: {
        const u32 lineLength = GetLineLength(m_caretLine);
        if (m_caretColumn != lineLength) {
            m_caretColumn = lineLength;
            m_caretIndex = LineColumnToIndex(m_caretLine, m_caretColumn);
            // The line's length includes its line feed, so the caret would stand at the start of
            // the next line. For "ab\n" at the start of the text, End first gives index 3 and this
            // brings it back to 2.
            StepBackOverLineFeed();
            moved = true;
        }
        break;
    }
    case kKeyHome:
        if (m_caretColumn != 0) {
            m_caretColumn = 0;
            m_caretIndex = LineColumnToIndex(m_caretLine, 0);
            moved = true;
        }
        break;
    case kKeyLeft:
        if (m_caretIndex > 0) {
            // The step is a whole character, so it is -2 over a double-byte one.
            MoveCaret(static_cast<i32>(Previous(m_caretIndex)) - static_cast<i32>(m_caretIndex));
            moved = true;
        }
        break;
    case kKeyRight:
        if (m_caretIndex < length) {
            MoveCaret(static_cast<i32>(Next(m_caretIndex) - m_caretIndex));
            moved = true;
        }
        break;
    case kKeyInsert:
        m_style ^= QNTEXTBOX_INSERTTOGGLE;
        return true;
    case kKeyEscape:
        // Escape is left to the notify target, whose answer is passed on; OnKeyUp does the same
        // with the release.
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    default:
        return true;
    }
    if (moved) {
        ScrollToCaret();
        Invalidate();
    }
    return true;
}

bool cQNWinTextBox::OnKeyUp(u32 key, u32 modifiers) {
    if (key == kKeyEscape) {
        return SendMessage(GetNotifyTarget(), kQNEventKeyUp, key, modifiers, 0);
    }
    return true;
}

bool cQNWinTextBox::OnChar(u8 character) {
    // Enter arrives as a carriage return but the text holds line feeds only. Other control
    // characters, the tab among them, are refused.
    if (character == 13) {
        character = 10;
    }
    if (!(m_style & QNTEXTBOX_EDITABLE) || (character < 0x20 && character != 10)) {
        return false;
    }
    if (cQNFontCodePage* wide = cQNWinTextEdit::DoubleByteFont(m_font)) {
        // Lead and trail come one message each: the pair goes in whole or not at all.
        if (m_refuseTrail) {
            m_refuseTrail = false;
            return false;
        }
        if (m_pendingLead >= 0) {
            const char pair[2] = {static_cast<char>(m_pendingLead), static_cast<char>(character)};
            m_pendingLead = -1;
            InsertText(pair, 2, m_caretIndex);
            ScrollToCaret();
            return true;
        }
        if (wide->IsLeadByte(character)) {
            // Room for both bytes is checked at the lead byte. At 9 of 10 bytes the pair is
            // refused although one byte would fit, and the flag makes the next call drop the
            // trail, which would otherwise go in as a character of its own.
            if (static_cast<u64>(m_text.Size()) + 2 > m_maxLength) {
                m_refuseTrail = true;
                return false;
            }
            m_pendingLead = character;
            return true;
        }
    }
    const bool inserted = InsertChar(static_cast<char>(character), m_caretIndex);
    ScrollToCaret();
    return inserted;
}

bool cQNWinTextBox::OnLButtonDown(i32 x, i32 y, u32) {
    if (m_style & QNTEXTBOX_EDITABLE) {
        u32 line = 0;
        u32 column = 0;
        // The column found may fall inside a double-byte character; SetCaretLineColumn moves it
        // back to the start.
        PointToLineColumn(x, y, &line, &column);
        SetCaretLineColumn(line, column);
        Invalidate();
    }
    return true;
}

// Drawing ---------------------------------------------------------------------------------

void cQNWinTextBox::ClipLine(u32 line, i32 offset, u32* from, u32* count, i32* x) {
    // Picks the part of a line to draw when it is scrolled by offset pixels: from is the first
    // character drawn, count how many, and x where they begin, without the draw rectangle's left.
    // It uses the font unchecked, so the caller must have one.
    const char* text = LineText(line);
    const u32 length = GetLineLength(line);
    auto trimmed = [&](const char* t, u32 n) {
        u32 unused = 0;
        return m_font->GetTrimmedWidth(t, n, &unused);
    };
    *from = 0;
    *x = m_insetX;
    if (offset != 0) {
        u32 k = length;
        i32 width = trimmed(text, length);
        for (u32 c = 1; c <= length; ++c) {
            const i32 w = trimmed(text, c);
            // A character cut by the left edge is left out whole. With characters 8 wide, an
            // offset of 20 and an inset of 5, three are skipped and the text begins at 24 + 5 - 20
            // = 9.
            if (w >= offset) {
                k = c;
                width = w;
                break;
            }
        }
        *from = k;
        *x = width + m_insetX - offset;
    }
    const u32 rest = length - std::min(*from, length);
    *count = rest;
    for (u32 c = 1; c <= rest; ++c) {
        // The character that reaches the right edge is still included; DrawTextClipped is given
        // the draw rectangle to cut it. With a text width of 174 and x at 9, 165 pixels are left
        // and 21 characters of 8 are drawn.
        if (trimmed(text + *from, c) >= m_textWidth - *x) {
            *count = c;
            break;
        }
    }
}

bool cQNWinTextBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    if (m_vBar) {
        // When there is a vertical bar, its value decides what is shown, so moving the bar scrolls
        // the text with no further call.
        m_topLine = static_cast<u32>(std::max(m_vBar->GetValue(), 0));
    }
    const i32 offset = m_hBar ? m_hBar->GetValue() : 0;
    const u32 count = static_cast<u32>(m_lines.size());
    // Held to the table's size, so a top line past the end leads to no drawing instead of a read
    // outside the table.
    const u32 last = std::min<u32>(m_topLine + m_visibleLines, count);
    if ((m_style & QNTEXTBOX_FILLBACKGROUND) && target->Lock(1)) {
        target->FillRect(cQNWin::GetColor(), &d, nullptr);
        target->Unlock(1);
    }
    const bool focused = GetFocusWindow() == this;
    if ((m_style & QNTEXTBOX_FOCUSFRAME) && focused && target->Lock(8)) {
        target->DrawRectOutline(&d, m_frameColour, 1);
        target->Unlock(8);
    }
    if (m_font) {
        const bool wrap = (m_style & QNTEXTBOX_WORDWRAP) && !m_hBar;
        i32 y = d.top + m_insetY;
        for (u32 line = m_topLine; line < last; ++line, y += static_cast<i32>(m_lineHeight)) {
            u32 from = 0;
            u32 n = GetLineLength(line);
            i32 x = d.left + m_insetX;
            if (!wrap) {
                i32 lineX = 0;
                ClipLine(line, offset, &from, &n, &lineX);
                x = d.left + lineX;
            }
            const char* text = LineText(line) + from;
            // The line feed is part of the line's length but is not drawn.
            if (n > 0 && text[n - 1] == kLineFeed) {
                --n;
            }
            // A line with nothing shown moves on: later lines may still show text.
            if (n == 0) {
                continue;
            }
            m_font->DrawTextClipped(target, x, y, text, n, &d);
        }
        // The caret needs the focus, the shown half of the blink and a line within view. It is two
        // pixels thick from a line height of 24 up.
        if (m_caretShown && focused && m_caretLine >= m_topLine &&
            m_caretLine < m_topLine + m_visibleLines) {
            const i32 x =
                m_font->GetTextWidth(LineText(m_caretLine), m_caretColumn) + m_insetX + d.left;
            const i32 y = static_cast<i32>((m_caretLine - m_topLine) * m_lineHeight) + d.top;
            if (target->Lock(4)) {
                target->DrawLine(x, y, x, y + static_cast<i32>(m_lineHeight), m_caretColour,
                                 m_lineHeight < 24 ? 1 : 2);
                target->Unlock(4);
            }
        }
    }
    return true;
}

// Editing ---------------------------------------------------------------------------------

std::string cQNWinTextBox::Stripped(const char* text, u32 count) {
    // Keeps line feeds and every byte from 0x20 up, so "a\r\nb" becomes "a\nb" and tabs vanish.
    // The comparison is unsigned because bytes from 0x80 up, as in double-byte characters, would
    // be negative as signed chars. A null text gives an empty string.
    std::string out;
    out.reserve(count);
    for (u32 i = 0; text && i < count; ++i) {
        const u8 c = static_cast<u8>(text[i]);
        if (c >= 0x20 || c == static_cast<u8>(kLineFeed)) {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

void cQNWinTextBox::AfterEdit() {
    // Scrolling relies on the caret's line, so the callers rebuild the table and clamp the caret
    // before they come here.
    ScrollToCaret();
    UpdateScrollBars();
    Invalidate();
}

bool cQNWinTextBox::InsertChar(char c, u32 index) {
    const u8 byte = static_cast<u8>(c);
    if ((byte < 0x20 && c != kLineFeed) || m_text.Size() >= m_maxLength) {
        return false;
    }
    index = std::min(index, m_text.Size());
    if (m_lines.empty()) {
        m_lines.push_back(0);
    }
    u32 line = 0;
    u32 column = 0;
    // The line is looked up before the text changes, while the table still matches it.
    IndexToLineColumn(index, &line, &column);
    std::string text = m_text.Text();
    text.insert(text.begin() + index, c);
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    MoveCaret(1);
    // Rebuilding starts one line early: with word wrap, a change at the start of a line can alter
    // where the line above breaks. The line and column that MoveCaret took from the old table are
    // put right by ClampCaret.
    BuildLines(static_cast<i32>(line) - 1);
    ClampCaret();
    AfterEdit();
    return true;
}

void cQNWinTextBox::InsertText(const char* chars, u32 count, u32 index) {
    index = std::min(index, m_text.Size());
    std::string add = Stripped(chars, count);
    if (add.empty()) {
        return;
    }
    // The test comes before the subtraction because the numbers are unsigned: a limit set below
    // the present length must give no room, not a huge one.
    const u64 room = m_maxLength > m_text.Size() ? m_maxLength - m_text.Size() : 0;
    if (add.size() > room) {
        add.resize(static_cast<size_t>(room));
        // A cut never parts a lead byte from its trail.
        cQNFontCodePage* wide = cQNWinTextEdit::DoubleByteFont(m_font);
        if (wide && !add.empty()) {
            const u32 start =
                cQNWinTextEdit::CharStart(wide, add, static_cast<u32>(add.size()) - 1);
            // A lone lead byte at the cut is dropped too. With room for 3, "ab" and a double-byte
            // character are cut to "ab".
            if (wide->IsLeadByte(static_cast<u8>(add[start])) && start + 1 == add.size()) {
                add.resize(start);
            }
        }
        if (add.empty()) {
            return;
        }
    }
    if (m_lines.empty()) {
        m_lines.push_back(0);
    }
    u32 line = 0;
    u32 column = 0;
    IndexToLineColumn(index, &line, &column);
    std::string text = m_text.Text();
    text.insert(index, add);
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    MoveCaret(static_cast<i32>(add.size()));
    BuildLines(static_cast<i32>(line) - 1);
    ClampCaret();
    AfterEdit();
}

void cQNWinTextBox::DeleteChar(u32 index, bool moveBack) {
    const u32 length = m_text.Size();
    if (length == 0) {
        return; // nothing to delete
    }
    // An index past the end deletes the last character.
    index = std::min(index, length - 1);
    u32 line = 0;
    u32 column = 0;
    IndexToLineColumn(index, &line, &column);
    std::string text = m_text.Text();
    text.erase(index, 1);
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    if (moveBack) {
        MoveCaret(-1);
    }
    m_caretIndex = index;
    BuildLines(static_cast<i32>(line) - 1);
    ClampCaret();
    // Once the whole text fits again it is shown from its first line.
    if (m_lines.size() <= m_visibleLines) {
        m_topLine = 0;
    }
    AfterEdit();
}

bool cQNWinTextBox::DeleteChars(u32 index, u32 count) {
    const u32 length = m_text.Size();
    if (length == 0 || count == 0) {
        return false;
    }
    // Index and count are both held to the text: in 10 characters, deleting 5 from index 8 removes
    // 2. The caret ends up where the removed part began.
    index = std::min(index, length - 1);
    // Only the characters that exist go.
    count = std::min(count, length - index);
    u32 line = 0;
    u32 column = 0;
    IndexToLineColumn(index, &line, &column);
    std::string text = m_text.Text();
    text.erase(index, count);
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    m_caretIndex = index;
    BuildLines(static_cast<i32>(line) - 1);
    ClampCaret();
    AfterEdit();
    return true;
}

void cQNWinTextBox::SetText(const char* chars, u32 count) {
    // The old text goes before chars is read, so chars must not point into the box's own text, as
    // the result of GetTextData does.
    m_text.Assign("");
    std::string text = Stripped(chars, count);
    if (text.empty()) {
        // With no text, Relayout empties the line table and puts the caret and the top line at 0.
        Relayout();
    } else {
        if (text.size() > m_maxLength) {
            text.resize(m_maxLength);
        }
        m_text.Assign(text.data(), static_cast<u32>(text.size()));
        BuildLines(0);
        m_caretIndex = m_text.Size();
        IndexToLineColumn(m_caretIndex, &m_caretLine, &m_caretColumn);
        StepBackOverLineFeed();
        UpdateScrollBars();
    }
    // A lead byte still waiting for its trail belonged to typing into the old text.
    m_pendingLead = -1;
    m_refuseTrail = false;
    Invalidate();
}

void cQNWinTextBox::SetText(cIQNString* text) {
    cQNString copy(text);
    SetText(copy.Text().data(), copy.Size());
}

bool cQNWinTextBox::InsertCharAt(char c, u32 line, u32 column) {
    return InsertChar(c, LineColumnToIndex(line, column));
}

void cQNWinTextBox::InsertTextAt(const char* text, u32 count, u32 line, u32 column) {
    InsertText(text, count, LineColumnToIndex(line, column));
}

void cQNWinTextBox::DeleteCharAt(u32 line, u32 column, bool moveBack) {
    DeleteChar(LineColumnToIndex(line, column), moveBack);
}

void cQNWinTextBox::DeleteBetween(u32 line1, u32 column1, u32 line2, u32 column2) {
    const u32 a = LineColumnToIndex(line1, column1);
    const u32 b = LineColumnToIndex(line2, column2);
    DeleteChars(a, b > a ? b - a : a - b);
}

void cQNWinTextBox::DeleteCharsAt(u32 line, u32 column, u32 count) {
    DeleteChars(LineColumnToIndex(line, column), count);
}

bool cQNWinTextBox::SetCaretIndex(u32 index) {
    // An index past the end means the end of the text; one inside a double-byte character moves to
    // its start.
    m_caretIndex = index > m_text.Size() ? m_text.Size() : index;
    m_caretIndex = Snap(m_caretIndex);
    IndexToLineColumn(m_caretIndex, &m_caretLine, &m_caretColumn);
    Invalidate();
    return true;
}

bool cQNWinTextBox::SetCaretLineColumn(u32 line, u32 column) {
    if (m_lines.empty()) {
        m_caretLine = m_caretColumn = m_caretIndex = 0;
        return true;
    }
    m_caretLine = std::min<u32>(line, static_cast<u32>(m_lines.size()) - 1);
    m_caretColumn = std::min(column, GetLineLength(m_caretLine));
    m_caretIndex = m_lines[m_caretLine] + m_caretColumn;
    const u32 snapped = Snap(m_caretIndex);
    // The column goes back by as much as the index, so both still name the same place. No redraw
    // is asked for here; OnLButtonDown does that itself.
    m_caretColumn -= m_caretIndex - snapped;
    m_caretIndex = snapped;
    return true;
}

void cQNWinTextBox::MoveCaret(i32 delta) {
    // The sum is made in 64 bits, so a step below zero is limited to 0 and does not wrap. The
    // limit is the present length, which is why the insert methods store the new text before they
    // move the caret.
    const i64 to = std::clamp<i64>(static_cast<i64>(m_caretIndex) + delta, 0, m_text.Size());
    m_caretIndex = static_cast<u32>(to);
    IndexToLineColumn(m_caretIndex, &m_caretLine, &m_caretColumn);
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinTextBox::GetWindow() {
    return this;
}

void cQNWinTextBox::SetCaretColor(u32 colour) {
    m_caretColour = colour;
}

void cQNWinTextBox::GetTextRect(sQNRect* out) {
    *out = {m_insetX, m_insetY, m_insetX + m_textWidth, m_insetY + m_textHeight};
}

void cQNWinTextBox::SetFont(cIQNFont* font) {
    QNHoldReference(m_font, font);
    // Which bytes are lead bytes depends on the font, so a half-typed character is dropped with
    // the old one.
    m_pendingLead = -1;
    m_refuseTrail = false;
    if (IsInitialized()) {
        Relayout();
        Invalidate();
    }
}

bool cQNWinTextBox::LineUp() {
    if (m_topLine > 0) {
        --m_topLine;
    }
    Invalidate();
    return true;
}

bool cQNWinTextBox::LineDown() {
    if (m_topLine + 1 < m_lines.size()) {
        ++m_topLine;
    }
    Invalidate();
    return true;
}

bool cQNWinTextBox::ScrollToTop() {
    if (m_topLine != 0) {
        m_topLine = 0;
        Invalidate();
    }
    return true;
}

bool cQNWinTextBox::ScrollToBottom() {
    if (m_lines.size() > m_visibleLines) {
        // Puts the last line at the foot of the box: with 20 lines and 6 visible the top becomes
        // 14.
        m_topLine = static_cast<u32>(m_lines.size()) - m_visibleLines;
        Invalidate();
    }
    return true;
}

bool cQNWinTextBox::PageUp() {
    if (m_topLine == 0) {
        return false;
    }
    m_topLine = m_topLine > m_visibleLines ? m_topLine - m_visibleLines : 0;
    Invalidate();
    return true;
}

bool cQNWinTextBox::PageDown() {
    const u32 count = static_cast<u32>(m_lines.size());
    if (count == 0 || m_topLine + 1 >= count) {
        return false;
    }
    // Goes on by a page while lines remain below the view, and otherwise to the last line. With 20
    // lines and 6 visible, 10 leads to 16 and 14 to 19.
    m_topLine = (count > m_visibleLines && m_topLine < count - m_visibleLines)
                    ? m_topLine + m_visibleLines
                    : count - 1;
    Invalidate();
    return true;
}

u32 cQNWinTextBox::GetMaxLength() {
    return m_maxLength;
}

void cQNWinTextBox::SetMaxLength(u32 count) {
    // Counts bytes, so a double-byte character uses two. Text that is already longer is kept; only
    // later insertions and a later SetText are held to the limit.
    m_maxLength = count;
}

u32 cQNWinTextBox::GetTopLine() {
    return m_topLine;
}

u32 cQNWinTextBox::GetLineCount() {
    return static_cast<u32>(m_lines.size());
}

u32 cQNWinTextBox::GetLineHeight() {
    return m_lineHeight;
}

void cQNWinTextBox::SetFocusFrame(bool on, u32 colour) {
    m_style = on ? (m_style | QNTEXTBOX_FOCUSFRAME) : (m_style & ~QNTEXTBOX_FOCUSFRAME);
    m_frameColour = colour;
}

i32 cQNWinTextBox::GetHorizontalInset() {
    return m_insetX;
}

void cQNWinTextBox::SetHorizontalInset(i32 inset) {
    if (inset == m_insetX) {
        return;
    }
    m_insetX = inset;
    ComputeTextWidth();
    // The inset changes the text width and with it where wrapped lines break, so the table is
    // built again.
    Relayout();
    if (IsInitialized()) {
        Invalidate();
    }
}

i32 cQNWinTextBox::GetVerticalInset() {
    return m_insetY;
}

void cQNWinTextBox::SetVerticalInset(i32 inset) {
    if (inset == m_insetY) {
        return;
    }
    m_insetY = inset;
    if (IsInitialized()) {
        Invalidate();
    }
}

void cQNWinTextBox::FitHeightToLines() {
    const i32 h = GetHeight() - 2 * m_insetY;
    const i32 lh = static_cast<i32>(m_lineHeight);
    if (h % lh != 0) {
        // Rounds down to whole lines: a height of 100 with no inset and lines of 16 becomes 96.
        SetHeight((h / lh) * lh + 2 * m_insetY);
    }
    PlaceScrollBars();
    UpdateVerticalBar();
    Invalidate();
}

// On entry count is the room in the buffer, on return the number of bytes copied, with no
// terminator added. With a null buffer only the number is worked out, and it still does not exceed
// the count passed in.
void cQNWinTextBox::CopyText(char* buffer, u32* count) {
    *count = std::min(*count, m_text.Size());
    if (buffer) {
        std::copy_n(m_text.Text().data(), *count, buffer);
    }
}

void cQNWinTextBox::GetText(cIQNString* out) {
    out->Assign(m_text.Text().data(), m_text.Size());
}

const char* cQNWinTextBox::GetTextData() {
    // Empty text gives null, so callers must test for it. Otherwise the pointer holds until the
    // text changes.
    return m_text.Size() == 0 ? nullptr : m_text.Text().data();
}

u32 cQNWinTextBox::GetLength() {
    return m_text.Size();
}

void cQNWinTextBox::AddStyle(u32 bits) {
    if ((m_style & bits) == 0) {
        SetStyle(m_style | bits);
    }
}

void cQNWinTextBox::SetStyle(u32 style) {
    if (style == m_style) {
        return;
    }
    if (style & QNTEXTBOX_WORDWRAP) {
        // Wrapping wins over the horizontal bar: a style that asks for both loses the bar's bit.
        style &= ~QNTEXTBOX_HSCROLLBAR;
    }
    const u32 changed = style ^ m_style;
    // Stored before the calls below, since SyncBlink and Relayout read the new style from the
    // member.
    m_style = style;
    SyncBlink();
    if (changed & (QNTEXTBOX_EDITABLE | QNTEXTBOX_WORDWRAP | QNTEXTBOX_VSCROLLBAR)) {
        Relayout();
        Invalidate();
        cQNCursorManager* cursors = GetCursorManager();
        // The text cursor belongs to an editable box only; a read-only one gets none of its own.
        SetCursor((style & QNTEXTBOX_EDITABLE) && cursors ? cursors->GetCursor(kTextCursorId)
                                                          : nullptr,
                  false);
    }
}

void cQNWinTextBox::RemoveStyle(u32 bits) {
    if (m_style & bits) {
        SetStyle(m_style & ~bits);
    }
}

bool cQNWinTextBox::TestStyle(u32 bits) {
    // One of the given bits is enough for true.
    return (m_style & bits) != 0;
}

u32 cQNWinTextBox::GetStyle() {
    return m_style;
}

cIQNUnknown* QNCreateWinTextBox() {
    auto* box = new (std::nothrow) cQNWinTextBox(0xFFFF);
    // Goes to cIQNUnknown by way of the window's interface, as the class has more than one
    // interface among its bases. A failed allocation gives null.
    return box ? static_cast<cIQNWin*>(box) : nullptr;
}
