// The stock texture table of version 6 model records: the file names of the program's own
// textures by the 24-bit ids those records store.
#pragma once

#include "framework/core/QNTypes.h"

// The file name of the first row whose id is the given one; "last" for none (and for the
// table's end row, 0xFFFFFFFF). Rows whose id is not known match no id.
const char* StockTextureName(u32 id);
