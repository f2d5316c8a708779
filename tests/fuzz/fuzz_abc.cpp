// The ABC reader on arbitrary text. A tune it accepts must give well-formed
// event lines in tick order whose notes all end; a tune it refuses must say why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abcreader.h"

namespace {

void checkLines(const MIDI& song) {
    unsigned long last = 0;
    int open[16][128] = {};
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        size_t length = strlen(line);
        if (length < 32 || length % 2 != 0) abort();
        for (size_t col : {8, 14, 19, 22, 29}) {
            if (line[col] != ' ') abort();
        }
        unsigned long tick = midiUtils::getTimestamp(line);
        if (tick < last || tick > midiUtils::MAX_TICK) abort();
        last = tick;
        unsigned kind = midiUtils::getType(line) & 0xf0;
        if (kind == 0x80 || kind == 0x90) {
            if (length != 36) abort();
            unsigned note = midiUtils::getNote(line);
            if (note > 127 || midiUtils::getVelocity(line) > 127) abort();
            int& count = open[midiUtils::getChannel(line)][note];
            count += kind == 0x90 ? 1 : -1;
        } else if (kind != 0xf0) {
            abort();
        }
    }
    for (const auto& channel : open) {
        for (int count : channel) {
            if (count != 0) abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string name = "/tmp/quorin-fuzz-abc-" + std::to_string(getpid()) + ".abc";
    FILE* f = fopen(name.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    MIDI song(name.c_str());
    std::string reply;
    int result = formats::readAbcFile(&song, name.c_str(), 0, &reply);
    remove(name.c_str());
    if (result < 0) {
        if (reply.compare(0, 6, "ERROR=") != 0) abort();
        return 0;
    }
    checkLines(song);
    return 0;
}
