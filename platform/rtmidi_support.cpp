/*
 * Shared checks for the RtMidi back ends: which API can run here, the client name to use, a
 * logging error callback, and port listing through a short-lived client of the matching direction.
 */
#include "platform/rtmidi_support.h"

#include <unistd.h>

#include <memory>

#include "platform/library_logs.h"
#include "platform/log.h"

namespace platform {

bool rtMidiApiUsable(RtMidi::Api api) {
    if (api == RtMidi::LINUX_ALSA) {
        // Checked first: RtMidi and libasound print to standard error before
        // RtMidi throws when the sequencer is missing.
        return access("/dev/snd/seq", R_OK | W_OK) == 0;
    }
    // JACK is always reported usable; any API other than ALSA and JACK is not.
    return api == RtMidi::UNIX_JACK;
}

std::string rtMidiClientName(RtMidi::Api api) {
    if (api != RtMidi::UNIX_JACK) return "Quorin";
    // The JACK name ends in a hyphen followed by the process id, so clients from different
    // processes never share a name.
    return "Quorin-" + std::to_string(getpid());
}

void logRtMidiError(RtMidiError::Type type, const std::string& text, void* userData) {
    if (type == RtMidiError::DEBUG_WARNING) return;
    // A null userData falls back to the label RtMidi.
    const char* label = userData ? static_cast<const char*>(userData) : "RtMidi";
    logLine(std::string(label) + ": " + text);
}

namespace {

template <typename Port>
std::vector<std::string> listPorts(RtMidi::Api api) {
    // Static storage keeps the pointer handed to RtMidi valid for the client's life; the
    // const_cast only satisfies the void* parameter.
    static const char kLabel[] = "MIDI port list";
    std::vector<std::string> names;
    try {
        // A temporary client that exists only for this listing and closes at the end of the block.
        Port port(api, rtMidiClientName(api));
        port.setErrorCallback(logRtMidiError, const_cast<char*>(kLabel));
        unsigned n = port.getPortCount();
        for (unsigned i = 0; i < n; ++i) names.push_back(port.getPortName(i));
    } catch (const RtMidiError& e) {
        logLine(std::string(kLabel) + ": " + e.getMessage());
        // Names gathered before a throw are discarded, so a failure always yields an empty list.
        names.clear();
    }
    return names;
}

}  // namespace

std::vector<std::string> listRtMidiPorts(RtMidi::Api api, bool input) {
    routeLibraryLogs();
    // Checked before any client is built, so a missing ALSA sequencer gives an empty list without
    // library output.
    if (!rtMidiApiUsable(api)) return {};
    return input ? listPorts<RtMidiIn>(api) : listPorts<RtMidiOut>(api);
}

}  // namespace platform
