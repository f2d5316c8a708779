#pragma once
// Songs built from event lines for the export and mix tests.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"

namespace exporttest {

// Event lines in the order given: the count column keeps lines of one tick in it.
class Lines {
public:
    Lines& add(unsigned long tick, const std::string& bytes) {
        char head[40];
        std::snprintf(head, sizeof head, "%08lu %05u 0000 00 000000 ", tick, count++);
        lines.push_back(head + bytes);
        return *this;
    }
    // A note of channel 1-16 ended by a note-off, or by a velocity-0 note-on.
    Lines& note(unsigned channel, unsigned number, unsigned long start, unsigned long length,
                bool zeroVelocityEnd = false) {
        char on[8], off[8];
        std::snprintf(on, sizeof on, "%02x%02x64", (0x90 + channel - 1) & 0xff, number & 0xff);
        std::snprintf(off, sizeof off, "%02x%02x%s",
                      ((zeroVelocityEnd ? 0x90 : 0x80) + channel - 1) & 0xff, number & 0xff,
                      zeroVelocityEnd ? "00" : "40");
        add(start, on);
        return add(start + length, off);
    }
    std::vector<std::string> lines;

private:
    unsigned count = 1;
};

// A sorted and numbered song of the lines.
inline std::unique_ptr<MIDI> makeSong(const Lines& lines,
                                      const std::string& name = "/songs/scale.mid",
                                      short division = 240) {
    auto song = std::make_unique<MIDI>(name.c_str());
    song->division = division;
    for (const std::string& line : lines.lines) song->events->append(line.c_str());
    song->sortEvents();
    song->addBarBeat();
    return song;
}

// The lines of a text; a last line without CR LF is marked.
inline std::vector<std::string> splitCrLf(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            out.push_back(text.substr(start) + "<no CR LF>");
            break;
        }
        out.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

}  // namespace exporttest
