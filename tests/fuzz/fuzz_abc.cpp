// The ABC reader on arbitrary text. A tune it accepts must give well-formed
// event lines in tick order whose notes all end; a tune it refuses must say why.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/abcreader.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// Only notes and meta events, each note ended on its own channel.
void checkNotes(const MIDI& song) {
    int open[16][128] = {};
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* line = pe->content;
        const unsigned kind = midiUtils::getType(line) & 0xf0;
        if (kind == 0x80 || kind == 0x90) {
            if (strlen(line) != 36) abort();
            int& count = open[midiUtils::getChannel(line)][midiUtils::getNote(line)];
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
    fuzzinput::TempFile file("abc", ".abc");
    if (!file.write(data, size)) return 0;
    MIDI song(file.path.c_str());
    std::string reply;
    if (formats::readAbcFile(&song, file.path.c_str(), 0, &reply) < 0) {
        if (reply.compare(0, 6, "ERROR=") != 0) abort();
        return 0;
    }
    fuzzinput::checkEventLines(song);
    checkNotes(song);
    return 0;
}
