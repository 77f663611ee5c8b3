// Writers of ".bmp" and ".tga" files from ARGB pictures: the default pack's textures and
// the fixtures of the tests are made with them. Output depends only on the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace imagewrite {

// ARGB words (alpha in the top byte), row by row from the top.
struct sImage {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    sImage() = default;
    sImage(uint32_t w, uint32_t h, uint32_t fill = 0xFF000000u)
        : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
    uint32_t& At(uint32_t x, uint32_t y) { return pixels[static_cast<size_t>(y) * width + x]; }
    uint32_t At(uint32_t x, uint32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Bitmaps with a 40-byte info header, uncompressed: 8 bits with a palette of the picture's
// colours in the order they first appear (at most 256), 24 bits, or 32 bits (the alpha
// byte written as it is). Rows go bottom-up unless topDown (a negative height).
struct sBmpOptions {
    uint32_t bits = 24;
    bool topDown = false;
};

// Targa images of 24 or 32 bits (8 alpha bits), raw or run-length packed (packets never
// cross a row), from the bottom-left corner unless topLeft.
struct sTgaOptions {
    uint32_t bits = 32;
    bool rle = false;
    bool topLeft = false;
};

// False for an empty picture, a depth not offered or more than 256 colours at 8 bits.
bool WriteBmp(const sImage& image, const sBmpOptions& options, std::vector<uint8_t>* out);
bool WriteTga(const sImage& image, const sTgaOptions& options, std::vector<uint8_t>* out);

// By the encoding's name: "bmp8", "bmp24" or "bmp32", with "-topdown" for rows from the
// top; "tga24" or "tga32", with "-rle" for packed pixels and "-topleft" for the top-left
// origin (in that order). False for a name of no encoding.
bool WriteEncoded(const sImage& image, const std::string& encoding, std::vector<uint8_t>* out);

} // namespace imagewrite
