// A frame of 100 buttons with captions of about 8 characters in the default pack's main
// font, drawn into a 1024 x 768 16-bit display buffer with every button dirty: half are
// three-part image buttons from a generated strip of 4 cells, half bevel buttons. Beside
// it in the same run: a memcpy of the frame, and the same 100 captions drawn straight
// with the font.
#include "BenchDisplay.h"

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFont.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinBtn.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

constexpr u32 kWidth = 1024;
constexpr u32 kHeight = 768;
const std::string kMainFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main10.fbf";
const char* const kCaptions[] = {"Undo all", "Redo all", "Save now", "Open one", "Rotate L",
                                 "Zoom out", "Eraser 2", "Paint it", "Pick one", "Cut away"};

// The display at 16 bits with the windows started, the main font as font 1 and the
// buttons on a 10 x 10 grid of 100 x 76 cells.
class cButtonFrame : public cBenchDisplay {
public:
    cButtonFrame() : cBenchDisplay(kWidth, kHeight, 16) {
        if (!Started()) {
            return;
        }
        m_font = StartWindows(kMainFont);
        if (!m_font) {
            return;
        }
        Resources().Init();
        Resources().SetFont(1, m_font);
        // Four cells of 40 x 24, each a gradient of its own.
        Display().CreateBuffer(&m_strip);
        m_strip->Init(160, 24, sQNPixelFormat(4), nullptr, sQNZFormat{0}, 0, false);
        m_strip->Lock(0x40);
        for (u32 y = 0; y < 24; ++y) {
            for (u32 x = 0; x < 160; ++x) {
                m_strip->PutPixel(x, y, m_strip->RGBToPixel(x / 40 * 60, x % 40 * 6, y * 10));
            }
        }
        m_strip->Unlock(0x40);
        const sQNRect bounds{0, 0, 160, 24};
        for (i32 i = 0; i < 100; ++i) {
            cQNString caption(kCaptions[i % 10]);
            const sQNRect rect{i % 10 * 100 + 4, i / 10 * 76 + 4, i % 10 * 100 + 96,
                               i / 10 * 76 + 28};
            cIQNWinBtn* button =
                Resources().CreateButton(static_cast<u32>(i + 1), &caption, nullptr, &rect, 0);
            button->SetStyle(QNBTN_AUTOSIZE, false);
            if (i % 2 == 0) {
                button->SetImage(2, m_strip, &bounds);
            }
            Framework().GetMainWindowObject()->AddChild(button->GetWindow());
            button->GetWindow()->SetRect(rect);
            m_buttons.push_back(button->GetWindow());
            m_places.push_back(rect);
            button->Release();
        }
        cQNWinManager::GetInstance()->Update();
    }
    ~cButtonFrame() {
        if (m_strip) {
            m_strip->Release();
        }
        Resources().Shutdown();
    }
    cButtonFrame(const cButtonFrame&) = delete;
    cButtonFrame& operator=(const cButtonFrame&) = delete;

    bool Ready() { return Started() && m_font && m_buttons.size() == 100; }
    cQNWinResourceManager& Resources() { return *cQNWinResourceManager::GetInstance(); }

    cIQNFont* m_font = nullptr;
    cQNBuffer* m_strip = nullptr;
    std::vector<cQNWin*> m_buttons;
    std::vector<sQNRect> m_places;
};

void BM_FrameOf100Buttons(benchmark::State& state) {
    cButtonFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    for (auto _ : state) {
        for (cQNWin* button : frame.m_buttons) {
            button->Invalidate();
        }
        cQNWinManager::GetInstance()->Update();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kWidth * kHeight * 2);
}

void BM_The100CaptionsStraight(benchmark::State& state) {
    cButtonFrame frame;
    if (!frame.Ready()) {
        state.SkipWithError("the display or main10.fbf did not start (build the default pack)");
        return;
    }
    cQNBuffer* target = &frame.Buffer();
    for (auto _ : state) {
        for (size_t i = 0; i < frame.m_places.size(); ++i) {
            cQNString caption(kCaptions[i % 10]);
            const sQNRect& r = frame.m_places[i];
            frame.m_font->DrawString(target, r.left + 20, r.top + 6, &caption, 0);
        }
    }
}

void BM_MemcpyOfTheFrame(benchmark::State& state) {
    CopyFrames(state, static_cast<size_t>(kWidth) * kHeight * 2);
}

BENCHMARK(BM_FrameOf100Buttons)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_The100CaptionsStraight)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
