// Permanent edits of the notes of a stretch of bars: velocity changes, velocity
// statistics, legato and channel copy.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

int MIDI::modifyVelocity(const char* parString) {
    setLastProcedure("MIDI::modifyVelocity()");
    trace("MIDI::modifyVelocity() params=", parString);
    if (parString == nullptr || events == nullptr) return 0;
    std::string text = std::string(parString) + ",";
    auto field = [&text](int n) { return midiUtils::getField(text.c_str(), n, ','); };
    auto part = [](const std::string& f, int n) {
        return readNumber(midiUtils::getField((f + ":").c_str(), n, ':').c_str());
    };
    auto nonNegative = [](int v) { return static_cast<unsigned>(v < 0 ? 0 : v); };
    std::string from = field(0), to = field(1);
    unsigned startBarNo = nonNegative(part(from, 0)), startBeatNo = nonNegative(part(from, 1));
    unsigned endBarNo = nonNegative(part(to, 0)), endBeatNo = nonNegative(part(to, 1));
    int value = readNumber(field(2).c_str());
    std::string modeText = field(3);
    unsigned mode = !modeText.empty() && modeText[0] == 'A' ? 'A' : 'R';
    // A change beyond the whole velocity range cannot be meant.
    if (value < -127 || value > 127) return -1;
    if (mode == 'A' && value < 0) value = -value;

    std::vector<unsigned> channels;
    for (int n = 4;; ++n) {
        std::string channelText = field(n);
        if (channelText.empty()) break;
        int c = readNumber(channelText.c_str());
        if (c == 0) c = 1;
        if (c != 99 && (c < 1 || c > 16)) return -1;
        channels.push_back(c == 99 ? 99u : static_cast<unsigned>(c - 1));
    }
    int changed = 0;
    for (unsigned channel : channels) {
        changed += midiUtils::modifyVelocity(events, startBarNo, startBeatNo, endBarNo, endBeatNo,
                                             channel, mode, value);
    }
    return changed;
}

wxString MIDI::getVolStats(const char* channelNo) {
    wxString result;
    if (channelNo == nullptr || *channelNo == '\0') return result;
    int c = readNumber(channelNo);
    unsigned channel = c < 0 ? 0 : (c > 15 ? 15 : static_cast<unsigned>(c));
    unsigned low = 0, high = 0, average = 0;
    unsigned count = midiUtils::getVolStats(events, channel, &low, &high, &average);
    if (count != 0) result.Printf("%u %u %u %u %u", channel + 1, low, high, average, count);
    return result;
}

namespace {

// Writes the tick into columns 0-7 without touching the rest of the line.
void putTick(DL_ELEMENT* pe, unsigned long tick) {
    if (tick > midiUtils::MAX_TICK) tick = midiUtils::MAX_TICK;
    char buf[16];
    snprintf(buf, sizeof buf, "%08lu", tick);
    memcpy(pe->content, buf, 8);
}

}  // namespace

int MIDI::makeLegato(const char* params) {
    setLastProcedure("MIDI::makeLegato()");
    trace("MIDI::makeLegato() params=", params);
    if (params == nullptr || events == nullptr) return 0;
    unsigned startBarNo, startBeatNo, endBarNo, endBeatNo, channel;
    int percent;
    if (sscanf(params, "%u:%u,%u:%u,%d,%u", &startBarNo, &startBeatNo, &endBarNo, &endBeatNo,
               &percent, &channel) != 6) {
        return 0;
    }
    if (channel != 99 && (channel < 1 || channel > 16)) return 0;
    if (percent < 10) percent = 10;
    if (percent > 300) percent = 300;
    unsigned first = channel == 99 ? 0 : channel - 1;
    unsigned last = channel == 99 ? 15 : channel - 1;

    int count = 0;
    for (unsigned ch = first; ch <= last; ++ch) {
        for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
            const char* text = pe->content;
            if (!eventline::isNoteOn(text) || midiUtils::getChannel(text) != ch) continue;
            unsigned bar = getBar(pe), beat = getBeat(pe);
            if (bar < startBarNo) continue;
            if (bar > endBarNo) break;
            if (bar == startBarNo && beat < startBeatNo) continue;
            if (bar == endBarNo && beat > endBeatNo) continue;
            if (midiUtils::getVelocity(text) == 0) continue;
            DL_ELEMENT* off = midiUtils::getNoteOff(events, pe);
            if (off == nullptr) continue;
            unsigned long on = midiUtils::getTimestamp(text);
            unsigned long end = midiUtils::getTimestamp(off->content);
            unsigned long length = end > on ? end - on : 0;
            putTick(off, on + static_cast<unsigned long>(length / 100.0 * percent));
            ++count;
        }
    }
    sortEvents();
    addBarBeat();
    return count;
}

int MIDI::copyChannel(const char* params) {
    setLastProcedure("MIDI::copyChannel()");
    trace("MIDI::copyChannel() params=", params);
    if (events == nullptr || params == nullptr) return 0;
    unsigned src, bar1, beat1, bar2, beat2, dest;
    int transp = 0;
    if (sscanf(params, "%u:%u:%u:%u:%u:%u:%d", &src, &bar1, &beat1, &bar2, &beat2, &dest, &transp) <
        6) {
        return 0;
    }
    (void)beat2;
    if (src > 16 || dest > 16) return -1;
    if (src >= 1) --src;
    if (dest >= 1) --dest;

    DL_LIST copies;
    int count = 0;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* text = pe->content;
        if (!eventline::hasChars(text, 36)) continue;
        unsigned status = midiUtils::getType(text);
        unsigned type = status & 0xf0;
        if (type != 0x90 && type != 0x80) continue;
        unsigned bar = getBar(pe);
        if (bar > bar2) break;
        if ((status & 0x0f) != src) continue;
        if (bar < bar1 || (bar == bar1 && getBeat(pe) < beat1)) continue;
        int note = static_cast<int>(midiUtils::getNote(text)) + transp;
        // Both ends of a note move by the same steps, so a pair leaves together.
        if (note < 0 || note > 127) continue;
        std::string line(text);
        char buf[8];
        snprintf(buf, sizeof buf, "%02x%02x", type + dest, static_cast<unsigned>(note));
        line.replace(midiUtils::COL_STATUS, 4, buf);
        copies.append(line.c_str());
        ++count;
    }
    if (count > 0) {
        midiUtils::fixUnfinishedEvents(&copies, static_cast<unsigned>(division < 0 ? 0 : division));
        events->append(&copies);
        sortEvents();
        addBarBeat();
    }
    return count;
}

int MIDI::copyChannel(unsigned src, unsigned dest) {
    char params[64];
    snprintf(params, sizeof params, "%u:1:1:9999:4:%u:0", src, dest);
    return copyChannel(params);
}
