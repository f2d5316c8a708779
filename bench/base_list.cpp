// Building and sorting a song-sized list of event lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "base/dvli.h"

namespace {

// Both benchmarks report items as iterations times this count.
const int kLines = 1000000;

// Event lines with random ticks: tick, count, bar, beat, three marks, four
// spare columns, then status and data bytes.
const std::vector<std::string>& eventLines() {
    // The lines are built once per process from the fixed seed 42, so every run and both
    // benchmarks use the same data.
    static std::vector<std::string> lines = [] {
        std::vector<std::string> v;
        v.reserve(kLines);
        std::mt19937 rng(42);
        std::uniform_int_distribution<unsigned> tick(0, 4000000);
        char buf[64];
        for (int i = 0; i < kLines; i++) {
            unsigned t = tick(rng);
            // Every field is zero-padded to a fixed width, so the text of a line begins with its
            // tick. For t = 1000 and i = 0 the line starts "0000100000001" + "0001" + "03": bar
            // 1000/1920+1 = 1 and beat (1000/480)%4+1 = 3.
            std::snprintf(buf, sizeof buf, "%08u%05u%04u%02u0000000000%02x %02x %02x", t,
                          (i % 99999) + 1, t / 1920 + 1, (t / 480) % 4 + 1, 0x90 | (i % 16),
                          36 + i % 60, 64 + i % 40);
            v.push_back(buf);
        }
        return v;
    }();
    return lines;
}

void BM_AppendEventLines(benchmark::State& state) {
    const auto& lines = eventLines();
    for (auto _ : state) {
        // A new list is made each iteration, and its delete is paused so that only the appends are
        // timed.
        DL_LIST* list = new DL_LIST;
        for (const auto& l : lines) list->append(l.c_str());
        // Reading end after the appends keeps the compiler from dropping them.
        benchmark::DoNotOptimize(list->end);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AppendEventLines)->Unit(benchmark::kMillisecond);

void BM_SortEventLines(benchmark::State& state) {
    const auto& lines = eventLines();
    for (auto _ : state) {
        // Building the list is paused, so only sort is timed and the list starts unsorted each
        // time.
        state.PauseTiming();
        DL_LIST* list = new DL_LIST;
        for (const auto& l : lines) list->append(l.c_str());
        state.ResumeTiming();
        list->sort();
        benchmark::DoNotOptimize(list->start);
        state.PauseTiming();
        delete list;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_SortEventLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
