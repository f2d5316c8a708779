// Standard MIDI File load (read, sort, number) and write of the corpus's big and
// medium files, with the heap they need counted by a replacement operator new,
// and the same files loaded by libsmf and by portSMF in the same run when they
// are installed.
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

#ifdef QUORIN_HAVE_LIBSMF
#include <smf.h>
#endif
#ifdef QUORIN_HAVE_PORTSMF
#include <allegro.h>
#endif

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

// Makes the next load start from a heap without freed memory to reuse, as
// the first load of a program does.
void startCold() {
    DL_LIST::releaseSpareBlocks();
    malloc_trim(0);
}

// Read, sort and number; the counters give the events and the peak heap per event
// above what was in use before the load. Warm, each load finds the memory the
// last one freed (a song replacing a song); cold, it finds none (the first load),
// which gives the memory a load needs.
void BM_Load(benchmark::State& state, const char* name, bool cold) {
    const std::string file = corpusFile(name);
    long events = 0;
    double peakPerEvent = 0;
    double keptPerEvent = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            startCold();
            state.ResumeTiming();
        }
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
    if (cold) {
        state.counters["peak_B_per_event"] = peakPerEvent;
        state.counters["kept_B_per_event"] = keptPerEvent;
    }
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

#ifdef QUORIN_HAVE_LIBSMF
// libsmf reads every track into its own event structures: the load alone, and
// the load followed by a walk over all events in time order (what the sort
// gives this program).
void BM_PeerLibsmf(benchmark::State& state, const char* name, bool inTimeOrder) {
    const std::string file = corpusFile(name);
    long events = 0;
    for (auto _ : state) {
        smf_t* smf = smf_load(file.c_str());
        if (smf == nullptr) {
            state.SkipWithError(("libsmf cannot load " + file).c_str());
            return;
        }
        if (inTimeOrder) {
            long walked = 0;
            smf_rewind(smf);
            while (smf_event_t* event = smf_get_next_event(smf)) {
                benchmark::DoNotOptimize(event->midi_buffer);
                walked++;
            }
            events = walked;
        } else {
            events = 0;
            for (int t = 1; t <= smf->number_of_tracks; ++t)
                events += static_cast<long>(smf_get_track_by_number(smf, t)->number_of_events);
        }
        state.PauseTiming();
        smf_delete(smf);
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
    state.SetItemsProcessed(state.iterations() * events);
}
#else
void BM_PeerLibsmf(benchmark::State& state, const char*, bool) {
    state.SkipWithError("libsmf is not installed (Debian package libsmf-dev)");
}
#endif

#ifdef QUORIN_HAVE_PORTSMF
// portSMF reads the file into its sequence of note and update events, its
// heap counted as this program's is (it allocates with operator new).
void BM_PeerPortSmf(benchmark::State& state, const char* name) {
    const std::string file = corpusFile(name);
    long events = 0;
    double peakPerEvent = 0;
    for (auto _ : state) {
        long long before = liveBytes.load();
        peakBytes.store(before);
        Alg_seq* seq = new Alg_seq(file.c_str(), true);
        if (seq->get_read_error() != alg_no_error) {
            state.SkipWithError(("portSMF cannot load " + file).c_str());
            delete seq;
            return;
        }
        events = 0;
        for (int t = 0; t < seq->tracks(); ++t) events += seq->track(t)->length();
        peakPerEvent = static_cast<double>(peakBytes.load() - before) / (events > 0 ? events : 1);
        state.PauseTiming();
        delete seq;
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(events);
    state.counters["peak_B_per_event"] = peakPerEvent;
    state.SetItemsProcessed(state.iterations() * events);
}
#else
void BM_PeerPortSmf(benchmark::State& state, const char*) {
    state.SkipWithError("portSMF is not installed (Debian package libportsmf-dev)");
}
#endif

BENCHMARK_CAPTURE(BM_Load, big, "big-format1.mid", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, big_cold, "big-format1.mid", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerPortSmf, big, "big-format1.mid")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerLibsmf, big_load, "big-format1.mid", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerLibsmf, big_in_time_order, "big-format1.mid", true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Load, medium, "medium.mid", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PeerLibsmf, medium_load, "medium.mid", false)->Unit(benchmark::kMillisecond);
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
