// The paints palette as the tool bar builds it, on an 800 x 600 16-bit display without a
// screen, over a library of N generated 32 x 32 textures of category 2 (N = 100 and 1,000,
// shuffled mixed-case names): building it beside a loop that makes the same four-cell
// pictures with cQNBuffer::Blit; a still frame of the invalidated palette beside a loop
// that fills the grid's rectangle and blits the visible cells (the page alone, too); and a
// frame during a glide that moves every item.
#include "BenchDisplay.h"

#include "editor/app/ItemGridPanel.h"
#include "editor/app/TabbedPanel.h"
#include "editor/app/TexturePalette.h"
#include "editor/model/FrameClock.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

const std::string kMainFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main10.fbf";
// The palette window's rectangle in the tool bar of an 800 x 600 screen.
const sQNRect kPaletteRect{33, 155, 222, 380};

// The frame clock's time for this program. It moves when BM_PaletteScrollingFrame adds to it, so a
// glide advances by the same amount per frame however fast the machine is. It never goes back,
// because the benchmarks share one clock.
u32 g_now = 1000;
u32 Now() {
    return g_now;
}

// Holds what the benchmarks share: the display, the window resources, the frame clock's source and
// the generated libraries. One object serves the whole run, so a library made for one benchmark is
// used again by the next.
class cPaletteBench : public cBenchDisplay {
public:
    cPaletteBench() : cBenchDisplay(800, 600, 16) {
        if (!Started()) {
            return;
        }
        m_font = StartWindows(kMainFont);
        Resources().Init();
        // One font stands in for all five ids, so text drawn with them has the same cost.
        for (u32 id : {0u, 12u, 13u, 14u, 17u}) {
            Resources().SetFont(id, m_font);
        }
        // Both parts have to succeed before Ready reports true; without a font the library is not
        // even asked for.
        m_ready = m_font && Framework().GetCOM()->GetInterface()->AddLibrary("VeldUI.dll");
        GetFrameClock().Init();
        GetFrameClock().SetTimeSource(&Now);
        // Ticked after the source is set, so the clock starts from g_now and not from real time.
        GetFrameClock().Tick();
    }
    ~cPaletteBench() {
        GetFrameClock().SetTimeSource(nullptr);
        // The entries hold images made by the display, so they are deleted here, before the base
        // class is destroyed.
        for (auto& library : m_libraries) {
            library->DeleteAllEntries();
        }
        Resources().Shutdown();
        Framework().GetCOM()->GetInterface()->Shutdown();
    }
    cPaletteBench(const cPaletteBench&) = delete;
    cPaletteBench& operator=(const cPaletteBench&) = delete;

    bool Ready() const { return m_ready; }
    cQNWinResourceManager& Resources() { return *cQNWinResourceManager::GetInstance(); }
    cQNWin* Root() { return Framework().GetMainWindowObject(); }

    // Makes a buffer in the display's own pixel format. The caller owns the reference and has to
    // Release it; null means that the display gave no buffer.
    cQNBuffer* NewBuffer(i32 w, i32 h) {
        cQNBuffer* buffer = nullptr;
        if (!Display().CreateBuffer(&buffer) || !buffer) {
            return nullptr;
        }
        sQNPixelFormat format;
        buffer->Init(static_cast<u32>(w), static_cast<u32>(h), *Display().GetPixelFormat(&format),
                     nullptr, sQNZFormat{}, 0, false);
        return buffer;
    }

    // N textures of category 2 with shuffled mixed-case names, made once per N.
    cTextureLibrary* Library(u32 n) {
        // m_sizes and m_libraries run in parallel: the size at an index belongs to the library at
        // the same index.
        for (size_t i = 0; i < m_sizes.size(); ++i) {
            if (m_sizes[i] == n) {
                return m_libraries[i].get();
            }
        }
        auto library = std::make_unique<cTextureLibrary>();
        std::vector<std::string> names;
        for (u32 i = 0; i < n; ++i) {
            std::string name = "Tex" + std::to_string(i);
            // Every third name begins with a small letter, as in tex0, Tex1, Tex2, tex3, so a sort
            // by name meets both cases.
            if (i % 3 == 0) {
                name[0] = 't';
            }
            names.push_back(name);
        }
        // The fixed seed gives the same order on every run, which keeps the figures comparable.
        std::mt19937 random(7);
        std::shuffle(names.begin(), names.end(), random);
        const sQNRect rect{0, 0, 32, 32};
        for (u32 i = 0; i < n; ++i) {
            cQNBuffer* image = NewBuffer(32, 32);
            image->Lock(1);
            // Each texture has a colour of its own; for 1,000 textures the last is 0x13E7, still
            // within 16 bits.
            image->FillAll(0x1000 + i, nullptr);
            image->Unlock(1);
            // The category sits in the top byte and the number counts from 1: the first id is
            // 0x02000001 and the thousandth 0x020003E8.
            library->CreateEntry(0x02000000 | (i + 1), 0, image, cQNString(names[i].c_str()), rect,
                                 rect);
            // Gives up the reference from NewBuffer; from here on the image is reached through its
            // entry.
            image->Release();
        }
        // Both vectors grow together to keep their indices matched. The returned pointer stays
        // good when m_libraries grows, because the unique_ptr moves and the library does not.
        m_sizes.push_back(n);
        m_libraries.push_back(std::move(library));
        return m_libraries.back().get();
    }

    // The paints palette window of the library, built in the window tree.
    cQNWin* BuildPalette(cTexturePalette* palette, u32 n) {
        // The library is set before CreateWindow, which builds the palette's contents from it. The
        // caller ends the window's life with DestroyPalette.
        palette->SetTextureLibrary(Library(n));
        cQNWin* window = nullptr;
        if (!palette->CreateWindow(&window, kPalettePaints) || !window) {
            return nullptr;
        }
        window->SetRect(kPaletteRect);
        Root()->AddChild(window);
        return window;
    }
    void DestroyPalette(cQNWin* window) {
        // Taken out of the tree first, then the caller's own reference is given up. Neither the
        // window nor a grid found in it may be used afterwards.
        Root()->DestroyChild(window);
        window->Release();
    }

private:
    cIQNFont* m_font = nullptr;
    bool m_ready = false;
    std::vector<u32> m_sizes;
    std::vector<std::unique_ptr<cTextureLibrary>> m_libraries;
};

// Built at the first call and kept until the program exits, so the cost of starting the display
// falls outside the timed loops as long as they call this before they begin.
cPaletteBench& Bench() {
    static cPaletteBench bench;
    return bench;
}

// Null when there is no panel, when the first panel has no page, or when its first page is not an
// item grid. The grid is borrowed from the window.
cItemGridPanel* FirstPage(cTexturePalette* palette) {
    if (palette->GetPanels().empty() || palette->GetPanels()[0]->GetPages().empty()) {
        return nullptr;
    }
    return dynamic_cast<cItemGridPanel*>(palette->GetPanels()[0]->GetPages()[0].window);
}

void BM_PaletteBuild(benchmark::State& state) {
    cPaletteBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("no display or library");
        return;
    }
    const u32 n = static_cast<u32>(state.range(0));
    // Makes the library ahead of the loop, so that BuildPalette finds it ready and its generation
    // is not timed.
    bench.Library(n);
    auto* palette = new cTexturePalette();
    palette->AddRef();
    for (auto _ : state) {
        cQNWin* window = bench.BuildPalette(palette, n);
        // The check and the teardown are left out of the time. The loop goes on with the same
        // palette object and a new window.
        state.PauseTiming();
        // A layout that placed all n items shows that the build was complete, so a half-built
        // palette cannot pass as a fast one.
        if (!window || !FirstPage(palette) || FirstPage(palette)->GetLayout().placed.size() != n) {
            state.SkipWithError("the palette was not built");
        }
        if (window) {
            bench.DestroyPalette(window);
        }
        state.ResumeTiming();
    }
    palette->Release();
}

// The same four-cell pictures, copied with plain blits.
void BM_PalettePicturesLoop(benchmark::State& state) {
    cPaletteBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("no display or library");
        return;
    }
    const u32 n = static_cast<u32>(state.range(0));
    cTextureLibrary* library = bench.Library(n);
    for (auto _ : state) {
        for (cTextureEntry* entry : library->GetEntries()) {
            const sQNRect& r = entry->GetSourceRect();
            // Four cells side by side: a 32 x 32 texture gives a picture of 128 x 32, and the copy
            // with i = 2 lands at x from 64 to 96. Creating and releasing the picture is part of
            // the time.
            cQNBuffer* picture = bench.NewBuffer(4 * r.Width(), r.Height());
            picture->Lock(0x10);
            for (i32 i = 0; i < 4; ++i) {
                const sQNRect to{i * r.Width(), 0, (i + 1) * r.Width(), r.Height()};
                picture->Blit(entry->GetImage(), &r, &to, nullptr);
            }
            picture->Unlock(0x10);
            picture->Release();
        }
    }
}

// A paints palette of the figure's N textures, built and shown for one run; grid is null
// (and the run skipped) when it could not be built.
class cShownPalette {
public:
    explicit cShownPalette(benchmark::State& state) : m_bench(Bench()) {
        if (!m_bench.Ready()) {
            state.SkipWithError("no display or library");
            return;
        }
        m_palette = new cTexturePalette();
        m_palette->AddRef();
        // The window is kept even when no grid is found in it, so that the destructor can still
        // take it down.
        window = m_bench.BuildPalette(m_palette, static_cast<u32>(state.range(0)));
        grid = window ? FirstPage(m_palette) : nullptr;
        if (!grid) {
            state.SkipWithError("the palette was not built");
            return;
        }
        window->Show();
        // One paint ahead of the loop keeps the cost of the first drawing out of the frames that
        // are measured.
        window->Paint();
    }
    ~cShownPalette() {
        // The window goes before the palette that built it. Either may be null after a constructor
        // that returned early.
        if (window) {
            m_bench.DestroyPalette(window);
        }
        if (m_palette) {
            m_palette->Release();
        }
    }
    cShownPalette(const cShownPalette&) = delete;
    cShownPalette& operator=(const cShownPalette&) = delete;

    cQNWin* window = nullptr;
    // Borrowed from the window and gone with it. The benchmarks test this one pointer to learn
    // whether the set-up succeeded.
    cItemGridPanel* grid = nullptr;

private:
    cPaletteBench& m_bench;
    cTexturePalette* m_palette = nullptr;
};

void BM_PaletteStillFrame(benchmark::State& state) {
    cShownPalette shown(state);
    if (!shown.grid) {
        return;
    }
    // The page with every item: its items are drawn again with it.
    for (auto _ : state) {
        // Asked for again in each pass, since the paint that follows would otherwise have no
        // change to show.
        shown.grid->Invalidate();
        shown.window->Paint();
    }
}

// The page alone: its fill and its visible items, drawn into its own buffer.
void BM_PaletteStillPage(benchmark::State& state) {
    cShownPalette shown(state);
    if (!shown.grid) {
        return;
    }
    for (auto _ : state) {
        // Paints the grid directly and not through the window, which leaves out the rest of the
        // palette.
        shown.grid->MarkDirty();
        shown.grid->Paint();
    }
}

// Fills the grid's rectangle and blits the visible cells into a buffer of its size.
void BM_PaletteStillLoop(benchmark::State& state) {
    cPaletteBench& bench = Bench();
    if (!bench.Ready()) {
        state.SkipWithError("no display or library");
        return;
    }
    const u32 n = static_cast<u32>(state.range(0));
    cTextureLibrary* library = bench.Library(n);
    const i32 w = 170;
    const i32 h = 138;
    cQNBuffer* target = bench.NewBuffer(w, h);
    std::vector<cQNBuffer*> pictures;
    for (cTextureEntry* entry : library->GetEntries()) {
        // The pictures are made before the timing begins, all n of them, although the loop below
        // draws just those that fit.
        pictures.push_back(
            cTexturePalette::MakeButtonImage(entry->GetImage(), entry->GetSourceRect(), true));
    }
    const sQNRect all{0, 0, w, h};
    for (auto _ : state) {
        target->Lock(1);
        target->FillRect(0x2104, &all, nullptr);
        target->Unlock(1);
        target->Lock(0x10);
        for (size_t i = 0; i < pictures.size(); ++i) {
            // Four columns at x = 5, 42, 79 and 116. The rows have the same spacing, and the fifth
            // would start at 153, below the height of 138, so 16 cells are drawn whatever N is.
            const i32 x = 5 + 37 * static_cast<i32>(i % 4);
            const i32 y = 5 + 37 * static_cast<i32>(i / 4);
            if (y >= h) {
                break;
            }
            // The last row is cut at the bottom edge: at y = 116 there is room for 22 lines, so
            // source and destination are both 22 high. The source is the first of the picture's
            // four cells.
            const sQNRect from{0, 0, 32, std::min(32, h - y)};
            const sQNRect to{x, y, x + 32, y + from.bottom};
            target->Blit(pictures[i], &from, &to, nullptr);
        }
        target->Unlock(0x10);
    }
    for (cQNBuffer* picture : pictures) {
        picture->Release();
    }
    target->Release();
}

void BM_PaletteScrollingFrame(benchmark::State& state) {
    cShownPalette shown(state);
    if (!shown.grid) {
        return;
    }
    i32 target = 0;
    for (auto _ : state) {
        // When a glide has ended, the next one goes the other way, first to 2000 and then back to
        // 0, so the run does not settle into still frames.
        if (!shown.grid->IsAnimating()) {
            target = target == 0 ? 2000 : 0;
            shown.grid->AnimateScrollTo(target);
        }
        // Time moves first, then the clock takes it up, then the window paints; in another order
        // the frame would show the position of the step before.
        g_now += 1;
        GetFrameClock().Tick();
        shown.window->Paint();
    }
}

// The argument is N, the number of textures, read back through state.range(0).
BENCHMARK(BM_PaletteBuild)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PalettePicturesLoop)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaletteStillFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteStillPage)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteStillLoop)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaletteScrollingFrame)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
