/*
 * Plays a count-in click list on the player thread. It enters the list at bar 1, beat 1, starts
 * the timer there and hands each status line to a PlayPacer at its tick. It then waits out to
 * leadTick, so that ledIn and leadIn tell the caller whether and when the song comes in.
 */
#include "engine/countin_play.h"

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "engine/playline.h"
#include "engine/playpacer.h"
#include "engine/timer.h"

CountinPlay::CountinPlay(MIDI& song, DL_LIST* clicks, unsigned long leadTick)
    : song_(song), clicks_(clicks), leadTick_(leadTick) {}

int CountinPlay::run() {
    // The signature and the tempo at its start go out as earlier lines.
    DL_ELEMENT* start =
        playline::enter(song_, clicks_, midiUtils::firstLineFrom(clicks_, MidiBar(1u, 1u)));
    // With no line at bar 1, beat 1, nothing is played, ledIn stays false and 0 is returned.
    if (start == nullptr) return 0;
    Timer::start(song_.correctTimerStartValue(midiUtils::getTimestamp(start)),
                 static_cast<unsigned long>(MIDI::clockPeriodMs), song_.timer_increment);
    PlayPacer pacer(song_, true);
    bool stopped = false;
    for (DL_ELEMENT* pe = start; pe != nullptr && !stopped; pe = pe->get_next()) {
        const char* ev = pe->content;
        // Lines whose first byte is below 0x80 carry no status and are not sent.
        if (ev == nullptr || playline::statusOf(ev) < 0x80) continue;
        const unsigned long tick = midiUtils::getTimestamp(ev);
        const MidiBar at = MidiBar::of(ev);
        pacer.place(at);
        // When the wait fails the play was stopped; that line is not added and the loop ends.
        stopped = !pacer.waitForTick(tick);
        if (!stopped) pacer.add(pe, tick, at);
    }
    // Lines already batched go out even after a stop.
    pacer.sendBatch();
    if (!stopped && pacer.waitForTick(leadTick_)) {
        // No tail: the song comes in where the next click would be.
        leadIn_ = Timer::timeOfValue(playline::dueValue(song_, leadTick_));
        ledIn_ = true;
    }
    Timer::stop();
    return static_cast<int>(pacer.total());
}
