// Dynamics, skip and ritardando marks on the hand-driven clock: velocities
// over a range, stretches passed over when they are due, and the tempo's
// steps, their limits and the tempo that comes back, also after a resume.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/timer.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::MarksPlayTest;
using testutil::PlayTest;
using testutil::Sent;
using testutil::slowed;
using testutil::tickOf;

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

}  // namespace
