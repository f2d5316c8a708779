#pragma once
// An input port of the ALSA sequencer (or, in tests, of JACK) through RtMidi.
#include <RtMidi.h>

#include <memory>
#include <string>

#include "platform/delta_clock.h"
#include "platform/input_port.h"

namespace platform {

class RtMidiInPort : public InputPort {
public:
    // The port with exactly that name; null with *result set on failure.
    static std::unique_ptr<RtMidiInPort> open(RtMidi::Api api, const std::string& portName,
                                              std::shared_ptr<InputLink> link, int* result);
    ~RtMidiInPort() override;
    void close() override;

private:
    RtMidiInPort() = default;
    static void onMessage(double delta, std::vector<unsigned char>* message, void* self);
    static void onError(RtMidiError::Type type, const std::string& text, void* self);

    std::unique_ptr<RtMidiIn> in_;
    std::shared_ptr<InputLink> link_;
    std::string portName_;
    DeltaClock clock_;  // RtMidi's thread only
};

}  // namespace platform
