// The building model: filling and clearing a whole lot-4 building with cubes, beside
// storing as many cells into a plain array and clearing it with memset; undo and redo of
// one group of 10,000 SetCells, beside copying the pool and the heads as a snapshot.
#include "editor/model/Building.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr i32 kN = 32;

// The building is reference counted, so the smart pointer ends its share with Release instead of
// delete.
struct BuildingRelease {
    void operator()(cBuilding* building) const { building->Release(); }
};
using BuildingRef = std::unique_ptr<cBuilding, BuildingRelease>;

// The AddRef here pairs with the Release in BuildingRelease; without it the pointer would give
// back a reference it never took.
BuildingRef NewBuilding() {
    cBuilding* building = new cBuilding(kN, 144);
    building->AddRef();
    return BuildingRef(building);
}

sBlockCell CubeTemplate() {
    sBlockCell cube;
    cube.SetShape(0);
    cube.SetZ(0);
    return cube;
}

double Seconds(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// The fill as FillBox runs it, cell by cell, counting the pool's recoveries (the count
// falls) and the cells left at the end.
void CountRecoveries(i32 height, i64* recoveries, i64* cells) {
    BuildingRef b = NewBuilding();
    sBlockCell cube = CubeTemplate();
    *recoveries = 0;
    for (i32 x = 0; x < kN; ++x) {
        for (i32 y = 0; y < kN; ++y) {
            for (i32 z = 0; z < height; ++z) {
                const u32 before = b->GetCellCount();
                cube.SetZ(static_cast<u32>(z));
                b->SetCell({x, y, z}, cube);
                *recoveries += b->GetCellCount() < before;
            }
        }
    }
    *cells = b->GetCellCount() - 1;
}

void ModelFill(benchmark::State& state) {
    const i32 height = static_cast<i32>(state.range(0));
    for (auto _ : state) {
        // Every iteration fills a new building, because a second fill of the same one would
        // replace cells instead of adding them. Only the time handed to SetIterationTime counts,
        // so building it and tearing it down stay out of the result.
        BuildingRef b = NewBuilding();
        sBlockCell cube = CubeTemplate();
        const auto start = std::chrono::steady_clock::now();
        b->FillBox({0, 0, 0}, {kN - 1, kN - 1, height - 1}, cube);
        state.SetIterationTime(Seconds(start));
        benchmark::DoNotOptimize(b->GetCellCount());
    }
    i64 recoveries = 0;
    i64 cells = 0;
    CountRecoveries(height, &recoveries, &cells);
    // 32 * 32 * 127 gives 130,048 positions and a height of 144 gives 147,456. The inverted
    // counter turns this into seconds per position visited, which is not the same as per cell left
    // when the pool has recovered some.
    const double positions = double(kN) * kN * height;
    state.counters["recoveries"] = double(recoveries);
    state.counters["cells_left"] = double(cells);
    state.counters["per_cell"] = benchmark::Counter(
        positions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ModelFill)->Arg(127)->Arg(144)->UseManualTime()->Unit(benchmark::kMillisecond);

void ModelClear(benchmark::State& state) {
    const i32 height = static_cast<i32>(state.range(0));
    for (auto _ : state) {
        BuildingRef b = NewBuilding();
        sBlockCell cube = CubeTemplate();
        // ClearBox needs a full box to work on, so the fill is repeated before each timing and
        // left out of it.
        b->FillBox({0, 0, 0}, {kN - 1, kN - 1, height - 1}, cube);
        const auto start = std::chrono::steady_clock::now();
        b->ClearBox({0, 0, 0}, {kN - 1, kN - 1, height - 1});
        state.SetIterationTime(Seconds(start));
        benchmark::DoNotOptimize(b->GetCellCount());
    }
    const double positions = double(kN) * kN * height;
    state.counters["per_cell"] = benchmark::Counter(
        positions, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(ModelClear)->Arg(127)->Arg(144)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: a plain N x N x H array of cells.
void ArrayFill(benchmark::State& state) {
    const i32 height = static_cast<i32>(state.range(0));
    // One cell for each position of the same box, so the time per cell can be set beside
    // ModelFill's. The loops write in storage order, so out simply moves forward by one.
    std::vector<sBlockCell> cells(size_t(kN) * kN * height);
    sBlockCell cube = CubeTemplate();
    for (auto _ : state) {
        sBlockCell* out = cells.data();
        for (i32 x = 0; x < kN; ++x) {
            for (i32 y = 0; y < kN; ++y) {
                for (i32 z = 0; z < height; ++z) {
                    cube.SetZ(static_cast<u32>(z));
                    *out++ = cube;
                }
            }
        }
        benchmark::DoNotOptimize(cells.data());
        // This makes the compiler treat the written cells as read, so it cannot drop the stores of
        // an iteration that the next one overwrites.
        benchmark::ClobberMemory();
    }
    state.counters["per_cell"] =
        benchmark::Counter(double(cells.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(ArrayFill)->Arg(127)->Arg(144)->Unit(benchmark::kMillisecond);

void ArrayClear(benchmark::State& state) {
    const i32 height = static_cast<i32>(state.range(0));
    std::vector<sBlockCell> cells(size_t(kN) * kN * height);
    for (auto _ : state) {
        // The cast to void pointer tells the compiler that writing raw bytes over a class type is
        // intended. The cells are already zero after the first pass, but the same bytes are
        // written each time.
        std::memset(static_cast<void*>(cells.data()), 0, cells.size() * sizeof(sBlockCell));
        benchmark::DoNotOptimize(cells.data());
        benchmark::ClobberMemory();
    }
    state.counters["per_cell"] =
        benchmark::Counter(double(cells.size()), benchmark::Counter::kIsIterationInvariantRate |
                                                     benchmark::Counter::kInvert);
}
BENCHMARK(ArrayClear)->Arg(127)->Arg(144)->Unit(benchmark::kMillisecond);

// One group of 10,000 SetCells over 32 x 32 x 6 positions: about half of them land on a
// cell already there, so the group logs about 15,000 operations.
BuildingRef GroupOfSetCells(i64* operations) {
    BuildingRef b = NewBuilding();
    std::mt19937 random(16);
    for (int n = 0; n < 10000; ++n) {
        sBlockCell cell;
        // The height is drawn once and used twice, since the z stored in the cell and the z of its
        // position have to agree.
        const i32 z = static_cast<i32>(random() % 6);
        cell.SetShape(random() % 16);
        cell.SetRotation(random() % 4);
        cell.SetZ(static_cast<u32>(z));
        cell.paint[0].texture = static_cast<u8>(random() % 3);
        // Values in braces are evaluated from left to right, so x takes its random number before y
        // with any compiler and the group stays the same.
        b->SetCell({static_cast<i32>(random() % kN), static_cast<i32>(random() % kN), z}, cell);
    }
    // The group is closed before the operations are counted and before the callers undo it, so
    // that one Undo takes back all 10,000 calls.
    b->CloseUndoGroup();
    *operations = b->GetUndoOpCount();
    return b;
}

void ModelUndo(benchmark::State& state) {
    i64 operations = 0;
    BuildingRef b = GroupOfSetCells(&operations);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        b->Undo();
        state.SetIterationTime(Seconds(start));
        // The untimed Redo puts the cells back, so the next iteration undoes the same group again.
        // ModelRedo mirrors this with an untimed Undo before its clock starts.
        b->Redo();
    }
    state.counters["operations"] = double(operations);
}
BENCHMARK(ModelUndo)->UseManualTime()->Unit(benchmark::kMillisecond);

void ModelRedo(benchmark::State& state) {
    i64 operations = 0;
    BuildingRef b = GroupOfSetCells(&operations);
    for (auto _ : state) {
        b->Undo();
        const auto start = std::chrono::steady_clock::now();
        b->Redo();
        state.SetIterationTime(Seconds(start));
    }
    state.counters["operations"] = double(operations);
}
BENCHMARK(ModelRedo)->UseManualTime()->Unit(benchmark::kMillisecond);

// The reference: the snapshot an undo could restore instead, the pool and the heads.
void SnapshotCopy(benchmark::State& state) {
    // The whole pool is copied, whatever number of cells a building uses, along with 1,024 column
    // heads of four bytes each. The cost is therefore fixed, while that of an undo depends on the
    // size of its group.
    std::vector<sBlockCell> pool(kBlockPoolSize);
    std::vector<sBlockCell> copy(kBlockPoolSize);
    std::vector<u32> heads(size_t(kN) * kN, 7);
    std::vector<u32> headsCopy(heads.size());
    for (auto _ : state) {
        std::memcpy(static_cast<void*>(copy.data()), pool.data(), pool.size() * sizeof(sBlockCell));
        std::memcpy(headsCopy.data(), heads.data(), heads.size() * sizeof(u32));
        benchmark::DoNotOptimize(copy.data());
        benchmark::DoNotOptimize(headsCopy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(SnapshotCopy)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
