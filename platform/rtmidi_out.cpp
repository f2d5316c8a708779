/*
 * Opens one RtMidi output port by exact name and sends already checked messages to it. Once an
 * error callback is set, RtMidi reports errors through it instead of throwing. send therefore
 * clears failed_, sends, and reads failed_ back, which turns the callback into a result code.
 * mutex_ serializes sends, reset and close, so no send runs on a client that is being freed.
 */
#include "platform/rtmidi_out.h"

#include "platform/library_logs.h"
#include "platform/log.h"
#include "platform/midi_error.h"
#include "platform/rtmidi_support.h"

namespace platform {

void RtMidiOutPort::onError(RtMidiError::Type type, const std::string& text, void* self) {
    auto* port = static_cast<RtMidiOutPort*>(self);
    // Warnings leave the port usable; any harder error marks the send or open in progress as
    // failed.
    if (type != RtMidiError::WARNING && type != RtMidiError::DEBUG_WARNING) port->failed_ = true;
    if (type != RtMidiError::DEBUG_WARNING) {
        logLine("MIDI output '" + port->portName_ + "': " + text);
    }
}

std::unique_ptr<RtMidiOutPort> RtMidiOutPort::open(RtMidi::Api api, const std::string& portName,
                                                   int* result) {
    routeLibraryLogs();
    if (!rtMidiApiUsable(api)) {
        *result = kMidiNoDriver;
        return nullptr;
    }
    std::unique_ptr<RtMidiOutPort> port(new RtMidiOutPort);
    port->portName_ = portName;
    try {
        port->out_ = std::make_unique<RtMidiOut>(api, rtMidiClientName(api));
    } catch (const RtMidiError& e) {
        logLine("MIDI output '" + portName + "': " + e.getMessage());
        *result = kMidiNoDriver;
        return nullptr;
    }
    port->out_->setErrorCallback(onError, port.get());
    const unsigned n = port->out_->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (port->out_->getPortName(i) != portName) continue;
        port->out_->openPort(i, "Quorin output");
        // Open errors arrive through onError, so failed_ is checked as well as isPortOpen.
        if (!port->out_->isPortOpen() || port->failed_) {
            *result = kMidiNotEnabled;
            return nullptr;
        }
        *result = kMidiOk;
        return port;
    }
    logLine("MIDI output '" + portName + "': port has gone");
    *result = kMidiBadDevice;
    return nullptr;
}

RtMidiOutPort::~RtMidiOutPort() { close(); }

int RtMidiOutPort::send(const uint8_t* bytes, size_t size) {
    if (!out_) return kMidiInvalidHandle;
    // Cleared first, so an error left over from an earlier call does not fail this one.
    failed_ = false;
    out_->sendMessage(bytes, size);
    return failed_ ? kMidiError : kMidiOk;
}

int RtMidiOutPort::sendShort(const uint8_t* bytes, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    return send(bytes, size);
}

int RtMidiOutPort::sendLong(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    return send(data, size);
}

int RtMidiOutPort::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    int rc = kMidiOk;
    // 16 channels times 3 controllers make 48 messages. Every one is tried, and the last failing
    // code is returned, so one bad send does not skip the remaining channels.
    for (uint8_t ch = 0; ch < 16; ++ch) {
        for (uint8_t controller : {64, 120, 123}) {
            const uint8_t msg[3] = {static_cast<uint8_t>(0xB0 | ch), controller, 0};
            int r = send(msg, sizeof msg);
            if (r != kMidiOk) rc = r;
        }
    }
    return rc;
}

int RtMidiOutPort::getVolume(uint32_t*) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An open port answers not supported; a closed one answers invalid handle, as send does.
    return out_ ? kMidiNotSupported : kMidiInvalidHandle;
}

int RtMidiOutPort::setVolume(uint32_t) {
    std::lock_guard<std::mutex> lock(mutex_);
    return out_ ? kMidiNotSupported : kMidiInvalidHandle;
}

void RtMidiOutPort::close() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Makes close idempotent: the destructor calls it again after an explicit close.
    if (!out_) return;
    out_->closePort();
    out_.reset();
}

}  // namespace platform
