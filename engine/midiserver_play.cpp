// Play control of the command server: the player thread and the rows PLAY,
// INTERRUPT, PAUSE, RESUME, RESET, DEV and VOLPERCENT, the stop that commands
// changing the song's list wait for, and the server's end at application exit.
//
// Threads: the server thread starts, signals and joins the player thread (at
// exit cleanup does, once the server thread has ended). The player thread
// opens the device, plays the song, closes the device and clears
// playerActive. The song is not replaced or relinked while a play runs, nor
// are the playing parameters and marks it reads changed: every such command
// first stops the play and joins the thread. The song's time signature is
// the server thread's alone (the play only reports the ones it passes), so
// MEASURE and the writes sent during a play read it without a lock.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <future>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "base/lastproc.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "platform/realtime.h"

namespace {

// What a play needs, taken on the server thread when the play starts, so a
// command arriving during the play cannot change it halfway.
struct PlayRequest {
    midiServer* server;
    MIDI* song;
    int device;
    int volume;
    int logging;
    unsigned startBar, startBeat, endBar, endBeat;
    int countin;
    // Ready once the server has answered the command that started the play.
    std::shared_future<void> answered;
};

// Guards playerThread and playingSong.
std::mutex threadLock;
std::thread playerThread;
MIDI* playingSong = nullptr;
// Set by the server thread when it starts a play; cleared by the player
// thread once the device is closed, just before "INFO=Play over".
std::atomic<bool> playerActive{false};

// Guards the device of the running play (and the song's pimpl): the player
// thread makes and deletes it, RESET and cleanup reach it from other threads.
std::mutex deviceLock;
MIDI_IMPL* playerImpl = nullptr;

unsigned positive(int value) { return value < 0 ? 0u : static_cast<unsigned>(value); }

void start_player(PlayRequest req) {
    setLastProcedure("midiServer::startPlayer()");
    // A play's end is never heard of before its start.
    req.answered.wait();
    midiServer& server = *req.server;
    MIDI* song = req.song;
    server.trace("midiserver::start_player() start");
    const std::string refused = platform::requestRealtimeScheduling();
    if (!refused.empty()) {
        server.trace("player thread at normal priority: no real-time scheduling:", refused.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        playerImpl = new MIDI_IMPL(req.device);
        playerImpl->setLogging(req.logging);
        server.setMidiImpl(playerImpl);
        song->pimpl = playerImpl;
    }
    char text[64];
    std::snprintf(text, sizeof text, "midiserver:start_player(): pimpl=0x%lx",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(playerImpl)));
    server.trace(text);
    MidiImplSetVolume(req.volume);
    // A play that cannot sound says why as it starts, and plays as before.
    const std::string silent =
        song->silentPlayReason(req.startBar, req.startBeat, req.endBar, req.endBeat);
    if (!silent.empty()) {
        midiUtils::output2Client(
            ("INFO=Warning=no note of this play can sound (" + silent + ")").c_str());
    }
    int played = 0;
    try {
        played = song->play(req.device, req.startBar, req.startBeat, req.endBar, req.endBeat,
                            req.countin);
    } catch (...) {
        // The device is still closed below, so no note is left sounding.
        server.trace("ERROR: exception in the play");
    }
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        song->reset();
        song->closeDevice();
        song->pimpl = nullptr;
        delete playerImpl;
        playerImpl = nullptr;
        server.setMidiImpl(nullptr);
    }
    // Cleared before the notice, so the window's answer to it (INTERRUPT, or
    // a new PLAY) always finds the play over.
    playerActive = false;
    midiUtils::output2Client("INFO=Play over");
    server.trace("midiserver::start_player() end, events played=", static_cast<long>(played));
}

enum class Start { Started, Playing, Failed };

// Starts a play of the current song. A play that is closing (stopped,
// paused, or past its last line, its thread not yet ended) is waited for, so
// a press that follows a stop or a pause at once acts on the play it was
// meant for; a play that runs is left alone (Playing). A play past its last
// line has nothing left to play: its sounding out is cut, so the wait is no
// longer than its tail.
Start startPlay(midiServer& server, int countin, bool resume, std::shared_future<void> answered) {
    std::lock_guard<std::mutex> lock(threadLock);
    if (playerActive && playingSong != nullptr && playingSong->error == 0 &&
        !playingSong->playState.closing) {
        return Start::Playing;
    }
    // A play that has ended, or is closing, may still be sending its last notice.
    if (playerActive && playingSong != nullptr) {
        int running = 0;
        playingSong->error.compare_exchange_strong(running, 1);
    }
    if (playerThread.joinable()) playerThread.join();
    MIDI* song = server.pMidi;
    // A resumed play's time goes on from where the paused one stopped.
    song->playTimeOffsetMs = resume ? song->lastPlayTimeMs : 0;
    // And its tempo and its loops from where the pause left them.
    song->playState.resume = resume;
    if (resume) {
        playStartBar = static_cast<int>(song->actualBar);
        playStartBeat = static_cast<int>(song->actualBeat);
        song->startBar = song->actualBar;
        song->startBeat = song->actualBeat;
    }
    // Set here and not by the player thread, so a PAUSE or INTERRUPT that
    // follows at once is never undone by the thread's start.
    song->setLogging(playerLogging);
    song->ignoreControlChange = server.ignoreControlChange;
    song->error = 0;
    song->playState.closing = false;
    PlayRequest req{&server,
                    song,
                    midiDevice.load(),
                    volumePercent.load(),
                    playerLogging,
                    positive(playStartBar),
                    positive(playStartBeat),
                    positive(playEndBar),
                    positive(playEndBeat),
                    countin,
                    std::move(answered)};
    playingSong = song;
    playerActive = true;
    try {
        playerThread = std::thread(start_player, req);
    } catch (const std::system_error&) {
        playerActive = false;
        playingSong = nullptr;
        server.trace("ERROR: the player thread could not be started");
        return Start::Failed;
    }
    return Start::Started;
}

// Sets the running play's error field; false when no play runs. A play that
// has played its last line has nothing more to be paused.
bool signalPlay(int code) {
    std::lock_guard<std::mutex> lock(threadLock);
    if (!playerActive || playingSong == nullptr) return false;
    if (code == 2 && playingSong->playState.closing) return false;
    playingSong->error = code;
    return true;
}

// Starts a play and answers: busy is the refusal while a play runs.
void answerStart(midiServer& server, int countin, bool resume, const char* busy) {
    std::promise<void> answered;
    const Start start = startPlay(server, countin, resume, answered.get_future().share());
    switch (start) {
        case Start::Started:
            midiUtils::output2Client("OK=Playing");
            break;
        case Start::Playing:
            midiUtils::output2Client(busy);
            break;
        case Start::Failed:
            midiUtils::output2Client("ERROR=Cannot start the player");
            break;
    }
    answered.set_value();
}

int rowPlay(midiServer& server, int, char**) {
    answerStart(server, static_cast<int>(server.pMidi->metroNoBars), false,
                "ERROR=Already playing");
    return SERVE_ON;
}

int rowInterrupt(midiServer&, int, char**) {
    midiUtils::output2Client(signalPlay(1) ? "OK=Interrupted" : "ERROR=Nothing to interrupt");
    return SERVE_ON;
}

int rowPause(midiServer&, int, char**) {
    midiUtils::output2Client(signalPlay(2) ? "OK=Paused" : "ERROR=Nothing to be paused");
    return SERVE_ON;
}

int rowResume(midiServer& server, int, char**) {
    answerStart(server, 0, true, "ERROR=still playing");
    return SERVE_ON;
}

int rowReset(midiServer& server, int, char**) {
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        server.pMidi->reset();
    }
    server.trace("MIDI device reset");
    midiUtils::output2Client("OK=Device reset");
    return SERVE_ON;
}

int rowDev(midiServer&, int, char** argv) {
    midiDevice = midiServer::argToInt(argv[1]);
    midiUtils::output2Client("OK=Device", argv[1]);
    return SERVE_ON;
}

int rowVolPercent(midiServer&, int, char** argv) {
    int percent = midiServer::argToInt(argv[1]);
    volumePercent = percent < 0 ? 0 : (percent > 100 ? 100 : percent);
    midiUtils::output2Client("OK=VolPercent", argv[1]);
    return SERVE_ON;
}

}  // namespace

void midiServer::installPlayCommands() {
    setCommand("PLAY", rowPlay);
    setCommand("INTERRUPT", rowInterrupt);
    setCommand("PAUSE", rowPause);
    setCommand("RESUME", rowResume);
    setCommand("RESET", rowReset);
    setCommand("DEV", rowDev);
    setCommand("VOLPERCENT", rowVolPercent);
}

bool midiServer::playerRunning() const { return playerActive; }

void midiServer::stopPlayAndWait() {
    std::lock_guard<std::mutex> lock(threadLock);
    if (!playerThread.joinable() || playerThread.get_id() == std::this_thread::get_id()) return;
    if (playerActive && playingSong != nullptr) playingSong->error = 1;
    playerThread.join();
    playingSong = nullptr;
}

void midiServer::cleanup() {
    setLastProcedure("midiServer::cleanup()");
    trace("entering midiServer::cleanup()");
    // The serve loop ends first, so no command can reach the song being deleted.
    stop();
    stopPlayAndWait();
    {
        std::lock_guard<std::mutex> lock(deviceLock);
        if (playerImpl != nullptr) {
            playerImpl->setLogging(0);
            if (pMidi != nullptr) pMidi->pimpl = nullptr;
            delete playerImpl;
            playerImpl = nullptr;
            setMidiImpl(nullptr);
        }
    }
    if (pMidi != nullptr) {
        pMidi->setLogging(0);
        delete pMidi;
        setMidi(nullptr);
        trace("pm deleted");
    }
    pConfig = nullptr;
    trace("this->pConfig deleted");
    setLogging(0);
}
