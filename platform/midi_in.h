#pragma once
// MIDI input devices: the input ports of the ALSA sequencer, listed once per
// process by their own names. Messages reach the callback on the driver's
// thread with the driver's own time stamp and their arrival (microseconds
// since start() on the steady clock); system exclusive arrives whole,
// F0 ... F7. Without ALSA there are none.
#include <RtMidi.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/feed_in.h"
#include "platform/input_port.h"
#include "platform/midi_error.h"

namespace platform {

int midiInDeviceCount();
std::string midiInDeviceName(int dev);  // "" when out of range

class MidiIn {
public:
    MidiIn() = default;
    ~MidiIn() { close(); }
    MidiIn(const MidiIn&) = delete;
    MidiIn& operator=(const MidiIn&) = delete;

    // Nothing is delivered before start(). An open input is closed first.
    int open(int dev, MidiInCallback callback);
    // Opens a port by its name with a given RtMidi API (tests use JACK).
    int openPort(RtMidi::Api api, const std::string& portName, MidiInCallback callback);
    int start();  // arrival times count from here
    int stop();
    int reset() { return stop(); }
    // No callback runs once close() has returned.
    int close();
    bool isOpen() const { return port_ != nullptr; }

private:
    int attach(std::unique_ptr<InputPort> port, std::shared_ptr<InputLink> link);

    std::shared_ptr<InputLink> link_;
    std::unique_ptr<InputPort> port_;
};

// Tests: route input device dev (any listed one, or the current count to add
// one) to a feed source; null removes the override. False for another dev.
bool setMidiInOverride(int dev, std::shared_ptr<FeedSource> source);
void clearMidiInOverrides();

}  // namespace platform
