#pragma once
// The key of an ABC K: field as the key table of midiUtils names it.
#include <string>

namespace formats {

// Reads the key from the text after "K:": blanks, a tonic letter with an
// optional '#' or 'b', blanks, and a mode word in any case ("maj", "major",
// "m", "min", "minor"; a church mode is given as the major key with the same
// signature; "HP" and "Hp", the bagpipe keys, as D major). keyName is lower case ("c", "f#", "bb"),
// keyMode "major" or "minor". A text without a tonic letter gives its first word, which names no
// key.
void abcKey(const std::string& text, std::string* keyName, std::string* keyMode);

}  // namespace formats
