// The spinning preview: every column placed by the rotated projection and drawn through the
// renderer's preview cells, in the painter's order of the current quarter turn.
#include "ConstructionView.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"

#include <algorithm>

// Draws the columns back to front for the current quarter turn. The mask wraps the angle into 0 to
// 511, so -1 becomes 511. With an angle of 200 the quarter is 1, so x runs upward and y downward.
void cConstructionView::DrawRotatedPreview(i32 angle) {
    if (!m_model || !m_renderer) {
        return;
    }
    m_renderer->SetScale(m_scale);
    const i32 a = angle & 511;
    const i32 quarter = a / 128;
    const bool construct = m_mode == 0;
    const sBlockBox& area = construct ? m_viewBox : m_model->GetBounds();
    const i32 N = static_cast<i32>(m_model->GetN());
    // Clipping to the model's grid keeps a box that hangs over the edge in range; a box wholly
    // outside gives x1 <= x0 and draws nothing.
    const i32 x0 = std::max(0, area.x), x1 = std::min(N, area.x + area.w);
    const i32 y0 = std::max(0, area.y), y1 = std::min(N, area.y + area.h);
    const bool xUp = quarter <= 1;
    const bool yUp = quarter == 0 || quarter == 3;
    for (i32 i = 0; i < x1 - x0; ++i) {
        const i32 x = xUp ? x0 + i : x1 - 1 - i;
        for (i32 j = 0; j < y1 - y0; ++j) {
            const i32 y = yUp ? y0 + j : y1 - 1 - j;
            if (construct) {
                DrawRotatedColumnFlat(x, y, a);
            } else {
                DrawRotatedColumnTextured(x, y, a);
            }
        }
    }
    InvalidatePane(1);
}

void cConstructionView::DrawRotatedColumnTextured(i32 x, i32 y, i32 angle) {
    DrawRotatedColumn(x, y, angle, true);
}

void cConstructionView::DrawRotatedColumnFlat(i32 x, i32 y, i32 angle) {
    DrawRotatedColumn(x, y, angle, false);
}

void cConstructionView::DrawRotatedColumn(i32 x, i32 y, i32 angle, bool textured) {
    const i32 N = m_model ? static_cast<i32>(m_model->GetN()) : 0;
    if (!m_renderer || x < 0 || y < 0 || x >= N || y >= N) {
        return;
    }
    u32 at = m_model->GetBaseCells()[x][y];
    if (!at) {
        return;
    }
    float point[2];
    // One projection at height 0 serves the whole column, because height only moves a cell
    // straight up the screen.
    ProjectRotated({x, y, 0}, angle, point);
    const bool front = x == m_viewBox.x + m_viewBox.w - 1 || y == m_viewBox.y + m_viewBox.h - 1;
    const i32 s = m_zoomShift;
    const i32 limit = static_cast<i32>(m_model->GetHeightLimit());
    // Index 0 ends the chain. The loop stops at the first cell at or above the height limit, so it
    // relies on the chain running upward in z.
    for (; at; at = m_model->GetCell(at).GetNext()) {
        const sBlockCell& cell = m_model->GetCell(at);
        const i32 z = static_cast<i32>(cell.GetZ());
        if (z >= limit) {
            break;
        }
        // Height in pixels: z 5 with shift 2 lifts by 20. A negative shift halves instead, since
        // shifting by a negative count is undefined; z 5 then lifts by 2.
        const i32 lift = s >= 0 ? z * (1 << s) : z / 2;
        const sFloatPoint offset{point[0], point[1] - static_cast<float>(lift)};
        if (textured) {
            if (front) {
                m_renderer->DrawPreviewCellAllTextured(offset, cell);
            } else {
                m_renderer->DrawPreviewCellTextured(offset, cell);
            }
        } else if (front) {
            m_renderer->DrawPreviewCellAllFaces(offset, cell);
        } else {
            m_renderer->DrawPreviewCellFaces(offset, cell);
        }
    }
}
