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

bool isEndOfTrack(const char* line) {
    return isMetaLine(line) && midiUtils::decode_hex(line, midiUtils::COL_DATA) == 0x2f;
}

// True when the line lies after bar:beat in the sense of the position search:
// a later bar or beat, or the end of a track exactly there.
bool liesPast(const char* line, unsigned bar, unsigned beat) {
    unsigned lineBar = midiUtils::getBar(line);
    unsigned lineBeat = midiUtils::getBeat(line);
    if (lineBar != bar) return lineBar > bar;
    if (lineBeat != beat) return lineBeat > beat;
    return isEndOfTrack(line);
}

}  // namespace

int MIDI::mix(DL_LIST* pEvents2, unsigned after_bar_1, unsigned after_beat_1, unsigned division2) {
    setLastProcedure("MIDI::mix");
    if (pEvents2 == nullptr) return -1;
    if (events == nullptr) return -2;
    if (division <= 0 || division2 == 0) return -4;
    const double factor = static_cast<double>(division) / static_cast<double>(division2);
    if (no_bars > 0 && after_bar_1 > static_cast<unsigned>(no_bars)) {
        after_bar_1 = static_cast<unsigned>(no_bars);
    }

    DL_ELEMENT* position = events->get_start();
    if (position == nullptr) return -3;
    // A song that starts after bar:beat takes the mix at its first line, not
    // at its last one (where the search falls back to).
    const unsigned beat = after_beat_1 == 0 ? 1 : after_beat_1;
    if ((after_bar_1 != 0 || after_beat_1 != 0) &&
        !liesPast(position->content, after_bar_1, beat)) {
        DL_ELEMENT* found = getEventFromBar(after_bar_1, after_beat_1, 1);
        if (found != nullptr) position = found;
    }
    const unsigned long offset = midiUtils::getTimestamp(position->content);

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
