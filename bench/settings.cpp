// Reading settings files of 100 and 1,000 keys over 10 sections key by key, and
// enumerating a 1,000-key section, against std::ifstream and an unordered_map.
#include "framework/core/QNIniFile.h"

#include "platform/PlatPaths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

// Key counts are divided by this both when the files are written and when the lookups are built:
// 100 keys make 10 a section, 1000 make 100. A count should be a multiple of 10, or the remainder
// is dropped.
constexpr int kSections = 10;

// The settings files on disk, written once into a folder of their own that the destructor deletes
// with everything in it.
struct Files {
    std::string folder;
    std::map<int, std::string> hostByKeys; // 100, 1000 keys over 10 sections; 1 for the big section
    std::string bigSection;

    Files() {
        const char* dir = std::getenv("TMPDIR");
        std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/bench-ini-XXXXXX";
        // mkdtemp replaces the X characters in place, so pattern holds the real folder name after
        // the call.
        folder = mkdtemp(pattern.data()) ? pattern : "";
        for (int keys : {100, 1000}) {
            std::string host = folder + "/keys" + std::to_string(keys) + ".ini";
            std::ofstream out(host, std::ios::binary);
            for (int s = 0; s < kSections; ++s) {
                // Binary mode and an explicit \r\n fix the line ends. The section and key names
                // must match those built in Keys, or the lookups would find nothing.
                out << "[Section" << s << "]\r\n";
                for (int k = 0; k < keys / kSections; ++k) {
                    out << "Key" << k << "=Value of key " << k << " in section " << s << "\r\n";
                }
            }
            hostByKeys[keys] = host;
        }
        bigSection = folder + "/big.ini";
        // This stream closes when the constructor returns, so the file is complete before a
        // benchmark can read it.
        std::ofstream out(bigSection, std::ios::binary);
        out << "[Big]\r\n";
        for (int k = 0; k < 1000; ++k) {
            out << "Key" << k << "=Value of key " << k << "\r\n";
        }
    }
    ~Files() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

const Files& TheFiles() {
    static Files files;
    return files;
}

// Two parallel lists, where sections[i] and keys[i] name one lookup. With 100 keys, entry 23 is
// Key3 in Section2. Built ahead of the timed loop, so that making the names is not measured.
struct Keys {
    std::vector<cQNString> sections;
    std::vector<cQNString> keys;
    explicit Keys(int count) {
        for (int s = 0; s < kSections; ++s) {
            for (int k = 0; k < count / kSections; ++k) {
                sections.emplace_back("Section" + std::to_string(s));
                keys.emplace_back("Key" + std::to_string(k));
            }
        }
    }
};

void BM_ReadString(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // at() throws for a count that has no file, so the benchmark arguments are limited to 100 and
    // 1000. The reader is constructed once, outside the timed loop.
    cQNIniFile ini(cQNString(plat::MapToWindowsPath(TheFiles().hostByKeys.at(count), false)));
    Keys keys(count);
    for (auto _ : state) {
        for (size_t i = 0; i < keys.keys.size(); ++i) {
            // A new string for each lookup, so no result carries over; its construction is part of
            // the time.
            cQNString value;
            benchmark::DoNotOptimize(ini.ReadString(keys.sections[i], keys.keys[i], value));
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ReadString)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_EnumSection(benchmark::State& state) {
    cQNIniFile ini(cQNString(plat::MapToWindowsPath(TheFiles().bigSection, false)));
    size_t seen = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counter reports the keys of one enumeration and not a running
        // total.
        seen = 0;
        ini.EnumSection(
            cQNString("Big"),
            [](const cQNString*, const cQNString*, void* context) {
                // The lambda captures nothing, so the count is reached through the context
                // pointer, which is the &seen passed below.
                ++*static_cast<size_t*>(context);
                return true;
            },
            &seen);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
    state.counters["keys"] = static_cast<double>(seen);
}
BENCHMARK(BM_EnumSection)->Unit(benchmark::kMicrosecond);

// The reference: read the file line by line into a map, then look every key up.
void BM_Reference_IfstreamAndMap(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& host = TheFiles().hostByKeys.at(count);
    Keys keys(count);
    for (auto _ : state) {
        // Opening and parsing are inside the loop, so each pass pays for loading the file as well
        // as for the lookups.
        std::ifstream in(host, std::ios::binary);
        std::unordered_map<std::string, std::string> values;
        std::string section;
        std::string line;
        while (std::getline(in, line)) {
            // getline removes the \n but leaves the \r, which would otherwise end up at the end of
            // each value.
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            if (!line.empty() && line[0] == '[') {
                // For "[Section3]" the bracket is found at 9, so 8 characters from position 1 give
                // "Section3".
                section = line.substr(1, line.find(']') - 1);
                continue;
            }
            size_t equals = line.find('=');
            if (equals != std::string::npos) {
                // A line from getline cannot contain \n, so joining section and key with it cannot
                // make two different pairs collide. The split is at the first '=', and emplace
                // keeps the first value of a repeated key.
                values.emplace(section + '\n' + line.substr(0, equals), line.substr(equals + 1));
            }
        }
        for (size_t i = 0; i < keys.keys.size(); ++i) {
            auto it = values.find(keys.sections[i].Text() + '\n' + keys.keys[i].Text());
            benchmark::DoNotOptimize(it);
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Reference_IfstreamAndMap)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
