/*
 * Builds off-screen and texture surfaces for the 3-D device and puts a palette, a colour key or a
 * window clipper on them. Create fills the shared m_desc, lets CreateInMemory find a place for the
 * surface, then has GetPixelFormat read back what the device gave. The clipper is owned here on
 * top of the base's m_surface, so Release and the destructor drop it before the base frees the
 * surface.
 */
#include "QNDD3DSurface.h"

#include "QNBuffer.h"
#include "QNErrorCheck.h"
#include "QNPalette.h"

#include <vector>

cQNDD3DSurface::~cQNDD3DSurface() {
    DropClipper();
}

// Detaches before releasing, so the surface does not keep a clipper this wrapper has given up.
// When m_surface is already null, only the reference is released.
void cQNDD3DSurface::DropClipper() {
    if (!m_clipper) {
        return;
    }
    if (m_surface) {
        m_surface->SetClipper(nullptr);
    }
    m_clipper->Release();
    m_clipper = nullptr;
}

bool cQNDD3DSurface::Release() {
    DropClipper();
    return cQNDDSurface::Release();
}

void cQNDD3DSurface::SetBlitState(const sQNBlitState* state) {
    SetBlitStateBase(state, true);
}

bool cQNDD3DSurface::Fill(u32 value, const sQNRect* rect) {
    return FillAs(plat::kFillColor, value, rect);
}

bool cQNDD3DSurface::Create(u32 width, u32 height, sQNPixelFormat* format, i32 memoryType,
                            bool texture) {
    if (m_created || !format) {
        return false;
    }
    // With a secondary driver two kinds remain: type 3, always made as a texture, and the rest,
    // which become type 0 and go to system memory. A request for type 1 thus comes out as 0.
    if (QNGetBufferSystem().secondaryDriver) {
        if (memoryType == 3) {
            texture = true;
        } else {
            memoryType = 0;
        }
    }
    const sQNBlitState none;
    SetBlitState(&none);
    m_desc = plat::SurfaceDesc{};
    m_desc.width = width;
    m_desc.height = height;
    // A 16-bit request puts no pixel format in the descriptor, so its layout is known only from
    // the read-back below.
    if (format->bits == 32) {
        m_desc.hasPixelFormat = true;
        m_desc.pixelFormat.flags = plat::kPixelRgb | plat::kPixelAlpha;
        m_desc.pixelFormat.bitCount = 32;
        m_desc.pixelFormat.redMask = 0x00FF0000;
        m_desc.pixelFormat.greenMask = 0x0000FF00;
        m_desc.pixelFormat.blueMask = 0x000000FF;
        m_desc.pixelFormat.alphaMask = 0xFF000000;
    } else if (format->bits != 16) {
        m_desc.hasPixelFormat = true;
        m_desc.pixelFormat.flags = plat::kPixelRgb;
        if (format->bits == 8) {
            m_desc.pixelFormat.flags |= plat::kPixelPaletteIndexed;
        }
        m_desc.pixelFormat.bitCount = format->bits;
    }
    m_desc.caps =
        plat::kSurface3DDevice | (texture ? plat::kSurfaceTexture : plat::kSurfaceOffscreen);
    if (!CreateInMemory(memoryType)) {
        return false;
    }
    plat::SurfacePixelFormat pf;
    // This overwrites the caller's format, even on failure, so the requested bits must be read
    // before this step.
    if (!GetPixelFormat(format, &pf)) {
        m_surface->Release();
        m_surface = nullptr;
        return false;
    }
    m_pitch = m_desc.pitch;
    m_created = true;
    return true;
}

bool cQNDD3DSurface::SetPalette(cQNPalette* palette) {
    if (!m_surface || !palette || palette->GetBits() != 16 || palette->GetCount() < 0) {
        return false;
    }
    // The surface takes a plain u16 array, so each entry is narrowed to its low 16 bits. Negative
    // counts are refused above because -1 cast to size_t would ask for a huge vector.
    std::vector<u16> entries(static_cast<size_t>(palette->GetCount()));
    for (i32 i = 0; i < palette->GetCount(); ++i) {
        u32 entry = 0;
        palette->GetEntry(i, &entry);
        entries[static_cast<size_t>(i)] = static_cast<u16>(entry);
    }
    return QNDDCheck(m_surface->SetPalette(entries.data(), static_cast<u32>(entries.size())));
}

bool cQNDD3DSurface::ClearPalette() {
    return m_surface && QNDDCheck(m_surface->ClearPalette());
}

bool cQNDD3DSurface::SetColorKey(u32 colour) {
    return m_surface && QNDDCheck(m_surface->SetColorKey(colour, colour));
}

bool cQNDD3DSurface::CreateClipper(plat::WindowHandle window) {
    plat::SurfaceDevice* device = QNGetSurfaceDevice();
    if (!device || !m_surface) {
        return false;
    }
    // The old clipper goes first, so a failure below leaves the surface with none. The new one
    // reaches m_clipper only after both calls succeed.
    DropClipper();
    plat::Clipper* clipper = nullptr;
    if (!QNDDCheck(device->CreateClipper(&clipper))) {
        return false;
    }
    if (!QNDDCheck(clipper->SetWindow(window)) || !QNDDCheck(m_surface->SetClipper(clipper))) {
        clipper->Release();
        return false;
    }
    m_clipper = clipper;
    return true;
}

bool cQNDD3DSurface::GetPixelFormat(sQNPixelFormat* out, plat::SurfacePixelFormat* pf) {
    if (!out || !pf || !m_surface) {
        return false;
    }
    *pf = plat::SurfacePixelFormat{};
    *out = sQNPixelFormat{};
    if (!QNDDCheck(m_surface->GetPixelFormat(pf))) {
        return false;
    }
    m_depth = pf->bitCount;
    u32 code = 0;
    switch (pf->bitCount) {
    case 4:
        code = 2;
        break;
    case 8:
        code = 3;
        break;
    case 16: {
        struct sMasks {
            u32 red, green, blue, code;
        };
        static constexpr sMasks kLayouts[] = {
            {0x7C00, 0x03E0, 0x001F, 5},
            {0xFC00, 0x03E0, 0x001F, 6},
            {0xF800, 0x07E0, 0x001F, 7},
            {0xF800, 0x07C0, 0x003F, 8},
        };
        // All three masks must match one row: 0xF800, 0x07E0 and 0x001F give code 7. Code 0
        // afterwards means that no row fitted.
        for (const sMasks& m : kLayouts) {
            if (pf->redMask == m.red && pf->greenMask == m.green && pf->blueMask == m.blue) {
                code = m.code;
            }
        }
        if (code == 0) {
            m_depth = 0;
            return true;
        }
        break;
    }
    case 24:
        code = 9;
        break;
    case 32:
        code = 10;
        break;
    default:
        m_depth = 0;
        return false;
    }
    *out = sQNPixelFormat(code);
    return true;
}
