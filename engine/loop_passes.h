#pragma once
// The repeated stretches of one play, and those it is inside. A stretch
// inside another repeats inside every pass of it; stretches that cross
// (share lines without one holding the other) are not played as loops, so no
// two lines are ever struck together. The play never writes the song's lines:
// the passes are counted here.
//
// Threads: the player thread only.
#include <vector>

#include "engine/midi.h"
#include "engine/playstate.h"

class DL_LIST;
class DL_ELEMENT;

class LoopPasses {
public:
    LoopPasses() = default;
    // The stretches of a list, in the order the play meets them.
    LoopPasses(DL_LIST* list, std::vector<MIDI::LoopStretch> stretches);

    // A play that begins at start is inside every stretch that begins before
    // it and ends at or after it: their passes begin at start, at this tempo.
    void beginAt(DL_LIST* list, DL_ELEMENT* start, const ClockTempo& tempo);
    // Goes on inside the stretches a pause left.
    void restore(std::vector<LoopPass> inside) { inside_ = std::move(inside); }
    const std::vector<LoopPass>& inside() const { return inside_; }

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

    std::vector<MIDI::LoopStretch> stretches_;
    // Outermost first.
    std::vector<LoopPass> inside_;
};
