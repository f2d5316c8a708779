#pragma once
// A MIDI input device for tests: what the test feeds reaches the callback of
// the MidiIn that opened it, on the feeding thread, once that MidiIn is
// started. Install it with setMidiInOverride() (midi_in.h).
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/input_port.h"

namespace platform {

class FeedSource {
public:
    std::string name;  // listed name; "" keeps the name of the replaced device

    explicit FeedSource(std::string deviceName = std::string()) : name(std::move(deviceName)) {}

    // False when nobody has it open and started: the bytes are dropped.
    bool feed(const std::vector<uint8_t>& bytes);
    // Stamped by the driver and delivered at timeMs since start.
    bool feedAt(uint32_t timeMs, const std::vector<uint8_t>& bytes);
    // Stamped by the driver at driverUs, delivered at arrivalUs since start
    // (a late delivery arrives after its stamp).
    bool feedStamped(int64_t driverUs, int64_t arrivalUs, const std::vector<uint8_t>& bytes);
    bool isOpen() const;

    // For the MidiIn that opens it: one at a time.
    bool attach(std::shared_ptr<InputLink> link);
    void detach();

private:
    bool send(int64_t driverUs, int64_t arrivalUs, const std::vector<uint8_t>& bytes);

    mutable std::mutex mutex_;  // held during delivery, so detach waits for it
    std::shared_ptr<InputLink> link_;
};

}  // namespace platform
