// The conversion of 16-bit frames into the form of the screen that shows them.
#pragma once

#include "PlatTypes.h"

namespace plat {

// The forms a frame can reach the screen in: its own 16-bit pixels, or 32-bit pixels with
// red, green and blue of 8 bits in the order of the name (most significant byte first, as
// a u32). Alpha, and the unused byte of the X forms, is 0xFF.
enum class FrameForm : u32 { Copy16, XRGB8888, ARGB8888, XBGR8888, ABGR8888 };

// The pixel of the layout (kLayout565 or kLayout555) in the form: each field widens to 8
// bits by bit replication (5 bits: v << 3 | v >> 2; 6 bits: v << 2 | v >> 4).
u32 ConvertFramePixel(u16 pixel, u32 layout, FrameForm form);

// width x height pixels of rows srcPitch bytes apart into rows dstPitch bytes apart; SSE2
// always, AVX2 where the processor has it, pixel by pixel for the rest of a row.
void ConvertFrame(const u8* src, i64 srcPitch, u32 layout, u8* dst, i64 dstPitch, FrameForm form,
                  i32 width, i32 height);

} // namespace plat
