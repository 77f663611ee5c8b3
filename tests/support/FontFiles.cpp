/*
 * Builds small bitmap-font and code-page-font files in memory and writes bytes to disk. A maker
 * fills a struct, and Bytes flattens it in file order; a test can change fields between the two.
 * The patterns are pure functions of code and position, so a test can ask them again for the value
 * a drawn glyph should show.
 */
#include "tests/support/FontFiles.h"

#include <cstdio>

namespace voxtest {

namespace {

void Put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<u8>(v >> (8 * i)));
    }
}

} // namespace

std::vector<u8> sFbfFile::Bytes() const {
    std::vector<u8> out;
    for (u32 v : {first, width, height, kind}) {
        Put32(out, v);
    }
    for (u16 p : pixels) {
        out.push_back(static_cast<u8>(p));
        if (kind != 1) {
            out.push_back(static_cast<u8>(p >> 8));
        }
    }
    // Only kind 1 carries a palette; for the others the glyph table follows the pixels directly.
    if (kind == 1) {
        for (u16 e : palette) {
            out.push_back(static_cast<u8>(e));
            out.push_back(static_cast<u8>(e >> 8));
        }
    }
    for (const sFbfGlyph& g : glyphs) {
        for (i32 v : {g.left, g.top, g.right, g.bottom, g.advance}) {
            Put32(out, static_cast<u32>(v));
        }
    }
    return out;
}

bool TestFbfInk(u32 code, i32 x, i32 y) {
    if (code == ' ' || code == '\n') {
        return false;
    }
    // Code 65 has ink at (0, 0), where 65 % 4 is 1, and none at (1, 2), where 76 % 4 is 0.
    return (static_cast<u32>(x * 5 + y * 3) + code) % 4 != 0;
}

u16 TestFbfValue(u32 kind, u32 code, i32 x, i32 y) {
    if (!TestFbfInk(code, x, y)) {
        return kind == 1 ? 0 : 0xF81F;
    }
    // n is 0 to 15. Indices thus run from 1 to 16 and miss the key 0, and red, n * 2, stops at 30,
    // short of magenta's 31.
    const u32 n = (code * 7 + static_cast<u32>(x) * 3 + static_cast<u32>(y)) % 16;
    if (kind == 1) {
        return static_cast<u16>(1 + n);
    }
    // Colours of every channel, never magenta.
    return static_cast<u16>(((n * 2) << 11) | ((code % 64) << 5) | (y * 3 + x));
}

sFbfFile MakeTestFbf(u32 kind) {
    sFbfFile f;
    f.kind = kind;
    f.width = 1 + 32 * kTestCellWidth;
    f.height = 8 * kTestCellHeight;
    f.pixels.assign(static_cast<size_t>(f.width) * f.height, kind == 1 ? 0 : 0xF81F);
    for (u32 c = 0; c < 256; ++c) {
        // Code 65 is column 1 of row 2, so its cell starts at (4, 16).
        const i32 left = 1 + static_cast<i32>(c % 32) * kTestCellWidth;
        const i32 top = static_cast<i32>(c / 32) * kTestCellHeight;
        f.glyphs[c] = {left, top, left + kTestCellWidth, top + kTestCellHeight, kTestAdvance};
        for (i32 y = 0; y < kTestCellHeight; ++y) {
            for (i32 x = 0; x < kTestCellWidth; ++x) {
                f.pixels[static_cast<size_t>(top + y) * f.width + left + x] =
                    TestFbfValue(kind, c, x, y);
            }
        }
    }
    // A ramp of 5-6-5 greys, entry 0 the magenta background.
    f.palette[0] = 0xF81F;
    // Entry 1 is the brightest, with 31 in red and blue, and entry 16 the darkest, with 1; green
    // is doubled to fill its six bits.
    for (u32 i = 1; i <= 16; ++i) {
        const u32 v = 31 - (i - 1) * 2;
        f.palette[i] = static_cast<u16>((v << 11) | ((v * 2) << 5) | v);
    }
    return f;
}

// The glyph bytes lead and the fields follow them as a trailer.
std::vector<u8> sFonFile::Bytes() const {
    std::vector<u8> out = glyphs;
    for (u32 v :
         {first, codePage, glyphData, narrowWidth, narrowHeight, narrowSpacing, wideWidth,
          wideHeight, wideSpacing, narrowSize, wideSize, wideCount, topMargin, bottomMargin}) {
        Put32(out, v);
    }
    return out;
}

u8 TestFonNarrowRow(u32 code, u32 row) {
    return static_cast<u8>((code * 29 + row * 71 + 0x5A) ^ (row << 4));
}

u16 TestFonWideRow(u32 index, u32 row) {
    // A wide glyph is 12 pixels across, so the mask clears the low four bits of the row.
    return static_cast<u16>(((index + 1) * 0x3C5A + row * 0x1111) & 0xFFF0);
}

sFonFile MakeTestFon(u32 codePage) {
    sFonFile f;
    f.codePage = codePage;
    for (u32 c = 0; c < 256; ++c) {
        for (u32 r = 0; r < f.narrowHeight; ++r) {
            f.glyphs.push_back(TestFonNarrowRow(c, r));
        }
    }
    for (u32 i = 0; i < f.wideCount; ++i) {
        for (u32 r = 0; r < f.wideHeight; ++r) {
            const u16 bits = TestFonWideRow(i, r);
            f.glyphs.push_back(static_cast<u8>(bits >> 8));
            f.glyphs.push_back(static_cast<u8>(bits));
        }
    }
    return f;
}

bool WriteFileBytes(const std::string& path, const std::vector<u8>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return false;
    }
    // An empty vector may have a null data(), so fwrite is skipped and counts as done.
    const bool ok =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose stands first so that the file is closed even after a short write; its own failure
    // also answers false.
    return std::fclose(file) == 0 && ok;
}

} // namespace voxtest
