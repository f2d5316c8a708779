// Timing of a take: a JACK MIDI client plays notes at exact frames into a
// private JACK server (dummy backend, period 64), and the recorder records
// them through RtMidi's JACK input at 300 bpm (a tick is 0.83 ms). For every
// note the recorded time (its tick) against the sent time (its frame), after
// removing a constant offset and the dummy clock's drift (least squares).
// In the same run, for comparison: the input driver's own stamps as RtMidi
// gives them (the floor the recorder can reach) and the times the messages
// reached the recorder's callback (what a recorder that stamps on arrival
// gets). Run quiet and with busy threads on every core.
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <jack/midiport.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "bench/busy_threads.h"
#include "bench/line_fit.h"
#include "dialogs/Recorder.h"
#include "platform/capture_out.h"
#include "platform/midi_error.h"
#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "tests/platform/jack_server.h"

namespace {

const unsigned kBpm = 300;
const int kNotes = 1000;

// A JACK client with one MIDI output that writes each note at its frame.
class Keys {
public:
    std::vector<jack_nframes_t> offsets;  // frames from the first note
    std::atomic<bool> armed{false};
    std::atomic<int> written{0};

    bool open() {
        jack_status_t status;
        client_ = jack_client_open("QuorinBenchKeys", JackNoStartServer, &status);
        if (client_ == nullptr) return false;
        port_ = jack_port_register(client_, "keys", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (port_ == nullptr) return false;
        jack_set_process_callback(client_, process, this);
        return jack_activate(client_) == 0;
    }
    ~Keys() {
        if (client_ != nullptr) {
            jack_deactivate(client_);
            jack_client_close(client_);
        }
    }
    std::string portName() const { return jack_port_name(port_); }
    jack_nframes_t rate() const { return jack_get_sample_rate(client_); }
    // The notes start half a second from now.
    void play() {
        first_ = jack_frame_time(client_) + rate() / 2;
        next_ = 0;
        armed = true;
    }

private:
    static int process(jack_nframes_t nframes, void* self) {
        auto* keys = static_cast<Keys*>(self);
        void* buffer = jack_port_get_buffer(keys->port_, nframes);
        jack_midi_clear_buffer(buffer);
        if (!keys->armed) return 0;
        const jack_nframes_t f0 = jack_last_frame_time(keys->client_);
        while (keys->next_ < keys->offsets.size()) {
            const jack_nframes_t at = keys->first_ + keys->offsets[keys->next_];
            const int32_t from = static_cast<int32_t>(at - f0);
            if (from >= static_cast<int32_t>(nframes)) break;
            const int i = static_cast<int>(keys->next_);
            const jack_midi_data_t note[3] = {static_cast<jack_midi_data_t>(i % 2 ? 0x80 : 0x90),
                                              static_cast<jack_midi_data_t>(48 + i / 2 % 24),
                                              static_cast<jack_midi_data_t>(i % 2 ? 0 : 90)};
            // A frame already past (none on a steady server) goes at once.
            jack_midi_event_write(buffer, from < 0 ? 0 : static_cast<jack_nframes_t>(from), note,
                                  3);
            ++keys->next_;
            ++keys->written;
        }
        return 0;
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* port_ = nullptr;
    jack_nframes_t first_ = 0;
    size_t next_ = 0;
};

void report(benchmark::State& state, const char* name, const std::vector<double>& sent,
            const std::vector<double>& got) {
    double slope = 1.0;
    const std::vector<double> r = benchfit::residualsMs(sent, got, &slope);
    const std::string n(name);
    state.counters[n + "_p50_ms"] = benchutil::percentile(r, 0.50);
    state.counters[n + "_p99_ms"] = benchutil::percentile(r, 0.99);
    state.counters[n + "_max_ms"] = benchutil::percentile(r, 1.0);
    if (n == "take") state.counters["drift_ppm"] = (slope - 1.0) * 1e6;
}

void BM_TakeAgainstJackFrames(benchmark::State& state) {
    jacktest::JackServer server;
    if (!server.start("64", "quorin-bench-")) {
        state.SkipWithError("no JACK server");
        return;
    }
    char dir[] = "/tmp/quorin-bench-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    auto monitor = std::make_shared<platform::CaptureDevice>("Monitor");
    platform::setMidiOutOverride(0, monitor);
    for (auto _ : state) {
        Keys keys;
        if (!keys.open()) {
            state.SkipWithError("no JACK client");
            break;
        }
        // Notes about 20 ms apart at every place in a period.
        for (int i = 0; i < kNotes; ++i) {
            keys.offsets.push_back(static_cast<jack_nframes_t>(i * 882 + i * 29 % 64));
        }
        const std::string portName = keys.portName();

        // What the driver and the arrival say of each message, as the
        // recorder gets it.
        std::mutex mutex;
        std::vector<platform::MidiInTime> stamps;
        Recorder::Opener open = [&](platform::MidiIn& in, platform::MidiInCallback callback) {
            return in.openPort(
                RtMidi::UNIX_JACK, portName,
                [&, callback](const uint8_t* data, size_t size, const platform::MidiInTime& when) {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        stamps.push_back(when);
                    }
                    callback(data, size, when);
                });
        };
        Recorder recorder(std::string(dir) + "/_quorin3_.dmp");
        if (recorder.start(kBpm, 4, open, 0) != platform::kMidiOk) {
            state.SkipWithError("the recorder could not open the JACK port");
            break;
        }
        {
            benchutil::BusyThreads busy(static_cast<int>(state.range(0)));
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            keys.play();
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (recorder.eventCount() < static_cast<unsigned>(kNotes) &&
                   std::chrono::steady_clock::now() < end) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        recorder.stop();
        std::vector<double> sent, take, driver, arrival;
        for (int i = 0; i < kNotes; ++i) sent.push_back(keys.offsets[i] / double(keys.rate()));
        DL_ELEMENT* pe = recorder.lines()->get_start();
        for (int skip = 0; skip < 2 && pe != nullptr; ++skip) pe = pe->get_next();  // the head
        for (; pe != nullptr; pe = pe->get_next()) {
            take.push_back(std::strtod(pe->content, nullptr) / (kBpm / 60.0 * Recorder::DIVISION));
        }
        for (const platform::MidiInTime& t : stamps) {
            driver.push_back(t.driverUs / 1e6);
            arrival.push_back(t.arrivalUs / 1e6);
        }
        if (take.size() != sent.size() || stamps.size() != sent.size()) {
            state.SkipWithError(("recorded " + std::to_string(take.size()) + " of " +
                                 std::to_string(keys.written) + " notes sent of " +
                                 std::to_string(sent.size()))
                                    .c_str());
            break;
        }
        state.counters["notes"] = static_cast<double>(take.size());
        report(state, "take", sent, take);
        report(state, "driver", sent, driver);
        report(state, "arrival", sent, arrival);
    }
    platform::clearMidiOutOverrides();
    std::remove((std::string(dir) + "/_quorin3_.dmp").c_str());
    rmdir(dir);
}

BENCHMARK(BM_TakeAgainstJackFrames)->Apply(benchutil::quietAndBusy);

}  // namespace

BENCHMARK_MAIN();
