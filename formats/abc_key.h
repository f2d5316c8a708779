#pragma once
// The key of an ABC K: field as the key table of midiUtils names it.
#include <cstddef>
#include <string>

namespace formats {

// Reads the key from the text after "K:": blanks, a tonic letter with an
// optional '#' or 'b', blanks, and a mode word in any case ("maj", "major",
// "m", "min", "minor"; a church mode is given as the major key with the same
// signature; "HP" and "Hp", the bagpipe keys, as D major). keyName is lower case ("c", "f#", "bb"),
// keyMode "major" or "minor". A text without a tonic letter gives its first word, which names no
// key, so that its notes are natural ("none", the key without signature).
// A text whose first word is a clef (see abcClef) names no key: *keyName
// and *keyMode keep their values.
void abcKey(const std::string& text, std::string* keyName, std::string* keyMode);

// Whether word names a clef: "treble", "bass", "alto", "tenor", "baritone",
// "mezzosoprano", "soprano" or "perc" (any case), with an optional line
// number ("bass3") and octave suffix ("treble-8"), or any "clef=" form
// ("clef=none" too).
// *octaves receives the octaves the suffix moves the sound by: -8 and +8 one,
// -15 and +15 two, else none.
bool abcClef(const std::string& word, int* octaves);

// Looks for a clef among the blank-separated words of text from word number
// first on (0 for a K: value, 1 for a V: value, whose first word is the
// voice's name); the last one found gives *octaves.
bool abcClefIn(const std::string& text, size_t first, int* octaves);

}  // namespace formats
