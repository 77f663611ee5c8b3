// The least construction view: the fields and operations that the sprite export and the
// thumbnail use of the editor's view, and those two operations. The editor's shell
// replaces the rest of it.
#pragma once

#include "editor/model/BlockBox.h"
#include "framework/graphics/QNRect.h"
#include "framework/resources/QNResKey.h"

#include <vector>

class cBlockRenderer;
class cBuilding;
class cBuildingFile;
class cBuildingResourceFile;
class cQNBuffer;
class cTextureLibrary;

// The caption of the export's progress popup.
constexpr u32 kExportCaptionString = 0x1AD;
constexpr u32 kExportCaptionGroup = 0x63DE4715;

class cConstructionView {
public:
    cConstructionView();
    // Lets go of the building and the renderer's target.
    ~cConstructionView();
    cConstructionView(const cConstructionView&) = delete;
    cConstructionView& operator=(const cConstructionView&) = delete;

    // The view holds a reference to the building and draws into the target.
    void SetBuildingAndTarget(cBuilding* building, cQNBuffer* target);
    // The zoom is 1 << zoom level.
    void UpdateLayout();
    void ChangeZoom();
    void InvalidatePane(u32 pane);
    void SetCentre(i32 x, i32 y);
    // Every cell, columns x outer and y inner, each column upward, at the view's origin and
    // zoom, between the caller's BeginScene and EndScene.
    void DrawBuildingTextured();

    // Every building of the set into the sprite file, in four rotations and four sizes. The
    // view, its renderer and its building are given back as they were. False when a
    // building or a frame could not be made or written, or the sprite file not put in place.
    bool ExportSprites(const char* setPath, const char* spritePath);
    // The enumeration's callback: the building's model key into its lot size's list.
    static void CollectExportEntry(const sQNResKey& infoKey, void* view);
    bool RenderSpriteFrames(const std::vector<sQNResKey>& keys, cBuildingResourceFile& output,
                            cQNBuffer* buffer);
    // The building's 200 x 200 thumbnail from a rendering; the view is given back and
    // redrawn. False when it could not be made.
    bool RenderThumbnail();

    cBlockRenderer* GetRenderer() const { return m_renderer; }
    cBuilding* GetBuilding() const { return m_building; }
    u32 GetZoomLevel() const { return m_zoomLevel; }
    void SetZoomLevel(u32 level) { m_zoomLevel = level; }
    float GetZoom() const { return m_zoom; }
    u32 GetRenderPass() const { return m_renderPass; }
    void SetRenderPass(u32 pass) { m_renderPass = pass; }
    bool IsOutsideTarget() const { return m_outsideTarget; }
    const sQNPoint& GetCentre() const { return m_centre; }
    u32 GetInvalidPanes() const { return m_invalidPanes; }
    u32 GetExportProgress() const { return m_exportProgress; }
    const std::vector<sQNResKey>& GetExportList(u32 lotSize) const {
        return m_exportLists[(lotSize - 1) % 4];
    }
    cTextureLibrary* GetTextureLibrary() const { return m_library; }
    void SetTextureLibrary(cTextureLibrary* library) { m_library = library; }
    sBlockBox& Selection() { return m_selection; }
    sBlockPos& PlanePosition() { return m_plane; }

private:
    cBlockRenderer* m_renderer = nullptr; // owned
    cBuilding* m_building = nullptr;      // one reference
    u32 m_zoomLevel = 3;
    float m_zoom = 8.0f;
    sBlockBox m_selection{0, 0, 0, 0, 0, 0};
    sBlockPos m_plane{0, 0, 0};
    u32 m_renderPass = 0;
    bool m_outsideTarget = false;
    std::vector<sQNResKey> m_exportLists[4];
    cBuildingFile* m_setFile = nullptr;
    cBuildingResourceFile* m_spriteFile = nullptr;
    u32 m_exportProgress = 0;
    cTextureLibrary* m_library = nullptr;
    sQNPoint m_centre{0, 0};
    u32 m_invalidPanes = 0;
};
