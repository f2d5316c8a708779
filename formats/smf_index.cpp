/*
 * Walks the event list once. It records the smallest tick from fromBar on and files each line with
 * a status byte under its channel or in metaLines, while rangeEnd marks where each channel's lines
 * pass toBar. A line shorter than 19 characters is ignored, and a line of 19 to 29 counts only
 * toward smallestTick.
 */
#include "formats/smf_index.h"

#include <climits>
#include <cstring>

#include "base/dvli.h"
#include "engine/midiutils.h"

void SmfSongIndex::build(DL_LIST* events, unsigned from, unsigned to) {
    fromBar = from;
    toBar = to;
    smallestTick = INT_MAX;
    for (auto& lines : channelLines) lines.clear();
    for (size_t& end : rangeEnd) end = 0;
    metaLines.clear();
    if (events == nullptr) return;
    bool pastRange = false;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        if (line == nullptr) continue;
        const size_t length = strnlen(line, 30);
        if (length >= 19) {
            const unsigned bar = midiUtils::getBar(line);
            if (bar >= fromBar) {
                unsigned long tick = midiUtils::getTimestamp(line);
                if (tick < smallestTick) smallestTick = tick;
            }
        }
        if (length < 30) continue;
        // The range end is fixed once, at the first line whose bar exceeds toBar; later lines
        // still go to channelLines but never to metaLines.
        if (!pastRange && midiUtils::getBar(line) > toBar) {
            pastRange = true;
            for (int ch = 0; ch < 16; ++ch) rangeEnd[ch] = channelLines[ch].size();
        }
        const unsigned status = midiUtils::getType(line);
        if ((status & 0x80) == 0) continue;
        if (status < 0xf0) channelLines[status & 0x0f].push_back(line);
        if (pastRange) continue;
        if (status >= 0xf0 || line[27] != '0' || line[28] != '0') metaLines.push_back(line);
    }
    // No line passed toBar, so every channel's lines are in range.
    if (!pastRange) {
        for (int ch = 0; ch < 16; ++ch) rangeEnd[ch] = channelLines[ch].size();
    }
    // From the first bar on, the song is written from its start: the time
    // before its first event is kept.
    if (fromBar <= 1 && smallestTick != INT_MAX) smallestTick = 0;
}
