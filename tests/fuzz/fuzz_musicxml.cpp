// The MusicXML import on arbitrary files. What it accepts must give well-formed
// event lines in tick order; what it refuses must be refused with one box and
// one of its codes.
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
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "platform/notifier.h"

namespace {

int boxes = 0;

std::string tempName() { return "/tmp/quorin-fuzz-musicxml-" + std::to_string(getpid()) + ".xml"; }

void checkLines(const MIDI& song) {
    unsigned long last = 0;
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
        if (kind < 0x80) abort();
        if (kind < 0xf0) {
            for (size_t col = 32; col < length; col += 2) {
                if (midiUtils::decode_hex(line, static_cast<int>(col)) > 127) abort();
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet =
        (platform::setMessageSink([](const std::string&, const std::string&) { boxes++; }), true);
    (void)quiet;
    const std::string file = tempName();
    FILE* f = fopen(file.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    boxes = 0;
    MIDI song(file.c_str());
    MidiReader reader(file.c_str(), &song);
    int result = MusicXmlReader(&reader).importMusicXML(file.c_str());
    remove(file.c_str());
    if (result < 0) {
        if (boxes != 1) abort();
        if (result < MusicXmlReader::TOO_LONG) abort();
        return 0;
    }
    if (boxes != 0 || static_cast<unsigned>(result) != reader.evCount) abort();
    if (song.division != 240) abort();
    checkLines(song);
    return 0;
}
