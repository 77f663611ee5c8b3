// Where the view box is drawn: the centre, the construction frame's corners, the zoom, the
// projections and the operations that move the view.
#include "ConstructionView.h"
#include "EditorApp.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <cmath>

namespace {

// Stands for a centre that has not been set; SetCentre tests for it.
constexpr i32 kUnset = 0x7FFFFFFF;

// v x 2^s for a shift that may be -1 (no zoom yet): then an arithmetic halving.
i32 Scaled(i32 v, i32 s) {
    if (s >= 0) {
        // The product is formed in 64 bits, so it cannot overflow before the result is narrowed.
        // Scaled(5, 3) is 40.
        return static_cast<i32>(static_cast<i64>(v) * (i64{1} << s));
    }
    // Rounds down, not towards zero: Scaled(-3, -1) is -2. The cap is there because shifting a
    // 32-bit value by 32 or more is undefined.
    return v >> std::min(-s, 31);
}

// Arithmetic shift right by a count that is never negative.
i32 Down(i32 v, i32 s) {
    // Pixels to cells. Down(40, 3) is 5 and Down(-1, 3) is -1, so a pixel just before the first
    // cell does not fall into cell 0. A negative count multiplies instead.
    return s >= 0 ? v >> std::min(s, 31) : Scaled(v, -s);
}

// With bounds from 0 to 10 and size 4, a start of 8 becomes 6 and a start of -2 becomes 0. The
// order matters: a size of 12 first gives -2, which the second test brings back to 0.
void ClampAxis(i32& start, i32 size, i32 boundsStart, i32 boundsSize) {
    if (start + size > boundsStart + boundsSize) {
        start = boundsStart + boundsSize - size;
    }
    if (start < 0) {
        start = 0;
    }
}

} // namespace

// The spacing, in units of 8 pixels, from which SetCentre places the corners. It depends on
// m_zoom, so the zoom has to be set before the centre.
i32 cConstructionView::Margin() const {
    const sEditorDisplayMode& screen = GetEditorDisplayMode();
    // Having no model counts as lot size 2, which keeps it clear of the test for 0 below.
    const u32 lot = m_model ? m_model->GetLotSize() : 2;
    const bool small = screen.width == 800 && screen.height == 600;
    const bool large = screen.width == 1024 && screen.height == 768;
    if (!small && !large) {
        return 20;
    }
    if (lot == 0) {
        return -1;
    }
    if (m_zoom <= 0) {
        return -1;
    }
    if (m_zoom == 1) {
        return 20;
    }
    return large ? 28 : 20;
}

void cConstructionView::SetRect(i32 left, i32 top, i32 right, i32 bottom) {
    cQNWin::SetRect(left, top, right, bottom);
    // The base class has to take the rectangle first, because the centre comes from the resulting
    // width and height. The layout comes last, as it starts from the corners that SetCentre
    // places.
    SetCentre(GetWidth() / 2, GetHeight() / 2);
    UpdateLayout();
}

// If either coordinate is kUnset, the present centre is kept and only the corners are worked out
// again.
void cConstructionView::SetCentre(i32 x, i32 y) {
    // Before any centre was kept there is none to go back to.
    if (x == kUnset || y == kUnset) {
        x = m_centre.x;
        y = m_centre.y;
    }
    const i32 m = Margin();
    m_centre = {x, y};
    // These two centres take the first one given; later calls leave them alone.
    if (m_constructCentre.x == kUnset) {
        m_constructCentre = {x, y};
    }
    if (m_otherCentre.x == kUnset) {
        m_otherCentre = {x, y};
    }
    // With a margin of 20 the bottom corner lies 160 pixels below the centre, and the side corners
    // 192 to the left and right and 96 above.
    m_bottomCorner = {x, y + 8 * m};
    m_leftCorner = {x - 8 * (m + 4), y - 4 * (m + 4)};
    m_rightCorner = {x + 8 * (m + 4), y - 4 * (m + 4)};
}

void cConstructionView::ClampBoxIntoBounds() {
    if (!m_model) {
        return;
    }
    const sBlockBox& b = m_model->GetBounds();
    // Sizes shrink before positions move, so that ClampAxis has room to fit the box in.
    m_viewBox.w = std::min(m_viewBox.w, b.w);
    m_viewBox.h = std::min(m_viewBox.h, b.h);
    m_viewBox.d = std::min(m_viewBox.d, b.d);
    ClampAxis(m_viewBox.x, m_viewBox.w, b.x, b.w);
    ClampAxis(m_viewBox.y, m_viewBox.h, b.y, b.h);
    ClampAxis(m_viewBox.z, m_viewBox.d, b.z, b.d);
}

// The model is sliced from the view box and the plane position, so this has to follow a change to
// either.
void cConstructionView::RefreshSlices() {
    if (m_model) {
        m_model->UpdateSlices(m_viewBox, m_planePos);
    }
}

// Derives the scale, view box, panes and handles from the zoom, the centre and the corners.
// Callers set those first; changing m_zoom alone leaves the rest out of date.
void cConstructionView::UpdateLayout() {
    m_zoomShift = m_zoom;
    // The floating-point twin of the shift: zoom 3 gives 8.0 and zoom -1 gives 0.5.
    m_scale = std::ldexp(1.0f, m_zoom);
    const i32 s = m_zoomShift;
    if (m_model) {
        const sBlockBox& bounds = m_model->GetBounds();
        if (m_mode == 0) {
            // The first count of cells uses a zoom of at most 2, while recompute uses the real
            // one. At zoom 3 and a distance of 192 pixels it starts from 48 cells, and the first
            // recompute brings that to about 24.
            const i32 s0 = std::min(m_zoom, 2);
            i32 w = Down(m_centre.x - m_leftCorner.x, s0);
            i32 h = Down(m_rightCorner.x - m_centre.x, s0);
            const i32 Hw = GetHeight();
            const i32 Ww = GetWidth();
            const auto recompute = [&] {
                w = Down(m_centre.x - m_leftCorner.x, s);
                h = Down(m_rightCorner.x - m_centre.x, s);
            };
            // Moves the side corners apart until the floor drawn below the bottom corner comes
            // within 9 pixels of the lower edge. The limit on h bounds the loop.
            while (Scaled(h, s) + m_bottomCorner.y < Hw - 9 && h < (1 << 20)) {
                m_leftCorner.x -= 2;
                m_rightCorner.x += 2;
                recompute();
            }
            // A view too low for its margin keeps a box of one cell.
            while (Scaled(h, s) + m_bottomCorner.y > Hw - 9 && h > 0 &&
                   m_rightCorner.x > m_centre.x) {
                // Both corners move by the same amount, which keeps the centre midway between
                // them.
                m_leftCorner.x += 2;
                m_rightCorner.x -= 2;
                recompute();
            }
            // Uses up spare width at the sides. There is no recompute here, so the corners move
            // outwards but the box keeps its number of cells.
            while (m_leftCorner.x - Scaled(w, s) > 11 && Scaled(h, s) + m_rightCorner.x < Ww - 9) {
                m_leftCorner.x -= 2;
                m_rightCorner.x += 2;
            }
            // The box is square, so the smaller side decides, limited by the model's own size and
            // never below one cell.
            const i32 n = std::max(1, std::min({w, h, static_cast<i32>(m_model->GetN())}));
            m_viewBox.w = m_viewBox.h = n;
            const u32 top = static_cast<u32>(std::min(m_leftCorner.y, m_rightCorner.y) - 12);
            // Turns the pixels above the side corners into cells: 128 pixels at zoom 2 give 32 - 1
            // = 31. The 64-bit type lets 0 - 1 stay -1, which the clamp raises to 1.
            const i64 d = static_cast<i64>(s >= 0 ? top >> std::min(s, 31) : top << 1) - 1;
            m_viewBox.d = static_cast<i32>(std::clamp<i64>(d, 1, std::max(1, bounds.d)));
            // The box is kept at the model's far corner.
            if (m_viewBox.x + n != bounds.x + bounds.w || m_viewBox.y + n != bounds.y + bounds.h) {
                // Bounds of 16 cells and n = 10 give a start of 6. A sideways scroll in this mode
                // therefore lasts only until the next layout.
                m_viewBox.x = bounds.x + bounds.w - n;
                m_viewBox.y = bounds.y + bounds.h - n;
            }
        } else {
            // Outside mode 0 the whole model is shown, however large it gets on screen.
            m_viewBox.w = bounds.w;
            m_viewBox.h = bounds.h;
            m_viewBox.d = bounds.d;
        }
        ClampAxis(m_viewBox.x, m_viewBox.w, bounds.x, bounds.w);
        ClampAxis(m_viewBox.y, m_viewBox.h, bounds.y, bounds.h);
        ClampAxis(m_viewBox.z, m_viewBox.d, bounds.z, bounds.d);
        // The plane is clamped after the box has settled and before the slices are refreshed,
        // because slicing reads both.
        ClampToBlockBox(m_planePos, m_viewBox);
        RefreshSlices();
        if (m_mode == 0) {
            UpdatePlanePanes();
        }
    }
    m_spinAngle = 0;
    UpdateModelPaneRect();
    // The message carries addresses of members and not copies, so a receiver reads the values they
    // hold at that moment.
    Post(kViewMsgViewRectChanged, reinterpret_cast<QNWord>(&m_centre),
         reinterpret_cast<QNWord>(&m_paneRects[0]));
    Post(kViewMsgZoomChanged, static_cast<QNWord>(m_zoom));
}

void cConstructionView::UpdatePlanePanes() {
    const i32 p = Scaled(1, m_zoomShift);
    // Grid 0 spans x and z, grid 1 spans y and z, and grids 2 and 3 span x and y. The sizes come
    // from the view box, so it must be final by now.
    const i32 cells[4][2] = {{m_viewBox.w, m_viewBox.d},
                             {m_viewBox.h, m_viewBox.d},
                             {m_viewBox.w, m_viewBox.h},
                             {m_viewBox.w, m_viewBox.h}};
    for (u32 i = 0; i < 4; ++i) {
        sPlaneGrid& g = m_planeGrids[i];
        g.cellsU = cells[i][0];
        g.cellsV = cells[i][1];
        // A step along a floor axis goes p pixels across and half as many down, while a step along
        // z on the first two grids is purely vertical.
        g.stepU = {p, p / 2};
        g.stepV = i < 2 ? sQNPoint{0, p} : sQNPoint{p, p / 2};
        // With p = 4, grid 0 at 10 x 8 cells is 4 x 10 + 12 = 52 wide and 2 x 10 + 4 x 8 + 14 = 66
        // high. The additions below bring it to 60 x 70.
        g.size = {g.stepU.x * g.cellsU + g.stepV.x * g.cellsV + 12,
                  g.stepU.y * g.cellsU + g.stepV.y * g.cellsV + 14};
        if (i < 3) {
            g.size.y += p;
        }
        if (i < 2) {
            g.size.x += 2 * p;
        }
    }
    const sPlaneGrid* g = m_planeGrids;
    // Grid i gives pane i + 2, and grid 3 has no pane here. The side panes hang from their
    // corners, overlap them inwards by two cells and reach down by half their width to follow the
    // slope.
    m_paneRects[2] = {m_leftCorner.x - g[0].size.x, m_leftCorner.y - g[0].size.y,
                      m_leftCorner.x + 2 * p, m_leftCorner.y + g[0].size.x / 2};
    m_paneRects[3] = {m_rightCorner.x - 2 * p, m_rightCorner.y - g[1].size.y,
                      m_rightCorner.x + g[1].size.x, m_rightCorner.y + g[1].size.x / 2};
    m_paneRects[4] = {m_bottomCorner.x - g[2].size.x / 2, m_bottomCorner.y - p,
                      m_bottomCorner.x + g[2].size.x / 2, m_bottomCorner.y + g[2].size.y};
}

void cConstructionView::UpdateModelPaneRect() {
    sQNPoint at;
    Project({m_viewBox.x, m_viewBox.y, m_viewBox.z}, at);
    // For a square box the floor reaches this far to both sides of the projected start and equally
    // far below it. Ten cells at zoom 2 make 40 pixels.
    const i32 L = Scaled(m_viewBox.h, m_zoomShift);
    cQNBuffer* target = m_renderer ? m_renderer->GetTarget() : nullptr;
    if (target) {
        const i32 Wb = static_cast<i32>(target->GetWidth());
        const i32 Hb = static_cast<i32>(target->GetHeight());
        m_paneRects[1] = {std::max(0, at.x - L - 1), 0, std::min(at.x + L + 1, Wb),
                          std::min(at.y + L + 2, Hb)};
    } else {
        m_paneRects[1] = GetAbsRectRef();
    }
    const sBlockBox& v = m_viewBox;
    // The handles sit on edges of the view box and follow the plane along one axis: 0 follows y, 1
    // follows x, and 2 and 3 follow z.
    const sBlockPos points[4] = {{v.x + v.w, m_planePos.y, v.z},
                                 {m_planePos.x, v.y + v.h, v.z},
                                 {v.x + v.w, v.y, m_planePos.z},
                                 {v.x, v.y + v.h, m_planePos.z}};
    for (u32 i = 0; i < 4; ++i) {
        cQNBuffer* image = m_handleImages[i];
        if (!image) {
            continue;
        }
        const i32 w = static_cast<i32>(image->GetWidth());
        const i32 h = static_cast<i32>(image->GetHeight());
        sQNPoint pt;
        Project(points[i], pt);
        sQNRect r{pt.x, pt.y, pt.x + w, pt.y + h};
        if (i == 0 || i == 2) {
            // Points at the far x end project to the left, so images 0 and 2 are shifted to lie
            // outside the box. Images 2 and 3 are then centred on their height.
            r = QNOffsetRect(r, {-w, 0});
        }
        if (i >= 2) {
            r = QNOffsetRect(r, {0, -(h / 2)});
        }
        m_handleRects[i] = r;
        if (m_mode == 0) {
            // In mode 0 the pane grows to take in the handles, which may lie outside the model's
            // own rectangle.
            sQNRect::Union(&m_paneRects[1], m_paneRects[1], r);
        }
    }
}

// Puts the view back to the zoom fitted to the lot size, the whole model and a plane at the
// origin. A caller that wants another zoom has to set m_zoom afterwards and lay out again.
void cConstructionView::ChangeZoom() {
    if (m_model) {
        static const i32 kZooms[6] = {0, 4, 3, 2, 2, 2};
        const u32 lot = m_model->GetLotSize();
        // Lot size 1 gets zoom 4, 2 gets 3, and 3 to 5 get 2. For other sizes the current zoom
        // stays. The fitted value is also where StepZoom stops zooming out.
        if (lot >= 1 && lot <= 5) {
            m_zoom = m_fitZoom = kZooms[lot];
        }
        m_viewBox = m_model->GetBounds();
    }
    m_planePos = {0, 0, 0};
    ClearPaneMarks();
    cQNBuffer* target = m_renderer ? m_renderer->GetTarget() : nullptr;
    if (target) {
        // Comes after the new zoom, which Margin reads, and before the layout, which starts from
        // the corners set here.
        SetCentre(static_cast<i32>(target->GetWidth()) / 2,
                  static_cast<i32>(target->GetHeight()) / 2);
    }
    UpdateLayout();
}

bool cConstructionView::StepZoom(i32 step) {
    // Only the sign counts, so a step of 5 zooms in by one level just like a step of 1.
    const i32 next = m_zoom + (step > 0 ? 1 : -1);
    if ((m_zoom == m_fitZoom && step < 0) || next > static_cast<i32>(GetEditorMaxZoom()) ||
        next < 0) {
        return false;
    }
    m_zoom = next;
    UpdateLayout();
    // The mouse has not moved, but after the layout another cell may lie under it.
    Pick(m_mousePoint[0], m_mousePoint[1], m_hoverPick);
    RefreshSlices();
    InvalidatePane(0);
    if (m_mode == 0) {
        Post(kViewMsgViewBoxChanged, reinterpret_cast<QNWord>(&m_viewBox));
    } else {
        Post(kViewMsgViewRectChanged, reinterpret_cast<QNWord>(&m_centre),
             reinterpret_cast<QNWord>(&m_paneRects[0]));
    }
    Post(kViewMsgZoomChanged, static_cast<QNWord>(m_zoom));
    return true;
}

bool cConstructionView::Scroll(const i32 step[3]) {
    const i32 s = m_zoomShift;
    if (m_mode != 0) {
        // Outside mode 0 the picture moves and the box stays. A step of one in x is worth eight
        // cells: at zoom 2 the centre goes 32 pixels right and 16 up, bringing cells with higher x
        // towards the middle.
        m_centre.x -= Scaled(8 * step[1] - 8 * step[0], s);
        m_centre.y -= Scaled(16 * step[2] + 8 * step[0] + 8 * step[1], s - 1);
        InvalidatePane(0);
        UpdateModelPaneRect();
        Post(kViewMsgViewRectChanged, reinterpret_cast<QNWord>(&m_centre),
             reinterpret_cast<QNWord>(&m_paneRects[0]));
        return true;
    }
    if (!m_model || (step[0] == 0 && step[1] == 0 && step[2] == 0)) {
        return false;
    }
    const sBlockBox& b = m_model->GetBounds();
    i32* starts[3] = {&m_viewBox.x, &m_viewBox.y, &m_viewBox.z};
    const i32 sizes[3] = {m_viewBox.w, m_viewBox.h, m_viewBox.d};
    const i32 bStart[3] = {b.x, b.y, b.z};
    const i32 bSize[3] = {b.w, b.h, b.d};
    i32* plane[3] = {&m_planePos.x, &m_planePos.y, &m_planePos.z};
    // The axes are checked before anything moves, so a refused step changes nothing. With bounds
    // of 16, size 10 and start 6, a step of 1 would end at 17 and is refused.
    for (u32 i = 0; i < 3; ++i) {
        const i64 moved = static_cast<i64>(*starts[i]) + step[i];
        if (step[i] && (moved < bStart[i] || moved + sizes[i] > bStart[i] + bSize[i])) {
            return false;
        }
    }
    bool any = false;
    for (u32 i = 0; i < 3; ++i) {
        if (!step[i]) {
            continue;
        }
        *starts[i] += step[i];
        any = true;
        // The plane travels with the box and so keeps its place within it, unless that would take
        // it outside the model.
        const i64 p = static_cast<i64>(*plane[i]) + step[i];
        if (p >= bStart[i] && p < bStart[i] + bSize[i]) {
            *plane[i] = static_cast<i32>(p);
        }
    }
    if (any) {
        InvalidatePane(0);
        Post(kViewMsgViewBoxChanged, reinterpret_cast<QNWord>(&m_viewBox));
        RefreshSlices();
    }
    return true;
}

void cConstructionView::RotateView(i32 direction, bool rotateModel) {
    // A turn backwards is treated as three quarter turns forwards.
    const i32 k = direction > 0 ? 1 : 3;
    if (rotateModel && m_model) {
        m_model->Rotate(direction > 0 ? 1 : -1);
    }
    sBlockPos p = m_planePos;
    // Copies of the old box, since its x and y are overwritten below while still needed.
    const i32 w = m_viewBox.w;
    const i32 h = m_viewBox.h;
    const i32 x = m_viewBox.x;
    const i32 y = m_viewBox.y;
    if (k == 1) {
        // In a box 10 wide, x = 3, y = 2 becomes x = 7, y = 3. In a square box the other branch
        // undoes this: 7, 3 gives 3, 10 - 1 - 7 = 2.
        p = {w - 1 - m_planePos.y, m_planePos.x, m_planePos.z};
        m_viewBox.x = w - h - y;
        m_viewBox.y = x;
    } else {
        p = {m_planePos.y, h - 1 - m_planePos.x, m_planePos.z};
        m_viewBox.x = y;
        m_viewBox.y = h - w - x;
    }
    // The model may have been turned above, so the box is fitted to its new bounds first. The
    // plane is then clamped to that box, because SetPlanePosition ignores a position outside the
    // model.
    ClampBoxIntoBounds();
    ClampToBlockBox(p, m_viewBox);
    SetPlanePosition(p);
    UpdateLayout();
    Post(kViewMsgModelChanged, 0);
}

void cConstructionView::SetPlanePosition(const sBlockPos& p) {
    // A position outside the model is ignored without a message. One inside the model but outside
    // the view box is moved to the nearest cell of the box.
    if (!m_model || !BlockBoxContains(p, m_model->GetBounds())) {
        return;
    }
    m_planePos = p;
    ClampToBlockBox(m_planePos, m_viewBox);
    RefreshSlices();
    Post(kViewMsgPlaneMoved, reinterpret_cast<QNWord>(&m_planePos));
}

// ---- Projections ----------------------------------------------------------------------------

void cConstructionView::Project(const sBlockPos& p, sQNPoint& out) const {
    // Cells run right along y, left along x and up along z, with half the step vertically. At zoom
    // 2 and centre 400, 300, the offsets 3, 5, 1 give x = 400 + 2 x 4 = 408 and y = 299 + 6 x 2 =
    // 311.
    const i32 a = p.x - m_viewBox.x, b = p.y - m_viewBox.y, c = p.z - m_viewBox.z;
    const i32 s = m_zoomShift;
    out = {m_centre.x + Scaled(b - a, s), m_centre.y - 1 + Scaled(a + b - 2 * c, s - 1)};
}

// Uses m_scale in place of shifts and leaves out the one-pixel lift of Project, so the same
// example gives 408 and 300 + 24.5 / 2 = 312.25.
void cConstructionView::ProjectFloat(const sBlockPos& p, float out[2]) const {
    const float a = static_cast<float>(p.x - m_viewBox.x);
    const float b = static_cast<float>(p.y - m_viewBox.y);
    const float c = static_cast<float>(p.z - m_viewBox.z);
    out[0] = static_cast<float>(m_centre.x) + (b - a) * m_scale;
    out[1] = static_cast<float>(m_centre.y) + ((a + b - 2 * c) * m_scale + 0.5f) / 2;
}

// Places x and z on the left pane and ignores y. ScreenToPlaneCell reverses this mapping.
void cConstructionView::ProjectLeft(const sBlockPos& p, sQNPoint& out) const {
    const i32 a = p.x - m_viewBox.x, c = p.z - m_viewBox.z, s = m_zoomShift;
    out = {m_leftCorner.x - Scaled(a, s), m_leftCorner.y + Scaled(a - 2 * c, s - 1)};
}

void cConstructionView::ProjectLeftFar(const sBlockPos& p, sQNPoint& out) const {
    const i32 a = p.x - m_viewBox.x, c = p.z - m_viewBox.z, s = m_zoomShift;
    // The opposite corner of the same cell: one further in x and in z, and a + 1 - 2(c + 1)
    // shortens to a - 2c - 1.
    out = {m_leftCorner.x - Scaled(a + 1, s), m_leftCorner.y + Scaled(a - 2 * c - 1, s - 1)};
}

// The mirror image of the left pane, with y in place of x and running to the right.
void cConstructionView::ProjectRight(const sBlockPos& p, sQNPoint& out) const {
    const i32 b = p.y - m_viewBox.y, c = p.z - m_viewBox.z, s = m_zoomShift;
    out = {m_rightCorner.x + Scaled(b, s), m_rightCorner.y + Scaled(b - 2 * c, s - 1)};
}

void cConstructionView::ProjectRightFar(const sBlockPos& p, sQNPoint& out) const {
    const i32 b = p.y - m_viewBox.y, c = p.z - m_viewBox.z, s = m_zoomShift;
    out = {m_rightCorner.x + Scaled(b + 1, s), m_rightCorner.y + Scaled(b - 2 * c - 1, s - 1)};
}

void cConstructionView::ProjectBottom(const sBlockPos& p, sQNPoint& out) const {
    const i32 a = p.x - m_viewBox.x, b = p.y - m_viewBox.y, s = m_zoomShift;
    // z plays no part on the floor, so the height term of Project drops out.
    out = {m_bottomCorner.x + Scaled(b - a, s), m_bottomCorner.y - 1 + Scaled(a + b, s - 1)};
}

void cConstructionView::ProjectBottomFar(const sBlockPos& p, sQNPoint& out) const {
    const i32 a = p.x - m_viewBox.x, b = p.y - m_viewBox.y, s = m_zoomShift;
    // One cell further in both x and y leaves b - a as it was and adds 2 to the sum, so the point
    // lies a full cell lower.
    out = {m_bottomCorner.x + 1 + Scaled(b - a, s),
           m_bottomCorner.y - 1 + Scaled(a + b + 2, s - 1)};
}

void cConstructionView::ProjectRotated(const sBlockPos& p, i32 angle, float out[2]) const {
    // An angle of 256 is half a turn, so 128 is a quarter. At 64 both factors below come to 1, and
    // for a square box x agrees with ProjectFloat.
    const float t = static_cast<float>(angle) * 3.14159265f / 256.0f;
    const float C = std::cos(t) * std::sqrt(2.0f);
    const float S = std::sin(t) * std::sqrt(2.0f);
    // Four times the cell's distance from the middle of the box, so that turning happens about the
    // middle. With a width of 10, cells 0 and 9 give -18 and 18.
    const float u = static_cast<float>(2 * (2 * (p.x - m_viewBox.x) - m_viewBox.w) + 2);
    const float v = static_cast<float>(2 * (2 * (p.y - m_viewBox.y) - m_viewBox.h) + 2);
    out[0] = static_cast<float>(m_centre.x) + (S * v - C * u) * m_scale * 0.25f;
    // The term in w and h moves the turning point back down from m_centre: in a 10 x 10 box at
    // angle 64, the first cell has -18 - 18 + 36 = 0.
    out[1] = static_cast<float>(m_centre.y) +
             (S * u + C * v + static_cast<float>(2 * (m_viewBox.w + m_viewBox.h) - 4) -
              static_cast<float>(4 * (p.z - m_viewBox.z))) *
                 m_scale * 0.125f;
}

// A plane of 0 asks for the pane to be found from the point and is filled in on success. Otherwise
// the given plane is used even if the point lies beyond its pane.
bool cConstructionView::ScreenToPlaneCell(const sQNPoint& point, sBlockPos& out, u16& plane) const {
    // The axis a pane cannot show keeps the plane's own position.
    sBlockPos r = m_planePos;
    const bool find = plane == 0;
    if (find) {
        // The tests run in order, so a point beyond a side corner belongs to that side even if it
        // is also below the bottom corner.
        if (point.x < m_leftCorner.x) {
            plane = kHitLeftPlane;
        } else if (point.x > m_rightCorner.x) {
            plane = kHitRightPlane;
        } else if (point.y > m_bottomCorner.y) {
            plane = kHitBottomPlane;
        } else {
            return false;
        }
    }
    const i32 s = m_zoomShift;
    if (plane == kHitLeftPlane) {
        const i32 dx = m_leftCorner.x - point.x, dy = point.y - m_leftCorner.y;
        r.x = m_viewBox.x + Down(dx, s);
        // Undoes the slope before dividing. At zoom 2, dx = 13 and dy = -10 give x offset 13 >> 2
        // = 3 and z offset 33 >> 3 = 4.
        r.z = m_viewBox.z + Down(dx - 2 * dy, s + 1);
    } else if (plane == kHitRightPlane) {
        const i32 dx = point.x - m_rightCorner.x, dy = point.y - m_rightCorner.y;
        r.y = m_viewBox.y + Down(dx, s);
        r.z = m_viewBox.z + Down(dx - 2 * dy, s + 1);
    } else if (plane == kHitBottomPlane) {
        const i32 dx = point.x - m_bottomCorner.x, dy = point.y - m_bottomCorner.y;
        // Sum and difference separate the two floor axes: at zoom 2, dx = 4 and dy = 10 give x
        // offset 16 >> 3 = 2 and y offset 24 >> 3 = 3.
        r.x = m_viewBox.x + Down(2 * dy - dx, s + 1);
        r.y = m_viewBox.y + Down(2 * dy + dx, s + 1);
    } else {
        return false;
    }
    const bool inside = BlockBoxContains(r, m_viewBox);
    if (find) {
        if (inside) {
            out = r;
            return true;
        }
        // A failed search leaves out untouched and hands plane back as 0, so the same variable can
        // be used to search again.
        plane = 0;
        return false;
    }
    // With a given plane the cell is stored even when it is outside the view box, and the result
    // tells the two cases apart.
    out = r;
    return inside;
}
