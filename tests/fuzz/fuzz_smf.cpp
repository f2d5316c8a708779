// The Standard MIDI File reader on arbitrary bytes. What it accepts must make
// well-formed event lines in tick order, and must survive a write and a second
// read with its notes.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "platform/notifier.h"

namespace {

std::string tempName(const char* what) {
    return "/tmp/quorin-fuzz-smf-" + std::to_string(getpid()) + what;
}

std::multiset<std::string> checkedNotes(const MIDI& song) {
    std::multiset<std::string> notes;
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
        if (kind == 0x80 || kind == 0x90) notes.insert(std::string(line + 30));
    }
    return notes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet =
        (platform::setMessageSink([](const std::string&, const std::string&) {}), true);
    (void)quiet;
    std::string in = tempName("-in.mid");
    FILE* f = fopen(in.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    MIDI song(in.c_str());
    std::string reply;
    int result = formats::readMidiFile(&song, in.c_str(), 0, &reply);
    remove(in.c_str());
    if (result < 0) {
        if (reply.empty()) abort();
        return 0;
    }
    if (song.division <= 0) abort();
    std::multiset<std::string> notes = checkedNotes(song);

    std::string out = tempName("-out.mid");
    if (formats::writeMidiFile(&song, out.c_str(), 1, 9999, 0) != 2) abort();
    MIDI back(out.c_str());
    result = formats::readMidiFile(&back, out.c_str(), 0, &reply);
    remove(out.c_str());
    if (result < 0) abort();
    // The write keeps every note event and ends notes that never end.
    std::multiset<std::string> written = checkedNotes(back);
    if (!std::includes(written.begin(), written.end(), notes.begin(), notes.end())) abort();
    std::multiset<std::string> added;
    std::set_difference(written.begin(), written.end(), notes.begin(), notes.end(),
                        std::inserter(added, added.end()));
    for (const std::string& note : added) {
        if (note.compare(0, 1, "8") != 0 || note.compare(4, 2, "00") != 0) abort();
    }
    return 0;
}
