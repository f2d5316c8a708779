#pragma once
// Small position types of the song: a bar and beat, parsed from "bar[:beat]"
// or read off a line, in bar:beat order; the beats one bar range reaches; and
// the first and last line of one bar range of an event list.

class DL_ELEMENT;

class MidiBar {
public:
    // The beat of an end that names its bar alone: it comes after every beat
    // of the bar, so the range reaches through the bar's last beat.
    static constexpr unsigned WHOLE_BAR = ~0u;

    unsigned bar;
    unsigned beat;

    MidiBar() : bar(1), beat(1) {}
    MidiBar(unsigned b, unsigned bt) : bar(b), beat(bt) {}
    // The leading decimal number is the bar (0 when there is none); the number
    // after the first ':' is the beat, beatWithout without ':'.
    explicit MidiBar(const char* text, unsigned beatWithout = 1);
    // The bar and beat columns of an event line.
    static MidiBar of(const char* line);
    static MidiBar of(const DL_ELEMENT* pe);
    // An end as the commands give it: a beat of 0 takes the bar whole.
    static MidiBar endOf(unsigned bar, unsigned beat) {
        return MidiBar(bar, beat == 0 ? WHOLE_BAR : beat);
    }

    unsigned getBar() const { return bar; }
    unsigned getBeat() const { return beat; }

    // Where a range that starts here begins in a bar of `beats` beats: a beat
    // past the bar's last begins the next bar.
    MidiBar startIn(unsigned beats) const {
        return beat > beats ? MidiBar(bar + 1, 1) : MidiBar(bar, beat < 1 ? 1 : beat);
    }
    // The last beat a range that ends here reaches in a bar of `beats` beats.
    MidiBar endIn(unsigned beats) const { return MidiBar(bar, beat > beats ? beats : beat); }

    friend bool operator<(const MidiBar& a, const MidiBar& b) {
        return a.bar != b.bar ? a.bar < b.bar : a.beat < b.beat;
    }
    friend bool operator==(const MidiBar& a, const MidiBar& b) {
        return a.bar == b.bar && a.beat == b.beat;
    }
    friend bool operator!=(const MidiBar& a, const MidiBar& b) { return !(a == b); }
    friend bool operator<=(const MidiBar& a, const MidiBar& b) { return !(b < a); }
};

// The beats one bar range reaches, from its first through its last.
struct BeatSpan {
    MidiBar from;
    MidiBar to;

    // A reversed range reaches no beat.
    bool empty() const { return to < from; }
    bool holds(const BeatSpan& other) const { return from <= other.from && other.to <= to; }
    // Two ranges cross where they share beats and neither holds the other.
    bool crosses(const BeatSpan& other) const {
        if (empty() || other.empty()) return false;
        const bool apart = to < other.from || other.to < from;
        return !apart && !holds(other) && !other.holds(*this);
    }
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
