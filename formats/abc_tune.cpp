// ABC import: the state of a file's tunes beside the reader's fields (voices
// with their notes, ties, repeats, key accidentals and tempo marks). Runs on
// the thread of the load.
#include "formats/abc_tune.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abc_key.h"
#include "formats/abcreader.h"
#include "formats/midireader.h"

namespace formats {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

unsigned divisionOf(const MidiReader& r) {
    return static_cast<unsigned>(r.pm != nullptr && r.pm->division > 0 ? r.pm->division : 240);
}

// Reads a decimal number at text[*pos] (saturating); false without a digit.
bool number(const std::string& text, size_t* pos, double* value) {
    size_t p = *pos;
    double n = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        n = std::min(n * 10 + (text[p] - '0'), 1e9);
        ++p;
    }
    // Saturates at 1e9, so a long run of digits cannot grow without bound: "12345678901" reads as
    // 1e9.
    if (p == *pos) return false;
    *pos = p;
    *value = n;
    return true;
}

// Callers treat a value whose first character is '\0' as no entry at all.
const char* registryValue(MidiReader& r, const char* section, const std::string& key) {
    return r.pProp->get(section, key.c_str());
}

}  // namespace

// Section names are matched lowercased inside brackets. Keys are gathered before erasing so that
// the map is not changed while it is being iterated.
void eraseSection(MidiReader& reader, const char* section) {
    const wxString prefix = wxString("[") + wxString(section).Lower() + "]";
    std::vector<wxString> keys;
    for (QRWxMap::iterator it = reader.pProp->hashMap.begin(); it != reader.pProp->hashMap.end();
         ++it) {
        if (it->first.StartsWith(prefix)) keys.push_back(it->first);
    }
    for (const wxString& k : keys) reader.pProp->hashMap.erase(k);
}

// Only fields that the registry holds are changed, but the clef is always set: 1 for "bass",
// otherwise 0. A voice without a clef entry therefore goes back to 0.
void restoreVoice(MidiReader& r, const std::string& name) {
    const char* value = registryValue(r, abcreg::VOICE_TICK, name);
    if (*value != '\0') r.timestamp = strtoul(value, nullptr, 10);
    value = registryValue(r, abcreg::VOICE_CHANNEL, name);
    if (*value != '\0') r.channel = static_cast<unsigned>(strtoul(value, nullptr, 10));
    value = registryValue(r, abcreg::VOICE_BAR, name);
    if (*value != '\0') r.barNo = static_cast<unsigned>(strtoul(value, nullptr, 10));
    value = registryValue(r, abcreg::VOICE_UNIT, name);
    if (*value != '\0') r.basicDuration = static_cast<unsigned>(strtoul(value, nullptr, 10));
    r.key = std::string(registryValue(r, abcreg::VOICE_CLEF, name)) == "bass" ? 1 : 0;
}

// A "%" escaped as "\%" is passed over: in "a\%b%c" the comment starts at index 4.
size_t abcCommentStart(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && (i == 0 || text[i - 1] != '\\')) return i;
    }
    return text.size();
}

// Drops the letter and colon, cuts the comment, then trims blanks on both sides: "T: Tune % x"
// gives "Tune".
std::string abcFieldValue(const std::string& text) {
    std::string value = text.size() > 2 ? text.substr(2) : std::string();
    value.erase(abcCommentStart(value));
    size_t start = 0;
    while (start < value.size() && isBlank(value[start])) ++start;
    size_t end = value.size();
    while (end > start && isBlank(value[end - 1])) --end;
    return value.substr(start, end - start);
}

// Each fraction before "=" adds its length in quarters, 4*n/d. For "1/4 1/8=60" that is 1 + 0.5 =
// 1.5 quarters, giving 60000000/(60*1.5) = 666667. For "142" there is no "=", so the beat is one
// quarter: 422535.
unsigned long abcTempo(const std::string& value) {
    // Quoted texts say nothing about the speed.
    std::string text;
    bool quoted = false;
    for (char c : value) {
        if (c == '"') {
            quoted = !quoted;
        } else if (!quoted) {
            text += c;
        }
    }
    size_t equals = text.find('=');
    double quarters = 1.0;  // the beat, in quarter notes
    size_t pos = 0;
    if (equals != std::string::npos) {
        quarters = 0;
        while (pos < equals) {
            double n = 0;
            double d = 0;
            if (!number(text, &pos, &n)) {
                // Characters that are not digits before "=", such as blanks or letters, are
                // stepped over one at a time.
                ++pos;
                continue;
            }
            if (pos < equals && text[pos] == '/') {
                ++pos;
                // A bare slash halves, as in note lengths: "1/=120" counts as 1/2.
                if (!number(text, &pos, &d)) d = 2;
            } else {
                d = 1;
            }
            if (d > 0) quarters += 4.0 * n / d;
        }
        pos = equals + 1;
    }
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    double bpm = 0;
    if (!number(text, &pos, &bpm) || bpm <= 0 || quarters <= 0) return 0;
    double microseconds = 60000000.0 / (bpm * quarters);
    // Rounded and clamped to the 24 bits that the tempo meta event can hold.
    return static_cast<unsigned long>(std::clamp(microseconds + 0.5, 1.0, 16777215.0));
}

// tuneStarts begins with tick 0, so the first tune counts even in a file without X: lines. The
// unit starts as an eighth (division/2) in 4/4.
AbcTune::AbcTune(MidiReader& reader) : r(reader) {
    keyAccidentals.fill(NO_ACCIDENTAL);
    tuneKey.accidentals.fill(NO_ACCIDENTAL);
    tuneStarts.push_back(0);
    r.basicDuration = divisionOf(r) / 2;
    r.taktZaehler = 4;
    r.taktNenner = 4;
}

// Stops at a blank or "]": "[V: 2 clef=bass]" gives "V:2", and "V:" alone gives an empty name.
std::string AbcTune::voiceName(const std::string& text) {
    size_t pos = text.find("V:");
    if (pos == std::string::npos) return std::string();
    pos += 2;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    size_t end = pos;
    while (end < text.size() && !isBlank(text[end]) && text[end] != ']') ++end;
    return end > pos ? "V:" + text.substr(pos, end - pos) : std::string();
}

// Voices are keyed by systemName; music before any voice line uses the empty name. A new voice
// starts at the reader's current channel and tick. References into the std::map stay valid when
// later voices are inserted.
AbcVoice& AbcTune::voice() {
    auto found = voices.find(r.systemName);
    if (found != voices.end()) return found->second;
    AbcVoice& v = voices[r.systemName];
    v.channel = r.channel;
    v.repeatStart = r.timestamp;
    v.end = r.timestamp;
    v.barStart = r.timestamp;
    return v;
}

// The voice's end only grows. The unnamed voice has no registry entries to update.
void AbcTune::saveVoice() {
    voice().end = std::max(voice().end, r.timestamp);
    if (r.systemName.empty()) return;
    const char* name = r.systemName.c_str();
    r.pProp->replace(abcreg::VOICE_TICK, name, std::to_string(r.timestamp).c_str());
    r.pProp->replace(abcreg::VOICE_BAR, name, std::to_string(r.barNo).c_str());
    r.pProp->replace(abcreg::VOICE_UNIT, name, std::to_string(r.basicDuration).c_str());
}

// The old voice must be saved before systemName changes, or its position would be written under
// the new name.
void AbcTune::switchVoice(const std::string& name) {
    if (name.empty()) return;
    saveVoice();
    r.systemName = name;
    restoreVoice(r, name);
    const AbcVoice& v = voice();
    useKey(v.ownKey ? v.key : tuneKey);
}

AbcKey AbcTune::currentKey() const {
    AbcKey key;
    key.name = r.keyName;
    key.mode = r.keyMode;
    key.accidentals = keyAccidentals;
    return key;
}

void AbcTune::useKey(const AbcKey& key) {
    r.keyName = key.name;
    r.keyMode = key.mode;
    keyAccidentals = key.accidentals;
}

// A K: in the header, or in the body before any voice line, becomes the tune's key and clears
// every voice's own key, so all voices follow it.
void AbcTune::keepKey() {
    if (inHeader || !voiceLineMet) {
        tuneKey = currentKey();
        for (auto& entry : voices) entry.second.ownKey = false;
        return;
    }
    AbcVoice& v = voice();
    v.ownKey = true;
    v.key = currentKey();
}

// The latest of the timestamp, each voice's end and each note's end, so a held last note still
// counts.
unsigned long AbcTune::tuneEnd() {
    unsigned long end = r.timestamp;
    for (const auto& entry : voices) {
        end = std::max(end, entry.second.end);
        for (const AbcNote& n : entry.second.notes) end = std::max(end, n.tick + n.length);
    }
    return end;
}

// The start is taken before the notes are flushed and the voices cleared, because tuneEnd reads
// them.
void AbcTune::newTune() {
    saveVoice();
    const unsigned long start = tuneEnd();
    flushNotes();
    voices.clear();
    // Clearing these sections lets the next tune declare voices of the same names afresh, with new
    // channels and ticks.
    for (const char* section : {abcreg::VOICE_TICK, abcreg::VOICE_CHANNEL, abcreg::VOICE_CLEF,
                                abcreg::VOICE_BAR, abcreg::VOICE_UNIT, abcreg::BAR_ACCIDENTALS}) {
        eraseSection(r, section);
    }
    tuneStart = start;
    // analyzeABCMetaInformation gives newly declared voices this tick.
    r.pProp->replace(abcreg::TUNE, "start", std::to_string(start).c_str());
    // Two X: lines without music between them would otherwise list the same start twice.
    if (tuneStarts.back() != start) tuneStarts.push_back(start);
    r.timestamp = start;
    r.channel = 0;
    r.noChannels = 0;
    r.key = 0;
    r.systemName.clear();
    r.keyName = "c";
    r.keyMode = "major";
    r.basicDuration = divisionOf(r) / 2;
    r.taktZaehler = 4;
    r.taktNenner = 4;
    r.raiseNote = 0;
    r.aufloesung = 0;
    keyAccidentals.fill(NO_ACCIDENTAL);
    tuneKey = AbcKey();
    tuneKey.accidentals.fill(NO_ACCIDENTAL);
    voiceLineMet = false;
    unitGiven = false;
    voiceOctaves.clear();
    tuneOctaves = 0;
    firstVoice.clear();
    inHeader = true;
    inTune = true;
}

void AbcTune::endTune() {
    // Only files with X: lines leave a tune at an empty line; without one, inTune stays true.
    if (hasX) inTune = false;
}

void AbcTune::startBody() {
    inHeader = false;
    if (r.systemName.empty() && !firstVoice.empty()) switchVoice(firstVoice);
}

// The meta parser gets "letter:value" with the comment and blanks removed. Its positive result,
// the characters used, is folded to 0; only negative refusal codes pass through.
int AbcTune::field(const std::string& text) {
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[0])) || text[1] != ':') {
        return 0;
    }
    const char letter = text[0];
    const std::string value = abcFieldValue(text);
    const std::string clean = std::string(1, letter) + ":" + value;
    // X: starts a new tune even outside one; every other field outside a tune is ignored.
    if (letter == 'X') {
        newTune();
        hasX = true;
        return 0;
    }
    if (!inTune) return 0;
    int rc = 0;
    switch (letter) {
        case 'K': {
            rc = r.analyzeABCMetaInformation(clean.c_str());
            // A clef alone leaves the key and its accidentals as they were.
            int octaves = 0;
            if (!abcClef(value.substr(0, value.find_first_of(" \t")), &octaves)) {
                keyExtras(value);
            }
            clef(value, r.systemName);
            keepKey();
            inHeader = false;
            break;
        }
        case 'M': {
            rc = r.analyzeABCMetaInformation(clean.c_str());
            // Without an L: field the header's meter gives the unit: 1/16
            // below 3/4, else 1/8. A meter in the body leaves it.
            if (rc >= 0 && !unitGiven && inHeader) {
                // With M:2/4, 2*4 = 8 < 4*3 = 12 gives a sixteenth (division/4). With M:3/4, 12 <
                // 12 is false, which gives an eighth.
                const bool small = r.taktZaehler * 4 < r.taktNenner * 3;
                r.basicDuration = divisionOf(r) / (small ? 4 : 2);
            }
            break;
        }
        case 'L':
            rc = r.analyzeABCMetaInformation(clean.c_str());
            if (rc >= 0) unitGiven = true;
            break;
        case 'Q':
            tempo(value);
            break;
        case 'V': {
            const std::string name = voiceName(clean);
            if (name.empty()) break;
            // Notes played before the first voice keep channel 1 to themselves.
            const bool known = *registryValue(r, abcreg::VOICE_CHANNEL, name) != '\0';
            auto unnamed = voices.find(std::string());
            // noChannels of 0 means no voice has been declared yet. When unnamed notes already
            // exist, the first declared voice is given channel index 1.
            if (!known && r.noChannels == 0 && unnamed != voices.end() &&
                !unnamed->second.notes.empty()) {
                r.noChannels = 1;
            }
            // Only the first voice declared in the tune becomes the voice for unnamed body music.
            if (!known && r.noChannels == 0) firstVoice = name;
            rc = r.analyzeABCMetaInformation(clean.c_str());
            int octaves = 0;
            if (abcClefIn(value, 1, &octaves)) voiceOctaves[name] = octaves;
            // A V: in the header only declares the voice; only in the body does it switch to it.
            if (!inHeader) {
                voiceLineMet = true;
                switchVoice(name);
            }
            break;
        }
        default:
            rc = r.analyzeABCMetaInformation(clean.c_str());
            break;
    }
    return rc < 0 ? rc : 0;
}

void AbcTune::tempo(const std::string& value) {
    const unsigned long microseconds = abcTempo(value);
    if (microseconds == 0) return;
    // A header tempo replaces any earlier one at the tune's start, so only the last one counts.
    if (inHeader) {
        // The last Q: of the header holds from the tune's start.
        tempos.erase(std::remove_if(tempos.begin(), tempos.end(),
                                    [this](const Tempo& t) { return t.tick == tuneStart; }),
                     tempos.end());
        tempos.push_back({tuneStart, microseconds});
        if (tuneStarts.back() == tuneStart) tunesWithTempo.push_back(tuneStart);
    } else {
        tempos.push_back({r.timestamp, microseconds});
    }
}

// A clef in a K: field: of the tune in the header before any voice, else of
// the current voice.
void AbcTune::clef(const std::string& value, const std::string& voiceName) {
    int octaves = 0;
    if (!abcClefIn(value, 0, &octaves)) return;
    if (inHeader && voiceName.empty()) {
        tuneOctaves = octaves;
    } else {
        voiceOctaves[voiceName] = octaves;
    }
}

// The voice's own octave clef wins; otherwise the tune's clef applies.
int AbcTune::octaveShift() const {
    auto found = voiceOctaves.find(r.systemName);
    return found != voiceOctaves.end() ? found->second : tuneOctaves;
}

// "D ^g =c" sets g to +1 and c to 0. The first word's letters and "#" ("Dmix", "F#") are skipped
// as the tonic and mode. A letter without a mark before it ends the word.
void AbcTune::keyExtras(const std::string& value) {
    keyAccidentals.fill(NO_ACCIDENTAL);
    size_t pos = 0;
    bool first = true;
    while (pos < value.size()) {
        while (pos < value.size() && isBlank(value[pos])) ++pos;
        size_t end = pos;
        while (end < value.size() && !isBlank(value[end])) ++end;
        std::string word = value.substr(pos, end - pos);
        pos = end;
        size_t p = 0;
        // The first word starts with the tonic and mode.
        if (first) {
            while (p < word.size() &&
                   (std::isalpha(static_cast<unsigned char>(word[p])) || word[p] == '#')) {
                ++p;
            }
            first = false;
        }
        while (p < word.size()) {
            int accidental = 0;
            bool natural = false;
            while (p < word.size() && (word[p] == '^' || word[p] == '_' || word[p] == '=')) {
                if (word[p] == '^') accidental++;
                if (word[p] == '_') accidental--;
                if (word[p] == '=') natural = true;
                ++p;
            }
            if (p >= word.size()) break;
            const char letter = lower(word[p]);
            if ((accidental == 0 && !natural) || letter < 'a' || letter > 'g') break;
            // Repeated marks are clamped, so "^^^f" stores +2.
            keyAccidentals[static_cast<size_t>(letter - 'a')] = std::clamp(accidental, -2, 2);
            ++p;
        }
    }
}

int AbcTune::keyAccidental(char letter) const {
    letter = lower(letter);
    if (letter < 'a' || letter > 'g') return NO_ACCIDENTAL;
    return keyAccidentals[static_cast<size_t>(letter - 'a')];
}

// For 6/8 at division 240: 240*4*6/8 = 720 ticks. A zero denominator is read as 4.
unsigned long AbcTune::barTicks() const {
    const unsigned long nenner = r.taktNenner > 0 ? r.taktNenner : 4;
    return divisionOf(r) * 4UL * r.taktZaehler / nenner;
}

// Ties whose note ended before this tick are dropped first. A held note joins only when it ends
// exactly here. It matches by pitch when the note carries its own accidental, otherwise by
// natural. Example: C at 0 for 120, tied, then C at 120 for 60 gives one note of 180. When this
// note is tied as well, the entry stays for the next note.
int AbcTune::addNote(int natural, int pitch, unsigned long length, bool explicitAccidental,
                     bool tie) {
    AbcVoice& v = voice();
    const unsigned long tick = r.timestamp;
    if (tick + length > midiUtils::MAX_TICK) return ABC_TOO_LONG;
    // A tie lasts only to the note right after it.
    v.ties.erase(
        std::remove_if(v.ties.begin(), v.ties.end(),
                       [&](size_t i) { return v.notes[i].tick + v.notes[i].length < tick; }),
        v.ties.end());
    for (size_t k = 0; k < v.ties.size(); ++k) {
        AbcNote& held = v.notes[v.ties[k]];
        const bool same = explicitAccidental ? held.pitch == pitch : held.natural == natural;
        if (held.tick + held.length != tick || !same) continue;
        held.length += length;
        if (!tie) v.ties.erase(v.ties.begin() + static_cast<long>(k));
        return 0;
    }
    v.notes.push_back({tick, length, pitch, natural});
    if (tie) v.ties.push_back(v.notes.size() - 1);
    return 0;
}

// Integer arithmetic truncates: 120*2/3 gives 80. A zero denominator leaves the lengths as they
// are.
void AbcTune::scaleNotes(size_t first, unsigned long numerator, unsigned long denominator,
                         bool tie) {
    AbcVoice& v = voice();
    if (denominator == 0) return;
    for (size_t i = first; i < v.notes.size(); ++i) {
        const unsigned long limit = midiUtils::MAX_TICK;
        v.notes[i].length = std::min(v.notes[i].length * numerator / denominator, limit);
        if (tie) v.ties.push_back(i);
    }
}

void AbcTune::barLine() {
    AbcVoice& v = voice();
    if (v.overlaid) {
        // The bar goes on after the longest overlay part, and its notes are then put back into
        // tick order.
        r.timestamp = std::max(r.timestamp, v.overlayEnd);
        v.overlaid = false;
        sortBar(v);
    }
    v.barStart = r.timestamp;
}

void AbcTune::overlay() {
    AbcVoice& v = voice();
    // With several "&" in one bar, overlayEnd keeps the furthest tick reached by any part.
    v.overlayEnd = v.overlaid ? std::max(v.overlayEnd, r.timestamp) : r.timestamp;
    v.overlaid = true;
    r.timestamp = v.barStart;
}

// Puts the notes of the bar that ends into tick order (an overlay added its
// notes after those of the bar), so that repeats find them in order.
void AbcTune::sortBar(AbcVoice& v) {
    // partition_point requires every note before the bar's start to come first, which earlier
    // sorts keep true.
    const unsigned long from = v.barStart;
    const auto first = std::partition_point(v.notes.begin(), v.notes.end(),
                                            [from](const AbcNote& n) { return n.tick < from; });
    const size_t begin = static_cast<size_t>(first - v.notes.begin());
    std::vector<size_t> order(v.notes.size() - begin);
    for (size_t i = 0; i < order.size(); ++i) order[i] = begin + i;
    // stable_sort keeps equal ticks, such as a chord's notes, in their written order. Example:
    // ticks [0,120,0,120] become [0,0,120,120] with where = [0,2,1,3], and tie indices are
    // remapped through where.
    std::stable_sort(order.begin(), order.end(),
                     [&v](size_t a, size_t b) { return v.notes[a].tick < v.notes[b].tick; });
    std::vector<size_t> where(v.notes.size());
    for (size_t i = 0; i < begin; ++i) where[i] = i;
    std::vector<AbcNote> sorted;
    sorted.reserve(order.size());
    for (size_t k = 0; k < order.size(); ++k) {
        sorted.push_back(v.notes[order[k]]);
        where[order[k]] = begin + k;
    }
    std::copy(sorted.begin(), sorted.end(), v.notes.begin() + static_cast<long>(begin));
    for (size_t& tie : v.ties) tie = where[tie];
}

void AbcTune::repeatStart() {
    AbcVoice& v = voice();
    v.repeatStart = r.timestamp;
    v.hasEnding = false;
    r.loopStart = r.timestamp;
    r.loopEnd = 0;
}

// Example: repeat at 0, first ending at 960, ":|" at 1200. Notes from 0 to 959 are copied, shifted
// by 1200, and the timestamp moves to 2160, so the second pass skips the first ending.
int AbcTune::repeatEnd() {
    AbcVoice& v = voice();
    const unsigned long from = v.repeatStart;
    const unsigned long to = v.hasEnding ? v.endingStart : r.timestamp;
    if (to > from) {
        const unsigned long shift = r.timestamp - from;
        if (r.timestamp + (to - from) > midiUtils::MAX_TICK) return ABC_TOO_LONG;
        // A voice's notes stand in tick order.
        const size_t count = v.notes.size();
        auto first = std::partition_point(v.notes.begin(), v.notes.end(),
                                          [from](const AbcNote& n) { return n.tick < from; });
        for (size_t i = static_cast<size_t>(first - v.notes.begin()); i < count; ++i) {
            AbcNote copy = v.notes[i];
            if (copy.tick >= to) break;
            copy.tick += shift;
            if (copy.tick + copy.length > midiUtils::MAX_TICK) return ABC_TOO_LONG;
            v.notes.push_back(copy);
        }
        // Tie indices would point into the first pass, so pending ties are dropped.
        v.ties.clear();
        r.timestamp += to - from;
    }
    r.loopEnd = to;
    v.repeatStart = r.timestamp;
    v.barStart = r.timestamp;
    v.hasEnding = false;
    return 0;
}

void AbcTune::ending(unsigned number) {
    AbcVoice& v = voice();
    // Only a first ending is marked, and only once per repeat.
    if (number != 1 || v.hasEnding) return;
    v.hasEnding = true;
    v.endingStart = r.timestamp;
}

void AbcTune::flushNotes() {
    for (const auto& entry : voices) {
        for (const AbcNote& n : entry.second.notes) {
            // Notes whose pitch falls outside 1 to 127 are not written.
            if (n.pitch < 1 || n.pitch > 127) continue;
            r.keepEvent(n.tick, static_cast<unsigned>(n.pitch), entry.second.channel, r.velocity,
                        static_cast<unsigned>(n.length));
        }
    }
}

void AbcTune::finish() {
    saveVoice();
    flushNotes();
    voices.clear();
    // Without any Q: mark, readABC inserts its own tempo after sorting.
    if (tempos.empty()) return;
    // Tunes without a Q: of their own play at the default speed.
    for (unsigned long start : tuneStarts) {
        if (std::find(tunesWithTempo.begin(), tunesWithTempo.end(), start) ==
            tunesWithTempo.end()) {
            tempos.push_back({start, midiUtils::getDurationFromBpm(100)});
        }
    }
    for (const Tempo& t : tempos) {
        char data[16];
        // A tempo meta event: type 51, three data bytes, and the microseconds as six hex digits.
        snprintf(data, sizeof data, "5103%06lx", t.microseconds);
        std::string line = midiUtils::makeEvent(t.tick, 0, 1, 1, 0, 0xff) + data;
        r.addEvent(line.c_str());
    }
}

}  // namespace formats
