#pragma once
// What the ABC import keeps beside the reader's own fields while it reads a
// file: the notes of each voice until the tune ends (so that ties can join
// them and repeats can play them again), the repeat and ending marks of each
// voice, the key's explicit accidentals, the tempo marks and the start of the
// current tune. Runs on the thread of the load, like the reader.
#include <array>
#include <map>
#include <string>
#include <vector>

class MidiReader;

namespace formats {

// Registry sections of the import (section, key: value).
namespace abcreg {
inline constexpr const char* VOICE_TICK = "MidiReader";      // voice: tick it goes on at
inline constexpr const char* VOICE_CHANNEL = "MidiReaderC";  // voice: channel index
inline constexpr const char* VOICE_CLEF = "MidiReaderK";     // voice: "bass"
inline constexpr const char* VOICE_BAR = "MidiReaderB";      // voice: bar counter
inline constexpr const char* VOICE_UNIT = "MidiReaderBD";    // voice: unit length in ticks
inline constexpr const char* BAR_ACCIDENTALS = "MidiReaderRaiseNote";  // natural: accidental
inline constexpr const char* TUNE = "MidiReaderX";                     // "start": tick of the tune
}  // namespace abcreg

// Erases every entry of a registry section.
void eraseSection(MidiReader& reader, const char* section);
// Sets timestamp, channel, bar counter and unit of the named voice from the
// registry, as far as it holds them.
void restoreVoice(MidiReader& reader, const std::string& name);

struct AbcNote {
    unsigned long tick;
    unsigned long length;
    int pitch;
    int natural;  // the pitch without any accidental
};

// A key as the import uses it: the key table's name and mode, and the
// explicit accidentals of the K: field by letter (a to g).
struct AbcKey {
    std::string name = "c";
    std::string mode = "major";
    std::array<int, 7> accidentals;
};

struct AbcVoice {
    std::vector<AbcNote> notes;
    std::vector<size_t> ties;  // notes waiting for the note they are tied to
    unsigned long repeatStart = 0;
    bool hasEnding = false;  // a first ending began since the repeat start
    unsigned long endingStart = 0;
    unsigned long end = 0;  // the latest tick the voice reached
    unsigned channel = 0;
    unsigned long barStart = 0;  // where the current bar began
    // A voice overlay ("&") plays from the bar's start again; the bar goes on
    // after the longest of its parts.
    bool overlaid = false;
    unsigned long overlayEnd = 0;
    // A key given inside the voice; without one the voice plays in the tune's key.
    bool ownKey = false;
    AbcKey key;
};

class AbcTune {
public:
    // Key accidental of a letter that the K: field does not set.
    static constexpr int NO_ACCIDENTAL = 99;

    explicit AbcTune(MidiReader& reader);

    // Acts on a field line or inline field ("K:G", "V: 2 clef=bass", ...): 0
    // when done, or a refusal code of the import.
    int field(const std::string& text);
    // The file holds X: lines: text outside its tunes is no music.
    void expectTunes() {
        hasX = true;
        inTune = false;
    }
    // Before every music line: the header ends, and music that names no voice
    // belongs to the first voice the header declared.
    void startBody();
    // Whether the line belongs to a tune: false for free text outside tunes.
    bool readsMusic() const { return inTune; }
    // Ends the current tune at an empty line (only in files with X: lines).
    void endTune();

    // The voice that the reader's systemName names.
    AbcVoice& voice();
    // Switches to the voice of the given name (normalized to "V:<id>").
    void switchVoice(const std::string& name);
    // "V:1" for "V:1", "V: 1 clef=bass", "[V:1]" and the like.
    static std::string voiceName(const std::string& text);

    // Adds a note of the current voice at the reader's timestamp, or lengthens
    // the note tied to it. explicitAccidental: the note carries its own.
    // ABC_TOO_LONG or 0.
    int addNote(int natural, int pitch, unsigned long length, bool explicitAccidental, bool tie);
    // The notes of the current voice so far; a chord's notes are those added
    // since its start.
    size_t noteCount() { return voice().notes.size(); }
    // Multiplies the lengths of the notes from index first by numerator /
    // denominator and ties them to what follows when tie is set.
    void scaleNotes(size_t first, unsigned long numerator, unsigned long denominator, bool tie);
    // Keeps the reader's timestamp, bar and unit of the current voice.
    void saveVoice();

    // A bar line of the current voice: an overlay ends, the next bar begins.
    void barLine();
    // "&": the following notes sound from the start of the current bar.
    void overlay();
    // Octaves by which the current voice's clef moves its notes.
    int octaveShift() const;

    void repeatStart();
    // Plays the repeated stretch again; 0 or ABC_TOO_LONG.
    int repeatEnd();
    void ending(unsigned number);

    // Bar accidentals are registered only for notes that carry one; the bar
    // lines erase them only when there are some.
    void holdAccidental() { accidentalsHeld = true; }
    bool holdsAccidentals() const { return accidentalsHeld; }
    bool takeAccidentals() {
        const bool held = accidentalsHeld;
        accidentalsHeld = false;
        return held;
    }

    // The explicit accidental that the key sets for a lower-case letter.
    int keyAccidental(char letter) const;
    // Ticks of one bar of the current meter.
    unsigned long barTicks() const;

    // Writes the notes of every voice and the tempo marks into the song.
    void finish();

private:
    MidiReader& r;
    std::map<std::string, AbcVoice> voices;
    bool hasX = false;       // an X: line was read
    bool inTune = true;      // inside a tune (or in a file without X: lines)
    bool inHeader = true;    // between X: and the end of the header
    bool unitGiven = false;  // an L: field of this tune set the unit
    bool accidentalsHeld = true;
    std::string firstVoice;  // declared first in the tune
    // The key of the header, or of a K: in the body before any voice line:
    // every voice starts in it.
    AbcKey tuneKey;
    bool voiceLineMet = false;  // the body switched to a voice by name
    unsigned long tuneStart = 0;
    std::array<int, 7> keyAccidentals;
    struct Tempo {
        unsigned long tick;
        unsigned long microseconds;
    };
    std::vector<Tempo> tempos;
    std::vector<unsigned long> tuneStarts;
    std::vector<unsigned long> tunesWithTempo;  // starts of tunes with a Q: in the header
    // Octave clefs ("treble-8"): per voice, and of the tune for voices without their own.
    std::map<std::string, int> voiceOctaves;
    int tuneOctaves = 0;

    void newTune();
    AbcKey currentKey() const;
    void useKey(const AbcKey& key);
    // After a K: field: the current voice's own key, or every voice's.
    void keepKey();
    void flushNotes();
    void tempo(const std::string& value);
    void keyExtras(const std::string& value);
    void clef(const std::string& value, const std::string& voiceName);
    void sortBar(AbcVoice& v);
    unsigned long tuneEnd();
};

// The tempo of a Q: field in microseconds per quarter note, 0 when it names
// none: "1/4=142", "3/8=60", "1/4 1/8=60", "142" (quarters), with quoted
// texts before or after.
unsigned long abcTempo(const std::string& value);

// Where the comment of a field line starts: its first "%" that is not
// escaped as "\%"; the text's length when it has none.
size_t abcCommentStart(const std::string& text);

// The value of a field after its colon: leading blanks and a comment ("%"
// to the end, unless escaped) cut off.
std::string abcFieldValue(const std::string& text);

}  // namespace formats
