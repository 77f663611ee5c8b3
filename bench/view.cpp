// The construction view's frames on a 1024 x 768 screen, the view 837 x 768, showing a lot-4
// building (N 32, H 144) with every column filled from z 0 to 40 in mixed shapes painted
// from four generated textures.
//
// All panes dirty (pane 0 marked before each frame): construct mode at the fit zoom, paint
// mode, and the spinning preview. One pane dirty: the left plane with the pointer on it,
// and the model pane. Each reference is the block renderer alone making the same calls the
// view made in one such frame, in the same order, into the same work buffer, inside one
// scene. Each figure carries frames per second ("fps").
#include "BenchTextures.h"
#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorColorSettings.h"
#include "editor/model/BlockRenderer.h"
#include "editor/model/Building.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNFrameworkW95.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ScriptedFramework.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using voxtest::cRecordingRenderer;
using voxtest::eRenderOp;
using voxtest::sRenderCall;

class cBenchView : public cConstructionView {
public:
    using cQNWin::LendOwnBuffer;
};

struct sFixture {
    cTextureLibrary library;
    cBuilding* building = nullptr;
    cBenchView* view = nullptr;
    cQNBuffer* surface = nullptr;

    sFixture() {
        cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
        SetEditorDisplayMode({1024, 768, 16});
        SetEditorMaxZoom(5);
        cTextureEntry* textures[4] = {};
        MakeBenchTextures(library, display, "view ", textures);
        building = new cBuilding(32, 144);
        building->AddRef();
        static const u32 kShapes[6] = {0, 0, 1, 2, 4, 5};
        for (i32 x = 0; x < 32; ++x) {
            for (i32 y = 0; y < 32; ++y) {
                for (i32 z = 0; z <= 40; ++z) {
                    sBlockCell cell;
                    cell.Clear();
                    const u32 pick = static_cast<u32>(x * 7 + y * 3 + z * 5) % 6;
                    cell.SetShape(kShapes[pick]);
                    cell.SetRotation(static_cast<u32>(x + y) & 3u);
                    cell.SetZ(static_cast<u32>(z));
                    for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                        building->SetFaceTexture(cell, face, textures[(pick + face) % 4]);
                    }
                    building->SetCell({x, y, z}, cell);
                }
            }
        }
        view = new cBenchView();
        view->AddRef();
        view->SetTextureLibrary(&library);
        view->SetRect(0, 0, 837, 768);
        if (!view->SetBuilding(building)) {
            std::abort();
        }
        display->CreateBuffer(&surface);
        sQNPixelFormat format;
        surface->Init(837, 768, *display->GetPixelFormat(&format), nullptr, {}, 0, false);
        view->LendOwnBuffer(surface);
    }

    // One frame as the toolkit paints it.
    void Frame() { view->Draw(); }
    void Settle() {
        Frame();
        Frame();
    }
    void Mode(i32 mode) {
        view->SetMode(mode);
        view->HoverPick().hit = 0;
        view->SpinAngle() = 0;
        Settle();
    }
};

sFixture& Fixture() {
    static sFixture* fixture = new sFixture();
    return *fixture;
}

void Fps(benchmark::State& state) {
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// ---- All panes dirty ----------------------------------------------------------------------

void BM_ConstructAllDirty(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Mode(0);
    for (auto _ : state) {
        f.view->InvalidatePane(0);
        f.Frame();
    }
    Fps(state);
}
BENCHMARK(BM_ConstructAllDirty)->Unit(benchmark::kMillisecond);

void BM_PaintAllDirty(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Mode(1);
    for (auto _ : state) {
        f.view->InvalidatePane(0);
        f.Frame();
    }
    Fps(state);
}
BENCHMARK(BM_PaintAllDirty)->Unit(benchmark::kMillisecond);

void BM_SpinAllDirty(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Mode(3);
    for (auto _ : state) {
        // The spin keeps going; it is never let come back to zero.
        if (f.view->SpinAngle() == 0 || f.view->SpinAngle() > 100000) {
            f.view->SpinAngle() = 1;
        }
        f.view->InvalidatePane(0);
        f.Frame();
    }
    f.view->SpinAngle() = 0;
    Fps(state);
}
BENCHMARK(BM_SpinAllDirty)->Unit(benchmark::kMillisecond);

// ---- One pane dirty -----------------------------------------------------------------------

void BM_LeftPlaneDirty(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Mode(0);
    f.view->HoverPick().hit = kHitLeftPlane;
    f.view->HoverPick().pos = {3, 0, 5};
    f.Settle();
    for (auto _ : state) {
        f.view->InvalidatePane(2);
        f.Frame();
    }
    f.view->HoverPick().hit = 0;
    Fps(state);
}
BENCHMARK(BM_LeftPlaneDirty)->Unit(benchmark::kMillisecond);

void BM_ModelPaneDirty(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Mode(0);
    for (auto _ : state) {
        f.view->InvalidatePane(1);
        f.Frame();
    }
    Fps(state);
}
BENCHMARK(BM_ModelPaneDirty)->Unit(benchmark::kMillisecond);

// ---- The renderer alone ---------------------------------------------------------------------

// The calls of one all-dirty frame in the mode, recorded without drawing.
std::vector<sRenderCall> RecordFrame(sFixture& f, i32 mode, i32 spin) {
    f.Mode(mode);
    cBlockRenderer* real = f.view->GetRenderer();
    const sQNPoint origin = real->GetOrigin();
    const bool filtering = real->IsFiltering();
    auto* recorder = new cRecordingRenderer(false);
    f.view->SetRenderer(recorder);
    recorder->SetOrigin(origin);
    recorder->SetFiltering(filtering);
    f.view->SpinAngle() = spin;
    f.view->InvalidatePane(0);
    f.Frame();
    f.view->SpinAngle() = 0;
    std::vector<sRenderCall> calls;
    for (const sRenderCall& c : recorder->calls) {
        if (c.op != eRenderOp::BeginScene && c.op != eRenderOp::EndScene) {
            calls.push_back(c);
        }
    }
    auto* renderer = new cBlockRenderer();
    f.view->SetRenderer(renderer);
    renderer->SetOrigin(origin);
    renderer->SetFiltering(filtering);
    f.Settle();
    return calls;
}

void RendererAlone(benchmark::State& state, i32 mode, i32 spin) {
    sFixture& f = Fixture();
    const std::vector<sRenderCall> calls = RecordFrame(f, mode, spin);
    cBlockRenderer* real = f.view->GetRenderer();
    cBlockRenderer renderer;
    renderer.SetTarget(f.view->GetWorkBuffer());
    renderer.SetTextureLibrary(&f.library);
    renderer.SetTextureSlots(f.building->GetTextureSlots());
    renderer.SetOrigin(real->GetOrigin());
    renderer.SetFiltering(real->IsFiltering());
    for (auto _ : state) {
        if (renderer.BeginScene() != 0) {
            std::abort();
        }
        cRecordingRenderer::Replay(calls, renderer);
        renderer.EndScene();
    }
    renderer.SetTextureSlots(nullptr);
    renderer.SetTarget(nullptr);
    state.counters["calls"] = static_cast<double>(calls.size());
    Fps(state);
}

void BM_RendererAloneConstruct(benchmark::State& state) {
    RendererAlone(state, 0, 0);
}
BENCHMARK(BM_RendererAloneConstruct)->Unit(benchmark::kMillisecond);

void BM_RendererAlonePaint(benchmark::State& state) {
    RendererAlone(state, 1, 0);
}
BENCHMARK(BM_RendererAlonePaint)->Unit(benchmark::kMillisecond);

void BM_RendererAloneSpin(benchmark::State& state) {
    RendererAlone(state, 3, 1);
}
BENCHMARK(BM_RendererAloneSpin)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
