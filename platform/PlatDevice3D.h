// The 3-D device: our own software rasteriser for pre-transformed, pre-lit primitives on a
// 16-bit memory surface (5-6-5 or 5-5-5), with two texture stages, three blend modes, a
// 16-bit Z-buffer when the target has one attached, and point, bilinear and trilinear
// sampling of mip-mapped A8R8G8B8 textures with wrap addressing.
//
// Rasterisation is exact: pixel centres lie at integer coordinates, positions snap to
// 1/256 pixel, edges are 64-bit integer edge functions with the top-left rule, and only
// triangles that run clockwise on the screen (y down) are drawn. Colours, texture
// coordinates and depth are interpolated linearly in screen space. The reciprocal
// homogeneous w of each vertex is read but not used: every caller gives all vertices the
// same w (the target width), for which perspective-correct interpolation is affine.
//
// Not offered: viewports, transforms, lighting, geometry clipping (primitives are clipped
// to the target pixel by pixel), clears, fog, specular, dithering, stencil, colour keys.
// Main thread only.
#pragma once

#include "PlatSurface.h"

namespace plat {

class Texture;

// Results beyond the surfaces' own.
enum : i32 {
    kDeviceNotInScene = 0x20, // EndScene, or a draw, outside a scene
    kDeviceInScene = 0x21,    // BeginScene inside one
};

enum : u32 {
    kPrimitiveLineList = 2,     // pairs; an odd last vertex is ignored
    kPrimitiveTriangleList = 4, // triples; leftovers are ignored
    kPrimitiveTriangleFan = 6,  // v0 vi vi+1, at least 3 vertices
};

// Vertex formats: the fields in this order, each a 32-bit value. Only
// kVertexTransformed | kVertexDiffuse (20 bytes), with kVertexOneTexture (28) or
// kVertexTwoTextures (36) are taken.
enum : u32 {
    kVertexTransformed = 0x004, // f32 x, y, z, reciprocal w
    kVertexDiffuse = 0x040,     // u32 A8R8G8B8
    kVertexOneTexture = 0x100,  // f32 u, v
    kVertexTwoTextures = 0x200, // f32 u, v for coordinate set 0, then set 1
};

constexpr u32 kMaxPrimitiveVertices = 65535;

// Render states and their values.
enum : u32 {
    kStateAlphaBlendEnable = 1, // 0 or 1
    kStateSourceBlend = 2,      // kBlendOne, kBlendSourceAlpha
    kStateDestBlend = 3,        // kBlendZero, kBlendSourceAlpha, kBlendInverseSourceAlpha
};
enum : u32 {
    kBlendZero = 1,
    kBlendOne = 2,
    kBlendSourceAlpha = 3,
    kBlendInverseSourceAlpha = 4,
};

// Texture stage states (stages 0 and 1) and their values.
enum : u32 {
    kStageColorOp = 1,
    kStageColorArg1 = 2,
    kStageColorArg2 = 3,
    kStageAlphaOp = 4, // kOpDisable, kOpSelectArg1, kOpBlendDiffuseAlpha
    kStageAlphaArg1 = 5,
    kStageAlphaArg2 = 6,
    kStageTexCoordIndex = 7, // 0, 1
    kStageAddress = 8,       // u and v together; kAddressWrap
    kStageAddressU = 9,
    kStageAddressV = 10,
    kStageMagFilter = 11, // kFilterPoint, kFilterLinear
    kStageMinFilter = 12, // kFilterPoint, kFilterLinear
    kStageMipFilter = 13, // kFilterNone, kFilterPoint, kFilterLinear
};
enum : u32 {
    kOpDisable = 1,
    kOpSelectArg1 = 2,
    kOpAddSigned = 3,         // a1 + a2 - 127, clamped
    kOpBlendDiffuseAlpha = 4, // a1 by the diffuse alpha over a2
    kOpBlendTextureAlpha = 5, // a1 by the stage's texel alpha over a2
};
enum : u32 {
    kArgDiffuse = 1,
    kArgCurrent = 2, // the diffuse colour at stage 0, stage 0's result at stage 1
    kArgTexture = 3, // opaque white when the stage has no texture
};
enum : u32 {
    kAddressWrap = 1,
};
enum : u32 {
    kFilterNone = 1,
    kFilterPoint = 2,
    kFilterLinear = 3,
};

// Sees each call a device took, in order: a benchmark replays a frame through another
// rasteriser with it.
class Device3DRecorder {
public:
    virtual void OnRenderState(u32 state, u32 value) = 0;
    virtual void OnStageState(u32 stage, u32 state, u32 value) = 0;
    virtual void OnTexture(u32 stage, Texture* texture) = 0;
    virtual void OnDraw(u32 type, u32 vertexFormat, const void* vertices, u32 count) = 0;

protected:
    ~Device3DRecorder() = default;
};

// Made by SurfaceDevice::CreateDevice3D. Counted; while it lives it keeps its target, the
// Z-buffer attached to the target when it was made, and its bound textures, so that
// releasing any of them first leaves nothing in use that was freed.
class Device3D {
public:
    Device3D(const Device3D&) = delete;
    Device3D& operator=(const Device3D&) = delete;

    u32 AddRef();
    u32 Release();

    i32 BeginScene();
    i32 EndScene();
    bool IsInScene() const { return m_inScene; }

    // A state or value not listed above is refused and the state stays as it was.
    i32 SetRenderState(u32 state, u32 value);
    i32 GetRenderState(u32 state, u32* value) const;
    i32 SetTextureStageState(u32 stage, u32 state, u32 value);
    i32 GetTextureStageState(u32 stage, u32 state, u32* value) const;
    // The handle of a mip chain's top level, or null; the device holds a reference.
    i32 SetTexture(u32 stage, Texture* texture);
    Texture* GetTexture(u32 stage) const { return stage < 2 ? m_textures[stage] : nullptr; }

    // Draws count vertices of the format from vertices, read field by field. Count 0
    // draws nothing and succeeds; more than kMaxPrimitiveVertices are refused. A call
    // with a value that is not finite, or x or y beyond 2^20 pixels from the origin, in
    // one of the vertices it would use draws nothing. The target is locked around the
    // drawing, so that the surface takes blits and fills again between calls.
    i32 DrawPrimitive(u32 type, u32 vertexFormat, const void* vertices, u32 count);

    // Null stops the recording.
    void SetRecorder(Device3DRecorder* recorder) { m_recorder = recorder; }

    Surface* GetTarget() const { return m_target; }
    Surface* GetZBuffer() const { return m_zBuffer; }

private:
    friend class SurfaceDevice;
    Device3D(Surface* target, Surface* zBuffer, bool layout555);
    ~Device3D();
    i32 ApplyRenderState(u32 state, u32 value);

    Surface* m_target;
    Surface* m_zBuffer;
    bool m_layout555;
    u32 m_count = 1;
    bool m_inScene = false;
    bool m_blendEnable = false;
    u32 m_sourceBlend = kBlendOne;
    u32 m_destBlend = kBlendZero;
    // By state number; kStageAddress is kept as its two halves.
    static constexpr u32 kStageStateCount = kStageMipFilter + 1;
    u32 m_stages[2][kStageStateCount];
    Texture* m_textures[2] = {nullptr, nullptr};
    Device3DRecorder* m_recorder = nullptr;
};

} // namespace plat
