#pragma once
// What a play keeps of itself beside the song: the count-in's lead into the
// song, and where the last pause left the play (its tempo and its place in a
// repeated stretch), which only a RESUME at the paused position goes on from.
//
// Threads: the player thread reads and writes it during a play; the server
// thread sets `resume` before it starts a player thread, once the last one
// has been joined.
#include <chrono>
#include <string>
#include <unordered_map>

class DL_ELEMENT;

// The clock's tempo at one moment of a play: the increment, the one a
// ritardando saved, and the quarter's duration.
struct ClockTempo {
    double increment = 0.0;
    double original = 0.0;
    double quarter = 0.0;
};

struct PlayState {
    // Set while a count-in plays: the tick of its list at which the song
    // comes in, one click after the last click. Once the count-in has reached
    // it, leadInAt holds that moment and the song's clock starts from it.
    unsigned long countinLeadTick = 0;
    bool leadInPending = false;
    std::chrono::steady_clock::time_point leadInAt;

    // The server's RESUME: the play it starts may go on from `paused`.
    bool resume = false;

    // A play's place in its repeated stretches: the line the next pass of
    // the stretch being played begins with, the tick its pass begins at and
    // the tempo it begins with; the repeat count of the line last handled in
    // this pass (0 outside a stretch with passes to come).
    struct LoopPlace {
        DL_ELEMENT* restart = nullptr;
        unsigned long restartTick = 0;
        ClockTempo restartTempo;
        unsigned previousRepeat = 0;
    };

    // Where the last play of the song was paused: the line's bar and beat,
    // the clock's increment and the ritardando's saved one there, and the
    // loop's place with the passes left of every looped line. The place holds
    // lines of the list it was taken on (its id and change count) under the
    // loops then given, and counts only for that list and those loops.
    struct Pause {
        unsigned bar = 0;
        unsigned beat = 0;
        double increment = 0.0;
        double original = 0.0;
        LoopPlace loop;
        std::unordered_map<const DL_ELEMENT*, unsigned> loopCounts;
        // Paused where a pass jumps back: the play goes on with the next pass.
        bool atJump = false;
        unsigned long listId = 0;
        unsigned long listChanges = 0;
        std::string loops;
    };
    Pause paused;
};
