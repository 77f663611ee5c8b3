/*
 * Turns frames of 16-bit pixels, 555 or 565, into opaque 32-bit ones, or copies them unchanged.
 * ConvertFrame picks one row function for the whole frame from the layout, the channel order and
 * the answer of UseAvx2, then runs it on each row. The SSE2 and AVX2 rows work in blocks and
 * finish with the scalar Pixel, which ConvertFramePixel uses too. The vector and scalar arithmetic
 * must therefore agree bit for bit, or the end of a row would differ from its start.
 */
#include "PlatFrameConvert.h"

#include "PlatProcessor.h"
#include "PlatSurface.h"

#include <immintrin.h>

#include <cstring>

namespace plat {

namespace {

// The three channels of a pixel widened to 8 bits.
template <bool k555> inline void Widen(u32 p, u32* r, u32* g, u32* b) {
    // The top bits of a field are repeated below it so that the full range is reached: 31 becomes
    // 248 + 7 = 255 and 16 becomes 128 + 4 = 132. A plain shift would leave white at 248.
    const u32 b5 = p & 31;
    *b = b5 << 3 | b5 >> 2;
    if (k555) {
        const u32 r5 = (p >> 10) & 31;
        const u32 g5 = (p >> 5) & 31;
        *r = r5 << 3 | r5 >> 2;
        *g = g5 << 3 | g5 >> 2;
    } else {
        const u32 r5 = p >> 11;
        const u32 g6 = (p >> 5) & 63;
        *r = r5 << 3 | r5 >> 2;
        *g = g6 << 2 | g6 >> 4;
    }
}

// Red goes to bits 16-23 and blue to 0-7, swapped for kBgr: 565 pixel 0xF800 gives 0xFFFF0000, or
// 0xFF0000FF with kBgr.
template <bool k555, bool kBgr> inline u32 Pixel(u32 p) {
    u32 r, g, b;
    Widen<k555>(p, &r, &g, &b);
    return 0xFF000000u | (kBgr ? b : r) << 16 | g << 8 | (kBgr ? r : b);
}

// The same on eight 16-bit lanes: low and high halves of the 32-bit pixels. A field moved
// to the top of its lane and multiplied by (2^a + 2^b) keeps, in the high half of the
// product, v << 3 | v >> 2 (or v << 2 | v >> 4 for 6 bits): the two parts never overlap.
template <bool k555, bool kBgr> inline void Halves(__m128i p, __m128i* low, __m128i* high) {
    // The shift pushes the other fields out of the lane, so no mask is needed. For 31, 0xF800 *
    // 0x0108 has 255 in its high half. The multiply must be the unsigned one, since 0xF800 would
    // be negative as a signed lane.
    const __m128i b = _mm_mulhi_epu16(_mm_slli_epi16(p, 11), _mm_set1_epi16(0x0108));
    __m128i r, g;
    if (k555) {
        // These fields stay where they are and a larger factor makes up for the lower position:
        // red at bit 10 takes twice the factor of a field at bit 11.
        r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x7C00)), _mm_set1_epi16(0x0210));
        g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x03E0)), _mm_set1_epi16(0x4200));
    } else {
        r = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(static_cast<short>(0xF800))),
                            _mm_set1_epi16(0x0108));
        g = _mm_mulhi_epu16(_mm_and_si128(p, _mm_set1_epi16(0x07E0)), _mm_set1_epi16(0x2080));
    }
    *low = _mm_or_si128(_mm_slli_epi16(g, 8), kBgr ? r : b);
    *high = _mm_or_si128(_mm_set1_epi16(static_cast<short>(0xFF00)), kBgr ? b : r);
}

template <bool k555, bool kBgr> void RowSse2(const u16* src, u32* dst, i32 n) {
    i32 i = 0;
    // A row of 21 pixels runs two blocks of 8 and leaves 5 to the scalar loop, so nothing past n
    // is read or written. The loads and stores accept any alignment.
    for (; i + 8 <= n; i += 8) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        __m128i low, high;
        Halves<k555, kBgr>(p, &low, &high);
        // Interleaving puts the low half first in each pair, which is the little-endian order of a
        // 32-bit pixel.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_unpacklo_epi16(low, high));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i + 4), _mm_unpackhi_epi16(low, high));
    }
    for (; i < n; ++i) {
        dst[i] = Pixel<k555, kBgr>(src[i]);
    }
}

// Lets these functions use AVX2 while the rest of the file is built without it. They may run only
// on a processor that has it, which is why they are reached only through RowFor.
#define VOX_AVX2 __attribute__((target("avx2")))

template <bool k555, bool kBgr>
VOX_AVX2 inline void Halves8(__m256i p, __m256i* low, __m256i* high) {
    const __m256i b = _mm256_mulhi_epu16(_mm256_slli_epi16(p, 11), _mm256_set1_epi16(0x0108));
    __m256i r, g;
    if (k555) {
        r = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x7C00)),
                               _mm256_set1_epi16(0x0210));
        g = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x03E0)),
                               _mm256_set1_epi16(0x4200));
    } else {
        r = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(static_cast<short>(0xF800))),
                               _mm256_set1_epi16(0x0108));
        g = _mm256_mulhi_epu16(_mm256_and_si256(p, _mm256_set1_epi16(0x07E0)),
                               _mm256_set1_epi16(0x2080));
    }
    *low = _mm256_or_si256(_mm256_slli_epi16(g, 8), kBgr ? r : b);
    *high = _mm256_or_si256(_mm256_set1_epi16(static_cast<short>(0xFF00)), kBgr ? b : r);
}

template <bool k555, bool kBgr> VOX_AVX2 void RowAvx2(const u16* src, u32* dst, i32 n) {
    i32 i = 0;
    for (; i + 16 <= n; i += 16) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i));
        __m256i low, high;
        Halves8<k555, kBgr>(p, &low, &high);
        // The unpacks work within 128-bit halves: pixels 0-3 and 8-11, then 4-7 and 12-15.
        const __m256i a = _mm256_unpacklo_epi16(low, high);
        const __m256i c = _mm256_unpackhi_epi16(low, high);
        // 0x20 joins the two lower halves into pixels 0-7, and 0x31 below joins the upper ones
        // into 8-15.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_permute2x128_si256(a, c, 0x20));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i + 8),
                            _mm256_permute2x128_si256(a, c, 0x31));
    }
    for (; i < n; ++i) {
        dst[i] = Pixel<k555, kBgr>(src[i]);
    }
}

#undef VOX_AVX2

using Row = void (*)(const u16*, u32*, i32);

template <bool k555, bool kBgr> Row RowFor(bool avx2) {
    return avx2 ? RowAvx2<k555, kBgr> : RowSse2<k555, kBgr>;
}

// X and A forms need no distinction, as the top byte is 0xFF in both.
bool Bgr(FrameForm form) {
    return form == FrameForm::XBGR8888 || form == FrameForm::ABGR8888;
}

} // namespace

u32 ConvertFramePixel(u16 pixel, u32 layout, FrameForm form) {
    if (form == FrameForm::Copy16) {
        return pixel;
    }
    // Any layout other than kLayout555 is read as 565, here and in ConvertFrame.
    const bool l555 = layout == kLayout555;
    if (Bgr(form)) {
        return l555 ? Pixel<true, true>(pixel) : Pixel<false, true>(pixel);
    }
    return l555 ? Pixel<true, false>(pixel) : Pixel<false, false>(pixel);
}

// Pitches are in bytes and signed 64-bit, so row offsets are computed without 32-bit overflow.
// Bytes between the end of a row and the next pitch are left untouched.
void ConvertFrame(const u8* src, i64 srcPitch, u32 layout, u8* dst, i64 dstPitch, FrameForm form,
                  i32 width, i32 height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    if (form == FrameForm::Copy16) {
        for (i32 y = 0; y < height; ++y) {
            std::memcpy(dst + y * dstPitch, src + y * srcPitch, static_cast<size_t>(width) * 2);
        }
        return;
    }
    const bool avx2 = UseAvx2();
    const bool l555 = layout == kLayout555;
    const Row row = Bgr(form) ? (l555 ? RowFor<true, true>(avx2) : RowFor<false, true>(avx2))
                              : (l555 ? RowFor<true, false>(avx2) : RowFor<false, false>(avx2));
    for (i32 y = 0; y < height; ++y) {
        row(reinterpret_cast<const u16*>(src + y * srcPitch),
            reinterpret_cast<u32*>(dst + y * dstPitch), width);
    }
}

} // namespace plat
