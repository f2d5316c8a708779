/*
 * Lists the MIDI input ports once per process and opens them for a MidiIn, either through RtMidi
 * on ALSA or through a feed source that a test has put in place of a device number. The port table
 * is built lazily and never changes afterwards. The override map has its own mutex and can extend
 * the device count past the listed ports. open() reads the override under that lock, then attaches
 * either a FeedPort or an RtMidi port. Both share an InputLink that carries the callback and the
 * started flag, which start(), stop() and close() change.
 */
#include "platform/midi_in.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/rtmidi_in.h"
#include "platform/rtmidi_support.h"

namespace platform {

namespace {

struct InputDevices {
    std::vector<std::string> ports;  // raw names
    std::vector<std::string> names;  // cleaned, as listed
};

const InputDevices& inputs() {
    // Built on the first call and never deleted, so device numbers and names stay fixed for the
    // run and the table outlives static destructors.
    static const InputDevices* table = [] {
        auto* t = new InputDevices;
        t->ports = listRtMidiPorts(RtMidi::LINUX_ALSA, true);
        for (const auto& port : t->ports) t->names.push_back(cleanDeviceName(port));
        return t;
    }();
    return *table;
}

struct Overrides {
    std::mutex mutex;
    std::map<int, std::shared_ptr<FeedSource>> sources;
};

Overrides& overrides() {
    static Overrides* o = new Overrides;
    return *o;
}

// Callers must hold o.mutex. The count is the listed ports or one past the highest override,
// whichever is larger: with 2 ports and an override at 2 it is 3.
int countLocked(const Overrides& o) {
    int n = static_cast<int>(inputs().ports.size());
    if (!o.sources.empty()) n = std::max(n, o.sources.rbegin()->first + 1);
    return n;
}

// Takes the place of a device port for an overridden number. A second close() does nothing because
// source_ is reset after the first detach.
class FeedPort : public InputPort {
public:
    explicit FeedPort(std::shared_ptr<FeedSource> source) : source_(std::move(source)) {}
    ~FeedPort() override { close(); }
    void close() override {
        if (source_) source_->detach();
        source_.reset();
    }

private:
    std::shared_ptr<FeedSource> source_;
};

}  // namespace

int midiInDeviceCount() {
    inputs();  // listed outside the lock
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    return countLocked(o);
}

std::string midiInDeviceName(int dev) {
    const InputDevices& table = inputs();
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    if (dev < 0 || dev >= countLocked(o)) return std::string();
    auto it = o.sources.find(dev);
    // A non-empty override name wins. An empty one falls back to the listed name, or to "Feed
    // device" for a number past the listed ports.
    if (it != o.sources.end() && !it->second->name.empty()) {
        return cleanDeviceName(it->second->name);
    }
    if (dev < static_cast<int>(table.names.size())) return table.names[dev];
    return it != o.sources.end() ? "Feed device" : std::string();
}

int MidiIn::attach(std::unique_ptr<InputPort> port, std::shared_ptr<InputLink> link) {
    port_ = std::move(port);
    link_ = std::move(link);
    return kMidiOk;
}

int MidiIn::open(int dev, MidiInCallback callback) {
    // The old input is closed before any check, so a failed open leaves this object closed.
    close();
    if (!callback) return kMidiInvalidParam;
    const InputDevices& table = inputs();
    std::shared_ptr<FeedSource> source;
    {
        Overrides& o = overrides();
        std::lock_guard<std::mutex> lock(o.mutex);
        if (dev < 0 || dev >= countLocked(o)) return kMidiBadDevice;
        auto it = o.sources.find(dev);
        // The source is copied out so that attaching and opening run without the override lock
        // held.
        if (it != o.sources.end()) source = it->second;
    }
    auto link = std::make_shared<InputLink>();
    link->callback = std::move(callback);
    if (source) {
        // A false attach is reported as the device being already in use.
        if (!source->attach(link)) return kMidiAllocated;
        return attach(std::make_unique<FeedPort>(source), link);
    }
    // A number inside the count with neither override nor port: with 2 ports and an override at 4
    // the count is 5, and device 3 ends here.
    if (dev >= static_cast<int>(table.ports.size())) return kMidiBadDevice;
    int rc = kMidiError;
    auto port = RtMidiInPort::open(RtMidi::LINUX_ALSA, table.ports[dev], link, &rc);
    if (!port) return rc;
    return attach(std::move(port), link);
}

int MidiIn::openPort(RtMidi::Api api, const std::string& portName, MidiInCallback callback) {
    close();
    if (!callback) return kMidiInvalidParam;
    auto link = std::make_shared<InputLink>();
    link->callback = std::move(callback);
    int rc = kMidiError;
    auto port = RtMidiInPort::open(api, portName, link, &rc);
    if (!port) return rc;
    return attach(std::move(port), link);
}

int MidiIn::start() {
    if (!link_) return kMidiInvalidHandle;
    link_->start();
    return kMidiOk;
}

int MidiIn::stop() {
    if (!link_) return kMidiInvalidHandle;
    // Only the flag is cleared; the port stays open and start() can resume delivery.
    link_->started = false;
    return kMidiOk;
}

int MidiIn::close() {
    if (!port_) return kMidiInvalidHandle;
    // Delivery is switched off before the port itself is closed and the link released.
    link_->started = false;
    port_->close();
    port_.reset();
    link_.reset();
    return kMidiOk;
}

bool setMidiInOverride(int dev, std::shared_ptr<FeedSource> source) {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    // dev may equal the count, which appends one device; larger numbers are refused, so this call
    // never leaves a gap in the numbering.
    if (dev < 0 || dev > countLocked(o)) return false;
    if (source) {
        o.sources[dev] = std::move(source);
    } else {
        o.sources.erase(dev);
    }
    return true;
}

void clearMidiInOverrides() {
    Overrides& o = overrides();
    std::lock_guard<std::mutex> lock(o.mutex);
    o.sources.clear();
}

}  // namespace platform
