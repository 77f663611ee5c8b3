// The fixed light, middle and dark shades of the three construct planes, shared by the
// plane quads' edges and the planes' frames.
#pragma once

#include "framework/core/QNTypes.h"

struct sPlaneShades {
    u32 light, middle, dark;
};
// The y-plane (drawn on the left), the x-plane (right) and the z-plane (bottom).
constexpr sPlaneShades kYPlaneShades{0xFFA4B7C1, 0xFF78899E, 0xFF546A84};
constexpr sPlaneShades kXPlaneShades{0xFFD2939D, 0xFFA36B72, 0xFF8B454A};
constexpr sPlaneShades kZPlaneShades{0xFFBDD3C5, 0xFF6FA784, 0xFF498F63};
