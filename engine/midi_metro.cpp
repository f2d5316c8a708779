// Metronome clicks in songs: the clicks MAKEMETRO adds to the current song
// for every bar and the list of a metronome-only song. The clicks carry the
// event count 99999, so they sort behind the song's own events of a tick.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace {

const unsigned kClickCount = 99999;
// Tempo values have three bytes.
const unsigned long kMaxTempo = 0xffffff;

std::string hexBytes(unsigned a, unsigned b) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x%02x", a & 0xff, b & 0xff);
    return text;
}

bool isTimeSignature(const char* line) {
    return line != nullptr && strnlen(line, 40) >= 40 &&
           std::strncmp(line + midiUtils::COL_STATUS, "ff58", 4) == 0;
}

// Beat length of a denominator given as its power of two, relative to a quarter.
double beatFactor(unsigned power, double current) {
    switch (power) {
        case 1:
            return 2.0;
        case 2:
            return 1.0;
        case 3:
            return 0.5;
        case 4:
            return 0.25;
        case 5:
            return 0.125;
        default:
            return current;
    }
}

bool validDenominator(unsigned n) {
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

}  // namespace

// The song's metronome fields are public and may hold anything; out-of-range
// values give channel 10 and notes and velocities of at most 127, so every
// click is a note message.
unsigned long MIDI::makeMetroBeats(unsigned noBeats, unsigned long ts, unsigned beatDuration,
                                   int lastFlag, DL_LIST* pList) {
    if (pList == nullptr) return ts;
    const unsigned channel = metroChannel <= 15 ? metroChannel : 9;
    const unsigned note = metroNote > 127 ? 127 : metroNote;
    const unsigned vel = metroVelocity > 127 ? 127 : metroVelocity;
    const unsigned accented = vel + vel / 3 > 127 ? 127 : vel + vel / 3;
    for (unsigned i = 0; i < noBeats; i++) {
        std::string on = midiUtils::makeEvent(ts, kClickCount, 0, 0, 0, 0x90 + channel) +
                         hexBytes(note, i == 0 ? accented : vel);
        pList->append(on.c_str());
        std::string off =
            midiUtils::makeEvent(ts + 4, kClickCount, 0, 0, 0, 0x80 + channel) + hexBytes(note, 0);
        pList->append(off.c_str());
        ts += beatDuration;
    }
    if (lastFlag != 0) {
        std::string off =
            midiUtils::makeEvent(ts + 4, kClickCount, 0, 0, 0, 0x80 + channel) + hexBytes(note, 0);
        pList->append(off.c_str());
    }
    return ts;
}

DL_LIST* MIDI::makeMetroEvents() {
    setLastProcedure("makeMetroEvents()");
    DL_LIST* list = new DL_LIST();
    if (events == nullptr || events->get_end() == nullptr) return list;
    const double quarter = division > 0 ? division : 0;
    unsigned startBar = 1;
    unsigned long startTick = 0;
    unsigned numerator = 4;
    double factor = 1.0;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!isTimeSignature(pe->content)) continue;
        unsigned bar = midiUtils::getBar(pe->content);
        unsigned long tick = midiUtils::getTimestamp(pe->content);
        if (bar > startBar) {
            makeMetroBeats((bar - startBar) * numerator, startTick,
                           static_cast<unsigned>(quarter * factor), 0, list);
        }
        startBar = bar;
        startTick = tick;
        numerator = midiUtils::decode_hex(pe->content, 36);
        factor = beatFactor(midiUtils::decode_hex(pe->content, 38), factor);
    }
    unsigned lastBar = midiUtils::getBar(events->get_end()->content);
    unsigned clicks = lastBar >= startBar ? (lastBar - startBar + 1) * numerator : 0;
    makeMetroBeats(clicks, startTick, static_cast<unsigned>(quarter * factor), 1, list);
    return list;
}

int MIDI::makeMetronome() {
    setLastProcedure("MIDI::makeMetronome()");
    if (events == nullptr) return 0;
    DL_LIST* clicks = makeMetroEvents();
    // The clicks' nodes move over; nothing is copied.
    while (DL_ELEMENT* pe = clicks->get_start()) {
        clicks->remove(pe);
        events->append(pe);
    }
    delete clicks;
    sortEvents();
    addBarBeat();
    return 0;
}

DL_LIST* MIDI::makePureMetronome(unsigned noBars, unsigned taktZaehler, unsigned taktNenner,
                                 unsigned bpm) {
    unsigned long tempo = midiUtils::getDurationFromBpm(bpm);
    if (tempo == 0 || taktZaehler == 0 || taktZaehler > 255 || !validDenominator(taktNenner)) {
        return nullptr;
    }
    if (tempo > kMaxTempo) tempo = kMaxTempo;
    DL_LIST* list = new DL_LIST();
    char line[64];
    std::snprintf(line, sizeof line, "00000000 99999 0000 00 000000 ff5103%06lx", tempo);
    list->append(line);
    const unsigned beat = 960 / taktNenner;
    unsigned long tick = 0;
    for (unsigned bar = 0; bar < noBars; bar++) {
        tick = makeMetroBeats(taktZaehler, tick, beat, 0, list);
    }
    addBarBeat(list);
    char signature[32];
    std::snprintf(signature, sizeof signature, "1,%u/%u", taktZaehler, taktNenner);
    insertMeasureEvent(list, signature);
    return list;
}
