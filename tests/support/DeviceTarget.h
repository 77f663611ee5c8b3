// What the 3-D device's tests share: a 16-bit target with a device of its own, vertex
// records written field by field, and the pixels read back.
#pragma once

#include "platform/PlatDevice3D.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace voxtest {

using plat::i32;
using plat::u16;
using plat::u32;
using plat::u8;

struct sVertex {
    float x = 0, y = 0, z = 0;
    u32 diffuse = 0xFFFFFFFF;
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The records of a vertex format (0, 1 or 2 coordinate sets), rhw = 640 in each.
std::vector<u8> Records(const std::vector<sVertex>& vertices, u32 coordSets);
u32 Format(u32 coordSets);

// A target of its own with a device on it; released at the end.
class cDeviceTarget {
public:
    cDeviceTarget(u32 width, u32 height, bool layout555 = false, bool zBuffer = false);
    ~cDeviceTarget();
    cDeviceTarget(const cDeviceTarget&) = delete;
    cDeviceTarget& operator=(const cDeviceTarget&) = delete;

    plat::Device3D* Device() { return m_device; }
    plat::Surface* Surface() { return m_surface; }
    plat::Surface* ZBuffer() { return m_z; }
    plat::SurfaceDevice& Surfaces() { return m_surfaces; }
    u32 Width() const { return m_width; }
    u32 Height() const { return m_height; }

    void Fill(u16 value);
    void FillZ(u16 value);
    u16 At(u32 x, u32 y);
    std::vector<u16> Pixels();
    void SetPixels(const std::vector<u16>& pixels);

    // One draw inside a scene of its own.
    i32 Draw(u32 type, const std::vector<sVertex>& vertices, u32 coordSets = 0);
    // The device lets go of the surfaces: the test releases them by itself after this.
    void ForgetSurfaces();
    void ReleaseDevice();

private:
    plat::SurfaceDevice m_surfaces;
    plat::Surface* m_surface = nullptr;
    plat::Surface* m_z = nullptr;
    plat::Device3D* m_device = nullptr;
    u32 m_width, m_height;
};

// A mip-mapped A8R8G8B8 texture of the surface device: level j's texel (x, y) is
// texel(j, x, y). Both the chain's top and the handle are released at the end.
class cTestTexture {
public:
    cTestTexture(plat::SurfaceDevice& surfaces, u32 width, u32 height, u32 levels,
                 const std::function<u32(u32 level, u32 x, u32 y)>& texel);
    ~cTestTexture();
    cTestTexture(const cTestTexture&) = delete;
    cTestTexture& operator=(const cTestTexture&) = delete;

    plat::Texture* Handle() { return m_handle; }
    // Let go of both before the device does.
    void Release();

private:
    plat::Surface* m_top = nullptr;
    plat::Texture* m_handle = nullptr;
};

// Draws a rectangle as a fan of its corners, clockwise from the top left.
std::vector<sVertex> Rect(float x0, float y0, float x1, float y1, u32 diffuse, float z = 0);

} // namespace voxtest
