#pragma once
// A MIDI output device for tests: records every call with the time it came.
// Install it with setMidiOutOverride() (midi_out.h) to catch what a device
// number would have received.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/output_port.h"

namespace platform {

struct CapturedMessage {
    enum Kind { Open, Short, Long, Reset, Volume, Close };
    Kind kind = Short;
    std::vector<uint8_t> bytes;  // Short and Long: the bytes as sent
    uint32_t volume = 0;         // Volume: the value set
    std::chrono::steady_clock::time_point time;
    // When the sender wanted it heard: the due time it gave, else `time`.
    std::chrono::steady_clock::time_point due;
};

class CaptureDevice {
public:
    // Set these before the device is opened.
    std::string name;              // listed name; "" keeps the name of the replaced device
    bool volumeSupported = false;  // false: setVolume fails as on an ALSA port

    explicit CaptureDevice(std::string deviceName = std::string(), bool withVolume = false)
        : name(std::move(deviceName)), volumeSupported(withVolume) {}

    std::vector<CapturedMessage> messages() const;
    // The bytes of the Short messages only, in order.
    std::vector<std::vector<uint8_t>> shortMessages() const;
    size_t size() const;
    void clear();
    // Waits until at least n entries are recorded; false on time-out.
    bool waitForSize(size_t n, unsigned timeoutMs) const;
    uint32_t volume() const;
    int openCount() const;  // handles open on this device now

    void record(CapturedMessage::Kind kind, const uint8_t* bytes = nullptr, size_t size = 0,
                uint32_t volume = 0, const std::chrono::steady_clock::time_point* due = nullptr);
    int setVolume(uint32_t volume);
    void opened(int delta);

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<CapturedMessage> messages_;
    uint32_t volume_ = 0xFFFFFFFFu;
    int open_ = 0;
};

// The port a handle of a capture device uses.
class CapturePort : public OutputPort {
public:
    explicit CapturePort(std::shared_ptr<CaptureDevice> device);
    int sendShort(const uint8_t* bytes, size_t size) override;
    int sendShortAt(const uint8_t* bytes, size_t size,
                    std::chrono::steady_clock::time_point due) override;
    int sendLong(const uint8_t* data, size_t size) override;
    int reset() override;
    int getVolume(uint32_t* volume) override;
    int setVolume(uint32_t volume) override;
    void close() override;

private:
    std::shared_ptr<CaptureDevice> device_;
    std::mutex mutex_;
    bool closed_ = false;
};

}  // namespace platform
