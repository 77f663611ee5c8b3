/*
 * Holds the surfaces a frame is painted into and brings the finished frame to the screen. Init
 * builds one of two sets: in full screen with flipping, a chain whose colour surface is also the
 * one presented; otherwise a primary surface plus a separate drawing buffer that Present copies
 * onto it. Both ways end in ReleaseAllSurfaces, which copes with a half-built set and so serves
 * failed creations as well as Suspend and Shutdown. Two counters can hold back flipping or
 * presenting without touching the surfaces. SetDisplay has to come before Init, because the choice
 * of set and of memory is read from the display.
 */
#include "QNDisplayBuffer.h"

#include "QNDDFlipSurface.h"
#include "QNDDPrimarySurface.h"
#include "QNDDZBufferSurface.h"
#include "QNDisplayW95.h"
#include "QNErrorCheck.h"

#include "platform/PlatDisplay.h"

#include <algorithm>
#include <new>

namespace {

bool HasAccess(u32 flags) {
    return (flags & kLockAccessMask) != 0;
}

// Probe textures: 64 x 64 for the first eight, then 128 x 128.
constexpr u32 kSmallProbes = 8;

} // namespace

cQNDisplayBuffer::cQNDisplayBuffer() = default;

cQNDisplayBuffer::~cQNDisplayBuffer() {
    // The surfaces go before the display reference, which SetDisplay obtained through
    // QueryInterface and which is given back here.
    ReleaseAllSurfaces();
    if (m_directDrawDisplay) {
        m_directDrawDisplay->Release();
        m_directDrawDisplay = nullptr;
    }
}

bool cQNDisplayBuffer::QueryInterface(u32 iid, void** out) {
    if (out && iid == kIID_IQNDisplayBuffer) {
        *out = static_cast<cIQNDisplayBuffer*>(this);
        // The caller receives a counted pointer. The cast matters: this interface is the second
        // base, so its address differs from that of the object, and a void pointer cannot correct
        // that later.
        AddRef();
        return true;
    }
    return cQNBuffer::QueryInterface(iid, out);
}

u32 cQNDisplayBuffer::AddRef() {
    return static_cast<u32>(++m_count);
}

u32 cQNDisplayBuffer::Release() {
    // Stops at 0 instead of wrapping, so a surplus Release does no harm to the count.
    if (m_count > 0) {
        --m_count;
    }
    return static_cast<u32>(m_count);
}

bool cQNDisplayBuffer::Shutdown() {
    ReleaseAllSurfaces();
    m_initialized = false;
    // Init returns at once while this flag is set, so it has to fall for a later Init to build new
    // surfaces. Suspend leaves it set.
    m_hasSurfaces = false;
    return true;
}

bool cQNDisplayBuffer::Resume() {
    if (!m_hasSurfaces) {
        return false;
    }
    m_initialized = true;
    return true;
}

bool cQNDisplayBuffer::Suspend() {
    if (!m_hasSurfaces || !ReleaseAllSurfaces()) {
        return false;
    }
    m_initialized = false;
    return true;
}

bool cQNDisplayBuffer::RefreshValid() {
    if (m_windowedPrimary && !m_windowedPrimary->IsCreated()) {
        return false;
    }
    return cQNBuffer::RefreshValid();
}

u32 cQNDisplayBuffer::GetWidth() {
    // Measured on the screen rectangle, so SetScreenRect changes the reported size while m_bounds
    // stays. Left 100 and right 740 give 640; an inverted rectangle gives 0.
    return static_cast<u32>(std::max(0, m_screenRect.right - m_screenRect.left));
}

u32 cQNDisplayBuffer::GetHeight() {
    return static_cast<u32>(std::max(0, m_screenRect.bottom - m_screenRect.top));
}

void cQNDisplayBuffer::SetBackingMode(i32 mode) {
    // Modes other than 1 are dropped without notice; the caller gets no result to test.
    if (mode == 1) {
        cQNBuffer::SetBackingMode(mode);
    }
}

bool cQNDisplayBuffer::Is4Or8Bit() const {
    return m_pixelFormat.code == 2 || m_pixelFormat.code == 3;
}

bool cQNDisplayBuffer::ApplyPalette() {
    if (Is4Or8Bit() && GetPresentSurface() && m_palette && m_colourSurface) {
        return m_colourSurface->SetPalette(m_palette);
    }
    return false;
}

bool cQNDisplayBuffer::Init(u32 width, u32 height, bool flipping, sQNPixelFormat format,
                            cQNPalette* palette, sQNZFormat zFormat, u32 bufferCount, u32 zWanted,
                            u32 textureReserve) {
    // With surfaces in place the call succeeds without looking at its arguments; a different size
    // or format takes effect only after Shutdown.
    if (m_hasSurfaces) {
        return true;
    }
    // The upper limit comes from the rectangles, whose corners are signed: 0x7FFFFFFF is the
    // largest size that survives the cast below.
    if (m_initialized || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
        return false;
    }
    // The display can only switch video memory off here; RefreshMemoryPlacement is what can switch
    // it on again.
    if (m_display && m_display->IsSystemMemoryBuffers()) {
        m_videoMemory = false;
    }
    m_bounds = {0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    m_screenRect = m_bounds;
    m_pixelFormat = format;
    m_palette = palette;
    // Without a wanted Z buffer the format is emptied, so its depth of 0 makes InitFlippingChain
    // skip the Z buffer even if the caller passed a depth.
    m_zFormat = zWanted != 0 ? zFormat : sQNZFormat{};
    m_flippingRequested = flipping;
    m_bufferCount = bufferCount;
    m_zWanted = zWanted;
    m_textureReserve = textureReserve;
    if (!CreateDisplaySurfaces()) {
        return false;
    }
    plat::SurfacePixelFormat layerFormat;
    // The format is read back from the colour surface that was really made, so m_pixelFormat ends
    // up describing it and not just the request.
    if (!m_colourSurface || !m_colourSurface->GetPixelFormat(&m_pixelFormat, &layerFormat)) {
        return false;
    }
    // Set last, so that SuspendFlipping and the early return above see only a completed set.
    m_initialized = true;
    m_hasSurfaces = true;
    m_flippingActive = m_flippingRequested;
    m_presentSurface = GetPresentSurface();
    return true;
}

void cQNDisplayBuffer::GetScreenRect(sQNRect* out) {
    if (out) {
        *out = m_screenRect;
    }
}

bool cQNDisplayBuffer::SetScreenRect(const sQNRect* rect) {
    if (rect) {
        m_screenRect = *rect;
    }
    return true;
}

bool cQNDisplayBuffer::Present() {
    // A suspended present counts as success, so callers need not tell it from a shown frame.
    if (m_presentSuspendCount > 0) {
        return true;
    }
    if (!m_presentSurface) {
        return false;
    }
    if (m_flippingActive) {
        return m_presentSurface->Flip();
    }
    // The chain exists but must not flip at the moment, so the frame is copied between its buffers
    // and the roles of the two stay as they are.
    if (m_flippingRequested && m_flipSuspendCount > 0) {
        auto* chain = dynamic_cast<cQNDDFlipSurface*>(m_presentSurface);
        return chain && chain->CopyBetween(&m_bounds, &m_screenRect, true);
    }
    // The frame is shown as it is: the buffer's blit state serves its use as a source.
    return m_colourSurface && m_presentSurface->BltFrame(m_colourSurface, &m_bounds, &m_screenRect);
}

i32 cQNDisplayBuffer::SuspendFlipping(i32 delta) {
    if (m_initialized) {
        // A positive delta suspends, a negative one resumes. The count stops at 0: from 1, a delta
        // of -3 gives 0, and the next +1 suspends again.
        m_flipSuspendCount = std::max(0, m_flipSuspendCount + delta);
        // Flipping comes back only when the last suspension is gone, and never for a buffer that
        // was not asked to flip.
        m_flippingActive = m_flippingRequested && m_flipSuspendCount == 0;
        m_presentSurface = GetPresentSurface();
    }
    return m_flipSuspendCount;
}

i32 cQNDisplayBuffer::SuspendPresent(i32 delta) {
    // Works before Init too, unlike SuspendFlipping, since it touches no surface state.
    m_presentSuspendCount = std::max(0, m_presentSuspendCount + delta);
    return m_presentSuspendCount;
}

bool cQNDisplayBuffer::SelectBuffer(u32 index) {
    if (static_cast<i32>(index) != m_currentBuffer) {
        if (m_zWanted == 2 && m_zSurface) {
            m_zSurface->Flip();
        }
        if (m_bufferCount == 2 && m_colourSurface) {
            m_colourSurface->Flip();
        }
    }
    return true;
}

void cQNDisplayBuffer::RefreshMemoryPlacement() {
    // Taken afresh from the buffer system's setting, which also forgets an earlier fall-back by
    // AgainInSystemMemory. Existing surfaces stay where they are; the next creation uses the new
    // value.
    m_videoMemory = !QNGetBufferSystem().systemMemoryBuffers;
}

bool cQNDisplayBuffer::LockPresent(u32 flags) {
    // Without a chain there is no front buffer to lock, so the ordinary lock of the drawing buffer
    // serves. UnlockPresent makes the same choice, which keeps the pairs matched.
    if (!m_flippingRequested) {
        return Lock(flags);
    }
    if (HasAccess(flags)) {
        // Flags that ask for access need the memory of the chain's front. This is done before any
        // count changes, so a failed lock leaves no trace.
        auto* chain = dynamic_cast<cQNDDFlipSurface*>(m_colourSurface);
        if (!chain || !chain->LockFront()) {
            return false;
        }
    } else if (HasAccess(m_lockFlags)) {
        // A lock without access flags is refused while an access lock is held.
        return false;
    }
    m_lockFlags |= flags;
    // Each flag has its own count, so overlapping locks can be undone in any order. Flags 0x11
    // raise the counts of bits 0 and 4.
    for (u32 bit = 0; bit < 32; ++bit) {
        if (flags & (1u << bit)) {
            ++m_lockBits[bit];
        }
    }
    ++m_lockCount;
    return true;
}

bool cQNDisplayBuffer::UnlockPresent(u32 flags) {
    if (!m_flippingRequested) {
        return Unlock(flags);
    }
    if (m_lockCount <= 0) {
        return false;
    }
    // All flags are checked before anything is changed: an unlock naming one flag that is not held
    // fails as a whole and leaves the counts intact.
    for (u32 bit = 0; bit < 32; ++bit) {
        if ((flags & (1u << bit)) && m_lockBits[bit] <= 0) {
            return false;
        }
    }
    if (HasAccess(flags)) {
        auto* chain = dynamic_cast<cQNDDFlipSurface*>(m_colourSurface);
        if (!chain || !chain->UnlockFront()) {
            return false;
        }
    }
    // A flag is dropped only with its last holder. After two locks with 0x10, the first unlock
    // leaves bit 4 at 1 and the flag set; the second clears it.
    for (u32 bit = 0; bit < 32; ++bit) {
        if ((flags & (1u << bit)) && --m_lockBits[bit] == 0) {
            m_lockFlags &= ~(1u << bit);
        }
    }
    --m_lockCount;
    return true;
}

void cQNDisplayBuffer::ClampRect(sQNRect* rect) {
    if (!rect) {
        return;
    }
    // The two corners are clamped on their own. In a 640 by 480 buffer {-10, 20, 700, 500} becomes
    // {0, 20, 640, 480}, and a rectangle wholly to the right collapses to zero width at 640.
    sQNPoint a{rect->left, rect->top};
    sQNPoint b{rect->right, rect->bottom};
    ClampPoint(&a);
    ClampPoint(&b);
    *rect = {a.x, a.y, b.x, b.y};
}

void cQNDisplayBuffer::ClampPoint(sQNPoint* point) {
    if (!point) {
        return;
    }
    // The size itself is allowed, because the point may be the exclusive right or bottom edge of a
    // rectangle; it is therefore not always a valid pixel position.
    point->x = std::clamp(point->x, 0, static_cast<i32>(GetWidth()));
    point->y = std::clamp(point->y, 0, static_cast<i32>(GetHeight()));
}

cQNDDSurface* cQNDisplayBuffer::GetPresentSurface() {
    // Decided by what was requested, not by what is active: while flipping is suspended the chain
    // remains the surface to present.
    if (m_flippingRequested) {
        return m_colourSurface;
    }
    return m_windowedPrimary;
}

bool cQNDisplayBuffer::FlipToGDISurface() {
    plat::SurfaceDevice* device =
        m_directDrawDisplay ? m_directDrawDisplay->GetDirectDraw() : nullptr;
    // Having no device is a success, as there is nothing that could be flipped.
    if (!device) {
        return true;
    }
    // Only a full display device can show the GDI surface; another kind of surface device skips
    // the flip and still gets the repaint.
    if (auto* display = dynamic_cast<plat::DisplayDevice*>(device)) {
        if (!QNDDCheck(display->FlipToGDISurface())) {
            return false;
        }
    }
    // The system repaints the whole screen.
    plat::InvalidateRect(nullptr);
    return true;
}

void cQNDisplayBuffer::SetDisplay(cIQNDisplay* display) {
    m_display = display;
    // The reference to the previous display is given back before the new one is asked for.
    // m_display itself is a plain pointer without a reference of its own.
    if (m_directDrawDisplay) {
        m_directDrawDisplay->Release();
        m_directDrawDisplay = nullptr;
    }
    if (display) {
        display->QueryInterface(kIID_IQNDirectDrawDisplay,
                                reinterpret_cast<void**>(&m_directDrawDisplay));
    }
    QNBufferSystemStartup(display);
}

bool cQNDisplayBuffer::CreateDisplaySurfaces() {
    // A flipping chain needs exclusive full screen; every other combination gets the windowed set,
    // including full screen without flipping.
    if (m_display && m_display->IsFullScreen() && m_flippingRequested) {
        return CreateFlippingSurfaces();
    }
    return CreateWindowedSurfacesAgain();
}

bool cQNDisplayBuffer::CreateFlippingSurfaces() {
    m_flippingActive = true;
    auto* chain = new (std::nothrow) cQNDDFlipSurface();
    if (!chain) {
        return false;
    }
    // Stored before the set-up, because InitFlippingChain and the palette step reach the chain
    // through this member. On failure it is reset, so that nothing keeps the deleted chain.
    m_colourSurface = chain;
    if (!InitFlippingChain()) {
        chain->Release();
        delete chain;
        m_colourSurface = nullptr;
        return false;
    }
    return true;
}

bool cQNDisplayBuffer::InitFlippingChain() {
    // The static cast holds because CreateFlippingSurfaces has just put a flip surface there; this
    // method must not be called with another kind.
    auto* chain = static_cast<cQNDDFlipSurface*>(m_colourSurface);
    if (!chain->CreateFlipping(&m_pixelFormat)) {
        return false;
    }
    // Both buffers of the chain start black.
    const sQNRect all{0, 0, static_cast<i32>(chain->GetWidth()),
                      static_cast<i32>(chain->GetHeight())};
    chain->Fill(0, &all);
    chain->Flip();
    chain->Fill(0, &all);
    if (m_zFormat.bits > 0 && !CreateZBuffer()) {
        return false;
    }
    if (Is4Or8Bit() && !AttachPalette()) {
        return false;
    }
    return true;
}

bool cQNDisplayBuffer::CreateZBuffer() {
    return MakeZSurface();
}

bool cQNDisplayBuffer::AttachPalette() {
    if (!m_palette) {
        return false;
    }
    // In a palettized mode a missing palette is an error, but a missing colour surface is not:
    // then the method only confirms that there is a palette.
    if (m_colourSurface && !m_colourSurface->SetPalette(m_palette)) {
        return false;
    }
    return true;
}

bool cQNDisplayBuffer::CreateWindowedSurfacesAgain() {
    m_flippingActive = false;
    return CreateWindowedSurfaces();
}

bool cQNDisplayBuffer::AgainInSystemMemory() {
    // Everything made so far is dropped, so the whole set ends up in one kind of memory. This
    // happens at most once: with m_videoMemory off the type becomes 0, and only type 3 leads back
    // here.
    ReleaseAllSurfaces();
    m_videoMemory = false;
    return CreateWindowedSurfaces();
}

bool cQNDisplayBuffer::CreateWindowedSurfaces() {
    // Type 3 insists on local video memory and type 0 is system memory. Later steps lower the type
    // to 0 when the drawing buffer does not fit.
    i32 type = m_videoMemory ? 3 : 0;
    // Kept aside because the buffer's Init below is handed an empty Z format; the wanted one is
    // put back afterwards for the Z buffers made here.
    const sQNZFormat zFormat = m_zFormat;
    const u32 width = static_cast<u32>(m_bounds.right);
    const u32 height = static_cast<u32>(m_bounds.bottom);

    m_windowedPrimary = new (std::nothrow) cQNDDPrimarySurface();
    if (!m_windowedPrimary || !m_windowedPrimary->CreatePrimary(&m_pixelFormat)) {
        ReleaseAllSurfaces();
        return false;
    }
    if (Is4Or8Bit() && !AttachPalette()) {
        ReleaseAllSurfaces();
        return false;
    }
    // Full screen needs no clipper, since nothing else shares the screen.
    if (!(m_display && m_display->IsFullScreen()) &&
        !m_windowedPrimary->CreateClipper(plat::GetMainWindowHandle())) {
        ReleaseAllSurfaces();
        return false;
    }
    // In a window the clipper keeps the fill inside it; in full screen it covers the screen.
    const sQNRect primaryRect{0, 0, static_cast<i32>(m_windowedPrimary->GetWidth()),
                              static_cast<i32>(m_windowedPrimary->GetHeight())};
    m_windowedPrimary->Fill(0, &primaryRect);
    // The position in the table has a meaning: 0 is the primary, 1 the drawing buffer, 2 and up
    // the further buffers. ReleaseAllSurfaces relies on this.
    m_surfaces.push_back({0, m_windowedPrimary, nullptr});

    // The drawing buffer, in video memory when it can be had there.
    const sQNPixelFormat format = m_pixelFormat;
    bool made = cQNBuffer::Init(width, height, format, nullptr, sQNZFormat{},
                                static_cast<u32>(type), false);
    // Only the drawing buffer is retried on its own. The changed type then applies to the Z and
    // further buffers, which keeps them in the same memory as the buffer they attach to.
    if (!made && type == 3) {
        type = 0;
        made = cQNBuffer::Init(width, height, format, nullptr, sQNZFormat{}, 0, false);
    }
    m_zFormat = zFormat;
    if (!made) {
        ReleaseAllSurfaces();
        return false;
    }
    if (Lock(1)) {
        FillAll(0, nullptr);
        Unlock(1);
    }

    if (m_zWanted != 0) {
        m_zSurface = new (std::nothrow) cQNDDZBufferSurface();
        if (!m_zSurface || !m_zSurface->Create(width, height, &m_zFormat, type)) {
            if (m_zSurface) {
                m_zSurface->Release();
                delete m_zSurface;
                m_zSurface = nullptr;
            }
            if (type == 3) {
                // With the drawing buffer in video memory but no room for its Z buffer, the set is
                // rebuilt in system memory instead of being split.
                return AgainInSystemMemory();
            }
            ReleaseAllSurfaces();
            return false;
        }
    }
    m_surfaces.push_back({1, m_colourSurface, m_zSurface});

    // The count includes the drawing buffer: 1 makes nothing here, 3 makes the entries 2 and 3.
    for (u32 i = 2; i <= m_bufferCount; ++i) {
        sQNPixelFormat further = m_pixelFormat;
        auto* surface = new (std::nothrow) cQNDD3DSurface();
        cQNDDZBufferSurface* z = nullptr;
        bool ok = surface && surface->Create(width, height, &further, type, false);
        if (ok) {
            const sQNRect all{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
            surface->Fill(0, &all);
            if (m_zWanted > 1) {
                z = new (std::nothrow) cQNDDZBufferSurface();
                ok = z && z->Create(width, height, &m_zFormat, type);
            }
        }
        // Entered even when creation failed or a pointer is null, so the release on the failure
        // path finds and frees the partly made pair.
        m_surfaces.push_back({i, surface, z});
        if (!ok) {
            if (type == 3) {
                return AgainInSystemMemory();
            }
            ReleaseAllSurfaces();
            return false;
        }
    }

    if (type == 3 && m_textureReserve > 0) {
        // Keeping the window's buffers in video memory must leave the reserve for textures.
        std::vector<cQNDD3DSurface*> probes;
        u64 sum = 0;
        // Surfaces are really allocated until their sizes add up to the reserve. With 16 bits a
        // small probe takes 8192 bytes and a large one 32768: for a reserve of 100000, eight small
        // ones give 65536 and two large ones bring it to 131072.
        while (sum < m_textureReserve) {
            const u32 side = probes.size() < kSmallProbes ? 64 : 128;
            sQNPixelFormat probeFormat = m_pixelFormat;
            auto* probe = new (std::nothrow) cQNDD3DSurface();
            if (!probe) {
                break;
            }
            // Listed before its creation is tried, so a probe that fails is deleted with the
            // others.
            probes.push_back(probe);
            if (!probe->Create(side, side, &probeFormat, 3, true)) {
                break;
            }
            sum += static_cast<u64>(side) * side * (probeFormat.bits / 8);
        }
        // Freed only after the loop: the probes must exist together, or each would reuse the
        // memory of the one before and prove nothing.
        for (cQNDD3DSurface* probe : probes) {
            probe->Release();
            delete probe;
        }
        if (sum < m_textureReserve) {
            return AgainInSystemMemory();
        }
    }

    if (m_bufferCount >= 2 && m_surfaces.size() > 1) {
        cQNDDSurface* first = m_surfaces[1].surface;
        cQNDDZBufferSurface* firstZ = m_surfaces[1].zSurface;
        // Further Z buffers hang on the first Z buffer and further colour surfaces on the first
        // colour surface. A failure in either chain gives up the whole set.
        for (size_t e = 2; e < m_surfaces.size(); ++e) {
            if (m_surfaces[e].zSurface && firstZ && !firstZ->AttachZ(m_surfaces[e].zSurface)) {
                ReleaseAllSurfaces();
                return false;
            }
        }
        if (firstZ && first->AttachZ(firstZ)) {
            // Remembered so that the release detaches this Z buffer. A refused attachment is
            // tolerated here and just leaves the index at 0.
            m_zAttachedIndex = 1;
        }
        for (size_t e = 2; e < m_surfaces.size(); ++e) {
            if (!first->AttachZ(m_surfaces[e].surface)) {
                ReleaseAllSurfaces();
                return false;
            }
        }
    } else if (m_surfaces.size() > 1 && m_surfaces[1].zSurface &&
               m_colourSurface->AttachZ(m_surfaces[1].zSurface)) {
        m_zAttachedIndex = 1;
    }

    // Counts down and ends at 1, so the unsigned index never wraps; a buffer count of 0 skips the
    // loop.
    for (u32 i = m_bufferCount; i >= 1; --i) {
        SelectBuffer(i);
    }
    return true;
}

bool cQNDisplayBuffer::ReleaseAllSurfaces() {
    m_initialized = false;
    if (!m_surfaces.empty()) {
        cQNDDSurface* first = m_surfaces.size() > 1 ? m_surfaces[1].surface : nullptr;
        // Links are undone before either side is freed, and only if the attachment had succeeded.
        if (m_zAttachedIndex && first && m_surfaces[1].zSurface) {
            first->DeleteAttachedSurface(m_surfaces[1].zSurface);
        }
        // Runs from the last entry down to 2: a table of four handles 3 and then 2. Entries 0 and
        // 1 are left out because their surfaces are also held by members and are released further
        // down; deleting them here would free them twice.
        for (size_t e = m_surfaces.size(); e-- > 2;) {
            sEntry& entry = m_surfaces[e];
            if (first && entry.surface) {
                first->DeleteAttachedSurface(entry.surface);
            }
            if (entry.surface) {
                entry.surface->Release();
                delete entry.surface;
            }
            if (entry.zSurface) {
                entry.zSurface->Release();
                delete entry.zSurface;
            }
        }
        m_surfaces.clear();
    }
    m_zAttachedIndex = 0;
    // A failure is remembered but does not stop the release, so the primary is freed in any case.
    bool ok = FreeSurfaces();
    if (m_windowedPrimary) {
        if (!m_windowedPrimary->Release()) {
            ok = false;
        }
        delete m_windowedPrimary;
        m_windowedPrimary = nullptr;
    }
    // What Present acts on went with the surfaces.
    m_presentSurface = nullptr;
    return ok;
}

// The layer makes flipping chains only as a whole, with the primary (CreateFlipping).
bool cQNDisplayBuffer::CreateChainSurface(cQNDDSurface*, u32, u32, sQNPixelFormat*, i32, bool) {
    return false;
}
