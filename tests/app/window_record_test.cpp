// The window's record command against a stand-in server: the recording
// dialog is driven as a user would, and only a take it wrote in this run is
// loaded after OK; Cancel and the close box keep the current song.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/modalhook.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/MidiInput.h"
#include "tests/app/edit_window.h"
#include "tests/app/window_fixture.h"
#include "tests/dialogs/record_env.h"

namespace {

using guitest::click;
using guitest::Commands;

// Runs the recording dialog by a script instead of a user while it exists;
// the dialog ends with the code its last button gives it. Every other modal
// dialog goes on to the recorder of gui_env.
class RecordingScript : public wxModalDialogHook {
public:
    explicit RecordingScript(std::function<void(MidiInput*)> script) : script_(std::move(script)) {
        Register();
    }
    int shown = 0;
    bool tookTake = false;

protected:
    int Enter(wxDialog* dlg) override {
        auto* recording = dynamic_cast<MidiInput*>(dlg);
        if (recording == nullptr) return wxID_NONE;
        ++shown;
        script_(recording);
        tookTake = recording->tookTake();
        return recording->GetReturnCode();
    }

private:
    std::function<void(MidiInput*)> script_;
};

class WindowRecord : public guitest::WindowTest {
protected:
    WindowRecord() : WindowTest("quorin-record") {}

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        devices = std::make_unique<recordtest::RecordDevices>();
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
    }

    void TearDown() override {
        guitest::destroyWindow(win);
        devices.reset();
        WindowTest::TearDown();
    }

    // A take of two notes, stopped.
    std::function<void(MidiInput*)> take() {
        return [this](MidiInput* d) {
            d->midiIDevNames->SetSelection(devices->inputDev);
            click(d, RECORD_ID_PLAY);
            EXPECT_TRUE(devices->input->feedAt(0, {0x90, 0x3c, 0x64}));
            EXPECT_TRUE(devices->input->feedAt(300, {0x80, 0x3c, 0x00}));
            click(d, RECORD_ID_PLAY);
        };
    }

    std::unique_ptr<recordtest::RecordDevices> devices;
};

TEST_F(WindowRecord, OnlyATakeOfThisDialogIsLoadedAndOnlyAfterOK) {
    const Commands load = {"FILE=_quorin3_.dmp", "NOTRACKS", "MEASURE", "NOBARS"};
    struct Case {
        const char* what;
        bool takeIt;
        int button;  // -1: the close box
        bool oldTakeFile;
        Commands commands;
    } cases[] = {
        {"Cancel", false, PARAM_ID_CANCEL, false, {}},
        {"close box", false, -1, false, {}},
        {"OK without a take", false, PARAM_ID_OK, true, {}},
        {"a take, then Cancel", true, PARAM_ID_CANCEL, false, {}},
        {"a take, then the close box", true, -1, false, {}},
        {"a take, then OK", true, PARAM_ID_OK, true, load},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        win->fileName = "song.mid";
        win->setTopFrameTitle(win->fileName);
        std::remove(MidiWin::RECORD_TAKE_NAME);
        if (c.oldTakeFile) testutil::writeFile(MidiWin::RECORD_TAKE_NAME, "filename=old take\r\n");
        RecordingScript script([&](MidiInput* d) {
            if (c.takeIt) take()(d);
            if (c.button < 0) {
                d->Close();
            } else {
                click(d, c.button);
            }
        });
        menu(ID_RECORD_MIDI);
        EXPECT_EQ(script.shown, 1);
        EXPECT_EQ(script.tookTake, c.takeIt);
        EXPECT_EQ(sent(), c.commands);
        const bool loaded = !c.commands.empty();
        EXPECT_EQ(win->fileName, loaded ? "_quorin3_.dmp" : "song.mid");
        EXPECT_EQ(win->GetTitle(),
                  loaded ? "Quorin Player:_quorin3_.dmp" : "Quorin Player:song.mid");
        EXPECT_TRUE(guitest::modalDialogs().empty());
        if (c.takeIt) {
            std::vector<std::string> lines = testutil::dumpEventLines(MidiWin::RECORD_TAKE_NAME);
            ASSERT_EQ(lines.size(), 4u);
            EXPECT_EQ(lines[2], recordtest::takeLine(0, 0, 1, 1, "903c64"));
            EXPECT_EQ(lines[3], recordtest::takeLine(120, 1, 1, 1, "803c00"));
        }
    }
    EXPECT_TRUE(win->GetMenuBar() == nullptr || win->GetMenuBar()->IsEnabled(ID_RECORD_MIDI));
}

// A take is a new song: it starts with the default playing fields, whatever
// the song before had, and reads no settings file, not even the one the take
// before left under the take's own name.
TEST_F(WindowRecord, EveryTakeStartsWithTheDefaultFields) {
    struct Field {
        wxTextCtrl* MidiWin::*ctl;
        const char* typed;
        const char* fresh;
    } fields[] = {
        {&MidiWin::speedCtl, "80", "100"},
        {&MidiWin::startbarCtl, "2", "1"},
        {&MidiWin::endbarCtl, "3", "9999"},
        {&MidiWin::volumeCtl, "70", "100"},
        {&MidiWin::transposeCtl, "5", "0"},
        {&MidiWin::countInCtl, "2", "0"},
        {&MidiWin::channelUse, "0100000000000000", "0000000000000000"},
    };
    for (const char* before : {"song.mid", "the take before"}) {
        SCOPED_TRACE(before);
        for (const Field& f : fields) (win->*f.ctl)->SetValue(f.typed);
        RecordingScript script([&](MidiInput* d) {
            take()(d);
            click(d, PARAM_ID_OK);
        });
        menu(ID_RECORD_MIDI);
        ASSERT_TRUE(script.tookTake);
        EXPECT_EQ(win->fileName, "_quorin3_.dmp");
        for (const Field& f : fields) EXPECT_EQ((win->*f.ctl)->GetValue(), f.fresh) << f.typed;
        EXPECT_TRUE(win->playButton->IsEnabled());
    }
    // The fields typed for the take before were kept under its name.
    EXPECT_TRUE(testutil::fileExists("_quorin3_.int"));
}

// A take that cannot reach the server says so and keeps the current song.
TEST_F(WindowRecord, ATakeTheServerCannotGetKeepsTheSong) {
    guitest::destroyWindow(win);
    // The server of this process could not open its port.
    win = new MidiWin(&config, 0);
    win->fileName = "song.mid";
    win->setTopFrameTitle(win->fileName);
    guitest::clearModalDialogs();
    RecordingScript script([&](MidiInput* d) {
        take()(d);
        click(d, PARAM_ID_OK);
    });
    menu(ID_RECORD_MIDI);
    EXPECT_TRUE(script.tookTake);
    std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, win->msg(105) + "_quorin3_.dmp");
    EXPECT_EQ(win->fileName, "song.mid");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:song.mid");
}

// A play greys the item; its handler, called past the menu, refuses before
// the dialog opens.
TEST_F(WindowRecord, RefusedWhileASongPlays) {
    press(win->playButton);
    ASSERT_EQ(win->playerState, PLAYER_PLAYING);
    sent();
    callHandlerOfGreyedItem(ID_RECORD_MIDI);
    std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].message, win->msg(114));
    EXPECT_EQ(shown[0].caption, win->msg(113));
    EXPECT_EQ(sent(), Commands{});
    EXPECT_FALSE(devices->input->isOpen());
}

}  // namespace
