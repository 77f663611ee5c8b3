// The wrapper of the windowed primary surface: the screen, which stands for the main
// window's client area.
#pragma once

#include "QNDD3DSurface.h"

class cQNDDPrimarySurface : public cQNDD3DSurface {
public:
    cQNDDPrimarySurface() = default;
    ~cQNDDPrimarySurface() override = default;

    // Counts as local video memory; the depth is the format's.
    virtual bool CreatePrimary(const sQNPixelFormat* format);
};
