/*
 * Turns a picture of ARGB words into the bytes of a BMP or TGA file, built in memory. WriteEncoded
 * parses an encoding name into options and hands the picture to WriteBmp or WriteTga. Both writers
 * finish their checks before they clear the output, so a refused picture leaves the caller's
 * buffer as it was. They then append a header and the rows through the small Put helpers, which
 * fix the byte order whatever the host's is.
 */
#include "ImageWrite.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace imagewrite {

namespace {

// Low byte first, higher bits dropped: 0x1234 becomes 34 12.
void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Blue goes first, as both formats store it: 0xFF102030 becomes 30 20 10, then FF when bytes is 4.
void PutPixel(std::vector<uint8_t>& out, uint32_t argb, uint32_t bytes) {
    out.push_back(static_cast<uint8_t>(argb));
    out.push_back(static_cast<uint8_t>(argb >> 8));
    out.push_back(static_cast<uint8_t>(argb >> 16));
    if (bytes == 4) {
        out.push_back(static_cast<uint8_t>(argb >> 24));
    }
}

// The colours of an 8-bit picture, and each pixel's index.
bool Palette(const sImage& image, std::vector<uint32_t>* colours, std::vector<uint8_t>* indices) {
    std::unordered_map<uint32_t, uint8_t> known;
    indices->reserve(image.pixels.size());
    for (uint32_t pixel : image.pixels) {
        // Alpha is dropped, so pixels that differ only in alpha share one entry.
        const uint32_t colour = pixel & 0x00FFFFFFu;
        auto found = known.find(colour);
        if (found == known.end()) {
            // Tested only for a new colour: 256 colours pass, the 257th fails, and an index always
            // fits its byte.
            if (colours->size() == 256) {
                return false;
            }
            // The index is the palette's size before the colour is appended, so this must come
            // before the push_back.
            found = known.emplace(colour, static_cast<uint8_t>(colours->size())).first;
            colours->push_back(colour);
        }
        indices->push_back(found->second);
    }
    return true;
}

} // namespace

bool WriteBmp(const sImage& image, const sBmpOptions& options, std::vector<uint8_t>* out) {
    const uint32_t bits = options.bits;
    if (!out || image.width == 0 || image.height == 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height ||
        (bits != 8 && bits != 24 && bits != 32)) {
        return false;
    }
    std::vector<uint32_t> colours;
    std::vector<uint8_t> indices;
    if (bits == 8 && !Palette(image, &colours, &indices)) {
        return false;
    }
    // Rows are padded to whole 4-byte words: 3 pixels at 24 bits are 9 bytes, and (72 + 31) / 32 *
    // 4 gives 12.
    const uint32_t rowBytes = (image.width * bits + 31) / 32 * 4;
    // The palette is empty at 24 and 32 bits, so pixels start at 54 there; an 8-bit picture of 3
    // colours starts them at 66.
    const uint32_t offset = 14 + 40 + static_cast<uint32_t>(colours.size()) * 4;
    const uint32_t pixelBytes = rowBytes * image.height;
    out->clear();
    out->reserve(offset + pixelBytes);
    out->push_back('B');
    out->push_back('M');
    Put32(*out, offset + pixelBytes);
    Put32(*out, 0);
    Put32(*out, offset);
    Put32(*out, 40);
    Put32(*out, image.width);
    // Negated in 64 bits, then cut to its two's complement: height 2 is stored as FFFFFFFE.
    Put32(*out, options.topDown ? static_cast<uint32_t>(-static_cast<int64_t>(image.height))
                                : image.height);
    Put16(*out, 1);
    Put16(*out, bits);
    Put32(*out, 0); // no compression
    Put32(*out, pixelBytes);
    Put32(*out, 2835); // 72 dots an inch
    Put32(*out, 2835);
    Put32(*out, static_cast<uint32_t>(colours.size()));
    Put32(*out, 0);
    for (uint32_t colour : colours) {
        PutPixel(*out, colour, 4);
    }
    for (uint32_t i = 0; i < image.height; ++i) {
        const uint32_t y = options.topDown ? i : image.height - 1 - i;
        const size_t start = out->size();
        for (uint32_t x = 0; x < image.width; ++x) {
            const size_t at = static_cast<size_t>(y) * image.width + x;
            if (bits == 8) {
                out->push_back(indices[at]);
            } else {
                PutPixel(*out, image.pixels[at], bits / 8);
            }
        }
        // Fills the row with zeros up to rowBytes, counted from where this row began.
        out->resize(start + rowBytes, 0);
    }
    return true;
}

bool WriteTga(const sImage& image, const sTgaOptions& options, std::vector<uint8_t>* out) {
    const uint32_t bits = options.bits;
    // The header holds each side in 16 bits, hence the limit.
    if (!out || image.width == 0 || image.height == 0 || image.width > 0xFFFF ||
        image.height > 0xFFFF ||
        image.pixels.size() != static_cast<size_t>(image.width) * image.height ||
        (bits != 24 && bits != 32)) {
        return false;
    }
    const uint32_t bytes = bits / 8;
    out->clear();
    out->push_back(0); // no image id
    out->push_back(0); // no colour map
    out->push_back(options.rle ? 10 : 2);
    for (int i = 0; i < 5; ++i) {
        out->push_back(0); // the colour map's first entry, length and depth
    }
    Put16(*out, 0);
    Put16(*out, 0);
    Put16(*out, image.width);
    Put16(*out, image.height);
    out->push_back(static_cast<uint8_t>(bits));
    // The low bits count the alpha bits and 0x20 marks a top-left origin: 32 bits with topLeft
    // gives 0x28.
    out->push_back(static_cast<uint8_t>((bits == 32 ? 8 : 0) | (options.topLeft ? 0x20 : 0)));
    for (uint32_t i = 0; i < image.height; ++i) {
        const uint32_t y = options.topLeft ? i : image.height - 1 - i;
        const uint32_t* row = &image.pixels[static_cast<size_t>(y) * image.width];
        if (!options.rle) {
            for (uint32_t x = 0; x < image.width; ++x) {
                PutPixel(*out, row[x], bytes);
            }
            continue;
        }
        // At 24 bits alpha is not written, so it must not break a run of pixels that come out
        // alike.
        const auto same = [&](uint32_t a, uint32_t b) {
            return bytes == 4 ? row[a] == row[b] : (row[a] & 0x00FFFFFFu) == (row[b] & 0x00FFFFFFu);
        };
        uint32_t x = 0;
        while (x < image.width) {
            // A run of two or more equal pixels, else raw pixels up to the next run.
            uint32_t run = 1;
            while (x + run < image.width && run < 128 && same(x, x + run)) {
                ++run;
            }
            if (run >= 2) {
                // The high bit marks a run and the low seven hold its length less one, hence the
                // limit of 128: five equal pixels become 0x84 and one pixel.
                out->push_back(static_cast<uint8_t>(0x80 | (run - 1)));
                PutPixel(*out, row[x], bytes);
                x += run;
                continue;
            }
            uint32_t raw = 1;
            // Stops before a pixel that equals its right neighbour, leaving that pair to the next
            // run. The row A B C C becomes 01 A B, then 81 C. A row's last pixel has no neighbour
            // and may join the raw packet.
            while (x + raw < image.width && raw < 128 &&
                   !(x + raw + 1 < image.width && same(x + raw, x + raw + 1))) {
                ++raw;
            }
            out->push_back(static_cast<uint8_t>(raw - 1));
            for (uint32_t k = 0; k < raw; ++k) {
                PutPixel(*out, row[x + k], bytes);
            }
            x += raw;
        }
    }
    return true;
}

bool WriteEncoded(const sImage& image, const std::string& encoding, std::vector<uint8_t>* out) {
    const std::string format = encoding.substr(0, 3);
    size_t at = 3;
    uint32_t bits = 0;
    // Stops once bits reaches 100, so a long number cannot overflow; leftover digits then match no
    // suffix. Without digits bits stays 0, which both writers refuse.
    while (at < encoding.size() && encoding[at] >= '0' && encoding[at] <= '9' && bits < 100) {
        bits = bits * 10 + static_cast<uint32_t>(encoding[at++] - '0');
    }
    const std::string rest = encoding.substr(at);
    if (format == "bmp" && (rest.empty() || rest == "-topdown")) {
        return WriteBmp(image, {bits, !rest.empty()}, out);
    }
    if (format == "tga") {
        for (const auto& [suffix, rle, topLeft] :
             {std::tuple{"", false, false}, std::tuple{"-rle", true, false},
              std::tuple{"-topleft", false, true}, std::tuple{"-rle-topleft", true, true}}) {
            // The suffix must match whole, so "-topleft-rle" finds no entry and falls through to
            // false.
            if (rest == suffix) {
                return WriteTga(image, {bits, rle, topLeft}, out);
            }
        }
    }
    return false;
}

} // namespace imagewrite
