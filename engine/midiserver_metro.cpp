// The metronome rows of the command server: COUNTIN, MAKEMETRO and METROFILE.
#include <cstdio>
#include <memory>

#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"

namespace {

// Starting values for the four fields that makePureMetronome reads from its ':'-separated text, in
// the order bars, numerator, denominator, bpm.
const unsigned kDefaultBars = 100;
const unsigned kDefaultNumerator = 4;
const unsigned kDefaultDenominator = 4;
const unsigned kDefaultBpm = 75;

// Only these denominators divide 960 evenly, so the tick check below gets a whole number of ticks
// per beat (960/8 = 120).
bool validDenominator(unsigned n) {
    return n == 1 || n == 2 || n == 4 || n == 8 || n == 16 || n == 32;
}

// The count-in is clamped to 0..MAX_BEAT and kept in metroNoBars, which PLAY passes to the player;
// the reply echoes the argument as sent.
int rowCountin(midiServer& server, int, char** argv) {
    // The count-in clicks are numbered in the beat column, which holds two digits.
    int beats = midiServer::argToInt(argv[1]);
    if (beats < 0) beats = 0;
    if (beats > static_cast<int>(midiUtils::MAX_BEAT)) beats = midiUtils::MAX_BEAT;
    server.pMidi->metroNoBars = static_cast<unsigned>(beats);
    midiUtils::output2Client("OK=Countin", argv[1]);
    return SERVE_ON;
}

int rowMakeMetro(midiServer& server, int, char**) {
    server.pMidi->makeMetronome();
    midiUtils::output2Client("OK=MakeMetronome");
    return SERVE_ON;
}

// The table gives METROFILE two arguments, so argv[1] exists; the replies come from
// makePureMetronome.
int rowMetroFile(midiServer& server, int, char** argv) {
    server.makePureMetronome(argv[1]);
    return SERVE_ON;
}

}  // namespace

// setCommand fills rows that already stand in the command table, so each keyword keeps its place
// and tests there.
void midiServer::installMetronomeCommands() {
    setCommand("COUNTIN", rowCountin);
    setCommand("MAKEMETRO", rowMakeMetro);
    setCommand("METROFILE", rowMetroFile);
}

// The new song is built whole before it replaces the current one, so values
// that cannot make a metronome leave the current song as it was.
void midiServer::makePureMetronome(const char* params) {
    setLastProcedure("midiServer::makePureMetronome()");
    unsigned v[4] = {kDefaultBars, kDefaultNumerator, kDefaultDenominator, kDefaultBpm};
    readUnsignedFields(params, ':', v, 4);
    const unsigned bars = v[0], numerator = v[1], denominator = v[2], bpm = v[3];
    if (bars > midiUtils::MAX_BAR) {
        trace("ERROR: too many bars for a metronome:", params);
        midiUtils::output2Client("ERROR=Invalid number of bars", params);
        return;
    }
    if (numerator == 0 || numerator > 255 || !validDenominator(denominator)) {
        trace("ERROR: invalid time signature for a metronome:", params);
        midiUtils::output2Client("ERROR=Invalid time signature", params);
        return;
    }
    // The last click and its end must still fit the tick column.
    if (static_cast<unsigned long long>(bars) * numerator * (960 / denominator) + 4 >
        midiUtils::MAX_TICK) {
        trace("ERROR: too many bars for a metronome:", params);
        midiUtils::output2Client("ERROR=Invalid number of bars", params);
        return;
    }
    if (midiUtils::getDurationFromBpm(bpm) == 0) {
        trace("ERROR: invalid tempo for a metronome:", params);
        midiUtils::output2Client("ERROR=Invalid tempo", params);
        return;
    }
    std::unique_ptr<MIDI> song(makeSong("metronome.internal"));
    song->taktZaehler = static_cast<short>(numerator);
    song->taktNenner = static_cast<short>(denominator);
    propagateConfig(song.get());
    song->error = 0;
    song->no_tracks = 1;
    song->setList(song->makePureMetronome(bars, numerator, denominator, bpm));
    song->no_bars = static_cast<short>(bars);
    // The signature is written again after the list is built, so the song ends with the one
    // requested even if the steps in between change it.
    song->taktZaehler = static_cast<short>(numerator);
    song->taktNenner = static_cast<short>(denominator);
    song->updateChannelsUsed();
    // The song is only released to the server after every check has passed.
    replaceSong(song.release());
    char count[16];
    std::snprintf(count, sizeof count, "%u", bars);
    midiUtils::output2Client("OK=Nobars", count);
    midiUtils::output2Client("OK=MetronomeFile", params);
    midiUtils::output2Client("OK=ChannelsUsed", pMidi->getChannelsUsed());
}
