#pragma once
// One play of one list, the song's or its count-in's: from its start line
// through passes of its repeated stretches to its end, a stop or a pause.
// A pass plays the lines as the clock reaches them, in batches of equal
// tick; a pause records where a resume goes on (the resume place).
//
// Threads: the player thread only; it polls the song's `error`.
#include <vector>

#include "engine/loop_passes.h"
#include "engine/playstate.h"

class MIDI;
class DL_LIST;
class DL_ELEMENT;

class PlayLoop {
public:
    PlayLoop(MIDI& song, DL_LIST* list, unsigned start_bar, unsigned start_beat, unsigned end_bar,
             unsigned end_beat);
    PlayLoop(const PlayLoop&) = delete;
    PlayLoop& operator=(const PlayLoop&) = delete;

    // Plays; the number of lines sent.
    int run();

private:
    // How a pass ended: at the line it stopped at or found past the end (null
    // at the end of the list), or with the jump back of a stretch.
    struct PassEnd {
        DL_ELEMENT* at = nullptr;
        bool stopped = false;
        const LoopPass* jump = nullptr;
    };
    // The beat being played: its first line, and the tempo and the
    // stretches the play was inside when that line was reached.
    struct BeatStart {
        DL_ELEMENT* line = nullptr;
        unsigned bar = 0;
        unsigned beat = 0;
        ClockTempo tempo;
        std::vector<LoopPass> inside;
    };

    // Takes what the last pause left; whether this play goes on from it.
    void takeResumePlace();
    // Starts the clock for the start line and enters the stretches.
    void startClock(DL_ELEMENT* start);
    PassEnd pass(DL_ELEMENT* from);
    void skip(DL_ELEMENT* pe, unsigned long tick);
    // Waits out the stretch's pass and sets the clock back to its next one;
    // false when the play is stopped meanwhile.
    bool jumpBack(const LoopPass& pass);
    void recordPause(const PassEnd& how, bool atJump);
    // Waits until the clock reaches tick, sending the batch before it sleeps;
    // false when the play is stopped meanwhile.
    bool waitForTick(unsigned long tick);
    void sendBatch();
    void reportPosition();

    MIDI& song_;
    DL_LIST* list_;
    const bool songList_;
    unsigned startBar_;
    unsigned startBeat_;
    PlayEnd end_;
    PlayState::Pause paused_;
    bool resumed_ = false;
    bool resumedInLoops_ = false;
    LoopPasses loops_;
    BeatStart beat_;
    // A skipped stretch is passed over when it is due: from the value at
    // which its first line was due the clock moves on to the first line
    // after it, which so sounds at the moment the stretch would have begun.
    bool skipping_ = false;
    double skipFrom_ = 0.0;
    std::vector<DL_ELEMENT*> batch_;
    unsigned long batchTick_ = 0;
    long total_ = 0;
    unsigned lastTenth_ = 0;
};
