#pragma once
// MusicXML (partwise) import: walks the token list of the XML tokenizer and adds
// note, program-change, tempo, time-signature and text lines to the song of a
// MidiReader, copies repeated stretches, then sorts and numbers the song.
//
// The notes sound as the score means them: chord notes with the note before
// them, backups and forwards move the time inside the measure (so voices and
// staves sound together), tied notes are joined into one, a transposition
// gives the sounding pitch, and unpitched notes play their instrument's key.
//
// Runs on the thread of the command that loads the file; takes no lock.
#include <map>
#include <set>
#include <string>
#include <utility>

#include "engine/qrexception.h"

class DL_ELEMENT;
class DL_LIST;
class MidiReader;
class QR_STR;
class XmlParser;

// A failure of the import; thrown as a pointer and caught by the import itself.
class MRExc : public QRException {
public:
    MRExc(const char* message, int reason) : QRException(message, reason) {}
    // "Exception: MidiReader cannot read file. <remark> <code>"
    std::string protocol() const;
};

class MusicXmlReader {
public:
    static constexpr int CANNOT_OPEN = -1;
    static constexpr int EMPTY_FILE = -2;
    static constexpr int NOT_XML = -3;
    static constexpr int CANNOT_PARSE = -4;
    // Bars, ticks and the play clock all divide by it.
    static constexpr int BAD_DIVISIONS = -5;
    // A tempo of 0 beats per minute.
    static constexpr int BAD_TEMPO = -6;
    // A numerator outside 1-255 or a denominator other than 1, 2, 4, 8, 16, 32.
    static constexpr int BAD_TIME_SIGNATURE = -7;
    // A line would need a tick beyond eight digits.
    static constexpr int TOO_LONG = -8;
    // The document ends before its root element closes, with no note read.
    static constexpr int ENDS_EARLY = -9;
    // The root element is neither score-partwise nor score-timewise.
    static constexpr int NOT_A_SCORE = -10;
    static constexpr int GENERAL_PROBLEM = -888;

    // The reader whose fields and song the walk fills; not owned.
    MidiReader* pReader;
    // Tokenizer of the file being read; only set during the walk.
    XmlParser* pParser;
    // The text token right before the current one.
    std::string lastText;
    // Id of the current part or score-part.
    std::string partName;
    unsigned tempoEvents;
    int restFlag;
    // Value of the last first attribute read from a note or measure.
    std::string lastAttribute;
    // Repeats copy only the lines of the current part: those after this line
    // (the list's end when the part began; null for the list's start).
    bool inPart;
    DL_ELEMENT* partStart;
    // Ticks that hold a time signature. Bar numbering opens a new bar at every
    // time-signature line, so one tick must never hold two (every part of a
    // score repeats the signature).
    std::set<unsigned long> signatureTicks;

    // Time inside the measure. The tick of a moment is truncated; fraction
    // keeps what was cut (in units of 1/resolutionUnits tick), so that many
    // short notes do not drift.
    unsigned long fraction;
    unsigned long measureStart;
    // The latest moment that a voice of the measure reached.
    unsigned long measureEnd;
    unsigned long measureEndFraction;
    // The element whose duration moves the time ("backup", "forward"), or "".
    std::string moveElement;
    // The root element (the first start tag) and how many of it are open; a
    // document that never closes it ends early. Any root other than a score's
    // is refused as soon as it is met.
    std::string rootName;
    int rootDepth;
    // A timewise score: its measures hold the parts.
    bool timewise;
    // Parts whose program line is written.
    std::set<std::string> partsStarted;
    // Transposition of each part, for the parts met again measure by measure.
    std::map<std::string, std::pair<long, long>> partTranspose;
    // Sounding notes added (tie continuations not counted).
    unsigned long notesRead;

    // The current note's marks.
    bool chordFlag;
    bool tieStart;
    bool tieStop;
    bool unpitchedFlag;
    std::string noteInstrument;
    // Onset of the last note that took time: the onset of a chord note.
    bool haveChordBase;
    unsigned long chordTick;
    // Tied notes waiting for their continuation: their note-off line by channel and note.
    std::map<std::pair<unsigned, unsigned>, DL_ELEMENT*> openTies;
    // Transposition of the current part: the sounding pitch is the written one
    // plus chromatic + 12 x octaveChange semitones.
    long transposeChromatic;
    long transposeOctave;
    // The midi-instrument being read in the part list.
    std::string instrumentId;

    explicit MusicXmlReader(MidiReader* reader);
    MusicXmlReader(const MusicXmlReader&) = delete;
    MusicXmlReader& operator=(const MusicXmlReader&) = delete;

    // The lines added (copies included), or the negative code of the failure
    // after its message box. The song is sorted and numbered on success. A
    // document cut before its root element closes loads the notes read and sets
    // the reader's endsEarly; without a note it fails with ENDS_EARLY.
    int importMusicXML(const char* fileName);
    // Length of the current note in ticks.
    unsigned getXMLDuration() const;
    // MIDI note of a step (12 for C ... 23 for B) in an octave; octave 4 holds
    // middle C. Outside octaves 0-9 the step is taken without an octave offset.
    static unsigned getNoteNumber(unsigned baseNote, int octave);
    // Copies the lines from loopStart up to loopEnd (without a registered first
    // ending) behind loopEnd; returns the tick at which the import goes on: the
    // end of the repeated stretch.
    unsigned long makeLoop(unsigned long loopStart, unsigned long loopEnd, DL_LIST* list);

private:
    void walk();
    // Follows the root element through a tag token of the walk.
    void followRoot(const char* token, int kind);
    void docStart();
    void docEnd();
    void startTag(const char* token);
    void endTag(const char* token);
    void textEndTag(const std::string& tag);
    void noteEnd();
    // Adds a sounding note, or lengthens the note that a tie continues.
    void soundNote(unsigned long onset, unsigned pitch, unsigned channel, unsigned length);
    // Key and 0-based channel of an unpitched note.
    long unpitchedKey() const;
    unsigned unpitchedChannel() const;
    // Moves the time by a duration in divisions, forward or back; never back
    // before the start of the measure.
    void advance(unsigned long units);
    void retreat(unsigned long units);
    // Notes how far the measure reaches; goes to the end of the measure.
    void reachedHere();
    void toMeasureEnd();
    void repeatMark(const QR_STR& tag);
    void endingMark(const QR_STR& tag);
    void tempoMark(const QR_STR& tag);
    void addTempoLine(unsigned long tick, unsigned bar, unsigned beat, unsigned bpm);

    std::string firstAttribute(const QR_STR& tag);
    std::string attribute(const QR_STR& tag, const char* name);
    // Registry of the reader: "" when absent.
    std::string lookup(const std::string& section, const std::string& key) const;
    void remember(const std::string& section, const std::string& key, const std::string& value);
    static std::string barSection(unsigned bar);
    // Goes to the tick registered under key in the current bar, or registers
    // the current tick there when the key is new.
    void meetInBar(const std::string& key);
    // Throws TOO_LONG for a tick that does not fit the tick column.
    static void checkTick(unsigned long tick);
    // An optional sign and the leading digits after blanks; 0 when there are
    // none. Saturates instead of overflowing.
    static long number(const std::string& text);

    void trace(const char* msg) const;
    void trace(const char* msg, const char* value) const;
    void trace(const char* msg, long value) const;
};
