// The editor's blend tables, filled once at start-up with the display's pixel format.
#pragma once

#include "framework/graphics/QNPixelFormat.h"

// For the layouts 5 and 7 fills the mix table of the span images' translucent and
// coloured draws (the same values for both) and answers true; any other format fills
// nothing and answers false.
bool BuildBlendTables(const sQNPixelFormat& format);
