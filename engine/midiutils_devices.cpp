// MIDI output device names and the About text.
#include <string>

#include "engine/midiutils.h"
#include "platform/midi_out.h"

// Answers device questions through the platform MIDI-out layer: a device count, a name by index
// (empty for an index out of range), a list of the non-empty names each ended by a newline (the
// form fillComboBox splits), and a name mapped back to its index.
int midiUtils::getNumberMidiDevices() { return platform::midiOutDeviceCount(); }

std::string midiUtils::getMidiDeviceName(int devno) {
    if (devno < 0 || devno >= platform::midiOutDeviceCount()) return "";
    return platform::midiOutDeviceName(devno);
}

std::string midiUtils::getMidiDeviceNames() {
    std::string names;
    int count = platform::midiOutDeviceCount();
    for (int dev = 0; dev < count; ++dev) {
        std::string name = platform::midiOutDeviceName(dev);
        if (name.empty()) continue;
        names += name;
        names += '\n';
    }
    return names;
}

int midiUtils::getMidiDeviceNo(const wxString& name) {
    if (name.empty()) return 0;
    std::string wanted(name.utf8_str().data());
    int found = 0;
    int count = platform::midiOutDeviceCount();
    for (int dev = 0; dev < count; ++dev) {
        // There is no break, so with duplicate names the last match wins; an empty or unknown name
        // gives device 0.
        if (platform::midiOutDeviceName(dev) == wanted) found = dev;
    }
    return found;
}

std::string midiUtils::getCopyrightText() { return "Quorin MIDI player 1.0"; }
