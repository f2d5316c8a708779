// The Lilypond export: one staff per channel with notes, in the song's bars
// and time signatures: rests for the gaps, chords for notes that start
// together, triplet groups, notes tied over bar lines and through as many
// bars as they last, lengths that no single value gives in tied values, and a
// bar line wherever a bar of the song ends.
#include "formats/lilypondwriter.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/export_notes.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace {

const char* const kSharpNames[12] = {"c",   "cis", "d",   "dis", "e",   "f",
                                     "fis", "g",   "gis", "a",   "ais", "b"};
const char* const kFlatNames[12] = {"c",   "des", "d",   "ees", "e",   "f",
                                    "ges", "g",   "aes", "a",   "bes", "b"};
const char* const kKeyNames[12] = {"ges", "des", "aes", "ees", "bes", "f",
                                   "c",   "g",   "d",   "a",   "e",   "b"};

std::string format(const char* pattern, unsigned value, const char* suffix) {
    char text[32];
    std::snprintf(text, sizeof text, pattern, value, suffix);
    return text;
}

const char* suffixOf(unsigned kind) { return kind == 1 ? "." : ""; }

using Units = LilypondText::Units;

unsigned long long gcd(unsigned long long a, unsigned long long b) {
    while (b != 0) {
        const unsigned long long r = a % b;
        a = b;
        b = r;
    }
    return a;
}

bool isPowerOfTwo(unsigned long long v) { return v != 0 && (v & (v - 1)) == 0; }

// "p/q" of units / whole, reduced.
std::string fraction(Units units, Units whole) {
    const unsigned long long g = gcd(units, whole);
    return std::to_string(units / g) + "/" + std::to_string(whole / g);
}

// Plain and dotted values from the whole note down to the 128th that add up to
// units, longest first; what they cannot hold is left in *units.
std::vector<std::string> plainValues(Units* units, Units whole, bool quartersFirst) {
    std::vector<std::string> out;
    if (quartersFirst) {
        while (*units >= whole / 4) {
            out.push_back("4");
            *units -= whole / 4;
        }
    }
    for (unsigned v = 1; v <= 128 && *units > 0; v *= 2) {
        const Units plain = whole / v;
        if (v < 128 && *units >= plain + plain / 2) {
            out.push_back(std::to_string(v) + ".");
            *units -= plain + plain / 2;
        }
        while (*units >= plain) {
            out.push_back(std::to_string(v));
            *units -= plain;
        }
    }
    return out;
}

// The pieces of a length that does not come as one value: plain values, then
// a triplet group for the part below a plain value that only triplet values
// hold, and a whole note scaled to what neither holds (*odd units of it),
// unless keepOdd is false. Rests fill with quarters first.
struct Piece {
    std::string duration;
    bool triplet;
};

std::vector<Piece> piecesOf(Units units, Units whole, bool rest, bool keepOdd, Units* odd) {
    const Units smallest = whole / 128;
    Units inTriplet = 0;
    if (units % smallest != 0) {
        for (Units m = whole / 4; m >= smallest && m > 0; m /= 2) {
            const Units t = units % m;
            if (t * 3 % 2 == 0 && t * 3 / 2 % smallest == 0) {
                inTriplet = t;
                break;
            }
        }
    }
    Units plain = units - inTriplet;
    std::vector<Piece> out;
    for (std::string& d : plainValues(&plain, whole, rest)) out.push_back({d, false});
    Units scaled = inTriplet * 3 / 2;
    for (std::string& d : plainValues(&scaled, whole, false)) out.push_back({d, true});
    *odd = plain;
    if (plain > 0 && keepOdd) out.push_back({"1*" + fraction(plain, whole), false});
    return out;
}

// A rest, a note or a chord with the given duration text.
std::string body(const std::vector<std::string>& names, const std::string& duration) {
    if (names.empty()) return (duration.find('*') != std::string::npos ? "s" : "r") + duration;
    if (names.size() == 1) return names[0] + duration;
    std::string text = " < ";
    for (const std::string& n : names) text += n + " ";
    return text + ">" + duration;
}

}  // namespace

void LilypondText::pairNotes(DL_LIST* list) {
    links.clear();
    if (list == nullptr) return;
    // Note-ons still waiting for their end, by channel and note.
    std::unordered_map<unsigned, std::vector<DL_ELEMENT*>> open;
    DL_ELEMENT* lastOfChannel[16] = {};
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        if (formats::isSoundingNoteOn(line)) {
            unsigned channel = midiUtils::getChannel(line);
            if (lastOfChannel[channel] != nullptr) links[lastOfChannel[channel]].next = pe;
            lastOfChannel[channel] = pe;
            links[pe];
            open[channel << 8 | midiUtils::getNote(line)].push_back(pe);
        } else if (formats::isNoteEnd(line)) {
            auto waiting = open.find(midiUtils::getChannel(line) << 8 | midiUtils::getNote(line));
            if (waiting == open.end()) continue;
            for (DL_ELEMENT* noteOn : waiting->second) links[noteOn].off = pe;
            open.erase(waiting);
        }
    }
}

DL_ELEMENT* LilypondText::noteOff(const DL_ELEMENT* noteOn) const {
    auto found = links.find(noteOn);
    return found != links.end() ? found->second.off : nullptr;
}

DL_ELEMENT* LilypondText::nextNoteOn(const DL_ELEMENT* noteOn) const {
    auto found = links.find(noteOn);
    return found != links.end() ? found->second.next : nullptr;
}

void LilypondText::readMeters(DL_LIST* list, long ticksPerQuarter, unsigned numerator,
                              unsigned denominator) {
    division = ticksPerQuarter > 0 ? ticksPerQuarter : 240;
    // A beat as the song's bar numbering counts it.
    auto beatTicks = [this](unsigned den) {
        return std::max<unsigned long>(1, static_cast<unsigned long>(division) * 4 / den);
    };
    auto valid = [](unsigned den) { return den >= 1 && den <= 32 && isPowerOfTwo(den); };
    unsigned den = valid(denominator) ? denominator : 4;
    unsigned num = numerator > 0 ? numerator : 1;
    meters.clear();
    meters.push_back({0, num * beatTicks(den), num, den});
    for (DL_ELEMENT* pe = list != nullptr ? list->get_start() : nullptr; pe != nullptr;
         pe = pe->get_next()) {
        const char* line = pe->content;
        if (!formats::isMetaOfType(line, 0x58) || !eventline::hasChars(line, 40)) continue;
        const unsigned long tick = midiUtils::getTimestamp(line);
        if (tick < meters.back().start) continue;
        num = midiUtils::decode_hex(line, 36);
        if (num == 0) num = 1;
        const unsigned power = midiUtils::decode_hex(line, 38);
        if (power <= 5) den = 1u << power;
        const Meter m = {tick, num * beatTicks(den), num, den};
        if (tick == meters.back().start) {
            meters.back() = m;
        } else {
            meters.push_back(m);
        }
    }
}

unsigned long LilypondText::endOfBarFrom(unsigned long start) const {
    unsigned long end = start + meters[meter].barTicks;
    if (meter + 1 < meters.size() && meters[meter + 1].start < end) end = meters[meter + 1].start;
    return end;
}

void LilypondText::startStaff() {
    pos = 0;
    meter = 0;
    barStart = 0;
    barEnd = endOfBarFrom(0);
    meterWritten.clear();
    chordNames.clear();
}

void LilypondText::nextBar() {
    barStart = barEnd;
    while (meter + 1 < meters.size() && meters[meter + 1].start <= barStart) meter++;
    barEnd = endOfBarFrom(barStart);
}

bool LilypondText::startsWithUpbeat() const {
    const Meter& m = meters[meter];
    return barStart == 0 && barEnd - barStart < m.barTicks && (division * 4) % m.denominator == 0;
}

std::string LilypondText::meterText() const {
    const Meter& m = meters[meter];
    const unsigned long length = barEnd - barStart;
    if ((length == m.barTicks && (division * 4) % m.denominator == 0) || startsWithUpbeat()) {
        return "\\time " + std::to_string(m.numerator) + "/" + std::to_string(m.denominator) + " ";
    }
    // A bar cut short keeps the signature's beat where its length allows.
    const unsigned long long quarters4 = static_cast<unsigned long long>(division) * 4;
    if (static_cast<unsigned long long>(length) * m.denominator % quarters4 == 0) {
        return "\\time " +
               std::to_string(static_cast<unsigned long long>(length) * m.denominator / quarters4) +
               "/" + std::to_string(m.denominator) + " ";
    }
    const Units whole = wholeUnits();
    const Units units = static_cast<Units>(length) * kUnitsPerTick;
    const unsigned long long g = gcd(units, whole);
    if (isPowerOfTwo(whole / g)) return "\\time " + fraction(units, whole) + " ";
    return "\\set Timing.measureLength = #(ly:make-moment " + fraction(units, whole) + ") ";
}

std::string LilypondText::upbeatText() const {
    if (!startsWithUpbeat()) return std::string();
    const Meter& m = meters[meter];
    const unsigned long long length = barEnd - barStart;
    const unsigned long long quarters4 = static_cast<unsigned long long>(division) * 4;
    if (length * m.denominator % quarters4 == 0) {
        return "\\partial " + std::to_string(m.denominator) + "*" +
               std::to_string(length * m.denominator / quarters4) + " ";
    }
    return "\\partial 1*" + fraction(length * kUnitsPerTick, wholeUnits()) + " ";
}

namespace {

Units valueUnits(unsigned value, unsigned kind, Units whole) {
    if (value == 0) return 0;
    const Units plain = whole / value;
    if (kind == 1) return plain + plain / 2;
    if (kind == 3) return plain * 2 / 3;
    return plain;
}

// Appends to the bar's text; the first text of a bar is led by the bar's time
// signature when it differs from the one in force.
void append(MidiWriter& w, LilypondText& t, const std::string& text) {
    if (w.actBar.empty()) {
        const std::string meter = t.meterText();
        if (meter != t.meterWritten) {
            t.addLine(meter);
            t.meterWritten = meter;
        }
    }
    w.actBar += text;
}

void closeTriplet(MidiWriter& w) {
    if (w.triplet == 0) return;
    w.actBar += "} ";
    w.triplet = 0;
}

// The staff goes on by units; a bar that is full is closed.
void advance(MidiWriter& w, LilypondText& t, Units units) {
    t.pos += units;
    if (t.pos >= t.barEndUnits()) w.flushBar(t);
}

// Writes a rest (no names), a note or a chord lasting units from the staff's
// position on, in pieces that end at every bar line; a note's pieces are tied.
// A rest before a note leaves out a last piece shorter than any value.
void writeSpan(MidiWriter& w, LilypondText& t, const std::vector<std::string>& names, Units units) {
    closeTriplet(w);
    while (units > 0) {
        const Units part = std::min(units, t.barEndUnits() - t.pos);
        const bool toBarLine = t.pos + part == t.barEndUnits();
        Units odd = 0;
        const std::vector<Piece> pieces =
            piecesOf(part, t.wholeUnits(), names.empty(), !names.empty() || toBarLine, &odd);
        for (size_t i = 0; i < pieces.size(); ++i) {
            const bool last = i + 1 == pieces.size() && part == units;
            std::string text = body(names, pieces[i].duration);
            if (!names.empty() && !last) text += "~";
            // Triplet pieces stand in one group.
            if (pieces[i].triplet && (i == 0 || !pieces[i - 1].triplet)) {
                text = "\\times 2/3 { " + text;
            }
            if (pieces[i].triplet && (i + 1 == pieces.size() || !pieces[i + 1].triplet)) {
                text += " }";
            }
            append(w, t, text + " ");
        }
        units -= part;
        advance(w, t, toBarLine || !names.empty() ? part : part - odd);
    }
}

// The written length of a note of ticks: the value getDuration gives it, then
// the value of what is left, and so on until what is left is too short for any
// value; a length that no single value gives is so written as tied values.
// Past its first value a note reaches at most to the next note of its staff,
// room ticks after its start (one staff is one voice).
Units noteUnits(MidiWriter& w, const LilypondText& t, unsigned long ticks, unsigned long room) {
    const auto written = [&w, &t](unsigned long length) {
        unsigned kind = 0;
        const unsigned value = w.getDuration(length, &kind);
        return valueUnits(value, kind, t.wholeUnits());
    };
    const Units sounding = static_cast<Units>(std::min(ticks, room)) * LilypondText::kUnitsPerTick;
    Units units = written(ticks);
    while (units > 0 && units < sounding) {
        const Units value =
            written(static_cast<unsigned long>((sounding - units) / LilypondText::kUnitsPerTick));
        if (value == 0) break;
        units += value;
    }
    return units;
}

// Ticks from the note's start to the next note of its channel that starts
// later; as good as endless when none does.
unsigned long roomAfter(const LilypondText& t, const DL_ELEMENT* noteOn) {
    const unsigned long start = midiUtils::getTimestamp(noteOn->content);
    for (const DL_ELEMENT* next = t.nextNoteOn(noteOn); next != nullptr;
         next = t.nextNoteOn(next)) {
        const unsigned long tick = midiUtils::getTimestamp(next->content);
        if (tick > start) return tick - start;
    }
    return std::numeric_limits<unsigned long>::max();
}

// Writes a note or chord of the given value lasting units; one that does not
// fit the bar, or is longer than its value, is written in tied pieces.
void writeItem(MidiWriter& w, LilypondText& t, const std::vector<std::string>& names,
               unsigned value, unsigned kind, Units units) {
    if (units == 0) return;
    if (t.pos + units > t.barEndUnits() || units != valueUnits(value, kind, t.wholeUnits())) {
        writeSpan(w, t, names, units);
        return;
    }
    if (kind != 3) {
        closeTriplet(w);
        append(w, t, body(names, format("%u%s", value, suffixOf(kind))) + " ");
    } else {
        static const char* const opening[3] = {"\\times 2/3 { ", " ", " "};
        append(w, t,
               opening[w.triplet] + body(names, std::to_string(value)) +
                   (w.triplet == 2 ? " } " : " "));
        w.triplet = (w.triplet + 1) % 3;
    }
    advance(w, t, units);
}

}  // namespace

int MidiWriter::writeLilypond(const char* fileName) {
    trace("entering MidiWriter::writeLilypond() 2 file=", fileName != nullptr ? fileName : "");
    return writeLilypond(fileName, pm != nullptr ? pm->events : nullptr);
}

int MidiWriter::writeLilypond(const char* fileName, DL_LIST* list) {
    setLastProcedure("MidiWriter::writeLilypond()");
    trace("entering MidiWriter::writeLilypond() 1 file=", fileName != nullptr ? fileName : "");
    if (fileName == nullptr || *fileName == '\0') return -1;
    if (list == nullptr || pm == nullptr) return -3;
    if (pm->division <= 0) {
        trace("ERROR: the song has no usable division");
        return -2;
    }
    actBar.clear();
    try {
        LilypondText text;
        text.pairNotes(list);
        const auto numerator = static_cast<unsigned>(pm->taktZaehler > 0 ? pm->taktZaehler : 4);
        const auto denominator = static_cast<unsigned>(pm->taktNenner > 0 ? pm->taktNenner : 4);
        text.readMeters(list, pm->division, numerator, denominator);
        text.addLine("\\version \"2.10.16\"");
        // A quote or backslash in the file name must not end the title early.
        std::string title =
            formats::escapeQuoted(platform::decodeText(midiUtils::basename(pm->inp_fn.c_str())));
        text.addLine("\\header {title=\"" + title +
                     "\" composer=\"by Quorin Lilypond converter\" }");
        text.addLine("<<");
        setLastProcedure("MidiWriter::writeLilypond 1");
        trace("entering MidiWriter::writeLilypond() 1");
        for (unsigned channel = 0; channel < 16; ++channel) {
            setLastProcedure("MidiWriter::writeLilypond 2");
            trace("entering MidiWriter::writeLilypond() 2");
            lastTimestamp = 0;
            triplet = 0;
            actBar.clear();
            chordFlag = 0;
            barSum = 0;
            lastNoteStart = 99999999;
            text.startStaff();
            unsigned noteOns = 0;
            for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
                const char* line = pe->content;
                if (!eventline::hasChars(line, 20)) continue;
                if (logging >= 2) trace("\tcontent=", line);
                if (formats::isMetaOfType(line, 0x59) && eventline::hasChars(line, 38)) {
                    noSigns = static_cast<signed char>(midiUtils::decode_hex(line, 36));
                    trace("KEYSIGN=", static_cast<long>(noSigns));
                } else if (formats::isSoundingNoteOn(line) &&
                           midiUtils::getChannel(line) == channel) {
                    setLastProcedure("MidiWriter::writeLilypond 2a");
                    trace("entering MidiWriter::writeLilypond() 2a");
                    if (++noteOns == 1) {
                        text.addLine("\\new Staff {");
                        text.meterWritten = text.meterText();
                        text.addLine(text.meterWritten);
                        text.addLine(std::string("\\key ") + getLilypondTonality(noSigns) +
                                     " \\major");
                        // A first bar that a signature cuts short is an upbeat.
                        if (text.startsWithUpbeat()) text.addLine(text.upbeatText());
                    }
                    addToBar(text, pe);
                }
            }
            // A channel without notes has no staff and writes nothing.
            if (noteOns > 0) {
                if (!text.chordNames.empty()) {
                    writeItem(*this, text, text.chordNames, text.chordValue, text.chordKind,
                              text.chordUnits);
                    text.chordNames.clear();
                }
                // The last bar is filled up to the song's bar line.
                const LilypondText::Units barFrom =
                    static_cast<LilypondText::Units>(text.barStart) * LilypondText::kUnitsPerTick;
                if (text.pos > barFrom) writeSpan(*this, text, {}, text.barEndUnits() - text.pos);
                flushBar(text);
                text.addLine("}");
            }
            setLastProcedure("MidiWriter::writeLilypond 3");
            trace("entering MidiWriter::writeLilypond() 3");
        }
        text.addLine(">>");
        setLastProcedure("MidiWriter::writeLilypond 4");
        trace("entering MidiWriter::writeLilypond() 4");
        std::string error;
        if (!text.write(fileName, &error)) {
            trace("ERROR: cannot write the file: ", error.c_str());
            actBar.clear();
            return -2;
        }
    } catch (...) {
        std::string message = "Exception: lastProcedure=" + getLastProcedures();
        trace(message.c_str());
        platform::showMessage(message, "Message");
        actBar.clear();
        return -2;
    }
    trace("leaving MidiWriter::writeLilypond()");
    return 0;
}

void MidiWriter::addToBar(LilypondText& textFile, DL_ELEMENT* noteOn) {
    setLastProcedure("MidiWriter::addToBar()");
    if (noteOn == nullptr) return;
    const bool inChord = isInChord(textFile, noteOn) != 0;
    DL_ELEMENT* noteOff = textFile.noteOff(noteOn);
    // A note without its end is left out.
    if (noteOff != nullptr) {
        const unsigned long start = midiUtils::getTimestamp(noteOn->content);
        const unsigned long end = midiUtils::getTimestamp(noteOff->content);
        const LilypondText::Units at =
            static_cast<LilypondText::Units>(start) * LilypondText::kUnitsPerTick;
        // Rests up to the note; a note that starts before the staff's text
        // ends (overlapping notes) follows it without a gap.
        if (textFile.chordNames.empty() && at > textFile.pos) {
            const unsigned long gap =
                static_cast<unsigned long>((at - textFile.pos) / LilypondText::kUnitsPerTick);
            trace("addToBar(): diff=", static_cast<long>(gap));
            // A gap too short for any value is no rest.
            unsigned gapKind = 0;
            if (getDuration(gap, &gapKind) != 0) writeSpan(*this, textFile, {}, at - textFile.pos);
        }
        lastTimestamp = end;
        const unsigned long ticks = end > start ? end - start : 0;
        unsigned kind = 0;
        const unsigned value = getDuration(ticks, &kind);
        trace("addToBar(): note=", static_cast<long>(midiUtils::getNote(noteOn->content)));
        trace("addToBar(): dur=", static_cast<long>(value));
        // A note too short for any value is not written; a chord takes the
        // value of its last note.
        if (value != 0) {
            textFile.chordNames.push_back(getLilypondToneName(midiUtils::getNote(noteOn->content)));
            textFile.chordValue = value;
            textFile.chordKind = kind;
            textFile.chordUnits = noteUnits(*this, textFile, ticks, roomAfter(textFile, noteOn));
        }
    }
    chordFlag = inChord ? 1 : 0;
    if (inChord) return;
    if (!textFile.chordNames.empty()) {
        writeItem(*this, textFile, textFile.chordNames, textFile.chordValue, textFile.chordKind,
                  textFile.chordUnits);
    }
    textFile.chordNames.clear();
    barSum =
        static_cast<unsigned>((textFile.pos - static_cast<LilypondText::Units>(textFile.barStart) *
                                                  LilypondText::kUnitsPerTick) /
                              LilypondText::kUnitsPerTick);
}

void MidiWriter::flushBar(LilypondText& textFile) {
    setLastProcedure("MidiWriter::flushBar()");
    trace("flushBar(): this->actBar=", actBar.c_str());
    // A triplet group still open at a bar line is closed, so the text stays balanced.
    if (triplet != 0) actBar += "} ";
    actBar += " | ";
    textFile.addLine(actBar);
    actBar.clear();
    barSum = 0;
    triplet = 0;
    chordFlag = 0;
    textFile.nextBar();
}

int MidiWriter::isInChord(LilypondText& textFile, DL_ELEMENT* noteOn) {
    setLastProcedure("MidiWriter::isInChord()");
    DL_ELEMENT* next = textFile.nextNoteOn(noteOn);
    int result = next != nullptr &&
                 midiUtils::getTimestamp(next->content) == midiUtils::getTimestamp(noteOn->content);
    trace("isInChord(): ", static_cast<long>(result));
    return result;
}

unsigned MidiWriter::getDuration(unsigned long ticks, unsigned* kind) {
    setLastProcedure("MidiWriter::getDuration()");
    unsigned points = 0;
    unsigned value = midiUtils::getDuration(ticks, pm != nullptr ? pm->division : 0, &points);
    if (kind != nullptr) *kind = points;
    return value;
}

unsigned long MidiWriter::getStdDuration(unsigned value, unsigned kind) {
    setLastProcedure("MidiWriter::getStdDuration");
    if (value == 0 || pm == nullptr || pm->division <= 0) return 0;
    // Ticks of the value: a whole note is four quarters.
    unsigned long units = 4UL * static_cast<unsigned long>(pm->division) / value;
    if (kind == 3) return units * 2 / 3;
    if (kind == 1) return units * 3 / 2;
    return units;
}

std::string MidiWriter::getLilypondToneName(unsigned note) {
    setLastProcedure("MidiWriter::getLilypondToneName()");
    if (note == 255) return "";
    std::string name = noSigns < 0 ? kFlatNames[note % 12] : kSharpNames[note % 12];
    unsigned octave = note / 12;
    if (octave < 4) name.append(4 - octave, ',');
    if (octave > 4) name.append(octave - 4, '\'');
    return name;
}

const char* MidiWriter::getLilypondTonality(int signs) {
    setLastProcedure("MidiWriter::getLilypondTonality()");
    int index = (signs + 6) % 12;
    if (index < 0) index = 0;
    return kKeyNames[index];
}
