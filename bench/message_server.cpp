// Post and pump throughput of the message server, beside direct calls to the same targets
// and a plain mutex-guarded deque for the queueing alone.
#include "framework/core/QNMessageServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Raised by the replaced operator new for the whole program, on whichever thread allocates. A
// reader takes the difference of two loads around the code it measures.
std::atomic<u64> g_allocations{0};

} // namespace

// Counts allocations, so that delivery can show that it makes none.
void* operator new(std::size_t size) {
    // Relaxed order is enough, since only the total matters and no other data is published through
    // the counter.
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for a size of 0, while operator new must return a usable pointer or
    // throw, so an empty request asks for one byte.
    if (void* p = std::malloc(size ? size : 1)) {
        return p;
    }
    throw std::bad_alloc();
}

// The replaced pair belongs together; the compiler sees only the free.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept {
    std::free(p);
}

// The sized form has to be replaced along with the plain one, because the memory of both comes
// from malloc and must go back through free.
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

// A target that does as little as possible for a message, so that the cost of delivery stands out.
// Its fields are plain integers: DoMessage and received() have to run on the same thread, as they
// do here, where only the benchmark's own thread pumps.
class cCountingTarget : public cIQNMessageTarget {
public:
    bool QueryInterface(u32, void**) override { return false; }
    u32 AddRef() override { return ++m_count; }
    // The count reaching zero deletes nothing; the unique_ptr in Setup owns the target.
    u32 Release() override { return --m_count; }
    bool DoMessage(const sQNMessage* m) override {
        m_sum += m->a;
        ++m_received;
        return true;
    }
    u64 received() const { return m_received; }

private:
    u32 m_count = 0;
    u64 m_sum = 0;
    u64 m_received = 0;
};

// `ids` ids with `perId` targets each, registered with a fresh server.
struct Setup {
    cQNMessageServer server;
    std::vector<std::unique_ptr<cCountingTarget>> targets;
    u32 ids;
    u32 perId;

    Setup(u32 ids, u32 perId) : ids(ids), perId(perId) {
        for (u32 id = 1; id <= ids; ++id) {
            for (u32 k = 0; k < perId; ++k) {
                targets.push_back(std::make_unique<cCountingTarget>());
                server.AddNotification(targets.back().get(), id);
            }
        }
    }
    // The registrations are taken back here because the members go in reverse order: the targets
    // are destroyed before the server, which would otherwise still be registered with dead ones.
    ~Setup() {
        for (u32 i = 0; i < targets.size(); ++i) {
            // This reverses the layout: with 8 targets per id, index 17 gives 17 / 8 + 1 = id 3.
            server.RemoveNotification(targets[i].get(), i / perId + 1);
        }
    }
};

// A rate counter is divided by the measured time when the run ends, and the inverted one then
// shows the seconds one delivery took. The totals must therefore cover all iterations, not a
// single one.
void Report(benchmark::State& state, u64 messages, u64 deliveries) {
    state.counters["msgs/s"] =
        benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
    state.counters["deliveries/s"] =
        benchmark::Counter(static_cast<double>(deliveries), benchmark::Counter::kIsRate);
    state.counters["s/delivery"] = benchmark::Counter(
        static_cast<double>(deliveries), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Posts `batch` messages spread over the ids, then pumps.
void BM_Server_PostAndPump(benchmark::State& state) {
    const u32 ids = static_cast<u32>(state.range(0));
    const u32 perId = static_cast<u32>(state.range(1));
    const u32 batch = static_cast<u32>(state.range(2));
    Setup setup(ids, perId);
    u64 messages = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < batch; ++i) {
            // Ids start at 1 and are taken in turn: with 1000 ids, message 999 goes to id 1000 and
            // message 1000 to id 1 again, so a batch of 10,000 gives each id ten messages.
            sQNMessage m{i % ids + 1, i, 0, 0};
            setup.server.Post(&m, false);
        }
        setup.server.Pump(0);
        messages += batch;
    }
    // Deliveries are worked out as messages times targets per id, not counted by the targets.
    Report(state, messages, messages * perId);
}
BENCHMARK(BM_Server_PostAndPump)
    ->ArgNames({"ids", "targets", "batch"})
    ->Args({1, 1, 10000})
    ->Args({1000, 8, 10000})
    ->Args({1, 511, 100})
    ->Args({1, 2000, 100});

// The reference: the same targets' DoMessage called in a loop.
void BM_Direct_DoMessage(benchmark::State& state) {
    const u32 ids = static_cast<u32>(state.range(0));
    const u32 perId = static_cast<u32>(state.range(1));
    const u32 batch = static_cast<u32>(state.range(2));
    Setup setup(ids, perId);
    u64 messages = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < batch; ++i) {
            sQNMessage m{i % ids + 1, i, 0, 0};
            // The index of the id's first target: id 3 with 8 targets per id starts at 16 and runs
            // to 23.
            u32 first = (m.id - 1) * perId;
            for (u32 k = 0; k < perId; ++k) {
                setup.targets[first + k]->DoMessage(&m);
            }
        }
        messages += batch;
        benchmark::ClobberMemory();
    }
    Report(state, messages, messages * perId);
}
BENCHMARK(BM_Direct_DoMessage)
    ->ArgNames({"ids", "targets", "batch"})
    ->Args({1, 1, 10000})
    ->Args({1000, 8, 10000})
    ->Args({1, 511, 100})
    ->Args({1, 2000, 100});

// Dispatch alone, counting the allocations it makes.
void BM_Server_Dispatch(benchmark::State& state) {
    const u32 perId = static_cast<u32>(state.range(0));
    Setup setup(1, perId);
    sQNMessage m{1, 0, 0, 0};
    u64 dispatches = 0;
    // Read after Setup has made and registered its targets, so their allocations are not charged
    // to Dispatch.
    u64 before = g_allocations.load();
    for (auto _ : state) {
        setup.server.Dispatch(&m);
        ++dispatches;
    }
    u64 allocations = g_allocations.load() - before;
    state.counters["allocs/dispatch"] =
        static_cast<double>(allocations) / static_cast<double>(dispatches);
    Report(state, dispatches, dispatches * perId);
}
BENCHMARK(BM_Server_Dispatch)->ArgName("targets")->Arg(1)->Arg(8)->Arg(511)->Arg(512)->Arg(2000);

constexpr int kPosters = 4;
constexpr u32 kPerPoster = 250000;

// Four threads post while the main thread pumps.
void BM_Server_FourPosters(benchmark::State& state) {
    Setup setup(1, 1);
    u64 messages = 0;
    for (auto _ : state) {
        // The target's count runs on from one iteration to the next, so the wait below measures
        // from this starting value.
        u64 start = setup.targets[0]->received();
        std::vector<std::thread> posters;
        for (int t = 0; t < kPosters; ++t) {
            posters.emplace_back([&setup] {
                for (u32 i = 0; i < kPerPoster; ++i) {
                    sQNMessage m{1, i, 0, 0};
                    setup.server.Post(&m, false);
                }
            });
        }
        // The loop ends on messages delivered, not on messages posted: 4 * 250,000 = 1,000,000 per
        // iteration. By then every poster has made its last post, and the joins have little left
        // to wait for. A message that was lost would keep the loop running.
        while (setup.targets[0]->received() - start < u64{kPosters} * kPerPoster) {
            setup.server.Pump(0);
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        messages += u64{kPosters} * kPerPoster;
    }
    Report(state, messages, messages);
}
// The work is spread over five threads, while the default clock is the CPU time of the main thread
// alone, so the rates are taken from the wall clock.
BENCHMARK(BM_Server_FourPosters)->Unit(benchmark::kMillisecond)->UseRealTime();

struct ReferenceQueue {
    std::mutex lock;
    std::deque<sQNMessage> records;
    void Post(const sQNMessage& m) {
        std::lock_guard<std::mutex> guard(lock);
        records.push_back(m);
    }
    bool Take(sQNMessage* out) {
        // The test for empty and the removal happen under one lock, so no other thread can take
        // the record in between. On an empty queue the output is left as it was.
        std::lock_guard<std::mutex> guard(lock);
        if (records.empty()) {
            return false;
        }
        *out = records.front();
        records.pop_front();
        return true;
    }
};

// The reference for the queueing alone: post a batch, take it out.
void BM_ReferenceDeque_PostAndTake(benchmark::State& state) {
    ReferenceQueue queue;
    u64 messages = 0;
    for (auto _ : state) {
        for (u32 i = 0; i < 10000; ++i) {
            queue.Post(sQNMessage{1, i, 0, 0});
        }
        sQNMessage m;
        while (queue.Take(&m)) {
            benchmark::DoNotOptimize(m);
        }
        messages += 10000;
    }
    Report(state, messages, messages);
}
BENCHMARK(BM_ReferenceDeque_PostAndTake);

void BM_ReferenceDeque_FourPosters(benchmark::State& state) {
    ReferenceQueue queue;
    u64 messages = 0;
    for (auto _ : state) {
        std::vector<std::thread> posters;
        for (int t = 0; t < kPosters; ++t) {
            posters.emplace_back([&queue] {
                for (u32 i = 0; i < kPerPoster; ++i) {
                    queue.Post(sQNMessage{1, i, 0, 0});
                }
            });
        }
        u64 taken = 0;
        sQNMessage m;
        while (taken < u64{kPosters} * kPerPoster) {
            // A failed take is not counted and is simply tried again, so the main thread spins
            // whenever the posters fall behind.
            if (queue.Take(&m)) {
                ++taken;
            }
        }
        for (std::thread& poster : posters) {
            poster.join();
        }
        messages += taken;
    }
    Report(state, messages, messages);
}
BENCHMARK(BM_ReferenceDeque_FourPosters)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
