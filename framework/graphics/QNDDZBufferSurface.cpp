/*
 * Wraps a depth surface that can be attached to one colour surface at a time. Create sets up the
 * description and leaves the memory choice to the base class, SetAttachedTo records the partner,
 * and Detach undoes that link before the surface goes or gets a new partner.
 */
#include "QNDDZBufferSurface.h"

#include "QNBuffer.h"

bool cQNDDZBufferSurface::Release() {
    Detach();
    return cQNDDSurface::Release();
}

bool cQNDDZBufferSurface::Fill(u32 value, const sQNRect* rect) {
    return FillAs(plat::kFillDepth, value, rect);
}

bool cQNDDZBufferSurface::Create(u32 width, u32 height, const sQNZFormat* zFormat, i32 memoryType) {
    if (m_created || !zFormat || static_cast<i32>(zFormat->bits) <= 0) {
        return false;
    }
    m_depth = zFormat->bits;
    const sQNBlitState none;
    SetBlitState(&none);
    m_desc = plat::SurfaceDesc{};
    m_desc.width = width;
    m_desc.height = height;
    m_desc.caps = plat::kSurfaceZBuffer;
    m_desc.zBufferBits = m_depth;
    m_desc.pixelFormat.flags = plat::kPixelZBuffer;
    if (!CreateInMemory(memoryType)) {
        return false;
    }
    m_pitch = m_desc.pitch;
    m_created = true;
    return true;
}

bool cQNDDZBufferSurface::Detach() {
    if (!m_attachedTo) {
        return true;
    }
    cQNDDSurface* surface = m_attachedTo;
    // Cleared before the call, so a second Detach finds nothing to undo even when this one fails.
    m_attachedTo = nullptr;
    return surface->DeleteAttachedSurface(this);
}

void cQNDDZBufferSurface::SetAttachedTo(cQNDDSurface* surface) {
    Detach();
    m_attachedTo = surface;
}
