#include "engine/loop_passes.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

unsigned passesOf(const MIDI::LoopStretch& s) {
    return static_cast<unsigned>(std::min(std::max(s.count, 0), 255));
}

}  // namespace

LoopPasses::LoopPasses(DL_LIST* list, std::vector<MIDI::LoopStretch> stretches) {
    if (stretches.empty() || list == nullptr) return;
    // The place of each stretch's first and last line in the list.
    std::unordered_map<const DL_ELEMENT*, size_t> order;
    for (const MIDI::LoopStretch& s : stretches) order[s.first] = order[s.last] = 0;
    size_t index = 0;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next(), ++index) {
        auto it = order.find(pe);
        if (it != order.end()) it->second = index;
    }
    struct Span {
        size_t from, to, given;
    };
    std::vector<Span> spans;
    for (size_t i = 0; i < stretches.size(); ++i) {
        spans.push_back({order[stretches[i].first], order[stretches[i].last], i});
    }
    // Outer before inner: by first line, the longer first, then as given.
    std::stable_sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) {
        return a.from != b.from ? a.from < b.from : a.to > b.to;
    });
    std::vector<Span> kept;
    for (const Span& s : spans) {
        if (s.from > s.to) continue;
        const bool crosses = std::any_of(kept.begin(), kept.end(), [&](const Span& k) {
            return s.from <= k.to && k.to < s.to;
        });
        if (crosses) continue;
        kept.push_back(s);
        stretches_.push_back(stretches[s.given]);
    }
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
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr && pe != start; pe = pe->get_next()) {
        for (size_t i = 0; i < stretches_.size(); ++i) {
            begun[i] = begun[i] || stretches_[i].first == pe;
            ended[i] = ended[i] || stretches_[i].last == pe;
        }
    }
    for (size_t i = 0; i < stretches_.size(); ++i) {
        if (!begun[i] || ended[i]) continue;
        inside_.push_back(
            {i, start, midiUtils::getTimestamp(start), tempo, passesOf(stretches_[i])});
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
        const MIDI::LoopStretch& s = stretches_[i];
        if (s.first != pe || isInside(i)) continue;
        inside_.push_back({i, pe, s.startTick, tempo, passesOf(s)});
    }
}

const LoopPass* LoopPasses::jumpAfter(const DL_ELEMENT* pe) {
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
    LoopPasses ahead = *this;
    for (DL_ELEMENT* pe = from; pe != nullptr && pe != to; pe = pe->get_next()) {
        if (ahead.begins(pe)) ahead.reach(pe, ClockTempo());
        if (ahead.jumpAfter(pe) != nullptr) return true;
    }
    return false;
}
