/*
 * Builds click lists in playList. fillCountinList puts the signature and tempo in force at the
 * play's start at tick 0, then noBeats clicks whose spacing depends on the signature's lower
 * number. fillPlayList lays clicks at each new bar of a song. Both write through makeMetroBeats,
 * which emits note-on and note-off pairs, and both sort the list afterwards. fillCountinList sets
 * leadTick to where the count-in ends.
 */
#include "engine/metronome.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "base/qr_trace.h"
#include "engine/eventline.h"
#include "engine/midiutils.h"

namespace {

bool isTempo(const char* line) {
    // A set-tempo meta line: status column "ff51" and at least 34 characters.
    return std::strlen(line) >= 34 && std::strncmp(line + midiUtils::COL_STATUS, "ff51", 4) == 0;
}

// A tempo line of the song as the count-in's, at tick 0: numbered 1:1 and
// without the song's marks, which are no part of the count-in.
std::string countinTempo(const char* line) {
    const std::string text(line);
    // Characters 0-7 become tick 0, 8-14 are kept, and "0001 01 000000 " fills the 15 characters
    // up to column 30. The status and data follow unchanged. isTempo's length check keeps substr
    // within the line.
    return "00000000" + text.substr(8, 7) + "0001 01 000000 " + text.substr(30);
}

std::string hexBytes(unsigned a, unsigned b) {
    char text[8];
    // Each value is masked to one byte and written as two lower-case hex digits: 38 and 100 give
    // "2664".
    std::snprintf(text, sizeof text, "%02x%02x", a & 0xff, b & 0xff);
    return text;
}

}  // namespace

Metronome::Metronome(unsigned no_beats, unsigned divis, unsigned instr, unsigned chan, unsigned vel,
                     unsigned beatDur)
    : noBeats(no_beats),
      divisor(divis < 2 ? 2 : divis),
      playList(new DL_LIST()),
      instrument(instr > 127 ? 127 : instr),
      channel(chan >= 1 && chan <= 16 ? chan : 10),
      velocity(vel > 127 ? 127 : vel),
      beatDuration(beatDur),
      ptrace(nullptr) {}

Metronome::~Metronome() { delete playList; }

void Metronome::log(const char* msg) {
    if (ptrace != nullptr) ptrace->trace(msg);
}

// The bar and beat columns hold the click number; makeEvent keeps them within
// their two and four digits, so a long count-in never shifts the columns.
void Metronome::appendClick(unsigned long ts, unsigned evCount, unsigned number, unsigned vel) {
    // 0x8f + channel makes a note-on status: channel 1 gives 0x90 and channel 16 gives 0x9f.
    std::string on = midiUtils::makeEvent(ts, evCount, number, number, 0, 0x8f + channel) +
                     hexBytes(instrument, vel);
    playList->append(on.c_str());
}

unsigned long Metronome::makeMetroBeats(unsigned noBeats, unsigned long ts,
                                        unsigned long beatDuration, unsigned evCount,
                                        int lastFlag) {
    // With noBeats 0 nothing is appended and ts comes back unchanged.
    for (unsigned n = 1; n <= noBeats; n++) {
        appendClick(ts, evCount, n, velocity);
        // 0x7f + channel gives the matching note-off, 0x80 - 0x8f, four ticks later, with the next
        // event count.
        std::string off = midiUtils::makeEvent(ts + 4, evCount + 1, n, n, 0, 0x7f + channel) +
                          hexBytes(instrument, 0);
        playList->append(off.c_str());
        ts += beatDuration;
        evCount += 2;
    }
    if (lastFlag != 0 && noBeats > 0) {
        // With 4 clicks 480 apart from 0, the clicks fall at 0, 480, 960 and 1440. The velocity-0
        // note-on, numbered 5, falls at 1680, and 1920 is returned.
        appendClick(ts - beatDuration / 2, evCount, noBeats + 1, 0);
    }
    return ts;
}

unsigned long Metronome::makeMetroBeats(unsigned noBeats, unsigned long ts, unsigned long,
                                        int lastFlag) {
    return makeMetroBeats(noBeats, ts, beatDuration, 0, lastFlag);
}

void Metronome::fillCountinList(DL_LIST* foreignList, const DL_ELEMENT* startLine) {
    if (foreignList == nullptr) return;
    const char* start = startLine != nullptr ? startLine->content : nullptr;
    const unsigned long startTick = start != nullptr ? midiUtils::getTimestamp(start) : 0;
    // A start numbered bar 0 is taken as bar 1.
    const unsigned startBar = start != nullptr ? std::max(midiUtils::getBar(start), 1u) : 1;
    // The tempo in force where the play begins: the last one before the
    // song's first note (its opening tempo) or, for a start after that note,
    // the last one up to the start's tick.
    std::string tempo;
    unsigned tempoEvents = 0;
    bool noteMet = false;
    for (DL_ELEMENT* pe = foreignList->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        if (line == nullptr) continue;
        // Lines before the song's first sounding note are read whatever their tick. After that
        // note, the first line past startTick ends the scan, so a later tempo change never
        // replaces the opening tempo for a start at 0.
        if (eventline::isSoundingNoteOn(line)) noteMet = true;
        if (noteMet && midiUtils::getTimestamp(line) > startTick) break;
        if (isTempo(line)) {
            tempo = countinTempo(line);
            // The count of tempo lines seen becomes the clicks' first event count.
            tempoEvents++;
        }
    }
    // The signature of the start's bar.
    unsigned zaehler = 4;
    // zaehler and nenner start at 4 and 4 before getMeasure is asked about the start's bar.
    unsigned nenner = 4;
    midiUtils::getMeasure(foreignList, startBar + 1, &zaehler, &nenner);
    midiUtils::insertMeasureEvent(playList, 0, zaehler, nenner);
    if (!tempo.empty()) playList->append(tempo.c_str());
    // With beatDuration 480, nenner 2 gives 960 ticks per click, 8 gives 240 and 16 gives 120; any
    // other value keeps 480.
    unsigned long beat = beatDuration;
    switch (nenner) {
        case 2:
            beat *= 2;
            break;
        case 8:
            beat /= 2;
            break;
        case 16:
            beat /= 4;
            break;
        default:
            break;
    }
    // The tick after the last click counted from 0: 4 clicks of 240 give 960. Without clicks it
    // stays 0.
    leadTick = noBeats > 0 ? makeMetroBeats(noBeats, 0, beat, tempoEvents, 1) : 0;
    // The off lines and the closing note-on are appended out of tick order, so the list is sorted.
    playList->sort();
    log("Metronome::fillCountinList() done");
}

void Metronome::fillPlayList(DL_LIST* foreignList) { fillPlayList(foreignList, noBeats); }

void Metronome::fillPlayList(DL_LIST* foreignList, unsigned beatsPerBar) {
    if (foreignList == nullptr) return;
    unsigned evCount = 0;
    unsigned lastBar = 0;
    for (DL_ELEMENT* pe = foreignList->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        // Lines shorter than 32 characters carry no bar or status and are skipped; tempo lines are
        // copied unchanged.
        if (line == nullptr || std::strlen(line) < 32) continue;
        if (isTempo(line)) playList->append(line);
        unsigned bar = midiUtils::getBar(line);
        // Clicks start at the first line of each new bar; lines numbered bar 0 never trigger any,
        // since lastBar starts at 0.
        if (bar == lastBar) continue;
        lastBar = bar;
        makeMetroBeats(beatsPerBar, midiUtils::getTimestamp(line), beatDuration, evCount, 0);
        // Each click used two event counts, an on and an off.
        evCount += 2 * beatsPerBar;
    }
    playList->sort();
}
