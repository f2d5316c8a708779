#pragma once
// An output port of the ALSA sequencer (or, in tests, of JACK) through RtMidi.
#include <RtMidi.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "platform/output_port.h"

namespace platform {

class RtMidiOutPort : public OutputPort {
public:
    // The port with exactly that name; null with *result set on failure.
    static std::unique_ptr<RtMidiOutPort> open(RtMidi::Api api, const std::string& portName,
                                               int* result);
    ~RtMidiOutPort() override;

    int sendShort(const uint8_t* bytes, size_t size) override;
    int sendLong(const uint8_t* data, size_t size) override;
    // Sustain off, all sound off and all notes off on every channel.
    int reset() override;
    // Ports have no volume: the caller falls back to channel volume.
    int getVolume(uint32_t* volume) override;
    int setVolume(uint32_t volume) override;
    void close() override;

private:
    RtMidiOutPort() = default;
    int send(const uint8_t* bytes, size_t size);  // mutex_ held
    static void onError(RtMidiError::Type type, const std::string& text, void* self);

    std::mutex mutex_;
    std::unique_ptr<RtMidiOut> out_;  // null once closed
    std::string portName_;
    std::atomic<bool> failed_{false};  // set by RtMidi's error callback during a send
};

}  // namespace platform
