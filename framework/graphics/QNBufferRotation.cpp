#include "QNBuffer.h"
#include "QNBufferInternal.h"
#include "QNPalette.h"

#include <algorithm>
#include <cmath>

using namespace buffer_internal;

namespace {

// Quarter turns --------------------------------------------------------------------------

// Where the source pixel of a destination pixel lies: origin, then one step per column and
// one per row of the destination, in bytes.
struct sTurn {
    const u8* origin;
    i64 perColumn;
    i64 perRow;
};

// The turned block, cut to the buffer, copied tile by tile so that both sides stay in the
// cache whichever way the source is read.
template <class Pixel, bool keyed>
void CopyTurned(const sRows<Pixel>& dst, const sQNRect& block, i64 ax, i64 ay, const sTurn& t,
                Pixel key) {
    const i64 n = sizeof(Pixel);
    if (t.perColumn == n || t.perColumn == -n) {
        // Unturned and half-turned rows read the source row by row, forward or backward.
        for (i64 y = block.top; y < block.bottom; ++y) {
            Pixel* d = dst[y] + block.left;
            const Pixel* s = reinterpret_cast<const Pixel*>(
                t.origin + (block.left - ax) * t.perColumn + (y - ay) * t.perRow);
            const i64 width = static_cast<i64>(block.right) - block.left;
            const i64 step = t.perColumn / n;
            for (i64 x = 0; x < width; ++x) {
                const Pixel v = s[x * step];
                if (!keyed || v != key) {
                    d[x] = v;
                }
            }
        }
        return;
    }
    constexpr i64 kTile = 16;
    for (i64 y0 = block.top; y0 < block.bottom; y0 += kTile) {
        const i64 y1 = std::min<i64>(y0 + kTile, block.bottom);
        for (i64 x0 = block.left; x0 < block.right; x0 += kTile) {
            const i64 x1 = std::min<i64>(x0 + kTile, block.right);
            for (i64 y = y0; y < y1; ++y) {
                Pixel* d = dst[y];
                const u8* s = t.origin + (x0 - ax) * t.perColumn + (y - ay) * t.perRow;
                for (i64 x = x0; x < x1; ++x, s += t.perColumn) {
                    const Pixel v = *reinterpret_cast<const Pixel*>(s);
                    if (!keyed || v != key) {
                        d[x] = v;
                    }
                }
            }
        }
    }
}

template <class Pixel>
void QuarterTurn(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, const sQNPoint& at, u32 angle) {
    const sRows<Pixel> to{dst->GetBits(), static_cast<i64>(dst->GetPitch())};
    const sRows<Pixel> from{src->GetBits(), static_cast<i64>(src->GetPitch())};
    const i64 w = static_cast<i64>(s.right) - s.left;
    const i64 h = static_cast<i64>(s.bottom) - s.top;
    const i64 p = from.pitch;
    const i64 n = sizeof(Pixel);
    const u8* base = reinterpret_cast<const u8*>(from[s.top] + s.left);
    const bool across = angle == 90 || angle == 270;
    sTurn t;
    switch (angle) {
    case 90: // (i, j) goes to (j, w - 1 - i)
        t = {base + (w - 1) * n, p, -n};
        break;
    case 180: // to (w - 1 - i, h - 1 - j)
        t = {base + (h - 1) * p + (w - 1) * n, -n, -p};
        break;
    case 270: // to (h - 1 - j, i)
        t = {base + (h - 1) * p, -p, n};
        break;
    default:
        t = {base, n, p};
        break;
    }
    const i64 ax = at.x;
    const i64 ay = at.y;
    const sQNRect& bounds = *dst->GetRectPtr();
    const i64 right = std::min<i64>(ax + (across ? h : w), bounds.right);
    const i64 bottom = std::min<i64>(ay + (across ? w : h), bounds.bottom);
    const sQNRect block{
        static_cast<i32>(std::max<i64>(ax, 0)), static_cast<i32>(std::max<i64>(ay, 0)),
        static_cast<i32>(std::max<i64>(right, 0)), static_cast<i32>(std::max<i64>(bottom, 0))};
    if (IsEmpty(block)) {
        return;
    }
    const sQNBlitState* state = src->GetBlitStatePtr();
    const Pixel key = static_cast<Pixel>(state->keyLow);
    if (src->IsColorKeyOn()) {
        CopyTurned<Pixel, true>(to, block, ax, ay, t, key);
    } else {
        CopyTurned<Pixel, false>(to, block, ax, ay, t, key);
    }
}

// Any angle ------------------------------------------------------------------------------

struct sPointF {
    float x, y;
};

// A float that becomes 16.16 fixed point by * 65536 and truncation; false when it has no
// such value.
bool ToFixed(float v, i32* out) {
    const float f = v * 65536.0f;
    if (!(f > -2147483520.0f && f < 2147483520.0f)) {
        return false;
    }
    *out = static_cast<i32>(f);
    return true;
}

// The x where an edge crosses row r, when it does.
bool EdgeCrossing(const sPointF& a, const sPointF& b, float r, float* x) {
    if (!((a.y <= r && r < b.y) || (b.y <= r && r < a.y))) {
        return false;
    }
    if (a.x == b.x) {
        *x = a.x;
    } else {
        *x = std::trunc(a.x + (r - a.y) * (b.x - a.x) / (b.y - a.y) + 1.0f);
    }
    return true;
}

i64 CutTo(float x, i64 width) {
    if (!(x > 0.0f)) {
        return 0;
    }
    return x >= static_cast<float>(width) ? width : static_cast<i64>(x);
}

bool FitsFixed(i64 v) {
    return v >= INT32_MIN && v <= INT32_MAX;
}

// The inverse mapping: destination offsets from dstRect's centre, turned back and scaled by
// 1 / scale, added to the source centre; all in 16.16.
struct sInverse {
    float dcx, dcy;
    i32 cosF, sinF, invF, scxF, scyF;
};

// The biased source point of the destination pixel (x, y); false when any value of the
// mapping leaves the 16.16 range.
bool SourceAt(const sInverse& m, float x, float y, i64* u, i64* v) {
    i32 ox, oy;
    if (!ToFixed(x - m.dcx, &ox) || !ToFixed(y - m.dcy, &oy)) {
        return false;
    }
    const i64 a = static_cast<i64>(QNFixedMul(ox, m.cosF)) - QNFixedMul(oy, m.sinF);
    const i64 b = static_cast<i64>(QNFixedMul(ox, m.sinF)) + QNFixedMul(oy, m.cosF);
    if (!FitsFixed(a) || !FitsFixed(b)) {
        return false;
    }
    // QNFixedMul's product, kept in 64 bits to see whether it fits.
    const i64 tu = (a * m.invF) >> 16;
    const i64 tv = (b * m.invF) >> 16;
    *u = m.scxF + tu + 0x62;
    *v = m.scyF + tv + 0x62;
    return FitsFixed(tu) && FitsFixed(tv) && FitsFixed(*u) && FitsFixed(*v);
}

bool TurnAndScale(cQNBuffer* dst, cQNBuffer* src, const sQNRect& s, const sQNRect& d, float angle,
                  float scale, const sQNRect* clip) {
    if (!std::isfinite(angle) || !std::isfinite(scale) || !(scale > 0.0f)) {
        return true;
    }
    sQNRect v = Intersect(d, *dst->GetRectPtr());
    if (clip) {
        v = Intersect(v, *clip);
    }
    if (IsEmpty(v)) {
        return true;
    }
    sRows16 to;
    if (!Rows16Of(dst, &to)) {
        return false;
    }
    const sRows16 from{src->GetBits(), static_cast<i64>(src->GetPitch())};
    const float scx = static_cast<float>(static_cast<i64>(s.left) + s.right) * 0.5f;
    const float scy = static_cast<float>(static_cast<i64>(s.top) + s.bottom) * 0.5f;
    const float hw = static_cast<float>(static_cast<i64>(d.right) - d.left) * 0.5f;
    const float hh = static_cast<float>(static_cast<i64>(d.bottom) - d.top) * 0.5f;
    sInverse m;
    m.dcx = static_cast<float>(d.left) + hw;
    m.dcy = static_cast<float>(d.top) + hh;
    const float c = std::cos(angle);
    const float sn = std::sin(angle);
    const float inverse = 65536.0f / scale;
    if (!ToFixed(c, &m.cosF) || !ToFixed(sn, &m.sinF) || !ToFixed(scx, &m.scxF) ||
        !ToFixed(scy, &m.scyF) || !(inverse < 2147483520.0f)) {
        return true;
    }
    m.invF = static_cast<i32>(inverse);
    const i64 stepU = (static_cast<i64>(m.cosF) * m.invF) >> 16;
    const i64 stepV = (static_cast<i64>(m.sinF) * m.invF) >> 16;
    // The mapping is affine: when V's corners stay in range, so does every pixel.
    for (i32 y : {v.top, v.bottom - 1}) {
        for (i32 x : {v.left, v.right - 1}) {
            i64 u, w;
            if (!SourceAt(m, static_cast<float>(x), static_cast<float>(y), &u, &w)) {
                return true;
            }
        }
    }
    if (!FitsFixed(stepU) || !FitsFixed(stepV)) {
        return true;
    }

    // The corners turned (counter-clockwise on the screen, y growing downward) about the
    // source centre and laid on the destination centre, relative to V's corner.
    const float cornerX[4] = {static_cast<float>(s.left), static_cast<float>(s.left),
                              static_cast<float>(s.right), static_cast<float>(s.right)};
    const float cornerY[4] = {static_cast<float>(s.top), static_cast<float>(s.bottom),
                              static_cast<float>(s.bottom), static_cast<float>(s.top)};
    sPointF corner[4]; // left-top, left-bottom, right-bottom, right-top
    for (int i = 0; i < 4; ++i) {
        const float ox = (cornerX[i] - scx) * scale;
        const float oy = (cornerY[i] - scy) * scale;
        corner[i] = {ox * c + oy * sn + m.dcx - static_cast<float>(v.left),
                     -ox * sn + oy * c + m.dcy - static_cast<float>(v.top)};
    }

    const i64 width = static_cast<i64>(v.right) - v.left;
    const i64 height = static_cast<i64>(v.bottom) - v.top;
    const bool keyed = src->IsColorKeyOn();
    const u16 key = static_cast<u16>(src->GetBlitStatePtr()->keyLow);
    const i64 firstColumn = s.left;
    const i64 lastColumn = static_cast<i64>(s.right) - 1;
    const i64 firstRow = s.top;
    const i64 lastRow = static_cast<i64>(s.bottom) - 1;
    for (i64 r = 0; r < height; ++r) {
        const float row = static_cast<float>(r);
        float lo = 0.0f, hi = 0.0f, x;
        bool crossed = false;
        for (int e = 0; e < 4; ++e) {
            if (EdgeCrossing(corner[e], corner[(e + 1) % 4], row, &x)) {
                lo = crossed ? std::min(lo, x) : x;
                hi = crossed ? std::max(hi, x) : x;
                crossed = true;
            }
        }
        const i64 x0 = CutTo(lo, width);
        const i64 x1 = CutTo(hi, width);
        i64 u, w;
        if (!crossed || x0 >= x1 ||
            !SourceAt(m, static_cast<float>(v.left + x0), static_cast<float>(v.top + r), &u, &w)) {
            continue;
        }
        u16* out = to[v.top + r] + v.left;
        for (i64 px = x0; px < x1; ++px, u += stepU, w += stepV) {
            // Every sample is cut to srcRect: near its edges the span's ends and the bias
            // would reach one pixel beyond.
            const i64 column = std::clamp(u >> 16, firstColumn, lastColumn);
            const i64 line = std::clamp(w >> 16, firstRow, lastRow);
            const u16 p = from[line][column];
            if (!keyed || p != key) {
                out[px] = p;
            }
        }
    }
    return true;
}

// The rectangle to turn, inside src; and src locked for reading.
bool SourceOf(cQNBuffer* src, const sQNRect* srcRect, sQNRect* out) {
    if (!src) {
        return false;
    }
    *out = srcRect ? *srcRect : *src->GetRectPtr();
    return IsInside(*out, *src->GetRectPtr());
}

} // namespace

sQNRect* QNQuarterTurnSize(const sQNRect* rect, i32 angle, sQNRect* out) {
    if (!rect || !out) {
        return out;
    }
    const i32 w = Wrap(static_cast<i64>(rect->right) - rect->left);
    const i32 h = Wrap(static_cast<i64>(rect->bottom) - rect->top);
    const bool across = angle == 90 || angle == 270;
    *out = {0, 0, across ? h : w, across ? w : h};
    return out;
}

sQNRect* QNQuarterTurnSizeOfBuffer(cQNBuffer* buffer, i32 angle, sQNRect* out) {
    return buffer ? QNQuarterTurnSize(buffer->GetRectPtr(), angle, out) : out;
}

bool QNRotatedCorners(const sQNRect* rect, float angle, sQNRect* outBox, i32* outPoints) {
    if (!rect || !std::isfinite(angle)) {
        return false;
    }
    const double cx = (static_cast<double>(rect->left) + rect->right) * 0.5;
    const double cy = (static_cast<double>(rect->top) + rect->bottom) * 0.5;
    const double c = std::cos(static_cast<double>(angle));
    const double s = std::sin(static_cast<double>(angle));
    // The turned corners are truncated toward zero as measured from the rect's own corner,
    // so that the box does not depend on where the rect lies; a value within 1/1024 of a
    // whole number is that number, so that the rounding of sine and cosine does not cost a
    // quarter turn a pixel.
    auto whole = [](double v) {
        const double near = std::nearbyint(v);
        return static_cast<i64>(std::abs(v - near) < 1.0 / 1024 ? near : std::trunc(v));
    };
    const double xs[4] = {static_cast<double>(rect->left), static_cast<double>(rect->right),
                          static_cast<double>(rect->right), static_cast<double>(rect->left)};
    const double ys[4] = {static_cast<double>(rect->top), static_cast<double>(rect->top),
                          static_cast<double>(rect->bottom), static_cast<double>(rect->bottom)};
    i64 px[4], py[4];
    for (int i = 0; i < 4; ++i) {
        const double ox = xs[i] - cx;
        const double oy = ys[i] - cy;
        px[i] = whole(cx - rect->left + ox * c + oy * s);
        py[i] = whole(cy - rect->top - ox * s + oy * c);
    }
    const i64 minX = *std::min_element(px, px + 4);
    const i64 minY = *std::min_element(py, py + 4);
    const i64 width = *std::max_element(px, px + 4) - minX;
    const i64 height = *std::max_element(py, py + 4) - minY;
    if (outPoints) {
        for (int i = 0; i < 4; ++i) {
            outPoints[2 * i] = Wrap(px[i] - minX);
            outPoints[2 * i + 1] = Wrap(py[i] - minY);
        }
        outPoints[8] = Wrap(width / 2);
        outPoints[9] = Wrap(height / 2);
    }
    if (outBox) {
        *outBox = {0, 0, Wrap(width), Wrap(height)};
    }
    return true;
}

bool cQNBuffer::BlitRotated(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, u32 angle,
                            u32 /*extra*/) {
    sQNRect s;
    if (!at || !SourceOf(src, srcRect, &s) || src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return false;
    }
    const u32 bits = GetBitsPerPixel();
    if (bits != 16 && bits != 8) {
        return true; // other depths copy nothing
    }
    // Only 16-bit angles wrap: an 8-bit 450 copies unturned.
    if (bits == 16) {
        angle %= 360;
    }
    if (!GetBits()) {
        return false; // the caller holds no access lock: no memory to write
    }
    if (!src->Lock(0x40)) {
        return false;
    }
    if (bits == 16) {
        QuarterTurn<u16>(this, src, s, *at, angle);
    } else {
        QuarterTurn<u8>(this, src, s, *at, angle);
    }
    src->Unlock(0x40);
    return true;
}

bool cQNBuffer::BlitRotatedAngle(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                 float angle, const sQNRect* clip) {
    return BlitRotatedScaled(src, srcRect, dstRect, angle, 1.0f, clip);
}

bool cQNBuffer::BlitRotatedScaled(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                                  float angle, float scale, const sQNRect* clip) {
    sQNRect s;
    if (!dstRect || !SourceOf(src, srcRect, &s) || src->GetBitsPerPixel() != GetBitsPerPixel()) {
        return false;
    }
    if (GetBitsPerPixel() != 16) {
        return true;
    }
    if (!GetBits()) {
        return false;
    }
    if (!src->Lock(0x40)) {
        return false;
    }
    const bool drawn = TurnAndScale(this, src, s, *dstRect, angle, scale, clip);
    src->Unlock(0x40);
    return drawn;
}
