#pragma once
// Loading of ABC tunes for the command server. The import itself is made of
// operations of MidiReader (readABC and its helpers, formats/abcreader.cpp),
// the scan of music lines (abc_music) and the state of the tunes (abc_tune).
#include <string>

class MIDI;

namespace formats {

// Results of MidiReader::readABC besides the bar count (1 or more) of a tune read.
constexpr int ABC_CANNOT_OPEN = -1;
constexpr int ABC_BAD_UNIT_LENGTH = -2;  // L: without a usable denominator (0, none, too short)
constexpr int ABC_BAD_METER = -3;        // M: with a denominator of 0 or not a power of two to 32
constexpr int ABC_TOO_LONG = -4;         // a tick beyond the eight digits of an event line
constexpr int ABC_NO_TUNE = -5;          // no X: and no K: line: the text is no ABC tune

// The reply that refuses a load with the given result code.
std::string abcErrorReply(int code);

// Fills the new, empty song with the tune of the file: 1 or more on success (the
// song sorted and numbered), else one of the codes above with *errorReply set to
// the reply the server sends. The server keeps its current song on failure.
int readAbcFile(MIDI* song, const char* fileName, int logging, std::string* errorReply);

}  // namespace formats
