// The layer's fonts over fontconfig and FreeType: system fonts by face name, cell height,
// weight and style (byte widths in the code page, 1-bit glyphs), and grey coverage of a
// face chosen by family at a pixel size.
//
// One FreeType library and one fontconfig configuration serve the process; they are made
// at first use and destroyed at exit. Fonts belong to the thread that uses them.
#pragma once

#include "PlatTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace plat {

struct FontRequest {
    std::string face; // the system's face name; empty asks for the default face
    i32 height = 0;   // the cell height in pixels; must be positive
    i32 weight = 400; // 700 is bold
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

struct FontMetrics {
    i32 height = 0;   // exactly the requested cell height
    i32 ascent = 0;   // the baseline's row
    i32 descent = 0;  // height - ascent
    i32 maxWidth = 0; // at least every byte's width, and at least 1
};

struct CharABC {
    i32 a = 0; // from the pen to the ink
    i32 b = 0; // the ink's width
    i32 c = 0; // from the ink to the advance
};

class SystemFont {
public:
    // The face that fontconfig chooses for the request (only scalable faces), at the
    // request's cell height; null when there is none or the height is not positive.
    // Bytes 128-255 are read in the current code page (GetCodePage) as it is now.
    static std::unique_ptr<SystemFont> Create(const FontRequest& request);
    ~SystemFont();
    SystemFont(const SystemFont&) = delete;
    SystemFont& operator=(const SystemFont&) = delete;

    const FontMetrics& GetMetrics() const;
    // Whole-pixel advances of the byte codes 0-255, hinted for monochrome; control codes
    // and bytes the face lacks have 0.
    void GetCharWidths(i32 out[256]) const;
    // a + b + c is the byte's width.
    CharABC GetCharABCWidths(u8 code) const;
    // The character a byte stands for, or 0 for none (control codes, unmapped bytes).
    u32 GetCodePoint(u8 code) const;

    // Draws the byte with its pen at x = 0 and its baseline at the ascent into the
    // maxWidth x height scratch bitmap (cleared first), cut to the bitmap; underline and
    // strike-out run across the advance.
    void DrawChar(u8 code);
    // The same for a character by its code point, without underline and strike-out.
    void DrawCharacter(u32 codePoint);
    // Outside the scratch bitmap there is no ink.
    bool IsInk(i32 x, i32 y) const;

    // What fontconfig matched, for messages and tests.
    const std::string& GetFamily() const;
    const std::string& GetFile() const;
    bool IsSyntheticBold() const;
    bool IsSyntheticItalic() const;

    struct Impl;

private:
    explicit SystemFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

// 8-bit grey coverage of one character: width x rows values, row by row; left and top
// place the first value relative to the pen and the baseline (top counts upwards).
struct GlyphCoverage {
    i32 left = 0;
    i32 top = 0;
    i32 width = 0;
    i32 rows = 0;
    i32 advance = 0; // whole pixels, hinted
    std::vector<u8> grey;
};

class CoverageFont {
public:
    // The scalable face that fontconfig matches for the family, book or bold, at the
    // pixel size (em); null when none can be opened or the size is not positive. The
    // caller compares GetFamily with the family it asked for.
    static std::unique_ptr<CoverageFont> Open(const std::string& family, bool bold, i32 pixelSize);
    ~CoverageFont();
    CoverageFont(const CoverageFont&) = delete;
    CoverageFont& operator=(const CoverageFont&) = delete;

    const std::string& GetFamily() const;
    const std::string& GetStyle() const;
    const std::string& GetFile() const;
    // Whole pixels above and below the baseline.
    i32 GetAscent() const;
    i32 GetDescent() const;
    // False, and out empty, when the face has no glyph for the character.
    bool Render(u32 codePoint, GlyphCoverage* out) const;
    // The same rendered in one bit (hinted for monochrome): every value is 0 or 255.
    bool RenderMono(u32 codePoint, GlyphCoverage* out) const;

    struct Impl;

private:
    explicit CoverageFont(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace plat
