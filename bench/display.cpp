// Frames presented through the display's PresentFrame without a screen (SDL's offscreen
// driver), at 800 x 600 and 1024 x 768 in a window, each beside memcpy of the frame's
// width x height x 2 bytes. The present splits into the copy into the texture and the
// renderer's copy-and-present: a present of one pixel costs the second alone.
#include "BenchDisplay.h"

#include "framework/graphics/QNDDPrimarySurface.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatDisplay.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using cOpenDisplay = cBenchDisplay;

void SetSize(benchmark::State& state, u32 width, u32 height) {
    const double bytes = static_cast<double>(width) * height * 2;
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BM_PresentFrame(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    cOpenDisplay open(width, height);
    if (!open.Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    state.SetLabel(plat::GetRendererName());
    open.Buffer().Lock(1);
    open.Buffer().FillAll(open.Display().MakeColor(200, 120, 40), nullptr);
    open.Buffer().Unlock(1);
    for (auto _ : state) {
        open.Display().PresentFrame();
    }
    SetSize(state, width, height);
}

// The renderer's part: a present whose copy into the texture is one pixel.
void BM_PresentOnePixel(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    cOpenDisplay open(width, height);
    if (!open.Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    state.SetLabel(plat::GetRendererName());
    cQNDDSurface* primary = open.Buffer().GetWindowedPrimary();
    const sQNRect one{0, 0, 1, 1};
    for (auto _ : state) {
        primary->Blt(open.Buffer().GetColorSurface(), &one, &one);
    }
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    const size_t bytes = static_cast<size_t>(width) * height * 2;
    std::vector<u8> from(bytes, 0x5A);
    std::vector<u8> to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    SetSize(state, width, height);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({800, 600})->Args({1024, 768})->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PresentFrame)->Apply(Sizes);
BENCHMARK(BM_PresentOnePixel)->Apply(Sizes);
BENCHMARK(BM_Memcpy)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
