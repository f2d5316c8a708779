#pragma once
// The player window against a stand-in command server on a loopback port, in
// a fresh folder that holds the shipped language file: the commands the
// window sent, and the window's end.
#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/testing.h>

#include <memory>
#include <string>
#include <utility>

#include "app/MidiWin.h"
#include "base/inifilewx.h"
#include "platform/midi_out.h"
#include "tests/app/fake_server.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/common/test_util.h"

namespace guitest {

// Destroys the window and waits until wx has deleted it; win becomes null.
inline void destroyWindow(MidiWin*& win) {
    if (!win) return;
    MidiWin* w = win;
    w->Destroy();
    runUntil([w] {
        wxTheApp->ProcessIdle();
        return !wxTheApp->IsScheduledForDestruction(w);
    });
    win = nullptr;
}

// The buttons and menus of a play stopped (or never started): the play
// button green with its play label, the pause button disabled with its label
// and the window's colour, the song menus enabled.
inline void expectStoppedButtons(MidiWin* win) {
    EXPECT_EQ(win->playButton->GetLabel(), win->msg(110));
    EXPECT_EQ(win->playButton->GetBackgroundColour(), wxColour(0, 255, 0));
    EXPECT_FALSE(win->pauseButton->IsEnabled());
    EXPECT_EQ(win->pauseButton->GetLabel(), win->msg(182));
    EXPECT_EQ(win->pauseButton->GetBackgroundColour(), win->bgColour);
    EXPECT_TRUE(win->GetMenuBar()->IsEnabled(ID_LOAD));
}

// Everything win sent to fake up to now: a marker goes out last, and the
// commands before it are returned.
inline Commands sentSoFar(MidiWin* win, FakeServer& fake) {
    // A load goes on when the server has answered it.
    EXPECT_TRUE(runUntil([win] { return win->pendingLoad.empty(); }));
    win->output2Server("MARK");
    Commands c;
    while (c.empty() || c.back() != "MARK") {
        EXPECT_TRUE(fake.waitFor(1));
        Commands part = fake.take();
        if (part.empty()) return c;
        c.insert(c.end(), part.begin(), part.end());
    }
    c.pop_back();
    return c;
}

// A test of the window in its own folder, with a capture device as the
// synthesizer; openWindow connects it to the stand-in server.
class WindowTest : public ::testing::Test {
protected:
    explicit WindowTest(std::string folderPrefix) : prefix_(std::move(folderPrefix)) {}

    // A fixture that adds its own set-up returns when this one skipped or
    // failed (IsSkipped, HasFatalFailure).
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(enterLanguageFolder(prefix_, &oldDir, &dir));
        synth = std::make_shared<platform::CaptureDevice>("", true);
        ASSERT_TRUE(platform::setMidiOutOverride(0, synth));
        clearModalDialogs();
        setModalAnswer(wxID_OK);
    }

    void TearDown() override {
        destroyWindow(win);
        platform::clearMidiOutOverrides();
        leaveLanguageFolder(oldDir, dir);
    }

    // Opens the window on the stand-in server; the commands of its start are
    // dropped. The window waits for a temporary dump as long as a busy
    // machine needs; tests of the time-out set a short one.
    void openWindow() {
        ASSERT_TRUE(fake.ok);
        win = new MidiWin(&config, fake.port());
        win->tempDumpTimeoutMs = testutil::kPatienceMs;
        ASSERT_TRUE(fake.waitFor(static_cast<size_t>(platform::midiOutDeviceCount())));
        fake.take();
    }

    // Loads name, a file of the test's folder, through File > Load MIDI
    // file; the stand-in server accepts it. What the load sent is dropped.
    void loadSong(const std::string& name = "song.mid") {
        const std::string path = dir + "/" + name;
        if (!testutil::fileExists(path)) testutil::writeFile(path, "MThd");
        const wxString chosen = wxString::FromUTF8(path);
        wxTEST_DIALOG(menu(ID_LOAD), ChooseFile(chosen));
        ASSERT_TRUE(runUntil([&] { return win->pendingLoad.empty() && win->fileName == chosen; }));
        sent();
    }

    // Chooses the item as a user would; fails on a greyed one.
    bool menu(int id) { return chooseMenu(win, id); }
    // Presses the button as a user would; fails on a greyed or hidden one.
    bool press(wxWindow* button) { return pressButton(button); }
    bool press(int buttonId) { return pressButton(win, buttonId); }
    // For a test of a handler's own refusal, in a state where the window
    // greys the item so that no user can choose it: the item must be
    // greyed, and its handler is called past the menu all the same.
    void callHandlerOfGreyedItem(int id) {
        EXPECT_NE(whyNotChoosable(win, id), "") << "a user can choose item " << id;
        sendMenuEventEvenIfGreyed(win, id);
    }
    Commands sent() { return sentSoFar(win, fake); }
    bool menuEnabled(int id) { return win->GetMenuBar()->IsEnabled(id); }

    std::string oldDir, dir;
    IniFileWx config;
    FakeServer fake;
    MidiWin* win = nullptr;
    std::shared_ptr<platform::CaptureDevice> synth;

private:
    std::string prefix_;
};

}  // namespace guitest
