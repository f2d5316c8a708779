#pragma once
// Shared pieces of the RtMidi back ends. The program uses the ALSA sequencer
// only; tests may use JACK against a JACK server they started themselves
// (RtMidi crashes on a JACK port without a running server, so nothing here
// creates one: ports are only opened when they were found by name).
#include <RtMidi.h>

#include <string>
#include <vector>

namespace platform {

// False when the API cannot work here (no ALSA sequencer device).
bool rtMidiApiUsable(RtMidi::Api api);
// The name of the program's RtMidi clients: "Quorin", and for JACK one that
// holds the process id. jackd2 names a client's notification socket after the
// client and the user only, so two processes with a client of the same name,
// each on its own server, take each other's socket: the server refuses the
// client, and libjack, told its server has gone, frees every client of the
// process while they are in use.
std::string rtMidiClientName(RtMidi::Api api);
// The raw names of the output (or input) ports; empty when the API fails.
std::vector<std::string> listRtMidiPorts(RtMidi::Api api, bool input);
// RtMidi error callback: logs the text with userData as a "const char*" label.
void logRtMidiError(RtMidiError::Type type, const std::string& text, void* userData);

}  // namespace platform
