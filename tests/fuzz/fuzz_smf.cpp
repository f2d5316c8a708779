// The Standard MIDI File reader on arbitrary bytes. What it accepts must make
// well-formed event lines in tick order, and must survive a write and a second
// read with its notes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "platform/notifier.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::multiset<std::string> checkedNotes(const MIDI& song) {
    fuzzinput::checkEventLines(song);
    std::multiset<std::string> notes;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const unsigned kind = midiUtils::getType(pe->content) & 0xf0;
        if (kind == 0x80 || kind == 0x90) notes.insert(std::string(pe->content + 30));
    }
    return notes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet =
        (platform::setMessageSink([](const std::string&, const std::string&) {}), true);
    (void)quiet;
    fuzzinput::TempFile in("smf", "-in.mid");
    if (!in.write(data, size)) return 0;
    MIDI song(in.path.c_str());
    std::string reply;
    if (formats::readMidiFile(&song, in.path.c_str(), 0, &reply) < 0) {
        if (reply.empty()) abort();
        return 0;
    }
    if (song.division <= 0) abort();
    std::multiset<std::string> notes = checkedNotes(song);

    fuzzinput::TempFile out("smf", "-out.mid");
    if (formats::writeMidiFile(&song, out.path.c_str(), 1, 9999, 0) != 2) abort();
    MIDI back(out.path.c_str());
    if (formats::readMidiFile(&back, out.path.c_str(), 0, &reply) < 0) abort();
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
