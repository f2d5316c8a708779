#pragma once
// The Lilypond export of MidiWriter (writeLilypond and its steps, declared in
// formats/MidiWriter.h) builds its text in a LilypondText.
#include <cstddef>
#include <unordered_map>

#include "formats/export_text.h"

class DL_ELEMENT;
class DL_LIST;

// The Lilypond text being built, line by line, and the notes of the event list
// it is built from, paired once so that each note finds its end and the next
// note of its channel without a search.
class LilypondText : public ExportText {
public:
    // Where the open chord's " < " begins in the bar text, so that a triplet
    // group can be opened around the whole chord.
    size_t chordStart = 0;

    // Pairs every sounding note-on of the list with the line that ends it (the
    // first later note-off or velocity-0 note-on of its channel and note) and
    // with the next sounding note-on of its channel.
    void pairNotes(DL_LIST* list);
    // Null when the note has no end or is not a paired note-on.
    DL_ELEMENT* noteOff(const DL_ELEMENT* noteOn) const;
    DL_ELEMENT* nextNoteOn(const DL_ELEMENT* noteOn) const;

private:
    struct Links {
        DL_ELEMENT* off = nullptr;
        DL_ELEMENT* next = nullptr;
    };
    std::unordered_map<const DL_ELEMENT*, Links> links;
};
