#pragma once
// The Lilypond export of MidiWriter (writeLilypond and its steps, declared in
// formats/MidiWriter.h) builds its text in a LilypondText.
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "formats/export_text.h"

class DL_ELEMENT;
class DL_LIST;

// The Lilypond text being built, line by line, and the notes of the event list
// it is built from, paired once so that each note finds its end and the next
// note of its channel without a search. It also follows the song's bars: a
// staff's time is counted in units, 1/kUnitsPerTick of a tick, so that every
// written value (dotted, triplet, down to a 128th) is a whole number of them.
class LilypondText : public ExportText {
public:
    using Units = unsigned long long;
    static constexpr Units kUnitsPerTick = 96;

    // A stretch of one time signature: from its tick on, bars of barTicks.
    struct Meter {
        unsigned long start;
        unsigned long barTicks;
        unsigned numerator;
        unsigned denominator;
    };
    // The song's stretches in tick order, as the song numbers its bars: the
    // first one from tick 0 with the song's own signature; a signature inside
    // a bar ends that bar at its tick.
    std::vector<Meter> meters;
    long division = 240;

    // The staff being written: how far its text reaches and the bar it is in.
    Units pos = 0;
    unsigned long barStart = 0;
    unsigned long barEnd = 0;
    size_t meter = 0;
    // The last time signature text written in the staff.
    std::string meterWritten;
    // The chord being gathered: its notes' names and the value and length (in
    // units; longer than the value for a length that takes tied values) of its
    // last note.
    std::vector<std::string> chordNames;
    unsigned chordValue = 0;
    unsigned chordKind = 0;
    Units chordUnits = 0;

    // Pairs every sounding note-on of the list with the line that ends it (the
    // first later note-off or velocity-0 note-on of its channel and note) and
    // with the next sounding note-on of its channel.
    void pairNotes(DL_LIST* list);
    // Null when the note has no end or is not a paired note-on.
    DL_ELEMENT* noteOff(const DL_ELEMENT* noteOn) const;
    DL_ELEMENT* nextNoteOn(const DL_ELEMENT* noteOn) const;

    // Reads the time-signature lines of the list; numerator and denominator
    // hold before the first one.
    void readMeters(DL_LIST* list, long ticksPerQuarter, unsigned numerator, unsigned denominator);
    // Puts a new staff at the start of bar 1.
    void startStaff();
    // Goes on to the bar after the current one.
    void nextBar();
    Units barEndUnits() const { return static_cast<Units>(barEnd) * kUnitsPerTick; }
    Units wholeUnits() const { return static_cast<Units>(division) * 4 * kUnitsPerTick; }
    // "\time 3/4 " for the current bar; a bar cut short by the next signature
    // gets the signature of its own length, except the first bar, which is an
    // upbeat of its signature.
    std::string meterText() const;
    // Whether the staff's first bar is cut short by the next signature, and
    // "\partial 4*2 " for it then.
    bool startsWithUpbeat() const;
    std::string upbeatText() const;

private:
    struct Links {
        DL_ELEMENT* off = nullptr;
        DL_ELEMENT* next = nullptr;
    };
    std::unordered_map<const DL_ELEMENT*, Links> links;

    unsigned long endOfBarFrom(unsigned long start) const;
};
