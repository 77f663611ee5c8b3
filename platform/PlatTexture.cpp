// Mip-mapped textures: a chain of 32-bit surfaces, each level half the one above (at
// least one pixel), made at once and released at once, and the handle through which the
// 3-D device reaches the chain.
#include "PlatSurface.h"

#include <new>

namespace plat {

namespace {

// Accepts 32-bit colour with or without alpha; the alpha mask is compared only when kPixelAlpha is
// set, so a leftover mask in a format without alpha does no harm.
bool IsArgb32(const SurfaceDesc& desc) {
    const SurfacePixelFormat& f = desc.pixelFormat;
    return desc.hasPixelFormat && f.bitCount == 32 && (f.flags & kPixelRgb) &&
           f.redMask == 0x00FF0000 && f.greenMask == 0x0000FF00 && f.blueMask == 0x000000FF &&
           (!(f.flags & kPixelAlpha) || f.alphaMask == 0xFF000000);
}

// Levels until both sides are down to one pixel.
u32 MaxLevels(u32 width, u32 height) {
    // The longer side decides: 256 x 64 halves eight times to reach 1, which gives 9 levels. A
    // side of 0 or 1 gives 1.
    u32 side = width > height ? width : height;
    u32 levels = 1;
    while (side > 1) {
        side >>= 1;
        ++levels;
    }
    return levels;
}

// Shifting a u32 by 32 or more is undefined, hence the test on level. For 256 x 64, level 7 gives
// 256 >> 7 = 2 and 64 >> 7 = 0, raised to 1.
u32 LevelSide(u32 side, u32 level) {
    const u32 s = level < 32 ? side >> level : 0;
    return s ? s : 1;
}

} // namespace

SurfaceDesc MipTextureDesc(u32 width, u32 height, u32 levels) {
    SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.caps = kSurfaceTexture | kSurfaceMipMap | kSurfaceComplex;
    desc.caps2 = kSurfaceCaps2TextureManage;
    desc.mipMapCount = levels;
    desc.hasPixelFormat = true;
    desc.pixelFormat.flags = kPixelRgb | kPixelAlpha;
    desc.pixelFormat.bitCount = 32;
    desc.pixelFormat.redMask = 0x00FF0000;
    desc.pixelFormat.greenMask = 0x0000FF00;
    desc.pixelFormat.blueMask = 0x000000FF;
    desc.pixelFormat.alphaMask = 0xFF000000;
    return desc;
}

// Builds the chain from the top down. On success the caller receives the top level with the
// creator's hold on it; on failure *out is left as it was.
i32 SurfaceDevice::CreateMipChain(SurfaceDesc* desc, Surface** out) {
    if ((desc->caps & kSurfaceComplex) == 0 || desc->mipMapCount == 0 ||
        desc->mipMapCount > MaxLevels(desc->width, desc->height)) {
        return kSurfaceInvalidParams;
    }
    if (!IsArgb32(*desc) || (desc->caps & (kSurfacePrimary | kSurfaceZBuffer))) {
        return kSurfaceUnsupported;
    }
    const u32 levels = desc->mipMapCount;
    // A format accepted without alpha is still made with it, so every level carries the same full
    // ARGB layout.
    SurfacePixelFormat format = desc->pixelFormat;
    format.flags = kPixelRgb | kPixelAlpha;
    format.alphaMask = 0xFF000000;
    Surface* top = nullptr;
    Surface* previous = nullptr;
    for (u32 j = 0; j < levels; ++j) {
        SurfaceDesc levelDesc = *desc;
        levelDesc.width = LevelSide(desc->width, j);
        levelDesc.height = LevelSide(desc->height, j);
        // Each level counts itself and those below it, so the top keeps the full count that
        // Texture::GetLevelCount reports.
        levelDesc.mipMapCount = levels - j;
        Surface* level = nullptr;
        const i32 result = MakeSurface(&levelDesc, format, &level);
        if (result != kSurfaceOk) {
            // The levels made so far are already linked below the top, and its single hold is the
            // last one, so dropping it deletes them all. If the top itself failed there is nothing
            // to undo.
            if (top) {
                top->m_mipReleased = true;
                top->DropChainHold();
            }
            return result;
        }
        level->m_mipChain = true;
        // m_mipTop stays null on the top level; ReleaseMipLevel and QueryTexture tell the top from
        // the lower levels by that.
        if (previous) {
            previous->m_mipNext = level;
            level->m_mipTop = top;
        } else {
            top = level;
            top->m_chainHolds = 1;
            // The caller's description gets the pitch of the top level only.
            desc->pitch = levelDesc.pitch;
        }
        previous = level;
    }
    *out = top;
    return kSurfaceOk;
}

void Surface::ReleaseMipLevel() {
    // A lower level goes with its chain; the top lets go of its creator's hold once.
    if (m_mipTop || m_mipReleased) {
        return;
    }
    // Set before the hold is dropped, because the drop may delete this surface.
    m_mipReleased = true;
    DropChainHold();
}

// Holds are counted on the top level: one for the creator and one for the texture handle while it
// exists. The last one to go deletes the whole chain.
void Surface::DropChainHold() {
    if (m_chainHolds > 1) {
        --m_chainHolds;
        return;
    }
    Surface* level = this;
    while (level) {
        // The link is read before the level that stores it is deleted.
        Surface* next = level->m_mipNext;
        delete level;
        level = next;
    }
}

// A chain has at most one handle at a time, and further queries share it by reference count. Only
// the top level answers, and only until its creator has released it.
i32 Surface::QueryTexture(Texture** out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = nullptr;
    if (!IsMipLevel() || m_mipTop || m_mipReleased) {
        return kSurfaceInvalidParams;
    }
    if (m_texture) {
        m_texture->AddRef();
    } else {
        m_texture = new (std::nothrow) Texture(this);
        if (!m_texture) {
            return kSurfaceOutOfMemory;
        }
        // The handle's own hold keeps the pixels alive after ReleaseMipLevel, until
        // Texture::Release drops it.
        ++m_chainHolds;
    }
    *out = m_texture;
    return kSurfaceOk;
}

u32 Texture::AddRef() {
    return ++m_count;
}

u32 Texture::Release() {
    if (m_count > 1) {
        return --m_count;
    }
    // The order matters: the top is copied out before the handle deletes itself, its m_texture is
    // cleared so that a later query makes a new handle, and the hold goes last because that may
    // delete the top.
    Surface* top = m_top;
    top->m_texture = nullptr;
    delete this;
    top->DropChainHold();
    return 0;
}

u32 Texture::GetLevelCount() const {
    return m_top->m_desc.mipMapCount;
}

// Walks the links from the top and answers null past the last level. The pointer adds no hold to
// the chain.
Surface* Texture::GetLevel(u32 j) const {
    Surface* level = m_top;
    for (u32 i = 0; level && i < j; ++i) {
        level = level->m_mipNext;
    }
    return level;
}

// Hands out the level's own pixel memory, not a copy, so it must not be used once the chain is
// gone.
bool Texture::GetLevelPixels(u32 j, TextureLevel* out) const {
    const Surface* level = GetLevel(j);
    if (!level || !out) {
        return false;
    }
    *out = {level->m_bits, level->m_pitch, level->m_desc.width, level->m_desc.height};
    return true;
}

} // namespace plat
