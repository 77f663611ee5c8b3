/*
 * Parses the input twice, as a whole cursor file and as a single cursor resource, and aborts when
 * an accepted result contradicts itself. Pictures from both paths go through the same check of
 * size, pixel count and hotspot.
 */
#include "FuzzTargets.h"

#include "platform/PlatCursorFile.h"

#include <cstdlib>

namespace voxfuzz {

namespace {

void Check(const plat::CursorImage& image) {
    if (image.width < 1 || image.width > plat::kCursorMaxSide || image.height < 1 ||
        image.height > plat::kCursorMaxSide ||
        image.argb.size() != static_cast<size_t>(image.width) * image.height ||
        image.hotX >= image.width || image.hotY >= image.height) {
        std::abort();
    }
}

} // namespace

int CursorTarget(const uint8_t* data, size_t size) {
    plat::CursorFile file;
    if (plat::ReadCursorFile(data, size, &file)) {
        // Steps and durations are parallel lists, so their lengths must agree before the loop
        // below indexes both.
        if (file.frames.empty() || file.steps.empty() || file.steps.size() != file.jiffies.size()) {
            std::abort();
        }
        for (const plat::CursorImage& frame : file.frames) {
            Check(frame);
        }
        for (size_t i = 0; i < file.steps.size(); ++i) {
            // A step is an index into the frames and must last at least one jiffy.
            if (file.steps[i] >= file.frames.size() || file.jiffies[i] == 0) {
                std::abort();
            }
        }
    }
    // A frame of an animated cursor may also be an icon directory.
    plat::CursorImage image;
    if (plat::ReadCursorResource(data, size, true, &image)) {
        Check(image);
    }
    return 0;
}

} // namespace voxfuzz
