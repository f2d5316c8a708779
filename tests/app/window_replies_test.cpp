// The player window against a stand-in command server on a loopback port:
// the replies it applies to its controls, the commands its play and pause
// buttons send, and how it stops receiving.
#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/spinbutt.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/MidiWin.h"
#include "app/TCPReceiver.h"
#include "base/clsocket.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "platform/midi_out.h"
#include "platform/notifier.h"
#include "tests/app/fake_server.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/app/temp_dump_server.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"

namespace {

using guitest::Commands;
using guitest::FakeServer;

class WindowRepliesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(guitest::enterLanguageFolder("quorin-window", &oldDir, &dir));

        synth = std::make_shared<platform::CaptureDevice>("", true);
        ASSERT_TRUE(platform::setMidiOutOverride(0, synth));
        platform::setMessageSink([this](const std::string& text, const std::string&) {
            std::lock_guard<std::mutex> lock(boxLock);
            boxes.push_back(text);
        });
        config.add("controller", "vol0", "1,7,100");
        guitest::clearModalDialogs();
        guitest::setModalAnswer(wxID_OK);
    }

    void TearDown() override {
        destroyWindow();
        platform::setMessageSink(nullptr);
        platform::clearMidiOutOverrides();
        guitest::leaveLanguageFolder(oldDir, dir);
    }

    // A window connected to the stand-in server, past its device-name requests.
    void openWindow() {
        ASSERT_TRUE(fake.ok);
        win = new MidiWin(&config, fake.port());
        int devices = platform::midiOutDeviceCount();
        ASSERT_TRUE(fake.waitFor(static_cast<size_t>(devices)));
        Commands expected;
        for (int i = 0; i < devices; ++i) expected.push_back("DEVNAME=" + std::to_string(i));
        EXPECT_EQ(fake.take(), expected);
    }

    void destroyWindow() {
        if (!win) return;
        win->Destroy();
        guitest::runUntil([this] {
            wxTheApp->ProcessIdle();
            return !wxTheApp->IsScheduledForDestruction(win);
        });
        win = nullptr;
    }

    // The song loadSong loads.
    wxString song() const { return wxString::FromUTF8(dir + "/song.mid"); }

    // Loads song() through File > Load MIDI file; the stand-in server accepts
    // it. What the load sent is dropped.
    void loadSong() {
        testutil::writeFile(dir + "/song.mid", "MThd");
        wxTEST_DIALOG(guitest::chooseMenu(win, ID_LOAD), guitest::ChooseFile(song()));
        ASSERT_TRUE(
            guitest::runUntil([&] { return win->pendingLoad.empty() && win->fileName == song(); }));
        guitest::sentSoFar(win, fake);
    }

    // Sends a reply and waits until the window has applied it.
    void applied(const std::string& reply, const std::function<bool()>& done) {
        fake.reply(reply);
        EXPECT_TRUE(guitest::runUntil(done)) << reply;
    }

    // A marker reply: once the window shows it, every earlier reply is applied.
    void syncReplies() {
        static int marker = 0;
        wxString bpm = wxString::Format("%d", 1000 + ++marker);
        applied(std::string("INFO=Bpm=") + bpm.utf8_str().data(),
                [&] { return win->bpmCtl->GetValue() == bpm; });
    }

    void press(int buttonId) { guitest::pressButton(win, buttonId); }

    std::vector<std::string> takeBoxes() {
        std::lock_guard<std::mutex> lock(boxLock);
        std::vector<std::string> b;
        b.swap(boxes);
        return b;
    }

    std::string oldDir, dir;
    IniFileWx config;
    FakeServer fake;
    MidiWin* win = nullptr;
    std::shared_ptr<platform::CaptureDevice> synth;
    std::mutex boxLock;
    std::vector<std::string> boxes;
};

TEST_F(WindowRepliesTest, RepliesReachTheirControls) {
    openWindow();
    loadSong();
    applied("OK=Device name=First synth", [&] { return win->midiDevNames->GetCount() == 1; });
    applied("OK=Device name=Second synth", [&] { return win->midiDevNames->GetCount() == 2; });
    EXPECT_EQ(win->midiDevNames->GetString(0), "First synth");
    EXPECT_EQ(win->midiDevNames->GetString(1), "Second synth");
    EXPECT_EQ(win->midiDevNames->GetSelection(), 0);

    applied("OK=Nobars=57", [&] { return win->endbarCtl->GetValue() == "57"; });
    EXPECT_EQ(win->noBars, 57);
    EXPECT_EQ(win->playGauge->GetRange(), 57);

    applied("INFO=Takt=12:3|0:05:07", [&] { return win->currentBar->GetValue() == "12:3"; });
    EXPECT_EQ(win->playGauge->GetValue(), 12);
    EXPECT_EQ(win->playTime->GetValue(), "0:05:07");
    applied("INFO=Takt=7:1", [&] { return win->currentBar->GetValue() == "7:1"; });
    EXPECT_EQ(win->playTime->GetValue(), "");
    EXPECT_EQ(win->playGauge->GetValue(), 7);
    // A bar past the gauge's range fills it without a toolkit assertion.
    applied("INFO=Takt=300:1|0:09:00", [&] { return win->currentBar->GetValue() == "300:1"; });
    EXPECT_EQ(win->playGauge->GetValue(), 57);

    applied("INFO=Beat=0:00:42", [&] { return win->playTime->GetValue() == "0:00:42"; });
    applied("INFO=Measure=3/4", [&] { return win->measureCtl->GetValue() == "3/4"; });
    applied("OK=Number of tracks=3", [&] { return win->numberTracks->GetValue() == "3"; });
    applied("OK=ChannelsUsed=1100000000000001",
            [&] { return win->channelUse->GetValue() == "1100000000000001"; });

    // The key follows the transposition field.
    win->transposeCtl->SetValue("2");
    wxString key = wxString::FromUTF8(midiUtils::getTonality(-3, 2));
    applied("INFO=Keysign=-3", [&] { return win->keySign->GetValue() == key; });
    win->transposeCtl->SetValue("");
    key = wxString::FromUTF8(midiUtils::getTonality(-3, 0));
    applied("INFO=Keysign=-3", [&] { return win->keySign->GetValue() == key; });

    win->textMsgs->Clear();
    win->playButton->Enable(false);
    applied("TEXT=hello", [&] { return win->textMsgs->GetValue() == "Text=hello\n"; });
    EXPECT_TRUE(win->playButton->IsEnabled());
    applied("VOLSTATS=1 60 100 80 3",
            [&] { return win->textMsgs->GetValue().EndsWith("VolStats=1 60 100 80 3\n"); });

    // Unknown and single-field replies change nothing; known ones keep flowing.
    fake.reply("HELLO=World");
    fake.reply("INFO");
    syncReplies();
    EXPECT_EQ(win->textMsgs->GetValue(), "Text=hello\nVolStats=1 60 100 80 3\n");
    EXPECT_TRUE(fake.take().empty());

    // Replies whose text has no line end of its own still take a line each.
    win->textMsgs->Clear();
    fake.reply("POK=Written=/tmp/a.mid");
    fake.reply("OK=MusicXml=score.xml");
    fake.reply("OK=MetronomeFile=metro.mid");
    applied("ERROR=Nothing to interrupt",
            [&] { return win->textMsgs->GetValue().EndsWith("Error=Nothing to interrupt\n"); });
    EXPECT_EQ(win->textMsgs->GetValue(),
              "Written=/tmp/a.mid\nMusicXml=score.xml\nMetronome=metro.mid\n"
              "Error=Nothing to interrupt\n");
}

TEST_F(WindowRepliesTest, ErrorsThatUnloadTheSong) {
    openWindow();
    loadSong();
    applied("ERROR=Already playing", [&] { return win->textMsgs->GetValue().Contains("Already"); });
    EXPECT_EQ(win->fileName, song());
    applied("ERROR=Wrong MIDI file format",
            [&] { return win->textMsgs->GetValue().EndsWith("Error=Wrong MIDI file format\n"); });
    EXPECT_TRUE(win->fileName.empty());

    loadSong();
    applied("ERROR=No MIDI file available", [&] { return win->fileName.empty(); });
    // The next Play shows the no-song box and sends nothing.
    guitest::clearModalDialogs();
    press(ID_PLAY_BUTTON);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(102));
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(WindowRepliesTest, TempDumpRepliesShareOneTimer) {
    openWindow();
    applied("POK=TempFn=./_quorin1_.dmp", [&] { return win->pTimer != nullptr; });
    QRTimer* first = win->pTimer;
    EXPECT_TRUE(first->IsRunning());
    EXPECT_EQ(first->GetInterval(), 500);
    win->timerCount = 5;
    applied("POK=TempFn=./_quorin1_.dmp", [&] { return win->timerCount == 0; });
    EXPECT_EQ(win->pTimer, first);
    EXPECT_TRUE(first->IsRunning());
}

TEST_F(WindowRepliesTest, PlayOnAFreshSongSendsTheSettingsThenPlay) {
    openWindow();
    loadSong();
    synth->clear();
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    EXPECT_EQ(fake.take(), (Commands{"VOLPERCENT=50", "TEMPO=100", "TRANSPOSE=0", "STARTBAR=1",
                                     "ENDBAR=9999", "COUNTIN=0", "FILTER=0", "VOLUME=100", "DYNA",
                                     "RITARDANDO", "DEV=0", "LOOPS", "PLAY"}));
    EXPECT_EQ(win->playerState, PLAYER_PLAYING);
    EXPECT_EQ(win->playButton->GetLabel(), win->msg(111));
    EXPECT_EQ(win->playButton->GetBackgroundColour(), wxColour(255, 0, 0));
    EXPECT_TRUE(win->pauseButton->IsEnabled());
    EXPECT_EQ(win->measureCtl->GetValue(), "") << "a play leaves the time signature as loaded";
    EXPECT_FALSE(win->GetMenuBar()->IsEnabled(ID_LOAD));
    EXPECT_FALSE(win->GetMenuBar()->IsEnabled(ID_SAVE));
    EXPECT_TRUE(win->GetMenuBar()->IsEnabled(ID_QUIT));
    EXPECT_TRUE(takeBoxes().empty());
}

TEST_F(WindowRepliesTest, PlayWithOwnSettingsAndBadValues) {
    synth.reset();
    auto second = std::make_shared<platform::CaptureDevice>("Second capture");
    int secondNo = platform::midiOutDeviceCount();
    ASSERT_TRUE(platform::setMidiOutOverride(secondNo, second));
    openWindow();
    loadSong();
    for (int i = 0; i <= secondNo; ++i) {
        win->midiDevNames->Append(wxString::FromUTF8(platform::midiOutDeviceName(i)));
    }
    win->midiDevNames->SetSelection(secondNo);
    win->speedCtl->SetValue("+5");     // refused: nothing sent
    win->transposeCtl->SetValue("x");  // refused: 0 sent
    win->startbarCtl->SetValue("");    // 1
    win->endbarCtl->SetValue("");      // 99999
    win->countInCtl->SetValue("2");
    win->filterCtl->SetValue("1,10");
    win->volumeCtl->SetValue("");  // 100
    win->dynamicsCtl->SetValue("p:1");
    win->ritardandoCtl->SetValue("q");  // refused
    win->loopCtl->SetValue("2:1-3:4/1");
    win->controllerCtl->SetValue("vol0");
    win->spinButton->SetValue(70);

    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(12)) << ::testing::PrintToString(fake.take());
    std::string dev = "DEV=" + std::to_string(secondNo);
    EXPECT_EQ(fake.take(), (Commands{"VOLPERCENT=70", "TRANSPOSE=0", "STARTBAR=1", "ENDBAR=99999",
                                     "COUNTIN=2", "FILTER=1,10", "VOLUME=100", "DYNA=p:1", dev,
                                     "LOOPS=2:1-3:4/1", "CONTROLLER=1,7,100", "PLAY"}));
    std::vector<std::string> shown = takeBoxes();
    ASSERT_EQ(shown.size(), 3u);
    std::string prefix = win->msg(106).utf8_str().data();
    EXPECT_EQ(shown[0], prefix + "unsigned numeric speed");
    EXPECT_EQ(shown[1], prefix + "numeric transposition");
    EXPECT_EQ(shown[2], prefix + "ritardando/accelerando lists");
}

// Loops that cross are refused with a box before anything goes out, and no
// play starts; nested and touching loops play, whether their ranges name
// their beats or not (the song's bars have four beats: 3-3 is 3:1-3:4). A
// reversed range shows its box, and the play starts without it.
TEST_F(WindowRepliesTest, LoopsThatCrossStartNoPlay) {
    openWindow();
    const std::vector<std::string> song = {midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64",
                                           midiUtils::makeEvent(3840, 1, 5, 1, 0, 0x80) + "3c00"};
    guitest::answerTempDumps(fake, &song);
    const struct {
        const char* loops;
        const char* sent;  // the LOOPS command, null for none
        bool plays, box;
    } rows[] = {
        {"2-4/1,3-5/1", nullptr, false, true},
        {"2:2-3:1/1,3:1-3:2/1", nullptr, false, true},
        {"2:1-3:3/1,3-3/1", nullptr, false, true},
        {"2-5/2,3-3/1", "LOOPS=2-5/2,3-3/1", true, false},
        {"2-2/1,3-3/1", "LOOPS=2-2/1,3-3/1", true, false},
        {"2:1-3:4/1,3-3/1", "LOOPS=2:1-3:4/1,3-3/1", true, false},
        {"3-3/1,2:1-3:4/1", "LOOPS=3-3/1,2:1-3:4/1", true, false},
        {"2-3:7/1,3-3/1", "LOOPS=2-3:7/1,3-3/1", true, false},
        {"3-2/2", nullptr, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.loops);
        loadSong();
        win->loopCtl->SetValue(row.loops);
        press(ID_PLAY_BUTTON);
        const Commands sent = guitest::sentSoFar(win, fake);
        EXPECT_EQ(!sent.empty() && sent.back() == "PLAY", row.plays);
        EXPECT_EQ(win->playerState, row.plays ? PLAYER_PLAYING : PLAYER_IDLE);
        Commands loops;
        for (const std::string& c : sent) {
            if (c.rfind("LOOPS", 0) == 0) loops.push_back(c);
        }
        EXPECT_EQ(loops, row.sent ? Commands{row.sent} : Commands{});
        const std::string box = std::string(win->msg(106).utf8_str().data()) + "loop definitions";
        EXPECT_EQ(takeBoxes(),
                  row.box ? std::vector<std::string>{box} : std::vector<std::string>{});
        if (row.plays) {
            press(ID_PLAY_BUTTON);
            fake.reply("INFO=Play over");
            syncReplies();
            ASSERT_EQ(win->playerState, PLAYER_STOPPED);
        }
    }
    fake.onCommand(nullptr);
}

// Where the song's bars cannot be had, loops that may cross go to the server,
// whose own check answers them: the window refuses nothing it cannot tell.
TEST_F(WindowRepliesTest, LoopsWhoseBarsAreNotKnownGoToTheServer) {
    openWindow();
    win->tempDumpTimeoutMs = 50;
    loadSong();
    win->loopCtl->SetValue("2:1-3:4/1,3-3/1");
    press(ID_PLAY_BUTTON);
    const Commands sent = guitest::sentSoFar(win, fake);
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "LOOPS=2:1-3:4/1,3-3/1"), 1);
    EXPECT_EQ(sent.back(), "PLAY");
    EXPECT_EQ(takeBoxes(), std::vector<std::string>{});
}

// Dynamics and ritardando lists go out as the help page writes them, the
// letter after each range; a range without its letter is refused.
TEST_F(WindowRepliesTest, PracticeListsAsTheHelpPageWritesThem) {
    openWindow();
    const struct {
        const char *dynamics, *ritardando;
        Commands sent;  // the two commands, in their order
        std::vector<std::string> boxes;
    } rows[] = {
        {"3:2-4:4c,9-12p", "9-12r", {"DYNA=3:2-4:4c,9-12p", "RITARDANDO=9-12r"}, {}},
        {"c3:2-4:4,9-12p", "r9-12,14-15a", {"DYNA=c3:2-4:4,9-12p", "RITARDANDO=r9-12,14-15a"}, {}},
        {"9-12", "9-12", {}, {"dynamics list", "ritardando/accelerando lists"}},
    };
    ASSERT_NO_FATAL_FAILURE(loadSong());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.dynamics);
        win->dynamicsCtl->SetValue(row.dynamics);
        win->ritardandoCtl->SetValue(row.ritardando);
        press(ID_PLAY_BUTTON);
        Commands sent = guitest::sentSoFar(win, fake);
        Commands marks;
        for (const std::string& c : sent) {
            if (c.rfind("DYNA", 0) == 0 || c.rfind("RITARDANDO", 0) == 0) marks.push_back(c);
        }
        EXPECT_EQ(marks, row.sent);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.back(), "PLAY") << "the play starts all the same";
        std::vector<std::string> expected;
        for (const std::string& name : row.boxes) {
            expected.push_back(win->msg(106).utf8_str().data() + name);
        }
        EXPECT_EQ(takeBoxes(), expected);
        press(ID_PLAY_BUTTON);
        EXPECT_EQ(guitest::sentSoFar(win, fake), Commands{"INTERRUPT"});
    }
}

TEST_F(WindowRepliesTest, PauseResumeAndStop) {
    openWindow();
    loadSong();
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();

    press(ID_PAUSE_BUTTON);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take(), Commands{"PAUSE"});
    EXPECT_EQ(win->playerState, PLAYER_PAUSED);
    EXPECT_EQ(win->pauseButton->GetLabel(), win->msg(183));
    EXPECT_EQ(win->pauseButton->GetBackgroundColour(), wxColour(255, 255, 0));

    // The paused play reports its end; the window stays paused and sends nothing.
    fake.reply("INFO=Play over");
    syncReplies();
    EXPECT_EQ(win->playerState, PLAYER_PAUSED);
    EXPECT_EQ(fake.count(), 0u);

    press(ID_PAUSE_BUTTON);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take(), Commands{"RESUME"});
    EXPECT_EQ(win->pauseButton->GetLabel(), win->msg(182));
    EXPECT_EQ(win->pauseButton->GetBackgroundColour(), wxColour(0, 255, 255));

    press(ID_PAUSE_BUTTON);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take(), Commands{"PAUSE"});

    // Play while paused stops: the pause has ended the server's play, so
    // nothing goes out, and the buttons show the stopped state.
    press(ID_PLAY_BUTTON);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
    guitest::expectStoppedButtons(win);
    // The end of the paused play may come after the stop; it starts nothing.
    fake.reply("INFO=Play over");
    syncReplies();
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);

    // The next play starts afresh.
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    Commands again = fake.take();
    EXPECT_EQ(again.back(), "PLAY");
    EXPECT_EQ(win->playerState, PLAYER_PLAYING);

    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take(), Commands{"INTERRUPT"});
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
    guitest::expectStoppedButtons(win);
}

TEST_F(WindowRepliesTest, EndOfAPlayStopsTheWindowWithoutAnInterrupt) {
    openWindow();
    loadSong();
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();
    applied("INFO=Play over", [&] { return win->playerState == PLAYER_STOPPED; });
    syncReplies();
    EXPECT_EQ(fake.count(), 0u) << "the play has ended: nothing to interrupt";
    EXPECT_TRUE(win->GetMenuBar()->IsEnabled(ID_LOAD));
    EXPECT_EQ(win->playButton->GetLabel(), win->msg(110));
    EXPECT_EQ(win->playButton->GetBackgroundColour(), wxColour(0, 255, 0));
    EXPECT_FALSE(win->pauseButton->IsEnabled());

    // A stop by the user sends one INTERRUPT; the end it causes sends none.
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take(), Commands{"INTERRUPT"});
    fake.reply("INFO=Play over");
    syncReplies();
    EXPECT_EQ(fake.count(), 0u);
    EXPECT_EQ(win->playerState, PLAYER_STOPPED);
    EXPECT_EQ(win->textMsgs->GetValue().Find("Nothing to interrupt"), wxNOT_FOUND);
}

// Each reply acts on the play it belongs to: the end of a play that was
// stopped or paused leaves a later play alone, and a pause that found
// nothing stops the window it left paused.
TEST_F(WindowRepliesTest, RepliesActOnTheirOwnPlays) {
    struct Row {
        const char* presses;  // P play, Z pause
        std::vector<std::string> replies;
        int state;
    };
    const Row rows[] = {
        // Stop and Play: the stopped play's end comes after the new PLAY.
        {"PPP", {"INFO=Play over"}, PLAYER_PLAYING},
        {"PPP", {"INFO=Play over", "INFO=Play over"}, PLAYER_STOPPED},
        // Pause and Resume: the paused play's end comes after RESUME.
        {"PZZ", {"OK=Paused", "INFO=Play over"}, PLAYER_RESUMED},
        {"PZZ", {"OK=Paused", "INFO=Play over", "INFO=Play over"}, PLAYER_STOPPED},
        // The play had ended by itself before the pause.
        {"PZ", {"INFO=Play over", "ERROR=Nothing to be paused"}, PLAYER_STOPPED},
        {"PZ", {"ERROR=Nothing to be paused", "INFO=Play over"}, PLAYER_STOPPED},
        // The first pause found nothing, the resume started a play, and the
        // second pause paused it.
        {"PZZZ",
         {"INFO=Play over", "ERROR=Nothing to be paused", "OK=Paused", "INFO=Play over"},
         PLAYER_PAUSED},
        // A start that failed.
        {"P", {"ERROR=Cannot start the player"}, PLAYER_STOPPED},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.presses);
        destroyWindow();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
        for (const char* c = row.presses; *c != '\0'; ++c) {
            press(*c == 'P' ? ID_PLAY_BUTTON : ID_PAUSE_BUTTON);
        }
        guitest::sentSoFar(win, fake);
        for (const std::string& reply : row.replies) fake.reply(reply);
        syncReplies();
        EXPECT_EQ(fake.count(), 0u) << "no reply makes the window send anything";
        EXPECT_EQ(win->playerState, row.state);
        EXPECT_EQ(win->GetMenuBar()->IsEnabled(ID_LOAD), !quorinapp::playUnderWay(row.state));
        if (row.state == PLAYER_STOPPED) guitest::expectStoppedButtons(win);
        if (row.state != PLAYER_PLAYING && row.state != PLAYER_RESUMED) continue;
        // The play that goes on ends the window's play when it ends.
        applied("INFO=Play over", [&] { return win->playerState == PLAYER_STOPPED; });
        guitest::expectStoppedButtons(win);
    }
}

TEST_F(WindowRepliesTest, ASynthThatCannotBeHeardIsReportedOnce) {
    openWindow();
    loadSong();
    // Device 0 here is a capture device, which is heard: nothing to say.
    EXPECT_EQ(platform::midiOutSoundProblem(0), "");
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();
    EXPECT_EQ(win->textMsgs->GetValue(), "");

    win->reportSoundProblem("no audio output: no audio driver could be started (pulseaudio, alsa)");
    win->reportSoundProblem("no audio output: no audio driver could be started (pulseaudio, alsa)");
    EXPECT_EQ(win->textMsgs->GetValue(),
              "The built-in synthesizer cannot be heard, the song plays silently: no audio "
              "output: no audio driver could be started (pulseaudio, alsa)\n");
    EXPECT_EQ(platform::midiOutSoundProblem(1), "") << "only the synthesizer is looked at";
}

// The synthesizer is silent: every play starts with the warning as the first
// line of the message area, and the play's own messages leave it there.
TEST_F(WindowRepliesTest, EveryPlayOnASilentSynthStartsWithTheWarning) {
    openWindow();
    loadSong();
    win->soundProblemOf = [](int) { return std::string("no SoundFont"); };
    const wxString warning =
        "The built-in synthesizer cannot be heard, the song plays silently: no SoundFont";
    auto firstLine = [&] { return win->textMsgs->GetLineText(0); };
    for (int play = 1; play <= 3; ++play) {
        SCOPED_TRACE(play);
        press(ID_PLAY_BUTTON);
        ASSERT_TRUE(fake.waitFor(13));
        fake.take();
        EXPECT_EQ(firstLine(), warning);
        // Texts of the song, more than the area shows at once.
        for (int i = 0; i < 20; ++i) fake.reply("TEXT=line " + std::to_string(i));
        syncReplies();
        EXPECT_EQ(firstLine(), warning);
        EXPECT_EQ(win->textMsgs->GetNumberOfLines(), 22) << "the warning once, the texts after it";
        EXPECT_EQ(win->textMsgs->GetLineText(20), "Text=line 19");
        // In view, not scrolled away by the texts after it.
        guitest::runUntil([] { return false; }, 200);
        const wxPoint top = win->textMsgs->PositionToCoords(0);
        EXPECT_GE(top.y, 0);
        EXPECT_LT(top.y, win->textMsgs->GetClientSize().y);
        press(ID_PLAY_BUTTON);  // stop
        ASSERT_TRUE(fake.waitFor(1));
        fake.take();
        fake.reply("INFO=Play over");
        syncReplies();
    }
    // A load clears the area; a synthesizer that is heard gets no warning.
    loadSong();
    win->soundProblemOf = [](int) { return std::string(); };
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();
    fake.reply("TEXT=heard");
    syncReplies();
    EXPECT_EQ(firstLine(), "Text=heard");
}

// The time signature shown is the song's from its load on; a play does not
// replace it by 4/4.
TEST_F(WindowRepliesTest, APlayKeepsTheSongsTimeSignature) {
    openWindow();
    loadSong();
    applied("OK=Measure=3/4", [&] { return win->measureCtl->GetValue() == "3/4"; });
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    fake.take();
    syncReplies();
    EXPECT_EQ(win->measureCtl->GetValue(), "3/4");
    // A change of signature during the play shows.
    applied("INFO=Measure=6/8", [&] { return win->measureCtl->GetValue() == "6/8"; });
}

TEST_F(WindowRepliesTest, MutedSynthGetsHalfVolumeBeforeAPlay) {
    openWindow();
    loadSong();
    synth->setVolume(0);
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(13));
    EXPECT_EQ(synth->volume(), 0x80008000u);

    fake.take();
    press(ID_PLAY_BUTTON);  // stop
    synth->setVolume(0x4ccc4cccu);
    press(ID_PLAY_BUTTON);
    ASSERT_TRUE(fake.waitFor(14));
    EXPECT_EQ(synth->volume(), 0x4ccc4cccu);
}

TEST_F(WindowRepliesTest, WithoutSongEveryPressShowsTheBoxAndTheStateMoves) {
    openWindow();
    const int states[] = {PLAYER_PLAYING, PLAYER_STOPPED, PLAYER_PLAYING};
    for (int expected : states) {
        guitest::clearModalDialogs();
        press(ID_PLAY_BUTTON);
        EXPECT_EQ(win->playerState, expected);
        ASSERT_EQ(guitest::modalDialogs().size(), 1u);
        EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(102));
        EXPECT_EQ(guitest::modalDialogs()[0].caption, "Message");
    }
    EXPECT_EQ(fake.count(), 0u);
    loadSong();
    EXPECT_EQ(win->playerState, PLAYER_IDLE);
}

TEST_F(WindowRepliesTest, NoServerOfItsOwn) {
    // The server of this process could not open its port: the window does
    // not connect to whatever holds it, and says so.
    win = new MidiWin(&config, 0);
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(103));
    EXPECT_EQ(guitest::modalDialogs()[0].caption, win->msg(104));
    EXPECT_EQ(win->pTCPReceiver, nullptr);
    ASSERT_NE(win->psock, nullptr);
    EXPECT_LT(win->psock->handle, 0);
    // A command sent into the unconnected client fails quietly. (No song can
    // be loaded without a server, so the play button cannot send one.)
    guitest::clearModalDialogs();
    EXPECT_LT(win->output2Server("PLAY"), 0);
    EXPECT_TRUE(guitest::modalDialogs().empty());
    EXPECT_EQ(fake.count(), 0u);
}

TEST_F(WindowRepliesTest, NobodyListensOnTheConfiguredPort) {
    SRVSOCKET probe;
    ASSERT_EQ(probe.open(0), 0);
    std::string freePort = std::to_string(probe.getPort());
    probe.close();
    config.add("general", "port", freePort.c_str());
    win = new MidiWin(&config);
    EXPECT_EQ(win->port_number, std::stoi(freePort));
    ASSERT_EQ(guitest::modalDialogs().size(), 1u);
    EXPECT_EQ(guitest::modalDialogs()[0].message, win->msg(103));
    EXPECT_EQ(win->pTCPReceiver, nullptr);
}

TEST_F(WindowRepliesTest, ConfiguredPortIsUsedWhenTheServerPortIsUnknown) {
    config.add("general", "port", std::to_string(fake.port()).c_str());
    win = new MidiWin(&config);
    ASSERT_TRUE(fake.waitFor(1));
    EXPECT_EQ(fake.take()[0], "DEVNAME=0");
    EXPECT_TRUE(guitest::modalDialogs().empty());
    EXPECT_NE(win->pTCPReceiver, nullptr);
}

TEST_F(WindowRepliesTest, CommandTexts) {
    openWindow();
    EXPECT_EQ(win->output2Server(nullptr, "1"), -1);
    EXPECT_EQ(win->output2Server("NOBARS"), 0);
    EXPECT_EQ(win->output2Server("DYNA", ""), 0);
    EXPECT_EQ(win->output2Server("TEMPO", "120"), 0);
    // Longer than a frame can carry: refused whole, nothing goes out.
    std::string huge(MSGSOCKET::MAX_CONTENT + 10, '1');
    EXPECT_LT(win->output2Server("FILTER", huge.c_str()), 0);
    EXPECT_EQ(win->output2Server("PLAY"), 0);
    ASSERT_TRUE(fake.waitFor(4));
    EXPECT_EQ(fake.take(), (Commands{"NOBARS", "DYNA", "TEMPO=120", "PLAY"}));
}

// With the program's own command server: the device list fills in device
// order and the server's refusal without a song unloads the window's song.
TEST_F(WindowRepliesTest, OwnServerNamesTheDevices) {
    config.add("general", "port", "0");
    midiServer server(&config);
    ASSERT_EQ(server.start(), 0);
    win = new MidiWin(&config, server.getPort());
    const unsigned devices = static_cast<unsigned>(platform::midiOutDeviceCount());
    ASSERT_TRUE(guitest::runUntil([&] { return win->midiDevNames->GetCount() == devices; }));
    for (unsigned i = 0; i < devices; ++i) {
        EXPECT_EQ(win->midiDevNames->GetString(i),
                  wxString::FromUTF8(platform::midiOutDeviceName(static_cast<int>(i))));
    }
    EXPECT_EQ(win->midiDevNames->GetSelection(), 0);
    win->fileName = "song.mid";
    win->output2Server("NOBARS");
    EXPECT_TRUE(guitest::runUntil([&] { return win->fileName.empty(); }));
    EXPECT_TRUE(win->textMsgs->GetValue().Contains("Error=No MIDI file available\n"));
    destroyWindow();
    server.cleanup();
}

// A stream of replies, one every 200 microseconds, lasts at most this many:
// a stream without end would keep a slow window's event queue from ever
// running dry, and the waits for it would never come back.
constexpr int kStreamedReplies = 5000;

// Closing while the server streams progress replies: the receiver is joined
// at once, and replies still queued never reach the controls that go away.
TEST_F(WindowRepliesTest, ClosingDuringAPlayDoesNotWait) {
    openWindow();
    loadSong();
    std::atomic<bool> streaming{true};
    std::thread progress([&] {
        for (int i = 0; streaming && i < kStreamedReplies; ++i) {
            fake.reply("INFO=Takt=" + std::to_string(i % 50 + 1) + ":1|0:00:01");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    guitest::runUntil([&] { return !win->currentBar->GetValue().empty(); });
    win->playerState = PLAYER_STOPPED;
    win->terminateTCPReceiverThread();
    EXPECT_EQ(win->pTCPReceiver, nullptr);
    win->terminateTCPReceiverThread();
    win->stopEverything();
    guitest::flush();
    streaming = false;
    progress.join();
    guitest::runUntil([this] {
        wxTheApp->ProcessIdle();
        return !wxTheApp->IsScheduledForDestruction(win);
    });
    win = nullptr;
}

TEST_F(WindowRepliesTest, DestroyedWhileRepliesArrive) {
    openWindow();
    std::atomic<bool> streaming{true};
    std::thread progress([&] {
        for (int i = 0; streaming && i < kStreamedReplies; ++i) {
            fake.reply("INFO=Bpm=120");
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    guitest::runUntil([&] { return win->bpmCtl->GetValue() == "120"; });
    destroyWindow();
    guitest::flush();
    streaming = false;
    progress.join();
}

}  // namespace
