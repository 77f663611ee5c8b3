// The construction view's picking and bucket fill over a full lot-4 building: 32 x 32
// columns, 100 high, four walls with window openings and a floor every 10 cells; the +x
// wall (x = 31) is whole and painted with one texture.
//
// Picking: Pick at 10,000 random points of the 837 x 768 view in paint mode, at zoom 2
// and zoom 5. Its reference: FindCell over the same w + h + d cells per point, the most
// lookups one pick's walk can make. Bucket fill: one fill of the 32 x 100 wall, against
// SetCell of the same 3,200 painted cells in a loop.
#include "editor/app/ConstructionView.h"
#include "editor/app/EditorApp.h"
#include "editor/app/EditorColorSettings.h"
#include "editor/model/Building.h"
#include "editor/model/TextureEntry.h"
#include "editor/model/TextureLibrary.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/host/QNFrameworkW95.h"
#include "tests/support/ScriptedFramework.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr i32 kN = 32;
constexpr i32 kHeight = 100;
constexpr u32 kPoints = 10000;

// One building and one view shared by all the benchmarks here. The zoom level and the wall's
// textures carry over from one benchmark to the next, so each sets the zoom it depends on.
struct sFixture {
    cTextureLibrary library;
    cBuilding* building = nullptr;
    cConstructionView* view = nullptr;
    cTextureEntry* textures[2] = {};
    std::vector<sQNPoint> points;

    sFixture() {
        cIQNDisplay* display = voxtest::ScriptedFramework()->GetMemberDisplay();
        SetEditorDisplayMode({1024, 768, 16});
        // Zoom steps until it reaches the level asked for, so the limit has to allow the highest
        // one used, 5.
        SetEditorMaxZoom(5);
        for (u32 t = 0; t < 2; ++t) {
            cQNBuffer* image = nullptr;
            display->CreateBuffer(&image);
            image->Init(64, 32, sQNPixelFormat(10), nullptr, {}, 0, false);
            const sQNRect rect{0, 0, 64, 32};
            const std::string name = "wall " + std::to_string(t) + ".tga";
            library.CreateEntry(library.MakeTextureId(1), 0, image, cQNString(name), rect, rect);
            image->Release();
            // The entry is fetched back by the name it was created under; the fills need its
            // pointer and id later.
            textures[t] = library.FindByName(cQNString(name));
        }
        building = new cBuilding(kN, kHeight);
        building->AddRef();
        for (i32 x = 0; x < kN; ++x) {
            for (i32 y = 0; y < kN; ++y) {
                const bool edge = x == 0 || y == 0 || x == kN - 1 || y == kN - 1;
                for (i32 z = 0; z < kHeight; ++z) {
                    const bool floor = z % 10 == 0;
                    // Windows of 2 x 3 cells in the walls, except the whole +x wall.
                    const bool window =
                        x != kN - 1 && (x + y) % 6 >= 4 && z % 10 >= 4 && z % 10 <= 6;
                    // Keeps whole floors at z 0, 10, up to 90, and the walls between them. At x 0,
                    // y 4, z 5 the sum 4 % 6 is 4 and z % 10 is 5, so that wall cell is a window
                    // and stays empty. At x 31 no cell is skipped, which gives the wall its 32 x
                    // 100 = 3,200 cells.
                    if (!(floor || (edge && !window))) {
                        continue;
                    }
                    sBlockCell cell;
                    cell.SetZ(static_cast<u32>(z));
                    for (u8 face = 0; face < kBlockPaintedFaces; ++face) {
                        building->SetFaceTexture(cell, face, textures[0]);
                    }
                    building->SetCell({x, y, z}, cell);
                }
            }
        }
        // Drops the undo records of the construction, so the timed edits do not start on top of
        // them.
        building->ClearUndo();
        view = new cConstructionView();
        view->AddRef();
        view->SetTextureLibrary(&library);
        view->SetRect(0, 0, 837, 768);
        if (!view->SetBuilding(building)) {
            std::abort();
        }
        view->SetMode(1);
        // The fixed seed gives each run and both zoom levels the same points. The bounds are
        // inclusive, so 836 and 767 are the last column and row of the view.
        std::mt19937 random(4);
        std::uniform_int_distribution<i32> x(0, 836), y(0, 767);
        for (u32 i = 0; i < kPoints; ++i) {
            points.push_back({x(random), y(random)});
        }
    }
    // At most one of the two loops runs. Each ends only when the level is reached, so the level
    // must be one that StepZoom can get to.
    void Zoom(i32 level) {
        while (static_cast<i32>(view->GetZoomLevel()) < level) {
            view->StepZoom(1);
        }
        while (static_cast<i32>(view->GetZoomLevel()) > level) {
            view->StepZoom(-1);
        }
    }
};

sFixture& Fixture() {
    // Built on first use, outside any timed loop, and never deleted, so no teardown runs at exit.
    static sFixture* fixture = new sFixture();
    return *fixture;
}

void PerPick(benchmark::State& state) {
    // The value is 10,000 x 1e-6 = 0.01 per iteration; the rate divides it by seconds and kInvert
    // turns it over. An iteration of 20 ms gives 0.01 / 0.02 = 0.5, inverted 2 microseconds per
    // pick.
    state.counters["us_per_pick"] = benchmark::Counter(
        static_cast<double>(kPoints) * 1e-6,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Pick(benchmark::State& state, i32 zoom) {
    sFixture& f = Fixture();
    f.Zoom(zoom);
    u32 faces = 0;
    for (auto _ : state) {
        // Reset for each pass, so that faces_hit tells the hits of one pass over the points, not
        // the sum of all iterations.
        faces = 0;
        for (const sQNPoint& p : f.points) {
            sViewPick pick;
            f.view->Pick(p.x, p.y, pick);
            faces += pick.hit == kHitFace;
        }
        benchmark::DoNotOptimize(faces);
    }
    state.counters["faces_hit"] = faces;
    PerPick(state);
}

void FindCells(benchmark::State& state, i32 zoom) {
    sFixture& f = Fixture();
    f.Zoom(zoom);
    // Read after Zoom, so that the length of the walk belongs to the box of this zoom level.
    const sBlockBox& b = f.view->ViewBox();
    const i32 walk = b.w + b.h + b.d;
    for (auto _ : state) {
        u32 found = 0;
        for (const sQNPoint& p : f.points) {
            // A line of cells from the front corner, as far as a walk may go.
            i32 x = (p.x & 31), y = kN - 1, z = (p.y & 63) + 36;
            // The walk does not stop at a filled cell, so every point costs the full number of
            // lookups. The coordinates drop by one in the order x, z, y, and may go below 0: from
            // x 5, the lookup at k = 16 is the first with x at -1.
            for (i32 k = 0; k < walk; ++k) {
                found += f.building->FindCell({x, y, z}) != 0;
                (k % 3 == 0 ? x : k % 3 == 1 ? z : y) -= 1;
            }
        }
        benchmark::DoNotOptimize(found);
    }
    PerPick(state);
}

void BM_PickZoom2(benchmark::State& state) {
    Pick(state, 2);
}
BENCHMARK(BM_PickZoom2)->Unit(benchmark::kMillisecond);
void BM_FindCellsZoom2(benchmark::State& state) {
    FindCells(state, 2);
}
BENCHMARK(BM_FindCellsZoom2)->Unit(benchmark::kMillisecond);
void BM_PickZoom5(benchmark::State& state) {
    Pick(state, 5);
}
BENCHMARK(BM_PickZoom5)->Unit(benchmark::kMillisecond);
void BM_FindCellsZoom5(benchmark::State& state) {
    FindCells(state, 5);
}
BENCHMARK(BM_FindCellsZoom5)->Unit(benchmark::kMillisecond);

// The +x wall's faces: face 3 of every cell at x = 31.
sViewPick WallPick(sFixture& f) {
    sViewPick pick;
    pick.hit = kHitFace;
    pick.face = 3;
    // The position is set before the lookup that uses it. The wall is whole, so the cell at y 5, z
    // 5 is filled.
    pick.pos = {kN - 1, 5, 5};
    pick.cell = f.building->FindCell(pick.pos);
    return pick;
}

void BM_BucketWall(benchmark::State& state) {
    sFixture& f = Fixture();
    f.Zoom(2);
    u32 turn = 0;
    u32 painted = 0;
    for (auto _ : state) {
        // The turn alternates the two textures, so within a run each fill changes what the
        // previous one painted. The pick is made anew each time, with a fresh cell lookup.
        f.view->BucketFill(WallPick(f), f.textures[++turn & 1]->GetId());
        painted = f.view->GetFilledFaces();
        // Keeps the undo records of one fill from piling up under the next; its cost is part of
        // the measured time, as in the SetCell loop.
        f.building->ClearUndo();
    }
    state.counters["faces_painted"] = painted;
    // Thousandths of faces per second are faces per millisecond: 3,200 faces in 2 ms give 3.2 /
    // 0.002 = 1,600.
    state.counters["faces_per_ms"] = benchmark::Counter(
        static_cast<double>(painted) * 1e-3, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_BucketWall)->Unit(benchmark::kMillisecond);

void BM_SetCellsOfTheWall(benchmark::State& state) {
    sFixture& f = Fixture();
    u32 turn = 0;
    u32 written = 0;
    for (auto _ : state) {
        cTextureEntry* texture = f.textures[++turn & 1];
        written = 0;
        for (i32 y = 0; y < kN; ++y) {
            for (i32 z = 0; z < kHeight; ++z) {
                const u32 at = f.building->FindCell({kN - 1, y, z});
                if (!at) {
                    continue;
                }
                // The face is changed on a copy, and SetCell then writes the whole cell back, so
                // each cell goes through the building's ordinary edit path.
                sBlockCell copy = f.building->GetCell(at);
                // The cast keeps the low eight bits: y 31, z 99 gives 595, stored as 83.
                f.building->SetFaceTextureParam(copy, 3, texture, static_cast<u8>(y * 16 + z));
                f.building->SetCell({kN - 1, y, z}, copy);
                ++written;
            }
        }
        f.building->ClearUndo();
    }
    state.counters["faces_painted"] = written;
    state.counters["faces_per_ms"] = benchmark::Counter(
        static_cast<double>(written) * 1e-3, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SetCellsOfTheWall)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
