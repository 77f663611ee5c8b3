/*
 * Sets up the buffer system on a cTestDisplay for each test and moves pixels in and out of
 * buffers. Start resets the system before it starts it on a new display, and TearDown releases the
 * kept buffers before the last reset.
 */
#include "tests/support/TestDisplay.h"

namespace voxtest {

cTestDisplay::cTestDisplay(sDisplaySwitches switches) : m_switches(switches) {
    if (switches.layout555) {
        m_device.SetLayout16(plat::kLayout555);
    }
    m_device.GetCaps(&m_caps);
    // GetCaps fills m_caps, so the extra flag has to be added afterwards.
    if (switches.zBlits) {
        m_caps.flags |= plat::kSurfaceCapsZBlits;
    }
}

void GraphicsTest::TearDown() {
    for (cQNBuffer* buffer : m_buffers) {
        buffer->Release();
    }
    m_buffers.clear();
    QNBufferSystemResetForTesting();
}

void GraphicsTest::Start(sDisplaySwitches switches) {
    QNBufferSystemResetForTesting();
    // Earlier displays stay in the list, so buffers made on them keep a living device.
    m_displays.push_back(std::make_unique<cTestDisplay>(switches));
    QNBufferSystemStartup(m_displays.back().get());
}

cQNBuffer* GraphicsTest::Make(u32 width, u32 height, u32 code, u32 zBits, u32 memoryType) {
    // Kept before Init, so it is released even when Init fails.
    cQNBuffer* buffer = Keep(new cQNBuffer());
    EXPECT_TRUE(buffer->Init(width, height, sQNPixelFormat(code), nullptr, sQNZFormat{zBits},
                             memoryType, false));
    return buffer;
}

cQNBuffer* GraphicsTest::Keep(cQNBuffer* buffer) {
    m_buffers.push_back(buffer);
    return buffer;
}

void Paint(cQNBuffer* buffer, const std::function<u32(u32 x, u32 y)>& pixel) {
    // ASSERT_TRUE leaves only Paint, not the calling test.
    ASSERT_TRUE(buffer->Lock(0x40));
    for (u32 y = 0; y < buffer->GetHeight(); ++y) {
        for (u32 x = 0; x < buffer->GetWidth(); ++x) {
            buffer->PutPixel(x, y, pixel(x, y));
        }
    }
    ASSERT_TRUE(buffer->Unlock(0x40));
}

std::vector<u32> Pixels(cIQNBuffer* buffer) {
    std::vector<u32> out;
    EXPECT_TRUE(buffer->Lock(0x80));
    for (u32 y = 0; y < buffer->GetHeight(); ++y) {
        for (u32 x = 0; x < buffer->GetWidth(); ++x) {
            // Row by row: pixel (x, y) ends up at y * width + x.
            out.push_back(buffer->GetPixel(x, y));
        }
    }
    EXPECT_TRUE(buffer->Unlock(0x80));
    return out;
}

u32 PixelAt(cQNBuffer* buffer, u32 x, u32 y) {
    EXPECT_TRUE(buffer->Lock(0x80));
    u32 v = buffer->GetPixel(x, y);
    EXPECT_TRUE(buffer->Unlock(0x80));
    return v;
}

} // namespace voxtest
