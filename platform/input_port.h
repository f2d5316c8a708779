#pragma once
// What an opened MIDI input delivers into, shared by its back ends.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// When a message came, in microseconds. driverUs is the input driver's own
// time stamp, counted from a point of the driver's choosing (a driver without
// stamps gives the arrival); arrivalUs is when the message reached the link,
// on the steady clock since start(). A late delivery moves the arrival only.
struct MidiInTime {
    int64_t driverUs = 0;
    int64_t arrivalUs = 0;
};

using MidiInCallback =
    std::function<void(const uint8_t* data, size_t size, const MidiInTime& time)>;

// Gate and clock between a back end's thread and the owner: messages pass
// only while started, with the microseconds since start().
struct InputLink {
    // No stamp of the driver: the arrival stands for it.
    static const int64_t kNoStamp = INT64_MIN;
    // Arrived now.
    static const int64_t kNow = INT64_MIN;

    MidiInCallback callback;  // set before the back end starts
    std::atomic<bool> started{false};
    std::atomic<int64_t> startNs{0};  // steady clock at start()

    static int64_t steadyNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void start() {
        startNs = steadyNs();
        started = true;
    }
    int64_t nowUs() const { return (steadyNs() - startNs) / 1000; }
    void deliver(const uint8_t* data, size_t size, int64_t driverUs = kNoStamp,
                 int64_t arrivalUs = kNow) {
        if (!started || size == 0) return;
        MidiInTime time;
        time.arrivalUs = arrivalUs == kNow ? nowUs() : arrivalUs;
        time.driverUs = driverUs == kNoStamp ? time.arrivalUs : driverUs;
        callback(data, size, time);
    }
};

class InputPort {
public:
    virtual ~InputPort() = default;
    // No delivery runs once it returns.
    virtual void close() = 0;
};

}  // namespace platform
