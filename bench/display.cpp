// Frames presented through the display's PresentFrame without a screen (SDL's offscreen
// driver), at 800 x 600 and 1024 x 768 in a window, each beside memcpy of the frame's
// width x height x 2 bytes. The present splits into the conversion into the window's
// format (measured alone, with SSE2 and with AVX2) and the rest: a present of one pixel
// costs the rest alone. The same frames shown through a renderer's texture, as a window
// of the full-screen form does, give the renderer's road for comparison.
#include "BenchDisplay.h"

#include "framework/graphics/QNDDPrimarySurface.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "platform/PlatDisplay.h"
#include "platform/PlatFrameConvert.h"
#include "platform/PlatProcessor.h"
#include "platform/PlatQueue.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

using cOpenDisplay = cBenchDisplay;

// Reports frames per second and bytes per second. Bytes are counted at 2 per pixel, the size of
// the 16-bit source, for every caller: 800 x 600 gives 960,000. This keeps the rates comparable
// with memcpy even where the output has 4 bytes per pixel.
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
    // The buffer is filled once, under a lock that is given back before the loop, so the timed
    // part holds nothing but the present.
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
        // Goes straight to the windowed primary instead of through PresentFrame, because only here
        // can the rectangle be cut to one pixel. The difference from BM_PresentFrame at the same
        // size is roughly the cost of the pixels.
        primary->Blt(open.Buffer().GetColorSurface(), &one, &one);
    }
    // Only the frame rate is reported; a byte rate for the full frame would be false with one
    // pixel copied.
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ConvertFrame(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    // This switch outlives the benchmark, so it is turned on again after the loop; otherwise later
    // runs in the same process would keep the setting of this one.
    plat::AllowAvx2ForTesting(state.range(2) != 0);
    std::vector<u16> frame(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < frame.size(); ++i) {
        // Spreads the index over 16 bits so that neighbouring pixels differ. Index 1 gives
        // 0x9E3779B1 >> 16 = 0x9E37; index 2 gives 0x13C6E, which the cast cuts to 0x3C6E.
        frame[i] = static_cast<u16>(i * 2654435761u >> 16);
    }
    std::vector<u32> shown(frame.size());
    for (auto _ : state) {
        // The row lengths are in bytes: at width 800 the source advances 1600 and the output 3200.
        plat::ConvertFrame(reinterpret_cast<const u8*>(frame.data()), width * 2, plat::kLayout565,
                           reinterpret_cast<u8*>(shown.data()), width * 4,
                           plat::FrameForm::XRGB8888, static_cast<i32>(width),
                           static_cast<i32>(height));
        // Nothing reads the output, so these two calls keep the compiler from dropping the writes.
        benchmark::DoNotOptimize(shown.data());
        benchmark::ClobberMemory();
    }
    plat::AllowAvx2ForTesting(true);
    state.SetLabel(state.range(2) ? "AVX2" : "SSE2");
    SetSize(state, width, height);
}

// Window procedure for the bench window: answers 0 to every message and does nothing else.
plat::Word Quiet(plat::WindowHandle, u32, plat::Word, plat::Word) {
    return 0;
}

// A window of the full-screen form (not entering full screen) shows through a renderer.
void BM_PresentThroughRenderer(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    plat::DisplayDevice* device = nullptr;
    if (plat::CreateDisplayDevice(nullptr, &device) != plat::kSurfaceOk) {
        state.SkipWithError("no display");
        return;
    }
    // The device already exists at this point, so a failure here has to release it before leaving.
    plat::WindowHandle window = plat::CreateMainWindow({"Bench", width, height, true}, Quiet);
    if (!window) {
        device->Release();
        state.SkipWithError("no window");
        return;
    }
    state.SetLabel(plat::GetRendererName());
    std::vector<u16> frame(static_cast<size_t>(width) * height, 0x7BEF);
    const plat::SurfaceRect all{0, 0, static_cast<i32>(width), static_cast<i32>(height)};
    const plat::SurfaceRect one{0, 0, 1, 1};
    // The third argument chooses between the whole frame and a single pixel. The one-pixel run
    // shows what a present costs apart from its pixels, as BM_PresentOnePixel does for the other
    // road.
    const plat::SurfaceRect& rect = state.range(2) ? one : all;
    for (auto _ : state) {
        plat::ShowOnScreen(reinterpret_cast<const u8*>(frame.data()), static_cast<i32>(width) * 2,
                           rect, 0, 0);
    }
    // Taken down in reverse order of creation: window, then device, then the display once nothing
    // uses it. Clearing the queue last keeps leftover messages from reaching the next benchmark.
    plat::DestroyWindow(window);
    device->Release();
    plat::CloseDisplayIfUnused();
    plat::ClearMessageQueue();
    state.counters["frames/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Memcpy(benchmark::State& state) {
    const u32 width = static_cast<u32>(state.range(0));
    const u32 height = static_cast<u32>(state.range(1));
    const size_t bytes = static_cast<size_t>(width) * height * 2;
    // Both vectors are written when they are made, so their memory is already in place and the
    // loop measures copying alone.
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

// Adds the flag as a third argument, read as range(2). Each benchmark gets four runs: both sizes
// with 0, then both with 1.
void SizesAndSwitch(benchmark::internal::Benchmark* b) {
    for (i64 flag : {0, 1}) {
        b->Args({800, 600, flag})->Args({1024, 768, flag});
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_PresentFrame)->Apply(Sizes);
BENCHMARK(BM_PresentOnePixel)->Apply(Sizes);
// Empty names leave width and height bare, so a run reads BM_ConvertFrame/800/600/avx2:1.
BENCHMARK(BM_ConvertFrame)->Apply(SizesAndSwitch)->ArgNames({"", "", "avx2"});
BENCHMARK(BM_PresentThroughRenderer)->Apply(SizesAndSwitch)->ArgNames({"", "", "one_pixel"});
BENCHMARK(BM_Memcpy)->Apply(Sizes);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
