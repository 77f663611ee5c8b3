/*
 * Translates colours between 8-bit RGB and the 16-bit layouts, and recodes pixels from one layout
 * to another without going through RGB. Layout codes become table indices by subtracting 5, so
 * each path checks its codes first. A rectangle is recoded in three steps: the pair is checked, a
 * switch picks the loop made for it, and that loop rewrites the rows in place. Blending never
 * unpacks a pixel; it computes on masked fields where they stand.
 */
#include "QNPixelFormat.h"

#include <cmath>
#include <initializer_list>

// Codes outside 2 to 10 answer 0, which a caller can take as unknown.
u32 PixelFormatBits(u32 code) {
    switch (code) {
    case 2:
        return 4;
    case 3:
        return 8;
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
        return 16;
    case 9:
    case 10:
        return 32;
    default:
        return 0;
    }
}

bool QNIsLayout16(u32 code) {
    return code >= 5 && code <= 8;
}

namespace {

// Layouts 5 to 8.
constexpr sQNLayout16 kLayouts[4] = {
    {{10, 5}, {5, 5}, {0, 5}},
    {{10, 6}, {5, 5}, {0, 5}},
    {{11, 5}, {5, 6}, {0, 5}},
    {{11, 5}, {6, 5}, {0, 6}},
};

// Scales so that the largest field value gives exactly 255, rounding down in between: a 5-bit 16
// becomes 16 * 255 / 31 = 131.
u8 Widen(u32 pixel, const sQNChannelField& f) {
    const u32 max = (1u << f.bits) - 1;
    return static_cast<u8>(((pixel >> f.shift) & max) * 255 / max);
}

// The conversions of the twelve pairs, each on the bits of one pixel.
u16 From5To6(u32 p) {
    // Adding the bits from 10 upwards to themselves doubles red in place: 0x7C00 (31) becomes
    // 0xF800 (62 of 63). A set bit 15 is carried out and lost in the cast.
    return static_cast<u16>(p + (p & 0xFC00));
}
u16 From5To7(u32 p) {
    // Red and green move up together. Red lands in its new place with its value kept, while green
    // gains a zero low bit: 0x03E0 (31) becomes 0x07C0 (62).
    return static_cast<u16>(p + (p & 0xFFE0));
}
u16 From5To8(u32 p) {
    return static_cast<u16>(p << 1);
}
u16 From6To5(u32 p) {
    // The mask after the shift removes red's old low bit, which would otherwise land in bit 9, the
    // top of green.
    return static_cast<u16>(((p >> 1) & 0x7C00) | (p & 0x03FF));
}
u16 From6To7(u32 p) {
    // The detour loses nothing extra: red has to give up its low bit for this target anyway.
    return From5To7(From6To5(p));
}
u16 From6To8(u32 p) {
    // Red's low bit, bit 10, is cleared first because the shifted green needs that place.
    return static_cast<u16>((p & 0xF800) | ((p & 0x03FF) << 1));
}
u16 From7To5(u32 p) {
    return static_cast<u16>(((p >> 1) & 0x7FE0) | (p & 0x001F));
}
u16 From7To6(u32 p) {
    return From5To6(From7To5(p));
}
u16 From7To8(u32 p) {
    // Green's low bit, bit 5, is dropped to make room for the top bit of the shifted blue.
    return static_cast<u16>((p & 0xFFC0) | ((p & 0x001F) << 1));
}
u16 From8To5(u32 p) {
    return static_cast<u16>(p >> 1);
}
u16 From8To6(u32 p) {
    return From5To6(From8To5(p));
}
u16 From8To7(u32 p) {
    return From5To7(From8To5(p));
}

using Conversion = u16 (*)(u32);

Conversion ConversionFor(u32 from, u32 to) {
    static constexpr Conversion kTable[4][4] = {
        {nullptr, From5To6, From5To7, From5To8},
        {From6To5, nullptr, From6To7, From6To8},
        {From7To5, From7To6, nullptr, From7To8},
        {From8To5, From8To6, From8To7, nullptr},
    };
    // Both codes are checked before the subtraction, which would wrap for codes below 5. Equal
    // codes reach the diagonal and also answer null.
    if (!QNIsLayout16(from) || !QNIsLayout16(to)) {
        return nullptr;
    }
    return kTable[from - 5][to - 5];
}

// One loop per pair, so that the conversion inlines into it.
template <Conversion F>
inline __attribute__((always_inline)) void ConvertRows(u8* bits, i64 pitch, u32 width, u32 height) {
    for (u32 y = 0; y < height; ++y) {
        // The row number is widened to signed 64 bits, so a negative pitch steps backwards through
        // memory correctly.
        u16* row = reinterpret_cast<u16*>(bits + static_cast<i64>(y) * pitch);
        for (u32 x = 0; x < width; ++x) {
            row[x] = F(row[x]);
        }
    }
}

template <u32 R, u32 G, u32 B> void Blend(u16* pixel, u16 colour, float alpha) {
    const float keep = 1.0f - alpha;
    u32 out = 0;
    for (u32 mask : {R, G, B}) {
        // The last mask cuts off fraction bits that fall into the channel below. In 5-6-5, green
        // 0x07E0 over 0 at alpha 0.5 gives 0x03F0, masked to 0x03E0, which is 31.
        out |= QNBlendChannel(colour & mask, *pixel & mask, alpha, keep) & mask;
    }
    *pixel = static_cast<u16>(out);
}

} // namespace

const sQNLayout16* QNLayout16Of(u32 code) {
    return QNIsLayout16(code) ? &kLayouts[code - 5] : nullptr;
}

bool QNRGBToPixel16(u32 code, u8 r, u8 g, u8 b, u16* out) {
    u16 p;
    switch (code) {
    case 5:
        p = QNPackRGB16<5>(r, g, b);
        break;
    case 6:
        p = QNPackRGB16<6>(r, g, b);
        break;
    case 7:
        p = QNPackRGB16<7>(r, g, b);
        break;
    case 8:
        p = QNPackRGB16<8>(r, g, b);
        break;
    default:
        return false;
    }
    // A null out still tells whether the code has a layout.
    if (out) {
        *out = p;
    }
    return true;
}

bool QNPixelToRGB16(u32 code, u16 pixel, u8* r, u8* g, u8* b) {
    if (!QNIsLayout16(code)) {
        return false;
    }
    const sQNLayout16& l = kLayouts[code - 5];
    if (r) {
        *r = Widen(pixel, l.red);
    }
    if (g) {
        *g = Widen(pixel, l.green);
    }
    if (b) {
        *b = Widen(pixel, l.blue);
    }
    return true;
}

bool QNConvertPixel16(u16* pixel, u32 from, u32 to) {
    if (from == to) {
        return true;
    }
    Conversion f = ConversionFor(from, to);
    if (!f) {
        return false;
    }
    if (pixel) {
        *pixel = f(*pixel);
    }
    return true;
}

namespace {

// Built for wide vectors too, and chosen by the processor at load time.
__attribute__((target_clones("avx2", "default"))) bool ConvertAll(u8* bits, i64 pitch, u32 width,
                                                                  u32 height, u32 from, u32 to) {
    // Row times four plus column, as in the conversion table: 5 to 7 gives 2, 8 to 6 gives 13. The
    // diagonal values 0, 5, 10 and 15 have no case.
    switch ((from - 5) * 4 + (to - 5)) {
    case 1:
        ConvertRows<From5To6>(bits, pitch, width, height);
        break;
    case 2:
        ConvertRows<From5To7>(bits, pitch, width, height);
        break;
    case 3:
        ConvertRows<From5To8>(bits, pitch, width, height);
        break;
    case 4:
        ConvertRows<From6To5>(bits, pitch, width, height);
        break;
    case 6:
        ConvertRows<From6To7>(bits, pitch, width, height);
        break;
    case 7:
        ConvertRows<From6To8>(bits, pitch, width, height);
        break;
    case 8:
        ConvertRows<From7To5>(bits, pitch, width, height);
        break;
    case 9:
        ConvertRows<From7To6>(bits, pitch, width, height);
        break;
    case 11:
        ConvertRows<From7To8>(bits, pitch, width, height);
        break;
    case 12:
        ConvertRows<From8To5>(bits, pitch, width, height);
        break;
    case 13:
        ConvertRows<From8To6>(bits, pitch, width, height);
        break;
    case 14:
        ConvertRows<From8To7>(bits, pitch, width, height);
        break;
    default:
        return false;
    }
    return true;
}

} // namespace

bool QNConvertPixels16(u8* bits, i64 pitch, u32 width, u32 height, u32 from, u32 to) {
    if (from == to) {
        return true;
    }
    // The function found here serves only as a check of the pair. Without it the wrapped key could
    // hit a wrong case: 4 to 10 also gives 1, the key of 5 to 6.
    if (!ConversionFor(from, to) || !bits) {
        return false;
    }
    return ConvertAll(bits, pitch, width, height, from, to);
}

void QNBlend555(u16* pixel, u16 colour, float alpha) {
    Blend<0x7C00, 0x03E0, 0x001F>(pixel, colour, alpha);
}

void QNBlend655(u16* pixel, u16 colour, float alpha) {
    Blend<0xFC00, 0x03E0, 0x001F>(pixel, colour, alpha);
}

void QNBlend565(u16* pixel, u16 colour, float alpha) {
    Blend<0xF800, 0x07E0, 0x001F>(pixel, colour, alpha);
}

void QNBlend556(u16* pixel, u16 colour, float alpha) {
    Blend<0xF800, 0x07C0, 0x003F>(pixel, colour, alpha);
}

QNBlendFunction QNBlendFunctionFor(u32 code) {
    switch (code) {
    case 6:
        return QNBlend655;
    case 7:
        return QNBlend565;
    case 8:
        return QNBlend556;
    default:
        return QNBlend555;
    }
}
