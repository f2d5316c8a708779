#include "formats/abc_key.h"

#include <cctype>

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

}  // namespace

void abcKey(const std::string& text, std::string* keyName, std::string* keyMode) {
    size_t pos = 0;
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
