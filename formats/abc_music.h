#pragma once
// The scanner of one ABC music line: notes, rests, chords, tuplets, bar lines,
// repeats, grace notes, decorations, texts and inline fields.
class MidiReader;

namespace formats {

class AbcTune;

// Reads the music that initABCReader put into the reader's readBuf: 0, or
// the refusal code of the import.
int scanAbcMusic(MidiReader& reader, AbcTune& tune);

}  // namespace formats
