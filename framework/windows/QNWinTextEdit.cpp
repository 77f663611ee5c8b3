/*
 * Implements a single-line edit field that keeps its text as bytes and shows the part from
 * m_firstVisible on. Keys, characters and mouse input change the text, the caret and the two
 * selection ends, then ScrollToCaret moves the view and Invalidate asks for a redraw, where Draw
 * works out the visible run again. The selection runs between m_anchor and m_selectionEnd and is
 * empty when they are equal. Each text change is reported to the notify target. With a double-byte
 * font, indexes are kept on character starts by Snap, Previous and Next.
 */
#include "QNWinTextEdit.h"

#include "QNCursorManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "framework/graphics/QNFontCodePage.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

// Marks a colour nobody has set. Init replaces it from the resources, and DrawTextRun takes it to
// mean that the font draws without a colour given. A caller cannot use this very value as a real
// colour.
constexpr u32 kUnset = 0xDEADBEEF;
constexpr u32 kTextCursorId = 2;

enum : u32 {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyLeft = 37,
    kKeyRight = 39,
    kKeyDelete = 46,
};

} // namespace

// The base's calls are named outright: its SetColor takes no state, and its SetRect skips the
// minimum size, which would be measured before there is a font. The unset background lets Init
// tell an owner's colour from none.
cQNWinTextEdit::cQNWinTextEdit(bool editable) : m_editable(editable) {
    cQNWin::SetColor(kUnset);
    cQNWin::SetRect(0, 0, 128, 64);
}

// Shutdown may thus run a second time on a field its owner has already shut down, so it must stay
// harmless when repeated.
cQNWinTextEdit::~cQNWinTextEdit() {
    cQNWinTextEdit::Shutdown();
}

// Double-byte text ------------------------------------------------------------------------

cQNFontCodePage* cQNWinTextEdit::DoubleByteFont(cIQNFont* font) {
    auto* codePage = dynamic_cast<cQNFontCodePage*>(font);
    if (!codePage) {
        return nullptr;
    }
    const u32 page = codePage->GetCodePage();
    return page == 932 || page == 936 || page == 950 ? codePage : nullptr;
}

// Finds the start of the character that holds byte i. With a single byte at 0 and a pair at 1 and
// 2, asking for 2 steps from 0 to 1, sees that the next start is 3, and returns 1. An index at or
// past the end comes back unchanged, so a caret behind the last character stays valid. The cost
// grows with i.
u32 cQNWinTextEdit::CharStart(cQNFontCodePage* font, const std::string& text, u32 i) {
    if (i >= text.size()) {
        return i;
    }
    // A trail byte can look like a lead byte: only a walk from the front tells them apart.
    u32 at = 0;
    // Ends because NextCharStart moves on by at least one byte.
    while (true) {
        const u32 next = NextCharStart(font, text, at);
        if (next > i) {
            return at;
        }
        at = next;
    }
}

// The index i must itself be a character start, or a trail byte may be read as a lead. At or past
// the end the result is i + 1, beyond the text, so callers that need a valid index clamp it.
u32 cQNWinTextEdit::NextCharStart(cQNFontCodePage* font, const std::string& text, u32 i) {
    if (i >= text.size()) {
        return i + 1;
    }
    // A lead byte that is the last byte of the text has no partner and counts as one character,
    // which keeps the step inside the text.
    const bool pair = font->IsLeadByte(static_cast<u8>(text[i])) && i + 1 < text.size();
    return i + (pair ? 2 : 1);
}

// Moves an index back to the start of its character. Text in a single-byte font needs no walk.
u32 cQNWinTextEdit::Snap(u32 i) {
    cQNFontCodePage* font = DoubleByteFont(m_font);
    return font ? CharStart(font, m_text.Text(), i) : i;
}

// Steps back one byte and then to the start of the character found there: with a pair at 1 and 2,
// Previous(3) snaps 2 back to 1.
u32 cQNWinTextEdit::Previous(u32 i) {
    if (i == 0) {
        return 0;
    }
    return Snap(i - 1);
}

// Expects a character start and stops at the end of the text, so it can be called with the caret
// anywhere.
u32 cQNWinTextEdit::Next(u32 i) {
    if (i >= Length()) {
        return Length();
    }
    cQNFontCodePage* font = DoubleByteFont(m_font);
    return font ? std::min(NextCharStart(font, m_text.Text(), i), Length()) : i + 1;
}

// The window ------------------------------------------------------------------------------

bool cQNWinTextEdit::QueryInterface(u32 iid, void** out) {
    // The cast must come before the pointer is stored as void*, since the interface part need not
    // lie at the object's own address. The caller receives a reference of its own and has to
    // release it. Other ids go to the base.
    if (out && iid == kIID_IQNWinTextEdit) {
        *out = static_cast<cIQNWinTextEdit*>(this);
        AddRef();
        return true;
    }
    return cQNWin::QueryInterface(iid, out);
}

u32 cQNWinTextEdit::AddRef() {
    return cQNWin::AddRef();
}

u32 cQNWinTextEdit::Release() {
    return cQNWin::Release();
}

// Fills in what the owner left unset and keeps what was set before, so colours and font may be
// chosen ahead of Init. A second call changes nothing.
bool cQNWinTextEdit::Init() {
    if (IsInitialized()) {
        return true;
    }
    m_firstVisible = 0;
    if (cQNWinResourceManager* resources = QNWinResources()) {
        if (!m_font) {
            SetFont(resources->GetFont(0));
        }
        // Entries 1 and 2 are the disabled and the selected text. Entry 0 is not filled here: if
        // unset it stays so, and plain text is drawn without a colour given.
        if (m_textColours[1] == kUnset) {
            m_textColours[1] = resources->GetColor(23);
        }
        if (m_textColours[2] == kUnset) {
            m_textColours[2] = resources->GetColor(24);
        }
        if (cQNWin::GetColor() == kUnset) {
            cQNWin::SetColor(resources->GetColor(21));
        }
        if (m_highlightColour == kUnset) {
            m_highlightColour = resources->GetColor(22);
        }
    }
    if (m_editable) {
        cQNCursorManager* cursors = GetCursorManager();
        SetCursor(cursors ? cursors->GetCursor(kTextCursorId) : nullptr, false);
    }
    // The caret is drawn as this one-character text, the same glyph whose width SetFont stores in
    // m_caretWidth.
    m_caretText[0] = '|';
    m_caretText[1] = 0;
    // Again, so that the minimum size counts the real font.
    SetSize(GetWidth(), GetHeight());
    return cQNWin::Init();
}

// Setting a null font gives up the held one and also resets the metrics and any half-typed
// character.
bool cQNWinTextEdit::Shutdown() {
    Hide();
    SetFont(nullptr);
    return cQNWin::Shutdown();
}

// Here left and top carry the smallest width and height, right and bottom the largest. The border
// counts twice, once for each side: style 3 is 2 thick, so with left and right margins of 3 the
// least width is 2 * 2 + 3 + 3 = 10.
bool cQNWinTextEdit::GetSizeLimits(sQNRect* out) {
    const i32 k = (m_borderStyle == 1 || m_borderStyle == 2) ? 1 : (m_borderStyle == 3 ? 2 : 0);
    out->left = 2 * k + m_margins[0] + m_margins[2];
    out->top = m_margins[1] + m_margins[3] + m_lineHeight + 2 * k;
    out->right = 0x7FFFFFFF;
    out->bottom = 0x7FFFFFFF;
    return true;
}

// Grows a rectangle that is too small to the right and downwards; the top left corner stays where
// the caller put it.
void cQNWinTextEdit::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    sQNRect limits{};
    GetSizeLimits(&limits);
    const i32 width = std::max(right - left, limits.left);
    const i32 height = std::max(bottom - top, limits.top);
    cQNWin::SetRect(left, top, left + width, top + height);
}

// Keeps the mouse cursor in step with the enabled state. Only a call whose mask is exactly the
// enabled bit does so; a mask with further bits goes straight to the base.
u32 cQNWinTextEdit::SetFlags(u32 mask, bool on) {
    if (mask == QNWIN_ENABLED) {
        if (on) {
            if (m_editable) {
                cQNCursorManager* cursors = GetCursorManager();
                SetCursor(cursors ? cursors->GetCursor(kTextCursorId) : nullptr, false);
            }
        } else {
            SetCursor(nullptr, true);
        }
    }
    return cQNWin::SetFlags(mask, on);
}

// A read-only field answers false and is not redrawn. An editable one must be, because caret and
// highlight are drawn only with the focus.
bool cQNWinTextEdit::OnSetFocus(cQNWin*) {
    if (!m_editable) {
        return false;
    }
    Invalidate();
    return true;
}

bool cQNWinTextEdit::OnKillFocus(cQNWin*) {
    Invalidate();
    return true;
}

bool cQNWinTextEdit::OnCaptureLost(cQNWin*) {
    return true;
}

// Measuring -------------------------------------------------------------------------------

sQNRect cQNWinTextEdit::TextArea() {
    const sQNRect& d = GetDrawRectRef();
    return {d.left + m_margins[0], d.top + m_margins[1], d.right - m_margins[2],
            d.bottom - m_margins[3]};
}

// Centres one line in the area: top 10, bottom 40 and line height 16 give 10 + (40 - 16 - 10) / 2
// = 17.
i32 cQNWinTextEdit::TextY(const sQNRect& area) {
    return area.top + (area.bottom - m_lineHeight - area.top) / 2;
}

i32 cQNWinTextEdit::AreaWidth() {
    return GetDrawRectRef().Width() - m_margins[0] - m_margins[2];
}

// Sums advances from a character start. A pair adds the advance of its lead byte once and its
// trail byte is skipped. The sum is kept in 64 bits and clamped, so very long text cannot wrap to
// a negative width.
i32 cQNWinTextEdit::MeasureChars(u32 from, u32 count) {
    if (!m_font) {
        return 0;
    }
    const std::string& text = m_text.Text();
    const u32 end = std::min<u32>(from + count, Length());
    cQNFontCodePage* wide = DoubleByteFont(m_font);
    i64 sum = 0;
    for (u32 i = from; i < end;) {
        sum += m_font->GetAdvance(static_cast<u8>(text[i]));
        i = wide ? NextCharStart(wide, text, i) : i + 1;
    }
    return static_cast<i32>(std::clamp<i64>(sum, INT32_MIN, INT32_MAX));
}

// Maps a window x to the nearest gap between characters. With characters 10 wide, 14 pixels into
// the text falls in the second one, 6 from its end and 4 from its start, so the result is the
// index before it; at 16 it is the index after. A position left of the text gives the first
// visible character, one beyond it the end.
u32 cQNWinTextEdit::CharIndexFromX(i32 x) {
    const u32 length = Length();
    if (!m_font || m_firstVisible >= length) {
        return std::min(m_firstVisible, length);
    }
    const std::string& text = m_text.Text();
    const u8* t = reinterpret_cast<const u8*>(text.data());
    const i64 rel = static_cast<i64>(x) - m_margins[0];
    cQNFontCodePage* wide = DoubleByteFont(m_font);
    // The width of the text from the first visible character to the end of character i,
    // kept up as i grows, as the font measures it: advances, then the last one's cell; a
    // byte without a glyph ends the measure.
    i64 advances = 0;
    i64 previous = 0;
    bool stopped = false;
    for (u32 i = m_firstVisible; i < length;) {
        const u32 next = wide ? std::min(NextCharStart(wide, text, i), length) : i + 1;
        i64 w = advances;
        if (wide) {
            w = advances + m_font->GetTextWidth(text.data() + i, next - i);
            advances += m_font->GetAdvance(t[i]);
        } else if (!stopped && m_font->HasGlyph(t[i])) {
            w = advances + m_font->GetCharWidth(t[i]);
            advances += m_font->GetAdvance(t[i]);
        } else {
            stopped = true;
        }
        // The first character whose right edge lies past the point is the one hit; a tie between
        // its edges goes to the left one.
        if (w > rel) {
            return (w - rel) >= (rel - previous) ? i : next;
        }
        if (stopped) {
            break; // the measure grows no more
        }
        previous = w;
        i = next;
    }
    return length;
}

// Moves the view as little as is needed to show the caret. It must follow a change of m_caret or
// of the text, as m_firstVisible may by then lie beyond the end.
void cQNWinTextEdit::ScrollToCaret() {
    const u32 length = Length();
    if (length == 0) {
        m_caret = 0;
        m_firstVisible = 0;
        return;
    }
    if (m_caret <= m_firstVisible) {
        // The caret becomes the left edge. The limit of length - 1 keeps at least one character in
        // view when the caret stands at the end.
        m_firstVisible = Snap(std::min(m_caret, length - 1));
        return;
    }
    if (!m_font) {
        return;
    }
    const std::string& text = m_text.Text();
    const i64 available = AreaWidth();
    if (m_font->GetTextWidth(text.data() + m_firstVisible, m_caret - m_firstVisible) <= available) {
        return;
    }
    // The first index from the first visible one on whose text up to the caret fits, found
    // by walking back from the caret once (the width of each start from the next one's).
    const u8* t = reinterpret_cast<const u8*>(text.data());
    // With 25 pixels free, characters 10 wide and the caret at 5, index 4 needs 10, 3 needs 20 and
    // 2 needs 30, so the view starts at 3. If not even one character fits, the view starts at the
    // caret itself.
    u32 best = m_caret;
    if (cQNFontCodePage* wide = DoubleByteFont(m_font)) {
        std::vector<u32> starts;
        // The starts are gathered from the front, since walking back could not tell a trail byte
        // from a lead.
        for (u32 i = m_firstVisible; i < m_caret; i = NextCharStart(wide, text, i)) {
            starts.push_back(i);
        }
        i64 w = 0;
        for (size_t k = starts.size(); k-- > 0;) {
            const u32 s = starts[k];
            const u32 e = k + 1 < starts.size() ? starts[k + 1] : m_caret;
            // The last character before the caret counts with its full width, those before it with
            // their advance, as the font's own measure does.
            w = k + 1 == starts.size() ? m_font->GetTextWidth(text.data() + s, e - s)
                                       : w + m_font->GetAdvance(t[s]);
            if (w <= available) {
                best = s;
            }
        }
    } else {
        i64 w = 0;
        for (u32 b = m_caret; b-- > m_firstVisible;) {
            // A measure that starts at a byte without a glyph ends at once, so the width begins
            // again from 0. This is why the loop does not stop at the first start that is too
            // wide: an earlier one may fit again.
            if (!m_font->HasGlyph(t[b])) {
                w = 0;
            } else if (b == m_caret - 1) {
                w = m_font->GetCharWidth(t[b]);
            } else {
                w = m_font->GetAdvance(t[b]) + w;
            }
            if (w <= available) {
                best = b;
            }
        }
    }
    m_firstVisible = best;
}

// Notifications ---------------------------------------------------------------------------

void cQNWinTextEdit::NotifyChanged() {
    SendMessage(GetNotifyTarget(), kQNEventNotify, kQNEditChanged, cQNWin::GetID(), 0);
}

void cQNWinTextEdit::NotifyEnter() {
    SendMessage(GetNotifyTarget(), kQNEventNotify, kQNEditEnter, cQNWin::GetID(), 0);
}

// Editing ---------------------------------------------------------------------------------

bool cQNWinTextEdit::DeleteChars(u32 position, u32 count) {
    if (position == 0 || position > Length() || count == 0) {
        return false;
    }
    std::string text = m_text.Text();
    text.erase(position - 1, count);
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    NotifyChanged();
    return true;
}

// Inserts one byte at the caret without moving it. A pair must not come through here byte by byte,
// or the receiver would be told of half a character.
void cQNWinTextEdit::InsertChar(u8 character) {
    std::string text = m_text.Text();
    text.insert(text.begin() + std::min<u32>(m_caret, Length()), static_cast<char>(character));
    m_text.Assign(text.data(), static_cast<u32>(text.size()));
    NotifyChanged();
}

// Removes the selection if there is one, else the character before the caret. The result tells
// OnKeyDown whether to scroll and redraw.
bool cQNWinTextEdit::Backspace() {
    if (HasSelection()) {
        // The ends may be in either order, as a selection can be dragged to the left.
        const u32 lo = static_cast<u32>(std::max(std::min(m_anchor, m_selectionEnd), 0));
        const u32 hi = static_cast<u32>(std::max(std::max(m_anchor, m_selectionEnd), 0));
        if (m_editable) {
            DeleteChars(lo + 1, hi - lo);
        }
        // In a read-only field the text stays, but the selection still collapses to its left end,
        // which counts as a change to be drawn.
        SetCaretPos(lo);
        return true;
    }
    if (!m_editable || m_caret == 0) {
        return false;
    }
    const u32 from = Previous(m_caret);
    DeleteChars(from + 1, m_caret - from);
    m_caret = from;
    m_anchor = m_selectionEnd = static_cast<i32>(m_caret);
    // With the caret at the left edge, the text before it would be out of sight, so the view goes
    // back ten bytes: from 14 to 4, and from 10 or less to 0.
    if (m_caret == m_firstVisible) {
        m_firstVisible = Snap(m_firstVisible > 10 ? m_firstVisible - 10 : 0);
    }
    return true;
}

// Removes the character after the caret, which itself stays put. A selection is handled exactly as
// Backspace does.
bool cQNWinTextEdit::Delete() {
    if (HasSelection()) {
        return Backspace();
    }
    if (!m_editable || m_caret >= Length()) {
        return false;
    }
    DeleteChars(m_caret + 1, Next(m_caret) - m_caret);
    return true;
}

// Keys that change caret, selection or text set changed, and the scroll and redraw are then done
// once at the end. The key counts as handled even when it did nothing; Escape alone returns the
// notify target's answer.
bool cQNWinTextEdit::OnKeyDown(u32 key, u32 modifiers) {
    const bool shift = (modifiers & kQNModShift) != 0;
    bool changed = false;
    switch (key) {
    case kKeyBackspace:
        changed = Backspace();
        break;
    case kKeyDelete:
        changed = Delete();
        break;
    case kKeyEnter:
        if (m_editable) {
            NotifyEnter();
            // Enter tells the owner and then drops the selection without touching the text.
            changed = HasSelection();
            m_anchor = m_selectionEnd = static_cast<i32>(m_caret);
        }
        break;
    case kKeyEscape:
        return SendMessage(GetNotifyTarget(), kQNEventKeyDown, key, modifiers, 0);
    case kKeyEnd:
    case kKeyHome: {
        const u32 to = key == kKeyEnd ? Length() : 0;
        if (m_caret != to) {
            m_caret = to;
            m_anchor = m_selectionEnd = static_cast<i32>(to);
            changed = true;
        }
        break;
    }
    case kKeyLeft:
        // With shift held the anchor stays and the selection end moves along with the caret.
        // Without it SetCaretPos brings all three together.
        if (shift) {
            if (m_caret > 0) {
                m_caret = Previous(m_caret);
                if (m_selectionEnd > 0) {
                    m_selectionEnd = static_cast<i32>(Previous(static_cast<u32>(m_selectionEnd)));
                }
                changed = true;
            }
        } else {
            // Asked before the move, because SetCaretPos clears the selection. At index 0 the
            // caret cannot move, but a selection that vanishes still needs a redraw.
            changed = m_caret > 0 || HasSelection();
            SetCaretPos(Previous(m_caret));
        }
        break;
    case kKeyRight:
        if (shift) {
            if (m_caret < Length()) {
                m_caret = Next(m_caret);
                if (static_cast<u32>(std::max(m_selectionEnd, 0)) < Length()) {
                    m_selectionEnd = static_cast<i32>(Next(static_cast<u32>(m_selectionEnd)));
                }
                changed = true;
            }
        } else {
            changed = m_caret < Length() || HasSelection();
            SetCaretPos(Next(m_caret));
        }
        break;
    default:
        break;
    }
    if (changed) {
        ScrollToCaret();
        Invalidate();
    }
    return true;
}

// Takes one byte per message and replaces the selection with it. Control characters are refused
// here, since backspace and enter arrive through OnKeyDown.
bool cQNWinTextEdit::OnChar(u8 character) {
    if (!m_editable || character < 0x20) {
        return false;
    }
    // Typing overwrites the selection, so its bytes do not count against the limit.
    const u32 selected = static_cast<u32>(std::abs(m_anchor - m_selectionEnd));
    std::string bytes(1, static_cast<char>(character));
    if (cQNFontCodePage* wide = DoubleByteFont(m_font)) {
        // Lead and trail come one message each: the pair goes in whole or not at all.
        if (m_refuseTrail) {
            m_refuseTrail = false;
            return false;
        }
        if (m_pendingLead >= 0) {
            bytes.insert(bytes.begin(), static_cast<char>(m_pendingLead));
            m_pendingLead = -1;
        } else if (wide->IsLeadByte(character)) {
            // Room for both bytes is asked at the lead. With a limit of 4, 4 bytes of text and 1
            // selected, 4 - 1 + 2 = 5 is too many and the pair is refused.
            if (m_limitOn && static_cast<u64>(Length()) - selected + 2 > m_maxLength) {
                m_refuseTrail = true;
                return false;
            }
            // Nothing is shown or reported yet; the lead waits here for its trail byte.
            m_pendingLead = character;
            return true;
        }
    }
    // Checked before the selection is deleted, so that a refused character leaves the text as it
    // was. For a pair this is a second check, as text or limit may have changed since the lead
    // came.
    if (m_limitOn && static_cast<u64>(Length()) - selected + bytes.size() > m_maxLength) {
        return false;
    }
    if (HasSelection()) {
        // Goes through the key handler, which deletes the selection, puts the caret at its left
        // end and scrolls. The insertion below relies on that caret.
        OnKeyDown(kKeyBackspace, 0);
    }
    if (bytes.size() == 1) {
        InsertChar(character);
    } else {
        std::string text = m_text.Text();
        // Both bytes go in with one assignment and one notification.
        text.insert(std::min<u32>(m_caret, Length()), bytes);
        m_text.Assign(text.data(), static_cast<u32>(text.size()));
        NotifyChanged();
    }
    m_caret += static_cast<u32>(bytes.size());
    m_anchor = m_selectionEnd = static_cast<i32>(m_caret);
    ScrollToCaret();
    Invalidate();
    return true;
}

// Mouse -----------------------------------------------------------------------------------

bool cQNWinTextEdit::OnLButtonDown(i32 x, i32, u32 buttons) {
    if (!m_editable || !SetCapture()) {
        return true;
    }
    const u32 index = Snap(CharIndexFromX(x));
    // With shift the old anchor is kept, so the click extends the selection to the new place.
    if (buttons & kQNModShift) {
        m_caret = index;
    } else {
        SetCaretPos(index);
        m_anchor = static_cast<i32>(m_caret);
    }
    m_selectionEnd = static_cast<i32>(m_caret);
    ScrollToCaret();
    Invalidate();
    return true;
}

// During a drag only the selection end follows the mouse; the caret stays where the press put it.
// Comparing first avoids a redraw for moves within the same character.
bool cQNWinTextEdit::OnMouseMove(i32 x, i32, u32) {
    if (HasCapture()) {
        const i32 index = static_cast<i32>(Snap(CharIndexFromX(x)));
        if (index != m_selectionEnd) {
            m_selectionEnd = index;
            Invalidate();
        }
    }
    return true;
}

bool cQNWinTextEdit::OnLButtonUp(i32 x, i32, u32) {
    if (HasCapture()) {
        ReleaseCapture();
        m_selectionEnd = static_cast<i32>(Snap(CharIndexFromX(x)));
    }
    return true;
}

// Drawing ---------------------------------------------------------------------------------

void cQNWinTextEdit::DrawTextRun(i32 x, i32 y, u32 from, u32 count, u32 state) {
    cQNBuffer* target = GetDrawTarget();
    const u32 colour = m_textColours[state];
    const char* text = m_text.Text().data() + from;
    if (colour == kUnset) {
        m_font->DrawText(target, x, y, text, count);
    } else {
        cQNString run(text, count);
        m_font->DrawString(target, x, y, &run, colour);
    }
}

// Right and bottom lie outside the rectangle, so the last column and row are r - 1 and b - 1.
// Style 1 is an outline in one colour. Style 2 has entry 0 at the left and top and entry 1 at the
// right and bottom. Style 3 adds a second ring one pixel further in, from entries 2 and 3. If the
// lock fails the border is left out.
void cQNWinTextEdit::DrawBorder() {
    cQNBuffer* target = GetDrawTarget();
    const sQNRect& d = GetDrawRectRef();
    const i32 l = d.left, t = d.top, r = d.right, b = d.bottom;
    const u32* c = m_borderColours;
    switch (m_borderStyle) {
    case 1:
        if (target->Lock(8)) {
            target->DrawRectOutline(&d, c[0], 1);
            target->Unlock(8);
        }
        break;
    case 2:
        if (target->Lock(4)) {
            target->DrawLine(l, t, l, b - 1, c[0], 1);
            target->DrawLine(l, t, r - 1, t, c[0], 1);
            target->DrawLine(r - 1, t, r - 1, b - 1, c[1], 1);
            target->DrawLine(l, b - 1, r - 1, b - 1, c[1], 1);
            target->Unlock(4);
        }
        break;
    case 3:
        if (target->Lock(4)) {
            target->DrawLine(r - 1, t, r - 1, b - 1, c[1], 1);
            target->DrawLine(l, b - 1, r - 2, b - 1, c[1], 1);
            target->DrawLine(l, t, r - 2, t, c[0], 1);
            target->DrawLine(l, t, l, b - 2, c[0], 1);
            target->DrawLine(r - 2, t + 1, r - 2, b - 2, c[3], 1);
            target->DrawLine(l + 1, b - 2, r - 2, b - 2, c[3], 1);
            target->DrawLine(l + 1, t + 1, r - 3, t + 1, c[2], 1);
            target->DrawLine(l + 1, t + 1, l + 1, b - 3, c[2], 1);
            target->Unlock(4);
        }
        break;
    default:
        break;
    }
}

// Paints background, text and border in that order, so that the border covers what reaches under
// it. Without a font the background is still filled, but the result is false.
bool cQNWinTextEdit::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& d = GetDrawRectRef();
    if (m_fillBackground && target->Lock(1)) {
        target->FillRect(cQNWin::GetColor(), &d, nullptr);
        target->Unlock(1);
    }
    if (!m_font) {
        return false;
    }
    const sQNRect area = TextArea();
    const i32 y = TextY(area);
    const u32 length = Length();
    // Deleting text elsewhere can leave the view beyond the end; the limit keeps the data pointer
    // and the count below valid.
    const u32 first = std::min(m_firstVisible, length);
    const u32 n = static_cast<u32>(
        std::max(m_font->FitChars(m_text.Text().data() + first, static_cast<i32>(length - first),
                                  area.right - area.left),
                 0));
    const u32 plainState = IsEnabled() ? 0 : 1;
    const bool focused = GetFocusWindow() == this;
    if (focused && !HasSelection()) {
        if (length != 0) {
            DrawTextRun(area.left, y, first, n, plainState);
        }
        if (m_editable) {
            // At the left edge the caret stands at 0. Elsewhere its glyph is centred on the gap:
            // text 40 wide and a caret 4 wide give 40 - 2 - 1 = 37.
            const i32 x = (m_caret == 0 || m_caret == first)
                              ? 0
                              : MeasureChars(first, m_caret - first) - m_caretWidth / 2 - 1;
            m_font->DrawText(target, area.left + x, y, m_caretText, 1);
        }
    } else if (focused) {
        const i64 lo = std::min(m_anchor, m_selectionEnd);
        const i64 hi = std::max(m_anchor, m_selectionEnd);
        // Cuts the selection to what is visible. From 2 to 9 with the first visible at 4 and 3
        // bytes shown, it becomes 4 to 7. A selection scrolled out of view leaves e at or before
        // s, and the test further down then draws none of it.
        const u32 s = static_cast<u32>(std::max<i64>({lo, 0, first}));
        const u32 e = static_cast<u32>(std::min<i64>({hi, length, first + n}));
        // From the first visible character: the same as measuring from 0 and taking the
        // hidden part off, without measuring what is scrolled away.
        const i32 x0 = s > first ? MeasureChars(first, s - first) : 0;
        const i32 x1 = e > first ? MeasureChars(first, e - first) : 0;
        if (m_highlightAlpha != 0) {
            sQNRect rect{area.left + x0, area.top, area.left + x1, area.bottom};
            // An opaque highlight needs no blending and is a plain fill, cut to the window by hand
            // first. Anything between 0 and 1 is blended over the background.
            if (m_highlightAlpha == 1.0f) {
                // Rects that only touch still meet.
                rect = {std::max(rect.left, d.left), std::max(rect.top, d.top),
                        std::min(rect.right, d.right), std::min(rect.bottom, d.bottom)};
                if (rect.left <= rect.right && rect.top <= rect.bottom && target->Lock(1)) {
                    target->FillRect(m_highlightColour, &rect, nullptr);
                    target->Unlock(1);
                }
            } else if (target->Lock(0x40)) {
                target->TintRect(m_highlightColour, &rect, m_highlightAlpha);
                target->Unlock(0x40);
            }
        }
        // The whole run is drawn first and the selected part again on top in its own colour, so
        // the highlight has to be painted before both.
        DrawTextRun(area.left, y, first, n, 0);
        if (e > s) {
            DrawTextRun(area.left + x0, y, s, e - s, 2);
        }
    } else if (length != 0 && n != 0) {
        DrawTextRun(area.left, y, first, n, plainState);
    }
    if (m_borderStyle != 0) {
        DrawBorder();
    }
    return true;
}

// The interface ---------------------------------------------------------------------------

cQNWin* cQNWinTextEdit::GetWindow() {
    return this;
}

// Takes the new font and caches its line height and caret width, with 1 for each when there is
// none. A waiting lead byte is dropped, because it was read under the old font's code page. The
// size limits depend on the line height, so the size is not adjusted until it is next set.
bool cQNWinTextEdit::SetFont(cIQNFont* font) {
    QNHoldReference(m_font, font);
    m_lineHeight = font ? font->GetLineHeight() : 1;
    m_caretWidth = font ? font->GetCharWidth('|') : 1;
    m_pendingLead = -1;
    m_refuseTrail = false;
    return true;
}

bool cQNWinTextEdit::SetColor(u32 state, u32 colour) {
    return SetColorEntry(m_textColours, state, colour);
}

bool cQNWinTextEdit::SetTextColor(u32 colour) {
    return SetColor(0, colour);
}

bool cQNWinTextEdit::GetColor(u32 state, u32* out) {
    return GetColorEntry(m_textColours, state, out);
}

// After Init the resource colour does not come back: the entry stays unset and the text is drawn
// without a colour given.
bool cQNWinTextEdit::ResetColor(u32 state) {
    return SetColor(state, kUnset);
}

bool cQNWinTextEdit::SetFillBackground(bool on) {
    m_fillBackground = on;
    Invalidate();
    return true;
}

bool cQNWinTextEdit::GetFillBackground() {
    return m_fillBackground;
}

bool cQNWinTextEdit::SetBorderStyle(i32 style) {
    m_borderStyle = style;
    return true;
}

bool cQNWinTextEdit::GetBorderStyle(i32* out) {
    *out = m_borderStyle;
    return true;
}

bool cQNWinTextEdit::SetBorderColor(u32 colour) {
    return SetBorderColorAt(0, colour);
}

bool cQNWinTextEdit::SetBorderColorAt(u32 index, u32 colour) {
    return SetColorEntry(m_borderColours, index, colour);
}

bool cQNWinTextEdit::GetBorderColorAt(u32 index, u32* out) {
    return GetColorEntry(m_borderColours, index, out);
}

// Switching on means style 1, so it also replaces a style 2 or 3 set earlier.
bool cQNWinTextEdit::EnableBorder(bool on) {
    return SetBorderStyle(on ? 1 : 0);
}

bool cQNWinTextEdit::SetHighlightColor(u32 colour) {
    m_highlightColour = colour;
    Invalidate();
    return true;
}

bool cQNWinTextEdit::GetHighlightColor(u32* out) {
    *out = m_highlightColour;
    return true;
}

// Kept within 0 to 1, where Draw leaves the highlight out at 0 and fills without blending at
// exactly 1.
bool cQNWinTextEdit::SetHighlightAlpha(float alpha) {
    m_highlightAlpha = alpha < 0 ? 0.0f : (alpha > 1 ? 1.0f : alpha);
    Invalidate();
    return true;
}

bool cQNWinTextEdit::GetHighlightAlpha(float* out) {
    *out = m_highlightAlpha;
    return true;
}

// The length is returned even when out is null, so a caller can ask for it alone.
u32 cQNWinTextEdit::GetText(cIQNString* out) {
    if (out) {
        out->Assign(m_text.Text().data(), Length());
    }
    return Length();
}

bool cQNWinTextEdit::SetText(const char* text) {
    cQNString s(text ? text : "");
    return SetText(static_cast<cIQNString*>(&s));
}

// Replaces the whole text, with null as empty, and puts caret, selection and view back to the
// start. The length limit is not applied here.
bool cQNWinTextEdit::SetText(cIQNString* text) {
    if (text) {
        m_text.AssignFrom(text);
    } else {
        m_text.Assign("");
    }
    // A receiver may answer the change by setting the text again. The flag lets that inner call
    // through without a further notification, which would otherwise recurse without end.
    if (!m_notifying) {
        m_notifying = true;
        NotifyChanged();
        m_notifying = false;
    }
    m_caret = 0;
    m_anchor = m_selectionEnd = 0;
    m_firstVisible = 0;
    m_pendingLead = -1;
    m_refuseTrail = false;
    Invalidate();
    return true;
}

bool cQNWinTextEdit::SetText(cQNString& text) {
    return SetText(static_cast<cIQNString*>(&text));
}

// Clamps to the text, goes back to a character start and drops the selection. It neither scrolls
// nor redraws; the caller does both.
bool cQNWinTextEdit::SetCaretPos(u32 index) {
    m_caret = Snap(std::min(index, Length()));
    m_anchor = m_selectionEnd = static_cast<i32>(m_caret);
    return true;
}

bool cQNWinTextEdit::IsEditable() {
    return m_editable;
}

bool cQNWinTextEdit::SetEditable(bool on) {
    m_editable = on;
    if (on) {
        cQNCursorManager* cursors = GetCursorManager();
        SetCursor(cursors ? cursors->GetCursor(kTextCursorId) : nullptr, false);
    } else {
        SetCursor(nullptr, true);
    }
    return true;
}

// The limit counts bytes, so a double-byte character uses two. It holds for typing alone: text
// already longer is not cut, but typing is refused until it would fit.
bool cQNWinTextEdit::SetMaxLength(u32 count) {
    m_limitOn = true;
    m_maxLength = count;
    return true;
}

bool cQNWinTextEdit::SetMargins(i8 left, i8 top, i8 right, i8 bottom) {
    m_margins[0] = left;
    m_margins[1] = top;
    m_margins[2] = right;
    m_margins[3] = bottom;
    Invalidate();
    return true;
}

bool cQNWinTextEdit::GetMargins(i8* left, i8* top, i8* right, i8* bottom) {
    *left = m_margins[0];
    *top = m_margins[1];
    *right = m_margins[2];
    *bottom = m_margins[3];
    return true;
}

// Creates an editable field, or null when memory runs out. No reference is added here, and the
// cast picks the interface part of the object before it is returned as its base.
cIQNUnknown* QNCreateWinTextEdit() {
    auto* edit = new (std::nothrow) cQNWinTextEdit(true);
    return edit ? static_cast<cIQNWinTextEdit*>(edit) : nullptr;
}
