#include "engine/playline.h"

#include <cmath>

#include "base/dvli.h"
#include "engine/eventline.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/timer.h"

namespace playline {

namespace {

// 120 bpm, until a line says otherwise.
const double kOpeningQuarter = 500000.0;

}  // namespace

unsigned statusOf(const char* ev) { return eventline::byteAt(ev, midiUtils::COL_STATUS); }

unsigned ritardandoOf(const char* ev) { return eventline::byteAt(ev, midiUtils::COL_RITARDANDO); }

// Two 's' characters in the dynamics column mark a line that is not played. A line too short to
// reach that column is played.
bool isSkipped(const char* ev) {
    return eventline::hasChars(ev, midiUtils::COL_DYNAMICS + 2) &&
           ev[midiUtils::COL_DYNAMICS] == 's' && ev[midiUtils::COL_DYNAMICS + 1] == 's';
}

// A note-on with velocity 0 counts as an end, just like a note-off.
bool isNoteEnd(const char* ev) {
    const unsigned type = statusOf(ev) & 0xf0;
    return type == 0x80 || (type == 0x90 && eventline::byteAt(ev, 34) == 0);
}

bool isTempoOrMeter(const char* ev) {
    if (statusOf(ev) != 0xff) return false;
    const unsigned type = eventline::byteAt(ev, 32);
    return type == 0x51 || type == 0x58;
}

DL_ELEMENT* firstLineAt(DL_LIST* list, unsigned long tick) {
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        // Returns the first line at or after tick, or null when every line is earlier.
        if (midiUtils::getTimestamp(pe->content) >= tick) return pe;
    }
    return nullptr;
}

unsigned long tempoOf(const char* ev) {
    if (statusOf(ev) != 0xff || eventline::byteAt(ev, 32) != 0x51 || !eventline::hasChars(ev, 42)) {
        return 0;
    }
    // Three bytes make one 24-bit number: 07, A1, 20 give 500000. A line that is not a tempo line,
    // or is shorter than 42 characters, gives 0.
    return eventline::byteAt(ev, 36) << 16 | eventline::byteAt(ev, 38) << 8 |
           eventline::byteAt(ev, 40);
}

double quarterAt(const MIDI& song, DL_LIST* list, const DL_ELEMENT* at) {
    double quarter = kOpeningQuarter;
    // With bit 4 of ignoreControlChange set, the first tempo line wins; otherwise the last one
    // before at does. With no tempo line at all, the result stays 500000.
    const bool firstOnly = (song.ignoreControlChange & 4) != 0;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr && pe != at; pe = pe->get_next()) {
        const unsigned long tempo = tempoOf(pe->content);
        if (tempo == 0) continue;
        quarter = static_cast<double>(tempo);
        if (firstOnly) break;
    }
    return quarter;
}

DL_ELEMENT* firstPlayedLine(DL_ELEMENT* from) {
    for (DL_ELEMENT* pe = from; pe != nullptr; pe = pe->get_next()) {
        if (pe->content != nullptr && !isSkipped(pe->content)) return pe;
    }
    // When every line from here on is skipped or empty, from itself is returned.
    return from;
}

DL_ELEMENT* enter(MIDI& song, DL_LIST* list, DL_ELEMENT* startLine) {
    // The opening tempo and the timer increment are set before the song picks its start line and
    // plays its controller events.
    song.setQuarterDuration(static_cast<long>(kOpeningQuarter));
    Timer::setIncrement(song.timer_increment);
    DL_ELEMENT* start = song.getTimerStartCount(list, startLine);
    song.playControllerEvents();
    return start;
}

double dueValue(const MIDI& song, unsigned long tick) {
    const double corr = song.timer_corr;
    if (!(corr > 0.0)) return 0.0;
    // ceil alone can land one step off through rounding, so the two loops settle on the smallest v
    // with v times corr at least tick. For example, corr 2.5 and tick 10 give 4. A corr that is
    // zero, negative or NaN gives 0.
    double v = std::ceil(static_cast<double>(tick) / corr);
    while (v > 0.0 && (v - 1.0) * corr >= static_cast<double>(tick)) v -= 1.0;
    while (v * corr < static_cast<double>(tick)) v += 1.0;
    return v;
}

void send(MIDI& song, DL_ELEMENT* pe, const MidiBar& at, bool playNoteEvents, bool marks,
          bool cue) {
    const char* ev = pe->content;
    const unsigned status = statusOf(ev);
    const unsigned type = status & 0xf0;
    const unsigned channel = status & 0x0f;
    // A ritardando mark acts whatever the line is; the earlier lines a play
    // sends without their notes change no tempo.
    if (marks && !cue && playNoteEvents && ritardandoOf(ev) != 0) song.handleRitardando(pe);
    if (status == 0xff) {
        if ((song.ignoreControlChange & 4) != 0 && eventline::byteAt(ev, 32) == 0x51) {
            // With bit 4 set, only the first tempo event counted in playState is decoded, and
            // later ones are dropped.
            if (++song.playState.tempoEvents > 1) return;
        }
        song.decodeMeta(ev, at);
        return;
    }
    // A program change is decoded before any of the filters below, so the song records it even
    // when bit 2 keeps it from being sent.
    if (type == 0xc0) song.decodeProgramChange(ev, at);
    const bool note = type == 0x90 || type == 0x80;
    if (!playNoteEvents && note) return;
    int data1 = static_cast<int>(eventline::byteAt(ev, 32));
    int data2 = static_cast<int>(eventline::byteAt(ev, 34));
    if (type == 0x90 && !cue) {
        int percent = song.volume[channel];
        if (percent < 0) percent = 0;
        if (percent > 100) percent = 100;
        // The velocity is scaled by the channel's volume percent, clamped to 0 to 100: velocity 80
        // at 50 percent becomes 40.
        if (percent != 100) data2 = data2 * percent / 100;
        if (marks && !isSkipped(ev)) {
            const unsigned dynamics = eventline::byteAt(ev, midiUtils::COL_DYNAMICS);
            // A nonzero dynamics byte replaces the scaled velocity outright, unless the line is
            // marked skipped.
            if (dynamics != 0) data2 = static_cast<int>(dynamics);
        }
    }
    if (note && !cue) {
        // When ch10Exclude is set, lines on channel nibble 9 keep their note number and skip the
        // range check.
        if (!(song.ch10Exclude != 0 && channel == 9)) {
            data1 += song.transposeSteps[channel];
            // A note moved out of range is dropped; its note-off moves the same way.
            if (data1 < 0 || data1 > 127) return;
        }
        // A channel with a filter defined sends velocity 0 after any transposing.
        if (song.channelFilterDefined(static_cast<int>(channel))) data2 = 0;
        if (data2 > 127) data2 = 127;
    }
    if (type == 0xb0 && (song.ignoreControlChange & 1) != 0) return;
    if (type == 0xc0 && (song.ignoreControlChange & 2) != 0) return;
    if (song.pimpl == nullptr) return;
    const auto b0 = static_cast<unsigned char>(status);
    const auto b1 = static_cast<unsigned char>(data1);
    const auto b2 = static_cast<unsigned char>(data2);
    if (Timer::isStarted() && song.timer_corr > 0.0) {
        // Due when the clock reaches the line's tick exactly, not when the
        // loop got to it.
        const double value = static_cast<double>(midiUtils::getTimestamp(ev)) / song.timer_corr;
        song.pimpl->play(b0, b1, b2, Timer::timeOfValue(value));
    } else {
        song.pimpl->play(b0, b1, b2);
    }
}

}  // namespace playline
