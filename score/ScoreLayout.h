#pragma once
// Where the notes, rests and bar lines of an event list go on the staves, as
// data: the renderer draws these items, and tests read them without pixels.
// All positions are in units.
#include <cstdint>
#include <vector>

class DL_LIST;

// The facts the layout reads from one event line.
struct ScoreEvent {
    long tick;
    unsigned bar;
    // A sounding note-on (velocity above 0); every other line, velocity-0
    // note-ons included, only marks a time.
    bool noteOn;
    // A note-off or a velocity-0 note-on: the end of a note of its channel.
    bool noteEnd;
    // Channel and note number of a note-on or note end.
    uint8_t channel;
    uint8_t note;
    // Note value and points (midiUtils::getDuration) of a note-on.
    uint8_t duration;
    uint8_t points;
};

// The event list read once: every line in list order, each note-on with the
// value of its length up to the first note end of its channel and note.
std::vector<ScoreEvent> readScoreEvents(DL_LIST* pList, int division);

struct ScoreItem {
    enum Kind { NOTE, REST, BAR };
    Kind kind;
    // Staff number on the page, from 0.
    int staff;
    int xp;
    // Note: note number, value and points. Rest: its kind, the note value of
    // its gap (1, 2 or 4), in value. Bar: kind 0.
    unsigned number;
    unsigned value;
    unsigned points;
    unsigned channel;
};

struct ScoreLayout {
    // Advance per new time.
    static constexpr int R_WIDTH = 15;

    // Lays the notes of channels 0-15 (the percussion channel 9 left out) on
    // staffCount staves: the pen starts at lMargin and moves on for each new
    // time (a note at the tick of the channel's previous note joins it as a
    // chord), a gap of at least a quarter since the channel's own last
    // note-on or note end gets a rest, a new bar number a bar line, and each
    // channel that drew a note ends its staff. A head that would lie at or
    // past xmax goes to the start of the next staff, with the rest and bar
    // line before it. Nothing is laid out for a division of 0 or less.
    static std::vector<ScoreItem> layout(const std::vector<ScoreEvent>& events, int division,
                                         int staffCount, int lMargin, int xmax);
    // Advance of a bar line and of a rest of the kind.
    static int barAdvance(unsigned type);
    static int pauseAdvance(unsigned type);
    // The rest for a gap of whole quarters above 0: 1 (a whole rest) from
    // four quarters on, 2 (a half rest) for two or three, 4 for one.
    static unsigned restKind(long quarters);
};
