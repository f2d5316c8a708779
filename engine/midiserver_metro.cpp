// The metronome rows of the command server: COUNTIN, MAKEMETRO and METROFILE.
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"

namespace {

int rowCountin(midiServer& server, int, char** argv) {
    // The count-in clicks are numbered in the beat column, which holds two digits.
    int beats = midiServer::argToInt(argv[1]);
    if (beats < 0) beats = 0;
    if (beats > static_cast<int>(midiUtils::MAX_BEAT)) beats = midiUtils::MAX_BEAT;
    server.pMidi->metroNoBars = static_cast<unsigned>(beats);
    midiUtils::output2Client("OK=Countin", argv[1]);
    return SERVE_ON;
}

}  // namespace

void midiServer::installMetronomeCommands() { setCommand("COUNTIN", rowCountin); }
