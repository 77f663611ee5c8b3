/*
 * Fills rectangles, the depth buffer and connected pixel regions. Every colour rectangle ends in
 * FillRectUnclipped, which hands it to the colour surface's own Fill; the clipped forms cut it
 * with ClipRects first. The flood fills instead write 16-bit pixels through the pointer from
 * GetBits, so that memory must be open before the call, or they return false. Their four entries
 * check format and start point, then pass Flood a pixel test and a choice of walk.
 */
#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "QNDD3DSurface.h"
#include "QNDDZBufferSurface.h"

#include <initializer_list>
#include <vector>

using namespace buffer_internal;

// Fills ------------------------------------------------------------------------------------

bool cQNBuffer::FillAll(u32 colour, const sQNRect* clip) {
    return FillRect(colour, &m_bounds, clip);
}

bool cQNBuffer::FillCoords(u32 colour, i32 left, i32 top, i32 right, i32 bottom,
                           const sQNRect* clip) {
    const sQNRect rect{left, top, right, bottom};
    return FillRect(colour, &rect, clip);
}

// A null rect stands for the whole buffer. False also comes back when ClipRects refuses the
// rectangle, and then nothing is drawn.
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

// The rectangle is passed on uncut, so keeping it inside the buffer is up to the caller.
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
    // Callers have already checked the depth, the open memory and that (x, y) lies inside. The
    // written value must also fail fillable, since that is what marks a pixel as done and ends
    // both loops.
    u8* bits = GetBits();
    const i32 width = m_bounds.right;
    const i32 height = m_bounds.bottom;
    const i64 pitch = m_colourSurface->GetPitch();
    const u16 value = static_cast<u16>(colour);
    // Pitch counts bytes, so the row offset is added before the cast to u16.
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
            // Several neighbours can push the same pixel before it is popped; the later copies end
            // here.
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
        // The seed may sit anywhere in its run, so the span grows both ways from it.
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
            // One seed per run is enough, as its own span finds the rest, even beyond left and
            // right. With left 2, right 8 and fillable pixels at 2, 3, 6, 7 and 8, only 2 and 6
            // are pushed.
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
    // Colour 0x1F800 on target 0xF800 is refused, as its low half matches.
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
    // Pixels that already have the fill colour stop the fill just as the border does. A start on
    // either one changes nothing, yet the answer is true.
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
