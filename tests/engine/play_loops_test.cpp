// Looped stretches on the hand-driven clock: every pass whole with its rests
// and beats, the repeat counts, a ritardando or a skip inside a loop,
// stretches that touch, and a resume in the pass the pause left.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::MarksPlayTest;
using testutil::PlayTest;
using testutil::quarterKeys;
using testutil::Sent;
using testutil::slowed;
using testutil::tickOf;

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
    // A resume once the song's lines have changed goes on in the passes the
    // pause left, as it does without the change.
    pauseAt(8800);
    song.events->clear_and_free();
    count = 0;
    quarters(5);
    std::vector<int> rest;
    for (size_t i = 18; i < reference.size(); ++i) rest.push_back(reference[i].first);
    EXPECT_EQ(keysOf(resume(true)), rest) << "a resume in a song changed meanwhile";
}

}  // namespace
