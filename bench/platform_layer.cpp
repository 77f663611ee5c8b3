// Baselines of the platform layer: the main thread's queue and path resolution.
#include "platform/PlatPaths.h"
#include "platform/PlatQueue.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kRecords = 1000000;

void BM_LayerQueue_OneThread(benchmark::State& state) {
    // The queue belongs to the process and not to this function, so records left by an earlier
    // benchmark would be drained and timed here as well.
    plat::ClearMessageQueue();
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            plat::PostMessage(nullptr, 0x500, static_cast<plat::Word>(i), 0);
        }
        plat::Message m;
        // The last argument asks for the record to be taken out of the queue; if it stayed there,
        // this loop would never end.
        while (plat::PeekMessage(&m, nullptr, 0, 0, true)) {
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_LayerQueue_OneThread)->Unit(benchmark::kMillisecond);

// The same two operations with the least machinery: each takes the lock once, and Take answers
// false on an empty queue without touching its output.
struct ReferenceQueue {
    std::mutex lock;
    std::deque<plat::Message> records;
    void Post(plat::Message m) {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(m);
    }
    bool Take(plat::Message* out) {
        std::lock_guard<std::mutex> guard(lock);
        if (records.empty()) {
            return false;
        }
        *out = records.front();
        records.pop_front();
        return true;
    }
};

void BM_ReferenceDeque_OneThread(benchmark::State& state) {
    ReferenceQueue queue;
    for (auto _ : state) {
        for (int i = 0; i < kRecords; ++i) {
            queue.Post(plat::Message{nullptr, 0x500, static_cast<plat::Word>(i), 0});
        }
        plat::Message m;
        while (queue.Take(&m)) {
            benchmark::DoNotOptimize(m);
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}
BENCHMARK(BM_ReferenceDeque_OneThread)->Unit(benchmark::kMillisecond);

// The callable post runs on four threads at once and must allow that; take runs on the benchmark's
// thread only and returns true when it removed one record. Both are held by reference in the
// threads, which are joined before the iteration ends.
template <class Post, class Take> void FourPosters(benchmark::State& state, Post post, Take take) {
    constexpr int kThreads = 4;
    // 1,000,000 / 4 is 250,000 with nothing left over. A thread count that does not divide
    // kRecords would make the items reported below differ from those taken.
    constexpr int kEach = kRecords / kThreads;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    post(i);
                }
            });
        }
        int taken = 0;
        // Only successful takes count, and an empty queue is tried again at once. A lost record
        // would leave the loop waiting for ever.
        while (taken < kThreads * kEach) {
            if (take()) {
                ++taken;
            }
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
}

void BM_LayerQueue_FourPosters(benchmark::State& state) {
    plat::ClearMessageQueue();
    FourPosters(
        state, [](int i) { plat::PostMessage(nullptr, 0x500, static_cast<plat::Word>(i), 0); },
        [] {
            plat::Message m;
            return plat::PeekMessage(&m, nullptr, 0, 0, true);
        });
}
// The posters' work does not show in the main thread's CPU time, so the wall clock is used.
BENCHMARK(BM_LayerQueue_FourPosters)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReferenceDeque_FourPosters(benchmark::State& state) {
    ReferenceQueue queue;
    FourPosters(
        state,
        [&](int i) {
            queue.Post(plat::Message{nullptr, 0x500, static_cast<plat::Word>(i), 0});
        },
        [&] {
            plat::Message m;
            return queue.Take(&m);
        });
}
BENCHMARK(BM_ReferenceDeque_FourPosters)->Unit(benchmark::kMillisecond)->UseRealTime();

// A six-component path below a temporary folder.
struct PathFixture {
    std::string root;
    std::string exactWindows;
    std::string wrongCaseWindows;
    std::string host;

    PathFixture() {
        // An unset and an empty TMPDIR both fall back to /tmp.
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/voxbench-XXXXXX";
        // mkdtemp replaces the six X characters in place, so it needs the string's writable buffer
        // and not a constant one.
        root = mkdtemp(pattern.data());
        std::string relative = "Res/UI/Shared/Cursors/Tools/Wait Cursor.cur";
        host = root + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(host).parent_path());
        // A few neighbours, so that the case-insensitive match has to look.
        for (int i = 0; i < 20; ++i) {
            // Each stream is a temporary that creates an empty file and closes it in the same
            // statement.
            std::ofstream(std::filesystem::path(host).parent_path() /
                          ("other" + std::to_string(i) + ".cur"));
        }
        std::ofstream(host) << "x";
        // The result has the form C:/tmp/voxbench-ab12cd/Res/UI and so on, and the loops below
        // turn the slashes into backslashes. Both spellings keep the root's own case; only the six
        // components under it differ.
        exactWindows = "C:" + root + "/" + relative;
        wrongCaseWindows = "C:" + root + "/res/ui/SHARED/cursors/TOOLS/wait cursor.CUR";
        for (char& c : exactWindows) {
            c = c == '/' ? '\\' : c;
        }
        for (char& c : wrongCaseWindows) {
            c = c == '/' ? '\\' : c;
        }
    }
    ~PathFixture() { std::filesystem::remove_all(root); }
};

// The folder is made on the first call, shared by the three path benchmarks and removed when the
// program exits.
PathFixture& Paths() {
    static PathFixture fixture;
    return fixture;
}

void BM_ResolvePath_WrongCase(benchmark::State& state) {
    std::string host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            plat::ResolveExistingPath(Paths().wrongCaseWindows, &host, nullptr));
    }
}
BENCHMARK(BM_ResolvePath_WrongCase);

void BM_ResolvePath_ExactCase(benchmark::State& state) {
    std::string host;
    for (auto _ : state) {
        benchmark::DoNotOptimize(plat::ResolveExistingPath(Paths().exactWindows, &host, nullptr));
    }
}
BENCHMARK(BM_ResolvePath_ExactCase);

// The lower bound for the two benchmarks above: one system call on a path that already has the
// host's form and the right case.
void BM_Stat_HostPath(benchmark::State& state) {
    struct stat st;
    for (auto _ : state) {
        benchmark::DoNotOptimize(stat(Paths().host.c_str(), &st));
    }
}
BENCHMARK(BM_Stat_HostPath);

} // namespace

BENCHMARK_MAIN();
