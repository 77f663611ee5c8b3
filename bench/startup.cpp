// The editor's start-up on the default pack, headless, step by step; beside it a plain read
// of every file the start-up opens, as the floor the start-up is measured against.
#include "editor/app/EditorApp.h"
#include "framework/core/QNCommandLine.h"
#include "framework/host/QNRunFramework.h"
#include "platform/PlatPaths.h"
#include "platform/PlatSystem.h"
#include "tests/support/ChildProcess.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The steps, each from the point before it to its own.
struct sStep {
    // Key into the sums of BM_EditorInit and the name of the reported counter, so no two steps may
    // share it.
    const char* name;
    eEditorStartupPoint from;
    eEditorStartupPoint to;
};

// A step begins where the one before it ends, from kStartupInitBegins through to kStartupInitDone,
// so the steps add up to the whole time reported. A new step has to keep that chain unbroken.
const sStep kSteps[] = {
    {"registration_ms", kStartupInitBegins, kStartupResourcesRegistered},
    {"notice_ms", kStartupResourcesRegistered, kStartupNoticeClosed},
    {"tooltips_cursors_ms", kStartupNoticeClosed, kStartupToolCursorsLoaded},
    {"textures_0_3_ms", kStartupToolCursorsLoaded, kStartupFolderTexturesLoaded},
    {"colour_textures_ms", kStartupFolderTexturesLoaded, kStartupColorTexturesMade},
    {"textures_4_7_ms", kStartupColorTexturesMade, kStartupTexturesLoaded},
    {"settings_ms", kStartupTexturesLoaded, kStartupColorsRead},
    {"main_frame_ms", kStartupColorsRead, kStartupInitDone},
};

std::string DataFolder() {
    return VOX_DATA_FOLDER;
}

// One start in a child: the seconds of each point since the start of Init.
bool StartOnce(std::map<u32, double>* points) {
    // The child cannot write into the caller's map, so its points come back as text in the log,
    // one "point seconds" pair to a line.
    const voxtest::ChildResult result = voxtest::RunInChild([] {
        plat::KeepDefaultSignalHandlers();
        plat::SetModuleFileNameForTesting(
            plat::MapToWindowsPath(DataFolder() + "/Voxwright", false));
        char name[] = "Voxwright";
        char windowed[] = "-w";
        char mode[] = "-r800x600";
        char* argv[] = {name, windowed, mode};
        plat::SetProcessArguments(3, argv);
        std::string line;
        plat::GetCommandLine(&line);
        cQNCommandLine commandLine(line.c_str());
        QNRegisterApplication(CreateEditorApp, DestroyEditorApp);
        // The origin does not matter: the benchmark uses differences between points, so whatever
        // passes between here and the first point cancels out.
        const auto begin = std::chrono::steady_clock::now();
        // Set before the application runs, since the points are reached during that run. The
        // lambda holds begin by reference, which stays alive until QNRunApplication returns.
        cEditorApp::SetStartupObserver([&](eEditorStartupPoint point, u32) {
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
            // std::to_string prints six decimals, so the times come back in steps of one
            // microsecond.
            voxtest::ChildLog(std::to_string(point) + " " + std::to_string(seconds));
            // The last point of interest ends the run; a status of 0 is what the parent takes for
            // success.
            if (point == kStartupInitDone) {
                QNFramework()->Quit(0);
            }
        });
        return QNRunApplication(&commandLine);
    });
    std::istringstream lines(result.log);
    u32 point = 0;
    double seconds = 0;
    // A line "3 0.125000" stores 0.125 under 3. Reading stops at the first text that is not such a
    // pair, and a point logged twice keeps its later time.
    while (lines >> point >> seconds) {
        (*points)[point] = seconds;
    }
    return result.exited && result.status == 0 && points->count(kStartupInitBegins) &&
           points->count(kStartupInitDone);
}

void BM_EditorInit(benchmark::State& state) {
    std::map<std::string, double> sums;
    for (auto _ : state) {
        std::map<u32, double> points;
        if (!StartOnce(&points)) {
            state.SkipWithError("the start-up did not run through");
            return;
        }
        // The time comes from the child's own points, so starting the child and reading its log
        // are not counted. UseManualTime below depends on this call in every iteration.
        state.SetIterationTime(points[kStartupInitDone] - points[kStartupInitBegins]);
        for (const sStep& step : kSteps) {
            sums[step.name] += (points[step.to] - points[step.from]) * 1000.0;
        }
    }
    // The sums run over all the starts, so dividing by the iterations gives the mean milliseconds
    // of a step.
    for (const auto& [name, sum] : sums) {
        state.counters[name] = sum / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_EditorInit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// What the start-up opens and reads: the string table, the fonts, the window images, the
// notice picture, the cursors, the texture folders and the settings file.
std::vector<std::string> StartupFiles() {
    const fs::path data(DataFolder());
    std::vector<std::string> files;
    const auto addFolder = [&](const fs::path& folder, bool deep) {
        // A folder that is not there adds nothing; without the test the directory iterator would
        // throw.
        if (!fs::exists(folder)) {
            return;
        }
        if (deep) {
            for (const auto& entry : fs::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path().string());
                }
            }
        } else {
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path().string());
                }
            }
        }
    };
    addFolder(data / "Res/Text/English", false);
    addFolder(data / "Res/UI/Shared/Sys", false);
    addFolder(data / "Res/UI/Shared/Cursors", false);
    addFolder(data / "Res/Paints", true);
    addFolder(data / "Res/Details", true);
    files.push_back((data / "Res/UI/Shared/6410B233_Main/00000008_notice.bmp").string());
    files.push_back((data / "Sys/VOXConfig.INI").string());
    return files;
}

void BM_ReadStartupFiles(benchmark::State& state) {
    const std::vector<std::string> files = StartupFiles();
    size_t bytes = 0;
    std::vector<char> buffer(1 << 16);
    for (auto _ : state) {
        // Reset for each pass, so the counter gives the bytes of one pass and not of the whole
        // run.
        bytes = 0;
        for (const std::string& file : files) {
            std::ifstream in(file, std::ios::binary);
            // A short last piece makes read fail but leaves its length in gcount. A file of
            // 100,000 bytes gives 65,536, then a failed read with 34,464 that is still counted,
            // then a read with 0 that ends the loop.
            while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) ||
                   in.gcount() > 0) {
                bytes += static_cast<size_t>(in.gcount());
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["files"] = static_cast<double>(files.size());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_ReadStartupFiles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
