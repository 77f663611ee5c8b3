/*
 * Drives a front surface and its back buffer as one wrapper. The inherited m_surface is the back
 * buffer, so the base's fills, locks and blits land there, while Flip and CopyBetween carry pixels
 * to the front. m_front is the one reference released here; the back buffer is reached through it
 * and is only forgotten. LockFront borrows the base's m_bits and m_pitch, and UnlockFront gives
 * them back.
 */
#include "QNDDFlipSurface.h"

#include "QNBuffer.h"
#include "QNErrorCheck.h"

namespace {

plat::SurfaceRect ToLayer(const sQNRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

// Clearing m_surface first keeps the base destructor from releasing the back buffer. The clipper
// is dropped later by the parent's destructor, which then finds no surface to detach it from.
cQNDDFlipSurface::~cQNDDFlipSurface() {
    // The back buffer goes with the front.
    m_surface = nullptr;
    if (m_front) {
        m_front->Release();
        m_front = nullptr;
    }
}

bool cQNDDFlipSurface::Release() {
    // This has to run while m_surface still points at the back buffer, so that the clipper can be
    // detached from it.
    DropClipper();
    m_surface = nullptr;
    if (m_front) {
        m_front->Release();
        m_front = nullptr;
    }
    m_created = false;
    m_lockCount = 0;
    m_frontLockCount = 0;
    m_bits = nullptr;
    m_backBits = nullptr;
    return true;
}

bool cQNDDFlipSurface::Restore() {
    if (!m_front || !QNDDCheck(m_front->Restore())) {
        return false;
    }
    // Back buffer locks are let go for the fill and then taken again to the same depth, which also
    // refreshes m_bits and m_pitch.
    const i32 locks = m_lockCount;
    while (m_lockCount > 0) {
        if (!Unlock()) {
            break;
        }
    }
    const sQNRect all{0, 0, static_cast<i32>(m_desc.width), static_cast<i32>(m_desc.height)};
    Fill(0, &all);
    for (i32 i = 0; i < locks; ++i) {
        Lock();
    }
    return true;
}

bool cQNDDFlipSurface::Flip() {
    if (!m_front) {
        return false;
    }
    i32 result = m_front->Flip(nullptr);
    // Restore fills the back buffer with 0, so the second flip shows that cleared buffer and not
    // the frame drawn before the loss.
    if (result == plat::kSurfaceLost) {
        if (!Restore()) {
            return false;
        }
        result = m_front->Flip(nullptr);
    }
    return QNDDCheck(result);
}

bool cQNDDFlipSurface::LockFront() {
    if (m_frontLockCount > 0) {
        ++m_frontLockCount;
        return true;
    }
    if (!m_front) {
        return false;
    }
    u8* bits = nullptr;
    i32 pitch = 0;
    i32 result = m_front->Lock(&bits, &pitch);
    if (result == plat::kSurfaceLost && Restore()) {
        result = m_front->Lock(&bits, &pitch);
    }
    if (!QNDDCheck(result)) {
        return false;
    }
    m_frontLockCount = 1;
    // The back buffer's pointer and pitch are saved only now because a Restore above may have
    // locked it again at a new address. A first Lock of the back buffer belongs outside a held
    // front lock, since both write m_bits and m_pitch.
    m_backBits = m_bits;
    m_backPitch = m_pitch;
    m_bits = bits;
    m_pitch = pitch;
    return true;
}

bool cQNDDFlipSurface::UnlockFront() {
    if (m_frontLockCount == 0) {
        return true;
    }
    // Only the last unlock reaches the surface and puts the back buffer's memory back. If it
    // fails, the count stays at 1 and the front still counts as locked.
    if (m_frontLockCount == 1) {
        if (!m_front || !QNDDCheck(m_front->Unlock())) {
            return false;
        }
        m_bits = m_backBits;
        m_pitch = m_backPitch;
        m_backBits = nullptr;
    }
    --m_frontLockCount;
    return true;
}

bool cQNDDFlipSurface::CopyBetween(const sQNRect* sourceRect, const sQNRect* destRect,
                                   bool toFront) {
    if (!m_front || !m_surface) {
        return false;
    }
    plat::SurfaceRect s;
    plat::SurfaceRect d;
    const plat::SurfaceRect* sp = nullptr;
    const plat::SurfaceRect* dp = nullptr;
    if (sourceRect) {
        s = ToLayer(*sourceRect);
        sp = &s;
    }
    if (destRect) {
        d = ToLayer(*destRect);
        dp = &d;
    }
    plat::Surface* to = toFront ? m_front : m_surface;
    plat::Surface* from = toFront ? m_surface : m_front;
    const plat::BltFx plain;
    i32 result = to->Blt(dp, from, sp, 0, &plain);
    if (result == plat::kSurfaceLost) {
        if (m_front->IsLost() && !Restore()) {
            return false;
        }
        result = to->Blt(dp, from, sp, 0, &plain);
    }
    return QNDDCheck(result);
}

bool cQNDDFlipSurface::CreateFlipping(const sQNPixelFormat* format) {
    plat::SurfaceDevice* device = QNGetSurfaceDevice();
    if (m_created || !format || !device) {
        return false;
    }
    m_inLocalVideoMemory = true;
    m_depth = format->bits;
    const sQNBlitState none;
    SetBlitState(&none);
    m_desc = plat::SurfaceDesc{};
    m_desc.caps =
        plat::kSurfacePrimary | plat::kSurfaceFlip | plat::kSurfaceComplex | plat::kSurface3DDevice;
    m_desc.backBufferCount = 1;
    if (!QNDDCheck(device->CreateSurface(&m_desc, &m_front))) {
        m_front = nullptr;
        return false;
    }
    // The request named no size, so the descriptor is read back from the front; Restore needs its
    // width and height for the fill.
    m_front->GetSurfaceDesc(&m_desc);
    if (!QNDDCheck(m_front->GetAttachedSurface(plat::kSurfaceBackBuffer, &m_surface))) {
        m_surface = nullptr;
        return false;
    }
    m_pitch = m_desc.pitch;
    m_created = true;
    return true;
}
