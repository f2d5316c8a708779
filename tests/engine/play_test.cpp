// The play loop on a hand-driven clock: exact byte streams and their times in
// milliseconds, the playing parameters, the marks, the notices and the ways a
// play ends. A few tests at the end run on the real timer with wide margins.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/msgsocket.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/reply.h"
#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "platform/output_port.h"
#include "tests/engine/play_fixture.h"
#include "tests/engine/song_lines.h"
#include "tests/engine/timed_port.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::MarksPlayTest;
using testutil::PlayTest;
using testutil::quarterKeys;
using testutil::Sent;
using testutil::slowed;
using testutil::tickOf;
using testutil::TimedPort;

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
        const unsigned long t = clock.elapsed();
        playAll();
        EXPECT_EQ(
            port->sent,
            (std::vector<Sent>{at(t, {0x90, 60, 100}), at(t + c.beat, {0x80, 60, 0}),
                               at(t + c.beat, {0x90, 62, 100}), at(t + 2 * c.beat, {0x80, 62, 0})}))
            << c.percent << "%";
    }
}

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
    EXPECT_EQ(
        repliesWithout("INFO=Takt"),
        (std::vector<std::string>{"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Bpm=60",
                                  "SETTEMPO=1:3", "INFO=Bpm=240", "SETTEMPO=2:1"}));
}

TEST_F(PlayTest, TranspositionPerChannelAndOutOfRangeNotesDropped) {
    note(0, 240, 0, 60);   // channel 1
    note(0, 240, 9, 60);   // channel 10
    note(0, 240, 1, 126);  // channel 2, high
    note(0, 240, 2, 2);    // channel 3, low
    number();
    const struct {
        const char* transpose;
        int ch10Exclude;
        std::vector<Bytes> expected;
    } cases[] = {
        {"3",
         1,
         {{0x90, 63, 100},
          {0x99, 60, 100},
          {0x92, 5, 100},
          {0x80, 63, 0},
          {0x89, 60, 0},
          {0x82, 5, 0}}},
        {"3",
         0,
         {{0x90, 63, 100},
          {0x99, 63, 100},
          {0x92, 5, 100},
          {0x80, 63, 0},
          {0x89, 63, 0},
          {0x82, 5, 0}}},
        {"-5",
         1,
         {{0x90, 55, 100},
          {0x99, 60, 100},
          {0x91, 121, 100},
          {0x80, 55, 0},
          {0x89, 60, 0},
          {0x81, 121, 0}}},
        {"-2/10",
         0,
         {{0x90, 60, 100},
          {0x99, 58, 100},
          {0x91, 126, 100},
          {0x92, 2, 100},
          {0x80, 60, 0},
          {0x89, 58, 0},
          {0x81, 126, 0},
          {0x82, 2, 0}}},
    };
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTranspose(c.transpose);
        song.ch10Exclude = c.ch10Exclude;
        playAll();
        EXPECT_EQ(bytes(), c.expected) << c.transpose << " ch10Exclude " << c.ch10Exclude;
    }
}

// Bar n holds a control change and a program change at its first beat and a
// note from beat 1 to beat 3.
class RangeTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        for (unsigned bar = 1; bar <= 10; ++bar) {
            char cc[8];
            std::snprintf(cc, sizeof cc, "b007%02x", bar);
            add(tickOf(bar, 1), cc);
            std::snprintf(cc, sizeof cc, "c0%02x", bar);
            add(tickOf(bar, 1), cc);
            note(tickOf(bar, 1), tickOf(bar, 3), 0, 59 + bar);
        }
        number();
    }
};

TEST_F(RangeTest, StartBarSendsEarlierEventsWithoutNotes) {
    song.play(0, 3, 1, 4, 0, 0);
    std::vector<Sent> expected = {
        at(0, {0xb0, 7, 1}),    at(0, {0xc0, 1}),          at(0, {0xb0, 7, 2}),
        at(0, {0xc0, 2}),       at(0, {0xb0, 7, 3}),       at(0, {0xc0, 3}),
        at(0, {0x90, 62, 100}), at(1000, {0x80, 62, 0}),   at(2000, {0xb0, 7, 4}),
        at(2000, {0xc0, 4}),    at(2000, {0x90, 63, 100}), at(3000, {0x80, 63, 0}),
    };
    EXPECT_EQ(port->sent, expected) << "bar 5 ends the play";
    EXPECT_EQ(song.actualBar, 5u);
    EXPECT_EQ(clock.elapsed(), 4000u + 240u) << "the first line of bar 5 is waited for";
}

TEST_F(RangeTest, StartBeatWithoutEventGoesToTheNextBar) {
    song.play(0, 5, 4, 6, 1, 0);  // bar 5 has nothing at or after beat 4
    const std::vector<Bytes> all = bytes();
    ASSERT_GE(all.size(), 13u);
    EXPECT_EQ(all[9], (Bytes{0xc0, 5})) << "bar 5 is earlier";
    EXPECT_EQ(all[10], (Bytes{0xb0, 7, 6}));
    EXPECT_EQ(all[12], (Bytes{0x90, 65, 100})) << "bar 6 is the first played";
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x90, 64, 100}), 0);
}

TEST_F(RangeTest, StartAfterTheLastEventPlaysTheWholeSong) {
    song.play(0, 20, 1, 65535, 2, 0);
    const std::vector<Bytes> all = bytes();
    ASSERT_EQ(all.size(), 20u + 40u);
    EXPECT_EQ(all[19], (Bytes{0xc0, 10}));
    EXPECT_EQ(all[20], (Bytes{0xb0, 7, 1}));
    EXPECT_EQ(all[22], (Bytes{0x90, 60, 100}));
}

TEST_F(RangeTest, EndBarIsTheLastPlayed) {
    song.play(0, 1, 1, 8, 0, 0);
    const std::vector<Bytes> all = bytes();
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all.back(), (Bytes{0x80, 67, 0}));
    EXPECT_EQ(song.actualBar, 9u);
    EXPECT_EQ(song.actualBeat, 1u);
}

TEST_F(RangeTest, EndBeforeStartPlaysTheStartBar) {
    song.play(0, 4, 1, 2, 1, 0);
    const std::vector<Bytes> all = bytes();
    EXPECT_EQ(all.back(), (Bytes{0x80, 63, 0}));
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x90, 64, 100}), 0);
}

TEST_F(PlayTest, FilterMutesAndVolumeScalesNoteOns) {
    note(0, 240, 0, 60, 100);
    note(0, 240, 1, 62, 127);
    number();
    const struct {
        const char* filter;
        const char* volume;
        std::vector<Bytes> expected;
    } cases[] = {
        {"", "", {{0x90, 60, 100}, {0x91, 62, 127}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"2", "", {{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"1,2", "", {{0x90, 60, 0}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "50", {{0x90, 60, 50}, {0x91, 62, 63}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "33/2", {{0x90, 60, 100}, {0x91, 62, 41}, {0x80, 60, 0}, {0x81, 62, 0}}},
        {"", "150/1,0/2", {{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}},
        // A channel far out of range is read without overflow and changes neither channel.
        {"", "0/-2222222222222", {{0x90, 60, 100}, {0x91, 62, 127}, {0x80, 60, 0}, {0x81, 62, 0}}},
    };
    for (const auto& c : cases) {
        port->sent.clear();
        song.setTrackFilter(c.filter);
        song.setVolume(c.volume);
        playAll();
        EXPECT_EQ(bytes(), c.expected) << "filter " << c.filter << " volume " << c.volume;
    }
    port->sent.clear();
    song.setTrackFilter("");
    song.setVolume("");
    song.volume[0] = 300;  // set past the setter: still no velocity above 127
    song.volume[1] = -40;
    playAll();
    EXPECT_EQ(bytes(),
              (std::vector<Bytes>{{0x90, 60, 100}, {0x91, 62, 0}, {0x80, 60, 0}, {0x81, 62, 0}}));
}

TEST_F(PlayTest, DynamicsMarksReplaceVelocities) {
    barNotes(3);
    song.setDynamics("1-2p");
    playAll();
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0x90, 60, 45},
                                           {0x80, 60, 0},
                                           {0x90, 61, 45},
                                           {0x80, 61, 0},
                                           {0x90, 62, 100},
                                           {0x80, 62, 0}}));
    port->sent.clear();
    song.setDynamics("1-2p");
    song.setVolume("50");
    playAll();
    EXPECT_EQ(port->sent[0].bytes, (Bytes{0x90, 60, 45})) << "the mark wins over the volume";
}

TEST_F(PlayTest, SkippedStretchTakesNoTimeAndEndsItsNotes) {
    note(0, 1200, 0, 60);    // begins before the skip, ends inside it
    note(960, 1440, 0, 62);  // inside the skip
    note(1920, 2400, 0, 64);
    number();
    song.setDynamics("2-2s");  // bar 2 whole, its last line included
    playAll();
    // The stretch is passed over when it is due (bar 2 at 2000 ms): the notes
    // still sounding end, and bar 3 sounds at once.
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(2000, {0x80, 60, 0}),
                                             at(2000, {0x80, 62, 0}), at(2000, {0x90, 64, 100}),
                                             at(3000, {0x80, 64, 0})}));
}

// Steady quarters: the beat before a skipped stretch keeps its length.
TEST_F(PlayTest, SkipComesWhenTheStretchIsDue) {
    for (unsigned beat = 0; beat < 20; ++beat) note(beat * 240, beat * 240 + 120, 0, 40 + beat);
    number();
    for (const char* skip : {"2-3s", "s2-3", "2:1-3:4s"}) {
        port->sent.clear();
        song.setDynamics(skip);
        const unsigned long t = clock.elapsed();
        playAll();
        std::vector<std::pair<int, unsigned long>> ons;
        for (const Sent& s : port->sent) {
            if (s.bytes[0] == 0x90) ons.emplace_back(s.bytes[1], s.ms - t);
        }
        // Bar 1 (keys 40-43) on time, bar 4 (key 52) when bar 2 was due.
        using Ons = std::vector<std::pair<int, unsigned long>>;
        const Ons expected = {{40, 0}, {41, 500}, {42, 1000}, {43, 1500}, {52, 2000}, {53, 2500}};
        ASSERT_EQ(ons.size(), 12u) << skip << ": bars 2 and 3 passed over whole";
        EXPECT_EQ(Ons(ons.begin(), ons.begin() + 6), expected) << skip;
    }
}

TEST_F(PlayTest, SkipAtHalfSpeedComesWhenDue) {
    note(0, 240, 0, 60);
    note(4800, 4900, 0, 62);  // bar 6: its note-on is skipped
    note(5760, 5860, 0, 64);
    number();
    song.setTempo(50);
    song.setDynamics("6-6s");
    playAll();
    // Bar 6 is due at 20000 ms (tick 4800 at half speed); bar 7 sounds then,
    // and from there every line keeps its exact half-speed time.
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(1000, {0x80, 60, 0}),
                                             at(20000, {0x80, 62, 0}), at(20000, {0x90, 64, 100}),
                                             at(20417, {0x80, 64, 0})}));
}

TEST_F(PlayTest, ClockStartValueIsTheFirstValueAtWhichTheTickIsDue) {
    HandClock hand;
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

TEST_F(PlayTest, LoopedStretchPlaysWholeOnEveryPass) {
    barNotes(4);
    song.setLoops("2-3/1");
    playAll();
    // Bar 3's note ends at 5000, but the bar lasts until 6000: the jump back
    // comes then, and every pass lasts its two bars.
    EXPECT_EQ(port->sent,
              (std::vector<Sent>{
                  at(0, {0x90, 60, 100}), at(1000, {0x80, 60, 0}), at(2000, {0x90, 61, 100}),
                  at(3000, {0x80, 61, 0}), at(4000, {0x90, 62, 100}), at(5000, {0x80, 62, 0}),
                  at(6000, {0x90, 61, 100}), at(7000, {0x80, 61, 0}), at(8000, {0x90, 62, 100}),
                  at(9000, {0x80, 62, 0}), at(10000, {0x90, 63, 100}), at(11000, {0x80, 63, 0})}));
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        EXPECT_EQ(std::string(pe->content).substr(23, 2), "00") << "the play writes no line";
    }
}

// Each bar of the song below holds one note; where it lies in its bar and how
// the loop's range is drawn decide where every pass begins and ends.
TEST_F(PlayTest, LoopedStretchKeepsItsRestsAndItsBeats) {
    const struct {
        const char* loops;
        unsigned long onBeat;            // beat (1-4) of each bar's note
        std::vector<unsigned long> ons;  // times of the note-ons in ms
    } cases[] = {
        // A rest at the start of the stretch is played again on every pass
        // (the play's time starts with the song's first line).
        {"2-2/2", 2, {0, 2000, 4000, 6000, 8000}},
        // A range that ends on beat 3 jumps back when beat 4 begins.
        {"2-2:3/1", 1, {0, 2000, 3500, 5500}},
        // The last bar of the song is looped whole as well.
        {"3-3/1", 1, {0, 2000, 4000, 6000}},
        // A range from beat 2 begins its passes on beat 2, not on its first line.
        {"2:2-2/1", 3, {0, 2000, 3500, 5500}},
    };
    for (const auto& c : cases) {
        song.events->clear_and_free();
        count = 0;
        for (unsigned bar = 1; bar <= 3; ++bar) {
            note(tickOf(bar, c.onBeat), tickOf(bar, c.onBeat) + 120, 0, 59 + bar);
        }
        number();
        port->sent.clear();
        song.setLoops(c.loops);
        const unsigned long t = clock.elapsed();
        playAll();
        std::vector<unsigned long> ons;
        for (const Sent& s : port->sent) {
            if (s.bytes[0] == 0x90) ons.push_back(s.ms - t);
        }
        EXPECT_EQ(ons, c.ons) << c.loops;
    }
}

TEST_F(PlayTest, RepeatCountsGiveCountPlusOnePasses) {
    barNotes(3);
    for (const auto& [loops, passes] : std::vector<std::pair<const char*, int>>{
             {"2-2/2", 3}, {"2-2", 2}, {"2-2/0", 2}, {"", 1}}) {
        port->sent.clear();
        song.setLoops(loops);
        playAll();
        const std::vector<Bytes> all = bytes();
        EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x90, 61, 100}), passes) << loops;
        EXPECT_EQ(all.back(), (Bytes{0x80, 62, 0})) << loops;
    }
}

TEST_F(PlayTest, RitardandoStepsAndLimits) {
    add(0, "90403c");
    DL_ELEMENT* pe = song.events->get_start();
    auto mark = [&](const char* m) {
        pe->content[27] = m[0];
        pe->content[28] = m[1];
    };
    Timer::start(0, 24, 10.0);
    mark("19");
    const double factors[] = {0.96, 0.9216, 0.884736, 0.84934656};
    for (double f : factors) {
        song.handleRitardando(pe);
        EXPECT_NEAR(Timer::getIncrement(), 10.0 * f, 1e-9);
    }
    EXPECT_DOUBLE_EQ(song.originalTimerIncrement, 10.0);
    mark("ff");
    song.handleRitardando(pe);
    EXPECT_DOUBLE_EQ(Timer::getIncrement(), 10.0);
    EXPECT_DOUBLE_EQ(song.originalTimerIncrement, 0.0);

    const struct {
        const char* m;
        double result;
    } limits[] = {{"80", 20.0}, {"81", 20.0}, {"84", 12.5}, {"01", 5.0}, {"02", 5.0}, {"00", 10.0}};
    for (const auto& c : limits) {
        Timer::setIncrement(10.0);
        song.originalTimerIncrement = 0.0;
        mark(c.m);
        song.handleRitardando(pe);
        EXPECT_DOUBLE_EQ(Timer::getIncrement(), c.result) << c.m;
    }
}

TEST_F(PlayTest, RitardandoSlowsThePlayAndTheEndMarkRestoresIt) {
    for (unsigned beat = 0; beat < 12; ++beat) note(beat * 240, beat * 240 + 120, 0, 60);
    number();
    song.setRitardando("1-2r");
    playAll();
    std::vector<unsigned long> onsets;
    for (const Sent& s : port->sent) {
        if (s.bytes[0] == 0x90) onsets.push_back(s.ms);
    }
    ASSERT_EQ(onsets.size(), 12u);
    for (size_t i = 1; i + 1 < 8; ++i) {
        EXPECT_GT(onsets[i + 1] - onsets[i], onsets[i] - onsets[i - 1]) << "slower each beat";
    }
    for (size_t i = 9; i < 12; ++i) {
        EXPECT_EQ(onsets[i] - onsets[i - 1], 500u) << "the tempo is back after the end mark";
    }
}

TEST_F(PlayTest, ControllerListGoesOutBeforeTheSong) {
    note(0, 240, 0, 60);
    add(0, "b00750");
    number();
    const struct {
        const char* list;
        std::vector<Bytes> first;
    } cases[] = {
        {"176 7 100 177 7 90", {{0xb0, 7, 100}, {0xb1, 7, 90}}},
        {"176,7,100,177", {{0xb0, 7, 100}}},
        {"176 7 0 177 7 90", {}},
        {"1:176:7", {}},
    };
    for (const auto& c : cases) {
        port->sent.clear();
        song.setControllerEvents(c.list);
        const unsigned long t = clock.elapsed();
        playAll();
        std::vector<Bytes> all = bytes();
        ASSERT_EQ(all.size(), c.first.size() + 3) << c.list;
        EXPECT_EQ(std::vector<Bytes>(all.begin(), all.begin() + c.first.size()), c.first) << c.list;
        EXPECT_EQ(port->sent.front().ms, t);
    }
    EXPECT_EQ(song.controllerEvents, nullptr) << "a value with ':' stores no list";
    song.setControllerEvents("176 7 100");
    EXPECT_STREQ(song.controllerEvents, "176 7 100");
    port->sent.clear();
    song.ignoreControlChange = 1;
    playAll();
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0xb0, 7, 100}, {0x90, 60, 100}, {0x80, 60, 0}}))
        << "load option 1 drops the song's control changes, not the list";
}

TEST_F(PlayTest, LoadOptions) {
    add(0, "ff51030f4240");  // 60 bpm
    add(0, "c005");
    note(0, 240, 0, 60);
    add(240, "ff510303d090");  // 240 bpm
    note(480, 720, 0, 62);
    number();
    song.ignoreControlChange = 2 | 4;
    playAll();
    EXPECT_EQ(port->sent, (std::vector<Sent>{at(0, {0x90, 60, 100}), at(1000, {0x80, 60, 0}),
                                             at(2000, {0x90, 62, 100}), at(3000, {0x80, 62, 0})}))
        << "only the first tempo event and no program change";
    EXPECT_EQ(repliesWithout("INFO=Takt"),
              (std::vector<std::string>{"INFO=Bpm=120", "INFO=Bpm=60", "SETTEMPO=1:1",
                                        "PROGRAMCHANGE=5 1:1"}));
}

TEST_F(PlayTest, MetaEventsAreAppliedAndReported) {
    add(0, "ff510307a120");
    add(0,
        "ff5804030218"
        "08");
    add(0, "ff5902fe00");
    add(0,
        "ff0305"
        "5069616e6f");  // "Piano"
    add(0,
        "ff0104"
        "41090a42");  // control characters become blanks
    add(0,
        "ff0403"
        "4f7267");  // "Org"
    add(0,
        "ff0202"
        "2863");  // "(c"
    add(0, "c005");
    add(0, "c107");  // channel 2: not reported
    note(0, 240, 0, 60);
    number();
    const struct {
        int notify;
        int texts;
        std::vector<std::string> replies;
    } cases[] = {
        {1,
         1,
         {"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Measure=3/4", "TIMESIGN=1:1",
          "INFO=Keysign=-2", "KEYSIGN=1:1", "TRACKNAME=Piano", "TEXT=A  B", "INSTRUMENT=Org",
          "COPYRIGHT=(c", "PROGRAMCHANGE=5 1:1"}},
        {1,
         0,
         {"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Measure=3/4", "TIMESIGN=1:1",
          "INFO=Keysign=-2", "KEYSIGN=1:1", "INSTRUMENT=Org", "COPYRIGHT=(c",
          "PROGRAMCHANGE=5 1:1"}},
        {0,
         1,
         {"INFO=Bpm=120", "INFO=Bpm=120", "INFO=Measure=3/4", "INFO=Keysign=-2", "COPYRIGHT=(c"}},
    };
    for (const auto& c : cases) {
        replies.clear();
        port->sent.clear();
        song.notifyClient = c.notify;
        song.sendTexts = c.texts;
        playAll();
        EXPECT_EQ(repliesWithout("INFO=Takt"), c.replies) << c.notify << c.texts;
        if (c.notify == 0) {
            EXPECT_EQ(repliesWithout("INFO=Takt"), replies);
        }
        // The passed signature is only reported; the song keeps its own.
        EXPECT_EQ(song.taktZaehler, 4);
        EXPECT_EQ(song.taktNenner, 4);
        EXPECT_EQ(song.clocksPerBeat, 24);
        EXPECT_EQ(song.signs, -2);
        EXPECT_EQ(bytes(),
                  (std::vector<Bytes>{{0xc0, 5}, {0xc1, 7}, {0x90, 60, 100}, {0x80, 60, 0}}))
            << "meta events never reach the device";
    }
}

TEST_F(PlayTest, BrokenMetaLinesAreIgnored) {
    add(0, "ff5102");          // tempo without its bytes
    add(0, "ff5103000000");    // tempo 0
    add(0, "ff5804031f1808");  // denominator 2^31
    add(0, "ff59");            // key without data
    note(0, 240, 0, 60);
    number();
    playAll();
    EXPECT_EQ(repliesWithout("INFO=Takt"), (std::vector<std::string>{"INFO=Bpm=120"}));
    EXPECT_EQ(port->sent[1], at(500, {0x80, 60, 0})) << "still at 120 bpm";
    EXPECT_EQ(song.taktNenner, 4);
}

TEST_F(PlayTest, LongTextsAreReportedWhole) {
    std::string hex = "ff037f";  // the length field is not used for the text's end
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", text.back());
        hex += pair;
    }
    add(0, hex.c_str());
    number();
    playAll();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "TRACKNAME=" + text);
}

TEST(ExtractText, StopsAtTheBufferAndBlanksControlCharacters) {
    const char* line = "00000000 00000 0001 01 000000 ff01810041090a42";
    char buf[8];
    extract_text(line, buf, 4);
    EXPECT_STREQ(buf, "A  ");  // the length 0x81 0x00 takes two bytes
    extract_text(line, buf, sizeof buf);
    EXPECT_STREQ(buf, "A  B");
    extract_text("00000000 00000 0001 01 000000 ff", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    extract_text(nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
}

TEST_F(PlayTest, FailedNoticeStopsThePlayButAFailedPositionDoesNot) {
    note(0, 240, 0, 60);
    add(240,
        "ff0102"
        "4142");
    note(480, 720, 0, 62);
    number();
    failPrefix = "INFO=Takt";
    playAll();
    EXPECT_EQ(song.error.load(), 0);
    EXPECT_EQ(port->sent.size(), 4u);
    failPrefix = "TEXT=";
    port->sent.clear();
    playAll();
    EXPECT_EQ(song.error.load(), 1);
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}}))
        << "the play stops at the next line";
    EXPECT_EQ(song.actualBar, 1u);
    EXPECT_EQ(song.actualBeat, 3u);
}

// Only a lost connection ends the play; a notice that could not be made
// (no memory for its frame) is left out and the play goes on.
TEST_F(PlayTest, OnlyALostConnectionEndsThePlay) {
    note(0, 240, 0, 60);
    add(240,
        "ff0202"
        "4142");
    note(480, 720, 0, 62);
    number();
    failPrefix = "COPYRIGHT=";
    const struct {
        int rc;
        bool stops;
    } cases[] = {{-1, true}, {-3, true}, {-2, false}, {-4, false}};
    for (const auto& c : cases) {
        song.error = 0;
        failCode = c.rc;
        port->sent.clear();
        playAll();
        EXPECT_EQ(song.error.load(), c.stops ? 1 : 0) << c.rc;
        EXPECT_EQ(port->sent.size(), c.stops ? 2u : 4u) << c.rc;
    }
}

// A text longer than a reply frame can carry is cut to fit, between
// characters; one that fits goes whole (as above).
TEST_F(PlayTest, TextsLongerThanAFrameAreShortened) {
    const struct {
        const char* hex;  // repeated
        size_t bytes;     // of the repeated piece
        const char* key;
        const char* type;
    } cases[] = {{"41", 1, "TEXT=", "01"},
                 {"c3a9", 2, "COPYRIGHT=", "02"},
                 {"e282ac", 3, "TRACKNAME=", "03"},
                 {"f09f8eb5", 4, "INSTRUMENT=", "04"},
                 {"a0", 1, "TEXT=", "01"}};  // Latin-1: no character to keep whole
    song.notifyClient = 1;
    song.sendTexts = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        song.events->clear_and_free();
        count = 0;
        std::string line = std::string("ff") + c.type + "00";
        const size_t repeats = MSGSOCKET::MAX_CONTENT / c.bytes + 10;
        line.reserve(line.size() + repeats * 2 * c.bytes);
        for (size_t i = 0; i < repeats; i++) line += c.hex;
        add(0, line.c_str());
        note(0, 240, 0, 60);
        number();
        replies.clear();
        port->sent.clear();
        playAll();
        EXPECT_EQ(port->sent.size(), 2u);
        std::string notice;
        for (const std::string& r : replies) {
            if (r.rfind(c.key, 0) == 0) notice = r;
        }
        ASSERT_FALSE(notice.empty());
        const size_t keyLength = std::strlen(c.key);
        const size_t room = MSGSOCKET::MAX_CONTENT - keyLength;
        EXPECT_EQ(notice.size(), keyLength + room / c.bytes * c.bytes);
    }
}

TEST_F(PlayTest, PositionNoticesOncePerTenth) {
    note(0, 4800, 0, 60);  // the note-off in bar 6 is 10 s away
    number();
    playAll();
    std::vector<std::string> takt;
    for (const std::string& r : replies) {
        if (r.rfind("INFO=Takt=", 0) == 0) takt.push_back(r);
    }
    ASSERT_EQ(takt.size(), 100u);
    EXPECT_EQ(takt.front(), "INFO=Takt=6:1|0:00:01");
    EXPECT_NE(std::find(takt.begin(), takt.end(), "INFO=Takt=6:1|0:05:03"), takt.end());
    EXPECT_EQ(takt.back(), "INFO=Takt=6:1|0:10:00");
    for (size_t i = 1; i < takt.size(); ++i) EXPECT_NE(takt[i], takt[i - 1]);
}

TEST_F(PlayTest, PositionNoticesMinutes) {
    song.setTempo(10);
    note(0, 960 * 8, 0, 60);  // 8 bars at 12 bpm: 160 s
    number();
    playAll();
    EXPECT_NE(std::find(replies.begin(), replies.end(), "INFO=Takt=9:1|2:40:00"), replies.end());
}

TEST_F(PlayTest, StopAndPauseEndThePlayAtTheLineAndKeepItsPosition) {
    for (unsigned beat = 0; beat < 16; ++beat) note(beat * 240, beat * 240 + 120, 0, 60 + beat);
    number();
    for (int code : {1, 2}) {
        port->sent.clear();
        song.error = 0;
        const unsigned long begin = clock.elapsed();
        clock.onTick = [&](unsigned long elapsed) {
            if (elapsed == begin + 1300) song.error = code;
        };
        const int played = playAll();
        clock.onTick = nullptr;
        EXPECT_EQ(played, 6) << code;
        EXPECT_EQ(port->sent.back(), at(begin + 1250, {0x80, 62, 0})) << code;
        EXPECT_EQ(song.actualBar, 1u);
        EXPECT_EQ(song.actualBeat, 4u);
        EXPECT_LE(clock.elapsed() - begin, 1300u + 12u + 240u) << "error seen within 12 ms";
        EXPECT_EQ(song.error.load(), code) << "the play leaves error as it found it";
    }
    // RESUME: the next play starts where the last one stopped.
    port->sent.clear();
    song.error = 0;
    song.play(0, song.actualBar, song.actualBeat, 65535, 2, 0);
    EXPECT_EQ(port->sent.front().bytes, (Bytes{0x90, 63, 100}));
}

TEST_F(PlayTest, StopDuringALongRestIsSeenWithin12Ms) {
    note(0, 96000, 0, 60);  // over three minutes away
    number();
    clock.onTick = [&](unsigned long elapsed) {
        if (elapsed == 777) song.error = 1;
    };
    playAll();
    EXPECT_GE(clock.elapsed(), 777u + 240u);
    EXPECT_LE(clock.elapsed(), 777u + 12u + 240u);
    EXPECT_EQ(port->sent.size(), 1u);
}

TEST_F(PlayTest, AtTheEndAllNotesOff) {
    note(0, 240, 0, 60);
    number();
    playAll();
    port->sent.clear();
    song.reset();
    std::vector<Bytes> expected;
    for (int ch = 0; ch < 16; ++ch) expected.push_back({uint8_t(0xb0 + ch), 123, 0});
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(port->resets, 1);
}

TEST_F(PlayTest, EmptyAndMissingLists) {
    EXPECT_EQ(playAll(), 0);
    EXPECT_EQ(clock.elapsed(), 0u) << "nothing to wait for";
    EXPECT_FALSE(Timer::isStarted());
    song.setList(nullptr);
    EXPECT_EQ(playAll(), -1);
    EXPECT_EQ(song.play(0, nullptr, 1, 1, 2, 1), -1);
    song.setList(new DL_LIST);
}

TEST_F(PlayTest, WithoutADeviceTheLinesAreStillTimed) {
    note(0, 240, 0, 60);
    note(240, 480, 0, 62);
    number();
    song.pimpl = nullptr;
    EXPECT_EQ(song.playActualEvents(song.events, 1, 1), -1);
    EXPECT_EQ(playAll(), 4);
    EXPECT_EQ(clock.elapsed(), 1240u);
    EXPECT_TRUE(port->sent.empty());
    song.pimpl = &impl;
    EXPECT_EQ(song.playActualEvents(nullptr, 1, 1), -2);
}

TEST_F(PlayTest, PlayActualEventsWithoutNotes) {
    add(0, "b00764");
    add(0, "903c64");
    add(0, "803c00");
    add(0, "e00040");
    DL_ELEMENT* last = new DL_ELEMENT("x");
    delete[] last->content;
    last->content = nullptr;
    song.events->append(last);
    add(0, "c001");
    EXPECT_EQ(song.playActualEvents(song.events, 1, 0), 4) << "a node without text ends the list";
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0xb0, 7, 100}, {0xe0, 0, 64}}));
}

// Count-in: the clicks of the song's opening signature, then the song.
TEST_F(PlayTest, CountInBeforeTheSong) {
    note(0, 240, 0, 60);
    note(960, 1200, 0, 62);
    number();
    song.metroNoBars = 2;
    song.play(0, 1, 1, 65535, 2, 2);
    const std::vector<Bytes> all = bytes();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x99, 51, 75}), 2);
    const auto firstNote = std::find(all.begin(), all.end(), Bytes{0x90, 60, 100});
    ASSERT_NE(firstNote, all.end());
    EXPECT_EQ(std::find(firstNote, all.end(), Bytes{0x99, 51, 75}), all.end())
        << "every click before the song";
    EXPECT_EQ(repliesWithout("INFO=Takt").front(), "INFO=Bpm=120");
}

TEST_F(PlayTest, CountInLeadsIntoAPickupOnlyFromTheFirstBar) {
    note(720, 960, 0, 60);  // pickup on beat 4
    for (unsigned bar = 2; bar <= 4; ++bar) note(tickOf(bar, 1), tickOf(bar, 4), 0, 60 + bar);
    number();
    song.metroNoBars = 1;
    song.play(0, 1, 1, 65535, 2, 1);
    auto firstSongNote = [&] {
        for (size_t i = 0; i < port->sent.size(); ++i) {
            if (port->sent[i].bytes[0] == 0x90) return i;
        }
        return port->sent.size();
    };
    size_t i = firstSongNote();
    ASSERT_LT(i + 1, port->sent.size());
    EXPECT_EQ(port->sent[i].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(port->sent[i + 1].ms - port->sent[i].ms, 500u) << "the pickup comes first";

    port->sent.clear();
    song.play(0, 3, 1, 65535, 2, 1);
    i = firstSongNote();
    ASSERT_LT(i, port->sent.size());
    EXPECT_EQ(port->sent[i].bytes, (Bytes{0x90, 63, 100})) << "bar 3 from its first beat";
}



TEST_F(MarksPlayTest, EachLoopPassStartsAtTheSongsTempo) {
    quarters(5);
    song.setLoops("2-3/1");
    song.setRitardando("3-4r");
    const unsigned long t = clock.elapsed();
    playAll();
    const auto on = ons(t);
    std::vector<int> keys;
    for (const auto& o : on) keys.push_back(o.first);
    std::vector<int> expectedKeys;
    for (unsigned bar : {1, 2, 3, 2, 3, 4, 5}) {
        for (int beat = 0; beat < 4; ++beat) expectedKeys.push_back(40 + (bar - 1) * 4 + beat);
    }
    ASSERT_EQ(keys, expectedKeys);
    // Each beat's length, bar by bar: bars 1 and 2 at the tempo, bar 3 slowing,
    // the repeat of bar 2 at the tempo again and bar 3 slowing from there as
    // the first time, bar 4 going on with the change, bar 5 back at the tempo.
    std::vector<double> expected;
    for (int i = 0; i < 8; ++i) expected.push_back(500.0);
    for (int k = 1; k <= 4; ++k) expected.push_back(slowed(k));
    for (int i = 0; i < 4; ++i) expected.push_back(500.0);
    for (int k = 1; k <= 8; ++k) expected.push_back(slowed(k));
    for (int i = 0; i < 3; ++i) expected.push_back(500.0);
    const std::vector<double> got = intervals(on);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], expected[i], 2.0) << "beat " << i + 1 << " of the play";
    }
}



// Bars 3 and 4 repeated once, bar 5 the last: the skipped lines of the
// stretch count its passes all the same, wherever the skip lies, and take no
// time; every beat played follows the one before by a beat.
TEST_F(MarksPlayTest, ASkippedLineStillBelongsToItsLoop) {
    quarters(6);
    song.setLoops("3-4/1");
    using Keys = std::vector<std::vector<int>>;
    const struct {
        const char* dyna;
        Keys spans;
    } cases[] = {
        {"", {quarterKeys(1, 1, 4, 4), quarterKeys(3, 1, 4, 4), quarterKeys(5, 1, 5, 4)}},
        // The stretch's last bar, or its last beats, skipped.
        {"4-4s", {quarterKeys(1, 1, 3, 4), quarterKeys(3, 1, 3, 4), quarterKeys(5, 1, 5, 4)}},
        {"4:3-4:4s", {quarterKeys(1, 1, 4, 2), quarterKeys(3, 1, 4, 2), quarterKeys(5, 1, 5, 4)}},
        // Skipped at its start, in its middle, from before it, beyond its end, whole.
        {"3-3s", {quarterKeys(1, 1, 2, 4), quarterKeys(4, 1, 4, 4), quarterKeys(4, 1, 5, 4)}},
        {"3:3-4:2s",
         {quarterKeys(1, 1, 3, 2), quarterKeys(4, 3, 4, 4), quarterKeys(3, 1, 3, 2),
          quarterKeys(4, 3, 5, 4)}},
        {"2:3-3:2s", {quarterKeys(1, 1, 2, 2), quarterKeys(3, 3, 4, 4), quarterKeys(3, 3, 5, 4)}},
        {"4-5s", {quarterKeys(1, 1, 3, 4), quarterKeys(3, 1, 3, 4)}},
        {"3-4s", {quarterKeys(1, 1, 2, 4), quarterKeys(5, 1, 5, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dyna);
        song.setDynamics(c.dyna);
        expectQuarterSpansThrough5(c.spans);
    }
}

// Stretches that touch are each played through their passes in turn: one
// ends where the next begins, whatever passes the next one has.
TEST_F(MarksPlayTest, TouchingStretchesRepeatEachInTurn) {
    quarters(5);
    using Keys = std::vector<std::vector<int>>;
    const struct {
        const char* loops;
        Keys spans;
    } cases[] = {
        {"2-2/1,3-3/1",
         {quarterKeys(1, 1, 2, 4), quarterKeys(2, 1, 3, 4), quarterKeys(3, 1, 5, 4)}},
        {"2-2/2,3-3/1",
         {quarterKeys(1, 1, 2, 4), quarterKeys(2, 1, 2, 4), quarterKeys(2, 1, 3, 4),
          quarterKeys(3, 1, 5, 4)}},
        {"2:1-2:2/1,2:3-3:4/1",
         {quarterKeys(1, 1, 2, 2), quarterKeys(2, 1, 3, 4), quarterKeys(2, 3, 5, 4)}},
        // A stretch inside another repeats inside every pass of it.
        {"2-4/1,3-3/1",
         {quarterKeys(1, 1, 3, 4), quarterKeys(3, 1, 4, 4), quarterKeys(2, 1, 3, 4),
          quarterKeys(3, 1, 5, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        song.setLoops(c.loops);
        expectQuarterSpansThrough5(c.spans);
    }
}

// Pausing a play of bars 2 and 3 repeated once and resuming it plays the rest
// of the play that went through: in the pass the pause left, with the passes
// that were left, each pass from the stretch's own first beat. A pause inside
// a beat resumes at the beat's first line.
TEST_F(MarksPlayTest, AResumeGoesOnInThePassThePauseLeft) {
    quarters(5);
    song.setLoops("2-3/1");
    unsigned long t = clock.elapsed();
    playAll();
    // Bars 1 2 3 2 3 4 5: 2:1 is note 4 and note 12, the jump back at 6000 ms.
    const auto reference = ons(t);
    ASSERT_EQ(reference.size(), 28u);
    auto pauseAt = [&](unsigned long ms) {
        port->sent.clear();
        song.error = 0;
        const unsigned long begin = clock.elapsed();
        clock.onTick = [&, begin, ms](unsigned long elapsed) {
            if (elapsed == begin + ms) song.error = 2;
        };
        playAll();
        clock.onTick = nullptr;
        song.error = 0;
    };
    auto resume = [&](bool asResume) {
        port->sent.clear();
        song.playState.resume = asResume;
        const unsigned long from = clock.elapsed();
        song.play(0, song.actualBar, song.actualBeat, 65535, 0, 0);
        song.playState.resume = false;
        return ons(from);
    };
    const struct {
        unsigned long pauseMs;
        size_t next;  // the note of the reference the resumed play begins with
    } cases[] = {
        // First pass: inside 2:1, after 2:2, inside 3:2, after 3:2.
        {2060, 4},
        {2800, 6},
        {4560, 9},
        {4800, 10},
        // Where the first pass jumps back, after its last note has ended.
        {5800, 12},
        // Second pass: inside 2:1, inside 3:2, after 3:2.
        {6060, 12},
        {8560, 17},
        {8800, 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pauseMs);
        pauseAt(c.pauseMs);
        const auto resumed = resume(true);
        ASSERT_EQ(resumed.size(), reference.size() - c.next);
        for (size_t i = 0; i < resumed.size(); ++i) {
            const auto& want = reference[c.next + i];
            EXPECT_EQ(resumed[i].first, want.first) << "note " << i;
            EXPECT_EQ(resumed[i].second, want.second - reference[c.next].second) << "note " << i;
        }
    }

    // A play started anew where the pause left the second pass starts the
    // loops afresh: the stretch begins at its first line played, 3:3.
    const std::vector<int> afresh = [] {
        std::vector<int> keys = quarterKeys(3, 3, 3, 4);
        for (int key : quarterKeys(3, 3, 5, 4)) keys.push_back(key);
        return keys;
    }();
    auto keysOf = [](const std::vector<std::pair<int, unsigned long>>& on) {
        std::vector<int> keys;
        for (const auto& o : on) keys.push_back(o.first);
        return keys;
    };
    pauseAt(8800);
    EXPECT_EQ(keysOf(resume(false)), afresh) << "a play that is not a resume";
    // So does a resume once the song's lines have changed.
    pauseAt(8800);
    song.events->clear_and_free();
    count = 0;
    quarters(5);
    EXPECT_EQ(keysOf(resume(true)), afresh) << "a resume in a song changed meanwhile";
}


TEST_F(MarksPlayTest, AResumedPlayGoesOnAtTheTempoThePauseLeft) {
    quarters(4);
    song.setRitardando("2-3r");
    unsigned long t = clock.elapsed();
    playAll();
    const auto reference = ons(t);
    ASSERT_EQ(reference.size(), 16u);
    // Paused inside beat 2:3 (after its note) and between 2:3 and 2:4.
    const unsigned long onset23 = reference[6].second;
    for (unsigned long pauseAt : {onset23 + 60, onset23 + 300}) {
        SCOPED_TRACE(pauseAt);
        expectResumedAsInReference(reference, pauseAt);
    }
    // A play started anew there (not a resume) starts at the song's tempo.
    port->sent.clear();
    t = clock.elapsed();
    song.play(0, 2, 4, 65535, 0, 0);
    const auto fresh = ons(t);
    ASSERT_GE(fresh.size(), 2u);
    EXPECT_NEAR(static_cast<double>(fresh[1].second - fresh[0].second), slowed(1), 2.0);
}

// Every letter over one bar of quarters that last to the next beat: each
// note of bar 3 takes the letter's value, its last one included.
TEST_F(MarksPlayTest, DynamicsReachEveryNoteOfTheRange) {
    quarters(5, 240);
    const struct {
        const char* dyna;
        int velocity;  // of bar 3's notes; 0: a changing value, the last one not 100
    } cases[] = {{"3-3P", 25}, {"3-3p", 45}, {"3-3m", 80}, {"3-3f", 100}, {"3-3F", 125},
                 {"3-3z", 1},  {"3-3c", 0},  {"3-3d", 0},  {"p3-3", 45}};
    for (const auto& c : cases) {
        port->sent.clear();
        song.setDynamics(c.dyna);
        playAll();
        int bar3 = 0;
        for (const Sent& s : port->sent) {
            if (s.bytes[0] != 0x90) continue;
            const int beat = s.bytes[1] - 40;
            if (beat >= 8 && beat < 12) {
                ++bar3;
                if (c.velocity != 0) {
                    EXPECT_EQ(s.bytes[2], c.velocity) << c.dyna << " key " << int(s.bytes[1]);
                } else if (beat == 11) {
                    EXPECT_NE(s.bytes[2], 100) << c.dyna << ": the bar's last note is marked";
                }
            } else {
                EXPECT_EQ(s.bytes[2], 100) << c.dyna << " key " << int(s.bytes[1]);
            }
        }
        EXPECT_EQ(bar3, 4) << c.dyna;
    }
    // z silences the bar whole (velocity 1), s passes over it whole.
    port->sent.clear();
    song.setDynamics("s3-3");
    const unsigned long t = clock.elapsed();
    playAll();
    const auto on = ons(t);
    ASSERT_EQ(on.size(), 16u);
    EXPECT_EQ(on[8], std::make_pair(52, 4000ul)) << "bar 4 when bar 3 was due";
}

TEST_F(MarksPlayTest, AOneBarRitardandoChangesEveryBeatAndTheTempoComesBack) {
    quarters(5);
    for (const auto& [rit, factor] :
         std::vector<std::pair<const char*, double>>{{"3-3r", 0.96}, {"3-3a", 1.04}}) {
        port->sent.clear();
        song.setRitardando(rit);
        const unsigned long t = clock.elapsed();
        playAll();
        const std::vector<double> got = intervals(ons(t));
        ASSERT_EQ(got.size(), 19u) << rit;
        for (size_t i = 0; i < got.size(); ++i) {
            const int k = static_cast<int>(i) - 7;  // beat k of bar 3 begins note i
            const double want = k >= 1 && k <= 4 ? 500.0 / std::pow(factor, k) : 500.0;
            EXPECT_NEAR(got[i], want, 2.0) << rit << " beat " << i + 1;
        }
    }
}

TEST_F(MarksPlayTest, APlayEndsAfterItsEndBeatOrWithItsEndBarWhole) {
    quarters(4);
    const struct {
        unsigned endBar, endBeat;
        int lastKey;  // the last note played
        unsigned nextBar, nextBeat;
    } cases[] = {{3, 2, 49, 3, 3}, {3, 0, 51, 4, 1}, {3, 4, 51, 4, 1}, {2, 3, 46, 2, 4}};
    for (const auto& c : cases) {
        port->sent.clear();
        const unsigned long t = clock.elapsed();
        song.play(0, 2, 3, c.endBar, c.endBeat, 0);
        const auto on = ons(t);
        ASSERT_FALSE(on.empty());
        EXPECT_EQ(on.front().first, 46) << "from 2:3";
        EXPECT_EQ(on.back().first, c.lastKey) << c.endBar << ":" << c.endBeat;
        EXPECT_EQ(port->sent.back().bytes, (Bytes{0x80, uint8_t(c.lastKey), 0}))
            << "the last beat is played whole";
        EXPECT_EQ(song.actualBar, c.nextBar);
        EXPECT_EQ(song.actualBeat, c.nextBeat);
    }
}

// The count-in's last click is followed by one click distance, then the song.
TEST_F(MarksPlayTest, CountInLeadsIntoTheSongOneClickAfterTheLastClick) {
    const struct {
        const char* tempo;  // of the song, at tick 0
        unsigned bpm;
        unsigned speed;
    } cases[] = {{"ff510307a120", 120, 100},
                 {"ff510307a120", 120, 50},
                 {"ff51030f4240", 60, 100},
                 {"ff51030f4240", 60, 200}};
    for (const auto& c : cases) {
        song.events->clear_and_free();
        count = 0;
        add(0, c.tempo);
        quarters(1);
        song.setTempo(c.speed);
        port->sent.clear();
        song.play(0, 1, 1, 65535, 0, 3);
        std::vector<unsigned long> clicks;
        unsigned long first = 0;
        for (const Sent& s : port->sent) {
            if (s.bytes[0] == 0x99 && s.bytes[2] != 0) clicks.push_back(s.ms);
            if (s.bytes[0] == 0x90 && first == 0) first = s.ms;
        }
        ASSERT_EQ(clicks.size(), 3u);
        const unsigned long beat = 60000ul * 100 / c.bpm / c.speed;
        EXPECT_EQ(clicks[1] - clicks[0], beat) << c.bpm << " bpm at " << c.speed << "%";
        EXPECT_EQ(first - clicks[2], beat) << c.bpm << " bpm at " << c.speed << "%";
    }
    song.setTempo(100);
}

// A tempo event inside a ritardando or accelerando (120 bpm, then the new
// tempo from 4:1, ahead of its note): the steps go on from the new tempo and
// are limited from it, and it is the tempo that comes back after the range.
// So bar 3 changes from 120 bpm, bar 4 from the new tempo, and bars 5 and 6
// play at the new tempo; a loop's repeat does it again.
TEST_F(MarksPlayTest, ATempoEventInsideARitardandoIsWhatItGoesOnFromAndGivesBack) {
    const struct {
        const char* rit;
        const char* tempo;  // at 4:1
        double beat;        // of that tempo in ms at 100 %
        double factor;      // of the tempo at each step
        unsigned speed;
        const char* loops;
    } cases[] = {
        {"3-4r", "ff51030f4240", 1000.0, 0.96, 100, ""},  // 60 bpm
        {"3-4a", "ff51030f4240", 1000.0, 1.04, 100, ""},
        {"3-4a", "ff510303d090", 250.0, 1.04, 100, ""},  // 240 bpm
        {"3-4r", "ff51030f4240", 1000.0, 0.96, 50, ""},
        {"3-4r", "ff51030f4240", 1000.0, 0.96, 100, "3-4/1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rit) + " to " + c.tempo + " at " + std::to_string(c.speed) +
                     "%, loops " + c.loops);
        song.events->clear_and_free();
        count = 0;
        add(tickOf(4, 1), c.tempo);
        quarters(6);
        song.setTempo(c.speed);
        song.setLoops(c.loops);
        song.setRitardando(c.rit);
        port->sent.clear();
        const unsigned long t = clock.elapsed();
        playAll();
        std::vector<unsigned> bars = {1, 2, 3, 4, 5, 6};
        if (*c.loops != '\0') bars = {1, 2, 3, 4, 3, 4, 5, 6};
        std::vector<int> expectedKeys;
        std::vector<double> expected;  // the length of each note's beat
        for (unsigned bar : bars) {
            for (int k = 1; k <= 4; ++k) {
                expectedKeys.push_back(40 + static_cast<int>(bar - 1) * 4 + k - 1);
                double length = bar < 4 ? 500.0 : c.beat;
                if (bar == 3 || bar == 4) length /= std::pow(c.factor, k);
                expected.push_back(length * 100.0 / c.speed);
            }
        }
        expected.pop_back();
        const auto on = ons(t);
        std::vector<int> keys;
        for (const auto& o : on) keys.push_back(o.first);
        ASSERT_EQ(keys, expectedKeys);
        const std::vector<double> got = intervals(on);
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_NEAR(got[i], expected[i], 2.0) << "beat " << i + 1 << " of the play";
        }
    }
}

// Paused before and after the tempo event inside the range: the resumed play
// keeps the distances of the play that went through.
TEST_F(MarksPlayTest, AResumeInsideARitardandoKeepsTheTempoEventMetInIt) {
    add(tickOf(4, 1), "ff51030f4240");
    quarters(6);
    song.setRitardando("3-4r");
    unsigned long t = clock.elapsed();
    playAll();
    const auto reference = ons(t);
    ASSERT_EQ(reference.size(), 24u);
    for (size_t note : {9u, 13u}) {  // 3:2 and 4:2, just after their notes
        SCOPED_TRACE(note);
        EXPECT_EQ(expectResumedAsInReference(reference, reference[note].second + 60), note)
            << "the paused beat is played again";
    }
}

// One whole note per bar: a crescendo and a ritardando step at every bar.
TEST_F(MarksPlayTest, OneNotePerBarStepsAtEveryBar) {
    for (unsigned bar = 1; bar <= 5; ++bar) {
        note(tickOf(bar, 1), tickOf(bar + 1, 1), 0, 59 + bar, 64);
    }
    number();
    song.setDynamics("1-4c");
    unsigned long t = clock.elapsed();
    playAll();
    std::vector<int> velocities;
    for (const Sent& s : port->sent) {
        if (s.bytes[0] == 0x90) velocities.push_back(s.bytes[2]);
    }
    EXPECT_EQ(velocities, (std::vector<int>{64, 80, 96, 112, 64})) << "average 64 over 4 beats";

    song.setDynamics("");
    song.setRitardando("1-4r");
    port->sent.clear();
    t = clock.elapsed();
    playAll();
    const std::vector<double> got = intervals(ons(t));
    ASSERT_EQ(got.size(), 4u);
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i], 2000.0 / std::pow(0.96, static_cast<double>(i + 1)), 2.0)
            << "bar " << i + 1;
    }
    EXPECT_EQ(port->sent.back().ms - port->sent[port->sent.size() - 2].ms, 2000u)
        << "bar 5 at the tempo again";
}

// The clicks of a count-in (4 beats) and the first note of the song after them.
struct CountIn {
    std::vector<unsigned long> clicks;
    unsigned long firstNote = 0;
    int firstKey = 0;
};

CountIn countInOf(const std::vector<Sent>& sent) {
    CountIn in;
    for (const Sent& s : sent) {
        if (s.bytes[0] == 0x99 && s.bytes[1] == 51 && s.bytes[2] != 0) in.clicks.push_back(s.ms);
        if (s.bytes[0] == 0x90 && s.bytes[2] != 0 && in.firstKey == 0) {
            in.firstNote = s.ms;
            in.firstKey = s.bytes[1];
        }
    }
    return in;
}

// The count-in clicks in the tempo and meter in force where the play begins
// (both change at bar 3), and the song's first note comes one of its clicks
// after the last; a play from before the change keeps the opening ones.
TEST_F(MarksPlayTest, TheCountInTakesTheTempoAndMeterWhereThePlayBegins) {
    const struct {
        const char* change;      // at 3:1, ahead of its note
        unsigned long barTicks;  // of the bars from bar 3 on
        unsigned startBar;
        unsigned long click;  // ms between clicks and from the last one to the song
        const char* measure;  // the signature the count-in tells
    } cases[] = {
        {"ff51030f4240", 960, 3, 1000, "INFO=Measure=4/4"},  // 60 bpm
        {"ff51030f4240", 960, 5, 1000, "INFO=Measure=4/4"},
        {"ff51030f4240", 960, 1, 500, "INFO=Measure=4/4"},
        {"ff51030f4240", 960, 2, 500, "INFO=Measure=4/4"},
        {"ff580406031808", 720, 4, 250, "INFO=Measure=6/8"},
        {"ff580403021808", 720, 3, 500, "INFO=Measure=3/4"},
        {"ff580402011808", 960, 3, 1000, "INFO=Measure=2/2"},
        {"ff580406031808", 720, 1, 500, "INFO=Measure=4/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " from bar " + std::to_string(c.startBar));
        song.events->clear_and_free();
        count = 0;
        add(tickOf(3, 1), c.change);
        for (unsigned bar = 1; bar <= 6; ++bar) {
            const unsigned long tick =
                bar <= 3 ? tickOf(bar, 1) : tickOf(3, 1) + (bar - 3) * c.barTicks;
            note(tick, tick + 120, 0, 59 + bar);
        }
        number();
        replies.clear();
        port->sent.clear();
        song.play(0, c.startBar, 1, 65535, 0, 4);
        const CountIn in = countInOf(port->sent);
        ASSERT_EQ(in.clicks.size(), 4u);
        for (size_t i = 1; i < in.clicks.size(); ++i) {
            EXPECT_EQ(in.clicks[i] - in.clicks[i - 1], c.click) << "click " << i + 1;
        }
        EXPECT_EQ(in.firstKey, 59 + static_cast<int>(c.startBar));
        EXPECT_EQ(in.firstNote - in.clicks.back(), c.click);
        const auto told = std::find_if(replies.begin(), replies.end(), [](const std::string& r) {
            return r.rfind("INFO=Measure=", 0) == 0;
        });
        ASSERT_NE(told, replies.end());
        EXPECT_EQ(*told, c.measure);
    }
}

// With a count-in a play begins at the start beat given in bar 1; only a
// play that would begin before an upbeat begins with the upbeat's beat.
TEST_F(MarksPlayTest, ACountInKeepsTheStartBeatGiven) {
    const struct {
        unsigned long firstTick;  // of the song's first note; quarters from there
        unsigned startBeat;
        int firstKey;  // of the first note played: 40 + its beat's index
    } cases[] = {{0, 3, 42},   {0, 4, 43},   {0, 1, 40},  {480, 1, 42},
                 {480, 2, 42}, {480, 3, 42}, {480, 4, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE("first note at tick " + std::to_string(c.firstTick) +
                     ", start 1:" + std::to_string(c.startBeat));
        song.events->clear_and_free();
        count = 0;
        for (unsigned long tick = c.firstTick; tick < tickOf(3, 1); tick += 240) {
            note(tick, tick + 120, 0, 40 + static_cast<unsigned>(tick / 240));
        }
        number();
        port->sent.clear();
        song.play(0, 1, c.startBeat, 65535, 0, 4);
        const CountIn in = countInOf(port->sent);
        ASSERT_EQ(in.clicks.size(), 4u);
        EXPECT_EQ(in.firstKey, c.firstKey);
        EXPECT_EQ(in.firstNote - in.clicks.back(), 500u);
    }
}

// The count-in's clicks are the musician's cue: the song's mute list,
// transposition and channel volumes act on the song alone, even on the
// metronome's own channel.
TEST_F(PlayTest, TheSongsSettingsLeaveTheCountInAlone) {
    note(0, 240, 0, 60);  // channel 1
    note(0, 240, 9, 38);  // channel 10, the clicks' channel
    number();
    const struct {
        const char* filter;
        const char* transpose;
        const char* volume;
        int ch10Exclude;
        std::vector<Bytes> song;
    } cases[] = {
        {"10", "", "", 1, {{0x90, 60, 100}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"1,10", "", "", 1, {{0x90, 60, 0}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"", "5", "", 0, {{0x90, 65, 100}, {0x99, 43, 100}, {0x80, 65, 0}, {0x89, 43, 0}}},
        {"", "-40", "", 0, {{0x90, 20, 100}, {0x80, 20, 0}}},
        {"", "", "0/10", 1, {{0x90, 60, 100}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"", "", "50", 1, {{0x90, 60, 50}, {0x99, 38, 50}, {0x80, 60, 0}, {0x89, 38, 0}}},
    };
    std::vector<Bytes> clicks;
    for (int i = 0; i < 3; ++i) {
        clicks.push_back({0x99, 51, 75});
        clicks.push_back({0x89, 51, 0});
    }
    clicks.push_back({0x99, 51, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("filter ") + c.filter + " transpose " + c.transpose + " volume " +
                     c.volume + " ch10Exclude " + std::to_string(c.ch10Exclude));
        song.setTrackFilter(c.filter);
        song.setTranspose(c.transpose);
        song.setVolume(c.volume);
        song.ch10Exclude = c.ch10Exclude;
        port->sent.clear();
        song.play(0, 1, 1, 65535, 0, 3);
        std::vector<Bytes> expected = clicks;
        expected.insert(expected.end(), c.song.begin(), c.song.end());
        EXPECT_EQ(bytes(), expected);
    }
}

// Real time, with wide margins: the real timer and a capture device.
class RealTimePlay : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_shared<platform::CaptureDevice>();
        ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
        impl = std::make_unique<MIDI_IMPL>(0);
        song.pimpl = impl.get();
        setReplySink([](const char*) { return 0; });
    }
    void TearDown() override {
        setReplySink(nullptr);
        song.pimpl = nullptr;
        impl.reset();
        platform::clearMidiOutOverrides();
    }
    void add(unsigned long tick, const char* hex) {
        char head[40];
        std::snprintf(head, sizeof head, "%08lu %05u 0000 00 000000 ", tick, count++);
        song.events->append((std::string(head) + hex).c_str());
    }

    std::shared_ptr<platform::CaptureDevice> capture;
    std::unique_ptr<MIDI_IMPL> impl;
    MIDI song;
    unsigned count = 0;
};

TEST_F(RealTimePlay, NotesLeaveOnTime) {
    for (unsigned i = 0; i < 6; ++i) add(i * 120, i % 2 == 0 ? "903c64" : "803c00");
    song.sortEvents();
    song.addBarBeat();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(song.play(0), 6);
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::vector<double> times;
    for (const auto& m : capture->messages()) {
        if (m.kind == platform::CapturedMessage::Short) {
            times.push_back(std::chrono::duration<double, std::milli>(m.time - begin).count());
        }
    }
    ASSERT_EQ(times.size(), 6u);
    // Never early; late only as far as a busy machine makes the thread wake
    // late (the exact times are checked on the hand-driven clock).
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], 250.0 * i - 5.0) << i;
        EXPECT_LE(times[i], 250.0 * i + 250.0) << i;
    }
    EXPECT_GE(total, 1250.0 + 240.0 - 5.0);
    EXPECT_LE(total, 1250.0 + 240.0 + 500.0);
}

// Milliseconds of the captured note-ons with a velocity on a status, from the first message.
std::vector<double> onsetsOf(const platform::CaptureDevice& capture, uint8_t status) {
    std::vector<double> out;
    const std::vector<platform::CapturedMessage> all = capture.messages();
    if (all.empty()) return out;
    const auto begin = all.front().time;
    for (const auto& m : all) {
        if (m.kind == platform::CapturedMessage::Short && m.bytes.size() == 3 &&
            m.bytes[0] == status && m.bytes[2] != 0) {
            out.push_back(std::chrono::duration<double, std::milli>(m.time - begin).count());
        }
    }
    return out;
}

// The first note comes one click distance after the last click, at two
// speeds and two tempos; measured at the device against its own clicks.
TEST_F(RealTimePlay, CountInLeadsOneClickIntoTheSong) {
    const struct {
        const char* tempo;
        unsigned bpm;
        unsigned speed;
    } cases[] = {{"ff510307a120", 120, 100},
                 {"ff510307a120", 120, 200},
                 {"ff510303d090", 240, 100},
                 {"ff510303d090", 240, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm at " + std::to_string(c.speed) + "%");
        song.events->clear_and_free();
        count = 0;
        add(0, c.tempo);
        add(0, "903c64");
        add(60, "803c00");
        song.sortEvents();
        song.addBarBeat();
        song.setTempo(c.speed);
        capture->clear();
        song.play(0, 1, 1, 65535, 0, 3);
        const std::vector<double> clicks = onsetsOf(*capture, 0x99);
        const std::vector<double> notes = onsetsOf(*capture, 0x90);
        ASSERT_EQ(clicks.size(), 3u);
        ASSERT_EQ(notes.size(), 1u);
        const double click = (clicks[2] - clicks[0]) / 2.0;
        const double nominal = 60000.0 * 100.0 / c.bpm / c.speed;
        EXPECT_GT(click, nominal * 0.8);
        EXPECT_LT(click, nominal * 1.25);
        const double lead = (notes[0] - clicks[2]) / click;
        EXPECT_GT(lead, 0.75) << "click " << click << " ms, note after " << notes[0] - clicks[2];
        EXPECT_LT(lead, 1.25) << "click " << click << " ms, note after " << notes[0] - clicks[2];
    }
}

// A loop that jumps back out of a ritardando: the repeat starts at the
// song's tempo and slows as the first pass did; measured at the device.
TEST_F(RealTimePlay, ALoopPassAfterARitardandoStartsAtTheSongsTempo) {
    for (unsigned k = 0; k < 16; ++k) {
        add(k * 240, "903c64");
        add(k * 240 + 60, "803c00");
    }
    song.sortEvents();
    song.addBarBeat();
    song.setTempo(250);  // 200 ms a beat
    song.setLoops("2-2/1");
    song.setRitardando("2-3r");
    song.play(0, 1, 1, 3, 0, 0);
    const std::vector<double> on = onsetsOf(*capture, 0x90);
    // Bars 1, 2, 2 again, 3: four notes each.
    ASSERT_EQ(on.size(), 16u);
    const double bar1 = on[4] - on[0];
    const double pass1 = on[8] - on[4];
    const double pass2 = on[12] - on[8];
    const double firstBeat1 = on[5] - on[4];
    const double firstBeat2 = on[9] - on[8];
    EXPECT_GT(pass1 / bar1, 1.04) << "the ritardando slows bar 2";
    // Without the fault the repeat lasts as long as the first pass (18 % longer with it).
    EXPECT_GT(pass2 / pass1, 0.93) << bar1 << " " << pass1 << " " << pass2;
    EXPECT_LT(pass2 / pass1, 1.07) << bar1 << " " << pass1 << " " << pass2;
    EXPECT_LT(firstBeat2 / firstBeat1, 1.1) << "the repeat begins at the song's tempo";
}

TEST_F(RealTimePlay, InterruptFromAnotherThreadEndsALongRest) {
    add(0, "903c64");
    add(96000, "803c00");
    song.sortEvents();
    song.addBarBeat();
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point ended;
    std::thread player([&] {
        song.play(0);
        ended = std::chrono::steady_clock::now();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stop = std::chrono::steady_clock::now();
    song.error = 2;
    player.join();
    ASSERT_TRUE(done);
    const double took = std::chrono::duration<double, std::milli>(ended - stop).count();
    EXPECT_GE(took, 240.0);
    EXPECT_LT(took, 240.0 + 200.0);
    EXPECT_EQ(capture->shortMessages().size(), 1u);
}

}  // namespace
