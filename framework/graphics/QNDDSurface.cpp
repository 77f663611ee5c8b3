/*
 * Wraps one device surface with counted locks, stored blit settings and recovery from surface
 * loss. A drawing call that answers kSurfaceLost goes through Restore and is tried once more.
 * SetBlitState turns a state into m_bltFlags and m_bltFx ahead of time, and Blt reads them from
 * the source wrapper, not from the target. m_desc is shared by creation, which fills it, and by
 * Restore, which takes the size to clear from it.
 */
#include "QNDDSurface.h"

#include "QNBuffer.h"
#include "QNDisplayW95.h"
#include "QNErrorCheck.h"

namespace {

plat::SurfaceRect ToLayer(const sQNRect& r) {
    return {r.left, r.top, r.right, r.bottom};
}

} // namespace

// Gives null when there is no display, which the creating methods answer with false.
plat::SurfaceDevice* QNGetSurfaceDevice() {
    cIQNDirectDrawDisplay* display = QNGetBufferSystem().display;
    return display ? display->GetDirectDraw() : nullptr;
}

cQNDDSurface::~cQNDDSurface() {
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
}

bool cQNDDSurface::Release() {
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
    m_created = false;
    m_lockCount = 0;
    m_bits = nullptr;
    return true;
}

bool cQNDDSurface::Restore() {
    if (!m_surface || !QNDDCheck(m_surface->Restore())) {
        return false;
    }
    // The surface is fully unlocked before the fill and locked again afterwards. With a count of
    // 2, the first Lock below maps the memory and sets m_bits anew, and the second only raises the
    // count.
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
    // The owner and the display are told last, when the surface is cleared and its locks are back,
    // so that what they draw is not wiped by the fill.
    if (m_owner) {
        m_owner->Resume();
    }
    if (cIQNDirectDrawDisplay* display = QNGetBufferSystem().display) {
        display->RedrawAll();
    }
    return true;
}

bool cQNDDSurface::Lock() {
    if (m_lockCount > 0) {
        ++m_lockCount;
        return true;
    }
    if (!m_surface) {
        return false;
    }
    u8* bits = nullptr;
    i32 pitch = 0;
    i32 result = m_surface->Lock(&bits, &pitch);
    // The count is still 0 here, so Restore has no lock of its own to take again and this call
    // makes the real one.
    if (result == plat::kSurfaceLost && Restore()) {
        result = m_surface->Lock(&bits, &pitch);
    }
    if (!QNDDCheck(result)) {
        return false;
    }
    m_lockCount = 1;
    m_bits = bits;
    m_pitch = pitch;
    m_desc.pitch = pitch;
    return true;
}

// Undoes one Lock; only the step from 1 to 0 reaches the surface. A failure there leaves the count
// at 1, so the call can be repeated, and an Unlock without a Lock answers true.
bool cQNDDSurface::Unlock() {
    if (m_lockCount == 0) {
        return true;
    }
    if (m_lockCount == 1) {
        if (!m_surface || !QNDDCheck(m_surface->Unlock())) {
            return false;
        }
    }
    --m_lockCount;
    return true;
}

void cQNDDSurface::SetBlitState(const sQNBlitState* state) {
    SetBlitStateBase(state, false);
}

// Rebuilds the flags and effects from nothing, so settings from an earlier state or from SetZBlit
// do not survive. A null state counts as a default one.
void cQNDDSurface::SetBlitStateBase(const sQNBlitState* state, bool forTheDevice) {
    m_bltFx = plat::BltFx{};
    m_bltFlags = 0;
    const sQNBlitState none;
    const sQNBlitState& s = state ? *state : none;
    if (!QNGetBufferSystem().noZBlits && (s.flags & kBlitZGroup)) {
        m_bltFlags = plat::kBltZBuffer;
        // The first matching test wins, so a state with both the less-equal and the less flag gets
        // operation 4. The constant case compares nothing from the source and takes its depth from
        // keyHigh.
        if (s.flags & kBlitZLessEqual) {
            m_bltFx.zOpCode = 4;
        } else if (s.flags & kBlitZLess) {
            m_bltFx.zOpCode = 2;
        } else if (s.flags & kBlitZAlways) {
            m_bltFx.zOpCode = 8;
        } else if (s.flags & kBlitZConst) {
            m_bltFlags = plat::kBltZBuffer | plat::kBltZDestConst;
            m_bltFx.zDestConst = s.keyHigh;
        }
    }
    if (s.flags & kBlitKey) {
        if (forTheDevice) {
            m_bltFlags |= plat::kBltKeySourceOverride;
            m_bltFx.keyLow = s.keyLow;
            // Both ends of the key range get keyLow, so exactly one colour is keyed; keyHigh
            // serves as the depth constant above.
            m_bltFx.keyHigh = s.keyLow;
        } else {
            m_bltFlags |= plat::kBltKeySource;
        }
    }
    if (s.flags & kBlitMirrorLeftRight) {
        m_bltFlags |= plat::kBltEffects;
        m_bltFx.effects |= plat::kBltMirrorLeftRight;
    }
    if (s.flags & kBlitMirrorUpDown) {
        m_bltFlags |= plat::kBltEffects;
        m_bltFx.effects |= plat::kBltMirrorUpDown;
    }
    if (!forTheDevice) {
        m_bltFlags |= plat::kBltRop;
        m_bltFx.rop = plat::kRopSourceCopy;
    }
}

// Adds a depth operation on top of the current state, leaving key, mirror and copy flags alone.
// ClearZBlit takes it off again, along with a constant depth set through SetBlitState.
void cQNDDSurface::SetZBlit(u32 opCode) {
    m_bltFlags |= plat::kBltZBuffer;
    m_bltFx.zOpCode = opCode;
}

void cQNDDSurface::ClearZBlit() {
    m_bltFlags &= ~(plat::kBltZBuffer | plat::kBltZDestConst);
    m_bltFx.zOpCode = 0;
}

bool cQNDDSurface::Fill(u32, const sQNRect*) {
    return false;
}

// Shared by the subclasses' fills, which differ in the kind they pass. A null rect is handed on as
// null.
bool cQNDDSurface::FillAs(u32 kind, u32 value, const sQNRect* rect) {
    if (!m_surface) {
        return false;
    }
    plat::SurfaceRect r;
    const plat::SurfaceRect* rp = nullptr;
    if (rect) {
        r = ToLayer(*rect);
        rp = &r;
    }
    i32 result = m_surface->Fill(rp, kind, value);
    if (result == plat::kSurfaceLost) {
        if (!Restore()) {
            return false;
        }
        result = m_surface->Fill(rp, kind, value);
    }
    return QNDDCheck(result);
}

u16 cQNDDSurface::GetPixel(const sQNPoint* at) {
    return at ? GetPixel(at->x, at->y) : 0;
}

u16 cQNDDSurface::GetPixel(i32 x, i32 y) {
    if (!m_bits) {
        return 0;
    }
    // The pitch is in bytes and a pixel takes two, so a pitch of 1280 makes rows of 640: the pixel
    // at x 10, y 3 has index 1930. The 64-bit product keeps a large y from overflowing.
    const i64 index = static_cast<i64>(y) * (m_pitch / 2) + x;
    return reinterpret_cast<const u16*>(m_bits)[index];
}

void cQNDDSurface::SetPixel(const sQNPoint* at, u16 value) {
    if (at) {
        SetPixel(at->x, at->y, value);
    }
}

void cQNDDSurface::SetPixel(i32 x, i32 y, u16 value) {
    if (!m_bits) {
        return;
    }
    const i64 index = static_cast<i64>(y) * (m_pitch / 2) + x;
    reinterpret_cast<u16*>(m_bits)[index] = value;
}

// The source is tested here because its flags and effects are read to build the call, before
// BltWith can check it.
bool cQNDDSurface::Blt(cQNDDSurface* source, const sQNRect* sourceRect, const sQNRect* destRect) {
    return source &&
           BltWith(source, sourceRect, destRect, nullptr, source->m_bltFlags, source->m_bltFx);
}

// Copies without the source's key, mirror or depth settings, which stay stored for later blits.
bool cQNDDSurface::BltFrame(cQNDDSurface* source, const sQNRect* sourceRect,
                            const sQNRect* destRect) {
    return BltWith(source, sourceRect, destRect, nullptr, 0, plat::BltFx{});
}

bool cQNDDSurface::BltPart(cQNDDSurface* source, const sQNRect& sourceRect, const sQNRect& destRect,
                           const sQNRect& visible) {
    return source &&
           BltWith(source, &sourceRect, &destRect, &visible, source->m_bltFlags, source->m_bltFx);
}

bool cQNDDSurface::BltWith(cQNDDSurface* source, const sQNRect* sourceRect, const sQNRect* destRect,
                           const sQNRect* visible, u32 flags, const plat::BltFx& fx) {
    // A visible part needs both rectangles, because BltPart is given s and d themselves and not
    // pointers that may be null.
    if (!source || !m_surface || !source->m_surface || (visible && (!sourceRect || !destRect))) {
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
    const plat::SurfaceRect part = visible ? ToLayer(*visible) : plat::SurfaceRect{};
    // Kept as a lambda so that the retry repeats exactly the same blit. It reads both m_surface
    // pointers afresh at each call.
    auto blit = [&] {
        return visible ? m_surface->BltPart(d, source->m_surface, s, part, flags, &fx)
                       : m_surface->Blt(dp, source->m_surface, sp, flags, &fx);
    };
    i32 result = blit();
    if (result == plat::kSurfaceLost) {
        // Either side may be the lost one, so each is asked and only the lost one is restored. A
        // source that was restored holds zeros until its owner or a redraw fills it again.
        if (m_surface->IsLost() && !Restore()) {
            return false;
        }
        if (source->m_surface->IsLost() && !source->Restore()) {
            return false;
        }
        result = blit();
    }
    return QNDDCheck(result);
}

// The wrapper keeps no note of the attachment, so undoing it takes DeleteAttachedSurface with the
// same depth wrapper.
bool cQNDDSurface::AttachZ(cQNDDSurface* zBuffer) {
    if (!m_surface || !zBuffer || !zBuffer->m_surface) {
        return false;
    }
    return QNDDCheck(m_surface->AddAttachedSurface(zBuffer->m_surface));
}

bool cQNDDSurface::DeleteAttachedSurface(cQNDDSurface* other) {
    if (!m_surface || !other || !other->m_surface) {
        return false;
    }
    return QNDDCheck(m_surface->DeleteAttachedSurface(other->m_surface));
}

bool cQNDDSurface::Flip() {
    return FlipTo(nullptr);
}

// A null other leaves the choice of target to the surface. After a loss only this surface is
// restored, not the other.
bool cQNDDSurface::FlipTo(cQNDDSurface* other) {
    if (!m_surface || (other && !other->m_surface)) {
        return false;
    }
    plat::Surface* target = other ? other->m_surface : nullptr;
    i32 result = m_surface->Flip(target);
    if (result == plat::kSurfaceLost) {
        if (!Restore()) {
            return false;
        }
        result = m_surface->Flip(target);
    }
    return QNDDCheck(result);
}

// Tries memory kinds in turn and records the one obtained, not the one asked for. Type 1 is tried
// in local video memory, then as type 4 in non-local, then in system memory, where m_memoryType
// becomes 0. Types outside 1 to 4, or the systemMemoryBuffers setting, go straight to system
// memory. The old m_surface pointer is overwritten without a release, so the wrapper must be empty
// on entry.
bool cQNDDSurface::CreateInMemory(i32 memoryType) {
    plat::SurfaceDevice* device = QNGetSurfaceDevice();
    if (!device) {
        return false;
    }
    m_surface = nullptr;
    if (memoryType >= 1 && memoryType <= 4 && !QNGetBufferSystem().systemMemoryBuffers) {
        i32 type = memoryType;
        for (;;) {
            m_desc.caps |= plat::kSurfaceVideoMemory;
            if (type == 4) {
                m_desc.caps |= plat::kSurfaceNonLocalVideoMemory;
                m_inLocalVideoMemory = false;
            } else {
                m_inLocalVideoMemory = true;
            }
            if (QNDDCheck(device->CreateSurface(&m_desc, &m_surface))) {
                m_memoryType = type;
                return true;
            }
            m_surface = nullptr;
            // Type 3 has no fallback: the caller gets local video memory or a failure.
            if (type == 3) {
                m_inLocalVideoMemory = false;
                return false;
            }
            if (type != 4) {
                type = 4;
                continue;
            }
            // Both video memory flags have to go before the system memory flag is set, since the
            // descriptor is reused from the failed attempts.
            m_desc.caps &= ~(plat::kSurfaceVideoMemory | plat::kSurfaceNonLocalVideoMemory);
            m_desc.caps |= plat::kSurfaceSystemMemory;
            break;
        }
    } else {
        m_desc.caps |= plat::kSurfaceSystemMemory;
    }
    m_inLocalVideoMemory = false;
    if (QNDDCheck(device->CreateSurface(&m_desc, &m_surface))) {
        m_memoryType = 0;
        return true;
    }
    m_surface = nullptr;
    return false;
}
