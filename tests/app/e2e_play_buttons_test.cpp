// The play and pause buttons and the play's start check end to end: the
// window and the program's own command server in this process, with a
// capture device as the synthesizer.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <string>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "tests/app/other_user.h"
#include "tests/app/server_window.h"
#include "tests/common/test_util.h"

namespace {

// Eight bars of 4/4 at the tempo of a song without tempo lines (120 bpm),
// division 240: a quarter note on every beat.
void writeSong(const std::string& path) {
    DL_LIST list;
    unsigned count = 0;
    for (unsigned bar = 1; bar <= 8; ++bar) {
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
        const std::string song = dir + "/eight bars.dmp";
        ASSERT_NO_FATAL_FAILURE(writeSong(song));
        wxTEST_DIALOG(menu(ID_LOAD_DUMP), guitest::ChooseFile(wxString::FromUTF8(song)));
        ASSERT_TRUE(guitest::runUntil([&] {
            return win->fileName == wxString::FromUTF8(song) && win->endbarCtl->GetValue() == "8";
        }));
    }

    void TearDown() override {
        chmod(dir.c_str(), 0700);
        guitest::ServerWindowTest::TearDown();
    }

    void press(wxButton* button) {
        wxCommandEvent click(wxEVT_BUTTON, button->GetId());
        click.SetEventObject(button);
        button->GetEventHandler()->ProcessEvent(click);
    }

    // Waits until every reply to the commands sent so far is applied: the
    // server answers in order, and the bar count comes last.
    void settle() {
        win->endbarCtl->Clear();
        win->output2Server("NOBARS");
        ASSERT_TRUE(guitest::runUntil([&] { return win->endbarCtl->GetValue() == "8"; }));
    }

    bool noteArrived() {
        for (const auto& m : synth->shortMessages()) {
            if (!m.empty() && (m[0] & 0xf0) == 0x90) return true;
        }
        return false;
    }

    std::shared_ptr<platform::CaptureDevice> synth =
        std::make_shared<platform::CaptureDevice>("", true);
};

// In a pause the play button stops: nothing more is played, the server's
// answer shows no error, and the buttons show the stopped state.
TEST_F(PlayButtonsOnServer, StopInAPauseStopsAndPlaysNothing) {
    press(win->playButton);
    ASSERT_EQ(win->playerState, PLAYER_PLAYING);
    ASSERT_TRUE(guitest::runUntil([&] { return noteArrived(); }, 10000));
    press(win->pauseButton);
    ASSERT_EQ(win->playerState, PLAYER_PAUSED);
    ASSERT_TRUE(guitest::runUntil([&] { return !server->playerRunning(); }, 10000));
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
        EXPECT_TRUE(guitest::runUntil([&] { return win->playerState == PLAYER_STOPPED; }, 10000))
            << "the play runs to its end";
        EXPECT_FALSE(testutil::fileExists(dir + "/_quorin1_.dmp"));
        // The server's refusal is told in the message area of the play that
        // asked for the dump.
        EXPECT_EQ(win->textMsgs->GetValue().Contains("temp file could not be dumped"), play == 1)
            << win->textMsgs->GetValue();
    }
}

}  // namespace
