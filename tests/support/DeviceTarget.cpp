/*
 * Sets up a small 16-bit render target with its device and optional z-buffer, feeds it vertices
 * and exposes the resulting pixels. Draw packs the vertices into the byte layout that Format
 * describes and submits them in a scene; the pixel methods lock the surface and step by its pitch.
 * cTestTexture fills a mip chain from a callback and obtains the handle to draw with. Both classes
 * own what they create and release it in their destructors, or earlier when a test asks.
 */
#include "tests/support/DeviceTarget.h"

#include <cstring>

namespace voxtest {

using namespace plat;

namespace {

// Copies four raw bytes in the host's order, so value must point to a float or a 32-bit integer.
void Put(std::vector<u8>* out, const void* value) {
    const u8* b = static_cast<const u8*>(value);
    out->insert(out->end(), b, b + 4);
}

} // namespace

// Counts above 1 are treated as 2, just as in Records. The two must agree, since Draw passes the
// same count to both and the device steps through the records by this format.
u32 Format(u32 coordSets) {
    const u32 base = kVertexTransformed | kVertexDiffuse;
    return coordSets == 0 ? base
                          : (coordSets == 1 ? base | kVertexOneTexture : base | kVertexTwoTextures);
}

// A record is x, y, z, rhw and diffuse, 20 bytes; one coordinate set makes it 28 and two make it
// 36.
std::vector<u8> Records(const std::vector<sVertex>& vertices, u32 coordSets) {
    std::vector<u8> out;
    const float rhw = 640.0f;
    for (const sVertex& v : vertices) {
        Put(&out, &v.x);
        Put(&out, &v.y);
        Put(&out, &v.z);
        Put(&out, &rhw);
        Put(&out, &v.diffuse);
        if (coordSets >= 1) {
            Put(&out, &v.u0);
            Put(&out, &v.v0);
        }
        if (coordSets >= 2) {
            Put(&out, &v.u1);
            Put(&out, &v.v1);
        }
    }
    return out;
}

cDeviceTarget::cDeviceTarget(u32 width, u32 height, bool layout555, bool zBuffer)
    : m_width(width), m_height(height) {
    if (layout555) {
        // Chosen before any surface is created, so target and device both come into being under
        // this layout.
        m_surfaces.SetLayout16(kLayout555);
    }
    SurfaceDesc desc;
    desc.width = width;
    desc.height = height;
    desc.caps = kSurfaceOffscreen | kSurface3DDevice | kSurfaceSystemMemory;
    EXPECT_EQ(m_surfaces.CreateSurface(&desc, &m_surface), kSurfaceOk);
    if (zBuffer) {
        SurfaceDesc z;
        z.width = width;
        z.height = height;
        z.caps = kSurfaceZBuffer | kSurfaceSystemMemory;
        z.zBufferBits = 16;
        EXPECT_EQ(m_surfaces.CreateSurface(&z, &m_z), kSurfaceOk);
        // The z-buffer is attached before the device is created on the target.
        EXPECT_EQ(m_surface->AddAttachedSurface(m_z), kSurfaceOk);
    }
    EXPECT_EQ(m_surfaces.CreateDevice3D(m_surface, &m_device), kSurfaceOk);
}

cDeviceTarget::~cDeviceTarget() {
    // The device goes first, while the surfaces it was created on still exist.
    ReleaseDevice();
    ForgetSurfaces();
}

void cDeviceTarget::ReleaseDevice() {
    if (m_device) {
        m_device->Release();
        // Cleared so that the destructor does not release again what a test has already released;
        // ForgetSurfaces does the same.
        m_device = nullptr;
    }
}

void cDeviceTarget::ForgetSurfaces() {
    if (m_z) {
        m_z->Release();
        m_z = nullptr;
    }
    if (m_surface) {
        m_surface->Release();
        m_surface = nullptr;
    }
}

void cDeviceTarget::Fill(u16 value) {
    ASSERT_EQ(m_surface->Fill(nullptr, kFillColor, value), kSurfaceOk);
}

void cDeviceTarget::FillZ(u16 value) {
    // Needs a target built with zBuffer true, since m_z is null otherwise.
    ASSERT_EQ(m_z->Fill(nullptr, kFillDepth, value), kSurfaceOk);
}

u16 cDeviceTarget::At(u32 x, u32 y) {
    u8* bits = nullptr;
    i32 pitch = 0;
    // A fatal assertion can only be used in a function returning void, so the methods that return
    // pixels use EXPECT.
    EXPECT_EQ(m_surface->Lock(&bits, &pitch), kSurfaceOk);
    u16 v;
    // Rows lie pitch bytes apart, which may be more than width * 2: with a pitch of 1280, pixel
    // (3, 2) is at byte 2566. The cast to i64 keeps the product signed; u32 times i32 would turn a
    // negative pitch into a huge offset.
    std::memcpy(&v, bits + static_cast<i64>(y) * pitch + x * 2, 2);
    m_surface->Unlock();
    return v;
}

// Drops any padding between rows, so pixel (x, y) is at y * width + x.
std::vector<u16> cDeviceTarget::Pixels() {
    std::vector<u16> out(static_cast<size_t>(m_width) * m_height);
    u8* bits = nullptr;
    i32 pitch = 0;
    EXPECT_EQ(m_surface->Lock(&bits, &pitch), kSurfaceOk);
    for (u32 y = 0; y < m_height; ++y) {
        std::memcpy(&out[static_cast<size_t>(y) * m_width], bits + static_cast<i64>(y) * pitch,
                    m_width * 2);
    }
    m_surface->Unlock();
    return out;
}

// Takes the order Pixels returns and needs at least width * height values.
void cDeviceTarget::SetPixels(const std::vector<u16>& pixels) {
    u8* bits = nullptr;
    i32 pitch = 0;
    ASSERT_EQ(m_surface->Lock(&bits, &pitch), kSurfaceOk);
    for (u32 y = 0; y < m_height; ++y) {
        std::memcpy(bits + static_cast<i64>(y) * pitch, &pixels[static_cast<size_t>(y) * m_width],
                    m_width * 2);
    }
    m_surface->Unlock();
}

i32 cDeviceTarget::Draw(u32 type, const std::vector<sVertex>& vertices, u32 coordSets) {
    const std::vector<u8> records = Records(vertices, coordSets);
    EXPECT_EQ(m_device->BeginScene(), kSurfaceOk);
    // The result is returned unchecked, after the scene has been closed, so a test can also expect
    // a draw to fail.
    const i32 result = m_device->DrawPrimitive(type, Format(coordSets), records.data(),
                                               static_cast<u32>(vertices.size()));
    EXPECT_EQ(m_device->EndScene(), kSurfaceOk);
    return result;
}

cTestTexture::cTestTexture(SurfaceDevice& surfaces, u32 width, u32 height, u32 levels,
                           const std::function<u32(u32, u32, u32)>& texel) {
    SurfaceDesc desc = MipTextureDesc(width, height, levels);
    EXPECT_EQ(surfaces.CreateSurface(&desc, &m_top), kSurfaceOk);
    if (!m_top) {
        // Both pointers are still null here, so Release has nothing to do.
        return;
    }
    // Walks from the top level down the attached mip levels, taking each size from the surface
    // itself; j is the level number given to texel. The walk ends when no further level is
    // attached.
    Surface* level = m_top;
    for (u32 j = 0; level; ++j) {
        SurfaceDesc d;
        level->GetSurfaceDesc(&d);
        u8* bits = nullptr;
        i32 pitch = 0;
        EXPECT_EQ(level->Lock(&bits, &pitch), kSurfaceOk);
        for (u32 y = 0; y < d.height; ++y) {
            for (u32 x = 0; x < d.width; ++x) {
                const u32 v = texel(j, x, y);
                std::memcpy(bits + static_cast<i64>(y) * pitch + x * 4, &v, 4);
            }
        }
        level->Unlock();
        Surface* next = nullptr;
        if (level->GetAttachedSurface(kSurfaceTexture | kSurfaceMipMap, &next) != kSurfaceOk) {
            break;
        }
        level = next;
    }
    EXPECT_EQ(m_top->QueryTexture(&m_handle), kSurfaceOk);
}

cTestTexture::~cTestTexture() {
    Release();
}

void cTestTexture::Release() {
    // The handle was obtained from the top surface and is released before it.
    if (m_handle) {
        m_handle->Release();
        m_handle = nullptr;
    }
    if (m_top) {
        m_top->Release();
        m_top = nullptr;
    }
}

// Corners run top left, top right, bottom right, bottom left, so a fan gives triangles 0-1-2 and
// 0-2-3. Both coordinate sets span the whole texture, 0 to 1.
std::vector<sVertex> Rect(float x0, float y0, float x1, float y1, u32 diffuse, float z) {
    return {{x0, y0, z, diffuse, 0, 0, 0, 0},
            {x1, y0, z, diffuse, 1, 0, 1, 0},
            {x1, y1, z, diffuse, 1, 1, 1, 1},
            {x0, y1, z, diffuse, 0, 1, 0, 1}};
}

} // namespace voxtest
