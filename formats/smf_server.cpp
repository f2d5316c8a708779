/*
 * Connects the MIDI file reader and writer to the command server. readMidiFile turns the reader's
 * results into reply strings and writeMidiFile runs a MidiWriter over a bar range.
 * registerWithServer installs both as hooks, together with the ABC reader, the export rows and
 * MusicXML.
 */
#include "formats/smf_server.h"

#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/abcreader.h"
#include "formats/export_rows.h"
#include "formats/midireader.h"
#include "formats/musicxml_server.h"

namespace formats {

namespace {

// The reply that tells what a read could not take; empty when it took the
// whole file.
std::string loadWarning(const MidiReader& reader, const char* fileName) {
    const std::string name = fileName != nullptr ? fileName : "";
    // An early end is checked before a damaged track, so only one warning is given.
    if (reader.endsEarly) return endsEarlyReply(fileName);
    if (reader.damagedTrack >= 0) {
        // damagedTrack counts from 0 and the reply counts from 1, so index 2 is reported as track
        // 3.
        return "OK=Warning=the file is damaged, track " + std::to_string(reader.damagedTrack + 1) +
               " cannot be read to its end: " + name;
    }
    return std::string();
}

}  // namespace

std::string endsEarlyReply(const char* fileName) {
    return std::string("OK=Warning=the file ends early: ") + (fileName != nullptr ? fileName : "");
}

int readMidiFile(MIDI* song, const char* fileName, int /*logging*/, std::string* errorReply) {
    std::string reply;
    int result = -1;
    if (song != nullptr && song->events != nullptr) {
        // The reader's trace stays off for these loads.
        MidiReader reader(fileName, song);
        result = reader.readHeader();
        // A header result of -1 means the file could not be opened; any other negative result is a
        // format error.
        if (result < 0) {
            reply = result == -1 ? "ERROR=Could not open the midi file"
                                 : "ERROR=Wrong MIDI file format";
        } else {
            int tracks = reader.readTracks();
            if (tracks < 0) {
                // These four track errors come from the file's content and are reported as a wrong
                // format; any other negative count is a failure to read the tracks.
                const bool format =
                    tracks == MidiReader::TICK_TOO_LARGE || tracks == MidiReader::NO_STATUS ||
                    tracks == MidiReader::EVENT_CUT || tracks == MidiReader::DIVISION_UNUSABLE;
                reply = format ? "ERROR=Wrong MIDI file format"
                               : "ERROR=Could not open the midi tracks";
                result = tracks;
            } else {
                song->sortEvents();
                song->takeOpeningSignature();
                song->addBarBeat();
                // The song holds what could be read; the user is told what could not.
                std::string warning = loadWarning(reader, fileName);
                // The warning is stored while result stays non-negative, so the error reply below
                // never replaces it.
                if (!warning.empty() && errorReply != nullptr) *errorReply = warning;
            }
        }
    } else {
        // A null song or event list is reported like a file that cannot be opened, and result
        // stays -1.
        reply = "ERROR=Could not open the midi file";
    }
    if (result < 0 && errorReply != nullptr) *errorReply = reply;
    return result;
}

int writeMidiFile(MIDI* song, const char* fileName, unsigned fromBar, unsigned toBar, int logging) {
    MidiWriter writer(song);
    writer.setLogging(logging);
    return writer.write(fileName, fromBar, toBar);
}

void registerWithServer() {
    midiServer::setMidiFileHooks(readMidiFile, writeMidiFile);
    midiServer::setAbcFileHook(readAbcFile);
    registerExportCommands();
    registerMusicXml();
}

}  // namespace formats
