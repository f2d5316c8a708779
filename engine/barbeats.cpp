#include "engine/barbeats.h"

#include <cstring>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

// An event line of a time signature: meta status, type 58, length, numerator.
const int kMetaTypeCol = 32;
const int kNumeratorCol = 36;
const size_t kSignatureLength = 40;

bool isSignature(const char* line) {
    return line != nullptr && strnlen(line, kSignatureLength) == kSignatureLength &&
           midiUtils::getType(line) == 0xff && midiUtils::decode_hex(line, kMetaTypeCol) == 0x58;
}

unsigned beatLimit(unsigned numerator) {
    // The server counts a bar of a zero numerator as one beat.
    if (numerator == 0) return 1;
    return numerator > midiUtils::MAX_BEAT ? midiUtils::MAX_BEAT : numerator;
}

}  // namespace

BarBeats::BarBeats(unsigned opening, DL_LIST* song) {
    numerators_[1] = beatLimit(opening);
    for (DL_ELEMENT* pe = song != nullptr ? song->get_start() : nullptr; pe != nullptr;
         pe = pe->get_next()) {
        if (!isSignature(pe->content)) continue;
        // A later line of the same bar wins, as it does when the server numbers the bars.
        numerators_[midiUtils::getBar(pe->content)] =
            beatLimit(midiUtils::decode_hex(pe->content, kNumeratorCol));
    }
}

bool BarBeats::readDump(const char* path, unsigned opening) {
    DL_LIST song;
    int division = 0;
    int tracks = 0;
    if (midiUtils::readDump(path, &song, &division, &tracks) < 0) {
        numerators_.clear();
        return false;
    }
    *this = BarBeats(opening, &song);
    return true;
}

unsigned BarBeats::beatsIn(unsigned bar) const {
    auto it = numerators_.upper_bound(bar);
    if (it == numerators_.begin()) return midiUtils::MAX_BEAT;
    return (--it)->second;
}

std::string BarBeats::rangeText(unsigned bar) const {
    return "beat must be in range 1 - " + std::to_string(beatsIn(bar));
}
