// A list box of 400 x 600 in a 16-bit display buffer, in the default pack's main font:
// sorting 100,000 random mixed-case names of 8 to 24 bytes beside std::stable_sort of the
// same names with a lower-case byte comparator; one frame (a random top row and a draw)
// at the top and at the end of 100,000 items beside the same frame of 100 items and beside
// the visible rows drawn straight with the font; appending every item beside a fill of
// 10,000.
#include "BenchDisplay.h"

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr u32 kWidth = 400;
constexpr u32 kHeight = 600;
const std::string kMainFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main10.fbf";

// The list is built on the first call and kept for the whole run, and the fixed seed 22 makes
// every run and every benchmark here work on the same 100,000 names. Callers index it without a
// check, so a count passed to Fill or BM_InsertAll must not exceed 100,000.
const std::vector<std::string>& Names() {
    static const std::vector<std::string> names = [] {
        std::mt19937 random(22);
        std::vector<std::string> out;
        out.reserve(100000);
        for (int i = 0; i < 100000; ++i) {
            // The remainder is 0 to 16, so the length is 8 to 24.
            const size_t length = 8 + random() % 17;
            std::string name;
            for (size_t k = 0; k < length; ++k) {
                const u32 r = random() % 52;
                // Values 0 to 25 give a to z and 26 to 51 give A to Z; 27, for example, becomes
                // 'B'.
                name += static_cast<char>(r < 26 ? 'a' + r : 'A' + (r - 26));
            }
            out.push_back(name);
        }
        return out;
    }();
    return names;
}

// The display with the windows started and a list box over the whole buffer.
class cListFrame : public cBenchDisplay {
public:
    // Each step needs the one before it, so the constructor stops at the first that fails and
    // leaves m_font or m_list null. Ready reads those two pointers, and a benchmark has to ask it
    // before it touches the list.
    cListFrame() : cBenchDisplay(kWidth, kHeight, 16) {
        if (!Started()) {
            return;
        }
        m_font = StartWindows(kMainFont);
        if (!m_font) {
            return;
        }
        cQNWinResourceManager::GetInstance()->Init();
        cQNWinResourceManager::GetInstance()->SetFont(0, m_font);
        m_list = new cQNWinListBox();
        // This is the frame's own reference, given back by Release in the destructor; until then
        // m_list can be used whatever the parent window does with its child.
        m_list->AddRef();
        m_list->SetRect(0, 0, kWidth, kHeight);
        Framework().GetMainWindowObject()->AddChild(m_list);
        cQNWinManager::GetInstance()->Update();
    }
    // The list leaves its parent before the frame drops its reference, and the resources go after
    // the list that draws with them. The base class is destroyed after this body, so the display
    // still stands during these calls.
    ~cListFrame() {
        if (m_list) {
            Framework().GetMainWindowObject()->RemoveChild(m_list);
            m_list->Release();
        }
        cQNWinResourceManager::GetInstance()->Shutdown();
    }
    cListFrame(const cListFrame&) = delete;
    cListFrame& operator=(const cListFrame&) = delete;

    bool Ready() { return Started() && m_font && m_list; }
    // The list is emptied first, so repeated fills give the same content rather than a growing
    // list. The items go in unsorted, in the order of Names().
    void Fill(size_t count) {
        m_list->RemoveAll();
        for (size_t i = 0; i < count; ++i) {
            m_list->InsertString(Names()[i].c_str(), -2);
        }
    }

    cIQNFont* m_font = nullptr;
    cQNWinListBox* m_list = nullptr;
};

// Only A to Z are folded, and the bytes are compared as unsigned, so a byte of 0x80 or more sorts
// after the letters. When one name is the start of the other the shorter comes first: "Ab" is less
// than "abc". Names that differ in case alone are less in neither direction, so stable_sort keeps
// their order.
bool LowerLess(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i]);
        const auto y = static_cast<unsigned char>(b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i]);
        if (x != y) {
            return x < y;
        }
    }
    return a.size() < b.size();
}

void BM_SortNow(benchmark::State& state) {
    cListFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    // The refill runs with the clock stopped, so that each timed sort starts from the unsorted
    // names and not from the result of the iteration before.
    for (auto _ : state) {
        state.PauseTiming();
        frame.Fill(Names().size());
        state.ResumeTiming();
        frame.m_list->SortNow();
    }
}

void BM_StableSortOfTheNames(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        // The sort works in place, so each iteration needs a fresh copy; the copying is left out
        // of the time.
        std::vector<std::string> names = Names();
        state.ResumeTiming();
        std::stable_sort(names.begin(), names.end(), LowerLess);
        benchmark::DoNotOptimize(names.data());
    }
}

// A frame: a random top row near the top (0) or the end (1), then the list drawn.
void BM_Frame(benchmark::State& state) {
    cListFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    const size_t count = static_cast<size_t>(state.range(0));
    frame.Fill(count);
    const bool atEnd = state.range(1) != 0;
    std::mt19937 random(7);
    const i32 rows = frame.m_list->GetVisibleRows();
    // The highest top row that still fills the box: 100 items with 40 visible rows give 60. Fewer
    // items than rows would give a negative number, which is held at 0.
    const i32 last = std::max(static_cast<i32>(count) - rows, 0);
    for (auto _ : state) {
        // The spread is at least 1, so the remainder below never divides by zero. With a long list
        // the offset is 0 to 50, and the top row lies in 0 to 50 or in last - 50 to last; a short
        // list narrows both ranges to 0 to last.
        const i32 spread = std::min(last, 50) + 1;
        const i32 offset = static_cast<i32>(random() % static_cast<u32>(spread));
        frame.m_list->SetTopIndex(atEnd ? last - offset : offset);
        frame.m_list->Draw();
    }
}

// The same frame's work done straight: the rect filled and the visible rows drawn.
void BM_RowsStraight(benchmark::State& state) {
    cListFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    cQNBuffer* target = &frame.Buffer();
    const i32 rowHeight = frame.m_font->GetLineHeight();
    // One pixel is left free at the top and one at the bottom. With a line height of 13, 598 / 13
    // gives 46 rows, and the last one ends at 1 + 46 * 13 = 599.
    const i32 rows = (static_cast<i32>(kHeight) - 2) / rowHeight;
    std::mt19937 random(7);
    const sQNRect all{0, 0, static_cast<i32>(kWidth), static_cast<i32>(kHeight)};
    for (auto _ : state) {
        const size_t top = random() % 50;
        if (target->Lock(1)) {
            target->FillRect(0x7BEF, &all, nullptr);
            target->Unlock(1);
        }
        for (i32 r = 0; r < rows; ++r) {
            const std::string& name = Names()[top + static_cast<size_t>(r)];
            // The width 394 is that of the row's rect below, 397 less 3. The returned count is
            // then the length drawn, so both calls have to use the same width.
            const i32 n = frame.m_font->FitChars(name.data(), static_cast<i32>(name.size()), 394);
            const sQNRect row{3, 1 + r * rowHeight, 397, 1 + (r + 1) * rowHeight};
            frame.m_font->DrawTextClipped(target, row.left, row.top, name.data(),
                                          static_cast<u32>(n), &row);
        }
    }
}

void BM_InsertAll(benchmark::State& state) {
    cListFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    const size_t count = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        // Emptying the list is not timed, so the figure covers the insertions alone, each
        // iteration starting from an empty list.
        frame.m_list->RemoveAll();
        state.ResumeTiming();
        for (size_t i = 0; i < count; ++i) {
            frame.m_list->InsertString(Names()[i].c_str(), -2);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

BENCHMARK(BM_SortNow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StableSortOfTheNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame)
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Args({100, 0})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowsStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InsertAll)->Arg(100000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
