// Bar numbering, position search and dump round trips on a song of a million lines.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

const long kLines = 1000000;
// Ticks per quarter: 64 lines share one quarter, so a million lines span 15,625 quarters, about
// 3,906 bars of 4/4.
const long kDivision = 480;

// Chords of 32 notes on every quarter (about 3,900 bars, within the four-digit bar
// column), with a time-signature change every 10,000 lines.
std::unique_ptr<DL_LIST> makeSong(long lines) {
    auto list = std::make_unique<DL_LIST>();
    unsigned long tick = 0;
    char data[16];
    for (long i = 0; i < lines; ++i) {
        std::string line;
        // Each block of 64 lines has 32 note-on lines (keys 0x28 to 0x47) at tick, then 32
        // matching note-off lines at tick + 479.
        long inBeat = i % 64;
        // At i = 5000, 15000, 25000 and so on, a meta line takes the place of a note line. It
        // still counts in inBeat, so the tick still advances every 64 lines.
        if (i % 10000 == 5000) {
            line = midiUtils::makeEvent(tick, 0, 0, 0, 0, 0xff) +
                   (i % 20000 ? "580403021808" : "580404021808");
        } else if (inBeat < 32) {
            snprintf(data, sizeof data, "%02lx64", 40 + inBeat);
            line = midiUtils::makeEvent(tick, 1, 0, 0, 0, 0x90) + data;
        } else {
            snprintf(data, sizeof data, "%02lx00", 40 + inBeat - 32);
            // The note-offs sit at kDivision - 1 past their note-ons, so a chord ends one tick
            // before the next beat's note-ons.
            line = midiUtils::makeEvent(tick + kDivision - 1, 2, 0, 0, 0, 0x80) + data;
        }
        if (inBeat == 63) tick += kDivision;
        list->append(line.c_str());
    }
    return list;
}

DL_LIST* song() {
    // The song is built and numbered once per process. All benchmarks here share it, and
    // BM_AddBarBeat numbers a list that is already numbered.
    static std::unique_ptr<DL_LIST> list = [] {
        auto l = makeSong(kLines);
        midiUtils::addBarBeat(l.get(), kDivision, 4, 4);
        return l;
    }();
    return list.get();
}

void BM_AddBarBeat(benchmark::State& state) {
    DL_LIST* list = song();
    for (auto _ : state) {
        benchmark::DoNotOptimize(midiUtils::addBarBeat(list, kDivision, 4, 4));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_AddBarBeat)->Unit(benchmark::kMillisecond);

void BM_GetEventFromBar(benchmark::State& state) {
    DL_LIST* list = song();
    // The last bar is looked up before timing. Searching for beat 2 of that bar makes each call go
    // through nearly the whole list.
    unsigned lastBar = midiUtils::getNoBars(list);
    // The flag comes from the registration, which runs the search once with 0 and once with 1.
    int flag = static_cast<int>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(midiUtils::getEventFromBar(list, lastBar, 2, flag));
    }
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_GetEventFromBar)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DumpWriteRead(benchmark::State& state) {
    DL_LIST* list = song();
    // The process id in the name keeps simultaneous runs from sharing one dump file.
    std::string name = "/tmp/quorin-bench-" + std::to_string(getpid()) + ".dmp";
    for (auto _ : state) {
        if (midiUtils::writeDump(name.c_str(), list, 1, kDivision) != 0) {
            state.SkipWithError("writeDump failed");
            break;
        }
        DL_LIST back;
        int division = 0, tracks = 0;
        int n = midiUtils::readDump(name.c_str(), &back, &division, &tracks);
        // The check expects readDump to return four more than the lines written. Any other count
        // stops the benchmark with an error.
        if (n != kLines + 4) {
            state.SkipWithError("readDump read a different number of lines");
            break;
        }
    }
    // The file is removed after the loop, including when the loop stops early through break.
    remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DumpWriteRead)->Unit(benchmark::kMillisecond);

void BM_DumpWrite(benchmark::State& state) {
    DL_LIST* list = song();
    std::string name = "/tmp/quorin-bench-w-" + std::to_string(getpid()) + ".dmp";
    for (auto _ : state) {
        benchmark::DoNotOptimize(midiUtils::writeDump(name.c_str(), list, 1, kDivision));
    }
    remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DumpWrite)->Unit(benchmark::kMillisecond);

void BM_DumpRead(benchmark::State& state) {
    DL_LIST* list = song();
    std::string name = "/tmp/quorin-bench-r-" + std::to_string(getpid()) + ".dmp";
    // The dump is written once, before timing, so the loop measures only reading.
    midiUtils::writeDump(name.c_str(), list, 1, kDivision);
    for (auto _ : state) {
        DL_LIST back;
        int division = 0, tracks = 0;
        benchmark::DoNotOptimize(midiUtils::readDump(name.c_str(), &back, &division, &tracks));
        state.PauseTiming();
        // Freeing the lines read is paused, so it is not timed, and the next read starts with an
        // empty list.
        back.clear_and_free();
        state.ResumeTiming();
    }
    remove(name.c_str());
    state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_DumpRead)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
