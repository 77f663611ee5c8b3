// Period jitter and drift of a periodic timer, beside a plain thread sleeping until each
// due time with the same period.
#include "framework/core/QNTimer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kPeriods = 2000;

struct Recording {
    std::vector<Clock::time_point> times = std::vector<Clock::time_point>(kPeriods);
    std::atomic<int> count{0};
};

void Record(QNWord data) {
    auto* recording = reinterpret_cast<Recording*>(data);
    int n = recording->count.load(std::memory_order_relaxed);
    if (n < kPeriods) {
        recording->times[n] = Clock::now();
        recording->count.store(n + 1, std::memory_order_release);
    }
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Median and 99th percentile of |interval - period|; the drift of the events at the half
// and at the end from start + n x period, n being the nearest event of the schedule (an
// event dropped after an overrun moves n on, and is counted).
void Report(benchmark::State& state, const std::vector<Clock::time_point>& times,
            Clock::time_point start, std::chrono::milliseconds period) {
    std::vector<double> deviations;
    deviations.push_back(std::fabs(Micros(times[0] - start - period)));
    for (size_t i = 1; i < times.size(); ++i) {
        deviations.push_back(std::fabs(Micros(times[i] - times[i - 1] - period)));
    }
    std::sort(deviations.begin(), deviations.end());
    auto at = [&](double q) {
        return deviations[static_cast<size_t>(q * (deviations.size() - 1))];
    };
    state.counters["median_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    auto drift = [&](Clock::time_point t, double* n) {
        *n = std::nearbyint(Micros(t - start) / Micros(period));
        return Micros(t - start) - *n * Micros(period);
    };
    double n = 0;
    state.counters["drift_half_us"] = drift(times[times.size() / 2 - 1], &n);
    state.counters["drift_end_us"] = drift(times.back(), &n);
    state.counters["dropped"] = n - static_cast<double>(times.size());
}

void BM_QNTimer_Periodic(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        Recording recording;
        cQNTimer timer;
        timer.SetCallback(Record, reinterpret_cast<QNWord>(&recording));
        Clock::time_point start = Clock::now();
        timer.StartPeriodic(static_cast<u32>(state.range(0)));
        // Asleep for the whole run, like the reference's joining thread.
        std::this_thread::sleep_until(start + period * kPeriods);
        while (recording.count.load(std::memory_order_acquire) < kPeriods) {
            std::this_thread::sleep_for(period);
        }
        timer.Stop();
        Report(state, recording.times, start, period);
    }
}
BENCHMARK(BM_QNTimer_Periodic)
    ->ArgName("period_ms")
    ->Arg(1)
    ->Arg(10)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Reference_SleepUntil(benchmark::State& state) {
    const auto period = std::chrono::milliseconds(state.range(0));
    for (auto _ : state) {
        std::vector<Clock::time_point> times(kPeriods);
        Clock::time_point start = Clock::now();
        std::thread([&] {
            for (int n = 1; n <= kPeriods; ++n) {
                std::this_thread::sleep_until(start + period * n);
                times[n - 1] = Clock::now();
            }
        }).join();
        Report(state, times, start, period);
    }
}
BENCHMARK(BM_Reference_SleepUntil)
    ->ArgName("period_ms")
    ->Arg(1)
    ->Arg(10)
    ->Arg(16)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
