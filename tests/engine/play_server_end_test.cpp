// The end of a play through the real server, on the hand clock: "Play over"
// comes once the range's last beat has sounded out, whatever rest follows,
// and while the play closes the server answers every press at once: a pause
// is refused, a stop, a new play or a resume cuts the sounding out, so none
// waits longer than the play's tail.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/midi.h"
#include "engine/midiserver.h"
#include "tests/engine/play_server.h"

namespace {

using testutil::eightBars;

// Eight bars of quarters without bars 2 to 4: a rest of three bars after bar 1.
std::vector<std::string> restAfterBar1() { return testutil::eightBarsWithRest(2, 5); }

class PlayClosingTest : public testutil::PlayServerTest {
protected:
    void SetUp() override {
        PlayServerTest::SetUp();
        if (HasFatalFailure()) return;
        clock->onTick = [this](unsigned long elapsed) {
            {
                // Each play has a thread of its own (whose id a later one may reuse).
                thread_local unsigned long generation = 0;
                thread_local size_t index = 0;
                std::lock_guard<std::mutex> lock(mutex_);
                if (generation != generation_ || index == 0) {
                    plays_.push_back({elapsed, elapsed});
                    generation = generation_;
                    index = plays_.size();
                }
                plays_[index - 1].last = elapsed;
            }
            gate.onTick();
        };
    }

    // The clock's time (ms) at the first and the last tick of each play, in
    // the order the plays ran.
    struct Span {
        unsigned long first = 0;
        unsigned long last = 0;
    };
    std::vector<Span> plays() {
        std::lock_guard<std::mutex> lock(mutex_);
        return plays_;
    }
    void forgetPlays() {
        std::lock_guard<std::mutex> lock(mutex_);
        plays_.clear();
        ++generation_;
    }

    // Waits until the server has set the song's error field (a press that
    // stops the play reached it).
    bool waitStopped() {
        const auto until = std::chrono::steady_clock::now() + testutil::kPatience;
        while (h.server->pMidi->error == 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::vector<Span> plays_;
    unsigned long generation_ = 1;
};

// At 120 bpm the end of bar 1 is at 2000 ms: with a rest of three bars after
// it "Play over" comes as it does where bar 2 begins with a note, after the
// tail, and nothing after the range sounds.
TEST_F(PlayClosingTest, PlayOverComesWithTheRangesEndWhateverRestFollows) {
    for (const auto& song : {restAfterBar1(), eightBars()}) {
        load(song);
        cmd("ENDBAR=1");
        capture->clear();
        forgetPlays();
        playThrough();
        EXPECT_EQ(notesOn(), (std::vector<int>{40, 41, 42, 43}));
        const std::vector<Span> p = plays();
        ASSERT_EQ(p.size(), 1u);
        EXPECT_NEAR(static_cast<double>(p[0].last - p[0].first), 2000.0 + MIDI::playTailMs, 3.0);
        EXPECT_TRUE(endsSilent());
    }
}

// Held at clock 900, after the note of 1:4 has ended and before bar 1 is over
// at 960 (125 ms later), with a rest of three bars to come: the play is
// closing. Each press is answered, and NOBARS after it at once, and the
// closing play lasts no longer than its tail after a press that stops it.
TEST_F(PlayClosingTest, APressWhileThePlayClosesIsAnsweredWithinTheTail) {
    const unsigned long tail = MIDI::playTailMs;
    const struct {
        const char* name;
        std::vector<std::string> presses;
        std::vector<std::string> replies;  // then NOBARS's
        bool cut;                          // the sounding out is cut short
        std::vector<int> after;            // the notes of the play a press started
        int plays;                         // the plays that end
    } cases[] = {
        {"Pause", {"PAUSE"}, {"ERROR=Nothing to be paused"}, false, {}, 1},
        {"Stop", {"INTERRUPT"}, {"OK=Interrupted"}, true, {}, 1},
        {"Play", {"PLAY"}, {"OK=Playing"}, true, {40, 41, 42, 43}, 2},
        {"Resume", {"RESUME"}, {"OK=Playing"}, true, {}, 2},
        {"Pause, then Resume",
         {"PAUSE", "RESUME"},
         {"ERROR=Nothing to be paused", "OK=Playing"},
         true,
         {},
         2},
        {"Stop, then Play",
         {"INTERRUPT", "PLAY"},
         {"OK=Interrupted", "OK=Playing"},
         true,
         {40, 41, 42, 43},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(restAfterBar1());
        cmd("ENDBAR=1");
        forgetPlays();
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(900));
        const unsigned long heldAt = plays().back().last;
        capture->clear();
        std::vector<std::string> replies;
        for (const std::string& press : c.presses) {
            if (press == "PLAY" || press == "RESUME") {
                // The server waits for the closing play, which the gate holds.
                ASSERT_GT(h.client.send(press), 0);
                ASSERT_TRUE(waitStopped());
            } else {
                for (const std::string& r : cmd(press)) replies.push_back(r);
            }
        }
        gate.release();
        for (const std::string& r : cmd("NOBARS")) replies.push_back(r);
        std::vector<std::string> expected = c.replies;
        expected.push_back("OK=Nobars=8");
        EXPECT_EQ(replies, expected);
        for (int i = 0; i < c.plays; ++i) ASSERT_TRUE(waitPlayOver());
        const std::vector<Span> p = plays();
        ASSERT_FALSE(p.empty());
        const double closed = static_cast<double>(p[0].last - heldAt);
        if (c.cut) {
            EXPECT_GE(closed, tail);
            EXPECT_LE(closed, tail + 13.0);
        } else {
            EXPECT_NEAR(closed, 125.0 + tail, 3.0);
        }
        EXPECT_EQ(notesOn(), c.after);
        EXPECT_TRUE(endsSilent());
    }
}

}  // namespace
