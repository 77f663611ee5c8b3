// Textures: ResampleImage16 (5-6-5 with some key pixels) and ResampleImage32 taking a
// 256 x 256 picture to 64 x 64 and to 512 x 512, beside a straightforward two-dimensional
// filter loop of the same kernel and stb_image_resize's stbir_resize_uint8 on the same
// picture as RGBA8 (other filters: a yardstick of speed). Then loading the whole default
// set as the editor's start-up does (categories 0 to 7 with their mip chains, and the 230
// colour textures), beside decoding the same files with stb_image alone.
// Runs without a screen (SDL's offscreen driver) from the build tree, whose data folder
// holds the default pack.
#include "editor/app/EditorApp.h"
#include "editor/model/ImageResample.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/IQNMainWindow.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

// The yardsticks, compiled here for this program alone.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#include <stb/stb_image.h>
#define STB_IMAGE_RESIZE_STATIC
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#include <stb/stb_image_resize.h>

namespace {

// The editor's framework with its display open in a 5-6-5 window and its COM object
// ready, for the whole run.
class cEditorServices {
public:
    // The order matters: the framework is made current and has its command line and its
    // application before OnPreInit runs, and the display is initialised after that, when its mode
    // has been asked for.
    cEditorServices() {
        m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(m_framework);
        cQNCommandLine line("\"C:\\Bench\\bench_textures\" -w -r800x600");
        m_framework->SetCommandLine(&line);
        m_app = CreateEditorApp();
        m_framework->SetApp(m_app);
        // Pre-initialisation asks the display for this mode in a window.
        m_app->GetAppInterface()->OnPreInit();
        // COM is initialised only when the display has come up, and Started reports true only when
        // both have.
        m_started = m_framework->GetMemberDisplay()->Init() && m_framework->GetCOM()->Initialize();
    }
    // Undoes the constructor: COM goes first, then the display, and the application is detached
    // from the framework before it is destroyed.
    ~cEditorServices() {
        m_framework->GetCOM()->GetInterface()->Shutdown();
        // There may be no window, for instance when the display did not start. The window is told
        // that it is closing before the display shuts down.
        if (cIQNMainWindow* window = m_framework->GetMemberDisplay()->GetMainWindowObject()) {
            window->SetClosing(true);
        }
        m_framework->GetMemberDisplay()->Shutdown();
        m_framework->SetApp(nullptr);
        DestroyEditorApp(m_app);
        QNDeleteFramework(m_framework);
        QNSetFramework(nullptr);
    }
    bool Started() const { return m_started; }
    cIQNDisplay* Display() { return m_framework->GetMemberDisplay(); }
    cEditorApp* App() { return static_cast<cEditorApp*>(m_app); }

private:
    cQNFrameworkW95* m_framework = nullptr;
    cQNApp* m_app = nullptr;
    bool m_started = false;
};

// Started at the first call and kept to the end of the program. That first call has to come after
// main has chosen the SDL drivers.
cEditorServices& Services() {
    static cEditorServices services;
    return services;
}

// A picture with smooth areas, edges and noise, ARGB.
std::vector<u32> Picture(u32 side) {
    std::vector<u32> pixels(side * side);
    // The fixed seed makes the noise the same at each call, so all the filters work on the same
    // picture.
    std::mt19937 random(5);
    for (u32 y = 0; y < side; ++y) {
        for (u32 x = 0; x < side; ++x) {
            // Red is a smooth ramp from 0 at the left edge to 255 at the right. The side has to be
            // at least 2, or this divides by zero.
            const u32 r = (x * 255) / (side - 1);
            // Green is a board of 16 x 16 squares: at x = 16, y = 0 the sum is odd and gives 200,
            // at x = 0 it is 40. These are the hard edges.
            const u32 g = ((x / 16 + y / 16) % 2) ? 200 : 40;
            const u32 b = static_cast<u32>(random() & 0xFF);
            pixels[y * side + x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

// Copies the ARGB pixels into a new image: code 10 keeps them as 32 bits, any other code writes
// 16-bit pixels with a key colour. The caller releases the image.
cQNBuffer* MakeImage(u32 side, u32 code, const std::vector<u32>& argb) {
    cQNBuffer* buffer = nullptr;
    if (!Services().Display()->CreateBuffer(&buffer) ||
        !buffer->Init(side, side, sQNPixelFormat(code), nullptr, sQNZFormat{}, 0, false) ||
        !buffer->Lock(0x40)) {
        return buffer;
    }
    for (u32 y = 0; y < side; ++y) {
        // Rows are found by the pitch, which counts bytes and may be larger than the pixels of a
        // row need.
        u8* row = buffer->GetBits() + y * buffer->GetPitch();
        for (u32 x = 0; x < side; ++x) {
            const u32 p = argb[y * side + x];
            if (code == 10) {
                reinterpret_cast<u32*>(row)[x] = p;
            } else {
                // Every 37th pixel is the key colour.
                const bool key = (y * side + x) % 37 == 0;
                // The key pixels lie at x = 0, 37, 74 in row 0 and, since 256 leaves 34 over, from
                // x = 3 in row 1, so they spread as slanting lines. No picture pixel can be taken
                // for the key by accident: the key has no green, while the picture's green is 40
                // or 200.
                reinterpret_cast<u16*>(row)[x] =
                    key ? 0xF81F
                        : PackPixel565(static_cast<u8>(p >> 16), static_cast<u8>(p >> 8),
                                       static_cast<u8>(p));
            }
        }
    }
    buffer->Unlock(0x40);
    if (code != 10) {
        buffer->SetColorKey(0xF81F);
    }
    return buffer;
}

// Call it after the timed loop, when the iteration count is final. The rate counts output pixels,
// so a 64 x 64 result adds 4,096 per iteration whatever the input size.
void SetPixels(benchmark::State& state, u32 out) {
    state.counters["Mpixel/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * out * out / 1e6, benchmark::Counter::kIsRate);
}

void BM_ResampleImage(benchmark::State& state) {
    const u32 out = static_cast<u32>(state.range(0));
    const u32 code = static_cast<u32>(state.range(1));
    if (!Services().Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    cQNBuffer* image = MakeImage(256, code, Picture(256));
    // The sides 64 and 512 give scales of 0.25 and 2.
    const float scale = static_cast<float>(out) / 256.0f;
    for (auto _ : state) {
        cQNBuffer* result = code == 10 ? ResampleImage32(scale, image, nullptr)
                                       : ResampleImage16(scale, image, nullptr);
        benchmark::DoNotOptimize(result);
        // The result is a new image in each pass, so making and releasing it is part of the time;
        // Filter2D and stb write into one buffer that is used again.
        if (result) {
            result->Release();
        }
    }
    image->Release();
    SetPixels(state, out);
}

// Every destination pixel straight from its two-dimensional neighbourhood.
void Filter2D(const std::vector<u32>& src, u32 w, std::vector<u32>& dst, u32 W) {
    const float scale = static_cast<float>(W) / w;
    // When shrinking, the kernel widens to cover the source pixels that fall into one output
    // pixel: from 256 to 64 the support is 4. When enlarging it stays at 1.
    const float support = scale >= 1 ? 1 : 1 / scale;
    const auto kernel = [](float t) {
        t = std::fabs(t);
        // A smooth cubic step: 1 at t = 0, 0.5 at t = 0.5 and 0 from t = 1 on. It is never
        // negative, so it cannot overshoot at edges.
        return t < 1 ? 2 * t * t * t - 3 * t * t + 1 : 0.0f;
    };
    const auto index = [](i64 j, i64 n) {
        // Mirrors positions outside the picture. On the left -1 becomes 1, so pixel 0 is not
        // repeated; on the right n becomes n - 1, so the last pixel is. The clamp catches a
        // mirrored position that still falls outside a very small picture.
        j = j < 0 ? -j : (j >= n ? 2 * n - j - 1 : j);
        return std::clamp<i64>(j, 0, n - 1);
    };
    for (u32 y = 0; y < W; ++y) {
        // Output pixel 0 sits exactly on source pixel 0, without a half-pixel shift: going to 64,
        // y = 10 has its centre at 40.
        const float cy = y / scale;
        for (u32 x = 0; x < W; ++x) {
            const float cx = x / scale;
            float sum[4] = {0, 0, 0, 0};
            float total = 0;
            // Rows within the support on both sides. With a centre of 40 and a support of 4 these
            // are 36 to 44, and the two outermost have weight 0.
            for (i64 k = static_cast<i64>(std::ceil(cy - support)); k <= std::floor(cy + support);
                 ++k) {
                const float wy = kernel((cy - k) / support) / support;
                for (i64 j = static_cast<i64>(std::ceil(cx - support));
                     j <= std::floor(cx + support); ++j) {
                    const float weight = wy * kernel((cx - j) / support) / support;
                    const u32 p = src[index(k, w) * w + index(j, w)];
                    // Channel 0 is alpha in the top byte and channel 3 is blue in the lowest;
                    // alpha is filtered like the colours.
                    for (int c = 0; c < 4; ++c) {
                        sum[c] += weight * ((p >> (24 - 8 * c)) & 0xFF);
                    }
                    total += weight;
                }
            }
            u32 value = 0;
            for (int c = 0; c < 4; ++c) {
                // Dividing by the sum of the weights keeps a flat area at its own value. Adding
                // 0.5 after the clamp rounds to nearest, and 255.5 still cuts to 255, so no
                // channel spills into the next.
                value |= static_cast<u32>(std::clamp(sum[c] / total, 0.0f, 255.0f) + 0.5f)
                         << (24 - 8 * c);
            }
            dst[y * W + x] = value;
        }
    }
}

void BM_Filter2DLoop(benchmark::State& state) {
    const u32 out = static_cast<u32>(state.range(0));
    const std::vector<u32> picture = Picture(256);
    std::vector<u32> result(out * out);
    for (auto _ : state) {
        Filter2D(picture, 256, result, out);
        benchmark::DoNotOptimize(result.data());
    }
    SetPixels(state, out);
}

void BM_StbirResize(benchmark::State& state) {
    const u32 out = static_cast<u32>(state.range(0));
    const std::vector<u32> picture = Picture(256);
    std::vector<unsigned char> rgba(256 * 256 * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        // stb takes bytes in the order R, G, B, A, so each ARGB word is taken apart here, ahead of
        // the timing.
        rgba[4 * i] = static_cast<unsigned char>(picture[i] >> 16);
        rgba[4 * i + 1] = static_cast<unsigned char>(picture[i] >> 8);
        rgba[4 * i + 2] = static_cast<unsigned char>(picture[i]);
        rgba[4 * i + 3] = static_cast<unsigned char>(picture[i] >> 24);
    }
    std::vector<unsigned char> result(out * out * 4);
    for (auto _ : state) {
        // A stride of 0 tells stb that the rows follow each other without gaps; the final 4 is the
        // number of channels.
        stbir_resize_uint8(rgba.data(), 256, 256, 0, result.data(), static_cast<int>(out),
                           static_cast<int>(out), 0, 4);
        benchmark::DoNotOptimize(result.data());
    }
    SetPixels(state, out);
}

// The default set ---------------------------------------------------------------------------

std::string DataFolder() {
    // The link to the running program exists on Linux; read_symlink throws if it cannot be read.
    // The result keeps its final slash, so callers append "Res/..." directly.
    const std::string program = std::filesystem::read_symlink("/proc/self/exe").string();
    return program.substr(0, program.rfind('/') + 1);
}

std::vector<std::string> PackFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"Res/Paints", "Res/Details"}) {
        const std::filesystem::path root = DataFolder() + folder;
        if (!std::filesystem::exists(root)) {
            continue;
        }
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
            const std::string ext = entry.path().extension().string();
            // The comparison minds case: these three spellings are taken and any other is passed
            // over.
            if (ext == ".bmp" || ext == ".tga" || ext == ".TGA") {
                files.push_back(entry.path().string());
            }
        }
    }
    return files;
}

void BM_LoadDefaultSet(benchmark::State& state) {
    // The order of the tests matters: the codec library is added only once the services have
    // started COM.
    if (!Services().Started() || !QNCOM()->AddLibrary("Graven.dll")) {
        state.SkipWithError("the display or the codec did not start");
        return;
    }
    size_t textures = 0;
    for (auto _ : state) {
        // The start-up's texture stage: categories 0 to 3, the colours, then 4 to 7.
        Services().App()->InitStage2();
        // Read before Shutdown, while the library still holds what this pass loaded.
        textures = Services().App()->GetTextureLibrary()->GetEntries().size();
        state.PauseTiming();
        // Drops what was loaded, so that the next pass starts afresh; the timer is stopped, so
        // only the loading counts.
        Services().App()->Shutdown();
        state.ResumeTiming();
    }
    state.counters["textures"] = static_cast<double>(textures);
    state.counters["textures/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * textures), benchmark::Counter::kIsRate);
}

void BM_DecodeDefaultFilesWithStb(benchmark::State& state) {
    const std::vector<std::string> files = PackFiles();
    if (files.empty()) {
        state.SkipWithError("no default pack beside the program");
        return;
    }
    for (auto _ : state) {
        for (const std::string& file : files) {
            // The file is read inside the loop, so the time covers reading as well as decoding.
            std::ifstream in(file, std::ios::binary);
            const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                                   std::istreambuf_iterator<char>());
            int w = 0, h = 0, n = 0;
            // The last argument asks for four channels whatever the file has; n receives the
            // file's own count. A failed decode gives null, which stbi_image_free accepts.
            stbi_uc* pixels =
                stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
            benchmark::DoNotOptimize(pixels);
            stbi_image_free(pixels);
        }
    }
    state.counters["textures"] = static_cast<double>(files.size());
    state.counters["textures/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * files.size()), benchmark::Counter::kIsRate);
}

} // namespace

// Output side, then the format code: 7 is ResampleImage16, 10 ResampleImage32.
BENCHMARK(BM_ResampleImage)
    ->Args({64, 7})
    ->Args({512, 7})
    ->Args({64, 10})
    ->Args({512, 10})
    ->Unit(benchmark::kMillisecond);
// The same output sides as for BM_ResampleImage, so the figures can be set side by side.
BENCHMARK(BM_Filter2DLoop)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbirResize)->Arg(64)->Arg(512)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadDefaultSet)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeDefaultFilesWithStb)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    // The final 0 leaves a driver already set in the environment as it is. Both have to be set
    // before the first benchmark calls Services, which opens the display.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
