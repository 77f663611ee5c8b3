// The blend and brightness tables through which 16-bit pixels are mixed and shaded
// channel by channel. Their storage lies with the row-span images that read them
// (QNGetMixTable, QNGetLevelTable).
#pragma once

#include "framework/graphics/QNPixelFormat.h"

// The brightness factors of the 32 levels, as single-precision values.
extern const float kBlendLevelFactors[32];

// Fills both tables for the 16-bit display formats 5 and 7 (the tables are the same for
// both) and answers true; any other format fills nothing and answers false.
bool BuildBlendTables(const sQNPixelFormat& format);
