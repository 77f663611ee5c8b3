/*
 * Creates the primary surface straight into the inherited m_surface, with no back buffer, so the
 * base's drawing calls act on the screen itself and the base's Release frees it.
 */
#include "QNDDPrimarySurface.h"

#include "QNBuffer.h"
#include "QNErrorCheck.h"

bool cQNDDPrimarySurface::CreatePrimary(const sQNPixelFormat* format) {
    plat::SurfaceDevice* device = QNGetSurfaceDevice();
    if (m_created || !format || !device) {
        return false;
    }
    m_inLocalVideoMemory = true;
    m_depth = format->bits;
    const sQNBlitState none;
    // Clears any blit state left from an earlier use of the wrapper.
    SetBlitState(&none);
    m_desc = plat::SurfaceDesc{};
    m_desc.caps = plat::kSurfacePrimary | plat::kSurface3DDevice;
    if (!QNDDCheck(device->CreateSurface(&m_desc, &m_surface))) {
        m_surface = nullptr;
        return false;
    }
    m_pitch = m_desc.pitch;
    m_created = true;
    return true;
}
