// The reader of cursor files: ".cur" (a directory of cursor images) and ".ani" (a RIFF
// "ACON" file of such images shown in turn). Plain data in, pictures out; nothing here
// needs a screen, so tests and the fuzz target use it without one.
#pragma once

#include "PlatTypes.h"

#include <cstddef>
#include <vector>

namespace plat {

// One picture: rows from the top, 0xAARRGGBB (fully transparent pixels are 0).
struct CursorImage {
    u32 width = 0;
    u32 height = 0;
    u32 hotX = 0;
    u32 hotY = 0;
    std::vector<u32> argb;
};

// A cursor: one frame for ".cur"; for ".ani" the steps name a frame each and last their
// number of jiffies (1/60 s).
struct CursorFile {
    std::vector<CursorImage> frames;
    std::vector<u32> steps;
    std::vector<u32> jiffies;
    bool animated = false;
};

// The largest picture side and frame count the reader accepts.
enum : u32 {
    kCursorMaxSide = 256,
    kCursorMaxFrames = 128,
    kCursorMaxSteps = 1024,
};

// A ".cur" or ".ani" file, told apart by its first bytes. False for anything malformed:
// every size and offset is checked against the bytes given, nothing past them is read.
bool ReadCursorFile(const u8* data, size_t size, CursorFile* out);

// One cursor resource (directory type 2; type 1, an icon, only when iconsToo, with its
// hotspot at 0, 0): the image whose size is nearest 32 x 32.
bool ReadCursorResource(const u8* data, size_t size, bool iconsToo, CursorImage* out);

} // namespace plat
