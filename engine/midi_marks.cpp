// Loops, dynamics and ritardando marks: bar range lists written into the event
// part of the lines (repeat count, dynamics mark, ritardando mark).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/barbeats.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiutils.h"

namespace {

// The non-empty ranges of a comma-separated list.
std::vector<std::string> splitRanges(const char* list) {
    // Empty fields are dropped and a null list gives no ranges, so "1-2,,3-4" yields "1-2" and
    // "3-4".
    std::vector<std::string> ranges;
    std::string current;
    for (const char* p = list; p != nullptr && *p != '\0'; ++p) {
        if (*p == ',') {
            if (!current.empty()) ranges.push_back(current);
            current.clear();
        } else {
            current += *p;
        }
    }
    if (!current.empty()) ranges.push_back(current);
    return ranges;
}

// "bar[:beat]" as collected from a range; atoi reading as the range syntax allows blanks.
MidiBar parsePosition(const std::string& number, unsigned defaultBeat) {
    // Bar 0 marks a missing or negative bar; a beat that is absent, zero or negative keeps
    // defaultBeat. For example, "12:3" gives bar 12, beat 3, and "12" gives bar 12 with the
    // default beat.
    MidiBar pos(0u, defaultBeat);
    size_t colon = number.find(':');
    int bar = atoi(number.substr(0, colon).c_str());
    pos.bar = bar < 0 ? 0 : static_cast<unsigned>(bar);
    if (colon != std::string::npos) {
        int beat = atoi(number.c_str() + colon + 1);
        if (beat > 0) pos.beat = static_cast<unsigned>(beat);
    }
    return pos;
}

// The line after a range's last one: where a walk through the range stops.
DL_ELEMENT* pastRange(const EVENT_RANGE& range) {
    // When the range has no end line this returns null, so the walks that stop here run on to the
    // end of the list.
    return range.end != nullptr ? range.end->get_next() : nullptr;
}

// The positions and letter of one range, "from-to" followed by a letter or
// "/count"; an end without a beat reaches through its bar.
void parseRange(const char* barlist, MidiBar* from, MidiBar* to, unsigned long* flag) {
    // Numbers are collected only until the first '/' and hold at most 31 characters. '-' and ','
    // close a number, even an empty one. Only the first letter becomes the flag, and only while
    // *flag is still 0.
    std::string number;
    std::vector<std::string> numbers;
    for (const char* p = barlist; *p != '\0' && *p != '/'; ++p) {
        if (strchr("0123456789-, ;:", *p) != nullptr) {
            if (*p == '-' || *p == ',') {
                numbers.push_back(number);
                number.clear();
            } else if (number.size() < 31) {
                number += *p;
            }
        } else if (*flag == 0) {
            *flag = static_cast<unsigned char>(*p);
        }
    }
    // For example, "3-5:2p" gives the numbers "3" and "5:2" and the flag 'p'. That traces to from
    // = bar 3, beat 1 and to = bar 5, beat 2.
    if (!number.empty()) numbers.push_back(number);
    *from = MidiBar(0u, 1u);
    *to = MidiBar(0u, MidiBar::WHOLE_BAR);
    // With a single number, to stays at bar 0 for the whole bar. Text such as "-5" gives an empty
    // first number, so from is bar 0.
    if (!numbers.empty()) *from = parsePosition(numbers.front(), 1);
    if (numbers.size() > 1) *to = parsePosition(numbers.back(), MidiBar::WHOLE_BAR);
}

}  // namespace

BeatSpan midiUtils::rangeBeats(const char* range, const BarBeats& beats) {
    MidiBar from;
    MidiBar to;
    unsigned long flag = 0;
    // A null range is read as empty text, so both ends fall back to bar 0.
    parseRange(range != nullptr ? range : "", &from, &to, &flag);
    return {from.startIn(beats.beatsIn(from.bar)), to.endIn(beats.beatsIn(to.bar))};
}

bool midiUtils::crossingRanges(const char* list, const BarBeats& beats) {
    std::vector<BeatSpan> spans;
    for (const std::string& text : splitRanges(list)) {
        spans.push_back(rangeBeats(text.c_str(), beats));
    }
    // Every pair is tested once, and the first crossing pair ends the search.
    for (size_t i = 0; i < spans.size(); ++i) {
        for (size_t j = i + 1; j < spans.size(); ++j) {
            if (spans[i].crosses(spans[j])) return true;
        }
    }
    return false;
}

EVENT_RANGE MIDI::getEventRangeFromList(const char* barlist) const {
    setLastProcedure("MIDI::getEventRangeFromList()");
    EVENT_RANGE range;
    // Every failure returns the range with no lines set; callers skip a range whose start is null.
    if (barlist == nullptr) return range;
    MidiBar from;
    MidiBar to;
    parseRange(barlist, &from, &to, &range.flag);

    DL_ELEMENT* first = getEventFromBar(from.bar, from.beat, 0);
    DL_ELEMENT* last = getEventFromBar(to.bar, to.beat, 1);
    if (first == nullptr || last == nullptr) return range;

    // A range that holds no line in order would walk on to the end of the song:
    // refuse reversed ranges and ranges whose lines lie outside them.
    const MidiBar firstAt = MidiBar::of(first);
    // The first line found must not lie after the last one.
    if (MidiBar::of(last) < firstAt) return range;
    // This check only applies when an end bar was given; a one-number range has to.bar of 0 and
    // skips it.
    if (to.bar >= 1 && (to < from || to < firstAt)) return range;
    range.start = first;
    range.end = last;
    return range;
}

void MIDI::setLoops(const char* pLoops) {
    setLastProcedure("MIDI::setLoops()");
    trace("MIDI::setLoops() loops=", pLoops);
    replaceText(&loops, pLoops, false);
}

void MIDI::setRepeatCount(DL_ELEMENT* pe, int count) {
    // The count is clamped to 0..255 because it is stored as two hex digits in the line.
    if (count < 0) count = 0;
    if (count > 255) count = 255;
    putHex2(pe, midiUtils::COL_REPEAT, static_cast<unsigned>(count));
}

std::vector<MIDI::LoopStretch> MIDI::getLoopStretches() const {
    return getLoopStretches(copyText(&loops));
}

std::vector<MIDI::LoopStretch> MIDI::getLoopStretches(const std::string& ranges) const {
    std::vector<LoopStretch> stretches;
    if (ranges.empty() || events == nullptr) return stretches;
    const BarBeats beats = barBeats();
    for (const std::string& text : splitRanges(ranges.c_str())) {
        EVENT_RANGE range = getEventRangeFromList(text.c_str());
        if (range.start == nullptr) continue;
        LoopStretch s;
        s.first = range.start;
        s.last = range.end;
        s.firstLineTick = midiUtils::getTimestamp(s.first);
        s.lastLineTick = midiUtils::getTimestamp(s.last);
        s.beats = midiUtils::rangeBeats(text.c_str(), beats);
        // A missing or zero repeat count still plays the stretch once.
        s.count = std::max(midiUtils::getRepeatCount(text.c_str()), 1);

        // A pass begins with the first beat the range reaches, rests
        // included, and never before the line that precedes it.
        const unsigned long firstTick = s.firstLineTick;
        s.startTick = tickOfPosition(events, s.beats.from.bar, s.beats.from.beat);
        const DL_ELEMENT* before = s.first->get_previous();
        // Worked case: the range starts at tick 960, the previous line is at 1000 and the first
        // line at 1100. The max gives 1000 and the min keeps it at 1000.
        if (before != nullptr) s.startTick = std::max(s.startTick, midiUtils::getTimestamp(before));
        s.startTick = std::min(s.startTick, firstTick);

        // It ends with its last beat, and never after the line that follows it.
        s.endTick = tickAfter(events, s.beats.to);
        const DL_ELEMENT* after = s.last->get_next();
        if (after != nullptr) s.endTick = std::min(s.endTick, midiUtils::getTimestamp(after));
        // The end never falls before the last line's own tick, even when the beat end or the next
        // line lies earlier.
        s.endTick = std::max(s.endTick, s.lastLineTick);
        stretches.push_back(s);
    }
    return stretches;
}

void MIDI::setLoopCounts() {
    // Every line's repeat column is cleared first, so lines outside all loops read 0. A later
    // stretch overwrites counts where stretches overlap.
    presetEventPart(midiUtils::COL_REPEAT);
    for (const LoopStretch& s : getLoopStretches()) {
        for (DL_ELEMENT* pe = s.first; pe != nullptr; pe = pe->get_next()) {
            setRepeatCount(pe, s.count);
            // The stop check comes after the write, so the last line of the stretch is included.
            if (pe == s.last) break;
        }
    }
}

void MIDI::presetEventPart(unsigned position) {
    setLastProcedure("MIDI::presetEventPart()");
    if (events == nullptr) return;
    for (DL_ELEMENT* pe = events->get_start(); pe != nullptr; pe = pe->get_next()) {
        // Each line of the list gets 00 written in the two columns at position.
        putHex2(pe, static_cast<int>(position), 0);
    }
}

unsigned MIDI::getNoBeats(EVENT_RANGE range) const {
    setLastProcedure("MIDI::getNoBeats()");
    // A beat begins at every change of bar or beat: one note per bar counts
    // a beat per bar.
    unsigned runs = 0;
    unsigned previousBar = 0;
    unsigned previousBeat = 0;
    const DL_ELEMENT* const stop = pastRange(range);
    for (DL_ELEMENT* pe = range.start; pe != nullptr && pe != stop; pe = pe->get_next()) {
        const unsigned bar = getBar(pe);
        const unsigned beat = getBeat(pe);
        // The run counter is checked on the first line, so a first line at bar 0, beat 0 still
        // counts. All kinds of line count here, not only notes.
        if (runs == 0 || bar != previousBar || beat != previousBeat) ++runs;
        previousBar = bar;
        previousBeat = beat;
    }
    return runs;
}

namespace {

// Sum of the velocities of the note-ons (of one channel, or of all for a channel
// above 15) and the count of those that sound.
void sumVelocities(const EVENT_RANGE& range, unsigned channel, unsigned long* sum,
                   unsigned* sounding) {
    *sum = 0;
    *sounding = 0;
    const DL_ELEMENT* const stop = pastRange(range);
    for (DL_ELEMENT* pe = range.start; pe != nullptr && pe != stop; pe = pe->get_next()) {
        const char* text = pe->content;
        if (!eventline::isNoteOn(text)) continue;
        // Any channel above 15 counts note-ons of every channel.
        if (channel <= 15 && midiUtils::getChannel(text) != channel) continue;
        unsigned velocity = midiUtils::getVelocity(text);
        *sum += velocity;
        // A note-on with velocity 0 adds nothing to the sum and is not counted as sounding.
        if (velocity != 0) ++*sounding;
    }
}

// Mean velocity of the sounding note-ons; 0 when none sounds.
unsigned averageVelocity(const EVENT_RANGE& range, unsigned channel) {
    unsigned long sum;
    unsigned sounding;
    sumVelocities(range, channel, &sum, &sounding);
    // The division is on integers: a sum of 250 over 3 sounding notes gives 83.
    return sounding == 0 ? 0 : static_cast<unsigned>(sum / sounding);
}

}  // namespace

unsigned MIDI::getAverageVelocity(EVENT_RANGE range) const {
    setLastProcedure("MIDI::getAverageVelocity()");
    // Passing 99 selects the notes of every channel.
    return averageVelocity(range, 99);
}

unsigned MIDI::getAverageVelocity(EVENT_RANGE range, unsigned channel) const {
    setLastProcedure("MIDI::getAverageVelocity()");
    // Only the low four bits of channel are used, so 16 reads as channel 0.
    return averageVelocity(range, channel & 15);
}

unsigned MIDI::getNoEvents(EVENT_RANGE range, unsigned channel) const {
    setLastProcedure("MIDI::getNoEvents()");
    unsigned long sum;
    unsigned sounding;
    // Only the count of sounding note-ons for the channel is returned; the sum is dropped.
    sumVelocities(range, channel & 15, &sum, &sounding);
    return sounding;
}

void MIDI::setDynamics(const char* pdyn) {
    setLastProcedure("MIDI::setDynamics()");
    trace("MIDI::setDynamics() ranges=", pdyn);
    // The dynamics column is cleared before the early return, so an empty or null list leaves
    // every line unmarked.
    presetEventPart(midiUtils::COL_DYNAMICS);
    if (pdyn == nullptr || *pdyn == '\0' || events == nullptr) return;
    const int low = static_cast<int>(pianissimo);
    const int high = static_cast<int>(fortissimo);
    for (const std::string& text : splitRanges(pdyn)) {
        EVENT_RANGE range = getEventRangeFromList(text.c_str());
        if (range.start == nullptr) continue;
        const char letter = static_cast<char>(range.flag);
        const DL_ELEMENT* const stop = pastRange(range);
        // 's' puts the two letters "ss" into every line long enough to hold them, notes or not,
        // and skips the value steps below.
        if (letter == 's') {
            for (DL_ELEMENT* pe = range.start; pe != nullptr && pe != stop; pe = pe->get_next()) {
                if (eventline::hasChars(pe->content, midiUtils::COL_DYNAMICS + 2)) {
                    pe->content[midiUtils::COL_DYNAMICS] = 's';
                    pe->content[midiUtils::COL_DYNAMICS + 1] = 's';
                }
            }
            continue;
        }
        int value = 0;
        int step = 0;
        switch (letter) {
            case 'P':
                value = low;
                break;
            case 'p':
                value = static_cast<int>(piano);
                break;
            case 'm':
                value = static_cast<int>(mezzoforte);
                break;
            case 'f':
                value = static_cast<int>(forte);
                break;
            case 'F':
                value = high;
                break;
            case 'z':
                value = 1;
                break;
            case 'c':
            case 'd': {
                // The step is spread over the beats counted by getNoBeats, which counts beats of
                // every line in the range, not only of notes.
                int average = static_cast<int>(getAverageVelocity(range));
                int beats = static_cast<int>(getNoBeats(range));
                if (beats == 0) beats = 1;
                if (letter == 'c') {
                    value = average;
                    // Worked case: an average of 80 over 4 beats gives a step of 20, so the first
                    // notes of successive beats get 80, 100, 120, and so on.
                    step = average / beats;
                    if (step < 1) step = 1;
                } else {
                    value = average / 2;
                    // Worked case: an average of 80 over 4 beats starts at 40 with a step of -10,
                    // giving 40, 30, 20, and so on.
                    step = -((average / 2) / beats);
                    if (step > -1) step = -1;
                }
                break;
            }
            default:
                // An unknown letter writes 0 into the notes of the range.
                value = 0;
                break;
        }
        bool gradual = letter == 'c' || letter == 'd';
        bool haveBeat = false;
        unsigned previousBar = 0;
        unsigned previousBeat = 0;
        for (DL_ELEMENT* pe = range.start; pe != nullptr && pe != stop; pe = pe->get_next()) {
            const char* line = pe->content;
            // Only sounding note-ons take a dynamics value; every other line keeps the 00 written
            // by presetEventPart.
            if (!eventline::isNoteOn(line) || midiUtils::getVelocity(line) == 0) continue;
            int v = value;
            if (gradual) {
                // Before each use the value is clamped to pianissimo..fortissimo, so a long
                // crescendo or decrescendo levels off there.
                if (value < low) value = low;
                if (value > high) value = high;
                v = value;
                const unsigned bar = getBar(pe);
                const unsigned beat = getBeat(pe);
                // The value steps once, at the first sounding note of each new bar or beat.
                if (!haveBeat || bar != previousBar || beat != previousBeat) value += step;
                haveBeat = true;
                previousBar = bar;
                previousBeat = beat;
            }
            if (v > 127) v = 127;
            if (v < 0) v = 1;
            putHex2(pe, midiUtils::COL_DYNAMICS, static_cast<unsigned>(v));
        }
    }
}

void MIDI::setRitardando(const char* pRit) {
    setLastProcedure("MIDI::setRitardando()");
    trace("MIDI::setRitardando() ranges=", pRit);
    // Every line's ritardando column is reset to 00 before any range is marked.
    presetEventPart(midiUtils::COL_RITARDANDO);
    if (pRit == nullptr || *pRit == '\0' || events == nullptr) return;
    for (const std::string& text : splitRanges(pRit)) {
        EVENT_RANGE range = getEventRangeFromList(text.c_str());
        if (range.start == nullptr) continue;
        unsigned beats = getNoBeats(range);
        if (beats == 0) beats = 1;
        // Worked case: 4 beats give 50, capped to 25; 20 beats give 10; 400 beats give 0.5, which
        // the code below raises to 1.
        double divisor = 100.0 / beats * 2.0;
        if (divisor > 25.0) divisor = 25.0;
        // Long stretches still change the tempo a little per beat.
        unsigned n = static_cast<unsigned>(divisor);
        if (n < 1) n = 1;
        // With the flag 'a', the high bit 0x80 is set on top of the amount.
        if (range.flag == 'a') n += 0x80;
        DL_ELEMENT* const stop = pastRange(range);
        bool marked = false;
        unsigned previousBar = 0;
        unsigned previousBeat = 0;
        for (DL_ELEMENT* pe = range.start; pe != nullptr && pe != stop; pe = pe->get_next()) {
            if (!eventline::isSoundingNoteOn(pe->content)) continue;
            const unsigned bar = getBar(pe);
            const unsigned beat = getBeat(pe);
            // Only the first sounding note-on of each bar and beat gets the amount; later notes in
            // the same beat keep 00.
            if (!marked || bar != previousBar || beat != previousBeat) {
                putHex2(pe, midiUtils::COL_RITARDANDO, n);
            }
            previousBar = bar;
            previousBeat = beat;
            marked = true;
        }
        // The tempo comes back with the first line after the range, whatever
        // its kind; a range at the song's end needs no way back.
        if (stop != nullptr) putHex2(stop, midiUtils::COL_RITARDANDO, 0xff);
    }
}
