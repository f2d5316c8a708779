#pragma once
// What an opened MIDI input delivers into, shared by its back ends.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

using MidiInCallback = std::function<void(const uint8_t* data, size_t size, uint32_t timeMs)>;

// Gate and clock between a back end's thread and the owner: messages pass
// only while started, stamped with the milliseconds since start().
struct InputLink {
    MidiInCallback callback;  // set before the back end starts
    std::atomic<bool> started{false};
    std::atomic<int64_t> startNs{0};  // steady clock at start()

    void start() {
        startNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        started = true;
    }
    uint32_t nowMs() const {
        const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::steady_clock::now().time_since_epoch())
                                .count();
        return static_cast<uint32_t>((now - startNs) / 1000000);
    }
    // timeMs < 0: stamped now.
    void deliver(const uint8_t* data, size_t size, int64_t timeMs = -1) {
        if (!started || size == 0) return;
        callback(data, size, timeMs < 0 ? nowMs() : static_cast<uint32_t>(timeMs));
    }
};

class InputPort {
public:
    virtual ~InputPort() = default;
    // No delivery runs once it returns.
    virtual void close() = 0;
};

}  // namespace platform
