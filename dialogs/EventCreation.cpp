// The event creator's note groups and its dump (GUI thread, no widgets).
#include "dialogs/EventCreation.h"

#include <cstdio>

#include "base/dvli.h"
#include "base/qr_trace.h"
#include "dialogs/EventEditing.h"
#include "engine/midiutils.h"

// addGroup returns this when it is asked for a number in the repeat box and that box holds none.
const char* const CREATOR_REPEAT_NOT_NUMERIC = "Error: field must be numeric (> 0)";

namespace {

const char* const kOctaveNotNumber = "Error: the octave must be a number";
const char* const kUnknownName = "Error: unknown note name: ";
const char* const kNoteRange = "Error: the note lies outside 0 to 127";
// Returned by addGroup before anything is added when the last note-off would pass
// midiUtils::MAX_BAR or the last count would pass midiUtils::MAX_COUNT.
const char* const kTooLong = "Error: the song would pass bar 9999 or hold more than 99999 events";
// Ticks and event counts order the lines; a chord's lines come later in the
// list than the lines of its start.
const size_t kSortPrefix = 14;
// The note-off comes this many ticks before the end of the note.
const unsigned kGap = 4;

// Copies the buffer with its explicit length, so the result holds exactly the UTF-8 bytes of s.
std::string utf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

// The makeEvent prefix is followed by four hex digits, note and then velocity, each masked to a
// byte: note 60 with velocity 75 appends "3c4b".
std::string noteLine(unsigned long tick, unsigned count, unsigned status, unsigned note,
                     unsigned velocity) {
    char data[8];
    snprintf(data, sizeof data, "%02x%02x", note & 0xffu, velocity & 0xffu);
    return midiUtils::makeEvent(tick, count, 1, 1, 1, status) + data;
}

}  // namespace

// A non-number or a negative value gives 0; the mask keeps the low 7 bits, so 200 becomes 72.
int creatorVelocity(const wxString& text) {
    long long v = 0;
    if (!boxNumber(text, &v) || v < 0) v = 0;
    return static_cast<int>(v & 0x7f);
}

// A box without a number gives channel index 0; "20" is clamped to 16 and returned as 15.
int creatorChannel(const wxString& text) {
    long long c = 0;
    if (!boxNumber(text, &c)) return 0;
    if (c < 1) c = 1;
    if (c > 16) c = 16;
    return static_cast<int>(c - 1);
}

int creatorDuration(const wxString& text, int division) {
    if (text.length() < 3) return division;
    long long n = 0;
    // Mid(2) skips the first two characters, so with division 240 "1/8" gives 8 and returns 120.
    if (!boxNumber(text.Mid(2), &n) || n < 0) n = 0;
    switch (n) {
        case 1:
            return division * 4;
        case 2:
            return division * 2;
        case 4:
            return division;
        case 8:
            return division / 2;
        case 16:
            return division / 4;
        case 32:
            return division / 8;
        case 64:
            return division / 16;
        default:
            return division;
    }
}

long long creatorRepeatCount(const wxString& text) {
    long long n = 1;
    if (!boxNumber(text, &n) || n < 1) n = 1;
    return n;
}

bool creatorNote(const wxString& noteText, const wxString& octaveText, int* note,
                 std::string* error) {
    long long octave = 0;
    if (!boxNumber(octaveText, &octave)) {
        *error = kOctaveNotNumber;
        return false;
    }
    long long value = 0;
    if (boxNumber(noteText, &value)) {
        // A negative number is taken as 1.
        if (value < 0) value = 1;
    } else {
        value = midiUtils::getNumberFromName(utf8(noteText).c_str());
        if (value < 0) {
            *error = kUnknownName + utf8(noteText);
            return false;
        }
    }
    // A name value of 60 in octave 1 gives 72; octave -6 gives -12 and fails the range check.
    long long n = octave * 12 + value;
    if (n < 0 || n > 127) {
        *error = kNoteRange;
        return false;
    }
    *note = static_cast<int>(n);
    return true;
}

EventCreation::EventCreation() : pEvents(new DL_LIST()) {}

EventCreation::~EventCreation() { delete pEvents; }

void EventCreation::trace(const char* text) {
    if (pTrace) pTrace->trace(text);
}

void EventCreation::saveEvent(unsigned note, unsigned channel, unsigned velocity, unsigned durTicks,
                              unsigned repCount) {
    trace("entering saveEvent()");
    // With durTicks 240 and timestamp 0, the note-on lands at 0, the note-off at 236, and the next
    // repetition starts at 240; every line takes the next eventCount.
    for (unsigned i = 0; i < repCount; ++i) {
        pEvents->append(noteLine(timestamp, eventCount, 0x90 + channel, note, velocity).c_str());
        timestamp += durTicks - kGap;
        ++eventCount;
        pEvents->append(noteLine(timestamp, eventCount, 0x80 + channel, note, velocity).c_str());
        timestamp += kGap;
        ++eventCount;
    }
    // These counters rise once per call, not once per line.
    ++eventsSaved;
    ++eventsPrepared;
}

std::string EventCreation::addGroup(const CreatorBoxes& boxes, bool repeatMustBeNumber) {
    int note = 0;
    std::string error;
    if (!creatorNote(boxes.note, boxes.octave, &note, &error)) return error;
    long long unused;
    if (repeatMustBeNumber && !boxNumber(boxes.repeat, &unused)) {
        return CREATOR_REPEAT_NOT_NUMERIC;
    }
    unsigned long long duration =
        static_cast<unsigned long long>(creatorDuration(boxes.duration, division));
    unsigned long long repeat = static_cast<unsigned long long>(creatorRepeatCount(boxes.repeat));
    // A chord reuses the start of the previous group; otherwise the group follows where the
    // previous one ended.
    unsigned long start = boxes.chord ? lastTimestamp : timestamp;
    // Every line must keep its columns: bars up to 9999 (4/4) and counts up
    // to 99999, which also keeps the ticks far below their limit.
    unsigned long long lastTick = start + repeat * duration - kGap;
    // With start 0, repeat 2 and duration 240, lastTick is 476, which lies in bar 1 when barTicks
    // is 960, and lastCount is eventCount + 3.
    unsigned long long lastCount = eventCount + 2 * repeat - 1;
    unsigned long long barTicks = 4ULL * static_cast<unsigned long long>(division);
    if (lastTick / barTicks + 1 > midiUtils::MAX_BAR || lastCount > midiUtils::MAX_COUNT) {
        return kTooLong;
    }
    // saveEvent writes from timestamp, so timestamp is set first; lastTimestamp keeps this start
    // for a following chord.
    timestamp = start;
    lastTimestamp = timestamp;
    saveEvent(static_cast<unsigned>(note), static_cast<unsigned>(creatorChannel(boxes.channel)),
              static_cast<unsigned>(creatorVelocity(boxes.velocity)),
              static_cast<unsigned>(duration), static_cast<unsigned>(repeat));
    return std::string();
}

int EventCreation::write(const char* dumpName) {
    // Chord lines are appended after lines with later ticks, so the list is sorted on its tick and
    // count prefix before bars and beats are numbered.
    pEvents->sort(kSortPrefix);
    midiUtils::addBarBeat(pEvents, division, 4, 4);
    return midiUtils::writeDump(dumpName, pEvents, noTracks, division);
}
