/*
 * Imports a MusicXML score into the reader's song. importMusicXML checks and tokenizes the file,
 * and walk hands each token to startTag, endTag, docStart or docEnd; these set the MidiReader's
 * fields and append event lines. The current time is r.timestamp in ticks; the remainder of
 * converting divisions to ticks is carried in fraction. advance, retreat, reachedHere and
 * toMeasureEnd keep that time within the measure, whose furthest point is measureEnd. Facts that
 * later tags need (channels, programs, unpitched keys, bar start ticks, first-ending ticks) are
 * kept in the pProp registry under a section and a key. Failures are thrown as new MRExc and
 * turned into the result in importMusicXML.
 */
#include "formats/musicxmlreader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/XmlParser.h"
#include "base/dvli.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "base/qr_str.h"
#include "base/qr_trace.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace {

// Registry key of a bar's start tick. It holds a blank, which no attribute
// value read from a tag can hold, so it never meets a note's key.
const char* const kMeasureKey = "measure start";

// Registry section of a midi-instrument (the blank keeps it apart from part ids
// and bar numbers).
std::string instrumentSection(const std::string& id) { return "instrument " + id; }

// Clamps before narrowing, so a value past a column's width prints as the limit: 300 with limit
// 255 gives 255.
unsigned saturate(unsigned long value, unsigned long limit) {
    return static_cast<unsigned>(value > limit ? limit : value);
}

// Only a regular file is read: a directory or a pipe would hang or mislead the walk.
bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Only 1, 2, 4, 8, 16 and 32 pass; 3 or 64 make beat-type throw BAD_TIME_SIGNATURE.
bool isPowerOfTwoDenominator(long value) {
    return value == 1 || value == 2 || value == 4 || value == 8 || value == 16 || value == 32;
}

}  // namespace

// The text for the trace and the message box: the remark, then the numeric code.
std::string MRExc::protocol() const {
    return "Exception: MidiReader cannot read file. " + remark + " " + std::to_string(code);
}

// Each instance starts outside any part, with no chord base and time at zero; MidiReader's entry
// points build a new one for every call.
MusicXmlReader::MusicXmlReader(MidiReader* reader)
    : pReader(reader),
      pParser(nullptr),
      tempoEvents(0),
      restFlag(0),
      inPart(false),
      partStart(nullptr),
      fraction(0),
      measureStart(0),
      measureEnd(0),
      measureEndFraction(0),
      rootDepth(0),
      timewise(false),
      notesRead(0),
      chordFlag(false),
      tieStart(false),
      tieStop(false),
      unpitchedFlag(false),
      haveChordBase(false),
      chordTick(0),
      transposeChromatic(0),
      transposeOctave(0) {}

// Sets a 4/4 default, checks the song, the file and its first line, tokenizes, walks, and returns
// the event count. A score that stops before its root element closes still succeeds with endsEarly
// set, as long as it sounded a note.
int MusicXmlReader::importMusicXML(const char* fileName) {
    setLastProcedure("MidiReader::importMusicXml()");
    const std::string name = fileName != nullptr ? fileName : "";
    trace("entering MidiReader::importMusicXML() file=", name.c_str());
    MidiReader& r = *pReader;
    r.taktZaehler = 4;
    r.taktNenner = 4;
    int result = 0;
    std::unique_ptr<XmlParser> parser;
    std::unique_ptr<MRExc> failure;
    try {
        // The walk appends to pm->events, so the import cannot start without it.
        if (r.pm == nullptr || r.pm->events == nullptr) {
            throw new MRExc("General problem", GENERAL_PROBLEM);
        }
        const std::string path = platform::toLocalPath(name);
        std::ifstream in;
        // The stream stays closed when the path is not a regular file, which yields CANNOT_OPEN.
        if (isRegularFile(path)) in.open(path, std::ios::binary);
        if (!in.is_open()) throw new MRExc("cannot open XML file", CANNOT_OPEN);
        std::string firstLine;
        if (!std::getline(in, firstLine)) throw new MRExc("XML file is empty", EMPTY_FILE);
        // Only the first line is checked: a file that starts directly with its root element,
        // without a declaration, gets NOT_XML.
        if (firstLine.find("<?xml") == std::string::npos) {
            throw new MRExc("XML file is not well formed", NOT_XML);
        }
        // The parser opens the file again by its path.
        in.close();
        parser.reset(new XmlParser());
        if (parser->tokenizeFile(QR_STR(path.c_str())) < 0) {
            throw new MRExc("Cannot parse the XML file", CANNOT_PARSE);
        }
        pParser = parser.get();
        r.timestamp = 0;
        r.endsEarly = false;
        walk();
        // An empty rootName means no opening tag was met; a positive depth means the root element
        // never closed.
        if (rootName.empty() || rootDepth > 0) {
            trace("the file ends early, notes read: ", static_cast<long>(notesRead));
            if (notesRead == 0) throw new MRExc("the file ends early", ENDS_EARLY);
            r.endsEarly = true;
        }
        // Capped at INT_MAX so that the count stays non-negative as an int.
        result = static_cast<int>(std::min<unsigned>(r.evCount, INT_MAX));
    } catch (MRExc* e) {
        failure.reset(e);
    } catch (...) {
        failure.reset(new MRExc("General problem", GENERAL_PROBLEM));
    }
    // The parser is freed when the function returns, so no pointer to it is kept.
    pParser = nullptr;
    if (failure) {
        trace("ERROR: ", failure->protocol().c_str());
        platform::showMessage(failure->protocol(), "Message");
        result = failure->getReason();
    }
    trace("leaving MidiReader::importMusicXML(): ", static_cast<long>(result));
    return result;
}

void MusicXmlReader::walk() {
    // The token list and the type list are walked in step; the walk stops at the end of the
    // shorter one.
    DL_ELEMENT* token = pParser->getTokenList()->get_start();
    DL_ELEMENT* type = pParser->getTypeList()->get_start();
    for (; token != nullptr && type != nullptr;
         token = token->get_next(), type = type->get_next()) {
        const char* text = token->content != nullptr ? token->content : "";
        // A missing type reads as 0 and falls to the default case.
        const int kind = std::atoi(type->content != nullptr ? type->content : "0");
        if (pReader->pTrace != nullptr) {
            std::string line = std::string("XML: tag=") + text + " type=" + std::to_string(kind);
            trace(line.c_str());
        }
        // Runs before the switch, so a document whose root is not a score throws before any of its
        // tags is handled.
        followRoot(text, kind);
        switch (kind) {
            case XmlParser::TOKEN_TEXT:
                lastText = text;
                // Text whose first byte is a blank, a control byte or the terminator is not
                // traced.
                if (static_cast<unsigned char>(text[0]) > ' ') trace("\tTEXT:", text);
                break;
            case XmlParser::TOKEN_TAG:
                startTag(text);
                break;
            case XmlParser::TOKEN_SLASH:
                // A text with a slash ("1/2") is text, not an end tag.
                if (text[0] == '<') {
                    endTag(text);
                } else {
                    lastText = text;
                }
                break;
            case XmlParser::TOKEN_START:
                docStart();
                break;
            case XmlParser::TOKEN_END:
                docEnd();
                break;
            default:
                break;
        }
    }
}

// Counts how deep the walk is inside elements named like the root. For example "<score-partwise
// version=...>" gives depth 1 and "</score-partwise>" gives 0 again, while "<score-partwise/>"
// leaves the depth as it is.
void MusicXmlReader::followRoot(const char* token, int kind) {
    if ((kind != XmlParser::TOKEN_TAG && kind != XmlParser::TOKEN_SLASH) || token[0] != '<') return;
    const size_t length = strlen(token);
    // A tag cut by the file's end closes nothing.
    if (token[length - 1] != '>') return;
    const bool endTag = token[1] == '/';
    const bool emptyElement = !endTag && token[length - 2] == '/';
    const std::string pure = pParser->getPureTag(QR_STR(token)).c_str();
    if (rootName.empty()) {
        // An end tag met before any root is ignored.
        if (endTag) return;
        rootName = pure;
        trace("root element: ", rootName.c_str());
        if (rootName != "score-partwise" && rootName != "score-timewise") {
            throw new MRExc("XML file is not a MusicXML score", NOT_A_SCORE);
        }
        timewise = rootName == "score-timewise";
    } else if (pure != rootName) {
        return;
    }
    if (endTag) {
        // The depth never goes below zero.
        if (rootDepth > 0) rootDepth--;
    } else if (!emptyElement) {
        rootDepth++;
    }
}

void MusicXmlReader::docStart() {
    trace("XML: DOC_START");
    // importMusicXML sets the time to 0 before the walk, so this text line is placed at the start.
    checkTick(pReader->timestamp);
    std::string text = "Converted from MusicXML format by " + midiUtils::getCopyrightText();
    pReader->addTextEvent(text.c_str());
}

void MusicXmlReader::docEnd() {
    trace("XML: DOC_END");
    MIDI* song = pReader->pm;
    // Scores without any sound tempo get a 100 bpm line at tick 0, bar 1, beat 1.
    if (tempoEvents == 0) addTempoLine(0, 1, 1, 100);
    // Sorting comes after every line is appended, and bar and beat numbering runs on the sorted
    // list.
    song->sortEvents();
    song->addBarBeat();
}

void MusicXmlReader::startTag(const char* token) {
    MidiReader& r = *pReader;
    QR_STR tag(token);
    QR_STR pure = pParser->getPureTag(tag);
    trace("XML: TAG_START: ", pure.c_str());
    const bool hasAttributes = pParser->getNoAttributes(tag) > 0;
    // Resets the per-note state that the note's child end tags then fill in; endTag("note") reads
    // it in noteEnd.
    if (pure == "note") {
        r.raiseNote = 0;
        r.octave = 4;
        r.note = 50;
        r.velocity = 85;
        // A note without its own duration (a grace note) takes no time.
        r.duration = 0;
        restFlag = 0;
        chordFlag = false;
        tieStart = false;
        tieStop = false;
        unpitchedFlag = false;
        noteInstrument.clear();
        trace("\ttimestamp=", static_cast<long>(r.timestamp));
    } else if (pure == "measure") {
        if (hasAttributes) {
            // The bar number is taken from the first attribute, whatever its name; text without
            // leading digits gives 0, and negative values also give 0.
            lastAttribute = firstAttribute(tag);
            r.barNo = static_cast<unsigned>(std::max(0L, number(lastAttribute)));
            r.beatNo = 1;
            const unsigned long before = r.timestamp;
            // The first time a bar number is met, its start tick is stored; a later part that
            // reaches the same bar jumps to that tick.
            meetInBar(kMeasureKey);
            // A tick read from the registry is a whole tick, so the leftover remainder is dropped.
            if (r.timestamp != before) fraction = 0;
            trace("\tmeasure=", static_cast<long>(r.barNo));
        }
        measureStart = r.timestamp;
        measureEnd = r.timestamp;
        measureEndFraction = fraction;
        haveChordBase = false;
    } else if (pure == "backup" || pure == "forward") {
        // Only the kind of move is recorded here; the duration child sets r.duration, and endTag
        // applies the move.
        moveElement = pure.c_str();
        r.duration = 0;
    } else if (pure == "unpitched") {
        unpitchedFlag = true;
    } else if (pure == "midi-instrument") {
        // Kept while the element is open, so the midi-channel and midi-unpitched inside it are
        // stored under this instrument as well.
        instrumentId = hasAttributes ? attribute(tag, "id") : std::string();
    } else if (pure == "score-part") {
        if (hasAttributes) {
            partName = firstAttribute(tag);
            trace("\tpartName=", partName.c_str());
        }
    } else if (pure == "part") {
        if (timewise) {
            // A timewise measure holds every part: each starts with the measure.
            r.timestamp = measureStart;
        } else {
            r.timestamp = 0;
            measureStart = measureEnd = measureEndFraction = 0;
            openTies.clear();
        }
        fraction = 0;
        haveChordBase = false;
        transposeChromatic = 0;
        transposeOctave = 0;
        inPart = true;
        // makeLoop copies only lines after this element, so a repeat takes none of the earlier
        // parts' lines.
        partStart = r.pm->events->get_end();
        if (hasAttributes) {
            partName = firstAttribute(tag);
            const auto transpose = partTranspose.find(partName);
            if (transpose != partTranspose.end()) {
                transposeChromatic = transpose->second.first;
                transposeOctave = transpose->second.second;
            }
            const std::string channel = lookup(partName, "channel");
            // A registered channel of 1 to 16 becomes 0 to 15; with no channel the part plays on
            // 0.
            r.channel = channel.empty() ? 0 : std::clamp(number(channel), 1L, 16L) - 1;
            const std::string program = lookup(partName, "program");
            // A part met again in the next timewise measure has its program already.
            if (!program.empty() && partsStarted.insert(partName).second) {
                const long value = std::clamp(number(program), 1L, 128L) - 1;
                checkTick(r.timestamp);
                char line[64];
                snprintf(line, sizeof line, "%08lu %05u %04u %02u 000000 %02x%02x", r.timestamp,
                         saturate(r.evCount, midiUtils::MAX_COUNT),
                         saturate(r.barNo, midiUtils::MAX_BAR),
                         saturate(r.beatNo, midiUtils::MAX_BEAT), 0xc0 + r.channel,
                         static_cast<unsigned>(value));
                r.addEvent(line);
            }
        }
    }
}

void MusicXmlReader::endTag(const char* token) {
    MidiReader& r = *pReader;
    QR_STR tag(token);
    const std::string pure = pParser->getPureTag(tag).c_str();
    trace("XML: TAG_END: ", pure.c_str());
    if (pure == "midi-channel") {
        // Stored under the part and, inside a midi-instrument, under that instrument as well;
        // unpitchedChannel looks up the instrument first.
        remember(partName, "channel", lastText);
        if (!instrumentId.empty()) remember(instrumentSection(instrumentId), "channel", lastText);
    } else if (pure == "midi-unpitched") {
        if (!instrumentId.empty()) {
            remember(instrumentSection(instrumentId), "unpitched", lastText);
        }
        // Notes that name no instrument play the part's first one.
        if (lookup(partName, "unpitched").empty()) remember(partName, "unpitched", lastText);
    } else if (pure == "midi-instrument") {
        instrumentId.clear();
    } else if (pure == "midi-program") {
        remember(partName, "program", lastText);
    } else if (pure == "sound") {
        tempoMark(tag);
    } else if (pure == "rest") {
        restFlag = 1;
    } else if (pure == "divisions") {
        const long value = number(lastText);
        // A remainder counted in the old divisions means nothing in the new ones, so both
        // fractions are cleared.
        if (value <= 0) throw new MRExc("Invalid divisions value", BAD_DIVISIONS);
        r.resolutionUnits = static_cast<unsigned>(value);
        fraction = 0;
        measureEndFraction = 0;
    } else if (pure == "alter") {
        r.raiseNote = static_cast<int>(number(lastText));
    } else if (pure == "step" || pure == "display-step") {
        // Empty text passes '\0' to midiUtils::getNoteNumber.
        r.note = midiUtils::getNoteNumber(lastText.empty() ? '\0' : lastText[0]);
    } else if (pure == "duration") {
        r.duration = static_cast<unsigned>(std::max(0L, number(lastText)));
    } else if (pure == "octave" || pure == "display-octave") {
        r.octave = static_cast<int>(number(lastText));
    } else if (pure == "staff") {
        r.channel = static_cast<unsigned>(std::max(0L, number(lastText)));
    } else if (pure == "measure") {
        // Moves to the furthest point reached in the measure, so a measure whose last voice was
        // backed up still ends at its full length.
        toMeasureEnd();
        r.barNo++;
        r.beatNo = 1;
        r.pm->taktZaehler = static_cast<short>(r.taktZaehler);
        r.pm->taktNenner = static_cast<short>(r.taktNenner);
    } else if (pure == "beats") {
        const long value = number(lastText);
        trace("<beats> detected:", lastText.c_str());
        if (value < 1 || value > 255) throw new MRExc("Invalid time signature", BAD_TIME_SIGNATURE);
        r.taktZaehler = static_cast<unsigned>(value);
    } else if (pure == "beat-type") {
        const long value = number(lastText);
        trace("<beat-type> detected:", lastText.c_str());
        if (!isPowerOfTwoDenominator(value)) {
            throw new MRExc("Invalid time signature", BAD_TIME_SIGNATURE);
        }
        // The line is inserted here, so beats must already have set taktZaehler. signatureTicks
        // keeps one time-signature line per tick, and a tick met again adds nothing.
        r.taktNenner = static_cast<unsigned>(value);
        checkTick(r.timestamp);
        if (signatureTicks.insert(r.timestamp).second &&
            r.pm->insertMeasureEvent(r.pm->events, r.timestamp, r.taktZaehler, r.taktNenner) < 0) {
            throw new MRExc("Invalid time signature", BAD_TIME_SIGNATURE);
        }
    } else if (pure == "repeat") {
        repeatMark(tag);
    } else if (pure == "ending") {
        endingMark(tag);
    } else if (pure == "note") {
        noteEnd();
    } else if (pure == "chord") {
        chordFlag = true;
    } else if (pure == "tie") {
        const std::string type = attribute(tag, "type");
        // A note in the middle of a tie chain carries both start and stop.
        if (type == "start") tieStart = true;
        if (type == "stop") tieStop = true;
    } else if (pure == "unpitched") {
        unpitchedFlag = true;
    } else if (pure == "instrument") {
        noteInstrument = attribute(tag, "id");
    } else if (pure == "backup" || pure == "forward") {
        if (moveElement == "backup") retreat(r.duration);
        if (moveElement == "forward") advance(r.duration);
        moveElement.clear();
        r.duration = 0;
        // A chord note after a backup or forward must not join the note from before the move.
        haveChordBase = false;
    } else if (pure == "chromatic") {
        transposeChromatic = std::clamp(number(lastText), -127L, 127L);
        // Kept per part so that the part's next start, in the next timewise measure for instance,
        // restores the transposition.
        partTranspose[partName] = {transposeChromatic, transposeOctave};
    } else if (pure == "octave-change") {
        transposeOctave = std::clamp(number(lastText), -10L, 10L);
        partTranspose[partName] = {transposeChromatic, transposeOctave};
    }
    // Runs for every end tag, whatever branch above it took.
    textEndTag(pure);
}

void MusicXmlReader::textEndTag(const std::string& tag) {
    static const char* const kTextTags[] = {"creator", "software", "encoding-date",
                                            "movement-title", "instrument-name"};
    for (const char* name : kTextTags) {
        if (tag == name) {
            // The listed header texts become text lines at the current tick, holding the text last
            // met.
            checkTick(pReader->timestamp);
            pReader->addTextEvent(lastText.c_str());
            return;
        }
    }
}

void MusicXmlReader::noteEnd() {
    MidiReader& r = *pReader;
    // A duration of 0 (a grace note, or any note before divisions) adds no line and does not move
    // the time.
    const unsigned length = getXMLDuration();
    if (length == 0) return;
    // A chord note sounds with the note before it and takes no time of its own;
    // one without a note before it is taken as an ordinary note.
    const bool inChord = chordFlag && haveChordBase;
    const unsigned long onset = inChord ? chordTick : r.timestamp;
    // Checks the tick of the note's last moment, so that its off line fits the column too.
    checkTick(onset + length - 1);
    if (restFlag != 0) {
        // A silent note keeps the rest's length in the list.
        r.keepEvent(onset, 1, r.channel, 0, length);
    } else {
        long pitch;
        unsigned channel = r.channel;
        if (unpitchedFlag) {
            pitch = unpitchedKey();
            channel = unpitchedChannel();
        } else {
            // For example, base note b at octave 4 with alter 1, chromatic -2 and octave-change -1
            // gives b + 48 + 1 - 2 - 12 = b + 35.
            pitch = static_cast<long>(getNoteNumber(r.note, r.octave)) + r.raiseNote +
                    transposeChromatic + 12 * transposeOctave;
        }
        // Pitches outside the MIDI range are left out; their time still passes.
        if (pitch >= 1 && pitch <= 127) {
            soundNote(onset, static_cast<unsigned>(pitch), std::min(channel, 15u), length);
        }
        r.raiseNote = 0;
    }
    if (!inChord) {
        chordTick = onset;
        haveChordBase = true;
        // Advances by the written duration in divisions rather than by length in ticks, so the
        // remainder is carried in fraction.
        advance(r.duration);
    }
}

// Adds the note, or, when it ends an open tie on the same channel and pitch, extends the tied note
// instead. openTies holds the last list element that keepEvent appended for the note that opened
// the tie.
void MusicXmlReader::soundNote(unsigned long onset, unsigned pitch, unsigned channel,
                               unsigned length) {
    MidiReader& r = *pReader;
    const auto key = std::make_pair(channel, pitch);
    const auto open = openTies.find(key);
    if (open != openTies.end()) {
        if (tieStop) {
            // The tied note sounds on: its note-off moves to the end of this one.
            const unsigned long off = onset + length - 1;
            char* line = open->second->content;
            if (line != nullptr && midiUtils::getTimestamp(line) < off) {
                char tick[24];
                snprintf(tick, sizeof tick, "%08lu", off);
                std::memcpy(line, tick, 8);
            }
            // A note that both stops and starts a tie keeps the chain open for the next stop.
            if (!tieStart) openTies.erase(open);
            return;
        }
        // The tie led to nothing: its note ends where it was written to end.
        openTies.erase(open);
    }
    r.keepEvent(onset, pitch, channel, r.velocity, length);
    // Counts only notes that got their own lines; extending a tie does not count.
    notesRead++;
    if (tieStart && r.pm->events->get_end() != nullptr) openTies[key] = r.pm->events->get_end();
}

// The instrument the note names comes first, then the part's first unpitched key, then the
// displayed pitch.
long MusicXmlReader::unpitchedKey() const {
    const MidiReader& r = *pReader;
    std::string key;
    if (!noteInstrument.empty()) key = lookup(instrumentSection(noteInstrument), "unpitched");
    if (key.empty()) key = lookup(partName, "unpitched");
    // midi-unpitched counts the keys from 1.
    if (!key.empty()) return std::clamp(number(key), 1L, 128L) - 1;
    // Without one the note plays the pitch at which it is displayed.
    return static_cast<long>(getNoteNumber(r.note, r.octave));
}

unsigned MusicXmlReader::unpitchedChannel() const {
    std::string channel;
    if (!noteInstrument.empty()) {
        channel = lookup(instrumentSection(noteInstrument), "channel");
    }
    if (channel.empty()) channel = lookup(partName, "channel");
    // Percussion plays on channel 10 unless the part names its own channel.
    if (channel.empty()) return 9;
    return static_cast<unsigned>(std::clamp(number(channel), 1L, 16L) - 1);
}

// Converts divisions to ticks as basicDuration * units / resolutionUnits and carries the remainder
// in fraction. For example, with basicDuration 480 and divisions 7, one unit gives 68 ticks and
// leaves 4; a second unit raises the remainder to 8, which gives 69 ticks and leaves 1, so 137
// ticks in all. Before divisions are set the time does not move.
void MusicXmlReader::advance(unsigned long units) {
    MidiReader& r = *pReader;
    if (r.resolutionUnits == 0) return;
    const unsigned long long total = static_cast<unsigned long long>(r.basicDuration) * units;
    unsigned long long ticks = total / r.resolutionUnits;
    fraction += static_cast<unsigned long>(total % r.resolutionUnits);
    if (fraction >= r.resolutionUnits) {
        fraction -= r.resolutionUnits;
        ticks++;
    }
    // The time may reach the moment after the last tick; a line placed there is refused.
    if (ticks > midiUtils::MAX_TICK + 1 || r.timestamp + ticks > midiUtils::MAX_TICK + 1) {
        throw new MRExc("The score is too long", TOO_LONG);
    }
    r.timestamp += static_cast<unsigned long>(ticks);
    reachedHere();
}

// Subtracts like advance, borrowing a tick from fraction when the remainder to remove is larger.
// For example, with fraction 1, a remainder of 4 and divisions 7, one extra tick is taken and
// fraction becomes 4.
void MusicXmlReader::retreat(unsigned long units) {
    MidiReader& r = *pReader;
    if (r.resolutionUnits == 0) return;
    const unsigned long long total = static_cast<unsigned long long>(r.basicDuration) * units;
    unsigned long long ticks = total / r.resolutionUnits;
    const unsigned long cut = static_cast<unsigned long>(total % r.resolutionUnits);
    unsigned long rest = fraction;
    if (cut > rest) {
        rest += r.resolutionUnits;
        ticks++;
    }
    rest -= cut;
    // A backup never leaves its measure.
    if (r.timestamp < measureStart || ticks > r.timestamp - measureStart) {
        r.timestamp = measureStart;
        fraction = 0;
        return;
    }
    r.timestamp -= static_cast<unsigned long>(ticks);
    fraction = rest;
}

void MusicXmlReader::reachedHere() {
    const unsigned long now = pReader->timestamp;
    // The furthest point is compared as a pair of tick and fraction.
    if (now > measureEnd || (now == measureEnd && fraction > measureEndFraction)) {
        measureEnd = now;
        measureEndFraction = fraction;
    }
}

void MusicXmlReader::toMeasureEnd() {
    reachedHere();
    pReader->timestamp = measureEnd;
    fraction = measureEndFraction;
}

// Only a sound tag with a tempo attribute counts; a non-positive value throws BAD_TEMPO. The bpm
// is capped before narrowing, and tempoEvents keeps docEnd from adding its default.
void MusicXmlReader::tempoMark(const QR_STR& tag) {
    if (pParser->getAttribute(tag, QR_STR("tempo")).empty()) return;
    const std::string value = attribute(tag, "tempo");
    trace("<sound> detected:", value.c_str());
    const long bpm = number(value);
    if (bpm <= 0) throw new MRExc("Invalid tempo", BAD_TEMPO);
    addTempoLine(pReader->timestamp, pReader->barNo, pReader->beatNo,
                 static_cast<unsigned>(std::min(bpm, 60000000L)));
    tempoEvents++;
}

void MusicXmlReader::addTempoLine(unsigned long tick, unsigned bar, unsigned beat, unsigned bpm) {
    checkTick(tick);
    // Capped to the three data bytes of a set-tempo meta line, "5103" followed by six hex digits.
    unsigned long tempo = std::min(midiUtils::getDurationFromBpm(bpm), 0xffffffUL);
    char data[16];
    snprintf(data, sizeof data, "5103%06lx", tempo);
    // Count 0 keeps the line in front of the other lines of its tick; makeLoop also keeps count 0
    // in its copies of these lines.
    std::string line = midiUtils::makeEvent(tick, 0, bar, beat, 0, 0xff) + data;
    pReader->pm->events->append(line.c_str());
}

void MusicXmlReader::repeatMark(const QR_STR& tag) {
    MidiReader& r = *pReader;
    const std::string direction = attribute(tag, "direction");
    trace("\tvalue:", direction.c_str());
    if (direction == "forward") {
        // A backward repeat with no forward one before it uses whatever loopStart holds.
        r.loopStart = r.timestamp;
        trace("loop start mark at bar:", static_cast<long>(r.barNo));
        checkTick(r.timestamp);
        r.addTextEvent("Quorin:repeat1");
    } else if (direction == "backward") {
        toMeasureEnd();
        r.loopEnd = r.timestamp;
        trace("loop end mark at bar:", static_cast<long>(r.barNo));
        trace("\tloopStart=", static_cast<long>(r.loopStart));
        trace("\tloopEnd=", static_cast<long>(r.loopEnd));
        checkTick(r.timestamp);
        r.addTextEvent("Quorin:repeat2");
        // makeLoop reads the first-ending ticks from the registry; they are erased afterwards so
        // that a later repeat does not skip them too.
        r.timestamp = makeLoop(r.loopStart, r.loopEnd, r.pm->events);
        r.pProp->erase("endingstart", "1");
        r.pProp->erase("endingstop", "1");
        // The measure goes on behind the copy.
        fraction = 0;
        // The measure goes on behind the copy, so its end moves there; ties opened before the copy
        // are dropped.
        measureEnd = r.timestamp;
        measureEndFraction = 0;
        haveChordBase = false;
        openTies.clear();
    }
}

void MusicXmlReader::endingMark(const QR_STR& tag) {
    MidiReader& r = *pReader;
    const std::string number = attribute(tag, "number");
    const std::string type = attribute(tag, "type");
    std::string line = "<ending> detected: number=" + number + " type=";
    trace(line.c_str(), type.c_str());
    // An ending stops at the end of its measure.
    if (type == "stop" || type == "discontinue") toMeasureEnd();
    if (type == "start") {
        checkTick(r.timestamp);
        r.addTextEvent(("Quorin:ending" + number).c_str());
    }
    // Only the first ending is recorded, under section "ending<type>" and key "1". For example, a
    // start at 3840 and a stop at 5760 make makeLoop leave the lines of ticks 3840 to 5760 out of
    // the copy.
    if (number == "1") remember("ending" + type, "1", std::to_string(r.timestamp));
}

unsigned MusicXmlReader::getXMLDuration() const {
    const MidiReader& r = *pReader;
    if (r.resolutionUnits == 0) return 0;
    const unsigned long long ticks =
        static_cast<unsigned long long>(r.basicDuration) * r.duration / r.resolutionUnits;
    return static_cast<unsigned>(std::min<unsigned long long>(ticks, UINT_MAX));
}

unsigned MusicXmlReader::getNoteNumber(unsigned baseNote, int octave) {
    // An octave outside 0 to 9 leaves the base note unchanged.
    if (octave < 0 || octave > 9) return baseNote;
    return baseNote + 12 * static_cast<unsigned>(octave);
}

// The value of the tag's first attribute, whatever its name.
std::string MusicXmlReader::firstAttribute(const QR_STR& tag) {
    return pParser->getPlainAttributeValue(pParser->getAttribute(tag, 0)).c_str();
}

std::string MusicXmlReader::attribute(const QR_STR& tag, const char* name) {
    return pParser->getPlainAttributeValue(pParser->getAttribute(tag, QR_STR(name))).c_str();
}

// Callers treat an empty value as not set.
std::string MusicXmlReader::lookup(const std::string& section, const std::string& key) const {
    return pReader->pProp->get(section.c_str(), key.c_str());
}

void MusicXmlReader::remember(const std::string& section, const std::string& key,
                              const std::string& value) {
    pReader->pProp->add(section.c_str(), key.c_str(), value.c_str());
}

// Bar sections are plain numbers; keys and sections holding a blank stay apart from them.
std::string MusicXmlReader::barSection(unsigned bar) { return std::to_string(bar); }

// For example, if part P1 reaches bar 2 at tick 1920, part P2 jumps to 1920 at its own bar 2, even
// when its bar 1 ran shorter.
void MusicXmlReader::meetInBar(const std::string& key) {
    const std::string section = barSection(pReader->barNo);
    const std::string tick = lookup(section, key);
    if (!tick.empty()) {
        pReader->timestamp = std::strtoul(tick.c_str(), nullptr, 10);
    } else {
        remember(section, key, std::to_string(pReader->timestamp));
    }
}

void MusicXmlReader::checkTick(unsigned long tick) {
    if (tick > midiUtils::MAX_TICK) throw new MRExc("The score is too long", TOO_LONG);
}

// Reads optional blanks, an optional sign and leading digits; it stops at the first other
// character. So "2.5" gives 2, "" or "abc" gives 0, and the value is capped at INT_MAX after each
// digit, so "99999999999" gives INT_MAX.
long MusicXmlReader::number(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) i++;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++) {
        value = std::min<long>(value * 10 + (text[i] - '0'), INT_MAX);
    }
    return negative ? -value : value;
}

// Nothing is built or written unless the reader has a trace.
void MusicXmlReader::trace(const char* msg) const {
    if (pReader->pTrace != nullptr) pReader->pTrace->trace(msg);
}

void MusicXmlReader::trace(const char* msg, const char* value) const {
    if (pReader->pTrace != nullptr) pReader->pTrace->trace(msg, value);
}

void MusicXmlReader::trace(const char* msg, long value) const {
    if (pReader->pTrace != nullptr) pReader->pTrace->trace(msg, value);
}

// The reader's own entry points; the walk keeps its state in a MusicXmlReader.
int MidiReader::importMusicXML(const char* fileName) {
    // A fresh MusicXmlReader per call, so the walk state lasts only for this import.
    return MusicXmlReader(this).importMusicXML(fileName);
}

// Uses only the reader's basicDuration, duration and resolutionUnits.
unsigned MidiReader::getXMLDuration() { return MusicXmlReader(this).getXMLDuration(); }

unsigned MidiReader::getNoteNumber(unsigned baseNote, int octave) {
    return MusicXmlReader::getNoteNumber(baseNote, octave);
}

// Outside an import there is no current part: the stretch is taken from the whole list.
unsigned long MidiReader::makeLoop(unsigned long loopStart, unsigned long loopEnd, DL_LIST* list) {
    // signatureTicks also starts empty here, so only duplicates within this one copy are left out.
    return MusicXmlReader(this).makeLoop(loopStart, loopEnd, list);
}
