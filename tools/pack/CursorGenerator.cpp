// "cursor": a mouse cursor drawn from a recipe of resources/cursors/.
//   cursor <TAB> output <TAB> recipe
// An output ending in ".cur" is a cursor file (one 32-bit image with its AND mask and the
// hotspot); one ending in ".bmp" is the software cursor's picture: a 24-bit bitmap whose
// transparent pixels are magenta, followed by the hotspot as two 32-bit numbers.
//
// A recipe is a pixel map (PackPicture.h) with its hotspot.
#include "PackBuilder.h"
#include "PackPicture.h"

namespace pack {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// The info header of a cursor's image: bottom-up, without compression.
void PutInfoHeader(std::vector<uint8_t>& out, uint32_t width, uint32_t height, uint32_t bits,
                   uint32_t imageBytes) {
    Put32(out, 40);
    Put32(out, width);
    Put32(out, height);
    Put16(out, 1);
    Put16(out, bits);
    Put32(out, 0);
    Put32(out, imageBytes);
    Put32(out, 0); // an icon's image gives no resolution
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, 0);
}

std::vector<uint8_t> CursorFile(const sPixelMap& r) {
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

// The picture with magenta where it is transparent, and the hotspot record behind it: the
// bitmap's file-size field ends the picture, so the record is found there.
std::vector<uint8_t> PictureFile(const sPixelMap& r) {
    sPicture picture(r.width, r.height);
    picture.pixels = r.argb;
    std::vector<uint8_t> out = EncodeBmp24(picture);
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
        sPixelMap recipe;
        std::string error;
        if (!ParsePixelMap(std::string(bytes.begin(), bytes.end()), &recipe, &error)) {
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
