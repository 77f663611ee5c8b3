/*
 * Keeps pixel surfaces in system memory and copies, fills, flips and shows them on the screen.
 * SurfaceDevice fixes the 16-bit layout and makes the surfaces. Blt and BltPart check a request,
 * PrepareBlit turns its flags into a BlitJob, Draw adds rectangles and pointers, and RunBlit moves
 * the pixels. A surface for the bare screen has no pixel memory, so its copies and fills are
 * clipped and go straight to the display, while a front surface is drawn in memory and then shown.
 * Lost surfaces and outstanding locks hold back blits, fills and flips until Restore or Unlock.
 */
#include "PlatSurface.h"

#include "PlatDisplay.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <cwchar>

namespace plat {

namespace {

// Rows start on this boundary, so that vector loads of a row's start are aligned.
constexpr u64 kRowAlignment = 32;
// A multiple of kRowAlignment, so a pitch rounded up to 32 keeps every row start aligned and not
// just the first. The delete must name the same alignment as the new.
constexpr std::align_val_t kMemoryAlignment{64};
// Larger surfaces count as unallocatable.
constexpr u64 kMaxSurfaceBytes = u64(1) << 30;

// A null rect means the whole surface. A given rect is never clipped: it must be non-empty and lie
// fully inside, with right and bottom exclusive, so right may equal the width. On false, out stays
// unwritten.
bool ResolveRect(const SurfaceRect* rect, const SurfaceDesc& desc, SurfaceRect* out) {
    if (!rect) {
        *out = {0, 0, static_cast<i32>(desc.width), static_cast<i32>(desc.height)};
        return true;
    }
    if (rect->left >= rect->right || rect->top >= rect->bottom || rect->left < 0 || rect->top < 0 ||
        static_cast<i64>(rect->right) > static_cast<i64>(desc.width) ||
        static_cast<i64>(rect->bottom) > static_cast<i64>(desc.height)) {
        return false;
    }
    *out = *rect;
    return true;
}

// The edges are half-open, so rects that merely touch, such as columns 0 to 10 and 10 to 20, do
// not overlap.
bool Overlap(const SurfaceRect& a, const SurfaceRect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Copies h rows of n pixels, leaving out those equal to key. The rows advance by the
// pitches in bytes (a negative source pitch walks up the source).
template <class T>
void KeyedRows(u8* dst, i64 dstPitch, const u8* src, i64 srcPitch, i32 n, i32 h, T key) {
    for (i32 y = 0; y < h; ++y) {
        T* d = reinterpret_cast<T*>(dst + y * dstPitch);
        const T* s = reinterpret_cast<const T*>(src + y * srcPitch);
        for (i32 i = 0; i < n; ++i) {
            if (s[i] != key) {
                d[i] = s[i];
            }
        }
    }
}

// Branch-free, so that it vectorises: sprite art keys runs of every length, which no branch
// predicts. Key pixels get the destination's own value back. Built for wide vectors too,
// and chosen by the processor at load time. A whole block is one call: a call a row costs
// as much as a short row itself.
__attribute__((target_clones("avx2", "default"))) void
KeyedRows16(u8* dst, i64 dstPitch, const u8* src, i64 srcPitch, i32 n, i32 h, u16 key) {
    for (i32 y = 0; y < h; ++y) {
        u16* d = reinterpret_cast<u16*>(dst + y * dstPitch);
        const u16* s = reinterpret_cast<const u16*>(src + y * srcPitch);
        for (i32 i = 0; i < n; ++i) {
            d[i] = s[i] == key ? d[i] : s[i];
        }
    }
}

// Has to stand before the first use of KeyedRows<u16>, or the general template would be
// instantiated there instead.
template <>
void KeyedRows<u16>(u8* dst, i64 dstPitch, const u8* src, i64 srcPitch, i32 n, i32 h, u16 key) {
    KeyedRows16(dst, dstPitch, src, srcPitch, n, h, key);
}

} // namespace

// Where the pixels [from, to) of a destination span of length dw come from in a source
// span of length sw: floor(x * sw / dw), mirrored within the source span.
struct SpanMap {
    u64 from, to, sw, dw;
    bool mirror;
    // x counts from the start of the whole destination span, not from the part drawn. With sw 4
    // and dw 8, x = 5 gives 20 / 8 = 2, or 4 - 1 - 2 = 1 when mirrored. dw must not be zero;
    // callers refuse empty rects first.
    i64 At(u64 x) const {
        const i64 i = static_cast<i64>(x * sw / dw);
        return mirror ? static_cast<i64>(sw) - 1 - i : i;
    }
    // The first and last source pixel read.
    i64 Low() const { return mirror ? At(to - 1) : At(from); }
    // The mapping runs in one direction only, so its extremes sit at the two ends and mirroring
    // swaps them. With sw 4, dw 8 and the range 0 to 6, the ends map to 0 and 2; mirrored they map
    // to 3 and 1, so Low is 1 and High is 3.
    i64 High() const { return mirror ? At(from) : At(to - 1); }
};

// PrepareBlit sets the key and the mirroring, Draw fills in the rest and RunBlit only reads it.
// The pointers are borrowed, and src may point into a snapshot local to Draw, so a job is of no
// use once Draw has returned.
struct BlitJob {
    const u8* src; // the first source pixel read: top-left of the part of the source read
    i64 srcPitch;
    u8* dst; // top-left of the part of the destination drawn
    i64 dstPitch;
    i32 w, h; // the part drawn
    SpanMap rows;
    // The value of rows.Low(). It is subtracted from each mapped row because src already starts at
    // that row.
    i64 lowRow;
    // Per column drawn, the source column from src; empty when they run 0, 1, 2...
    std::vector<i32> columns;
    bool mirrorX;
    bool keyed;
    u32 key;
};

namespace {

// T is an unsigned integer as wide as a pixel, and pixels move as raw values without format
// conversion. The key is compared with the whole value, so at 32 bits the alpha byte must match
// too.
template <class T> void RunBlit(const BlitJob& job) {
    const T key = static_cast<T>(job.key);
    const i32 w = job.w;
    const i32* const columns = job.columns.empty() ? nullptr : job.columns.data();
    // Unscaled rows map one to one, without a division per row.
    const bool unscaled = job.rows.sw == job.rows.dw;
    // The common sprite case, handed over as one block. For an upside-down copy the source starts
    // at its last row and the pitch is negated: with 3 rows and a pitch of 32 the offsets run 64,
    // 32, 0.
    if (unscaled && !columns && job.keyed) {
        const bool up = job.rows.mirror;
        KeyedRows<T>(job.dst, job.dstPitch, job.src + (up ? (job.h - 1) * job.srcPitch : 0),
                     up ? -job.srcPitch : job.srcPitch, w, job.h, key);
        return;
    }
    for (i32 y = 0; y < job.h; ++y) {
        // Row numbers are relative to job.src. Unscaled and mirrored, At(from + y) - Low() reduces
        // to h - 1 - y, so the division is needed only for scaled rows.
        const i64 r = !unscaled ? job.rows.At(job.rows.from + static_cast<u64>(y)) - job.lowRow
                      : job.rows.mirror ? job.h - 1 - y
                                        : y;
        const T* s = reinterpret_cast<const T*>(job.src + r * job.srcPitch);
        T* d = reinterpret_cast<T*>(job.dst + y * job.dstPitch);
        if (!columns) {
            if (job.keyed) {
                // With a height of 1 the pitches are never applied, hence the zeros.
                KeyedRows<T>(reinterpret_cast<u8*>(d), 0, reinterpret_cast<const u8*>(s), 0, w, 1,
                             key);
            } else {
                std::memcpy(d, s, static_cast<size_t>(w) * sizeof(T));
            }
        } else if (job.keyed) {
            for (i32 x = 0; x < w; ++x) {
                const T v = s[columns[x]];
                if (v != key) {
                    d[x] = v;
                }
            }
        } else {
            for (i32 x = 0; x < w; ++x) {
                d[x] = s[columns[x]];
            }
        }
    }
}

// 16- and 32-bit rows go through the C library's wide fill, which is as fast as memset.
void FillRow32(u32* row, i32 width, u32 value) {
    // wmemset writes units of wchar_t, so a platform where that is two bytes wide must fail to
    // build here rather than fill half of each row.
    static_assert(sizeof(wchar_t) == 4);
    std::wmemset(reinterpret_cast<wchar_t*>(row), static_cast<wchar_t>(value),
                 static_cast<size_t>(width));
}

// Writes one pixel if needed to reach a 4-byte boundary, then pairs, then an odd last pixel. A
// misaligned row of 4 pixels takes one single, one pair and the tail at row[2], counted from the
// advanced pointer. Both halves of a pair are equal, so byte order does not matter.
void FillRow16(u16* row, i32 width, u16 value) {
    if (width > 0 && reinterpret_cast<uintptr_t>(row) % 4 != 0) {
        *row++ = value;
        --width;
    }
    FillRow32(reinterpret_cast<u32*>(row), width / 2, value | static_cast<u32>(value) << 16);
    if (width % 2) {
        row[width - 1] = value;
    }
}

// Clips rect to clip, moving the source rect along when there is one.
bool ClipTo(SurfaceRect* rect, const SurfaceRect& clip, SurfaceRect* source) {
    // These are the amounts to cut from each side, in 64 bits because the rects may lie far
    // outside. A rect of columns 0 to 10 clipped to 3 to 8 loses 3 and 2, and a source of 20 to 30
    // becomes 23 to 28. That holds only when source and rect have the same size.
    const i64 dl = std::max<i64>(0, static_cast<i64>(clip.left) - rect->left);
    const i64 dt = std::max<i64>(0, static_cast<i64>(clip.top) - rect->top);
    const i64 dr = std::max<i64>(0, static_cast<i64>(rect->right) - clip.right);
    const i64 db = std::max<i64>(0, static_cast<i64>(rect->bottom) - clip.bottom);
    // Tested before anything is written, so both rects keep their values when nothing is left.
    if (static_cast<i64>(rect->left) + dl >= static_cast<i64>(rect->right) - dr ||
        static_cast<i64>(rect->top) + dt >= static_cast<i64>(rect->bottom) - db) {
        return false;
    }
    rect->left = static_cast<i32>(rect->left + dl);
    rect->top = static_cast<i32>(rect->top + dt);
    rect->right = static_cast<i32>(rect->right - dr);
    rect->bottom = static_cast<i32>(rect->bottom - db);
    if (source) {
        source->left = static_cast<i32>(source->left + dl);
        source->top = static_cast<i32>(source->top + dt);
        source->right = static_cast<i32>(source->right - dr);
        source->bottom = static_cast<i32>(source->bottom - db);
    }
    return true;
}

} // namespace

u32 Clipper::AddRef() {
    return ++m_count;
}

// Returns a literal 0 after the delete, since m_count no longer exists by then.
u32 Clipper::Release() {
    if (--m_count == 0) {
        delete this;
        return 0;
    }
    return m_count;
}

i32 Clipper::SetWindow(WindowHandle window) {
    m_window = window;
    return kSurfaceOk;
}

bool Clipper::GetClipRect(SurfaceRect* out) const {
    return m_window && GetClientRect(m_window, out);
}

// The aligned form of delete matches the aligned new in MakeSurface; an ordinary delete[] on this
// memory would be undefined behaviour.
Surface::~Surface() {
    ::operator delete[](m_bits, kMemoryAlignment);
}

// Surfaces are not reference counted: one call ends the caller's ownership. Links to other
// surfaces are cut on both sides first, so that none keeps a pointer to a deleted one. An attached
// z-buffer is only unlinked and still needs its own Release.
void Surface::Release() {
    // A back buffer belongs to its front surface, so a direct Release on it does nothing.
    if (m_frontOf) {
        return;
    }
    if (IsMipLevel()) {
        ReleaseMipLevel();
        return;
    }
    if (m_back) {
        // Cleared first, or the back buffer's Release would return early and the buffer would
        // leak.
        m_back->m_frontOf = nullptr;
        m_back->Release();
        m_back = nullptr;
    }
    if (m_clipper) {
        m_clipper->Release();
        m_clipper = nullptr;
    }
    if (m_attachedTo) {
        m_attachedTo->m_attachedZ = nullptr;
        m_attachedTo = nullptr;
    }
    if (m_attachedZ) {
        m_attachedZ->m_attachedTo = nullptr;
        m_attachedZ = nullptr;
    }
    // A device still refers to this surface, so deletion waits until DropDeviceHold gives up the
    // last hold.
    if (m_deviceHolds > 0) {
        m_released = true;
        return;
    }
    delete this;
}

// Deletes only if Release has already been called; otherwise the surface lives on without holds.
void Surface::DropDeviceHold() {
    if (--m_deviceHolds == 0 && m_released) {
        delete this;
    }
}

// Locks nest, and each needs its own Unlock. While the count is above zero, blits, fills and flips
// return kSurfaceBusy, so the returned pointer keeps naming this surface's pixels. Either output
// may be null.
i32 Surface::Lock(u8** bits, i32* pitch) {
    if (m_lost) {
        return kSurfaceLost;
    }
    if (IsScreen()) {
        return kSurfaceUnsupported;
    }
    ++m_lockCount;
    if (bits) {
        *bits = m_bits;
    }
    if (pitch) {
        *pitch = m_pitch;
    }
    return kSurfaceOk;
}

i32 Surface::Unlock() {
    if (m_lockCount == 0) {
        return kSurfaceInvalidParams;
    }
    // Only the last Unlock shows the front surface, and it shows all of it, because Lock does not
    // record which part was written.
    if (--m_lockCount == 0 && IsFront()) {
        ShowFront({0, 0, static_cast<i32>(m_desc.width), static_cast<i32>(m_desc.height)});
    }
    return kSurfaceOk;
}

// Without a clipper, rect must lie fully on the screen and is left unchanged. With one, it is cut
// to the window's client area and the screen bounds, and source is cut by the same amounts. False
// means an invalid rect or no client area; true with empty set means there is nothing to draw,
// which callers report as success.
bool Surface::ScreenRect(SurfaceRect* rect, SurfaceRect* source, bool* empty) const {
    *empty = false;
    if (rect->left >= rect->right || rect->top >= rect->bottom) {
        return false;
    }
    const SurfaceRect bounds{0, 0, static_cast<i32>(m_desc.width), static_cast<i32>(m_desc.height)};
    if (!m_clipper) {
        SurfaceRect inside;
        return ResolveRect(rect, m_desc, &inside);
    }
    SurfaceRect clip;
    if (!m_clipper->GetClipRect(&clip)) {
        return false;
    }
    *empty = !ClipTo(&clip, bounds, nullptr) || !ClipTo(rect, clip, source);
    return true;
}

i32 Surface::ShowFront(const SurfaceRect& rect) {
    return ShowOnScreen(m_bits, m_pitch, rect, rect.left, rect.top);
}

// The null test comes first because the others read src. The screen is refused as a source since
// it has no pixel memory to read.
i32 Surface::BlitRefusal(Surface* src) const {
    if (!src) {
        return kSurfaceInvalidParams;
    }
    if (m_lost || src->m_lost) {
        return kSurfaceLost;
    }
    if (m_lockCount > 0 || src->m_lockCount > 0) {
        return kSurfaceBusy;
    }
    return src->IsScreen() ? kSurfaceUnsupported : kSurfaceOk;
}

i32 Surface::Blt(const SurfaceRect* dstRect, Surface* src, const SurfaceRect* srcRect, u32 flags,
                 const BltFx* fx) {
    if (const i32 refused = BlitRefusal(src); refused != kSurfaceOk) {
        return refused;
    }
    if (IsScreen()) {
        // The screen takes plain copies of its own layout, row for row.
        const SurfacePixelFormat& mine = m_desc.pixelFormat;
        const SurfacePixelFormat& theirs = src->m_desc.pixelFormat;
        if (src->IsZBuffer() || theirs.bitCount != 16 || theirs.redMask != mine.redMask ||
            theirs.greenMask != mine.greenMask || theirs.blueMask != mine.blueMask) {
            return kSurfaceInvalidParams;
        }
        if ((flags & ~kBltRop) != 0 || ((flags & kBltRop) && (!fx || fx->rop != kRopSourceCopy))) {
            return kSurfaceUnsupported;
        }
        SurfaceRect s;
        if (!ResolveRect(srcRect, src->m_desc, &s)) {
            return kSurfaceInvalidRect;
        }
        SurfaceRect d = dstRect ? *dstRect
                                : SurfaceRect{0, 0, static_cast<i32>(m_desc.width),
                                              static_cast<i32>(m_desc.height)};
        // The sizes must match because the screen path cannot scale, and because ClipTo moves the
        // source by the amounts cut from the destination. The subtraction is done in 64 bits since
        // d has not been checked yet.
        if (static_cast<i64>(d.right) - d.left != s.right - s.left ||
            static_cast<i64>(d.bottom) - d.top != s.bottom - s.top) {
            return kSurfaceUnsupported;
        }
        bool empty = false;
        if (!ScreenRect(&d, &s, &empty)) {
            return kSurfaceInvalidRect;
        }
        if (empty) {
            return kSurfaceOk;
        }
        return ShowOnScreen(src->m_bits, src->m_pitch, s, d.left, d.top);
    }
    BlitJob job{};
    if (const i32 refused = PrepareBlit(src, flags, fx, &job); refused != kSurfaceOk) {
        return refused;
    }
    SurfaceRect s;
    SurfaceRect d;
    if (!ResolveRect(srcRect, src->m_desc, &s) || !ResolveRect(dstRect, m_desc, &d)) {
        return kSurfaceInvalidRect;
    }
    // Passing d as the visible part too means that the whole destination is drawn. It has to fit
    // inside the surface, since nothing is clipped on this path.
    return Draw(&job, src, s, d, d);
}

// Draws only the visible part of a larger blit, with the scale still taken from the full rects, so
// a clipped picture does not shift. With destination columns -10 to 30, source columns 0 to 20 and
// visible columns 0 to 30, the first pixel comes from source column 10 * 20 / 40 = 5. Only visible
// has to lie inside this surface and inside dstRect.
i32 Surface::BltPart(const SurfaceRect& dstRect, Surface* src, const SurfaceRect& srcRect,
                     const SurfaceRect& visible, u32 flags, const BltFx* fx) {
    if (const i32 refused = BlitRefusal(src); refused != kSurfaceOk) {
        return refused;
    }
    if (IsScreen()) {
        return kSurfaceUnsupported;
    }
    BlitJob job{};
    if (const i32 refused = PrepareBlit(src, flags, fx, &job); refused != kSurfaceOk) {
        return refused;
    }
    SurfaceRect inside;
    if (srcRect.left >= srcRect.right || srcRect.top >= srcRect.bottom ||
        dstRect.left >= dstRect.right || dstRect.top >= dstRect.bottom ||
        !ResolveRect(&visible, m_desc, &inside) || visible.left < dstRect.left ||
        visible.top < dstRect.top || visible.right > dstRect.right ||
        visible.bottom > dstRect.bottom) {
        return kSurfaceInvalidRect;
    }
    return Draw(&job, src, srcRect, dstRect, visible);
}

i32 Surface::PrepareBlit(Surface* src, u32 flags, const BltFx* fx, BlitJob* job) const {
    if (IsZBuffer() != src->IsZBuffer() ||
        m_desc.pixelFormat.bitCount != src->m_desc.pixelFormat.bitCount) {
        return kSurfaceInvalidParams;
    }
    if (flags & (kBltZBuffer | kBltZDestConst)) {
        return kSurfaceUnsupported;
    }
    // Guards each use of fx below; these are the flags that read it.
    if ((flags & (kBltKeySourceOverride | kBltEffects | kBltRop)) && !fx) {
        return kSurfaceInvalidParams;
    }
    if ((flags & kBltRop) && fx->rop != kRopSourceCopy) {
        return kSurfaceUnsupported;
    }
    // The key given in fx wins over the source surface's own key when both flags are set. Only a
    // single key value can be compared, so a range is refused.
    if (flags & kBltKeySourceOverride) {
        if (fx->keyLow != fx->keyHigh) {
            return kSurfaceUnsupported;
        }
        job->keyed = true;
        job->key = fx->keyLow;
    } else if (flags & kBltKeySource) {
        if (!src->m_hasKey) {
            return kSurfaceInvalidParams;
        }
        job->keyed = true;
        job->key = src->m_key;
    }
    job->mirrorX = (flags & kBltEffects) && (fx->effects & kBltMirrorLeftRight);
    job->rows.mirror = (flags & kBltEffects) && (fx->effects & kBltMirrorUpDown);
    return kSurfaceOk;
}

// s and d give the scale, and visible is the part of d to draw. Callers ensure that s and d are
// non-empty and that visible lies inside both d and this surface; the source bounds are checked
// here.
i32 Surface::Draw(BlitJob* job, Surface* src, const SurfaceRect& s, const SurfaceRect& d,
                  const SurfaceRect& visible) {
    const bool mirrorX = job->mirrorX;
    const SpanMap columns{static_cast<u64>(static_cast<i64>(visible.left) - d.left),
                          static_cast<u64>(static_cast<i64>(visible.right) - d.left),
                          static_cast<u64>(static_cast<i64>(s.right) - s.left),
                          static_cast<u64>(static_cast<i64>(d.right) - d.left), mirrorX};
    job->rows.from = static_cast<u64>(static_cast<i64>(visible.top) - d.top);
    job->rows.to = static_cast<u64>(static_cast<i64>(visible.bottom) - d.top);
    job->rows.sw = static_cast<u64>(static_cast<i64>(s.bottom) - s.top);
    job->rows.dw = static_cast<u64>(static_cast<i64>(d.bottom) - d.top);
    // Only the source pixels that are read must lie inside the source.
    const SurfaceRect read{static_cast<i32>(s.left + columns.Low()),
                           static_cast<i32>(s.top + job->rows.Low()),
                           static_cast<i32>(s.left + columns.High() + 1),
                           static_cast<i32>(s.top + job->rows.High() + 1)};
    SurfaceRect inside;
    // The sums are checked in 64 bits because the narrowed values in read are meaningless when
    // they exceed the i32 range. A negative start is caught by ResolveRect.
    if (s.left + columns.High() >= INT32_MAX || s.top + job->rows.High() >= INT32_MAX ||
        !ResolveRect(&read, src->m_desc, &inside)) {
        return kSurfaceInvalidRect;
    }
    job->lowRow = job->rows.Low();
    job->w = visible.right - visible.left;
    job->h = visible.bottom - visible.top;
    // The table spares RunBlit a division per pixel. Doubling 2 columns to 4 gives 0, 0, 1, 1, and
    // mirrored 1, 1, 0, 0. A plain copy of equal width leaves it empty, which selects the faster
    // paths.
    if (columns.sw != columns.dw || mirrorX) {
        job->columns.resize(static_cast<size_t>(job->w));
        const i64 low = columns.Low();
        for (i32 x = 0; x < job->w; ++x) {
            job->columns[static_cast<size_t>(x)] =
                static_cast<i32>(columns.At(columns.from + static_cast<u64>(x)) - low);
        }
    }
    const u32 bpp = m_bytesPerPixel;
    job->dst = Row(visible.top) + static_cast<i64>(visible.left) * bpp;
    job->dstPitch = m_pitch;

    // A blit onto itself reads the source as it was before the copy.
    std::vector<u8> snapshot;
    // Only the part that is read gets copied, with rows packed tightly, so the source pitch
    // becomes rowBytes. The snapshot is declared outside this block because RunBlit reads it
    // later. Parts that do not overlap are copied directly.
    if (src == this && Overlap(read, visible)) {
        const size_t rowBytes = static_cast<size_t>(read.right - read.left) * bpp;
        const i32 rowCount = read.bottom - read.top;
        snapshot.resize(rowBytes * static_cast<size_t>(rowCount));
        for (i32 y = 0; y < rowCount; ++y) {
            std::memcpy(snapshot.data() + rowBytes * static_cast<size_t>(y),
                        Row(read.top + y) + static_cast<i64>(read.left) * bpp, rowBytes);
        }
        job->src = snapshot.data();
        job->srcPitch = static_cast<i64>(rowBytes);
    } else {
        job->src = src->Row(read.top) + static_cast<i64>(read.left) * bpp;
        job->srcPitch = src->m_pitch;
    }

    // Chosen by bytes rather than bits, so 4-bit surfaces take the one-byte path. CreateSurface
    // admits no format above 32 bits, which leaves four bytes for the default case.
    switch (bpp) {
    case 1:
        job->key &= 0xFF;
        RunBlit<u8>(*job);
        break;
    case 2:
        job->key &= 0xFFFF;
        RunBlit<u16>(*job);
        break;
    default:
        RunBlit<u32>(*job);
        break;
    }
    if (IsFront()) {
        ShowFront(visible);
    }
    return kSurfaceOk;
}

i32 Surface::Fill(const SurfaceRect* rect, u32 kind, u32 value) {
    if (m_lost) {
        return kSurfaceLost;
    }
    if (m_lockCount > 0) {
        return kSurfaceBusy;
    }
    // Depth fills go only to z-buffers and colour fills only to other surfaces; an unknown kind is
    // refused as well.
    if ((kind == kFillDepth) != IsZBuffer() || (kind != kFillDepth && kind != kFillColor)) {
        return kSurfaceInvalidParams;
    }
    SurfaceRect r;
    if (IsScreen()) {
        r = rect ? *rect
                 : SurfaceRect{0, 0, static_cast<i32>(m_desc.width),
                               static_cast<i32>(m_desc.height)};
        bool empty = false;
        if (!ScreenRect(&r, nullptr, &empty)) {
            return kSurfaceInvalidRect;
        }
        if (empty) {
            return kSurfaceOk;
        }
        return FillScreen(r, static_cast<u16>(value));
    }
    if (!ResolveRect(rect, m_desc, &r)) {
        return kSurfaceInvalidRect;
    }
    const i32 width = r.right - r.left;
    const i32 height = r.bottom - r.top;
    u8* first = Row(r.top) + static_cast<i64>(r.left) * m_bytesPerPixel;
    switch (m_bytesPerPixel) {
    case 1:
        for (i32 y = 0; y < height; ++y) {
            std::memset(first + static_cast<i64>(y) * m_pitch, static_cast<int>(value & 0xFF),
                        static_cast<size_t>(width));
        }
        break;
    case 2:
        // When both bytes are equal, as in 0x0000 or 0x8484, a plain memset over twice the width
        // gives the same result. A value such as 0x1234 needs FillRow16.
        if ((value & 0xFF) == ((value >> 8) & 0xFF)) {
            for (i32 y = 0; y < height; ++y) {
                std::memset(first + static_cast<i64>(y) * m_pitch, static_cast<int>(value & 0xFF),
                            static_cast<size_t>(width) * 2);
            }
        } else {
            for (i32 y = 0; y < height; ++y) {
                FillRow16(reinterpret_cast<u16*>(first + static_cast<i64>(y) * m_pitch), width,
                          static_cast<u16>(value));
            }
        }
        break;
    default:
        for (i32 y = 0; y < height; ++y) {
            FillRow32(reinterpret_cast<u32*>(first + static_cast<i64>(y) * m_pitch), width, value);
        }
        break;
    }
    if (IsFront()) {
        ShowFront(r);
    }
    return kSurfaceOk;
}

// The key takes effect when this surface is the source of a blit with kBltKeySource; without a key
// set, such a blit is refused.
i32 Surface::SetColorKey(u32 low, u32 high) {
    if (low != high) {
        return kSurfaceUnsupported;
    }
    m_hasKey = true;
    m_key = low;
    return kSurfaceOk;
}

// The entries are copied, so the caller keeps its array. A count of zero leaves the palette empty.
// Blits move the indices unchanged and do not look here.
i32 Surface::SetPalette(const u16* entries, u32 count) {
    if ((m_desc.pixelFormat.flags & kPixelPaletteIndexed) == 0 || (count > 0 && !entries)) {
        return kSurfaceInvalidParams;
    }
    m_palette.assign(entries, entries + count);
    return kSurfaceOk;
}

i32 Surface::ClearPalette() {
    if ((m_desc.pixelFormat.flags & kPixelPaletteIndexed) == 0) {
        return kSurfaceInvalidParams;
    }
    m_palette.clear();
    return kSurfaceOk;
}

// Links the two surfaces both ways without taking ownership. They must be the same size, and each
// can be in only one such pair at a time.
i32 Surface::AddAttachedSurface(Surface* zBuffer) {
    if (!zBuffer || zBuffer == this || IsZBuffer() || !zBuffer->IsZBuffer() || m_attachedZ ||
        zBuffer->m_attachedTo || zBuffer->m_desc.width != m_desc.width ||
        zBuffer->m_desc.height != m_desc.height) {
        return kSurfaceInvalidParams;
    }
    m_attachedZ = zBuffer;
    zBuffer->m_attachedTo = this;
    return kSurfaceOk;
}

i32 Surface::DeleteAttachedSurface(Surface* zBuffer) {
    if (!zBuffer || m_attachedZ != zBuffer) {
        return kSurfaceInvalidParams;
    }
    m_attachedZ = nullptr;
    zBuffer->m_attachedTo = nullptr;
    return kSurfaceOk;
}

i32 Surface::Flip(Surface* target) {
    if (!m_back || (target && target != m_back)) {
        return kSurfaceInvalidParams;
    }
    if (m_lost || m_back->m_lost) {
        return kSurfaceLost;
    }
    if (m_lockCount > 0 || m_back->m_lockCount > 0) {
        return kSurfaceBusy;
    }
    // Only the memory changes hands, so pointers to either Surface keep their role while pixel
    // addresses from an earlier Lock now belong to the other one. The pitches need no swap because
    // CreatePrimary gives both the same size and format.
    std::swap(m_bits, m_back->m_bits);
    return ShowFront({0, 0, static_cast<i32>(m_desc.width), static_cast<i32>(m_desc.height)});
}

i32 Surface::GetAttachedSurface(u32 caps, Surface** out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = nullptr;
    // Walks a mip chain one level per call; kSurfaceNotFound marks its end. The surface handed out
    // here or below carries no extra reference.
    if (IsMipLevel() && (caps & kSurfaceMipMap)) {
        *out = m_mipNext;
        return m_mipNext ? kSurfaceOk : kSurfaceNotFound;
    }
    if (!m_back || (caps & kSurfaceBackBuffer) == 0) {
        return kSurfaceInvalidParams;
    }
    *out = m_back;
    return kSurfaceOk;
}

i32 Surface::SetClipper(Clipper* clipper) {
    if (!IsPrimary()) {
        return kSurfaceInvalidParams;
    }
    // The new clipper is referenced before the old one is released. If the same clipper is set
    // again with a count of one, the reverse order would delete it. Null just removes the current
    // one.
    if (clipper) {
        clipper->AddRef();
    }
    if (m_clipper) {
        m_clipper->Release();
    }
    m_clipper = clipper;
    return kSurfaceOk;
}

i32 Surface::GetPixelFormat(SurfacePixelFormat* out) const {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = m_desc.pixelFormat;
    return kSurfaceOk;
}

i32 Surface::GetSurfaceDesc(SurfaceDesc* out) const {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = m_desc;
    return kSurfaceOk;
}

// The memory stays allocated while a surface is lost, so restoring means clearing it to zero and
// dropping the flag. A surface that was not lost keeps its pixels. The call passes on to the back
// buffer, which has its own flag.
i32 Surface::Restore() {
    if (m_lost) {
        if (m_bits) {
            std::memset(m_bits, 0, static_cast<size_t>(m_pitch) * m_desc.height);
        }
        m_lost = false;
    }
    if (m_back) {
        m_back->Restore();
    }
    return kSurfaceOk;
}

// The layout is frozen once a surface exists, because Format16 stamps its masks into surfaces and
// a later change would leave them disagreeing.
bool SurfaceDevice::SetLayout16(u32 layout) {
    if (m_madeSurface || (layout != kLayout565 && layout != kLayout555)) {
        return false;
    }
    m_layout = layout;
    return true;
}

void SurfaceDevice::GetCaps(SurfaceCaps* out) const {
    if (out) {
        *out = SurfaceCaps{};
    }
}

SurfacePixelFormat SurfaceDevice::Format16() const {
    SurfacePixelFormat format;
    format.flags = kPixelRgb;
    format.bitCount = 16;
    if (m_layout == kLayout555) {
        format.redMask = 0x7C00;
        format.greenMask = 0x03E0;
    } else {
        format.redMask = 0xF800;
        format.greenMask = 0x07E0;
    }
    format.blueMask = 0x001F;
    return format;
}

i32 SurfaceDevice::CreateSurface(SurfaceDesc* desc, Surface** out) {
    ++m_createRequests;
    if (!desc || !out) {
        return kSurfaceInvalidParams;
    }
    *out = nullptr;
    // Handled before the size test because a primary surface takes its size from the screen,
    // whatever desc says.
    if (desc->caps & kSurfacePrimary) {
        return CreatePrimary(desc, out);
    }
    if (desc->width == 0 || desc->height == 0) {
        return kSurfaceInvalidParams;
    }
    // Surfaces live in system memory, so an explicit request for video memory is answered as if
    // none were left.
    if (desc->caps & (kSurfaceVideoMemory | kSurfaceNonLocalVideoMemory)) {
        return kSurfaceNoVideoMemory;
    }
    if ((desc->caps & kSurfaceMipMap) && (desc->caps & kSurfaceTexture)) {
        return CreateMipChain(desc, out);
    }

    SurfacePixelFormat format;
    if (desc->caps & kSurfaceZBuffer) {
        if (desc->zBufferBits != 16) {
            return kSurfaceUnsupported;
        }
        format.flags = kPixelZBuffer;
        format.bitCount = 16;
    } else if (!desc->hasPixelFormat) {
        format = Format16();
    } else {
        format = desc->pixelFormat;
        switch (format.bitCount) {
        case 4:
        case 8:
            // Starts from an empty format so that masks passed by the caller do not survive on an
            // indexed surface. The 16-bit case below keeps the caller's colour masks and clears
            // alpha, while the 32-bit case replaces all four.
            format = SurfacePixelFormat{};
            format.flags = kPixelRgb | kPixelPaletteIndexed;
            format.bitCount = desc->pixelFormat.bitCount;
            break;
        case 16:
            format.flags = kPixelRgb;
            format.alphaMask = 0;
            break;
        case 32:
            format.flags = kPixelRgb | kPixelAlpha;
            format.alphaMask = 0xFF000000;
            format.redMask = 0x00FF0000;
            format.greenMask = 0x0000FF00;
            format.blueMask = 0x000000FF;
            break;
        default:
            return kSurfaceUnsupported;
        }
    }
    return MakeSurface(desc, format, out);
}

// Writes out only on success, and puts the pitch into the caller's desc as well. The format chosen
// by the caller of this method goes into the surface alone.
i32 SurfaceDevice::MakeSurface(SurfaceDesc* desc, const SurfacePixelFormat& format, Surface** out) {
    // 4-bit surfaces keep a byte a pixel, so that byte-wise pixel access stays inside.
    if (desc->width > 0x7FFFFFFFu || desc->height > 0x7FFFFFFFu) {
        return kSurfaceOutOfMemory;
    }
    const u32 bytesPerPixel = format.bitCount <= 8 ? 1 : format.bitCount / 8;
    const u64 rowBytes = static_cast<u64>(desc->width) * bytesPerPixel;
    // Rounds up to the next multiple of 32: 33 pixels of 2 bytes are 66 bytes and get a pitch of
    // 96. With both sides limited to 31 bits and at most 4 bytes a pixel, the product below fits
    // in 64 bits, so the size test sees the true value.
    const u64 pitch = (rowBytes + kRowAlignment - 1) / kRowAlignment * kRowAlignment;
    const u64 bytes = pitch * desc->height;
    if (bytes > kMaxSurfaceBytes) {
        return kSurfaceOutOfMemory;
    }
    u8* memory = static_cast<u8*>(
        ::operator new[](static_cast<size_t>(bytes), kMemoryAlignment, std::nothrow));
    if (!memory) {
        return kSurfaceOutOfMemory;
    }
    std::memset(memory, 0, static_cast<size_t>(bytes));

    Surface* surface = new (std::nothrow) Surface();
    if (!surface) {
        ::operator delete[](memory, kMemoryAlignment);
        return kSurfaceOutOfMemory;
    }
    desc->pitch = static_cast<i32>(pitch);
    surface->m_desc = *desc;
    surface->m_desc.pixelFormat = format;
    surface->m_desc.hasPixelFormat = true;
    surface->m_bytesPerPixel = bytesPerPixel;
    surface->m_bits = memory;
    surface->m_pitch = static_cast<i32>(pitch);
    m_madeSurface = true;
    *out = surface;
    return kSurfaceOk;
}

i32 SurfaceDevice::CreatePrimary(SurfaceDesc* desc, Surface** out) {
    u32 width = 0;
    u32 height = 0;
    u32 layout = 0;
    if (!GetScreenSize(&width, &height, &layout)) {
        return kDisplayNoWindow;
    }
    if (layout != m_layout || (desc->caps & kSurfaceZBuffer)) {
        return kSurfaceUnsupported;
    }
    const SurfacePixelFormat format = Format16();
    desc->width = width;
    desc->height = height;
    // Without kSurfaceFlip the surface stands for the screen itself: it gets no memory and a pitch
    // of 0, and Blt and Fill draw directly on the display.
    if ((desc->caps & kSurfaceFlip) == 0) {
        Surface* surface = new (std::nothrow) Surface();
        if (!surface) {
            return kSurfaceOutOfMemory;
        }
        desc->pitch = 0;
        surface->m_desc = *desc;
        surface->m_desc.pixelFormat = format;
        surface->m_desc.hasPixelFormat = true;
        surface->m_bytesPerPixel = 2;
        m_madeSurface = true;
        *out = surface;
        return kSurfaceOk;
    }
    if (desc->backBufferCount != 1) {
        return kSurfaceInvalidParams;
    }
    // Works on copies, so the changed caps and the pitch reach the caller's desc only when both
    // surfaces exist.
    SurfaceDesc frontDesc = *desc;
    frontDesc.caps |= kSurfaceFrontBuffer | kSurfaceComplex;
    SurfaceDesc backDesc = *desc;
    backDesc.caps = (desc->caps & ~(kSurfacePrimary | kSurfaceFrontBuffer)) | kSurfaceBackBuffer |
                    kSurfaceComplex;
    backDesc.backBufferCount = 0;
    Surface* front = nullptr;
    Surface* back = nullptr;
    i32 result = MakeSurface(&frontDesc, format, &front);
    if (result != kSurfaceOk) {
        return result;
    }
    result = MakeSurface(&backDesc, format, &back);
    if (result != kSurfaceOk) {
        // The two are not linked yet, so this frees the front surface alone.
        front->Release();
        return result;
    }
    // From here on the front surface owns the back buffer and releases it along with itself.
    front->m_back = back;
    back->m_frontOf = front;
    *desc = frontDesc;
    *out = front;
    return kSurfaceOk;
}

i32 SurfaceDevice::CreateClipper(Clipper** out) {
    if (!out) {
        return kSurfaceInvalidParams;
    }
    *out = new (std::nothrow) Clipper();
    return *out ? kSurfaceOk : kSurfaceOutOfMemory;
}

// Gives code outside this file access to FillRow16, which is local to it. The row needs only the
// 2-byte alignment of its pixels.
void FillPixels16(u16* row, i32 width, u16 value) {
    FillRow16(row, width, value);
}

} // namespace plat
