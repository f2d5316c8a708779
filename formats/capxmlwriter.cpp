/*
 * Builds the CapXML and partwise MusicXML score exports of MidiWriter from a list of event lines,
 * one part per MIDI channel that has sounding notes. Each export first scans all 16 channels to
 * decide which parts exist, then writes the header and part list, then each part's notes, with
 * every note written as a quarter. The whole text is assembled in an ExportText by a lambda handed
 * to writeXml, which writes the file only once the text is complete and turns any exception into a
 * message box and the code -2.
 */
#include "formats/capxmlwriter.h"

#include <cstdio>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/export_notes.h"
#include "formats/export_text.h"
#include "platform/notifier.h"
#include "platform/text.h"

namespace formats {

const char* const kCapXmlNamespace = "http://www.capella.de/CapXML/1.0";

}  // namespace formats

namespace {

// Channels count from 0 but part names from 1, zero-padded to two digits, so channel 9 gives "P10"
// and channel 15 gives "P16".
std::string partName(unsigned channel) {
    char name[8];
    std::snprintf(name, sizeof name, "P%02u", channel + 1);
    return name;
}

// Scans the whole list on every call, so each export walks the list 16 times for this test;
// note-ons with velocity 0 do not count.
bool channelHasNotes(DL_LIST* list, unsigned channel) {
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (formats::isSoundingNoteOn(pe->content) &&
            midiUtils::getChannel(pe->content) == channel) {
            return true;
        }
    }
    return false;
}

// The tone name without the blank that pads the natural names to two characters.
std::string stepOf(unsigned note) {
    // Only trailing blanks are removed, so a name with no padding is returned unchanged.
    std::string step = midiUtils::getToneName(note);
    while (!step.empty() && step.back() == ' ') step.pop_back();
    return step;
}

// The measures and notes of one channel, each note as a quarter.
void addNotes(MidiWriter& writer, ExportText& text, DL_LIST* list, unsigned channel) {
    // Starting at bar 0 means notes of bar 0 never open a measure element and are written directly
    // inside the part.
    unsigned previousBar = 0;
    bool measureOpen = false;
    long noEvents = 0;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        if (!formats::isSoundingNoteOn(line) || midiUtils::getChannel(line) != channel) continue;
        // Only the notes of this channel are counted, so noEvents numbers them within the part.
        writer.trace("\tnoEvents=", ++noEvents);
        writer.trace("\tcontent=", line);
        unsigned bar = midiUtils::getBar(line);
        // A measure is closed and the next one opened whenever the bar changes: for notes in bars
        // 1, 1, 2, measure 1 opens at the first note and is closed when measure 2 opens at the
        // third.
        if (bar != previousBar) {
            if (measureOpen) text.addLine("  </measure>");
            // A change back to bar 0 closes the open measure without opening a new one.
            measureOpen = bar != 0;
            if (measureOpen) text.addLine("  <measure number=\"" + std::to_string(bar) + "\">");
            previousBar = bar;
        }
        unsigned note = midiUtils::getNote(line);
        text.addLine("    <note>");
        text.addLine("      <pitch>");
        text.addLine("        <step>" + stepOf(note) + "</step>");
        text.addLine("        <octave>" + std::to_string(midiUtils::getOctave(note)) + "</octave>");
        text.addLine("        <type>quarter</type>");
        text.addLine("      </pitch>");
        text.addLine("    </note>");
    }
    // Closes the measure of the last note, if any was opened.
    if (measureOpen) text.addLine("  </measure>");
}

// Writes the text that build makes: 0, or -2 when it cannot be built or
// written (the old file is then kept).
template <class Build>
int writeXml(MidiWriter& writer, const char* fileName, Build build) {
    // Nothing reaches the disk until build has returned, so a failure during build leaves no
    // partial file.
    try {
        ExportText text;
        build(text);
        std::string error;
        // ExportText::write reports its reason in error, which is traced before -2 is returned.
        if (!text.write(fileName, &error)) {
            writer.trace("ERROR: cannot write the file: ", error.c_str());
            return -2;
        }
    } catch (...) {
        // Every exception, whatever its kind, is reported as -2, like a failed write.
        const int reason = -2;
        writer.trace("Exception in Midiwriter: reason=", static_cast<long>(reason));
        char message[64];
        std::snprintf(message, sizeof message, "Exception: class MidiWriter reason=%d", reason);
        platform::showMessage(message, "Message");
        return -2;
    }
    return 0;
}

}  // namespace

int MidiWriter::writeCapellaXML(const char* fileName) {
    trace("entering MidiWriter::writeCapellaXML() 2 file=", fileName != nullptr ? fileName : "");
    // Without a loaded song the list is null and the call returns -3.
    return writeCapellaXML(fileName, pm != nullptr ? pm->events : nullptr);
}

int MidiWriter::writeCapellaXML(const char* fileName, DL_LIST* list) {
    setLastProcedure("MidiWriter::writeCapellaXML() 1");
    trace("entering MidiWriter::writeCapellaXML() 1 file=", fileName != nullptr ? fileName : "");
    // Result codes: -1 for a missing or empty name, -3 for no list, -2 when building or writing
    // fails, and 0 on success.
    if (fileName == nullptr || *fileName == '\0') return -1;
    if (list == nullptr) return -3;
    actBar.clear();
    const int result = writeXml(*this, fileName, [&](ExportText& text) {
        text.addLine("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>");
        text.addLine(std::string("<score xmlns=\"") + formats::kCapXmlNamespace + "\">");
        text.addLine("<layout>");
        text.addLine("</layout>");
        text.addLine("<staves>");
        // Filled in the first pass and reused in the second, so the staff layouts and the parts
        // name the same channels.
        bool hasNotes[16];
        for (unsigned channel = 0; channel < 16; ++channel) {
            hasNotes[channel] = channelHasNotes(list, channel);
            if (!hasNotes[channel]) continue;
            text.addLine("  <staffLayout description=\"" + partName(channel) + "\">");
            text.addLine("  </staffLayout>");
        }
        text.addLine("</staves>");
        text.addLine("<systems>");
        for (unsigned channel = 0; channel < 16; ++channel) {
            if (logging >= 2) trace("channel=", static_cast<long>(channel));
            // This writer state is reset for each of the 16 channels, including those skipped
            // below, so every part starts from the same values.
            lastTimestamp = 0;
            triplet = 0;
            chordFlag = 0;
            actBar.clear();
            lastNoteStart = 99999999;
            if (!hasNotes[channel]) continue;
            text.addLine("  <part ID=\"" + partName(channel) + "\">");
            // The last line is the part opening just added.
            trace("\tbuf=", text.lines.back().c_str());
            addNotes(*this, text, list, channel);
            text.addLine("  </part>");
        }
        text.addLine("</systems>");
        text.addLine("</score>");
    });
    // The leaving trace is written only on success; failures have already been traced in writeXml.
    if (result == 0) trace("leaving MidiWriter::writeCapellaXML()");
    return result;
}

int MidiWriter::writeMusicXML(const char* fileName) {
    return writeMusicXML(fileName, pm != nullptr ? pm->events : nullptr);
}

int MidiWriter::writeMusicXML(const char* fileName, DL_LIST* list) {
    setLastProcedure("MidiWriter::writeMusicXML()");
    trace("entering MidiWriter::writeMusicXML() file=", fileName != nullptr ? fileName : "");
    if (fileName == nullptr || *fileName == '\0') return -1;
    if (list == nullptr) return -3;
    const int result = writeXml(*this, fileName, [&](ExportText& text) {
        // The title is the input file's base name, decoded and XML-escaped; without a song it is
        // empty.
        std::string title = formats::escapeXml(
            platform::decodeText(midiUtils::basename(pm != nullptr ? pm->inp_fn.c_str() : "")));
        text.addLine("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
        text.addLine(
            "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 1.1 Partwise//EN\" "
            "\"http://www.musicxml.org/dtds/partwise.dtd\">");
        text.addLine("<score-partwise version=\"1.1\">");
        text.addLine("  <movement-title>" + title + "</movement-title>");
        text.addLine("  <identification>");
        text.addLine("    <encoding>");
        text.addLine("      <software>Quorin</software>");
        text.addLine("    </encoding>");
        text.addLine("  </identification>");
        text.addLine("  <part-list>");
        bool hasNotes[16];
        for (unsigned channel = 0; channel < 16; ++channel) {
            hasNotes[channel] = channelHasNotes(list, channel);
            if (!hasNotes[channel]) continue;
            std::string name = partName(channel);
            text.addLine("    <score-part id=\"" + name + "\">");
            text.addLine("      <part-name>" + name + "</part-name>");
            text.addLine("    </score-part>");
        }
        text.addLine("  </part-list>");
        // Unlike the CapXML export, this pass resets no writer state per channel.
        for (unsigned channel = 0; channel < 16; ++channel) {
            if (!hasNotes[channel]) continue;
            text.addLine("  <part id=\"" + partName(channel) + "\">");
            addNotes(*this, text, list, channel);
            text.addLine("  </part>");
        }
        text.addLine("</score-partwise>");
    });
    if (result == 0) trace("leaving MidiWriter::writeMusicXML()");
    return result;
}
