/*
 * Keeps the text being composed and one attribute byte per text byte, and paints them on a single
 * line. Update copies whichever of the two the flags name and invalidates the window. Draw splits
 * the text into runs of equal attributes and sets them side by side, using the font's measured
 * widths.
 */
#include "QNWinIMEComposition.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "platform/PlatIme.h"

#include <algorithm>
#include <cstring>

cQNWinIMEComposition::cQNWinIMEComposition() {
    // Empty text lets Draw run before the first Update without finding a run.
    m_text[0] = 0;
    std::memset(m_attrs, 0, sizeof m_attrs);
}

void cQNWinIMEComposition::Open() {
    Show();
    BringToFront();
    // The system's own candidate list goes beside the composition.
    const sQNRect& r = GetAbsRectRef();
    plat::ImeSetCompositionRect(r.left, r.top, r.right, r.bottom);
}

void cQNWinIMEComposition::Close() {
    Hide();
}

// Answers true only when text or attributes were named and no result string was flagged. Without a
// context it answers false and leaves the held text as it was.
bool cQNWinIMEComposition::Update(plat::WindowHandle window, u32 flags) {
    plat::InputContext context = plat::ImeGetContext(window);
    if (!context) {
        return false;
    }
    if (flags & plat::kImeCompAttr) {
        const i32 n =
            plat::ImeGetCompositionString(context, plat::kImeCompAttr, m_attrs, sizeof m_attrs);
        // A negative answer counts as no attributes, and a larger one is held to the array's size.
        m_attrCount = std::clamp<i32>(n, 0, static_cast<i32>(sizeof m_attrs));
    }
    if (flags & plat::kImeCompString) {
        // The limit is the size of m_attrs, yet the terminator may land at that very index, so
        // m_text must be at least one byte longer than m_attrs.
        const i32 n =
            plat::ImeGetCompositionString(context, plat::kImeCompString, m_text, sizeof m_attrs);
        m_text[std::clamp<i32>(n, 0, static_cast<i32>(sizeof m_attrs))] = 0;
    }
    bool answer = false;
    if (flags & (plat::kImeCompAttr | plat::kImeCompString)) {
        Invalidate();
        answer = (flags & plat::kImeResultString) == 0;
    }
    plat::ImeReleaseContext(window, context);
    return answer;
}

bool cQNWinIMEComposition::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    i8 mx = 0;
    i8 my = 0;
    GetMargins(&mx, &my);
    cIQNFont* font = GetFont();
    // Without a font the line has no height, and only the background is painted.
    const i32 lineHeight = font ? font->GetLineHeight() : 0;
    const sQNRect line{draw.left + mx, draw.top + my, draw.right, draw.top + my + lineHeight};
    if (target->Lock(1)) {
        target->FillRect(MakeColor(48, 115, 197), &draw, nullptr);
        target->FillRect(MakeColor(248, 237, 137), &line, nullptr);
        target->Unlock(1);
    }
    if (!font) {
        return true;
    }
    // Runs of equal attributes over the text only; bytes past the attributes count as 0.
    const i32 length = static_cast<i32>(strnlen(m_text, sizeof m_attrs));
    auto attribute = [&](i32 i) { return i < m_attrCount ? m_attrs[i] : 0; };
    const u32 white = MakeColor(255, 255, 255);
    i32 x = line.left;
    for (i32 start = 0; start < length;) {
        i32 end = start + 1;
        // Attributes 0 0 1 1 0 over five bytes give the runs 0-1, 2-3 and 4.
        while (end < length && attribute(end) == attribute(start)) {
            ++end;
        }
        const i32 width = font->GetTextWidth(m_text + start, static_cast<u32>(end - start));
        if (x < draw.right) {
            // Bit 0 of the attribute puts the run on white. The box is cut at the right edge, and
            // runs starting beyond that edge are not drawn.
            if ((attribute(start) & 1) && target->Lock(1)) {
                const sQNRect box{x, line.top, std::min(x + width, draw.right), line.bottom};
                target->FillRect(white, &box, nullptr);
                target->Unlock(1);
            }
            font->DrawTextClipped(target, x, line.top, m_text + start,
                                  static_cast<u32>(end - start), &draw);
        }
        x += width;
        start = end;
    }
    return true;
}
