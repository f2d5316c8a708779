#pragma once
// The built-in FluidSynth synthesizer. The program has one (sharedSynth()),
// made once with the settings given before its first use and kept for the
// life of the process; tests may make their own.
#include <fluidsynth/types.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// How far ahead of its sound a timed message is handed over: a player that
// wakes up to this late still sounds on time.
constexpr std::chrono::milliseconds kSynthLatency{20};

struct SynthSettings {
    std::string soundFont = "/usr/share/sounds/sf2/default-GM.sf2";
    // "" tries FluidSynth's "pulseaudio", then "alsa" driver; another name
    // tries that driver only; "none" renders only on render() calls.
    std::string audioDriver;
    // When set, the sound goes into this WAV file, paced in real time,
    // instead of an audio driver.
    std::string wavFile;
    double gain = 0.5;
    int sampleRate = 44100;
};

class Synth {
public:
    // Loads the SoundFont, which takes a while; see preloadSynth().
    explicit Synth(const SynthSettings& settings);
    ~Synth();
    Synth(const Synth&) = delete;
    Synth& operator=(const Synth&) = delete;

    bool isValid() const { return synth_ != nullptr; }
    bool hasSoundFont() const { return soundFontId_ >= 0; }
    // Where the sound goes: the driver's name, "wav", "silent" (no driver
    // started: rendered and dropped, paced in real time) or "none".
    const std::string& output() const { return output_; }
    // Why the synthesizer or its SoundFont or output failed, "" when all is well.
    const std::string& error() const { return error_; }
    // Why nobody hears it: no SoundFont, no audio output (with the reason);
    // "" when it sounds, or renders only on request (the output "none").
    std::string soundProblem() const;
    int sampleRate() const { return sampleRate_; }

    // A complete channel message (system messages are ignored).
    void shortMessage(const uint8_t* bytes, size_t size);
    // The same, sounding at the given moment of the steady clock, placed on
    // the synthesizer's own sample clock (within its 64-frame block). Messages
    // keep their order; one whose moment has passed sounds at once. With the
    // output "none" there is no sample clock and it sounds at once.
    void shortMessageAt(const uint8_t* bytes, size_t size,
                        std::chrono::steady_clock::time_point when);
    // System exclusive with its F0 and F7.
    void sysex(const uint8_t* data, size_t size);
    // Sustain off and every voice cut on all channels; timed messages still
    // waiting are dropped.
    void allSoundsOff();
    // Also programs and controllers back to their defaults.
    void systemReset();
    // left | right << 16, each side 0..0xFFFF; scales the gain.
    void setVolume(uint32_t volume);
    uint32_t volume() const { return volume_; }

    // Renders interleaved stereo frames; only with the output "none".
    // Returns false when another output owns the rendering.
    bool render(int16_t* stereo, size_t frames);

    // Handles open on the synthesizer's device: the first open and the last
    // close reset it. Return the count after the change.
    int addUser(int delta);

private:
    struct Paced;
    void startOutput(const SynthSettings& settings);
    void startSequencer();
    void dropTimed();
    // Sequencer tick (sample) at which a moment of the steady clock sounds.
    unsigned tickAt(std::chrono::steady_clock::time_point when);
    void fail(const std::string& text);

    fluid_sequencer_t* sequencer_ = nullptr;
    short sequencerSynth_ = -1;
    // The paced output renders sample n at paceStart_ + n / rate exactly; an
    // audio driver's clock is tied to the steady clock when a user opens it.
    bool paced_clock_ = false;
    std::chrono::steady_clock::time_point paceStart_;
    std::atomic<bool> anchored_{false};
    std::atomic<unsigned> anchorTick_{0};
    std::atomic<int64_t> anchorNs_{0};

    fluid_settings_t* settings_ = nullptr;
    fluid_synth_t* synth_ = nullptr;
    fluid_audio_driver_t* driver_ = nullptr;
    std::unique_ptr<Paced> paced_;
    int soundFontId_ = -1;
    int sampleRate_ = 44100;
    double baseGain_ = 0.5;
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    std::atomic<int> users_{0};
    std::string output_;
    std::string error_;
    std::string outputError_;
};

// The synthesizer settings of the program: effective only before the shared
// synthesizer is made. False when it exists already.
bool setSynthSettings(const SynthSettings& settings);
SynthSettings synthSettings();
// Starts making the shared synthesizer on a background thread, so that the
// GUI thread does not wait for the SoundFont. Harmless when called again.
void preloadSynth();
// The shared synthesizer; waits for the loading. Null when FluidSynth cannot start.
std::shared_ptr<Synth> sharedSynth();

}  // namespace platform
