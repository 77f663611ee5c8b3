// "font": a bitmapped ".fbf" font of kind 1 (8-bit indices and a 5-6-5 palette ramp),
// rasterised from a free font with the layer's grey coverage.
//   font <TAB> output <TAB> recipe table (under resources/)
// The recipe table has a row per font file: file name, family, style ("book" or "bold"),
// pixel size, the ink colour, the colour the edges blend toward ("r g b" each), the
// Debian package the family comes from and, optionally, a table of icons: control codes
// drawn as small pictures (pixel maps whose black is full ink and whose lighter greys are
// fainter), in the font's ramp like its letters so that a new colour recolours them.
#include "PackBuilder.h"
#include "PackPicture.h"

#include "framework/core/QNTypes.h"
#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNPixelFormat.h"
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>

namespace pack {
namespace {

struct sRecipe {
    std::string family;
    bool bold = false;
    i32 size = 0;
    u8 ink[3] = {};
    u8 edge[3] = {};
    std::string package;
    std::map<u32, plat::GlyphCoverage> icons; // by code
};

bool ParseColour(const std::string& text, u8 out[3]) {
    std::istringstream in(text);
    for (int i = 0; i < 3; ++i) {
        int v = -1;
        if (!(in >> v) || v < 0 || v > 255) {
            return false;
        }
        out[i] = static_cast<u8>(v);
    }
    return true;
}

// An icon as the coverage of a glyph: its pixels from the pen + 1, standing on the baseline.
plat::GlyphCoverage IconCoverage(const sPixelMap& map) {
    plat::GlyphCoverage g;
    g.left = 1;
    g.top = static_cast<i32>(map.height) - 1;
    g.width = static_cast<i32>(map.width);
    g.rows = static_cast<i32>(map.height);
    g.advance = g.width + 2;
    g.grey.resize(map.argb.size());
    for (size_t i = 0; i < map.argb.size(); ++i) {
        const uint32_t c = map.argb[i];
        const int light = ((c >> 16 & 0xFF) * 77 + (c >> 8 & 0xFF) * 150 + (c & 0xFF) * 29) >> 8;
        g.grey[i] = (c >> 24) == 0 ? 0 : static_cast<u8>(255 - light);
    }
    return g;
}

// The icons of a table (code, pixel map; paths under resources/).
bool ReadIcons(const std::filesystem::path& sources, const std::string& table,
               std::map<u32, plat::GlyphCoverage>* out, std::string* error) {
    std::vector<sRow> rows;
    if (!ReadTable(sources / table, &rows)) {
        *error = "cannot read " + (sources / table).string();
        return false;
    }
    for (const sRow& row : rows) {
        const std::string where = table + ":" + std::to_string(row.line);
        const int code = row.fields.size() == 2 ? std::atoi(row.fields[0].c_str()) : 0;
        if (code < 1 || code > 255) {
            *error = where + ": a row is a code 1-255 and a pixel map";
            return false;
        }
        bool ok = false;
        const std::vector<uint8_t> bytes = ReadFileBytes(sources / row.fields[1], &ok);
        sPixelMap map;
        if (!ok || !ParsePixelMap(std::string(bytes.begin(), bytes.end()), &map, error)) {
            *error = where + ": " + (ok ? *error : "cannot read " + row.fields[1]);
            return false;
        }
        (*out)[static_cast<u32>(code)] = IconCoverage(map);
    }
    return true;
}

// Rows of the recipe table by font file name; false with a message on a bad row.
bool ReadRecipes(const std::filesystem::path& path, std::map<std::string, sRecipe>* out,
                 std::string* error) {
    std::vector<sRow> rows;
    if (!ReadTable(path, &rows)) {
        *error = "cannot read " + path.string();
        return false;
    }
    for (const sRow& row : rows) {
        const std::vector<std::string>& f = row.fields;
        sRecipe r;
        const std::string where = path.filename().string() + ":" + std::to_string(row.line);
        if ((f.size() != 7 && f.size() != 8) || (f[2] != "book" && f[2] != "bold") ||
            !ParseColour(f[4], r.ink) || !ParseColour(f[5], r.edge)) {
            *error = where + ": a row is: file, family, book|bold, size, ink, edge, package, "
                             "[icons]";
            return false;
        }
        if (f.size() == 8 && !ReadIcons(path.parent_path().parent_path(), f[7], &r.icons, error)) {
            *error = where + ": " + *error;
            return false;
        }
        r.family = f[1];
        r.bold = f[2] == "bold";
        r.size = std::atoi(f[3].c_str());
        r.package = f[6];
        if (r.size <= 0 || r.size > 200) {
            *error = where + ": the size must be 1 to 200 pixels";
            return false;
        }
        (*out)[f[0]] = r;
    }
    return true;
}

u16 To565(const u8 c[3]) {
    u16 pixel = 0;
    QNRGBToPixel16(7, c[0], c[1], c[2], &pixel);
    return pixel;
}

struct sCell {
    i32 width = 0;
    i32 advance = 0;
    plat::GlyphCoverage glyph;
    bool inked = false;
};

void Put32(std::vector<uint8_t>& out, u32 v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

// Full ink is index 1, the faintest ink 16, no ink 0.
u8 RampIndex(u8 coverage) {
    return coverage == 0 ? 0 : static_cast<u8>(1 + ((255 - coverage) * 15 + 127) / 255);
}

bool BuildFont(const sRecipe& recipe, std::vector<uint8_t>* out, std::string* error) {
    std::unique_ptr<plat::CoverageFont> face =
        plat::CoverageFont::Open(recipe.family, recipe.bold, recipe.size);
    if (!face || face->GetFamily() != recipe.family) {
        *error = "the font family \"" + recipe.family + "\" is not installed (Debian package " +
                 recipe.package + ")";
        return false;
    }
    const i32 ascent = face->GetAscent();
    const i32 lineHeight = ascent + face->GetDescent();
    if (lineHeight <= 0) {
        *error = "the font family \"" + recipe.family + "\" has no line height";
        return false;
    }

    // Control codes without an icon, and bytes without a character or a glyph, get empty
    // cells.
    sCell cells[256];
    for (u32 c = 1; c < 256; ++c) {
        sCell& cell = cells[c];
        auto icon = recipe.icons.find(c);
        if (icon != recipe.icons.end()) {
            cell.glyph = icon->second;
            cell.glyph.top = std::min(cell.glyph.top, ascent);
        } else {
            const u32 cp = plat::CodePointOfByte(static_cast<u8>(c), 1252);
            if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0) || cp == 0xFFFD ||
                !face->Render(cp, &cell.glyph)) {
                continue;
            }
        }
        cell.inked = true;
        cell.advance = std::max(0, cell.glyph.advance);
        // The cell starts at the pen and takes the ink that passes the advance.
        cell.width = std::max(cell.advance, cell.glyph.left + cell.glyph.width);
    }

    // Rows of at most 512 pixels (or the widest cell); column 0 stays background, so
    // (0, 0) is the key.
    i32 rowLimit = 512;
    for (const sCell& cell : cells) {
        rowLimit = std::max(rowLimit, cell.width + 1);
    }
    std::vector<sQNGlyph> glyphs(256);
    i32 x = 1;
    i32 y = 0;
    i32 widest = 1;
    for (u32 c = 0; c < 256; ++c) {
        if (x + cells[c].width > rowLimit) {
            x = 1;
            y += lineHeight;
        }
        glyphs[c] = {x, y, x + cells[c].width, y + lineHeight, cells[c].advance};
        x += cells[c].width;
        widest = std::max(widest, x);
    }
    const i32 sheetWidth = y == 0 ? widest : rowLimit;
    const i32 sheetHeight = y + lineHeight;
    std::vector<u8> pixels(static_cast<size_t>(sheetWidth) * sheetHeight, 0);
    for (u32 c = 0; c < 256; ++c) {
        const sCell& cell = cells[c];
        if (!cell.inked) {
            continue;
        }
        const plat::GlyphCoverage& g = cell.glyph;
        for (i32 gy = 0; gy < g.rows; ++gy) {
            const i32 row = ascent - g.top + gy; // inside the line
            if (row < 0 || row >= lineHeight) {
                continue;
            }
            for (i32 gx = 0; gx < g.width; ++gx) {
                const i32 column = g.left + gx; // inside the cell
                if (column < 0 || column >= cell.width) {
                    continue;
                }
                const u8 index = RampIndex(g.grey[static_cast<size_t>(gy) * g.width + gx]);
                if (index != 0) {
                    pixels[static_cast<size_t>(glyphs[c].top + row) * sheetWidth + glyphs[c].left +
                           column] = index;
                }
            }
        }
    }

    // The palette: the background, then the ramp from the ink toward the edge colour in
    // sixteenths, as the fonts recolour it.
    u16 palette[256] = {};
    palette[0] = To565(recipe.edge);
    for (int i = 1; i <= 16; ++i) {
        u8 c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = i == 16 ? recipe.edge[k]
                           : static_cast<u8>(recipe.ink[k] +
                                             ((recipe.edge[k] - recipe.ink[k]) * (i - 1)) / 16);
        }
        palette[i] = To565(c);
    }

    out->clear();
    Put32(*out, 0);
    Put32(*out, static_cast<u32>(sheetWidth));
    Put32(*out, static_cast<u32>(sheetHeight));
    Put32(*out, 1);
    out->insert(out->end(), pixels.begin(), pixels.end());
    for (u16 entry : palette) {
        out->push_back(static_cast<uint8_t>(entry));
        out->push_back(static_cast<uint8_t>(entry >> 8));
    }
    for (const sQNGlyph& g : glyphs) {
        for (i32 v : {g.left, g.top, g.right, g.bottom, g.advance}) {
            Put32(*out, static_cast<u32>(v));
        }
    }
    return true;
}

void BuildFonts(const std::vector<sEntry>& entries, cContext& context) {
    std::map<std::string, std::map<std::string, sRecipe>> tables;
    for (const sEntry& entry : entries) {
        const sRecipe* recipe = FindRecipe(entry, context, &tables, ReadRecipes, true);
        if (!recipe) {
            continue;
        }
        const std::string file = std::filesystem::path(entry.output).filename().string();
        std::vector<uint8_t> bytes;
        std::string error;
        if (!BuildFont(*recipe, &bytes, &error)) {
            context.Fail(&entry, file + ": " + error);
            continue;
        }
        context.Write(entry.output, bytes);
    }
}

const sRegisterGenerator g_font("font", BuildFonts);

} // namespace
} // namespace pack
