#pragma once
// The beats each bar of a song has: the numerator of the time signature in
// force at that bar. The window reads them from a dump of the song before an
// inserting dialog opens, so that the dialog can refuse a beat its bar lacks.
// No widgets here.
#include <map>
#include <string>

class DL_LIST;

class BarBeats {
public:
    // Not known: every bar takes up to midiUtils::MAX_BEAT beats.
    BarBeats() = default;

    // The signature lines of song set the bars from theirs on (their bar
    // column, as the server numbers them); before the first one the opening
    // numerator holds.
    BarBeats(unsigned openingNumerator, DL_LIST* song);

    // Reads the signature lines of the dump file at path; false, with the
    // beats not known, when it cannot be read.
    bool readDump(const char* path, unsigned openingNumerator);

    bool known() const { return !numerators_.empty(); }

    // The beats of bar (1-based), at most midiUtils::MAX_BEAT.
    unsigned beatsIn(unsigned bar) const;

    // "beat must be in range 1 - <beatsIn(bar)>".
    std::string rangeText(unsigned bar) const;

private:
    // First bar of each stretch -> its numerator.
    std::map<unsigned, unsigned> numerators_;
};

// The numerator of a signature text such as "3/4" (what the server answers
// to MEASURE); 4 when the text holds none.
unsigned openingNumerator(const std::string& measure);
