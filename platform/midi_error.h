#pragma once
// Result codes of the MIDI calls: 0 is success; the others keep the numbers
// of the multimedia error codes the player and recorder were written for.
#include <string>

namespace platform {

enum MidiResult : int {
    kMidiOk = 0,
    kMidiError = 1,
    kMidiBadDevice = 2,
    kMidiNotEnabled = 3,
    kMidiAllocated = 4,
    kMidiInvalidHandle = 5,
    kMidiNoDriver = 6,
    kMidiNoMemory = 7,
    kMidiNotSupported = 8,
    kMidiInvalidParam = 11,
};

// The text of a result code; "" for a number that is no result code.
std::string midiErrorText(int code);

// Device names go into "key=value" replies and line lists: "=" becomes "-"
// and line breaks become blanks.
std::string cleanDeviceName(const std::string& name);

}  // namespace platform
