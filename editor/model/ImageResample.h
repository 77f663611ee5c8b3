// Scaled copies of images through a separable two-pass filter: 16-bit images in the
// display's layout, respecting their transparent colour, and 32-bit ARGB images.
#pragma once

#include "framework/graphics/QNRect.h"

class cQNBuffer;

// 16-bit pixels to 0x00RRGGBB with each channel in the top bits of its byte, and back
// (each byte's top bits kept).
u32 UnpackPixel555(u16 pixel);
u16 PackPixel555(u8 red, u8 green, u8 blue);
u32 UnpackPixel565(u16 pixel);
u16 PackPixel565(u8 red, u8 green, u8 blue);

// 2|x|^3 - 3|x|^2 + 1 inside (-1, 1), else 0.
float HermiteKernel(float x);

// A new image scaled by scale (each side ceil(scale * side)), with one reference for the
// caller, or null. The source rect (right and bottom exclusive) must lie inside the image;
// null takes the whole image. ResampleImage16 needs the image in the display's 16-bit
// format (5 or 7); pixels of its key colour are left out of the filter, and a pixel with
// less than 0.4 of opaque weight becomes the key. ResampleImage32 takes and gives format
// 10 and filters all four channels.
cQNBuffer* ResampleImage16(float scale, cQNBuffer* image, const sQNRect* source);
cQNBuffer* ResampleImage32(float scale, cQNBuffer* image, const sQNRect* source);

// The 32-bit filter to a size of its own on each axis; ResampleImage32 is its case of one
// scale for both.
cQNBuffer* ResampleImage32ToSize(cQNBuffer* image, const sQNRect* source, u32 width, u32 height);

// The same filter writing width x height ARGB pixels into rows pitch bytes apart (a
// texture level's memory, for instance); false when the image cannot be filtered.
bool ResampleImage32Into(cQNBuffer* image, const sQNRect* source, u8* bits, i64 pitch, u32 width,
                         u32 height);
