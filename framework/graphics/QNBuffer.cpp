#include "QNBuffer.h"

#include "QNDD3DSurface.h"
#include "QNDDZBufferSurface.h"
#include "QNDisplayW95.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNString.h"
#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <vector>

namespace {

sQNBufferSystem g_system;

bool HasAccess(u32 flags) {
    return (flags & kLockAccessMask) != 0;
}

bool IsEmpty(const sQNRect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

// rect is not empty and lies inside {0, 0, width, height}.
bool IsInside(const sQNRect& r, const sQNRect& bounds) {
    return !IsEmpty(r) && r.left >= bounds.left && r.top >= bounds.top && r.right <= bounds.right &&
           r.bottom <= bounds.bottom;
}

sQNRect Intersect(const sQNRect& a, const sQNRect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
}

// Coordinates that left the 32-bit range wrap and are refused further on.
i32 Wrap(i64 v) {
    return static_cast<i32>(v);
}

// A float product that is turned back into a coordinate; kept representable.
i32 ToCoordinate(float v) {
    if (!(v > -2147483520.0f)) {
        return INT32_MIN;
    }
    if (v > 2147483520.0f) {
        return INT32_MAX;
    }
    return static_cast<i32>(v);
}

// Clips dst to target's bounds and to clip, moving src along.
bool ClipRectsTo(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (dst->right > width) {
        const i64 k = static_cast<i64>(dst->right) - width;
        dst->right = width;
        src->right = Wrap(src->right - k);
        if (dst->right <= dst->left) {
            return false;
        }
    }
    if (dst->left < 0) {
        const i64 k = -static_cast<i64>(dst->left);
        dst->left = 0;
        src->left = Wrap(src->left + k);
        if (dst->left >= dst->right) {
            return false;
        }
    }
    if (dst->bottom > height) {
        const i64 k = static_cast<i64>(dst->bottom) - height;
        dst->bottom = height;
        src->bottom = Wrap(src->bottom - k);
        if (dst->bottom <= dst->top) {
            return false;
        }
    }
    if (dst->top < 0) {
        const i64 k = -static_cast<i64>(dst->top);
        dst->top = 0;
        src->top = Wrap(src->top + k);
        if (dst->top >= dst->bottom) {
            return false;
        }
    }
    if (clip) {
        if (dst->right > clip->right) {
            src->right = Wrap(src->right - (static_cast<i64>(dst->right) - clip->right));
            dst->right = clip->right;
        }
        if (clip->left > dst->left) {
            src->left = Wrap(src->left + (static_cast<i64>(clip->left) - dst->left));
            dst->left = clip->left;
        }
        if (dst->bottom > clip->bottom) {
            src->bottom = Wrap(src->bottom - (static_cast<i64>(dst->bottom) - clip->bottom));
            dst->bottom = clip->bottom;
        }
        if (clip->top > dst->top) {
            src->top = Wrap(src->top + (static_cast<i64>(clip->top) - dst->top));
            dst->top = clip->top;
        }
    }
    return dst->left < dst->right && dst->top < dst->bottom;
}

// The stretched form: dst alone is clipped, src is recomputed from the scale. rounded
// moves src's left and top by rounded products (else truncated); mirrorFlags and
// mirrorWidth/Height give the mirror step of the buffer whose operation runs.
bool ClipStretch(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                 bool rounded, u32 mirrorFlags, i32 mirrorWidth, i32 mirrorHeight, float* scaleX,
                 float* scaleY) {
    const i32 l0 = dst->left;
    const i32 t0 = dst->top;
    const i64 dw0 = static_cast<i64>(dst->right) - dst->left;
    const i64 dh0 = static_cast<i64>(dst->bottom) - dst->top;
    const float sx = dw0 != 0 ? static_cast<float>(static_cast<i64>(src->right) - src->left) /
                                    static_cast<float>(dw0)
                              : 0.0f;
    const float sy = dh0 != 0 ? static_cast<float>(static_cast<i64>(src->bottom) - src->top) /
                                    static_cast<float>(dh0)
                              : 0.0f;
    bool moved = false;
    if (dst->right > width) {
        dst->right = width;
        moved = true;
    }
    if (dst->right <= dst->left) {
        return false;
    }
    if (dst->left < 0) {
        dst->left = 0;
        moved = true;
    }
    if (dst->left >= dst->right) {
        return false;
    }
    if (dst->bottom > height) {
        dst->bottom = height;
        moved = true;
    }
    if (dst->bottom <= dst->top) {
        return false;
    }
    if (dst->top < 0) {
        dst->top = 0;
        moved = true;
    }
    if (dst->top >= dst->bottom) {
        return false;
    }
    if (clip) {
        if (dst->right > clip->right) {
            dst->right = clip->right;
            moved = true;
        }
        if (clip->left > dst->left) {
            dst->left = clip->left;
            moved = true;
        }
        if (dst->bottom > clip->bottom) {
            dst->bottom = clip->bottom;
            moved = true;
        }
        if (clip->top > dst->top) {
            dst->top = clip->top;
            moved = true;
        }
    }
    if (IsEmpty(*dst)) {
        return false;
    }
    if (moved) {
        const i32 dw = dst->right - dst->left;
        const i32 dh = dst->bottom - dst->top;
        if ((sx == 0.5f && dw == 1) || (sy == 0.5f && dh == 1)) {
            return false;
        }
        if (dst->left != l0) {
            const float step = static_cast<float>(static_cast<i64>(dst->left) - l0) * sx;
            src->left = Wrap(static_cast<i64>(src->left) +
                             ToCoordinate(rounded ? std::nearbyint(step) : std::trunc(step)));
        }
        if (dst->top != t0) {
            const float step = static_cast<float>(static_cast<i64>(dst->top) - t0) * sy;
            src->top = Wrap(static_cast<i64>(src->top) +
                            ToCoordinate(rounded ? std::nearbyint(step) : std::trunc(step)));
        }
        src->right = ToCoordinate(static_cast<float>(src->left) + static_cast<float>(dw) * sx);
        src->bottom = ToCoordinate(static_cast<float>(src->top) + static_cast<float>(dh) * sy);
        // A source that shrank to nothing keeps one pixel, the one before its edge.
        if (src->left == src->right) {
            if (src->left == 0) {
                src->right = 1;
            } else {
                src->left = src->right - 1;
            }
        }
        if (src->top == src->bottom) {
            if (src->top == 0) {
                src->bottom = 1;
            } else {
                src->top = src->bottom - 1;
            }
        }
        if (mirrorFlags & kBlitMirrorLeftRight) {
            const i32 left = Wrap(static_cast<i64>(mirrorWidth) - src->right);
            src->right = Wrap(static_cast<i64>(mirrorWidth) - src->left);
            src->left = left;
        }
        if (mirrorFlags & kBlitMirrorUpDown) {
            const i32 top = Wrap(static_cast<i64>(mirrorHeight) - src->bottom);
            src->bottom = Wrap(static_cast<i64>(mirrorHeight) - src->top);
            src->top = top;
        }
    }
    if (scaleX) {
        *scaleX = sx;
    }
    if (scaleY) {
        *scaleY = sy;
    }
    return true;
}

// Mode 3 owns its file: it goes with the name.
void DeleteTempFile(const cQNString& name) {
    if (!name.IsEmpty()) {
        plat::DeleteFile(name.Text());
    }
}

} // namespace

const sQNBufferSystem& QNGetBufferSystem() {
    return g_system;
}

void QNBufferSystemStartup(cIQNDisplay* display) {
    if (!display) {
        cIQNFramework* framework = QNFramework();
        display = framework ? framework->GetDisplay() : nullptr;
        if (!display) {
            return;
        }
    }
    cIQNDirectDrawDisplay* access = nullptr;
    if (!display->QueryInterface(kIID_IQNDirectDrawDisplay, reinterpret_cast<void**>(&access)) ||
        !access) {
        return;
    }
    if (g_system.display) {
        g_system.display->Release();
    }
    g_system.display = access;
    // Before the probe, so that its constructor does not start the system again.
    g_system.started = true;
    g_system.systemMemoryBuffers = display->IsSystemMemoryBuffers();

    sQNPixelFormat format(4);
    if (cQNBuffer* probe = new (std::nothrow) cQNBuffer()) {
        probe->Init(16, 16, sQNPixelFormat(4), nullptr, sQNZFormat{}, 1, false);
        probe->GetPixelFormat(&format);
        delete probe;
    }
    g_system.blend = QNBlendFunctionFor(format.code);

    const plat::SurfaceCaps* caps = access->GetCaps();
    g_system.noZBlits = !caps || (caps->flags & plat::kSurfaceCapsZBlits) == 0;
    g_system.isNT = plat::GetVersion() < 0x80000000u;
    g_system.secondaryDriver = access->IsSecondaryDriver();
}

void QNBufferSystemDisplayGone(cIQNDirectDrawDisplay* display) {
    if (display && g_system.display == display) {
        g_system = sQNBufferSystem{};
    }
}

void QNBufferSystemResetForTesting() {
    if (g_system.display) {
        g_system.display->Release();
    }
    g_system = sQNBufferSystem{};
}

bool QNMakeTempFileName(cQNString* out) {
    if (!out) {
        return false;
    }
    std::string path;
    if (!plat::MakeTempFile(plat::GetTempPath(), "QNB_", &path)) {
        out->Assign("");
        return false;
    }
    out->Assign(path.c_str());
    return true;
}

// Life cycle -----------------------------------------------------------------------------

cQNBuffer::cQNBuffer() {
    if (!g_system.started) {
        QNBufferSystemStartup(nullptr);
    }
}

cQNBuffer::~cQNBuffer() {
    FreeSurfaces();
    SetBackingMode(0);
    m_initialized = false;
}

bool cQNBuffer::QueryInterface(u32 iid, void** out) {
    if (!out) {
        return false;
    }
    if (iid == kIID_IQNUnknown || iid == kIID_IQNBuffer) {
        *out = static_cast<cIQNBuffer*>(this);
        AddRef();
        return true;
    }
    return false;
}

u32 cQNBuffer::AddRef() {
    m_counted = true;
    return static_cast<u32>(++m_refCount);
}

u32 cQNBuffer::Release() {
    if (m_counted && m_refCount > 1) {
        return static_cast<u32>(--m_refCount);
    }
    m_refCount = 0;
    delete this;
    return 0;
}

bool cQNBuffer::Init(u32 width, u32 height, sQNPixelFormat format, cQNPalette* palette,
                     sQNZFormat zFormat, u32 memoryType, bool texture) {
    if (m_initialized || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return false;
    }
    m_bounds = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    m_pixelFormat = format;
    m_palette = palette;
    m_zFormat = zFormat;
    m_memoryType = memoryType;
    m_texture = texture;
    if (!AllocSurfaces()) {
        return false;
    }
    m_initialized = true;
    return true;
}

bool cQNBuffer::Shutdown() {
    FreeSurfaces();
    SetBackingMode(0);
    m_initialized = false;
    return true;
}

bool cQNBuffer::Resume() {
    switch (m_backingMode) {
    case 1:
        return m_backingCallback ? m_backingCallback(m_backingData, m_backingArg) : true;
    case 2: {
        if (!m_backingCopy || !Lock(0x10)) {
            return false;
        }
        const bool copied = BlitUnclipped(m_backingCopy, &m_bounds, &m_bounds);
        Unlock(0x10);
        return copied;
    }
    case 3:
        return false;
    default:
        return true;
    }
}

bool cQNBuffer::Suspend() {
    return Shutdown();
}

bool cQNBuffer::SaveContents() {
    switch (m_backingMode) {
    case 2: {
        if (!m_backingCopy || !m_backingCopy->Lock(0x10)) {
            return false;
        }
        const bool copied = m_backingCopy->BlitUnclipped(this, &m_bounds, &m_bounds);
        m_backingCopy->Unlock(0x10);
        return copied;
    }
    case 3:
        return false;
    default:
        return true;
    }
}

bool cQNBuffer::AllocSurfaces() {
    m_colourSurface = new (std::nothrow) cQNDD3DSurface();
    if (!m_colourSurface) {
        return false;
    }
    if (!CreateSurfaces()) {
        m_colourSurface->Release();
        delete m_colourSurface;
        m_colourSurface = nullptr;
        return false;
    }
    return true;
}

bool cQNBuffer::CreateSurfaces() {
    if (!m_colourSurface->Create(static_cast<u32>(m_bounds.right),
                                 static_cast<u32>(m_bounds.bottom), &m_pixelFormat,
                                 static_cast<i32>(m_memoryType), m_texture)) {
        return false;
    }
    m_colourSurface->SetBlitState(&m_blitState);
    if (m_colourSurface->GetMemoryType() != 0) {
        // A surface that can be lost gets a fresh backing store and tells this buffer.
        const i32 mode = m_backingMode;
        m_backingMode = 0;
        SetBackingMode(mode);
        m_colourSurface->SetOwner(this);
    } else {
        SetBackingMode(0);
        m_colourSurface->SetOwner(nullptr);
    }
    if ((m_pixelFormat.code == 2 || m_pixelFormat.code == 3) && m_palette) {
        m_colourSurface->SetPalette(m_palette);
    }
    if (m_zFormat.bits > 0) {
        if (!MakeZSurface()) {
            return false;
        }
        m_zSurface->SetBlitState(&m_blitState);
        m_zSurface->SetOwner(this);
    }
    return true;
}

bool cQNBuffer::MakeZSurface() {
    m_zSurface = new (std::nothrow) cQNDDZBufferSurface();
    if (!m_zSurface) {
        return false;
    }
    if (!CreateZSurface()) {
        m_zSurface->Release();
        delete m_zSurface;
        m_zSurface = nullptr;
        return false;
    }
    return true;
}

bool cQNBuffer::CreateZSurface() {
    const i32 kind = m_colourSurface->IsInLocalVideoMemory() ? 3 : 0;
    if (!m_zSurface->Create(static_cast<u32>(m_bounds.right), static_cast<u32>(m_bounds.bottom),
                            &m_zFormat, kind)) {
        return false;
    }
    return m_colourSurface->AttachZ(m_zSurface);
}

bool cQNBuffer::FreeSurfaces() {
    if (m_zSurface) {
        m_zSurface->Release();
        delete m_zSurface;
        m_zSurface = nullptr;
    }
    if (m_colourSurface) {
        m_colourSurface->Release();
        delete m_colourSurface;
        m_colourSurface = nullptr;
    }
    // The locks went with the memory.
    m_lockCount = 0;
    m_lockFlags = 0;
    m_zLockFlags = 0;
    std::fill(std::begin(m_lockBits), std::end(m_lockBits), 0);
    std::fill(std::begin(m_zLockBits), std::end(m_zLockBits), 0);
    return true;
}

bool cQNBuffer::RefreshValid() {
    if (!m_colourSurface || !m_colourSurface->IsCreated() ||
        (m_zSurface && !m_zSurface->IsCreated())) {
        m_initialized = false;
        return false;
    }
    m_initialized = true;
    return true;
}

// Locks ------------------------------------------------------------------------------------

bool cQNBuffer::LockSide(u32 flags, bool zSide) {
    cQNDDSurface* surface = zSide ? static_cast<cQNDDSurface*>(m_zSurface) : m_colourSurface;
    if (HasAccess(flags)) {
        if (!surface || !surface->Lock()) {
            return false;
        }
    } else if (HasAccess(m_lockFlags)) {
        return false; // surface blits and fills cannot run on locked memory
    }
    u32& held = zSide ? m_zLockFlags : m_lockFlags;
    i32* counts = zSide ? m_zLockBits : m_lockBits;
    held |= flags;
    for (u32 bit = 0; bit < 32; ++bit) {
        if (flags & (1u << bit)) {
            ++counts[bit];
        }
    }
    ++m_lockCount;
    return true;
}

bool cQNBuffer::UnlockSide(u32 flags, bool zSide) {
    i32* counts = zSide ? m_zLockBits : m_lockBits;
    if (m_lockCount <= 0) {
        return false;
    }
    for (u32 bit = 0; bit < 32; ++bit) {
        if ((flags & (1u << bit)) && counts[bit] <= 0) {
            return false;
        }
    }
    cQNDDSurface* surface = zSide ? static_cast<cQNDDSurface*>(m_zSurface) : m_colourSurface;
    if (HasAccess(flags) && (!surface || !surface->Unlock())) {
        return false;
    }
    u32& held = zSide ? m_zLockFlags : m_lockFlags;
    for (u32 bit = 0; bit < 32; ++bit) {
        if ((flags & (1u << bit)) && --counts[bit] == 0) {
            held &= ~(1u << bit);
        }
    }
    --m_lockCount;
    return true;
}

bool cQNBuffer::Lock(u32 flags) {
    return LockSide(flags, false);
}

bool cQNBuffer::Unlock(u32 flags) {
    return UnlockSide(flags, false);
}

bool cQNBuffer::IsLocked() {
    return m_lockCount != 0;
}

bool cQNBuffer::LockZ(u32 flags) {
    return LockSide(flags, true);
}

bool cQNBuffer::UnlockZ(u32 flags) {
    return UnlockSide(flags, true);
}

bool cQNBuffer::IsZLocked() {
    return m_zLockFlags != 0;
}

// Accessors --------------------------------------------------------------------------------

u32 cQNBuffer::GetWidth() {
    return static_cast<u32>(m_bounds.right);
}

u32 cQNBuffer::GetHeight() {
    return static_cast<u32>(m_bounds.bottom);
}

sQNRect* cQNBuffer::GetRect(sQNRect* out) {
    if (out) {
        *out = m_bounds;
    }
    return out;
}

const sQNRect* cQNBuffer::GetRectPtr() {
    return &m_bounds;
}

u32 cQNBuffer::GetMemorySize() {
    const u64 rounded = ((static_cast<u64>(m_bounds.right) - 1) | 3) + 1;
    const u64 height = static_cast<u64>(m_bounds.bottom);
    u64 size = 0;
    if (m_colourSurface) {
        size += rounded * (m_pixelFormat.bits / 8) * height;
    }
    if (m_zSurface) {
        size += rounded * (m_zFormat.bits / 8) * height;
    }
    return static_cast<u32>(size);
}

sQNPixelFormat* cQNBuffer::GetPixelFormat(sQNPixelFormat* out) {
    if (out) {
        *out = m_pixelFormat;
    }
    return out;
}

sQNPixelFormat* cQNBuffer::GetPixelFormat(sQNPixelFormat* out) const {
    if (out) {
        *out = m_pixelFormat;
    }
    return out;
}

cQNPalette* cQNBuffer::GetPalette() {
    return m_palette;
}

cQNPalette* cQNBuffer::SetPalette(cQNPalette* palette) {
    cQNPalette* previous = m_palette;
    m_palette = palette;
    return previous;
}

u32 cQNBuffer::GetBitsPerPixel() {
    return m_pixelFormat.bits;
}

u32 cQNBuffer::GetBytesPerPixel() {
    return m_pixelFormat.bits / 8;
}

bool cQNBuffer::IsInVideoMemory() {
    if (m_zSurface && !m_zSurface->IsInLocalVideoMemory()) {
        return false;
    }
    if (m_colourSurface && !m_colourSurface->IsInLocalVideoMemory()) {
        return false;
    }
    return true;
}

bool cQNBuffer::IsTexture() {
    return m_texture;
}

sQNZFormat* cQNBuffer::GetZFormat(sQNZFormat* out) {
    if (out) {
        *out = m_zFormat;
    }
    return out;
}

bool cQNBuffer::HasZBuffer() {
    return m_zFormat.bits > 0;
}

u8* cQNBuffer::GetBits() {
    return m_colourSurface && HasAccess(m_lockFlags) ? m_colourSurface->GetBits() : nullptr;
}

u32 cQNBuffer::GetPitch() {
    return m_colourSurface ? static_cast<u32>(m_colourSurface->GetPitch()) : 0;
}

u8* cQNBuffer::GetZBits() {
    return m_zSurface && HasAccess(m_zLockFlags) ? m_zSurface->GetBits() : nullptr;
}

u32 cQNBuffer::GetZPitch() {
    return m_zSurface ? static_cast<u32>(m_zSurface->GetPitch()) : 0;
}

cQNDD3DSurface* cQNBuffer::GetColorSurface() {
    return m_colourSurface;
}

cQNDDZBufferSurface* cQNBuffer::GetZSurface() {
    return m_zSurface;
}

bool cQNBuffer::ApplyPalette() {
    if ((m_pixelFormat.code == 2 || m_pixelFormat.code == 3) && m_palette && m_colourSurface) {
        return m_colourSurface->SetPalette(m_palette);
    }
    return false;
}

// Backing store ----------------------------------------------------------------------------

void cQNBuffer::LeaveBackingMode() {
    if (m_backingCopy) {
        delete m_backingCopy;
        m_backingCopy = nullptr;
    }
    if (m_backingFile) {
        DeleteTempFile(*m_backingFile);
        delete m_backingFile;
        m_backingFile = nullptr;
    }
    m_backingCallback = nullptr;
    m_backingData = 0;
    m_backingArg = 0;
}

void cQNBuffer::SetBackingMode(i32 mode) {
    if (mode == -1) {
        mode = 0;
    }
    // Nothing of a surface in system memory can be lost.
    if (mode != 0 && m_colourSurface && m_colourSurface->IsCreated() &&
        m_colourSurface->GetMemoryType() == 0) {
        mode = 0;
    }
    if (mode == m_backingMode) {
        return;
    }
    LeaveBackingMode();
    if (RefreshValid()) {
        if (mode == 2) {
            Clone(&m_backingCopy, 0);
        } else if (mode == 3) {
            m_backingFile = new (std::nothrow) cQNString();
            if (m_backingFile) {
                QNMakeTempFileName(m_backingFile);
            }
        }
    }
    m_backingMode = mode;
    if (m_colourSurface) {
        m_colourSurface->SetOwner(this);
    }
}

void cQNBuffer::SetRestoreCallback(QNRestoreCallback callback, QNWord a, QNWord b) {
    if (m_backingMode != 1) {
        SetBackingMode(1);
    }
    m_backingCallback = callback;
    m_backingData = a;
    m_backingArg = b;
}

// Pixels, keys and blit state ----------------------------------------------------------------

u32 cQNBuffer::GetPixel(u32 x, u32 y) {
    const u8* bits = GetBits();
    if (!bits) {
        return 0;
    }
    const u64 pitch = static_cast<u64>(m_colourSurface->GetPitch());
    if (m_pixelFormat.bits == 16) {
        return reinterpret_cast<const u16*>(bits)[pitch * y / 2 + x];
    }
    return bits[pitch * y + x];
}

void cQNBuffer::PutPixel(u32 x, u32 y, u32 value) {
    u8* bits = GetBits();
    if (!bits) {
        return;
    }
    const u64 pitch = static_cast<u64>(m_colourSurface->GetPitch());
    if (m_pixelFormat.bits == 16) {
        reinterpret_cast<u16*>(bits)[pitch * y / 2 + x] = static_cast<u16>(value);
    } else {
        bits[pitch * y + x] = static_cast<u8>(value);
    }
}

void cQNBuffer::BlendPixel(u32 x, u32 y, u32 colour, float alpha) {
    u8* bits = GetBits();
    if (!bits || m_pixelFormat.bits != 16) {
        return;
    }
    const u64 pitch = static_cast<u64>(m_colourSurface->GetPitch());
    g_system.blend(&reinterpret_cast<u16*>(bits)[pitch * y / 2 + x], static_cast<u16>(colour),
                   alpha);
}

// The Z memory is indexed with the Z surface's pitch, which is the colour pitch of a
// 16-bit buffer.
u32 cQNBuffer::GetZ(u32 x, u32 y) {
    const u8* bits = GetZBits();
    if (!bits || m_zSurface->GetDepth() != 16) {
        return 0;
    }
    const u64 pitch = static_cast<u64>(m_zSurface->GetPitch());
    return reinterpret_cast<const u16*>(bits)[pitch * y / 2 + x];
}

void cQNBuffer::PutZ(u32 x, u32 y, u32 depth) {
    u8* bits = GetZBits();
    if (!bits || m_zSurface->GetDepth() != 16) {
        return;
    }
    const u64 pitch = static_cast<u64>(m_zSurface->GetPitch());
    reinterpret_cast<u16*>(bits)[pitch * y / 2 + x] = static_cast<u16>(depth);
}

bool cQNBuffer::SetColorKey(u32 colour) {
    m_blitState.keyLow = colour;
    m_blitState.flags |= kBlitKey;
    if (m_blitState.flags & kBlitKeyResetsZ) {
        m_blitState.keyHigh = 0;
        m_blitState.flags |= kBlitZConst;
    }
    SetBlitState(&m_blitState);
    return true;
}

bool cQNBuffer::IsColorKeyOn() {
    return (m_blitState.flags & kBlitKey) != 0;
}

bool cQNBuffer::IsKeyPixel(u32 x, u32 y) {
    return IsColorKeyOn() && x < GetWidth() && y < GetHeight() && GetBits() &&
           GetPixel(x, y) == m_blitState.keyLow;
}

bool cQNBuffer::GetColorKey(u32* out) {
    if (!IsColorKeyOn()) {
        return false;
    }
    if (out) {
        *out = m_blitState.keyLow;
    }
    return true;
}

bool cQNBuffer::ColorKeyOff() {
    m_blitState.flags &= ~kBlitKey;
    if (m_blitState.flags & kBlitKeyResetsZ) {
        m_blitState.keyHigh = 0;
        m_blitState.flags |= kBlitZConst;
    }
    SetBlitState(&m_blitState);
    return true;
}

void cQNBuffer::SetBlitFlags(u32 flags) {
    m_blitState.flags |= flags;
    if (g_system.noZBlits) {
        return;
    }
    const u32 op = (flags & kBlitZLessEqual) ? 4 : (flags & kBlitZLess) ? 2 : 8;
    if (m_colourSurface) {
        m_colourSurface->SetZBlit(op);
    }
    if (m_zSurface) {
        m_zSurface->SetZBlit(op);
    }
}

void cQNBuffer::ClearZTestFlags() {
    m_blitState.flags &= ~kBlitZGroup;
    if (g_system.noZBlits) {
        return;
    }
    if (m_colourSurface) {
        m_colourSurface->ClearZBlit();
    }
    if (m_zSurface) {
        m_zSurface->ClearZBlit();
    }
}

void cQNBuffer::SetBlitState(const sQNBlitState* state) {
    if (state && state != &m_blitState) {
        m_blitState = *state;
    }
    if (m_colourSurface) {
        m_colourSurface->SetBlitState(&m_blitState);
    }
    if (m_zSurface) {
        m_zSurface->SetBlitState(&m_blitState);
    }
}

sQNBlitState* cQNBuffer::GetBlitStatePtr() {
    return &m_blitState;
}

sQNBlitState* cQNBuffer::GetBlitState(sQNBlitState* out) {
    if (out) {
        *out = m_blitState;
    }
    return out;
}

// Colours ----------------------------------------------------------------------------------

u32 cQNBuffer::RGBToPixel(u8 r, u8 g, u8 b) {
    u16 pixel = 0;
    return QNRGBToPixel16(m_pixelFormat.code, r, g, b, &pixel) ? pixel : 0;
}

bool cQNBuffer::RGBToPixelOut(u16* out, u8 r, u8 g, u8 b) {
    return QNRGBToPixel16(m_pixelFormat.code, r, g, b, out);
}

bool cQNBuffer::PixelToRGB(u16 pixel, u8* r, u8* g, u8* b) {
    return QNPixelToRGB16(m_pixelFormat.code, pixel, r, g, b);
}

bool cQNBuffer::ConvertPixel(u16* pixel, u32 from, u32 to) {
    return QNConvertPixel16(pixel, from, to == 1 ? m_pixelFormat.code : to);
}

bool cQNBuffer::ConvertPixels(u32 from, u32 to) {
    if (to == 1) {
        to = m_pixelFormat.code;
    }
    if (from == to) {
        return true;
    }
    // Only 16-bit pixels convert, and only between the layouts 5 to 8.
    if (m_pixelFormat.bits != 16 || !QNConvertPixel16(nullptr, from, to)) {
        return false;
    }
    m_pixelFormat.code = to;
    u16 key = static_cast<u16>(m_blitState.keyLow);
    QNConvertPixel16(&key, from, to);
    m_blitState.keyLow = key;
    // The surfaces key their blits on the converted value too.
    SetBlitState(&m_blitState);
    if (!Lock(0x40)) {
        return false;
    }
    QNConvertPixels16(GetBits(), m_colourSurface->GetPitch(), GetWidth(), GetHeight(), from, to);
    Unlock(0x40);
    return true;
}

// Fills ------------------------------------------------------------------------------------

bool cQNBuffer::FillAll(u32 colour, const sQNRect* clip) {
    return FillRect(colour, &m_bounds, clip);
}

bool cQNBuffer::FillCoords(u32 colour, i32 left, i32 top, i32 right, i32 bottom,
                           const sQNRect* clip) {
    const sQNRect rect{left, top, right, bottom};
    return FillRect(colour, &rect, clip);
}

bool cQNBuffer::FillRect(u32 colour, const sQNRect* rect, const sQNRect* clip) {
    sQNRect d = rect ? *rect : m_bounds;
    sQNRect s{0, 0, Wrap(static_cast<i64>(d.right) - d.left),
              Wrap(static_cast<i64>(d.bottom) - d.top)};
    if (!ClipRects(this, &s, &d, clip)) {
        return false;
    }
    return FillRectUnclipped(colour, &d);
}

bool cQNBuffer::Clear(u32 colour) {
    return FillRectUnclipped(colour, &m_bounds);
}

bool cQNBuffer::FillCoordsUnclipped(u32 colour, i32 left, i32 top, i32 right, i32 bottom) {
    const sQNRect rect{left, top, right, bottom};
    return FillRectUnclipped(colour, &rect);
}

bool cQNBuffer::FillRectUnclipped(u32 colour, const sQNRect* rect) {
    return m_colourSurface && m_colourSurface->Fill(colour, rect);
}

bool cQNBuffer::ClearZ(u32 depth) {
    return FillZRect(depth, &m_bounds);
}

bool cQNBuffer::FillZRect(u32 depth, const sQNRect* rect) {
    return HasZBuffer() && m_zSurface && m_zSurface->Fill(depth, rect);
}

// The flood fills: plain ones keep a stack of pixels, the fast ones a stack of span seeds.
template <class Fillable>
bool cQNBuffer::Flood(i32 x, i32 y, u32 colour, Fillable fillable, bool fast) {
    u8* bits = GetBits();
    const i32 width = m_bounds.right;
    const i32 height = m_bounds.bottom;
    const i64 pitch = m_colourSurface->GetPitch();
    const u16 value = static_cast<u16>(colour);
    auto at = [&](i32 px, i32 py) -> u16& { return reinterpret_cast<u16*>(bits + py * pitch)[px]; };
    struct sSeed {
        i32 x, y;
    };
    std::vector<sSeed> stack;
    stack.push_back({x, y});
    if (!fast) {
        while (!stack.empty()) {
            const sSeed p = stack.back();
            stack.pop_back();
            if (!fillable(at(p.x, p.y))) {
                continue;
            }
            at(p.x, p.y) = value;
            if (p.x > 0 && fillable(at(p.x - 1, p.y))) {
                stack.push_back({p.x - 1, p.y});
            }
            if (p.x + 1 < width && fillable(at(p.x + 1, p.y))) {
                stack.push_back({p.x + 1, p.y});
            }
            if (p.y > 0 && fillable(at(p.x, p.y - 1))) {
                stack.push_back({p.x, p.y - 1});
            }
            if (p.y + 1 < height && fillable(at(p.x, p.y + 1))) {
                stack.push_back({p.x, p.y + 1});
            }
        }
        return true;
    }
    while (!stack.empty()) {
        const sSeed p = stack.back();
        stack.pop_back();
        if (!fillable(at(p.x, p.y))) {
            continue;
        }
        i32 left = p.x;
        while (left > 0 && fillable(at(left - 1, p.y))) {
            --left;
        }
        i32 right = p.x;
        while (right + 1 < width && fillable(at(right + 1, p.y))) {
            ++right;
        }
        for (i32 i = left; i <= right; ++i) {
            at(i, p.y) = value;
        }
        for (i32 row : {p.y + 1, p.y - 1}) {
            if (row < 0 || row >= height) {
                continue;
            }
            bool inRun = false;
            for (i32 i = left; i <= right; ++i) {
                const bool f = fillable(at(i, row));
                if (f && !inRun) {
                    stack.push_back({i, row});
                }
                inRun = f;
            }
        }
    }
    return true;
}

bool cQNBuffer::FloodFill(i32 x, i32 y, u32 colour) {
    if (m_pixelFormat.bits != 16 || !GetBits() || x < 0 || y < 0 || x >= m_bounds.right ||
        y >= m_bounds.bottom) {
        return false;
    }
    const u32 target = GetPixel(static_cast<u32>(x), static_cast<u32>(y));
    // The low 16 bits are what is written: equal ones would never stop the fill.
    if (colour == target || (colour & 0xFFFF) == target) {
        return false;
    }
    const u16 t = static_cast<u16>(target);
    return Flood(
        x, y, colour, [t](u16 p) { return p == t; }, false);
}

bool cQNBuffer::FloodFillFast(i32 x, i32 y, u32 colour) {
    if (m_pixelFormat.bits != 16 || !GetBits() || x < 0 || y < 0 || x >= m_bounds.right ||
        y >= m_bounds.bottom) {
        return false;
    }
    const u32 target = GetPixel(static_cast<u32>(x), static_cast<u32>(y));
    if (colour == target || (colour & 0xFFFF) == target) {
        return false;
    }
    const u16 t = static_cast<u16>(target);
    return Flood(
        x, y, colour, [t](u16 p) { return p == t; }, true);
}

bool cQNBuffer::BoundaryFill(i32 x, i32 y, u32 colour, u32 border) {
    if (colour == border || m_pixelFormat.bits != 16 || !GetBits() || x < 0 || y < 0 ||
        x >= m_bounds.right || y >= m_bounds.bottom) {
        return false;
    }
    const u16 c = static_cast<u16>(colour);
    const u16 b = static_cast<u16>(border);
    return Flood(
        x, y, colour, [c, b](u16 p) { return p != b && p != c; }, false);
}

bool cQNBuffer::BoundaryFillFast(i32 x, i32 y, u32 colour, u32 border) {
    if (colour == border || m_pixelFormat.bits != 16 || !GetBits() || x < 0 || y < 0 ||
        x >= m_bounds.right || y >= m_bounds.bottom) {
        return false;
    }
    const u16 c = static_cast<u16>(colour);
    const u16 b = static_cast<u16>(border);
    return Flood(
        x, y, colour, [c, b](u16 p) { return p != b && p != c; }, true);
}

// Clipping ---------------------------------------------------------------------------------

bool cQNBuffer::ClipRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (!target || !src || !dst) {
        return false;
    }
    return ClipRectsTo(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip);
}

bool cQNBuffer::ClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                                 float* scaleX, float* scaleY) {
    if (!target || !src || !dst) {
        return false;
    }
    return ClipStretch(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip, true, m_blitState.flags, m_bounds.right, m_bounds.bottom,
                       scaleX, scaleY);
}

bool QNClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (!target || !src || !dst) {
        return false;
    }
    return ClipStretch(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip, false, 0, 0, 0, nullptr, nullptr);
}

// Blits ------------------------------------------------------------------------------------

bool cQNBuffer::SurfaceBlit(cQNBuffer* dst, cQNBuffer* src, const sQNRect* s, const sQNRect* d) {
    if (!dst->m_colourSurface || !src->m_colourSurface) {
        return false;
    }
    return dst->m_colourSurface->Blt(src->m_colourSurface, s, d);
}

namespace {

sQNRect SourceOf(cQNBuffer* src, const sQNRect* srcRect) {
    return srcRect ? *srcRect : *src->GetRectPtr();
}

sQNRect DestinationOf(const sQNRect* dstRect, const sQNRect& s) {
    if (dstRect) {
        return *dstRect;
    }
    return {0, 0, Wrap(static_cast<i64>(s.right) - s.left),
            Wrap(static_cast<i64>(s.bottom) - s.top)};
}

} // namespace

bool cQNBuffer::BlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                              const sQNBlitState* state) {
    SetBlitState(state);
    return Blit(src, srcRect, dstRect, nullptr);
}

bool cQNBuffer::Blit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                     const sQNRect* clip) {
    if (!src) {
        return false;
    }
    sQNRect s = SourceOf(src, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (!ClipRects(this, &s, &d, clip)) {
        return false;
    }
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return ConvertBlit(src, &s, &d, nullptr);
    }
    return SurfaceBlit(this, src, &s, &d);
}

bool cQNBuffer::BlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                       const sQNRect* dstRect, const sQNBlitState* state) {
    SetBlitState(state);
    return BlitUnclipped(src, srcRect, dstRect);
}

bool cQNBuffer::BlitUnclipped(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect) {
    if (!src) {
        return false;
    }
    sQNRect s = SourceOf(src, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return ConvertBlit(src, &s, &d, nullptr);
    }
    return SurfaceBlit(this, src, &s, &d);
}

bool cQNBuffer::StretchBlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                     const sQNBlitState* state) {
    SetBlitState(state);
    return StretchBlit(src, srcRect, dstRect, nullptr);
}

bool cQNBuffer::StretchBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                            const sQNRect* clip) {
    if (!src) {
        return false;
    }
    sQNRect s = SourceOf(src, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (!ClipStretchRects(this, &s, &d, clip, nullptr, nullptr)) {
        return false;
    }
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return ConvertStretchBlit(src, &s, &d, nullptr);
    }
    return SurfaceBlit(this, src, &s, &d);
}

bool cQNBuffer::StretchBlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                              const sQNRect* dstRect, const sQNBlitState* state) {
    SetBlitState(state);
    return StretchBlitUnclipped(src, srcRect, dstRect);
}

bool cQNBuffer::StretchBlitUnclipped(cQNBuffer* src, const sQNRect* srcRect,
                                     const sQNRect* dstRect) {
    if (!src) {
        return false;
    }
    sQNRect s = SourceOf(src, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return ConvertStretchBlit(src, &s, &d, nullptr);
    }
    return SurfaceBlit(this, src, &s, &d);
}

bool cQNBuffer::BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                       const sQNRect* clip) {
    if (!dst) {
        return false;
    }
    sQNRect s = SourceOf(this, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (!ClipRects(dst, &s, &d, clip)) {
        return false;
    }
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        return dst->ConvertBlit(this, &s, &d, nullptr);
    }
    return SurfaceBlit(dst, this, &s, &d);
}

bool cQNBuffer::BlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect) {
    if (!dst) {
        return false;
    }
    sQNRect s = SourceOf(this, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        return dst->ConvertBlit(this, &s, &d, nullptr);
    }
    return SurfaceBlit(dst, this, &s, &d);
}

bool cQNBuffer::StretchBlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                              const sQNRect* clip) {
    if (!dst) {
        return false;
    }
    sQNRect s = SourceOf(this, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (!ClipStretchRects(dst, &s, &d, clip, nullptr, nullptr)) {
        return false;
    }
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        return dst->ConvertStretchBlit(this, &s, &d, nullptr);
    }
    return SurfaceBlit(dst, this, &s, &d);
}

bool cQNBuffer::StretchBlitToUnclipped(cQNBuffer* dst, const sQNRect* srcRect,
                                       const sQNRect* dstRect) {
    if (!dst) {
        return false;
    }
    sQNRect s = SourceOf(this, srcRect);
    sQNRect d = DestinationOf(dstRect, s);
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        return dst->ConvertStretchBlit(this, &s, &d, nullptr);
    }
    return SurfaceBlit(dst, this, &s, &d);
}

bool cQNBuffer::CopyFrom(cQNBuffer* src) {
    if (!src) {
        return false;
    }
    const i32 w = std::min(m_bounds.right, src->m_bounds.right);
    const i32 h = std::min(m_bounds.bottom, src->m_bounds.bottom);
    if (!Lock(0x10)) {
        return false;
    }
    const sQNRect r{0, 0, w, h};
    const bool copied = BlitUnclipped(src, &r, &r);
    const bool unlocked = Unlock(0x10);
    return copied && unlocked;
}

bool cQNBuffer::CopyZBits(cQNBuffer* src, u32) {
    if (!src || !m_zSurface || !src->m_zSurface) {
        return false;
    }
    cQNDDZBufferSurface* mine = m_zSurface;
    cQNDDZBufferSurface* theirs = src->m_zSurface;
    const u64 rowBytes = static_cast<u64>(mine->GetWidth()) * (mine->GetDepth() / 8);
    // The rows are read from src's Z memory: it must hold as many, as long.
    if (theirs->GetHeight() < mine->GetHeight() ||
        static_cast<u64>(theirs->GetWidth()) * (theirs->GetDepth() / 8) < rowBytes) {
        return false;
    }
    if (!mine->Lock()) {
        return false;
    }
    if (!theirs->Lock()) {
        mine->Unlock();
        return false;
    }
    for (u32 y = 0; y < mine->GetHeight(); ++y) {
        std::memmove(mine->GetBits() + static_cast<i64>(y) * mine->GetPitch(),
                     theirs->GetBits() + static_cast<i64>(y) * theirs->GetPitch(),
                     static_cast<size_t>(rowBytes));
    }
    mine->Unlock();
    theirs->Unlock();
    return true;
}

bool cQNBuffer::CopyZBuffer(cQNBuffer* src) {
    if (!src || !HasZBuffer() || !src->HasZBuffer()) {
        return false;
    }
    return CopyZBits(src, 0x100);
}

namespace {

struct sTiling {
    i64 tw, th;
    i64 gx, gy; // grid offsets, at most 0
};

sTiling TilingOf(const sQNRect& tile, i32 offsetX, i32 offsetY) {
    sTiling t;
    t.tw = static_cast<i64>(tile.right) - tile.left;
    t.th = static_cast<i64>(tile.bottom) - tile.top;
    t.gx = offsetX % t.tw;
    t.gy = offsetY % t.th;
    if (t.gx > 0) {
        t.gx -= t.tw;
    }
    if (t.gy > 0) {
        t.gy -= t.th;
    }
    return t;
}

} // namespace

bool cQNBuffer::TileBlit(cQNBuffer* src, const sQNRect* tile, const sQNRect* area, i32 offsetX,
                         i32 offsetY, const sQNRect* clip) {
    if (!src || !tile || !area || !IsInside(*tile, src->m_bounds)) {
        return false;
    }
    sQNRect region = Intersect(*area, m_bounds);
    if (clip) {
        region = Intersect(region, *clip);
    }
    const sTiling t = TilingOf(*tile, offsetX, offsetY);
    if (IsEmpty(region)) {
        return true;
    }
    // The grid stays put: the first column and row are those that hold the region's corner.
    i64 x0 = area->left + t.gx;
    i64 y0 = area->top + t.gy;
    if (region.left > x0) {
        x0 += (region.left - x0) / t.tw * t.tw;
    }
    if (region.top > y0) {
        y0 += (region.top - y0) / t.th * t.th;
    }
    for (i64 y = y0; y < region.bottom; y += t.th) {
        for (i64 x = x0; x < region.right; x += t.tw) {
            const i64 l = std::max<i64>(x, region.left);
            const i64 tp = std::max<i64>(y, region.top);
            const i64 r = std::min<i64>(x + t.tw, region.right);
            const i64 b = std::min<i64>(y + t.th, region.bottom);
            const sQNRect d{Wrap(l), Wrap(tp), Wrap(r), Wrap(b)};
            const sQNRect s{Wrap(tile->left + (l - x)), Wrap(tile->top + (tp - y)),
                            Wrap(tile->left + (r - x)), Wrap(tile->top + (b - y))};
            SurfaceBlit(this, src, &s, &d);
        }
    }
    return true;
}

bool cQNBuffer::TileBlitUnclipped(cQNBuffer* src, const sQNRect* tile, const sQNRect* area,
                                  i32 offsetX, i32 offsetY) {
    if (!src || !tile || !area || !IsInside(*tile, src->m_bounds)) {
        return false;
    }
    const sTiling t = TilingOf(*tile, offsetX, offsetY);
    if (IsEmpty(*area)) {
        return true;
    }
    // Pieces are cut to the area alone; those that miss the buffer would be refused by the
    // surface, so the walk skips them.
    i64 x0 = area->left + t.gx;
    i64 y0 = area->top + t.gy;
    if (x0 + t.tw <= 0) {
        x0 += (-x0) / t.tw * t.tw;
    }
    if (y0 + t.th <= 0) {
        y0 += (-y0) / t.th * t.th;
    }
    const i64 right = std::min<i64>(area->right, m_bounds.right);
    const i64 bottom = std::min<i64>(area->bottom, m_bounds.bottom);
    for (i64 y = y0; y < bottom; y += t.th) {
        for (i64 x = x0; x < right; x += t.tw) {
            const i64 l = std::max<i64>(x, area->left);
            const i64 tp = std::max<i64>(y, area->top);
            const i64 r = std::min<i64>(x + t.tw, area->right);
            const i64 b = std::min<i64>(y + t.th, area->bottom);
            const sQNRect d{Wrap(l), Wrap(tp), Wrap(r), Wrap(b)};
            const sQNRect s{Wrap(tile->left + (l - x)), Wrap(tile->top + (tp - y)),
                            Wrap(tile->left + (r - x)), Wrap(tile->top + (b - y))};
            SurfaceBlit(this, src, &s, &d);
        }
    }
    return true;
}

bool cQNBuffer::FrameBlit(cQNBuffer* src, const sQNRect* cell, const sQNRect* area,
                          bool fillCentre) {
    if (!src || !cell || !area || IsEmpty(*cell)) {
        return false;
    }
    const i64 cw = static_cast<i64>(cell->right) - cell->left;
    const i64 ch = static_cast<i64>(cell->bottom) - cell->top;
    auto cellAt = [&](i64 i, i64 j) {
        return sQNRect{Wrap(cell->left + i * cw), Wrap(cell->top + j * ch),
                       Wrap(cell->left + (i + 1) * cw), Wrap(cell->top + (j + 1) * ch)};
    };
    const i64 l = area->left;
    const i64 t = area->top;
    const i64 r = area->right;
    const i64 b = area->bottom;
    const bool across = r - cw > l + cw;
    const bool down = b - ch > t + ch;
    auto corner = [&](i64 i, i64 j, i64 x, i64 y) {
        const sQNRect s = cellAt(i, j);
        const sQNRect d{Wrap(x), Wrap(y), Wrap(x + cw), Wrap(y + ch)};
        SurfaceBlit(this, src, &s, &d);
    };
    auto tiled = [&](i64 i, i64 j, i64 left, i64 top, i64 right, i64 bottom) {
        const sQNRect s = cellAt(i, j);
        const sQNRect d{Wrap(left), Wrap(top), Wrap(right), Wrap(bottom)};
        TileBlit(src, &s, &d, 0, 0, nullptr);
    };
    corner(0, 0, l, t);
    if (across) {
        tiled(1, 0, l + cw, t, r - cw, t + ch);
    }
    corner(2, 0, r - cw, t);
    if (down) {
        tiled(0, 1, l, t + ch, l + cw, b - ch);
    }
    if (fillCentre && across && down) {
        tiled(1, 1, l + cw, t + ch, r - cw, b - ch);
    }
    if (down) {
        tiled(2, 1, r - cw, t + ch, r, b - ch);
    }
    corner(0, 2, l, b - ch);
    if (across) {
        tiled(1, 2, l + cw, b - ch, r - cw, b);
    }
    corner(2, 2, r - cw, b - ch);
    return true;
}

bool cQNBuffer::ConvertBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                            const u16* table) {
    if (!src || !srcRect || !dstRect || src == this) {
        return false;
    }
    // The block must lie inside src and fit into this buffer at dstRect's corner: glyph
    // rects come from font files.
    const i64 w = static_cast<i64>(srcRect->right) - srcRect->left;
    const i64 h = static_cast<i64>(srcRect->bottom) - srcRect->top;
    if (!IsInside(*srcRect, src->m_bounds) || dstRect->left < 0 || dstRect->top < 0 ||
        dstRect->left + w > m_bounds.right || dstRect->top + h > m_bounds.bottom) {
        return false;
    }
    const u32 from = src->GetBitsPerPixel();
    if (GetBitsPerPixel() != 16 || (from != 8 && from != 32)) {
        return false;
    }
    // An 8-bit source without a table would take its palette's 16-bit entries.
    if (from == 8 && !table) {
        return false;
    }
    if (!src->Lock(0x40)) {
        return false;
    }
    if (!Lock(0x40)) {
        src->Unlock(0x40);
        return false;
    }
    const u8* sBits = src->GetBits();
    const i64 sPitch = src->GetPitch();
    u8* dBits = GetBits();
    const i64 dPitch = GetPitch();
    for (i64 y = 0; y < h; ++y) {
        const u8* s = sBits + (srcRect->top + y) * sPitch;
        u16* d = reinterpret_cast<u16*>(dBits + (dstRect->top + y) * dPitch) + dstRect->left;
        if (from == 8) {
            const u8 key = static_cast<u8>(src->m_blitState.keyLow);
            s += srcRect->left;
            for (i64 x = 0; x < w; ++x) {
                if (s[x] != key) {
                    d[x] = table[s[x]];
                }
            }
        } else if (m_pixelFormat.code == 5 || m_pixelFormat.code == 7) {
            const u32* p = reinterpret_cast<const u32*>(s) + srcRect->left;
            for (i64 x = 0; x < w; ++x) {
                QNRGBToPixel16(m_pixelFormat.code, static_cast<u8>(p[x] >> 16),
                               static_cast<u8>(p[x] >> 8), static_cast<u8>(p[x]), &d[x]);
            }
        }
    }
    Unlock(0x40);
    src->Unlock(0x40);
    return true;
}

bool cQNBuffer::ConvertStretchBlit(cQNBuffer*, const sQNRect*, const sQNRect*, const u16*) {
    return false;
}

bool cQNBuffer::Clone(cQNBuffer** out, u32 memoryType) {
    if (!out) {
        return false;
    }
    cQNBuffer* copy = new (std::nothrow) cQNBuffer();
    *out = copy;
    if (!copy) {
        return false;
    }
    const u32 type = memoryType == 0xFFFFFFFFu ? m_memoryType : memoryType;
    if (!copy->Init(GetWidth(), GetHeight(), m_pixelFormat, m_palette, m_zFormat, type,
                    m_texture)) {
        delete copy;
        *out = nullptr;
        return false;
    }
    copy->CopyFrom(this);
    if (HasZBuffer()) {
        copy->CopyZBuffer(this);
    }
    return true;
}

bool cQNBuffer::CopyBetween(cQNBuffer* other, bool toOther) {
    if (!other) {
        return false;
    }
    cQNBuffer* target = toOther ? other : this;
    cQNBuffer* source = toOther ? this : other;
    if (!target->Lock(0x10)) {
        return false;
    }
    const bool copied = target->BlitUnclipped(source, &m_bounds, &m_bounds);
    target->Unlock(0x10);
    return copied;
}

// Comparisons and inversion ----------------------------------------------------------------

i32 cQNBuffer::CompareZBuffers(cQNBuffer* a, cQNBuffer* b) {
    if (!a || !b || a->GetBitsPerPixel() != 16 || !a->HasZBuffer() || !b->HasZBuffer() ||
        !a->m_zSurface || !b->m_zSurface) {
        return -1;
    }
    const u32 w = std::min(a->GetWidth(), b->GetWidth());
    const u32 h = std::min(a->GetHeight(), b->GetHeight());
    if (!a->LockZ(0x80)) {
        return -1;
    }
    if (!b->LockZ(0x80)) {
        a->UnlockZ(0x80);
        return -1;
    }
    i32 count = 0;
    for (u32 y = 0; y < h; ++y) {
        for (u32 x = 0; x < w; ++x) {
            if (static_cast<u16>(a->GetZ(x, y)) != static_cast<u16>(b->GetZ(x, y))) {
                ++count;
            }
        }
    }
    b->UnlockZ(0x80);
    a->UnlockZ(0x80);
    return count;
}

i32 cQNBuffer::CountDifferentPixels(cQNBuffer* a, cQNBuffer* b) {
    if (!a || !b || a->GetBitsPerPixel() != b->GetBitsPerPixel()) {
        return -1;
    }
    if (!a->Lock(0x80)) {
        return -1;
    }
    if (!b->Lock(0x80)) {
        a->Unlock(0x80);
        return -1;
    }
    const u32 w = std::min(a->GetWidth(), b->GetWidth());
    const u32 h = std::min(a->GetHeight(), b->GetHeight());
    i32 count = -1;
    if (a->GetBitsPerPixel() == 16) {
        count = static_cast<i32>(CountDifferent16(
            reinterpret_cast<const u16*>(a->GetBits()), static_cast<i32>(a->GetPitch()),
            reinterpret_cast<const u16*>(b->GetBits()), static_cast<i32>(b->GetPitch()), w, h, 16));
    } else if (a->GetBitsPerPixel() == 8) {
        count = 0;
        for (u32 y = 0; y < h; ++y) {
            const u8* ra = a->GetBits() + static_cast<i64>(y) * a->GetPitch();
            const u8* rb = b->GetBits() + static_cast<i64>(y) * b->GetPitch();
            for (u32 x = 0; x < w; ++x) {
                count += ra[x] != rb[x];
            }
        }
    }
    b->Unlock(0x80);
    a->Unlock(0x80);
    return count;
}

u32 cQNBuffer::CountDifferent16(const u16* a, i32 pitchA, const u16* b, i32 pitchB, u32 width,
                                u32 height, u32 bits) {
    if (bits != 16 || !a || !b) {
        return 0;
    }
    u32 count = 0;
    for (u32 y = 0; y < height; ++y) {
        const u16* ra = reinterpret_cast<const u16*>(reinterpret_cast<const u8*>(a) +
                                                     static_cast<i64>(y) * pitchA);
        const u16* rb = reinterpret_cast<const u16*>(reinterpret_cast<const u8*>(b) +
                                                     static_cast<i64>(y) * pitchB);
        for (u32 x = 0; x < width; ++x) {
            count += ra[x] != rb[x];
        }
    }
    return count;
}

bool cQNBuffer::InvertRect(cQNBuffer* buffer, const sQNRect* rect) {
    if (!buffer || !buffer->Lock(0x40)) {
        return false;
    }
    if (buffer->GetBitsPerPixel() == 16) {
        const sQNRect r = Intersect(rect ? *rect : buffer->m_bounds, buffer->m_bounds);
        u8* bits = buffer->GetBits();
        const i64 pitch = buffer->GetPitch();
        for (i32 y = r.top; y < r.bottom; ++y) {
            u16* row = reinterpret_cast<u16*>(bits + y * pitch);
            for (i32 x = r.left; x < r.right; ++x) {
                row[x] = static_cast<u16>(~row[x]);
            }
        }
    }
    buffer->Unlock(0x40);
    return true;
}

bool cQNBuffer::InvertRectClipped(cQNBuffer* buffer, const sQNRect* rect, const sQNRect* clip) {
    if (!buffer || !rect) {
        return false;
    }
    sQNRect d = *rect;
    sQNRect s{0, 0, Wrap(static_cast<i64>(d.right) - d.left),
              Wrap(static_cast<i64>(d.bottom) - d.top)};
    if (!ClipRectsTo(static_cast<i32>(buffer->GetWidth()), static_cast<i32>(buffer->GetHeight()),
                     &s, &d, clip)) {
        return false;
    }
    return InvertRect(buffer, &d);
}

// Drawing that comes with its own work: these entries draw nothing and answer false so far.

bool cQNBuffer::DrawRectOutline(const sQNRect*, u32, u32) {
    return false;
}

bool cQNBuffer::DrawRectOutlineInclusive(const sQNRect*, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLine(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLineUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawLineBlended(i32, i32, i32, i32, u32, u32, float) {
    return false;
}

bool cQNBuffer::DrawLineBlendedUnclipped(i32, i32, i32, i32, u32, u32, float) {
    return false;
}

bool cQNBuffer::DrawCircle(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::DrawCircleUnclipped(i32, i32, i32, i32, u32, u32) {
    return false;
}

bool cQNBuffer::FillCircle(i32, i32, i32, i32, u32) {
    return false;
}

bool cQNBuffer::FillCircleUnclipped(i32, i32, i32, i32, u32) {
    return false;
}

bool cQNBuffer::BlitRotated(cQNBuffer*, const sQNRect*, const sQNPoint*, u32, u32) {
    return false;
}

bool cQNBuffer::BlitRotatedAngle(cQNBuffer*, const sQNRect*, const sQNRect*, float,
                                 const sQNRect*) {
    return false;
}

bool cQNBuffer::BlitRotatedScaled(cQNBuffer*, const sQNRect*, const sQNRect*, float, float,
                                  const sQNRect*) {
    return false;
}

bool cQNBuffer::AlphaBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::AlphaBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}

bool cQNBuffer::ScaleBrightness(const sQNRect*, float) {
    return false;
}

bool cQNBuffer::AdditiveBlitAt(cQNBuffer*, const sQNRect*, const sQNPoint*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::AdditiveBlit(cQNBuffer*, const sQNRect*, const sQNRect*, float) {
    return false;
}

bool cQNBuffer::TintRectClipped(u32, const sQNRect*, float, const sQNRect*) {
    return false;
}

bool cQNBuffer::TintRect(u32, const sQNRect*, float) {
    return false;
}

bool cQNBuffer::DrawBevel(const sQNRect*, u32, bool, bool) {
    return false;
}

bool cQNBuffer::DrawBevelRGB(const sQNRect*, u8, u8, u8, bool, bool) {
    return false;
}
