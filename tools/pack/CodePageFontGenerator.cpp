// "fon": a code-page font file for the languages written in a code page of their own.
//   fon <TAB> output <TAB> recipe table (under resources/)
// The recipe table has a row per file: file name, code page, family, pixel size, cell
// height, narrow width, wide width and the Debian package of the family.
//
// The file holds 256 narrow glyphs (one per byte), then the double-byte glyphs at the
// glyph index of their code page, then the 56-byte trailer of fourteen little-endian
// words. Every glyph is a one-bit bitmap of whole-byte rows, its first row first and its
// leftmost pixel in the top bit. A character is rendered from the family when the code
// page stands for one at that byte or byte pair; every other glyph stays empty. The wide
// count is the largest index that holds a character, plus one.
#include "PackBuilder.h"

#include "framework/core/QNTypes.h"
#include "platform/PlatFont.h"
#include "platform/PlatText.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace pack {
namespace {

struct sRecipe {
    u32 codePage = 0;
    std::string family;
    i32 pixelSize = 0;
    i32 cellHeight = 0;
    i32 narrowWidth = 0;
    i32 wideWidth = 0;
    std::string package;
};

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
        if (f.size() == 8) {
            r.codePage = static_cast<u32>(std::atoi(f[1].c_str()));
            r.family = f[2];
            r.pixelSize = std::atoi(f[3].c_str());
            r.cellHeight = std::atoi(f[4].c_str());
            r.narrowWidth = std::atoi(f[5].c_str());
            r.wideWidth = std::atoi(f[6].c_str());
            r.package = f[7];
        }
        const bool pageKnown =
            r.codePage == 932 || r.codePage == 936 || r.codePage == 950 || r.codePage == 874;
        if (!pageKnown || r.pixelSize < 4 || r.pixelSize > 64 || r.cellHeight < 4 ||
            r.cellHeight > 64 || r.narrowWidth < 1 || r.narrowWidth > 64 || r.wideWidth < 1 ||
            r.wideWidth > 64) {
            *error = path.filename().string() + ":" + std::to_string(row.line) +
                     ": a row is: file, code page (932, 936, 950 or 874), family, pixel size, "
                     "cell height, narrow width, wide width (4 to 64 each), package";
            return false;
        }
        (*out)[f[0]] = r;
    }
    return true;
}

// The double-byte glyph index of a lead and trail byte, or -1 outside the code page's
// ranges.
i32 WideIndex(u32 codePage, u32 lead, u32 trail) {
    switch (codePage) {
    case 932: {
        const bool leadOk = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        const bool trailOk = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC);
        if (!leadOk || !trailOk) {
            return -1;
        }
        const u32 t = trail < 0x80 ? trail - 0x40 : trail - 0x41;
        return static_cast<i32>((lead <= 0x9F ? lead - 0x81 : lead - 0xC1) * 188 + t);
    }
    case 936:
        if (lead < 0xA1 || lead > 0xFC || trail < 0xA1 || trail > 0xFE) {
            return -1;
        }
        return static_cast<i32>((lead - 0xA1) * 94 + (trail - 0xA1));
    case 950: {
        const bool trailOk = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE);
        if (lead < 0xA1 || lead > 0xF9 || !trailOk) {
            return -1;
        }
        return static_cast<i32>((lead - 0xA1) * 157 + (trail < 0x80 ? trail - 0x40 : trail - 0x62));
    }
    default:
        return -1;
    }
}

class cGlyphMaker {
public:
    cGlyphMaker(const plat::CoverageFont& face, i32 cellHeight)
        : m_face(face), m_height(cellHeight) {
        // The face's line, scaled into the cell when it is taller.
        const i32 line = std::max(1, face.GetAscent() + face.GetDescent());
        m_baseline = line <= cellHeight ? (cellHeight - line) / 2 + face.GetAscent()
                                        : cellHeight * face.GetAscent() / line;
    }

    // A glyph of the given width into bytes; false when the face has none for the
    // character (the bytes stay empty).
    bool Make(u32 codePoint, i32 width, u8* out) const {
        plat::GlyphCoverage g;
        if (!m_face.RenderMono(codePoint, &g)) {
            return false;
        }
        const i32 stride = (width + 7) / 8;
        // Centred in its cell: a fixed-pitch font keeps every character its own width.
        const i32 inkWidth = std::max(g.advance, g.left + g.width);
        const i32 shift = (width - inkWidth) / 2;
        for (i32 y = 0; y < g.rows; ++y) {
            const i32 row = m_baseline - g.top + y;
            if (row < 0 || row >= m_height) {
                continue;
            }
            for (i32 x = 0; x < g.width; ++x) {
                const i32 column = shift + g.left + x;
                if (column >= 0 && column < width && g.grey[static_cast<size_t>(y) * g.width + x]) {
                    out[row * stride + column / 8] |= static_cast<u8>(0x80 >> (column % 8));
                }
            }
        }
        return true;
    }

private:
    const plat::CoverageFont& m_face;
    i32 m_height;
    i32 m_baseline = 0;
};

std::string Hex(u32 v) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", v);
    return text;
}

void Put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<u8>(v >> (8 * i)));
    }
}

bool BuildFont(const std::string& file, const sRecipe& r, std::vector<u8>* out,
               std::string* error) {
    std::unique_ptr<plat::CoverageFont> face =
        plat::CoverageFont::Open(r.family, false, r.pixelSize);
    if (!face || face->GetFamily() != r.family) {
        *error = "the font family \"" + r.family + "\" is not installed (Debian package " +
                 r.package + ")";
        return false;
    }
    const cGlyphMaker maker(*face, r.cellHeight);
    const u32 narrowSize = static_cast<u32>((r.narrowWidth + 7) / 8 * r.cellHeight);
    const u32 wideSize = static_cast<u32>((r.wideWidth + 7) / 8 * r.cellHeight);
    std::vector<u8> narrow(256 * narrowSize, 0);
    u32 lacked = 0;
    std::string missing;
    for (u32 byte = 0x20; byte < 0x100; ++byte) {
        if (plat::IsLeadByte(r.codePage, static_cast<unsigned char>(byte))) {
            continue;
        }
        const u32 cp = plat::CodePointOfByte(static_cast<u8>(byte), r.codePage);
        if (cp == 0xFFFD || cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
            continue;
        }
        if (!maker.Make(cp, r.narrowWidth, narrow.data() + byte * narrowSize) && cp != 0x20 &&
            ++lacked <= 6) {
            missing += " U+" + Hex(cp);
        }
    }
    std::vector<u8> wide;
    u32 count = 0;
    u32 characters = 0;
    if (plat::IsDoubleByteCodePage(r.codePage)) {
        for (u32 lead = 0x81; lead <= 0xFE; ++lead) {
            for (u32 trail = 0x40; trail <= 0xFE; ++trail) {
                const i32 index = WideIndex(r.codePage, lead, trail);
                if (index < 0) {
                    continue;
                }
                const std::string pair{static_cast<char>(lead), static_cast<char>(trail)};
                const u32 cp = plat::CodePointOfBytes(pair, r.codePage);
                // The user-defined area maps to private code points no face draws.
                if (cp == 0xFFFD || cp < 0x80 || (cp >= 0xE000 && cp <= 0xF8FF)) {
                    continue;
                }
                const u32 at = static_cast<u32>(index);
                if (wide.size() < (at + 1) * wideSize) {
                    wide.resize((at + 1) * wideSize, 0);
                }
                ++characters;
                if (!maker.Make(cp, r.wideWidth, wide.data() + at * wideSize)) {
                    if (++lacked <= 6) {
                        missing += " U+" + Hex(cp);
                    }
                }
                count = std::max(count, at + 1);
            }
        }
    }
    out->assign(narrow.begin(), narrow.end());
    out->insert(out->end(), wide.begin(), wide.end());
    for (u32 v : {0u, r.codePage, 1u, static_cast<u32>(r.narrowWidth),
                  static_cast<u32>(r.cellHeight), 0u, static_cast<u32>(r.wideWidth),
                  static_cast<u32>(r.cellHeight), 0u, narrowSize, wideSize, count, 0u, 0u}) {
        Put32(*out, v);
    }
    std::printf("vox_pack: %s: code page %u, %u double-byte characters, %u without a glyph in "
                "%s%s%s\n",
                file.c_str(), r.codePage, characters, lacked, r.family.c_str(),
                missing.empty() ? "" : ":", missing.c_str());
    return true;
}

void BuildCodePageFonts(const std::vector<sEntry>& entries, cContext& context) {
    std::map<std::string, std::map<std::string, sRecipe>> tables;
    for (const sEntry& entry : entries) {
        const sRecipe* recipe = FindRecipe(entry, context, &tables, ReadRecipes, true);
        if (!recipe) {
            continue;
        }
        const std::string file = std::filesystem::path(entry.output).filename().string();
        std::vector<u8> bytes;
        std::string error;
        if (!BuildFont(file, *recipe, &bytes, &error)) {
            context.Fail(&entry, file + ": " + error);
            continue;
        }
        context.Write(entry.output, bytes);
    }
}

const sRegisterGenerator g_fon("fon", BuildCodePageFonts);

} // namespace
} // namespace pack
