// Pictures of the pack drawn in memory (ARGB words, rows from the top), the few drawing
// operations the generators share, text and symbols from free fonts, pixel maps read from
// recipes, and the one 24-bit bitmap form every picture of the pack is written in.
#pragma once

#include "tools/imagewrite/ImageWrite.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace plat {
class CoverageFont;
}

namespace pack {

// Opaque magenta: the key colour of every picture.
constexpr uint32_t kKeyColour = 0xFFFF00FFu;

constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | (r << 16) | (g << 8) | b;
}
// "RRGGBB" (hex) to an opaque colour; false for anything else.
bool ParseRgb(const std::string& text, uint32_t* out);
// Towards white (amount > 0) or black (amount < 0), in 1/256 steps.
uint32_t Shade(uint32_t colour, int amount);
uint32_t Mix(uint32_t a, uint32_t b, int weight256); // weight of b
uint32_t Grey(uint32_t colour);                      // the same lightness without hue

struct sRect {
    int left = 0;
    int top = 0;
    int right = 0; // exclusive
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    sRect Inset(int d) const { return {left + d, top + d, right - d, bottom - d}; }
    sRect Offset(int dx, int dy) const { return {left + dx, top + dy, right + dx, bottom + dy}; }
};

// The image writers' picture, magenta until drawn.
struct sPicture : imagewrite::sImage {
    sPicture() = default;
    sPicture(uint32_t w, uint32_t h, uint32_t fill = kKeyColour) : sImage(w, h, fill) {}
    bool Inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < static_cast<int>(width) && y < static_cast<int>(height);
    }
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    void Put(int x, int y, uint32_t c) {
        if (Inside(x, y)) {
            pixels[static_cast<size_t>(y) * width + x] = c;
        }
    }
    // Lays c over the pixel with the weight alpha (0-255).
    void Blend(int x, int y, uint32_t c, int alpha);
    sRect Bounds() const { return {0, 0, static_cast<int>(width), static_cast<int>(height)}; }
};

// Every operation is cut to the picture (and to clip where one is given).
void FillRect(sPicture& p, const sRect& r, uint32_t c);
void FrameRect(sPicture& p, const sRect& r, uint32_t c, int width = 1);
// A raised (or sunken) box edge: light on the left and top, dark on the right and bottom.
void BevelRect(sPicture& p, const sRect& r, uint32_t light, uint32_t dark, int width = 1);
void GradientV(sPicture& p, const sRect& r, uint32_t top, uint32_t bottom);
void Line(sPicture& p, int x0, int y0, int x1, int y1, uint32_t c);
// A polygon filled by the even-odd rule over pixel centres.
struct sPoint {
    double x = 0;
    double y = 0;
};
void FillPolygon(sPicture& p, const std::vector<sPoint>& points, uint32_t c);
void FillEllipse(sPicture& p, const sRect& r, uint32_t c);
void FillRoundRect(sPicture& p, const sRect& r, int radius, uint32_t c);
// An isometric box standing with its front-left corner at (x, y): its top face, its left
// face in the colour and its right face in shade, each side w wide and h high.
void IsoBlock(sPicture& p, double x, double y, double w, double h, uint32_t colour);
// Copies src (its key pixels left out) with its top-left at (x, y).
void Paste(sPicture& p, const sPicture& src, int x, int y);
sPicture Crop(const sPicture& p, const sRect& r);
// A quarter turn anticlockwise (the top row becomes the left column, read upwards).
sPicture RotateLeft(const sPicture& p);

// Text and symbols in a free font (UTF-8 text), blended by the font's coverage. A family
// that is not installed makes Open fail with a message naming the Debian package.
class cTextFace {
public:
    static std::unique_ptr<cTextFace> Open(const std::string& family, bool bold, int pixelSize,
                                           const std::string& package, std::string* error);
    ~cTextFace();
    int Width(const std::string& utf8) const;
    int Ascent() const;
    int Descent() const;
    // The ink box of the text drawn with its pen at 0 and its baseline at 0.
    sRect InkBox(const std::string& utf8) const;
    // Pen at x, baseline at y.
    void Draw(sPicture& p, int x, int y, const std::string& utf8, uint32_t c) const;
    // The text's ink centred in r.
    void DrawCentred(sPicture& p, const sRect& r, const std::string& utf8, uint32_t c) const;

private:
    explicit cTextFace(std::unique_ptr<plat::CoverageFont> font);
    std::unique_ptr<plat::CoverageFont> m_font;
};

// The characters of a UTF-8 text.
std::vector<uint32_t> DecodeUtf8(const std::string& utf8);
std::string EncodeUtf8(uint32_t codePoint);

// A pixel map recipe: "size W H", optionally "hotspot X Y", lines "colour C RRGGBB" or
// "colour C transparent" naming the characters of the picture, then "picture" and its
// rows, top row first; short rows and missing rows are transparent. Lines starting with
// '#' before the picture are comments.
struct sPixelMap {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hotX = 0;
    uint32_t hotY = 0;
    std::vector<uint32_t> argb; // alpha 0 where transparent
};
bool ParsePixelMap(const std::string& text, sPixelMap* out, std::string* error);
// Draws the map's opaque pixels, each as a scale x scale square.
void DrawPixelMap(sPicture& p, const sPixelMap& map, int x, int y, int scale = 1);

// The 24-bit uncompressed bottom-up bitmap with its 54-byte header (the image writers'
// "bmp24"): every picture and cursor twin of the pack. Transparent pixels are written as
// the key colour.
std::vector<uint8_t> EncodeBmp24(const sPicture& picture);

} // namespace pack
