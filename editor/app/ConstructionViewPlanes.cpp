// The construct planes around the view box: the building's shadows on them, their grids and
// frames, the cells lying on the plane the user works on, the plane handles and the lot
// plate under the building.
#include "ConstructionView.h"
#include "ConstructionViewShades.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "framework/graphics/QNBuffer.h"

#include <algorithm>

namespace {

// Cells of this shape cast no shadow: the floor pass steps over one at the foot of a column, and
// the side passes skip them on each layer.
constexpr u32 kGroundShape = 8;

// The triangles of a plane cell that a cell's corner mask covers: a triangle's bit is set
// when the mask holds all of its corners; two opposite triangles make the cell full.
struct sCoverage {
    u8 bit[4];
    u8 corners[4];
    u8 fullA, fullB;
};
// Entry i of bit belongs to entry i of corners, and fullA and fullB are each two bits joined, here
// 0x10 | 0x40 = 0x50 and 0x80 | 0x20 = 0xA0. Change one and the others must follow.
constexpr sCoverage kFloorCoverage{{0x80, 0x20, 0x10, 0x40}, {0xD0, 0x70, 0xB0, 0xE0}, 0x50, 0xA0};
constexpr sCoverage kLeftCoverage{{0x01, 0x02, 0x10, 0x20}, {0x13, 0x23, 0x31, 0x32}, 0x21, 0x12};
constexpr sCoverage kRightCoverage{{0x80, 0x10, 0x01, 0x08}, {0x98, 0x91, 0x19, 0x89}, 0x81, 0x18};

// Adds one cell's corners; true once the plane cell is covered whole (mask 0xFF).
bool Cover(u8& mask, u8 corners, const sCoverage& table) {
    // The mask carries over from cell to cell. On the floor, corners 0xB0 set 0x10 and a later
    // cell's 0xE0 adds 0x40; that makes 0x50, which is fullA, so the mask becomes 0xFF and the
    // caller can stop.
    for (u32 i = 0; i < 4; ++i) {
        if ((corners & table.corners[i]) == table.corners[i]) {
            mask |= table.bit[i];
        }
    }
    if ((mask & table.fullA) == table.fullA || (mask & table.fullB) == table.fullB) {
        mask = 0xFF;
        return true;
    }
    return false;
}

i32 Pow2(i32 s) {
    // A negative shift gives 0, which collapses a grid onto its corner. The cap of 30 keeps the
    // result within an i32.
    return s >= 0 ? (1 << std::min(s, 30)) : 0;
}

u32 Shade(const sPlaneShades& shades, u8 which) {
    return which == 0 ? shades.light : (which == 1 ? shades.middle : shades.dark);
}

} // namespace

// ---- Shadows ------------------------------------------------------------------------------

void cConstructionView::DrawFloorShadow() {
    if (!m_model || !m_renderer) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    // The first layer above the view box. There is no lower limit, so cells below v.z also shade
    // the floor.
    const i32 top = v.z + v.d;
    const i32 N = static_cast<i32>(m_model->GetN());
    u32* const* base = m_model->GetBaseCells();
    const tShapeMasks& masks = m_model->GetMaskTop();
    const u32 colour = GetEditorColor(kColorConstructShadow);
    for (i32 x = std::max(0, v.x); x < std::min(N, v.x + v.w); ++x) {
        for (i32 y = std::max(0, v.y); y < std::min(N, v.y + v.h); ++y) {
            u32 at = base[x][y];
            // Only the head of the chain is tested for the ground shape. Index 0 ends a chain, so
            // a column of nothing but ground skips the loop and draws no shadow.
            if (at && m_model->GetCell(at).GetShape() == kGroundShape) {
                at = m_model->GetCell(at).GetNext();
            }
            u8 mask = 0;
            for (; at; at = m_model->GetCell(at).GetNext()) {
                const sBlockCell& cell = m_model->GetCell(at);
                // Stopping at the first cell that reaches top relies on the chain running in
                // rising z.
                if (static_cast<i32>(cell.GetZ()) >= top ||
                    Cover(mask, masks[cell.GetShape()][cell.GetRotation()], kFloorCoverage)) {
                    break;
                }
            }
            if (mask) {
                sQNPoint p;
                ProjectBottomFar({x, y, 0}, p);
                m_renderer->DrawFlatPlaneCell(p, mask, colour);
            }
        }
    }
}

void cConstructionView::DrawLeftShadow() {
    DrawSideShadow(true);
}

void cConstructionView::DrawRightShadow() {
    DrawSideShadow(false);
}

// Layer by layer, each column's cursor moving up its chain: the left plane sums the cells
// along y onto (x, z), the right plane along x onto (y, z).
void cConstructionView::DrawSideShadow(bool left) {
    if (!m_model || !m_renderer) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    const i32 N = static_cast<i32>(m_model->GetN());
    const i32 x0 = std::max(0, v.x), x1 = std::min(N, v.x + v.w);
    const i32 y0 = std::max(0, v.y), y1 = std::min(N, v.y + v.h);
    u32* const* base = m_model->GetBaseCells();
    const tShapeMasks& masks = left ? m_model->GetMaskY() : m_model->GetMaskX();
    // Masks and coverage table must be picked for the same side, since each table tests its own
    // set of corner bits.
    const sCoverage& coverage = left ? kLeftCoverage : kRightCoverage;
    const u32 colour = GetEditorColor(kColorConstructShadow);
    for (i32 x = x0; x < x1; ++x) {
        for (i32 y = y0; y < y1; ++y) {
            // The cursors are scratch data, refilled from the column heads on each call, so both
            // side planes can share them.
            m_columnCursor[x][y] = base[x][y];
        }
    }
    // The plane's own axis (middle loop) and the one summed over (inner loop).
    const i32 a0 = left ? x0 : y0, a1 = left ? x1 : y1;
    const i32 b0 = left ? y0 : x0, b1 = left ? y1 : x1;
    for (i32 z = v.z; z < v.z + v.d; ++z) {
        for (i32 a = a0; a < a1; ++a) {
            u8 mask = 0;
            for (i32 b = b0; b < b1; ++b) {
                // The plane's own axis is x on the left and y on the right; the indices swap to
                // keep m_columnCursor in [x][y] order.
                const u32 at = left ? m_columnCursor[a][b] : m_columnCursor[b][a];
                if (!at) {
                    continue;
                }
                const sBlockCell& cell = m_model->GetCell(at);
                // A cursor can be waiting on a cell of another layer, and that cell must not count
                // here.
                if (static_cast<i32>(cell.GetZ()) != z || cell.GetShape() == kGroundShape) {
                    continue;
                }
                if (Cover(mask, masks[cell.GetShape()][cell.GetRotation()], coverage)) {
                    break;
                }
            }
            if (!mask) {
                continue;
            }
            sQNPoint p;
            if (left) {
                ProjectLeftFar({a, 0, z}, p);
                m_renderer->DrawLeftPlaneCell(p, mask, colour);
            } else {
                ProjectRightFar({0, a, z}, p);
                m_renderer->DrawRightPlaneCell(p, mask, colour);
            }
        }
        // This needs its own pass: the sum above stops early once a plane cell is full, and the
        // columns it did not reach must still move past this layer.
        for (i32 x = x0; x < x1; ++x) {
            for (i32 y = y0; y < y1; ++y) {
                const u32 at = m_columnCursor[x][y];
                if (at && static_cast<i32>(m_model->GetCell(at).GetZ()) == z) {
                    m_columnCursor[x][y] = m_model->GetCell(at).GetNext();
                }
            }
        }
    }
}

// ---- Grids and frames -----------------------------------------------------------------------

namespace {

// The two families of a floor-like grid from its corner K: lines along y coloured by x, then
// lines along x coloured by y.
void FloorLines(cBlockRenderer* r, const sQNPoint& K, i32 n, i32 p, i32 q, i32 firstX, i32 firstY,
                u32 plain, u32 dot) {
    for (i32 i = 0; i <= n; ++i) {
        r->DrawScreenLine({K.x + 1 - i * p, K.y + i * q},
                          {K.x + 1 + (n - i) * p, K.y + (n + i) * q},
                          (firstX + i) % 8 == 0 ? dot : plain);
    }
    for (i32 i = 0; i <= n; ++i) {
        r->DrawScreenLine({K.x + i * p, K.y + i * q}, {K.x - (n - i) * p, K.y + (n + i) * q},
                          (firstY + i) % 8 == 0 ? dot : plain);
    }
}

// The side planes' bands; x offsets are the left plane's, the right plane negates them.
// Terms: each corner is (x + xw * W, y + yd * D + yv * V).
struct sBandCorner {
    i32 x, xw, y, yd, yv;
};
// The side grids draw bands 0 to 3 in their back pass and 4 to 7 in their front pass. The two last
// fields are the band's shade on each plane, as codes for Shade.
struct sSideBand {
    sBandCorner c[4];
    u8 left, right;
};
// These codes must agree with the tests in Shade, which takes 0 as light, 1 as middle and anything
// else as dark.
constexpr u8 kLight = 0, kMiddle = 1, kDark = 2;
constexpr sSideBand kBands[8] = {
    {{{6, 0, -12, -1, 0}, {6, 0, 6, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, -1, 0}}, kDark, kMiddle},
    {{{2, 0, -4, -1, 0}, {2, 0, 2, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, -1, 0}}, kMiddle, kDark},
    {{{0, -1, 0, 0, 1}, {0, 0, 0, 0, 0}, {6, 0, 6, 0, 0}, {-6, -1, 12, 0, 1}}, kLight, kLight},
    {{{-2, -1, 4, 0, 1}, {2, 0, 2, 0, 0}, {6, 0, 6, 0, 0}, {-6, -1, 12, 0, 1}}, kDark, kMiddle},
    {{{-6, -1, -6, -1, 1}, {6, 0, -12, -1, 0}, {0, 0, 0, -1, 0}, {0, -1, 0, -1, 1}},
     kLight,
     kLight},
    {{{-4, -1, -4, -1, 1}, {4, 0, -8, -1, 0}, {0, 0, 0, -1, 0}, {0, -1, 0, -1, 1}}, kDark, kMiddle},
    {{{-6, -1, -6, -1, 1}, {0, -1, 0, -1, 1}, {0, -1, 0, 0, 1}, {-6, -1, 12, 0, 1}},
     kMiddle,
     kDark},
    {{{-4, -1, -4, -1, 1}, {0, -1, 0, -1, 1}, {0, -1, 0, 0, 1}, {-4, -1, 8, 0, 1}}, kDark, kMiddle},
};
// The right plane's band 2 is its own shape, not the left one mirrored.
constexpr sBandCorner kRightBand2[4] = {
    {-2, 0, -2, -1, 0}, {0, 0, 0, -1, 0}, {0, 0, 0, 0, 0}, {-2, 0, 4, 0, 0}};

} // namespace

void cConstructionView::DrawFloorGrid() {
    if (!m_renderer) {
        return;
    }
    // One cell step is p pixels across and half that down. The box's w sizes both families of
    // lines and h is not read, so the floor is drawn as a square.
    const i32 p = Pow2(m_zoomShift);
    FloorLines(m_renderer, m_centre, m_viewBox.w, p, p / 2, m_viewBox.x, m_viewBox.y, m_gridColour,
               m_gridDotColour);
}

void cConstructionView::DrawBottomGrid(bool back) {
    if (!m_renderer) {
        return;
    }
    const sQNPoint K = m_bottomCorner;
    const i32 p = Pow2(m_zoomShift), q = p / 2;
    const i32 n = m_viewBox.w, W = n * p, V = n * q;
    const sPlaneShades& s = kZPlaneShades;
    // The back pass lays the two far edges and the grid under the slice; the front pass comes
    // after the slice and puts the near edges over it.
    if (back) {
        // Twelve lines make up the edge's thickness. At the corner y moves one pixel for every two
        // lines, so k = 0 starts 6 above K and k = 11 starts 1 above it.
        for (i32 k = 0; k < 12; ++k) {
            m_renderer->DrawScreenLine({K.x, K.y - 6 + k / 2}, {K.x - W - 12 + k, K.y + V},
                                       k < 8 ? s.light : s.dark);
        }
        for (i32 k = 0; k < 12; ++k) {
            m_renderer->DrawScreenLine({K.x + 1, K.y - 6 + k / 2}, {K.x + W + 13 - k, K.y + V},
                                       k < 8 ? s.light : s.middle);
        }
        FloorLines(m_renderer, K, n, p, q, m_viewBox.x, m_viewBox.y, m_gridColour, m_gridDotColour);
        return;
    }
    for (i32 k = 0; k < 12; ++k) {
        // The near corner lies 2 * V below K, written here as W: n = 4 and p = 8 give V = 16 and W
        // = 32. The two agree only while p is even.
        m_renderer->DrawScreenLine({K.x - W - 12 + k, K.y + V}, {K.x, K.y + W + 6 - k / 2},
                                   k < 6 ? s.middle : s.light);
    }
    for (i32 k = 0; k < 12; ++k) {
        m_renderer->DrawScreenLine({K.x + 1, K.y + W + 6 - k / 2}, {K.x + W + 13 - k, K.y + V},
                                   k < 6 ? s.dark : s.light);
    }
}

namespace {

void DrawBand(cBlockRenderer* r, const sQNPoint& K, const sBandCorner* c, i32 sign, i32 W, i32 V,
              i32 D, u32 colour) {
    sQNPoint p[4];
    for (u32 i = 0; i < 4; ++i) {
        // The sign mirrors x and leaves y alone. With D = 80, band 0's first corner {6, 0, -12,
        // -1, 0} lands at K.x + 6, K.y - 92 for sign 1 and at K.x - 6, K.y - 92 for sign -1.
        p[i] = {K.x + sign * (c[i].x + c[i].xw * W), K.y + c[i].y + c[i].yd * D + c[i].yv * V};
    }
    r->FillScreenQuadPoints(p[0], p[1], p[2], p[3], colour);
}

} // namespace

void cConstructionView::DrawLeftGrid(bool back) {
    if (!m_renderer || !m_model) {
        return;
    }
    const sQNPoint K = m_leftCorner;
    const i32 p = Pow2(m_zoomShift), q = p / 2;
    const i32 n = m_viewBox.w, d = m_viewBox.d;
    // W and V are how far the plane's foot runs across and down the screen, and D is its height,
    // one layer being p pixels tall.
    const i32 W = n * p, V = n * q, D = d * p;
    const sPlaneShades& s = kYPlaneShades;
    if (!back) {
        for (u32 band : {4u, 5u, 6u, 7u}) {
            DrawBand(m_renderer, K, kBands[band].c, 1, W, V, D, Shade(s, kBands[band].left));
        }
        return;
    }
    for (u32 band = 0; band < 4; ++band) {
        DrawBand(m_renderer, K, kBands[band].c, 1, W, V, D, Shade(s, kBands[band].left));
    }
    const sBlockBox& bounds = m_model->GetBounds();
    for (i32 i = 0; i <= d && m_viewBox.z + i < bounds.z + bounds.d; ++i) {
        m_renderer->DrawScreenLine({K.x - W, K.y + V - i * p}, {K.x, K.y - i * p},
                                   (m_viewBox.z + i) % 8 == 0 ? m_gridDotColour : m_gridColour);
    }
    for (i32 i = 0; i <= n; ++i) {
        m_renderer->DrawScreenLine({K.x - i * p, K.y + i * q}, {K.x - i * p, K.y - D + i * q},
                                   (m_viewBox.x + i) % 8 == 0 ? m_gridDotColour : m_gridColour);
    }
}

void cConstructionView::DrawRightGrid(bool back) {
    if (!m_renderer || !m_model) {
        return;
    }
    const sQNPoint K = m_rightCorner;
    const i32 p = Pow2(m_zoomShift), q = p / 2;
    // This plane runs along y, so its length comes from h where the left plane uses w.
    const i32 n = m_viewBox.h, d = m_viewBox.d;
    const i32 W = n * p, V = n * q, D = d * p;
    const sPlaneShades& s = kXPlaneShades;
    if (!back) {
        // The same front bands as on the left, but 6 and 7 go first, so 4 and 5 end up on top
        // where they meet.
        for (u32 band : {6u, 7u, 4u, 5u}) {
            DrawBand(m_renderer, K, kBands[band].c, -1, W, V, D, Shade(s, kBands[band].right));
        }
        return;
    }
    for (u32 band = 0; band < 4; ++band) {
        if (band == 1) {
            // Sign 1, because these offsets are already written for the right plane; mirroring
            // them would move the band to the other side of K.
            DrawBand(m_renderer, K, kRightBand2, 1, W, V, D, Shade(s, kBands[band].right));
        } else {
            DrawBand(m_renderer, K, kBands[band].c, -1, W, V, D, Shade(s, kBands[band].right));
        }
    }
    const sBlockBox& bounds = m_model->GetBounds();
    for (i32 i = 0; i <= d && m_viewBox.z + i < bounds.z + bounds.d; ++i) {
        m_renderer->DrawScreenLine({K.x + W, K.y + V - i * p}, {K.x, K.y - i * p},
                                   (m_viewBox.z + i) % 8 == 0 ? m_gridDotColour : m_gridColour);
    }
    for (i32 i = 0; i <= n; ++i) {
        m_renderer->DrawScreenLine({K.x + i * p, K.y + i * q}, {K.x + i * p, K.y - D + i * q},
                                   (m_viewBox.y + i) % 8 == 0 ? m_gridDotColour : m_gridColour);
    }
}

// ---- Slices -------------------------------------------------------------------------------

namespace {

// Tools 6 and 7 show marks as well as the hovered cell. With a tool not listed here the slices
// show just the model's own cells.
bool ToolShowsHover(i32 tool) {
    return tool == 3 || tool == 5 || tool == 6 || tool == 7;
}

bool ToolShowsMarks(i32 tool) {
    return tool == 6 || tool == 7;
}

} // namespace

void cConstructionView::DrawLeftSlice() {
    const u16 hover = m_hoverPick.hit, press = m_pressPick.hit;
    // Without a hover or press that passes this test, the plane shows only its shadow and grid.
    if (!m_model || !m_renderer || m_leftRows.empty() ||
        !(hover == kHitLeftPlane || press == kHitLeftPlane || press == 2)) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    const i32 N = static_cast<i32>(m_model->GetN()), H = static_cast<i32>(m_sliceH);
    u32* const* cache = m_model->GetXSlice();
    sBlockCell preview{};
    preview.SetShape(static_cast<u32>(m_blockShape));
    preview.SetRotation(static_cast<u32>(m_blockRotation));
    for (i32 x = std::max(0, v.x); x < std::min(N, v.x + v.w); ++x) {
        // Clamped because x and z index both m_leftRows and the cache, while the view box may
        // reach past the model.
        for (i32 z = std::max(0, v.z); z < std::min(H, v.z + v.d); ++z) {
            sQNPoint p;
            ProjectLeft({x, m_planePos.y, z}, p);
            const bool hovered =
                hover == kHitLeftPlane && m_hoverPick.pos.x == x && m_hoverPick.pos.z == z;
            // A highlighted place shows the current shape and rotation instead of the model's cell
            // there. Otherwise index 0, or a null cache, means there is nothing to draw.
            if ((ToolShowsHover(m_activeTool) && hovered) ||
                (ToolShowsMarks(m_activeTool) && m_leftRows[x][z])) {
                preview.SetZ(static_cast<u32>(z));
                m_renderer->DrawCellColored(p, preview, m_highlightColour);
            } else if (const u32 at = cache ? cache[x][z] : 0) {
                m_renderer->DrawCellSolid(p, m_model->GetCell(at));
            }
        }
    }
}

void cConstructionView::DrawRightSlice() {
    const u16 hover = m_hoverPick.hit, press = m_pressPick.hit;
    if (!m_model || !m_renderer || m_rightRows.empty() ||
        !(hover == kHitRightPlane || press == kHitRightPlane || press == 1)) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    const i32 N = static_cast<i32>(m_model->GetN()), H = static_cast<i32>(m_sliceH);
    // Indexed [y][z], as m_rightRows is; x is fixed for the whole plane by m_planePos.x.
    u32* const* cache = m_model->GetYSlice();
    sBlockCell preview{};
    preview.SetShape(static_cast<u32>(m_blockShape));
    preview.SetRotation(static_cast<u32>(m_blockRotation));
    for (i32 y = std::max(0, v.y); y < std::min(N, v.y + v.h); ++y) {
        for (i32 z = std::max(0, v.z); z < std::min(H, v.z + v.d); ++z) {
            sQNPoint p;
            ProjectRight({m_planePos.x, y, z}, p);
            const bool hovered =
                hover == kHitRightPlane && m_hoverPick.pos.y == y && m_hoverPick.pos.z == z;
            if ((ToolShowsHover(m_activeTool) && hovered) ||
                (ToolShowsMarks(m_activeTool) && m_rightRows[y][z])) {
                // Each row of this upright plane has its own z, so the preview has to be updated
                // inside the loop.
                preview.SetZ(static_cast<u32>(z));
                m_renderer->DrawCellColored(p, preview, m_highlightColour);
            } else if (const u32 at = cache ? cache[y][z] : 0) {
                m_renderer->DrawCellSolid(p, m_model->GetCell(at));
            }
        }
    }
}

void cConstructionView::DrawBottomSlice() {
    const u16 hover = m_hoverPick.hit, press = m_pressPick.hit;
    if (!m_model || !m_renderer || m_bottomRows.empty() ||
        !(hover == kHitBottomPlane || press == kHitBottomPlane || press == 4)) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    const i32 N = static_cast<i32>(m_model->GetN());
    u32* const* cache = m_model->GetPlaneCells();
    sBlockCell preview{};
    preview.SetShape(static_cast<u32>(m_blockShape));
    preview.SetRotation(static_cast<u32>(m_blockRotation));
    // One z serves the whole plane, so it is set once. The floor of 0 matters because a negative
    // value would wrap to a huge one in the cast to u32.
    preview.SetZ(static_cast<u32>(std::max(0, m_planePos.z)));
    for (i32 x = std::max(0, v.x); x < std::min(N, v.x + v.w); ++x) {
        for (i32 y = std::max(0, v.y); y < std::min(N, v.y + v.h); ++y) {
            sQNPoint p;
            ProjectBottom({x, y, m_planePos.z}, p);
            const bool hovered =
                hover == kHitBottomPlane && m_hoverPick.pos.x == x && m_hoverPick.pos.y == y;
            if ((ToolShowsHover(m_activeTool) && hovered) ||
                (ToolShowsMarks(m_activeTool) && m_bottomRows[x][y])) {
                m_renderer->DrawCellColored(p, preview, m_highlightColour);
            } else if (const u32 at = cache ? cache[x][y] : 0) {
                m_renderer->DrawCellSolid(p, m_model->GetCell(at));
            }
        }
    }
}

// ---- Handles and the lot plate --------------------------------------------------------------

void cConstructionView::DrawHandles() {
    if (!m_workBuffer || !m_workBuffer->Lock(16)) {
        return;
    }
    // The list is the drawing order: handles 0 and 1 come last and lie on top where rectangles
    // meet.
    for (u32 i : {2u, 3u, 0u, 1u}) {
        cQNBuffer* image = m_handleImages[i];
        if (!image) {
            continue;
        }
        const sQNRect from{0, 0, static_cast<i32>(image->GetWidth()),
                           static_cast<i32>(image->GetHeight())};
        m_workBuffer->Blit(image, &from, &m_handleRects[i], nullptr);
    }
    m_workBuffer->Unlock(16);
}

bool cConstructionView::LotPlateShown() const {
    if (!m_model || !m_showLotImage) {
        return false;
    }
    const u32 lot = m_model->GetLotSize();
    // The range test has to stay ahead of m_lotImages[lot], which it guards. GetLotPlateRect uses
    // the image's size unscaled, so the plate is tied to a single zoom.
    return lot >= 1 && lot <= 4 && m_lotImages[lot] && m_viewBox.z == 0 && m_zoom == m_fitZoom &&
           m_spinAngle == 0 && !(lot == 1 && m_mode == 0);
}

bool cConstructionView::GetLotPlateRect(sQNRect* out) const {
    if (!LotPlateShown()) {
        return false;
    }
    // Indexed by lot size. Entry 0 is only a filler, since LotPlateShown lets through 1 to 4.
    static const sQNPoint kOffsets[5] = {{0, 0}, {7, -23}, {3, -60}, {3, -5}, {3, -5}};
    const u32 lot = m_model->GetLotSize();
    sQNPoint at;
    if (m_mode == 0) {
        Project({m_viewBox.x, m_viewBox.y, m_viewBox.z}, at);
    } else {
        at = {m_centre.x, m_centre.y - 1};
    }
    at.x += kOffsets[lot].x;
    at.y += kOffsets[lot].y;
    cQNBuffer* image = m_lotImages[lot];
    // The right and bottom halves round up so that odd sizes keep every pixel: a width of 5 runs
    // from at.x - 2 to at.x + 3, a width of 4 from at.x - 2 to at.x + 2.
    const i32 w = static_cast<i32>(image->GetWidth()), h = static_cast<i32>(image->GetHeight());
    *out = {at.x - w / 2, at.y - h / 2, at.x + static_cast<i32>(w / 2.0 + 0.5),
            at.y + static_cast<i32>(h / 2.0 + 0.5)};
    return true;
}

void cConstructionView::DrawLotPlate() {
    sQNRect to;
    // The lock is tried last, so no early return leaves the buffer locked. A true from
    // GetLotPlateRect also means that the model and the image used below exist.
    if (!m_workBuffer || !GetLotPlateRect(&to) || !m_workBuffer->Lock(16)) {
        return;
    }
    cQNBuffer* image = m_lotImages[m_model->GetLotSize()];
    const sQNRect from{0, 0, static_cast<i32>(image->GetWidth()),
                       static_cast<i32>(image->GetHeight())};
    m_workBuffer->Blit(image, &from, &to, nullptr);
    m_workBuffer->Unlock(16);
}
