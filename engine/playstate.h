#pragma once
// What a play keeps of itself beside the song: the play under way (the loops
// it started with, whether it is closing) and where the last play left off,
// which only a RESUME goes on from.
//
// Threads: the player thread reads and writes it during a play; the server
// thread sets `resume` before it starts a player thread, once the last one
// has been joined, and reads `closing` while a play runs.
#include <atomic>
#include <climits>
#include <string>

#include "engine/loop_passes.h"
#include "engine/midibar.h"

// Where a play over a range ends: through the beat `at` (a whole bar for
// MidiBar::WHOLE_BAR), or just before it.
struct PlayEnd {
    MidiBar at{65535, MidiBar::WHOLE_BAR};
    bool through = true;

    PlayEnd() = default;
    // An end before the start plays the start bar.
    PlayEnd(const MidiBar& start, const MidiBar& end)
        : at(end < start ? MidiBar(start.bar, MidiBar::WHOLE_BAR) : end) {}
    // The play ends before the line at `line`.
    static PlayEnd before(const MidiBar& line) {
        PlayEnd end;
        end.at = line;
        end.through = false;
        return end;
    }
    bool passedBy(const MidiBar& line) const { return through ? at < line : at <= line; }
};

struct PlayState {
    // The server's RESUME: the play it starts goes on from `paused`.
    bool resume = false;

    // The play under way: the tempo events it has met (load option 4 keeps
    // the first); the loops it started with, which it keeps whatever LOOPS
    // comes meanwhile. Its end is the loop's own, and its pause's.
    unsigned tempoEvents = 0;
    std::string loops;
    // Set once the play has played its last line: its last beat sounds out,
    // then its tail; a pause then finds nothing more to play.
    std::atomic<bool> closing{false};
    // Text notices are built here; its capacity is kept from one to the next.
    std::string noticeText;

    // Where the last play of the song left off: paused, with the place a
    // resume goes on from, or over, with nothing more to play. The song's
    // actualBar and actualBeat name the line a resume begins with (the first
    // line of the beat the pause fell in, or the first of a stretch's next
    // pass); the lines are named here by their ticks as well, so that a
    // resume after an edit goes on from the same music. The tempo there, the
    // first line past the play's end, and the stretches it was inside with
    // their passes left count only for the list they were taken on (its id)
    // and the loops the play started with.
    struct Pause {
        static constexpr unsigned long NO_END = ULONG_MAX;
        bool held = false;
        // The play had nothing more to play: a resume plays nothing.
        bool over = false;
        ClockTempo tempo;
        unsigned long resumeTick = 0;
        unsigned long endTick = NO_END;
        LoopPasses loopPasses;
        // Paused where a pass jumps back: the resume is the innermost
        // stretch's next pass, from the tick its passes begin at.
        bool atJump = false;
        unsigned long listId = 0;
        std::string loops;
    };
    Pause paused;
};
