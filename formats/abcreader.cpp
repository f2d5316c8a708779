// ABC import: a line scanner that turns a tune into note and text event lines,
// one channel per voice.
#include "formats/abcreader.h"

#include <wx/string.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <istream>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abc_key.h"
#include "formats/abc_music.h"
#include "formats/abc_tune.h"
#include "formats/midireader.h"
#include "platform/text.h"

namespace {

using namespace formats::abcreg;

// Numbers in fields saturate here: far beyond any usable length or meter.
const unsigned long NUMBER_LIMIT = 1000000000UL;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool isField(const char* text) {
    return std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
}

// Reads the decimal number at text[*pos]; false when no digit stands there.
bool readNumber(const std::string& text, size_t* pos, unsigned long* value) {
    size_t p = *pos;
    unsigned long n = 0;
    while (p < text.size() && std::isdigit(static_cast<unsigned char>(text[p]))) {
        n = n * 10 + static_cast<unsigned long>(text[p] - '0');
        if (n > NUMBER_LIMIT) n = NUMBER_LIMIT;
        ++p;
    }
    if (p == *pos) return false;
    *pos = p;
    *value = n;
    return true;
}

// One line of text ended by LF, CR or CR LF; false at the end of the stream.
bool nextLine(std::istream& in, std::string* line) {
    line->clear();
    int c = in.get();
    if (c == EOF) return false;
    while (c != EOF && c != '\n' && c != '\r') {
        *line += static_cast<char>(c);
        c = in.get();
    }
    if (c == '\r' && in.peek() == '\n') in.get();
    return true;
}

// Where the comment of a music line starts: its first "%" outside a quoted
// text; the line's length when it has none.
size_t musicCommentStart(const std::string& music) {
    bool quoted = false;
    for (size_t i = 0; i < music.size(); ++i) {
        if (music[i] == '"') quoted = !quoted;
        if (music[i] == '%' && !quoted) return i;
    }
    return music.size();
}

// A line whose text, before end and blanks aside, ends in a backslash goes on
// in the next line: the backslash and what follows it are cut off, the blanks
// before it kept.
bool cutContinuation(std::string* text, size_t end) {
    if (end == 0) return false;
    const size_t last = text->find_last_not_of(" \t", end - 1);
    if (last == std::string::npos || (*text)[last] != '\\') return false;
    text->erase(last);
    return true;
}

bool cutFieldContinuation(std::string* field) {
    return cutContinuation(field, formats::abcCommentStart(*field));
}

std::string number(unsigned long value) { return std::to_string(value); }

// "V:1 clef=bass" for a music line that starts with "[V:1 clef=bass]"; empty
// for other lines.
std::string voicePrefix(const std::string& line) {
    size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line.compare(start, 3, "[V:") != 0) return std::string();
    size_t close = line.find(']', start);
    return line.substr(start + 1, close == std::string::npos ? close : close - start - 1);
}

bool hasTempo(DL_LIST* events) {
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if (strlen(l) > 33 && strncmp(l + 30, "ff51", 4) == 0) return true;
    }
    return false;
}

}  // namespace

namespace formats {

std::string abcErrorReply(int code) {
    switch (code) {
        case ABC_BAD_UNIT_LENGTH:
            return "ERROR=Invalid unit note length";
        case ABC_BAD_METER:
            return "ERROR=Invalid time signature";
        case ABC_TOO_LONG:
            return "ERROR=ABC tune too long";
        case ABC_NO_TUNE:
            return "ERROR=No ABC tune in the file (no X: or K: line)";
        default:
            return "ERROR=Could not open the ABC file";
    }
}

int readAbcFile(MIDI* song, const char* fileName, int logging, std::string* errorReply) {
    int result = ABC_CANNOT_OPEN;
    if (song != nullptr && fileName != nullptr) {
        MidiReader reader(fileName, song);
        reader.setLogging(logging);
        result = reader.readABC(fileName);
    }
    if (result < 0 && errorReply != nullptr) *errorReply = abcErrorReply(result);
    return result;
}

}  // namespace formats

int MidiReader::readABC() { return readABC(fileName.c_str()); }

int MidiReader::readABC(const char* name) {
    setLastProcedure("MidiReader::readABC()");
    if (name == nullptr) name = "";
    trace("entering MidiReader::readABC() file=", name);
    std::ifstream in;
    if (*name != '\0') in.open(platform::toLocalPath(name), std::ios::binary);
    if (pm == nullptr || !in) {
        trace("ERROR: cannot read file:", name);
        return formats::ABC_CANNOT_OPEN;
    }
    if (pm->events == nullptr) pm->setList(new DL_LIST());
    pm->events->clear_and_free();
    if (pm->division <= 0) pm->division = 240;
    basicDuration = static_cast<unsigned>(pm->division);
    timestamp = 0;
    std::string credit = "Converted from ABC format by " + midiUtils::getCopyrightText();
    addTextEvent(credit.c_str());

    int result = parseABCFile(in);
    if (result >= 0) {
        // Sorted first, so that the tempo goes before the earliest note of all voices.
        pm->sortEvents();
        // A tune without notes keeps only its texts.
        if (!hasTempo(pm->events) && pm->getNextAudibleEvent(1, 1) != nullptr) {
            pm->insertTempoEvent("1:1:100");
        }
        pm->addBarBeat();
        pm->updateChannelsUsed();
    }
    trace("leaving MidiReader::readABC() channelsUsed=", pm->getChannelsUsed());
    trace("MidiReader::readABC() returns: ", static_cast<long>(result));
    return result;
}

int MidiReader::parseABCFile(std::istream& file) {
    setLastProcedure("MidiReader::parseABCFile()");
    barNo = 1;
    beatNo = 1;
    timestamp = 0;
    raiseNote = 0;
    aufloesung = 0;
    formats::AbcTune tune(*this);
    std::string line;
    std::string music;
    bool continued = false;
    unsigned long lineCount = 0;
    int rc = 0;
    auto readMusic = [&]() {
        initABCReader(music.c_str());
        hasContinuation = 0;
        shortenFollowing = 0;
        raiseNote = 0;
        shortenActual = 0;
        grouping = 0;
        groupPart = 0;
        if (tune.takeAccidentals()) resetBarRegistry();
        int result = formats::scanAbcMusic(*this, tune);
        tune.saveVoice();
        music.clear();
        continued = false;
        return result;
    };
    std::vector<std::string> lines;
    bool inText = false;
    // A text is an ABC tune only where a tune's X: or K: line stands in it.
    bool holdsTune = false;
    while (nextLine(file, &line)) {
        // A text block, from "%%begintext" to "%%endtext", is no music.
        if (line.compare(0, 11, "%%begintext") == 0) inText = true;
        if (inText) {
            if (line.compare(0, 9, "%%endtext") == 0) inText = false;
            continue;
        }
        if (line.compare(0, 2, "X:") == 0) tune.expectTunes();
        if (line.compare(0, 2, "X:") == 0 || line.compare(0, 2, "K:") == 0) holdsTune = true;
        lines.push_back(line);
    }
    if (!holdsTune) {
        trace("ERROR: no X: or K: line, the file holds no ABC tune");
        return formats::ABC_NO_TUNE;
    }
    for (size_t index = 0; rc >= 0 && index < lines.size(); ++index) {
        line = std::move(lines[index]);
        lineCount++;
        // A field line ending in "\" goes on in the next line (comments in
        // between are passed over); an empty line ends it.
        if (isField(line.c_str()) && cutFieldContinuation(&line)) {
            while (index + 1 < lines.size()) {
                const std::string& following = lines[index + 1];
                if (following.find_first_not_of(" \t") == std::string::npos) break;
                ++index;
                lineCount++;
                if (following[0] == '%') continue;
                line += following;
                if (!cutFieldContinuation(&line)) break;
            }
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            // An empty line ends a tune.
            if (continued) rc = readMusic();
            if (!line.empty() || !continued) tune.endTune();
            continue;
        }
        if (line[0] == '%') {
            trace("comment:", line.c_str());
            continue;
        }
        // "+:" continues the field line before it.
        if (isField(line.c_str()) || line.compare(0, 2, "+:") == 0) {
            // A field ends a continued music line: its music comes first.
            if (continued) rc = readMusic();
            if (rc >= 0) rc = tune.field(line);
            trace("MidiReader::parseABCFile(): line will be ignored");
            continue;
        }
        if (!tune.readsMusic()) continue;
        // A piece of one character still belongs to a continued line.
        if (line.size() < 2 && !continued) continue;
        if (continued) {
            music += line;
        } else {
            tune.startBody();
            const std::string name = voicePrefix(line);
            if (!name.empty()) rc = tune.field(name);
            music = line.substr(static_cast<size_t>(analyzeABCSystemName(line.c_str())));
        }
        if (rc < 0) break;
        if (cutContinuation(&music, musicCommentStart(music))) {
            continued = true;
            continue;
        }
        rc = readMusic();
    }
    if (rc >= 0 && continued) rc = readMusic();
    if (rc >= 0) tune.finish();
    trace("leaving MidiReader::readABCFile()");
    trace("lines read=", static_cast<long>(lineCount));
    return rc < 0 ? rc : static_cast<int>(barNo);
}

int MidiReader::analyzeABCMetaInformation(const char* text) {
    setLastProcedure("MidiReader::analyzeABCMetaInformation()");
    if (text == nullptr || !isField(text)) return 0;
    std::string field(text);
    size_t close = field.find(']');
    int used = static_cast<int>(close == std::string::npos ? field.size() : close + 1);
    std::string value = formats::abcFieldValue(field.substr(0, close));
    const unsigned division =
        static_cast<unsigned>(pm != nullptr && pm->division > 0 ? pm->division : 240);
    switch (text[0]) {
        case 'K': {
            formats::abcKey(value, &keyName, &keyMode);
            trace("keyName=", keyName.c_str());
            trace("keyMode=", keyMode.c_str());
            break;
        }
        case 'M': {
            // The unit length follows from the meter only where no L: field
            // gives it; the tune's field handling sets it.
            unsigned long zaehler = 4;
            unsigned long nenner = 4;
            size_t pos = 0;
            if (!value.empty() && std::isdigit(static_cast<unsigned char>(value[0]))) {
                readNumber(value, &pos, &zaehler);
                if (pos < value.size() && value[pos] == '/') {
                    ++pos;
                    if (!readNumber(value, &pos, &nenner)) nenner = 4;
                }
            }
            // Only denominators that the time-signature line can hold give a beat.
            if (nenner == 0 || nenner > 32 || (nenner & (nenner - 1)) != 0 || zaehler > 255 ||
                zaehler == 0) {
                trace("ERROR: unusable meter:", text);
                return formats::ABC_BAD_METER;
            }
            taktZaehler = static_cast<unsigned>(zaehler);
            taktNenner = static_cast<unsigned>(nenner);
            if (pm == nullptr ||
                pm->insertMeasureEvent(pm->events, timestamp, taktZaehler, taktNenner) < 0) {
                return formats::ABC_BAD_METER;
            }
            break;
        }
        case 'L': {
            // L:x/y; without "/" a number stands for whole notes.
            size_t slash = value.find('/');
            size_t pos = 0;
            unsigned long x = 1;
            unsigned long y = 0;
            bool readable = readNumber(value, &pos, &x);
            if (slash != std::string::npos) {
                pos = slash + 1;
                readable = readNumber(value, &pos, &y);
            } else {
                y = 1;
            }
            if (!readable || y == 0 || x == 0 || division * 4 * x / y == 0 ||
                division * 4 * x / y > midiUtils::MAX_TICK) {
                trace("ERROR: unusable unit note length:", text);
                return formats::ABC_BAD_UNIT_LENGTH;
            }
            basicDuration = static_cast<unsigned>(division * 4 * x / y);
            trace("new basic duration=", static_cast<long>(basicDuration));
            break;
        }
        case 'T':
        case 'C':
            addTextEvent(value.c_str());
            break;
        case 'V': {
            // A voice is declared once; it starts with its tune.
            std::string voice = formats::AbcTune::voiceName(field);
            if (voice.empty() || *pProp->get(VOICE_CHANNEL, voice.c_str()) != '\0') break;
            const char* start = pProp->get(TUNE, "start");
            pProp->replace(VOICE_TICK, voice.c_str(), *start != '\0' ? start : "0");
            pProp->replace(VOICE_CHANNEL, voice.c_str(), number(noChannels).c_str());
            noChannels++;
            if (field.find("clef=bass") != std::string::npos) {
                pProp->replace(VOICE_CLEF, voice.c_str(), "bass");
            }
            break;
        }
        default:
            break;
    }
    return used;
}

int MidiReader::analyzeABCSystemName(const char* line) {
    if (line == nullptr) return 0;
    std::string name = voicePrefix(line);
    if (name.empty()) return 0;
    const char* close = strchr(line, ']');
    systemName = formats::AbcTune::voiceName(name);
    formats::restoreVoice(*this, systemName);
    trace("timestamp restored=", static_cast<long>(timestamp));
    trace("channel restored=", static_cast<long>(channel));
    trace("barNo restored=", static_cast<long>(barNo));
    trace("basicDuration restored=", static_cast<long>(basicDuration));
    if (key == 1) trace("bass key!");
    return close != nullptr ? static_cast<int>(close - line) + 1 : 0;
}

void MidiReader::initABCReader(const char* text) {
    inChord = 0;
    inTie = 0;
    octave = 0;
    ignore = 0;
    note = 0;
    hasContinuation = 0;
    duration = static_cast<unsigned>(pm != nullptr && pm->division > 0 ? pm->division : 240);
    readBuf = text != nullptr ? text : "";
    readPos = 0;
}

char MidiReader::read() {
    while (readPos < readBuf.size()) {
        char c = readBuf[readPos++];
        if (!isBlank(c)) return c;
    }
    return '\0';
}

void MidiReader::pushback() {
    if (readPos > 0) readPos--;
}

namespace {

// A note or rest token: its letter, then octave marks, length digits and
// slashes, broken-rhythm marks and a tie; any other character ends it and is
// left for the scan.
std::string readToken(MidiReader& r) {
    static const char* const follows = ",'0123456789/<>-";
    std::string token;
    for (char c = r.read(); c != '\0'; c = r.read()) {
        // ".-" is a dotted tie.
        if (!token.empty() && c == '.' && r.readPos < r.readBuf.size() &&
            r.readBuf[r.readPos] == '-') {
            c = r.readBuf[r.readPos++];
        }
        if (!token.empty() && strchr(follows, c) == nullptr) {
            r.pushback();
            break;
        }
        token += c;
    }
    return token;
}

// The digits at *p (saturating); 0 without any.
unsigned long digitsAt(const char** p) {
    unsigned long n = 0;
    while (**p >= '0' && **p <= '9') {
        n = std::min(n * 10 + static_cast<unsigned long>(**p - '0'), NUMBER_LIMIT);
        ++*p;
    }
    return n;
}

}  // namespace

std::string MidiReader::readABCNote() { return readToken(*this); }

std::string MidiReader::readABCRest() { return readToken(*this); }

float MidiReader::getABCDuration(const char* token) {
    if (token == nullptr || *token == '\0') return 0.0f;
    // Past the letter and its octave marks: a numerator, then slashes with
    // or without a denominator ("3/2", "/", "//", "/4"); 0 counts as none.
    const char* p = token + 1;
    while (*p == ',' || *p == '\'') ++p;
    double numerator = static_cast<double>(digitsAt(&p));
    if (numerator == 0) numerator = 1;
    double denominator = 1;
    while (*p == '/') {
        ++p;
        unsigned long d = digitsAt(&p);
        denominator *= d == 0 ? 2 : static_cast<double>(d);
        if (denominator > static_cast<double>(NUMBER_LIMIT)) break;
    }
    // Each further ">" halves the shorter note again: A>>B is 7/4 and 1/4.
    int longer = 0;
    int shorter = 0;
    for (const char* q = token; *q != '\0'; ++q) {
        if (*q == '>') longer++;
        if (*q == '<') shorter++;
    }
    if (longer > 0 || shorter > 0) {
        const float part = 1.0f / static_cast<float>(1 << std::min(std::max(longer, shorter), 8));
        shortenActual = longer > 0 ? 2.0f - part : part;
        shortenFollowing = longer > 0 ? part : 2.0f - part;
    }
    return static_cast<float>(numerator / denominator);
}

unsigned MidiReader::getDuration(const char* token) {
    double ticks = static_cast<double>(basicDuration) * getABCDuration(token);
    if (shortenActual != 0.0f) {
        ticks *= shortenActual;
    } else if (shortenFollowing != 0.0f) {
        ticks *= shortenFollowing;
        shortenFollowing = 0.0f;
    }
    shortenActual = 0.0f;
    // Beyond the tick column the tune is refused anyway.
    const double limit = static_cast<double>(midiUtils::MAX_TICK) + 1;
    return static_cast<unsigned>(std::min(std::floor(ticks + 0.5), limit));
}

int MidiReader::getNoteModification(const char* token, const char* tonality, const char* mode) {
    wxString noteText(token != nullptr ? token : "");
    wxString keyText(tonality != nullptr ? tonality : "");
    wxString modeText(mode != nullptr ? mode : "");
    int result = midiUtils::getNoteModification(noteText, keyText, modeText);
    if (pTrace != nullptr) {
        pTrace->trace("getNoteModification(): note=", token != nullptr ? token : "");
        pTrace->trace("\tkey=", tonality != nullptr ? tonality : "");
        pTrace->trace("\tmode=", mode != nullptr ? mode : "");
        pTrace->trace("\treturn value=", result);
    }
    return result;
}

void MidiReader::keepEvent(unsigned vel) {
    setLastProcedure("MidiReader::keepEvent(1)");
    // A clef changes how notes are written, not how they sound.
    keepEvent(note, vel);
}

void MidiReader::keepEvent(unsigned noteNo, unsigned vel) {
    setLastProcedure("MidiReader::keepEvent(2)");
    keepEvent(timestamp, noteNo, channel, vel, duration);
    note = 0;
}

void MidiReader::resetBarRegistry() { formats::eraseSection(*this, BAR_ACCIDENTALS); }
