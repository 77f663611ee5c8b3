// A 1024 x 600 line graph of one series of 100,000 values, its range resolved at the first
// render, then Render per frame into a 16-bit buffer, beside references in the same run on
// the same buffer:
// - lines only (markers off) beside the same 99,999 DrawLine calls on coordinates
//   computed beforehand;
// - lines and markers beside those lines plus 100,000 DrawChar of the marker between one
//   lock pair of the font.
#include "BenchDisplay.h"

#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFont.h"
#include "framework/windows/QNWinLineGraph.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr i32 kWidth = 1024;
constexpr i32 kHeight = 600;
constexpr u32 kValues = 100000;

class cGraphBench : public cBenchDisplay {
public:
    cGraphBench() : cBenchDisplay(1100, 700, 16) {
        Display().CreateBuffer(&m_buffer);
        m_buffer->Init(kWidth, kHeight, sQNPixelFormat(4), nullptr, sQNZFormat{0}, 0, false);
        m_font = std::make_unique<cQNFont>(1, 12, 0, Display().MakeColor(255, 255, 255));
        m_font->AddRef(); // held here, never released by a graph
        m_font->Init();
        m_graph = new cQNWinLineGraph();
        m_graph->AddRef();
        m_graph->SetRect(0, 0, kWidth, kHeight);
        m_graph->SetMarkerFont(m_font.get(), 0x80000000);
        m_graph->SetSeriesCount(1);
        std::vector<float> values(kValues);
        for (u32 i = 0; i < kValues; ++i) {
            values[i] = 50.0f + 40.0f * std::sin(static_cast<float>(i) * 0.001f) +
                        static_cast<float>(i % 7);
        }
        m_graph->SetValues(&values, 0);
        m_graph->SetSeriesColor(0x001F, 0);
        m_graph->Render(m_buffer); // resolves the range and the plot
        for (u32 k = 0; k < kValues; ++k) {
            m_points.push_back(
                {m_graph->GetPointCoord(k), m_graph->ValueToCoord(1, values[k], true)});
        }
    }
    ~cGraphBench() {
        m_graph->Release();
        m_buffer->Release();
    }
    void Markers(bool on) { m_graph->ShowSeries(on, true, 0); }
    void Frame() { m_graph->Render(m_buffer); }
    void ReferenceLines() {
        if (m_buffer->Lock(4)) {
            for (size_t k = 0; k + 1 < m_points.size(); ++k) {
                m_buffer->DrawLine(m_points[k].x, m_points[k].y, m_points[k + 1].x,
                                   m_points[k + 1].y, 0x001F, 1);
            }
            m_buffer->Unlock(4);
        }
    }
    void ReferenceMarkers() {
        if (m_font->LockTarget(m_buffer)) {
            const i32 w = m_font->GetCharWidth('A') >> 1;
            const i32 h = m_font->GetLineHeight() >> 1;
            for (const sQNPoint& p : m_points) {
                m_font->DrawChar(m_buffer, p.x - w, p.y - h, 'A');
            }
            m_font->UnlockTarget(m_buffer);
        }
    }

private:
    cQNBuffer* m_buffer = nullptr;
    std::unique_ptr<cQNFont> m_font;
    cQNWinLineGraph* m_graph = nullptr;
    std::vector<sQNPoint> m_points;
};

cGraphBench& Bench() {
    static cGraphBench bench;
    return bench;
}

void BM_LinesOnly(benchmark::State& state) {
    Bench().Markers(false);
    for (auto _ : state) {
        Bench().Frame();
    }
}
BENCHMARK(BM_LinesOnly)->Unit(benchmark::kMillisecond);

void BM_LinesOnlyReference(benchmark::State& state) {
    for (auto _ : state) {
        Bench().ReferenceLines();
    }
}
BENCHMARK(BM_LinesOnlyReference)->Unit(benchmark::kMillisecond);

void BM_LinesAndMarkers(benchmark::State& state) {
    Bench().Markers(true);
    for (auto _ : state) {
        Bench().Frame();
    }
}
BENCHMARK(BM_LinesAndMarkers)->Unit(benchmark::kMillisecond);

void BM_LinesAndMarkersReference(benchmark::State& state) {
    for (auto _ : state) {
        Bench().ReferenceLines();
        Bench().ReferenceMarkers();
    }
}
BENCHMARK(BM_LinesAndMarkersReference)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
