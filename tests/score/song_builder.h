#pragma once
// Small event lists for the score tests, written as event lines.
#include <cstdio>
#include <string>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace scoretest {

inline std::string noteLine(unsigned long tick, unsigned bar, unsigned status, unsigned note,
                            unsigned velocity) {
    char data[8];
    std::snprintf(data, sizeof data, "%02x%02x", note & 0xff, velocity & 0xff);
    return midiUtils::makeEvent(tick, 1, bar, 1, 0, status) + data;
}

// Appends lines to a list.
class Song {
public:
    explicit Song(DL_LIST* l) : list(l) {}
    Song& on(unsigned long tick, unsigned note, unsigned channel = 0, unsigned bar = 1) {
        list->append(noteLine(tick, bar, 0x90 | channel, note, 100).c_str());
        return *this;
    }
    Song& off(unsigned long tick, unsigned note, unsigned channel = 0, unsigned bar = 1) {
        list->append(noteLine(tick, bar, 0x80 | channel, note, 64).c_str());
        return *this;
    }
    // A note end written as a note-on with velocity 0.
    Song& end0(unsigned long tick, unsigned note, unsigned channel = 0, unsigned bar = 1) {
        list->append(noteLine(tick, bar, 0x90 | channel, note, 0).c_str());
        return *this;
    }
    // A note of length ticks.
    Song& note(unsigned long tick, unsigned long length, unsigned note, unsigned channel = 0,
               unsigned bar = 1) {
        return on(tick, note, channel, bar).off(tick + length, note, channel, bar);
    }
    Song& tempo(unsigned long tick) {
        list->append((midiUtils::makeEvent(tick, 1, 1, 1, 0, 0xff) + "510307a120").c_str());
        return *this;
    }
    // Sorts by tick and count, as songs are held.
    void sort() { list->sort(); }

private:
    DL_LIST* list;
};

}  // namespace scoretest
