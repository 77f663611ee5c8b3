/*
 * Lays text out over the font's primitives: BreakLine says how many bytes a line takes,
 * GetTextWidth how wide it is, and DrawText or DrawTextClipped draws it. The line loops stop at a
 * byte the font counts as no glyph, or when a break takes no byte. The outermost drawing call
 * locks the target through BeginDrawing, and nested calls reuse that lock by way of
 * m_targetLocked. Variants that take colours set them, draw, and put the old ones back. The object
 * counts its references and deletes itself on the last Release.
 */
#include "QNFontBase.h"

#include "QNBuffer.h"

#include <algorithm>
#include <cstring>

namespace {

// A string's text and a count that never runs past it.
u32 CountWithin(cIQNString* s, u32 n) {
    // A null string counts as 0 bytes, matching the empty text TextOf gives for it.
    return s ? std::min(n, s->Length()) : 0;
}

const char* TextOf(cIQNString* s) {
    return s ? s->Data() : "";
}

} // namespace

cQNFontBase::cQNFontBase(u32 face, u32 size, u32 style, u32 colour)
    : m_face(face), m_size(size), m_style(style), m_colour(colour) {}

bool cQNFontBase::QueryInterface(u32 iid, void** out) {
    if (!out || (iid != kIID_IQNFont && iid != kIID_IQNUnknown)) {
        return false;
    }
    *out = static_cast<cIQNFont*>(this);
    AddRef();
    return true;
}

u32 cQNFontBase::AddRef() {
    return ++m_refCount;
}

u32 cQNFontBase::Release() {
    // A count of 1 and a count of 0 both lead to deletion, so the count never wraps below zero.
    if (m_refCount > 1) {
        return --m_refCount;
    }
    m_refCount = 0;
    delete this;
    return 0;
}

bool cQNFontBase::IsSame(cIQNFont* other) {
    return other && m_face == other->GetFace() && m_size == other->GetSize() &&
           m_style == other->GetStyle() && m_colour == other->GetColor();
}

u32 cQNFontBase::GetFace() {
    return m_face;
}

u32 cQNFontBase::GetSize() {
    return m_size;
}

u32 cQNFontBase::GetColor() {
    return m_colour;
}

u32 cQNFontBase::GetColorEnd() {
    return m_colour;
}

u32 cQNFontBase::GetStyle() {
    return m_style;
}

bool cQNFontBase::TestStyle(u32 bits) {
    return (GetStyle() & bits) != 0;
}

bool cQNFontBase::IsBreakChar(u8 c) {
    return c == ' ' || c == '-';
}

bool cQNFontBase::IsLineFeed(u8 c) {
    return c == '\n';
}

bool cQNFontBase::IsSpace(u8 c) {
    return c == ' ';
}

sQNRect cQNFontBase::GetTextRect(cIQNString* s) {
    return GetTextRect(TextOf(s), s ? s->Length() : 0);
}

i32 cQNFontBase::GetTextWidth(cIQNString* s, u32 n) {
    return GetTextWidth(TextOf(s), CountWithin(s, n));
}

i32 cQNFontBase::GetTrimmedWidth(cIQNString* s, u32 n, u32* count) {
    return GetTrimmedWidth(TextOf(s), CountWithin(s, n), count);
}

bool cQNFontBase::NextIsText(const char* text, u32 at, u32 n) {
    // The range test comes first, so text[at] is read only inside n.
    return at < n && (!UsesGlyphTests() || HasGlyph(static_cast<u8>(text[at])));
}

i32 cQNFontBase::CountLines(const char* text, u32 n, i32 width) {
    if (!text) {
        return 0;
    }
    // A line that takes no byte ends the text, as does a byte that is no glyph, where
    // every drawing stops too.
    i32 lines = 0;
    u32 at = 0;
    while (NextIsText(text, at, n)) {
        // Uses the break and stop rules of DrawLines, so the count fits a drawing of that width
        // without an indent.
        const i32 k = BreakLine(text + at, QNClampToI32(static_cast<i64>(n) - at), width);
        if (k <= 0) {
            break;
        }
        at += static_cast<u32>(k);
        ++lines;
    }
    return lines;
}

u32 cQNFontBase::MinWidthForHeight(const char* text, u32 n, u32 height) {
    const i32 lineHeight = GetLineHeight();
    if (lineHeight <= 0) {
        return 1;
    }
    // Height 50 with line height 16 allows 3 lines. Widths 20, 30 and so on up to 3990 are tried,
    // and the first that wraps into 3 lines or fewer wins; if none does, the answer is 1.
    const u32 lines = height / static_cast<u32>(lineHeight);
    for (i32 width = 20; width < 4000; width += 10) {
        if (static_cast<u32>(CountLines(text, n, width)) <= lines) {
            return static_cast<u32>(width);
        }
    }
    return 1;
}

bool cQNFontBase::DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 from, u32 to) {
    const u32 savedFrom = GetColor();
    const u32 savedTo = GetColorEnd();
    if (!SetColors(from, to)) {
        return false;
    }
    const bool drawn = DrawText(target, x, y, TextOf(s), s ? s->Length() : 0);
    SetColors(savedFrom, savedTo);
    return drawn;
}

bool cQNFontBase::DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s, u32 colour) {
    const u32 saved = GetColor();
    if (!SetColor(colour)) {
        return false;
    }
    const bool drawn = DrawText(target, x, y, TextOf(s), s ? s->Length() : 0);
    SetColor(saved);
    return drawn;
}

bool cQNFontBase::DrawString(cQNBuffer* target, i32 x, i32 y, cIQNString* s) {
    return DrawText(target, x, y, TextOf(s), s ? s->Length() : 0);
}

bool cQNFontBase::DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 from,
                              u32 to, u32 align) {
    const u32 savedFrom = GetColor();
    const u32 savedTo = GetColorEnd();
    if (!SetColors(from, to)) {
        return false;
    }
    const bool drawn = DrawAligned(target, rect, TextOf(s), s ? s->Length() : 0, align);
    SetColors(savedFrom, savedTo);
    return drawn;
}

bool cQNFontBase::DrawAligned(cQNBuffer* target, const sQNRect* rect, cIQNString* s, u32 colour,
                              u32 align) {
    const u32 saved = GetColor();
    if (!SetColor(colour)) {
        return false;
    }
    const bool drawn = DrawAligned(target, rect, TextOf(s), s ? s->Length() : 0, align);
    SetColor(saved);
    return drawn;
}

// The locked flag tells the caller whether it took the lock and so must release it: an outermost
// DrawLines gets true, the DrawTextClipped calls inside it get false. m_targetLocked does not
// record the target, so nested drawing must use the same one.
bool cQNFontBase::BeginDrawing(cQNBuffer* target, bool* locked) {
    *locked = false;
    if (m_targetLocked) {
        return true;
    }
    if (!target || !LockTarget(target)) {
        return false;
    }
    m_targetLocked = true;
    *locked = true;
    return true;
}

void cQNFontBase::EndDrawing(cQNBuffer* target, bool locked) {
    if (locked) {
        UnlockTarget(target);
        m_targetLocked = false;
    }
}

// An align of -1 wraps with the indent on the first line, 0 is left, 1 centred and 2 right. Having
// nothing to draw is a success as long as there is a rect.
bool cQNFontBase::DrawLines(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n,
                            i64 align, i32 indent, const sQNRect* clip) {
    if (!rect || !text || !NextIsText(text, 0, n)) {
        return rect != nullptr;
    }
    bool locked = false;
    if (!BeginDrawing(target, &locked)) {
        return false;
    }
    const i32 width = QNClampToI32(static_cast<i64>(rect->right) - rect->left);
    const i64 lineHeight = GetLineHeight();
    i64 x = rect->left;
    i64 y = rect->top;
    u32 at = 0;
    bool first = true;
    // Only a line's top has to lie above the bottom edge, so the last line may reach past it.
    while (y < rect->bottom && NextIsText(text, at, n)) {
        const i32 shift = first ? indent : 0;
        const char* line = text + at;
        // The indent narrows the first line as well as moving it: width 200 with indent 20 breaks
        // at 180.
        const i32 k = BreakLine(line, QNClampToI32(static_cast<i64>(n) - at),
                                QNClampToI32(static_cast<i64>(width) - shift));
        if (k <= 0) {
            break; // a line that takes nothing would never end the loop
        }
        switch (align) {
        case -1:
            x = static_cast<i64>(rect->left) + shift;
            break;
        case 0:
            x = rect->left;
            break;
        case 1:
            x = static_cast<i64>(rect->left) + (width >> 1) - GetTextWidth(line, k) / 2;
            break;
        case 2:
            x = static_cast<i64>(rect->right) - GetTextWidth(line, k);
            break;
        default:
            break; // the previous line's x
        }
        const i32 drawX = QNClampToI32(x);
        const i32 drawY = QNClampToI32(y);
        if (clip) {
            DrawTextClipped(target, drawX, drawY, line, static_cast<u32>(k), clip);
        } else {
            DrawText(target, drawX, drawY, line, static_cast<u32>(k));
        }
        y += lineHeight;
        at += static_cast<u32>(k);
        first = false;
    }
    EndDrawing(target, locked);
    return true;
}

bool cQNFontBase::DrawWrapped(cQNBuffer* target, const sQNRect* rect, i32 indent, const char* text,
                              u32 n, const sQNRect* clip) {
    return DrawLines(target, rect, text, n, -1, indent, clip);
}

bool cQNFontBase::DrawAligned(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n,
                              u32 align) {
    // A u32 widened to i64 cannot become -1, so 0xFFFFFFFF falls to the default case and not to
    // the indented layout.
    return DrawLines(target, rect, text, n, align, 0, nullptr);
}

bool cQNFontBase::DrawWrappedClipped(cQNBuffer* target, const sQNRect* rect, const char* text,
                                     u32 n) {
    return DrawLines(target, rect, text, n, -1, 0, rect);
}

bool cQNFontBase::DrawWrapped(cQNBuffer* target, const sQNRect* rect, const char* text, u32 n) {
    return DrawLines(target, rect, text, n, -1, 0, nullptr);
}

// Starts at the pen in x and y and leaves it where the next call can go on, so several texts can
// run on as one paragraph. An empty text leaves the pen alone.
bool cQNFontBase::DrawFlow(cQNBuffer* target, i32* x, i32* y, const sQNRect* area, sQNRect* bounds,
                           const char* text) {
    if (!x || !y || !area) {
        return false;
    }
    const u32 n = text ? static_cast<u32>(std::strlen(text)) : 0;
    if (bounds && !(KeepsBoundsForEmptyFlow() && n == 0)) {
        *bounds = *area;
    }
    if (!NextIsText(text, 0, n)) {
        return true;
    }
    bool locked = false;
    if (!BeginDrawing(target, &locked)) {
        return false;
    }
    const sQNRect targetBounds{0, 0, static_cast<i32>(target->GetWidth()),
                               static_cast<i32>(target->GetHeight())};
    const i64 lineHeight = GetLineHeight();
    i64 px = *x;
    i64 py = *y;
    i32 lines = 0;
    u32 at = 0;
    while (py < area->bottom && NextIsText(text, at, n)) {
        const char* piece = text + at;
        const i64 avail = static_cast<i64>(area->right) - px;
        const i32 k = BreakLine(piece, QNClampToI32(static_cast<i64>(n) - at), QNClampToI32(avail));
        const i64 w = k > 0 ? GetTextWidth(piece, static_cast<u32>(k)) : 0;
        // A piece too wide for the rest of its row moves to the next and is broken again there:
        // with area 0 to 100, pen at 80 and a word 30 wide, 30 > 20 sends it to x 0. At the left
        // edge it is drawn even if too wide, since moving again would never end.
        if (w > avail && px > area->left) {
            px = area->left;
            py += lineHeight;
            ++lines;
            continue;
        }
        if (k <= 0) {
            break; // a piece of nothing would never end the loop
        }
        DrawTextClipped(target, QNClampToI32(px), QNClampToI32(py), piece, static_cast<u32>(k),
                        &targetBounds);
        ++lines;
        at += static_cast<u32>(k);
        // With text left, the pen goes to the next row; after the last piece it stays right behind
        // it, moving from 40 to 70 for a width of 30.
        if (at < n) {
            px = area->left;
            py += lineHeight;
        } else {
            px += w;
        }
    }
    *x = QNClampToI32(px);
    *y = QNClampToI32(py);
    if (bounds) {
        // A single row ends at the pen. A move to the next row was counted in lines too, so text
        // that wrapped gets the area's full width.
        bounds->right = lines <= 1 ? *x : area->right;
        bounds->bottom = QNClampToI32(py + lineHeight);
    }
    EndDrawing(target, locked);
    return true;
}
