/*
 * Copies an input method's candidate list into m_list as raw bytes and paints one page of it.
 * Update replaces the bytes and invalidates the window; Draw then reads counts, selection and
 * string offsets straight from that record, checking them against its size. Draw also writes to
 * the record: when the selection has left the page, the new page start is stored back into m_list.
 */
#include "QNWinIMECandidates.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"
#include "platform/PlatIme.h"

#include <algorithm>
#include <cstring>

namespace {

// A field that would run past the end reads as 0, so a short record gives zero counts. The copy
// avoids depending on the alignment of the bytes.
u32 Field(const std::vector<u8>& list, size_t at) {
    u32 value = 0;
    if (at + 4 <= list.size()) {
        std::memcpy(&value, list.data() + at, 4);
    }
    return value;
}

} // namespace

cQNWinIMECandidates::cQNWinIMECandidates() = default;

void cQNWinIMECandidates::Open() {
    Show();
    BringToFront();
}

void cQNWinIMECandidates::Close() {
    Hide();
}

void cQNWinIMECandidates::Update(plat::WindowHandle window, u32 mask) {
    // Cleared first, so a window without an input context ends up with no list.
    m_list.clear();
    if (plat::InputContext context = plat::ImeGetContext(window)) {
        for (u32 i = 0; i < 32; ++i) {
            if (!(mask & (1u << i))) {
                continue;
            }
            // The call without a buffer asks for the size; the second fills the bytes, and its
            // answer becomes the list's length.
            const u32 size = plat::ImeGetCandidateList(context, i, nullptr, 0);
            std::vector<u8> list(size, 0);
            if (size > 0) {
                list.resize(plat::ImeGetCandidateList(context, i, list.data(), size));
            }
            // A later bit replaces an earlier one even when its list is empty: mask 5 reads lists
            // 0 and 2 and keeps 2.
            m_list.swap(list);
        }
        plat::ImeReleaseContext(window, context);
    }
    Invalidate();
}

bool cQNWinIMECandidates::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    i8 mx = 0;
    i8 my = 0;
    GetMargins(&mx, &my);
    const sQNRect inner{draw.left + mx, draw.top + my, draw.right, draw.bottom};
    if (target->Lock(1)) {
        target->FillRect(MakeColor(48, 115, 197), &draw, nullptr);
        target->FillRect(MakeColor(188, 188, 255), &inner, nullptr);
        target->Unlock(1);
    }
    cIQNFont* font = GetFont();
    if (!font || m_list.size() < kQNCandidateHeader ||
        Field(m_list, 4) != kQNCandidateReadingStyle) {
        return true;
    }
    const u32 count = Field(m_list, 8);
    const u32 selection = Field(m_list, 12);
    u32 pageStart = Field(m_list, 16);
    // A page never holds more than the list; a page of 0 has nothing to turn.
    const u32 pageSize = std::min(Field(m_list, 20), count);
    // Testing selection < pageStart first keeps the unsigned subtraction from wrapping. With pages
    // of 5 starting at 0, selection 13 moves the start to 13 - 3 = 10.
    if (pageSize > 0 && (selection < pageStart || selection - pageStart >= pageSize)) {
        pageStart = selection - selection % pageSize;
        std::memcpy(m_list.data() + 16, &pageStart, 4);
    }
    const i32 rowHeight = font->GetLineHeight() + 2;
    const u32 white = MakeColor(255, 255, 255);
    for (u32 i = 0; i < pageSize; ++i) {
        // Summed in 64 bits, so a huge page start cannot wrap round to a small index and pass the
        // count check.
        const u64 index = static_cast<u64>(pageStart) + i;
        if (index >= count) {
            break;
        }
        const i32 top = inner.top + rowHeight * static_cast<i32>(i);
        if (index == selection && top < inner.bottom && target->Lock(1)) {
            const sQNRect row{inner.left, top, inner.right,
                              std::min(top + rowHeight, inner.bottom)};
            target->FillRect(white, &row, nullptr);
            target->Unlock(1);
        }
        i32 x = inner.left;
        if (m_numbered) {
            // Rows 0 to 8 are labelled 1 to 9 and row 9 is labelled 0. Later rows get no label but
            // keep the 16 pixel indent, so the texts stay aligned.
            if (i < 10) {
                const char label[2] = {static_cast<char>('0' + (i + 1) % 10), ':'};
                font->DrawTextClipped(target, x, top + 1, label, 2, &draw);
            }
            x += 16;
        }
        // A candidate whose offset or string lies outside the record is left out.
        const u64 slot = kQNCandidateHeader + index * 4;
        if (slot + 4 > m_list.size()) {
            continue;
        }
        const u32 offset = Field(m_list, static_cast<size_t>(slot));
        if (offset >= m_list.size()) {
            continue;
        }
        const char* text = reinterpret_cast<const char*>(m_list.data()) + offset;
        // The terminator must lie inside the record, which bounds the length handed to the font.
        const void* end = std::memchr(text, 0, m_list.size() - offset);
        if (!end) {
            continue;
        }
        font->DrawTextClipped(target, x, top + 1, text,
                              static_cast<u32>(static_cast<const char*>(end) - text), &draw);
    }
    return true;
}
