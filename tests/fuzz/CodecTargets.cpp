/*
 * Runs the image decoder on the input in one of two formats and holds its answer to a contract: a
 * refusal leaves no pixels and a zero width, a success gives exactly width times height pixels
 * within the limit.
 */
#include "FuzzTargets.h"

#include "codec/GravenDecoder.h"

#include <cstdlib>
#include <vector>

namespace voxfuzz {

namespace {

int Decode(const uint8_t* data, size_t size, eGravenFormat format) {
    sGravenInfo info;
    std::vector<u32> pixels;
    const eGravenResult result = GravenDecodeToPixels(data, size, format, &info, &pixels);
    if (result != eGravenResult::kOk) {
        if (!pixels.empty() || info.width != 0) {
            std::abort(); // a refusal leaves no image
        }
        return 0;
    }
    // The factors are widened before multiplying, as 65536 x 65536 would wrap to 0 in 32 bits.
    if (info.width == 0 || info.height == 0 ||
        pixels.size() != static_cast<size_t>(info.width) * info.height ||
        static_cast<u64>(info.width) * info.height > kGravenMaxPixels) {
        std::abort();
    }
    if (format == eGravenFormat::kBmp) {
        for (u32 p : pixels) {
            // The top byte of a pixel is its alpha.
            if ((p >> 24) != 0xFF) {
                std::abort(); // bitmaps are opaque
            }
        }
    }
    return 0;
}

} // namespace

int CodecBmpTarget(const uint8_t* data, size_t size) {
    return Decode(data, size, eGravenFormat::kBmp);
}

int CodecTgaTarget(const uint8_t* data, size_t size) {
    return Decode(data, size, eGravenFormat::kTga);
}

} // namespace voxfuzz
