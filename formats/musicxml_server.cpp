/*
 * Serves the MUSICXML command of the command server. The row handler passes argv[1] to
 * importMusicXML. That function reads the score through a MidiReader into a song of its own and
 * hands the song to the server only when the result is not negative; otherwise the unique_ptr
 * frees the new song and the current one stays.
 */
#include "formats/musicxml_server.h"

#include <memory>

#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/smf_server.h"

namespace formats {

namespace {

int rowMusicXml(midiServer& server, int argc, char** argv) {
    // Without a file name nothing is imported and no reply is sent; the server goes on all the
    // same.
    if (argc >= 2) importMusicXML(server, argv[1]);
    return SERVE_ON;
}

}  // namespace

int importMusicXML(midiServer& server, const char* fileName) {
    setLastProcedure("midiServer::importMusicXML()");
    server.trace("entering midiServer::importMusicXML()");
    // The configuration defaults are not applied to an imported score.
    std::unique_ptr<MIDI> song(server.makeSong(fileName));
    int result;
    bool endsEarly;
    {
        MidiReader reader(fileName, song.get());
        reader.setLogging(playerLogging);
        server.trace("starting importMusicXML()");
        result = reader.importMusicXML(fileName);
        // The flag is copied out because the reader is destroyed at the end of the scope.
        endsEarly = reader.endsEarly;
        server.trace("left importMusicXML()");
    }
    if (result >= 0) {
        // release() gives ownership to the server, so the unique_ptr no longer deletes the song.
        server.replaceSong(song.release());
        midiUtils::output2Client("OK=MusicXml", fileName);
        midiUtils::output2Client("OK=ChannelsUsed", server.pMidi->getChannelsUsed());
        // A cut score holds the notes read before the cut; the user is told.
        if (endsEarly) midiUtils::output2Client(endsEarlyReply(fileName).c_str());
    } else {
        midiUtils::output2Client("ERROR=Could not import the MusicXML file", fileName);
    }
    server.trace("leaving midiServer::importMusicXML()");
    return result;
}

void registerMusicXml() { midiServer::setCommand("MUSICXML", rowMusicXml); }

}  // namespace formats
