/*
 * Holds one texture's source image and builds the mip-mapped surface drawn from it. Setting an
 * image drops what the earlier one brought, takes a reference, works out size and opacity, and
 * then tries to build the chain; without a display or surface device the entry keeps just the
 * image. The flags must be in place before the image is set, because the bitmap flag decides
 * whether alpha is examined.
 */
#include "TextureEntry.h"

#include "ImageResample.h"
#include "ModelServices.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDD3DSurface.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatSurface.h"

namespace {

constexpr u32 kOpaqueAlpha = 250;

// Halvings that bring the width down to 1, at least one level.
u32 LevelCount(u32 width) {
    // Only the width counts: 256 takes 8 halvings, so there are 8 levels, the last 2 wide.
    u32 levels = 0;
    while (width > 1) {
        width >>= 1;
        ++levels;
    }
    return levels ? levels : 1;
}

// A side that runs out before the other stays at 1: height 4 at level 3 is 4 >> 3 = 0, so 1.
u32 LevelSide(u32 side, u32 level) {
    const u32 s = side >> level;
    return s ? s : 1;
}

} // namespace

cTextureEntry::cTextureEntry() = default;

cTextureEntry::~cTextureEntry() {
    ReleaseSurfaces();
}

bool cTextureEntry::IsUserTexture() const {
    return GetCategory() == kTextureUserPaints || GetCategory() == kTextureUserDetails;
}

// Each pointer is cleared once released, so a second call, such as the destructor's after
// DeleteAllEntries, does nothing.
void cTextureEntry::ReleaseSurfaces() {
    if (m_texture) {
        m_texture->Release();
        m_texture = nullptr;
    }
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
    if (m_image) {
        m_image->Release();
        m_image = nullptr;
    }
}

void cTextureEntry::SetImage(cQNBuffer* image) {
    if (image == m_image) {
        return;
    }
    // What the earlier image brought goes with it.
    ReleaseSurfaces();
    if (!image) {
        return;
    }
    image->AddRef();
    m_image = image;
    m_width = static_cast<float>(image->GetWidth());
    m_height = static_cast<float>(image->GetHeight());
    m_inverseWidth = 1.0f / m_width;
    m_inverseHeight = 1.0f / m_height;

    if (m_flags & kTextureFromBitmap) {
        m_flags |= kTextureOpaque; // a bitmap's alpha is not looked at
    } else if (image->Lock(0x40)) {
        if (const u8* bits = image->GetBits()) {
            const u32 width = image->GetWidth();
            const u32 height = image->GetHeight();
            const i64 pitch = image->GetPitch();
            // Pixels of another size than 4 bytes have no alpha byte to test, so such an image
            // counts as translucent without a scan.
            bool opaque = image->GetBytesPerPixel() == 4;
            for (u32 y = 0; opaque && y < height; ++y) {
                const u32* row = reinterpret_cast<const u32*>(bits + y * pitch);
                for (u32 x = 0; x < width; ++x) {
                    if ((row[x] >> 24) < kOpaqueAlpha) {
                        opaque = false;
                        break;
                    }
                }
            }
            // The flag is added to those already set: a Targa entry arrives with 4, and a fully
            // opaque one ends with 5.
            m_flags |= opaque ? kTextureOpaque : kTextureTranslucent;
        }
        image->Unlock(0x40);
    }
    MakeTexture();
}

void cTextureEntry::MakeTexture() {
    cIQNDisplay* display = ModelDisplay();
    cIQNDirectDrawDisplay* access = nullptr;
    if (!display || m_image->GetBytesPerPixel() != 4 ||
        !display->QueryInterface(kIID_IQNDirectDrawDisplay, reinterpret_cast<void**>(&access)) ||
        !access) {
        return;
    }
    plat::SurfaceDevice* device = access->GetDirectDraw();
    access->Release();
    if (!device) {
        return;
    }
    const u32 width = m_image->GetWidth();
    const u32 height = m_image->GetHeight();
    const u32 levels = LevelCount(width);

    plat::SurfaceDesc desc = plat::MipTextureDesc(width, height, levels);
    if (device->CreateSurface(&desc, &m_surface) != plat::kSurfaceOk || !m_surface) {
        m_surface = nullptr;
        return;
    }
    // Surface and texture are kept together or not at all, so a set m_surface implies a set
    // m_texture.
    if (m_surface->QueryTexture(&m_texture) != plat::kSurfaceOk || !m_texture) {
        m_texture = nullptr;
        m_surface->Release();
        m_surface = nullptr;
        return;
    }
    // The top is the image itself, blitted whole.
    cQNDD3DSurface* wrapper = m_image->GetColorSurface();
    // From here on a failure only stops the filling; the texture and surface stay with the entry.
    if (!wrapper || !wrapper->GetSurface()) {
        return;
    }
    const plat::SurfaceRect top{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    if (m_surface->Blt(&top, wrapper->GetSurface(), &top, wrapper->GetBltFlags(),
                       &wrapper->GetBltFx()) != plat::kSurfaceOk) {
        return;
    }
    // Every other level is the image filtered to its size, written into the level.
    const sQNRect whole{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    plat::Surface* level = m_surface;
    for (u32 j = 1; j < levels; ++j) {
        plat::Surface* next = nullptr;
        if (level->GetAttachedSurface(plat::kSurfaceTexture | plat::kSurfaceMipMap, &next) !=
                plat::kSurfaceOk ||
            !next) {
            return;
        }
        level = next;
        u8* bits = nullptr;
        i32 pitch = 0;
        if (level->Lock(&bits, &pitch) != plat::kSurfaceOk) {
            return;
        }
        // Filtering from m_image rather than from the level above keeps rounding from building up
        // along the chain.
        const bool filtered = ResampleImage32Into(m_image, &whole, bits, pitch, LevelSide(width, j),
                                                  LevelSide(height, j));
        // Unlocked before the result is looked at, so a failed filter does not leave the level
        // locked.
        level->Unlock();
        if (!filtered) {
            return;
        }
    }
}
