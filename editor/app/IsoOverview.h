// The navigation bar's picture of the whole building: rendered with its own block renderer
// into a tall work buffer, shrunk to fit 171 x 171 over a background, with what the view
// shows drawn on top in yellow (the view box in construct mode, a marker otherwise).
#pragma once

#include "editor/model/BlockBox.h"
#include "framework/windows/QNWin.h"

class cBlockRenderer;
class cBuilding;

// Bits of m_dirty, from the most work to the least. A caller passes just the first one its change
// affects, since Draw adds those that follow.
enum : u32 {
    kOverviewRender = 1,
    kOverviewOverlay = 2,
    kOverviewShow = 4,
};

class cIsoOverview : public cQNWin {
public:
    cIsoOverview() = default;
    ~cIsoOverview() override;

    bool Init() override;
    bool Shutdown() override;
    bool Draw() override;
    bool OnLButtonDown(i32 x, i32 y, u32 buttons) override;
    bool OnLButtonUp(i32 x, i32 y, u32 buttons) override;
    bool OnMouseMove(i32 x, i32 y, u32 buttons) override;
    bool OnMouseLeave(cQNWin* next) override;
    virtual void MarkDirty(u32 level);

    cQNWin* GetWindow() { return this; }
    // Keeps a reference; before Init the renderer's settings wait for Init.
    void SetBuilding(cBuilding* building);
    sQNPoint Project(const sBlockPos& position) const;
    // Draws into the render buffer without clearing it; Draw fills the buffer with the key colour
    // first.
    void RenderBuilding();
    void DrawOverlay();

    // This setter and those below only store values; the change shows after MarkDirty with
    // kOverviewOverlay.
    void SetViewBox(const sBlockBox& box) { m_viewBox = box; }
    // Not drawn: it is kept to restore the building's slices after rendering.
    void SetPlanePosition(const sBlockPos& position) { m_planePos = position; }
    void SetViewRect(const sQNRect& rect, const sQNPoint& centre) {
        m_viewRect = rect;
        m_viewCentre = centre;
    }
    void SetMode(u8 mode) { m_mode = mode; }
    void SetZoom(u8 zoom) { m_zoom = zoom; }

    cBuilding* GetBuilding() const { return m_building; }
    cBlockRenderer* GetRenderer() const { return m_renderer; }
    cQNBuffer* GetComposite() const { return m_composite; }
    cQNBuffer* GetBase() const { return m_base; }
    cQNBuffer* GetRenderBuffer() const { return m_render; }
    u32 GetDirty() const { return m_dirty; }
    float GetFitScale() const { return m_fitScale; }
    const sQNRect& GetRenderedRect() const { return m_rendered; }
    const sQNRect& GetDestination() const { return m_destination; }
    const sQNRect& GetMarker() const { return m_marker; }
    const sQNPoint& GetReference() const { return m_reference; }
    const sQNPoint& GetOrigin() const { return m_origin; }
    const sBlockBox& GetViewBox() const { return m_viewBox; }
    const sBlockPos& GetPlanePosition() const { return m_planePos; }
    u8 GetMode() const { return m_mode; }
    u8 GetZoom() const { return m_zoom; }
    i32 GetLotOffset() const { return m_lotOffset; }
    u32 GetMouseFlags() const { return m_mouse; }

private:
    void ApplyBuildingSettings();
    bool OnMarker(i32 x, i32 y) const;

    cBuilding* m_building = nullptr;
    // Owned through new and delete, unlike the reference-counted building and buffers.
    cBlockRenderer* m_renderer = nullptr;
    cQNBuffer* m_background = nullptr;
    cQNBuffer* m_composite = nullptr;
    cQNBuffer* m_base = nullptr;
    cQNBuffer* m_render = nullptr;
    sQNPoint m_origin{0, 0};
    // The power of two for the block size: a block step is 1 << m_k pixels in the render buffer.
    i32 m_k = 0;
    float m_scale = 0.0f;
    sBlockBox m_bounds{};
    sBlockBox m_viewBox{};
    sBlockPos m_planePos{};
    // Left empty, it means no marker is drawn.
    sQNRect m_viewRect{0, 0, 0, 0};
    sQNPoint m_viewCentre{0, 0};
    u8 m_mode = 0;
    u8 m_zoom = 2;
    u32 m_dirty = 0;
    u32 m_mouse = 0;
    float m_fitScale = 1.0f;
    // The point of the composite on which the view's centre falls; marker edges are offsets from
    // it.
    sQNPoint m_reference{0, 0};
    sQNRect m_windowRect{0, 0, 0, 0};
    // In the composite's pixels, and updated only when the overlay is drawn in a mode other than
    // 0, so OnMarker tests the last drawn position.
    sQNRect m_marker{0, 0, 0, 0};
    sQNRect m_rendered{0, 0, 0, 0};
    // Where the shrunken picture goes before clipping; its bottom can lie below the square by
    // m_lotOffset.
    sQNRect m_destination{0, 0, 0, 0};
    i32 m_lotOffset = 0;
    // This and the two colours below are pixel values in the buffers' own format, known only after
    // Init.
    u16 m_key = 0;
    u16 m_shadow = 0;
    u16 m_line = 0;
};
