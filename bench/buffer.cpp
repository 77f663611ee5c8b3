// Blits, fills and conversions of 1024 x 768 16-bit buffers through cQNBuffer, each beside
// memcpy or memset of the same 1,572,864 bytes.
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 2;
constexpr u32 kKey = 0xF81F;

// A display over a layer device of its own.
class cBenchDisplay : public cQNDisplayW95 {
public:
    plat::SurfaceDevice* GetDirectDraw() override { return &m_device; }
    plat::SurfaceCaps* GetCaps() override { return &m_caps; }

private:
    plat::SurfaceDevice m_device;
    plat::SurfaceCaps m_caps;
};

cBenchDisplay& Display() {
    static cBenchDisplay display;
    static bool started = [] {
        QNBufferSystemStartup(&display);
        return true;
    }();
    (void)started;
    return display;
}

cQNBuffer* NewBuffer() {
    Display();
    cQNBuffer* buffer = new cQNBuffer();
    if (!buffer->Init(kWidth, kHeight, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
        std::abort();
    }
    return buffer;
}

// Fills the buffer row by row with what pixel(x, y) answers.
template <class F> void Paint(cQNBuffer* buffer, F pixel) {
    buffer->Lock(0x40);
    for (u32 y = 0; y < kHeight; ++y) {
        u16* row = reinterpret_cast<u16*>(buffer->GetBits() + size_t(y) * buffer->GetPitch());
        for (u32 x = 0; x < kWidth; ++x) {
            row[x] = static_cast<u16>(pixel(x, y));
        }
    }
    buffer->Unlock(0x40);
}

void Memcpy(benchmark::State& state) {
    std::vector<u8> from(kBytes, 0x5A);
    std::vector<u8> to(kBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
}
BENCHMARK(Memcpy);

void Memset(benchmark::State& state) {
    std::vector<u8> to(kBytes);
    for (auto _ : state) {
        std::memset(to.data(), 0x34, kBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
}
BENCHMARK(Memset);

void Blit(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    Paint(src, [](u32 x, u32 y) { return x * 7 + y; });
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, nullptr, nullptr, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    src->Release();
    dst->Release();
}
BENCHMARK(Blit);

// Sprite art: runs of key and of colour, 4 to 96 pixels long, about half of each.
void BlitKeyedRuns(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    std::mt19937 random(7);
    std::uniform_int_distribution<u32> length(4, 96);
    bool key = false;
    u32 left = 0;
    size_t keyed = 0;
    Paint(src, [&](u32 x, u32 y) -> u32 {
        if (left == 0) {
            key = !key;
            left = length(random);
        }
        --left;
        keyed += key;
        return key ? kKey : (x ^ y) & 0x7BEF;
    });
    src->SetColorKey(kKey);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, nullptr, nullptr, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    state.counters["keyed"] = double(keyed) / (kWidth * kHeight);
    src->Release();
    dst->Release();
}
BENCHMARK(BlitKeyedRuns);

void BlitKeyedAlternating(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    Paint(src, [](u32 x, u32 y) -> u32 { return (x + y) % 2 ? kKey : 0x1234; });
    src->SetColorKey(kKey);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, nullptr, nullptr, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    src->Release();
    dst->Release();
}
BENCHMARK(BlitKeyedAlternating);

// A sprite sheet mirrored left-right, blitted over the left edge: the clipped path.
void BlitMirroredClipped(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    Paint(src, [](u32 x, u32 y) { return x * 7 + y; });
    src->SetBlitFlags(0x004);
    const sQNRect from{0, 0, i32(kWidth), i32(kHeight)};
    const sQNRect to{-i32(kWidth) / 4, 0, i32(kWidth) * 3 / 4, i32(kHeight)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, &from, &to, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes) * 3 / 4);
    src->Release();
    dst->Release();
}
BENCHMARK(BlitMirroredClipped);

// A 512 x 384 picture zoomed twice to the whole buffer (range 0 = 0), or to a rect that
// reaches 100 pixels past every edge (range 0 = 1), so that the clip keeps the scale.
void StretchBlit(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    Paint(src, [](u32 x, u32 y) { return x * 7 + y; });
    const sQNRect from{0, 0, i32(kWidth) / 2, i32(kHeight) / 2};
    const i32 out = state.range(0) ? 100 : 0;
    const sQNRect to{-out, -out, i32(kWidth) + out, i32(kHeight) + out};
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->StretchBlit(src, &from, &to, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    src->Release();
    dst->Release();
}
BENCHMARK(StretchBlit)->Arg(0)->Arg(1);

void FillAll(benchmark::State& state) {
    cQNBuffer* dst = NewBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->FillAll(0x1234, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    dst->Release();
}
BENCHMARK(FillAll);

void ConvertPixels(benchmark::State& state) {
    cQNBuffer* buffer = NewBuffer();
    Paint(buffer, [](u32 x, u32 y) { return (x * 31 + y * 17) & 0x7FFF; });
    for (auto _ : state) {
        benchmark::DoNotOptimize(buffer->ConvertPixels(5, 7));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    buffer->Release();
}
BENCHMARK(ConvertPixels);

} // namespace

BENCHMARK_MAIN();
