// The server's settings from section [general] of the configuration: its own
// at start, and those copied into every new song after some loads.
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiserver.h"

namespace {

// Reads a [general] key into *value; false (value untouched) when the key is
// missing or empty.
bool readKey(IniFileWx* config, const char* key, int* value) {
    const char* text = config->get("general", key);
    if (text == nullptr || *text == '\0') return false;
    *value = midiServer::argToInt(text);
    return true;
}

// A value outside the range would not fit its field (a port, a data byte, a
// channel), so it is passed over and the target keeps its value.
bool inRange(int value, int low, int high) { return value >= low && value <= high; }

// Counts the key when it has a value; applies it only when it is in range.
int applyByte(IniFileWx* config, const char* key, unsigned* target) {
    int value;
    if (!readKey(config, key, &value)) return 0;
    if (inRange(value, 0, 127)) *target = static_cast<unsigned>(value);
    return 1;
}

int applyVelocities(IniFileWx* config, MIDI* song) {
    unsigned piano = 0, forte = 0, pianissimo = 0, fortissimo = 0, mezzoforte = 0;
    if (song != nullptr) {
        piano = song->piano;
        forte = song->forte;
        pianissimo = song->pianissimo;
        fortissimo = song->fortissimo;
        mezzoforte = song->mezzoforte;
    }
    int n = applyByte(config, "piano", &piano);
    n += applyByte(config, "forte", &forte);
    n += applyByte(config, "pianissimo", &pianissimo);
    n += applyByte(config, "fortissimo", &fortissimo);
    n += applyByte(config, "mezzoforte", &mezzoforte);
    if (song != nullptr) {
        song->piano = piano;
        song->forte = forte;
        song->pianissimo = pianissimo;
        song->fortissimo = fortissimo;
        song->mezzoforte = mezzoforte;
    }
    return n;
}

}  // namespace

int midiServer::evalConfig() {
    setLastProcedure("midiServer::evalConfig()");
    if (pConfig == nullptr) return -1;
    int n = 0;
    int value;
    if (readKey(pConfig, "port", &value)) {
        n++;
        if (inRange(value, 0, 65535)) portNumber = value;
    }
    if (readKey(pConfig, "logging", &value)) {
        n++;
        serverLogging = value;
        playerLogging = value;
    }
    if (readKey(pConfig, "notifyclient", &value)) {
        n++;
        notifyClient = value;
    }
    if (readKey(pConfig, "device", &value)) {
        n++;
        midiDevice = value;
    }
    return n + applyVelocities(pConfig, pMidi);
}

int midiServer::propagateConfig() { return propagateConfig(pMidi); }

int midiServer::propagateConfig(MIDI* pTarget) {
    setLastProcedure("midiServer::propagateConfig()");
    if (pConfig == nullptr) return 0;
    int n = applyVelocities(pConfig, pTarget);
    int value;
    if (readKey(pConfig, "ch10exclude", &value)) {
        n++;
        if (pTarget != nullptr) pTarget->ch10Exclude = value;
    }
    unsigned note = pTarget != nullptr ? pTarget->metroNote : 0;
    n += applyByte(pConfig, "metronote", &note);
    if (readKey(pConfig, "metrochannel", &value)) {
        n++;
        if (pTarget != nullptr && inRange(value, 1, 16))
            pTarget->metroChannel = static_cast<unsigned>(value - 1);
    }
    unsigned velocity = pTarget != nullptr ? pTarget->metroVelocity : 0;
    n += applyByte(pConfig, "metrovel", &velocity);
    if (pTarget != nullptr) {
        pTarget->metroNote = note;
        pTarget->metroVelocity = velocity;
    }
    return n;
}
