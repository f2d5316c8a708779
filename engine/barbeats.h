#pragma once
// The beats each bar of a song has: the numerator of the time signature in
// force at that bar. The window reads them from a dump of the song before an
// inserting dialog opens, so that the dialog can refuse a beat its bar lacks;
// the window, the server and the play read loop ranges by them.
#include <map>
#include <string>

class DL_LIST;

// The beats of a song's bars before its first signature line.
const unsigned SONG_OPENING_NUMERATOR = 4;

class BarBeats {
public:
    // Not known: every bar takes up to midiUtils::MAX_BEAT beats.
    BarBeats() = default;

    // The signature lines of song set the bars from theirs on (their bar
    // column, as the server numbers them); before the first one the opening
    // numerator holds.
    BarBeats(unsigned openingNumerator, DL_LIST* song);

    // Reads the signature lines of the dump file at path; false, with the
    // beats not known, when it cannot be read. The song's own opening is its
    // line at tick 0, or 4/4 as the server takes it when there is none (the
    // signature field of the window shows the one a play last passed).
    bool readDump(const char* path, unsigned openingNumerator = SONG_OPENING_NUMERATOR);

    bool known() const { return !numerators_.empty(); }

    // The beats of bar (1-based), at most midiUtils::MAX_BEAT.
    unsigned beatsIn(unsigned bar) const;

    // "beat must be in range 1 - <beatsIn(bar)>".
    std::string rangeText(unsigned bar) const;

private:
    // First bar of each stretch -> its numerator.
    std::map<unsigned, unsigned> numerators_;
};
