#pragma once
// MIDI output devices. Device 0 is the built-in synthesizer, devices 1..n the
// output ports of the ALSA sequencer. They are listed once per process, so
// numbers and names stay the same for the whole run. Handles are plain
// numbers: a call on a handle that another thread has closed fails with
// kMidiInvalidHandle instead of touching freed memory.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/capture_out.h"
#include "platform/midi_error.h"

namespace platform {

extern const char* const kSynthDeviceName;  // "Built-in synthesizer (FluidSynth)"

int midiOutDeviceCount();
// Why device dev cannot be heard (the built-in synthesizer without SoundFont
// or audio output); "" for every other device and when it can.
std::string midiOutSoundProblem(int dev);
std::string midiOutDeviceName(int dev);  // "" when out of range

// Bytes a short message takes from its status byte: 1 to 3, or 0 for a byte
// that cannot start one (a data byte, system exclusive, an undefined status,
// and 0xFF, which in a song is a meta event and never goes to a device).
int shortMessageLength(uint8_t status);

constexpr int kNoMidiOut = -1;

// *handle becomes a handle (> 0), or kNoMidiOut on failure. Opening device 0
// waits until the synthesizer is loaded.
int midiOutOpen(int* handle, int dev);
int midiOutClose(int handle);
// status | data1 << 8 | data2 << 16; only the message's true length goes out.
// Data bytes above 0x7F are refused.
int midiOutShortMsg(int handle, uint32_t message);
// The same message, due at a moment of the steady clock: the built-in
// synthesizer plays it on its own sample clock at that moment plus
// kSynthLatency; ports send it at once.
int midiOutShortMsgAt(int handle, uint32_t message, std::chrono::steady_clock::time_point due);
// One complete system-exclusive message, F0 ... F7.
int midiOutLongMsg(int handle, const uint8_t* data, size_t size);
// Ends all sounding notes on every channel.
int midiOutReset(int handle);
// Volume as left | right << 16 (0..0xFFFF each). Only the synthesizer has
// one; ALSA ports answer kMidiNotSupported.
int midiOutGetVolume(int handle, uint32_t* volume);
int midiOutSetVolume(int handle, uint32_t volume);

// Gives a port opened some other way a handle (tests: a JACK port).
int midiOutAttach(int* handle, std::shared_ptr<OutputPort> port);

// Owns one handle; closes it when destroyed.
class MidiOut {
public:
    MidiOut() = default;
    ~MidiOut() { close(); }
    MidiOut(const MidiOut&) = delete;
    MidiOut& operator=(const MidiOut&) = delete;

    int open(int dev);  // an open handle is closed first
    int close();
    bool isOpen() const { return handle_ != kNoMidiOut; }
    int handle() const { return handle_; }
    int sendShort(uint32_t message) { return midiOutShortMsg(handle_, message); }
    int sendShort(uint8_t status, uint8_t data1, uint8_t data2 = 0) {
        return sendShort(status | data1 << 8 | static_cast<uint32_t>(data2) << 16);
    }
    int sendLong(const uint8_t* data, size_t size) { return midiOutLongMsg(handle_, data, size); }
    int reset() { return midiOutReset(handle_); }
    int getVolume(uint32_t* volume) { return midiOutGetVolume(handle_, volume); }
    int setVolume(uint32_t volume) { return midiOutSetVolume(handle_, volume); }

private:
    int handle_ = kNoMidiOut;
};

// Tests: route device dev to a capture device. dev may be any listed device
// or the current count (which adds a device); null removes the override.
// Handles already open keep their device. False for another dev.
bool setMidiOutOverride(int dev, std::shared_ptr<CaptureDevice> capture);
void clearMidiOutOverrides();

}  // namespace platform
