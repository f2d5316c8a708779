#pragma once
// Event lines for song tests, in 4/4 at division 240: a bar is 960 ticks and a
// beat 240 ticks.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"

namespace testutil {

inline unsigned long tickOf(unsigned bar, unsigned beat) {
    return ((bar - 1) * 4 + (beat - 1)) * 240UL;
}

// One event line: tick, count, bar and beat from the tick, marks 000000, then
// the status and data bytes given as hex text.
inline std::string eventLine(unsigned long tick, unsigned count, const std::string& bytes) {
    char head[64];
    std::snprintf(head, sizeof head, "%08lu %05u %04lu %02lu 000000 ", tick, count, tick / 960 + 1,
                  (tick % 960) / 240 + 1);
    return head + bytes;
}

// Appends a line at tick, counted by its place in the song.
inline void addLine(MIDI& song, unsigned long tick, const std::string& bytes) {
    song.events->append(
        eventLine(tick, static_cast<unsigned>(song.events->size() + 1), bytes).c_str());
}

inline void addLine(MIDI& song, unsigned long tick, unsigned status, unsigned d1, unsigned d2) {
    char bytes[16];
    std::snprintf(bytes, sizeof bytes, "%02x%02x%02x", status, d1, d2);
    addLine(song, tick, bytes);
}

// Every column of an event line where it belongs: tick, count, bar and beat
// in digits, marks in hex (or "s"), then an even number of hex digits.
inline bool wellFormedLine(const std::string& l) {
    if (l.size() < 32 || l.size() % 2 != 0) return false;
    const char* layout = "dddddddd ddddd dddd dd xxxxxx ";
    for (size_t i = 0; layout[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(l[i]);
        bool ok = layout[i] == ' '   ? c == ' '
                  : layout[i] == 'd' ? std::isdigit(c) != 0
                                     : std::isxdigit(c) != 0 || c == 's';
        if (!ok) return false;
    }
    for (size_t i = 30; i < l.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(l[i]))) return false;
    }
    return true;
}

inline std::vector<std::string> songLines(const MIDI& song) {
    std::vector<std::string> out;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        out.push_back(pe->content);
    }
    return out;
}

}  // namespace testutil
