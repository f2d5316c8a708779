#pragma once
// What an opened MIDI output does; one implementation per kind of device.
// Calls arrive already checked (true message lengths, system exclusive
// framed by F0 ... F7), from any thread.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace platform {

class OutputPort {
public:
    virtual ~OutputPort() = default;
    virtual int sendShort(const uint8_t* bytes, size_t size) = 0;
    // A message that is due at the given moment of the steady clock. A
    // device that keeps its own clock plays it then; the others send it now.
    virtual int sendShortAt(const uint8_t* bytes, size_t size,
                            std::chrono::steady_clock::time_point /*due*/) {
        return sendShort(bytes, size);
    }
    virtual int sendLong(const uint8_t* data, size_t size) = 0;
    // Ends every sounding note on all channels.
    virtual int reset() = 0;
    // Volume as left | right << 16, each side 0..0xFFFF.
    virtual int getVolume(uint32_t* volume) = 0;
    virtual int setVolume(uint32_t volume) = 0;
    virtual void close() = 0;
};

}  // namespace platform
