/*
 * Copies pixel rectangles between buffers: plain, stretched, tiled, as a nine-part frame, or with
 * a change of depth; it also copies and compares Z data and inverts areas. A typical blit fills in
 * missing rects, clips them against the target, then compares the two depths. Equal depths go to
 * the colour surface with the unclipped rects plus the visible part, while differing depths go to
 * a converter with the clipped pair. Mirror flags and the colour key come from m_blitState, so a
 * state has to be set before the blit it is meant for. Code that touches pixels directly locks
 * first and unlocks on its failure paths too.
 */
#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "QNDD3DSurface.h"
#include "QNDDZBufferSurface.h"
#include "QNPalette.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace buffer_internal;

namespace buffer_internal {

// Turns a float into an i32 without the undefined behaviour of an out-of-range cast. The limit
// 2147483520 is the largest float below 2^31, so anything above it saturates. The first test is
// written as a negated comparison so that NaN, which fails each comparison, ends up as INT32_MIN.
i32 ToCoordinate(float v) {
    if (!(v > -2147483520.0f)) {
        return INT32_MIN;
    }
    if (v > 2147483520.0f) {
        return INT32_MAX;
    }
    return static_cast<i32>(v);
}

// Clips a one-to-one blit: whatever is cut from an edge of dst is cut from the same edge of src,
// so the pixels stay paired. With width 640, dst 600..700 and src 0..100, the excess is 60, giving
// dst 600..640 and src 0..40. On a false return both rects may already be partly cut, so callers
// must not use them.
bool ClipRectsTo(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (dst->right > width) {
        // The excess is worked out in 64 bits because the difference of two i32 edges can overflow
        // 32 bits.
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
    // The clip rect is applied after the buffer's own edges and can only shrink dst further. There
    // are no early exits here; a clip that misses dst leaves its edges crossed, which the final
    // test turns into false.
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

// Clips a stretched blit. dst is cut first, and src is then rebuilt from the scale and from how
// far dst's left and top edges moved. Each false return happens before src is written, though dst
// may already be cut. If nothing is cut, src stays exactly as given and suffers no rounding.
bool ClipStretch(i32 width, i32 height, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                 bool rounded, u32 mirrorFlags, float* scaleX, float* scaleY) {
    const sQNRect src0 = *src;
    const i32 l0 = dst->left;
    const i32 t0 = dst->top;
    const i64 dw0 = static_cast<i64>(dst->right) - dst->left;
    const i64 dh0 = static_cast<i64>(dst->bottom) - dst->top;
    // The scale is source pixels per destination pixel, taken before any clipping so that the cut
    // does not change the zoom. A source 50 wide drawn 100 wide gives 0.5. A destination of zero
    // width gets 0 instead of a division by zero.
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
        // At exactly double size, a single remaining destination pixel covers only half a source
        // pixel, so the blit is dropped instead of being widened to a whole one below.
        if ((sx == 0.5f && dw == 1) || (sy == 0.5f && dh == 1)) {
            return false;
        }
        // Moves the source edge by the scaled distance the destination edge moved. For src 0..50
        // and dst -20..80, the scale is 0.5 and dst's left moves by 20, so src's left becomes 10.
        // A step of 3.5 becomes 4 when rounded, in the default rounding mode, and 3 when
        // truncated.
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
        // The far edges are measured from the edges just moved, so this has to follow the two
        // steps above. Continuing that example, 80 visible pixels at 0.5 give 10 + 40 = 50.
        src->right = ToCoordinate(static_cast<float>(src->left) + static_cast<float>(dw) * sx);
        src->bottom = ToCoordinate(static_cast<float>(src->top) + static_cast<float>(dh) * sy);
        // A source that shrank to nothing keeps one pixel, the one before its edge.
        if (src->left == src->right) {
            // At 0 there is no pixel before the edge, so the first pixel is taken instead.
            // Elsewhere an empty 7..7 becomes 6..7.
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
        // A mirrored blit shows the part at the other end of the source rect (not of the
        // buffer: a sprite sheet would show another sprite).
        if (mirrorFlags & kBlitMirrorLeftRight) {
            // Reflects the cut range within the original source rect: each edge is subtracted from
            // the sum of the original edges. For 0..50 cut to 10..50 the sum is 50, so the result
            // is 0..40. The new left has to be held in a local, because src->left is still needed
            // to compute the new right.
            const i64 axis = static_cast<i64>(src0.left) + src0.right;
            const i32 left = Wrap(axis - src->right);
            src->right = Wrap(axis - src->left);
            src->left = left;
        }
        if (mirrorFlags & kBlitMirrorUpDown) {
            const i64 axis = static_cast<i64>(src0.top) + src0.bottom;
            const i32 top = Wrap(axis - src->bottom);
            src->bottom = Wrap(axis - src->top);
            src->top = top;
        }
    }
    // The scales are optional outputs and are written only on success; a caller that gets false
    // finds its variables unchanged.
    if (scaleX) {
        *scaleX = sx;
    }
    if (scaleY) {
        *scaleY = sy;
    }
    return true;
}

} // namespace buffer_internal

// Clipping ---------------------------------------------------------------------------------

bool cQNBuffer::ClipRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (!target || !src || !dst) {
        return false;
    }
    // The limits are the target's size, not this buffer's, so the same method serves blits into
    // this buffer and out of it.
    return ClipRectsTo(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip);
}

// Clips with rounding to the nearest source pixel and honours the mirror flags of the buffer it is
// called on. For StretchBlitTo that is the source buffer, even though the size comes from the
// target.
bool cQNBuffer::ClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip,
                                 float* scaleX, float* scaleY) {
    if (!target || !src || !dst) {
        return false;
    }
    return ClipStretch(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip, true, m_blitState.flags, scaleX, scaleY);
}

// Unlike the member function, this variant truncates the source steps, ignores mirroring and does
// not report the scales, so the two can differ by a source pixel for the same rects.
bool QNClipStretchRects(cQNBuffer* target, sQNRect* src, sQNRect* dst, const sQNRect* clip) {
    if (!target || !src || !dst) {
        return false;
    }
    return ClipStretch(static_cast<i32>(target->GetWidth()), static_cast<i32>(target->GetHeight()),
                       src, dst, clip, false, 0, nullptr, nullptr);
}

// Blits ------------------------------------------------------------------------------------

bool cQNBuffer::SurfaceBlit(cQNBuffer* dst, cQNBuffer* src, const sQNRect* s, const sQNRect* d) {
    // Only the surfaces are checked here. Both buffer pointers are dereferenced at once, so
    // callers must have ruled out null.
    if (!dst->m_colourSurface || !src->m_colourSurface) {
        return false;
    }
    return dst->m_colourSurface->Blt(src->m_colourSurface, s, d);
}

// A clipped blit hands the surface the whole rects and the part left visible: moving the
// source rect along with the destination would restart a stretch's mapping at a rounded
// pixel and mirror the wrong end of the source.
bool cQNBuffer::SurfaceBlitPart(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, const sQNRect& d,
                                const sQNRect& visible) {
    // If nothing was cut, the ordinary surface blit does the whole job and the partial one is not
    // needed.
    if (visible.left == d.left && visible.top == d.top && visible.right == d.right &&
        visible.bottom == d.bottom) {
        return SurfaceBlit(dst, src, &s, &d);
    }
    if (!dst->m_colourSurface || !src->m_colourSurface) {
        return false;
    }
    return dst->m_colourSurface->BltPart(src->m_colourSurface, s, d, visible);
}

namespace {

// A null source rect stands for the whole source buffer. The rect is returned by value, so callers
// can clip it without changing the buffer's own bounds.
sQNRect SourceOf(cQNBuffer* src, const sQNRect* srcRect) {
    return srcRect ? *srcRect : *src->GetRectPtr();
}

// Without a destination rect the block keeps its size but goes to the target's origin, not to its
// position in the source: a source of 32,16..64,48 lands at 0,0..32,32.
sQNRect DestinationOf(const sQNRect* dstRect, const sQNRect& s) {
    if (dstRect) {
        return *dstRect;
    }
    return {0, 0, Wrap(static_cast<i64>(s.right) - s.left),
            Wrap(static_cast<i64>(s.bottom) - s.top)};
}

} // namespace

// The state has to be set before the call to Blit, since the blit state holds the settings the
// blit works with. The former state is not put back afterwards.
bool cQNBuffer::BlitWithState(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                              const sQNBlitState* state) {
    SetBlitState(state);
    return Blit(src, srcRect, dstRect, nullptr);
}

// Draws src into this buffer without scaling. Two pairs of rects are kept: s and d as requested,
// cs and cd as clipped. A false return also covers the case where nothing is visible, so it does
// not always mean an error.
bool cQNBuffer::Blit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                     const sQNRect* clip) {
    if (!src) {
        return false;
    }
    const sQNRect s = SourceOf(src, srcRect);
    const sQNRect d = DestinationOf(dstRect, s);
    sQNRect cs = s;
    sQNRect cd = d;
    if (!ClipRects(this, &cs, &cd, clip)) {
        return false;
    }
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        // The converter copies one to one and refuses blocks that leave either buffer, so it needs
        // the clipped pair. The null table makes an 8-bit source use its own palette.
        return ConvertBlit(src, &cs, &cd, nullptr);
    }
    // Here the uncut rects are passed on, and only cd tells which part to draw; cs is not used on
    // this path.
    return SurfaceBlitPart(this, src, s, d, cd);
}

bool cQNBuffer::BlitUnclippedWithState(cQNBuffer* src, const sQNRect* srcRect,
                                       const sQNRect* dstRect, const sQNBlitState* state) {
    SetBlitState(state);
    return BlitUnclipped(src, srcRect, dstRect);
}

// Skips the clipping work, so the rects must already fit. On the converting path a block that
// sticks out is refused as a whole, not trimmed.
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

// Like Blit, but the source and destination sizes may differ, so clipping has to go through the
// scale. The surface again receives the full mapping s to d, which keeps the zoom exact when only
// a part shows.
bool cQNBuffer::StretchBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                            const sQNRect* clip) {
    if (!src) {
        return false;
    }
    const sQNRect s = SourceOf(src, srcRect);
    const sQNRect d = DestinationOf(dstRect, s);
    sQNRect cs = s;
    sQNRect cd = d;
    if (!ClipStretchRects(this, &cs, &cd, clip, nullptr, nullptr)) {
        return false;
    }
    if (src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return ConvertStretchBlit(src, &cs, &cd, nullptr);
    }
    return SurfaceBlitPart(this, src, s, d, cd);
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

// The mirror image of Blit: this buffer is the source and dst the target, so clipping uses dst's
// size.
bool cQNBuffer::BlitTo(cQNBuffer* dst, const sQNRect* srcRect, const sQNRect* dstRect,
                       const sQNRect* clip) {
    if (!dst) {
        return false;
    }
    const sQNRect s = SourceOf(this, srcRect);
    const sQNRect d = DestinationOf(dstRect, s);
    sQNRect cs = s;
    sQNRect cd = d;
    if (!ClipRects(dst, &cs, &cd, clip)) {
        return false;
    }
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        // Conversion writes into the buffer it is called on, hence the call goes to dst with this
        // buffer as the source.
        return dst->ConvertBlit(this, &cs, &cd, nullptr);
    }
    return SurfaceBlitPart(dst, this, s, d, cd);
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
    const sQNRect s = SourceOf(this, srcRect);
    const sQNRect d = DestinationOf(dstRect, s);
    sQNRect cs = s;
    sQNRect cd = d;
    // Called on the source, so this buffer's mirror flags decide which end of the source rect is
    // kept.
    if (!ClipStretchRects(dst, &cs, &cd, clip, nullptr, nullptr)) {
        return false;
    }
    if (dst->GetBitsPerPixel() != GetBitsPerPixel()) {
        return dst->ConvertStretchBlit(this, &cs, &cd, nullptr);
    }
    return SurfaceBlitPart(dst, this, s, d, cd);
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
    // Only the common top-left area is copied: a 640x480 buffer and an 800x600 one share 640x480.
    // Pixels of this buffer beyond that keep their values.
    const i32 w = std::min(m_bounds.right, src->m_bounds.right);
    const i32 h = std::min(m_bounds.bottom, src->m_bounds.bottom);
    if (!Lock(0x10)) {
        return false;
    }
    const sQNRect r{0, 0, w, h};
    const bool copied = BlitUnclipped(src, &r, &r);
    // The unlock runs whether or not the blit worked, and its own failure also makes the result
    // false.
    const bool unlocked = Unlock(0x10);
    return copied && unlocked;
}

// Copies raw Z memory row by row, with no conversion between Z formats. This buffer's surface sets
// the amount; a larger source gives its top-left part.
bool cQNBuffer::CopyZBits(cQNBuffer* src, u32) {
    if (!src || !m_zSurface || !src->m_zSurface) {
        return false;
    }
    cQNDDZBufferSurface* mine = m_zSurface;
    cQNDDZBufferSurface* theirs = src->m_zSurface;
    // Bytes of payload in a row, without the padding: 640 values of 16 bits make 1280. The 64-bit
    // type keeps the product from overflowing.
    const u64 rowBytes = static_cast<u64>(mine->GetWidth()) * (mine->GetDepth() / 8);
    // The rows are read from src's Z memory: it must hold as many, as long.
    if (theirs->GetHeight() < mine->GetHeight() ||
        static_cast<u64>(theirs->GetWidth()) * (theirs->GetDepth() / 8) < rowBytes) {
        return false;
    }
    if (!mine->Lock()) {
        return false;
    }
    // If the second lock fails, the first must be released here, or this Z surface would stay
    // locked.
    if (!theirs->Lock()) {
        mine->Unlock();
        return false;
    }
    // Rows are copied separately because each surface has its own pitch, which may be larger than
    // the payload. One large copy would shift the rows as soon as the pitches differ.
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

// Size of a tile and the phase of the tile grid relative to the area's corner.
struct sTiling {
    i64 tw, th;
    i64 gx, gy; // grid offsets, at most 0
};

// Reduces an offset to one tile, within -tw + 1 to 0, so that the first tile starts at or before
// the area's corner and leaves no gap. The remainder keeps the sign of the offset: for tiles 32
// wide, 10 becomes -22 and -40 becomes -8. The tile must not be empty, as its size is the divisor.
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

// Fills area with copies of a tile taken from src, cut to this buffer and to the optional clip.
// The pieces go straight to the surface with no change of depth. An area with nothing visible
// counts as success, unlike in Blit.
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
    // Skips whole tiles that end before the region. Dividing and multiplying back moves by full
    // tiles only, so the pattern does not slide: from -22 with tiles of 32 and a region starting
    // at 100, three tiles are skipped and x0 becomes 74, whose tile covers 74..106.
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
            // The uncut tile position goes along with the visible piece, so the surface can work
            // out which part of the tile to show at the region's edges.
            const sQNRect whole{Wrap(x), Wrap(y), Wrap(x + t.tw), Wrap(y + t.th)};
            const sQNRect d{Wrap(l), Wrap(tp), Wrap(r), Wrap(b)};
            SurfaceBlitPart(this, src, *tile, whole, d);
        }
    }
    return true;
}

// Fills area in the same way, but cuts the pieces only to area. A tile crossing the buffer's edge
// is passed on with coordinates outside the buffer.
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
    // Moves the start forward to the tile that reaches column 0. From -100 with tiles of 32, three
    // tiles are skipped and the walk starts at -4; a tile ending exactly at 0 shows nothing and is
    // skipped too.
    if (x0 + t.tw <= 0) {
        x0 += (-x0) / t.tw * t.tw;
    }
    if (y0 + t.th <= 0) {
        y0 += (-y0) / t.th * t.th;
    }
    // These limits only end the walk. The pieces themselves are still cut to area's edges below,
    // not to the buffer's.
    const i64 right = std::min<i64>(area->right, m_bounds.right);
    const i64 bottom = std::min<i64>(area->bottom, m_bounds.bottom);
    for (i64 y = y0; y < bottom; y += t.th) {
        for (i64 x = x0; x < right; x += t.tw) {
            const i64 l = std::max<i64>(x, area->left);
            const i64 tp = std::max<i64>(y, area->top);
            const i64 r = std::min<i64>(x + t.tw, area->right);
            const i64 b = std::min<i64>(y + t.th, area->bottom);
            const sQNRect whole{Wrap(x), Wrap(y), Wrap(x + t.tw), Wrap(y + t.th)};
            const sQNRect d{Wrap(l), Wrap(tp), Wrap(r), Wrap(b)};
            SurfaceBlitPart(this, src, *tile, whole, d);
        }
    }
    return true;
}

// Draws a border from a 3x3 grid of equal cells in src, of which cell is the top-left one. Corners
// are drawn once, edges and the optional centre are tiled to fill the space between them.
bool cQNBuffer::FrameBlit(cQNBuffer* src, const sQNRect* cell, const sQNRect* area,
                          bool fillCentre) {
    if (!src || !cell || !area || IsEmpty(*cell)) {
        return false;
    }
    const i64 cw = static_cast<i64>(cell->right) - cell->left;
    const i64 ch = static_cast<i64>(cell->bottom) - cell->top;
    // Column i and row j of the grid, counted from the given cell. For a cell of 0,0..8,8, column
    // 2 and row 1 give 16,8..24,16.
    auto cellAt = [&](i64 i, i64 j) {
        return sQNRect{Wrap(cell->left + i * cw), Wrap(cell->top + j * ch),
                       Wrap(cell->left + (i + 1) * cw), Wrap(cell->top + (j + 1) * ch)};
    };
    const i64 l = area->left;
    const i64 t = area->top;
    const i64 r = area->right;
    const i64 b = area->bottom;
    // There is room between the corners only if the area is larger than two cells. With cells 8
    // wide, an area of 16 has none and the corners just touch; in a smaller area they overlap and
    // the later ones are drawn on top.
    const bool across = r - cw > l + cw;
    const bool down = b - ch > t + ch;
    auto corner = [&](i64 i, i64 j, i64 x, i64 y) {
        const sQNRect s = cellAt(i, j);
        const sQNRect d{Wrap(x), Wrap(y), Wrap(x + cw), Wrap(y + ch)};
        SurfaceBlit(this, src, &s, &d);
    };
    // The pattern restarts at the strip's own top-left corner, and the last tile is cut where the
    // strip ends: a strip 14 wide with 8-pixel cells takes one full tile and 6 pixels of the next.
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

namespace {

// One row of indices through a lookup table; the key index and indices beyond the table
// leave the destination as it was. Written as a select of the old and the new value, which
// runs faster over glyph edges than a test and a store.
void ConvertRow8(const u8* __restrict row, u16* __restrict out, i64 width, u32 key, u32 entries,
                 const u16* __restrict lookup) {
    for (i64 x = 0; x < width; ++x) {
        // The index comes straight from pixel data, so it is checked against the table's size
        // before it is used.
        const u32 index = row[x];
        const bool drawn = index != key && index < entries;
        // The mask is all ones to keep the old pixel and zero to replace it. With key 0 and 16
        // entries, index 20 gives 0xFFFF and the pixel stays as it was.
        const u16 keep = static_cast<u16>(drawn ? 0 : 0xFFFF);
        // Skipped pixels still read entry 0, whose value the mask then discards. The table must
        // therefore have a readable first entry even if nothing is drawn.
        const u16 value = lookup[drawn ? index : 0];
        out[x] = static_cast<u16>((out[x] & keep) | (value & ~keep));
    }
}

} // namespace

// Copies a block from an 8-bit or 32-bit buffer into this 16-bit one without scaling. Only
// dstRect's top-left corner counts; the size comes from srcRect. A table passed by the caller must
// hold 256 entries, because each byte value may index it.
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
    // An 8-bit source without a table takes its palette's 16-bit entries; bytes beyond
    // the palette's count leave the destination as it was.
    u32 entries = 256;
    if (from == 8 && !table) {
        cQNPalette* palette = src->m_palette;
        if (!palette || palette->GetBits() != 16 || !palette->GetEntries()) {
            return false;
        }
        table = reinterpret_cast<const u16*>(palette->GetEntries());
        // The clamp keeps the limit within what a byte can index and turns a negative count into
        // 0, which draws nothing.
        entries = static_cast<u32>(std::clamp(palette->GetCount(), 0, 256));
    }
    // Both buffers stay locked while rows are converted. The source is locked first, so it has to
    // be released if the lock on this buffer fails.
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
    // Only the low byte of the source's key can match an 8-bit index. The key plays no part for
    // 32-bit sources.
    const u8 key = static_cast<u8>(src->m_blitState.keyLow);
    for (i64 y = 0; y < h; ++y) {
        const u8* s = sBits + (srcRect->top + y) * sPitch;
        // The pitch is in bytes and the left edge in pixels, so the row is found through the byte
        // pointer before the cast to u16.
        u16* d = reinterpret_cast<u16*>(dBits + (dstRect->top + y) * dPitch) + dstRect->left;
        if (from == 8) {
            ConvertRow8(s + srcRect->left, d, w, key, entries, table);
        } else if (m_pixelFormat.code == 5 || m_pixelFormat.code == 7) {
            // Each 32-bit pixel has red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the
            // top byte is ignored.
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

// Builds a new buffer of the same size and format, with the Z values if there are any. The caller
// owns the result and must delete it. On failure out receives null, except when out itself is
// null.
bool cQNBuffer::Clone(cQNBuffer** out, u32 memoryType) {
    if (!out) {
        return false;
    }
    cQNBuffer* copy = new (std::nothrow) cQNBuffer();
    *out = copy;
    if (!copy) {
        return false;
    }
    // The value 0xFFFFFFFF asks for the same memory type as this buffer.
    const u32 type = memoryType == 0xFFFFFFFFu ? m_memoryType : memoryType;
    if (!copy->Init(GetWidth(), GetHeight(), m_pixelFormat, m_palette, m_zFormat, type,
                    m_texture)) {
        // The copy was already handed out through out, so the pointer is cleared after the delete
        // to keep the caller from using it.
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

// Copies in either direction at matching positions. The rect is this buffer's bounds both ways,
// whichever side is the target.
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
    // The result is a count of differing values, so -1 is kept for buffers that cannot be compared
    // or locked; 0 means the common area is equal.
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
            // Only the low 16 bits count: 0x10005 and 0x00005 are treated as equal.
            if (static_cast<u16>(a->GetZ(x, y)) != static_cast<u16>(b->GetZ(x, y))) {
                ++count;
            }
        }
    }
    b->UnlockZ(0x80);
    a->UnlockZ(0x80);
    return count;
}

// Counts differing pixels over the common top-left area of two buffers of the same depth. As with
// the Z comparison, -1 means no comparison was possible.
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
    // Stays -1 for depths other than 16 and 8, so that they are not mistaken for equal buffers.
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

// The pitches are in bytes even though the pointers are to 16-bit pixels, so rows are stepped
// through byte pointers. Null input or another depth gives 0, the same answer as identical images,
// so callers have to check beforehand.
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
        // A null rect means the whole buffer. The intersection keeps the loops below from writing
        // outside the pixel memory.
        const sQNRect r = Intersect(rect ? *rect : buffer->m_bounds, buffer->m_bounds);
        u8* bits = buffer->GetBits();
        const i64 pitch = buffer->GetPitch();
        for (i32 y = r.top; y < r.bottom; ++y) {
            u16* row = reinterpret_cast<u16*>(bits + y * pitch);
            for (i32 x = r.left; x < r.right; ++x) {
                // Flips each bit, so 0xF800 becomes 0x07FF; inverting the same area twice restores
                // it.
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
    // The clipper always adjusts a source rect as well, so it gets one of matching size that is
    // dropped afterwards; only d is used.
    sQNRect s{0, 0, Wrap(static_cast<i64>(d.right) - d.left),
              Wrap(static_cast<i64>(d.bottom) - d.top)};
    if (!ClipRectsTo(static_cast<i32>(buffer->GetWidth()), static_cast<i32>(buffer->GetHeight()),
                     &s, &d, clip)) {
        return false;
    }
    return InvertRect(buffer, &d);
}
