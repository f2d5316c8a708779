// Event lines: field access, navigation, bar and beat numbering, durations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/eventline.h"
#include "engine/midiutils.h"

using eventline::byteAt;
using eventline::decimalAt;
using eventline::hasChars;
using eventline::hexDigit;

namespace {

// Reads and rewrites fixed-column event lines held in a DL_LIST. The accessors decode fields at
// the column constants, and the navigation functions walk the list forward or backward looking for
// note events. addBarBeat stamps bar and beat numbers into every line by following the
// time-signature meta lines (ff 58) through GridWalk. tickOfPosition runs the same walk to turn
// bar:beat back into a tick, so both agree on where each section starts. Durations come from the
// tick distance between a note-on and its matching note end, mapped to note values. All walks take
// list order as time order.
const char* textOf(const DL_ELEMENT* pe) { return pe != nullptr ? pe->content : nullptr; }

unsigned statusOf(const char* line) { return byteAt(line, midiUtils::COL_STATUS); }

// This matches any 0x9n line, including velocity 0. Callers that want a sounding note check the
// velocity themselves.
bool isNoteOn(const char* line) { return (statusOf(line) & 0xf0) == 0x90; }

bool isAudible(const char* line) {
    unsigned kind = statusOf(line) & 0xf0;
    return kind == 0x80 || kind == 0x90;
}

// A note end is 0x8n, or 0x9n with velocity 0 (the byte at column 34).
bool isNoteEnd(const char* line) {
    unsigned kind = statusOf(line) & 0xf0;
    return kind == 0x80 || (kind == 0x90 && byteAt(line, 34) == 0);
}

// The meta type byte is the first data byte (column 32). The code uses 0x58 for time signatures
// and 0x2f where a line ends a search at its own position.
bool isMeta(const char* line, unsigned type) {
    return statusOf(line) == 0xff && byteAt(line, midiUtils::COL_DATA) == type;
}

// Beat length factor of a denominator; 0 for a denominator outside the table.
double denominatorFactor(unsigned denominator) {
    switch (denominator) {
        case 1:
            return 4.0;
        case 2:
            return 2.0;
        case 4:
            return 1.0;
        case 8:
            return 0.5;
        case 16:
            return 0.25;
        case 32:
            return 0.125;
        default:
            return 0.0;
    }
}

// Clamped to at least 1 tick, so later divisions by the beat length never divide by zero. Example:
// division 3 with factor 0.125 gives 0.375, truncated to 0, then raised to 1.
long beatLength(long division, double factor) {
    long len = static_cast<long>(static_cast<double>(division) * factor);
    return len < 1 ? 1 : len;
}

// Fixed width with leading zeros; high digits that do not fit are dropped. Example: 12 with width
// 4 gives "0012".
void writeDigits(char* dst, unsigned long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        dst[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// With pe given, the search starts after pe, so pe itself is never returned.
DL_ELEMENT* firstFrom(DL_LIST* pList, DL_ELEMENT* pe) {
    if (pe != nullptr) return pe->get_next();
    return pList != nullptr ? pList->get_start() : nullptr;
}

DL_ELEMENT* lastFrom(DL_LIST* pList, DL_ELEMENT* pe) {
    if (pe != nullptr) return pe->get_previous();
    return pList != nullptr ? pList->get_end() : nullptr;
}

}  // namespace

unsigned char midiUtils::decode_hex(const char* src, int pos) {
    return static_cast<unsigned char>(byteAt(src, pos));
}

// Reads hex digits until whitespace or the end of the text, with no width limit. Beyond 8 digits
// the high ones are shifted out.
unsigned midiUtils::decode_hexNumber(const char* src, int pos) {
    if (pos < 0 || !hasChars(src, static_cast<size_t>(pos) + 1)) return 0;
    unsigned v = 0;
    for (const char* p = src + pos; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') break;
        v = (v << 4) | hexDigit(*p);
    }
    return v;
}

unsigned long midiUtils::getTimestamp(const char* line) { return decimalAt(line, COL_TICK, 8); }
unsigned midiUtils::getBar(const char* line) {
    return static_cast<unsigned>(decimalAt(line, COL_BAR, 4));
}
unsigned midiUtils::getBeat(const char* line) {
    return static_cast<unsigned>(decimalAt(line, COL_BEAT, 2));
}
unsigned char midiUtils::getType(const char* line) {
    return static_cast<unsigned char>(statusOf(line));
}
unsigned char midiUtils::getPureType(const char* line) {
    return static_cast<unsigned char>(statusOf(line) & 0xf0);
}
unsigned char midiUtils::getChannel(const char* line) {
    return static_cast<unsigned char>(statusOf(line) & 0x0f);
}
unsigned char midiUtils::getNote(const char* line) {
    return static_cast<unsigned char>(byteAt(line, COL_DATA));
}
unsigned char midiUtils::getVelocity(const char* line) {
    return static_cast<unsigned char>(byteAt(line, COL_DATA + 2));
}

unsigned long midiUtils::getTimestamp(const DL_ELEMENT* pe) { return getTimestamp(textOf(pe)); }
unsigned midiUtils::getBar(const DL_ELEMENT* pe) { return getBar(textOf(pe)); }
unsigned midiUtils::getBeat(const DL_ELEMENT* pe) { return getBeat(textOf(pe)); }
unsigned char midiUtils::getType(const DL_ELEMENT* pe) { return getType(textOf(pe)); }
unsigned char midiUtils::getPureType(const DL_ELEMENT* pe) { return getPureType(textOf(pe)); }
unsigned char midiUtils::getChannel(const DL_ELEMENT* pe) { return getChannel(textOf(pe)); }
unsigned char midiUtils::getNote(const DL_ELEMENT* pe) { return getNote(textOf(pe)); }
unsigned char midiUtils::getVelocity(const DL_ELEMENT* pe) { return getVelocity(textOf(pe)); }

// Overwrites the two hex digits at columns 34-35 in place, clamped to 127; for example, 100
// becomes "64". Lines shorter than 36 characters are left unchanged.
void midiUtils::setVelocity(DL_ELEMENT* pe, unsigned value) {
    if (pe == nullptr || !hasChars(pe->content, 36)) return;
    if (value > 127) value = 127;
    static const char digits[] = "0123456789abcdef";
    pe->content[34] = digits[value >> 4];
    pe->content[35] = digits[value & 0x0f];
}

// Example: (480, 3, 2, 1, 0, 0x90) gives "00000480 00003 0002 01 000000 90", 32 characters. The
// dynamics and ritardando marks are always "00".
std::string midiUtils::makeEvent(unsigned long timestamp, unsigned evCount, unsigned barNo,
                                 unsigned beatNo, unsigned loopCount, unsigned statusByte) {
    if (timestamp > MAX_TICK) timestamp = MAX_TICK;
    if (evCount > MAX_COUNT) evCount = MAX_COUNT;
    if (barNo > MAX_BAR) barNo = MAX_BAR;
    if (beatNo > MAX_BEAT) beatNo = MAX_BEAT;
    if (loopCount > 99) loopCount = 99;
    char head[40];
    snprintf(head, sizeof head, "%08lu %05u %04u %02u %02u0000 %02x", timestamp, evCount, barNo,
             beatNo, loopCount, statusByte & 0xffu);
    return head;
}

DL_ELEMENT* midiUtils::getNextAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe) {
    for (DL_ELEMENT* p = firstFrom(pList, pe); p != nullptr; p = p->get_next()) {
        if (isAudible(p->content)) return p;
    }
    return nullptr;
}

DL_ELEMENT* midiUtils::getNextAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe, unsigned channel) {
    for (DL_ELEMENT* p = firstFrom(pList, pe); p != nullptr; p = p->get_next()) {
        if (isAudible(p->content) && getChannel(p->content) == channel) return p;
    }
    return nullptr;
}

DL_ELEMENT* midiUtils::getPreviousAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe) {
    for (DL_ELEMENT* p = lastFrom(pList, pe); p != nullptr; p = p->get_previous()) {
        if (isAudible(p->content)) return p;
    }
    return nullptr;
}

DL_ELEMENT* midiUtils::getPreviousAudibleEvent(DL_LIST* pList, DL_ELEMENT* pe, unsigned channel) {
    for (DL_ELEMENT* p = lastFrom(pList, pe); p != nullptr; p = p->get_previous()) {
        if (isAudible(p->content) && getChannel(p->content) == channel) return p;
    }
    return nullptr;
}

DL_ELEMENT* midiUtils::getNextNoteOn(DL_LIST* pEvents, DL_ELEMENT* pe, unsigned channel) {
    for (DL_ELEMENT* p = firstFrom(pEvents, pe); p != nullptr; p = p->get_next()) {
        if (isNoteOn(p->content) && getChannel(p->content) == channel &&
            getVelocity(p->content) != 0)
            return p;
    }
    return nullptr;
}

// The list is not needed because the scan follows links from pe itself. A velocity-0 note-on
// already counts as a note end, so it returns itself. Otherwise the result is the first later end
// of the same channel and note, even when another note-on of that note comes between.
DL_ELEMENT* midiUtils::getNoteOff(DL_LIST*, DL_ELEMENT* pe) {
    if (pe == nullptr || !isNoteOn(pe->content)) return nullptr;
    unsigned channel = getChannel(pe->content);
    unsigned note = getNote(pe->content);
    for (DL_ELEMENT* p = pe; p != nullptr; p = p->get_next()) {
        if (isNoteEnd(p->content) && getChannel(p->content) == channel &&
            getNote(p->content) == note)
            return p;
    }
    return nullptr;
}

// Gives the stamped beat of the first note-on with nonzero velocity, or 0 when there is none.
unsigned midiUtils::getStartBeat(DL_LIST* pList) {
    DL_ELEMENT* p = pList != nullptr ? pList->get_start() : nullptr;
    for (; p != nullptr; p = p->get_next()) {
        if (isNoteOn(p->content) && getVelocity(p->content) != 0) return getBeat(p->content);
    }
    return 0;
}

DL_ELEMENT* midiUtils::firstLineFrom(DL_LIST* pList, const MidiBar& at) {
    if (pList == nullptr) return nullptr;
    const MidiBar from(at.bar, at.beat == 0 ? 1 : at.beat);
    for (DL_ELEMENT* p = pList->get_start(); p != nullptr; p = p->get_next()) {
        if (from <= MidiBar::of(p)) return p;
    }
    return nullptr;
}

DL_ELEMENT* midiUtils::getEventFromBar(DL_LIST* pList, unsigned bar_no, unsigned beat_no,
                                       int last_flag) {
    if (pList == nullptr) return nullptr;
    if (last_flag == 0) {
        DL_ELEMENT* first = firstLineFrom(pList, MidiBar(bar_no, beat_no));
        return first != nullptr ? first : pList->get_end();
    }
    // With last_flag the scan stops at the first line past bar:beat, or at an end-of-track meta at
    // exactly that position, and returns the line before it. When the very first line already
    // stops the scan, the list's last line is returned.
    const MidiBar at(bar_no, beat_no == 0 ? 1 : beat_no);
    DL_ELEMENT* previous = nullptr;
    for (DL_ELEMENT* p = pList->get_start(); p != nullptr; p = p->get_next()) {
        const MidiBar line = MidiBar::of(p);
        if (at < line || (at == line && isMeta(p->content, 0x2f))) {
            return previous != nullptr ? previous : pList->get_end();
        }
        previous = p;
    }
    return pList->get_end();
}

// Gives the highest stamped bar number, which is not a count of distinct bars; lines without a bar
// field add 0.
unsigned midiUtils::getNoBars(DL_LIST* pList) {
    unsigned highest = 0;
    DL_ELEMENT* p = pList != nullptr ? pList->get_start() : nullptr;
    for (; p != nullptr; p = p->get_next()) {
        unsigned bar = getBar(p->content);
        if (bar > highest) highest = bar;
    }
    return highest;
}

long midiUtils::getNoEvents(DL_LIST* pList) {
    return pList != nullptr ? pList->get_no_entries() : 0;
}

// Turns a power of two into the denominator: 3 gives 8, and 32 or more gives 0.
unsigned midiUtils::convertTaktNenner(unsigned n) { return n < 32 ? 1u << n : 0; }

namespace {

// Follows the time-signature lines of a list in order, as the bar numbers count.
class GridWalk {
public:
    // The defaults are made usable: a division of 0 or less becomes 1, numerator 0 becomes 1, and
    // a denominator outside the table counts as a quarter.
    GridWalk(long division, unsigned taktZaehler, unsigned taktNenner)
        : division_(division <= 0 ? 1 : division) {
        grid.numerator = taktZaehler == 0 ? 1 : taktZaehler;
        factor_ = denominatorFactor(taktNenner);
        if (factor_ == 0.0) factor_ = 1.0;
        grid.beatLen = static_cast<unsigned long>(beatLength(division_, factor_));
    }
    // Takes in a line; returns its bar index (0-based) and beat index.
    void meet(const char* line, unsigned long* barIndex, unsigned long* beatIndex) {
        unsigned long tick = midiUtils::getTimestamp(line);
        // A signature line must reach column 39 to hold its numerator (36-37) and denominator
        // power (38-39).
        if (isMeta(line, 0x58) && hasChars(line, 40)) {
            // The new section starts with the bar that begins at its tick by the
            // grid so far (the next one when the tick falls inside a bar), so
            // the order of the lines of that tick does not matter.
            unsigned long first = sectionFirstBar_;
            if (tick >= 1) {
                unsigned long d = tick > grid.sectionStart ? tick - grid.sectionStart : 0;
                unsigned long barLen = grid.barLength() == 0 ? 1 : grid.barLength();
                // Example: 4/4 at division 480 gives bars of 1920 ticks. A signature at tick 4000
                // lies 160 ticks into bar index 2, so its section starts at bar index 3. At tick
                // 3840 it would start exactly at bar index 2.
                first = sectionFirstBar_ + d / barLen + (d % barLen != 0 ? 1 : 0);
            }
            unsigned num = byteAt(line, 36);
            grid.numerator = num == 0 ? 1 : num;
            unsigned power = byteAt(line, 38);
            // A power above 5 (denominator above 32) keeps the previous beat length and changes
            // only the numerator.
            double f = power <= 5 ? denominatorFactor(1u << power) : 0.0;
            if (f != 0.0) factor_ = f;
            grid.beatLen = static_cast<unsigned long>(beatLength(division_, factor_));
            sectionFirstBar_ = first;
            grid.firstBar = first;
            grid.sectionStart = tick;
        }
        // Example: 3/4 at division 480 with the section at tick 0. Tick 2000 is 4 beats, so bar
        // index 1; (2000 - 1440) / 480 gives beat index 1. That is bar 2, beat 2.
        unsigned long d = tick > grid.sectionStart ? tick - grid.sectionStart : 0;
        unsigned long len = grid.beatLen;
        unsigned long beats = d / len;
        unsigned long bars = beats / grid.numerator;
        currentBar_ = sectionFirstBar_ + bars;
        *barIndex = currentBar_;
        *beatIndex = (d - grid.numerator * len * bars) / len;
    }
    unsigned long currentBar() const { return currentBar_; }

    midiUtils::BarGrid grid;

private:
    long division_;
    double factor_;
    unsigned long sectionFirstBar_ = 0;
    unsigned long currentBar_ = 0;
};

}  // namespace

unsigned midiUtils::addBarBeat(DL_LIST* pList, long division, unsigned taktZaehler,
                               unsigned taktNenner, unsigned* highestBar) {
    if (highestBar != nullptr) *highestBar = 0;
    if (pList == nullptr) return 0;
    unsigned long highest = 0;
    GridWalk walk(division, taktZaehler, taktNenner);
    for (DL_ELEMENT* p = pList->get_start(); p != nullptr; p = p->get_next()) {
        char* line = p->content;
        // A line too short for a status byte is not renumbered, but the bar number it already
        // carries still counts toward highestBar.
        if (!hasChars(line, 30)) {
            highest = std::max<unsigned long>(highest, getBar(line));
            continue;
        }
        unsigned long barIndex = 0;
        unsigned long beatIndex = 0;
        walk.meet(line, &barIndex, &beatIndex);
        // Stored numbers are 1-based and saturate, so bar index 9999 is written as 9999, not
        // 10000.
        unsigned long barNo = barIndex + 1 > MAX_BAR ? MAX_BAR : barIndex + 1;
        unsigned long beatNo = beatIndex + 1 > MAX_BEAT ? MAX_BEAT : beatIndex + 1;
        writeDigits(line + COL_BAR, barNo, 4);
        // Restores the separator in case the line had another character there.
        line[COL_BAR + 4] = ' ';
        writeDigits(line + COL_BEAT, beatNo, 2);
        highest = std::max(highest, barNo);
    }
    // The texts changed in place.
    pList->touch();
    if (highestBar != nullptr) *highestBar = static_cast<unsigned>(highest);
    // Only lines that reached meet move the walk, so the last long line's bar index is returned;
    // it is 0 when there is none.
    return static_cast<unsigned>(walk.currentBar());
}

unsigned long midiUtils::tickOfPosition(DL_LIST* pList, long division, unsigned taktZaehler,
                                        unsigned taktNenner, unsigned bar, unsigned beat) {
    // Only signature lines are walked. The first one whose section starts past the wanted bar ends
    // the search, so the grid in force is the last one starting at or before it. Example: 4/4 at
    // division 480, then 3/4 at tick 3840 (bar index 2); bar 4 beat 2 gives 3840 + ((3 - 2) * 3 +
    // 1) * 480 = 5760.
    GridWalk walk(division, taktZaehler, taktNenner);
    BarGrid grid = walk.grid;
    unsigned long barIndex = bar > 0 ? bar - 1 : 0;
    unsigned long beatIndex = beat > 0 ? beat - 1 : 0;
    DL_ELEMENT* p = pList != nullptr ? pList->get_start() : nullptr;
    for (; p != nullptr; p = p->get_next()) {
        // Only a signature line starts other bars.
        if (!isMeta(p->content, 0x58) || !hasChars(p->content, 40)) continue;
        unsigned long lineBar = 0;
        unsigned long lineBeat = 0;
        walk.meet(p->content, &lineBar, &lineBeat);
        if (walk.grid.firstBar > barIndex) break;
        grid = walk.grid;
    }
    return grid.sectionStart +
           ((barIndex - grid.firstBar) * grid.numerator + beatIndex) * grid.beatLen;
}

// Defaults to 4/4. The last signature line stamped before bar barNo wins, and the scan stops at
// the first line of bar barNo or later, so it relies on addBarBeat having numbered the list in
// order. Powers above 31 are skipped.
void midiUtils::getMeasure(DL_LIST* pList, unsigned barNo, unsigned* zaehler, unsigned* nenner) {
    setLastProcedure("midiUtils::getMeasure");
    unsigned num = 4;
    unsigned den = 4;
    DL_ELEMENT* p = pList != nullptr ? pList->get_start() : nullptr;
    for (; p != nullptr; p = p->get_next()) {
        if (getBar(p->content) >= barNo) break;
        if (isMeta(p->content, 0x58) && hasChars(p->content, 40)) {
            unsigned power = byteAt(p->content, 38);
            if (power > 31) continue;
            num = byteAt(p->content, 36);
            den = 1u << power;
        }
    }
    if (zaehler != nullptr) *zaehler = num;
    if (nenner != nullptr) *nenner = den;
}

int midiUtils::insertMeasureEvent(DL_LIST* pList, unsigned long ts, unsigned zaehl, unsigned nenn) {
    // A denominator of 0 is taken as 4. The line is appended at the end of the list, marked bar 1
    // beat 1, until the list is sorted and renumbered by its callers. Example: 6/8 gives the data
    // "58040603" followed by "1808".
    if (pList == nullptr || zaehl > 255) return -1;
    unsigned power;
    switch (nenn) {
        case 0:
            power = 2;
            break;
        case 1:
            power = 0;
            break;
        case 2:
            power = 1;
            break;
        case 4:
            power = 2;
            break;
        case 8:
            power = 3;
            break;
        case 16:
            power = 4;
            break;
        case 32:
            power = 5;
            break;
        default:
            return -1;
    }
    char tail[16];
    snprintf(tail, sizeof tail, "5804%02x%02x1808", zaehl, power);
    pList->append((makeEvent(ts, 0, 1, 1, 0, 0xff) + tail).c_str());
    return 0;
}

unsigned long midiUtils::getDurationTicks(DL_LIST* pEvents, DL_ELEMENT* pe) {
    // A note-on without a matching end counts as 120 ticks; an end stamped before its start gives
    // 0.
    if (pe == nullptr || !isNoteOn(pe->content)) return 0;
    DL_ELEMENT* off = getNoteOff(pEvents, pe);
    if (off == nullptr) return 120;
    unsigned long on = getTimestamp(pe->content);
    unsigned long end = getTimestamp(off->content);
    return end > on ? end - on : 0;
}

unsigned midiUtils::getDuration(unsigned long ticks, int division, unsigned* points) {
    struct Step {
        double threshold;
        unsigned value;
        unsigned points;
    };
    // Thresholds are in quarter notes. Each step whose threshold is reached overwrites the result,
    // so the last one reached wins. value is the note denominator (4 for a quarter, 1 for a
    // whole), and points comes from the same step.
    static const Step steps[] = {{0.125, 32, 0}, {0.25, 16, 0}, {0.33, 8, 3}, {0.5, 8, 0},
                                 {0.66, 4, 3},   {0.75, 8, 1},  {1, 4, 0},    {1.5, 4, 1},
                                 {2, 2, 0},      {3, 2, 1},     {4, 1, 0}};
    double q = static_cast<double>(ticks) / (division > 0 ? division : 1);
    // Adds 10 % so slightly short notes still reach their step. Example: 440 ticks at division 480
    // is 0.917, raised to 1.008, which gives a quarter (4, points 0). Below 0.125 after the raise
    // the result is 0.
    q = q + q / 100 * 10;
    unsigned value = 0;
    unsigned pts = 0;
    for (const Step& s : steps) {
        if (q >= s.threshold) {
            value = s.value;
            pts = s.points;
        }
    }
    if (points != nullptr) *points = pts;
    return value;
}

unsigned midiUtils::getDuration(DL_LIST* pEvents, DL_ELEMENT* pe, int division, unsigned* points) {
    // A null element gives a whole note (1) with no points.
    if (pe == nullptr) {
        if (points != nullptr) *points = 0;
        return 1;
    }
    return getDuration(getDurationTicks(pEvents, pe), division, points);
}

// Seconds since the epoch, as time() returns them.
long midiUtils::getEpochTime() { return static_cast<long>(time(nullptr)); }
