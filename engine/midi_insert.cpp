// Single events inserted at a bar and beat: tempo, time signature, text,
// program change and controller events. Each goes in at the tick of its bar
// and beat, whether a note starts there or not, before the line it belongs
// ahead of, so the list stays in time order without a sort.
#include <cstdio>
#include <cstring>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace {

std::string hex2(unsigned value) {
    char buf[3];
    snprintf(buf, sizeof buf, "%02x", value & 0xff);
    return buf;
}

// The exponent written for a time-signature denominator; -1 for any other value.
int denominatorExponent(int denominator) {
    for (int exp = 0; exp <= 5; ++exp) {
        if (denominator == (1 << exp)) return exp;
    }
    return -1;
}

// The numbers of text split at each of seps in turn (at most n fields), each
// read whole; fields after the first `least` may be left out and keep their
// values. False when a field is no number or fewer than least are given.
bool readWholeFields(const char* text, const char* seps, long long* values, int n, int least) {
    bool whole = false;
    return MIDI::readFields(text, seps, values, n, &whole) >= least && whole;
}

// The first line of pList at or after tick, passing over the lines of that
// tick for which passOver holds; null after the last line.
template <class PassOver>
DL_ELEMENT* firstLineAtTick(DL_LIST* pList, unsigned long tick, PassOver passOver) {
    DL_ELEMENT* pe = pList != nullptr ? pList->get_start() : nullptr;
    for (; pe != nullptr; pe = pe->get_next()) {
        unsigned long t = midiUtils::getTimestamp(pe->content);
        if (t > tick || (t == tick && !passOver(pe->content))) break;
    }
    return pe;
}

DL_ELEMENT* firstLineAtTick(DL_LIST* pList, unsigned long tick) {
    return firstLineAtTick(pList, tick, [](const char*) { return false; });
}

// A meta or system line.
bool isSystemLine(const char* line) {
    return eventline::hasChars(line, midiUtils::COL_DATA) && midiUtils::getType(line) >= 0xf0;
}

// The line an event inserted at tick goes in before: ahead of the notes of
// that tick, after its other lines (a tempo, controller or signature already
// there stays ahead, so the new one is the one in force); null after the last
// line.
DL_ELEMENT* insertionPoint(DL_LIST* pList, unsigned long tick) {
    return firstLineAtTick(pList, tick,
                           [](const char* line) { return !eventline::isNoteLine(line); });
}

void insertLine(DL_LIST* pList, DL_ELEMENT* before, const char* line) {
    if (before != nullptr) {
        pList->insertBefore(before, line);
    } else {
        pList->append(line);
    }
}

}  // namespace

int MIDI::insertTempoEvent(const char* pParams) {
    trace("MIDI::insertTempoEvent() params=", pParams);
    if (pParams == nullptr) return -1;
    if (events == nullptr) return 0;
    long long v[3] = {0, 0, 0};
    if (!readWholeFields(pParams, "::", v, 3, 3) || !editPosition(events, v[0], v[1])) return -2;
    if (v[2] <= 0 || v[2] > 60000000) return -1;
    unsigned barNo = static_cast<unsigned>(v[0]);
    unsigned beatNo = static_cast<unsigned>(v[1]);

    // Above 60,000,000 bpm a quarter would last no microsecond at all.
    unsigned long tempo = midiUtils::getDurationFromBpm(static_cast<unsigned>(v[2]));
    if (tempo == 0) return -1;
    if (tempo > 0xffffff) tempo = 0xffffff;
    unsigned long tick = tickOfPosition(events, barNo, beatNo);
    char data[16];
    snprintf(data, sizeof data, "5103%06lx", tempo);
    std::string line = midiUtils::makeEvent(tick, 0, barNo, beatNo, 0, 0xff) + data;
    insertLine(events, insertionPoint(events, tick), line.c_str());
    addBarBeat();
    return 1;
}

int MIDI::insertMeasureEvent(DL_LIST* pList, const char* pParams) {
    trace("MIDI::insertMeasureEvent() params=", pParams);
    if (pParams == nullptr) return -1;
    if (pList == nullptr) return 0;
    const char* comma = strchr(pParams, ',');
    if (comma == nullptr) return -1;
    std::string barText(pParams, comma);
    std::string signature(comma + 1);
    size_t slash = signature.find('/');
    std::string numText = signature.substr(0, slash);
    std::string denText = slash == std::string::npos ? "" : signature.substr(slash + 1);
    long long numerator = 2, denominator = 4, bar = 0;
    auto blank = [](const std::string& t) {
        return t.find_first_not_of(" \t") == std::string::npos;
    };
    if (!blank(numText) && !readWholeNumber(numText.c_str(), &numerator)) return -1;
    if (!blank(denText) && !readWholeNumber(denText.c_str(), &denominator)) return -1;
    if (denominator < 1 || denominator > 32) return -1;
    int exponent = denominatorExponent(static_cast<int>(denominator));
    if (exponent < 0 || numerator < 1 || numerator > 255) return -1;
    if (!readWholeNumber(barText.c_str(), &bar) || !editPosition(pList, bar, 1)) return -2;
    unsigned barNo = static_cast<unsigned>(bar);

    // The bar starts with its signature, ahead of every channel line of its
    // first tick, also where no note follows; never after a note of the bar.
    unsigned long tick = tickOfPosition(pList, barNo, 1);
    for (DL_ELEMENT* pe = pList->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::isSoundingNoteOn(pe->content) || midiUtils::getBar(pe->content) < barNo) {
            continue;
        }
        unsigned long noteTick = midiUtils::getTimestamp(pe->content);
        if (tick > noteTick) tick = noteTick;
        break;
    }
    std::string line = midiUtils::makeEvent(tick, 0, barNo, 1, 0, 0xff) + "5804" +
                       hex2(static_cast<unsigned>(numerator)) +
                       hex2(static_cast<unsigned>(exponent)) + "1808";
    insertLine(pList, firstLineAtTick(pList, tick, isSystemLine), line.c_str());
    addBarBeat(pList);
    return 1;
}

int MIDI::insertMeasureEvent(const char* pParams) {
    int result = insertMeasureEvent(events, pParams);
    if (result >= 0) {
        no_bars = static_cast<short>(getLastBar());
        updateChannelsUsed();
    }
    return result;
}

int MIDI::insertMeasureEvent(DL_LIST* pList, unsigned long ts, unsigned zaehl, unsigned nenn) {
    return midiUtils::insertMeasureEvent(pList, ts, zaehl, nenn);
}

// The whole text byte for byte, its length a variable-length quantity as in
// the meta events of a Standard MIDI File (two digits below 128).
char* MIDI::makeTextEvent(const char* pText, unsigned long timestamp, unsigned bar, unsigned beat,
                          unsigned evCount) const {
    if (pText == nullptr) pText = "";
    size_t len = strnlen(pText, 0x0fffffff);
    std::string line = midiUtils::makeEvent(timestamp, evCount, bar, beat, 0, 0xff) + "01";
    for (int shift = 21; shift > 0; shift -= 7) {
        if (len >> shift) line += hex2(static_cast<unsigned>(((len >> shift) & 0x7f) | 0x80));
    }
    line += hex2(static_cast<unsigned>(len & 0x7f));
    line.reserve(line.size() + 2 * len);
    for (size_t i = 0; i < len; ++i) line += hex2(static_cast<unsigned char>(pText[i]));
    char* result = new char[line.size() + 1];
    memcpy(result, line.c_str(), line.size() + 1);
    return result;
}

int MIDI::addTextEvent(const char* pText, unsigned bar, unsigned beat) {
    if (pText == nullptr || events == nullptr) return 0;
    if (!editPosition(events, bar, beat)) return -2;
    if (events->get_start() == nullptr) return 0;
    unsigned long tick = tickOfPosition(events, bar, beat);
    char* line = makeTextEvent(pText, tick, bar, beat, 0);
    insertLine(events, insertionPoint(events, tick), line);
    delete[] line;
    addBarBeat();
    return 1;
}

namespace {

// Takes out the first program change of the channel (0-based) in bar that
// lies before stop (null: anywhere in the list).
int removeProgramChangeIn(DL_LIST* list, DL_ELEMENT* stop, unsigned channel, unsigned bar) {
    for (DL_ELEMENT* cur = list->get_start(); cur != nullptr && cur != stop;
         cur = cur->get_next()) {
        const char* text = cur->content;
        if (!eventline::hasChars(text, midiUtils::COL_DATA)) continue;
        unsigned status = midiUtils::getType(text);
        if ((status & 0xf0) == 0xc0 && (status & 0x0f) == channel &&
            midiUtils::getBar(text) == bar) {
            list->remove(cur);
            delete cur;
            return 1;
        }
    }
    return 0;
}

}  // namespace

int MIDI::removeProgramChange(DL_ELEMENT* pe, unsigned channel) {
    setLastProcedure("MIDI::removeProgramChange()");
    if (pe == nullptr || events == nullptr) return 0;
    return removeProgramChangeIn(events, pe, channel, getBar(pe));
}

int MIDI::insertProgramChange(unsigned startBar, unsigned startBeat, unsigned channel,
                              unsigned progNo) {
    setLastProcedure("MIDI::insertProgramChange()");
    if (events == nullptr) return -1;
    if (startBar == 0) startBar = 1;
    if (startBeat == 0) startBeat = 1;
    if (channel == 0) channel = 1;
    if (channel > 16 || !editPosition(events, startBar, startBeat)) return -2;
    unsigned long tick = tickOfPosition(events, startBar, startBeat);
    // The channel's program change earlier in the bar, up to this tick, gives way.
    removeProgramChangeIn(events, firstLineAtTick(events, tick + 1), channel - 1, startBar);
    unsigned program = progNo == 0 ? 0 : progNo - 1;
    if (program > 127) program = 127;
    std::string line =
        midiUtils::makeEvent(tick, 0, startBar, startBeat, 0, 0xc0 + channel - 1) + hex2(program);
    insertLine(events, insertionPoint(events, tick), line.c_str());
    addBarBeat();
    return 0;
}

int MIDI::changeProgram(const char* pParams) {
    trace("MIDI::changeProgram() params=", pParams);
    if (pParams == nullptr || events == nullptr) return -2;
    long long v[4] = {0, 0, 0, 0};
    if (!readWholeFields(pParams, ":::", v, 4, 4)) return -2;
    if (v[2] < 1 || v[2] > 16) return -1;
    if (!editPosition(events, v[0], v[1]) || v[3] < 1 || v[3] > 128) return -2;
    return insertProgramChange(static_cast<unsigned>(v[0]), static_cast<unsigned>(v[1]),
                               static_cast<unsigned>(v[2]), static_cast<unsigned>(v[3]));
}

int MIDI::insertControllerEvents(const char* pcev) {
    setLastProcedure("MIDI::insertControllerEvents()");
    trace("MIDI::insertControllerEvents() params=", pcev);
    if (pcev == nullptr || events == nullptr || strchr(pcev, ',') == nullptr) return 0;
    // Fields left out at the end stay 1; every field given is read whole.
    long long v[5] = {1, 1, 1, 1, 1};
    if (!readWholeFields(pcev, ":,,,", v, 5, 1)) return -2;
    if (v[2] != 99 && (v[2] < 1 || v[2] > 16)) return -1;
    if (!editPosition(events, v[0], v[1]) || v[3] < 0 || v[3] > 127 || v[4] < 0 || v[4] > 127) {
        return -2;
    }
    unsigned bar = static_cast<unsigned>(v[0]), beat = static_cast<unsigned>(v[1]);
    unsigned channel = static_cast<unsigned>(v[2]);
    unsigned controller = static_cast<unsigned>(v[3]), value = static_cast<unsigned>(v[4]);
    unsigned first = channel == 99 ? 1 : channel;
    unsigned last = channel == 99 ? 16 : channel;

    if (events->get_start() == nullptr) return 0;
    unsigned long tick = tickOfPosition(events, bar, beat);
    DL_ELEMENT* before = insertionPoint(events, tick);
    int inserted = 0;
    for (unsigned ch = first; ch <= last; ++ch) {
        std::string line =
            midiUtils::makeEvent(tick, 0, 1, 1, 0, 0xb0 + ch - 1) + hex2(controller) + hex2(value);
        insertLine(events, before, line.c_str());
        ++inserted;
    }
    addBarBeat();
    return inserted;
}
