// The user-interface library loaded as the program loads it, on a 1024 x 768 16-bit
// display without a screen: a progress popup's bar-moving step beside a frame presented
// alone, a step that changes nothing, and a message box for a 32,768-byte text beside one
// fitting of that text at the box's final width.
#include "BenchDisplay.h"

#include "framework/core/IQNCommand.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNCOMModule.h"
#include "framework/core/QNHandlerChain.h"
#include "framework/core/QNVariant.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinLabel.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The three ids are matched by value: kProvider goes to CreateInstance, while kMsgBox and kPopup
// reach the provider's GetCommand through Run.
constexpr u32 kProvider = 0x000005A6;
constexpr u32 kMsgBox = 0x03728C87;
constexpr u32 kPopup = 0x035EE501;
const std::string kMainFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main10.fbf";

// The program's side: the display, the windows, the fonts and captions a box needs, and
// the library with its provider.
class cLibrary : public cBenchDisplay {
public:
    // An early return leaves m_font or m_provider null, so Ready answers false and a benchmark
    // skips instead of running on a half-built library.
    cLibrary() : cBenchDisplay(1024, 768, 16) {
        if (!Started()) {
            return;
        }
        m_font = StartWindows(kMainFont);
        Resources().Init();
        for (u32 id : {12u, 13u, 14u}) {
            Resources().SetFont(id, m_font);
        }
        // The reference taken here keeps the string alive through SetString and is given up
        // straight after.
        auto* ok = new cQNString("OK");
        ok->AddRef();
        Resources().SetString(0x5301814A, ok);
        ok->Release();
        // The library has to be added before CreateInstance below asks for its provider.
        if (!Framework().GetCOM()->GetInterface()->AddLibrary("VeldUI.dll")) {
            return;
        }
        void* provider = nullptr;
        if (QNCOM()->CreateInstance(kProvider, kIID_IQNCommandProvider, &provider)) {
            m_provider = static_cast<cIQNCommandProvider*>(provider);
        }
    }
    // The provider is released first, while the resources and the COM object are still up; the
    // base class is destroyed only after this body.
    ~cLibrary() {
        if (m_provider) {
            m_provider->Release();
        }
        Resources().Shutdown();
        Framework().GetCOM()->GetInterface()->Shutdown();
    }
    cLibrary(const cLibrary&) = delete;
    cLibrary& operator=(const cLibrary&) = delete;

    // Callers check this before Run, which uses m_provider without a null test.
    bool Ready() { return Started() && m_font && m_provider; }
    cQNWinResourceManager& Resources() { return *cQNWinResourceManager::GetInstance(); }

    // Makes the command, pushes the integers (and a text), executes, releases.
    bool Run(u32 clsid, std::initializer_list<u32> values, const std::string* text = nullptr) {
        void* out = nullptr;
        if (!m_provider->GetCommand(clsid, kIID_IQNCommand, &out)) {
            return false;
        }
        auto* command = static_cast<cIQNCommand*>(out);
        // The reference held around PushArgument lets the final Release free a variant that the
        // command did not keep.
        auto push = [&](cQNVariant* v) {
            v->AddRef();
            command->PushArgument(v);
            v->Release();
        };
        // The order is text, caption, integers: the message box call with {0} pushes the text, the
        // caption and then 0.
        if (text) {
            cQNString t(*text);
            cQNString caption("Voxwright");
            push(new cQNVariant(t));
            push(new cQNVariant(caption));
        }
        for (u32 value : values) {
            push(new cQNVariant(value, kQNVariantU32));
        }
        // The result is saved first because the command must not be touched after Release.
        const bool done = command->Execute();
        command->Release();
        return done;
    }

    cIQNFont* m_font = nullptr;
    cIQNCommandProvider* m_provider = nullptr;
};

void BM_PopupStepThatMovesTheBar(benchmark::State& state) {
    cLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the display, main10.fbf or VeldUI.so did not start");
        return;
    }
    library.Run(kPopup, {0, 0, 205});
    u32 value = 0;
    for (auto _ : state) {
        // Sends 1, 2 and so on up to 205, then 0 and up again, so no step repeats the value before
        // it.
        value = value == 205 ? 0 : value + 1;
        library.Run(kPopup, {1, value});
    }
    library.Run(kPopup, {2});
}

void BM_PresentFrameAlone(benchmark::State& state) {
    cLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the display, main10.fbf or VeldUI.so did not start");
        return;
    }
    for (auto _ : state) {
        library.Display().PresentFrame();
    }
}

void BM_PopupStepOfTheSameValue(benchmark::State& state) {
    cLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the display, main10.fbf or VeldUI.so did not start");
        return;
    }
    library.Run(kPopup, {0, 0, 205});
    // Sends 7 once outside the timing, so that the first timed step already repeats the value.
    library.Run(kPopup, {1, 7});
    for (auto _ : state) {
        library.Run(kPopup, {1, 7});
    }
    library.Run(kPopup, {2});
}

// Ends every box with Enter as soon as it is built, and notes its width.
class cEnter : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    // The object lives on the benchmark's stack, so the count is fixed and no Release can delete
    // it.
    u32 AddRef() override { return 1; }
    u32 Release() override { return 1; }
    bool DoMessage(const sQNMessage*) override {
        cQNWinManager* manager = cQNWinManager::GetInstance();
        // With no focused window nothing is posted and width keeps its earlier value. The key goes
        // through the event queue, not straight into the box from inside this notification.
        if (cQNWin* box = manager->GetFocus()) {
            width = box->GetWidth();
            manager->PostEvent(box, kQNEventKeyDown, 0x0D, 0, 0);
        }
        return false;
    }
    i32 width = 0;
};

std::string BigText() {
    std::string text;
    // Numbers run from word0 to word96 and start over, with a line break after every 13th word.
    // The last word may pass the limit, so the text is cut to exactly 32,768 bytes. Nothing is
    // random, so both text benchmarks get the same text.
    for (int i = 0; text.size() < 32768; ++i) {
        text += "word" + std::to_string(i % 97) + (i % 13 == 12 ? "\n" : " ");
    }
    text.resize(32768);
    return text;
}

// Carries the width from the message box benchmark to the fitting benchmark; it stays 0 when the
// first one was filtered out or skipped.
i32 g_boxTextWidth = 0;

void BM_MessageBoxOf32KText(benchmark::State& state) {
    cLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the display, main10.fbf or VeldUI.so did not start");
        return;
    }
    cEnter enter;
    // Registered before the first Run, because the Enter that ends each box comes from this
    // target.
    library.Framework().GetMessageServer()->AddNotification(&enter, 0x624A8240);
    const std::string text = BigText();
    for (auto _ : state) {
        library.Run(kMsgBox, {0}, &text);
    }
    library.Framework().GetMessageServer()->RemoveNotification(&enter, 0x624A8240);
    // No icon: the box is the text block and two margins wide.
    g_boxTextWidth = enter.width - 8;
    state.counters["box width"] = enter.width;
    // Counts steps of 16 from a text width of 232: a box 1008 wide leaves 1000 for the text, and
    // (1000 - 232) / 16 = 48 steps.
    state.counters["widening steps"] = (g_boxTextWidth - 232) / 16;
}

void BM_FitToTextAtTheFinalWidth(benchmark::State& state) {
    cLibrary library;
    if (!library.Ready()) {
        state.SkipWithError("the display, main10.fbf or VeldUI.so did not start");
        return;
    }
    void* made = nullptr;
    if (!QNCOM()->CreateInstance(kCLSID_QNWinLabel, kIID_IQNWinLabel, &made)) {
        state.SkipWithError("no label");
        return;
    }
    auto* label = static_cast<cIQNWinLabel*>(made);
    cQNString text(BigText());
    label->SetCaption(text);
    label->SetFont(library.m_font);
    label->SetFlag(QNLABEL_WRAP, true);
    const i32 width = g_boxTextWidth > 0 ? g_boxTextWidth : 1008;
    for (auto _ : state) {
        // The height goes back to 0 so that each fit starts from the same rectangle, not from what
        // the previous fit left.
        label->GetWindow()->SetRect(0, 0, width, 0);
        label->FitToText();
    }
    state.counters["width"] = width;
    label->Release();
}

} // namespace

BENCHMARK(BM_PopupStepThatMovesTheBar)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PresentFrameAlone)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PopupStepOfTheSameValue)->Unit(benchmark::kMicrosecond);
// Stays ahead of the fitting benchmark: they run in registration order, and this one sets
// g_boxTextWidth for it.
BENCHMARK(BM_MessageBoxOf32KText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FitToTextAtTheFinalWidth)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunHeadlessBenchmarks(argc, argv);
}
