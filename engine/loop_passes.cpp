/*
 * Tracks the repeated stretches of one play. The constructor drops crossing stretches and orders
 * the rest outer first. During play, begins and reach push a LoopPass when a stretch's first line
 * comes up, and jumpAfter counts its passes down at its last line. inside_ therefore works as a
 * stack with the innermost pass at the back. jumpsAmong runs the same steps on a copy to look
 * ahead.
 */
#include "engine/loop_passes.h"

#include <algorithm>
#include <utility>

#include "base/dvli.h"
#include "engine/midiutils.h"
#include "engine/playline.h"

namespace {

unsigned passesOf(const LoopStretch& s) {
    // The count is clamped to 0 - 255: a negative count gives no further pass, and 1000 gives 255.
    return static_cast<unsigned>(std::min(std::max(s.count, 0), 255));
}

}  // namespace

LoopPasses::LoopPasses(std::vector<LoopStretch> stretches) {
    // Of stretches that cross, the first one given is played.
    std::vector<LoopStretch> kept;
    for (LoopStretch& s : stretches) {
        // Only stretches already kept are compared. A stretch dropped for crossing never removes a
        // later one: if B crosses A and C crosses only B, C is still kept.
        const bool crosses = std::any_of(kept.begin(), kept.end(), [&](const LoopStretch& k) {
            return s.beats.crosses(k.beats);
        });
        if (!crosses) kept.push_back(std::move(s));
    }
    // Outer before inner: by first beat, the longer first, then as given.
    std::stable_sort(kept.begin(), kept.end(), [](const LoopStretch& a, const LoopStretch& b) {
        // With the same first beat, the larger `to` sorts first, so 1-8 comes before 1-4.
        // stable_sort keeps equal spans in their given order.
        return a.beats.from != b.beats.from ? a.beats.from < b.beats.from : b.beats.to < a.beats.to;
    });
    stretches_ = std::move(kept);
}

LoopPasses LoopPasses::with(std::vector<LoopPass> inside) const {
    LoopPasses passes;
    passes.stretches_ = stretches_;
    passes.inside_ = std::move(inside);
    return passes;
}

namespace {

// Relies on the list being in tick order: the walk stops at the first line past tick. The result
// is null when even the first line is later.
DL_ELEMENT* lastLineUpTo(DL_LIST* list, unsigned long tick) {
    DL_ELEMENT* last = nullptr;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (midiUtils::getTimestamp(pe->content) > tick) break;
        last = pe;
    }
    return last;
}

}  // namespace

void LoopPasses::findLinesIn(DL_LIST* list) {
    if (list == nullptr) return;
    for (LoopStretch& s : stretches_) {
        s.first = playline::firstLineAt(list, s.firstLineTick);
        s.last = lastLineUpTo(list, s.lastLineTick);
    }
    for (LoopPass& pass : inside_) pass.restart = playline::firstLineAt(list, pass.restartLineTick);
}

bool LoopPasses::isInside(size_t stretch) const {
    return std::any_of(inside_.begin(), inside_.end(),
                       [stretch](const LoopPass& p) { return p.stretch == stretch; });
}

void LoopPasses::beginAt(DL_LIST* list, DL_ELEMENT* start, const ClockTempo& tempo) {
    inside_.clear();
    if (stretches_.empty() || start == nullptr) return;
    std::vector<bool> begun(stretches_.size(), false);
    std::vector<bool> ended(stretches_.size(), false);
    // Walks the lines before start, noting whose first and whose last line have already gone by.
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr && pe != start; pe = pe->get_next()) {
        for (size_t i = 0; i < stretches_.size(); ++i) {
            begun[i] = begun[i] || stretches_[i].first == pe;
            ended[i] = ended[i] || stretches_[i].last == pe;
        }
    }
    for (size_t i = 0; i < stretches_.size(); ++i) {
        // A stretch whose first line is start itself is not counted here; reach enters it when
        // that line is played.
        if (!begun[i] || ended[i]) continue;
        const unsigned long tick = midiUtils::getTimestamp(start);
        // The pass restarts at start, not at the stretch's first line, with the clock going back
        // to start's tick and all passes still to come. Since stretches_ is outer first, inside_
        // comes out outer first too.
        inside_.push_back({i, start, tick, tick, tempo, passesOf(stretches_[i])});
    }
}

bool LoopPasses::begins(const DL_ELEMENT* pe) const {
    for (size_t i = 0; i < stretches_.size(); ++i) {
        if (stretches_[i].first == pe && !isInside(i)) return true;
    }
    return false;
}

void LoopPasses::reach(DL_ELEMENT* pe, const ClockTempo& tempo) {
    for (size_t i = 0; i < stretches_.size(); ++i) {
        const LoopStretch& s = stretches_[i];
        if (s.first != pe || isInside(i)) continue;
        inside_.push_back({i, pe, s.firstLineTick, s.startTick, tempo, passesOf(s)});
    }
}

const LoopPass* LoopPasses::jumpAfter(const DL_ELEMENT* pe) {
    // Several stretches can end on one line. The innermost is handled first: with passes left it
    // counts one down and jumps; at 0 it is popped and the next outer one is tried. A count of 2
    // jumps twice and is popped on the third arrival.
    while (!inside_.empty() && stretches_[inside_.back().stretch].last == pe) {
        LoopPass& pass = inside_.back();
        if (pass.left > 0) {
            --pass.left;
            return &pass;
        }
        inside_.pop_back();
    }
    return nullptr;
}

bool LoopPasses::jumpsAmong(DL_ELEMENT* from, const DL_ELEMENT* to) const {
    // The copy keeps the play's own passes untouched; the tempo plays no part in the answer, so a
    // default one is used.
    LoopPasses ahead = *this;
    for (DL_ELEMENT* pe = from; pe != nullptr && pe != to; pe = pe->get_next()) {
        if (ahead.begins(pe)) ahead.reach(pe, ClockTempo());
        if (ahead.jumpAfter(pe) != nullptr) return true;
    }
    return false;
}
