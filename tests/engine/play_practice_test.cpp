// The practice settings at the output device, on the hand clock: skips over
// tempo and meter lines, resumes that keep the end of the paused play, and
// stretches repeated inside stretches, paused and resumed anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/loop_rows.h"
#include "tests/engine/practice_fixture.h"

namespace {

using testutil::barKeys;
using testutil::keysOf;
using testutil::kTempo100;
using testutil::kTempo200;
using testutil::kTempo60;
using testutil::Ons;
using testutil::PracticeTest;
using testutil::Sent;
using testutil::tickOf;

// A skipped line that carries a tempo or a time signature still takes
// effect, as the lines before a start position do: the rest of the song
// keeps its tempo, the count-in and the music agree, and inside a
// ritardando the skipped tempo is what the steps go on from.
TEST_F(PracticeTest, ASkippedTempoOrMeterStillTakesEffect) {
    // 100 bpm from tick 0, bar 1 skipped: bars 2 and 3 at 600 ms a beat.
    build(16, {{0, kTempo100}});
    song.setDynamics("1-1s");
    Ons on = playFrom(1, 1, 3, 0);
    EXPECT_EQ(keysOf(on), barKeys({2, 3}, 4));
    expectEvenly(on, 600.0);

    // The same with a count-in of two: the clicks and the music at 600 ms.
    port->sent.clear();
    const unsigned long t = clock.elapsed();
    song.play(0, 1, 1, 3, 0, 2);
    std::vector<unsigned long> clicks;
    std::vector<unsigned long> notes;
    for (const Sent& s : port->sent) {
        if (s.bytes[0] == 0x99 && s.bytes[2] != 0) clicks.push_back(s.ms - t);
        if (s.bytes[0] == 0x90 && s.bytes[2] != 0) notes.push_back(s.ms - t);
    }
    ASSERT_EQ(clicks.size(), 2u);
    ASSERT_EQ(notes.size(), 8u);
    EXPECT_EQ(clicks[1] - clicks[0], 600u);
    EXPECT_EQ(notes[0] - clicks[1], 600u);
    for (size_t i = 1; i < notes.size(); ++i) EXPECT_EQ(notes[i] - notes[i - 1], 600u);

    // 120 bpm, 60 bpm from 3:1 with bar 3 skipped: bar 4 at 1000 ms.
    build(20, {{tickOf(3, 1), kTempo60}});
    song.setDynamics("3-3s");
    on = playFrom(1, 1, 5, 0);
    EXPECT_EQ(keysOf(on), barKeys({1, 2, 4, 5}, 4));
    std::vector<double> expected(7, 500.0);
    expected.push_back(500.0);  // 2:4 to 4:1, where the skip came
    for (int i = 0; i < 7; ++i) expected.push_back(1000.0);
    std::vector<double> got = intervals(on);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 1.0) << "beat " << i;

    // The same inside a ritardando over bars 3 to 5 (12 beats: 1/16 a
    // step): bars 4 and 5 slow from 60 bpm, bar 6 is back at 60 bpm.
    build(24, {{tickOf(3, 1), kTempo60}});
    song.setDynamics("3-3s");
    song.setRitardando("3-5r");
    on = playFrom(1, 1, 6, 0);
    EXPECT_EQ(keysOf(on), barKeys({1, 2, 4, 5, 6}, 4));
    expected.assign(8, 500.0);
    for (int k = 1; k <= 8; ++k) expected.push_back(1000.0 / std::pow(15.0 / 16.0, k));
    for (int i = 0; i < 3; ++i) expected.push_back(1000.0);
    got = intervals(on);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expected[i], 2.0) << "beat " << i;
    song.setRitardando("");

    // A 3/4 signature in a skipped bar 1 is told as a play passes it.
    build(12, {{0, "ff580403021808"}});
    song.setDynamics("1-1s");
    replies.clear();
    playFrom(1, 1, 2, 0);
    EXPECT_NE(std::find(replies.begin(), replies.end(), "INFO=Measure=3/4"), replies.end());
}

// A resumed play keeps the end of the play that was paused: nothing past its
// end bar and beat, no stretch whose passes were all played. A pause in the
// last beat of the range resumes to nothing more, whatever end the window
// holds by then; a pause before it plays on to that end.
TEST_F(PracticeTest, AResumeKeepsTheEndOfThePausedPlay) {
    const struct {
        const char* what;
        unsigned numerator;
        const char* loops;
        unsigned long length;  // of each quarter's note, in ticks
        unsigned endBar, endBeat;
        unsigned long pauseMs;
        std::vector<int> resumed;
    } cases[] = {
        {"end bar 3, in 3:4", 4, "", 120, 3, 0, 5560, {}},
        {"end bar 3, in 3:4 after its note", 4, "", 120, 3, 0, 5800, {}},
        {"end bar 3, in 3:4 held to 4:1", 4, "", 240, 3, 0, 5560, {}},
        {"end bar 3, in 2:2", 4, "", 120, 3, 0, 2560, testutil::quarterKeys(2, 2, 3, 4)},
        {"end 2 with 2-3/1, in 2:4", 4, "2-3/1", 120, 2, 0, 3560, {}},
        {"end 2 with 2-3/1, in 2:4 after its note", 4, "2-3/1", 120, 2, 0, 3800, {}},
        {"end 3 with 2-3/1, in 3:4 of the first pass",
         4,
         "2-3/1",
         120,
         3,
         0,
         5560,
         {51, 44, 45, 46, 47, 48, 49, 50, 51}},
        {"end 3 with 2-3/1, in 3:4 of the last pass", 4, "2-3/1", 120, 3, 0, 9560, {}},
        {"end 6:1, in 6:1", 4, "", 120, 6, 1, 10060, {}},
        {"end 6:1, in 6:1 held to 6:2", 4, "", 240, 6, 1, 10060, {}},
        {"5/4, end bar 2, in 2:5", 5, "", 240, 2, 0, 4560, {}},
        {"5/4, end bar 2, in 2:5 after its note", 5, "", 120, 2, 0, 4800, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<unsigned long, const char*>> lines;
        if (c.numerator == 5) lines.push_back({0, "ff580405021808"});
        build(40, lines, c.length);
        song.setLoops(c.loops);
        playPaused(c.endBar, c.endBeat, c.pauseMs);
        EXPECT_EQ(keysOf(resume()), c.resumed);
        // A second RESUME finds no more either.
        if (c.resumed.empty()) {
            EXPECT_TRUE(resume().empty());
        }
    }
}

// Bars 2 to 5 repeated twice and bar 3 once inside them, in 2/4 at 200 bpm:
// bar 1, then 2 3 3 4 5 three times, then 6; every beat a beat after the
// one before, none struck together.
TEST_F(PracticeTest, AStretchInsideAnotherRepeatsInEveryPassOfIt) {
    const struct {
        const char* loops;
        std::vector<int> keys;
    } cases[] = {
        {"2-5/2,3-3/1", barKeys({1, 2, 3, 3, 4, 5, 2, 3, 3, 4, 5, 2, 3, 3, 4, 5, 6}, 2)},
        {"3-3/1,2-5/2", barKeys({1, 2, 3, 3, 4, 5, 2, 3, 3, 4, 5, 2, 3, 3, 4, 5, 6}, 2)},
        {"2-5/1,3-3/2", barKeys({1, 2, 3, 3, 3, 4, 5, 2, 3, 3, 3, 4, 5, 6}, 2)},
        {"2-5/1,2-3/1", barKeys({1, 2, 3, 2, 3, 4, 5, 2, 3, 2, 3, 4, 5, 6}, 2)},
        {"2-5/1,4-5/1", barKeys({1, 2, 3, 4, 5, 4, 5, 2, 3, 4, 5, 4, 5, 6}, 2)},
        {"2-5/1,3-3/1,4-4/1", barKeys({1, 2, 3, 3, 4, 4, 5, 2, 3, 3, 4, 4, 5, 6}, 2)},
        {"2-5/1,3-4/1,4-4/1", barKeys({1, 2, 3, 4, 4, 3, 4, 4, 5, 2, 3, 4, 4, 3, 4, 4, 5, 6}, 2)},
        {"2-2/1,3-3/1", barKeys({1, 2, 2, 3, 3, 4, 5, 6}, 2)},
        // Ranges that cross are not played as loops together: the first holds.
        {"2:2-3:1/1,3:1-3:2/1", {40, 41, 42, 43, 44, 43, 44, 45, 46, 47, 48, 49, 50, 51}},
        {"2-4/1,3-5/1", barKeys({1, 2, 3, 4, 2, 3, 4, 5, 6}, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.loops);
        build(14, {{0, "ff580402021808"}, {0, kTempo200}});
        song.setLoops(c.loops);
        const Ons on = playFrom(1, 1, 6, 0);
        EXPECT_EQ(keysOf(on), c.keys);
        expectEvenly(on, 300.0);
    }
}

// The loop rows at the device: ranges that nest play as the same ranges in
// whole bars do, whether they name their beats or not; of ranges that cross
// the first is played.
TEST_F(PracticeTest, LoopsPlayByTheBeatsOfTheirBars) {
    for (const testutil::LoopRow& row : testutil::loopRows()) {
        SCOPED_TRACE(row.loops);
        build(28, {{0, testutil::signatureOf(row)}});
        song.setLoops("");
        const size_t plain = playFrom(1, 1, 7, 0).size();
        song.setLoops(row.loops);
        const Ons got = playFrom(1, 1, 7, 0);
        song.setLoops(row.playsAs);
        const Ons want = playFrom(1, 1, 7, 0);
        EXPECT_EQ(got, want);
        EXPECT_GT(got.size(), plain) << "the loops repeat";
    }
}

// The nested stretches paused anywhere (inside the inner one in a later
// pass of the outer, where the inner or the outer jumps back, in the outer's
// last pass) and resumed: the rest of the play that went through.
TEST_F(PracticeTest, AResumeGoesOnInTheNestedPassesThePauseLeft) {
    build(14, {{0, "ff580402021808"}, {0, kTempo200}});
    song.setLoops("2-5/2,3-3/1");
    const Ons reference = playFrom(1, 1, 6, 0);
    ASSERT_EQ(reference.size(), 34u);
    const struct {
        unsigned long pauseMs;
        size_t next;  // the note of the reference the resumed play begins with
    } cases[] = {
        {1750, 6},  {3550, 12}, {4860, 16}, {5200, 17}, {6850, 23},
        {8460, 28}, {9100, 30}, {9700, 32}, {9800, 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pauseMs);
        playPaused(6, 0, c.pauseMs);
        const Ons resumed = resume();
        ASSERT_EQ(resumed.size(), reference.size() - c.next);
        for (size_t i = 0; i < resumed.size(); ++i) {
            const auto& want = reference[c.next + i];
            EXPECT_EQ(resumed[i].first, want.first) << "note " << i;
            EXPECT_EQ(resumed[i].second, want.second - reference[c.next].second) << "note " << i;
        }
    }
}

}  // namespace
