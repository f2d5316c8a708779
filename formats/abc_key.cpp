#include "formats/abc_key.h"

#include <cctype>
#include <cstring>

namespace formats {

namespace {

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Major keys by their number of sharps, -7 (seven flats) to 7.
const char* const majorBySharps[15] = {"cb", "gb", "db", "ab", "eb", "bb", "f", "c",
                                       "g",  "d",  "a",  "e",  "b",  "f#", "c#"};

// Sharps of the major key on a natural tonic.
int sharpsOf(char tonic) {
    switch (tonic) {
        case 'c':
            return 0;
        case 'd':
            return 2;
        case 'e':
            return 4;
        case 'f':
            return -1;
        case 'g':
            return 1;
        case 'a':
            return 3;
        default:
            return 5;  // b
    }
}

struct Mode {
    const char* name;  // the first three letters, as ABC abbreviates it
    int shift;         // sharps relative to the major key on the same tonic
};
const Mode churchModes[] = {{"lyd", 1}, {"mix", -1}, {"dor", -2}, {"phr", -4}, {"loc", -5}};

// "none" is a clef only as "clef=none": K:none is the key without signature.
const char* const clefNames[] = {"treble",   "bass",         "alto",    "tenor",
                                 "baritone", "mezzosoprano", "soprano", "perc"};

// The first blank-separated word of text at or after *pos; empty at the end.
std::string nextWord(const std::string& text, size_t* pos) {
    while (*pos < text.size() && isBlank(text[*pos])) ++*pos;
    const size_t start = *pos;
    while (*pos < text.size() && !isBlank(text[*pos])) ++*pos;
    return text.substr(start, *pos - start);
}

// Cuts an octave suffix ("-8", "+8", "-15", "+15") off name.
int octaveSuffix(std::string* name) {
    for (const char* suffix : {"-8", "+8", "-15", "+15"}) {
        const size_t length = strlen(suffix);
        if (name->size() > length && name->compare(name->size() - length, length, suffix) == 0) {
            name->erase(name->size() - length);
            const int octaves = length == 2 ? 1 : 2;
            return suffix[0] == '-' ? -octaves : octaves;
        }
    }
    return 0;
}

}  // namespace

bool abcClef(const std::string& word, int* octaves) {
    std::string name;
    for (char c : word) name += lower(c);
    bool named = name.compare(0, 5, "clef=") == 0;
    if (named) name.erase(0, 5);
    if (name.empty()) return false;
    const int shift = octaveSuffix(&name);
    if (!named) {
        // A line number follows the name.
        if (!name.empty() && name.back() >= '1' && name.back() <= '5') name.pop_back();
        for (const char* clef : clefNames) named = named || name == clef;
        if (!named) return false;
    }
    *octaves = shift;
    return true;
}

bool abcClefIn(const std::string& text, size_t first, int* octaves) {
    bool found = false;
    size_t pos = 0;
    for (size_t index = 0;; ++index) {
        const std::string word = nextWord(text, &pos);
        if (word.empty()) return found;
        int shift = 0;
        if (index >= first && abcClef(word, &shift)) {
            found = true;
            *octaves = shift;
        }
    }
}

void abcKey(const std::string& text, std::string* keyName, std::string* keyMode) {
    size_t pos = 0;
    int octaves = 0;
    if (abcClef(nextWord(text, &pos), &octaves)) return;
    pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    *keyMode = "major";
    char tonic = pos < text.size() ? lower(text[pos]) : '\0';
    if (tonic < 'a' || tonic > 'g') {
        keyName->clear();
        while (pos < text.size() && !isBlank(text[pos])) *keyName += lower(text[pos++]);
        // The bagpipe keys sound with F and C sharp.
        if (*keyName == "hp") *keyName = "d";
        return;
    }
    *keyName = std::string(1, tonic);
    ++pos;
    int accidental = 0;
    if (pos < text.size() && (text[pos] == '#' || text[pos] == 'b')) {
        accidental = text[pos] == '#' ? 7 : -7;
        *keyName += text[pos++];
    }
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    std::string word;
    while (pos < text.size() && std::isalpha(static_cast<unsigned char>(text[pos]))) {
        word += lower(text[pos++]);
    }
    std::string abbrev = word.substr(0, 3);
    if (word == "m" || abbrev == "min" || abbrev == "aeo") {
        *keyMode = "minor";
        return;
    }
    for (const Mode& mode : churchModes) {
        if (abbrev == mode.name) {
            int sharps = sharpsOf(tonic) + accidental + mode.shift;
            if (sharps >= -7 && sharps <= 7) *keyName = majorBySharps[sharps + 7];
            return;
        }
    }
}

}  // namespace formats
