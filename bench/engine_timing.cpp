// Timing of the play loop on the real clock: a generated 60-second song
// (sixteenth-note chords, hi-hat and bass, three tempo changes) played into a
// capture device at 100 % and 50 % speed, and with busy threads on every
// core. For every message the error of its send time against the exact due
// time of its line; the play's total duration error; and the CPU time of the
// player thread per second of play. For comparison, how late a plain
// sleep_until wakes on the same machine.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "bench/busy_threads.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "platform/realtime.h"

namespace {

const int kDivision = 480;
const unsigned long kSixteenth = kDivision / 4;

struct Segment {
    unsigned long startTick;
    double bpm;
};

// Four segments of 15 s each; the last goes on past its end (for the notes
// that still sound there).
std::vector<Segment> tempoMap() {
    std::vector<Segment> map;
    unsigned long tick = 0;
    for (double bpm : {120.0, 96.0, 144.0, 110.0}) {
        map.push_back({tick, bpm});
        tick += static_cast<unsigned long>(15.0 * bpm / 60.0 * kDivision);
    }
    map.push_back({tick, 0.0});  // the end
    return map;
}

// Milliseconds of real time from tick 0 to tick at the speed factor.
double dueMs(const std::vector<Segment>& map, unsigned long tick, double corr) {
    double ms = 0.0;
    for (size_t i = 0; i + 1 < map.size(); ++i) {
        const unsigned long a = map[i].startTick;
        const unsigned long b = i + 2 < map.size() ? std::min(tick, map[i + 1].startTick) : tick;
        if (b <= a) break;
        ms += static_cast<double>(b - a) / (map[i].bpm / 60000.0 * kDivision * corr);
    }
    return ms;
}

void addLine(MIDI& song, unsigned long tick, unsigned* count, const std::string& bytes) {
    char head[40];
    std::snprintf(head, sizeof head, "%08lu %05u 0000 00 000000 ", tick, (*count)++ % 100000);
    song.events->append((std::string(head) + bytes).c_str());
}

void addNote(MIDI& song, unsigned long on, unsigned long length, unsigned channel, unsigned key,
             unsigned* count) {
    char bytes[8];
    std::snprintf(bytes, sizeof bytes, "%02x%02x%02x", 0x90 + channel, key, 80u);
    addLine(song, on, count, bytes);
    std::snprintf(bytes, sizeof bytes, "%02x%02x00", 0x80 + channel, key);
    addLine(song, on + length, count, bytes);
}

void buildSong(MIDI& song, const std::vector<Segment>& map) {
    song.division = kDivision;
    unsigned count = 0;
    for (size_t i = 0; i + 1 < map.size(); ++i) {
        char tempo[16];
        std::snprintf(tempo, sizeof tempo, "ff5103%06lx",
                      static_cast<unsigned long>(std::lround(60000000.0 / map[i].bpm)));
        addLine(song, map[i].startTick, &count, tempo);
    }
    const unsigned long end = map.back().startTick;
    static const unsigned chord[4][4] = {
        {60, 64, 67, 72}, {57, 60, 64, 69}, {53, 57, 60, 65}, {55, 59, 62, 67}};
    for (unsigned long tick = 0; tick < end; tick += kSixteenth) {
        const unsigned step = static_cast<unsigned>(tick / kSixteenth);
        for (unsigned key : chord[(step / 16) % 4]) addNote(song, tick, 100, 0, key, &count);
        addNote(song, tick, 30, 9, 42, &count);
        if (step % 4 == 0) addNote(song, tick, 400, 1, 36 + (step / 4) % 12, &count);
    }
    song.sortEvents();
    song.addBarBeat();
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void BM_PlayTiming(benchmark::State& state) {
    const double corr = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<Segment> map = tempoMap();
    auto capture = std::make_shared<platform::CaptureDevice>();
    platform::setMidiOutOverride(0, capture);

    for (auto _ : state) {
        MIDI song;
        buildSong(song, map);
        song.setTempo(static_cast<unsigned>(state.range(0)));
        song.notifyClient = 1;
        MIDI_IMPL impl(0);
        song.pimpl = &impl;
        capture->clear();

        double threadCpu = 0.0;
        std::chrono::steady_clock::time_point wall0, wall1;
        {
            benchutil::BusyThreads busy(static_cast<int>(state.range(1)));
            // As the server's player thread does.
            std::thread player([&] {
                platform::requestRealtimeScheduling();
                const double thread0 = threadCpuSeconds();
                wall0 = std::chrono::steady_clock::now();
                song.play(0, 1, 1, 65535, 2, 0);
                wall1 = std::chrono::steady_clock::now();
                threadCpu = threadCpuSeconds() - thread0;
            });
            player.join();
        }
        const auto start = Timer::startTime();
        song.pimpl = nullptr;

        // Lines that reach the device, in the order they are sent.
        std::vector<double> due;
        for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
            if (midiUtils::getType(pe->content) == 0xff) continue;
            due.push_back(dueMs(map, midiUtils::getTimestamp(pe->content), corr));
        }
        std::vector<double> errors;
        double lastSent = 0.0;
        for (const auto& m : capture->messages()) {
            if (m.kind != platform::CapturedMessage::Short) continue;
            const double sent = std::chrono::duration<double, std::milli>(m.time - start).count();
            if (errors.size() < due.size()) errors.push_back(std::fabs(sent - due[errors.size()]));
            lastSent = sent;
        }
        if (errors.size() != due.size()) {
            state.SkipWithError("not every line reached the device");
            break;
        }
        const double wallSeconds = std::chrono::duration<double>(wall1 - wall0).count();
        const double idealMs = due.back();
        state.counters["lines"] = static_cast<double>(errors.size());
        state.counters["err_p50_ms"] = benchutil::percentile(errors, 0.50);
        state.counters["err_p99_ms"] = benchutil::percentile(errors, 0.99);
        state.counters["err_max_ms"] = benchutil::percentile(errors, 1.0);
        state.counters["song_ms"] = idealMs;
        state.counters["duration_err_pct"] = 100.0 * (lastSent - idealMs) / idealMs;
        state.counters["cpu_pct_player"] = 100.0 * threadCpu / wallSeconds;
    }
    platform::clearMidiOutOverrides();
}

// The play loop's own cost, without waiting: the same song on a clock driven
// by hand (every wait advances it at once), plain and with the practice
// settings (stretches inside stretches, a crescendo, a ritardando, a
// skipped stretch), in nanoseconds of the player thread per line.
void BM_PlayLoopCost(benchmark::State& state) {
    const std::vector<Segment> map = tempoMap();
    auto capture = std::make_shared<platform::CaptureDevice>();
    platform::setMidiOutOverride(0, capture);
    MIDI song;
    buildSong(song, map);
    if (state.range(0) != 0) {
        song.setLoops("2-9/1,4-5/2");
        song.setDynamics("10-12c,13-13s");
        song.setRitardando("14-16r");
    }
    song.notifyClient = 1;
    MIDI_IMPL impl(0);
    song.pimpl = &impl;
    long lines = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        capture->clear();
        HandClock clock;
        const double t0 = threadCpuSeconds();
        lines += song.play(0, 1, 1, 65535, 2, 0);
        cpu += threadCpuSeconds() - t0;
    }
    song.pimpl = nullptr;
    state.counters["ns_per_line"] = lines > 0 ? 1e9 * cpu / static_cast<double>(lines) : 0.0;
    state.counters["lines"] = static_cast<double>(lines) / static_cast<double>(state.iterations());
    platform::clearMidiOutOverrides();
}

BENCHMARK(BM_PlayLoopCost)->Arg(0)->Arg(1)->ArgName("practice")->Unit(benchmark::kMillisecond);

// What the machine itself allows: lateness of sleep_until on 7 ms deadlines.
void BM_SleepUntilLateness(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> late;
        auto deadline = std::chrono::steady_clock::now();
        for (int i = 0; i < 3000; ++i) {
            deadline += std::chrono::milliseconds(7);
            std::this_thread::sleep_until(deadline);
            late.push_back(std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - deadline)
                               .count());
        }
        state.counters["late_p50_ms"] = benchutil::percentile(late, 0.50);
        state.counters["late_p99_ms"] = benchutil::percentile(late, 0.99);
        state.counters["late_max_ms"] = benchutil::percentile(late, 1.0);
    }
}

BENCHMARK(BM_SleepUntilLateness)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK(BM_PlayTiming)
    ->Args({100, 0})
    ->Args({50, 0})
    ->Args({100, 8})
    ->ArgNames({"speed", "busy_threads"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
