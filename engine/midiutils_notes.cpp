// Note names, tone names and keys.
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/midiutils.h"

namespace {

// Indexed by note number modulo 12, so notes 61 and 73 both give "c#".
const char* const noteNames[12] = {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"};
// Same order as noteNames, but every name is two characters wide, with naturals padded by a space,
// so tone columns line up.
const char* const toneNames[12] = {"c ", "c#", "d ", "d#", "e ", "f ",
                                   "f#", "g ", "g#", "a ", "a#", "b "};

struct NamedNote {
    const char* name;
    int number;
};
// Several spellings share one number: "d#" and "eb" both give 63, and "b", "h" and "cb" all give
// 71. Lookup is exact and case-sensitive, so "Eb" finds nothing.
const NamedNote namedNotes[] = {{"c", 60},  {"c#", 61}, {"d", 62},  {"d#", 63}, {"eb", 63},
                                {"e", 64},  {"e#", 65}, {"f", 65},  {"f#", 66}, {"gb", 66},
                                {"g", 67},  {"g#", 68}, {"ab", 68}, {"a", 69},  {"a#", 70},
                                {"bb", 70}, {"b", 71},  {"h", 71},  {"cb", 71}};

struct KeyRow {
    const char* key;
    const char* mode;
    int sign;
    const char* accidentals;
};
// Searched in order; every major and minor key has a row.
const KeyRow keyTable[] = {
    {"c", "major", 0, ""},         {"c", "minor", -1, "bea"},     {"a", "minor", 0, ""},
    {"a", "major", 1, "fcg"},      {"g", "major", 1, "f"},        {"g", "minor", -1, "be"},
    {"f", "major", -1, "b"},       {"f", "minor", -1, "bead"},    {"d", "major", 1, "fc"},
    {"d", "minor", -1, "b"},       {"e", "minor", 1, "f"},        {"e", "major", 1, "fcgd"},
    {"b", "major", 1, "fcgda"},    {"b", "minor", 1, "fc"},       {"bb", "major", -1, "be"},
    {"bb", "minor", -1, "beadg"},  {"eb", "major", -1, "bea"},    {"eb", "minor", -1, "beadgc"},
    {"gb", "major", -1, "beadgc"}, {"ab", "major", -1, "bead"},   {"c#", "minor", 1, "fcgd"},
    {"f#", "major", 1, "fcgdae"},  {"db", "major", -1, "beadg"},  {"cb", "major", -1, "beadgcf"},
    {"c#", "major", 1, "fcgdaeb"}, {"f#", "minor", 1, "fcg"},     {"g#", "minor", 1, "fcgda"},
    {"d#", "minor", 1, "fcgdae"},  {"a#", "minor", 1, "fcgdaeb"}, {"ab", "minor", -1, "beadgcf"},
};

// getTonality indexes this by nos plus six, so nos 0 gives "C/a".
const char* const tonalities[12] = {"Gb/eb", "Db/bb", "Ab/f", "Eb/c", "Bb/g", "F/d",
                                    "C/a",   "G/e",   "D/b",  "A/f#", "E/c#", "B/g#"};

}  // namespace

unsigned midiUtils::getNoteNumber(char noteName) {
    static const char letters[] = "cdefgahb";
    // Each value pairs with the letter at the same position; "h" and "b" share 23.
    static const unsigned numbers[] = {12, 14, 16, 17, 19, 21, 23, 23};
    char lower =
        noteName >= 'A' && noteName <= 'Z' ? static_cast<char>(noteName - 'A' + 'a') : noteName;
    // '\0' is tested first because strchr would match the terminator of letters and index one past
    // numbers. An unknown letter gives 12, the same value as c.
    const char* hit = lower != '\0' ? strchr(letters, lower) : nullptr;
    return hit != nullptr ? numbers[hit - letters] : 12;
}

const char* midiUtils::getNoteName(unsigned noteNumber) { return noteNames[noteNumber % 12]; }

const char* midiUtils::getToneName(unsigned tone) {
    if (tone == 255) return "  ";
    return toneNames[tone % 12];
}

int midiUtils::getNumberFromName(const char* toneName) {
    if (toneName == nullptr) return -1;
    for (const NamedNote& n : namedNotes) {
        if (strcmp(n.name, toneName) == 0) return n.number;
    }
    return -1;
}

// Octave -1 starts at note 0, so note 60 gives 4 and note 11 gives -1.
int midiUtils::getOctave(unsigned note) { return static_cast<int>(note / 12) - 1; }

// Only the first character of note counts, folded to lower case, and the key and mode must match a
// row exactly. For example, note "F" with tonality "d" and mode "major" finds accidentals "fc" and
// returns +1. Note "g" in that key returns 0, and so does any key with no row.
int midiUtils::getNoteModification(const wxString& note, const wxString& tonality,
                                   const wxString& mode) {
    if (note.empty()) return 0;
    wxUniChar first = note[0];
    char letter = first.IsAscii() ? static_cast<char>(first.GetValue()) : '\0';
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    for (const KeyRow& row : keyTable) {
        if (tonality == row.key && mode == row.mode) {
            return letter != '\0' && strchr(row.accidentals, letter) ? row.sign : 0;
        }
    }
    return 0;
}

const char* midiUtils::getTonality(int nos, int) {
    // For example, nos 2 gives index 8, "D/b", and nos -1 gives 5, "F/d". Summing as long long
    // keeps a nos near INT_MAX from overflowing.
    int index = static_cast<int>((static_cast<long long>(nos) + 6) % 12);
    // The C++ remainder keeps the sign, so nos -7 gives -1, which becomes entry 0.
    if (index < 0) index = 0;
    return tonalities[index];
}

const char* midiUtils::getTonality(const wxString& s, int transposed) {
    if (s.empty()) return "";
    // Plays the event lines of a song. Small readers pull the status, ritardando, dynamics and
    // tempo bytes out of a line's text, and send filters and adjusts one line before passing three
    // bytes to the song's pimpl, stamped with a timer value while the timer runs. enter has to run
    // before lines are sent, because it resets the quarter duration and timer increment before
    // asking the song for its start line and playing its controller events. quarterAt works out
    // the tempo in force at a line, and dueValue works out the timer value due at a tick; both
    // read settings the song holds.
    long n = strtol(s.utf8_str().data(), nullptr, 10);
    if (n > INT_MAX) n = INT_MAX;
    if (n < INT_MIN) n = INT_MIN;
    return getTonality(static_cast<int>(n), transposed);
}
