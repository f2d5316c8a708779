// The count-in before a start whose first bar or beats are skipped, on the
// hand clock: the clicks take the tempo and the signature in force at the
// first beat the play sounds, so that the clicks, their lead into the song
// and the music agree.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/practice_fixture.h"

namespace {

using testutil::kTempo80;
using testutil::PracticeTest;
using testutil::Sent;
using testutil::tickOf;

const char* const kSixEight = "ff580406031808";
const char* const kThreeFour = "ff580403021808";

TEST_F(PracticeTest, ACountInLeadsIntoTheFirstBeatPlayed) {
    const struct {
        const char* what;
        std::vector<std::pair<unsigned long, const char*>> lines;
        const char* skip;
        unsigned startBar, startBeat;
        unsigned clicks;
        double clickMs;  // between clicks, and from the last click to the first note
        double noteMs;   // between the first notes of the song
    } cases[] = {
        // Bar 1 at 120 bpm, 80 from 2:1.
        {"bar 1 skipped, 80 bpm from 2:1",
         {{tickOf(2, 1), kTempo80}},
         "1-1s",
         1,
         1,
         2,
         750.0,
         750.0},
        {"nothing skipped: the opening tempo",
         {{tickOf(2, 1), kTempo80}},
         "",
         1,
         1,
         2,
         500.0,
         500.0},
        {"1:1-1:2 skipped, 80 bpm from 1:3",
         {{tickOf(1, 3), kTempo80}},
         "1:1-1:2s",
         1,
         1,
         3,
         750.0,
         750.0},
        // 6/8 from bar 2: a click on every eighth, the song's quarters two apart.
        {"bar 1 skipped, 6/8 from bar 2",
         {{tickOf(2, 1), kSixEight}},
         "1-1s",
         1,
         1,
         3,
         250.0,
         500.0},
        {"bar 2 skipped from 2, 80 bpm and 3/4 from bar 3",
         {{tickOf(3, 1), kThreeFour}, {tickOf(3, 1), kTempo80}},
         "2-2s",
         2,
         1,
         3,
         750.0,
         750.0},
        {"3:1-3:2 skipped from 3, 80 bpm from 3:3",
         {{tickOf(3, 3), kTempo80}},
         "3:1-3:2s",
         3,
         1,
         2,
         750.0,
         750.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        build(24, c.lines);
        song.setDynamics(c.skip);
        port->sent.clear();
        song.play(0, c.startBar, c.startBeat, 65535, 0, static_cast<int>(c.clicks));
        std::vector<unsigned long> clicks;
        std::vector<unsigned long> notes;
        for (const Sent& s : port->sent) {
            if (s.bytes.size() < 3 || s.bytes[2] == 0) continue;
            if (s.bytes[0] == 0x99) clicks.push_back(s.ms);
            if (s.bytes[0] == 0x90) notes.push_back(s.ms);
        }
        ASSERT_EQ(clicks.size(), c.clicks);
        ASSERT_GE(notes.size(), 3u);
        for (size_t i = 1; i < clicks.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(clicks[i] - clicks[i - 1]), c.clickMs, 1.0) << i;
        }
        EXPECT_NEAR(static_cast<double>(notes[0] - clicks.back()), c.clickMs, 1.0) << "the lead";
        for (size_t i = 1; i < 3; ++i) {
            EXPECT_NEAR(static_cast<double>(notes[i] - notes[i - 1]), c.noteMs, 1.0) << i;
        }
    }
}

}  // namespace
