// The view's panes, their marks and histories, and the frame: clear what was marked, draw
// the pass, present the whole view.
#include "ConstructionView.h"
#include "EditorColorSettings.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "framework/graphics/QNBuffer.h"
#include "platform/PlatTime.h"

#include <algorithm>

namespace {

ViewClock g_clock = &plat::TimeGetTime;
// One accumulator of held-tool time for every view.
u32 g_heldTime = 0;

// Left alone marks a slot as empty. EmptySlot does not touch bottom, so test a slot with this and
// not by its other sides.
bool IsEmptySlot(const sQNRect& r) {
    return r.left == -1;
}

void EmptySlot(sQNRect& r) {
    r.left = r.top = r.right = -1;
}

// Edges are half-open: {0,0,10,10} and {10,0,20,10} share a border but do not overlap, because 10
// < 10 fails.
bool Overlaps(const sQNRect& a, const sQNRect& b) {
    return a.left < b.right && b.left < a.right && b.top < a.bottom && a.top < b.bottom;
}

// True does not promise an area: a zero-size rectangle strictly within the other passes Overlaps
// and comes out zero-size, so a caller that needs pixels must also test IsEmptyRect.
bool Intersect(sQNRect* out, const sQNRect& a, const sQNRect& b) {
    if (!Overlaps(a, b)) {
        *out = {0, 0, 0, 0};
        return false;
    }
    *out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
    return true;
}

bool IsEmptyRect(const sQNRect& r) {
    return r.right <= r.left || r.bottom <= r.top;
}

bool Inside(i32 x, i32 y, const sQNRect& r) {
    return r.left <= x && x < r.right && r.top <= y && y < r.bottom;
}

} // namespace

// Null brings back the platform clock. A view's m_lastFrameTime is not touched, so its next Update
// may see a leap in time, which it clamps to 1000.
void SetViewClock(ViewClock clock) {
    g_clock = clock ? clock : &plat::TimeGetTime;
    g_heldTime = 0;
}

void cConstructionView::ResetPanes() {
    for (u32 age = 0; age < 3; ++age) {
        m_redrawPanes[age] = m_presentPanes[age] = 0;
    }
    for (u32 pane = 0; pane < 10; ++pane) {
        for (u32 age = 0; age < 3; ++age) {
            EmptySlot(m_redrawHistory[pane][age]);
            EmptySlot(m_presentHistory[pane][age]);
        }
    }
    const sQNRect update = m_updateRect;
    ValidateRect(&update);
}

// Only age 0 is emptied. Ages 1 and 2 must survive, since the next Update erases by age 1 and
// GetPanePresentRect joins all three.
void cConstructionView::ClearPaneMarks() {
    m_redrawPanes[0] = m_presentPanes[0] = 0;
    for (u32 pane = 0; pane < 10; ++pane) {
        EmptySlot(m_redrawHistory[pane][0]);
        EmptySlot(m_presentHistory[pane][0]);
    }
}

void cConstructionView::InvalidatePane(u32 pane) {
    MarkPane(m_redrawPanes, m_redrawHistory, pane);
}

void cConstructionView::InvalidatePaneSurface(u32 pane) {
    MarkPane(m_presentPanes, m_presentHistory, pane);
}

// One layer's mark: the pane's bit, its current rectangle grown by the pane, and the window's
// update rectangle.
void cConstructionView::MarkPane(u32* masks, sQNRect (*history)[3], u32 pane) {
    if (pane >= 10) {
        return;
    }
    masks[0] |= 1u << pane;
    sQNRect& slot = history[pane][0];
    if (IsEmptySlot(slot)) {
        slot = m_paneRects[pane];
    } else {
        // The union keeps the area marked earlier in this frame, in case m_paneRects has changed
        // since.
        sQNRect::Union(&slot, slot, m_paneRects[pane]);
    }
    if (slot.left > -1 && slot.top > -1) {
        const sQNRect r = slot;
        InvalidateRect(&r);
    }
}

// Bit i of hit selects kPanes[i], and bits from 9 up are ignored. A hit of 0x30 has bits 4 and 5
// set, so panes 2 and 3 are marked.
void cConstructionView::InvalidateToolPanes(u16 hit) {
    static const u32 kPanes[9] = {6, 7, 8, 5, 2, 3, 4, 1, 1};
    for (u32 bit = 0; bit < 9; ++bit) {
        if (hit & (1u << bit)) {
            InvalidatePane(kPanes[bit]);
        }
    }
}

void cConstructionView::InvalidateRect(const sQNRect* rect) {
    if (!rect) {
        return;
    }
    const sQNRect& window = GetAbsRectRef();
    sQNRect clipped;
    if (!Intersect(&clipped, *rect, window)) {
        return;
    }
    if (IsEmptyRect(m_updateRect)) {
        if (!IsEmptyRect(*rect)) {
            m_updateRect = clipped;
            MarkDirty();
        }
    } else {
        sQNRect::Union(&m_updateRect, clipped, m_updateRect);
        MarkDirty();
    }
    for (cQNWin* child : GetChildren()) {
        child->Invalidate();
    }
}

void cConstructionView::ValidateRect(const sQNRect* rect) {
    if (!rect || IsEmptyRect(*rect)) {
        return;
    }
    const sQNRect& window = GetAbsRectRef();
    sQNRect clipped;
    if (!Intersect(&clipped, *rect, window) || IsEmptyRect(clipped)) {
        return;
    }
    if (Inside(clipped.left, clipped.top, window) &&
        Inside(clipped.right, clipped.bottom, window)) {
        m_updateRect = {0, 0, 0, 0};
    }
}

// The shifts run oldest first, so that each age is copied before it is overwritten. Age 0 stays in
// place; Update empties it afterwards with ClearPaneMarks, except during a spin.
void cConstructionView::AgePaneHistory() {
    m_redrawPanes[2] = m_redrawPanes[1];
    m_redrawPanes[1] = m_redrawPanes[0];
    m_presentPanes[2] = m_presentPanes[1];
    m_presentPanes[1] = m_presentPanes[0];
    for (sQNRect(*layer)[3] : {m_redrawHistory, m_presentHistory}) {
        for (u32 pane = 0; pane < 10; ++pane) {
            const sQNRect old = layer[pane][2];
            ValidateRect(&old);
            layer[pane][2] = layer[pane][1];
            layer[pane][1] = layer[pane][0];
        }
    }
}

// Joins the three ages, so a pane that moved or shrank still covers the pixels where it was shown
// before. With no filled slot the result is all zeros.
void cConstructionView::GetPanePresentRect(u32 pane, sQNRect* out) {
    *out = {0, 0, 0, 0};
    if (pane >= 10) {
        return;
    }
    bool any = false;
    sQNRect all{0, 0, 0, 0};
    for (const sQNRect& r : m_presentHistory[pane]) {
        if (IsEmptySlot(r)) {
            continue;
        }
        if (any) {
            sQNRect::Union(&all, all, r);
        } else {
            all = r;
            any = true;
        }
    }
    if (any) {
        Intersect(out, all, GetAbsRectRef());
    }
}

// ---- The frame ------------------------------------------------------------------------------

bool cConstructionView::Draw() {
    // This has to come before Update, which reads these marks and may clear m_updateRect while it
    // ages the history.
    for (u32 pane = 0; pane < 10; ++pane) {
        if (Overlaps(m_paneRects[pane], m_updateRect)) {
            InvalidatePaneSurface(pane);
        }
    }
    // Update blits only if pane 0 is marked in this frame or the last one, so this mark makes each
    // Draw present the whole view.
    InvalidatePaneSurface(0);
    Update();
    cQNBuffer* surface = GetDrawTarget();
    if (!surface) {
        return true;
    }
    // Zero doubles as "not worked out yet": the colours depend on the surface's pixel format, so
    // they wait for a surface and are then kept.
    if (!m_frameLight) {
        m_frameLight = surface->RGBToPixel(111, 114, 163);
        m_frameDark = surface->RGBToPixel(49, 54, 124);
    }
    const sQNRect& v = GetAbsRectRef();
    if (surface->Lock(4)) {
        const i32 l = v.left, t = v.top, r = v.right, b = v.bottom;
        surface->DrawLine(l, t, r, t, m_frameLight, 1);
        surface->DrawLine(l + 1, t + 1, r, t + 1, m_frameDark, 1);
        surface->DrawLine(l, t, l, b - 1, m_frameLight, 1);
        surface->DrawLine(l + 1, t + 1, l + 1, b - 2, m_frameDark, 1);
        surface->DrawLine(l + 1, b - 2, r, b - 2, m_frameLight, 1);
        surface->DrawLine(l, b - 1, r, b - 1, m_frameDark, 1);
        surface->Unlock(4);
    }
    return true;
}

void cConstructionView::FillPane(cQNBuffer* buffer, const sQNRect& rect) {
    if (!IsEmptySlot(rect) && !IsEmptyRect(rect)) {
        buffer->FillRect(m_backgroundColour, &rect, nullptr);
    }
}

void cConstructionView::Update() {
    // An uninitialised work buffer counts as none.
    if (!m_workBuffer || !m_bufferReady || !m_renderer || !m_model) {
        return;
    }
    m_frameTime = g_clock();
    // Read as signed, so a clock that steps back from 100 to 40 gives -60, which counts as 1000
    // just like too long a gap.
    const i32 elapsed = static_cast<i32>(m_frameTime - m_lastFrameTime);
    const u32 dt = elapsed > 1000 || elapsed < 0 ? 1000 : static_cast<u32>(elapsed);

    u32 pass;
    // A non-zero spin angle overrides the mode. Pane 1 is marked on each such frame, because with
    // no marks at all the scene below would be skipped.
    if (m_spinAngle != 0) {
        pass = 3;
        m_model->MarkDirty(m_viewBox);
        InvalidatePane(1);
    } else {
        pass = m_mode == 0 ? 1 : (m_mode == 3 ? 4 : 2);
    }
    m_renderPass = pass;

    cQNBuffer* surface = GetDrawTarget();
    if (surface && surface->Lock(1)) {
        // Age 1 is what the last frame presented; it is painted over before the new blit. The
        // whole-view bit makes filling single panes needless.
        if (m_presentPanes[1] & 1) {
            FillPane(surface, m_presentHistory[0][1]);
        } else {
            for (u32 pane = 1; pane <= (m_mode == 0 ? 4u : 1u); ++pane) {
                if (m_presentPanes[1] & (1u << pane)) {
                    FillPane(surface, m_presentHistory[pane][1]);
                }
            }
        }
        surface->Unlock(1);
    }
    const u32 marks = m_redrawPanes[0];
    if (m_workBuffer->Lock(1)) {
        if (marks & 1) {
            const sQNRect& r = m_redrawHistory[0][0];
            // Only the size comes from the slot: the whole-view area starts at the work buffer's
            // own 0,0, as does the source of the blit below.
            const sQNRect all{0, 0, r.Width(), r.Height()};
            FillPane(m_workBuffer, all);
        } else {
            for (u32 pane = 1; pane <= (m_mode == 0 ? 4u : 1u); ++pane) {
                if (marks & (1u << pane)) {
                    FillPane(m_workBuffer, m_redrawHistory[pane][0]);
                }
            }
        }
        m_workBuffer->Unlock(1);
    }

    // Bits 0 and 1 stand for the whole view and pane 1. The plate goes in before the scene, so the
    // building is drawn over it.
    if (marks & 3) {
        DrawLotPlate();
    }
    RefreshSlices();
    m_renderer->SetScale(m_scale);
    // With no marks BeginScene is not called, and EndScene runs only after it returned 0, so the
    // two stay paired.
    const bool scene = marks != 0 && m_renderer->BeginScene() == 0;
    // A group runs when its pane or the whole view is marked.
    const auto marked = [marks](u32 pane) { return (marks & (1u | (1u << pane))) != 0; };
    const u32 set = m_mode == 0 ? 0 : (m_mode == 3 ? 2 : 1);
    if (scene) {
        if (pass == 1) {
            m_renderer->ComputeLighting(0, set);
            if (marked(2)) {
                DrawLeftShadow();
                DrawLeftGrid(true);
                DrawLeftSlice();
                DrawLeftGrid(false);
            }
            if (marked(3)) {
                DrawRightShadow();
                DrawRightGrid(true);
                DrawRightSlice();
                DrawRightGrid(false);
            }
            if (marked(4)) {
                DrawFloorShadow();
                DrawBottomGrid(true);
                DrawBottomSlice();
                DrawBottomGrid(false);
            }
            if (marked(1)) {
                DrawVolumeEdges(true);
                DrawFloorGrid();
                DrawBuilding();
                DrawVolumeEdges(false);
                DrawHandles();
            }
        } else if (pass == 2 || pass == 4) {
            if (marked(1)) {
                m_renderer->ComputeLighting(0, set);
                DrawBuildingTextured();
            }
        } else if (marked(1)) {
            // Rotation 2 with a spin angle of 10 gives 2 * 128 + 10 + 64 = 330. Lighting and
            // preview must share this one value to agree.
            const i32 angle = static_cast<i32>(m_model->GetRotation()) * 128 + m_spinAngle + 64;
            m_renderer->ComputeLighting(angle, set);
            m_renderer->SetPreviewRotation(angle, m_scale);
            m_renderer->SetLightAngle(angle);
            DrawRotatedPreview(angle);
        }
        m_renderer->EndScene();
    }

    if (surface && surface->Lock(16)) {
        if ((m_presentPanes[0] | m_presentPanes[1]) & 1) {
            sQNRect r;
            GetPanePresentRect(0, &r);
            if (r.Width() > 0 && r.Height() > 0) {
                const sQNRect from{0, 0, r.Width(), r.Height()};
                surface->Blit(m_workBuffer, &from, &r, nullptr);
            }
        }
        surface->Unlock(16);
    }
    // Ageing waits until after the blit, which still needs the oldest rectangles that it drops.
    AgePaneHistory();
    if (m_spinAngle == 0) {
        ClearPaneMarks();
    }
    if (m_spinAngle != 0 && !m_leftDown) {
        // The angle grows away from zero: a dt of 35 gives 5, so 20 becomes 25 and -20 becomes
        // -25. A dt under 7 adds nothing.
        const i32 by = static_cast<i32>(dt / 7);
        m_spinAngle += m_spinAngle > 0 ? by : -by;
    }
    g_heldTime += dt;
    if (!m_leftDown && !m_rightDown) {
        // Past 135 the tool is applied on each frame with a button down, until a scroll puts the
        // time back to 0. The steps are tested only after ApplyTool has run.
        m_autoScrollStep[0] = m_autoScrollStep[1] = m_autoScrollStep[2] = 0;
    } else if (g_heldTime > 135) {
        ApplyTool(m_hoverPick, 1);
        if (m_autoScrollStep[0] || m_autoScrollStep[1] || m_autoScrollStep[2]) {
            Scroll(m_autoScrollStep);
            InvalidatePane(1);
            g_heldTime = 0;
        }
    }
    m_lastFrameTime = m_frameTime;
}
