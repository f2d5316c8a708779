#pragma once
// Small position types of the song: a bar and beat parsed from "bar[:beat]",
// and the first and last line of one bar range of an event list.

class DL_ELEMENT;

class MidiBar {
public:
    unsigned bar;
    unsigned beat;

    MidiBar() : bar(1), beat(1) {}
    // The leading decimal number is the bar (0 when there is none); the number
    // after the first ':' is the beat, beatWithout without ':'.
    explicit MidiBar(const char* text, unsigned beatWithout = 1);

    unsigned getBar() const { return bar; }
    unsigned getBeat() const { return beat; }
};

class EVENT_RANGE {
public:
    // A refused range (one that holds no line in order) has both null.
    DL_ELEMENT* start;
    DL_ELEMENT* end;
    // The range's letter, 0 when none.
    unsigned long flag;

    EVENT_RANGE() : start(nullptr), end(nullptr), flag(0) {}
    EVENT_RANGE(DL_ELEMENT* s, DL_ELEMENT* e, unsigned long f) : start(s), end(e), flag(f) {}

    DL_ELEMENT* getStart() const { return start; }
    DL_ELEMENT* getEnd() const { return end; }
    unsigned long getFlag() const { return flag; }
};
