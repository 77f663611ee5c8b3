/*
 * Converts 5-6-5 pictures to 24-bit RGB, carries them to and from PNG files through stb, and
 * compares two of them with a tolerance per channel. The stb code is compiled in here with static
 * linkage, so its names cannot clash with another copy in the same binary.
 */
#include "PngFile.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <cstdlib>

namespace voxtest {

sPng PngFrom565(const std::vector<u16>& pixels, u32 width, u32 height) {
    sPng png;
    png.width = width;
    png.height = height;
    png.rgb.reserve(pixels.size() * 3);
    for (u16 p : pixels) {
        const u32 r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
        // Repeating the top bits reaches both ends of the range: red 31 gives 248 | 7 = 255, and
        // red 16 gives 128 | 4 = 132.
        png.rgb.push_back(static_cast<u8>(r << 3 | r >> 2));
        png.rgb.push_back(static_cast<u8>(g << 2 | g >> 4));
        png.rgb.push_back(static_cast<u8>(b << 3 | b >> 2));
    }
    return png;
}

bool WritePng(const std::string& path, const sPng& png) {
    return stbi_write_png(path.c_str(), static_cast<int>(png.width), static_cast<int>(png.height),
                          3, png.rgb.data(), static_cast<int>(png.width * 3)) != 0;
}

bool ReadPng(const std::string& path, sPng* out) {
    int w = 0, h = 0, channels = 0;
    stbi_uc* data = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!data) {
        return false;
    }
    out->width = static_cast<u32>(w);
    out->height = static_cast<u32>(h);
    // Copied before stb's buffer is freed; the 3 passed to stbi_load makes it three bytes a pixel
    // whatever the file holds.
    out->rgb.assign(data, data + static_cast<size_t>(w) * h * 3);
    stbi_image_free(data);
    return true;
}

bool WithinOneStep(const sPng& actual, const sPng& expected, u32* beyond) {
    *beyond = 0;
    if (actual.width != expected.width || actual.height != expected.height ||
        actual.rgb.size() != expected.rgb.size()) {
        *beyond = actual.width * actual.height;
        return false;
    }
    static const int kStep[3] = {8, 4, 8};
    for (size_t i = 0; i < actual.rgb.size(); i += 3) {
        for (size_t c = 0; c < 3; ++c) {
            if (std::abs(int(actual.rgb[i + c]) - int(expected.rgb[i + c])) > kStep[c]) {
                ++*beyond;
                // A pixel counts once, however many of its channels differ.
                break;
            }
        }
    }
    return *beyond == 0;
}

} // namespace voxtest
