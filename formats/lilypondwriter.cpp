// The Lilypond export: one staff per channel with notes, rests for the gaps,
// chords for notes that start together, triplet groups and a bar line
// whenever the notes of a bar are complete.
#include "formats/lilypondwriter.h"

#include <cstdio>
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
                        char time[48];
                        std::snprintf(time, sizeof time, "\\time %u/%u ",
                                      static_cast<unsigned>(pm->taktZaehler),
                                      static_cast<unsigned>(pm->taktNenner));
                        text.addLine("\\new Staff {");
                        text.addLine(time);
                        text.addLine(std::string("\\key ") + getLilypondTonality(noSigns) +
                                     " \\major");
                    }
                    addToBar(text, pe);
                }
            }
            flushBar(text);
            if (noteOns > 0) text.addLine("}");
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
    DL_ELEMENT* noteOff = textFile.noteOff(noteOn);
    if (noteOff == nullptr) return;
    const unsigned long barMax =
        static_cast<unsigned long>(pm->taktZaehler > 0 ? pm->taktZaehler : 1) *
        static_cast<unsigned long>(pm->division);
    const unsigned long quarter = barMax / 4;
    const unsigned long start = midiUtils::getTimestamp(noteOn->content);
    const unsigned long end = midiUtils::getTimestamp(noteOff->content);

    // Overlapping notes leave no gap.
    long long gap = static_cast<long long>(start) - static_cast<long long>(lastTimestamp);
    trace("addToBar(): diff=", static_cast<long>(gap));
    if (gap < 0) gap = 0;
    if (gap > 0 && chordFlag != 0) {
        // A chord whose closing note was left out ends before the rest.
        actBar += "> ";
        chordFlag = 0;
    }
    while (quarter > 0 && static_cast<unsigned long long>(gap) >= quarter) {
        actBar += "r4 ";
        barSum += static_cast<unsigned>(quarter);
        if (barSum >= barMax) flushBar(textFile);
        gap -= static_cast<long long>(quarter);
    }
    unsigned kind = 0;
    unsigned value = getDuration(static_cast<unsigned long>(gap), &kind);
    if (value != 0) {
        trace("addToBar(): rest=", static_cast<long>(value));
        actBar += format("r%u%s ", value, suffixOf(kind));
        barSum += static_cast<unsigned>(getStdDuration(value, kind));
        if (barSum >= barMax) flushBar(textFile);
    }

    const bool inChord = isInChord(textFile, noteOn) != 0;
    if (inChord) {
        if (chordFlag == 0) {
            textFile.chordStart = actBar.size();
            actBar += " < ";
        }
        chordFlag = 1;
    }
    lastTimestamp = end;
    value = getDuration(end > start ? end - start : 0, &kind);
    trace("addToBar(): note=", static_cast<long>(midiUtils::getNote(noteOn->content)));
    trace("addToBar(): dur=", static_cast<long>(value));
    if (value == 0) {
        if (!inChord && chordFlag != 0) {
            actBar += "> ";
            chordFlag = 0;
        }
        return;
    }
    std::string name = getLilypondToneName(midiUtils::getNote(noteOn->content));
    if (chordFlag != 0) {
        // Inside a chord only the names; the duration follows the chord.
        actBar += name + " ";
    } else if (kind != 3) {
        actBar += name + format("%u%s ", value, suffixOf(kind));
    } else {
        static const char* const patterns[3] = {"\\times 2/3 { %s%u ", " %s%u ", " %s%u } "};
        char text[64];
        std::snprintf(text, sizeof text, patterns[triplet], name.c_str(), value);
        actBar += text;
        triplet = (triplet + 1) % 3;
    }
    if (!inChord) {
        if (chordFlag != 0) {
            if (kind != 3) {
                actBar += format(">%u%s ", value, suffixOf(kind));
            } else {
                // A triplet chord is one member of its group.
                if (triplet == 0) actBar.insert(textFile.chordStart, "\\times 2/3 { ");
                actBar += format(triplet == 2 ? ">%u } " : ">%u ", value, "");
                triplet = (triplet + 1) % 3;
            }
            chordFlag = 0;
        }
        barSum += static_cast<unsigned>(getStdDuration(value, kind));
    }
    if (barSum >= barMax) flushBar(textFile);
}

void MidiWriter::flushBar(LilypondText& textFile) {
    setLastProcedure("MidiWriter::flushBar()");
    trace("flushBar(): this->actBar=", actBar.c_str());
    // Groups still open at a bar line are closed, so the text stays balanced.
    if (chordFlag != 0) actBar += "> ";
    if (triplet != 0) actBar += "} ";
    actBar += " | ";
    textFile.addLine(actBar);
    actBar.clear();
    barSum = 0;
    triplet = 0;
    chordFlag = 0;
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
    unsigned long barMax = static_cast<unsigned long>(pm->taktZaehler > 0 ? pm->taktZaehler : 1) *
                           static_cast<unsigned long>(pm->division);
    unsigned long units = barMax / value;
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
