// The construction view: the editor's working window. It holds the current building and
// the editing state (modes, tools, view box, construct planes, zoom), draws the building
// every frame through the block renderer into a work buffer of its own, and presents that
// buffer in its rectangle. It also renders the thumbnail and the game sprites.
#pragma once

#include "editor/model/BlockBox.h"
#include "editor/model/BlockCell.h"
#include "framework/graphics/QNRect.h"
#include "framework/resources/QNResKey.h"
#include "framework/windows/QNWin.h"

#include <vector>

class cBlockRenderer;
class cBuilding;
class cBuildingFile;
class cBuildingResourceFile;
class cEditorApp;
class cIQNHotkeyDispatcher;
class cIQNHotkeyTable;
class cTextureEntry;
class cQNBuffer;
class cTextureLibrary;

// The caption of the export's progress popup.
constexpr u32 kExportCaptionString = 0x1AD;
constexpr u32 kExportCaptionGroup = 0x63DE4715;

// The view's notifications and the ids it listens to.
enum : u32 {
    kViewWindowId = 0xB1D0B1D0,
    kViewFirstBuildingId = 0x6104489A,
    kViewMsgBuildingReplaced = 0x63CC69A6,
    kViewMsgModelChanged = 0x63CC69A7,
    kViewMsgZoomChanged = 0x63CC69AC,
    kViewMsgPlaneMoved = 0x63CC69AD,
    kViewMsgViewBoxChanged = 0x63CC69AE,
    kViewMsgViewRectChanged = 0x63CC69AF,
    kViewMsgWrapped = 0x63CC69B1,
    kViewMsgZoomIn = 0x63CC699C,
    kViewMsgZoomOut = 0x63CC699D,
    kViewMsgRotateMinus = 0x63CC699E,
    kViewMsgRotatePlus = 0x63CC699F,
    kViewMsgSetMode = 0x63CC69A0,
    kViewMsgSelectTool = 0x63CC69A1,
    kViewMsgTexture = 0x63CC69A2,
    kViewMsgBlockShape = 0x63CC69A3,
    kViewMsgPlaceView = 0x63CC69A5,
    kViewMsgUndoneMinus = 0x63CC69AA,
    kViewMsgUndonePlus = 0x63CC69AB,
    kViewMsgPicked = 0x63CC69B0,
};
// The seventeen registrations of SetBuilding, in their order.
extern const u32 kViewNotifications[17];

// Plane hit flags of a pick.
enum : u16 {
    kHitLeftPlane = 0x10,
    kHitRightPlane = 0x20,
    kHitBottomPlane = 0x40,
    kHitPlanes = 0x70,
    kHitFace = 0x80,
    // The handles: the right plane's (moves in x), the left plane's (y), the flat plane's (z).
    kHitHandleRight = 1,
    kHitHandleLeft = 2,
    kHitHandleFlat = 4,
    kHitHandles = 7,
};

// The phases of a tool: press, drag, release, and a release that builds nothing.
enum : i32 {
    kToolPress = 0,
    kToolDrag = 1,
    kToolRelease = 2,
    kToolReleaseShift = 3,
};

// A pick: the face and cell under a point, its position and what it hit.
struct sViewPick {
    u8 face = 0;
    u32 cell = 0;
    sBlockPos pos{};
    u16 hit = 0;
};

// A construct plane's grid: cells along u and v, the pixel steps along them, its size.
struct sPlaneGrid {
    i32 cellsU = 0;
    i32 cellsV = 0;
    sQNPoint stepU{0, 0};
    sQNPoint stepV{0, 0};
    sQNPoint size{0, 0};
};

// The view's clock (milliseconds, wrapping); tests replace it.
using ViewClock = u32 (*)();
void SetViewClock(ViewClock clock);

class cConstructionView : public cQNWin {
public:
    explicit cConstructionView(cEditorApp* app = nullptr);
    ~cConstructionView() override;
    cConstructionView(const cConstructionView&) = delete;
    cConstructionView& operator=(const cConstructionView&) = delete;

    // The view counts its own references, so that a view owned directly (tests, the export
    // tools) can drop its registrations while it is being destroyed.
    u32 AddRef() override;
    u32 Release() override;

    bool Init() override;
    bool Shutdown() override;
    using cQNWin::SetRect;
    void SetRect(i32 left, i32 top, i32 right, i32 bottom) override;
    bool Draw() override;
    bool DoMessage(const sQNMessage* message) override;
    bool OnNotify(u32 code, QNWord value) override;
    bool OnKeyDown(u32 key, u32 modifiers) override;
    bool OnKeyUp(u32 key, u32 modifiers) override;
    bool OnLButtonDown(i32 x, i32 y, u32 flags) override;
    bool OnRButtonDown(i32 x, i32 y, u32 flags) override;
    bool OnLButtonUp(i32 x, i32 y, u32 flags) override;
    bool OnRButtonUp(i32 x, i32 y, u32 flags) override;
    bool OnMouseMove(i32 x, i32 y, u32 flags) override;
    bool OnMouseWheel(i32 x, i32 y, u32 flags, i32 amount) override;

    // Added operations.
    virtual bool HandleKeyCommand(u32 command);
    virtual bool SetToolPanel(cQNWin* panel);
    virtual bool SetBuildingAndTarget(cBuilding* model, cQNBuffer* target);
    virtual bool SetBuilding(cBuilding* model);
    virtual cBuilding* GetBuilding();
    virtual void InvalidateRect(const sQNRect* rect);
    virtual void ValidateRect(const sQNRect* rect);

    // Modes and tools.
    void SetMode(i32 mode);
    void SelectTool(i32 tool);
    void SetBlockShape(i32 shape, i32 rotation) {
        m_blockShape = shape;
        m_blockRotation = rotation;
    }
    void SetPaintTexture(u32 id) { m_paintTexture = id; }
    void SetDecalTexture(u32 id) { m_decalTexture = id; }
    void LoadOverlayImages();
    // Gives the view a dispatcher for the table, as Init does with the language's table.
    bool InstallHotkeys(cIQNHotkeyTable* table);

    // Geometry.
    void SetCentre(i32 x, i32 y);
    void UpdateLayout();
    void ChangeZoom();
    bool StepZoom(i32 step);
    bool Scroll(const i32 step[3]);
    void RotateView(i32 direction, bool rotateModel);
    void SetPlanePosition(const sBlockPos& p);
    void Project(const sBlockPos& p, sQNPoint& out) const;
    void ProjectFloat(const sBlockPos& p, float out[2]) const;
    void ProjectLeft(const sBlockPos& p, sQNPoint& out) const;
    void ProjectLeftFar(const sBlockPos& p, sQNPoint& out) const;
    void ProjectRight(const sBlockPos& p, sQNPoint& out) const;
    void ProjectRightFar(const sBlockPos& p, sQNPoint& out) const;
    void ProjectBottom(const sBlockPos& p, sQNPoint& out) const;
    void ProjectBottomFar(const sBlockPos& p, sQNPoint& out) const;
    void ProjectRotated(const sBlockPos& p, i32 angle, float out[2]) const;
    bool ScreenToPlaneCell(const sQNPoint& point, sBlockPos& out, u16& plane) const;
    void UpdatePlanePanes();
    void UpdateModelPaneRect();

    // Panes.
    void InvalidatePane(u32 pane);
    void InvalidatePaneSurface(u32 pane);
    void InvalidateToolPanes(u16 hit);
    void ResetPanes();
    void ClearPaneMarks();
    void AgePaneHistory();
    void GetPanePresentRect(u32 pane, sQNRect* out);
    // The frame: clear the marked panes, draw the pass, present.
    void Update();

    // Drawing.
    void DrawBuilding();
    void DrawBuildingTextured();
    void DrawVolumeEdges(bool back);
    void DrawFloorShadow();
    void DrawLeftShadow();
    void DrawRightShadow();
    void DrawFloorGrid();
    void DrawBottomGrid(bool back);
    void DrawLeftGrid(bool back);
    void DrawRightGrid(bool back);
    void DrawLeftSlice();
    void DrawRightSlice();
    void DrawBottomSlice();
    void DrawHandles();
    void DrawLotPlate();
    // Where the lot plate goes; false when it is not drawn.
    bool GetLotPlateRect(sQNRect* out) const;
    void DrawRotatedPreview(i32 angle);
    void DrawRotatedColumnTextured(i32 x, i32 y, i32 angle);
    void DrawRotatedColumnFlat(i32 x, i32 y, i32 angle);

    // Picking: what lies under a screen point (x = -1: the last point picked).
    virtual void Pick(i32 x, i32 y, sViewPick& out);
    bool PickCell(i32 x, i32 y, sViewPick& out);
    bool HitHandles(i32 x, i32 y, u16& hit);

    // The tools.
    void BeginTool(u32 flags);
    virtual void ApplyTool(const sViewPick& pick, i32 phase);
    void ClearPlaneSlices();
    void DrawPlaneLine(const sBlockPos& start, const sBlockPos& end);
    void DrawPlaneBox(const sBlockPos& start, const sBlockPos& end);
    // The texture parameter of a face of world orientation code at p, for a texture of
    // the size last set (SetToolTextureSize).
    u8 FaceTexCoord(u8 code, const sBlockPos& p) const;
    void SetToolTextureSize(i32 width, i32 height) {
        m_texW = width;
        m_texH = height;
    }
    static void FaceNormal(u8 code, float out[3]);
    // A cell's face code turned by the cell's rotation.
    static u8 WorldFaceCode(const sBlockCell& cell, u32 face);
    void BucketFill(const sViewPick& pick, u32 texture);
    void PlaceDecal(const sViewPick& pick, u32 decal);
    // Whether a hot key's message may stay bound: the view's own ids and command, none
    // whose words the receivers read as addresses.
    static bool IsViewHotkeyMessage(const sQNMessage& message);

    // The sprite export and the thumbnail.
    bool ExportSprites(const char* setPath, const char* spritePath);
    static void CollectExportEntry(const sQNResKey& infoKey, void* view);
    bool RenderSpriteFrames(const std::vector<sQNResKey>& keys, cBuildingResourceFile& output,
                            cQNBuffer* buffer);
    bool RenderThumbnail();

    // Fields for the panels, the tools and the tests.
    cBlockRenderer* GetRenderer() const { return m_renderer; }
    // Takes the renderer over (tests put a recording one here before SetBuilding).
    void SetRenderer(cBlockRenderer* renderer);
    cQNBuffer* GetWorkBuffer() const { return m_workBuffer; }
    cQNWin* GetToolPanel() const { return m_toolPanel; }
    i32 GetMode() const { return m_mode; }
    u32 GetZoomLevel() const { return static_cast<u32>(m_zoom); }
    void SetZoomLevel(u32 level) { m_zoom = static_cast<i32>(level); }
    i32 GetFitZoom() const { return m_fitZoom; }
    float GetZoom() const { return m_scale; }
    i32 GetZoomShift() const { return m_zoomShift; }
    u32 GetRenderPass() const { return m_renderPass; }
    void SetRenderPass(u32 pass) { m_renderPass = pass; }
    bool IsOutsideTarget() const { return m_outsideTarget; }
    const sQNPoint& GetCentre() const { return m_centre; }
    const sQNPoint& GetConstructCentre() const { return m_constructCentre; }
    const sQNPoint& GetLeftCorner() const { return m_leftCorner; }
    const sQNPoint& GetRightCorner() const { return m_rightCorner; }
    const sQNPoint& GetBottomCorner() const { return m_bottomCorner; }
    u32 GetInvalidPanes() const { return m_redrawPanes[0]; }
    const u32* GetRedrawPanes() const { return m_redrawPanes; }
    const u32* GetPresentPanes() const { return m_presentPanes; }
    const sQNRect& GetUpdateRect() const { return m_updateRect; }
    sQNRect* PaneRects() { return m_paneRects; }
    sQNRect (*RedrawHistory())[3] { return m_redrawHistory; }
    sQNRect (*PresentHistory())[3] { return m_presentHistory; }
    const sQNRect* HandleRects() const { return m_handleRects; }
    const sPlaneGrid* PlaneGrids() const { return m_planeGrids; }
    u32 GetExportProgress() const { return m_exportProgress; }
    const std::vector<sQNResKey>& GetExportList(u32 lotSize) const {
        return m_exportLists[(lotSize - 1) % 4];
    }
    cTextureLibrary* GetTextureLibrary() const { return m_library; }
    void SetTextureLibrary(cTextureLibrary* library) { m_library = library; }
    sBlockBox& Selection() { return m_viewBox; }
    sBlockBox& ViewBox() { return m_viewBox; }
    sBlockPos& PlanePosition() { return m_planePos; }
    i32 GetSelectedTool() const { return m_selectedTool; }
    i32 GetActiveTool() const { return m_activeTool; }
    const i32* GetLastTools() const { return m_lastTool; }
    u32 GetHighlightColour() const { return m_highlightColour; }
    i32& SpinAngle() { return m_spinAngle; }
    i32* AutoScrollStep() { return m_autoScrollStep; }
    bool& LeftDown() { return m_leftDown; }
    bool& RightDown() { return m_rightDown; }
    bool& OverHandle() { return m_overHandle; }
    sViewPick& HoverPick() { return m_hoverPick; }
    sViewPick& PressPick() { return m_pressPick; }
    i32 GetBlockShape() const { return m_blockShape; }
    i32 GetBlockRotation() const { return m_blockRotation; }
    u32 GetPaintTexture() const { return m_paintTexture; }
    u32 GetDecalTexture() const { return m_decalTexture; }
    u32 GetBackgroundColour() const { return m_backgroundColour; }
    const sQNRect& GetDrawnExtent() const { return m_drawnExtent; }
    bool& ShowLotImage() { return m_showLotImage; }
    cQNBuffer* GetHandleImage(u32 i) const { return m_handleImages[i & 3]; }
    cQNBuffer* GetLotImage(u32 lot) const { return lot <= 4 ? m_lotImages[lot] : nullptr; }
    // Replace one overlay image (a reference is taken); null removes it.
    void SetHandleImage(u32 i, cQNBuffer* image);
    void SetLotImage(u32 lot, cQNBuffer* image);
    u8* const* LeftSlice() const { return m_leftSlice.data() ? m_leftRows.data() : nullptr; }
    u8* const* RightSlice() const { return m_rightSlice.data() ? m_rightRows.data() : nullptr; }
    u8* const* BottomSlice() const { return m_bottomSlice.data() ? m_bottomRows.data() : nullptr; }
    u32 GetPickCalls() const { return m_pickCalls; }
    u32 GetApplyToolCalls() const { return m_applyToolCalls; }
    const i32* MousePoint() const { return m_mousePoint; }
    u32 GetFilledFaces() const { return m_filledFaces; }

    // The largest grid size the view holds columns for.
    static constexpr u32 kMaxColumns = 32;

private:
    void Post(u32 id, QNWord a, QNWord b = 0, QNWord c = 0);
    void RegisterNotifications(bool all);
    void RemoveNotifications();
    void FreeSlices();
    void MakeSlices(u32 N, u32 H);
    void ClampBoxIntoBounds();
    void RefreshSlices();
    bool HasModel() const { return m_model != nullptr; }
    i32 Margin() const;
    void ApplyHighlight(i32 tool);
    void ReleaseImages();
    void FillPane(cQNBuffer* buffer, const sQNRect& rect);
    void DropForeignHotkeys(cIQNHotkeyDispatcher* dispatcher, cIQNHotkeyTable* table);
    bool ScrollAndMove(i32 dx, i32 dy, i32 dz);
    void PlaceView(QNWord a, QNWord b);
    sBlockCell TemplateCell() const;
    void SetAutoScrollStep(const sBlockPos& p);
    void StrokeSample(i32 x, i32 y, sBlockPos& lastPos, u8& lastFace);
    void PlaneDragSample(i32 x, i32 y, sBlockPos& last);
    void HandleDrag(i32 x, i32 y);
    void HoverFeedback(bool buttonHeld);
    bool ButtonDown(bool left, i32 x, i32 y, u32 flags);
    void FillNeighbours(const sBlockPos& p, u8 code, u8 oldSlot, const float n[3],
                        cTextureEntry* texture);
    void FillFaceAt(u8 code, const sBlockPos& p, u8 oldSlot, cTextureEntry* texture);
    void RunFillQueue(const float n[3], u8 code, u8 oldSlot, cTextureEntry* texture);
    void PaintDecalAt(const sBlockPos& p, u8 face, u8 code, cTextureEntry* decal);
    void DrawRotatedColumn(i32 x, i32 y, i32 angle, bool textured);
    bool LotPlateShown() const;
    void DrawSideShadow(bool left);
    void MarkPane(u32* masks, sQNRect (*history)[3], u32 pane);

    u32 m_viewRefs = 0;
    bool m_destroying = false;

    u32 m_redrawPanes[3] = {};
    u32 m_presentPanes[3] = {};
    sQNRect m_updateRect{0, 0, 0, 0};
    sQNRect m_paneRects[10] = {};
    sQNRect m_presentHistory[10][3] = {};
    sQNRect m_redrawHistory[10][3] = {};
    cBuilding* m_model = nullptr;      // one reference
    cQNBuffer* m_workBuffer = nullptr; // one reference
    cTextureLibrary* m_library = nullptr;
    cBlockRenderer* m_renderer = nullptr; // owned
    cEditorApp* m_app = nullptr;
    cQNWin* m_toolPanel = nullptr; // one reference
    i32 m_mode = 3;
    sQNPoint m_centre{0, 0};
    sQNPoint m_constructCentre{0x7FFFFFFF, 0x7FFFFFFF};
    sQNPoint m_otherCentre{0x7FFFFFFF, 0x7FFFFFFF};
    sBlockBox m_viewBox{};
    sQNPoint m_leftCorner{0, 0};
    sQNPoint m_rightCorner{0, 0};
    sQNPoint m_bottomCorner{0, 0};
    i32 m_zoomShift = 0;
    float m_scale = 0.0f;
    sBlockPos m_planePos{};
    sBlockCell m_cursorCell{};
    u32 m_highlightColour = 0;
    i32 m_spinAngle = 0;
    i32 m_autoScrollStep[3] = {};
    i32 m_zoom = 0;
    i32 m_fitZoom = 0;
    bool m_leftDown = false;
    bool m_rightDown = false;
    sViewPick m_pressPick{};
    sViewPick m_hoverPick{};
    i32 m_mousePoint[2] = {};
    u16 m_lastHoverHit = 0;
    sViewPick m_lastHover{};
    u32 m_frameTime = 0;
    u32 m_lastFrameTime = 0;
    i32 m_dragOrigin[2] = {};
    // The slices and the dimensions they were made for.
    std::vector<u8> m_leftSlice, m_rightSlice, m_bottomSlice;
    std::vector<u8*> m_leftRows, m_rightRows, m_bottomRows;
    u32 m_sliceN = 0;
    u32 m_sliceH = 0;
    i32 m_blockShape = 0;
    i32 m_blockRotation = 0;
    u32 m_decalTexture = 0;
    u32 m_paintTexture = 0;
    i32 m_selectedTool = 0;
    i32 m_activeTool = 0;
    i32 m_lastTool[3] = {};
    u32 m_backgroundColour = 0;
    // The export state.
    u32 m_renderPass = 0;
    bool m_outsideTarget = false;
    std::vector<sQNResKey> m_exportLists[4];
    cBuildingFile* m_setFile = nullptr;
    cBuildingResourceFile* m_spriteFile = nullptr;
    u32 m_exportProgress = 0;
    u32 m_frameLight = 0;
    u32 m_frameDark = 0;
    bool m_showLotImage = true;
    cQNBuffer* m_lotImages[5] = {};
    cQNBuffer* m_handleImages[4] = {};
    sQNRect m_handleRects[4] = {};
    bool m_overHandle = false;
    u32 m_gridColour = 0;
    u32 m_gridDotColour = 0xFF505750;
    u32 m_columnCursor[kMaxColumns][kMaxColumns] = {};
    sPlaneGrid m_planeGrids[4] = {};
    sQNRect m_drawnExtent{0, 0, 0, 0};
    // Whether the work buffer was made for the held model (a failed SetBuilding keeps none).
    bool m_bufferReady = false;
    u32 m_pickCalls = 0;
    u32 m_applyToolCalls = 0;
    // The size of the texture the bucket or the decal is applying.
    i32 m_texW = 0;
    i32 m_texH = 0;
    // The bucket's ring of waiting faces: entries put in and taken out.
    struct sFillEntry {
        u32 cell;
        sBlockPos pos;
    };
    sFillEntry m_fillQueue[128] = {};
    u32 m_fillTail = 0;
    u32 m_fillHead = 0;
    u32 m_filledFaces = 0;
};
