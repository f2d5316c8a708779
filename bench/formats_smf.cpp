// Standard MIDI File load (read, sort, number) and write of the corpus's big and
// medium files, with the heap they need counted by a replacement operator new.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <new>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "formats/MidiWriter.h"
#include "formats/midireader.h"
#include "formats/smf_server.h"

namespace {

std::atomic<long long> liveBytes{0};
std::atomic<long long> peakBytes{0};

// Heap bytes of an allocation: its usable size and malloc's chunk header.
long long chunkBytes(void* p) { return static_cast<long long>(malloc_usable_size(p)) + 8; }

void* allocate(size_t size) {
    void* p = malloc(size > 0 ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    long long now = liveBytes.fetch_add(chunkBytes(p)) + chunkBytes(p);
    long long peak = peakBytes.load();
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    liveBytes.fetch_sub(chunkBytes(p));
    free(p);
}

std::string corpusFile(const char* name) {
    return std::string(QUORIN_CORPUS_DIR) + "/bench/" + name;
}

std::string outFile(const char* name) {
    static const std::string dir = [] {
        char tmpl[] = "/tmp/quorin-bench-smf-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    return dir + "/" + name;
}

bool loadSong(MIDI& song, const std::string& file, benchmark::State& state) {
    std::string reply;
    if (formats::readMidiFile(&song, file.c_str(), 0, &reply) < 0) {
        state.SkipWithError(("cannot load " + file + ": " + reply).c_str());
        return false;
    }
    return true;
}

// Read, sort and number; the counters give the events and the peak heap per event
// above what was in use before the load.
void BM_Load(benchmark::State& state, const char* name) {
    const std::string file = corpusFile(name);
    long events = 0;
    double peakPerEvent = 0;
    double keptPerEvent = 0;
    for (auto _ : state) {
        long long before = liveBytes.load();
        peakBytes.store(before);
        MIDI song(file.c_str());
        if (!loadSong(song, file, state)) return;
        events = song.events->size();
        peakPerEvent = static_cast<double>(peakBytes.load() - before) / events;
        keptPerEvent = static_cast<double>(liveBytes.load() - before) / events;
        state.PauseTiming();
        song.setList(nullptr);
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_B_per_event"] = peakPerEvent;
    state.counters["kept_B_per_event"] = keptPerEvent;
    state.SetItemsProcessed(state.iterations() * events);
}

// The reading alone, without sorting and numbering.
void BM_ReadTracks(benchmark::State& state, const char* name) {
    const std::string file = corpusFile(name);
    long events = 0;
    for (auto _ : state) {
        MIDI song(file.c_str());
        MidiReader reader(file.c_str(), &song);
        if (reader.readHeader() < 0 || reader.readTracks() < 0) {
            state.SkipWithError("cannot read the file");
            return;
        }
        events = song.events->size();
        state.PauseTiming();
        song.setList(nullptr);
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
    state.SetItemsProcessed(state.iterations() * events);
}

void BM_Write(benchmark::State& state, const char* name) {
    const std::string file = corpusFile(name);
    MIDI song(file.c_str());
    if (!loadSong(song, file, state)) return;
    const long events = song.events->size();
    const std::string out = outFile(name);
    double peakPerEvent = 0;
    for (auto _ : state) {
        long long before = liveBytes.load();
        peakBytes.store(before);
        if (formats::writeMidiFile(&song, out.c_str(), 1, 9999, 0) != 2) {
            state.SkipWithError("cannot write the file");
            return;
        }
        peakPerEvent = static_cast<double>(peakBytes.load() - before) / events;
    }
    unlink(out.c_str());
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_B_per_event"] = peakPerEvent;
    state.SetItemsProcessed(state.iterations() * events);
}

BENCHMARK_CAPTURE(BM_Load, big, "big-format1.mid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, medium, "medium.mid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadTracks, big, "big-format1.mid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, big, "big-format1.mid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, medium, "medium.mid")->Unit(benchmark::kMillisecond);

}  // namespace

void* operator new(size_t size) { return allocate(size); }
void* operator new[](size_t size) { return allocate(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

BENCHMARK_MAIN();
