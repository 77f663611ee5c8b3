/*
 * Renders a building off screen, shrinks the picture to a square and outlines on it what the view
 * shows. Draw works in three stages: the render stage fills m_base, the overlay stage copies
 * m_base to m_composite and draws lines on it, and the show stage copies m_composite to the
 * window. Each of the first two stages sets the bit of the next, so a change repeats only the work
 * that depends on it. SetBuilding and Init may come in either order, as both apply the building's
 * settings to the renderer. The fit scale and reference point found by the render stage place the
 * overlay.
 */
#include "IsoOverview.h"

#include "PanelFrame.h"

#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/ImageResample.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace {

constexpr i32 kSide = 171;
// Four times kSide, 4 * 171.
constexpr i32 kRenderHeight = 684;
constexpr i32 kCentre = 85;
// The render buffer's cell (0, 0, 0): the bottom centre, leaving a square's room below.
constexpr sQNPoint kRenderOrigin{kSide / 2 - 1, kRenderHeight - kSide / 2};

// The caller owns the returned buffer, which has the display's pixel format. Null means there is
// no display or the buffer could not be created or initialised.
cQNBuffer* NewBuffer(i32 width, i32 height) {
    cIQNDisplay* display = QNWinDisplay();
    cQNBuffer* buffer = nullptr;
    if (!display || !display->CreateBuffer(&buffer) || !buffer) {
        return nullptr;
    }
    sQNPixelFormat format;
    if (!buffer->Init(static_cast<u32>(width), static_cast<u32>(height),
                      *display->GetPixelFormat(&format), nullptr, sQNZFormat{}, 0, false)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

// Setting the field to null makes a repeated Shutdown harmless, which the destructor relies on.
template <class T> void ReleaseField(T*& field) {
    if (field) {
        field->Release();
        field = nullptr;
    }
}

// A one-to-one copy of the part of to that lies inside the target (surfaces refuse
// rectangles outside them).
void CopyClipped(cQNBuffer* target, cQNBuffer* source, const sQNRect& from, const sQNRect& to) {
    // Whatever is cut from an edge of dst is cut from the same edge of src, which keeps the copy
    // one to one: dst.left -5 with src.left 0 becomes 0 and 5. Only the target's edges are tested,
    // so from has to fit the source already.
    const i32 tw = static_cast<i32>(target->GetWidth());
    const i32 th = static_cast<i32>(target->GetHeight());
    sQNRect src = from;
    sQNRect dst = to;
    if (dst.left < 0) {
        src.left -= dst.left;
        dst.left = 0;
    }
    if (dst.top < 0) {
        src.top -= dst.top;
        dst.top = 0;
    }
    if (dst.right > tw) {
        src.right -= dst.right - tw;
        dst.right = tw;
    }
    if (dst.bottom > th) {
        src.bottom -= dst.bottom - th;
        dst.bottom = th;
    }
    if (dst.right <= dst.left || dst.bottom <= dst.top) {
        return;
    }
    if (target->Lock(0x10)) {
        target->Blit(source, &src, &dst, nullptr);
        target->Unlock(0x10);
    }
}

// Rounds toward zero, so -85.5 gives -85 and 85.5 gives 85; offsets on both sides of a centre
// shrink alike.
i32 Trunc(float value) {
    return static_cast<i32>(value);
}

} // namespace

cIsoOverview::~cIsoOverview() {
    Shutdown();
}

// Levels add up until Draw handles them, so several changes before one redraw are all kept.
void cIsoOverview::MarkDirty(u32 level) {
    m_dirty |= level;
    Invalidate();
}

// Does nothing until both renderer and building exist; whichever of SetBuilding and Init runs
// second does the work.
void cIsoOverview::ApplyBuildingSettings() {
    if (!m_renderer || !m_building) {
        return;
    }
    m_renderer->SetTextureSlots(m_building->GetTextureSlots());
    m_renderer->SetOrigin(m_origin);
    m_renderer->SetScale(m_scale);
}

void cIsoOverview::SetBuilding(cBuilding* building) {
    if (!building) {
        return;
    }
    QNHoldReference(m_building, building);
    const u8 lot = building->GetLotSize();
    m_lotOffset = lot == 3 ? 16 : 0;
    // The origin is (84, 599): 171 / 2 - 1 and 684 - 85.
    m_origin = kRenderOrigin;
    // Starts as rows 85 to 684 of the buffer; RenderBuilding later moves only the top, and only if
    // it drew a cell.
    m_rendered = {0, kRenderHeight - 599, kSide, kRenderHeight};
    // A smaller lot gets larger blocks: lots 1, 2 and 3 give scales of 8, 4 and 2. m_scale must
    // stay 1 << m_k, since Project uses the shift and the renderer the float.
    m_k = lot == 1 ? 3 : lot == 2 ? 2 : 1;
    m_scale = static_cast<float>(1 << m_k);
    // Without a renderer yet, Init applies these.
    ApplyBuildingSettings();
    m_bounds = building->GetBounds();
    m_viewBox = m_bounds;
    MarkDirty(kOverviewRender);
}

// With m_k 3 and origin (84, 599), block (2, 1, 0) lands at x (1 - 2) * 8 + 84 = 76 and y 3 * 4 +
// 599 = 611. One level higher, at z 1, y is 603, which is 1 << m_k less.
sQNPoint cIsoOverview::Project(const sBlockPos& p) const {
    const i32 step = 1 << m_k;
    const i32 sx = (p.y - p.x) * step + m_origin.x;
    const i32 d = p.x + p.y - 2 * p.z;
    const i32 sy = (m_k >= 1 ? d * (1 << (m_k - 1)) : d / 2) + m_origin.y;
    return {sx, sy};
}

bool cIsoOverview::Init() {
    // The buffers are made once; a repeated Init keeps them.
    if (!m_render) {
        m_render = NewBuffer(kSide, kRenderHeight);
        m_base = NewBuffer(kSide, kSide);
        m_composite = NewBuffer(kSide, kSide);
    }
    if (m_render) {
        m_key = static_cast<u16>(m_render->RGBToPixel(255, 0, 255));
        // Pixels still in the key colour after rendering count as empty, so the background shows
        // through them.
        m_render->SetColorKey(m_key);
        if (m_render->Lock(1)) {
            m_render->FillAll(m_key, nullptr);
            m_render->Unlock(1);
        }
    }
    m_windowRect = {0, 0, kSide, kSide};
    if (m_composite) {
        m_shadow = static_cast<u16>(m_composite->RGBToPixel(127, 127, 0));
        m_line = static_cast<u16>(m_composite->RGBToPixel(191, 191, 0));
    }
    if (!m_renderer) {
        m_renderer = new (std::nothrow) cBlockRenderer();
        if (!m_renderer) {
            return false;
        }
    }
    m_renderer->SetTarget(m_render);
    m_renderer->SetTextureLibrary(nullptr);
    m_renderer->SetTextureSlots(m_building ? m_building->GetTextureSlots() : nullptr);
    m_renderer->SetScale(m_scale);
    m_renderer->ComputeLighting(0, 0);
    if (!m_background) {
        m_background = LoadPanelImage(0xB0);
    }
    if (m_building) {
        m_origin = kRenderOrigin;
        ApplyBuildingSettings();
    }
    MarkDirty(kOverviewRender);
    return true;
}

bool cIsoOverview::Shutdown() {
    if (m_renderer) {
        // The renderer draws into m_render, so it lets go of the buffer and is deleted before the
        // buffer is released.
        m_renderer->SetTarget(nullptr);
        delete m_renderer;
        m_renderer = nullptr;
    }
    ReleaseField(m_background);
    ReleaseField(m_building);
    ReleaseField(m_render);
    ReleaseField(m_base);
    ReleaseField(m_composite);
    return cQNWin::Shutdown();
}

void cIsoOverview::RenderBuilding() {
    if (!m_building || !m_renderer) {
        return;
    }
    // The whole building is drawn, whatever box the view shows, so the slices are first updated
    // for the full bounds.
    m_building->UpdateSlices(m_bounds, sBlockPos{});
    m_renderer->BeginScene();
    u32* const* heads = m_building->GetColumnHeads();
    const u32 depth = static_cast<u32>(m_bounds.d) & 0xFFFF;
    bool drawn = false;
    i32 smallest = 0;
    for (i32 x = m_bounds.x; x < m_bounds.x + m_bounds.w; ++x) {
        for (i32 y = m_bounds.y; y < m_bounds.y + m_bounds.h; ++y) {
            u32 index = heads[x][y];
            if (index == 0) {
                continue;
            }
            // The column is projected once at z 0; each cell then only moves up by z << m_k, which
            // equals Project with that z as long as m_k is at least 1.
            const sQNPoint p = Project({x, y, 0});
            // Index 0 ends a column's chain, and the pool size bounds the index before GetCell
            // uses it.
            while (index != 0 && index < kBlockPoolSize) {
                const sBlockCell& cell = m_building->GetCell(index);
                const u32 z = cell.GetZ();
                // Leaving the chain at the first cell above the bounds relies on cells being
                // linked by rising z.
                if (z >= depth) {
                    break;
                }
                const sQNPoint at{p.x, p.y - static_cast<i32>(z << m_k)};
                m_renderer->DrawCell(at, cell);
                smallest = drawn ? std::min(smallest, at.y) : at.y;
                drawn = true;
                index = cell.GetNext();
            }
        }
    }
    m_renderer->EndScene();
    // Two block heights are kept above the highest cell: with m_k 3 a smallest y of 100 gives a
    // top of 84, and 10 gives 0.
    if (drawn) {
        // A tall building reaches above the buffer: its picture starts at the top.
        m_rendered.top = std::max(0, smallest - (2 << m_k));
    }
    // The view's caches are restored for the box and plane as the view has them; the
    // overview only draws with its clamped copies.
    m_building->UpdateSlices(m_viewBox, m_planePos);
}

void cIsoOverview::DrawOverlay() {
    if (!m_composite || !m_composite->Lock(4)) {
        return;
    }
    const i32 shadowDy = m_mode == 0 ? 0 : 1;
    // The shadow goes first so that the line covers it where they overlap. It lies one pixel to
    // the right, and also one down when the marker is drawn.
    const auto line = [&](i32 x0, i32 y0, i32 x1, i32 y1) {
        m_composite->DrawLine(x0 + 1, y0 + shadowDy, x1 + 1, y1 + shadowDy, m_shadow, 1);
        m_composite->DrawLine(x0, y0, x1, y1, m_line, 1);
    };
    if (m_mode == 0) {
        // Only this copy is fitted to the building; m_viewBox keeps the view's own values for the
        // UpdateSlices call after rendering.
        sBlockBox box = m_viewBox;
        box.x = std::max(box.x, 0);
        box.y = std::max(box.y, 0);
        box.z = std::max(box.z, 0);
        box.w = std::min(box.w, m_bounds.w);
        box.h = std::min(box.h, m_bounds.h);
        box.d = std::min(box.d, m_bounds.d);
        // A box that sticks out is pushed back, not cut: x 8 and width 4 in a building 10 wide
        // gives x 6.
        if (box.x + box.w > m_bounds.x + m_bounds.w) {
            box.x = m_bounds.x + m_bounds.w - box.w;
        }
        if (box.y + box.h > m_bounds.y + m_bounds.h) {
            box.y = m_bounds.y + m_bounds.h - box.h;
        }
        if (box.z + box.d > m_bounds.z + m_bounds.d) {
            box.z = m_bounds.z + m_bounds.d - box.d;
        }
        const sQNPoint p = Project({box.x, box.y, box.z});
        const i32 hk = box.h * (1 << m_k);
        const i32 dk = box.d * (1 << m_k);
        const i32 R = kRenderHeight;
        // Corners are measured sideways from the centre column and upward from the buffer's
        // bottom, so scaling them leaves the centre and floor in place. The first three lie on the
        // box's bottom, the last three dk higher on its top.
        const i32 corners[6][2] = {
            {p.x + hk - kCentre, R - p.y - hk / 2},
            {p.x - kCentre, R - p.y - hk},
            {p.x - hk - kCentre, R - p.y - hk / 2},
            {p.x - kCentre, R - p.y + dk},
            {p.x + hk - kCentre, R - p.y - hk / 2 + dk},
            {p.x - hk - kCentre, R - p.y - hk / 2 + dk},
        };
        i32 pt[6][2];
        for (u32 i = 0; i < 6; ++i) {
            // With a fit scale of 0.25 and no lot offset, corner (15, 77) becomes x 3 + 85 = 88
            // and y 171 - 19 = 152.
            pt[i][0] = Trunc(static_cast<float>(corners[i][0]) * m_fitScale) + kCentre;
            pt[i][1] = kSide - Trunc(static_cast<float>(corners[i][1]) * m_fitScale) + m_lotOffset;
        }
        // The edges join into one closed hexagon, 1-0-4-3-5-2-1, the outline of the box without
        // its inner edges.
        constexpr u32 kEdges[6][2] = {{1, 0}, {1, 2}, {4, 3}, {5, 3}, {4, 0}, {5, 2}};
        for (const auto& e : kEdges) {
            line(pt[e[0]][0], pt[e[0]][1], pt[e[1]][0], pt[e[1]][1]);
        }
    } else {
        const sQNRect& v = m_viewRect;
        // No layout has reached the overview yet: there is nothing to mark.
        if (v.right > v.left && v.bottom > v.top) {
            const u8 lot = m_building ? m_building->GetLotSize() : 1;
            // Each zoom step halves f: on lot 1, zoom 5 gives 1, zoom 6 gives 0.5 and the initial
            // zoom 2 gives 8.
            const i32 e = static_cast<i32>(m_zoom) - (lot == 1 ? 5 : lot == 2 ? 4 : 3);
            const float f = e > 0   ? 1.0f / static_cast<float>(1 << e)
                            : e < 0 ? static_cast<float>(1 << -e)
                                    : 1.0f;
            const float sx = static_cast<float>(kSide) / static_cast<float>(v.right - v.left);
            const float sy = static_cast<float>(kSide) / static_cast<float>(v.bottom - v.top);
            // For a view 684 wide centred at 342, with f 1, fit scale 0.5 and reference 85, the
            // left edge is -342 * 0.25 = -85, then -42, then 43; the right edge is 127. The clamp
            // keeps the marker three pixels inside the square.
            const auto edge = [&](i32 value, i32 origin, float s, i32 reference) {
                const i32 inner = Trunc(static_cast<float>(value - origin) * f * s);
                return std::clamp(Trunc(static_cast<float>(inner) * m_fitScale) + reference, 3,
                                  168);
            };
            m_marker = {edge(v.left, m_viewCentre.x, sx, m_reference.x),
                        edge(v.top, m_viewCentre.y, sy, m_reference.y),
                        edge(v.right, m_viewCentre.x, sx, m_reference.x),
                        edge(v.bottom, m_viewCentre.y, sy, m_reference.y)};
            const sQNRect& m = m_marker;
            line(m.left, m.top, m.right, m.top);
            line(m.right, m.top, m.right, m.bottom);
            line(m.right, m.bottom, m.left, m.bottom);
            line(m.left, m.bottom, m.left, m.top);
        }
    }
    m_composite->Unlock(4);
}

bool cIsoOverview::Draw() {
    if (!m_composite || !m_base || !m_render) {
        return true;
    }
    const sQNRect whole{0, 0, kSide, kSide};
    if (m_dirty & kOverviewRender) {
        if (m_background) {
            CopyClipped(m_composite, m_background, *m_background->GetRectPtr(),
                        *m_background->GetRectPtr());
        }
        if (m_render->Lock(1)) {
            m_render->FillAll(m_key, nullptr);
            m_render->Unlock(1);
        }
        RenderBuilding();
        sQNRect source = m_rendered;
        source.top = std::clamp(source.top, 0, kRenderHeight);
        source.bottom = std::clamp(source.bottom, source.top, kRenderHeight);
        const i32 w = source.right - source.left;
        const i32 h = source.bottom - source.top;
        if (w > 0 && h > 0) {
            // The smaller ratio makes both sides fit: a source of 171 by 599 is scaled by 171 /
            // 599, about 0.29.
            m_fitScale = std::min(static_cast<float>(kSide) / static_cast<float>(h),
                                  static_cast<float>(kSide) / static_cast<float>(w));
            if (cQNBuffer* image = ResampleImage16(m_fitScale, m_render, &source)) {
                // The resampled image is a new buffer and needs the key set again, or its empty
                // pixels would cover the background.
                image->SetColorKey(m_key);
                const i32 iw = static_cast<i32>(image->GetWidth());
                const i32 ih = static_cast<i32>(image->GetHeight());
                const i32 floor = kSide + m_lotOffset;
                sQNRect to{0, 0, kSide, floor};
                // A narrower picture is centred on column 85: a width of 50 gives right 110 and
                // left 60.
                if (iw < kSide) {
                    to.right =
                        Trunc(static_cast<float>(kCentre) + static_cast<float>(iw + 1) / 2.0f);
                    to.left = to.right - iw;
                }
                // The picture stands on the floor line. On lot 3 that is 187, so its last 16 rows
                // fall outside the square and CopyClipped drops them.
                if (ih < floor) {
                    to.top = floor - ih;
                }
                const i32 half = (to.right - to.left) / 2;
                // The reference lies half the picture's width above the floor: for columns 60 to
                // 110 and floor 171 it is (85, 146).
                m_reference = {to.left + half, floor - half};
                m_destination = to;
                const sQNRect from{0, 0, to.right - to.left, to.bottom - to.top};
                CopyClipped(m_composite, image, from, to);
                image->Release();
            }
        }
        // m_base keeps the picture without lines, so a moved box or marker needs no new rendering.
        CopyClipped(m_base, m_composite, whole, whole);
        m_dirty = (m_dirty & ~kOverviewRender) | kOverviewOverlay | kOverviewShow;
    }
    if (m_dirty & kOverviewOverlay) {
        CopyClipped(m_composite, m_base, whole, whole);
        DrawOverlay();
        m_dirty = (m_dirty & ~kOverviewOverlay) | kOverviewShow;
    }
    // This bit stays set, so once there is a picture each later Draw copies it to the window
    // again.
    if (m_dirty & kOverviewShow) {
        cQNBuffer* target = GetDrawTarget();
        const sQNRect& draw = GetDrawRectRef();
        if (target && draw.right > draw.left && draw.bottom > draw.top) {
            const sQNRect from{0, 0, draw.right - draw.left, draw.bottom - draw.top};
            CopyClipped(target, m_composite, from, draw);
        }
    }
    return true;
}

bool cIsoOverview::OnMarker(i32 x, i32 y) const {
    return m_mode != 0 && x >= m_marker.left && x <= m_marker.right && y >= m_marker.top &&
           y <= m_marker.bottom;
}

bool cIsoOverview::OnLButtonDown(i32 x, i32 y, u32) {
    SetCapture();
    // Bit 1 means the button is held; bit 2 is added once the held mouse moves over the marker and
    // stays when it moves off again.
    m_mouse |= 1;
    if (OnMarker(x, y)) {
        MarkDirty(kOverviewOverlay);
    }
    return false;
}

bool cIsoOverview::OnMouseMove(i32 x, i32 y, u32) {
    if ((m_mouse & 1) && OnMarker(x, y)) {
        m_mouse |= 2;
    }
    if (m_mouse & 2) {
        MarkDirty(kOverviewOverlay);
    }
    return false;
}

bool cIsoOverview::OnLButtonUp(i32, i32, u32) {
    if (m_mouse & 1) {
        m_mouse &= ~3u;
        ReleaseCapture();
    }
    return false;
}

bool cIsoOverview::OnMouseLeave(cQNWin*) {
    if (m_mouse & 1) {
        m_mouse &= ~3u;
        MarkDirty(kOverviewRender);
    }
    return false;
}
