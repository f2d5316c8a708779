// The end of a play at the output device, on the hand clock: a play over a
// range is over once the range's last beat has sounded out and the tail after
// it, however far the song's next line lies, at every speed, with an end
// beat and with loops whose last pass ends the range.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/practice_fixture.h"

namespace {

using testutil::keysOf;
using testutil::Ons;
using testutil::PracticeTest;
using testutil::tickOf;

const char* const k3of4 = "ff580403021808";

class RangeEndTest : public PracticeTest {
protected:
    // Quarters 40 + k from the song's start, then a rest, then key 90 at
    // tick `after` (in bars of the song's own signature line, if given).
    void buildWithRest(unsigned quarters, unsigned long after, const char* signature = nullptr) {
        std::vector<std::pair<unsigned long, const char*>> lines;
        if (signature != nullptr) lines.push_back({0, signature});
        lines.push_back({after, "905a64"});
        lines.push_back({after + 120, "805a00"});
        build(quarters, lines);
    }
    // The play's length on the clock, from its start to its end.
    unsigned long lengthOfPlay(unsigned endBar, unsigned endBeat, Ons* on) {
        const unsigned long t = clock.elapsed();
        *on = playFrom(1, 1, endBar, endBeat);
        return clock.elapsed() - t;
    }
};

TEST_F(RangeEndTest, APlayEndsWhenItsLastBeatHasSoundedOutWhateverRestFollows) {
    const unsigned long tail = MIDI::playTailMs;
    const struct {
        const char* what;
        unsigned speed;  // percent
        const char* signature;
        const char* loops;
        unsigned quarters;
        unsigned long nextNote;  // tick of the note after the rest
        unsigned endBar, endBeat;
        std::vector<int> keys;
        unsigned long endMs;  // when the range's last beat is over
    } cases[] = {
        {"no rest", 100, nullptr, "", 4, tickOf(2, 1), 1, 0, {40, 41, 42, 43}, 2000},
        {"a beat's rest", 100, nullptr, "", 4, tickOf(2, 2), 1, 0, {40, 41, 42, 43}, 2000},
        {"a bar's rest", 100, nullptr, "", 4, tickOf(3, 1), 1, 0, {40, 41, 42, 43}, 2000},
        {"four bars' rest", 100, nullptr, "", 4, tickOf(6, 1), 1, 0, {40, 41, 42, 43}, 2000},
        {"four bars' rest at 50 %", 50, nullptr, "", 4, tickOf(6, 1), 1, 0, {40, 41, 42, 43}, 4000},
        {"four bars' rest at 200 %",
         200,
         nullptr,
         "",
         4,
         tickOf(6, 1),
         1,
         0,
         {40, 41, 42, 43},
         1000},
        {"end beat 1:2, a rest after it", 100, nullptr, "", 2, tickOf(3, 1), 1, 2, {40, 41}, 1000},
        {"end beat 1:3, itself a rest", 100, nullptr, "", 2, tickOf(3, 1), 1, 3, {40, 41}, 1500},
        {"end bar 1 with two beats in it", 100, nullptr, "", 2, tickOf(3, 1), 1, 0, {40, 41}, 2000},
        {"3/4, four bars' rest", 100, k3of4, "", 3, 5 * 720, 1, 0, {40, 41, 42}, 1500},
        {"1-1/1, four bars' rest",
         100,
         nullptr,
         "1-1/1",
         4,
         tickOf(6, 1),
         1,
         0,
         {40, 41, 42, 43, 40, 41, 42, 43},
         4000},
        {"1-1/2 at 200 %, four bars' rest",
         200,
         nullptr,
         "1-1/2",
         4,
         tickOf(6, 1),
         1,
         0,
         {40, 41, 42, 43, 40, 41, 42, 43, 40, 41, 42, 43},
         3000},
        {"1-1:2/1 with end 1:2, a rest after it",
         100,
         nullptr,
         "1-1:2/1",
         2,
         tickOf(3, 1),
         1,
         2,
         {40, 41, 40, 41},
         2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        buildWithRest(c.quarters, c.nextNote, c.signature);
        song.setTempo(c.speed);
        song.setLoops(c.loops);
        Ons on;
        const unsigned long length = lengthOfPlay(c.endBar, c.endBeat, &on);
        EXPECT_EQ(keysOf(on), c.keys);
        EXPECT_NEAR(static_cast<double>(length), static_cast<double>(c.endMs + tail), 2.0);
        EXPECT_TRUE(song.playState.closing);
    }
    song.setTempo(100);
}

// A pause while the last beat sounds out before a rest finds nothing more to
// play, as it does before a note (the play records that it ran out).
TEST_F(RangeEndTest, APauseAsTheLastBeatSoundsOutBeforeARestResumesToNothing) {
    for (unsigned long pauseMs : {1800UL, 1999UL, 2100UL}) {
        SCOPED_TRACE(pauseMs);
        buildWithRest(4, tickOf(6, 1));
        playPaused(1, 0, pauseMs);
        EXPECT_TRUE(resume().empty());
        EXPECT_TRUE(resume().empty());
    }
}

}  // namespace
