// Mixing the channel events of a second song into this one.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace {

bool isMetaLine(const char* line) {
    return midiUtils::getType(line) == 0xff && eventline::hasChars(line, 32);
}

}  // namespace

int MIDI::mix(DL_LIST* pEvents2, unsigned after_bar_1, unsigned after_beat_1, unsigned division2) {
    setLastProcedure("MIDI::mix");
    if (pEvents2 == nullptr) return -1;
    if (events == nullptr) return -2;
    if (division <= 0 || division2 == 0) return -4;
    const double factor = static_cast<double>(division) / static_cast<double>(division2);

    DL_ELEMENT* first = events->get_start();
    if (first == nullptr) return -3;
    // A bar past the song, or a beat that its bar lacks, is no place of the
    // song; a bar or beat of 0 counts as 1.
    const bool atFirstLine = after_bar_1 == 0 && after_beat_1 == 0;
    if (!atFirstLine && !editPosition(events, after_bar_1 == 0 ? 1 : after_bar_1,
                                      after_beat_1 == 0 ? 1 : after_beat_1)) {
        return -6;
    }
    // The second song starts at the tick of bar:beat itself, whether a line of
    // this song lies there or not; 0:0 is the song's first line.
    const unsigned long offset = atFirstLine ? midiUtils::getTimestamp(first->content)
                                             : tickOfPosition(events, after_bar_1, after_beat_1);

    // New ticks are worked out before anything changes, so a mix whose ticks
    // would not fit their column leaves both songs as they were.
    std::vector<unsigned long> ticks;
    for (DL_ELEMENT* pe = pEvents2->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::hasChars(pe->content, midiUtils::COL_DATA)) continue;
        double scaled = static_cast<double>(midiUtils::getTimestamp(pe->content));
        if (factor != 1.0) scaled = std::trunc(scaled * factor);
        if (scaled + static_cast<double>(offset) > static_cast<double>(midiUtils::MAX_TICK)) {
            trace("MIDI::mix(): tick out of range in line ", pe->content);
            return -5;
        }
        ticks.push_back(static_cast<unsigned long>(scaled) + offset);
    }

    DL_LIST mixed;
    size_t i = 0;
    for (DL_ELEMENT* pe = pEvents2->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::hasChars(pe->content, midiUtils::COL_DATA)) continue;
        char head[16];
        std::snprintf(head, sizeof head, "%08lu", ticks[i++]);
        for (int c = 0; c < 8; ++c) pe->content[c] = head[c];
        if (!isMetaLine(pe->content)) mixed.append(pe->content);
    }
    events->append(&mixed);
    mixed.clear_and_free();
    sortEvents();
    addBarBeat();
    return 0;
}
