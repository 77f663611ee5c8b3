// Cursor files made in the tests: ".cur" directories of images at any of the depths the
// reader takes, and ".ani" files around such frames.
#pragma once

#include "platform/PlatTypes.h"

#include <string>
#include <vector>

namespace voxtest {

struct sCurImage {
    plat::u32 width = 32;
    plat::u32 height = 32;
    plat::u32 hotX = 0;
    plat::u32 hotY = 0;
    plat::u32 bits = 32;
    // Rows from the top: 0 for transparent, else 0xFF000000 | RGB from Palette(bits).
    std::vector<plat::u32> argb;
};

// The opaque colours a picture of the depth may use (black and white for 1 bit).
std::vector<plat::u32> Palette(plat::u32 bits);
// A picture of the size and depth: a pattern of the palette's colours and transparency.
sCurImage Pattern(plat::u32 width, plat::u32 height, plat::u32 bits, plat::u32 hotX = 0,
                  plat::u32 hotY = 0);
// A ".cur" (type 2; 1 makes an icon directory) holding the images in order.
std::vector<plat::u8> MakeCurFile(const std::vector<sCurImage>& images, plat::u16 type = 2);

struct sAniParts {
    std::vector<std::vector<plat::u8>> frames; // ".cur" files
    plat::u32 steps = 0;                       // 0: as many as frames
    plat::u32 defaultRate = 6;                 // jiffies
    std::vector<plat::u32> rates;              // a "rate" chunk when not empty
    std::vector<plat::u32> sequence;           // a "seq " chunk when not empty
    plat::u32 flags = 1;
    plat::u32 declaredFrames = 0; // 0: the number of frames
};
std::vector<plat::u8> MakeAniFile(const sAniParts& parts);

std::vector<plat::u8> ReadBytes(const std::string& hostPath);
void WriteBytes(const std::string& hostPath, const std::vector<plat::u8>& bytes);

} // namespace voxtest
