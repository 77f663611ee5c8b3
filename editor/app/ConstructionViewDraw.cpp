// The view's cells: flat in construct mode with the active construct plane at its depth,
// textured in the other modes and for the export; the back edges of the view volume.
#include "ConstructionView.h"
#include "ConstructionViewShades.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/BlockShape.h"
#include "editor/model/Building.h"

#include <algorithm>

namespace {

// The letter names the axis that is fixed on the plane: DrawBuilding pairs the Y set with the
// plane at one y, the X set with the plane at one x and the Z set with the plane at one z.
constexpr const sPlaneShades& kYShades = kYPlaneShades;
constexpr const sPlaneShades& kXShades = kXPlaneShades;
constexpr const sPlaneShades& kZShades = kZPlaneShades;

// One line of a plane edge: its offset and shade (0 light, 1 middle, 2 dark).
struct sEdgeLine {
    i32 dx, dy;
    u8 shade;
};
// The two corner indices follow the corner lambda of the matching branch in DrawBuilding: x then z
// for the Y tables, y then z for the X tables, x then y for the Z tables. Changing the order in
// one place without the other would draw the edges between the wrong corners.
struct sEdge {
    u8 from[2], to[2]; // corner indices: 0 the low end, 1 the high end, of the plane's axes
    sEdgeLine lines[3];
    // Number of entries of lines in use. The two-line edges leave a zeroed third entry, which
    // would draw an extra light line at offset 0 if the loop ignored this count.
    u8 count;
};
// Per plane: back edges then front edges, in the order drawn.
constexpr sEdge kYBack[2] = {{{1, 0}, {0, 0}, {{0, -1, 0}, {0, 0, 2}}, 2},
                             {{0, 0}, {0, 1}, {{0, 0, 0}, {1, 0, 2}}, 2}};
// Front edges meet at the plane's corner nearest the viewer. Here they run along the top from X1
// to X0 and then up the side at X1, since growing x moves left and down on screen.
constexpr sEdge kYFront[2] = {{{1, 1}, {0, 1}, {{-1, -1, 0}, {-1, 0, 0}, {-1, 1, 2}}, 3},
                              {{1, 0}, {1, 1}, {{-2, -1, 1}, {-1, 0, 1}, {0, 0, 2}}, 3}};
constexpr sEdge kXBack[2] = {{{0, 0}, {1, 0}, {{0, -1, 0}, {0, 0, 1}}, 2},
                             {{0, 0}, {0, 1}, {{0, 0, 2}, {-1, 0, 1}}, 2}};
constexpr sEdge kXFront[2] = {{{0, 1}, {1, 1}, {{0, -1, 0}, {0, 0, 0}, {-1, 0, 1}}, 3},
                              {{1, 1}, {1, 0}, {{-2, 0, 1}, {-1, 0, 2}, {0, -1, 2}}, 3}};
constexpr sEdge kZBack[2] = {{{1, 0}, {0, 0}, {{0, -1, 0}, {0, 0, 2}}, 2},
                             {{0, 0}, {0, 1}, {{0, -1, 0}, {0, 0, 1}}, 2}};
constexpr sEdge kZFront[2] = {{{1, 0}, {1, 1}, {{0, 0, 0}, {0, 1, 1}, {0, 2, 1}}, 3},
                              {{1, 1}, {0, 1}, {{0, 0, 0}, {0, 1, 2}, {0, 2, 2}}, 3}};

} // namespace

// Draws five lines: the rear vertical, the two top edges leaving it, and the outer verticals at
// the far ends of those edges. All are offsets from the one projected low corner of the view box.
// A call with back false draws nothing.
void cConstructionView::DrawVolumeEdges(bool back) {
    if (!back || !m_renderer) {
        return;
    }
    sQNPoint at;
    Project({m_viewBox.x, m_viewBox.y, m_viewBox.z}, at);
    const i32 s = m_zoomShift;
    // A cell is 2^s pixels for s of 0 or more, and any negative shift halves instead. With h = 10,
    // s = 2 gives 40 and s = -1 gives 5.
    const i32 H = s >= 0 ? m_viewBox.h * (1 << s) : m_viewBox.h / 2;
    const i32 D = s >= 0 ? m_viewBox.d * (1 << s) : m_viewBox.d / 2;
    const u32 c = GetEditorColor(kColorConstructIsoVolumeEdge);
    const i32 X = at.x, Y = at.y;
    m_renderer->DrawScreenLine({X, Y}, {X, Y - D}, c);
    // Sideways runs drop one pixel for every two across. With H = 40 and D = 24 this line goes
    // from (X + 40, Y - 4) to (X, Y - 24).
    m_renderer->DrawScreenLine({X + H, Y + H / 2 - D}, {X, Y - D}, c);
    m_renderer->DrawScreenLine({X - H, Y + H / 2 - D}, {X, Y - D}, c);
    m_renderer->DrawScreenLine({X + H, Y + H / 2 - D}, {X + H, Y + H / 2}, c);
    m_renderer->DrawScreenLine({X - H, Y + H / 2 - D}, {X - H, Y + H / 2}, c);
}

// Works back to front, so later drawing covers earlier: cells behind the active plane, its fill,
// its back edges, the cells in it, its front edges, then the cells before it. Smaller x and y are
// farther away and higher z is drawn later, so the loops must run upwards. Without an active plane
// a single pass draws the whole view box.
void cConstructionView::DrawBuilding() {
    if (!m_model || !m_renderer) {
        return;
    }
    const sBlockBox& v = m_viewBox;
    const i32 top = v.z + v.d;
    const i32 N = static_cast<i32>(m_model->GetN());
    u32* const* base = m_model->GetBaseCells();
    const i32 s = m_zoomShift;
    // The view box may reach past the model's grid, so a column is tested here before its
    // coordinates index the base cells.
    const auto inGrid = [N](i32 x, i32 y) { return x >= 0 && y >= 0 && x < N && y < N; };

    // The column rule, for cells with from <= z < to; the cell at the highlight is replaced.
    const auto column = [&](i32 x, i32 y, i32 from, i32 to, const sBlockPos* highlight) {
        if (!inGrid(x, y)) {
            return;
        }
        // Cells on the last x or y row of the box face the viewer. They are drawn solid, as is the
        // top layer of the range, and the rest are drawn flat.
        const bool front = x == v.x + v.w - 1 || y == v.y + v.h - 1;
        // A column is a chain of cell indices in which 0 means the end, so an empty column is
        // skipped without a special case. Leaving the loop at the first z not below the limit
        // relies on the chain being in ascending z.
        for (u32 at = base[x][y]; at; at = m_model->GetCell(at).GetNext()) {
            const sBlockCell& cell = m_model->GetCell(at);
            const i32 z = static_cast<i32>(cell.GetZ());
            if (z >= to) {
                break;
            }
            if (z < from) {
                continue;
            }
            sQNPoint p;
            Project({x, y, z}, p);
            if (highlight && highlight->x == x && highlight->y == y && highlight->z == z) {
                // The shape and rotation go into a copy, so the preview leaves the model's cell
                // unchanged. It appears only where the column already has a cell at the marked
                // position.
                sBlockCell shape = cell;
                shape.SetShape(static_cast<u32>(m_blockShape));
                shape.SetRotation(static_cast<u32>(m_blockRotation));
                m_renderer->DrawCellColored(p, shape, m_highlightColour);
            } else if (front || z == to - 1) {
                m_renderer->DrawCellSolid(p, cell);
            } else {
                m_renderer->DrawCellFlat(p, cell);
            }
        }
    };
    const auto edges = [&](const sEdge* list, const sPlaneShades& shades, auto corner) {
        for (u32 e = 0; e < 2; ++e) {
            const sEdge& edge = list[e];
            sQNPoint a, b;
            Project(corner(edge.from), a);
            Project(corner(edge.to), b);
            for (u32 i = 0; i < edge.count; ++i) {
                const sEdgeLine& line = edge.lines[i];
                const u32 c = line.shade == 0 ? shades.light
                                              : (line.shade == 1 ? shades.middle : shades.dark);
                m_renderer->DrawScreenLine({a.x + line.dx, a.y + line.dy},
                                           {b.x + line.dx, b.y + line.dy}, c);
            }
        }
    };
    const u16 hit = m_hoverPick.hit;
    const u16 press = m_pressPick.hit;
    // Compares whole values, not single bits: a hit of 0x30 matches neither side plane. The press
    // pick counts as well as the hover pick, and the branches are tried in the order left, bottom,
    // right. With hover 0x20 and press 0x10 the left plane is therefore the one drawn.
    const auto active = [&](u16 a, u16 b) {
        return hit == a || hit == b || press == a || press == b;
    };
    const i32 X0 = v.x, X1 = v.x + v.w, Y0 = v.y, Y1 = v.y + v.h, Z0 = v.z, Z1 = top;
    const i32 W = s >= 0 ? v.w * (1 << s) : v.w / 2;
    const i32 Hh = s >= 1 ? v.h * (1 << (s - 1)) : v.h >> 1;
    const i32 D = s >= 0 ? v.d * (1 << s) : v.d / 2;
    const sBlockPos& hover = m_hoverPick.pos;

    if (active(kHitLeftPlane, 2)) {
        const i32 pY = m_planePos.y;
        // Here y is the outer loop because this plane divides the box by y, and everything with a
        // smaller y lies behind it.
        for (i32 y = v.y; y < pY; ++y) {
            for (i32 x = v.x; x < X1; ++x) {
                column(x, y, Z0, top, nullptr);
            }
        }
        sQNPoint anchor;
        Project({v.x, pY, v.z}, anchor);
        // The quad is spanned from the anchor by two screen vectors: (-W, Hh) is the run along x
        // and (0, -D) is the rise along z.
        m_renderer->FillScreenQuad(anchor, -W, Hh, 0, -D, 1,
                                   GetEditorColor(kColorConstructLeftPlane));
        const auto corner = [&](const u8* c) {
            return sBlockPos{c[0] ? X1 : X0, pY, c[1] ? Z1 : Z0};
        };
        edges(kYBack, kYShades, corner);
        // Only x and z come from the hover pick. The plane supplies y, so the mark stays in the
        // plane even when the pick's own y differs.
        const sBlockPos mark{hover.x, pY, hover.z};
        for (i32 x = v.x; x < X1; ++x) {
            column(x, pY, Z0, top, &mark);
        }
        edges(kYFront, kYShades, corner);
        for (i32 y = pY + 1; y < Y1; ++y) {
            for (i32 x = v.x; x < X1; ++x) {
                column(x, y, Z0, top, nullptr);
            }
        }
    } else if (active(kHitBottomPlane, 4)) {
        const i32 pZ = m_planePos.z;
        for (i32 x = v.x; x < X1; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                // The range ends before pZ, which makes the layer just under the plane the top one
                // of this pass, and so it is drawn solid.
                column(x, y, Z0, pZ, nullptr);
            }
        }
        sQNPoint anchor;
        Project({v.x, v.y, pZ}, anchor);
        m_renderer->FillScreenQuad(anchor, W, Hh, -W, Hh, 1,
                                   GetEditorColor(kColorConstructFlatPlane));
        const auto corner = [&](const u8* c) {
            return sBlockPos{c[0] ? X1 : X0, c[1] ? Y1 : Y0, pZ};
        };
        edges(kZBack, kZShades, corner);
        // The cursor cell is a member, so drawing changes it: its z is set to the plane's layer
        // before the loop below draws it.
        m_cursorCell.SetZ(static_cast<u32>(pZ));
        for (i32 x = v.x; x < X1; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                if (!inGrid(x, y)) {
                    continue;
                }
                u32 at = base[x][y];
                // Skips the part of the column already drawn under the plane. If the index reaches
                // 0, nothing lies at or above the plane and the column is left.
                while (at && static_cast<i32>(m_model->GetCell(at).GetZ()) < pZ) {
                    at = m_model->GetCell(at).GetNext();
                }
                if (!at) {
                    continue;
                }
                sQNPoint p;
                Project({x, y, pZ}, p);
                if (x == hover.x && y == hover.y) {
                    m_renderer->DrawCellColored(p, m_cursorCell, m_highlightColour);
                } else if (static_cast<i32>(m_model->GetCell(at).GetZ()) == pZ) {
                    m_renderer->DrawCellSolid(p, m_model->GetCell(at));
                }
            }
        }
        edges(kZFront, kZShades, corner);
        for (i32 x = v.x; x < X1; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                // Starts one layer up because the loop above has handled layer pZ. These cells
                // come after the front edges so that they cover them.
                column(x, y, pZ + 1, top, nullptr);
            }
        }
    } else if (active(kHitRightPlane, 1)) {
        const i32 pX = m_planePos.x;
        for (i32 x = v.x; x < pX; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                column(x, y, Z0, top, nullptr);
            }
        }
        sQNPoint anchor;
        Project({pX, v.y, v.z}, anchor);
        // Here the first vector (0, -D) is the rise along z and the second (W, Hh) is the run
        // along y, which goes right and down.
        m_renderer->FillScreenQuad(anchor, 0, -D, W, Hh, 1,
                                   GetEditorColor(kColorConstructRightPlane));
        const auto corner = [&](const u8* c) {
            return sBlockPos{pX, c[0] ? Y1 : Y0, c[1] ? Z1 : Z0};
        };
        edges(kXBack, kXShades, corner);
        const sBlockPos mark{pX, hover.y, hover.z};
        for (i32 y = v.y; y < Y1; ++y) {
            column(pX, y, Z0, top, &mark);
        }
        edges(kXFront, kXShades, corner);
        for (i32 x = pX + 1; x < X1; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                column(x, y, Z0, top, nullptr);
            }
        }
    } else {
        for (i32 x = v.x; x < X1; ++x) {
            for (i32 y = v.y; y < Y1; ++y) {
                column(x, y, Z0, top, nullptr);
            }
        }
    }
}

// Walks the model's bounds rather than the view box, back to front, and records the extent of the
// points drawn at. A hovered face is highlighted right after its cell, so nearer cells drawn later
// still cover it.
void cConstructionView::DrawBuildingTextured() {
    if (!m_model || !m_renderer) {
        return;
    }
    sQNPoint origin;
    Project({0, 0, 0}, origin);
    // The extent starts as the single point of the grid origin, so it includes that point even
    // when no cell is drawn there. It grows by cell anchor points, not by the pixels the cells
    // cover.
    m_drawnExtent = {origin.x, origin.y, origin.x, origin.y};
    const sBlockBox& b = m_model->GetBounds();
    const i32 N = static_cast<i32>(m_model->GetN());
    u32* const* base = m_model->GetBaseCells();
    const i32 s = m_zoomShift;
    const bool hoverCell = (m_mode == 1 || m_mode == 2) && m_hoverPick.hit == 0x80;
    // Clips the bounds to the grid: with N = 16, b.x = -2 and b.w = 20, x runs from 0 to 15.
    for (i32 x = std::max(0, b.x); x < std::min(N, b.x + b.w); ++x) {
        for (i32 y = std::max(0, b.y); y < std::min(N, b.y + b.h); ++y) {
            u32 at = base[x][y];
            if (!at) {
                continue;
            }
            sQNPoint p;
            Project({x, y, 0}, p);
            for (; at; at = m_model->GetCell(at).GetNext()) {
                const sBlockCell& cell = m_model->GetCell(at);
                const i32 z = static_cast<i32>(cell.GetZ());
                if (z >= b.d) {
                    break;
                }
                // The column is projected once at z = 0 and each cell is raised from there. For z
                // = 5 that is 40 pixels at s = 3 and 2 pixels at a negative shift.
                const sQNPoint point{p.x, p.y - (s >= 0 ? z * (1 << s) : z / 2)};
                m_renderer->DrawCell(point, cell);
                m_drawnExtent.left = std::min(m_drawnExtent.left, point.x);
                m_drawnExtent.right = std::max(m_drawnExtent.right, point.x);
                m_drawnExtent.top = std::min(m_drawnExtent.top, point.y);
                m_drawnExtent.bottom = std::max(m_drawnExtent.bottom, point.y);
                // The limit on face guards the index into the shape's faces below.
                if (hoverCell && x == m_hoverPick.pos.x && y == m_hoverPick.pos.y &&
                    z == m_hoverPick.pos.z && m_hoverPick.face < 8) {
                    // A pick holding cell index 0 names no cell, so the cell just drawn at that
                    // position is used instead.
                    const sBlockCell& picked =
                        m_hoverPick.cell ? m_model->GetCell(m_hoverPick.cell) : cell;
                    // Sets the corners for this point and rotation before the two face calls,
                    // which are given no position of their own.
                    m_renderer->SetCellCorners(point, picked.GetRotation());
                    const sShapeFace& face =
                        g_blockShapes[picked.GetShape()].faces[m_hoverPick.face];
                    m_renderer->DrawFaceFlat(face, m_highlightColour, picked.GetRotation());
                    m_renderer->DrawFaceOutline(face, 0);
                }
            }
        }
    }
}
