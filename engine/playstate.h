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

class MIDI;

// Where a play over a range ends, as a moment of the music: the tick at which
// the range's last beat is over, by the song's bars when the play begins. A
// line of that tick or later lies past the end.
struct PlayEnd {
    static constexpr unsigned long NONE = ULONG_MAX;
    unsigned long tick = NONE;

    PlayEnd() = default;
    explicit PlayEnd(unsigned long endTick) : tick(endTick) {}
    // Through end (its bar whole for MidiBar::WHOLE_BAR) in song's list; an
    // end before the start plays the start bar.
    PlayEnd(const MIDI& song, const MidiBar& start, const MidiBar& end);
    bool passedBy(unsigned long lineTick) const { return lineTick >= tick; }
};

struct PlayState {
    // The server's RESUME: the play it starts goes on from `paused`.
    bool resume = false;

    // The play under way: the tempo events it has met (load option 4 keeps
    // the first).
    unsigned tempoEvents = 0;
    // Set once the play has played its last line: its last beat sounds out,
    // then its tail; a pause then finds nothing more to play, and a new play
    // need not wait for the sounding out.
    std::atomic<bool> closing{false};
    // Text notices are built here; its capacity is kept from one to the next.
    std::string noticeText;

    // Where the last play of the song left off: paused, with the place a
    // resume goes on from, or over, with nothing more to play. The song's
    // actualBar and actualBeat name the line a resume begins with (the first
    // line of the beat the pause fell in, or the first of a stretch's next
    // pass); the lines are named here by their ticks as well, so that a
    // resume after an edit goes on from the same music, to the same end. The
    // tempo there and the stretches it was inside with their passes left
    // count only for the list they were taken on (its id) and the loops the
    // play started with.
    struct Pause {
        bool held = false;
        // The play had nothing more to play: a resume plays nothing.
        bool over = false;
        ClockTempo tempo;
        unsigned long resumeTick = 0;
        PlayEnd end;
        LoopPasses loopPasses;
        // Paused where a pass jumps back: the resume is the innermost
        // stretch's next pass, from the tick its passes begin at.
        bool atJump = false;
        unsigned long listId = 0;
        std::string loops;
    };
    Pause paused;
};
