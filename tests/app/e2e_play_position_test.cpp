// The Bar:beat and play-time fields through the window and the program's own
// command server in this process, on the hand clock: a gate holds the player
// at a chosen moment while the buttons are pressed, and the capture device
// notes what each play sounds.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/gauge.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "engine/timer.h"
#include "tests/app/server_window.h"
#include "tests/engine/play_server.h"
#include "tests/engine/stamped_capture.h"

namespace {

// Where the first play of each case is held: 4:2 is due at clock 3120, 6.5 s
// into the play at 120 bpm.
const unsigned long kAt4Beat2 = 3120;

class PlayPositionOnServer : public guitest::ServerWindowTest {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        clock = std::make_unique<HandClock>();
        clock->onTick = [this](unsigned long elapsed) {
            gate.onTick();
            next.onTick();
            stamped.onTick(elapsed);
        };
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-play-position", synth));
        ASSERT_NO_FATAL_FAILURE(loadSong());
    }

    void TearDown() override {
        gate.release();
        next.release();
        guitest::ServerWindowTest::TearDown();
        clock.reset();
    }

    // Eight bars of 4/4 at 120 bpm, a quarter note 40 + k on every beat k.
    void loadSong() {
        DL_LIST list;
        unsigned count = 0;
        for (unsigned k = 0; k < 32; ++k) {
            char on[8];
            char off[8];
            std::snprintf(on, sizeof on, "%02x64", 40 + k);
            std::snprintf(off, sizeof off, "%02x00", 40 + k);
            const unsigned bar = k / 4 + 1;
            const unsigned beat = k % 4 + 1;
            list.append(
                (midiUtils::makeEvent(240UL * k, ++count, bar, beat, 0, 0x90) + on).c_str());
            list.append(
                (midiUtils::makeEvent(240UL * k + 120, ++count, bar, beat, 0, 0x80) + off).c_str());
        }
        const std::string path = dir + "/steady.dmp";
        ASSERT_GE(midiUtils::writeDump(path.c_str(), &list, 1, 240), 0);
        ASSERT_NO_FATAL_FAILURE(loadThroughMenu(path, ID_LOAD_DUMP));
        ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "8"; }));
    }

    // Waits until no play runs and every play and pause asked for is answered.
    void settle() {
        ASSERT_TRUE(guitest::runUntil([&] {
            return !server->playerRunning() && win->playTracker.playsPending() == 0 &&
                   win->playTracker.pausesPending() == 0;
        }));
    }

    // Plays from 1:1 until the play is held at 4:2 and the window shows it.
    void playTo4Beat2() {
        win->startbarCtl->SetValue("1");
        win->endbarCtl->SetValue("8");
        win->countInCtl->SetValue("0");
        gate.arm(kAt4Beat2);
        ASSERT_TRUE(press(win->playButton));
        ASSERT_TRUE(gate.waitHeld());
        ASSERT_TRUE(guitest::runUntil([&] { return win->currentBar->GetValue() == "4:2"; }));
        ASSERT_NE(win->playTime->GetValue(), "");
    }

    void expectPlace(const char* barBeat, const char* time, int bar) {
        EXPECT_EQ(win->currentBar->GetValue().utf8_string(), barBeat);
        EXPECT_EQ(win->playTime->GetValue().utf8_string(), time);
        EXPECT_EQ(win->playGauge->GetValue(), bar);
    }

    // Presses Stop and waits until the server has taken it, so the held
    // play stops where it is held once it is let go.
    void stopHeldPlay() {
        ASSERT_TRUE(press(win->playButton));
        ASSERT_TRUE(guitest::runUntil([&] { return server->pMidi->error != 0; }));
    }

    // Presses Pause and waits for the server's answer, so the held play
    // pauses where it is held.
    void pauseHeldPlay() {
        ASSERT_TRUE(press(win->pauseButton));
        ASSERT_TRUE(guitest::runUntil([&] { return win->playTracker.pausesPending() == 0; }));
        ASSERT_EQ(win->playerState, PLAYER_PAUSED);
    }

    std::vector<int> keysPlayed() const {
        std::vector<int> keys;
        for (const auto& on : stamped.ons(0x90)) keys.push_back(on.first);
        return keys;
    }

    std::shared_ptr<platform::CaptureDevice> synth =
        std::make_shared<platform::CaptureDevice>("", true);
    testutil::StampedCapture stamped{synth};
    std::unique_ptr<HandClock> clock;
    testutil::Gate gate;
    // A second hold, for the play after the one the first holds.
    testutil::Gate next;
};

// A play held at 4:2 and stopped; then Play, and Pause at a moment of the new
// play (clock value; with a count-in, of the count-in). Until the play's
// first position notice the fields show its start and the time 0, and so
// they stay in the pause; Resume goes on from there (the beat's start). At
// 150 ms the first notice has come and shows the place.
TEST_F(PlayPositionOnServer, AQuickPauseAfterPlayShowsWhereResumeGoesOn) {
    const struct {
        const char* what;
        const char* start;
        const char* countIn;
        unsigned long hold;
        const char* barBeat;
        const char* time;
        int bar;
        std::vector<int> resumed;
    } cases[] = {
        {"at once", "1", "0", 0, "1:1", "0:00:00", 1, {40, 41, 42, 43}},
        {"50 ms on", "1", "0", 24, "1:1", "0:00:00", 1, {40, 41, 42, 43}},
        {"150 ms on", "1", "0", 72, "1:1", "0:00:01", 1, {40, 41, 42, 43}},
        {"from bar 3", "3", "0", 1920, "3:1", "0:00:00", 3, {48, 49, 50, 51}},
        {"from 3:2", "3:2", "0", 2160, "3:2", "0:00:00", 3, {49, 50, 51}},
        {"in the count-in", "1", "1", 0, "1:1", "0:00:00", 1, {40, 41, 42, 43}},
        {"in the count-in, from bar 3", "3", "1", 0, "3:1", "0:00:00", 3, {48, 49, 50, 51}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(playTo4Beat2());
        ASSERT_NO_FATAL_FAILURE(stopHeldPlay());
        gate.release();
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(win->currentBar->GetValue(), "4:2");

        win->startbarCtl->SetValue(c.start);
        win->endbarCtl->SetValue(wxString(c.start).BeforeFirst(':'));
        win->countInCtl->SetValue(c.countIn);
        gate.arm(c.hold);
        ASSERT_TRUE(press(win->playButton));
        {
            SCOPED_TRACE("at Play");
            expectPlace(c.barBeat, "0:00:00", c.bar);
        }
        ASSERT_TRUE(gate.waitHeld());
        ASSERT_NO_FATAL_FAILURE(pauseHeldPlay());
        gate.release();
        ASSERT_NO_FATAL_FAILURE(settle());
        {
            SCOPED_TRACE("paused");
            expectPlace(c.barBeat, c.time, c.bar);
        }

        stamped.clear();
        ASSERT_TRUE(press(win->pauseButton));
        {
            SCOPED_TRACE("at Resume");
            expectPlace(c.barBeat, c.time, c.bar);
        }
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(keysPlayed(), c.resumed);
        EXPECT_EQ(win->playerState, PLAYER_STOPPED);
        guitest::expectStoppedButtons(win);
    }
}

// Stop and Play pressed while the stopped play is still held: its last
// notice comes after the new play was asked for, and is not shown over the
// new play's start.
TEST_F(PlayPositionOnServer, TheStoppedPlaysLastNoticeDoesNotShowOverTheNextPlay) {
    ASSERT_NO_FATAL_FAILURE(playTo4Beat2());
    ASSERT_NO_FATAL_FAILURE(stopHeldPlay());
    win->endbarCtl->SetValue("1");
    ASSERT_TRUE(press(win->playButton));
    expectPlace("1:1", "0:00:00", 1);
    // The stopped play passes this hold once it is let go; the new one,
    // which starts from clock 0, is held at its third ms.
    next.arm(1, 2);
    gate.release();
    ASSERT_TRUE(next.waitHeld());
    // The stopped play's end is heard, and with it all it sent.
    ASSERT_TRUE(guitest::runUntil([&] { return win->playTracker.playsPending() == 1; }));
    expectPlace("1:1", "0:00:00", 1);

    ASSERT_NO_FATAL_FAILURE(pauseHeldPlay());
    next.release();
    ASSERT_NO_FATAL_FAILURE(settle());
    expectPlace("1:1", "0:00:00", 1);
    stamped.clear();
    ASSERT_TRUE(press(win->pauseButton));
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(keysPlayed(), (std::vector<int>{40, 41, 42, 43}));
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
}

}  // namespace
