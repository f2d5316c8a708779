#include "formats/export_rows.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/smf_server.h"
#include "platform/text.h"

namespace {

unsigned argToUnsigned(const char* text) {
    int v = midiServer::argToInt(text);
    return v < 0 ? 0u : static_cast<unsigned>(v);
}

// Writes the current song with one of the writer's exports and answers where
// it was written, or that it was not and the system's reason; then the
// keyword itself.
int writeExport(midiServer& server, char** argv, int (MidiWriter::*exportTo)(const char*)) {
    int result;
    platform::clearLastFileError();
    {
        MidiWriter writer(server.pMidi);
        writer.setLogging(playerLogging);
        result = (writer.*exportTo)(argv[1]);
    }
    if (result < 0) {
        const std::string text = "ERROR=file could not be written" + platform::lastFileErrorNote();
        midiUtils::output2Client(text.c_str());
    } else {
        midiUtils::output2Client((std::string("POK=Written=") + argv[1]).c_str());
    }
    std::string key = std::string("OK=") + argv[0];
    midiUtils::output2Client(key.c_str(), argv[0]);
    return SERVE_ON;
}

int rowWriteLilypond(midiServer& server, int, char** argv) {
    return writeExport(server, argv, &MidiWriter::writeLilypond);
}

int rowWriteMusicXML(midiServer& server, int, char** argv) {
    return writeExport(server, argv, &MidiWriter::writeCapellaXML);
}

bool isRegularFile(const char* path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(platform::toLocalPath(path), ec);
}

// MIX=path[=bar[=beat]]: the second song exists only for the command; a file
// that cannot be read or mixed is answered with an error and the current song
// stays as it was.
int rowMix(midiServer& server, int argc, char** argv) {
    const char* path = argv[1];
    server.trace("MIX file=", path);
    if (!isRegularFile(path)) {
        midiUtils::output2Client("ERROR=File not found", path);
        return SERVE_ON;
    }
    MIDI second(path, server.pConfig);
    std::string readError;
    int result = formats::readMidiFile(&second, path, playerLogging, &readError);
    if (result < 0 || second.division <= 0) {
        server.trace("MIX: the file cannot be read: ", readError.c_str());
        midiUtils::output2Client("ERROR=Could not mix the MIDI file", path);
        return SERVE_ON;
    }
    unsigned bar = argc > 2 ? argToUnsigned(argv[2]) : 1;
    unsigned beat = argc > 3 ? argToUnsigned(argv[3]) : 1;
    result = server.pMidi->mix(second.events, bar, beat, static_cast<unsigned>(second.division));
    if (result == -4 || result == -5) {
        midiUtils::output2Client("ERROR=Could not mix the MIDI file", path);
    } else if (result == -6) {
        std::string position =
            std::string(argc > 2 ? argv[2] : "1") + ":" + (argc > 3 ? argv[3] : "1");
        midiUtils::output2Client("ERROR=Invalid parameters", position.c_str());
    } else if (result < 0) {
        midiUtils::output2Client("ERROR=File not found", path);
    } else {
        midiUtils::output2Client("MIX", path);
        // What the reader could not take of the file.
        if (!readError.empty()) midiUtils::output2Client(readError.c_str());
    }
    return SERVE_ON;
}

}  // namespace

namespace formats {

void registerExportCommands() {
    midiServer::setCommand("WriteLilypond", rowWriteLilypond);
    midiServer::setCommand("WriteMusicXML", rowWriteMusicXML);
    midiServer::setCommand("MIX", rowMix);
}

}  // namespace formats
