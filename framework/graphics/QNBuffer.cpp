/*
 * Implements the buffer's life cycle, locks, accessors, backing store and blit state on top of a
 * colour surface and an optional Z surface. Init stores the size and formats, then creates the
 * surfaces; pixel access needs a lock that opens the memory, and FreeSurfaces forgets outstanding
 * locks. A backing mode decides how lost contents come back: through a callback, from a copy or
 * not at all. The buffers share one process-wide state, filled from the display by the first
 * constructor that finds one, which also supplies the function for blending single pixels.
 */
#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "QNDD3DSurface.h"
#include "QNDDZBufferSurface.h"
#include "QNDisplayW95.h"

#include "framework/core/QNFramework.h"
#include "framework/core/QNString.h"
#include "platform/PlatFiles.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"

#include <algorithm>
#include <new>
#include <string>

using namespace buffer_internal;

namespace {

sQNBufferSystem g_system;

// Mode 3 owns its file: it goes with the name.
void DeleteTempFile(const cQNString& name) {
    // QNMakeTempFileName leaves the name empty when it fails, so an empty name means there is no
    // file to delete.
    if (!name.IsEmpty()) {
        plat::DeleteFile(name.Text());
    }
}

} // namespace

const sQNBufferSystem& QNGetBufferSystem() {
    return g_system;
}

// Nothing in g_system is touched until the display has handed out its surface interface. Until
// that succeeds the started flag stays false, and the next buffer constructed tries again.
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
    // The new reference is taken before the old one is given up, so starting again on the same
    // display cannot drop its last reference in between.
    if (g_system.display) {
        g_system.display->Release();
    }
    g_system.display = access;
    // Before the probe, so that its constructor does not start the system again.
    g_system.started = true;
    g_system.systemMemoryBuffers = display->IsSystemMemoryBuffers();

    sQNPixelFormat format(4);
    // A 16 x 16 buffer is created only to read back its pixel format, because surface creation
    // receives the format by address and can settle it. If the probe cannot be allocated, the
    // format built from 4 decides the blend function.
    if (cQNBuffer* probe = new (std::nothrow) cQNBuffer()) {
        probe->Init(16, 16, sQNPixelFormat(4), nullptr, sQNZFormat{}, 1, false);
        probe->GetPixelFormat(&format);
        delete probe;
    }
    g_system.blend = QNBlendFunctionFor(format.code);

    const plat::SurfaceCaps* caps = access->GetCaps();
    // A display that reports no capabilities counts as one without Z blits.
    g_system.noZBlits = !caps || (caps->flags & plat::kSurfaceCapsZBlits) == 0;
    // As in Win32, a version value with its top bit clear means an NT system.
    g_system.isNT = plat::GetVersion() < 0x80000000u;
    g_system.secondaryDriver = access->IsSecondaryDriver();
}

// The state is reset without a Release, since the display is already going away. A display other
// than the stored one changes nothing.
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
        // An empty name tells DeleteTempFile that no file was made.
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
    // With the surfaces freed first, SetBackingMode(0) has only the copy, the file and the
    // callback left to drop.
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
    // Counting starts with the first AddRef. A new buffer has count 0, so AddRef gives 1 and the
    // next Release destroys it; a maker that wants to keep the buffer beside other holders must
    // take a reference of its own.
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
    // The size must fit the signed fields of m_bounds, and a live buffer must be shut down before
    // it can be given a new size.
    if (m_initialized || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return false;
    }
    m_bounds = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    m_pixelFormat = format;
    // The palette is borrowed: the pointer is stored here, and freeing the surfaces leaves it
    // alone.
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

// Also drops the backing mode to 0. Bounds and formats keep their values, and Init may be called
// again.
bool cQNBuffer::Shutdown() {
    FreeSurfaces();
    SetBackingMode(0);
    m_initialized = false;
    return true;
}

bool cQNBuffer::Resume() {
    switch (m_backingMode) {
    case 1:
        // Mode 1 without a callback has nothing to restore and counts as success.
        return m_backingCallback ? m_backingCallback(m_backingData, m_backingArg) : true;
    case 2: {
        // 0x10 lies outside kLockAccessMask (0x10 & 0x7EC is 0), so this lock only marks the
        // buffer busy. An access lock would open the pixel memory, on which surface blits cannot
        // run.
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
        // The mirror image of Resume: the copy is the target here, so the copy is the one marked
        // busy.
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
        // Release gives up the surface but not its wrapper object, so the delete must follow. A
        // failed Z wrapper has already been removed by MakeZSurface.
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
        // SetBackingMode returns early on an unchanged mode, so the field is cleared first. A mode
        // chosen before Init was only remembered, and its copy or file name is made now.
        m_backingMode = 0;
        SetBackingMode(mode);
        m_colourSurface->SetOwner(this);
    } else {
        // SetBackingMode can set this buffer as owner, so clearing the owner has to come second.
        SetBackingMode(0);
        m_colourSurface->SetOwner(nullptr);
    }
    if ((m_pixelFormat.code == 2 || m_pixelFormat.code == 3) && m_palette) {
        m_colourSurface->SetPalette(m_palette);
    }
    // Zero Z bits mean no Z-buffer. The colour surface must exist by now, because the Z surface
    // takes its placement from it and is attached to it.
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
    // The Z surface follows the colour surface: kind 3 when that one landed in local video memory,
    // otherwise 0.
    const i32 kind = m_colourSurface->IsInLocalVideoMemory() ? 3 : 0;
    if (!m_zSurface->Create(static_cast<u32>(m_bounds.right), static_cast<u32>(m_bounds.bottom),
                            &m_zFormat, kind)) {
        return false;
    }
    return m_colourSurface->AttachZ(m_zSurface);
}

bool cQNBuffer::FreeSurfaces() {
    // The Z surface goes first because it is attached to the colour surface. Null checks make a
    // repeated call harmless.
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

// Recomputes m_initialized from the surfaces rather than just reading it. A missing Z surface is
// fine, but one that exists must be created.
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
    // Each step handles the lowest set bit and then clears it: flags 0x14 raise counts[2] and
    // counts[4].
    for (u32 rest = flags; rest != 0; rest &= rest - 1) {
        ++counts[__builtin_ctz(rest)];
    }
    // One total serves both sides, and a call adds 1 however many flags it carries.
    ++m_lockCount;
    return true;
}

bool cQNBuffer::UnlockSide(u32 flags, bool zSide) {
    i32* counts = zSide ? m_zLockBits : m_lockBits;
    if (m_lockCount <= 0) {
        return false;
    }
    // All bits are checked before any count changes, so a refused unlock leaves the bookkeeping as
    // it was.
    for (u32 rest = flags; rest != 0; rest &= rest - 1) {
        if (counts[__builtin_ctz(rest)] <= 0) {
            return false;
        }
    }
    cQNDDSurface* surface = zSide ? static_cast<cQNDDSurface*>(m_zSurface) : m_colourSurface;
    if (HasAccess(flags) && (!surface || !surface->Unlock())) {
        return false;
    }
    u32& held = zSide ? m_zLockFlags : m_lockFlags;
    for (u32 rest = flags; rest != 0; rest &= rest - 1) {
        const u32 bit = static_cast<u32>(__builtin_ctz(rest));
        // A flag stays held until its last lock is undone: after two Lock(0x10) calls the first
        // Unlock leaves counts[4] at 1, and the second clears the bit.
        if (--counts[bit] == 0) {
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
    // True for Z locks too, since both sides share the count; IsZLocked looks at the Z side alone.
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
    // Rounds the width up to a multiple of 4: 13 gives (12 | 3) + 1 = 16, and 16 stays 16. A 13 x
    // 10 buffer with 16-bit colour and 16-bit Z thus counts 320 + 320 = 640 bytes. The surfaces'
    // real pitch is not consulted.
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

// Only swaps the pointer; ApplyPalette hands the new palette to the surface. The caller gets the
// previous one back.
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

// Each existing surface must be in local video memory; a buffer with no surfaces also answers
// true.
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
    // Goes by the format, not the surface, so the answer survives Shutdown.
    return m_zFormat.bits > 0;
}

u8* cQNBuffer::GetBits() {
    // Null unless a colour lock with an access flag is held; a busy mark such as 0x10 is not
    // enough.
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
    // The copy and the file belong to this buffer. The file must go before its name, which is the
    // only record of where it is.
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
    // The old mode's copy or file must go before the new one overwrites its pointer.
    LeaveBackingMode();
    // Without live surfaces the mode is only noted, and CreateSurfaces sets it up later.
    if (RefreshValid()) {
        if (mode == 2) {
            // Memory type 0 is system memory, so the copy itself cannot be lost.
            Clone(&m_backingCopy, 0);
        } else if (mode == 3) {
            m_backingFile = new (std::nothrow) cQNString();
            if (m_backingFile) {
                QNMakeTempFileName(m_backingFile);
            }
        }
    }
    // The mode is recorded even when no copy could be made; in mode 2, Resume and SaveContents
    // then fail on the null pointer.
    m_backingMode = mode;
    if (m_colourSurface) {
        m_colourSurface->SetOwner(this);
    }
}

void cQNBuffer::SetRestoreCallback(QNRestoreCallback callback, QNWord a, QNWord b) {
    // The switch comes before the assignments because leaving the old mode clears all three
    // fields. For a surface in system memory the mode falls back to 0, and Resume never calls the
    // callback.
    if (m_backingMode != 1) {
        SetBackingMode(1);
    }
    m_backingCallback = callback;
    m_backingData = a;
    m_backingArg = b;
}

// Pixels, keys and blit state ----------------------------------------------------------------

u32 cQNBuffer::GetPixel(u32 x, u32 y) {
    // Without an access lock the result is 0, which can also be a real pixel value. The caller
    // must keep x and y inside the buffer.
    const u8* bits = GetBits();
    if (!bits) {
        return 0;
    }
    const u64 pitch = static_cast<u64>(m_colourSurface->GetPitch());
    if (m_pixelFormat.bits == 16) {
        // The pitch is in bytes and the index in 16-bit units: with pitch 640, pixel (5, 2) is at
        // 640 * 2 / 2 + 5 = 645. Other depths are read as one byte per pixel.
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
    // The blend function was chosen at start-up from the probe's pixel format, not from this
    // buffer's.
    g_system.blend(&reinterpret_cast<u16*>(bits)[pitch * y / 2 + x], static_cast<u16>(colour),
                   alpha);
}

// The Z memory is indexed with the Z surface's pitch, which is the colour pitch of a
// 16-bit buffer.
u32 cQNBuffer::GetZ(u32 x, u32 y) {
    const u8* bits = GetZBits();
    // GetZBits is null without a Z surface, so testing it first protects the depth query. Depths
    // other than 16 read as 0.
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
    // The key is a raw pixel value in the buffer's own format, as IsKeyPixel compares it with
    // GetPixel. Starting from flags 0x010, this call ends with 0x212 and keyHigh 0.
    m_blitState.keyLow = colour;
    m_blitState.flags |= kBlitKey;
    if (m_blitState.flags & kBlitKeyResetsZ) {
        m_blitState.keyHigh = 0;
        m_blitState.flags |= kBlitZConst;
    }
    // Passing the buffer's own state skips the copy and just hands it to the surfaces.
    SetBlitState(&m_blitState);
    return true;
}

bool cQNBuffer::IsColorKeyOn() {
    return (m_blitState.flags & kBlitKey) != 0;
}

bool cQNBuffer::IsKeyPixel(u32 x, u32 y) {
    // The size test keeps GetPixel in range. The GetBits test keeps the 0 read from an unlocked
    // buffer from matching a key of 0.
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
    // keyLow keeps its value, but GetColorKey reports no key once the flag is gone.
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
    // The operation comes from this call's flags, not the accumulated ones, and less-or-equal wins
    // over less: 0x0C0 gives 4, 0x040 gives 2 and 0x100 gives 8.
    const u32 op = (flags & kBlitZLessEqual) ? 4 : (flags & kBlitZLess) ? 2 : 8;
    if (m_colourSurface) {
        m_colourSurface->SetZBlit(op);
    }
    if (m_zSurface) {
        m_zSurface->SetZBlit(op);
    }
}

void cQNBuffer::ClearZTestFlags() {
    // Clears the five Z bits and keeps key and mirror flags: 0x0A2 becomes 0x002.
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
    // Null or the buffer's own state means there is nothing to copy, only to pass on to the
    // surfaces that exist.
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
    // This is the live state, not a copy; after editing it, a caller can pass it to SetBlitState
    // to update the surfaces.
    return &m_blitState;
}

sQNBlitState* cQNBuffer::GetBlitState(sQNBlitState* out) {
    if (out) {
        *out = m_blitState;
    }
    return out;
}
