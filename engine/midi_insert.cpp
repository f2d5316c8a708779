// Single events inserted at a bar and beat: tempo, time signature, text,
// program change and controller events. Each goes in before the line it
// belongs ahead of, so the list stays in time order without a sort.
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

}  // namespace

int MIDI::insertTempoEvent(const char* pParams) {
    trace("MIDI::insertTempoEvent() params=", pParams);
    if (pParams == nullptr) return -1;
    std::string text = std::string(pParams) + ":";
    std::string barText = midiUtils::getField(text.c_str(), 0, ':');
    std::string beatText = midiUtils::getField(text.c_str(), 1, ':');
    std::string bpmText = midiUtils::getField(text.c_str(), 2, ':');
    int bpm = readNumber(bpmText.c_str());
    if (bpm <= 0) return -1;
    int bar = barText.empty() ? 1 : readNumber(barText.c_str());
    int beat = beatText.empty() ? 1 : readNumber(beatText.c_str());
    unsigned barNo = bar < 0 ? 0 : static_cast<unsigned>(bar);
    unsigned beatNo = beat < 0 ? 0 : static_cast<unsigned>(beat);

    // Above 60,000,000 bpm a quarter would last no microsecond at all.
    unsigned long tempo = midiUtils::getDurationFromBpm(static_cast<unsigned>(bpm));
    if (tempo == 0) return -1;
    if (tempo > 0xffffff) tempo = 0xffffff;
    DL_ELEMENT* note = getNextAudibleEvent(barNo, beatNo);
    if (note == nullptr) return 0;
    char data[16];
    snprintf(data, sizeof data, "5103%06lx", tempo);
    std::string line =
        midiUtils::makeEvent(midiUtils::getTimestamp(note->content), 0, barNo, beatNo, 0, 0xff) +
        data;
    events->insertBefore(note, line.c_str());
    return 1;
}

int MIDI::insertMeasureEvent(DL_LIST* pList, const char* pParams) {
    trace("MIDI::insertMeasureEvent() params=", pParams);
    if (pList == nullptr || pParams == nullptr) return -1;
    const char* comma = strchr(pParams, ',');
    if (comma == nullptr) return -1;
    std::string barText(pParams, comma);
    std::string signature(comma + 1);
    size_t slash = signature.find('/');
    std::string numText = signature.substr(0, slash);
    std::string denText = slash == std::string::npos ? "" : signature.substr(slash + 1);
    int numerator = numText.empty() ? 2 : readNumber(numText.c_str());
    int denominator = denText.empty() ? 4 : readNumber(denText.c_str());
    int exponent = denominatorExponent(denominator);
    if (exponent < 0 || numerator < 1 || numerator > 255) return -1;
    int bar = readNumber(barText.c_str());
    unsigned barNo = bar < 0 ? 0 : static_cast<unsigned>(bar);

    int inserted = 0;
    for (DL_ELEMENT* pe = pList->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (!eventline::isNoteOn(pe->content) || midiUtils::getBar(pe->content) < barNo) continue;
        std::string line =
            midiUtils::makeEvent(midiUtils::getTimestamp(pe->content), 0, barNo, 1, 0, 0xff) +
            "5804" + hex2(static_cast<unsigned>(numerator)) +
            hex2(static_cast<unsigned>(exponent)) + "1808";
        pList->insertBefore(pe, line.c_str());
        inserted = 1;
        break;
    }
    addBarBeat(pList);
    return inserted;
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
    DL_ELEMENT* pe = getEventFromBar(bar, beat, 0);
    if (pe == nullptr) return 0;
    char* line = makeTextEvent(pText, midiUtils::getTimestamp(pe->content), bar, beat, 0);
    events->insertBefore(pe, line);
    delete[] line;
    return 1;
}

int MIDI::removeProgramChange(DL_ELEMENT* pe, unsigned channel) {
    setLastProcedure("MIDI::removeProgramChange()");
    if (pe == nullptr || events == nullptr) return 0;
    unsigned bar = getBar(pe);
    for (DL_ELEMENT* cur = events->get_start(); cur != nullptr && cur != pe;
         cur = cur->get_next()) {
        const char* text = cur->content;
        if (!eventline::hasChars(text, midiUtils::COL_DATA)) continue;
        unsigned status = midiUtils::getType(text);
        if ((status & 0xf0) == 0xc0 && (status & 0x0f) == channel &&
            midiUtils::getBar(text) == bar) {
            events->remove(cur);
            delete cur;
            return 1;
        }
    }
    return 0;
}

int MIDI::insertProgramChange(unsigned startBar, unsigned startBeat, unsigned channel,
                              unsigned progNo) {
    setLastProcedure("MIDI::insertProgramChange()");
    if (events == nullptr) return -1;
    if (startBar == 0) startBar = 1;
    if (startBeat == 0) startBeat = 1;
    if (channel == 0) channel = 1;
    if (channel > 16) return -2;
    DL_ELEMENT* note = getAudibleEventFromBar(startBar, startBeat, channel - 1);
    if (note == nullptr) return -2;
    removeProgramChange(note, channel - 1);
    unsigned program = progNo == 0 ? 0 : progNo - 1;
    if (program > 127) program = 127;
    std::string line = midiUtils::makeEvent(midiUtils::getTimestamp(note->content), 0, startBar,
                                            startBeat, 0, 0xc0 + channel - 1) +
                       hex2(program);
    events->insertBefore(note, line.c_str());
    return 0;
}

int MIDI::insertControllerEvents(const char* pcev) {
    setLastProcedure("MIDI::insertControllerEvents()");
    trace("MIDI::insertControllerEvents() params=", pcev);
    if (pcev == nullptr || events == nullptr || strchr(pcev, ',') == nullptr) return 0;
    unsigned bar = 1, beat = 1, channel = 1, controller = 1, value = 1;
    sscanf(pcev, "%u:%u,%u,%u,%u", &bar, &beat, &channel, &controller, &value);
    if (channel != 99 && (channel < 1 || channel > 16)) return -1;
    if (controller > 127) controller = 127;
    if (value > 127) value = 127;
    unsigned first = channel == 99 ? 1 : channel;
    unsigned last = channel == 99 ? 16 : channel;

    DL_ELEMENT* before = nullptr;
    for (unsigned ch = first; ch <= last && before == nullptr; ++ch) {
        before = getNextAudibleEvent(bar, beat, ch - 1);
    }
    if (before == nullptr) before = events->get_start();
    if (before == nullptr) return 0;
    unsigned long tick = midiUtils::getTimestamp(before->content);
    int inserted = 0;
    for (unsigned ch = first; ch <= last; ++ch) {
        std::string line =
            midiUtils::makeEvent(tick, 0, 1, 1, 0, 0xb0 + ch - 1) + hex2(controller) + hex2(value);
        events->insertBefore(before, line.c_str());
        ++inserted;
    }
    addBarBeat();
    return inserted;
}
