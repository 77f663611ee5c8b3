/*
 * Builds cursor and animated cursor files in memory, byte by byte, so that tests know what a
 * reader should find in them. Pattern makes a picture from the palette of its depth, Dib turns it
 * into a bitmap with a transparency mask, and MakeCurFile puts such bitmaps behind a directory.
 * MakeAniFile wraps finished cursor files in RIFF chunks, with header values a test can override.
 * The byte helpers write little-endian whatever the host's order.
 */
#include "tests/support/CursorFiles.h"

#include <fstream>
#include <iterator>

namespace voxtest {

using plat::u16;
using plat::u32;
using plat::u8;

namespace {

// Low byte first, with bits above 16 dropped: 0x1234 is stored as 34 12.
void Put16(std::vector<u8>& out, u32 v) {
    out.push_back(static_cast<u8>(v));
    out.push_back(static_cast<u8>(v >> 8));
}

void Put32(std::vector<u8>& out, u32 v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Reads exactly four characters, so a shorter name needs its padding, as in "seq ".
void PutTag(std::vector<u8>& out, const char* tag) {
    out.insert(out.end(), tag, tag + 4);
}

// The size counts the data alone, not the 8-byte head or the pad byte that keeps chunks on even
// offsets. Five bytes of data give a size of 5 but take 14 bytes in the file.
void PutChunk(std::vector<u8>& out, const char* tag, const std::vector<u8>& data) {
    PutTag(out, tag);
    Put32(out, static_cast<u32>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2) {
        out.push_back(0);
    }
}

// Lays out a 40-byte header, the palette, the colour rows and then the mask rows, both from the
// bottom up. The image's argb must hold width * height words.
std::vector<u8> Dib(const sCurImage& image) {
    const std::vector<u32> palette = image.bits <= 8 ? Palette(image.bits) : std::vector<u32>{};
    // Rows are padded to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 *
    // 4 = 32 bytes, and their mask row takes 4.
    const u32 colourRow = (image.width * image.bits + 31) / 32 * 4;
    const u32 maskRow = (image.width + 31) / 32 * 4;
    std::vector<u8> out;
    Put32(out, 40);
    Put32(out, image.width);
    // In a cursor the header's height covers colour and mask rows together, so a 32-row picture
    // says 64.
    Put32(out, image.height * 2);
    Put16(out, 1);
    Put16(out, image.bits);
    Put32(out, 0);
    Put32(out, (colourRow + maskRow) * image.height);
    Put32(out, 0);
    Put32(out, 0);
    // The number of palette entries present. At 4 and 8 bits there are fewer than the depth
    // allows, so a reader needs the count to find the first pixel row.
    Put32(out, static_cast<u32>(palette.size()));
    Put32(out, 0);
    for (u32 colour : palette) {
        Put32(out, colour & 0xFFFFFF); // B, G, R, 0
    }
    for (u32 y = image.height; y-- > 0;) {
        std::vector<u8> row(colourRow, 0);
        for (u32 x = 0; x < image.width; ++x) {
            const u32 p = image.argb[y * image.width + x];
            if (image.bits <= 8) {
                // Transparent pixels, and colours missing from the palette, keep index 0, which is
                // black; the mask below is what makes the former transparent.
                u32 index = 0;
                for (u32 i = 0; i < palette.size(); ++i) {
                    if (p != 0 && palette[i] == p) {
                        index = i;
                    }
                }
                const u32 perByte = 8 / image.bits;
                // The leftmost pixel takes the highest bits. At 4 bits x = 2 falls in byte 1 with
                // a shift of 4, so index 5 sets 0x50.
                row[x / perByte] |=
                    static_cast<u8>(index << ((perByte - 1 - x % perByte) * image.bits));
            } else {
                const u32 bytes = image.bits / 8;
                row[x * bytes] = static_cast<u8>(p);
                row[x * bytes + 1] = static_cast<u8>(p >> 8);
                row[x * bytes + 2] = static_cast<u8>(p >> 16);
                // At 24 bits the alpha is dropped and the mask alone carries transparency.
                if (bytes == 4) {
                    row[x * bytes + 3] = static_cast<u8>(p >> 24);
                }
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    for (u32 y = image.height; y-- > 0;) {
        std::vector<u8> row(maskRow, 0);
        for (u32 x = 0; x < image.width; ++x) {
            // A set bit means transparent: x = 9 sets 0x40 in byte 1. Only a word of exactly 0
            // counts, not any word with zero alpha.
            if (image.argb[y * image.width + x] == 0) {
                row[x / 8] |= static_cast<u8>(0x80 >> (x % 8));
            }
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    return out;
}

} // namespace

std::vector<u32> Palette(u32 bits) {
    if (bits == 1) {
        return {0xFF000000, 0xFFFFFFFF};
    }
    // Black must stay first in both palettes, because Dib gives transparent pixels index 0.
    return {0xFF000000, 0xFFFFFFFF, 0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF808080};
}

sCurImage Pattern(u32 width, u32 height, u32 bits, u32 hotX, u32 hotY) {
    sCurImage image;
    image.width = width;
    image.height = height;
    image.bits = bits;
    image.hotX = hotX;
    image.hotY = hotY;
    const std::vector<u32> colours =
        bits <= 8 ? Palette(bits) : std::vector<u32>{0xFF123456, 0xFFFEDCBA, 0xFF00FF00};
    for (u32 y = 0; y < height; ++y) {
        for (u32 x = 0; x < width; ++x) {
            // The value one past the last colour stands for transparent. At 1 bit the row runs
            // black, white, transparent, since 0, 7 and 14 modulo 3 are 0, 1 and 2. With six
            // colours the divisor 7 cancels x, so each row has one colour and row 2 is
            // transparent.
            const u32 n = (x * 7 + y * 3) % (colours.size() + 1);
            image.argb.push_back(n == colours.size() ? 0 : colours[n]);
        }
    }
    return image;
}

std::vector<u8> MakeCurFile(const std::vector<sCurImage>& images, u16 type) {
    // The bitmaps are built first because the directory, which precedes them, records their sizes
    // and offsets.
    std::vector<std::vector<u8>> dibs;
    for (const sCurImage& image : images) {
        dibs.push_back(Dib(image));
    }
    std::vector<u8> out;
    Put16(out, 0);
    Put16(out, type);
    Put16(out, static_cast<u32>(images.size()));
    // The data starts after the 6-byte head and 16 bytes per entry: at 38 for two images, the
    // second following at 38 plus the first's size.
    u32 offset = 6 + 16 * static_cast<u32>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // One byte per dimension: 256 is stored as 0, which the format reads as 256.
        out.push_back(static_cast<u8>(images[i].width));
        out.push_back(static_cast<u8>(images[i].height));
        out.push_back(0);
        out.push_back(0);
        Put16(out, images[i].hotX);
        Put16(out, images[i].hotY);
        Put32(out, static_cast<u32>(dibs[i].size()));
        Put32(out, offset);
        offset += static_cast<u32>(dibs[i].size());
    }
    for (const std::vector<u8>& dib : dibs) {
        out.insert(out.end(), dib.begin(), dib.end());
    }
    return out;
}

std::vector<u8> MakeAniFile(const sAniParts& parts) {
    // Changes only the number in the header; the frames written stay those in parts.frames, so the
    // two can be made to disagree. The step count falls back to this number too.
    const u32 frames =
        parts.declaredFrames ? parts.declaredFrames : static_cast<u32>(parts.frames.size());
    const u32 steps = parts.steps ? parts.steps : frames;
    std::vector<u8> body;
    PutTag(body, "ACON");
    std::vector<u8> header;
    // Nine 32-bit values, the first being the header's own size of 36 bytes.
    for (u32 v : {36u, frames, steps, 0u, 0u, 0u, 0u, parts.defaultRate, parts.flags}) {
        Put32(header, v);
    }
    PutChunk(body, "anih", header);
    if (!parts.rates.empty()) {
        std::vector<u8> rates;
        for (u32 v : parts.rates) {
            Put32(rates, v);
        }
        PutChunk(body, "rate", rates);
    }
    if (!parts.sequence.empty()) {
        std::vector<u8> sequence;
        for (u32 v : parts.sequence) {
            Put32(sequence, v);
        }
        PutChunk(body, "seq ", sequence);
    }
    std::vector<u8> list;
    // The list's type is part of its data and counted in the chunk's size, as "ACON" is in the
    // outer chunk.
    PutTag(list, "fram");
    for (const std::vector<u8>& frame : parts.frames) {
        PutChunk(list, "icon", frame);
    }
    PutChunk(body, "LIST", list);
    std::vector<u8> out;
    PutChunk(out, "RIFF", body);
    return out;
}

// A file that cannot be opened gives an empty vector.
std::vector<u8> ReadBytes(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::vector<u8>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& hostPath, const std::vector<u8>& bytes) {
    std::ofstream out(hostPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

} // namespace voxtest
