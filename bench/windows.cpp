// The window toolkit's hot roads without a screen (SDL's offscreen driver), each beside a
// plain reference in the same run:
// - mouse routing through 1,000 leaf windows (10 x 10 x 10, each level tiling its parent)
//   beside a loop finding the same leaf in arrays of the same rects;
// - PostEvent + ProcessEvents of 10,000 events among the live windows beside a std::deque
//   push and pop of the same records;
// - painting 200 windows (20 panels of 9 children on a 1024 x 768 root, each filling its
//   draw rect) into the 16-bit display buffer, all dirty and with clean buffered panels,
//   beside a memcpy of the frame.
#include "BenchDisplay.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"

#include <benchmark/benchmark.h>

#include <deque>
#include <random>
#include <vector>

namespace {

// A display open in a window of the size, with the windows started and the root shown.
class cOpenWindows : public cBenchDisplay {
public:
    // The base class opens the display first; the window manager then starts before the root is
    // shown.
    cOpenWindows(u32 width, u32 height) : cBenchDisplay(width, height) {
        cQNWinManager::GetInstance()->Startup();
        Root().Show();
    }
    cQNWinMainW95& Root() { return *Framework().GetMainWindowObject(); }
    cQNWinManager& Manager() { return *cQNWinManager::GetInstance(); }
};

// A window that takes every event and fills its draw rect with its colour.
class cFillWin : public cQNWin {
public:
    bool Draw() override {
        cQNBuffer* target = GetDrawTarget();
        // Unlock is reached only after a successful Lock, with the same argument. Without a target
        // or a lock nothing is filled, and Draw still returns true.
        if (target && target->Lock(1)) {
            target->FillRect(GetColor(), &GetDrawRectRef(), nullptr);
            target->Unlock(1);
        }
        return true;
    }
    bool OnLButtonDown(i32, i32, u32) override { return true; }
    bool OnLButtonUp(i32, i32, u32) override { return true; }
    bool OnMouseMove(i32, i32, u32) override { return true; }
    // Counts each message before the base class handles it, so the count includes those that the
    // base class turns down.
    bool DoMessage(const sQNMessage* event) override {
        ++events;
        return cQNWin::DoMessage(event);
    }
    u64 events = 0;
};

// The rectangle is in the parent's coordinates and is set before the window joins the tree. The
// returned pointer comes without a reference of its own, so use it only while the tree stands.
cFillWin* AddWindow(cQNWin* parent, const sQNRect& rect, u32 colour) {
    auto* window = new cFillWin();
    window->SetRect(rect);
    window->SetColor(colour);
    parent->AddChild(window);
    return window;
}

// Splits [from, to) into n parts that tile it.
std::vector<std::pair<i32, i32>> Split(i32 from, i32 to, i32 n) {
    // Multiplying before dividing spreads the remainder, and each end is computed exactly like the
    // next start, so no gap or overlap can appear. Splitting 0 to 1024 in 5 gives edges 0, 204,
    // 409, 614, 819 and 1024. n must not be 0 where a part is wanted.
    std::vector<std::pair<i32, i32>> parts;
    for (i32 i = 0; i < n; ++i) {
        parts.emplace_back(from + (to - from) * i / n, from + (to - from) * (i + 1) / n);
    }
    return parts;
}

// Both sizes divide evenly: columns are 100 wide, rows 70 high and leaves 10 x 70.
constexpr i32 kWidth = 1000;
constexpr i32 kHeight = 700;

// The rectangles serve the array search, the windows the toolkit. leafWindows is flat and in the
// same order, so column c, row r, leaf l stands at (c * 10 + r) * 10 + l.
struct sLevels {
    std::vector<sQNRect> columns;           // 10, in root coordinates
    std::vector<std::vector<sQNRect>> rows; // 10 per column
    std::vector<std::vector<std::vector<sQNRect>>> leaves;
    std::vector<cFillWin*> leafWindows;
};

// Three levels of ten: columns, their rows, and the rows' columns.
sLevels MakeTree(cQNWin* root) {
    sLevels levels;
    for (auto [left, right] : Split(0, kWidth, 10)) {
        const sQNRect column{left, 0, right, kHeight};
        levels.columns.push_back(column);
        cFillWin* columnWindow = AddWindow(root, column, 1);
        // Opens an empty list for this column, which the back() calls below fill.
        levels.rows.emplace_back();
        levels.leaves.emplace_back();
        for (auto [top, bottom] : Split(0, kHeight, 10)) {
            const sQNRect row{left, top, right, bottom};
            levels.rows.back().push_back(row);
            // A row starts at 0 inside its column. Its top needs no shift, because the column
            // itself starts at the top of the root.
            cFillWin* rowWindow = AddWindow(columnWindow, {0, top, right - left, bottom}, 2);
            levels.leaves.back().emplace_back();
            for (auto [l, r] : Split(0, right - left, 10)) {
                // The same leaf is noted twice, here in root coordinates and below in those of its
                // row. Column 3, row 2, leaf 4 is {340, 140, 350, 210} here and {40, 0, 50, 70} in
                // its window.
                levels.leaves.back().back().push_back({left + l, top, left + r, bottom});
                levels.leafWindows.push_back(AddWindow(rowWindow, {l, 0, r, bottom - top}, 3));
            }
        }
    }
    return levels;
}

std::vector<std::pair<i32, i32>> ScatteredPoints(size_t count) {
    // The fixed seed gives the routing and the array search the same points. They all lie inside
    // the root, so each falls on a leaf.
    std::mt19937 random(17);
    std::uniform_int_distribution<i32> x(0, kWidth - 1);
    std::uniform_int_distribution<i32> y(0, kHeight - 1);
    std::vector<std::pair<i32, i32>> points(count);
    for (auto& p : points) {
        p = {x(random), y(random)};
    }
    return points;
}

// Every fourth point a press and its release, the rest moves.
u32 TypeAt(size_t i) {
    // Of eight events the fourth is a press, the eighth its release and the other six are moves.
    // The release usually comes at another point than the press, since each event takes the next
    // point.
    switch (i % 8) {
    case 3:
        return kQNEventLButtonDown;
    case 7:
        return kQNEventLButtonUp;
    default:
        return kQNEventMouseMove;
    }
}

void BM_RouteMouseEvents(benchmark::State& state) {
    cOpenWindows open(kWidth, kHeight);
    if (!open.Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    const sLevels levels = MakeTree(&open.Root());
    const auto points = ScatteredPoints(4096);
    size_t i = 0;
    for (auto _ : state) {
        // The 4,096 points are a multiple of the eight-event pattern, so a point meets the same
        // event type each time the list starts over.
        const auto [x, y] = points[i % points.size()];
        sQNMessage event{TypeAt(i), static_cast<u32>(x), static_cast<u32>(y), 0};
        benchmark::DoNotOptimize(open.Manager().RouteMouseEvent(&event));
        ++i;
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Left and top belong to the rectangle, right and bottom do not. A point on a shared edge is
// therefore in one tile only: x 100 is in the second column, not the first.
bool Inside(const sQNRect& r, i32 x, i32 y) {
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

void BM_FindLeafInArrays(benchmark::State& state) {
    cOpenWindows open(kWidth, kHeight);
    // Builds the same windows as the routing benchmark although only the rectangles are searched,
    // so both run beside the same live tree.
    const sLevels levels = MakeTree(&open.Root());
    const auto points = ScatteredPoints(4096);
    size_t i = 0;
    for (auto _ : state) {
        const auto [x, y] = points[i % points.size()];
        // -1 means not found yet, and it also stops the two outer loops, which the break below
        // does not leave. Point (345, 150) lies in column 3, row 2, leaf 4, so found becomes (3 *
        // 10 + 2) * 10 + 4 = 324.
        i32 found = -1;
        for (size_t c = 0; c < levels.columns.size() && found < 0; ++c) {
            if (!Inside(levels.columns[c], x, y)) {
                continue;
            }
            for (size_t r = 0; r < levels.rows[c].size() && found < 0; ++r) {
                if (!Inside(levels.rows[c][r], x, y)) {
                    continue;
                }
                for (size_t l = 0; l < levels.leaves[c][r].size(); ++l) {
                    if (Inside(levels.leaves[c][r][l], x, y)) {
                        found = static_cast<i32>((c * 10 + r) * 10 + l);
                        break;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(found);
        ++i;
    }
    state.counters["events/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

constexpr size_t kQueued = 10000;

void BM_PostAndProcessEvents(benchmark::State& state) {
    cOpenWindows open(kWidth, kHeight);
    if (!open.Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    const sLevels levels = MakeTree(&open.Root());
    std::mt19937 random(5);
    std::vector<cFillWin*> targets(kQueued);
    // Targets are drawn before the timing starts, so the random generator costs the loop nothing.
    // A leaf may be drawn many times, as 10,000 events share 1,000 leaves.
    for (cFillWin*& target : targets) {
        target = levels.leafWindows[random() % levels.leafWindows.size()];
    }
    for (auto _ : state) {
        // All events are posted before any is processed, so the queue grows to its full length in
        // each iteration.
        for (size_t n = 0; n < kQueued; ++n) {
            open.Manager().PostEvent(targets[n], 20, n, 0, 0);
        }
        open.Manager().ProcessEvents();
    }
    // An iteration stands for 10,000 events, so the rate counts events, not rounds.
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kQueued), benchmark::Counter::kIsRate);
}

void BM_DequeOfTheSameRecords(benchmark::State& state) {
    struct sRecord {
        cQNWin* target;
        u64 serial;
        sQNMessage event;
    };
    std::deque<sRecord> queue;
    // The targets stay null because the records are only moved through the queue and no target is
    // ever used.
    std::vector<cQNWin*> targets(kQueued, nullptr);
    for (auto _ : state) {
        for (size_t n = 0; n < kQueued; ++n) {
            queue.push_back({targets[n], n, {20, n, 0, 0}});
        }
        // Filled completely, then emptied, in the same pattern as posting and processing.
        // DoNotOptimize keeps the compiler from dropping the records unread.
        while (!queue.empty()) {
            benchmark::DoNotOptimize(queue.front());
            queue.pop_front();
        }
    }
    state.counters["events/s"] = benchmark::Counter(
        static_cast<double>(state.iterations() * kQueued), benchmark::Counter::kIsRate);
}

constexpr u32 kFrameWidth = 1024;
constexpr u32 kFrameHeight = 768;

// 20 panels (5 x 4) of 3 x 3 children tiling the root.
std::vector<cFillWin*> MakePanels(cQNWin* root, bool buffered) {
    std::vector<cFillWin*> panels;
    // Each window takes the next colour, the panel first and then its nine children, so the 200
    // windows all differ.
    u32 colour = 0x0841;
    for (auto [top, bottom] : Split(0, kFrameHeight, 4)) {
        for (auto [left, right] : Split(0, kFrameWidth, 5)) {
            cFillWin* panel = AddWindow(root, {left, top, right, bottom}, colour++);
            if (buffered) {
                panel->SetFlags(QNWIN_OWNBUFFER, true);
            }
            for (auto [t, b] : Split(0, bottom - top, 3)) {
                // The children cover their panel whole, remainders included: a panel 205 wide
                // splits into 68, 68 and 69.
                for (auto [l, r] : Split(0, right - left, 3)) {
                    AddWindow(panel, {l, t, r, b}, colour++);
                }
            }
            panels.push_back(panel);
        }
    }
    return panels;
}

void Paint(benchmark::State& state, bool buffered) {
    cOpenWindows open(kFrameWidth, kFrameHeight);
    if (!open.Started()) {
        state.SkipWithError("the display did not start");
        return;
    }
    // The returned list is not needed here, since the windows are reached through the root.
    MakePanels(&open.Root(), buffered);
    open.Manager().Update(); // the buffered panels are clean from here on
    for (auto _ : state) {
        open.Manager().Update();
    }
    // Two bytes per 16-bit pixel make 1,572,864 bytes a frame. The whole frame is counted however
    // little was repainted, so the figure compares directly with the memcpy. The cast comes first
    // so that the product is computed in 64 bits.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameWidth * kFrameHeight *
                            2);
}

void BM_PaintAllDirty(benchmark::State& state) {
    Paint(state, false);
}

void BM_PaintCleanBufferedPanels(benchmark::State& state) {
    Paint(state, true);
}

void BM_MemcpyOfTheFrame(benchmark::State& state) {
    // Copies exactly the byte count that Paint reports for one frame.
    CopyFrames(state, static_cast<size_t>(kFrameWidth) * kFrameHeight * 2);
}

// Each window benchmark opens its own display and tree, so none depends on another having run; the
// order only puts each reference next to what it is compared with.
BENCHMARK(BM_RouteMouseEvents);
BENCHMARK(BM_FindLeafInArrays);
BENCHMARK(BM_PostAndProcessEvents)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DequeOfTheSameRecords)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintAllDirty)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintCleanBufferedPanels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
