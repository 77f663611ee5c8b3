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

struct sMasks {
    u16 r, g, b;
};

sMasks MasksOf(u32 layout) {
    switch (layout) {
    case 5:
        return {0x7C00, 0x03E0, 0x001F};
    case 6:
        return {0xFC00, 0x03E0, 0x001F};
    case 7:
        return {0xF800, 0x07E0, 0x001F};
    default:
        return {0xF800, 0x07C0, 0x003F};
    }
}

// Where each channel sits and how many bits it has.
struct sField {
    u32 shift, bits;
};

struct sFields {
    sField r, g, b;
};

sFields FieldsOf(u32 layout) {
    switch (layout) {
    case 5:
        return {{10, 5}, {5, 5}, {0, 5}};
    case 6:
        return {{10, 6}, {5, 5}, {0, 5}};
    case 7:
        return {{11, 5}, {5, 6}, {0, 5}};
    default:
        return {{11, 5}, {6, 5}, {0, 6}};
    }
}

struct sRgb {
    u32 r, g, b;
};

sRgb Channels(u32 layout, u16 pixel) {
    u8 r = 0, g = 0, b = 0;
    QNPixelToRGB16(layout, pixel, &r, &g, &b);
    return {r, g, b};
}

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
    float alpha;
    float keep;
    u32 layout;
    bool keyed;
    u16 key;
};

u16 AlphaPixel(const sMasks& m, u16 s, u16 d, float alpha, float keep) {
    return static_cast<u16>((QNBlendChannel(s & m.r, d & m.r, alpha, keep) & m.r) |
                            (QNBlendChannel(s & m.g, d & m.g, alpha, keep) & m.g) |
                            (QNBlendChannel(s & m.b, d & m.b, alpha, keep) & m.b));
}

// The additive channel: d * keep + s, of which the low 8 bits stay.
u16 AdditivePixel(u32 layout, u16 s, u16 d, float keep) {
    const sRgb sc = Channels(layout, s);
    const sRgb dc = Channels(layout, d);
    return Pack(layout, QNBlendChannel(sc.r, dc.r, 1.0f, keep) & 0xFF,
                QNBlendChannel(sc.g, dc.g, 1.0f, keep) & 0xFF,
                QNBlendChannel(sc.b, dc.b, 1.0f, keep) & 0xFF);
}

void AlphaTail(const sRowJob& j, i64 from) {
    const sMasks m = MasksOf(j.layout);
    for (i64 i = from; i < j.n; ++i) {
        if (!j.keyed || j.src[i] != j.key) {
            j.dst[i] = AlphaPixel(m, j.src[i], j.dst[i], j.alpha, j.keep);
        }
    }
}

void AdditiveTail(const sRowJob& j, i64 from) {
    for (i64 i = from; i < j.n; ++i) {
        if (!j.keyed || j.src[i] != j.key) {
            j.dst[i] = AdditivePixel(j.layout, j.src[i], j.dst[i], j.keep);
        }
    }
}

// SSE2: eight pixels at a time, the channels in 32-bit float lanes. The operations are
// those of QNBlendChannel in the same order; clamping before the rounding conversion
// gives the same values as clamping after it, since the bounds are whole numbers.

__m128 Clamp(__m128 v) {
    return _mm_min_ps(_mm_max_ps(v, _mm_setzero_ps()), _mm_set1_ps(65535.0f));
}

__m128i Pack32(__m128i lo, __m128i hi) {
    lo = _mm_srai_epi32(_mm_slli_epi32(lo, 16), 16);
    hi = _mm_srai_epi32(_mm_slli_epi32(hi, 16), 16);
    return _mm_packs_epi32(lo, hi);
}

__m128i BlendLanes(__m128i s, __m128i d, __m128i mask, __m128 alpha, __m128 keep) {
    const __m128 sf = _mm_cvtepi32_ps(_mm_and_si128(s, mask));
    const __m128 df = _mm_cvtepi32_ps(_mm_and_si128(d, mask));
    const __m128 v = _mm_add_ps(_mm_mul_ps(sf, alpha), _mm_mul_ps(df, keep));
    return _mm_and_si128(_mm_cvtps_epi32(Clamp(v)), mask);
}

// The source's key pixels of eight (all bits set where s holds the key), none unkeyed.
__m128i KeyHits(__m128i s, const sRowJob& j) {
    return j.keyed ? _mm_cmpeq_epi16(s, _mm_set1_epi16(static_cast<short>(j.key)))
                   : _mm_setzero_si128();
}

bool AllKey(__m128i hits) {
    return _mm_movemask_epi8(hits) == 0xFFFF;
}

__m128i KeepKeyed(__m128i out, __m128i d, __m128i hits) {
    return _mm_or_si128(_mm_and_si128(hits, d), _mm_andnot_si128(hits, out));
}

void AlphaRowSse2(const sRowJob& j) {
    const sMasks m = MasksOf(j.layout);
    const __m128i mr = _mm_set1_epi32(m.r);
    const __m128i mg = _mm_set1_epi32(m.g);
    const __m128i mb = _mm_set1_epi32(m.b);
    const __m128 alpha = _mm_set1_ps(j.alpha);
    const __m128 keep = _mm_set1_ps(j.keep);
    const __m128i zero = _mm_setzero_si128();
    i64 i = 0;
    for (; i + 8 <= j.n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.src + i));
        const __m128i hits = KeyHits(s, j);
        if (AllKey(hits)) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.dst + i));
        __m128i half[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i s32 = h ? _mm_unpackhi_epi16(s, zero) : _mm_unpacklo_epi16(s, zero);
            const __m128i d32 = h ? _mm_unpackhi_epi16(d, zero) : _mm_unpacklo_epi16(d, zero);
            half[h] = _mm_or_si128(_mm_or_si128(BlendLanes(s32, d32, mr, alpha, keep),
                                                BlendLanes(s32, d32, mg, alpha, keep)),
                                   BlendLanes(s32, d32, mb, alpha, keep));
        }
        const __m128i out = KeepKeyed(Pack32(half[0], half[1]), d, hits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(j.dst + i), out);
    }
    AlphaTail(j, i);
}

// field * 255 / (2^bits - 1) on 16-bit lanes, the division as an exact multiply-high.
__m128i Widen(__m128i p, const sField& f) {
    const __m128i max = _mm_set1_epi16(static_cast<short>((1 << f.bits) - 1));
    const __m128i field =
        _mm_and_si128(_mm_srl_epi16(p, _mm_cvtsi32_si128(static_cast<int>(f.shift))), max);
    const __m128i scaled = _mm_mullo_epi16(field, _mm_set1_epi16(255));
    const bool six = f.bits == 6;
    const __m128i high = _mm_mulhi_epu16(scaled, _mm_set1_epi16(six ? 8323 : 8457));
    return _mm_srl_epi16(high, _mm_cvtsi32_si128(six ? 3 : 2));
}

// d * keep + s per 8-bit channel of eight pixels, low 8 bits kept.
__m128i AddLanes(__m128i s8, __m128i d8, __m128 keep) {
    const __m128i zero = _mm_setzero_si128();
    __m128i half[2];
    for (int h = 0; h < 2; ++h) {
        const __m128 sf =
            _mm_cvtepi32_ps(h ? _mm_unpackhi_epi16(s8, zero) : _mm_unpacklo_epi16(s8, zero));
        const __m128 df =
            _mm_cvtepi32_ps(h ? _mm_unpackhi_epi16(d8, zero) : _mm_unpacklo_epi16(d8, zero));
        const __m128 v = _mm_add_ps(sf, _mm_mul_ps(df, keep));
        half[h] = _mm_cvtps_epi32(Clamp(v));
    }
    return _mm_and_si128(Pack32(half[0], half[1]), _mm_set1_epi16(0xFF));
}

// The channel's top bits back in its place.
__m128i Place(__m128i c8, const sField& f) {
    return _mm_sll_epi16(_mm_srl_epi16(c8, _mm_cvtsi32_si128(static_cast<int>(8 - f.bits))),
                         _mm_cvtsi32_si128(static_cast<int>(f.shift)));
}

void AdditiveRowSse2(const sRowJob& j) {
    const sFields f = FieldsOf(j.layout);
    const __m128 keep = _mm_set1_ps(j.keep);
    i64 i = 0;
    for (; i + 8 <= j.n; i += 8) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.src + i));
        const __m128i hits = KeyHits(s, j);
        if (AllKey(hits)) {
            continue;
        }
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(j.dst + i));
        const __m128i r = AddLanes(Widen(s, f.r), Widen(d, f.r), keep);
        const __m128i g = AddLanes(Widen(s, f.g), Widen(d, f.g), keep);
        const __m128i b = AddLanes(Widen(s, f.b), Widen(d, f.b), keep);
        const __m128i out = _mm_or_si128(_mm_or_si128(Place(r, f.r), Place(g, f.g)), Place(b, f.b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(j.dst + i), KeepKeyed(out, d, hits));
    }
    AdditiveTail(j, i);
}

// AVX2: the same operations sixteen pixels at a time.

#define VOX_AVX2 __attribute__((target("avx2")))

VOX_AVX2 __m256 Clamp8(__m256 v) {
    return _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(65535.0f));
}

// The unpacks work within 128-bit halves; packing back undoes that order exactly.
VOX_AVX2 __m256i Pack32x8(__m256i lo, __m256i hi) {
    lo = _mm256_srai_epi32(_mm256_slli_epi32(lo, 16), 16);
    hi = _mm256_srai_epi32(_mm256_slli_epi32(hi, 16), 16);
    return _mm256_packs_epi32(lo, hi);
}

VOX_AVX2 __m256i BlendLanes8(__m256i s, __m256i d, __m256i mask, __m256 alpha, __m256 keep) {
    const __m256 sf = _mm256_cvtepi32_ps(_mm256_and_si256(s, mask));
    const __m256 df = _mm256_cvtepi32_ps(_mm256_and_si256(d, mask));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(sf, alpha), _mm256_mul_ps(df, keep));
    return _mm256_and_si256(_mm256_cvtps_epi32(Clamp8(v)), mask);
}

VOX_AVX2 __m256i KeyHits8(__m256i s, const sRowJob& j) {
    return j.keyed ? _mm256_cmpeq_epi16(s, _mm256_set1_epi16(static_cast<short>(j.key)))
                   : _mm256_setzero_si256();
}

VOX_AVX2 bool AllKey8(__m256i hits) {
    return _mm256_movemask_epi8(hits) == -1;
}

VOX_AVX2 void AlphaRowAvx2(const sRowJob& j) {
    const sMasks m = MasksOf(j.layout);
    const __m256i mr = _mm256_set1_epi32(m.r);
    const __m256i mg = _mm256_set1_epi32(m.g);
    const __m256i mb = _mm256_set1_epi32(m.b);
    const __m256 alpha = _mm256_set1_ps(j.alpha);
    const __m256 keep = _mm256_set1_ps(j.keep);
    const __m256i zero = _mm256_setzero_si256();
    i64 i = 0;
    for (; i + 16 <= j.n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.src + i));
        const __m256i hits = KeyHits8(s, j);
        if (AllKey8(hits)) {
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.dst + i));
        const __m256i slo = _mm256_unpacklo_epi16(s, zero);
        const __m256i shi = _mm256_unpackhi_epi16(s, zero);
        const __m256i dlo = _mm256_unpacklo_epi16(d, zero);
        const __m256i dhi = _mm256_unpackhi_epi16(d, zero);
        const __m256i lo = _mm256_or_si256(_mm256_or_si256(BlendLanes8(slo, dlo, mr, alpha, keep),
                                                           BlendLanes8(slo, dlo, mg, alpha, keep)),
                                           BlendLanes8(slo, dlo, mb, alpha, keep));
        const __m256i hi = _mm256_or_si256(_mm256_or_si256(BlendLanes8(shi, dhi, mr, alpha, keep),
                                                           BlendLanes8(shi, dhi, mg, alpha, keep)),
                                           BlendLanes8(shi, dhi, mb, alpha, keep));
        const __m256i out = _mm256_blendv_epi8(Pack32x8(lo, hi), d, hits);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(j.dst + i), out);
    }
    AlphaTail(j, i);
}

VOX_AVX2 __m256i Widen8(__m256i p, const sField& f) {
    const __m256i max = _mm256_set1_epi16(static_cast<short>((1 << f.bits) - 1));
    const __m256i field =
        _mm256_and_si256(_mm256_srl_epi16(p, _mm_cvtsi32_si128(static_cast<int>(f.shift))), max);
    const __m256i scaled = _mm256_mullo_epi16(field, _mm256_set1_epi16(255));
    const bool six = f.bits == 6;
    const __m256i high = _mm256_mulhi_epu16(scaled, _mm256_set1_epi16(six ? 8323 : 8457));
    return _mm256_srl_epi16(high, _mm_cvtsi32_si128(six ? 3 : 2));
}

VOX_AVX2 __m256i AddLanes8(__m256i s8, __m256i d8, __m256 keep) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256 slo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(s8, zero));
    const __m256 shi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(s8, zero));
    const __m256 dlo = _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(d8, zero));
    const __m256 dhi = _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(d8, zero));
    const __m256i lo = _mm256_cvtps_epi32(Clamp8(_mm256_add_ps(slo, _mm256_mul_ps(dlo, keep))));
    const __m256i hi = _mm256_cvtps_epi32(Clamp8(_mm256_add_ps(shi, _mm256_mul_ps(dhi, keep))));
    return _mm256_and_si256(Pack32x8(lo, hi), _mm256_set1_epi16(0xFF));
}

VOX_AVX2 __m256i Place8(__m256i c8, const sField& f) {
    return _mm256_sll_epi16(_mm256_srl_epi16(c8, _mm_cvtsi32_si128(static_cast<int>(8 - f.bits))),
                            _mm_cvtsi32_si128(static_cast<int>(f.shift)));
}

VOX_AVX2 void AdditiveRowAvx2(const sRowJob& j) {
    const sFields f = FieldsOf(j.layout);
    const __m256 keep = _mm256_set1_ps(j.keep);
    i64 i = 0;
    for (; i + 16 <= j.n; i += 16) {
        const __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.src + i));
        const __m256i hits = KeyHits8(s, j);
        if (AllKey8(hits)) {
            continue;
        }
        const __m256i d = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(j.dst + i));
        const __m256i r = AddLanes8(Widen8(s, f.r), Widen8(d, f.r), keep);
        const __m256i g = AddLanes8(Widen8(s, f.g), Widen8(d, f.g), keep);
        const __m256i b = AddLanes8(Widen8(s, f.b), Widen8(d, f.b), keep);
        const __m256i out =
            _mm256_or_si256(_mm256_or_si256(Place8(r, f.r), Place8(g, f.g)), Place8(b, f.b));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(j.dst + i),
                            _mm256_blendv_epi8(out, d, hits));
    }
    AdditiveTail(j, i);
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
        job.layout = BlendLayout(format.code);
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

bool cQNBuffer::AlphaBlit(cQNBuffer* src, const sQNRect* srcRect, const sQNRect* dstRect,
                          float alpha) {
    return RunBlit(this, src, srcRect, dstRect, alpha, 1.0f - alpha,
                   plat::UseAvx2() ? AlphaRowAvx2 : AlphaRowSse2);
}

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
                   plat::UseAvx2() ? AdditiveRowAvx2 : AdditiveRowSse2);
}

bool cQNBuffer::AdditiveBlitAt(cQNBuffer* src, const sQNRect* srcRect, const sQNPoint* at,
                               float alpha, const sQNRect* clip) {
    sQNRect s, d;
    if (!ClipAt(this, src, srcRect, at, clip, &s, &d)) {
        return false;
    }
    return AdditiveBlit(src, &s, &d, alpha);
}

bool cQNBuffer::ScaleBrightness(const sQNRect* rect, float factor) {
    EachPixelAsChannels(this, rect, [factor](u32 c, int) {
        return QNRoundChannel(static_cast<float>(c) * factor);
    });
    return false;
}

bool cQNBuffer::TintRectClipped(u32 colour, const sQNRect* rect, float alpha, const sQNRect* clip) {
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
    const sRgb c = Channels(layout, static_cast<u16>(colour));
    const float keep = 1.0f - alpha;
    // The colour's part is the same for every pixel.
    const u32 part[3] = {QNRoundChannel(static_cast<float>(c.r) * alpha),
                         QNRoundChannel(static_cast<float>(c.g) * alpha),
                         QNRoundChannel(static_cast<float>(c.b) * alpha)};
    EachPixelAsChannels(this, rect, [&](u32 p, int channel) {
        return QNRoundChannel(static_cast<float>(p) * keep) + part[channel];
    });
    return false;
}
