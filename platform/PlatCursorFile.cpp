/*
 * Turns the bytes of a cursor file into frames of ARGB pixels with a list of steps and their
 * durations. ReadCursorFile sends animated files to ReadAni, which splits them into chunks and
 * passes each icon to ReadCursorResource; a still file goes there directly. ReadCursorResource
 * chooses the entry nearest to 32 by 32, and ReadDib decodes its pixels. Offsets and lengths from
 * the file are compared with the available bytes before they are used, and a failure travels up as
 * false.
 */
#include "PlatCursorFile.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace plat {

namespace {

// Little-endian reads inside a span whose length was checked by the caller.
u16 U16(const u8* p) {
    return static_cast<u16>(p[0] | p[1] << 8);
}

u32 U32(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
           static_cast<u32>(p[3]) << 24;
}

i32 I32(const u8* p) {
    return static_cast<i32>(U32(p));
}

bool Fits(u64 offset, u64 length, u64 size) {
    // Subtracting avoids a sum that could overflow. Offset 90 with length 20 in 100 bytes fails,
    // because only 10 remain.
    return offset <= size && length <= size - offset;
}

// The bytes of one bitmap row of n pixels of b bits, padded to 4 bytes.
u64 RowBytes(u64 width, u32 bits) {
    // Rounds up to whole 32-bit units: 32 pixels of 1 bit take 4 bytes, 33 take 8, and 10 pixels
    // of 24 bits take 32.
    return (width * bits + 31) / 32 * 4;
}

// A device-independent bitmap of a cursor image: the colour (XOR) rows, then the AND mask,
// both from the bottom row up; the header's height counts both.
bool ReadDib(const u8* data, size_t size, CursorImage* out) {
    // The fields read below all lie within the first 40 bytes, the size of the basic bitmap
    // header.
    if (size < 40) {
        return false;
    }
    const u32 headerSize = U32(data);
    const i32 width = I32(data + 4);
    const i32 doubleHeight = I32(data + 8);
    const u16 planes = U16(data + 12);
    const u16 bits = U16(data + 14);
    const u32 compression = U32(data + 16);
    const u32 coloursUsed = U32(data + 32);
    // The height must be even because it covers two equally tall parts; a negative one, which
    // would mean top-down rows, is refused as well. The side limit also bounds the pixel buffer
    // allocated later.
    if (headerSize < 40 || headerSize > size || width < 1 ||
        width > static_cast<i32>(kCursorMaxSide) || doubleHeight < 2 || doubleHeight % 2 != 0 ||
        doubleHeight > static_cast<i32>(2 * kCursorMaxSide) || planes > 1 || compression != 0) {
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        return false;
    }
    const u32 w = static_cast<u32>(width);
    const u32 h = static_cast<u32>(doubleHeight / 2);
    u64 paletteCount = 0;
    if (bits <= 8) {
        const u32 most = 1u << bits;
        // A count of zero means the full palette, 16 entries at 4 bits. A smaller count is
        // allowed, which is why each pixel's index is checked again below.
        paletteCount = coloursUsed == 0 ? most : coloursUsed;
        if (paletteCount > most) {
            return false;
        }
    }
    const u64 paletteOffset = headerSize;
    const u64 colourOffset = paletteOffset + paletteCount * 4;
    const u64 colourRow = RowBytes(w, bits);
    const u64 maskOffset = colourOffset + colourRow * h;
    const u64 maskRow = RowBytes(w, 1);
    // The mask has to be present in full even for 32-bit images that turn out not to need it.
    if (!Fits(paletteOffset, paletteCount * 4, size) || !Fits(colourOffset, colourRow * h, size) ||
        !Fits(maskOffset, maskRow * h, size)) {
        return false;
    }
    const u8* palette = data + paletteOffset;
    out->width = w;
    out->height = h;
    out->argb.assign(static_cast<size_t>(w) * h, 0);

    // Some 32-bit images leave the alpha bytes all zero. They are treated as having no alpha and
    // the mask decides, since otherwise the whole picture would vanish.
    bool anyAlpha = false;
    if (bits == 32) {
        for (u32 y = 0; y < h && !anyAlpha; ++y) {
            const u8* row = data + colourOffset + colourRow * y;
            for (u32 x = 0; x < w; ++x) {
                if (row[x * 4 + 3] != 0) {
                    anyAlpha = true;
                    break;
                }
            }
        }
    }
    for (u32 y = 0; y < h; ++y) {
        const u32 stored = h - 1 - y; // bottom-up
        const u8* row = data + colourOffset + colourRow * stored;
        const u8* mask = data + maskOffset + maskRow * stored;
        for (u32 x = 0; x < w; ++x) {
            u32 rgb = 0;
            u32 alpha = 255;
            switch (bits) {
            case 1:
            case 4:
            case 8: {
                const u32 perByte = 8 / bits;
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 4 reads byte 2 with
                // shift 4, and x = 5 reads the same byte with shift 0.
                const u32 shift = (perByte - 1 - x % perByte) * bits;
                const u32 index = (row[x / perByte] >> shift) & ((1u << bits) - 1);
                if (index >= paletteCount) {
                    return false;
                }
                const u8* entry = palette + index * 4;
                rgb = static_cast<u32>(entry[2]) << 16 | static_cast<u32>(entry[1]) << 8 | entry[0];
                break;
            }
            case 24: {
                const u8* p = row + x * 3;
                rgb = static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[1]) << 8 | p[0];
                break;
            }
            default: {
                const u8* p = row + x * 4;
                rgb = static_cast<u32>(p[2]) << 16 | static_cast<u32>(p[1]) << 8 | p[0];
                if (anyAlpha) {
                    alpha = p[3];
                }
                break;
            }
            }
            // Mask bits also run from the highest down, one per pixel. When the image has real
            // alpha the mask has no effect.
            const bool masked = (mask[x / 8] >> (7 - x % 8)) & 1;
            if (!anyAlpha && masked) {
                // Transparent over black; over a colour the system would invert the
                // screen, which a colour cursor cannot: black stands for it.
                alpha = rgb == 0 ? 0 : 255;
                rgb = 0;
            }
            // Fully transparent pixels are stored as plain zero, without leftover colour. An
            // opaque 0x102030 becomes 0xFF102030.
            out->argb[static_cast<size_t>(y) * w + x] = alpha == 0 ? 0 : alpha << 24 | rgb;
        }
    }
    return true;
}

bool IsRiff(const u8* data, size_t size) {
    // The 12 bytes tested are the RIFF tag, a length and the form type; ReadAni relies on them
    // being there and starts its chunks right after.
    return size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "ACON", 4) == 0;
}

// Points into the caller's bytes without copying, so it is valid only as long as they are.
struct sChunk {
    const u8* id;
    const u8* data;
    u32 size;
};

// The chunks of [data, data + size), each padded to an even length; false when one
// claims more than there is.
bool Chunks(const u8* data, size_t size, std::vector<sChunk>* out) {
    size_t at = 0;
    while (at < size) {
        if (size - at < 8) {
            return false;
        }
        const u32 length = U32(data + at + 4);
        if (!Fits(at + 8, length, size)) {
            return false;
        }
        out->push_back({data + at, data + at + 8, length});
        // An odd length is followed by one pad byte, so a chunk of 5 bytes moves on by 8 + 5 + 1 =
        // 14. If the pad is missing at the very end, the position passes the size and the loop
        // simply stops.
        at += 8 + static_cast<size_t>(length) + (length & 1);
    }
    return true;
}

bool ReadAni(const u8* data, size_t size, CursorFile* out) {
    const u32 riffLength = U32(data + 4);
    // The length counts the 4 bytes of the form type. Requiring them keeps the end at 12 or more,
    // so subtracting 12 below cannot wrap.
    if (riffLength < 4) {
        return false;
    }
    // The RIFF length bounds the chunks; a file cut shorter bounds them sooner.
    const size_t end = std::min<u64>(size, static_cast<u64>(riffLength) + 8);
    std::vector<sChunk> chunks;
    if (!Chunks(data + 12, end - 12, &chunks)) {
        return false;
    }
    const sChunk* header = nullptr;
    const sChunk* rate = nullptr;
    const sChunk* sequence = nullptr;
    std::vector<sChunk> icons;
    // When a header, rate or sequence chunk occurs twice, the last one wins, while icons from
    // several frame lists add up in file order. The pointers kept here stay valid because the
    // chunk list does not change afterwards.
    for (const sChunk& chunk : chunks) {
        if (std::memcmp(chunk.id, "anih", 4) == 0) {
            header = &chunk;
        } else if (std::memcmp(chunk.id, "rate", 4) == 0) {
            rate = &chunk;
        } else if (std::memcmp(chunk.id, "seq ", 4) == 0) {
            sequence = &chunk;
        } else if (std::memcmp(chunk.id, "LIST", 4) == 0 && chunk.size >= 4 &&
                   std::memcmp(chunk.data, "fram", 4) == 0) {
            std::vector<sChunk> inner;
            if (!Chunks(chunk.data + 4, chunk.size - 4, &inner)) {
                return false;
            }
            for (const sChunk& item : inner) {
                if (std::memcmp(item.id, "icon", 4) == 0) {
                    icons.push_back(item);
                }
            }
        }
    }
    // 36 bytes reach just past the flags, the last field read.
    if (!header || header->size < 36) {
        return false;
    }
    const u32 frameCount = U32(header->data + 4);
    const u32 stepCount = U32(header->data + 8);
    const u32 defaultRate = U32(header->data + 28);
    const u32 flags = U32(header->data + 32);
    // Only frames stored as cursor resources (flag 1); raw frames are not read.
    if ((flags & 1) == 0 || frameCount < 1 || frameCount > kCursorMaxFrames || stepCount < 1 ||
        stepCount > kCursorMaxSteps || icons.size() < frameCount) {
        return false;
    }
    // A rate table needs one 32-bit value per step; the same holds for the sequence table below.
    if (rate && rate->size / 4 < stepCount) {
        return false;
    }
    if (sequence && sequence->size / 4 < stepCount) {
        return false;
    }
    // Icons beyond the announced frame count are ignored. Frames may be stored as icons as well as
    // cursors, hence the true argument.
    out->frames.resize(frameCount);
    for (u32 i = 0; i < frameCount; ++i) {
        if (!ReadCursorResource(icons[i].data, icons[i].size, true, &out->frames[i])) {
            return false;
        }
    }
    out->steps.resize(stepCount);
    out->jiffies.resize(stepCount);
    for (u32 i = 0; i < stepCount; ++i) {
        // Without a sequence the frames repeat in order: 3 frames over 5 steps give 0, 1, 2, 0, 1.
        const u32 frame = sequence ? U32(sequence->data + 4 * i) : i % frameCount;
        if (frame >= frameCount) {
            return false;
        }
        out->steps[i] = frame;
        // Each step lasts at least one jiffy, even if the file says zero.
        out->jiffies[i] = std::max<u32>(1, rate ? U32(rate->data + 4 * i) : defaultRate);
    }
    out->animated = true;
    return true;
}

} // namespace

bool ReadCursorResource(const u8* data, size_t size, bool iconsToo, CursorImage* out) {
    if (!data || !out || size < 6) {
        return false;
    }
    const u16 type = U16(data + 2);
    const u16 count = U16(data + 4);
    // Type 2 is a cursor and type 1 an icon, which is accepted only on request. The whole table of
    // 16-byte entries must fit before any entry is read.
    if (U16(data) != 0 || (type != 2 && !(iconsToo && type == 1)) || count == 0 ||
        !Fits(6, static_cast<u64>(count) * 16, size)) {
        return false;
    }
    // Entries by how far their size lies from 32 x 32; the first of equals first.
    std::vector<u32> order(count);
    for (u32 i = 0; i < count; ++i) {
        order[i] = i;
    }
    // A side byte of 0 stands for 256. A 32 by 32 entry scores 0, while 48 by 48 and 16 by 16 both
    // score 32, so the one listed first wins.
    auto distance = [&](u32 i) {
        const u8* entry = data + 6 + 16 * i;
        const i32 w = entry[0] == 0 ? 256 : entry[0];
        const i32 h = entry[1] == 0 ? 256 : entry[1];
        return std::abs(w - 32) + std::abs(h - 32);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](u32 a, u32 b) { return distance(a) < distance(b); });
    // An entry that is out of bounds or cannot be decoded gives way to the next best. Each try has
    // its own image, because ReadDib may fail after filling part of it.
    for (u32 i : order) {
        const u8* entry = data + 6 + 16 * i;
        const u32 length = U32(entry + 8);
        const u32 offset = U32(entry + 12);
        if (!Fits(offset, length, size)) {
            continue;
        }
        CursorImage image;
        if (!ReadDib(data + offset, length, &image)) {
            continue;
        }
        // Only cursor entries carry a hot spot. It is moved inside the picture if needed, and the
        // decoded sides are at least 1, so the subtraction cannot wrap.
        if (type == 2) {
            image.hotX = std::min<u32>(U16(entry + 4), image.width - 1);
            image.hotY = std::min<u32>(U16(entry + 6), image.height - 1);
        }
        *out = std::move(image);
        return true;
    }
    return false;
}

bool ReadCursorFile(const u8* data, size_t size, CursorFile* out) {
    if (!data || !out) {
        return false;
    }
    // Parsing goes into a local object, so the caller's one is left untouched on failure.
    CursorFile file;
    if (IsRiff(data, size)) {
        if (!ReadAni(data, size, &file)) {
            return false;
        }
    } else {
        // A still cursor becomes one frame with a single step, so callers can treat both kinds
        // alike. Icons are not accepted here.
        file.frames.resize(1);
        if (!ReadCursorResource(data, size, false, &file.frames[0])) {
            return false;
        }
        file.steps = {0};
        file.jiffies = {1};
    }
    *out = std::move(file);
    return true;
}

} // namespace plat
