/*
 * Takes eight bytes as draw coordinates and the rest as a span block, which is validated before an
 * image is built on it. The image's pixels are read and put back, then it is drawn plain,
 * stretched, translucent and coloured, copied to a buffer and converted. Only blocks that pass
 * validation reach the image, so the run tests that validation as much as the drawing.
 */
#include "FuzzTargets.h"

#include "framework/resources/QNSpanImage.h"
#include "tests/support/ScriptedFramework.h"

#include <cstdlib>
#include <cstring>

namespace voxfuzz {

int SpanTarget(const uint8_t* data, size_t size) {
    if (size < 8 || size > 0xFFFFFFFFu) {
        return 0;
    }
    voxtest::ScriptedFramework();
    // The first eight bytes place the draws; the rest is the block.
    const uint8_t* place = data;
    const u8* block = data + 8;
    const u32 length = static_cast<u32>(size - 8);
    if (!QNSpanBlockIsValid(block, length)) {
        return 0;
    }
    // The input is const, while the pixel writes and conversions below may change the block, so
    // the image works on a copy.
    u8* copy = QNNewSpanBlock(length);
    std::memcpy(copy, block, length);
    cQNSpanImage image;
    image.SetSpanData(copy, true);
    const u32 w = image.GetWidth();
    const u32 h = image.GetHeight();
    // Every pixel, and a little beyond.
    for (u32 y = 0; y <= h && y < 512; ++y) {
        for (u32 x = 0; x <= w && x < 512; ++x) {
            const u32 p = image.GetPixel(x, y);
            image.PutPixel(x, y, p);
        }
    }
    auto* target = new cQNBuffer();
    if (target->Init(96, 96, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
        QNGetMixTable()[31][0][16] = 15;
        // Byte 0 gives -64, 64 gives 0 and 255 gives 191, so rectangles can leave the 96 by 96
        // target on either side or have their edges swapped.
        const auto coordinate = [](uint8_t b) { return static_cast<i32>(b) - 64; };
        const sQNRect src{coordinate(place[0]), coordinate(place[1]), coordinate(place[2]),
                          coordinate(place[3])};
        const sQNRect dst{coordinate(place[4]), coordinate(place[5]), coordinate(place[6]),
                          coordinate(place[7])};
        const sQNRect clip{4, 4, 90, 90};
        if (target->Lock(0x40)) {
            image.BlitTo(target, &src, &dst, &clip);
            image.BlitTo(target, nullptr, nullptr, nullptr);
            image.StretchBlitTo(target, &src, &dst, nullptr);
            // The first byte serves twice, as a source coordinate and as the opacity: 51 gives 0.2
            // and 255 gives 1.
            QNSpanBlitTranslucent(&image, target, place[0] / 255.0f, &src, &dst, &clip);
            QNSpanStretchTranslucent(&image, target, 0.5f, &src, &dst, nullptr);
            QNSpanBlitColored(&image, target, 0x1234, &src, &dst, nullptr);
            QNSpanStretchColored(&image, target, 0x4321, &src, &dst, &clip);
            target->Unlock(0x40);
        }
        cIQNBuffer* back = nullptr;
        image.QNSpanDataToBuffer(&back, nullptr);
        if (back) {
            back->Release();
        }
    }
    target->Release();
    // The conversions come last, so that the draws above see the pixels as they were validated.
    image.ConvertPixels(7, 5);
    image.ConvertPixels(5, 1);
    return 0;
}

} // namespace voxfuzz
