// The play's timing on the hand-driven clock: lines leave when they are due,
// at the song's tempo, at every speed and through its tempo events, with or
// without a device, and the clock's start value for a tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/midi.h"
#include "engine/timer.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::PlayTest;
using testutil::Sent;

// At the default 120 bpm a 240-tick beat lasts 500 ms, so the second note starts at 500 ms and
// stops at 1000 ms; playAll returns the count of lines sent, here four.
TEST_F(PlayTest, LinesLeaveWhenDueAtTheExactTempo) {
    note(0, 240, 0, 60);
    note(240, 480, 0, 62);
    number();
    EXPECT_EQ(playAll(), 4);
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(500, {0x80, 60, 0}),
                                             at(500, {0x90, 62, 100}), at(1000, {0x80, 62, 0})}));
    EXPECT_EQ(clock.elapsed(), 1240u) << "the last notes get 240 ms";
    EXPECT_FALSE(Timer::isStarted());
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies.front(), "INFO=Bpm=120");
}

// The beat scales inversely with the percent: 500 ms at 100 %, 200 ms at 250 %, 5000 ms at 10 %.
TEST_F(PlayTest, SpeedScalesTheClock) {
    note(0, 240, 0, 60);
    note(240, 480, 0, 62);
    number();
    const struct {
        unsigned percent;
        unsigned long beat;
    } cases[] = {{100, 500}, {50, 1000}, {200, 250}, {250, 200}, {10, 5000}};
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTempo(c.percent);
        // The hand clock keeps running across cases, so each case's expected times count from the
        // clock's value before its own play.
        const unsigned long t = clock.elapsed();
        playAll();
        EXPECT_EQ(
            port->sent,
            (std::vector<Sent>{at(t, {0x90, 60, 100}), at(t + c.beat, {0x80, 60, 0}),
                               at(t + c.beat, {0x90, 62, 100}), at(t + 2 * c.beat, {0x80, 62, 0})}))
            << c.percent << "%";
    }
}

// Bar b holds key 59 + b for two beats; playing bars 2 to 4 puts bar 2's note at t and each later
// bar four beats after the one before.
TEST_F(PlayTest, PlayFromALaterBarKeepsItsTimingAtEverySpeed) {
    barNotes(5);
    const struct {
        unsigned percent;
        unsigned long beat;
    } cases[] = {{100, 500}, {200, 250}, {250, 200}, {50, 1000}};
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTempo(c.percent);
        const unsigned long t = clock.elapsed();
        // The expected notes include bar 4, so an end beat of 0 still plays that bar.
        song.play(0, 2, 1, 4, 0, 0);
        std::vector<Sent> expected;
        for (unsigned bar = 2; bar <= 4; ++bar) {
            const unsigned long start = t + (bar - 2) * 4 * c.beat;
            const unsigned char key = static_cast<unsigned char>(59 + bar);
            expected.push_back(at(start, {0x90, key, 100}));
            expected.push_back(at(start + 2 * c.beat, {0x80, key, 0}));
        }
        EXPECT_EQ(port->sent, expected) << c.percent << "%";
    }
}

// Each tempo applies from its own tick: tick 720 is 480 ticks at 500 ms per beat plus 240 at 1000
// ms, giving 2000 ms, and tick 1200 is 3000 ms plus 250 ms.
TEST_F(PlayTest, TempoEventsChangeTheClockAtOnce) {
    add(0, "ff510307a120");    // 120 bpm
    note(0, 240, 0, 60);       // 500 ms
    add(480, "ff51030f4240");  // 60 bpm from 1000 ms
    note(720, 960, 0, 62);     // 1000 ms per beat now
    add(960, "ff510303d090");  // 240 bpm
    note(1200, 1440, 0, 64);   // 250 ms per beat
    number();
    playAll();
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(500, {0x80, 60, 0}),
                                             at(2000, {0x90, 62, 100}), at(3000, {0x80, 62, 0}),
                                             at(3250, {0x90, 64, 100}), at(3500, {0x80, 64, 0})}));
    // The first Bpm reply is sent at the play's start, before the song's own tempo line; ticks 480
    // and 960 report as 1:3 and 2:1.
    EXPECT_EQ(
        repliesWithout("INFO=Takt"),
        (std::vector<std::string>{"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Bpm=60",
                                  "SETTEMPO=1:3", "INFO=Bpm=240", "SETTEMPO=2:1"}));
}

// The expected value is the least n with n * corr >= tick; for tick 7 and corr 0.73 that gives 10,
// since 9 * 0.73 is only 6.57.
TEST_F(PlayTest, ClockStartValueIsTheFirstValueAtWhichTheTickIsDue) {
    HandClock hand;
    // The same results across every increment show that the start value does not depend on the
    // timer's increment.
    for (double increment : {0.4, 1.0, 5.76, 11.52, 23.04, 120.0}) {
        Timer::start(0, 24, increment);
        for (double corr : {0.1, 0.25, 0.5, 0.73, 0.99, 1.0, 1.5, 2.5}) {
            song.timer_corr = corr;
            for (unsigned long tick : {0UL, 1UL, 7UL, 240UL, 961UL, 4800UL, 99999UL}) {
                unsigned long expected = 0;
                while (expected * corr < tick) ++expected;
                EXPECT_EQ(song.correctTimerStartValue(tick), expected)
                    << "tick " << tick << " corr " << corr << " increment " << increment;
            }
        }
    }
    song.timer_corr = 1.0;
    EXPECT_EQ(song.correctTimerStartValue(4800), 4800u);
}

// With no device, playActualEvents returns -1, yet playAll still walks the clock through the whole
// song without sending anything.
TEST_F(PlayTest, WithoutADeviceTheLinesAreStillTimed) {
    note(0, 240, 0, 60);
    note(240, 480, 0, 62);
    number();
    song.pimpl = nullptr;
    EXPECT_EQ(song.playActualEvents(song.events, 1, 1), -1);
    EXPECT_EQ(playAll(), 4);
    EXPECT_EQ(clock.elapsed(), 1240u);
    EXPECT_TRUE(port->sent.empty());
    // With the device back, a null event list returns -2.
    song.pimpl = &impl;
    EXPECT_EQ(song.playActualEvents(nullptr, 1, 1), -2);
}

}  // namespace
