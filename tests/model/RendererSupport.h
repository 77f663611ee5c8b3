// What the block renderer's tests share: a framework over a scripted display, 16-bit
// targets made through it, a renderer attached to one, and colours as the targets hold
// them.
#pragma once

#include "editor/model/BlockRenderer.h"
#include "framework/graphics/QNBuffer.h"
#include "tests/support/DisplayFixture.h"

#include <functional>
#include <memory>
#include <vector>

namespace modeltest {

// ARGB as a 5-6-5 or 5-5-5 pixel, truncated.
u16 Pixel565(u32 argb);
u16 Pixel555(u32 argb);

class RendererTest : public voxtest::DisplayFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the display in the layout (plat::kLayout565 or kLayout555).
    void StartDisplay(u32 layout = 0);
    // A target of the display's format, filled with background; released at the end.
    cQNBuffer* MakeTarget(u32 width, u32 height, u16 background = 0);
    // A 32-bit ARGB picture, released at the end.
    cQNBuffer* MakeImage(u32 width, u32 height, const std::function<u32(u32 x, u32 y)>& argb);
    // The renderer on a new target, lit by set 0 at angle 0, at the scale.
    cBlockRenderer& Attach(u32 width, u32 height, float scale, u16 background = 0);
    // The renderer and every buffer made go, before the display stops.
    void ReleaseAll();
    std::vector<u16> Pixels(cQNBuffer* target);
    u16 At(cQNBuffer* target, u32 x, u32 y);

    std::unique_ptr<cBlockRenderer> m_renderer;
    cQNBuffer* m_target = nullptr;

private:
    std::vector<cQNBuffer*> m_buffers;
};

} // namespace modeltest
