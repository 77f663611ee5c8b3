// Listing a folder of 10,000 files, half of them "*.DAT", against a plain
// directory_iterator with a case-insensitive sort.
#include "framework/core/QNDirectoryList.h"

#include "platform/PlatPaths.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <strings.h>
#include <unistd.h>

namespace {

// Measures repeated scans of one shared temporary folder through cQNDirectoryList, with and
// without a pattern, and through the standard library for comparison. The first call to TheFolder
// creates the files, and its static object removes them at program exit. Folder keeps two
// spellings of the same location: the list benchmarks take the mapped Windows path, the reference
// the host path.
constexpr int kFiles = 10000;

struct Folder {
    std::string host;
    std::string windows;
    Folder() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/bench-files-XXXXXX";
        // mkdtemp replaces the X characters inside pattern itself, so pattern holds the finished
        // name once the condition has been evaluated.
        host = mkdtemp(pattern.data()) ? pattern : "";
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            // Odd numbers give the upper-case data files and even ones the text files: 0 makes
            // notes00000.txt, 1 makes Sprite00001.DAT.
            std::snprintf(name, sizeof name, i % 2 ? "Sprite%05d.DAT" : "notes%05d.txt", i);
            std::ofstream(host + "/" + name) << "x";
        }
        windows = plat::MapToWindowsPath(host, true);
    }
    ~Folder() {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(host, ignored);
    }
};

const Folder& TheFolder() {
    static Folder folder;
    return folder;
}

void BM_Scan_AllFiles(benchmark::State& state) {
    cQNDirectoryList list(cQNString(TheFolder().windows));
    for (auto _ : state) {
        list.Scan();
        benchmark::DoNotOptimize(list.GetEntryCount());
    }
    state.counters["entries"] = list.GetEntryCount();
}
BENCHMARK(BM_Scan_AllFiles)->Unit(benchmark::kMillisecond);

void BM_Scan_DatFiles(benchmark::State& state) {
    cQNDirectoryList list(cQNString(TheFolder().windows));
    list.SetPattern(cQNString("*.DAT"), false);
    for (auto _ : state) {
        list.Scan();
        benchmark::DoNotOptimize(list.GetEntryCount());
    }
    state.counters["entries"] = list.GetEntryCount();
}
BENCHMARK(BM_Scan_DatFiles)->Unit(benchmark::kMillisecond);

void BM_ListFiles(benchmark::State& state) {
    cQNDirectoryList list(cQNString(TheFolder().windows));
    size_t count = 0;
    for (auto _ : state) {
        // A fresh vector per pass keeps its growth and the destruction of the names inside the
        // measured time.
        std::vector<cQNString> names;
        list.ListFiles(names);
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_ListFiles)->Unit(benchmark::kMillisecond);

void BM_Reference_DirectoryIteratorAndSort(benchmark::State& state) {
    size_t count = 0;
    for (auto _ : state) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(TheFolder().host)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            // Ignoring case puts notes00000.txt before Sprite00001.DAT; plain byte order would put
            // the capital S first.
            return strcasecmp(a.c_str(), b.c_str()) < 0;
        });
        count = names.size();
        benchmark::DoNotOptimize(names.data());
    }
    state.counters["entries"] = static_cast<double>(count);
}
BENCHMARK(BM_Reference_DirectoryIteratorAndSort)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
