// ABC import: the scan of one music line into the notes of the current voice.
// Runs on the thread of the load.
#include "formats/abc_music.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/inifilewx.h"
#include "base/qr_trace.h"
#include "engine/midiutils.h"
#include "formats/abc_tune.h"
#include "formats/abcreader.h"
#include "formats/midireader.h"

namespace formats {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

class MusicLine {
public:
    MusicLine(MidiReader& reader, AbcTune& abcTune)
        : r(reader), tune(abcTune), barStart(reader.timestamp) {}

    int scan();

private:
    MidiReader& r;
    AbcTune& tune;
    unsigned long barStart;
    std::string text;
    bool inGrace = false;
    // The explicit accidental in front of the next note.
    bool hasAccidental = false;
    int accidental = 0;
    // The chord being read: its first note and that note's length.
    size_t chordFirst = 0;
    bool chordHasNote = false;
    unsigned long chordLength = 0;
    float chordFollowing = 0.0f;  // the broken-rhythm share that the whole chord takes
    // Tuplet: notes take tupletQ / grouping of their length.
    unsigned tupletQ = 0;

    char peek();
    char next() const;
    unsigned long readCount();
    int bracket();
    int chordEnd();
    void tuplet();
    void skipDecoration(char mark);
    void sign(char mark);
    void barLine();
    int bar();
    int colon();
    int rest(char letter);
    unsigned long noteLength(const std::string& token);
    int noteEvent();
};

char MusicLine::peek() {
    char c = r.read();
    if (c != '\0') r.pushback();
    return c;
}

// The character at the read position, blank or not: the marks of a bar line
// stand together.
char MusicLine::next() const { return r.readPos < r.readBuf.size() ? r.readBuf[r.readPos] : '\0'; }

// Digits at the read position (saturating); 0 without any.
unsigned long MusicLine::readCount() {
    unsigned long n = 0;
    while (isDigit(peek())) {
        n = std::min(n * 10 + static_cast<unsigned long>(r.read() - '0'), 1000000000UL);
    }
    return n;
}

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
            case '%':
                return 0;  // a comment to the end of the line
            case '!':
            case '+':
                skipDecoration(c);
                break;
            case '{':
                inGrace = true;
                break;
            case '}':
                inGrace = false;
                break;
            case '[':
                rc = bracket();
                break;
            case ']':
                rc = chordEnd();
                break;
            case '(':
                tuplet();
                break;
            case ')':
                r.inTie = 0;
                break;
            case '|':
                rc = bar();
                break;
            case '&':
                if (r.inChord == 0 && !inGrace) tune.overlay();
                break;
            case ':':
                rc = colon();
                break;
            case 'z':
            case 'Z':
            case 'x':
            case 'X':
                rc = rest(c);
                break;
            case '_':
            case '^':
            case '#':
            case '=':
                sign(c);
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
        if (r.timestamp > midiUtils::MAX_TICK) return ABC_TOO_LONG;
    }
    return 0;
}

// "!trill!" and "+fermata+" name a decoration; a mark without its closing
// partner on the line is passed over alone.
void MusicLine::skipDecoration(char mark) {
    size_t close = r.readBuf.find(mark, r.readPos);
    if (close != std::string::npos) r.readPos = static_cast<unsigned>(close + 1);
}

// After "[": an inline field up to its "]", an ending ("[1", "[2") or a bar
// mark ("[|"), or the start of a chord.
int MusicLine::bracket() {
    const std::string& buf = r.readBuf;
    const size_t pos = r.readPos;
    if (pos + 1 < buf.size() && std::isalpha(static_cast<unsigned char>(buf[pos])) &&
        buf[pos + 1] == ':') {
        size_t close = buf.find(']', pos);
        std::string field = buf.substr(pos, close == std::string::npos ? close : close - pos);
        r.readPos = static_cast<unsigned>(close == std::string::npos ? buf.size() : close + 1);
        return tune.field(field);
    }
    if (pos < buf.size() && isDigit(buf[pos])) {
        tune.ending(static_cast<unsigned>(readCount()));
        return 0;
    }
    if (pos < buf.size() && buf[pos] == '|') return 0;
    r.inChord = 1;
    r.duration = 0;
    chordFirst = tune.noteCount();
    chordHasNote = false;
    chordLength = 0;
    chordFollowing = r.shortenFollowing;
    return 0;
}

// After "]": a chord ends; a length behind the bracket scales its notes.
int MusicLine::chordEnd() {
    if (r.inChord == 0) return 0;  // as in "|]"
    r.inChord = 0;
    unsigned long numerator = 1;
    unsigned long denominator = 1;
    bool tie = false;
    std::string token = "z";
    for (char c = peek(); c != '\0' && (isDigit(c) || c == '/' || c == '>' || c == '<' || c == '-');
         c = peek()) {
        token += r.read();
    }
    // ".-" is a dotted tie.
    if (next() == '.' && r.readPos + 1 < r.readBuf.size() && r.readBuf[r.readPos + 1] == '-') {
        r.readPos += 2;
        token += '-';
    }
    if (token.size() > 1) {
        tie = token.find('-') != std::string::npos;
        // Scaled in 1/64ths of the factor, exact for the usual lengths.
        const float factor = r.getABCDuration(token.c_str());
        float shorten = r.shortenActual != 0.0f ? r.shortenActual : 1.0f;
        r.shortenActual = 0.0f;
        numerator = static_cast<unsigned long>(std::lround(factor * shorten * 64.0f));
        denominator = 64;
        if (numerator == 0) numerator = 1;
    }
    if (chordHasNote) {
        tune.scaleNotes(chordFirst, numerator, denominator, tie);
        r.duration = static_cast<unsigned>(std::min<unsigned long>(
            chordLength * numerator / denominator, midiUtils::MAX_TICK + 1));
        r.timestamp += r.duration;
    }
    if (r.groupPart > 0 && --r.groupPart == 0) r.grouping = 0;
    return 0;
}

// "(p:q:r": the next r notes (p by default) take the time of q. Without q, 3
// in the time of 2, 2, 4, 6 and 8 as ABC defines, 5, 7 and 9 in the time of 3
// in compound meters and of 2 in others.
void MusicLine::tuplet() {
    char next = peek();
    if (!isDigit(next) || next == '0' || next == '1') {
        r.inTie = 1;
        return;
    }
    unsigned p = static_cast<unsigned>(readCount());
    unsigned q = 0;
    unsigned long count = p;
    if (peek() == ':') {
        r.read();
        q = static_cast<unsigned>(readCount());
        if (peek() == ':') {
            r.read();
            unsigned long n = readCount();
            if (n > 0) count = n;
        }
    }
    if (p > 99) return;
    if (q == 0) {
        const bool compound = r.taktZaehler % 3 == 0 && r.taktZaehler > 3;
        switch (p) {
            case 2:
            case 4:
            case 8:
                q = 3;
                break;
            case 3:
            case 6:
                q = 2;
                break;
            default:
                q = compound ? 3 : 2;
                break;
        }
    }
    r.grouping = p;
    r.groupPart = static_cast<unsigned>(std::min<unsigned long>(count, 1000000UL));
    tupletQ = q;
}

// Accidentals: "^", "^^", "_", "__", "=" and microtones ("^/", "_3/2"),
// which count in whole semitones towards the natural note.
void MusicLine::sign(char mark) {
    hasAccidental = true;
    if (mark == '=') {
        accidental = 0;
        r.aufloesung = 1;
        return;
    }
    const int direction = mark == '_' ? -1 : 1;
    int steps = 1;
    while (peek() == mark) {
        r.read();
        steps++;
    }
    double amount = steps;
    if (isDigit(peek()) || peek() == '/') {
        unsigned long n = readCount();
        if (n == 0) n = 1;
        unsigned long d = 1;
        if (peek() == '/') {
            r.read();
            d = readCount();
            if (d == 0) d = 2;
        }
        amount = static_cast<double>(n) / static_cast<double>(d);
    }
    accidental = direction * static_cast<int>(std::min(amount, 2.0));
    r.raiseNote = accidental;
}

void MusicLine::barLine() {
    r.raiseNote = 0;
    if (r.pTrace != nullptr) {
        char msg[96];
        snprintf(msg, sizeof msg, "end of barNo=%u ticks_in_bar=%lu", r.barNo,
                 r.timestamp - barStart);
        r.pTrace->trace(msg);
    }
    tune.barLine();
    r.barNo++;
    barStart = r.timestamp;
    if (tune.takeAccidentals()) r.resetBarRegistry();
    r.grouping = 0;
    r.groupPart = 0;
}

// A bar line and what belongs to it: "||", "|]", "|:" (a repeat starts) and
// "|1" (an ending).
int MusicLine::bar() {
    barLine();
    char c = next();
    if (c == '|' || c == ']') {
        r.read();
        c = next();
    }
    if (c == ':') {
        while (next() == ':') r.read();
        tune.repeatStart();
    } else if (isDigit(c)) {
        tune.ending(static_cast<unsigned>(readCount()));
    }
    return 0;
}

// ":|", ":||", ":|]", "::", ":|:" and ":|2": a repeat ends, and may start
// again or go on with an ending. A lone ":" marks the loop start.
int MusicLine::colon() {
    int colons = 1;
    while (next() == ':') {
        r.read();
        colons++;
    }
    if (next() != '|' && colons < 2) {
        r.loopStart = r.timestamp;
        r.loopEnd = 0;
        return 0;
    }
    if (next() == '|') {
        r.read();
        if (next() == '|' || next() == ']') r.read();
    }
    barLine();
    int rc = tune.repeatEnd();
    if (rc < 0) return rc;
    if (colons >= 2 || next() == ':') {
        while (next() == ':') r.read();
        tune.repeatStart();
    } else if (isDigit(next())) {
        tune.ending(static_cast<unsigned>(readCount()));
    }
    return 0;
}

// z and x rest for a length, Z and X for whole bars ("Z4" is four bars).
int MusicLine::rest(char letter) {
    r.pushback();
    std::string token = r.readABCRest();
    unsigned long length = 0;
    if (letter == 'Z' || letter == 'X') {
        size_t pos = 1;
        unsigned long bars = 0;
        while (pos < token.size() && isDigit(token[pos])) {
            bars = std::min(bars * 10 + static_cast<unsigned long>(token[pos++] - '0'), 1000000UL);
        }
        length = (bars == 0 ? 1 : bars) * tune.barTicks();
    } else {
        length = noteLength(token);
    }
    if (inGrace) return 0;
    if (r.timestamp + length > midiUtils::MAX_TICK) return ABC_TOO_LONG;
    r.timestamp += length;
    return 0;
}

// The ticks of a note or rest token, in a tuplet its share.
unsigned long MusicLine::noteLength(const std::string& token) {
    unsigned long ticks = r.getDuration(token.c_str());
    if (r.groupPart > 0 && r.grouping > 0) {
        ticks = ticks * tupletQ / r.grouping;
        if (r.inChord == 0 && --r.groupPart == 0) r.grouping = 0;
    }
    return ticks;
}

int MusicLine::noteEvent() {
    r.pushback();
    std::string token = r.readABCNote();
    const char letter = token[0];
    r.octave = std::isupper(static_cast<unsigned char>(letter)) ? 4 : 5;
    for (char c : token) {
        if (c == '\'') r.octave++;
        if (c == ',') r.octave--;
    }
    // An octave clef moves the sound; the key and accidentals go by the written note.
    const int natural =
        static_cast<int>(midiUtils::getNoteNumber(letter)) + 12 * (r.octave + tune.octaveShift());
    const bool explicitAccidental = hasAccidental;
    const int sign = accidental;
    hasAccidental = false;
    accidental = 0;
    r.raiseNote = 0;
    r.aufloesung = 0;
    // Grace notes take no time from the beat and are not played.
    if (inGrace) return 0;
    if (r.inChord != 0) r.shortenFollowing = chordFollowing;
    r.duration = static_cast<unsigned>(noteLength(token));
    if (r.timestamp + r.duration > midiUtils::MAX_TICK) return ABC_TOO_LONG;

    // An accidental holds for the same pitch up to the next bar line.
    const std::string key = std::to_string(natural);
    if (explicitAccidental) {
        r.pProp->replace(abcreg::BAR_ACCIDENTALS, key.c_str(), std::to_string(sign).c_str());
        tune.holdAccidental();
    }
    const char* held =
        tune.holdsAccidentals() ? r.pProp->get(abcreg::BAR_ACCIDENTALS, key.c_str()) : "";
    int pitch = natural;
    if (*held != '\0') {
        pitch += static_cast<int>(strtol(held, nullptr, 10));
    } else if (tune.keyAccidental(letter) != AbcTune::NO_ACCIDENTAL) {
        pitch += tune.keyAccidental(letter);
    } else {
        pitch += r.getNoteModification(token.c_str(), r.keyName.c_str(), r.keyMode.c_str());
    }
    r.note = static_cast<unsigned>(pitch > 0 ? pitch : 0);
    const bool tie = token.find('-') != std::string::npos;
    if (r.inChord != 0 && !chordHasNote) {
        chordHasNote = true;
        chordLength = r.duration;
    }
    int rc = tune.addNote(natural, pitch, r.duration, explicitAccidental || *held != '\0', tie);
    if (rc < 0) return rc;
    r.note = 0;
    if (r.inChord == 0) r.timestamp += r.duration;
    return 0;
}

}  // namespace

int scanAbcMusic(MidiReader& reader, AbcTune& tune) { return MusicLine(reader, tune).scan(); }

}  // namespace formats
