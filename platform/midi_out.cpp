/*
 * Numbers the MIDI output devices and hands out integer handles to opened ports. Device 0 is the
 * shared synthesizer wrapped in a SynthPort, the following numbers are ALSA sequencer ports opened
 * through RtMidi, and a test override can put a capture device in place of any number. One
 * registry mutex guards the handle map, the override map and the handle counter. Each send copies
 * the port out of the registry and then calls it without the lock, so a concurrent close only
 * makes later lookups fail. Short and system-exclusive messages are checked here for length and
 * data bytes before any port sees them.
 */
#include "platform/midi_out.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/log.h"
#include "platform/rtmidi_out.h"
#include "platform/rtmidi_support.h"
#include "platform/synth.h"

namespace platform {

const char* const kSynthDeviceName = "Built-in synthesizer (FluidSynth)";

namespace {

// Device 0 on the shared synthesizer. The first open and the last close
// reset it; it stays loaded in between.
class SynthPort : public OutputPort {
public:
    // Only the port for which addUser(1) yields 1 sends a system reset, so later opens do not
    // disturb what earlier ones are playing.
    explicit SynthPort(std::shared_ptr<Synth> synth) : synth_(std::move(synth)) {
        if (synth_->addUser(1) == 1) synth_->systemReset();
    }
    int sendShort(const uint8_t* bytes, size_t size) override {
        if (closed_) return kMidiInvalidHandle;
        synth_->shortMessage(bytes, size);
        return kMidiOk;
    }
    int sendShortAt(const uint8_t* bytes, size_t size,
                    std::chrono::steady_clock::time_point due) override {
        if (closed_) return kMidiInvalidHandle;
        synth_->shortMessageAt(bytes, size, due + kSynthLatency);
        return kMidiOk;
    }
    int sendLong(const uint8_t* data, size_t size) override {
        if (closed_) return kMidiInvalidHandle;
        synth_->sysex(data, size);
        return kMidiOk;
    }
    int reset() override {
        if (closed_) return kMidiInvalidHandle;
        synth_->allSoundsOff();
        return kMidiOk;
    }
    int getVolume(uint32_t* volume) override {
        if (closed_) return kMidiInvalidHandle;
        *volume = synth_->volume();
        return kMidiOk;
    }
    int setVolume(uint32_t volume) override {
        if (closed_) return kMidiInvalidHandle;
        synth_->setVolume(volume);
        return kMidiOk;
    }
    void close() override {
        // exchange lets exactly one caller pass, so each port lowers the synthesizer's user count
        // once even if two threads close it.
        if (closed_.exchange(true)) return;
        // Only the last user silences and resets the synthesizer; it stays loaded for the next
        // open.
        if (synth_->addUser(-1) == 0) {
            synth_->allSoundsOff();
            synth_->systemReset();
        }
    }

private:
    std::shared_ptr<Synth> synth_;
    std::atomic<bool> closed_{false};
};

// names[0] is the synthesizer and names[i] for i >= 1 is the cleaned alsaPorts[i - 1], so names is
// one entry longer than alsaPorts.
struct DeviceTable {
    std::vector<std::string> names;      // cleaned, as listed
    std::vector<std::string> alsaPorts;  // raw names of devices 1..n
};

const DeviceTable& devices() {
    static const DeviceTable* table = [] {
        auto* t = new DeviceTable;
        t->names.push_back(kSynthDeviceName);
        t->alsaPorts = listRtMidiPorts(RtMidi::LINUX_ALSA, false);
        for (const auto& port : t->alsaPorts) t->names.push_back(cleanDeviceName(port));
        return t;
    }();
    return *table;
}

// next starts at 1 and only grows, so a handle is never reused while the counter lasts and never
// equals kNoMidiOut; a closed handle stays invalid.
struct Registry {
    std::mutex mutex;
    std::map<int, std::shared_ptr<OutputPort>> ports;
    int next = 1;
    std::map<int, std::shared_ptr<CaptureDevice>> overrides;
};

Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// Caller holds reg.mutex. The synthesizer plus 2 ALSA ports gives 3; an override at 3 raises it to
// 4.
int deviceCountLocked(const Registry& reg) {
    int n = static_cast<int>(devices().names.size());
    if (!reg.overrides.empty()) n = std::max(n, reg.overrides.rbegin()->first + 1);
    return n;
}

// A copy of the shared pointer keeps the port alive for the caller even if midiOutClose erases it
// from the map meanwhile.
std::shared_ptr<OutputPort> portOf(int handle) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.ports.find(handle);
    return it == reg.ports.end() ? nullptr : it->second;
}

}  // namespace

int midiOutDeviceCount() {
    devices();  // listed outside the registry lock
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    return deviceCountLocked(reg);
}

std::string midiOutDeviceName(int dev) {
    const DeviceTable& table = devices();
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    if (dev < 0 || dev >= deviceCountLocked(reg)) return std::string();
    const bool listed = dev < static_cast<int>(table.names.size());
    auto it = reg.overrides.find(dev);
    if (it != reg.overrides.end() && !it->second->name.empty()) {
        return cleanDeviceName(it->second->name);
    }
    if (listed) return table.names[dev];
    // An appended number whose capture device has no name is shown as "Capture device"; a number
    // with neither a listing nor an override gets "".
    return it != reg.overrides.end() ? "Capture device" : std::string();
}

std::string midiOutSoundProblem(int dev) {
    // Only device 0 can report a problem, and not while a capture device replaces it.
    if (dev != 0) return std::string();
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.overrides.count(dev) != 0) return std::string();
    }
    std::shared_ptr<Synth> synth = sharedSynth();
    if (!synth) return "the synthesizer cannot start";
    return synth->soundProblem();
}

// For example 0x90 (note on) gives 3, 0xC5 (program change) 2, 0xF8 (clock) 1, and 0x45, a data
// byte, 0.
int shortMessageLength(uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) {
        // The high nibble is the message kind and the low one the channel; program change and
        // channel pressure carry a single data byte.
        const uint8_t kind = status & 0xF0;
        return kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    }
    switch (status) {
        case 0xF1:  // time code quarter frame
        case 0xF3:  // song select
            return 2;
        case 0xF2:  // song position
            return 3;
        case 0xF6:  // tune request
        case 0xF8:
        case 0xFA:
        case 0xFB:
        case 0xFC:
        case 0xFE:
            return 1;
        default:  // F0, F4, F5, F7, F9, FD, FF
            return 0;
    }
}

// The handle is set to kNoMidiOut first, so every failing path leaves it there.
int midiOutOpen(int* handle, int dev) {
    *handle = kNoMidiOut;
    const DeviceTable& table = devices();
    std::shared_ptr<CaptureDevice> capture;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (dev < 0 || dev >= deviceCountLocked(reg)) return kMidiBadDevice;
        auto it = reg.overrides.find(dev);
        if (it != reg.overrides.end()) capture = it->second;
    }
    std::shared_ptr<OutputPort> port;
    if (capture) {
        port = std::make_shared<CapturePort>(capture);
    } else if (dev == 0) {
        std::shared_ptr<Synth> synth = sharedSynth();
        if (!synth) {
            logLine("MIDI output: the built-in synthesizer is not available");
            return kMidiNoDriver;
        }
        port = std::make_shared<SynthPort>(std::move(synth));
    } else if (dev <= static_cast<int>(table.alsaPorts.size())) {
        int rc = kMidiError;
        port = RtMidiOutPort::open(RtMidi::LINUX_ALSA, table.alsaPorts[dev - 1], &rc);
        if (!port) return rc;
    } else {
        return kMidiBadDevice;  // an override that was removed again
    }
    return midiOutAttach(handle, std::move(port));
}

int midiOutAttach(int* handle, std::shared_ptr<OutputPort> port) {
    *handle = kNoMidiOut;
    if (!port) return kMidiInvalidParam;
    // The counter and the map change under one lock, so two threads opening at once get distinct
    // handles.
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    *handle = reg.next++;
    reg.ports[*handle] = std::move(port);
    return kMidiOk;
}

int midiOutClose(int handle) {
    std::shared_ptr<OutputPort> port;
    {
        Registry& reg = registry();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.ports.find(handle);
        if (it == reg.ports.end()) return kMidiInvalidHandle;
        // The entry is taken out under the lock and closed outside it, so a slow close holds up no
        // other handle and the handle is invalid at once.
        port = std::move(it->second);
        reg.ports.erase(it);
    }
    port->close();
    return kMidiOk;
}

namespace {

// The port and the true length of a short message; kMidiOk or the error.
int checkShort(int handle, const uint8_t* bytes, std::shared_ptr<OutputPort>* port,
               size_t* size) {
    // The port is looked up before the status is judged, so an unknown handle reports
    // kMidiInvalidHandle even when the status is bad too.
    const int n = shortMessageLength(bytes[0]);
    *port = portOf(handle);
    if (!*port) return kMidiInvalidHandle;
    if (n == 0) return kMidiInvalidParam;
    // Only the data bytes that the status needs are checked: for 0xC0 0x05 0xFF only byte 1 is
    // checked and byte 2 is dropped.
    for (int i = 1; i < n; ++i) {
        if (bytes[i] > 0x7F) return kMidiInvalidParam;
    }
    *size = static_cast<size_t>(n);
    return kMidiOk;
}

}  // namespace

int midiOutShortMsg(int handle, uint32_t message) {
    // The low byte is the status: 0x00407F90 unpacks to 0x90, 0x7F, 0x40, a note on for key 127 at
    // velocity 64.
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    std::shared_ptr<OutputPort> port;
    size_t size = 0;
    const int rc = checkShort(handle, bytes, &port, &size);
    return rc != kMidiOk ? rc : port->sendShort(bytes, size);
}

int midiOutShortMsgAt(int handle, uint32_t message, std::chrono::steady_clock::time_point due) {
    const uint8_t bytes[3] = {static_cast<uint8_t>(message), static_cast<uint8_t>(message >> 8),
                              static_cast<uint8_t>(message >> 16)};
    std::shared_ptr<OutputPort> port;
    size_t size = 0;
    const int rc = checkShort(handle, bytes, &port, &size);
    return rc != kMidiOk ? rc : port->sendShortAt(bytes, size, due);
}

int midiOutLongMsg(int handle, const uint8_t* data, size_t size) {
    std::shared_ptr<OutputPort> port = portOf(handle);
    if (!port) return kMidiInvalidHandle;
    // The shortest accepted message is F0 F7, two bytes.
    if (!data || size < 2 || data[0] != 0xF0 || data[size - 1] != 0xF7) return kMidiInvalidParam;
    // Only the bytes between the framing F0 and F7 are checked; a second F7 inside the message
    // exceeds 0x7F and is refused.
    for (size_t i = 1; i + 1 < size; ++i) {
        if (data[i] > 0x7F) return kMidiInvalidParam;
    }
    return port->sendLong(data, size);
}

int midiOutReset(int handle) {
    std::shared_ptr<OutputPort> port = portOf(handle);
    return port ? port->reset() : kMidiInvalidHandle;
}

int midiOutGetVolume(int handle, uint32_t* volume) {
    std::shared_ptr<OutputPort> port = portOf(handle);
    if (!port) return kMidiInvalidHandle;
    // The handle is checked first, so a closed handle reports kMidiInvalidHandle even when volume
    // is null.
    if (!volume) return kMidiInvalidParam;
    return port->getVolume(volume);
}

int midiOutSetVolume(int handle, uint32_t volume) {
    std::shared_ptr<OutputPort> port = portOf(handle);
    return port ? port->setVolume(volume) : kMidiInvalidHandle;
}

int MidiOut::open(int dev) {
    close();
    return midiOutOpen(&handle_, dev);
}

int MidiOut::close() {
    // handle_ becomes kNoMidiOut even when midiOutClose fails, so the object never keeps a handle
    // it has given up.
    if (handle_ == kNoMidiOut) return kMidiInvalidHandle;
    int rc = midiOutClose(handle_);
    handle_ = kNoMidiOut;
    return rc;
}

bool setMidiOutOverride(int dev, std::shared_ptr<CaptureDevice> capture) {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    // The same rule as for inputs: any listed number or exactly the count, which appends a device.
    if (dev < 0 || dev > deviceCountLocked(reg)) return false;
    if (capture) {
        reg.overrides[dev] = std::move(capture);
    } else {
        reg.overrides.erase(dev);
    }
    return true;
}

void clearMidiOutOverrides() {
    Registry& reg = registry();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.overrides.clear();
}

}  // namespace platform
