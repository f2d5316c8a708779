// The MusicXML import on arbitrary files. What it accepts must give well-formed
// event lines in tick order; what it refuses must be refused with one box and
// one of its codes. A score cut short is taken only with a note read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/musicxmlreader.h"
#include "platform/notifier.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

int boxes = 0;

bool hasSoundingNote(const MIDI& song) {
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if ((midiUtils::getType(pe->content) & 0xf0) == 0x90 &&
            midiUtils::getVelocity(pe->content) > 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet =
        (platform::setMessageSink([](const std::string&, const std::string&) { boxes++; }), true);
    (void)quiet;
    fuzzinput::TempFile file("musicxml", ".xml");
    if (!file.write(data, size)) return 0;

    boxes = 0;
    MIDI song(file.path.c_str());
    MidiReader reader(file.path.c_str(), &song);
    int result = MusicXmlReader(&reader).importMusicXML(file.path.c_str());
    if (result < 0) {
        if (boxes != 1) abort();
        if (result < MusicXmlReader::NOT_A_SCORE) abort();
        return 0;
    }
    if (boxes != 0 || static_cast<unsigned>(result) != reader.evCount) abort();
    if (song.division != 240) abort();
    // A cut score is taken only for the notes read before the cut.
    if (reader.endsEarly && !hasSoundingNote(song)) abort();
    fuzzinput::checkEventLines(song);
    return 0;
}
