// ABC import: a line scanner that turns a tune into note and text event lines,
// one channel per voice.
#include "formats/abcreader.h"

#include <wx/string.h>

#include <cctype>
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
#include "formats/midireader.h"
#include "platform/text.h"

namespace {

const char* const VOICE_TICK = "MidiReader";
const char* const VOICE_CHANNEL = "MidiReaderC";
const char* const VOICE_CLEF = "MidiReaderK";
const char* const VOICE_BAR = "MidiReaderB";
const char* const VOICE_UNIT = "MidiReaderBD";
const char* const BAR_ACCIDENTALS = "MidiReaderRaiseNote";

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

// A music line whose last character (blanks aside) is a backslash goes on in
// the next line: the backslash and the blanks before it are cut off.
bool cutContinuation(std::string* music) {
    size_t end = music->find_last_not_of(" \t");
    if (end == std::string::npos || (*music)[end] != '\\') return false;
    music->erase(end);
    return true;
}

std::string number(unsigned long value) { return std::to_string(value); }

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

namespace {

// The scan of one music line; its text collects a quoted text.
class MusicLine {
public:
    explicit MusicLine(MidiReader& reader) : r(reader), barStart(reader.timestamp) {}

    // 0, or the refusal code of an inline field or of a tick too large.
    int scan();

private:
    MidiReader& r;
    unsigned long barStart;
    std::string text;

    int inlineField();
    void tuplet();
    void barLine();
    void rest();
    int noteEvent();
    int registeredAccidental(unsigned natural);
};

int MusicLine::scan() {
    for (char c = r.read(); c != '\0'; c = r.read()) {
        if (c == '"') {
            if (r.ignore == 0) {
                r.ignore = 1;
                text.clear();
            } else {
                r.ignore = 0;
                r.addTextEvent(text.c_str());
            }
            continue;
        }
        if (r.ignore != 0) {
            text += c;
            continue;
        }
        int rc = 0;
        switch (c) {
            case '[':
                rc = inlineField();
                break;
            case ']':
                // A bracket that closes no chord (as in "|]") takes no time.
                if (r.inChord != 0) {
                    r.timestamp += r.duration;
                    r.inChord = 0;
                }
                break;
            case '(':
                tuplet();
                break;
            case ')':
                r.inTie = 0;
                break;
            case '|':
                barLine();
                break;
            case ':':
                r.loopStart = r.timestamp;
                r.loopEnd = 0;
                break;
            case 'z':
            case 'Z':
                rest();
                break;
            case '_':
                r.raiseNote = -1;
                break;
            case '=':
                r.aufloesung = 1;
                break;
            case '^':
            case '#':
                r.raiseNote = 1;
                break;
            case '\\':
                r.hasContinuation = 1;
                break;
            case 'C':
            case 'D':
            case 'E':
            case 'F':
            case 'G':
            case 'A':
            case 'B':
            case 'c':
            case 'd':
            case 'e':
            case 'f':
            case 'g':
            case 'a':
            case 'b':
                rc = noteEvent();
                break;
            default:
                break;
        }
        if (rc < 0) return rc;
        if (r.timestamp > midiUtils::MAX_TICK) return formats::ABC_TOO_LONG;
    }
    return 0;
}

// After "[": an inline field up to its "]", an ending ("[1", "[2") or bar mark
// ("[|"), which need nothing more here, or the start of a chord.
int MusicLine::inlineField() {
    const std::string& buf = r.readBuf;
    size_t pos = r.readPos;
    if (pos + 1 < buf.size() && isField(buf.c_str() + pos)) {
        size_t close = buf.find(']', pos);
        std::string field = buf.substr(pos, close == std::string::npos ? close : close - pos);
        r.readPos = static_cast<unsigned>(close == std::string::npos ? buf.size() : close + 1);
        int rc = r.analyzeABCMetaInformation(field.c_str());
        return rc < 0 ? rc : 0;
    }
    if (pos < buf.size() &&
        (std::isdigit(static_cast<unsigned char>(buf[pos])) || buf[pos] == '|')) {
        return 0;
    }
    r.inChord = 1;
    r.duration = 0;
    return 0;
}

void MusicLine::tuplet() {
    char next = r.read();
    if (next == '3' || next == '5' || next == '6' || next == '7' || next == '9') {
        r.grouping = static_cast<unsigned>(next - '0');
        r.groupPart = r.grouping;
        return;
    }
    if (next != '\0') r.pushback();
    r.inTie = 1;
}

void MusicLine::barLine() {
    r.raiseNote = 0;
    if (r.pTrace != nullptr) {
        char msg[96];
        snprintf(msg, sizeof msg, "end of barNo=%u ticks_in_bar=%lu", r.barNo,
                 r.timestamp - barStart);
        r.pTrace->trace(msg);
    }
    r.barNo++;
    barStart = r.timestamp;
    r.resetBarRegistry();
    r.grouping = 0;
    r.groupPart = 0;
}

void MusicLine::rest() {
    r.pushback();
    std::string token = r.readABCRest();
    r.timestamp += r.getDuration(token.c_str());
}

int MusicLine::registeredAccidental(unsigned natural) {
    const char* value = r.pProp->get(BAR_ACCIDENTALS, number(natural).c_str());
    return static_cast<int>(strtol(value, nullptr, 10));
}

int MusicLine::noteEvent() {
    r.pushback();
    std::string token = r.readABCNote();
    int natural = static_cast<int>(midiUtils::getNoteNumber(token[0]));
    r.octave = std::isupper(static_cast<unsigned char>(token[0])) ? 4 : 5;
    if (token.find('\'') != std::string::npos) r.octave++;
    if (token.find(',') != std::string::npos) r.octave--;
    natural += 12 * r.octave;
    r.duration = r.getDuration(token.c_str());
    if (r.timestamp + r.duration > midiUtils::MAX_TICK) return formats::ABC_TOO_LONG;
    // An accidental holds for the same pitch up to the next bar line.
    if (r.raiseNote != 0) {
        r.pProp->replace(BAR_ACCIDENTALS, number(static_cast<unsigned>(natural)).c_str(),
                         std::to_string(r.raiseNote).c_str());
    }
    r.raiseNote = registeredAccidental(static_cast<unsigned>(natural));
    int pitch = natural;
    if (r.aufloesung == 0) {
        pitch += r.getNoteModification(token.c_str(), r.keyName.c_str(), r.keyMode.c_str());
        pitch += r.raiseNote;
    }
    r.note = static_cast<unsigned>(pitch);
    r.keepEvent(r.velocity);
    if (r.inChord == 0) r.timestamp += r.duration;
    r.raiseNote = 0;
    r.aufloesung = 0;
    return 0;
}

}  // namespace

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
        pm->insertTempoEvent("1:1:100");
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
        resetBarRegistry();
        int result = MusicLine(*this).scan();
        if (!systemName.empty()) {
            const char* voice = systemName.c_str();
            pProp->replace(VOICE_TICK, voice, number(timestamp).c_str());
            pProp->replace(VOICE_BAR, voice, number(barNo).c_str());
            pProp->replace(VOICE_UNIT, voice, number(basicDuration).c_str());
        }
        music.clear();
        continued = false;
        return result;
    };
    while (rc >= 0 && nextLine(file, &line)) {
        lineCount++;
        if (line.empty()) continue;
        if (line[0] == '%') {
            trace("comment:", line.c_str());
            continue;
        }
        // A piece of one character still belongs to a continued line.
        if (line.size() < 2 && !continued) continue;
        if (isField(line.c_str())) {
            // A field ends a continued music line: its music comes first.
            if (continued) rc = readMusic();
            if (rc >= 0) rc = analyzeABCMetaInformation(line.c_str());
            trace("MidiReader::parseABCFile(): line will be ignored");
            continue;
        }
        if (continued) {
            music += line;
        } else {
            music = line.substr(static_cast<size_t>(analyzeABCSystemName(line.c_str())));
        }
        if (cutContinuation(&music)) {
            continued = true;
            continue;
        }
        rc = readMusic();
    }
    if (rc >= 0 && continued) rc = readMusic();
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
    std::string value = field.substr(2);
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
            if (nenner == 0 || nenner > 32 || (nenner & (nenner - 1)) != 0 || zaehler > 255) {
                trace("ERROR: unusable meter:", text);
                return formats::ABC_BAD_METER;
            }
            taktZaehler = static_cast<unsigned>(zaehler);
            taktNenner = static_cast<unsigned>(nenner);
            if (pm == nullptr ||
                pm->insertMeasureEvent(pm->events, timestamp, taktZaehler, taktNenner) < 0) {
                return formats::ABC_BAD_METER;
            }
            basicDuration = division * 4 / taktNenner;
            trace("new basic duration=", static_cast<long>(basicDuration));
            break;
        }
        case 'L': {
            // L:x/y; x is not used. Without "/" a number stands for whole notes.
            size_t slash = value.find('/');
            size_t pos = slash == std::string::npos ? value.find_first_not_of(" \t") : slash + 1;
            unsigned long y = 0;
            bool readable = pos != std::string::npos && readNumber(value, &pos, &y);
            if (readable && slash == std::string::npos) y = 1;
            if (!readable || y == 0 || division * 4 / y == 0) {
                trace("ERROR: unusable unit note length:", text);
                return formats::ABC_BAD_UNIT_LENGTH;
            }
            basicDuration = static_cast<unsigned>(division * 4 / y);
            trace("new basic duration=", static_cast<long>(basicDuration));
            break;
        }
        case 'T':
        case 'C':
            addTextEvent(value.c_str());
            break;
        case 'V': {
            size_t end = 0;
            while (end < field.size() && static_cast<unsigned char>(field[end]) >= '!') ++end;
            std::string voice = field.substr(0, end);
            if (voice.empty()) break;
            pProp->replace(VOICE_TICK, voice.c_str(), "0");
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
    if (line == nullptr || strstr(line, "[V:") == nullptr) return 0;
    std::string name;
    const char* p = line;
    for (; *p != '\0' && *p != ']'; ++p) {
        if (*p != '[') name += *p;
    }
    int start = *p == ']' ? static_cast<int>(p - line) + 1 : 0;
    systemName = name;
    const char* voice = name.c_str();
    const char* value = pProp->get(VOICE_TICK, voice);
    if (*value != '\0') {
        timestamp = strtoul(value, nullptr, 10);
        trace("timestamp restored=", static_cast<long>(timestamp));
    }
    value = pProp->get(VOICE_CHANNEL, voice);
    if (*value != '\0') {
        channel = static_cast<unsigned>(strtoul(value, nullptr, 10));
        trace("channel restored=", static_cast<long>(channel));
    }
    value = pProp->get(VOICE_BAR, voice);
    if (*value != '\0') {
        barNo = static_cast<unsigned>(strtoul(value, nullptr, 10));
        trace("barNo restored=", static_cast<long>(barNo));
    }
    value = pProp->get(VOICE_UNIT, voice);
    if (*value != '\0') {
        basicDuration = static_cast<unsigned>(strtoul(value, nullptr, 10));
        trace("basicDuration restored=", static_cast<long>(basicDuration));
    }
    key = strcmp(pProp->get(VOICE_CLEF, voice), "bass") == 0 ? 1 : 0;
    if (key == 1) trace("bass key!");
    return start;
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

// A token ends before a mark that has a meaning of its own, or before the next
// note or rest letter; that character is left for the scan.
std::string readToken(MidiReader& r) {
    static const char* const stops = "[](){}|_^:=\"";
    static const char* const letters = "cdefgabCDEFGABzZT";
    std::string token;
    for (char c = r.read(); c != '\0'; c = r.read()) {
        if (strchr(stops, c) != nullptr || (!token.empty() && strchr(letters, c) != nullptr)) {
            r.pushback();
            break;
        }
        token += c;
    }
    return token;
}

}  // namespace

std::string MidiReader::readABCNote() { return readToken(*this); }

std::string MidiReader::readABCRest() { return readToken(*this); }

float MidiReader::getABCDuration(const char* token) {
    if (token == nullptr || *token == '\0') return 0.0f;
    const char* slash = strchr(token, '/');
    unsigned numerator = 1;
    for (const char* p = token; *p != '\0' && p != slash; ++p) {
        if (*p >= '2' && *p <= '9') {
            numerator = static_cast<unsigned>(*p - '0');
            break;
        }
    }
    unsigned denominator = 1;
    if (slash != nullptr) {
        denominator = 0;
        for (const char* p = slash + 1; *p != '\0'; ++p) {
            if (*p >= '2' && *p <= '9') {
                denominator = static_cast<unsigned>(*p - '0');
                break;
            }
        }
        if (denominator == 0) {
            for (const char* p = slash; *p != '\0'; ++p) {
                if (*p == '/') denominator += 2;
            }
        }
    }
    if (strchr(token, '>') != nullptr) {
        shortenActual = 1.5f;
        shortenFollowing = 0.5f;
    }
    if (strchr(token, '<') != nullptr) {
        shortenActual = 0.5f;
        shortenFollowing = 1.5f;
    }
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

unsigned MidiReader::getDuration(const char* token) {
    float factor = getABCDuration(token);
    unsigned ticks = static_cast<unsigned>(static_cast<float>(basicDuration) * factor);
    if (shortenActual != 0.0f) {
        ticks = static_cast<unsigned>(static_cast<float>(ticks) * shortenActual);
    } else if (shortenFollowing != 0.0f) {
        ticks = static_cast<unsigned>(static_cast<float>(ticks) * shortenFollowing);
        shortenFollowing = 0.0f;
    }
    shortenActual = 0.0f;
    if (groupPart > 0) {
        ticks = ticks * 2 / 3;
        if (--groupPart == 0) grouping = 0;
    }
    return ticks;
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
    // The bass clef voice sounds an octave below its written notes.
    if (key == 1 && note > 12) note -= 12;
    keepEvent(note, vel);
}

void MidiReader::keepEvent(unsigned noteNo, unsigned vel) {
    setLastProcedure("MidiReader::keepEvent(2)");
    keepEvent(timestamp, noteNo, channel, vel, duration);
    note = 0;
}

void MidiReader::resetBarRegistry() {
    // Only the pitches that carry an accidental have an entry.
    static const wxString prefix = wxString("[") + wxString(BAR_ACCIDENTALS).Lower() + "]";
    std::vector<wxString> keys;
    for (QRWxMap::iterator it = pProp->hashMap.begin(); it != pProp->hashMap.end(); ++it) {
        if (it->first.StartsWith(prefix)) keys.push_back(it->first);
    }
    for (const wxString& k : keys) pProp->hashMap.erase(k);
}
