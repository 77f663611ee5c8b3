// Hand-built font files for the tests and the fuzz seeds: ".fbf" bitmapped fonts and
// ".fon" code-page fonts, written field by field, little-endian.
#pragma once

#include "platform/PlatTypes.h"

#include <array>
#include <string>
#include <vector>

namespace voxtest {

using plat::i32;
using plat::u16;
using plat::u32;
using plat::u8;

struct sFbfGlyph {
    i32 left = 0, top = 0, right = 0, bottom = 0, advance = 0;
};

struct sFbfFile {
    u32 first = 0;
    u32 width = 0;
    u32 height = 0;
    u32 kind = 1;            // 1: 8-bit indices and a palette; else 16-bit 5-6-5
    std::vector<u16> pixels; // width x height, row by row (indices or 5-6-5 values)
    std::array<u16, 256> palette{};
    std::array<sFbfGlyph, 256> glyphs{};

    std::vector<u8> Bytes() const;
};

// The tests' bitmapped font: 3 x 8 cells side by side from x = 1 (32 to a row, eight
// rows), advance 6; the blank and the line feed have no ink, every other code a pattern
// of its own. Kind 1 takes indices 1 to 16 of a palette ramp, kind 2 5-6-5 colours; key
// pixels are index 0 or magenta.
constexpr i32 kTestCellWidth = 3;
constexpr i32 kTestCellHeight = 8;
constexpr i32 kTestAdvance = 6;
sFbfFile MakeTestFbf(u32 kind);
// Whether the test font's code has ink at (x, y) of its cell, and its value there.
bool TestFbfInk(u32 code, i32 x, i32 y);
u16 TestFbfValue(u32 kind, u32 code, i32 x, i32 y);

struct sFonFile {
    u32 first = 0;
    u32 codePage = 932;
    u32 glyphData = 1;
    u32 narrowWidth = 8, narrowHeight = 12, narrowSpacing = 1;
    u32 wideWidth = 12, wideHeight = 12, wideSpacing = 2;
    u32 narrowSize = 12, wideSize = 24, wideCount = 3;
    u32 topMargin = 2, bottomMargin = 1;
    std::vector<u8> glyphs; // 256 narrow glyphs, then the wide ones

    std::vector<u8> Bytes() const;
};

// The tests' code-page font: code page 932, narrow 8 x 12, wide 12 x 12, margins 2 and 1,
// three wide glyphs; every glyph's rows are a pattern of its own.
sFonFile MakeTestFon(u32 codePage = 932);
u8 TestFonNarrowRow(u32 code, u32 row);
// Two bytes a row, the first the left pixels.
u16 TestFonWideRow(u32 index, u32 row);

// Writes the bytes to a file; false when it cannot.
bool WriteFileBytes(const std::string& path, const std::vector<u8>& bytes);

} // namespace voxtest
