// Picking and the pointer: what lies under a point, and how presses, drags, releases and
// the wheel become tools.
#include "ConstructionView.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "framework/graphics/QNBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// The last point picked, for the re-picks of key presses.
sQNPoint g_lastPicked{0, 0};
// The axis lock of line and box drags: -1 off, 0 armed, 1 x, 2 y, 3 z.
i32 g_axisLock = -1;
// The cell that was pressed when the lock was armed. A locked drag keeps two of its coordinates
// and lets the third follow the pointer.
sBlockPos g_lockStart{};
// The wheel amount that counts as one step; it only grows.
i64 g_wheelQuantum = 300;

constexpr sBlockPos kNoSample{0, 0, -1};

bool SamePos(const sBlockPos& a, const sBlockPos& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

bool IsPlane(u16 hit) {
    return hit == kHitLeftPlane || hit == kHitRightPlane || hit == kHitBottomPlane;
}

bool IsHandle(u16 hit) {
    return hit == kHitHandleRight || hit == kHitHandleLeft || hit == kHitHandleFlat;
}

} // namespace

// ---- Picking --------------------------------------------------------------------------------

void cConstructionView::Pick(i32 x, i32 y, sViewPick& out) {
    ++m_pickCalls;
    // Without a building there is no zoom to project with and nothing to find.
    if (!m_model) {
        return;
    }
    // An x of -1 asks for the last point again and y is then ignored; OnKeyDown uses this, as a
    // key press brings no position.
    if (x == -1) {
        x = g_lastPicked.x;
        y = g_lastPicked.y;
    }
    UpdateModelPaneRect();
    // Only hit and cell are cleared. When nothing is found, pos and face keep whatever the record
    // held before, so hit has to be read first.
    out.hit = 0;
    out.cell = 0;
    sBlockPos pos;
    u16 hit = 0;
    if (ScreenToPlaneCell({x, y}, pos, hit)) {
        out.pos = pos;
        out.cell = m_model->FindCell(pos);
    }
    out.hit = hit;
    // A later test overrides an earlier one: a block face beats a handle, and a handle beats a
    // plane. A handle replaces hit alone, so pos and cell still come from the plane.
    if (m_mode == 0) {
        HitHandles(x, y, out.hit);
    }
    PickCell(x, y, out);
    g_lastPicked = {x, y};
    if (m_mode == 0) {
        // The press counts along with the hover, so a drag begun on a handle keeps tool 18 after
        // the pointer has left it. The handle test comes second and wins when both kinds of bit
        // are present.
        const u16 either = m_pressPick.hit | m_hoverPick.hit;
        if (m_activeTool != 4 && (either & kHitFace)) {
            m_activeTool = 0;
        }
        if (either & kHitHandles) {
            m_activeTool = 18;
            m_overHandle = true;
        } else {
            m_overHandle = false;
        }
    }
}

// Entries 2 and 3 are tried first and so win where rectangles overlap. kHits runs parallel to
// kOrder, not to the entries: entry 0, reached at i = 2, gives kHitHandleLeft. An entry without an
// image cannot be hit.
bool cConstructionView::HitHandles(i32 x, i32 y, u16& hit) {
    static const u32 kOrder[4] = {2, 3, 0, 1};
    static const u16 kHits[4] = {kHitHandleFlat, kHitHandleFlat, kHitHandleLeft, kHitHandleRight};
    for (u32 i = 0; i < 4; ++i) {
        const u32 entry = kOrder[i];
        const sQNRect& r = m_handleRects[entry];
        if (m_handleImages[entry] && x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) {
            hit = kHits[i];
            return true;
        }
    }
    return false;
}

// Follows the line of sight through a pixel across the view box, cell by cell from front to back,
// and stops at the first cell with a visible face there. On failure out is untouched, which lets
// the plane or handle found by Pick stand.
bool cConstructionView::PickCell(i32 px, i32 py, sViewPick& out) {
    const i64 s = m_zoomShift;
    if (!m_model || !m_renderer || s < 1 || s > 16) {
        return false;
    }
    const sBlockBox& v = m_viewBox;
    const i64 w = v.w, h = v.h, d = v.d;
    const i64 cx = m_centre.x, cy = m_centre.y;
    // The drawn box's limits about the centre. With w = h = 16, d = 8 and s = 4 it reaches 256
    // pixels left, 256 right, 128 up and 256 down; the right and bottom limits themselves lie
    // outside.
    if (px < cx - (w << s) || px >= cx + (h << s) || py < cy - (d << s) ||
        py >= cy + ((w + h) << (s - 1))) {
        return false;
    }
    // The pixel's centre as the device samples it, in the projection the cells are drawn
    // with: the line of sight through it is x = t, y = t + u, z = t + (u - q) / 2.
    const double S = static_cast<double>(i64{1} << s);
    // In cell units u is y - x and q is x + y - 2z, so a pixel settles two combinations of the
    // coordinates and t is the freedom left. With s = 4, a pixel 32 right of the centre has u = 2.
    const double u = (static_cast<double>(px) - static_cast<double>(cx)) / S;
    const double q = 2.0 * (static_cast<double>(py) + 0.5 - static_cast<double>(cy) + 1.0) / S;
    // Start just in front of the box's front y and walk back through the cells the line
    // crosses, nearest first.
    double t = static_cast<double>(v.y + h) - u - 1e-7;
    // Positions are relative to the box's corner. The 1e-7 puts y just under h, so floor gives the
    // last row: for h = 16 that is 15, where an exact 16 would lie outside.
    double at[3] = {t - static_cast<double>(v.x), t + u - static_cast<double>(v.y),
                    t + (u - q) / 2.0 - static_cast<double>(v.z)};
    i64 cellAt[3];
    for (u32 i = 0; i < 3; ++i) {
        // A plain cast would not do: x and z may start below zero, and truncation would put -0.3
        // into cell 0 instead of -1.
        cellAt[i] = static_cast<i64>(std::floor(at[i]));
    }
    const i64 size[3] = {w, h, d};
    m_renderer->SetScale(m_scale);
    bool entered = false;
    for (;;) {
        const bool inside = cellAt[0] >= 0 && cellAt[0] < size[0] && cellAt[1] >= 0 &&
                            cellAt[1] < size[1] && cellAt[2] >= 0 && cellAt[2] < size[2];
        if (inside) {
            entered = true;
            const sBlockPos pos{static_cast<i32>(v.x + cellAt[0]),
                                static_cast<i32>(v.y + cellAt[1]),
                                static_cast<i32>(v.z + cellAt[2])};
            if (const u32 index = m_model->FindCell(pos)) {
                const sBlockCell& cell = m_model->GetCell(index);
                // The point against the anchor the cell is drawn at, so that a pick names
                // the face shown there.
                sQNPoint anchor;
                Project(pos, anchor);
                float offset[2] = {static_cast<float>(anchor.x) - static_cast<float>(px),
                                   static_cast<float>(anchor.y) - (static_cast<float>(py) + 0.5f)};
                const u8 face = m_renderer->PickFace(offset, cell);
                // A face counts only if its bit is set in visible; otherwise the walk goes on to
                // the cells behind.
                if (face < 8 && (cell.visible >> face & 1)) {
                    out.face = face;
                    out.cell = index;
                    out.pos = pos;
                    out.hit = kHitFace;
                    return true;
                }
            }
        }
        // The axis whose cell boundary the line reaches first going back.
        u32 axis = 0;
        // All three coordinates fall at the same rate, so the smallest gap is crossed first. At
        // (2.7, 5.2, 1.4) the gaps are 0.7, 0.2 and 0.4: y wins, the point becomes (2.5, 5.0, 1.2)
        // and the y cell goes from 5 to 4.
        double nearest = at[0] - static_cast<double>(cellAt[0]);
        for (u32 i = 1; i < 3; ++i) {
            const double gap = at[i] - static_cast<double>(cellAt[i]);
            if (gap < nearest) {
                nearest = gap;
                axis = i;
            }
        }
        for (double& value : at) {
            value -= nearest;
        }
        at[axis] = static_cast<double>(cellAt[axis]);
        --cellAt[axis];
        // x or z may start beyond the box and still come into it, so before entry only running out
        // of y ends the walk. Once inside, an index below zero means the line has left for good,
        // as the indices only fall.
        if (entered ? cellAt[axis] < 0 : cellAt[1] < 0) {
            return false;
        }
    }
}

// ---- Buttons --------------------------------------------------------------------------------

bool cConstructionView::ButtonDown(bool left, i32 x, i32 y, u32 flags) {
    if (!m_model) {
        return false;
    }
    m_spinAngle = 0;
    // One button at a time: a press is refused while the other button is held, and its release
    // later finds the flag unset and does nothing.
    if (left ? m_rightDown : m_leftDown) {
        return false;
    }
    (left ? m_leftDown : m_rightDown) = true;
    SetCapture();
    m_model->CloseUndoGroup();
    Pick(x, y, m_hoverPick);
    // The press record stays as it is for the whole drag; moves and releases choose their action
    // by its hit, which returns to 0 on release.
    m_pressPick = m_hoverPick;
    BeginTool(flags);
    ApplyTool(m_pressPick, kToolPress);
    m_dragOrigin[0] = x * 256;
    m_dragOrigin[1] = y * 256;
    return true;
}

bool cConstructionView::OnLButtonDown(i32 x, i32 y, u32 flags) {
    return ButtonDown(true, x, y, flags);
}

bool cConstructionView::OnRButtonDown(i32 x, i32 y, u32 flags) {
    return ButtonDown(false, x, y, flags);
}

bool cConstructionView::OnLButtonUp(i32 x, i32 y, u32 flags) {
    // A release without its press (the press was refused while the right button was held)
    // leaves the other drag alone.
    if (!m_model || !m_leftDown) {
        return false;
    }
    Pick(x, y, m_hoverPick);
    m_mousePoint[0] = x;
    m_mousePoint[1] = y;
    const u16 press = m_pressPick.hit;
    if (IsPlane(press)) {
        if (m_activeTool == 6 || m_activeTool == 7) {
            ApplyTool(m_hoverPick, (flags & kQNModShift) ? kToolReleaseShift : kToolRelease);
        }
        InvalidatePane(0);
    }
    if ((press == kHitFace || IsPlane(press)) && m_activeTool == 4) {
        ApplyTool(m_hoverPick, kToolRelease);
    }
    if (IsHandle(press)) {
        ApplyTool(m_hoverPick, kToolRelease);
        InvalidatePane(1);
    }
    m_pressPick.hit = 0;
    m_leftDown = false;
    ReleaseCapture();
    return true;
}

bool cConstructionView::OnRButtonUp(i32, i32, u32 flags) {
    if (!m_model || !m_rightDown) {
        return false;
    }
    // No pick is made here, so the release works with the cell left by the last pick, not with the
    // point of release.
    if (IsPlane(m_pressPick.hit)) {
        if (m_activeTool == 6 || m_activeTool == 7) {
            ApplyTool(m_hoverPick, (flags & kQNModShift) ? kToolReleaseShift : kToolRelease);
        }
        InvalidatePane(0);
    }
    if (m_activeTool != m_selectedTool && (m_activeTool == 3 || m_activeTool == 4)) {
        SelectTool(m_selectedTool);
        m_highlightColour = GetEditorColor(kColorConstructSelectedBlock);
    }
    m_rightDown = false;
    ReleaseCapture();
    m_pressPick.hit = 0;
    return true;
}

// ---- Moves ----------------------------------------------------------------------------------

void cConstructionView::StrokeSample(i32 x, i32 y, sBlockPos& lastPos, u8& lastFace) {
    Pick(x, y, m_hoverPick);
    // A miss leaves the last cell alone, so cell A, a miss and A again apply the tool once, while
    // A, B, A applies it three times.
    if (m_hoverPick.hit != kHitFace || !m_hoverPick.cell) {
        return;
    }
    if (SamePos(m_hoverPick.pos, lastPos) && m_hoverPick.face == lastFace) {
        return;
    }
    lastPos = m_hoverPick.pos;
    lastFace = m_hoverPick.face;
    ApplyTool(m_hoverPick, kToolDrag);
    InvalidatePane(1);
}

void cConstructionView::PlaneDragSample(i32 x, i32 y, sBlockPos& last) {
    // Only the pressed plane is asked, not Pick, so blocks in front of it do not interrupt the
    // drag.
    u16 plane = m_pressPick.hit;
    ScreenToPlaneCell({x, y}, m_hoverPick.pos, plane);
    sBlockPos& p = m_hoverPick.pos;
    // The first cell that differs from the start settles the axis, and a later test overrides an
    // earlier one. From (4, 4, 0), cell (5, 4, 1) locks z; a later cell (7, 6, 3) then becomes (4,
    // 4, 3).
    if (g_axisLock == 0 && !SamePos(p, g_lockStart)) {
        if (p.x != g_lockStart.x) {
            g_axisLock = 1;
        }
        if (p.y != g_lockStart.y) {
            g_axisLock = 2;
        }
        if (p.z != g_lockStart.z) {
            g_axisLock = 3;
        }
    }
    if (g_axisLock >= 1) {
        const sBlockPos kept = p;
        p = g_lockStart;
        (g_axisLock == 1   ? p.x
         : g_axisLock == 2 ? p.y
                           : p.z) = g_axisLock == 1   ? kept.x
                                    : g_axisLock == 2 ? kept.y
                                                      : kept.z;
    }
    if (!SamePos(p, last)) {
        last = p;
        ApplyTool(m_hoverPick, kToolDrag);
    }
}

void cConstructionView::HandleDrag(i32 x, i32 y) {
    const sBlockBox& v = m_viewBox;
    const i32 s = std::clamp(m_zoomShift, 0, 30);
    const auto screen = [this](i64 px, i64 py, i64 pz) {
        sQNPoint at;
        Project({static_cast<i32>(px), static_cast<i32>(py), static_cast<i32>(pz)}, at);
        return at;
    };
    sBlockPos p = m_planePos;
    // Each branch measures from a projected corner and combines x and y so that movement along one
    // other axis cancels out. With s = 4, a point 40 pixels straight above the corner gives t =
    // 40, and 40 >> 4 = 2 makes z equal v.z + 2. Past either end t is held at the last cell and
    // the auto-scroll step points that way.
    if (m_pressPick.hit == kHitHandleFlat) {
        const sQNPoint r = screen(v.x, v.y, v.z);
        const sQNPoint c =
            x < r.x ? screen(i64{v.x} + v.w, v.y, v.z) : screen(v.x, i64{v.y} + v.w, v.z);
        i64 t = (i64{x} - c.x) / 2 - (i64{y} - c.y);
        m_autoScrollStep[2] = 0;
        if (t < 0) {
            t = 0;
            m_autoScrollStep[2] = -1;
        }
        t >>= s;
        if (t >= v.d) {
            t = v.d - 1;
            m_autoScrollStep[2] = 1;
        }
        p.z = static_cast<i32>(v.z + t);
    } else if (m_pressPick.hit == kHitHandleLeft) {
        const sQNPoint c = screen(i64{v.x} + v.w, v.y, v.z);
        i64 t = (i64{x} - c.x) / 2 + (i64{y} - c.y);
        m_autoScrollStep[1] = 0;
        if (t < 0) {
            t = 0;
            m_autoScrollStep[1] = -1;
        }
        t >>= s;
        if (t >= v.h) {
            t = v.h - 1;
            m_autoScrollStep[1] = 1;
        }
        p.y = static_cast<i32>(v.y + t);
    } else {
        const sQNPoint c = screen(i64{v.x} + v.w, i64{v.y} + v.h, v.z);
        // Here t counts back from the high x end, which is why p.x subtracts it and the
        // auto-scroll signs are the reverse of the other two.
        i64 t = (i64{x} - c.x) / 2 - (i64{y} - c.y);
        m_autoScrollStep[0] = 0;
        if (t < 0) {
            t = 0;
            m_autoScrollStep[0] = 1;
        }
        t >>= s;
        if (t >= v.w) {
            t = v.w - 1;
            m_autoScrollStep[0] = -1;
        }
        p.x = static_cast<i32>(v.x + v.w - 1 - t);
    }
    SetPlanePosition(p);
    InvalidatePane(1);
}

void cConstructionView::HoverFeedback(bool buttonHeld) {
    const bool moved = !SamePos(m_hoverPick.pos, m_lastHover.pos);
    const i32 tool = m_selectedTool;
    if ((tool == 3 || tool == 4) && m_hoverPick.hit == kHitFace && moved) {
        InvalidatePane(1);
    }
    if ((m_mode == 1 || m_mode == 2) &&
        (tool == 3 || tool == 4 || tool == 8 || tool == 9 || tool == 10) && moved) {
        InvalidatePane(1);
    }
    if (m_mode == 0) {
        // Returning before m_lastHover is updated keeps the cell change pending, so the next call
        // can still repaint the plane panes.
        if (m_hoverPick.hit != m_lastHoverHit) {
            m_lastHoverHit = m_hoverPick.hit;
            InvalidatePane(0);
            return;
        }
        if (moved) {
            const u16 by =
                buttonHeld ? m_pressPick.hit : (m_pressPick.hit == 0 ? m_hoverPick.hit : 0);
            if (by == kHitLeftPlane) {
                InvalidatePane(2);
                InvalidatePane(1);
            } else if (by == kHitRightPlane) {
                InvalidatePane(3);
                InvalidatePane(1);
            } else if (by == kHitBottomPlane) {
                InvalidatePane(4);
                InvalidatePane(1);
            }
            m_lastHover = m_hoverPick;
        }
        return;
    }
    if (m_hoverPick.hit != m_lastHoverHit) {
        m_lastHoverHit = m_hoverPick.hit;
        if (m_mode != 3) {
            InvalidatePane(1);
        }
    }
    if (moved) {
        if (m_mode != 3) {
            InvalidatePane(1);
        }
        m_lastHover = m_hoverPick;
    }
}

bool cConstructionView::OnMouseMove(i32 x, i32 y, u32 flags) {
    if (!m_model) {
        return false;
    }
    m_mousePoint[0] = x;
    m_mousePoint[1] = y;
    Pick(x, y, m_hoverPick);
    const i64 p[2] = {i64{x} * 256, i64{y} * 256};
    // Needs both the message's button flags and a press this view accepted, so a drag begun
    // elsewhere is not taken up.
    const bool held =
        (flags & (kQNButtonLeft | kQNButtonRight)) != 0 && (m_leftDown || m_rightDown);
    // Shift arms the lock at the pressed cell, not at the cell where Shift went down, and is taken
    // out of flags so that BeginTool does not see it. A move without Shift or without a button
    // drops the lock.
    if ((flags & kQNModShift) && held) {
        if (g_axisLock == -1) {
            g_axisLock = 0;
            g_lockStart = m_pressPick.pos;
        }
        flags &= ~u32{kQNModShift};
    } else {
        g_axisLock = -1;
    }
    BeginTool(flags);

    const bool paintStroke = m_mode == 1 && held && m_selectedTool != 9;
    const bool decalStroke = m_mode == 2 && held;
    const bool planeDrag = m_mode == 0 && held && IsPlane(m_pressPick.hit);
    if (paintStroke || decalStroke || planeDrag) {
        // Samples along the segment from the last position, one per 2^(s + 6) / 256 pixels.
        const i64 d[2] = {p[0] - m_dragOrigin[0], p[1] - m_dragOrigin[1]};
        const double length = std::sqrt(static_cast<double>(d[0]) * static_cast<double>(d[0]) +
                                        static_cast<double>(d[1]) * static_cast<double>(d[1]));
        const i32 s = std::clamp(m_zoomShift, 0, 40);
        // With s = 4 a step is 1024 units, or 4 pixels, so a 40-pixel move gives 10240 >> 10 = 10
        // samples. The minimum of 1 also keeps the divisions below from dividing by zero.
        const i64 n = std::max<i64>(1, static_cast<i64>(length) >> (s + 6));
        const i64 step[2] = {d[0] / n, d[1] / n};
        // The remainder of the division goes to the start, so that k = n falls exactly on the
        // pointer. Only a paint stroke takes that last sample; the others stop one step short.
        const i64 q0[2] = {p[0] - n * step[0], p[1] - n * step[1]};
        const i64 count = paintStroke ? n + 1 : n;
        if (planeDrag) {
            static const u32 kPanes[3] = {2, 3, 4};
            InvalidatePane(kPanes[m_pressPick.hit == kHitLeftPlane    ? 0
                                  : m_pressPick.hit == kHitRightPlane ? 1
                                                                      : 2]);
            InvalidatePane(1);
        }
        sBlockPos last = kNoSample;
        u8 lastFace = 0xFF;
        for (i64 k = 0; k < count; ++k) {
            const i32 sx = static_cast<i32>((q0[0] + k * step[0]) >> 8);
            const i32 sy = static_cast<i32>((q0[1] + k * step[1]) >> 8);
            if (planeDrag) {
                PlaneDragSample(sx, sy, last);
            } else {
                StrokeSample(sx, sy, last, lastFace);
            }
        }
    } else if (m_mode == 0 && held && IsHandle(m_pressPick.hit)) {
        HandleDrag(x, y);
    }
    HoverFeedback(held);
    m_dragOrigin[0] = x * 256;
    m_dragOrigin[1] = y * 256;
    UpdateModelPaneRect();
    SetFocus();
    return true;
}

// ---- Wheel ----------------------------------------------------------------------------------

bool cConstructionView::OnMouseWheel(i32 x, i32 y, u32 flags, i32 amount) {
    if (!m_model) {
        return false;
    }
    Pick(x, y, m_hoverPick);
    const u16 plane = m_hoverPick.hit;
    if (!IsPlane(plane)) {
        return false;
    }
    const i32 sign = amount >= 0 ? 1 : -1;
    i32 step[3] = {0, 0, 0};
    if (plane == kHitLeftPlane) {
        step[1] = -sign;
    } else if (plane == kHitRightPlane) {
        step[0] = -sign;
    } else {
        step[2] = sign;
    }
    if (m_mode == 0) {
        i64 a = std::abs(static_cast<i64>(amount));
        // The quantum is now at least a, so one pass ends the loop: 120 - 300 is below zero, and
        // 600 raises the quantum to 600 and leaves 0. A turn of any size moves one step.
        g_wheelQuantum = std::max(g_wheelQuantum, a);
        while (a > 0) {
            if (flags == kQNModControl) {
                Scroll(step);
                m_model->MarkDirty(m_viewBox);
            } else if (flags == 0 || flags == kQNButtonLeft || flags == kQNButtonRight) {
                const sBlockPos next{m_planePos.x + step[0], m_planePos.y + step[1],
                                     m_planePos.z + step[2]};
                // A position outside the box is reached only if the box can scroll after it;
                // otherwise the plane stays where it is.
                if (BlockBoxContains(next, m_viewBox) || Scroll(step)) {
                    SetPlanePosition(next);
                }
            }
            a -= g_wheelQuantum;
        }
    }
    Pick(x, y, m_hoverPick);
    return true;
}
