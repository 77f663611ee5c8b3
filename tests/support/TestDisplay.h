// A display over a layer device of its own for the buffer tests, with the switches that
// the buffer system reads, and a fixture that starts the buffer system on it.
#pragma once

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace voxtest {

struct sDisplaySwitches {
    bool systemMemoryBuffers = false;
    bool zBlits = false;
    bool secondaryDriver = false;
    bool layout555 = false;
};

class cTestDisplay : public cQNDisplayW95 {
public:
    explicit cTestDisplay(sDisplaySwitches switches = {});

    bool IsSystemMemoryBuffers() override { return m_switches.systemMemoryBuffers; }
    plat::SurfaceDevice* GetDirectDraw() override { return &m_device; }
    plat::SurfaceCaps* GetCaps() override { return &m_caps; }
    bool IsSecondaryDriver() override { return m_switches.secondaryDriver; }
    bool IsPrimaryDriver() override { return !m_switches.secondaryDriver; }
    void RedrawAll() override { ++m_redraws; }

    plat::SurfaceDevice& Device() { return m_device; }
    int GetRedrawCount() const { return m_redraws; }

private:
    sDisplaySwitches m_switches;
    plat::SurfaceDevice m_device;
    plat::SurfaceCaps m_caps;
    int m_redraws = 0;
};

// Every test starts the buffer system on a display of its own; buffers made through the
// fixture are released at the end.
class GraphicsTest : public ::testing::Test {
protected:
    void SetUp() override { Start({}); }
    void TearDown() override;

    // Starts again on a new display with these switches.
    void Start(sDisplaySwitches switches);
    cTestDisplay& Display() { return *m_displays.back(); }

    // An initialised buffer (format code and Z depth as given), released at the end.
    cQNBuffer* Make(u32 width, u32 height, u32 code, u32 zBits = 0, u32 memoryType = 0);
    // Keeps a buffer made elsewhere until the end.
    cQNBuffer* Keep(cQNBuffer* buffer);

private:
    std::vector<std::unique_ptr<cTestDisplay>> m_displays;
    std::vector<cQNBuffer*> m_buffers;
};

// Pixel access under Lock(0x40).
void Paint(cQNBuffer* buffer, const std::function<u32(u32 x, u32 y)>& pixel);
std::vector<u32> Pixels(cIQNBuffer* buffer);
u32 PixelAt(cQNBuffer* buffer, u32 x, u32 y);

} // namespace voxtest
