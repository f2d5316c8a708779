/*
 * Opens one RtMidi input port by exact name and forwards each incoming message, with a driver
 * timestamp, to the shared InputLink. open builds the RtMidiIn client, hooks the error and message
 * callbacks to this object, and then opens the first port whose name matches. onMessage runs on
 * RtMidi's thread and advances clock_ by every delta before it delivers. close, which the
 * destructor also runs, stops the callbacks before the client is freed, so the self pointer they
 * hold stays valid.
 */
#include "platform/rtmidi_in.h"

#include "platform/library_logs.h"
#include "platform/log.h"
#include "platform/midi_error.h"
#include "platform/rtmidi_support.h"

namespace platform {

// RtMidi stamps every message with the time since the one before, from the
// driver's own clock (the sequencer's queue, JACK's cycle time); messages the
// gate drops still move that clock on.
void RtMidiInPort::onMessage(double delta, std::vector<unsigned char>* message, void* self) {
    auto* port = static_cast<RtMidiInPort*>(self);
    // Advanced before the empty check, so an empty message still moves the running time on.
    const int64_t driverUs = port->clock_.addUs(delta);
    if (message && !message->empty()) {
        port->link_->deliver(message->data(), message->size(), driverUs);
    }
}

void RtMidiInPort::onError(RtMidiError::Type type, const std::string& text, void* self) {
    // Debug warnings are dropped; every other error is logged with the port name.
    if (type == RtMidiError::DEBUG_WARNING) return;
    logLine("MIDI input '" + static_cast<RtMidiInPort*>(self)->portName_ + "': " + text);
}

std::unique_ptr<RtMidiInPort> RtMidiInPort::open(RtMidi::Api api, const std::string& portName,
                                                 std::shared_ptr<InputLink> link, int* result) {
    routeLibraryLogs();
    if (!rtMidiApiUsable(api)) {
        *result = kMidiNoDriver;
        return nullptr;
    }
    std::unique_ptr<RtMidiInPort> port(new RtMidiInPort);
    port->portName_ = portName;
    port->link_ = std::move(link);
    try {
        port->in_ = std::make_unique<RtMidiIn>(api, rtMidiClientName(api));
    } catch (const RtMidiError& e) {
        logLine("MIDI input '" + portName + "': " + e.getMessage());
        *result = kMidiNoDriver;
        return nullptr;
    }
    // Set before any port call, so errors while listing or opening are logged under this port's
    // name.
    port->in_->setErrorCallback(onError, port.get());
    const unsigned n = port->in_->getPortCount();
    for (unsigned i = 0; i < n; ++i) {
        if (port->in_->getPortName(i) != portName) continue;
        // Passing false for all three lets system exclusive, timing and active sensing messages
        // through to the link.
        port->in_->ignoreTypes(false, false, false);
        // Installed before the port opens, so the first messages already reach onMessage.
        port->in_->setCallback(onMessage, port.get());
        port->in_->openPort(i, "Quorin input");
        // On this failure, and on the name miss below, the returned null drops port, and its
        // destructor closes the client.
        if (!port->in_->isPortOpen()) {
            *result = kMidiNotEnabled;
            return nullptr;
        }
        *result = kMidiOk;
        return port;
    }
    logLine("MIDI input '" + portName + "': port has gone");
    *result = kMidiBadDevice;
    return nullptr;
}

RtMidiInPort::~RtMidiInPort() { close(); }

void RtMidiInPort::close() {
    if (!in_) return;
    // Closing joins RtMidi's input thread: no callback after this.
    in_->closePort();
    in_->cancelCallback();
    in_.reset();
}

}  // namespace platform
