/*
 * Checks a bitmap or Targa file against its own bytes before stb_image decodes it, then repacks
 * stb_image's RGBA output as ARGB words in memory the caller supplies. GravenInspect hands the
 * file to one inspector per format, which gives a size only when the header is accepted and the
 * pixel data fits in the file. GravenDecode repeats that inspection itself, compares stb_image's
 * idea of the size with it, decodes, and only then asks make for the destination rows.
 * GravenDecodeToPixels is the same path with a vector as the destination.
 */
#include "GravenDecoder.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

// stb_image lives in this source only, with the two formats the codec reads.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#include <stb/stb_image.h>

// Ties stb_image's side limit to the one CheckSize applies, so neither can be changed alone and
// leave the two checks disagreeing about which sides are allowed.
static_assert(STBI_MAX_DIMENSIONS == kGravenMaxSide);

namespace {

// Both formats store little-endian fields. Reading single bytes works at odd offsets and on hosts
// of either byte order: 0x34 0x12 gives 0x1234.
u32 U16(const u8* p) {
    return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8;
}

u32 U32(const u8* p) {
    return U16(p) | U16(p + 2) << 16;
}

i32 I32(const u8* p) {
    return static_cast<i32>(U32(p));
}

// Both limits matter: 8192 x 2048 is exactly kGravenMaxPixels and passes, while 8192 x 2049 is
// refused although each side is allowed.
eGravenResult CheckSize(u32 width, u32 height) {
    if (width > kGravenMaxSide || height > kGravenMaxSide ||
        static_cast<u64>(width) * height > kGravenMaxPixels) {
        return eGravenResult::kTooLarge;
    }
    return eGravenResult::kOk;
}

// Bitmaps: the file header, an info header of 40, 56, 108 or 124 bytes, the bit masks of
// a 40-byte header with bit fields, the palette of 1, 4 and 8 bits, the pixels.
eGravenResult InspectBmp(const u8* d, size_t size, sGravenInfo* out) {
    // 18 bytes cover the signature, the pixel offset at 10 and the header length at 14. The later
    // fields are read only once that length is known to fit.
    if (size < 18 || d[0] != 'B' || d[1] != 'M') {
        return eGravenResult::kMalformed;
    }
    const u64 offset = U32(d + 10);
    const u64 header = U32(d + 14);
    if (header == 12) {
        return eGravenResult::kUnsupported;
    }
    if (header != 40 && header != 56 && header != 108 && header != 124) {
        return eGravenResult::kMalformed;
    }
    // The shortest header accepted ends at byte 54, so after this test the reads below, the last
    // of them at d + 46, stay inside the file.
    if (14 + header > size) {
        return eGravenResult::kMalformed;
    }
    const i32 width = I32(d + 18);
    const i32 height = I32(d + 22);
    const u32 planes = U16(d + 26);
    const u32 bits = U16(d + 28);
    const u32 compression = U32(d + 30);
    const u32 coloursUsed = U32(d + 46);
    // INT_MIN has no positive counterpart in an int, and GravenDecode negates a height below 0 in
    // an int.
    if (width <= 0 || height == 0 || height == INT_MIN || planes != 1) {
        return eGravenResult::kMalformed;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return eGravenResult::kUnsupported;
    }
    // Run-length and embedded compressions are not read; bit fields only at 16 and 32.
    if (compression != 0 && !(compression == 3 && (bits == 16 || bits == 32))) {
        return eGravenResult::kUnsupported;
    }
    // A height below 0 marks rows stored from the top down; only its magnitude counts here, so
    // -480 gives 480 rows.
    const u32 rows = static_cast<u32>(height < 0 ? -static_cast<i64>(height) : height);
    const eGravenResult fits = CheckSize(static_cast<u32>(width), rows);
    if (fits != eGravenResult::kOk) {
        return fits;
    }
    u64 headers = 14 + header;
    // The three 32-bit masks follow a 40-byte header, so the headers end at 14 + 40 + 12 = 66. The
    // longer headers hold the masks themselves.
    if (header == 40 && compression == 3) {
        headers += 12;
    }
    if (headers > size) {
        return eGravenResult::kMalformed;
    }
    if (bits <= 8) {
        // The palette: what the header counts, and what the offset leaves room for.
        const u64 counted = coloursUsed ? coloursUsed : (1u << bits);
        // A colour count of 0 stands for the full palette, 16 entries or 64 bytes at 4 bits. The
        // offset must leave room for at least one entry and at most 256.
        if (counted > 256 || headers + counted * 4 > size || offset < headers + 4 ||
            (offset - headers) / 4 > 256) {
            return eGravenResult::kMalformed;
        }
    } else if (offset != headers) {
        // Without a palette the pixels have to start right where the headers end; a gap or an
        // overlap is refused.
        return eGravenResult::kMalformed;
    }
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
    // 16 bytes.
    const u64 rowBytes = (static_cast<u64>(width) * bits + 31) / 32 * 4;
    // The offset is compared first because size - offset is unsigned and would wrap if the offset
    // lay past the end.
    if (offset > size || rowBytes * rows > size - offset) {
        return eGravenResult::kMalformed;
    }
    // The offset, not the colour count, decides how many entries exist. With headers of 54 bytes
    // and an offset of 86 there are (86 - 54) / 4 = 8, so a 4-bit index of 9 is refused even if
    // the header counts 16.
    if (bits <= 8) {
        // Every index must name an entry of the palette that is read.
        const u32 entries = static_cast<u32>((offset - headers) / 4);
        const u32 mask = (1u << bits) - 1;
        for (u32 y = 0; y < rows; ++y) {
            const u8* row = d + offset + y * rowBytes;
            for (u32 x = 0; x < static_cast<u32>(width); ++x) {
                const u64 bit = static_cast<u64>(x) * bits;
                // The leftmost pixel sits in the highest bits of a byte: at 4 bits, x = 0 shifts
                // by 4 and x = 1 by 0.
                const u32 shift = 8 - bits - static_cast<u32>(bit % 8);
                if (((row[bit / 8] >> shift) & mask) >= entries) {
                    return eGravenResult::kMalformed;
                }
            }
        }
    }
    out->width = static_cast<u32>(width);
    out->height = rows;
    return eGravenResult::kOk;
}

// Targa images: the 18-byte header, the image id, a colour map for colour-mapped images,
// then raw or run-length packed pixels.
eGravenResult InspectTga(const u8* d, size_t size, sGravenInfo* out) {
    if (size < 18) {
        return eGravenResult::kMalformed;
    }
    const u32 idLength = d[0];
    const u32 mapType = d[1];
    const u32 type = d[2];
    const u32 mapFirst = U16(d + 3);
    const u32 mapLength = U16(d + 5);
    const u32 mapBits = d[7];
    const u32 width = U16(d + 12);
    const u32 height = U16(d + 14);
    const u32 bits = d[16];
    if (mapType > 1) {
        return eGravenResult::kMalformed;
    }
    const bool mapped = type == 1 || type == 9;
    const bool grey = type == 3 || type == 11;
    // This also holds for unknown types above 11, but the next test turns those away, leaving 9,
    // 10 and 11 as the packed ones.
    const bool packed = type >= 9;
    if (!mapped && !grey && type != 2 && type != 10) {
        return eGravenResult::kUnsupported;
    }
    // A colour map must be present exactly when the type uses one, because the pixel position
    // below adds the map only for mapped types.
    if (mapped != (mapType == 1)) {
        return eGravenResult::kMalformed;
    }
    if (mapped) {
        if ((bits != 8 && bits != 16) || mapLength == 0 ||
            (mapBits != 15 && mapBits != 16 && mapBits != 24 && mapBits != 32)) {
            return eGravenResult::kUnsupported;
        }
        if (mapFirst != 0) {
            return eGravenResult::kUnsupported;
        }
    } else if (grey ? (bits != 8 && bits != 16)
                    : (bits != 8 && bits != 15 && bits != 16 && bits != 24 && bits != 32)) {
        return eGravenResult::kUnsupported;
    }
    if (width == 0 || height == 0) {
        return eGravenResult::kMalformed;
    }
    const eGravenResult fits = CheckSize(width, height);
    if (fits != eGravenResult::kOk) {
        return fits;
    }
    // Finds the first pixel byte. Map entries round up to whole bytes, so 256 entries of 15 bits
    // take 512 bytes.
    u64 at = 18 + idLength;
    if (mapped) {
        at += static_cast<u64>(mapLength) * ((mapBits + 7) / 8);
    }
    if (at > size) {
        return eGravenResult::kMalformed;
    }
    const u64 pixelBytes = (bits + 7) / 8;
    const u64 total = static_cast<u64>(width) * height;
    if (!packed) {
        if (total * pixelBytes > size - at) {
            return eGravenResult::kMalformed;
        }
    } else {
        // Every packet lies in the file and inside the image.
        u64 done = 0;
        // Walks the packets without unpacking them. Only the pixel total bounds a packet, so one
        // may run across the end of a row; bytes left over after the last packet are ignored.
        while (done < total) {
            if (at >= size) {
                return eGravenResult::kMalformed;
            }
            const u32 head = d[at++];
            // The low seven bits hold the count less one, the top bit marks a run. At 24 bits,
            // 0x83 is 4 pixels from 3 bytes, and 0x03 is 4 pixels from 12 bytes.
            const u64 count = (head & 0x7F) + 1;
            const u64 bytes = (head & 0x80) ? pixelBytes : count * pixelBytes;
            if (done + count > total || bytes > size - at) {
                return eGravenResult::kMalformed;
            }
            at += bytes;
            done += count;
        }
    }
    out->width = width;
    out->height = height;
    return eGravenResult::kOk;
}

} // namespace

// out may be null when only the verdict matters, and it is left untouched on failure.
eGravenResult GravenInspect(const u8* data, size_t size, eGravenFormat format, sGravenInfo* out) {
    sGravenInfo info;
    if (!data || size == 0) {
        return eGravenResult::kMalformed;
    }
    if (size > kGravenMaxFileBytes) {
        return eGravenResult::kTooLarge;
    }
    const eGravenResult result = format == eGravenFormat::kBmp ? InspectBmp(data, size, &info)
                                                               : InspectTga(data, size, &info);
    if (result == eGravenResult::kOk && out) {
        *out = info;
    }
    return result;
}

eGravenResult GravenDecode(const u8* data, size_t size, eGravenFormat format,
                           const GravenMakeImage& make) {
    sGravenInfo info;
    const eGravenResult inspected = GravenInspect(data, size, format, &info);
    if (inspected != eGravenResult::kOk) {
        return inspected;
    }
    // The cast keeps the value, since GravenInspect has already limited size to
    // kGravenMaxFileBytes, well below the int range.
    const int length = static_cast<int>(size);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The decoder's own view must agree with the header that was checked (it reports a
    // top-down bitmap's height as it is stored, below 0; INT_MIN was refused).
    if (!stbi_info_from_memory(data, length, &width, &height, &channels)) {
        return eGravenResult::kDecodeFailed;
    }
    if (height < 0) {
        height = -height;
    }
    // Comparing before the load means pixel memory is taken only for dimensions that passed
    // CheckSize.
    if (static_cast<u32>(width) != info.width || static_cast<u32>(height) != info.height) {
        return eGravenResult::kDecodeFailed;
    }
    // Asking for 4 channels gives RGBA whatever the file stores; channels receives the file's own
    // count. The block must be freed on each return below.
    stbi_uc* rgba = stbi_load_from_memory(data, length, &width, &height, &channels, 4);
    if (!rgba) {
        return eGravenResult::kDecodeFailed;
    }
    u8* bits = nullptr;
    i64 pitch = 0;
    // make comes after the decoding, so a file that stb_image refuses never causes an image to be
    // made. An empty make, a false answer and null bits all end as kNoImage.
    if (static_cast<u32>(width) != info.width || static_cast<u32>(height) != info.height || !make ||
        !make(info.width, info.height, &bits, &pitch) || !bits) {
        stbi_image_free(rgba);
        return eGravenResult::kNoImage;
    }
    const bool opaque = format == eGravenFormat::kBmp;
    for (u32 y = 0; y < info.height; ++y) {
        const stbi_uc* in = rgba + static_cast<size_t>(y) * info.width * 4;
        // pitch counts bytes and is signed, so rows may be padded, and a negative pitch steps
        // upwards from bits.
        u32* row = reinterpret_cast<u32*>(bits + static_cast<i64>(y) * pitch);
        for (u32 x = 0; x < info.width; ++x, in += 4) {
            const u32 alpha = opaque ? 0xFF : in[3];
            // Red 0x11, green 0x22 and blue 0x33 with full alpha become 0xFF112233.
            row[x] =
                alpha << 24 | static_cast<u32>(in[0]) << 16 | static_cast<u32>(in[1]) << 8 | in[2];
        }
    }
    stbi_image_free(rgba);
    return eGravenResult::kOk;
}

// pixels must not be null, info may be. Any failure leaves the vector empty and the info at 0 x 0,
// so results of an earlier call do not survive.
eGravenResult GravenDecodeToPixels(const u8* data, size_t size, eGravenFormat format,
                                   sGravenInfo* info, std::vector<u32>* pixels) {
    sGravenInfo made;
    const eGravenResult result =
        GravenDecode(data, size, format, [&](u32 width, u32 height, u8** bits, i64* pitch) {
            made = {width, height};
            pixels->assign(static_cast<size_t>(width) * height, 0);
            *bits = reinterpret_cast<u8*>(pixels->data());
            *pitch = static_cast<i64>(width) * 4;
            return true;
        });
    if (info) {
        *info = result == eGravenResult::kOk ? made : sGravenInfo{};
    }
    if (result != eGravenResult::kOk) {
        pixels->clear();
    }
    return result;
}
