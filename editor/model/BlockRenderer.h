// The block renderer: draws the block cells of a building in 2:1 isometric projection
// into a pixel buffer through the platform layer's 3-D device, as pre-transformed,
// pre-lit primitives. It keeps the lighting (a shared light table and its own lit-colour
// table by face kind), the device's blending and texture stages (switched only on
// transitions), the iso corners at its scale and the corners of the cell being drawn.
//
// Angles are integers in 512ths of a turn. Colours are u32 ARGB.
#pragma once

#include "editor/model/BlockCell.h"
#include "editor/model/BlockShape.h"
#include "framework/core/QNTypes.h"
#include "framework/graphics/QNRect.h"

class cQNBuffer;
class cTextureEntry;
class cTextureLibrary;
struct sTextureSlot;

namespace plat {
class Device3D;
} // namespace plat

struct sFloatPoint {
    float x;
    float y;
};

// Vertex records as the device reads them: position in target pixels, reciprocal w
// (always the target width), diffuse ARGB, then the coordinate sets.
struct sFlatVertex {
    float x, y, z, rhw;
    u32 diffuse;
};
struct sTexturedVertex {
    float x, y, z, rhw;
    u32 diffuse;
    float u, v;
};
struct sDualTexturedVertex {
    float x, y, z, rhw;
    u32 diffuse;
    float u0, v0; // stage 0: the texture
    float u1, v1; // stage 1: the decal
};
static_assert(sizeof(sFlatVertex) == 20 && sizeof(sTexturedVertex) == 28 &&
                  sizeof(sDualTexturedVertex) == 36,
              "the device's vertex layouts");

// Flags word of the primitive records.
enum : u32 {
    kPrimKindMask = 0x07, // textured records: 1 line list of 2, 2 triangle list of 3, 3 fan of 4
    kPrimLine = 1,
    kPrimTriangle = 2,
    kPrimFan = 3,
    kPrimPremultiplied = 0x08, // blend one / inverse source alpha; textured: by diffuse alpha
    kPrimTexture = 0x10,       // carries coordinates of a stage-0 texture
    kPrimDecal = 0x20,         // carries coordinates of a decal
    kPrimSourceAlpha = 0x40,   // blend source alpha / source alpha
    kPrimBlend80 = 0x80,       // textured: blend as 0x08
    kPrimBlend100 = 0x100,     // textured: blend as 0x08
    kPrimAddSigned = 0x200,    // textured: texture + diffuse - 1/2
};

// A line record uses the first two vertices.
struct sFlatPrimitive {
    sFlatVertex v[4];
    u32 flags;
};
struct sTexturedPrimitive {
    sTexturedVertex v[4];
    cTextureEntry* texture; // stage 0
    u32 flags;
};
struct sDualTexturedPrimitive {
    sDualTexturedVertex v[4];
    cTextureEntry* texture; // stage 0
    cTextureEntry* decal;   // stage 1
    u32 flags;
};

// What one face is painted with, from the cell's paint record and the slot table.
struct sPrimitiveTexture {
    cTextureEntry* texture = nullptr;
    cTextureEntry* decal = nullptr;
    u8 textureParam = 0;
    u8 decalParam = 0;
    const u8* corners = nullptr; // the face's four texture-corner numbers
};

struct sLight {
    float azimuth, elevation; // radians
    float red, green, blue;   // 0 to 1
};
struct sLightSet {
    u32 first, count;
};

constexpr u32 kLightCount = 24;
constexpr u32 kLightSetCount = 4;
constexpr u32 kLitColourCount = 64;

// Bottoms: the preview leaves them out.
constexpr u8 kFaceKindBottom = 0x30;

enum : u32 {
    kBlockGrey = 0xFFA0A0A0,
    kBlockGroundColour = 0xFF709750,
    kBlockOutlineDarker = 0x20,
};

// The result of a set-up or scene that the device refused.
constexpr u32 kRendererFailed = 0x80004005;

class cBlockRenderer {
public:
    cBlockRenderer();
    // Releases the target only: owners call SetTarget(null) first, which lets the
    // device go.
    virtual ~cBlockRenderer();
    cBlockRenderer(const cBlockRenderer&) = delete;
    cBlockRenderer& operator=(const cBlockRenderer&) = delete;

    // Set-up and state. The operations the construction view draws through are virtual, so
    // that a recording renderer can stand in for this one.
    void SetTarget(cQNBuffer* target);
    cQNBuffer* GetTarget() const { return m_target; }
    void SetOrigin(const sQNPoint& origin) { m_origin = origin; }
    const sQNPoint& GetOrigin() const { return m_origin; }
    void SetTextureLibrary(cTextureLibrary* library) { m_library = library; }
    void SetTextureSlots(sTextureSlot* slots) { m_slots = slots; }
    virtual void SetScale(float scale);
    void SetFiltering(bool bilinear);
    virtual void SetLightAngle(i32 a);
    virtual void ComputeLighting(i32 a, u32 set);
    void LightColour(u32* out, float nx, float ny, float nz, u32 set) const;
    virtual u32 BeginScene();
    virtual void EndScene();
    void GetStats(u32* primitives, u32* triangles, u32* lines, u32* texturesBound,
                  u32* stateChanges) const;

    // Primitive layer.
    void SetFlatStates(const u32* flags);
    void SetTexturedStates(const u32* flags);
    void DrawLine3D(sFlatPrimitive* primitive);
    void DrawTriangle3D(sFlatPrimitive* primitive);
    void DrawQuad3D(sFlatPrimitive* primitive);
    void DrawTexturedPolygon(sTexturedPrimitive* primitive);
    void DrawDualTexturedPolygon(sDualTexturedPrimitive* primitive);

    // Cells (pos: the screen point of the cell's corner 2 at its base, in target pixels).
    virtual void SetCellCorners(const sQNPoint& pos, u32 rotation);
    virtual void DrawCell(const sQNPoint& pos, const sBlockCell& cell);
    virtual void DrawCellFlat(const sQNPoint& pos, const sBlockCell& cell);
    virtual void DrawCellSolid(const sQNPoint& pos, const sBlockCell& cell);
    virtual void DrawCellColored(const sQNPoint& pos, const sBlockCell& cell, u32 colour);
    // One face of the shape table, drawn from the screen corners of the last cell set.
    virtual void DrawFaceFlat(const sShapeFace& face, u32 colour, u32 rotation);
    void DrawFaceTextured(const sShapeFace& face, const sPrimitiveTexture& request, u32 rotation,
                          i16 z);
    virtual void DrawFaceOutline(const sShapeFace& face, u32 colour);

    // The preview: one block turned freely about the vertical axis.
    virtual void SetPreviewRotation(i32 angle, float scale);
    void SetPreviewCorner(u32 corner, float x, float y, float z, i32 angle, float scale);
    virtual void DrawPreviewCellFaces(const sFloatPoint& offset, const sBlockCell& cell);
    virtual void DrawPreviewCellAllFaces(const sFloatPoint& offset, const sBlockCell& cell);
    virtual void DrawPreviewCellTextured(const sFloatPoint& offset, const sBlockCell& cell);
    virtual void DrawPreviewCellAllTextured(const sFloatPoint& offset, const sBlockCell& cell);
    void DrawPreviewFaceFlat(const sShapeFace& face, const sFloatPoint& offset, u32 colour,
                             u32 rotation);
    void DrawPreviewFaceTextured(const sShapeFace& face, const sFloatPoint& offset,
                                 const sPrimitiveTexture& request, u32 rotation, i16 z);

    // Construction planes and corner primitives (float iso corners placed at pos).
    void DrawCornerTriangle(const sQNPoint& pos, u32 c0, u32 c1, u32 c2, u32 colour);
    void DrawCornerQuad(const sQNPoint& pos, u32 c0, u32 c1, u32 c2, u32 c3, u32 colour);
    virtual void DrawFlatPlaneCell(const sQNPoint& pos, u8 mask, u32 colour);
    virtual void DrawLeftPlaneCell(const sQNPoint& pos, u8 mask, u32 colour);
    virtual void DrawRightPlaneCell(const sQNPoint& pos, u8 mask, u32 colour);

    // Screen primitives at integer points, used as given.
    virtual void DrawScreenLine(const sQNPoint& p0, const sQNPoint& p1, u32 colour);
    virtual void FillScreenQuad(const sQNPoint& origin, i32 ax, i32 ay, i32 bx, i32 by, i32 scale,
                                u32 colour);
    virtual void FillScreenQuadPoints(const sQNPoint& p0, const sQNPoint& p1, const sQNPoint& p2,
                                      const sQNPoint& p3, u32 colour);

    // Texture coordinates of a face record of kind 2 or 3.
    void SetFaceTexCoords(sTexturedPrimitive* primitive, const sPrimitiveTexture& request);
    void SetFaceDecalCoords(sTexturedPrimitive* primitive, const sPrimitiveTexture& request);
    void SetFaceDualCoords(sDualTexturedPrimitive* primitive, const sPrimitiveTexture& request);

    // Hit testing. vector: the cell's screen position minus the point; negated in place.
    u8 PickFace(float vector[2], const sBlockCell& cell);
    bool HitFace(const sShapeFace& face, const float point[2], u32 rotation) const;

    // Owned by the owner, read and written directly: outline untextured faces.
    bool m_drawOutlines = false;

    // The light table and sets shared by every renderer (the editor sets the colours).
    static sLight* Lights();
    static const sLightSet* LightSets();

    // Readers for the owner's diagnostics and the tests.
    const u32* GetLitColours() const { return m_lit; }
    const sFloatPoint* GetIsoCorners() const { return m_iso; }
    const sQNPoint* GetWholeCorners() const { return m_whole; }
    const sQNPoint* GetScreenCorners() const { return m_screen; }
    const sFloatPoint* GetPreviewCorners() const { return m_preview; }
    bool IsDeviceReady() const { return m_deviceReady; }
    // What the last SetLightAngle, ComputeLighting and SetFiltering were given: a borrower
    // of the renderer gives them back.
    i32 GetLightAngle() const { return m_lightAngle; }
    i32 GetLightingAngle() const { return m_lightingAngle; }
    u32 GetLightingSet() const { return m_lightingSet; }
    bool IsFiltering() const { return m_magFilter; }
    bool IsInScene() const { return m_inScene; }
    plat::Device3D* GetDevice() const { return m_device; }

private:
    // The device on the target, and its first stage states; the set-up's result.
    u32 SetUpDevice();
    void ReleaseDevice();
    void SetRenderState(u32 state, u32 value);
    void SetStageState(u32 stage, u32 state, u32 value);
    // mode: 0 off, kPrimSourceAlpha or kPrimPremultiplied.
    void SetBlending(u32 mode);
    void DisableStage(u32 stage);
    void Draw(u32 type, u32 format, const void* vertices, u32 count);
    void BindTexture(u32 stage, cTextureEntry* entry);

    // Cell drawing shared by the four cell operations.
    void DrawCellFaces(const sQNPoint& pos, const sBlockCell& cell, bool maskTest, bool painted,
                       u32 colour, bool colourGiven);
    sPrimitiveTexture FaceTexture(const sBlockCell& cell, u32 face) const;
    u32 LitColour(u32 kind, u32 rotation) const;
    void DrawPreviewCell(const sFloatPoint& offset, const sBlockCell& cell, bool maskTest,
                         bool textured);
    // The face's corners in the preview, placed at offset as the vertices take them;
    // false when the face looks away.
    bool PreviewFaceCorners(const sShapeFace& face, const sFloatPoint& offset, u32 rotation,
                            sFloatPoint out[4]) const;
    // Fills the vertices of a textured face record of kind 2 or 3 from screen points.
    template <class Primitive>
    void PlaceVertices(Primitive* primitive, const sFloatPoint* points, u32 lit) const;
    void DrawTexturedFace(const sShapeFace& face, const sFloatPoint* points,
                          const sPrimitiveTexture& request, u32 lit);
    void DrawFlatPoints(const sShapeFace& face, const sFloatPoint* points, u32 lit);
    // A line list in the single-textured layout with both stages off: outlines.
    void DrawLines(const sTexturedVertex* vertices, u32 count);
    // plane: 0 flat, 1 left, 2 right.
    void DrawPlaneCell(const sQNPoint& pos, u8 mask, u32 colour, u32 plane);
    void FillQuad(const sQNPoint* points, u32 colour, u32 translucent);

    sFloatPoint m_preview[8] = {};
    sFloatPoint m_iso[8] = {};
    sQNPoint m_whole[8] = {};
    u32 m_lit[kLitColourCount] = {};
    sQNPoint m_screen[8] = {};
    sQNRect m_targetRect = {0, 0, 0, 0};
    sQNPoint m_origin = {0, 0};
    cTextureLibrary* m_library = nullptr;
    cQNBuffer* m_target = nullptr;
    sTextureSlot* m_slots = nullptr;
    float m_width = 0;
    float m_height = 0;
    plat::Device3D* m_device = nullptr;
    bool m_inScene = false;
    u32 m_stats[5] = {};
    bool m_deviceReady = false;
    bool m_stage0On = false;
    bool m_stage1On = false;
    bool m_blendingOn = false;
    u32 m_blendMode = 0; // which blending is on
    bool m_magFilter = false;
    bool m_minFilter = false;
    i32 m_lightAngle = 0;
    i32 m_lightingAngle = 0;
    u32 m_lightingSet = 0;
};

// Colour helpers on a u32 ARGB colour in place.
// Subtracts k from red, green and blue, each stopping at 0.
void ShadeColorDown(u32& colour, u32 k);
// Each of red, green and blue becomes clamp(base + colour - 127); alpha is the base's.
void ShadeColorByLight(u32& colour, u32 base);
// Each of red, green and blue times factor, rounded to nearest, ties to even.
void ScaleColor(u32& colour, float factor);

// Points on an edge count as inside; the corners run clockwise on the screen.
bool PointInTriangle(const sFloatPoint& p, const sFloatPoint& a, const sFloatPoint& b,
                     const sFloatPoint& c);
bool PointInQuad(const sFloatPoint& p, const sFloatPoint& a, const sFloatPoint& b,
                 const sFloatPoint& c, const sFloatPoint& d);
