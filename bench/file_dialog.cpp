// The file dialog on a folder of 10,000 building files (hard links to one saved building
// with its information and thumbnail), in the default pack's list font:
// (a) the listing alone, "*.bld" through the directory list and sorted as the dialog sorts;
// (b) FillLists, the list box filled and every entry cut to 188 pixels;
// (c) the whole open-building build, the first file's information and thumbnail included;
// (d) one selection step, OnListSelect through ShowBuildingInfo, over 100 files.
#include "BenchDisplay.h"

#include "editor/app/EditorApp.h"
#include "editor/app/FileDialog.h"
#include "editor/model/Building.h"
#include "editor/model/TextureLibrary.h"
#include "framework/core/QNCOM.h"
#include "framework/core/QNDirectoryList.h"
#include "framework/graphics/QNBuffer.h"
#include "framework/graphics/QNFontManager.h"
#include "framework/windows/QNWinListBox.h"
#include "framework/windows/QNWinMainW95.h"
#include "framework/windows/QNWinManager.h"
#include "framework/windows/QNWinResourceManager.h"
#include "platform/PlatPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 10000;
const std::string kListFont = std::string(VOX_DATA_FOLDER) + "/Res/Text/English/main9.fbf";

// The smallest application that the dialog and SaveBuilding can work with: it owns a texture
// library and has no construction view.
class cBenchApp : public cEditorApp {
public:
    cTextureLibrary* GetTextureLibrary() override { return &m_library; }
    cConstructionView* GetConstructionView() override { return nullptr; }

private:
    cTextureLibrary m_library;
};

// Orders names without regard to case. Names that differ only in case, such as "house" and
// "House", count as equal, and std::sort may leave those in either order.
bool LessNoCase(const cQNString& a, const cQNString& b) {
    return std::lexicographical_compare(a.Text().begin(), a.Text().end(), b.Text().begin(),
                                        b.Text().end(), [](char x, char y) {
                                            // tolower is undefined for negative values, which a
                                            // plain char above 127 can have, hence the casts.
                                            return std::tolower(static_cast<unsigned char>(x)) <
                                                   std::tolower(static_cast<unsigned char>(y));
                                        });
}

// Holds the display, the application and the folder of files for all benchmarks here. The
// constructor can stop early or fail to save; m_saved then stays false and Ready tells the
// benchmarks to skip.
class cDialogBench : public cBenchDisplay {
public:
    cDialogBench() : cBenchDisplay(1024, 768, 16) {
        if (!Started()) {
            return;
        }
        cIQNFont* font = StartWindows(kListFont);
        cQNWinResourceManager::GetInstance()->Init();
        // All three font numbers get the same list font.
        for (u32 id : {15u, 16u, 17u}) {
            cQNWinResourceManager::GetInstance()->SetFont(id, font);
        }
        Framework().SetApp(&m_app);
        m_host = fs::temp_directory_path() / ("vox-file-dialog-" + std::to_string(getpid()));
        fs::create_directories(m_host);
        // m_host and m_folder name the same folder, the first for std::filesystem, the second in
        // Windows form for the editor's code.
        m_folder = plat::MapToWindowsPath(m_host.string(), true);
        // File names are appended directly to the folder, so it has to end in a backslash.
        if (m_folder.back() != '\\') {
            m_folder += '\\';
        }
        auto* building = new cBuilding(16, 64);
        building->AddRef();
        building->FillGroundLayer();
        building->GetNameText() = cQNString("A building");
        building->SetExtraNumber(521);
        m_saved = m_app.SaveBuilding(building, (m_folder + "House 00000.bld").c_str());
        building->Release();
        // Starts at 1 because number 0 is the saved file itself; a failed save makes no links. The
        // 9,999 links share one file's content, so the folder is full without saving 10,000 times.
        for (int i = 1; m_saved && i < kFiles; ++i) {
            char name[32];
            // Five digits with leading zeros make the order by name the same as the order by
            // number, from 00000 to 09999.
            std::snprintf(name, sizeof name, "House %05d.bld", i);
            fs::create_hard_link(m_host / "House 00000.bld", m_host / name);
        }
        // BuildDialog takes no folder, so it is given here, before the first Build.
        cFileDialog::FolderMemory(0) = cQNString(m_folder);
    }
    ~cDialogBench() {
        // The framework must drop its pointer first, since m_app is destroyed right after this
        // body while the base class is still alive.
        Framework().SetApp(nullptr);
        // With an error code remove_all reports a failure instead of throwing, and an exception
        // leaving a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(m_host, ignored);
        cQNWinResourceManager::GetInstance()->Shutdown();
    }
    cDialogBench(const cDialogBench&) = delete;
    cDialogBench& operator=(const cDialogBench&) = delete;

    bool Ready() const { return Started() && m_saved; }
    // A fresh window built in the open-building mode.
    cQNWin* Build(cFileDialog& dialog) {
        auto* window = new cQNWin();
        // This reference belongs to the caller of Build and is given up by the Release in Drop, so
        // every Build needs one Drop.
        window->AddRef();
        window->SetRect(0, 0, 470, 421);
        Framework().GetMainWindowObject()->AddChild(window);
        dialog.BuildDialog(window, kFileModeOpenBuilding);
        return window;
    }
    void Drop(cFileDialog& dialog, cQNWin* window) {
        // The dialog is told first, while the window and its children still exist. Only then is
        // the window taken from its parent, shut down and released.
        dialog.OnDestroyed(window);
        Framework().GetMainWindowObject()->RemoveChild(window);
        window->Shutdown();
        window->Release();
    }

    const std::string& Folder() const { return m_folder; }

private:
    cBenchApp m_app;
    fs::path m_host;
    std::string m_folder;
    bool m_saved = false;
};

// The first call creates the files and the window system. Each benchmark calls it through Ready
// before its loop, so that cost stays out of the times.
cDialogBench& Bench() {
    static cDialogBench bench;
    return bench;
}

void BM_Listing(benchmark::State& state) {
    if (!Bench().Ready()) {
        state.SkipWithError("no display or no building file");
        return;
    }
    for (auto _ : state) {
        // A new list object and a new vector in each round make every round read the folder again
        // and sort from the order the listing delivers.
        cQNDirectoryList listing{cQNString(Bench().Folder())};
        listing.SetPattern(cQNString("*.bld"), false);
        std::vector<cQNString> files;
        listing.ListFiles(files);
        std::sort(files.begin(), files.end(), LessNoCase);
        benchmark::DoNotOptimize(files.data());
    }
}
BENCHMARK(BM_Listing)->Unit(benchmark::kMillisecond);

void BM_FillLists(benchmark::State& state) {
    if (!Bench().Ready()) {
        state.SkipWithError("no display or no building file");
        return;
    }
    cFileDialog dialog;
    cQNWin* window = Bench().Build(dialog);
    for (auto _ : state) {
        // The same window is filled again and again, so from the second round on the time includes
        // replacing the earlier entries.
        dialog.FillLists(window);
    }
    // Shows how many entries the last fill left, a check that the time belongs to the full folder.
    state.counters["entries"] = static_cast<double>(dialog.GetEntries().size());
    Bench().Drop(dialog, window);
}
BENCHMARK(BM_FillLists)->Unit(benchmark::kMillisecond);

void BM_OpenBuild(benchmark::State& state) {
    if (!Bench().Ready()) {
        state.SkipWithError("no display or no building file");
        return;
    }
    cFileDialog dialog;
    for (auto _ : state) {
        cQNWin* window = Bench().Build(dialog);
        // Taking the window down is needed before the next Build but is not part of opening, so
        // the clock stops for it.
        state.PauseTiming();
        Bench().Drop(dialog, window);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenBuild)->Unit(benchmark::kMillisecond);

void BM_SelectionStep(benchmark::State& state) {
    if (!Bench().Ready()) {
        state.SkipWithError("no display or no building file");
        return;
    }
    cFileDialog dialog;
    cQNWin* window = Bench().Build(dialog);
    // GetChildByID returns a general window; the cast reaches the list box interface that has
    // SetSelection.
    auto* list = dynamic_cast<cIQNWinListBox*>(window->GetChildByID(kFileDialogList));
    i32 next = 1;
    // The window here is no frame, so the list's notification is handed on by hand.
    for (auto _ : state) {
        list->SetSelection(next, false);
        dialog.OnListSelect(window);
        // Runs through 1 to 100 and back: 99 gives 100, and 100 % 100 + 1 gives 1. The entry
        // therefore changes in every round, and no step selects the one already chosen.
        next = next % 100 + 1;
    }
    Bench().Drop(dialog, window);
}
BENCHMARK(BM_SelectionStep)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
