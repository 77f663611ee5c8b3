/*
 * Blends 16-bit pixels in software, either one buffer over another or a colour or factor over one
 * buffer's own pixels. Both blits go through RunBlit, which checks the rectangles, locks the two
 * buffers and hands a row kernel one sRowJob per row. A kernel runs whole vectors through a Lanes
 * functor and leaves the remaining pixels to Tail with a scalar PixelOp, so each such pair has to
 * compute the same values. The clipping forms trim their rectangles first, because RunBlit refuses
 * an overhanging block instead of trimming it. Brightness and tint skip the kernels and go pixel
 * by pixel through EachPixelAsChannels.
 */
#include "QNBuffer.h"
#include "QNBufferInternal.h"

#include "platform/PlatProcessor.h"

#include <immintrin.h>

using namespace buffer_internal;

namespace {

// How the blends read a 16-bit layout: 5, 6 and 7 as themselves, anything else as 8.
u32 BlendLayout(u32 code) {
    return code == 5 || code == 6 || code == 7 ? code : 8;
}

// The pointer from QNLayout16Of is dereferenced untested, so the code is folded to 5, 6, 7 or 8
// first. Folding a layout that is already folded changes nothing.
const sQNLayout16& FieldsOf(u32 layout) {
    return *QNLayout16Of(BlendLayout(layout));
}

struct sRgb {
    u32 r, g, b;
};

sRgb Channels(u32 layout, u16 pixel) {
    u8 r = 0, g = 0, b = 0;
    QNPixelToRGB16(layout, pixel, &r, &g, &b);
    return {r, g, b};
}

// The casts keep only the low 8 bits of each channel; callers mask with 0xFF beforehand, which
// makes that cut visible where the value is computed.
u16 Pack(u32 layout, u32 r, u32 g, u32 b) {
    u16 out = 0;
    QNRGBToPixel16(layout, static_cast<u8>(r), static_cast<u8>(g), static_cast<u8>(b), &out);
    return out;
}

// A row of the blits: n pixels of src over dst; pixels equal to key (when keyed) are
// skipped.
struct sRowJob {
    u16* dst;
    const u16* src;
    i64 n;
    // Weight of src. The additive kernels don't read it, as they take src at full strength.
    float alpha;
    // Weight of dst, which both blits set to 1 - alpha.
    float keep;
    u32 layout;
    bool keyed;
    // Compared only when keyed is set; otherwise its value has no effect.
    u16 key;
};

// Pixel by pixel, for what a row leaves after its vectors. The alpha blend: each channel
// in its place, masked.
struct sAlphaPixel {
    u32 mask[3];
    float alpha, keep;

    explicit sAlphaPixel(const sRowJob& j)
        : mask{FieldsOf(j.layout).red.Mask(), FieldsOf(j.layout).green.Mask(),
               FieldsOf(j.layout).blue.Mask()},
          alpha(j.alpha), keep(j.keep) {}

    u16 operator()(u16 s, u16 d) const {
        u32 out = 0;
        // The channels are blended without shifting them down, so the result can have bits below
        // its field, and the final mask drops them. With mask 0x07E0, s = 96, d = 0 and alpha 0.5
        // the blend gives 48, and 48 & 0x07E0 leaves 32.
        for (u32 m : mask) {
            out |= QNBlendChannel(s & m, d & m, alpha, keep) & m;
        }
        return static_cast<u16>(out);
    }
};

// The additive channel: d * keep + s in 8 bits a channel, of which the low 8 bits stay.
struct sAddPixel {
    u32 layout;
    float keep;

    explicit sAddPixel(const sRowJob& j) : layout(j.layout), keep(j.keep) {}

    // The sum wraps instead of saturating: with keep at 1, 100 over 200 makes 300, and 300 & 0xFF
    // is 44. sAddLanes and sAddLanes8 have to wrap in the same way, or the last pixels of a row
    // would differ from the rest.
    u16 operator()(u16 s, u16 d) const {
        const sRgb sc = Channels(layout, s);
        const sRgb dc = Channels(layout, d);
        return Pack(layout, QNBlendChannel(sc.r, dc.r, 1.0f, keep) & 0xFF,
                    QNBlendChannel(sc.g, dc.g, 1.0f, keep) & 0xFF,
                    QNBlendChannel(sc.b, dc.b, 1.0f, keep) & 0xFF);
    }
};

// Starts where the vector loop stopped. An earlier start would blend pixels a second time, since
// dst is both input and output; a later one would leave a gap.
template <class PixelOp> void Tail(const sRowJob& j, i64 from) {
    const PixelOp op(j);
    for (i64 i = from; i < j.n; ++i) {
        if (!j.keyed || j.src[i] != j.key) {
            j.dst[i] = op(j.src[i], j.dst[i]);
        }
    }
}

// SSE2: eight pixels at a time, the channels in 32-bit float lanes. The operations are
// those of QNBlendChannel in the same order; clamping before the rounding conversion
// gives the same values as clamping after it, since the bounds are whole numbers.

__m128 Clamp(__m128 v) {
    return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
}

// _mm_packs_epi32 saturates as signed, so 0xF800 (63488) would come out as 32767. Sign-extending
// the low 16 bits first turns it into -2048, which packs to the bit pattern 0xF800 unchanged.
__m128i Pack32(__m128i lo, __m128i hi) {
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
}

// Widens four of the eight pixels to 32 bits, the low four for h = 0 and the high four for h = 1.
// Interleaving with zeros keeps values above 32767 positive for the conversion to float.
__m128i Half(__m128i v, int h) {
    return h ? _mm_unpackhi_epi16(v, _mm_setzero_si128())
             : _mm_unpacklo_epi16(v, _mm_setzero_si128());
}

struct sAlphaLanes {
    __m128i mask[3];
    __m128 alpha, keep;

    explicit sAlphaLanes(const sRowJob& j)
        : mask{_mm_set1_epi32(static_cast<int>(FieldsOf(j.layout).red.Mask())),
               _mm_set1_epi32(static_cast<int>(FieldsOf(j.layout).green.Mask())),
               _mm_set1_epi32(static_cast<int>(FieldsOf(j.layout).blue.Mask()))},
          alpha(_mm_set1_ps(j.alpha)), keep(_mm_set1_ps(j.keep)) {}

    // Runs the two halves separately, as four floats fill a vector, and gathers the three masked
    // channels of each pixel with OR. Multiplications, addition, clamp and mask follow the order
    // in sAlphaPixel, so that the rounding agrees.
    __m128i operator()(__m128i s, __m128i d) const {
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s32 = Half(s, h);
            const __m128i d32 = Half(d, h);
            half[h] = _mm_setzero_si128();
            for (const __m128i& m : mask) {
                const __m128 sf = _mm_cvtepi32_ps(_mm_and_si128(s32, m));
                const __m128 df = _mm_cvtepi32_ps(_mm_and_si128(d32, m));
                const __m128 v = _mm_add_ps(_mm_mul_ps(sf, alpha), _mm_mul_ps(df, keep));
                half[h] = _mm_or_si128(half[h], _mm_and_si128(_mm_cvtps_epi32(Clamp(v)), m));
            }
        }
        return Pack32(half[0], half[1]);
    }
};

struct sAddLanes {
    sQNLayout16 f;
    __m128 keep;

    explicit sAddLanes(const sRowJob& j) : f(FieldsOf(j.layout)), keep(_mm_set1_ps(j.keep)) {}

    // field * 255 / (2^bits - 1) on 16-bit lanes, the division as an exact multiply-high.
    static __m128i Widen(__m128i p, const sQNChannelField& c) {
        // The right-aligned mask of the field, 31 for 5 bits and 63 for 6, which is also the
        // divisor of the scaling below.
        const __m128i max = _mm_set1_epi16(static_cast<short>((1 << c.bits) - 1));
        const __m128i field =
            _mm_and_si128(_mm_srl_epi16(p, _mm_cvtsi32_si128(static_cast<int>(c.shift))), max);
        // The largest product is 63 * 255 = 16065, so the low 16 bits hold it whole.
        const __m128i scaled = _mm_mullo_epi16(field, _mm_set1_epi16(255));
        const bool six = c.bits == 6;
        // 8457 / 2^18 stands in for 1/31 and 8323 / 2^19 for 1/63; the high multiply takes off 16
        // of those bits and the last shift the other 2 or 3. For a 5-bit field of 16: 4080 * 8457
        // >> 16 = 526, and 526 >> 2 = 131, as 4080 / 31 gives in whole numbers. A field of another
        // width would need its own multiplier and shift.
        const __m128i high = _mm_mulhi_epu16(scaled, _mm_set1_epi16(six ? 8323 : 8457));
        return _mm_srl_epi16(high, _mm_cvtsi32_si128(six ? 3 : 2));
    }

    // d * keep + s per 8-bit channel, the low 8 bits put back in the channel's place.
    __m128i Channel(__m128i s, __m128i d, const sQNChannelField& c) const {
        const __m128i s8 = Widen(s, c);
        const __m128i d8 = Widen(d, c);
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            // The source is added without a multiplication, since the scalar form's factor of 1.0f
            // leaves it unchanged.
            const __m128 v = _mm_add_ps(_mm_cvtepi32_ps(Half(s8, h)),
                                        _mm_mul_ps(_mm_cvtepi32_ps(Half(d8, h)), keep));
            half[h] = _mm_cvtps_epi32(Clamp(v));
        }
        const __m128i low8 = _mm_and_si128(Pack32(half[0], half[1]), _mm_set1_epi16(0xFF));
        // Drops the low bits the field has no room for, then moves the rest into place: 200 in a
        // 5-bit field becomes 200 >> 3 = 25, shifted left by c.shift.
        return _mm_sll_epi16(_mm_srl_epi16(low8, _mm_cvtsi32_si128(static_cast<int>(8 - c.bits))),
                             _mm_cvtsi32_si128(static_cast<int>(c.shift)));
    }

    __m128i operator()(__m128i s, __m128i d) const {
        return _mm_or_si128(_mm_or_si128(Channel(s, d, f.red), Channel(s, d, f.green)),
                            Channel(s, d, f.blue));
    }
};

// The row eight pixels at a time: vectors of key pixels alone are skipped, key pixels in
// the others keep the destination.
template <class Lanes, class PixelOp> void RowSse2(const sRowJob& j) {
    const Lanes lanes(j);
    const __m128i key = _mm_set1_epi16(static_cast<short>(j.key));
    i64 i = 0;
    // Only full groups of eight enter the loop, so no load or store reaches past the row. With n =
    // 21 it covers 16 pixels and Tail gets 5; a row shorter than 8 goes to Tail entirely.
    for (; i + 8 <= j.n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.src + i));
        // Key pixels become lanes of all ones and others zero. An unkeyed row gets all zeros, so
        // the skip below is never taken and every lane is written.
        const __m128i hits = j.keyed ? _mm_cmpeq_epi16(s, key) : _mm_setzero_si128();
        if (_mm_movemask_epi8(hits) == 0xFFFF) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.dst + i));
        const __m128i out = lanes(s, d);
        // SSE2 has no blend instruction, so the choice is made with masks: dst where hits is set,
        // the blended pixel elsewhere.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(j.dst + i),
                         _mm_or_si128(_mm_and_si128(hits, d), _mm_andnot_si128(hits, out)));
    }
    Tail<PixelOp>(j, i);
}

// AVX2: the same operations sixteen pixels at a time. The unpacks work within 128-bit
// halves; packing back undoes that order exactly.

#define VOX_AVX2 __attribute__((target("avx2")))

VOX_AVX2 __m256 Clamp8(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
}

// The same sign extension as in Pack32. The pack takes four values from lo and four from hi within
// each 128-bit half, giving 0-3, 4-7 and then 8-11, 12-15, so no permute is needed after Half8.
VOX_AVX2 __m256i Pack32x8(__m256i lo, __m256i hi) {
    lo = _mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16);
    hi = _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16);
    return _mm256_packs_epi32(lo, hi);
}

// For h = 0 this yields pixels 0-3 and 8-11, for h = 1 pixels 4-7 and 12-15. Pack32x8 relies on
// exactly this split.
VOX_AVX2 __m256i Half8(__m256i v, int h) {
    return h ? _mm256_unpackhi_epi16(v, _mm256_setzero_si256())
             : _mm256_unpacklo_epi16(v, _mm256_setzero_si256());
}

struct sAlphaLanes8 {
    __m256i mask[3];
    __m256 alpha, keep;

    VOX_AVX2 explicit sAlphaLanes8(const sRowJob& j)
        : mask{_mm256_set1_epi32(static_cast<int>(FieldsOf(j.layout).red.Mask())),
               _mm256_set1_epi32(static_cast<int>(FieldsOf(j.layout).green.Mask())),
               _mm256_set1_epi32(static_cast<int>(FieldsOf(j.layout).blue.Mask()))},
          alpha(_mm256_set1_ps(j.alpha)), keep(_mm256_set1_ps(j.keep)) {}

    VOX_AVX2 __m256i operator()(__m256i s, __m256i d) const {
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m256i s32 = Half8(s, h);
            const __m256i d32 = Half8(d, h);
            half[h] = _mm256_setzero_si256();
            for (const __m256i& m : mask) {
                const __m256 sf = _mm256_cvtepi32_ps(_mm256_and_si256(s32, m));
                const __m256 df = _mm256_cvtepi32_ps(_mm256_and_si256(d32, m));
                const __m256 v = _mm256_add_ps(_mm256_mul_ps(sf, alpha), _mm256_mul_ps(df, keep));
                half[h] =
                    _mm256_or_si256(half[h], _mm256_and_si256(_mm256_cvtps_epi32(Clamp8(v)), m));
            }
        }
        return Pack32x8(half[0], half[1]);
    }
};

struct sAddLanes8 {
    sQNLayout16 f;
    __m256 keep;

    VOX_AVX2 explicit sAddLanes8(const sRowJob& j)
        : f(FieldsOf(j.layout)), keep(_mm256_set1_ps(j.keep)) {}

    // The same multipliers and shifts as in sAddLanes::Widen; a change to one has to be made in
    // the other, or the result would depend on the processor.
    VOX_AVX2 static __m256i Widen(__m256i p, const sQNChannelField& c) {
        const __m256i max = _mm256_set1_epi16(static_cast<short>((1 << c.bits) - 1));
        const __m256i field = _mm256_and_si256(
            _mm256_srl_epi16(p, _mm_cvtsi32_si128(static_cast<int>(c.shift))), max);
        const __m256i scaled = _mm256_mullo_epi16(field, _mm256_set1_epi16(255));
        const bool six = c.bits == 6;
        const __m256i high = _mm256_mulhi_epu16(scaled, _mm256_set1_epi16(six ? 8323 : 8457));
        return _mm256_srl_epi16(high, _mm_cvtsi32_si128(six ? 3 : 2));
    }

    VOX_AVX2 __m256i Channel(__m256i s, __m256i d, const sQNChannelField& c) const {
        const __m256i s8 = Widen(s, c);
        const __m256i d8 = Widen(d, c);
        __m256i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m256 v = _mm256_add_ps(_mm256_cvtepi32_ps(Half8(s8, h)),
                                           _mm256_mul_ps(_mm256_cvtepi32_ps(Half8(d8, h)), keep));
            half[h] = _mm256_cvtps_epi32(Clamp8(v));
        }
        const __m256i low8 = _mm256_and_si256(Pack32x8(half[0], half[1]), _mm256_set1_epi16(0xFF));
        return _mm256_sll_epi16(
            _mm256_srl_epi16(low8, _mm_cvtsi32_si128(static_cast<int>(8 - c.bits))),
            _mm_cvtsi32_si128(static_cast<int>(c.shift)));
    }

    VOX_AVX2 __m256i operator()(__m256i s, __m256i d) const {
        return _mm256_or_si256(_mm256_or_si256(Channel(s, d, f.red), Channel(s, d, f.green)),
                               Channel(s, d, f.blue));
    }
};

// May run only where the processor has AVX2, which the blits establish through plat::UseAvx2
// before choosing it. Up to 15 pixels are left for Tail.
template <class Lanes, class PixelOp> VOX_AVX2 void RowAvx2(const sRowJob& j) {
    const Lanes lanes(j);
    const __m256i key = _mm256_set1_epi16(static_cast<short>(j.key));
    i64 i = 0;
    for (; i + 16 <= j.n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.src + i));
        const __m256i hits = j.keyed ? _mm256_cmpeq_epi16(s, key) : _mm256_setzero_si256();
        // The mask has one bit for each of the 32 bytes, so sixteen key pixels set the whole int,
        // which reads as -1.
        if (_mm256_movemask_epi8(hits) == -1) {
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.dst + i));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(j.dst + i),
                            _mm256_blendv_epi8(lanes(s, d), d, hits));
    }
    Tail<PixelOp>(j, i);
}

#undef VOX_AVX2

using RowKernel = void (*)(const sRowJob&);

// The blits' common road: the srcRect-sized block lies inside src and fits into dst at
// dstRect's corner (else false, nothing drawn); src, then dst, locked with 0x40.
bool RunBlit(cQNBuffer* dst, cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
             float alpha, float keep, RowKernel kernel) {
    if (!dst || !src || !dstRect) {
        return false;
    }
    const sQNRect s = srcRect ? *srcRect : *src->GetRectPtr();
    // Sizes are taken in 64 bits, so neither the subtraction nor the sums with dstRect's corner
    // below can overflow. Only left and top of dstRect are read; its right and bottom play no
    // part.
    const i64 w = static_cast<i64>(s.right) - s.left;
    const i64 h = static_cast<i64>(s.bottom) - s.top;
    const sQNRect& bounds = *dst->GetRectPtr();
    if (!IsInside(s, *src->GetRectPtr()) || dstRect->left < 0 || dstRect->top < 0 ||
        dstRect->left + w > bounds.right || dstRect->top + h > bounds.bottom) {
        return false;
    }
    const u32 bits = dst->GetBitsPerPixel();
    if (src->GetBitsPerPixel() != bits) {
        return false;
    }
    if (!src->Lock(0x40)) {
        return false;
    }
    // The lock on src is already held here, so a failure on dst has to release it before
    // returning.
    if (!dst->Lock(0x40)) {
        src->Unlock(0x40);
        return false;
    }
    if (bits == 16) {
        sRows16 from, to;
        Rows16Of(src, &from);
        Rows16Of(dst, &to);
        sQNPixelFormat format;
        dst->GetPixelFormat(&format);
        const sQNBlitState* state = src->GetBlitStatePtr();
        sRowJob job{};
        job.alpha = alpha;
        job.keep = keep;
        // One layout, that of dst, serves for reading both buffers, so colours hold only if src
        // lays out its channels the same way.
        job.layout = BlendLayout(format.code);
        // A key above 0xFFFF can't equal any 16-bit pixel, so it switches keying off. Without this
        // test the cast below would cut 0x1F81F to 0xF81F and skip pixels of that value.
        job.keyed = src->IsColorKeyOn() && state->keyLow <= 0xFFFF;
        job.key = static_cast<u16>(state->keyLow);
        job.n = w;
        for (i64 y = 0; y < h; ++y) {
            job.src = from[s.top + y] + s.left;
            job.dst = to[dstRect->top + y] + dstRect->left;
            kernel(job);
        }
    }
    dst->Unlock(0x40);
    src->Unlock(0x40);
    return true;
}

// The clipping forms: the block at `at`, clipped to this buffer and clip.
bool ClipAt(cQNBuffer* dst, cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at,
            const sQNRect* clip, sQNRect* s, sQNRect* d) {
    // Tested before src is asked for its rectangle below; a null srcRect is allowed and means the
    // whole of src.
    if (!src || !at) {
        return false;
    }
    *s = srcRect ? *srcRect : *src->GetRectPtr();
    *d = {at->x, at->y, Wrap(static_cast<i64>(at->x) + (static_cast<i64>(s->right) - s->left)),
          Wrap(static_cast<i64>(at->y) + (static_cast<i64>(s->bottom) - s->top))};
    return dst->ClipRects(dst, s, d, clip);
}

// The pixels of rect inside the buffer, each turned into 8-bit channels, changed by
// fn(value, channel) and packed back.
template <class F> void EachPixelAsChannels(cQNBuffer* buffer, const sQNRect* rect, F fn) {
    if (!buffer->Lock(0x40)) {
        return;
    }
    sRows16 rows;
    if (Rows16Of(buffer, &rows)) {
        sQNPixelFormat format;
        buffer->GetPixelFormat(&format);
        const u32 layout = BlendLayout(format.code);
        const sQNRect& bounds = *buffer->GetRectPtr();
        // A null rect means the whole buffer; any other is cut to the bounds, so callers may pass
        // one that overhangs.
        const sQNRect r = rect ? Intersect(*rect, bounds) : bounds;
        if (!IsEmpty(r)) {
            rows.ForEachRow(r, [&](u16* p, i64 n, i64) {
                for (i64 i = 0; i < n; ++i) {
                    const sRgb c = Channels(layout, p[i]);
                    p[i] = Pack(layout, fn(c.r, 0) & 0xFF, fn(c.g, 1) & 0xFF, fn(c.b, 2) & 0xFF);
                }
            });
        }
    }
    buffer->Unlock(0x40);
}

} // namespace

// alpha weighs src and 1 - alpha weighs dst, so 0 leaves dst as it is and 1 copies src apart from
// key pixels. The kernel is chosen once per call, and both choices share sAlphaPixel for the ends
// of rows.
bool cQNBuffer::AlphaBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                          float alpha) {
    return RunBlit(this, src, srcRect, dstRect, alpha, 1.0f - alpha,
                   plat::UseAvx2() ? RowAvx2<sAlphaLanes8, sAlphaPixel>
                                   : RowSse2<sAlphaLanes, sAlphaPixel>);
}

// ClipAt fills s and d as a matching pair, and they go on together so that the part of src drawn
// stays aligned with its place in dst.
bool cQNBuffer::AlphaBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at, float alpha,
                            const sQNRect* clip) {
    sQNRect s, d;
    if (!ClipAt(this, src, srcRect, at, clip, &s, &d)) {
        return false;
    }
    return AlphaBlit(src, &s, &d, alpha);
}

bool cQNBuffer::AdditiveBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                             float alpha) {
    return RunBlit(this, src, srcRect, dstRect, 1.0f, 1.0f - alpha,
                   plat::UseAvx2() ? RowAvx2<sAddLanes8, sAddPixel>
                                   : RowSse2<sAddLanes, sAddPixel>);
}

bool cQNBuffer::AdditiveBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at,
                               float alpha, const sQNRect* clip) {
    sQNRect s, d;
    if (!ClipAt(this, src, srcRect, at, clip, &s, &d)) {
        return false;
    }
    return AdditiveBlit(src, &s, &d, alpha);
}

// Multiplies each 8-bit channel by factor, so 200 at 0.5 becomes 100. Factors from 0 to 1 keep the
// result within the 8 bits that are packed back.
bool cQNBuffer::ScaleBrightness(const sQNRect* rect, float factor) {
    EachPixelAsChannels(this, rect, [factor](u32 c, int) {
        return QNRoundChannel(static_cast<float>(c) * factor);
    });
    return false;
}

bool cQNBuffer::TintRectClipped(u32 colour, const sQNRect* rect, float alpha, const sQNRect* clip) {
    // A null rect is refused here, whereas TintRect takes it as the whole buffer.
    if (!rect) {
        return false;
    }
    sQNRect d = *rect;
    sQNRect s{0, 0, Wrap(static_cast<i64>(d.right) - d.left),
              Wrap(static_cast<i64>(d.bottom) - d.top)};
    if (!ClipRects(this, &s, &d, clip)) {
        return false;
    }
    return TintRect(colour, &d, alpha);
}

bool cQNBuffer::TintRect(u32 colour, const sQNRect* rect, float alpha) {
    const u32 layout = BlendLayout(m_pixelFormat.code);
    // The tint is given as a pixel in this buffer's own layout, not as 8-bit channels; bits above
    // the low 16 are dropped.
    const sRgb c = Channels(layout, static_cast<u16>(colour));
    const float keep = 1.0f - alpha;
    // The colour's part is the same for every pixel.
    const u32 part[3] = {QNRoundChannel(static_cast<float>(c.r) * alpha),
                         QNRoundChannel(static_cast<float>(c.g) * alpha),
                         QNRoundChannel(static_cast<float>(c.b) * alpha)};
    // Adds the pixel's share to the ready-made part: a pixel channel of 100 tinted with 200 at
    // alpha 0.25 gives 75 + 50 = 125. The two shares are rounded separately, so folding them into
    // one blend could shift results by one.
    EachPixelAsChannels(this, rect, [&](u32 p, int channel) {
        return QNRoundChannel(static_cast<float>(p) * keep) + part[channel];
    });
    return false;
}
