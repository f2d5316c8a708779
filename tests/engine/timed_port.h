/*
 * Each sendShort copies the bytes into sent together with the clock's elapsed value at that call,
 * so a test compares whole Sent records, bytes and time at once. sendLong drops its message, reset
 * only counts into resets, and both volume calls answer kMidiNotSupported. The stream operator
 * prints the bytes as hex, then "@" and the milliseconds, for gtest's failure output.
 */
#pragma once
// An output port for plays on the hand clock: it notes each short message
// with the clock's time in milliseconds.
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <vector>

#include "engine/timer.h"
#include "platform/midi_error.h"
#include "platform/output_port.h"

namespace testutil {

using Bytes = std::vector<uint8_t>;

struct Sent {
    Bytes bytes;
    unsigned long ms;
    bool operator==(const Sent& o) const { return bytes == o.bytes && ms == o.ms; }
};

inline std::ostream& operator<<(std::ostream& os, const Sent& s) {
    for (uint8_t b : s.bytes) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", b);
        os << hex;
    }
    return os << "@" << s.ms;
}

class TimedPort : public platform::OutputPort {
public:
    // The clock is not owned but is read on every sendShort, so it has to outlive the port.
    explicit TimedPort(const HandClock* clock) : clock_(clock) {}
    int sendShort(const uint8_t* bytes, size_t size) override {
        sent.push_back({Bytes(bytes, bytes + size), clock_->elapsed()});
        return platform::kMidiOk;
    }
    int sendLong(const uint8_t*, size_t) override { return platform::kMidiOk; }
    int reset() override {
        ++resets;
        return platform::kMidiOk;
    }
    int getVolume(uint32_t*) override { return platform::kMidiNotSupported; }
    int setVolume(uint32_t) override { return platform::kMidiNotSupported; }
    void close() override {}

    std::vector<Sent> sent;
    int resets = 0;

private:
    const HandClock* clock_;
};

}  // namespace testutil
