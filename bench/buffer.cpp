// Blits, fills, conversions, blends and lines of 1024 x 768 16-bit buffers through
// cQNBuffer, beside memcpy or memset of the same 1,572,864 bytes and plain loops.
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "platform/PlatProcessor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;
constexpr size_t kBytes = size_t(kWidth) * kHeight * 2;
// Full red and full blue without green in 5-6-5: magenta, the value treated as transparent in the
// keyed benchmarks.
constexpr u32 kKey = 0xF81F;

// A display over a layer device of its own.
class cBenchDisplay : public cQNDisplayW95 {
public:
    // Hands the buffers this object's own device in place of the base class's, so no window has to
    // be opened.
    plat::SurfaceDevice* GetDirectDraw() override { return &m_device; }
    plat::SurfaceCaps* GetCaps() override { return &m_caps; }

private:
    plat::SurfaceDevice m_device;
    plat::SurfaceCaps m_caps;
};

// The display is constructed before the buffer system is started with its address, and the
// initialiser of the second static runs that start once, however often this is called.
cBenchDisplay& Display() {
    static cBenchDisplay display;
    static bool started = [] {
        QNBufferSystemStartup(&display);
        return true;
    }();
    (void)started;
    return display;
}

// The caller owns the one reference and must release it. A buffer that cannot be made ends the
// process, so callers do not test for null.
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
    // The lock and unlock values must match. The pixel function is called from left to right and
    // from top to bottom, an order PaintKeyedRuns depends on.
    buffer->Lock(0x40);
    for (u32 y = 0; y < kHeight; ++y) {
        // Rows are found by the pitch, which may be larger than the 2,048 bytes of pixels in a
        // row.
        u16* row = reinterpret_cast<u16*>(buffer->GetBits() + size_t(y) * buffer->GetPitch());
        for (u32 x = 0; x < kWidth; ++x) {
            row[x] = static_cast<u16>(pixel(x, y));
        }
    }
    buffer->Unlock(0x40);
}

// The two calls after the copy make the compiler treat the target as read, so it cannot drop a
// copy whose result nobody uses.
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

// Sets one repeated byte, so it compares with FillAll in bytes moved, not in the pattern written:
// 0x1234 has two different bytes.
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

// Null rectangles stand for the whole buffer, hence the full byte count below.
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

// Sprite art: runs of key and of colour, 4 to 96 pixels long, about half of each. Answers
// the share of key pixels.
double PaintKeyedRuns(cQNBuffer* src) {
    std::mt19937 random(7);
    std::uniform_int_distribution<u32> length(4, 96);
    // These variables outlive a single pixel, so a run that reaches the end of a row goes on in
    // the next one. With nothing left at the start, the first pixel flips this to true and the
    // picture opens with a run of key.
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
        // The mask clears bit 15, which the key has set, so a colour pixel cannot be counted as
        // colour and then skipped as key.
        return key ? kKey : (x ^ y) & 0x7BEF;
    });
    // Without this the blit would copy the key pixels like any others.
    src->SetColorKey(kKey);
    return double(keyed) / (kWidth * kHeight);
}

void BlitKeyedRuns(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    const double keyed = PaintKeyedRuns(src);
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, nullptr, nullptr, nullptr));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    state.counters["keyed"] = keyed;
    src->Release();
    dst->Release();
}
BENCHMARK(BlitKeyedRuns);

void BlitKeyedAlternating(benchmark::State& state) {
    cQNBuffer* src = NewBuffer();
    cQNBuffer* dst = NewBuffer();
    // A checkerboard: neighbours in a row differ, so no run is longer than one pixel and skipping
    // or copying whole runs gains nothing. Half the pixels are key, about as in the test with long
    // runs.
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
    // Runs from column -256 to 768, as wide as the source, so nothing is scaled and a quarter
    // falls off the left edge. The width is cast before the minus sign because it is unsigned.
    const sQNRect to{-i32(kWidth) / 4, 0, i32(kWidth) * 3 / 4, i32(kHeight)};
    for (auto _ : state) {
        benchmark::DoNotOptimize(dst->Blit(src, &from, &to, nullptr));
    }
    // Counts the visible three quarters: 1,179,648 bytes a round.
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
    // With 100 the target is 1,224 x 968, a zoom of about 2.39 across and 2.52 down, instead of
    // exactly 2. The visible part is the whole buffer in both cases, so the byte count is the
    // same.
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
        // Works on the one buffer in place, so from the second round on the input is what the
        // round before left there.
        benchmark::DoNotOptimize(buffer->ConvertPixels(5, 7));
    }
    state.SetBytesProcessed(i64(state.iterations()) * i64(kBytes));
    buffer->Release();
}
BENCHMARK(ConvertPixels);

// Blends ---------------------------------------------------------------------------------
// AlphaBlit and AdditiveBlit of the whole buffer; arguments: alpha x 100, keyed source,
// and (for the product) whether AVX2 may be used. The plain loops write the formulas
// pixel by pixel; each product run is checked once against them before the timing.

std::vector<u16> Copy(cQNBuffer* buffer) {
    // Packs the rows without the pitch's padding, so that pixel (x, y) is at y * 1024 + x and two
    // pictures can be compared as plain vectors.
    std::vector<u16> out(size_t(kWidth) * kHeight);
    buffer->Lock(0x80);
    for (u32 y = 0; y < kHeight; ++y) {
        std::memcpy(&out[size_t(y) * kWidth], buffer->GetBits() + size_t(y) * buffer->GetPitch(),
                    kWidth * 2);
    }
    buffer->Unlock(0x80);
    return out;
}

constexpr u32 kMasks565[3] = {0xF800, 0x07E0, 0x001F};

// The channels are blended where they stand in the pixel, and the mask then drops what falls below
// a channel's lowest bit. Full red over black at alpha 0.5: 0xF800 gives 31,744, which is 0x7C00,
// and the mask leaves 0x7800, red 15 of 31.
void PlainAlpha(u16* dst, const u16* src, size_t n, float alpha, bool keyed) {
    for (size_t i = 0; i < n; ++i) {
        if (keyed && src[i] == kKey) {
            continue;
        }
        u32 out = 0;
        for (u32 m : kMasks565) {
            out |= u32(std::nearbyint(float(dst[i] & m) * (1.0f - alpha) +
                                      float(src[i] & m) * alpha)) &
                   m;
        }
        dst[i] = u16(out);
    }
}

// The target is weakened by alpha and the source is added in full.
void PlainAdditive(u16* dst, const u16* src, size_t n, float alpha, bool keyed) {
    constexpr u32 kShift[3] = {11, 5, 0};
    constexpr u32 kBits[3] = {5, 6, 5};
    for (size_t i = 0; i < n; ++i) {
        if (keyed && src[i] == kKey) {
            continue;
        }
        u32 out = 0;
        for (int c = 0; c < 3; ++c) {
            const u32 max = (1u << kBits[c]) - 1;
            // Widens a channel to 0 to 255, rounding down: 16 of 31 becomes 4080 / 31 = 131.
            const u32 d = ((dst[i] >> kShift[c]) & max) * 255 / max;
            const u32 s = ((src[i] >> kShift[c]) & max) * 255 / max;
            // The sum is not clamped but keeps its low eight bits. With both channels at 255 and
            // alpha 0.5, 382.5 rounds to the even 382, the mask leaves 126, and a five-bit channel
            // ends as 15.
            const u32 v = u32(std::nearbyint(float(d) * (1.0f - alpha) + float(s))) & 0xFF;
            out |= (v >> (8 - kBits[c])) << kShift[c];
        }
        dst[i] = u16(out);
    }
}

// Whoever receives this owns both buffers and releases them.
struct sBlendSetup {
    cQNBuffer* src;
    cQNBuffer* dst;
    float alpha;
    bool keyed;
};

sBlendSetup SetUpBlend(benchmark::State& state) {
    // The library's arguments are whole numbers, so alpha comes as a percentage: 50 means 0.5.
    sBlendSetup b{NewBuffer(), NewBuffer(), float(state.range(0)) / 100.0f, state.range(1) != 0};
    if (b.keyed) {
        state.counters["keyed"] = PaintKeyedRuns(b.src);
    } else {
        Paint(b.src, [](u32 x, u32 y) { return (x * 37 + y * 11) & 0xFFFF; });
    }
    Paint(b.dst, [](u32 x, u32 y) { return (x * 5 + y * 301) & 0xFFFF; });
    return b;
}

void BlendBlit(benchmark::State& state, bool additive) {
    sBlendSetup b = SetUpBlend(state);
    // A setting for the whole process: it is made before the checked run, so that check and timing
    // use the same code path, and is turned back on at the end for the benchmarks that follow.
    plat::AllowAvx2ForTesting(state.range(2) != 0);
    const sQNRect all{0, 0, i32(kWidth), i32(kHeight)};
    auto run = [&] {
        return additive ? b.dst->AdditiveBlit(b.src, &all, &all, b.alpha)
                        : b.dst->AlphaBlit(b.src, &all, &all, b.alpha);
    };
    // Taken before the first run, because the blit changes the target it reads from.
    std::vector<u16> expected = Copy(b.dst);
    const std::vector<u16> source = Copy(b.src);
    (additive ? PlainAdditive : PlainAlpha)(expected.data(), source.data(), expected.size(),
                                            b.alpha, b.keyed);
    run();
    // Exact equality is required, not a tolerance. After an error the timed loop is not entered,
    // but the clean-up below still runs.
    if (Copy(b.dst) != expected) {
        state.SkipWithError("the blit differs from the plain loop");
    }
    for (auto _ : state) {
        // The target is not repainted between rounds, so each blend works on the result of the
        // last.
        benchmark::DoNotOptimize(run());
    }
    state.SetItemsProcessed(i64(state.iterations()) * kWidth * kHeight);
    plat::AllowAvx2ForTesting(true);
    b.src->Release();
    b.dst->Release();
}

// Starts from the same pictures as BlendBlit and reports the same unit, so the two rates can be
// compared directly. The vectors are filled before the timing starts.
void PlainBlendLoop(benchmark::State& state, bool additive) {
    sBlendSetup b = SetUpBlend(state);
    std::vector<u16> dst = Copy(b.dst);
    const std::vector<u16> src = Copy(b.src);
    for (auto _ : state) {
        (additive ? PlainAdditive : PlainAlpha)(dst.data(), src.data(), dst.size(), b.alpha,
                                                b.keyed);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(i64(state.iterations()) * kWidth * kHeight);
    b.src->Release();
    b.dst->Release();
}

// Two alphas, with and without key, with and without AVX2: eight variants. The plain loops take no
// AVX2 argument and so have four.
void BlendArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"alpha", "keyed", "avx2"});
    for (i64 alpha : {50, 30}) {
        for (i64 keyed : {0, 1}) {
            for (i64 wide : {0, 1}) {
                b->Args({alpha, keyed, wide});
            }
        }
    }
}

void PlainArgs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"alpha", "keyed"});
    for (i64 alpha : {50, 30}) {
        for (i64 keyed : {0, 1}) {
            b->Args({alpha, keyed});
        }
    }
}

BENCHMARK_CAPTURE(BlendBlit, AlphaBlit, false)->Apply(BlendArgs);
BENCHMARK_CAPTURE(PlainBlendLoop, PlainAlpha, false)->Apply(PlainArgs);
BENCHMARK_CAPTURE(BlendBlit, AdditiveBlit, true)->Apply(BlendArgs);
BENCHMARK_CAPTURE(PlainBlendLoop, PlainAdditive, true)->Apply(PlainArgs);

// Lines ----------------------------------------------------------------------------------
// 10,000 random lines inside the buffer, thickness 1 and 3, beside a plain Bresenham loop;
// 1,000 horizontal lines of thickness 4 beside memset of their bytes. Figures in pixels.

struct sLine {
    i32 x1, y1, x2, y2;
};

// The fixed seed gives both line benchmarks the same lines. The upper limits are included, so x1
// and y1 are at most 1020 and 764, which leaves three columns and rows for the thickness. Values
// in braces are evaluated from left to right, so the draws keep their order.
std::vector<sLine> RandomLines() {
    std::mt19937 random(3);
    std::uniform_int_distribution<i32> x(0, kWidth - 4);
    std::uniform_int_distribution<i32> y(0, kHeight - 4);
    std::vector<sLine> lines(10000);
    for (sLine& l : lines) {
        l = {x(random), y(random), x(random), y(random)};
    }
    return lines;
}

// The pixels a line of thickness t sets: its first square, then what each step adds.
i64 LinePixels(const sLine& l, i64 t) {
    const i64 dx = std::abs(i64(l.x2) - l.x1);
    const i64 dy = std::abs(i64(l.y2) - l.y1);
    // A level or upright line is a plain bar, without the extra width of a square at its ends: ten
    // pixels long at thickness 4 makes 40.
    if (dx == 0 || dy == 0) {
        return (std::max(dx, dy) + 1) * t;
    }
    const i64 major = std::max(dx, dy);
    const i64 minor = std::min(dx, dy);
    // A straight step uncovers t new pixels. A diagonal step moves the square by one both ways and
    // uncovers t * t - (t - 1) * (t - 1) = 2t - 1. For dx = 10, dy = 4 and t = 3 that is 9 + 4 * 5
    // + 6 * 3 = 47.
    return t * t + minor * (2 * t - 1) + (major - minor) * t;
}

void Lines(benchmark::State& state) {
    cQNBuffer* dst = NewBuffer();
    const std::vector<sLine> lines = RandomLines();
    const u32 t = u32(state.range(0));
    i64 pixels = 0;
    for (const sLine& l : lines) {
        pixels += LinePixels(l, t);
    }
    // Held over the whole timing, so locking is not counted in the cost of a line.
    dst->Lock(4);
    for (auto _ : state) {
        for (const sLine& l : lines) {
            dst->DrawLine(l.x1, l.y1, l.x2, l.y2, 0x1234, t);
        }
        benchmark::ClobberMemory();
    }
    dst->Unlock(4);
    state.SetItemsProcessed(i64(state.iterations()) * pixels);
    dst->Release();
}
BENCHMARK(Lines)->ArgName("thickness")->Arg(1)->Arg(3);

void PlainBresenham(benchmark::State& state) {
    std::vector<u16> bits(size_t(kWidth) * kHeight);
    const std::vector<sLine> lines = RandomLines();
    i64 pixels = 0;
    for (const sLine& l : lines) {
        pixels += LinePixels(l, 1);
    }
    for (auto _ : state) {
        for (const sLine& l : lines) {
            const i32 dx = std::abs(l.x2 - l.x1);
            // Kept negative, so that one error value serves both axes. From (0, 0) to (3, 1) the
            // error starts at 3 - 1 = 2, and the loop sets (0, 0), (1, 0), (2, 1) and (3, 1), the
            // four pixels LinePixels counts.
            const i32 dy = -std::abs(l.y2 - l.y1);
            const i32 sx = l.x1 < l.x2 ? 1 : -1;
            const i32 sy = l.y1 < l.y2 ? 1 : -1;
            i32 err = dx + dy;
            i32 x = l.x1;
            i32 y = l.y1;
            for (;;) {
                // Set before the end test, so the last point is drawn and a line of one point
                // still sets its pixel.
                bits[size_t(y) * kWidth + x] = 0x1234;
                if (x == l.x2 && y == l.y2) {
                    break;
                }
                // Fixed before both tests, so that the first step cannot change the second
                // decision; when both hold, the move is diagonal.
                const i32 e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y += sy;
                }
            }
        }
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(i64(state.iterations()) * pixels);
}
BENCHMARK(PlainBresenham);

std::vector<sLine> HorizontalLines() {
    std::mt19937 random(4);
    std::uniform_int_distribution<i32> x(0, kWidth - 1);
    // The last row drawn is y + 3, at most 767, the bottom row of the buffer.
    std::uniform_int_distribution<i32> y(0, kHeight - 4);
    std::vector<sLine> lines(1000);
    for (sLine& l : lines) {
        l.x1 = x(random);
        l.x2 = x(random);
        l.y1 = l.y2 = y(random);
    }
    return lines;
}

void HorizontalLinesT4(benchmark::State& state) {
    cQNBuffer* dst = NewBuffer();
    const std::vector<sLine> lines = HorizontalLines();
    i64 pixels = 0;
    for (const sLine& l : lines) {
        pixels += LinePixels(l, 4);
    }
    dst->Lock(4);
    for (auto _ : state) {
        for (const sLine& l : lines) {
            dst->DrawLine(l.x1, l.y1, l.x2, l.y2, 0x1234, 4);
        }
        benchmark::ClobberMemory();
    }
    dst->Unlock(4);
    state.SetItemsProcessed(i64(state.iterations()) * pixels);
    dst->Release();
}
BENCHMARK(HorizontalLinesT4);

void MemsetHorizontalLines(benchmark::State& state) {
    std::vector<u16> bits(size_t(kWidth) * kHeight);
    const std::vector<sLine> lines = HorizontalLines();
    i64 pixels = 0;
    for (const sLine& l : lines) {
        pixels += LinePixels(l, 4);
    }
    for (auto _ : state) {
        for (const sLine& l : lines) {
            // The ends come in either order, so the left one is looked up: from 10 to 3 it starts
            // at 3 and covers eight pixels, 16 bytes.
            const i32 left = std::min(l.x1, l.x2);
            const size_t bytes = size_t(std::abs(l.x2 - l.x1) + 1) * 2;
            for (i32 row = 0; row < 4; ++row) {
                std::memset(&bits[size_t(l.y1 + row) * kWidth + left], 0x34, bytes);
            }
        }
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(i64(state.iterations()) * pixels);
}
BENCHMARK(MemsetHorizontalLines);

// Rotation ---------------------------------------------------------------------------------
// A 256 x 256 image turned into the 1024 x 768 buffer, in ns per drawn pixel, beside memcpy
// of its 128 KiB and a plain per-pixel quarter-turn loop.

constexpr i32 kSide = 256;

// Returns one reference, which the caller releases. The pixels lie between 0x0800 and 0x0BFF, so
// none equals the 0xFFFF that RotatedBlit uses to recognise untouched pixels.
cQNBuffer* NewImage() {
    Display();
    cQNBuffer* image = new cQNBuffer();
    if (!image->Init(kSide, kSide, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
        std::abort();
    }
    image->Lock(0x40);
    for (i32 y = 0; y < kSide; ++y) {
        u16* row = reinterpret_cast<u16*>(image->GetBits() + size_t(y) * image->GetPitch());
        for (i32 x = 0; x < kSide; ++x) {
            row[x] = u16(0x0800 + ((x * 3 + y * 5) & 0x3FF));
        }
    }
    image->Unlock(0x40);
    return image;
}

// The library multiplies the count by the iterations and divides by the time; inverting that rate
// gives the time for one pixel.
void SetPerPixel(benchmark::State& state, i64 pixels) {
    state.counters["per_pixel"] =
        benchmark::Counter(double(pixels), benchmark::Counter::kIsIterationInvariantRate |
                                               benchmark::Counter::kInvert);
}

void RotatedBlit(benchmark::State& state, int degrees, float scale, bool quarter) {
    cQNBuffer* image = NewImage();
    cQNBuffer* dst = NewBuffer();
    const sQNRect s{0, 0, kSide, kSide};
    const float angle = float(degrees) * 3.14159265f / 180.0f;
    sQNRect box{};
    QNRotatedCorners(&s, angle, &box, nullptr);
    // The turned box's far corner is scaled to size the target, with two pixels to spare for
    // rounding. At 30 degrees and scale 2 the side is about 701, so with the offset of 10 it still
    // fits into the 768 rows.
    const i32 w = i32(float(box.right) * scale) + 2;
    const i32 h = i32(float(box.bottom) * scale) + 2;
    const sQNRect d{10, 10, 10 + w, 10 + h};
    const sQNPoint at{10, 10};
    dst->Lock(0x20);
    auto run = [&] {
        // The quarter turn takes whole degrees and a corner point, the general call an angle in
        // radians, a target rectangle and a scale.
        return quarter ? dst->BlitRotated(image, &s, &at, u32(degrees), 0)
                       : dst->BlitRotatedScaled(image, &s, &d, angle, scale, nullptr);
    };
    // The drawn pixels, counted once on a blank buffer.
    dst->Unlock(0x20);
    dst->Clear(0xFFFF);
    dst->Lock(0x20);
    run();
    i64 pixels = 0;
    for (u32 y = 0; y < kHeight; ++y) {
        const u16* row = reinterpret_cast<const u16*>(dst->GetBits() + size_t(y) * dst->GetPitch());
        // What is no longer 0xFFFF was drawn. The count has to come from the buffer because the
        // number of pixels hit depends on angle and scale.
        pixels += kWidth - std::count(row, row + kWidth, u16(0xFFFF));
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(run());
    }
    dst->Unlock(0x20);
    SetPerPixel(state, pixels);
    state.counters["pixels"] = double(pixels);
    image->Release();
    dst->Release();
}
BENCHMARK_CAPTURE(RotatedBlit, QuarterTurn90, 90, 1.0f, true);
BENCHMARK_CAPTURE(RotatedBlit, QuarterTurn180, 180, 1.0f, true);
BENCHMARK_CAPTURE(RotatedBlit, Angle30, 30, 1.0f, false);
BENCHMARK_CAPTURE(RotatedBlit, Angle30Scale0_5, 30, 0.5f, false);
BENCHMARK_CAPTURE(RotatedBlit, Angle30Scale2, 30, 2.0f, false);

void PlainQuarterTurn(benchmark::State& state) {
    std::vector<u16> src(size_t(kSide) * kSide);
    for (i32 y = 0; y < kSide; ++y) {
        for (i32 x = 0; x < kSide; ++x) {
            src[size_t(y) * kSide + x] = u16(0x0800 + ((x * 3 + y * 5) & 0x3FF));
        }
    }
    std::vector<u16> dst(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // (i, j) goes to (j, w - 1 - i).
        for (i32 j = 0; j < kSide; ++j) {
            for (i32 i = 0; i < kSide; ++i) {
                // Uses the same offset of 10 as RotatedBlit: the first source pixel lands in row
                // 265, column 10. Walking along a source row goes up a target column, so each
                // write is in another row.
                dst[size_t(10 + kSide - 1 - i) * kWidth + 10 + j] = src[size_t(j) * kSide + i];
            }
        }
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    SetPerPixel(state, i64(kSide) * kSide);
}
BENCHMARK(PlainQuarterTurn);

void MemcpyImage(benchmark::State& state) {
    constexpr size_t kImageBytes = size_t(kSide) * kSide * 2;
    std::vector<u8> from(kImageBytes, 0x5A);
    std::vector<u8> to(kImageBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), kImageBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    // Reported for the image's 65,536 pixels, so that the figure stands in the same unit as the
    // rotations.
    SetPerPixel(state, i64(kSide) * kSide);
}
BENCHMARK(MemcpyImage);

} // namespace

BENCHMARK_MAIN();
