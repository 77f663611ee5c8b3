// The decoder below the codec object: a ".bmp" or ".tga" file held in memory, checked
// against what its bytes actually hold and decoded into 32-bit ARGB pixels (alpha in the
// top byte) with stb_image.
#pragma once

#include "framework/core/QNTypes.h"

#include <cstddef>
#include <functional>
#include <vector>

enum class eGravenFormat { kBmp, kTga };

enum class eGravenResult {
    kOk,
    kMalformed,    // a field that cannot be, or data that the file does not hold
    kUnsupported,  // a depth, compression or image type that is not read
    kTooLarge,     // above the limits below, refused before any pixel memory is taken
    kDecodeFailed, // the decoder itself refused the file
    kNoImage,      // the caller could not make the image
};

// The codec's limits: a side, the pixels of an image, and the bytes of a file.
constexpr u32 kGravenMaxSide = 8192;
constexpr u32 kGravenMaxPixels = 4096 * 4096;
constexpr u32 kGravenMaxFileBytes = 96 * 1024 * 1024;

struct sGravenInfo {
    u32 width = 0;
    u32 height = 0;
};

// Reads and checks the header and the extent of the data; decodes nothing.
eGravenResult GravenInspect(const u8* data, size_t size, eGravenFormat format, sGravenInfo* out);

// Makes the pixel rows of the decoded image: width x height ARGB words, rows pitch bytes
// apart. False refuses (kNoImage).
using GravenMakeImage = std::function<bool(u32 width, u32 height, u8** bits, i64* pitch)>;

// Decodes the file into the rows that make gives; bitmaps come out opaque.
eGravenResult GravenDecode(const u8* data, size_t size, eGravenFormat format,
                           const GravenMakeImage& make);

// The same into a vector of width x height words, row by row from the top.
eGravenResult GravenDecodeToPixels(const u8* data, size_t size, eGravenFormat format,
                                   sGravenInfo* info, std::vector<u32>* pixels);
