// The 3-D device's calls replayed through fixed-function GL in an OSMesa context, as an
// independent rasteriser: the oracle test compares the two, the renderer's benchmark
// times them. Only built where OSMesa is found; nothing else links it.
#pragma once

#include "platform/PlatDevice3D.h"

#include <map>
#include <vector>

namespace voxtest {

using plat::u16;
using plat::u32;

class cGLReplay {
public:
    // A 5-6-5 context when OSMesa takes one, else RGBA8 read back as 5-6-5. Runs
    // llvmpipe on one thread unless LP_NUM_THREADS says otherwise.
    cGLReplay(u32 width, u32 height);
    ~cGLReplay();
    cGLReplay(const cGLReplay&) = delete;
    cGLReplay& operator=(const cGLReplay&) = delete;

    bool IsReady() const { return m_context != nullptr; }
    bool Is565() const { return m_is565; }

    // The device's states and values (PlatDevice3D.h).
    void SetRenderState(u32 state, u32 value);
    void SetStageState(u32 stage, u32 state, u32 value);
    // The texture's levels are uploaded the first time it is bound.
    void SetTexture(u32 stage, plat::Texture* texture);
    void Draw(u32 type, u32 vertexFormat, const void* vertices, u32 count);
    void Finish();

    // The colour buffer as 5-6-5 pixels, rows top down.
    void SetPixels(const std::vector<u16>& pixels);
    std::vector<u16> Pixels();

private:
    void ApplyStages(u32 coordSets, const unsigned char* base, u32 stride);
    unsigned TextureName(plat::Texture* texture);

    void* m_context = nullptr;
    bool m_is565 = false;
    u32 m_width, m_height;
    std::vector<unsigned char> m_buffer;
    // The device's states by their numbers.
    static constexpr u32 kRenderStates = 4;
    static constexpr u32 kStageStates = 14;
    u32 m_render[kRenderStates] = {};
    u32 m_stages[2][kStageStates] = {};
    plat::Texture* m_textures[2] = {nullptr, nullptr};
    std::map<plat::Texture*, unsigned> m_names;
    unsigned m_white = 0;
};

} // namespace voxtest
