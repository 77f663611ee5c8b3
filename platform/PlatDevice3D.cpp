/*
 * Guards and feeds the software rasteriser: it keeps the render and stage states, the bound
 * textures, the target and its Z-buffer, and lets in just the state values the rasteriser handles.
 * A draw needs an open scene. DrawPrimitive first checks and decodes the vertices it will use,
 * then locks the surfaces, packs the current state into a raster::Pipeline and passes on lines or
 * triangles one at a time, so a refused call has touched no pixel. A recorder, when set, hears of
 * a call once its arguments have passed. Textures stay held until replaced, and the surfaces until
 * the reference count reaches zero.
 */
#include "PlatDevice3D.h"

#include "PlatDevice3DRaster.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>

namespace plat {

namespace {

// Keeps the integer arithmetic of the rasteriser in range: 2^20 pixels are 2^28 steps of 1/256, so
// differences stay within 2^29 and their products within 2^58, well inside an i64.
constexpr float kMaxCoordinate = 1048576.0f; // 2^20 pixels

bool IsLayout(const SurfacePixelFormat& f, u32 red, u32 green, u32 blue) {
    return f.redMask == red && f.greenMask == green && f.blueMask == blue;
}

// Bytes of a vertex of the format and its coordinate sets; 0 for a format not taken.
u32 VertexStride(u32 format, u32* coordSets) {
    // Position takes 16 bytes, the diffuse colour 4 and a coordinate set 8, hence 20, 28 and 36.
    // An unknown combination leaves coordSets unwritten, so callers set it beforehand.
    switch (format) {
    case kVertexTransformed | kVertexDiffuse:
        *coordSets = 0;
        return 20;
    case kVertexTransformed | kVertexDiffuse | kVertexOneTexture:
        *coordSets = 1;
        return 28;
    case kVertexTransformed | kVertexDiffuse | kVertexTwoTextures:
        *coordSets = 2;
        return 36;
    default:
        return 0;
    }
}

// Copies the bytes instead of casting the pointer, because the caller's vertex memory need not be
// aligned for a float.
float ReadFloat(const u8* at) {
    float v;
    std::memcpy(&v, at, 4);
    return v;
}

bool IsOneOf(u32 value, std::initializer_list<u32> values) {
    for (u32 v : values) {
        if (v == value) {
            return true;
        }
    }
    return false;
}

// A list of what is allowed, not of what is refused: state 0 and numbers past the last state end
// in the default, which also keeps SetTextureStageState inside its array. The alpha operation
// takes fewer values than the colour one, since the rasteriser's alpha switch would treat the
// others as disabled.
bool ValidStageValue(u32 state, u32 value) {
    switch (state) {
    case kStageColorOp:
        return IsOneOf(value, {kOpDisable, kOpSelectArg1, kOpAddSigned, kOpBlendDiffuseAlpha,
                               kOpBlendTextureAlpha});
    case kStageAlphaOp:
        return IsOneOf(value, {kOpDisable, kOpSelectArg1, kOpBlendDiffuseAlpha});
    case kStageColorArg1:
    case kStageColorArg2:
    case kStageAlphaArg1:
    case kStageAlphaArg2:
        return IsOneOf(value, {kArgTexture, kArgDiffuse, kArgCurrent});
    case kStageTexCoordIndex:
        return value <= 1;
    case kStageAddress:
    case kStageAddressU:
    case kStageAddressV:
        return value == kAddressWrap;
    case kStageMagFilter:
    case kStageMinFilter:
        return IsOneOf(value, {kFilterPoint, kFilterLinear});
    case kStageMipFilter:
        return IsOneOf(value, {kFilterNone, kFilterPoint, kFilterLinear});
    default:
        return false;
    }
}

void ReleaseTextureHandle(Texture* texture) {
    texture->Release();
}

// The levels of a bound texture as the rasteriser reads them; none without a texture.
void LoadTextureLevels(Texture* texture, raster::Texture* out) {
    out->levelCount = 0;
    if (!texture) {
        return;
    }
    // The output array has room for kMaxLevels, so a longer chain is cut and its smallest levels
    // are not used.
    const u32 count = std::min(texture->GetLevelCount(), raster::kMaxLevels);
    for (u32 j = 0; j < count; ++j) {
        TextureLevel level;
        // Stops at the first level that gives no pixels rather than skipping it, so the levels
        // below levelCount have no gap and can be indexed directly. If the top level fails,
        // levelCount stays 0 and the stage samples opaque white.
        if (!texture->GetLevelPixels(j, &level) || !level.bits || level.width == 0 ||
            level.height == 0) {
            break;
        }
        out->levels[j] = {level.bits, level.pitch, level.width, level.height};
        out->levelCount = j + 1;
    }
}

} // namespace

i32 SurfaceDevice::CreateDevice3D(Surface* target, Device3D** out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = nullptr;
    if (!target) {
        return kSurfaceInvalidParams;
    }
    // Tested before the pixel memory and format, so that a lost surface is reported as lost and
    // not as a bad parameter.
    if (target->IsLost()) {
        return kSurfaceLost;
    }
    const SurfacePixelFormat& f = target->m_desc.pixelFormat;
    const bool is565 = IsLayout(f, 0xF800, 0x07E0, 0x001F);
    const bool is555 = IsLayout(f, 0x7C00, 0x03E0, 0x001F);
    // The pixel code knows two 16-bit layouts and tells them apart by a single flag, so the masks
    // must match one of them exactly.
    if (target->IsZBuffer() || target->IsPrimary() || !target->m_bits ||
        (target->m_desc.caps & kSurfaceTexture) || f.bitCount != 16 || (!is565 && !is555)) {
        return kSurfaceInvalidParams;
    }
    Device3D* device = new (std::nothrow) Device3D(target, target->m_attachedZ, is555);
    if (!device) {
        return kSurfaceOutOfMemory;
    }
    *out = device;
    return kSurfaceOk;
}

Device3D::Device3D(Surface* target, Surface* zBuffer, bool layout555)
    : m_target(target), m_zBuffer(zBuffer), m_layout555(layout555) {
    // Pairs with the DropDeviceHold calls in the destructor; a hold added here needs its drop
    // there.
    m_target->HoldForDevice();
    if (m_zBuffer) {
        m_zBuffer->HoldForDevice();
    }
    // Both stages start disabled, so a new device draws the plain diffuse colour. Slot 0 belongs
    // to no state, as the state numbers start at 1, and each stage reads the coordinate set of its
    // own number.
    for (u32 s = 0; s < 2; ++s) {
        u32* stage = m_stages[s];
        stage[0] = 0;
        stage[kStageColorOp] = stage[kStageAlphaOp] = kOpDisable;
        stage[kStageColorArg1] = stage[kStageAlphaArg1] = kArgTexture;
        stage[kStageColorArg2] = stage[kStageAlphaArg2] = kArgCurrent;
        stage[kStageTexCoordIndex] = s;
        stage[kStageAddress] = stage[kStageAddressU] = stage[kStageAddressV] = kAddressWrap;
        stage[kStageMagFilter] = stage[kStageMinFilter] = kFilterPoint;
        stage[kStageMipFilter] = kFilterNone;
    }
}

Device3D::~Device3D() {
    for (Texture*& texture : m_textures) {
        if (texture) {
            ReleaseTextureHandle(texture);
            texture = nullptr;
        }
    }
    if (m_zBuffer) {
        m_zBuffer->DropDeviceHold();
    }
    m_target->DropDeviceHold();
}

u32 Device3D::AddRef() {
    return ++m_count;
}

// Returns a literal 0 after the delete, because m_count is gone together with the object.
u32 Device3D::Release() {
    if (--m_count == 0) {
        delete this;
        return 0;
    }
    return m_count;
}

// Scenes do not nest, and opening one locks nothing: the surfaces are locked per draw.
i32 Device3D::BeginScene() {
    if (m_inScene) {
        return kDeviceInScene;
    }
    m_inScene = true;
    return kSurfaceOk;
}

i32 Device3D::EndScene() {
    if (!m_inScene) {
        return kDeviceNotInScene;
    }
    m_inScene = false;
    return kSurfaceOk;
}

i32 Device3D::SetRenderState(u32 state, u32 value) {
    // The state is applied first and reported second, so the recorder never sees a refused render
    // state.
    const i32 result = ApplyRenderState(state, value);
    if (result == kSurfaceOk && m_recorder) {
        m_recorder->OnRenderState(state, value);
    }
    return result;
}

// Each case tests the value before it stores it, which leaves the old state in force after a
// refusal.
i32 Device3D::ApplyRenderState(u32 state, u32 value) {
    switch (state) {
    case kStateAlphaBlendEnable:
        if (value > 1) {
            return kSurfaceInvalidParams;
        }
        m_blendEnable = value != 0;
        return kSurfaceOk;
    case kStateSourceBlend:
        if (!IsOneOf(value, {kBlendOne, kBlendSourceAlpha})) {
            return kSurfaceInvalidParams;
        }
        m_sourceBlend = value;
        return kSurfaceOk;
    case kStateDestBlend:
        // The accepted factors differ by side: zero is taken for the destination but not for the
        // source, and one for the source but not for the destination.
        if (!IsOneOf(value, {kBlendZero, kBlendSourceAlpha, kBlendInverseSourceAlpha})) {
            return kSurfaceInvalidParams;
        }
        m_destBlend = value;
        return kSurfaceOk;
    default:
        return kSurfaceInvalidParams;
    }
}

i32 Device3D::GetRenderState(u32 state, u32* value) const {
    if (!value) {
        return kSurfaceInvalidParams;
    }
    switch (state) {
    case kStateAlphaBlendEnable:
        *value = m_blendEnable ? 1 : 0;
        return kSurfaceOk;
    case kStateSourceBlend:
        *value = m_sourceBlend;
        return kSurfaceOk;
    case kStateDestBlend:
        *value = m_destBlend;
        return kSurfaceOk;
    default:
        return kSurfaceInvalidParams;
    }
}

i32 Device3D::SetTextureStageState(u32 stage, u32 state, u32 value) {
    if (stage > 1 || !ValidStageValue(state, value)) {
        return kSurfaceInvalidParams;
    }
    if (m_recorder) {
        m_recorder->OnStageState(stage, state, value);
    }
    u32* s = m_stages[stage];
    // The combined address state is spread over its two halves, which are what
    // GetTextureStageState reads back: setting state 8 to wrap fills slots 9 and 10 as well as 8.
    if (state == kStageAddress) {
        s[kStageAddressU] = s[kStageAddressV] = value;
    }
    s[state] = value;
    return kSurfaceOk;
}

i32 Device3D::GetTextureStageState(u32 stage, u32 state, u32* value) const {
    // State 0 and anything from kStageStateCount up would index a meaningless slot or run past the
    // array.
    if (stage > 1 || !value || state == 0 || state >= kStageStateCount) {
        return kSurfaceInvalidParams;
    }
    *value = m_stages[stage][state == kStageAddress ? kStageAddressU : state];
    return kSurfaceOk;
}

i32 Device3D::SetTexture(u32 stage, Texture* texture) {
    if (stage > 1) {
        return kSurfaceInvalidParams;
    }
    // The new reference is taken before the old one is dropped: when the same texture is bound
    // again and the device holds the last reference, the other order would free it before it is
    // stored.
    if (texture) {
        texture->AddRef();
    }
    if (m_textures[stage]) {
        ReleaseTextureHandle(m_textures[stage]);
    }
    m_textures[stage] = texture;
    if (m_recorder) {
        m_recorder->OnTexture(stage, texture);
    }
    return kSurfaceOk;
}

// All refusals of arguments come before the recorder and the locks. Below that point a failed lock
// of the target is the one way left to return an error, and it holds no lock to undo.
i32 Device3D::DrawPrimitive(u32 type, u32 vertexFormat, const void* vertices, u32 count) {
    if (!m_inScene) {
        return kDeviceNotInScene;
    }
    u32 coordSets = 0;
    const u32 stride = VertexStride(vertexFormat, &coordSets);
    if (stride == 0 || count > kMaxPrimitiveVertices ||
        (type != kPrimitiveLineList && type != kPrimitiveTriangleList &&
         type != kPrimitiveTriangleFan)) {
        return kSurfaceInvalidParams;
    }
    if (count == 0) {
        return kSurfaceOk;
    }
    if (!vertices) {
        return kSurfaceInvalidParams;
    }
    u32 used = 0;
    // Cuts the count to whole primitives: 5 line vertices become 4, and 7 triangle-list vertices
    // become 6. A list too short for one primitive succeeds without drawing, whereas a fan of
    // fewer than 3 vertices is refused.
    switch (type) {
    case kPrimitiveLineList:
        used = count / 2 * 2;
        break;
    case kPrimitiveTriangleList:
        used = count / 3 * 3;
        break;
    default:
        if (count < 3) {
            return kSurfaceInvalidParams;
        }
        used = count;
        break;
    }
    if (used == 0) {
        return kSurfaceOk;
    }

    // Decoded field by field; every value is checked before any becomes an integer.
    raster::Vertex decoded[64];
    raster::Vertex* v = decoded;
    std::unique_ptr<raster::Vertex[]> heap;
    // Up to 64 vertices are decoded on the stack; larger draws pay for one allocation, freed by
    // unique_ptr on every way out.
    if (used > 64) {
        heap.reset(new (std::nothrow) raster::Vertex[used]);
        if (!heap) {
            return kSurfaceOutOfMemory;
        }
        v = heap.get();
    }
    const u8* at = static_cast<const u8*>(vertices);
    for (u32 i = 0; i < used; ++i, at += stride) {
        raster::Vertex& out = v[i];
        out.x = ReadFloat(at);
        out.y = ReadFloat(at + 4);
        out.z = ReadFloat(at + 8);
        const float rhw = ReadFloat(at + 12);
        std::memcpy(&out.diffuse, at + 16, 4);
        // The finite test cannot be left to the range test below, since a comparison with NaN is
        // false and would let it pass.
        bool finite = std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z) &&
                      std::isfinite(rhw);
        for (u32 set = 0; set < 2; ++set) {
            for (u32 k = 0; k < 2; ++k) {
                // Sets the format lacks read as 0, so no read goes past the stride: with one set
                // the last float starts at byte 24 of 28.
                out.uv[set][k] = set < coordSets ? ReadFloat(at + 20 + set * 8 + k * 4) : 0.0f;
                finite = finite && std::isfinite(out.uv[set][k]);
            }
        }
        if (!finite || std::fabs(out.x) > kMaxCoordinate || std::fabs(out.y) > kMaxCoordinate) {
            return kSurfaceInvalidParams;
        }
    }

    if (m_recorder) {
        // Passes the caller's own vertices and full count, leftovers included, so a replay gets
        // the same call.
        m_recorder->OnDraw(type, vertexFormat, vertices, count);
    }
    u8* bits = nullptr;
    i32 pitch = 0;
    const i32 locked = m_target->Lock(&bits, &pitch);
    if (locked != kSurfaceOk) {
        return locked;
    }
    u8* zBits = nullptr;
    i32 zPitch = 0;
    // Without a locked Z-buffer the draw goes on with no depth test. A null zBits carries that to
    // the rasteriser and to the unlocking at the end.
    if (m_zBuffer && m_zBuffer->Lock(&zBits, &zPitch) != kSurfaceOk) {
        zBits = nullptr;
    }

    raster::Texture textures[2];
    raster::Pipeline p{};
    p.bits = bits;
    p.pitch = pitch;
    p.width = static_cast<i32>(m_target->m_desc.width);
    p.height = static_cast<i32>(m_target->m_desc.height);
    p.layout555 = m_layout555;
    p.zBits = zBits;
    p.zPitch = zPitch;
    p.blend = m_blendEnable;
    p.sourceBlend = m_sourceBlend;
    p.destBlend = m_destBlend;
    p.coordSets = coordSets;
    p.activeStages = 0;
    // The first disabled stage ends the chain: with stage 0 disabled, stage 1 does not run
    // whatever its state. The stages point into the local textures array, which therefore has to
    // live until the last primitive is drawn.
    for (u32 s = 0; s < 2 && m_stages[s][kStageColorOp] != kOpDisable; ++s) {
        const u32* st = m_stages[s];
        LoadTextureLevels(m_textures[s], &textures[s]);
        p.stages[s] =
            raster::Stage{st[kStageColorOp],       st[kStageColorArg1], st[kStageColorArg2],
                          st[kStageAlphaOp],       st[kStageAlphaArg1], st[kStageAlphaArg2],
                          st[kStageTexCoordIndex], st[kStageMagFilter], st[kStageMinFilter],
                          st[kStageMipFilter],     &textures[s]};
        p.activeStages = s + 1;
    }

    switch (type) {
    case kPrimitiveLineList:
        for (u32 i = 0; i + 1 < used; i += 2) {
            raster::DrawLine(p, v[i], v[i + 1]);
        }
        break;
    case kPrimitiveTriangleList:
        for (u32 i = 0; i + 2 < used; i += 3) {
            raster::DrawTriangle(p, v[i], v[i + 1], v[i + 2]);
        }
        break;
    default:
        // Every triangle of the fan shares vertex 0: five vertices give 0 1 2, 0 2 3 and 0 3 4.
        for (u32 i = 1; i + 1 < used; ++i) {
            raster::DrawTriangle(p, v[0], v[i], v[i + 1]);
        }
        break;
    }

    if (zBits) {
        m_zBuffer->Unlock();
    }
    m_target->Unlock();
    return kSurfaceOk;
}

} // namespace plat
