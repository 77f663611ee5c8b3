// Pixel-format codes, the 16-bit layouts' colour conversions and their blend functions.
#pragma once

#include "framework/core/QNTypes.h"

#include <cmath>

// Format codes: 2 and 3 palette indices of 4 and 8 bits; 4 the display's 16-bit layout
// (a surface replaces it by the one it gets); 5 5-5-5, 6 6-5-5, 7 5-6-5, 8 5-5-6;
// 9 a 24-bit surface; 10 32-bit ARGB.
u32 PixelFormatBits(u32 code);

struct sQNPixelFormat {
    u32 code = 0;
    u32 bits = 0;

    sQNPixelFormat() = default;
    explicit sQNPixelFormat(u32 formatCode) : code(formatCode), bits(PixelFormatBits(formatCode)) {}
};

// True for the 16-bit layouts 5 to 8.
bool QNIsLayout16(u32 code);

// Where a channel of a 16-bit layout sits and how many bits it has.
struct sQNChannelField {
    u32 shift, bits;

    u32 Mask() const { return ((1u << bits) - 1) << shift; }
};

struct sQNLayout16 {
    sQNChannelField red, green, blue;
};

// The channels of layouts 5 to 8; null for any other code.
const sQNLayout16* QNLayout16Of(u32 code);

// Channels keep their top bits; false (out unchanged) for codes other than 5 to 8.
bool QNRGBToPixel16(u32 code, u8 r, u8 g, u8 b, u16* out);
// The same for one layout (5 to 8), for loops over many pixels.
template <u32 Code> constexpr u16 QNPackRGB16(u8 r, u8 g, u8 b) {
    static_assert(Code >= 5 && Code <= 8);
    if constexpr (Code == 5) {
        return static_cast<u16>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    } else if constexpr (Code == 6) {
        return static_cast<u16>((r >> 2) << 10 | (g >> 3) << 5 | (b >> 3));
    } else if constexpr (Code == 7) {
        return static_cast<u16>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    } else {
        return static_cast<u16>((r >> 3) << 11 | (g >> 3) << 6 | (b >> 2));
    }
}
// Each field of n bits widens as field * 255 / (2^n - 1).
bool QNPixelToRGB16(u32 code, u16 pixel, u8* r, u8* g, u8* b);

// Converts between two 16-bit layouts on the bits: a 5-bit field that grows doubles, a
// 6-bit field that shrinks loses its low bit. True when from equals to (nothing changes)
// or the pair is one of the twelve between 5 and 8.
bool QNConvertPixel16(u16* pixel, u32 from, u32 to);
// The same over width x height pixels of rows pitch bytes apart.
bool QNConvertPixels16(u8* bits, i64 pitch, u32 width, u32 height, u32 from, u32 to);

// A channel value computed in floating point, rounded to nearest (ties to even) and kept
// in 0..65535 before the cast, so that any alpha or factor gives a defined result.
inline u32 QNRoundChannel(float v) {
    v = std::nearbyint(v);
    v = v > 0.0f ? (v < 65535.0f ? v : 65535.0f) : 0.0f;
    return static_cast<u32>(v);
}

// The blend of one channel: colour * alpha + pixel * keep, in this order, single precision.
// Every blend of the buffers goes through here (vector code keeps the same operations).
inline u32 QNBlendChannel(u32 colour, u32 pixel, float alpha, float keep) {
    return QNRoundChannel(static_cast<float>(colour) * alpha + static_cast<float>(pixel) * keep);
}

// Blends colour into *pixel: each channel in its place becomes
// nearbyint(colour * alpha + pixel * (1 - alpha)) masked to the channel.
using QNBlendFunction = void (*)(u16* pixel, u16 colour, float alpha);
void QNBlend555(u16* pixel, u16 colour, float alpha);
void QNBlend655(u16* pixel, u16 colour, float alpha);
void QNBlend565(u16* pixel, u16 colour, float alpha);
void QNBlend556(u16* pixel, u16 colour, float alpha);

// 6, 7 and 8 have their own; every other code takes 5-5-5's.
QNBlendFunction QNBlendFunctionFor(u32 code);
