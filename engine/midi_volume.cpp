// Permanent edits of the notes of a stretch of bars: velocity changes, velocity
// statistics, legato and channel copy.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace {

const long long kUnsignedMax = 4294967295LL;

bool validChannel(long long c) { return c >= 1 && c <= 16; }

bool fitsUnsigned(long long v) { return v >= 0 && v <= kUnsignedMax; }

// A range whose start bar and beat lie after its end changes nothing.
bool reversed(long long startBar, long long startBeat, long long endBar, long long endBeat) {
    return startBar > endBar || (startBar == endBar && startBeat > endBeat);
}

// The number of ','-separated fields of text.
int countFields(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), ',')) + 1;
}

}  // namespace

int MIDI::modifyVelocity(const char* parString) {
    setLastProcedure("MIDI::modifyVelocity()");
    trace("MIDI::modifyVelocity() params=", parString);
    if (parString == nullptr || events == nullptr) return 0;
    // Every field is read whole (blanks around it mean nothing) before anything
    // changes: a text that cannot be read so is refused with -2.
    std::string text = std::string(parString) + ",";
    auto field = [&text](int n) { return midiUtils::getField(text.c_str(), n, ','); };
    long long pos[4] = {0, 0, 0, 0};
    bool whole = false;
    if (readFields(field(0).c_str(), ":", pos, 2, &whole) != 2 || !whole) return -2;
    if (readFields(field(1).c_str(), ":", pos + 2, 2, &whole) != 2 || !whole) return -2;
    for (long long v : pos) {
        if (!fitsUnsigned(v)) return -2;
    }
    // A start past the song or after the end would change nothing.
    if (pos[0] > getLastBar() || reversed(pos[0], pos[1], pos[2], pos[3])) return -2;
    long long value = 0;
    if (!readWholeNumber(field(2).c_str(), &value)) return -2;
    std::string modeText = field(3);
    size_t letter = modeText.find_first_not_of(" \t");
    if (letter == std::string::npos ||
        modeText.find_first_not_of(" \t", letter + 1) != std::string::npos) {
        return -2;
    }
    unsigned mode = modeText[letter] == 'A' ? 'A' : 'R';
    if (mode == 'A' && value < 0) value = -value;
    value = std::min<long long>(std::max<long long>(value, INT_MIN), INT_MAX);

    // Every channel is checked before any is changed; 0 counts as 1. The list
    // ends at the first empty field, which only blanks may follow.
    std::vector<unsigned> channels;
    int n = 4;
    for (;; ++n) {
        std::string channelText = field(n);
        if (channelText.find_first_not_of(" \t") == std::string::npos) break;
        long long c = 0;
        if (!readWholeNumber(channelText.c_str(), &c)) return -2;
        if (c == 0) c = 1;
        if (c != 99 && !validChannel(c)) return -1;
        channels.push_back(c == 99 ? 99u : static_cast<unsigned>(c - 1));
    }
    if (channels.empty()) return -2;
    for (int k = n + 1; k < countFields(text); ++k) {
        if (field(k).find_first_not_of(" \t") != std::string::npos) return -2;
    }
    int changed = 0;
    for (unsigned channel : channels) {
        changed += midiUtils::modifyVelocity(
            events, static_cast<unsigned>(pos[0]), static_cast<unsigned>(pos[1]),
            static_cast<unsigned>(pos[2]), static_cast<unsigned>(pos[3]), channel, mode,
            static_cast<int>(value));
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

// The next sounding note-on of the same channel and pitch after pe.
DL_ELEMENT* nextStart(DL_ELEMENT* pe) {
    unsigned channel = midiUtils::getChannel(pe->content);
    unsigned note = midiUtils::getNote(pe->content);
    for (DL_ELEMENT* p = pe->get_next(); p != nullptr; p = p->get_next()) {
        const char* text = p->content;
        if (eventline::isNoteOn(text) && midiUtils::getVelocity(text) != 0 &&
            midiUtils::getChannel(text) == channel && midiUtils::getNote(text) == note) {
            return p;
        }
    }
    return nullptr;
}

}  // namespace

int MIDI::makeLegato(const char* params) {
    setLastProcedure("MIDI::makeLegato()");
    trace("MIDI::makeLegato() params=", params);
    if (params == nullptr || events == nullptr) return 0;
    long long v[6] = {0, 0, 0, 0, 0, 0};
    bool whole = false;
    if (readFields(params, ":,:,,", v, 6, &whole) != 6 || !whole) return -2;
    if (v[5] != 99 && !validChannel(v[5])) return -1;
    for (int i = 0; i < 4; ++i) {
        if (!fitsUnsigned(v[i])) return -2;
    }
    if (v[0] > getLastBar() || reversed(v[0], v[1], v[2], v[3])) return -2;
    unsigned startBarNo = static_cast<unsigned>(v[0]), startBeatNo = static_cast<unsigned>(v[1]);
    unsigned endBarNo = static_cast<unsigned>(v[2]), endBeatNo = static_cast<unsigned>(v[3]);
    unsigned channel = static_cast<unsigned>(v[5]);
    long long percent = v[4] < 10 ? 10 : (v[4] > 300 ? 300 : v[4]);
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
            unsigned long newEnd = on + static_cast<unsigned long>(length / 100.0 * percent);
            // A lengthened note ends at the latest where the next note of its
            // pitch starts, and never earlier than it did.
            if (newEnd > end) {
                DL_ELEMENT* next = nextStart(pe);
                if (next != nullptr) {
                    unsigned long limit = midiUtils::getTimestamp(next->content);
                    newEnd = std::max(end, std::min(newEnd, limit));
                }
            }
            putTick(off, newEnd);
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
    long long v[7] = {0, 0, 0, 0, 0, 0, 0};
    bool whole = false;
    if (readFields(params, "::::::", v, 7, &whole) < 6 || !whole) return -2;
    // Channel 0 would be channel 1, so it could copy a channel onto itself.
    if (!validChannel(v[0]) || !validChannel(v[5]) || v[0] == v[5]) return -1;
    for (int i = 1; i < 5; ++i) {
        if (!fitsUnsigned(v[i])) return -2;
    }
    // A start past the song or after the end would copy nothing.
    if (v[1] > getLastBar() || reversed(v[1], v[2], v[3], v[4])) return -2;
    if (v[6] < INT32_MIN || v[6] > INT32_MAX) return -2;
    unsigned src = static_cast<unsigned>(v[0] - 1), dest = static_cast<unsigned>(v[5] - 1);
    unsigned bar1 = static_cast<unsigned>(v[1]), beat1 = static_cast<unsigned>(v[2]);
    unsigned bar2 = static_cast<unsigned>(v[3]), beat2 = static_cast<unsigned>(v[4]);
    int transp = static_cast<int>(v[6]);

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
        // The copy ends after its end beat.
        if (bar == bar2 && getBeat(pe) > beat2) continue;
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
    // Every beat of every bar.
    snprintf(params, sizeof params, "%u:1:1:%u:%u:%u:0", src, midiUtils::MAX_BAR,
             midiUtils::MAX_BEAT, dest);
    return copyChannel(params);
}
