#include "QNEllipsizeText.h"

#include "QNLocalizedString.h"

#include <algorithm>
#include <limits>

namespace {

constexpr u32 kEllipsisString = 0x646;
constexpr u32 kEllipsisGroup = 0x63DE4715;

i32 LengthOf(const cQNString& text) {
    return static_cast<i32>(std::min<u32>(text.Size(), std::numeric_limits<i32>::max()));
}

} // namespace

void QNEllipsizeText(cQNString* text, i32 width, cIQNFont* font) {
    if (!text || !font) {
        return;
    }
    const i32 length = LengthOf(*text);
    // The fitting answers -1 for a negative width: nothing fits then either.
    const i32 fit = font->FitChars(text->c_str(), length, width);
    if (fit <= 0 || fit >= length) {
        return;
    }
    // A missing ellipsis is an empty text of width 0.
    cQNString ellipsis = cQNLocalizedString(kEllipsisString, kEllipsisGroup).GetText();
    const sQNRect rect = font->GetTextRect(&ellipsis);
    // A font's rectangle may run backwards (advances can be negative): the difference
    // and the room left are taken in 64 bits.
    const i64 ellipsisWidth = static_cast<i64>(rect.right) - rect.left;
    if (ellipsisWidth >= width) {
        *text = cQNString();
        return;
    }
    const i32 room = QNClampToI32(static_cast<i64>(width) - ellipsisWidth);
    const i32 fit2 = std::max(0, font->FitChars(text->c_str(), length, room));
    cQNString shortened = text->Left(static_cast<u32>(fit2));
    shortened.TrimRight();
    shortened.Append(ellipsis.c_str());
    *text = shortened;
}
