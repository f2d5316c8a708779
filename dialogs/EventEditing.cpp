// The event editor's edits on its own event list (GUI thread, no widgets).
#include "dialogs/EventEditing.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "base/dvli.h"
#include "base/qr_trace.h"
#include "dialogs/EventChecks.h"
#include "engine/barbeats.h"
#include "engine/midiutils.h"

const char* const LEGATO_OK = "Legato ok";
const char* const LEGATO_NOT_ON_NOTE_ON = "Must be positioned on a NOTE_ON event!!!";
const char* const LEGATO_NO_NEXT = "Error: no next event!!!";
const char* const LEGATO_NOT_SAME = "Error: next note is not the same!!!";
const char* const LEGATO_NO_NOTE_OFF = "Error: NOTE_OFF not found!!!";

namespace {

// Bytes of the tick and event-count columns: the list's sort key.
const size_t kSortPrefix = 14;
const unsigned long kDefaultDivision = 240;

const char* const kNotANoteEvent = "Error: only note events can be modified";
const char* const kTickRange = "Error: tick must be 0 to 99999999";
const char* const kNoteRange = "Error: note number must be 0 to 127";
const char* const kVelocityRange = "Error: velocity must be 0 to 127";
const char* const kChannelRange = "Error: channel must be 1 to 16";
const char* const kNoteEndRange = "Error: the note would end after tick 99999999";
const char* const kEndBeforeStart = "Error: a note cannot end before it starts";
const char* const kNoteOnVelocity = "Error: a note-on needs a velocity of 1 to 127";
const char* const kNoteEndVelocity = "Error: this line ends a note: its velocity stays 0";
const char* const kBarNotNumeric = "Error: bar must be numeric";
const char* const kBeatNotNumeric = "Error: beat must be numeric";
const char* const kTickNotNumeric = "Error: tick must be numeric";
const char* const kNoteNotNumeric = "Error: note number must be numeric";
const char* const kVelocityNotNumeric = "Error: velocity must be numeric";
const char* const kChannelNotNumeric = "Error: channel must be numeric";

unsigned kindOf(const char* line) { return midiUtils::getType(line) & 0xf0u; }

bool isNoteEvent(const char* line) {
    unsigned kind = kindOf(line);
    return line != nullptr && strlen(line) >= 36 && (kind == 0x80 || kind == 0x90);
}

bool isNoteEnd(const char* line) {
    unsigned kind = kindOf(line);
    return isNoteEvent(line) && (kind == 0x80 || midiUtils::getVelocity(line) == 0);
}

// The box's number when it holds one, else the default.
long long numberOr(const wxString& text, long long otherwise) {
    long long v;
    return boxNumber(text, &v) ? v : otherwise;
}

// One number: an optional sign and at least one digit, nothing else.
bool oneNumber(const wxString& text) {
    wxString::const_iterator it = text.begin();
    if (it != text.end() && (*it == '+' || *it == '-')) ++it;
    if (it == text.end()) return false;
    for (; it != text.end(); ++it) {
        if (*it < '0' || *it > '9') return false;
    }
    return true;
}

// The error of a box that an edit writes: notNumeric when it holds anything
// but one number, outOfRange when that number lies outside lo..hi. An empty
// box holds nothing to write and passes.
std::string boxError(const wxString& text, long long lo, long long hi, const char* notNumeric,
                     const char* outOfRange) {
    if (text.empty()) return std::string();
    long long v = 0;
    if (!oneNumber(text) || !boxNumber(text, &v)) return notNumeric;
    if (v < lo || v > hi) return outOfRange;
    return std::string();
}

std::string tickError(const wxString& text) {
    return boxError(text, 0, midiUtils::MAX_TICK, kTickNotNumeric, kTickRange);
}

std::string noteError(const wxString& text) {
    return boxError(text, 0, 127, kNoteNotNumeric, kNoteRange);
}

std::string velocityError(const wxString& text) {
    return boxError(text, 0, 127, kVelocityNotNumeric, kVelocityRange);
}

std::string channelError(const wxString& text) {
    return boxError(text, 1, 16, kChannelNotNumeric, kChannelRange);
}

std::string firstError(std::initializer_list<std::string> errors) {
    for (const std::string& e : errors) {
        if (!e.empty()) return e;
    }
    return std::string();
}

std::string hexByte(unsigned b) {
    char text[8];
    snprintf(text, sizeof text, "%02x", b & 0xffu);
    return text;
}

void writeTick(char* line, unsigned long tick) {
    char text[16];
    snprintf(text, sizeof text, "%08lu", tick);
    memcpy(line, text, 8);
}

bool sameNote(const DL_ELEMENT* a, const DL_ELEMENT* b) {
    return midiUtils::getChannel(a) == midiUtils::getChannel(b) &&
           midiUtils::getNote(a) == midiUtils::getNote(b);
}

bool isSoundingNoteOn(const char* line) {
    return isNoteEvent(line) && kindOf(line) == 0x90 && midiUtils::getVelocity(line) != 0;
}

void insertAfter(DL_LIST* list, DL_ELEMENT* at, DL_ELEMENT* pNew) {
    if (at->get_next() != nullptr) {
        list->insertBefore(at->get_next(), pNew);
    } else {
        list->append(pNew);
    }
}

}  // namespace

bool boxNumber(const wxString& text, long long* value) {
    if (text.empty() || !midiUtils::isNumeric(text)) return false;
    if (value) *value = typedNumber(text);
    return true;
}

unsigned boxBar(const EventBoxes& b) { return static_cast<unsigned>(numberOr(b.bar, 0)); }

unsigned boxBeat(const EventBoxes& b) { return static_cast<unsigned>(numberOr(b.beat, 0)); }

unsigned long boxTimestamp(const EventBoxes& b) {
    return static_cast<unsigned long>(numberOr(b.tick, 0));
}

unsigned boxVelocity(const EventBoxes& b) { return static_cast<unsigned>(numberOr(b.velocity, 0)); }

unsigned boxNote(const EventBoxes& b) { return static_cast<unsigned>(numberOr(b.note, 0)) & 0x7f; }

unsigned boxChannel(const EventBoxes& b) {
    long long c = numberOr(b.channel, 1);
    if (c < 1) c = 1;
    if (c > 16) c = 16;
    return static_cast<unsigned>(c - 1);
}

unsigned boxStatus(const EventBoxes& b) { return b.type == "Off" ? 0x80 : 0x90; }

std::string newBarPosition(const EventBoxes& b, unsigned* bar, unsigned* beat) {
    if (checkWholeNumber(b.bar, 0, UINT32_MAX, bar) != FIELD_OK) return kBarNotNumeric;
    if (checkWholeNumber(b.beat, 0, UINT32_MAX, beat) != FIELD_OK) return kBeatNotNumeric;
    return std::string();
}

EventView viewOf(const char* line) {
    EventView v;
    if (line == nullptr) return v;
    unsigned note = midiUtils::getNote(line);
    unsigned status = midiUtils::getType(line);
    v.bar = wxString::Format("%u", midiUtils::getBar(line));
    v.beat = wxString::Format("%u", midiUtils::getBeat(line));
    v.tick = wxString::FromUTF8(midiUtils::getField(line, 0, ' '));
    v.line = wxString::FromUTF8(line);
    v.velocity = wxString::Format("%u", static_cast<unsigned>(midiUtils::getVelocity(line)));
    v.note = wxString::Format("%u", note);
    v.noteName = wxString::FromUTF8(midiUtils::getToneName(note));
    v.type = (status & 0xf0) == 0x90 ? "On" : "Off";
    v.channel = wxString::Format("%u", (status & 0x0f) + 1);
    return v;
}

EventEditing::EventEditing() : pEvents(new DL_LIST()) {}

EventEditing::~EventEditing() { delete pEvents; }

void EventEditing::trace(const char* text, const char* value) {
    if (pTrace == nullptr) return;
    if (value != nullptr) {
        pTrace->trace(text, value);
    } else {
        pTrace->trace(text);
    }
}

void EventEditing::sort() { pEvents->sort(kSortPrefix); }

unsigned long EventEditing::noteLength() const {
    return division > 0 ? static_cast<unsigned long>(division) : kDefaultDivision;
}

int EventEditing::load(const char* dumpName) {
    int dumpDivision = 0;
    int dumpTracks = 0;
    int rc = midiUtils::readDump(dumpName, pEvents, &dumpDivision, &dumpTracks);
    if (rc > 0) {
        division = dumpDivision;
        noTracks = dumpTracks;
        trace("temp file(dump) read");
        pe = midiUtils::getNextAudibleEvent(pEvents, nullptr);
    } else {
        // The header values stay usable, so that a list built from nothing
        // can still be written and loaded.
        trace("ERROR: temp file(dump) not read, file=", dumpName);
        pe = nullptr;
    }
    return rc;
}

void EventEditing::next(bool oneChannel, unsigned channel) {
    trace("entering onButtonNext()");
    pe = oneChannel ? midiUtils::getNextAudibleEvent(pEvents, pe, channel)
                    : midiUtils::getNextAudibleEvent(pEvents, pe);
}

void EventEditing::previous(bool oneChannel, unsigned channel) {
    pe = oneChannel ? midiUtils::getPreviousAudibleEvent(pEvents, pe, channel)
                    : midiUtils::getPreviousAudibleEvent(pEvents, pe);
}

CheckNotices EventEditing::newBar(unsigned bar, unsigned beat) {
    trace("entering onButtonNewBar()");
    if (beat == 0) beat = 1;
    // The search would take a beat past the bar's last as a beat of the next
    // bar. The beats are those the window reads from the same dump.
    if (bar >= 1 && bar <= midiUtils::getNoBars(pEvents)) {
        BarBeats beats(SONG_OPENING_NUMERATOR, pEvents);
        if (beat > beats.beatsIn(bar)) return {syntaxNotice(beats.rangeText(bar))};
    }
    DL_ELEMENT* at = midiUtils::getEventFromBar(pEvents, bar, beat, 0);
    if (at == nullptr) {
        pe = nullptr;
        return CheckNotices();
    }
    // A note event that itself stands at the position is the one wanted.
    unsigned atBar = midiUtils::getBar(at);
    bool atOrAfter = atBar > bar || (atBar == bar && midiUtils::getBeat(at) >= beat);
    pe = atOrAfter && isNoteEvent(at->content) ? at : midiUtils::getNextAudibleEvent(pEvents, at);
    return CheckNotices();
}

DL_ELEMENT* EventEditing::partnerOf(DL_ELEMENT* line) {
    if (line == nullptr || !isNoteEvent(line->content)) return nullptr;
    if (!isNoteEnd(line->content)) return midiUtils::getNoteOff(pEvents, line);
    // The nearest earlier note-on of the pitch, when this line is its end.
    for (DL_ELEMENT* p = line->get_previous(); p != nullptr; p = p->get_previous()) {
        if (isSoundingNoteOn(p->content) && sameNote(p, line)) {
            return midiUtils::getNoteOff(pEvents, p) == line ? p : nullptr;
        }
    }
    return nullptr;
}

void EventEditing::number(std::initializer_list<DL_ELEMENT*> lines) {
    // Every other line keeps the bar and beat it came with.
    const size_t width = midiUtils::COL_BEAT + 2 - midiUtils::COL_BAR;
    std::vector<std::string> kept;
    kept.reserve(static_cast<size_t>(pEvents->size()));
    for (DL_ELEMENT* p = pEvents->get_start(); p != nullptr; p = p->get_next()) {
        kept.emplace_back(strlen(p->content) >= midiUtils::COL_STATUS
                              ? std::string(p->content + midiUtils::COL_BAR, width)
                              : std::string());
    }
    midiUtils::addBarBeat(pEvents, static_cast<long>(noteLength()), 4, 4);
    size_t i = 0;
    for (DL_ELEMENT* p = pEvents->get_start(); p != nullptr; p = p->get_next(), ++i) {
        bool wanted = false;
        for (DL_ELEMENT* l : lines) wanted = wanted || l == p;
        if (!wanted && !kept[i].empty())
            memcpy(p->content + midiUtils::COL_BAR, kept[i].data(), width);
    }
}

std::string EventEditing::modify(const EventBoxes& boxes) {
    trace("entering onButtonModify()");
    if (pe == nullptr) return std::string();
    char* line = pe->content;
    if (!isNoteEvent(line)) return kNotANoteEvent;
    std::string error = firstError({noteError(boxes.note), velocityError(boxes.velocity),
                                    channelError(boxes.channel), tickError(boxes.tick)});
    if (!error.empty()) return error;

    // A note changes as a whole: its other line takes the pitch and the
    // channel, and a note-on takes its end along (the length stays).
    const bool isEnd = isNoteEnd(line);
    DL_ELEMENT* partner = partnerOf(pe);
    long long v;
    if (kindOf(line) == 0x90 && boxNumber(boxes.velocity, &v)) {
        if (isEnd && v != 0) return kNoteEndVelocity;
        if (!isEnd && v == 0) return kNoteOnVelocity;
    }
    const unsigned long oldTick = midiUtils::getTimestamp(line);
    unsigned long newTick = oldTick;
    if (boxNumber(boxes.tick, &v)) newTick = static_cast<unsigned long>(v);
    unsigned long partnerTick = partner ? midiUtils::getTimestamp(partner) : 0;
    if (partner != nullptr && !isEnd) {
        unsigned long length = partnerTick >= oldTick ? partnerTick - oldTick : 0;
        if (newTick + length > midiUtils::MAX_TICK) return kNoteEndRange;
        partnerTick = newTick + length;
    }
    if (partner != nullptr && isEnd && newTick < partnerTick) return kEndBeforeStart;

    trace("\toriginal event=", line);
    const unsigned oldNote = midiUtils::getNote(line);
    const unsigned oldChannel = midiUtils::getChannel(line);
    std::vector<char*> whole = {line};
    if (partner != nullptr) whole.push_back(partner->content);
    if (boxNumber(boxes.note, &v)) {
        for (char* l : whole) memcpy(l + 32, hexByte(static_cast<unsigned>(v)).data(), 2);
    }
    if (boxNumber(boxes.velocity, &v)) {
        memcpy(line + 34, hexByte(static_cast<unsigned>(v)).data(), 2);
    }
    if (boxNumber(boxes.channel, &v)) {
        for (char* l : whole) {
            unsigned status = (midiUtils::decode_hex(l, 30) & 0xf0u) + boxChannel(boxes);
            memcpy(l + 30, hexByte(status).data(), 2);
        }
    }
    bool moved = newTick != oldTick;
    if (moved) {
        writeTick(line, newTick);
        if (partner != nullptr && !isEnd) writeTick(partner->content, partnerTick);
    }
    trace("\tmodified event=", line);
    if (moved) sort();
    if (moved || oldNote != midiUtils::getNote(line) || oldChannel != midiUtils::getChannel(line)) {
        // Where the note now meets other notes of its pitch, neither is cut.
        DL_ELEMENT* on = isEnd ? partner : pe;
        DL_ELEMENT* end = isEnd ? pe : partner;
        if (on != nullptr) placeAfterEndingLines(on, end);
        if (end != nullptr) placeBeforeStartingLines(end, on);
    }
    if (moved) number({pe, isEnd ? nullptr : partner});
    return std::string();
}

std::string EventEditing::insert(const EventBoxes& boxes) {
    std::string error = firstError({tickError(boxes.tick), noteError(boxes.note),
                                    velocityError(boxes.velocity), channelError(boxes.channel)});
    if (!error.empty()) return error;

    unsigned long tick = boxTimestamp(boxes);
    unsigned channel = boxChannel(boxes);
    unsigned status = (boxStatus(boxes) + channel) & 0xff;
    unsigned velocity = boxVelocity(boxes) & 0xff;
    std::string data = hexByte(boxNote(boxes)) + hexByte(velocity);
    // Bar and beat follow from the tick once the line has its place.
    DL_ELEMENT* pNew =
        new DL_ELEMENT((midiUtils::makeEvent(tick, 0, 1, 1, 0, status) + data).c_str());
    // A sounding note gets its end, so that it neither hangs nor waits for
    // an unrelated note-off.
    DL_ELEMENT* pOff = nullptr;
    if ((status & 0xf0) == 0x90 && velocity > 0) {
        unsigned long offTick = tick + noteLength();
        if (offTick > midiUtils::MAX_TICK) offTick = midiUtils::MAX_TICK;
        pOff = new DL_ELEMENT(
            (midiUtils::makeEvent(offTick, 0, 1, 1, 0, 0x80 | channel) + data).c_str());
    }
    if (pe != nullptr) {
        pEvents->insertBefore(pe, pNew);
        if (pOff) pEvents->insertBefore(pe, pOff);
    } else {
        pEvents->append(pNew);
        if (pOff) pEvents->append(pOff);
        // Only a note event is ever current: the new one.
        pe = pNew;
    }
    sort();
    if (pOff) placeAfterEndingLines(pNew, pOff);
    number({pNew, pOff});
    return std::string();
}

// A new note-on sorts before the lines of its tick that come from the file.
// When one of them ends an earlier note of the same pitch, that note-off
// would end the new note at once: the new note-on goes after it instead,
// with its count, so that a later sort keeps it there.
void EventEditing::placeAfterEndingLines(DL_ELEMENT* noteOn, DL_ELEMENT* ownEnd) {
    unsigned long tick = midiUtils::getTimestamp(noteOn);
    unsigned channel = midiUtils::getChannel(noteOn);
    unsigned note = midiUtils::getNote(noteOn);
    DL_ELEMENT* last = nullptr;
    for (DL_ELEMENT* p = noteOn->get_next(); p != nullptr && midiUtils::getTimestamp(p) == tick;
         p = p->get_next()) {
        if (p != ownEnd && isNoteEnd(p->content) && midiUtils::getChannel(p) == channel &&
            midiUtils::getNote(p) == note) {
            last = p;
        }
    }
    if (last == nullptr) return;
    pEvents->remove(noteOn);
    insertAfter(pEvents, last, noteOn);
    memcpy(noteOn->content + midiUtils::COL_COUNT, last->content + midiUtils::COL_COUNT, 5);
}

// A note end that sorts after a note-on of its pitch at its tick would end
// that note at once: it goes before the first of them, with its count.
void EventEditing::placeBeforeStartingLines(DL_ELEMENT* noteEnd, DL_ELEMENT* ownStart) {
    unsigned long tick = midiUtils::getTimestamp(noteEnd);
    DL_ELEMENT* first = nullptr;
    for (DL_ELEMENT* p = noteEnd->get_previous();
         p != nullptr && midiUtils::getTimestamp(p) == tick; p = p->get_previous()) {
        if (p != ownStart && isSoundingNoteOn(p->content) && sameNote(p, noteEnd)) first = p;
    }
    if (first == nullptr) return;
    pEvents->remove(noteEnd);
    pEvents->insertBefore(first, noteEnd);
    memcpy(noteEnd->content + midiUtils::COL_COUNT, first->content + midiUtils::COL_COUNT, 5);
}

void EventEditing::remove() {
    if (pe == nullptr) return;
    // Both lines of a note go.
    DL_ELEMENT* partner = partnerOf(pe);
    if (partner != nullptr) {
        pEvents->remove(partner);
        delete partner;
    }
    DL_ELEMENT* next = midiUtils::getNextAudibleEvent(pEvents, pe);
    pEvents->remove(pe);
    delete pe;
    pe = next;
}

std::string EventEditing::legato() {
    trace("entering OnLegato()");
    if (pe == nullptr) return std::string();
    const char* line = pe->content;
    if (!isSoundingNoteOn(line)) return LEGATO_NOT_ON_NOTE_ON;
    DL_ELEMENT* nextOn = midiUtils::getNextNoteOn(pEvents, pe, midiUtils::getChannel(line));
    if (nextOn == nullptr) return LEGATO_NO_NEXT;
    if (midiUtils::getNote(nextOn) != midiUtils::getNote(pe)) return LEGATO_NOT_SAME;
    DL_ELEMENT* noteOff = midiUtils::getNoteOff(pEvents, pe);
    if (noteOff == nullptr) return LEGATO_NO_NOTE_OFF;
    trace("NOTE_OFF event=", noteOff->content);
    // The joined note ends with the last end of the pitch before its next
    // note; the next note-on and every earlier end go, also when the two
    // notes overlap.
    std::vector<DL_ELEMENT*> ends;
    for (DL_ELEMENT* p = pe->get_next(); p != nullptr; p = p->get_next()) {
        if (p != nextOn && isSoundingNoteOn(p->content) && sameNote(p, pe)) break;
        if (isNoteEnd(p->content) && sameNote(p, pe)) ends.push_back(p);
    }
    // Ends past a third note of the pitch serve the notes that are left.
    if (!ends.empty()) ends.pop_back();
    for (DL_ELEMENT* p : ends) {
        pEvents->remove(p);
        delete p;
    }
    pEvents->remove(nextOn);
    delete nextOn;
    return LEGATO_OK;
}

int EventEditing::write(const char* dumpName) {
    return midiUtils::writeDump(dumpName, pEvents, noTracks, division);
}
