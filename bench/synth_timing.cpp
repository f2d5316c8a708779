// Timing at the sound: a click song with three tempo changes played through
// the real player on the built-in synthesizer, rendered in real time into a
// WAV file. The clicks are found in the audio; after removing a constant
// offset and the drift (least squares), the rest is the jitter a listener
// hears. Run quiet and with busy threads beside it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "bench/busy_threads.h"
#include "bench/line_fit.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "platform/realtime.h"
#include "platform/synth.h"

namespace {

// Ticks per quarter note; both the tempo map and the click spacing are counted in these.
const int kDivision = 480;
const double kSegmentSeconds = 8.0;

// A tempo segment that starts at startTick; the last entry of a map has bpm 0 and only marks the
// end tick.
struct Segment {
    unsigned long startTick;
    double bpm;
};

// Each segment lasts the whole quarters that fit in about eight seconds, truncated before scaling:
// 120 bpm gives 16 quarters (7680 ticks), 96 bpm gives 12 (5760, so 7.5 s), 144 gives 19 (9120),
// 110 gives 14 (6720); the end marker sits at tick 29280.
std::vector<Segment> tempoMap() {
    std::vector<Segment> map;
    unsigned long tick = 0;
    for (double bpm : {120.0, 96.0, 144.0, 110.0}) {
        map.push_back({tick, bpm});
        tick += static_cast<unsigned long>(kSegmentSeconds * bpm / 60.0) * kDivision;
    }
    map.push_back({tick, 0.0});
    return map;
}

// Sums the seconds of every segment up to tick. Example: tick 8160 takes the first 7680 ticks at
// 960 ticks/s (8 s) plus 480 ticks at 96 bpm, 768 ticks/s (0.625 s), giving 8.625 s.
double dueSeconds(const std::vector<Segment>& map, unsigned long tick) {
    double s = 0.0;
    for (size_t i = 0; i + 1 < map.size(); ++i) {
        const unsigned long a = map[i].startTick;
        const unsigned long b = std::min(tick, map[i + 1].startTick);
        // The tick lies before this segment starts, so no later segment adds time.
        if (b <= a) break;
        s += static_cast<double>(b - a) / (map[i].bpm / 60.0 * kDivision);
    }
    return s;
}

void addLine(MIDI& song, unsigned long tick, unsigned* count, const char* bytes) {
    // Fixed-width text line: tick in eight digits, a running serial kept to five digits by the
    // modulo, then the message bytes as hex.
    char line[64];
    std::snprintf(line, sizeof line, "%08lu %05u 0000 00 000000 %s", tick, (*count)++ % 100000,
                  bytes);
    song.events->append(line);
}

// A dry wood block on every eighth; returns the due time of each click.
std::vector<double> buildSong(MIDI& song, const std::vector<Segment>& map) {
    song.division = kDivision;
    unsigned count = 0;
    addLine(song, 0, &count, "b95b00");  // no reverb on the drum channel
    for (size_t i = 0; i + 1 < map.size(); ++i) {
        char tempo[16];
        // Tempo as microseconds per quarter in six hex digits, e.g. 120 bpm gives 500000 (07a120).
        std::snprintf(tempo, sizeof tempo, "ff5103%06lx",
                      static_cast<unsigned long>(std::lround(60000000.0 / map[i].bpm)));
        addLine(song, map[i].startTick, &count, tempo);
    }
    std::vector<double> due;
    // A click every half quarter from the second quarter up to the end tick, each a note-on with
    // its note-off 40 ticks later; due holds the click's time in seconds from the map.
    for (unsigned long tick = kDivision; tick < map.back().startTick; tick += kDivision / 2) {
        addLine(song, tick, &count, "994c78");
        addLine(song, tick + 40, &count, "894c00");
        due.push_back(dueSeconds(map, tick));
    }
    // Tempo lines were appended before all clicks, so the list is out of tick order until sorted;
    // bar and beat marks are added on the sorted list.
    song.sortEvents();
    song.addBarBeat();
    return due;
}

// Reads the header as a fixed 44 bytes with 4-byte frames and keeps the first 16-bit sample of
// each frame; the rate is the little-endian word at byte 24. A shorter file gives no samples and
// leaves *rate as it was.
std::vector<int16_t> readWavLeft(const std::string& path, int* rate) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> left;
    if (bytes.size() < 44) return left;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        for (int k = 3; k >= 0; --k) v = v << 8 | static_cast<uint8_t>(bytes[at + k]);
        return v;
    };
    *rate = static_cast<int>(u32(24));
    // A trailing partial frame is dropped.
    const size_t frames = (bytes.size() - 44) / 4;
    left.resize(frames);
    for (size_t f = 0; f < frames; ++f) std::memcpy(&left[f], bytes.data() + 44 + f * 4, 2);
    return left;
}

// Seconds at which a click begins: loud after an eighth of a second of quiet.
std::vector<double> findOnsets(const std::vector<int16_t>& s, int rate) {
    std::vector<double> onsets;
    // At 48000 Hz a click must follow 6000 quiet frames to count as new.
    const size_t quietFrames = static_cast<size_t>(rate) / 8;
    size_t lastLoud = 0;
    bool any = false;
    for (size_t f = 0; f < s.size(); ++f) {
        if (std::abs(static_cast<int>(s[f])) <= 1000) continue;
        // The first loud sample, or one after a gap longer than quietFrames, starts a click; loud
        // samples inside a click only move lastLoud.
        if (!any || f - lastLoud > quietFrames) onsets.push_back(static_cast<double>(f) / rate);
        lastLoud = f;
        any = true;
    }
    return onsets;
}

std::string wavPath() {
    // The temporary folder is made once, on the first call; /tmp is used if that fails.
    static const std::string path = [] {
        char dir[] = "/tmp/quorin-bench-XXXXXX";
        const char* made = mkdtemp(dir);
        return std::string(made ? made : "/tmp") + "/sound.wav";
    }();
    return path;
}

void BM_ClickSongAtTheSound(benchmark::State& state) {
    platform::SynthSettings settings;
    settings.wavFile = wavPath();
    platform::setSynthSettings(settings);
    if (!platform::sharedSynth() || platform::sharedSynth()->output() != "wav") {
        state.SkipWithError("no synthesizer with WAV output");
        return;
    }
    const std::vector<Segment> map = tempoMap();
    for (auto _ : state) {
        MIDI song;
        const std::vector<double> due = buildSong(song, map);
        int rate = 0;
        // The WAV file keeps growing across iterations, so only frames written after this count
        // belong to the take.
        const size_t framesBefore = readWavLeft(wavPath(), &rate).size();
        {
            benchutil::BusyThreads busy(static_cast<int>(state.range(0)));
            // As the server's player thread does.
            std::thread player([&song] {
                platform::requestRealtimeScheduling();
                MIDI_IMPL impl(0);
                // The song points at the thread's local impl only while it plays, and is reset
                // before impl goes out of scope.
                song.pimpl = &impl;
                song.play(0, 1, 1, 65535, 2, 0);
                song.pimpl = nullptr;
            });
            player.join();
        }
        // Gives the renderer time to write the last clicks before the file is read.
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        std::vector<int16_t> all = readWavLeft(wavPath(), &rate);
        if (rate <= 0 || all.size() <= framesBefore) {
            state.SkipWithError("no sound written");
            break;
        }
        std::vector<int16_t> take(all.begin() + static_cast<long>(framesBefore), all.end());
        const std::vector<double> heard = findOnsets(take, rate);
        // Clicks are paired with due times by index, so any extra or missing onset would shift
        // every pair.
        if (heard.size() != due.size()) {
            state.SkipWithError(("heard " + std::to_string(heard.size()) + " clicks of " +
                                 std::to_string(due.size()))
                                    .c_str());
            break;
        }
        // heard = a + b * due by least squares.
        double b = 1.0;
        const std::vector<double> jitter = benchfit::residualsMs(due, heard, &b);
        state.counters["clicks"] = static_cast<double>(due.size());
        state.counters["jitter_p50_ms"] = benchutil::percentile(jitter, 0.50);
        state.counters["jitter_p99_ms"] = benchutil::percentile(jitter, 0.99);
        state.counters["jitter_max_ms"] = benchutil::percentile(jitter, 1.0);
        state.counters["drift_pct"] = 100.0 * (b - 1.0);
    }
}

BENCHMARK(BM_ClickSongAtTheSound)->Apply(benchutil::quietAndBusy);

}  // namespace

BENCHMARK_MAIN();
