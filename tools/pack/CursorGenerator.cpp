// "cursor": a mouse cursor drawn from a recipe of resources/cursors/.
//   cursor <TAB> output <TAB> recipe
// An output ending in ".cur" is a cursor file (one 32-bit image with its AND mask and the
// hotspot); one ending in ".bmp" is the software cursor's picture: a 24-bit bitmap whose
// transparent pixels are magenta, followed by the hotspot as two 32-bit numbers.
//
// A recipe holds "size W H", "hotspot X Y", lines "colour C RRGGBB" or "colour C
// transparent" naming the characters of the picture, then "picture" and its rows, top row
// first; short rows and missing rows are transparent. Lines starting with '#' before the
// picture are comments.
#include "PackBuilder.h"

#include <cstdio>
#include <map>
#include <sstream>

namespace pack {
namespace {

constexpr uint32_t kTransparent = 0; // ARGB with alpha 0

struct sRecipe {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t hotX = 0;
    uint32_t hotY = 0;
    std::vector<uint32_t> argb; // rows from the top
};

bool ParseRecipe(const std::string& text, sRecipe* out, std::string* error) {
    std::istringstream in(text);
    std::string line;
    std::map<char, uint32_t> colours;
    std::vector<std::string> rows;
    bool picture = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (picture) {
            rows.push_back(line);
            continue;
        }
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "size") {
            words >> out->width >> out->height;
        } else if (word == "hotspot") {
            words >> out->hotX >> out->hotY;
        } else if (word == "colour") {
            std::string name;
            std::string value;
            words >> name >> value;
            if (name.size() != 1 || value.empty()) {
                *error = "bad colour line: " + line;
                return false;
            }
            colours[name[0]] =
                value == "transparent"
                    ? kTransparent
                    : 0xFF000000u | static_cast<uint32_t>(std::stoul(value, nullptr, 16));
        } else if (word == "picture") {
            picture = true;
        } else {
            *error = "unknown line: " + line;
            return false;
        }
    }
    if (out->width == 0 || out->height == 0 || out->width > 256 || out->height > 256 ||
        out->hotX >= out->width || out->hotY >= out->height) {
        *error = "the size must be 1 to 256 and the hotspot inside it";
        return false;
    }
    if (rows.size() > out->height) {
        *error = "more rows than the height";
        return false;
    }
    out->argb.assign(static_cast<size_t>(out->width) * out->height, kTransparent);
    for (size_t y = 0; y < rows.size(); ++y) {
        if (rows[y].size() > out->width) {
            *error = "row " + std::to_string(y) + " is wider than the picture";
            return false;
        }
        for (size_t x = 0; x < rows[y].size(); ++x) {
            auto it = colours.find(rows[y][x]);
            if (it == colours.end()) {
                *error = std::string("no colour for '") + rows[y][x] + "'";
                return false;
            }
            out->argb[y * out->width + x] = it->second;
        }
    }
    return true;
}

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// BITMAPINFOHEADER of a bottom-up bitmap without compression.
void PutInfoHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bits,
                   uint32_t imageBytes) {
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 2835); // 72 dots per inch
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
}

std::vector<uint8_t> CursorFile(const sRecipe& r) {
    const uint32_t maskRow = (r.width + 31) / 32 * 4;
    const uint32_t imageBytes = r.width * 4 * r.height + maskRow * r.height;
    std::vector<uint8_t> out;
    // The directory: reserved, type 2 (cursor), one image.
    Put16(out, 0);
    Put16(out, 2);
    Put16(out, 1);
    out.push_back(static_cast<uint8_t>(r.width == 256 ? 0 : r.width));
    out.push_back(static_cast<uint8_t>(r.height == 256 ? 0 : r.height));
    out.push_back(0);
    out.push_back(0);
    Put16(out, r.hotX);
    Put16(out, r.hotY);
    Put32(out, 40 + imageBytes);
    Put32(out, 22);
    // The image counts its colour rows and its mask rows in its height.
    PutInfoHeader(out, r.width, r.height * 2, 32, imageBytes);
    for (uint32_t row = r.height; row-- > 0;) {
        for (uint32_t x = 0; x < r.width; ++x) {
            const uint32_t p = r.argb[row * r.width + x];
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
            out.push_back(static_cast<uint8_t>(p >> 24));
        }
    }
    for (uint32_t row = r.height; row-- > 0;) {
        std::vector<uint8_t> bits(maskRow, 0);
        for (uint32_t x = 0; x < r.width; ++x) {
            if ((r.argb[row * r.width + x] >> 24) == 0) {
                bits[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), bits.begin(), bits.end());
    }
    return out;
}

std::vector<uint8_t> PictureFile(const sRecipe& r) {
    const uint32_t row = (r.width * 3 + 3) / 4 * 4;
    const uint32_t imageBytes = row * r.height;
    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // The file size of the bitmap proper: the hotspot record starts there.
    Put32(out, 14 + 40 + imageBytes);
    Put32(out, 0);
    Put32(out, 14 + 40);
    PutInfoHeader(out, r.width, r.height, 24, imageBytes);
    for (uint32_t y = r.height; y-- > 0;) {
        for (uint32_t x = 0; x < r.width; ++x) {
            uint32_t p = r.argb[y * r.width + x];
            if ((p >> 24) == 0) {
                p = 0xFF00FF; // the key colour: magenta
            }
            out.push_back(static_cast<uint8_t>(p));
            out.push_back(static_cast<uint8_t>(p >> 8));
            out.push_back(static_cast<uint8_t>(p >> 16));
        }
        out.resize(out.size() + (row - r.width * 3), 0);
    }
    Put32(out, r.hotX);
    Put32(out, r.hotY);
    return out;
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void BuildCursors(const std::vector<sEntry>& entries, cContext& context) {
    for (const sEntry& entry : entries) {
        if (entry.fields.empty()) {
            context.Fail(&entry, "cursor needs a recipe");
            continue;
        }
        bool ok = false;
        const std::vector<uint8_t> bytes = ReadFileBytes(context.Source(entry.fields[0]), &ok);
        if (!ok) {
            context.Fail(&entry, "cannot read " + context.Source(entry.fields[0]).string());
            continue;
        }
        sRecipe recipe;
        std::string error;
        if (!ParseRecipe(std::string(bytes.begin(), bytes.end()), &recipe, &error)) {
            context.Fail(&entry, entry.fields[0] + ": " + error);
            continue;
        }
        if (EndsWith(entry.output, ".cur")) {
            context.Write(entry.output, CursorFile(recipe));
        } else if (EndsWith(entry.output, ".bmp")) {
            context.Write(entry.output, PictureFile(recipe));
        } else {
            context.Fail(&entry, "a cursor output ends in .cur or .bmp");
        }
    }
}

const sRegisterGenerator g_cursor("cursor", BuildCursors);

} // namespace
} // namespace pack
