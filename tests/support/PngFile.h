// Pictures of 16-bit 5-6-5 pixels as PNG files (8 bits a channel), for expected pictures
// committed beside the tests.
#pragma once

#include "framework/core/QNTypes.h"

#include <string>
#include <vector>

namespace voxtest {

struct sPng {
    u32 width = 0;
    u32 height = 0;
    std::vector<u8> rgb; // 3 bytes a pixel, rows top down
};

// Each channel widened to 8 bits with its top bits repeated.
sPng PngFrom565(const std::vector<u16>& pixels, u32 width, u32 height);
bool WritePng(const std::string& path, const sPng& png);
// False when the file is missing or not a picture.
bool ReadPng(const std::string& path, sPng* out);

// Whether every pixel lies within one 5-6-5 step of the other's (8, 4 and 8 on 0-255);
// the number of pixels beyond goes to *beyond.
bool WithinOneStep(const sPng& actual, const sPng& expected, u32* beyond);

} // namespace voxtest
