/*
 * Draws already transformed lines, triangles and quads through a 3D device made on the target
 * buffer's surface, and works out the light colours of block faces. SetTarget comes first because
 * it creates the device; drawing then belongs between BeginScene and EndScene. A record's flags
 * are turned into blending and texture stage states before its vertices are sent. The renderer
 * remembers which blending and stages are on to skip needless changes, so these notes must match
 * the device. The light table is shared by all renderers, while the colours ComputeLighting
 * derives from it are kept per renderer for LitColour.
 */
#include "BlockRenderer.h"

#include "BlockShape.h"
#include "ModelServices.h"
#include "TextureEntry.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDD3DSurface.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatDevice3D.h"

#include <cmath>

namespace {

constexpr float kPi = 3.14159265358979f;

// Two diamonds twice as wide as high; the second four corners are the first four with y lowered by
// 1, so corners 2 and 4 coincide.
constexpr sFloatPoint kUnitCorners[8] = {{0, 1}, {1, 0.5f},  {0, 0},  {-1, 0.5f},
                                         {0, 0}, {1, -0.5f}, {0, -1}, {-1, -0.5f}};

// The defaults of the shared light table; colours in 255ths.
sLight MakeLight(float azimuth, float elevation, float r, float g, float b) {
    return {azimuth, elevation, r / 255.0f, g / 255.0f, b / 255.0f};
}

struct sLightTable {
    sLight lights[kLightCount];
    // Each entry is a first light and a count. Sets 1 and 2 share lights 8 to 13, and the last two
    // lights of each block of eight belong to no set.
    sLightSet sets[kLightSetCount] = {{0, 6}, {8, 6}, {8, 6}, {16, 6}};
    float baseAzimuth[16];

    sLightTable() {
        const float quarter = kPi / 2;
        // Lights 0 to 7 and 8 to 15 start out equal, and SetLightAngle turns both blocks.
        for (u32 s = 0; s < 2; ++s) {
            sLight* l = lights + s * 8;
            l[0] = MakeLight(0, 0, 144, 144, 144);
            l[1] = MakeLight(quarter, 0, 80, 80, 80);
            // An elevation of pi makes the cosine -1 and so reverses the direction: lights 0 and 2
            // lie along +x and -x, lights 1 and 3 along +y and -y.
            l[2] = MakeLight(0, kPi, 144, 144, 144);
            l[3] = MakeLight(quarter, kPi, 80, 80, 80);
            // At a quarter turn of elevation the light points straight up, and at three quarters
            // straight down, so the azimuth hardly matters.
            l[4] = MakeLight(kPi / 12, quarter, 115, 115, 115);
            l[5] = MakeLight(kPi / 12, 3 * quarter, 115, 115, 115);
            l[6] = MakeLight(0, 0, 0, 0, 0);
            l[7] = MakeLight(0, 0, 0, 0, 0);
        }
        // This block keeps its directions; SetLightAngle stops at light 15.
        sLight* l = lights + 16;
        l[0] = MakeLight(0, 0, 255, 249, 232);
        l[1] = MakeLight(quarter, 0, 98, 98, 133);
        l[2] = MakeLight(0, kPi, 98, 98, 133);
        l[3] = MakeLight(quarter, kPi, 255, 249, 232);
        l[4] = MakeLight(kPi / 12, quarter, 127, 127, 127);
        l[5] = MakeLight(kPi / 12, 3 * quarter, 127, 127, 127);
        l[6] = MakeLight(0, 0, 0, 0, 0);
        l[7] = MakeLight(0, 0, 0, 0, 0);
        for (u32 i = 0; i < 16; ++i) {
            // The unturned azimuths, kept apart so that SetLightAngle can start from them each
            // time.
            baseAzimuth[i] = (i % 8 == 1 || i % 8 == 3) ? quarter : 0.0f;
        }
    }
};

// Built on first use and shared, so a change made through Lights() or SetLightAngle reaches every
// renderer at its next ComputeLighting.
sLightTable& Table() {
    static sLightTable table;
    return table;
}

// Statistics counters.
enum : u32 { kStatPrimitives, kStatTriangles, kStatLines, kStatTextures, kStatStates };

constexpr u32 kFlatFormat = plat::kVertexTransformed | plat::kVertexDiffuse;
constexpr u32 kTexturedFormat = kFlatFormat | plat::kVertexOneTexture;
constexpr u32 kDualFormat = kFlatFormat | plat::kVertexTwoTextures;

// The blending a record asks for: 0, kPrimSourceAlpha or kPrimPremultiplied.
u32 BlendingOf(u32 flags, u32 switches) {
    // Switches lists the flags that turn blending on for the caller. Source alpha wins when
    // several are set; any other listed flag alone gives the premultiplied mode.
    if ((flags & switches) == 0) {
        return 0;
    }
    return (flags & kPrimSourceAlpha) ? kPrimSourceAlpha : kPrimPremultiplied;
}

} // namespace

// This is the live table, not a copy. Colours already computed keep their old values after an
// edit.
sLight* cBlockRenderer::Lights() {
    return Table().lights;
}

const sLightSet* cBlockRenderer::LightSets() {
    return Table().sets;
}

cBlockRenderer::cBlockRenderer() {
    SetScale(2.0f);
}

cBlockRenderer::~cBlockRenderer() {
    if (m_target) {
        m_target->Release();
        m_target = nullptr;
    }
}

void cBlockRenderer::SetScale(float scale) {
    for (u32 i = 0; i < 8; ++i) {
        m_iso[i] = {kUnitCorners[i].x * scale, kUnitCorners[i].y * scale};
        // Truncation goes toward zero, which keeps the corners symmetric: at scale 3 the heights
        // 1.5 and -1.5 become 1 and -1.
        m_whole[i] = {static_cast<i32>(std::trunc(m_iso[i].x)),
                      static_cast<i32>(std::trunc(m_iso[i].y))};
    }
}

// The new target is referenced before the old one is let go: re-passing a buffer whose
// last reference the renderer holds must not destroy it.
void cBlockRenderer::SetTarget(cQNBuffer* target) {
    if (target) {
        target->AddRef();
    }
    if (m_target) {
        // The device was created on the old target's surface, so it goes before the target does.
        ReleaseDevice();
        m_target->Release();
        m_target = nullptr;
    }
    if (!target) {
        return;
    }
    m_target = target;
    m_target->GetRect(&m_targetRect);
    m_width = static_cast<float>(m_target->GetWidth());
    m_height = static_cast<float>(m_target->GetHeight());
    // A failure is not reported here; without a device, BeginScene answers kRendererFailed.
    SetUpDevice();
}

void cBlockRenderer::ReleaseDevice() {
    if (m_device) {
        m_device->Release();
        m_device = nullptr;
    }
    // These notes describe the device just released. Kept, they would make SetBlending skip states
    // that a new device has never been given.
    m_deviceReady = false;
    m_inScene = false;
    m_stage0On = false;
    m_stage1On = false;
    m_blendingOn = false;
    m_blendMode = 0;
}

// Answers 0 on success, kRendererFailed when the display, its interface or a surface is lacking,
// and otherwise the error code of the device creation.
u32 cBlockRenderer::SetUpDevice() {
    cIQNDisplay* display = ModelDisplay();
    if (!display) {
        return kRendererFailed;
    }
    cIQNDirectDrawDisplay* directDraw = nullptr;
    if (!display->QueryInterface(kIID_IQNDirectDrawDisplay,
                                 reinterpret_cast<void**>(&directDraw)) ||
        !directDraw) {
        return kRendererFailed;
    }
    plat::SurfaceDevice* surfaces = directDraw->GetDirectDraw();
    directDraw->Release();
    cQNDD3DSurface* colour = m_target->GetColorSurface();
    plat::Surface* surface = colour ? colour->GetSurface() : nullptr;
    if (!surfaces || !surface) {
        return kRendererFailed;
    }
    const i32 result = surfaces->CreateDevice3D(surface, &m_device);
    if (result != plat::kSurfaceOk) {
        // Other methods take a non-null m_device as usable, so it is cleared whatever the failed
        // call wrote there.
        m_device = nullptr;
        return static_cast<u32>(result);
    }
    for (u32 stage = 0; stage < 2; ++stage) {
        // Stage 0 reads the first set of texture coordinates and stage 1 the second, as the
        // dual-textured vertices need.
        SetStageState(stage, plat::kStageTexCoordIndex, stage);
        SetStageState(stage, plat::kStageAddress, plat::kAddressWrap);
        SetStageState(stage, plat::kStageMipFilter, plat::kFilterPoint);
    }
    // The new device takes the filtering the renderer keeps.
    SetFiltering(m_magFilter);
    m_deviceReady = true;
    return 0;
}

// Without a device the change is dropped and not counted.
void cBlockRenderer::SetRenderState(u32 state, u32 value) {
    if (m_device) {
        m_device->SetRenderState(state, value);
        ++m_stats[kStatStates];
    }
}

void cBlockRenderer::SetStageState(u32 stage, u32 state, u32 value) {
    if (m_device) {
        m_device->SetTextureStageState(stage, state, value);
        ++m_stats[kStatStates];
    }
}

// May be called before there is a device: the choice is kept, and SetUpDevice applies it. Linear
// filtering also blends between mip levels, while point filtering turns mipmaps off.
void cBlockRenderer::SetFiltering(bool bilinear) {
    m_magFilter = bilinear;
    m_minFilter = bilinear;
    for (u32 stage = 0; stage < 2; ++stage) {
        SetStageState(stage, plat::kStageMagFilter,
                      bilinear ? plat::kFilterLinear : plat::kFilterPoint);
        SetStageState(stage, plat::kStageMinFilter,
                      bilinear ? plat::kFilterLinear : plat::kFilterPoint);
        SetStageState(stage, plat::kStageMipFilter,
                      bilinear ? plat::kFilterLinear : plat::kFilterNone);
    }
}

u32 cBlockRenderer::BeginScene() {
    if (!m_device || m_device->BeginScene() != plat::kSurfaceOk) {
        return kRendererFailed;
    }
    m_inScene = true;
    // Cleared once the scene has really begun, so the figures can still be read after EndScene and
    // a failed start leaves them alone.
    for (u32& counter : m_stats) {
        counter = 0;
    }
    return 0;
}

void cBlockRenderer::EndScene() {
    if (m_device) {
        m_device->EndScene();
    }
    m_inScene = false;
}

void cBlockRenderer::GetStats(u32* primitives, u32* triangles, u32* lines, u32* texturesBound,
                              u32* stateChanges) const {
    // The order must match the kStat values. A null pointer skips that figure.
    u32* out[5] = {primitives, triangles, lines, texturesBound, stateChanges};
    for (u32 i = 0; i < 5; ++i) {
        if (out[i]) {
            *out[i] = m_stats[i];
        }
    }
}

// Lighting ----------------------------------------------------------------------------------

void cBlockRenderer::SetLightAngle(i32 a) {
    m_lightAngle = a;
    sLightTable& t = Table();
    for (u32 i = 0; i < 16; ++i) {
        // 256 units make half a turn, so a = 128 turns the lights by a quarter. The angle is added
        // to the base azimuth, so repeated calls do not add up. Lit colours change at the next
        // ComputeLighting.
        t.lights[i].azimuth = t.baseAzimuth[i] + static_cast<float>(a) * kPi / 256.0f;
    }
}

// Adds up the set's lights, each weighted by the cosine between its direction and the normal,
// which should have length 1. With the default set 0 and a normal of (0, 0, 1), light 4 alone
// counts and each channel comes to about 115. An unknown set gives opaque black.
void cBlockRenderer::LightColour(u32* out, float nx, float ny, float nz, u32 set) const {
    const sLightTable& t = Table();
    float r = 0, g = 0, b = 0;
    if (set < kLightSetCount) {
        const sLightSet& s = t.sets[set];
        for (u32 i = s.first; i < s.first + s.count && i < kLightCount; ++i) {
            const sLight& l = t.lights[i];
            const float ce = std::cos(l.elevation);
            const float d = std::cos(l.azimuth) * ce * nx + std::sin(l.azimuth) * ce * ny +
                            std::sin(l.elevation) * nz;
            // A light behind the face must not take brightness away from the others.
            if (d > 0) {
                r += d * l.red;
                g += d * l.green;
                b += d * l.blue;
            }
        }
    }
    const auto channel = [](float v) {
        // Several lights together can exceed 1; without the cap a channel would spill into the
        // next one's bits.
        v = v < 0 ? 0 : (v > 1 ? 1 : v);
        return static_cast<u32>(v * 255.0f);
    };
    *out = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
}

// Fills the colour table in groups of eight normals, 45 degrees apart: upright faces from 0,
// 45-degree slopes from 8, level tops from 16, steeper-pointing normals from 24, undersides from
// 40 and tops again from 56. Entries 32 to 39 and 48 to 55 are not written here.
void cBlockRenderer::ComputeLighting(i32 a, u32 set) {
    m_lightingAngle = a;
    m_lightingSet = set;
    // The 64 adds an eighth of a turn, so at a = 0 the first normal points along the diagonal
    // between x and y.
    const float t = static_cast<float>(a + 64) * kPi / 256.0f;
    const float diagonal = 0.70710677f;
    for (u32 i = 0; i < 8; ++i) {
        const float c = std::cos(t + static_cast<float>(i) * kPi / 4);
        const float s = std::sin(t + static_cast<float>(i) * kPi / 4);
        LightColour(&m_lit[i], c, s, 0, set);
        LightColour(&m_lit[8 + i], diagonal * c, diagonal * s, diagonal, set);
        LightColour(&m_lit[16 + i], 0, 0, 1, set);
        LightColour(&m_lit[24 + i], 0.57735026f * c, 0.57735026f * s, 0.81649661f, set);
        LightColour(&m_lit[40 + i], 0, 0, -1, set);
        LightColour(&m_lit[56 + i], 0, 0, 1, set);
    }
}

u32 cBlockRenderer::LitColour(u32 kind, u32 rotation) const {
    // A rotation step is 90 degrees, two entries, and wraps inside the group of eight: kind 11
    // with rotation 3 gives (11 + 6) & 7 = 1, plus the group's 8, so entry 9.
    return m_lit[(((kind + 2 * rotation) & 7) | (kind & 0xF8)) & (kLitColourCount - 1)];
}

// States ------------------------------------------------------------------------------------

// Blending follows the flags exactly, switched only when what they ask changes.
void cBlockRenderer::SetBlending(u32 mode) {
    if (mode == 0) {
        if (m_blendingOn) {
            SetRenderState(plat::kStateAlphaBlendEnable, 0);
            SetRenderState(plat::kStateSourceBlend, plat::kBlendOne);
            SetRenderState(plat::kStateDestBlend, plat::kBlendZero);
            m_blendingOn = false;
            m_blendMode = 0;
        }
        return;
    }
    if (m_blendingOn && m_blendMode == mode) {
        return;
    }
    SetRenderState(plat::kStateAlphaBlendEnable, 1);
    if (mode == kPrimSourceAlpha) {
        SetRenderState(plat::kStateSourceBlend, plat::kBlendSourceAlpha);
        SetRenderState(plat::kStateDestBlend, plat::kBlendSourceAlpha);
    } else {
        // The usual pair for colours already multiplied by their alpha: the source is added whole
        // and the background is dimmed by what it covers.
        SetRenderState(plat::kStateSourceBlend, plat::kBlendOne);
        SetRenderState(plat::kStateDestBlend, plat::kBlendInverseSourceAlpha);
    }
    m_blendingOn = true;
    m_blendMode = mode;
}

// A stage marked off has its operations off too, so that a later face that uses only
// stage 0 does not find stage 1 still blending an old decal in.
void cBlockRenderer::DisableStage(u32 stage) {
    SetStageState(stage, plat::kStageColorOp, plat::kOpDisable);
    SetStageState(stage, plat::kStageAlphaOp, plat::kOpDisable);
    (stage == 0 ? m_stage0On : m_stage1On) = false;
}

// Flat vertices carry no texture coordinates, so a stage left on by an earlier textured record has
// to go off first.
void cBlockRenderer::SetFlatStates(const u32* flags) {
    SetBlending(BlendingOf(*flags, kPrimPremultiplied | kPrimSourceAlpha));
    if (m_stage0On) {
        DisableStage(0);
    }
    if (m_stage1On) {
        DisableStage(1);
    }
}

void cBlockRenderer::SetTexturedStates(const u32* flags) {
    const u32 f = *flags;
    SetBlending(
        BlendingOf(f, kPrimPremultiplied | kPrimSourceAlpha | kPrimBlend80 | kPrimBlend100));
    // Mode 1 is texture alone, 2 decal alone and 3 both. Modes 1 and 2 use just stage 0; mode 3
    // lays the decal over it in stage 1.
    const u32 mode = ((f & kPrimTexture) ? 1u : 0u) + ((f & kPrimDecal) ? 2u : 0u);
    if (mode == 0) {
        if (m_stage0On || m_stage1On) {
            if (m_stage1On) {
                DisableStage(1);
            }
            DisableStage(0);
        }
        return;
    }
    SetStageState(0, plat::kStageColorArg1, plat::kArgTexture);
    // Signed addition combines the texture with the vertex colour, where mid grey leaves the
    // texture unchanged. Selecting the first argument shows the texture without the vertex colour.
    SetStageState(0, plat::kStageColorOp,
                  (mode == 3 || (f & kPrimAddSigned)) ? plat::kOpAddSigned : plat::kOpSelectArg1);
    SetStageState(0, plat::kStageColorArg2, plat::kArgDiffuse);
    if (f & kPrimPremultiplied) {
        SetStageState(0, plat::kStageAlphaArg1, plat::kArgCurrent);
        SetStageState(0, plat::kStageAlphaOp, plat::kOpBlendDiffuseAlpha);
        SetStageState(0, plat::kStageAlphaArg2, plat::kArgDiffuse);
    } else {
        SetStageState(0, plat::kStageAlphaOp, plat::kOpDisable);
    }
    if (mode != 3) {
        // A stage 1 left on by an earlier decal would otherwise draw over this record as well.
        if (m_stage1On) {
            DisableStage(1);
        }
        return;
    }
    SetStageState(1, plat::kStageColorArg1, plat::kArgTexture);
    // The decal's own alpha decides how much of it covers stage 0's result: 0 lets that result
    // through, full alpha hides it.
    SetStageState(1, plat::kStageColorOp, plat::kOpBlendTextureAlpha);
    SetStageState(1, plat::kStageColorArg2, plat::kArgCurrent);
    SetStageState(1, plat::kStageAlphaOp, plat::kOpSelectArg1);
    SetStageState(1, plat::kStageAlphaArg1, plat::kArgTexture);
    // Stage 1 is noted as on here, but stage 0 by the draw methods after they bind its texture.
    m_stage1On = true;
}

// Primitives --------------------------------------------------------------------------------

void cBlockRenderer::Draw(u32 type, u32 format, const void* vertices, u32 count) {
    // Without a device nothing is drawn, though the callers still count their primitives.
    if (m_device) {
        m_device->DrawPrimitive(type, format, vertices, count);
    }
}

void cBlockRenderer::BindTexture(u32 stage, cTextureEntry* entry) {
    if (m_device) {
        // A null entry unbinds the stage's texture, and that counts as a binding too.
        m_device->SetTexture(stage, entry ? entry->GetTexture() : nullptr);
    }
    ++m_stats[kStatTextures];
}

// Sets no states of its own, so the lines are drawn with whatever blending and textures are
// current. The whole list is one primitive, and each two vertices make a line.
void cBlockRenderer::DrawLines(const sTexturedVertex* vertices, u32 count) {
    Draw(plat::kPrimitiveLineList, kTexturedFormat, vertices, count);
    ++m_stats[kStatPrimitives];
    m_stats[kStatLines] += count / 2;
}

void cBlockRenderer::DrawLine3D(sFlatPrimitive* primitive) {
    SetFlatStates(&primitive->flags);
    Draw(plat::kPrimitiveLineList, kFlatFormat, primitive->v, 2);
    ++m_stats[kStatPrimitives];
    ++m_stats[kStatLines];
}

void cBlockRenderer::DrawTriangle3D(sFlatPrimitive* primitive) {
    SetFlatStates(&primitive->flags);
    Draw(plat::kPrimitiveTriangleList, kFlatFormat, primitive->v, 3);
    ++m_stats[kStatPrimitives];
    ++m_stats[kStatTriangles];
}

void cBlockRenderer::DrawQuad3D(sFlatPrimitive* primitive) {
    SetFlatStates(&primitive->flags);
    // The fan makes triangles 0-1-2 and 0-2-3, so the four corners must run in order round the
    // quad.
    Draw(plat::kPrimitiveTriangleFan, kFlatFormat, primitive->v, 4);
    ++m_stats[kStatPrimitives];
    m_stats[kStatTriangles] += 2;
}

namespace {

// The device's primitive, vertex count and triangles of a textured record's kind; false
// for a kind that draws nothing.
bool KindOf(u32 flags, u32* type, u32* count, u32* triangles) {
    switch (flags & kPrimKindMask) {
    case kPrimLine:
        *type = plat::kPrimitiveLineList;
        *count = 2;
        *triangles = 0;
        return true;
    case kPrimTriangle:
        *type = plat::kPrimitiveTriangleList;
        *count = 3;
        *triangles = 1;
        return true;
    case kPrimFan:
        *type = plat::kPrimitiveTriangleFan;
        *count = 4;
        *triangles = 2;
        return true;
    // The outputs stay unset here, so callers must leave before using them.
    default:
        return false;
    }
}

} // namespace

void cBlockRenderer::DrawTexturedPolygon(sTexturedPrimitive* primitive) {
    SetTexturedStates(&primitive->flags);
    BindTexture(0, primitive->texture);
    // Set even if the flags asked for no texture; the next flat primitive then switches stage 0
    // off.
    m_stage0On = true;
    u32 type, count, triangles;
    // The check comes after the states and the binding, so a record of an unknown kind draws
    // nothing but still changes those and their counts.
    if (!KindOf(primitive->flags, &type, &count, &triangles)) {
        return;
    }
    Draw(type, kTexturedFormat, primitive->v, count);
    ++m_stats[kStatPrimitives];
    if (type == plat::kPrimitiveLineList) {
        ++m_stats[kStatLines];
    } else {
        m_stats[kStatTriangles] += triangles;
    }
}

void cBlockRenderer::DrawDualTexturedPolygon(sDualTexturedPrimitive* primitive) {
    SetTexturedStates(&primitive->flags);
    BindTexture(0, primitive->texture);
    // Bound whatever the flags say, but the decal takes part only when both kPrimTexture and
    // kPrimDecal are set; otherwise stage 1 is off.
    BindTexture(1, primitive->decal);
    m_stage0On = true;
    u32 type, count, triangles;
    if (!KindOf(primitive->flags, &type, &count, &triangles)) {
        return;
    }
    Draw(type, kDualFormat, primitive->v, count);
    ++m_stats[kStatPrimitives];
    // A line has 0 triangles and is counted under lines instead; a fan adds 2.
    if (type == plat::kPrimitiveLineList) {
        ++m_stats[kStatLines];
    } else {
        m_stats[kStatTriangles] += triangles;
    }
}
