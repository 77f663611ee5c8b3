// What the benchmarks that draw share: a framework with its display open in a window,
// and a main that runs without a screen or a sound card whatever the environment says.
#pragma once

#include "framework/core/QNCOM.h"
#include "framework/graphics/QNDisplayW95.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/host/QNFrameworkW95.h"
#include "framework/host/QNRunFramework.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// One framework with its display open in a window of the size, for as long as it lives
// (without a screen unless the environment names a video driver).
class cBenchDisplay {
public:
    cBenchDisplay(u32 width, u32 height, u32 bits = 32) {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        m_framework = static_cast<cQNFrameworkW95*>(QNNewFramework());
        QNSetFramework(m_framework);
        cQNCommandLine line("\"C:\\Bench\\bench\"");
        m_framework->SetCommandLine(&line);
        const sQNDisplayMode mode{width, height, bits};
        Display().SetRequestedMode(&mode);
        Display().SetWindowed(true);
        m_started = Display().Init();
    }
    ~cBenchDisplay() {
        if (cIQNMainWindow* window = Display().GetMainWindowObject()) {
            window->SetClosing(true);
        }
        Display().Shutdown();
        QNDeleteFramework(m_framework);
        QNSetFramework(nullptr);
        cQNDisplayW95::ResetSettingsForTesting();
    }
    cBenchDisplay(const cBenchDisplay&) = delete;
    cBenchDisplay& operator=(const cBenchDisplay&) = delete;

    bool Started() const { return m_started; }
    cQNFrameworkW95& Framework() { return *m_framework; }
    cQNDisplayW95& Display() { return *m_framework->GetMemberDisplay(); }
    cQNDisplayBuffer& Buffer() { return *Display().GetMemberDisplayBuffer(); }

    // The window layer over the display (classes by id, the window manager, the main
    // window shown, the fonts) and the font of that file: null when it cannot be read.
    cIQNFont* StartWindows(const std::string& fontFile) {
        Framework().GetCOM()->Initialize();
        cQNWinManager::GetInstance()->Startup();
        Framework().GetMainWindowObject()->Show();
        cQNFontManager* fonts = Framework().GetMemberFontManager();
        fonts->Init();
        cQNString path(fontFile);
        return fonts->GetFontByFile(&path);
    }

private:
    cQNFrameworkW95* m_framework = nullptr;
    bool m_started = false;
};

// The yardstick of a frame's work: a memcpy of that many bytes.
inline void CopyFrames(benchmark::State& state, size_t bytes) {
    std::vector<unsigned char> from(bytes, 0x5A);
    std::vector<unsigned char> to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

inline int RunHeadlessBenchmarks(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
