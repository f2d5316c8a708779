#pragma once
// The repeated stretches of one play, and those it is inside. A stretch
// inside another repeats inside every pass of it; of stretches that cross
// (share beats without one holding the other) the first one given is played,
// by the rule the window and the server refuse them with, so no two lines
// are ever struck together. The play never writes the song's lines: the
// passes are counted here.
//
// Threads: the player thread only.
#include <cstddef>
#include <vector>

#include "engine/midibar.h"

class DL_LIST;
class DL_ELEMENT;

// The clock's tempo at one moment of a play: the increment, the one a
// ritardando saved, and the quarter's duration.
struct ClockTempo {
    double increment = 0.0;
    double original = 0.0;
    double quarter = 0.0;
};

// One range of a loop list in the song's list: its first and last line (and
// their ticks, by which the lines are found again after an edit), the beats
// it reaches, its count of further passes, and the ticks at which a pass
// begins and ends (the start of its first beat, the end of its last bar or
// beat).
struct LoopStretch {
    DL_ELEMENT* first = nullptr;
    DL_ELEMENT* last = nullptr;
    unsigned long firstLineTick = 0;
    unsigned long lastLineTick = 0;
    BeatSpan beats;
    int count = 1;
    unsigned long startTick = 0;
    unsigned long endTick = 0;
};

// A repeated stretch the play is inside: which of the play's stretches it is,
// the line its next pass begins with (and that line's tick), the tick the
// clock goes back to for it, the tempo its passes begin with, and the passes
// still to come.
struct LoopPass {
    size_t stretch = 0;
    DL_ELEMENT* restart = nullptr;
    unsigned long restartLineTick = 0;
    unsigned long restartTick = 0;
    ClockTempo tempo;
    unsigned left = 0;
};

class LoopPasses {
public:
    LoopPasses() = default;
    // The stretches of a play, in the order the loop list gives them.
    explicit LoopPasses(std::vector<LoopStretch> stretches);

    // A play that begins at start is inside every stretch that begins before
    // it and ends at or after it: their passes begin at start, at this tempo.
    void beginAt(DL_LIST* list, DL_ELEMENT* start, const ClockTempo& tempo);
    const std::vector<LoopPass>& inside() const { return inside_; }
    // The same stretches, inside those given (a pause's record of them).
    LoopPasses with(std::vector<LoopPass> inside) const;
    // Finds the lines of the stretches and passes again in list, by their
    // ticks: after an edit they are the lines now at those places.
    void findLinesIn(DL_LIST* list);

    // Whether a line begins a stretch the play is not inside yet.
    bool begins(const DL_ELEMENT* pe) const;
    // Before a line is played: the stretches it begins, at this tempo.
    void reach(DL_ELEMENT* pe, const ClockTempo& tempo);
    // After a line is played: the stretch that jumps back to its next pass
    // there (its passes left counted down), or null when the play goes on;
    // the stretches that end there with no pass left are left behind.
    const LoopPass* jumpAfter(const DL_ELEMENT* pe);
    // Whether a pass jumps back after one of the lines from `from` up to,
    // not including, `to` (null: the end of the list) when the play goes on
    // from where it is.
    bool jumpsAmong(DL_ELEMENT* from, const DL_ELEMENT* to) const;
    // Where the pass of a stretch ends: the end of its last beat.
    unsigned long endTick(const LoopPass& pass) const { return stretches_[pass.stretch].endTick; }

private:
    bool isInside(size_t stretch) const;

    std::vector<LoopStretch> stretches_;
    // Outermost first.
    std::vector<LoopPass> inside_;
};
