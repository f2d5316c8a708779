#pragma once
// The song's play: from its start line through passes of its repeated
// stretches to its end, a stop or a pause. A pass plays the lines as the
// clock reaches them, in batches of equal tick; a pause records where a
// resume goes on (the resume place), a play that ran out records that
// nothing more is to be played.
//
// Threads: the player thread only; it polls the song's `error`.
#include <chrono>
#include <string>
#include <vector>

#include "engine/loop_passes.h"
#include "engine/playpacer.h"
#include "engine/playstate.h"

class MIDI;
class DL_LIST;
class DL_ELEMENT;

class PlayLoop {
public:
    PlayLoop(MIDI& song, unsigned start_bar, unsigned start_beat, unsigned end_bar,
             unsigned end_beat);
    PlayLoop(const PlayLoop&) = delete;
    PlayLoop& operator=(const PlayLoop&) = delete;

    // Straight on from a count-in: the start line is due at that moment.
    void comeInAt(std::chrono::steady_clock::time_point leadIn);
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
        MidiBar at;
        ClockTempo tempo;
        std::vector<LoopPass> inside;
    };

    // Takes what the last play left; whether this play goes on from a pause.
    void takeResumePlace();
    // The start line: at the resume place, or the first at the start.
    DL_ELEMENT* startLine() const;
    // The clock's increment a resumed play goes on with.
    double resumeIncrement() const;
    // Starts the clock for the start line and enters the stretches.
    void startClock(DL_ELEMENT* start);
    PassEnd pass(DL_ELEMENT* from);
    // The play has met a line past its end: it closes once its end is due.
    DL_ELEMENT* closeAt(DL_ELEMENT* past);
    void skip(DL_ELEMENT* pe, unsigned long tick);
    // Waits out the stretch's pass and sets the clock back to its next one;
    // false when the play is stopped meanwhile.
    bool jumpBack(const LoopPass& pass);
    // The tempo a stretch's next pass begins with.
    ClockTempo passTempo(const LoopPass& pass) const;
    void recordPause(const PassEnd& how, bool atJump);
    // A resume goes on from the line `from`, with this tempo and these passes.
    void recordResumePlace(DL_ELEMENT* from, const ClockTempo& tempo, LoopPasses passes);
    void recordOver();

    MIDI& song_;
    DL_LIST* list_;
    MidiBar start_;
    PlayEnd end_;
    PlayState::Pause paused_;
    bool resumed_ = false;
    bool resumedInLoops_ = false;
    // The loops the play started with.
    std::string loopsText_;
    LoopPasses loops_;
    BeatStart beat_;
    // A skipped stretch is passed over when it is due: from the value at
    // which its first line was due the clock moves on to the first line
    // after it, which so sounds at the moment the stretch would have begun.
    bool skipping_ = false;
    double skipFrom_ = 0.0;
    bool leadIn_ = false;
    std::chrono::steady_clock::time_point leadInAt_;
    PlayPacer pacer_;
};
