#pragma once
// One pass over a song's event list that sorts out what each chunk of a
// Standard MIDI File write needs, so the write does not walk the whole list
// once per channel.
#include <cstddef>
#include <vector>

class DL_LIST;

struct SmfSongIndex {
    unsigned fromBar = 1;
    unsigned toBar = 1;
    // Smallest tick of the lines in bars from fromBar on (0 from bar 1 on);
    // INT_MAX when none.
    unsigned long smallestTick = 0;
    // Channel events of each channel in list order, also those past the range.
    std::vector<const char*> channelLines[16];
    // How many lines of channelLines lie before the first line past toBar.
    size_t rangeEnd[16] = {};
    // Meta and system-exclusive events and lines with a ritardando mark before
    // the first line past toBar.
    std::vector<const char*> metaLines;

    void build(DL_LIST* events, unsigned from, unsigned to);
};
