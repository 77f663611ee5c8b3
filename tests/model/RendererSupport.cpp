/*
 * Keeps the display, the buffers and the renderer of a test in one order of life. A test calls
 * StartDisplay first, since the buffers are made through the running display. MakeTarget and
 * MakeImage put what they make in m_buffers, Attach lights the renderer and sets it on such a
 * target, and Pixels and At read the result back under a lock. ReleaseAll then undoes this in
 * reverse.
 */
#include "RendererSupport.h"

#include "framework/graphics/QNDisplayW95.h"

namespace modeltest {

// Takes the top 5, 6 and 5 bits of red, green and blue and drops alpha: 0xFFFF00FF gives 31, 0 and
// 31, which is 0xF81F.
u16 Pixel565(u32 argb) {
    return static_cast<u16>((((argb >> 19) & 31) << 11) | (((argb >> 10) & 63) << 5) |
                            ((argb >> 3) & 31));
}

u16 Pixel555(u32 argb) {
    return static_cast<u16>((((argb >> 19) & 31) << 10) | (((argb >> 11) & 31) << 5) |
                            ((argb >> 3) & 31));
}

void RendererTest::SetUp() {
    DisplayFixture::SetUp();
}

void RendererTest::TearDown() {
    ReleaseAll();
    DisplayFixture::TearDown();
}

void RendererTest::ReleaseAll() {
    if (m_renderer) {
        // The renderer lets go of its target before the buffers lose their references below.
        // m_target only points at a buffer listed in m_buffers, so it is cleared, not released.
        m_renderer->SetTarget(nullptr);
        m_renderer.reset();
    }
    for (cQNBuffer* buffer : m_buffers) {
        buffer->Release();
    }
    m_buffers.clear();
    m_target = nullptr;
}

void RendererTest::StartDisplay(u32 layout) {
    m_script->layout = layout;
    ASSERT_TRUE(Start({}));
}

cQNBuffer* RendererTest::MakeTarget(u32 width, u32 height, u16 background) {
    cQNBuffer* buffer = nullptr;
    EXPECT_TRUE(Display().CreateBuffer(&buffer));
    if (!buffer) {
        return nullptr;
    }
    // Listed before Init, so a buffer whose Init fails is still released by ReleaseAll.
    m_buffers.push_back(buffer);
    sQNPixelFormat format;
    Display().GetPixelFormat(&format);
    EXPECT_TRUE(buffer->Init(width, height, sQNPixelFormat(format.code), nullptr, {}, 0, false));
    EXPECT_TRUE(buffer->Lock(1));
    buffer->FillAll(background, nullptr);
    buffer->Unlock(1);
    return buffer;
}

cQNBuffer* RendererTest::MakeImage(u32 width, u32 height,
                                   const std::function<u32(u32, u32)>& argb) {
    cQNBuffer* image = nullptr;
    EXPECT_TRUE(Display().CreateBuffer(&image));
    if (!image) {
        return nullptr;
    }
    m_buffers.push_back(image);
    EXPECT_TRUE(image->Init(width, height, sQNPixelFormat(10), nullptr, {}, 0, false));
    EXPECT_TRUE(image->Lock(0x40));
    u8* bits = image->GetBits();
    for (u32 y = 0; bits && y < height; ++y) {
        u32* row = reinterpret_cast<u32*>(bits + static_cast<u64>(y) * image->GetPitch());
        for (u32 x = 0; x < width; ++x) {
            row[x] = argb(x, y);
        }
    }
    image->Unlock(0x40);
    return image;
}

cBlockRenderer& RendererTest::Attach(u32 width, u32 height, float scale, u16 background) {
    m_target = MakeTarget(width, height, background);
    m_renderer = std::make_unique<cBlockRenderer>();
    m_renderer->SetScale(scale);
    m_renderer->ComputeLighting(0, 0);
    m_renderer->SetTarget(m_target);
    return *m_renderer;
}

std::vector<u16> RendererTest::Pixels(cQNBuffer* target) {
    std::vector<u16> out;
    EXPECT_TRUE(target->Lock(0x80));
    // Goes row by row, so pixel (x, y) lands at y * width + x.
    for (u32 y = 0; y < target->GetHeight(); ++y) {
        for (u32 x = 0; x < target->GetWidth(); ++x) {
            out.push_back(static_cast<u16>(target->GetPixel(x, y)));
        }
    }
    target->Unlock(0x80);
    return out;
}

u16 RendererTest::At(cQNBuffer* target, u32 x, u32 y) {
    EXPECT_TRUE(target->Lock(0x80));
    const u16 v = static_cast<u16>(target->GetPixel(x, y));
    target->Unlock(0x80);
    return v;
}

} // namespace modeltest
