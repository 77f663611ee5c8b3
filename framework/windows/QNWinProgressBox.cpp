/*
 * Shows progress as a bar with a line of text, or as a tiled image with an end piece. SetRect
 * derives the pixels per unit from the width and the maximum, SetValue turns a value into a bar
 * width with that scale, and Draw paints the result. The maximum therefore has to be set before
 * the SetRect that changes the width, and the value after it. The box joins the progress box
 * manager when made and leaves it when destroyed.
 */
#include "QNWinProgressBox.h"

#include "QNProgressBoxManager.h"
#include "QNWinManager.h"
#include "QNWinResourceManager.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontBase.h"

#include <algorithm>
#include <cmath>

cQNWinProgressBox::cQNWinProgressBox() {
    if (cQNWinResourceManager* resources = QNWinResources()) {
        m_font = resources->GetFont(0);
    }
    cQNProgressBoxManager::GetInstance()->Join(this);
}

cQNWinProgressBox::~cQNWinProgressBox() {
    cQNProgressBoxManager::GetInstance()->Leave(this);
    SetImage(nullptr);
}

void cQNWinProgressBox::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    i32 width = right - left;
    if (width != GetWidth()) {
        // At least four margins wide, so that two margins of track remain. With margins of 3, a
        // width of 206 and a maximum of 100 the scale is 2 pixels per unit, and a value of 50
        // gives a bar of 100.
        width = std::max(width, 4 * m_marginX);
        m_pixelsPerUnit = static_cast<float>(width - 2 * m_marginX) / static_cast<float>(m_maximum);
    }
    const i32 lineHeight = m_font ? m_font->GetLineHeight() : 0;
    // The height follows from the font and the margins; the bottom passed in is ignored.
    cQNWin::SetRect(left, top, left + width, top + lineHeight + 2 * m_marginY);
    (void)bottom;
}

void cQNWinProgressBox::SetValue(u32 value) {
    m_value = value;
    // A value past the maximum fills the track and no more.
    const float filled = static_cast<float>(std::min(value, m_maximum)) * m_pixelsPerUnit;
    // At least one pixel, so the bar shows even at 0.
    m_barWidth = std::max(1, static_cast<i32>(std::nearbyint(filled)));
    Invalidate();
}

sQNRect cQNWinProgressBox::GetBarRect() {
    const sQNRect& draw = GetDrawRectRef();
    const i32 left = draw.left + m_marginX;
    return {left, draw.top + m_marginY, left + m_barWidth, draw.bottom - m_marginY};
}

void cQNWinProgressBox::SetImage(cQNBuffer* image) {
    // The new image is referenced before the old one is released, so setting the same image again
    // cannot destroy it. The colour key is set on the buffer itself, which other holders share.
    if (image) {
        image->AddRef();
        image->SetColorKey(image->RGBToPixel(255, 0, 255));
    }
    if (m_image) {
        m_image->Release();
    }
    m_image = image;
}

bool cQNWinProgressBox::Draw() {
    cQNBuffer* target = GetDrawTarget();
    if (!target) {
        return true;
    }
    const sQNRect& draw = GetDrawRectRef();
    const sQNRect bar = GetBarRect();
    bool ok = true;
    if (!m_image) {
        if (target->Lock(1)) {
            ok = target->FillRect(GetColor(), &draw, nullptr) && ok;
            if (bar.right - 1 != draw.right - m_marginX) {
                // The remainder starts one pixel inside the bar; the bar is painted after it and
                // covers the overlap.
                const sQNRect rest{bar.right - 1, bar.top, draw.right - m_marginX, bar.bottom};
                ok = target->FillRect(m_remainderColour, &rest, nullptr) && ok;
            }
            ok = target->FillRect(m_barColour, &bar, nullptr) && ok;
            target->Unlock(1);
        } else {
            ok = false;
        }
        if (m_text && m_font && target->Lock(0x10)) {
            ok = m_font->DrawText(target, draw.left + 2 * m_marginX, draw.top + m_marginY,
                                  m_text->Data(), m_text->Length()) &&
                 ok;
            target->Unlock(0x10);
        }
    } else if (target->Lock(0x10)) {
        sQNRect bounds{0, 0, 0, 0};
        m_image->GetRect(&bounds);
        const i32 half = (bounds.right - bounds.left) / 2;
        // The left half is the track, the right half the bar's end.
        const sQNRect track{bounds.left, bounds.top, half, bounds.bottom};
        target->TileBlit(m_image, &track, &draw, 0, 0, nullptr);
        const sQNRect end{half, bounds.top, half + half - bounds.left, bounds.bottom};
        // Keeps the end piece from sticking out on the left: with a piece 10 wide and the window
        // at 0, a bar ending at 4 still puts it at 0 to 10.
        const i32 right = std::max(bar.right, draw.left + end.Width());
        const sQNRect at{right - end.Width(), bar.top, right, bar.top + end.Height()};
        target->Blit(m_image, &end, &at, nullptr);
        target->Unlock(0x10);
    }
    // Tells the manager that a draw has been done, even one with a failed step; without a draw
    // target nothing is posted.
    if (m_waiting) {
        if (cQNWinManager* manager = GetWinManager()) {
            manager->PostWindowMessage(kQNEventProgressDrawn, reinterpret_cast<QNWord>(this), 0);
        }
    }
    return ok;
}
