// The command table: every keyword in the order it is compared, where it sits
// against the song test and the argument test, and its row.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/barbeats.h"
#include "engine/midi.h"
#include "engine/midibar.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"

namespace {

// Where a row sits in the order of comparison.
enum Gate {
    FREE,            // before the song test: served without a song
    FREE_WITH_SONG,  // before the song test, but does nothing without a song
    SONG,            // after the song test
    SONG_ARGS        // after the argument test: needs a song and an argument
};

struct CommandRow {
    const char* keyword;
    Gate gate;
    // The row does nothing (and answers nothing) with fewer arguments.
    int minArgs;
    // The row replaces, re-sorts or relinks the song's list, or changes what a
    // running play reads as it goes (the window sends those only before a
    // play), so a running play is stopped first.
    bool stopsPlay;
    // Null while the row is not built: the keyword then counts as unknown.
    // Installed from other threads (every server's constructor), read by dispatch.
    std::atomic<CommandFn> fn;
};

int reply(const char* key, const char* value) { return midiUtils::output2Client(key, value); }

const char* argOr(int argc, char** argv, int i, const char* missing) {
    return argc > i ? argv[i] : missing;
}

unsigned argToUnsigned(const char* text) {
    int v = midiServer::argToInt(text);
    return v < 0 ? 0u : static_cast<unsigned>(v);
}

// The play ends before the connection does, so its last replies reach the
// leaving client and the next client finds the player idle.
int rowExit(midiServer& server, int, char**) {
    if (server.playerRunning() && server.pMidi != nullptr) server.pMidi->error = 1;
    midiUtils::output2Client("OK=Exiting");
    server.stopPlayAndWait();
    return SERVE_NEXT_CLIENT;
}

int rowLoadParams(midiServer& server, int, char** argv) {
    server.ignoreControlChange = midiServer::argToInt(argv[1]);
    reply("OK=LoadParams", argv[1]);
    return SERVE_ON;
}

int rowFile(midiServer& server, int argc, char** argv) {
    if (argc < 2) {
        server.trace("ERROR: not enough arguments for op.=FILE");
        midiUtils::output2Client("ERROR=missing argument for operation FILE");
        return SERVE_END;
    }
    server.loadFile(argv[1]);
    return SERVE_ON;
}

int rowRecord(midiServer& server, int, char**) {
    server.recordMidi();
    return SERVE_ON;
}

int rowDevName(midiServer&, int, char** argv) {
    std::string name = midiUtils::getMidiDeviceName(midiServer::argToInt(argv[1]));
    reply("OK=Device name", name.c_str());
    return SERVE_ON;
}

int rowNotifyClient(midiServer& server, int, char** argv) {
    server.notifyClient = midiServer::argToInt(argv[1]);
    if (server.pMidi != nullptr) server.pMidi->notifyClient = server.notifyClient;
    return SERVE_ON;
}

bool refused(int rc, const char* arg);

int rowChangePrg(midiServer& server, int, char** argv) {
    if (refused(server.pMidi->changeProgram(argv[1]), argv[1])) return SERVE_ON;
    midiUtils::output2Client("OK=ChangePrg");
    return SERVE_ON;
}

int rowEnumDev(midiServer&, int, char**) {
    std::string names = midiUtils::getMidiDeviceNames();
    reply("OK=Enumdev", names.c_str());
    return SERVE_ON;
}

int rowOFile(midiServer& server, int, char** argv) {
    server.pMidi->out_fn = argv[1];
    reply("OFILE", argv[1]);
    return SERVE_ON;
}

int rowDump(midiServer& server, int, char** argv) {
    server.dumpSong(argv[1], false);
    return SERVE_ON;
}

int rowTempDump(midiServer& server, int, char** argv) {
    server.dumpSong(argv[1], true);
    return SERVE_ON;
}

// A text is answered only when it is refused.
int rowAddText(midiServer& server, int argc, char** argv) {
    long long bar = 1, beat = 1;
    bool read = (argc <= 2 || MIDI::readWholeNumber(argv[2], &bar)) &&
                (argc <= 3 || MIDI::readWholeNumber(argv[3], &beat));
    int rc = -2;
    if (read && bar >= 0 && bar <= UINT32_MAX && beat >= 0 && beat <= UINT32_MAX) {
        rc = server.pMidi->addTextEvent(argv[1], static_cast<unsigned>(bar),
                                        static_cast<unsigned>(beat));
    }
    if (rc < 0) reply("ERROR=Invalid parameters", argc > 2 ? argv[2] : "");
    return SERVE_ON;
}

int rowNoBars(midiServer& server, int, char**) {
    char value[16];
    std::snprintf(value, sizeof value, "%u", server.pMidi->getLastBar());
    reply("OK=Nobars", value);
    return SERVE_ON;
}

int rowNoTracks(midiServer& server, int, char**) {
    char value[16];
    std::snprintf(value, sizeof value, "%d", server.pMidi->no_tracks);
    reply("OK=Number of tracks", value);
    return SERVE_ON;
}

int rowMeasure(midiServer& server, int, char**) {
    // The song's own signature, also during a play (the play never changes it).
    char value[32];
    std::snprintf(value, sizeof value, "%u/%u", static_cast<unsigned>(server.pMidi->taktZaehler),
                  static_cast<unsigned>(server.pMidi->taktNenner));
    reply("OK=Measure", value);
    return SERVE_ON;
}

int rowLoops(midiServer& server, int argc, char** argv) {
    const char* text = argOr(argc, argv, 1, "");
    // Ranges may follow each other or one hold another, never cross.
    if (midiUtils::crossingRanges(text, server.pMidi->barBeats())) {
        midiUtils::output2Client("ERROR=Invalid parameters");
        return SERVE_ON;
    }
    server.pMidi->setLoops(text);
    reply("OK=Loops", text);
    return SERVE_ON;
}

int rowDyna(midiServer& server, int argc, char** argv) {
    const char* text = argOr(argc, argv, 1, "");
    server.pMidi->setDynamics(text);
    reply("OK=Dynamics", text);
    return SERVE_ON;
}

int rowRitardando(midiServer& server, int argc, char** argv) {
    const char* text = argOr(argc, argv, 1, "");
    server.pMidi->setRitardando(text);
    reply("OK=Ritardando", text);
    return SERVE_ON;
}

// The replies of the edits that refuse a text: -1 a channel, else its numbers.
bool refused(int rc, const char* arg) {
    if (rc >= 0) return false;
    reply(rc == -1 ? "ERROR=Invalid channel" : "ERROR=Invalid parameters", arg);
    return true;
}

int rowCopyChannel(midiServer& server, int, char** argv) {
    if (refused(server.pMidi->copyChannel(argv[1]), argv[1])) return SERVE_ON;
    reply("OK=CopyChannel", "");
    reply("OK=ChannelsUsed", server.pMidi->getChannelsUsed());
    return SERVE_ON;
}

int rowLegato(midiServer& server, int, char** argv) {
    if (refused(server.pMidi->makeLegato(argv[1]), argv[1])) return SERVE_ON;
    reply("OK=Legato", "");
    return SERVE_ON;
}

int rowWrite(midiServer& server, int, char** argv) {
    if (midiServer::writeMidiHook() == nullptr) return SERVE_ON;
    server.saveFile(argv[1], server.pMidi->startBar, server.pMidi->endBar);
    return SERVE_ON;
}

int rowStartBar(midiServer& server, int, char** argv) {
    MidiBar position(argv[1]);
    playStartBar = static_cast<int>(position.getBar());
    playStartBeat = static_cast<int>(position.getBeat());
    server.pMidi->startBar = position.getBar();
    server.pMidi->startBeat = position.getBeat();
    reply("OK=Start", argv[1]);
    return SERVE_ON;
}

int rowEndBar(midiServer& server, int, char** argv) {
    // A bar alone (beat 0) ends with the whole bar.
    MidiBar position(argv[1], 0);
    playEndBar = static_cast<int>(position.getBar());
    playEndBeat = static_cast<int>(position.getBeat());
    server.pMidi->endBar = position.getBar();
    server.pMidi->endBeat = position.getBeat();
    reply("OK=End", argv[1]);
    return SERVE_ON;
}

int rowTempo(midiServer& server, int, char** argv) {
    server.pMidi->setTempo(argToUnsigned(argv[1]));
    reply("OK=Tempo", argv[1]);
    return SERVE_ON;
}

int rowSetTempo(midiServer& server, int, char** argv) {
    // An OK only for a line that went in.
    int rc = server.pMidi->insertTempoEvent(argv[1]);
    if (rc <= 0) {
        reply(rc == -1 ? "ERROR=Invalid tempo" : "ERROR=Invalid parameters", argv[1]);
    } else {
        reply("OK=MakeTempoEvent", argv[1]);
    }
    return SERVE_ON;
}

int rowSetMeasure(midiServer& server, int, char** argv) {
    int rc = server.pMidi->insertMeasureEvent(argv[1]);
    if (rc <= 0) {
        reply(rc == -1 ? "ERROR=Invalid time signature" : "ERROR=Invalid parameters", argv[1]);
    } else {
        reply("OK=MakeMeasureEvent", argv[1]);
    }
    return SERVE_ON;
}

int rowVolume(midiServer& server, int, char** argv) {
    server.pMidi->setVolume(argv[1]);
    reply("OK=Volume", argv[1]);
    return SERVE_ON;
}

int rowSetVolume(midiServer& server, int, char** argv) {
    if (refused(server.pMidi->modifyVelocity(argv[1]), argv[1])) return SERVE_ON;
    reply("OK=SetVolume", argv[1]);
    return SERVE_ON;
}

int rowVolStats(midiServer& server, int, char** argv) {
    wxString stats = server.pMidi->getVolStats(argv[1]);
    reply("VOLSTATS", stats.utf8_str());
    return SERVE_ON;
}

int rowController(midiServer& server, int, char** argv) {
    server.pMidi->setControllerEvents(argv[1]);
    reply("OK=ControllerEvents:", argv[1]);
    return SERVE_ON;
}

int rowAddController(midiServer& server, int, char** argv) {
    // Nothing inserted (no ',' in the text, or a song without lines) is refused too.
    int rc = server.pMidi->insertControllerEvents(argv[1]);
    if (refused(rc == 0 ? -2 : rc, argv[1])) return SERVE_ON;
    reply("OK=ControllerEvents:", argv[1]);
    return SERVE_ON;
}

int rowFilter(midiServer& server, int, char** argv) {
    server.pMidi->setTrackFilter(argv[1]);
    reply("OK=Define filter", argv[1]);
    return SERVE_ON;
}

int rowTranspose(midiServer& server, int, char** argv) {
    server.pMidi->setTranspose(argv[1]);
    reply("OK=Transpose", argv[1]);
    return SERVE_ON;
}

// "EXIT" is compared first and on its own; every other keyword in this order.
// A row that a later part of the program brings is installed with
// midiServer::setCommand and keeps its place and tests here.
CommandRow rows[] = {
    {"LOADPARAMS", FREE, 2, false, rowLoadParams},
    {"FILE", FREE, 1, false, rowFile},
    {"RECORD", FREE, 1, false, rowRecord},
    {"METROFILE", FREE, 2, true, nullptr},
    {"DEVNAME", FREE, 2, false, rowDevName},
    {"MUSICXML", FREE, 2, true, nullptr},
    {"WriteLilypond", FREE_WITH_SONG, 2, false, nullptr},
    {"WriteMusicXML", FREE_WITH_SONG, 2, false, nullptr},
    {"NOTIFYCLIENT", FREE, 2, false, rowNotifyClient},
    {"MAKEMETRO", SONG, 1, true, nullptr},
    {"CHANGEPRG", SONG, 2, true, rowChangePrg},
    {"ENUMDEV", SONG, 1, false, rowEnumDev},
    {"OFILE", SONG, 2, false, rowOFile},
    {"MIX", SONG, 2, true, nullptr},
    {"DUMP", SONG, 2, false, rowDump},
    {"TEMP_DUMP", SONG, 2, false, rowTempDump},
    {"ADDTEXT", SONG, 2, true, rowAddText},
    {"PLAY", SONG, 1, false, nullptr},
    {"INTERRUPT", SONG, 1, false, nullptr},
    {"PAUSE", SONG, 1, false, nullptr},
    {"RESUME", SONG, 1, false, nullptr},
    {"RESET", SONG, 1, false, nullptr},
    {"NOBARS", SONG, 1, false, rowNoBars},
    {"NOTRACKS", SONG, 1, false, rowNoTracks},
    {"MEASURE", SONG, 1, false, rowMeasure},
    {"LOOPS", SONG, 1, false, rowLoops},
    {"DYNA", SONG, 1, true, rowDyna},
    {"RITARDANDO", SONG, 1, true, rowRitardando},
    {"COPYCHANNEL", SONG, 2, true, rowCopyChannel},
    {"LEGATO", SONG, 2, true, rowLegato},
    {"WRITE", SONG_ARGS, 2, false, rowWrite},
    {"STARTBAR", SONG_ARGS, 2, false, rowStartBar},
    {"ENDBAR", SONG_ARGS, 2, false, rowEndBar},
    {"TEMPO", SONG_ARGS, 2, true, rowTempo},
    {"SETTEMPO", SONG_ARGS, 2, true, rowSetTempo},
    {"SETMEASURE", SONG_ARGS, 2, true, rowSetMeasure},
    {"COUNTIN", SONG_ARGS, 2, false, nullptr},
    {"VOLUME", SONG_ARGS, 2, true, rowVolume},
    {"SETVOLUME", SONG_ARGS, 2, true, rowSetVolume},
    {"VOLSTATS", SONG_ARGS, 2, false, rowVolStats},
    {"CONTROLLER", SONG_ARGS, 2, false, rowController},
    {"ADDCONTROLLER", SONG_ARGS, 2, true, rowAddController},
    {"DEV", SONG_ARGS, 2, false, nullptr},
    {"FILTER", SONG_ARGS, 2, true, rowFilter},
    {"TRANSPOSE", SONG_ARGS, 2, true, rowTranspose},
    {"VOLPERCENT", SONG_ARGS, 2, false, nullptr},
};

CommandRow* findRow(const char* keyword) {
    for (CommandRow& row : rows) {
        if (std::strcmp(row.keyword, keyword) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

int midiServer::setCommand(const char* keyword, CommandFn fn) {
    if (keyword == nullptr) return -1;
    CommandRow* row = findRow(keyword);
    if (row == nullptr) return -1;
    row->fn = fn;
    return 0;
}

int midiServer::dispatch(int argc, char** argv) {
    if (argc < 1 || argv == nullptr || argv[0] == nullptr) return SERVE_ON;
    const char* keyword = argv[0];
    if (std::strcmp(keyword, "EXIT") == 0) return rowExit(*this, argc, argv);
    CommandRow* row = findRow(keyword);
    CommandFn fn = row != nullptr ? row->fn.load() : nullptr;
    if (fn != nullptr && (row->gate == FREE || row->gate == FREE_WITH_SONG)) {
        if (argc < row->minArgs) return SERVE_ON;
        if (row->gate == FREE_WITH_SONG && pMidi == nullptr) return SERVE_ON;
    } else {
        if (pMidi == nullptr) {
            midiUtils::output2Client("ERROR=No MIDI file available");
            return SERVE_ON;
        }
        if (fn == nullptr || argc < row->minArgs) return SERVE_ON;
    }
    if (row->stopsPlay) stopPlayAndWait();
    return fn(*this, argc, argv);
}
