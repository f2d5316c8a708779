// Velocity statistics, velocity changes and closing of notes left without a
// note-off.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/eventline.h"
#include "engine/midiutils.h"

namespace {

bool isNoteOff(const char* line) {
    // A line shorter than 36 characters never counts. Any status from 0x80 to 0x8f counts, on any
    // channel.
    return eventline::hasChars(line, 36) && (midiUtils::getType(line) & 0xf0) == 0x80;
}

}  // namespace

unsigned midiUtils::getVolStats(DL_LIST* pList, unsigned channelNo, unsigned* minValue,
                                unsigned* maxValue, unsigned* avValue) {
    unsigned count = 0, low = 0, high = 0;
    unsigned long sum = 0;
    if (pList != nullptr) {
        for (DL_ELEMENT* pe = pList->get_start(); pe != nullptr; pe = pe->get_next()) {
            const char* text = pe->content;
            // Only note-ons on the given channel with a nonzero velocity count. When none do, min,
            // max and average are all 0, and 0 is returned.
            if (!eventline::isNoteOn(text) || getChannel(text) != channelNo) continue;
            unsigned velocity = getVelocity(text);
            if (velocity == 0) continue;
            // low is set from the first counted note, so it never stays at its starting 0.
            if (count == 0 || velocity < low) low = velocity;
            if (velocity > high) high = velocity;
            sum += velocity;
            ++count;
        }
    }
    if (minValue != nullptr) *minValue = low;
    if (maxValue != nullptr) *maxValue = high;
    if (avValue != nullptr) *avValue = count == 0 ? 0 : static_cast<unsigned>(sum / count);
    return count;
}

int midiUtils::modifyVelocity(DL_LIST* pEvents, unsigned startBar, unsigned startBeat,
                              unsigned endBar, unsigned endBeat, unsigned channel, unsigned mode,
                              int modValue) {
    int changed = 0;
    if (pEvents == nullptr) return 0;
    for (DL_ELEMENT* pe = pEvents->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* text = pe->content;
        if (!eventline::isNoteOn(text)) continue;
        unsigned bar = getBar(text);
        unsigned beat = getBeat(text);
        if (bar < startBar) continue;
        // The loop stops at the first note past endBar, so the lines must be ordered by bar.
        if (bar > endBar) break;
        if (bar == startBar && beat < startBeat) continue;
        // Beat bounds apply only on the first and last bar of the range.
        if (bar == endBar && beat > endBeat) continue;
        unsigned velocity = getVelocity(text);
        if (velocity == 0) continue;
        // Channel 99 takes every channel.
        if (channel != 99 && getChannel(text) != channel) continue;
        // Mode 'A' sets modValue outright, and any other mode adds it: 100 plus 40 gives 140,
        // which clips to 127.
        long value = mode == 'A' ? modValue : static_cast<long>(velocity) + modValue;
        // A velocity of 0 would turn the note-on into a note end.
        if (value < 1) value = 1;
        if (value > 127) value = 127;
        setVelocity(pe, static_cast<unsigned>(value));
        ++changed;
    }
    return changed;
}

int midiUtils::fixUnfinishedEvents(DL_LIST* pList, unsigned division) {
    if (pList == nullptr) return 0;
    std::vector<std::pair<unsigned, unsigned>> open;  // (note, channel)
    unsigned long lastStart = 0;
    for (DL_ELEMENT* pe = pList->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* text = pe->content;
        bool on = eventline::isNoteOn(text);
        if (!on && !isNoteOff(text)) continue;
        std::pair<unsigned, unsigned> key(getNote(text), getChannel(text));
        if (on && getVelocity(text) != 0) {
            // Repeats stack, so two note-ons of the same note and channel need two ends.
            open.push_back(key);
            lastStart = getTimestamp(text);
            continue;
        }
        // A note-off, or a note-on with velocity 0, closes the oldest open note with the same note
        // and channel. An end with no open note changes nothing.
        for (auto it = open.begin(); it != open.end(); ++it) {
            if (*it == key) {
                open.erase(it);
                break;
            }
        }
    }
    // Every closing note-off goes one division after the last note-on in the whole list, capped at
    // MAX_TICK, and is appended at the end of the list.
    unsigned long tick = lastStart + division;
    if (tick > MAX_TICK) tick = MAX_TICK;
    for (const auto& key : open) {
        char data[8];
        // The note number is written as two hex digits followed by velocity 01, and the channel is
        // added to status 0x80.
        snprintf(data, sizeof data, "%02x01", key.first & 0x7f);
        std::string line = makeEvent(tick, 0, 1, 1, 0, 0x80 + key.second) + data;
        pList->append(line.c_str());
    }
    return static_cast<int>(open.size());
}
