// BMP decoding and span-image draws on a display of 5-6-5:
// - a 24-bit 1024 x 768 BMP in $TMPDIR, warm, through cQNImageLoader::LoadFromFile, beside
//   stb_image's stbi_load (3 channels) alone and with a plain packing loop to 5-6-5;
// - the sprite-like 1024 x 768 picture drawn into a 1024 x 768 buffer as a span image
//   (one to one, stretched by 2 and translucent) beside the keyed Blit of the same picture
//   as a cQNBuffer.
#include "SpritePicture.h"

#include "editor/model/BlendTables.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNImageLoader.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/resources/QNSpanImage.h"
#include "platform/PlatPaths.h"
#include "tests/support/ScriptedFramework.h"

#include <benchmark/benchmark.h>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb/stb_image.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;
constexpr u16 kKey = 0xF81F;

// The program's framework with its display started, and the blend tables of its format.
cQNFrameworkW95* Framework() {
    static cQNFrameworkW95* framework = [] {
        cQNFrameworkW95* made = voxtest::ScriptedFramework();
        sQNPixelFormat format;
        BuildBlendTables(*made->GetDisplay()->GetPixelFormat(&format));
        return made;
    }();
    return framework;
}

// ---- BMP decoding --------------------------------------------------------------------

const std::string& BMPFile() {
    static const std::string path = [] {
        std::mt19937 random(5);
        const u32 row = (kWidth * 3 + 3) & ~3u;
        std::vector<u8> bytes(54 + size_t(row) * kHeight);
        const auto put32 = [&](size_t at, u32 v) {
            for (int i = 0; i < 4; ++i) {
                bytes[at + i] = static_cast<u8>(v >> (8 * i));
            }
        };
        bytes[0] = 'B';
        bytes[1] = 'M';
        put32(2, static_cast<u32>(bytes.size()));
        put32(10, 54);
        put32(14, 40);
        put32(18, kWidth);
        put32(22, kHeight);
        bytes[26] = 1;
        bytes[28] = 24;
        // A picture with smooth areas and noise, as textures have.
        for (u32 y = 0; y < kHeight; ++y) {
            for (u32 x = 0; x < kWidth; ++x) {
                u8* p = &bytes[54 + size_t(y) * row + 3 * x];
                p[0] = static_cast<u8>(x / 4 + (random() & 7));
                p[1] = static_cast<u8>(y / 3 + (random() & 7));
                p[2] = static_cast<u8>((x + y) / 8);
            }
        }
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() /
            ("voxwright-bench-" + std::to_string(std::random_device()()) + ".bmp");
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file.string();
    }();
    return path;
}

// The time column is the time per image; bytes are those of the file.
void Report(benchmark::State& state) {
    const auto size = std::filesystem::file_size(BMPFile());
    state.SetBytesProcessed(i64(state.iterations()) * i64(size));
}

void LoaderLoadFromFile(benchmark::State& state) {
    Framework();
    auto* loader = new cQNImageLoader();
    loader->AddRef();
    cQNString path(plat::MapToWindowsPath(BMPFile(), false));
    for (auto _ : state) {
        cIQNBuffer* image = nullptr;
        if (!loader->LoadFromFile(&path, &image, false, 4, 16, false)) {
            std::abort();
        }
        image->Release();
    }
    loader->Release();
    Report(state);
}
BENCHMARK(LoaderLoadFromFile)->Unit(benchmark::kMillisecond);

// stbi_load alone, and the like-for-like reference: decoded and packed into 16-bit pixels
// of a fresh image.
void StbLoad(benchmark::State& state, bool pack) {
    for (auto _ : state) {
        int w = 0;
        int h = 0;
        int n = 0;
        stbi_uc* rgb = stbi_load(BMPFile().c_str(), &w, &h, &n, 3);
        if (!rgb) {
            std::abort();
        }
        if (pack) {
            std::vector<u16> image(size_t(w) * h);
            for (size_t i = 0; i < image.size(); ++i) {
                const stbi_uc* p = rgb + 3 * i;
                image[i] = static_cast<u16>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            }
            benchmark::DoNotOptimize(image.data());
        }
        benchmark::DoNotOptimize(rgb);
        stbi_image_free(rgb);
    }
    Report(state);
}
BENCHMARK_CAPTURE(StbLoad, alone, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StbLoad, packed565, true)->Unit(benchmark::kMillisecond);

// ---- span draws ----------------------------------------------------------------------

struct sPictures {
    cQNBuffer* picture = nullptr; // the keyed cQNBuffer
    cQNSpanImage* span = nullptr;
    cQNBuffer* target = nullptr;
};

cQNBuffer* NewBuffer() {
    cQNBuffer* buffer = nullptr;
    if (!Framework()->GetDisplay()->CreateBuffer(&buffer) ||
        !buffer->Init(kWidth, kHeight, sQNPixelFormat(4), nullptr, sQNZFormat{}, 0, false)) {
        std::abort();
    }
    return buffer;
}

sPictures& Pictures() {
    static sPictures pictures = [] {
        sPictures made;
        made.picture = NewBuffer();
        const std::vector<u16> pixels = SpritePicture(kWidth, kHeight);
        made.picture->Lock(0x40);
        for (u32 y = 0; y < kHeight; ++y) {
            u16* row = reinterpret_cast<u16*>(made.picture->GetBits() +
                                              size_t(y) * made.picture->GetPitch());
            std::copy(pixels.begin() + size_t(y) * kWidth, pixels.begin() + size_t(y + 1) * kWidth,
                      row);
        }
        made.picture->Unlock(0x40);
        made.picture->SetColorKey(kKey);
        made.span = new cQNSpanImage();
        made.span->AddRef();
        if (!made.span->BuildFromBuffer(made.picture)) {
            std::abort();
        }
        made.target = NewBuffer();
        made.target->FillAll(0x1234, nullptr);
        return made;
    }();
    return pictures;
}

void ReportPixels(benchmark::State& state, u64 pixels) {
    state.counters["pixels/s"] = benchmark::Counter(double(pixels) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

const sQNRect kAll{0, 0, i32(kWidth), i32(kHeight)};

void BufferKeyedBlit(benchmark::State& state) {
    sPictures& p = Pictures();
    for (auto _ : state) {
        if (!p.target->Blit(p.picture, &kAll, &kAll, nullptr)) {
            std::abort();
        }
        benchmark::ClobberMemory();
    }
    ReportPixels(state, u64(kWidth) * kHeight);
}
BENCHMARK(BufferKeyedBlit);

// The span draws write into memory that the caller opens.
template <class Draw> void SpanDraw(benchmark::State& state, Draw draw) {
    sPictures& p = Pictures();
    p.target->Lock(0x40);
    for (auto _ : state) {
        if (!draw(p)) {
            std::abort();
        }
        benchmark::ClobberMemory();
    }
    p.target->Unlock(0x40);
    ReportPixels(state, u64(kWidth) * kHeight);
}

void SpanBlitTo(benchmark::State& state) {
    SpanDraw(state, [](sPictures& p) { return p.span->BlitTo(p.target, &kAll, &kAll, nullptr); });
}
BENCHMARK(SpanBlitTo);

// The middle half of the picture stretched by 2 over the whole target.
void SpanStretchBy2(benchmark::State& state) {
    const sQNRect middle{i32(kWidth / 4), i32(kHeight / 4), i32(kWidth * 3 / 4),
                         i32(kHeight * 3 / 4)};
    SpanDraw(state, [&](sPictures& p) {
        return p.span->StretchBlitTo(p.target, &middle, &kAll, nullptr);
    });
}
BENCHMARK(SpanStretchBy2);

void SpanTranslucent(benchmark::State& state) {
    SpanDraw(state, [](sPictures& p) {
        return QNSpanBlitTranslucent(p.span, p.target, 0.5f, &kAll, &kAll, nullptr);
    });
}
BENCHMARK(SpanTranslucent);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    std::filesystem::remove(BMPFile(), ignored);
    return 0;
}
