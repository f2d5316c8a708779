#pragma once
// Note tests on event lines shared by the score exports. A note-on with
// velocity 0 ends a note like a note-off and is never a note of its own.
#include "engine/eventline.h"
#include "engine/midiutils.h"

namespace formats {

// Long enough to hold a status, a note and a velocity.
inline bool hasNoteBytes(const char* line) { return eventline::hasChars(line, 36); }

inline bool isSoundingNoteOn(const char* line) {
    return hasNoteBytes(line) && (midiUtils::getType(line) & 0xf0) == 0x90 &&
           midiUtils::getVelocity(line) != 0;
}

inline bool isNoteEnd(const char* line) {
    if (!hasNoteBytes(line)) return false;
    unsigned kind = midiUtils::getType(line) & 0xf0;
    return kind == 0x80 || (kind == 0x90 && midiUtils::getVelocity(line) == 0);
}

inline bool isMetaOfType(const char* line, unsigned type) {
    return eventline::hasChars(line, 34) && midiUtils::getType(line) == 0xff &&
           midiUtils::decode_hex(line, midiUtils::COL_DATA) == type;
}

}  // namespace formats
