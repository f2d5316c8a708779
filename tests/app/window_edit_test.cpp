// The player window's edit commands that take one parameter dialog or none,
// against a stand-in command server on a loopback port: the dialogs they
// open, the exact commands they send after OK, Cancel and the close box, and
// the commands refused while a song plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MidiWin.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/TextEventDialog.h"
#include "platform/midi_out.h"
#include "tests/app/fake_server.h"
#include "tests/app/gui_env.h"
#include "tests/app/language_folder.h"
#include "tests/common/test_util.h"

namespace {

using guitest::Commands;
using guitest::FakeServer;

// The code a dialog keeps while OK has not ended it.
const int kStillOpen = -999;

void click(wxDialog* dialog, int id) {
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(dialog->FindWindow(id));
    dialog->GetEventHandler()->ProcessEvent(event);
}

// Presses OK; the dialog's code, kStillOpen when a check kept it open.
int pressOk(wxDialog* dialog) {
    dialog->SetReturnCode(kStillOpen);
    click(dialog, PARAM_ID_OK);
    return dialog->GetReturnCode();
}

// How a test ends a dialog after filling it.
enum End { OK, CANCEL, CLOSE_BOX };

int endDialog(wxDialog* dialog, End end) {
    switch (end) {
        case OK:
            return pressOk(dialog);
        case CANCEL:
            click(dialog, PARAM_ID_CANCEL);
            return dialog->GetReturnCode();
        case CLOSE_BOX:
            dialog->Close();
            return dialog->GetReturnCode();
    }
    return kStillOpen;
}

// The window's dialog of type D, driven by act, which returns ShowModal's code.
template <class D>
class Drive : public wxExpectModalBase<D, Drive<D>> {
public:
    explicit Drive(std::function<int(D*)> act) : act_(std::move(act)) {}

protected:
    int OnInvoked(D* dlg) const override { return act_(dlg); }

private:
    std::function<int(D*)> act_;
};

// A message box whose text is kept in *text.
class ExpectBox : public wxExpectModalBase<wxMessageDialog, ExpectBox> {
public:
    explicit ExpectBox(wxString* text) : text_(text) {}

protected:
    int OnInvoked(wxMessageDialog* dlg) const override {
        *text_ = dlg->GetMessage();
        return wxID_OK;
    }

private:
    wxString* text_;
};

class WindowEdit : public ::testing::Test {
protected:
    void SetUp() override {
        QUORIN_NEED_DISPLAY();
        ASSERT_NO_FATAL_FAILURE(guitest::enterLanguageFolder("quorin-edit", &oldDir, &dir));
        settingsDir = dir + "/settings";
        mkdir(settingsDir.c_str(), 0700);
        config.replace("general", "mididir", settingsDir.c_str());
        testutil::writeFile(dir + "/instruments.ini", "1 Piano\n41 Violin\n");
        synth = std::make_shared<platform::CaptureDevice>("", true);
        ASSERT_TRUE(platform::setMidiOutOverride(0, synth));
        guitest::clearModalDialogs();
        guitest::setModalAnswer(wxID_OK);
        openWindow();
    }

    void TearDown() override {
        if (win) {
            win->Destroy();
            guitest::runUntil([this] {
                wxTheApp->ProcessIdle();
                return !wxTheApp->IsScheduledForDestruction(win);
            });
            win = nullptr;
        }
        platform::clearMidiOutOverrides();
        guitest::leaveLanguageFolder(oldDir, dir);
    }

    void openWindow() {
        ASSERT_TRUE(fake.ok);
        win = new MidiWin(&config, fake.port());
        ASSERT_TRUE(fake.waitFor(static_cast<size_t>(platform::midiOutDeviceCount())));
        fake.take();
        win->fileName = "song.mid";
        win->initCtls();
    }

    void menu(int id) {
        wxCommandEvent event(wxEVT_MENU, id);
        event.SetEventObject(win);
        win->ProcessWindowEvent(event);
    }

    // Everything the window sent up to now.
    Commands sent() {
        win->output2Server("MARK");
        EXPECT_TRUE(fake.waitFor(1));
        Commands c;
        while (true) {
            Commands part = fake.take();
            c.insert(c.end(), part.begin(), part.end());
            if (!c.empty() && c.back() == "MARK") break;
            EXPECT_TRUE(fake.waitFor(1));
        }
        c.pop_back();
        return c;
    }

    bool enabled(int id) { return win->GetMenuBar()->IsEnabled(id); }

    std::string oldDir, dir, settingsDir;
    IniFileWx config;
    FakeServer fake;
    MidiWin* win = nullptr;
    std::shared_ptr<platform::CaptureDevice> synth;
};

TEST_F(WindowEdit, TempoSendsItsResultAfterOkOnly) {
    struct Case {
        const char *bar, *beat, *bpm;
        End end;
        Commands frames;
    } cases[] = {
        {"2", "3", "90", OK, {"SETTEMPO=2:3:90"}},
        {"+3", "1-2", "085", OK, {"SETTEMPO=3:1:85"}},
        {"2", "3", "90", CANCEL, {}},
        {"2", "3", "90", CLOSE_BOX, {}},
    };
    for (const Case& c : cases) {
        win->enableMenuItems(false);
        int code = 0;
        wxTEST_DIALOG(menu(ID_SET_TEMPO), Drive<SetTempoDialog>([&](SetTempoDialog* d) {
                          d->pTextBox1->SetValue(c.bar);
                          d->pTextBox2->SetValue(c.beat);
                          d->pTextBox3->SetValue(c.bpm);
                          return code = endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.bar << " " << c.end;
        EXPECT_TRUE(enabled(ID_SET_TEMPO));
        EXPECT_TRUE(enabled(ID_LOAD));
    }
}

TEST_F(WindowEdit, TempoWithBadValuesShowsBoxesAndSendsNothingUntilCorrected) {
    wxString b1, b2, b3;
    wxTEST_DIALOG(menu(ID_SET_TEMPO), Drive<SetTempoDialog>([&](SetTempoDialog* d) {
                      d->pTextBox1->SetValue("4294967297");
                      d->pTextBox2->SetValue("");
                      d->pTextBox3->SetValue("0");
                      EXPECT_EQ(pressOk(d), kStillOpen);
                      click(d, PARAM_ID_CANCEL);
                      return d->GetReturnCode();
                  }),
                  ExpectBox(&b1), ExpectBox(&b2), ExpectBox(&b3));
    EXPECT_EQ(b1, win->msg(106) + "bar must be in range 1 - 9999");
    EXPECT_EQ(b2, win->msg(106) + "beat must be numeric");
    EXPECT_EQ(b3, win->msg(106) + "bpm value must be > 0");
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEdit, TimeSignatureIsFollowedByNobars) {
    struct Case {
        const char *bar, *signature;
        End end;
        Commands frames;
    } cases[] = {
        {"9", "3/4", OK, {"SETMEASURE=9,3/4", "NOBARS"}},
        {"+9", "6", OK, {"SETMEASURE=9,6/4", "NOBARS"}},
        {"9", "3/4", CANCEL, {}},
        {"9", "3/4", CLOSE_BOX, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_SET_MEASURE), Drive<SetMeasureDialog>([&](SetMeasureDialog* d) {
                          d->pTextBox1->SetValue(c.bar);
                          d->pTextBox2->SetValue(c.signature);
                          return endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.signature << " " << c.end;
    }
    // A denominator that is no power of two is refused with message 122.
    wxString box;
    wxTEST_DIALOG(menu(ID_SET_MEASURE), Drive<SetMeasureDialog>([&](SetMeasureDialog* d) {
                      d->pTextBox2->SetValue("7/3");
                      EXPECT_EQ(pressOk(d), kStillOpen);
                      d->Close();
                      return d->GetReturnCode();
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(122));
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEdit, ProgramChangeSendsTheFourNumbers) {
    struct Case {
        int item;  // -1: none chosen
        const char* channel;
        End end;
        Commands frames;
    } cases[] = {
        {-1, "1", OK, {"CHANGEPRG=1:1:1:1"}},
        {2, "10", OK, {"CHANGEPRG=3:1:10:41"}},
        {2, "10", CANCEL, {}},
        {2, "10", CLOSE_BOX, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_CHANGE_PROGRAM),
                      Drive<ProgramChangeDialog>([&](ProgramChangeDialog* d) {
                          EXPECT_EQ(d->pCombo1->GetCount(), 3u);
                          if (c.item >= 0) {
                              d->pTextBox1->SetValue("3");
                              d->pCombo1->SetSelection(c.item);
                          }
                          d->pTextBox3->SetValue(c.channel);
                          return endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.item << " " << c.end;
    }
    wxString box;
    wxTEST_DIALOG(menu(ID_CHANGE_PROGRAM), Drive<ProgramChangeDialog>([&](ProgramChangeDialog* d) {
                      d->pTextBox3->SetValue("17");
                      EXPECT_EQ(pressOk(d), kStillOpen);
                      click(d, PARAM_ID_CANCEL);
                      return d->GetReturnCode();
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(122));
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEdit, ControllerEventsAndAllNotesOffWithValueZero) {
    config.add("Controller2", "ctl0", "Volume 7");
    config.add("Controller2", "ctl1", "AllNotesOff 123");
    struct Case {
        int item;
        bool all;
        const char* value;
        End end;
        Commands frames;
    } cases[] = {
        {0, false, "100", OK, {"ADDCONTROLLER=1:1,1,7,100"}},
        {0, true, "85", OK, {"ADDCONTROLLER=1:1,99,7,85"}},
        {1, false, "100", OK, {"ADDCONTROLLER=1:1,1,123,0"}},
        {0, false, "100", CANCEL, {}},
        {0, false, "100", CLOSE_BOX, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_CONTROLLER_EVENT),
                      Drive<ControllerEventDialog>([&](ControllerEventDialog* d) {
                          d->pCombo1->SetSelection(c.item);
                          d->pCheck1->SetValue(c.all);
                          d->pTextBox4->SetValue(c.value);
                          return endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.item << " " << c.end;
        EXPECT_TRUE(enabled(ID_CONTROLLER_EVENT));
    }
    // The free box, when nothing is chosen.
    wxTEST_DIALOG(menu(ID_CONTROLLER_EVENT),
                  Drive<ControllerEventDialog>([&](ControllerEventDialog* d) {
                      EXPECT_EQ(pressOk(d), kStillOpen);
                      d->pTextBox2->SetValue("16");
                      d->pTextBox3->SetValue("64");
                      return pressOk(d);
                  }));
    EXPECT_EQ(sent(), Commands{"ADDCONTROLLER=1:1,16,64,85"});
}

TEST_F(WindowEdit, TextEventsTravelWholeOrAreRefused) {
    std::string longText(5000, 'x');
    // The longest text that fits one frame with "ADDTEXT=" and "=1=1".
    std::string fits(MSGSOCKET::MAX_CONTENT - 12, 'y');
    struct Case {
        std::string text;
        const char *bar, *beat;
        End end;
        Commands frames;
        bool box;
    } cases[] = {
        {"Hello", "12", "2", OK, {"ADDTEXT=Hello=12=2"}, false},
        {"Für Elise", "1", "1", OK, {"ADDTEXT=Für Elise=1=1"}, false},
        {longText, "3", "1", OK, {"ADDTEXT=" + longText + "=3=1"}, false},
        {fits, "1", "1", OK, {"ADDTEXT=" + fits + "=1=1"}, false},
        {fits + "y", "1", "1", OK, {}, true},
        {"", "1", "1", OK, {}, false},
        {"a=b", "1", "1", OK, {}, true},
        {"line\nbreak", "1", "1", OK, {}, true},
        {"cr\rhere", "1", "1", OK, {}, true},
        {"Hello", "1", "1", CANCEL, {}, false},
        {"Hello", "1", "1", CLOSE_BOX, {}, false},
    };
    for (const Case& c : cases) {
        wxString box;
        auto drive = Drive<TextEventDialog>([&](TextEventDialog* d) {
            wxString text = wxString::FromUTF8(c.text);
            // A GTK entry holds at most 65535 characters: a longer text is
            // put where the window reads it.
            bool fitsBox = text.length() < 65535;
            if (fitsBox) d->pTextBox2->SetValue(text);
            d->pTextBox1->SetValue(c.bar);
            d->pTextBox3->SetValue(c.beat);
            int code = endDialog(d, c.end);
            if (!fitsBox) d->text = text;
            return code;
        });
        if (c.box) {
            wxTEST_DIALOG(menu(ID_TEXT_EVENT), drive, ExpectBox(&box));
        } else {
            wxTEST_DIALOG(menu(ID_TEXT_EVENT), drive);
        }
        EXPECT_EQ(sent(), c.frames) << c.text.substr(0, 20) << " " << c.end;
        EXPECT_EQ(!box.empty(), c.box) << c.text.substr(0, 20);
        EXPECT_TRUE(enabled(ID_TEXT_EVENT));
    }
}

TEST_F(WindowEdit, MetronomeSongKeepsTheOldSongsSettingsAndAsksForTheBars) {
    win->speedCtl->SetValue("80");
    win->bpmCtl->SetValue("120");
    unsigned proposed = 0;
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      proposed = d->bpm;
                      return endDialog(d, CANCEL);
                  }));
    EXPECT_EQ(proposed, 120u);
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(win->fileName, "song.mid");
    EXPECT_EQ(win->speedCtl->GetValue(), "80");

    win->enableMenuItems(false);
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      d->pTextBox1->SetValue("8");
                      d->pTextBox2->SetValue("3/4");
                      return endDialog(d, OK);
                  }));
    EXPECT_EQ(sent(), (Commands{"METROFILE=8:3:4:120", "NOBARS"}));
    EXPECT_EQ(win->fileName, "metronome.internal");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:metronome.internal");
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    EXPECT_TRUE(enabled(ID_METRONOME_FILE));
    std::string settings = testutil::readFile(settingsDir + "/song.int");
    EXPECT_NE(settings.find("speed=80\n"), std::string::npos) << settings;

    // No tempo shown yet: 100 is proposed.
    win->bpmCtl->SetValue("");
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      proposed = d->bpm;
                      return endDialog(d, CLOSE_BOX);
                  }));
    EXPECT_EQ(proposed, 100u);
    EXPECT_EQ(sent(), Commands{});
}

TEST_F(WindowEdit, LoadParametersSendTheMaskAndMakeMetronomeItsKeyword) {
    struct Case {
        bool tick[3];
        End end;
        Commands frames;
    } cases[] = {
        {{false, false, false}, OK, {"LOADPARAMS=0"}}, {{true, false, true}, OK, {"LOADPARAMS=5"}},
        {{true, true, true}, OK, {"LOADPARAMS=7"}},    {{true, true, true}, CANCEL, {}},
        {{true, true, true}, CLOSE_BOX, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_LOAD_PARAMS), Drive<LoadParamsDialog>([&](LoadParamsDialog* d) {
                          EXPECT_FALSE(d->pCheckBox1->GetValue());
                          d->pCheckBox1->SetValue(c.tick[0]);
                          d->pCheckBox2->SetValue(c.tick[1]);
                          d->pCheckBox3->SetValue(c.tick[2]);
                          if (c.end != OK) return endDialog(d, c.end);
                          click(d, PARAM_ID_OK);
                          return d->GetReturnCode();
                      }));
        EXPECT_EQ(sent(), c.frames);
    }
    win->enableMenuItems(false);
    menu(ID_MAKE_METRONOME);
    EXPECT_EQ(sent(), Commands{"MAKEMETRO"});
    EXPECT_TRUE(enabled(ID_MAKE_METRONOME));
}

TEST_F(WindowEdit, WhilePlayingOnlyLoadParametersAndMetronomesWork) {
    win->playerState = PLAYER_PLAYING;
    for (int id :
         {ID_CHANGE_PROGRAM, ID_TEXT_EVENT, ID_CONTROLLER_EVENT, ID_SET_TEMPO, ID_SET_MEASURE}) {
        guitest::clearModalDialogs();
        menu(id);
        auto shown = guitest::modalDialogs();
        ASSERT_EQ(shown.size(), 1u) << id;
        EXPECT_EQ(shown[0].message, win->msg(114)) << id;
        EXPECT_EQ(shown[0].caption, win->msg(113)) << id;
        EXPECT_EQ(sent(), Commands{}) << id;
    }
    guitest::clearModalDialogs();
    wxTEST_DIALOG(menu(ID_LOAD_PARAMS), Drive<LoadParamsDialog>([&](LoadParamsDialog* d) {
                      click(d, PARAM_ID_OK);
                      return d->GetReturnCode();
                  }));
    menu(ID_MAKE_METRONOME);
    wxTEST_DIALOG(menu(ID_METRONOME_FILE),
                  Drive<MetroParamsDialog>([&](MetroParamsDialog* d) { return endDialog(d, OK); }));
    EXPECT_EQ(sent(), (Commands{"LOADPARAMS=0", "MAKEMETRO", "METROFILE=64:4:4:100", "NOBARS"}));
    EXPECT_TRUE(guitest::modalDialogs().empty());
}

}  // namespace
