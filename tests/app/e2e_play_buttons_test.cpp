// The play and pause buttons and the play's start check end to end: the
// window and the program's own command server in this process, with a
// capture device as the synthesizer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <random>
#include <string>

#include "app/MidiWin.h"
#include "app/PlayerStateMachine.h"
#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "tests/app/other_user.h"
#include "tests/app/server_window.h"
#include "tests/common/test_util.h"

namespace {

// Bars of 4/4 at the tempo of a song without tempo lines (120 bpm), division
// 240: a quarter note on every beat. Long enough that no play of a test ends
// by itself unless its end bar says so.
const int kBars = 64;

void writeSong(const std::string& path) {
    DL_LIST list;
    unsigned count = 0;
    for (unsigned bar = 1; bar <= kBars; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            const unsigned long tick = ((bar - 1) * 4 + beat - 1) * 240UL;
            list.append((midiUtils::makeEvent(tick, ++count, bar, beat, 0, 0x90) + "3c64").c_str());
            list.append(
                (midiUtils::makeEvent(tick + 120, ++count, bar, beat, 0, 0x80) + "3c00").c_str());
        }
    }
    ASSERT_GE(midiUtils::writeDump(path.c_str(), &list, 1, 240), 0);
}

class PlayButtonsOnServer : public guitest::ServerWindowTest {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(openOnServer("quorin-play-buttons", synth));
        const std::string song = dir + "/quarter notes.dmp";
        ASSERT_NO_FATAL_FAILURE(writeSong(song));
        wxTEST_DIALOG(menu(ID_LOAD_DUMP), guitest::ChooseFile(wxString::FromUTF8(song)));
        ASSERT_TRUE(guitest::runUntil([&] {
            return win->fileName == wxString::FromUTF8(song) && win->endbarCtl->GetValue() == kEnd;
        }));
    }

    void TearDown() override {
        chmod(dir.c_str(), 0700);
        guitest::ServerWindowTest::TearDown();
    }

    // Waits until every reply to the commands sent so far is applied: the
    // server answers in order, and the bar count comes last.
    void settle() {
        win->endbarCtl->Clear();
        win->output2Server("NOBARS");
        ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == kEnd; }));
    }

    // A play runs on the server and has not been told to stop or pause.
    bool serverPlays() { return server->playerRunning() && server->pMidi->error == 0; }

    // Waits until the server has served every command sent so far, no play
    // is closing, and the window has heard the end of every play but the one
    // that runs.
    void settlePlays() {
        ASSERT_NO_FATAL_FAILURE(settle());
        ASSERT_TRUE(guitest::runUntil([&] {
            const bool closing = server->playerRunning() && server->pMidi->error != 0;
            return !closing && win->playTracker.playsPending() == (serverPlays() ? 1 : 0);
        })) << "plays the window waits for: "
            << win->playTracker.playsPending();
    }

    // The buttons and menus show what the server does: a play that sounds,
    // a pause, or nothing.
    void expectButtonsShowTheServer() {
        if (serverPlays()) {
            EXPECT_TRUE(quorinapp::playSounds(win->playerState)) << win->playerState;
            EXPECT_EQ(win->playButton->GetLabel(), win->msg(111));
            EXPECT_EQ(win->playButton->GetBackgroundColour(), wxColour(255, 0, 0));
            EXPECT_TRUE(win->pauseButton->IsEnabled());
            EXPECT_FALSE(win->GetMenuBar()->IsEnabled(ID_LOAD));
            if (win->playerState == PLAYER_RESUMED) {
                EXPECT_EQ(win->pauseButton->GetLabel(), win->msg(182));
                EXPECT_EQ(win->pauseButton->GetBackgroundColour(), wxColour(0, 255, 255));
            }
        } else if (win->playerState == PLAYER_PAUSED) {
            EXPECT_EQ(win->playButton->GetLabel(), win->msg(111));
            EXPECT_TRUE(win->pauseButton->IsEnabled());
            EXPECT_EQ(win->pauseButton->GetLabel(), win->msg(183));
            EXPECT_EQ(win->pauseButton->GetBackgroundColour(), wxColour(255, 255, 0));
            EXPECT_FALSE(win->GetMenuBar()->IsEnabled(ID_LOAD));
        } else {
            EXPECT_EQ(win->playerState, PLAYER_STOPPED);
            guitest::expectStoppedButtons(win);
        }
    }

    void startPlay() {
        press(win->playButton);
        ASSERT_EQ(win->playerState, PLAYER_PLAYING);
        ASSERT_TRUE(guitest::runUntil([&] { return noteArrived(); }));
    }

    int notesArrived() {
        int notes = 0;
        for (const auto& m : synth->shortMessages()) {
            if (!m.empty() && (m[0] & 0xf0) == 0x90) ++notes;
        }
        return notes;
    }
    bool noteArrived() { return notesArrived() > 0; }

    std::shared_ptr<platform::CaptureDevice> synth =
        std::make_shared<platform::CaptureDevice>("", true);
    const wxString kEnd = wxString::Format("%d", kBars);
};

// In a pause the play button stops: nothing more is played, the server's
// answer shows no error, and the buttons show the stopped state.
TEST_F(PlayButtonsOnServer, StopInAPauseStopsAndPlaysNothing) {
    ASSERT_NO_FATAL_FAILURE(startPlay());
    press(win->pauseButton);
    ASSERT_EQ(win->playerState, PLAYER_PAUSED);
    ASSERT_TRUE(guitest::runUntil([&] { return !server->playerRunning(); }));
    ASSERT_NO_FATAL_FAILURE(settle());
    const size_t heard = synth->size();

    press(win->playButton);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
    ASSERT_NO_FATAL_FAILURE(settle());
    EXPECT_FALSE(server->playerRunning());
    EXPECT_EQ(synth->size(), heard) << "nothing is played";
    EXPECT_EQ(synth->openCount(), 0);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
    guitest::expectStoppedButtons(win);
    EXPECT_EQ(win->textMsgs->GetValue().Find("Error="), wxNOT_FOUND) << win->textMsgs->GetValue();
}

// Where the song's bars cannot be dumped (a data folder the server cannot
// write), the play starts unchecked and without a box, and the next play of
// the same song does not ask again.
TEST_F(PlayButtonsOnServer, AnUnwritableDataFolderLeavesThePlayUnchecked) {
    // Bar 2 has no fifth beat: a check would refuse it.
    win->startbarCtl->SetValue("2:5");
    win->endbarCtl->SetValue("3");
    ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
    for (int play = 1; play <= 2; ++play) {
        SCOPED_TRACE(play);
        guitest::clearModalDialogs();
        {
            guitest::OtherUser user;
            if (!user.ok) GTEST_SKIP() << "no other user's rights to take";
            press(win->playButton);
        }
        EXPECT_TRUE(guitest::modalDialogs().empty());
        EXPECT_EQ(win->playerState, PLAYER_PLAYING);
        EXPECT_TRUE(guitest::runUntil([&] { return win->playerState == PLAYER_STOPPED; }))
            << "the play runs to its end";
        EXPECT_FALSE(testutil::fileExists(dir + "/_quorin1_.dmp"));
        // The server's refusal is told in the message area of the play that
        // asked for the dump.
        EXPECT_EQ(win->textMsgs->GetValue().Contains("temp file could not be dumped"), play == 1)
            << win->textMsgs->GetValue();
    }
}

// Presses that follow each other at once each act on their own play: a
// resume while the paused play still closes goes on from the pause; a play
// right after a stop starts, and the stopped play's end does not stop the
// window.
TEST_F(PlayButtonsOnServer, QuickPressesActOnTheirOwnPlays) {
    struct Row {
        const char* presses;
        int state;
    };
    const Row rows[] = {
        {"ZZ", PLAYER_RESUMED},   {"PP", PLAYER_PLAYING},  {"ZZZ", PLAYER_PAUSED},
        {"ZP", PLAYER_STOPPED},   {"ZPP", PLAYER_PLAYING}, {"PPP", PLAYER_STOPPED},
        {"PPPP", PLAYER_PLAYING},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.presses);
        ASSERT_NO_FATAL_FAILURE(startPlay());
        for (const char* c = row.presses; *c != '\0'; ++c) {
            press(*c == 'P' ? win->playButton : win->pauseButton);
        }
        ASSERT_NO_FATAL_FAILURE(settlePlays());
        EXPECT_EQ(win->playerState, row.state);
        expectButtonsShowTheServer();
        EXPECT_EQ(win->textMsgs->GetValue().Find("Error="), wxNOT_FOUND)
            << win->textMsgs->GetValue();
        // The next row starts from a stopped window.
        if (win->playerState != PLAYER_STOPPED) press(win->playButton);
        ASSERT_NO_FATAL_FAILURE(settlePlays());
        ASSERT_EQ(win->playerState, PLAYER_STOPPED);
        ASSERT_FALSE(server->playerRunning());
    }
}

// A resume pressed while the paused play still closes goes on where the
// pause left the play, not at the start bar.
TEST_F(PlayButtonsOnServer, AQuickResumeGoesOnFromThePause) {
    ASSERT_NO_FATAL_FAILURE(startPlay());
    // Past the first bar.
    ASSERT_TRUE(guitest::runUntil([&] { return notesArrived() >= 6; }));
    press(win->pauseButton);
    press(win->pauseButton);
    ASSERT_NO_FATAL_FAILURE(settlePlays());
    EXPECT_EQ(win->playerState, PLAYER_RESUMED);
    EXPECT_TRUE(serverPlays());
    EXPECT_GT(server->pMidi->startBar, 1u) << "the resumed play starts where the pause was";
    expectButtonsShowTheServer();
}

// Random presses of the enabled buttons, in bursts with short gaps or none,
// the same presses at every run: once a burst has settled, the buttons and
// menus show what the server does.
TEST_F(PlayButtonsOnServer, AStormOfPressesEndsWithTheButtonsShowingTheServer) {
    std::mt19937 random(20261215);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    ASSERT_NO_FATAL_FAILURE(startPlay());
    for (int burst = 0; burst < 8; ++burst) {
        SCOPED_TRACE(burst);
        std::string presses;
        for (int n = 1 + pick(5); n > 0; --n) {
            const bool pause = win->pauseButton->IsEnabled() && pick(2) == 0;
            presses += pause ? 'Z' : 'P';
            press(pause ? win->pauseButton : win->playButton);
            // Gaps of none to 150 ms.
            const int gap = pick(4) * 50;
            if (gap > 0) guitest::runUntil([] { return false; }, gap);
        }
        SCOPED_TRACE(presses);
        ASSERT_NO_FATAL_FAILURE(settlePlays());
        expectButtonsShowTheServer();
    }
}

}  // namespace
