#pragma once
// Helpers shared by the timing benchmarks: threads that keep every core busy,
// percentiles, and the quiet and busy runs of one benchmark.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

namespace benchutil {

// One long iteration quiet and one with 8 busy threads, timed in seconds of
// real time.
inline void quietAndBusy(benchmark::internal::Benchmark* b) {
    b->Arg(0)
        ->Arg(8)
        ->ArgName("busy_threads")
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
}

class BusyThreads {
public:
    explicit BusyThreads(int n) {
        for (int i = 0; i < n; ++i) {
            threads_.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!stop_.load(std::memory_order_relaxed)) x = x + 1;
            });
        }
    }
    ~BusyThreads() {
        stop_ = true;
        for (auto& t : threads_) t.join();
    }
    BusyThreads(const BusyThreads&) = delete;
    BusyThreads& operator=(const BusyThreads&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> threads_;
};

inline double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t i = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(i, v.size() - 1)];
}

}  // namespace benchutil
