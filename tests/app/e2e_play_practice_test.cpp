// The practice settings through the window and the program's own command
// server in this process, on the hand clock: the capture device notes each
// message with the clock's time, and a gate holds the player at a chosen
// moment while the buttons are pressed.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "engine/timer.h"
#include "tests/app/server_window.h"
#include "tests/common/test_util.h"
#include "tests/engine/play_server.h"
#include "tests/engine/stamped_capture.h"

namespace {

using Ons = std::vector<std::pair<int, unsigned long>>;

const char* const kTempo100 = "ff51030927c0";
const char* const kTempo80 = "ff51030b71b0";

class PracticeOnServer : public guitest::ServerWindowTest {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        clock = std::make_unique<HandClock>();
        clock->onTick = [this](unsigned long elapsed) {
            gate.onTick();
            stamped.onTick(elapsed);
        };
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-practice", synth));
    }

    void TearDown() override {
        gate.release();
        guitest::ServerWindowTest::TearDown();
        clock.reset();
    }

    // Eight bars of 4/4, a quarter note 40 + k on every beat k (but for a
    // rest of the bars from restFrom up to restTo), after the lines given
    // (tick, data), loaded through the File menu.
    void loadSong(const std::vector<std::pair<unsigned long, const char*>>& lines = {},
                  unsigned restFrom = 0, unsigned restTo = 0) {
        DL_LIST list;
        unsigned count = 0;
        // A dump is taken as it is written: its lines in order, numbered.
        auto line = [&](unsigned long tick, unsigned status, const std::string& data) {
            const auto bar = static_cast<unsigned>(tick / 960 + 1);
            const auto beat = static_cast<unsigned>(tick % 960 / 240 + 1);
            list.append((midiUtils::makeEvent(tick, ++count, bar, beat, 0, status) + data).c_str());
        };
        for (const auto& l : lines) line(l.first, 0xff, l.second + 2);
        for (unsigned k = 0; k < 32; ++k) {
            if (k / 4 + 1 >= restFrom && k / 4 + 1 < restTo) continue;
            char on[8];
            char off[8];
            std::snprintf(on, sizeof on, "%02x64", 40 + k);
            std::snprintf(off, sizeof off, "%02x00", 40 + k);
            line(240UL * k, 0x90, on);
            line(240UL * k + 120, 0x80, off);
        }
        list.sort();
        const std::string path = dir + "/song " + std::to_string(++songs) + ".dmp";
        ASSERT_GE(midiUtils::writeDump(path.c_str(), &list, 1, 240), 0);
        wxTEST_DIALOG(menu(ID_LOAD_DUMP), guitest::ChooseFile(wxString::FromUTF8(path)));
        ASSERT_TRUE(guitest::runUntil([&] {
            return win->fileName == wxString::FromUTF8(path) && win->endbarCtl->GetValue() == "8";
        }));
    }

    // Waits until the server has served every command sent so far, no play
    // runs, and the window has heard the end of every play.
    void settle() {
        const wxString end = win->endbarCtl->GetValue();
        win->endbarCtl->Clear();
        win->output2Server("NOBARS");
        ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "8"; }));
        win->endbarCtl->SetValue(end);
        ASSERT_TRUE(guitest::runUntil(
            [&] { return !server->playerRunning() && win->playTracker.playsPending() == 0; }));
    }

    // The window shows stopped; a pause that came too late says so (and so
    // may the refusal alsoTold), and nothing else went wrong.
    void expectStoppedAfterALatePause(const char* alsoTold = nullptr) {
        EXPECT_EQ(win->playerState, PLAYER_STOPPED);
        guitest::expectStoppedButtons(win);
        wxString told = win->textMsgs->GetValue();
        told.Replace("Error=Nothing to be paused\n", "");
        if (alsoTold != nullptr) told.Replace(alsoTold, "");
        EXPECT_EQ(told.Find("Error="), wxNOT_FOUND) << told;
    }

    void clearDevice() { stamped.clear(); }
    Ons timedOns(uint8_t status) const { return stamped.ons(status); }

    static std::vector<int> keysOf(const Ons& on) {
        std::vector<int> keys;
        for (const auto& o : on) keys.push_back(o.first);
        return keys;
    }

    static void expectBeats(const Ons& on, double ms) {
        for (size_t i = 1; i < on.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(on[i].second) - static_cast<double>(on[i - 1].second),
                        ms, 2.0)
                << "to key " << on[i].first;
        }
    }

    std::shared_ptr<platform::CaptureDevice> synth =
        std::make_shared<platform::CaptureDevice>("", true);
    testutil::StampedCapture stamped{synth};
    std::unique_ptr<HandClock> clock;
    testutil::Gate gate;
    int songs = 0;
};

// End bar 1 at 120 bpm: 1:4 from clock 720, its note ends at 840, the play's
// last line is due at 960 (2:1, past the end), then its tail. Pause pressed
// once the last beat is played (alone, or Pause and Resume at once) finds
// nothing more to pause: the window shows stopped and nothing of bar 2 is
// played. Pressed in the last beat it pauses, and its Resume plays nothing
// more. With 1-1/1 the first pass's last beat sounds out into the jump
// back: Pause there pauses, and Resume plays the second pass.
TEST_F(PracticeOnServer, APauseOnceTheLastBeatIsPlayedPlaysNothingMore) {
    const std::vector<int> bar1 = {40, 41, 42, 43};
    const std::vector<int> twice = {40, 41, 42, 43, 40, 41, 42, 43};
    const struct {
        const char* what;
        const char* loops;
        unsigned long clock;
        int times;          // the clock reaches it the times-th time
        const char* held;   // presses while the player is held
        int stateHeld;      // the window's state once the presses are answered
        const char* after;  // presses once the play is over
        std::vector<int> keys;
    } cases[] = {
        {"in 1:4", "", 780, 1, "Z", PLAYER_PAUSED, "Z", bar1},
        {"after 1:4's note", "", 900, 1, "Z", PLAYER_STOPPED, "", bar1},
        {"in the tail", "", 1000, 1, "Z", PLAYER_STOPPED, "", bar1},
        {"at the tail's end", "", 1070, 1, "Z", PLAYER_STOPPED, "", bar1},
        {"in 1:4, Pause and Resume", "", 780, 1, "ZZ", PLAYER_RESUMED, "", bar1},
        {"after 1:4's note, Pause and Resume", "", 900, 1, "ZZ", PLAYER_RESUMED, "", bar1},
        {"in the tail, Pause and Resume", "", 1000, 1, "ZZ", PLAYER_RESUMED, "", bar1},
        {"after 1:4's note in the first pass", "1-1/1", 900, 1, "Z", PLAYER_PAUSED, "Z", twice},
        {"after 1:4's note in the last pass", "1-1/1", 900, 2, "Z", PLAYER_STOPPED, "", twice},
        {"in the tail after the last pass", "1-1/1", 1000, 1, "ZZ", PLAYER_RESUMED, "", twice},
    };
    ASSERT_NO_FATAL_FAILURE(loadSong());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win->endbarCtl->SetValue("1");
        win->loopCtl->SetValue(c.loops);
        clearDevice();
        gate.arm(c.clock, c.times);
        press(win->playButton);
        ASSERT_TRUE(gate.waitHeld());
        for (const char* p = c.held; *p != '\0'; ++p) press(win->pauseButton);
        if (c.stateHeld != PLAYER_RESUMED) {
            // The pause's answer comes while the play is held (a resume
            // waits for the held play).
            ASSERT_TRUE(guitest::runUntil([&] { return win->playTracker.pausesPending() == 0; }));
            EXPECT_EQ(win->playerState, c.stateHeld);
        }
        gate.release();
        ASSERT_NO_FATAL_FAILURE(settle());
        for (const char* p = c.after; *p != '\0'; ++p) press(win->pauseButton);
        ASSERT_NO_FATAL_FAILURE(settle());
        EXPECT_EQ(keysOf(timedOns(0x90)), c.keys);
        expectStoppedAfterALatePause();
    }
}

// A paused play greys the song's edits: MIDI > Tempo event cannot be chosen.
// A tempo the server gets meanwhile (as a raw command, since no window path
// sends one) is heard from the resume on: 100 bpm before, 200 after.
TEST_F(PracticeOnServer, ATempoTheServerGetsWhilePausedIsHeardOnResume) {
    ASSERT_NO_FATAL_FAILURE(loadSong({{0, kTempo100}}));
    ASSERT_EQ(guitest::whyNotChoosable(win, ID_SET_TEMPO), "");
    gate.arm(1740);
    press(win->playButton);
    ASSERT_TRUE(gate.waitHeld());
    press(win->pauseButton);
    ASSERT_TRUE(guitest::runUntil([&] { return win->playTracker.pausesPending() == 0; }));
    ASSERT_EQ(win->playerState, PLAYER_PAUSED);
    gate.release();
    ASSERT_TRUE(guitest::runUntil([&] { return !server->playerRunning(); }));
    EXPECT_NE(guitest::whyNotChoosable(win, ID_SET_TEMPO), "");
    win->output2Server("SETTEMPO", "2:1:200");
    clearDevice();
    press(win->pauseButton);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_EQ(win->textMsgs->GetValue().Find("Error="), wxNOT_FOUND) << win->textMsgs->GetValue();
    const Ons on = timedOns(0x90);
    std::vector<int> keys;
    for (int key = 47; key <= 71; ++key) keys.push_back(key);
    EXPECT_EQ(keysOf(on), keys);
    expectBeats(on, 300.0);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
}

// With bar 1 skipped and a count-in of two, the clicks, their lead into the
// song and the music all go at the 80 bpm of bar 2.
TEST_F(PracticeOnServer, ACountInBeforeASkippedBarClicksAtTheFirstBeatPlayed) {
    ASSERT_NO_FATAL_FAILURE(loadSong({{960, kTempo80}}));
    win->dynamicsCtl->SetValue("1-1s");
    win->countInCtl->SetValue("2");
    win->endbarCtl->SetValue("2");
    clearDevice();
    press(win->playButton);
    ASSERT_NO_FATAL_FAILURE(settle());
    const Ons clicks = timedOns(0x99);
    const Ons notes = timedOns(0x90);
    ASSERT_EQ(clicks.size(), 2u);
    ASSERT_EQ(keysOf(notes), (std::vector<int>{44, 45, 46, 47}));
    expectBeats(clicks, 750.0);
    expectBeats({clicks.back(), notes.front()}, 750.0);
    expectBeats(notes, 750.0);
}

// Loops that name their beats nest as those in whole bars do: bars 2 and 3
// twice with bar 3 twice in each pass; no box, and every beat in time.
TEST_F(PracticeOnServer, LoopsThatNameTheirBeatsNest) {
    ASSERT_NO_FATAL_FAILURE(loadSong());
    win->loopCtl->SetValue("2:1-3:4/1,3-3/1");
    win->endbarCtl->SetValue("4");
    clearDevice();
    press(win->playButton);
    ASSERT_NO_FATAL_FAILURE(settle());
    ASSERT_NE(server->pMidi->loops, nullptr) << "the window sent them";
    EXPECT_STREQ(server->pMidi->loops, "2:1-3:4/1,3-3/1");
    std::vector<int> keys;
    for (unsigned bar : {1u, 2u, 3u, 3u, 2u, 3u, 3u, 4u}) {
        for (unsigned beat = 0; beat < 4; ++beat) {
            keys.push_back(static_cast<int>(40 + (bar - 1) * 4 + beat));
        }
    }
    const Ons on = timedOns(0x90);
    EXPECT_EQ(keysOf(on), keys);
    expectBeats(on, 500.0);
}

// End bar 1 at 120 bpm with a rest of bars 2 to 4: held at clock 900, after
// the note of 1:4 has ended, 125 ms before bar 1 is over, the play closes.
// Whatever is pressed then is answered at once: the closing play lasts no
// longer than its tail after a press that stops it, the window ends stopped
// and the server answers what follows; Pause alone lets the last beat sound
// out, and nothing of bar 5 is ever played.
TEST_F(PracticeOnServer, PressesWhileThePlayClosesBeforeARestAreAnsweredWithinTheTail) {
    const double tail = MIDI::playTailMs;
    const std::vector<int> bar1 = {40, 41, 42, 43};
    const struct {
        const char* what;
        // Z the pause button, R the pause button that stops the play (it
        // reads Resume), P the play button.
        const char* presses;
        bool cut;  // the sounding out is cut short
        std::vector<int> keys;
        // A refusal the window may show besides the late pause's: the Stop
        // after the Resume can come when the resumed play, which has nothing
        // left to play, is already over.
        const char* mayBeTold;
    } cases[] = {
        {"Pause", "Z", false, bar1, nullptr},
        {"Pause and Resume", "ZR", true, bar1, nullptr},
        {"Stop", "P", true, bar1, nullptr},
        {"Pause and Resume, then Stop", "ZRP", true, bar1, "Error=Nothing to interrupt\n"},
        {"Stop, then Play", "PP", true, {40, 41, 42, 43, 40, 41, 42, 43}, nullptr},
    };
    // The clock's time at the last tick of the first play after a mark.
    std::mutex mutex;
    unsigned long generation = 1;
    unsigned long firstPlayEnd = 0;
    clock->onTick = [&](unsigned long elapsed) {
        thread_local unsigned long seen = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (seen == 0 && firstPlayEnd == 0) seen = generation;
            if (seen == generation) firstPlayEnd = elapsed;
        }
        gate.onTick();
        stamped.onTick(elapsed);
    };
    ASSERT_NO_FATAL_FAILURE(loadSong({}, 2, 5));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        win->endbarCtl->SetValue("1");
        win->textMsgs->Clear();
        clearDevice();
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++generation;
            firstPlayEnd = 0;
        }
        gate.arm(900);
        press(win->playButton);
        ASSERT_TRUE(gate.waitHeld());
        unsigned long heldAt = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            heldAt = firstPlayEnd;
        }
        for (const char* p = c.presses; *p != '\0'; ++p) {
            press(*p == 'P' ? win->playButton : win->pauseButton);
            // A press that stops the play reaches the server before the next.
            if (*p != 'Z') {
                ASSERT_TRUE(guitest::runUntil([&] { return server->pMidi->error != 0; }));
            }
        }
        gate.release();
        ASSERT_NO_FATAL_FAILURE(settle());
        double closed = 0.0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            closed = static_cast<double>(firstPlayEnd - heldAt);
        }
        if (c.cut) {
            EXPECT_GE(closed, tail);
            EXPECT_LE(closed, tail + 13.0);
        } else {
            EXPECT_NEAR(closed, 125.0 + tail, 3.0);
        }
        EXPECT_EQ(keysOf(timedOns(0x90)), c.keys);
        expectStoppedAfterALatePause(c.mayBeTold);
    }
}

}  // namespace
