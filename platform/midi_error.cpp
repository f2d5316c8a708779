/*
 * Turns MIDI result codes into readable text and makes device names fit the program's line-based
 * replies; both are pure string functions with no shared state.
 */
#include "platform/midi_error.h"

namespace platform {

std::string midiErrorText(int code) {
    switch (code) {
        case kMidiOk:
            return "The operation completed successfully.";
        case kMidiError:
            return "The MIDI device reported an unspecified error.";
        case kMidiBadDevice:
            return "The device number is out of range.";
        case kMidiNotEnabled:
            return "The MIDI device is not available.";
        case kMidiAllocated:
            return "The MIDI device is already in use.";
        case kMidiInvalidHandle:
            return "The device handle is invalid or closed.";
        case kMidiNoDriver:
            return "No MIDI driver is present for the device.";
        case kMidiNoMemory:
            return "Not enough memory for the MIDI device.";
        case kMidiNotSupported:
            return "The MIDI device does not support this function.";
        case kMidiInvalidParam:
            return "An invalid message or parameter was passed.";
        // Negative numbers, 9, 10 and anything above 11 land here, so an empty text tells a caller
        // the number is no known result code.
        default:
            return std::string();
    }
}

std::string cleanDeviceName(const std::string& name) {
    std::string out = name;
    // Characters are replaced one for one, so the length never changes: "In=1\r\n" becomes "In-1
    // ".
    for (char& c : out) {
        if (c == '=') {
            c = '-';
        } else if (c == '\r' || c == '\n') {
            c = ' ';
        }
    }
    return out;
}

}  // namespace platform
