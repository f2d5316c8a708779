/*
 * Drives a FluidSynth synthesizer from MIDI messages and sends its sound out one of four ways: an
 * audio driver, a WAV file, none (the caller pulls samples through render), or silence. The
 * constructor builds settings, synth and SoundFont, then startOutput picks the output. Where no
 * driver renders, a paced thread renders fixed blocks on real-time deadlines. Messages go straight
 * to the synth or, when timed, through a sequencer whose tick is one sample, and tickAt maps
 * steady-clock moments onto ticks. One process-wide Synth is built on a loader thread, from
 * settings that can only change before that start.
 */
#include "platform/synth.h"

#include <fluidsynth.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/library_logs.h"
#include "platform/log.h"
#include "platform/wav_writer.h"

namespace platform {

// Renders in real time on its own thread where no audio driver does it, into
// a WAV file or into nothing; without it FluidSynth's event queue would fill.
struct Synth::Paced {
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;  // guarded by mutex
    WavWriter wav;      // render thread only, once started
};

namespace {

// 512 frames last about 11.6 ms at 44100 Hz, which is the render thread's wake interval.
constexpr size_t kBlockFrames = 512;
// 40 blocks are 20480 frames, about 0.46 s at 44100 Hz.
constexpr unsigned kHeaderEveryBlocks = 40;  // about half a second

}  // namespace

Synth::Synth(const SynthSettings& settings) {
    routeLibraryLogs();
    // A non-positive rate falls back to 44100.
    sampleRate_ = settings.sampleRate > 0 ? settings.sampleRate : 44100;
    baseGain_ = settings.gain;
    settings_ = new_fluid_settings();
    if (!settings_) {
        fail("synthesizer: cannot create FluidSynth settings");
        // With no settings or synth the constructor stops here, so no output, sequencer or thread
        // is started.
        output_ = "none";
        return;
    }
    fluid_settings_setnum(settings_, "synth.sample-rate", sampleRate_);
    fluid_settings_setnum(settings_, "synth.gain", baseGain_);
    synth_ = new_fluid_synth(settings_);
    if (!synth_) {
        fail("synthesizer: FluidSynth cannot start");
        output_ = "none";
        return;
    }
    soundFontId_ = fluid_synth_sfload(synth_, settings.soundFont.c_str(), 1);
    if (soundFontId_ == FLUID_FAILED) {
        // FLUID_FAILED is mapped to -1 and construction goes on, so output still starts and the
        // error text stays in error_.
        soundFontId_ = -1;
        fail("synthesizer: cannot load SoundFont " + settings.soundFont);
    }
    startOutput(settings);
}

Synth::~Synth() {
    // The render thread is stopped and joined first because it writes from synth_. The rest is
    // then freed users before what they use: driver, sequencer, synth, settings.
    if (paced_) {
        {
            std::lock_guard<std::mutex> lock(paced_->mutex);
            paced_->stop = true;
        }
        paced_->wake.notify_all();
        if (paced_->thread.joinable()) paced_->thread.join();
        if (paced_->wav.isOpen() && !paced_->wav.close()) logLine(paced_->wav.error);
    }
    if (driver_) delete_fluid_audio_driver(driver_);
    if (sequencer_) delete_fluid_sequencer(sequencer_);
    if (synth_) delete_fluid_synth(synth_);
    if (settings_) delete_fluid_settings(settings_);
}

std::string Synth::soundProblem() const {
    // error_ keeps only the first failure. With no SoundFont and a silent output, the result reads
    // "no SoundFont: ...; no audio output: ...".
    if (!isValid()) return error_;
    std::string problem;
    if (!hasSoundFont()) problem = "no SoundFont: " + error_;
    if (output_ == "silent") {
        if (!problem.empty()) problem += "; ";
        problem += "no audio output: " + outputError_;
    }
    return problem;
}

void Synth::fail(const std::string& text) {
    // Only the first failure is kept for soundProblem; every failure is logged.
    if (error_.empty()) error_ = text;
    logLine(text);
}

void Synth::startOutput(const SynthSettings& settings) {
    // Paced is made in every case, so the destructor can test it; its thread starts only for wav
    // and silent output.
    paced_ = std::make_unique<Paced>();
    if (!settings.wavFile.empty()) {
        if (paced_->wav.open(settings.wavFile, sampleRate_, 2)) {
            output_ = "wav";
        } else {
            fail("synthesizer: " + paced_->wav.error);
            outputError_ = paced_->wav.error;
            output_ = "silent";
        }
    } else if (settings.audioDriver == "none") {
        // Returns before any sequencer or thread is made: the caller renders through render, and
        // timed messages play at once.
        output_ = "none";
        return;
    } else {
        startSequencer();
        std::vector<std::string> drivers;
        if (settings.audioDriver.empty()) {
            // The default order is pulseaudio, then alsa. The first driver that starts wins and
            // returns without the paced thread, because the driver renders.
            drivers = {"pulseaudio", "alsa"};
        } else {
            drivers = {settings.audioDriver};
        }
        for (const auto& name : drivers) {
            fluid_settings_setstr(settings_, "audio.driver", name.c_str());
            driver_ = new_fluid_audio_driver(settings_, synth_);
            if (driver_) {
                output_ = name;
                return;
            }
        }
        logLine("synthesizer: no audio driver started; playing silently");
        std::string tried;
        // For the default list this yields "pulseaudio, alsa".
        for (const auto& name : drivers) tried += (tried.empty() ? "" : ", ") + name;
        outputError_ = "no audio driver could be started (" + tried + ")";
        output_ = "silent";
    }
    // Covers the wav case; in the silent case the sequencer already exists.
    if (!sequencer_) startSequencer();

    // Sample 0 is rendered for this moment; FluidSynth works through its own
    // 64-frame blocks inside every write, applying the timed messages due in
    // each, so the file holds them in place whenever this thread wakes.
    paced_clock_ = true;
    // paced_clock_ is set before the thread starts, so tickAt measures from paceStart_, the moment
    // of sample 0.
    paceStart_ = std::chrono::steady_clock::now();
    paced_->thread = std::thread([this] {
        Paced& p = *paced_;
        std::vector<int16_t> block(kBlockFrames * 2);
        const auto start = paceStart_;
        uint64_t blocks = 0;
        std::unique_lock<std::mutex> lock(p.mutex);
        while (!p.stop) {
            // Deadlines from the start, so the file keeps real time exactly.
            const auto due = start + std::chrono::nanoseconds((blocks + 1) * kBlockFrames *
                                                              1000000000ull / sampleRate_);
            // Returns true only when stop is set, whether the thread was woken or timed out.
            if (p.wake.wait_until(lock, due, [&] { return p.stop; })) break;
            // The lock is released while rendering, so the destructor can set stop without waiting
            // for a block.
            lock.unlock();
            // Left and right go to offsets 0 and 1 of the same buffer with stride 2, which gives
            // interleaved stereo.
            fluid_synth_write_s16(synth_, kBlockFrames, block.data(), 0, 2, block.data(), 1, 2);
            ++blocks;
            if (p.wav.isOpen()) {
                bool ok = p.wav.write(block.data(), kBlockFrames);
                // flushHeader runs every 40 blocks, and only while writes succeed.
                if (ok && blocks % kHeaderEveryBlocks == 0) ok = p.wav.flushHeader();
                if (!ok) {
                    logLine("synthesizer: " + p.wav.error + "; WAV output stopped");
                    // The thread keeps rendering after the file closes, so the sequencer's queue
                    // still drains.
                    p.wav.close();
                }
            }
            lock.lock();
        }
    });
}

void Synth::shortMessage(const uint8_t* bytes, size_t size) {
    // Messages shorter than two bytes are ignored; a two-byte message reads its missing second
    // data byte as 0.
    if (!synth_ || size < 2) return;
    const int ch = bytes[0] & 0x0F;
    const int d1 = bytes[1];
    const int d2 = size > 2 ? bytes[2] : 0;
    switch (bytes[0] & 0xF0) {
        case 0x80:
            fluid_synth_noteoff(synth_, ch, d1);
            break;
        case 0x90:
            // Without a SoundFont every note would log a missing preset.
            if (hasSoundFont() || d2 == 0) fluid_synth_noteon(synth_, ch, d1, d2);
            break;
        case 0xA0:
            fluid_synth_key_pressure(synth_, ch, d1, d2);
            break;
        case 0xB0:
            fluid_synth_cc(synth_, ch, d1, d2);
            break;
        case 0xC0:
            // Without a SoundFont a program change is dropped.
            if (hasSoundFont()) fluid_synth_program_change(synth_, ch, d1);
            break;
        case 0xD0:
            // Channel pressure has one data byte, d1.
            fluid_synth_channel_pressure(synth_, ch, d1);
            break;
        case 0xE0:
            // Seven bits come from each data byte: d1 0 and d2 64 give 8192, the centre.
            fluid_synth_pitch_bend(synth_, ch, d1 | (d2 << 7));
            break;
        default:
            break;
    }
}

void Synth::startSequencer() {
    // Driven by the samples the synthesizer renders, not by a system timer;
    // one sequencer tick is one sample.
    sequencer_ = new_fluid_sequencer2(0);
    if (!sequencer_) return;
    // With the time scale equal to the sample rate, one second is sampleRate_ ticks.
    fluid_sequencer_set_time_scale(sequencer_, sampleRate_);
    sequencerSynth_ = fluid_sequencer_register_fluidsynth(sequencer_, synth_);
    // On registration failure the sequencer is removed, so timed messages fall back to immediate
    // play.
    if (sequencerSynth_ == FLUID_FAILED) {
        delete_fluid_sequencer(sequencer_);
        sequencer_ = nullptr;
    }
}

unsigned Synth::tickAt(std::chrono::steady_clock::time_point when) {
    using std::chrono::nanoseconds;
    int64_t ns;
    double base = 0.0;
    if (paced_clock_) {
        // For paced output, 10 ms after paceStart_ at 44100 Hz is tick 441.
        ns = std::chrono::duration_cast<nanoseconds>(when - paceStart_).count();
    } else {
        // An audio driver renders ahead of what it plays by its buffer; tying
        // its clock to the steady clock once per user keeps the offset
        // constant for a whole play.
        if (!anchored_.exchange(true)) {
            anchorTick_ = fluid_sequencer_get_tick(sequencer_);
            anchorNs_ = std::chrono::duration_cast<nanoseconds>(
                            std::chrono::steady_clock::now().time_since_epoch())
                            .count();
        }
        base = static_cast<double>(anchorTick_.load());
        ns = std::chrono::duration_cast<nanoseconds>(when.time_since_epoch()).count() -
             anchorNs_.load();
    }
    // In the driver case, an anchor tick of 100000 and a moment 5 ms after the anchor give 100000
    // + 220.5, truncated to 100220. Results at or below 0 clamp to tick 0.
    const double tick = base + static_cast<double>(ns) * sampleRate_ / 1e9;
    return tick <= 0.0 ? 0u : static_cast<unsigned>(tick);
}

void Synth::shortMessageAt(const uint8_t* bytes, size_t size,
                           std::chrono::steady_clock::time_point when) {
    if (!synth_ || size < 2) return;
    // With no sequencer (output none, or registration failed) the message plays now.
    if (!sequencer_) {
        shortMessage(bytes, size);
        return;
    }
    const int ch = bytes[0] & 0x0F;
    const int d1 = bytes[1];
    const int d2 = size > 2 ? bytes[2] : 0;
    fluid_event_t* ev = new_fluid_event();
    // If no event can be allocated, the message is dropped.
    if (!ev) return;
    bool send = true;
    switch (bytes[0] & 0xF0) {
        case 0x80:
            fluid_event_noteoff(ev, ch, static_cast<short>(d1));
            break;
        case 0x90:
            if (d2 == 0) {
                // Velocity 0 is a note off, and it is sent even without a SoundFont.
                fluid_event_noteoff(ev, ch, static_cast<short>(d1));
            } else {
                fluid_event_noteon(ev, ch, static_cast<short>(d1), static_cast<short>(d2));
                // Without a SoundFont, note-ons and program changes are skipped, as in
                // shortMessage.
                send = hasSoundFont();
            }
            break;
        case 0xA0:
            fluid_event_key_pressure(ev, ch, static_cast<short>(d1), d2);
            break;
        case 0xB0:
            fluid_event_control_change(ev, ch, static_cast<short>(d1), d2);
            break;
        case 0xC0:
            fluid_event_program_change(ev, ch, d1);
            send = hasSoundFont();
            break;
        case 0xD0:
            fluid_event_channel_pressure(ev, ch, d1);
            break;
        case 0xE0:
            fluid_event_pitch_bend(ev, ch, d1 | (d2 << 7));
            break;
        default:
            // Other status values are not scheduled.
            send = false;
            break;
    }
    if (send) {
        fluid_event_set_source(ev, -1);
        fluid_event_set_dest(ev, sequencerSynth_);
        // The final 1 makes the tick absolute rather than relative to now.
        fluid_sequencer_send_at(sequencer_, ev, tickAt(when), 1);
    }
    // The event is freed in every path, including when nothing was sent; the sequencer keeps its
    // own copy of a sent event.
    delete_fluid_event(ev);
}

void Synth::dropTimed() {
    // -1 for source, destination and type removes every queued event.
    if (sequencer_) fluid_sequencer_remove_events(sequencer_, -1, -1, -1);
}

void Synth::sysex(const uint8_t* data, size_t size) {
    if (!synth_ || size < 3) return;
    // The F0 and F7 framing bytes are stripped: a 6-byte F0 a b c d F7 passes the 4 bytes a to d.
    // Fewer than 3 bytes carry no payload and are ignored above.
    fluid_synth_sysex(synth_, reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 2),
                      nullptr, nullptr, nullptr, 0);
}

void Synth::allSoundsOff() {
    if (!synth_) return;
    // Queued events go first, so a pending note-on cannot sound after the cut.
    dropTimed();
    // Sustain goes off on all 16 channels, so notes played afterwards are not held.
    for (int ch = 0; ch < 16; ++ch) fluid_synth_cc(synth_, ch, 64, 0);
    fluid_synth_all_sounds_off(synth_, -1);
}

void Synth::systemReset() {
    if (!synth_) return;
    // Timed events are dropped first, so none of them lands on the freshly reset synth.
    dropTimed();
    fluid_synth_system_reset(synth_);
}

void Synth::setVolume(uint32_t volume) {
    // Stored even when there is no synth.
    volume_ = volume;
    if (!synth_) return;
    // The two 16-bit sides are averaged into the range 0..1. Left 0xFFFF and right 0 give 0.5, so
    // the gain becomes half of baseGain_.
    const double level = ((volume & 0xFFFF) + (volume >> 16)) / 2.0 / 65535.0;
    fluid_synth_set_gain(synth_, static_cast<float>(baseGain_ * level));
}

bool Synth::render(int16_t* stereo, size_t frames) {
    // Only the caller-driven output none may pull samples; elsewhere a driver or the paced thread
    // already renders, so false is returned.
    if (!synth_ || output_ != "none") return false;
    while (frames > 0) {
        // Rendered in chunks of at most 4096 frames; stereo must hold 2*frames samples.
        const size_t n = frames < 4096 ? frames : 4096;
        fluid_synth_write_s16(synth_, static_cast<int>(n), stereo, 0, 2, stereo, 1, 2);
        stereo += 2 * n;
        frames -= n;
    }
    return true;
}

int Synth::addUser(int delta) {
    const int users = users_ += delta;
    // A new first user ties the driver's clock to the steady clock afresh.
    if (users == 1 && delta > 0) anchored_ = false;
    return users;
}

namespace {

// The process-wide instance: settings, the started flag, the shared result and the loader thread,
// all assigned under mutex.
struct SharedSynth {
    std::mutex mutex;
    SynthSettings settings;
    bool started = false;
    std::shared_future<std::shared_ptr<Synth>> result;
    std::thread loader;

    ~SharedSynth() {
        // Joined at static destruction, so the loader thread is not left running when this object
        // goes.
        if (loader.joinable()) loader.join();
    }
};

SharedSynth& shared() {
    static SharedSynth s;
    return s;
}

}  // namespace

bool setSynthSettings(const SynthSettings& settings) {
    SharedSynth& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Once the loader has started, the settings are fixed, and false tells the caller its change
    // was refused.
    if (s.started) return false;
    s.settings = settings;
    return true;
}

SynthSettings synthSettings() {
    SharedSynth& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.settings;
}

void preloadSynth() {
    SharedSynth& s = shared();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (s.started) return;
    // started is set under the lock, so concurrent callers start only one loader.
    s.started = true;
    // The lambda takes a copy of the settings, so the loader never reads s.settings itself.
    std::packaged_task<std::shared_ptr<Synth>()> task([settings = s.settings] {
        auto synth = std::make_shared<Synth>(settings);
        // A Synth that failed to start yields null for every caller.
        return synth->isValid() ? synth : nullptr;
    });
    s.result = task.get_future().share();
    s.loader = std::thread(std::move(task));
}

std::shared_ptr<Synth> sharedSynth() {
    preloadSynth();
    std::shared_future<std::shared_ptr<Synth>> result;
    {
        SharedSynth& s = shared();
        std::lock_guard<std::mutex> lock(s.mutex);
        // The future is copied under the lock and waited on outside it, so a slow load does not
        // block the other functions that take the lock.
        result = s.result;
    }
    // Every caller gets the same pointer once the loader finishes.
    return result.get();
}

}  // namespace platform
