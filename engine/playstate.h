#pragma once
// What a play keeps of itself beside the song: the count-in's lead into the
// song, the play under way (the loops it started with, the line it is at),
// and where the last pause left the play (its tempo, its end
// and its place in the repeated stretches), which only a RESUME goes on from.
//
// Threads: the player thread reads and writes it during a play; the server
// thread sets `resume` before it starts a player thread, once the last one
// has been joined.
#include <chrono>
#include <string>
#include <vector>

class DL_ELEMENT;

// The clock's tempo at one moment of a play: the increment, the one a
// ritardando saved, and the quarter's duration.
struct ClockTempo {
    double increment = 0.0;
    double original = 0.0;
    double quarter = 0.0;
};

// Where a play over a range ends: after bar:beat, a beat of 0 taking the bar
// whole.
struct PlayEnd {
    unsigned bar = 65535;
    unsigned beat = 0;
    PlayEnd() = default;
    // An end before the start plays the start bar.
    PlayEnd(unsigned start_bar, unsigned start_beat, unsigned end_bar, unsigned end_beat)
        : bar(end_bar), beat(end_beat) {
        if (bar < start_bar || (bar == start_bar && beat != 0 && beat < start_beat)) {
            bar = start_bar;
            beat = 0;
        }
    }
    bool passedBy(unsigned lineBar, unsigned lineBeat) const {
        return lineBar > bar || (beat != 0 && lineBar == bar && lineBeat > beat);
    }
};

// A repeated stretch the play is inside: which of the play's stretches it is,
// the line and tick its next pass begins at, the tempo its passes begin with,
// and the passes still to come.
struct LoopPass {
    size_t stretch = 0;
    DL_ELEMENT* restart = nullptr;
    unsigned long restartTick = 0;
    ClockTempo tempo;
    unsigned left = 0;
};

struct PlayState {
    // Set while a count-in plays: the tick of its list at which the song
    // comes in, one click after the last click. Once the count-in has reached
    // it, leadInAt holds that moment and the song's clock starts from it.
    unsigned long countinLeadTick = 0;
    bool leadInPending = false;
    std::chrono::steady_clock::time_point leadInAt;

    // The server's RESUME: the play it starts goes on from `paused`.
    bool resume = false;

    // The play under way: the bar and beat of the line it is at, which its
    // notices name; the tempo events it has met (load option 4 keeps the
    // first); the loops it started with, which it keeps whatever LOOPS comes
    // meanwhile. Its end is the loop's own, and its pause's.
    unsigned bar = 1;
    unsigned beat = 1;
    unsigned tempoEvents = 0;
    std::string loops;
    // Text notices are built here; its capacity is kept from one to the next.
    std::string noticeText;

    // Where the last play of the song was paused. The song's actualBar and
    // actualBeat name the line a resume begins with: the first line of the
    // beat the pause fell in, or the first of a stretch's next pass. Here the
    // tempo there, the paused play's end, and the stretches it was inside
    // with their passes left. The stretches name lines of the list the pause
    // was taken on (its id and change count) under the loops the play
    // started with, and count only for that list and those loops.
    struct Pause {
        bool held = false;
        ClockTempo tempo;
        PlayEnd end;
        // The play had nothing more to play: a resume plays nothing.
        bool over = false;
        std::vector<LoopPass> loopPasses;
        // Paused where a pass jumps back: the resume is the innermost
        // stretch's next pass, from the tick its passes begin at.
        bool atJump = false;
        unsigned long listId = 0;
        unsigned long listChanges = 0;
        std::string loops;
    };
    Pause paused;
};
