// Song files on the server: FILE with its dump branch and the hooks of the
// other readers, the dumps of DUMP and TEMP_DUMP, and WRITE.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "platform/named_event.h"
#include "platform/text.h"

namespace {

// Installed at start-up by the file formats library, above this one.
SongReadFn midiReader = nullptr;
SongWriteFn midiWriter = nullptr;
SongReadFn abcReader = nullptr;

enum FileKind { DUMP_FILE, MIDI_FILE, ABC_FILE };

FileKind kindOf(const char* filename) {
    std::string ext = midiUtils::extension(filename);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (ext == ".MID" || ext == ".MIDI") return MIDI_FILE;
    if (ext == ".ABC") return ABC_FILE;
    return DUMP_FILE;
}

// Only a regular file can be read as a song: a directory would read as an
// empty dump, and a pipe or device could block the server.
bool isSongFile(const char* filename) {
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::path(filename), ec);
}

}  // namespace

void midiServer::setMidiFileHooks(SongReadFn readMidi, SongWriteFn writeMidi) {
    midiReader = readMidi;
    midiWriter = writeMidi;
}

void midiServer::setAbcFileHook(SongReadFn readAbc) { abcReader = readAbc; }

SongReadFn midiServer::readMidiHook() { return midiReader; }

SongWriteFn midiServer::writeMidiHook() { return midiWriter; }

// A load reads into a new song and replaces the current one only when the
// read succeeds, so a failed load never loses the song the user works on.
void midiServer::loadFile(const char* filename) {
    setLastProcedure("midiServer::loadFile()");
    trace("entering midiserver::loadFile() filename=", filename != nullptr ? filename : "");
    if (filename == nullptr || *filename == '\0') {
        trace("ERROR: not enough arguments for op.=FILE");
        midiUtils::output2Client("ERROR=missing argument for operation FILE");
        return;
    }
    if (!isSongFile(filename)) {
        trace("ERROR: file not found:", filename);
        midiUtils::output2Client("ERROR=file not found");
        return;
    }
    FileKind kind = kindOf(filename);
    if ((kind == MIDI_FILE && midiReader == nullptr) ||
        (kind == ABC_FILE && abcReader == nullptr)) {
        // No reader for this kind in this program: answered like an unknown keyword.
        if (pMidi == nullptr) midiUtils::output2Client("ERROR=No MIDI file available");
        return;
    }
    midi_fn = filename;
    std::unique_ptr<MIDI> song(makeSong(filename));
    std::string errorReply;
    int result;
    if (kind == MIDI_FILE) {
        propagateConfig(song.get());
        result = loadMidiFile(filename, song.get(), &errorReply);
    } else if (kind == ABC_FILE) {
        result = loadABCFile(filename, song.get(), &errorReply);
        if (result >= 0 && song->events != nullptr) song->takeOpeningSignature();
    } else {
        propagateConfig(song.get());
        result = loadDumpFile(filename, song.get());
        if (result == -2) errorReply = "ERROR=Wrong dump file format";
    }
    if (result < 0) {
        if (errorReply.empty()) errorReply = "ERROR=file could not be read";
        midiUtils::output2Client(errorReply.c_str());
    } else {
        replaceSong(song.release());
        midiUtils::output2Client("OK=File accepted", filename);
        midiUtils::output2Client("OK=ChannelsUsed", pMidi->getChannelsUsed());
        // What the reader could not take of the file.
        if (!errorReply.empty()) midiUtils::output2Client(errorReply.c_str());
    }
    trace("leaving midiserver::loadFile()");
}

int midiServer::loadDumpFile(const char* filename, MIDI* pTarget) {
    setLastProcedure("midiServer::loadDumpFile()");
    trace("entering midiServer::loadDumpFile()");
    if (pTarget->events == nullptr) pTarget->setList(new DL_LIST());
    pTarget->events->clear_and_free();
    int division = 0;
    int noTracks = 0;
    int result = midiUtils::readDump(filename, pTarget->events, &division, &noTracks);
    if (result > 0) {
        if (division <= 0 || division > SHRT_MAX) {
            // Bars, beats and the play clock all divide by it.
            trace("ERROR: the dump header gives no usable division:", static_cast<long>(division));
            result = -2;
        } else {
            pTarget->division = static_cast<short>(division);
            pTarget->no_tracks = static_cast<short>(std::clamp(noTracks, 0, SHRT_MAX));
            pTarget->updateChannelsUsed();
            pTarget->no_bars = static_cast<short>(pTarget->getHighestBar());
            pTarget->takeOpeningSignature();
        }
    }
    trace("leaving midiServer::loadDumpFile()");
    return result;
}

int midiServer::loadMidiFile(const char* filename, MIDI* pTarget, std::string* errorReply) {
    setLastProcedure("midiServer::loadMidiFile()");
    if (midiReader == nullptr) return -1;
    return midiReader(pTarget, filename, playerLogging, errorReply);
}

int midiServer::loadABCFile(const char* filename, MIDI* pTarget, std::string* errorReply) {
    setLastProcedure("midiServer::loadABCFile()");
    trace("entering midiServer::loadABCFile()");
    int result =
        abcReader != nullptr ? abcReader(pTarget, filename, playerLogging, errorReply) : -1;
    trace("leaving midiServer::loadABCFile()");
    return result;
}

void midiServer::saveFile(const char* fileName, unsigned fromBar, unsigned toBar) {
    setLastProcedure("midiServer::saveFile()");
    trace("entering midiserver::saveFile() filename=", fileName != nullptr ? fileName : "");
    if (fileName == nullptr || *fileName == '\0') {
        trace("ERROR: invalid output file name");
        midiUtils::output2Client("ERROR=invalid output file name");
        return;
    }
    if (pMidi == nullptr || pMidi->inp_fn.empty() || midiWriter == nullptr) return;
    platform::clearLastFileError();
    int result = midiWriter(pMidi, fileName, fromBar, toBar, playerLogging);
    if (result < 0) {
        // The system's reason, when there is one, follows the text.
        std::string text = "ERROR=Could not write Midi file" + platform::lastFileErrorNote();
        midiUtils::output2Client(text.c_str());
    } else {
        std::string text = std::string("POK=Written=") + fileName;
        midiUtils::output2Client(text.c_str());
    }
    trace("leaving midiserver::saveFile() result=", static_cast<long>(result));
}

void midiServer::dumpSong(const char* fileName, bool temporary) {
    platform::clearLastFileError();
    int result = midiUtils::writeDump(fileName, pMidi->events, pMidi->no_tracks, pMidi->division);
    if (result < 0) {
        // A MIDI file's own name says why; a link to one does not.
        const std::string why = midiUtils::isLinkToMidiFile(fileName)
                                    ? std::string(" (the name is a link to a MIDI file)")
                                    : platform::lastFileErrorNote();
        std::string text = std::string(temporary ? "ERROR=temp file could not be dumped"
                                                 : "ERROR=file could not be dumped") +
                           why;
        midiUtils::output2Client(text.c_str());
        return;
    }
    std::string text = std::string(temporary ? "POK=TempFn=" : "POK=Written=") + fileName;
    midiUtils::output2Client(text.c_str());
    // The window waits on this event; it is signalled only once the dump is
    // closed and its reply sent.
    if (temporary) platform::NamedEvent("EditorEvent").set();
}
