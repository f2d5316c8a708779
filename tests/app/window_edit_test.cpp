// The player window's edit commands that take one parameter dialog or none,
// against a stand-in command server on a loopback port: the dialogs they
// open, the exact commands they send after OK, Cancel and the close box, and
// the commands refused while a song plays.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/textctrl.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "base/msgsocket.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/TextEventDialog.h"
#include "engine/midiutils.h"
#include "tests/app/edit_window.h"
#include "tests/app/temp_dump_server.h"
#include "tests/app/window_fixture.h"
#include "tests/common/test_util.h"

namespace {

using guitest::click;
using guitest::Commands;
using guitest::Drive;
using guitest::End;
using guitest::endDialog;
using guitest::ExpectBox;
using guitest::kStillOpen;
using guitest::pressOk;

class WindowEdit : public guitest::WindowTest {
protected:
    WindowEdit() : WindowTest("quorin-edit") {}

    void SetUp() override {
        WindowTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        settingsDir = dir + "/settings";
        mkdir(settingsDir.c_str(), 0700);
        config.replace("general", "mididir", settingsDir.c_str());
        testutil::writeFile(dir + "/instruments.ini", "1 Piano\n41 Violin\n");
        ASSERT_NO_FATAL_FAILURE(openWindow());
        ASSERT_NO_FATAL_FAILURE(loadSong());
        guitest::answerTempDumps(fake, &songLines, &answerTempDump);
    }

    void TearDown() override {
        fake.onCommand(nullptr);
        guitest::WindowTest::TearDown();
    }

    // Presses the play button with start in the start field, the play
    // stopped first; the commands it sent.
    Commands pressPlayFrom(const char* start) {
        if (win->playerState == PLAYER_PLAYING) {
            press(ID_PLAY_BUTTON);
            EXPECT_EQ(sent(), Commands{"INTERRUPT"});
        }
        win->startbarCtl->SetValue(start);
        guitest::clearModalDialogs();
        press(ID_PLAY_BUTTON);
        return sent();
    }

    std::string settingsDir;
    // The song the temporary dumps hold; set before a dump is asked for.
    std::vector<std::string> songLines;
    // False: TEMP_DUMP gets no answer.
    std::atomic<bool> answerTempDump{true};
};

using guitest::kTempDump;

struct Position {
    const char *bar, *beat;
    const char* range;  // the beats of the bar; nullptr when the beat goes out
};

// Opens the dialog D through open, fills it, types p into its bar and beat
// boxes and presses OK. A refusal must show one box (*box) and keep the
// dialog open; *kept tells whether the boxes then still hold what was typed,
// and Cancel ends it.
template <class D>
void tryBeat(const std::function<void()>& open, wxTextCtrl* D::*barBox, wxTextCtrl* D::*beatBox,
             const std::function<void(D*)>& fill, const Position& p, wxString* box, bool* kept) {
    box->clear();
    *kept = false;
    Drive<D> drive([&](D* d) {
        if (fill) fill(d);
        (d->*barBox)->SetValue(p.bar);
        (d->*beatBox)->SetValue(p.beat);
        int code = pressOk(d);
        if (code != kStillOpen) return code;
        *kept = (d->*barBox)->GetValue() == p.bar && (d->*beatBox)->GetValue() == p.beat;
        click(d, PARAM_ID_CANCEL);
        return d->GetReturnCode();
    });
    if (p.range) {
        ExpectBox expectBox(box);
        wxTEST_DIALOG(open(), drive, expectBox);
    } else {
        wxTEST_DIALOG(open(), drive);
    }
}

TEST_F(WindowEdit, TempoSendsItsResultAfterOkOnly) {
    struct Case {
        const char *bar, *beat, *bpm;
        End end;
        Commands frames;
    } cases[] = {
        {"2", "3", "90", End::Ok, {"SETTEMPO=2:3:90"}},
        {" 3 ", "01", "085", End::Ok, {"SETTEMPO=3:1:85"}},
        {"2", "3", "90", End::Cancel, {}},
        {"2", "3", "90", End::CloseBox, {}},
    };
    for (const Case& c : cases) {
        int code = 0;
        wxTEST_DIALOG(menu(ID_SET_TEMPO), Drive<SetTempoDialog>([&](SetTempoDialog* d) {
                          d->pTextBox1->SetValue(c.bar);
                          d->pTextBox2->SetValue(c.beat);
                          d->pTextBox3->SetValue(c.bpm);
                          return code = endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.bar << " " << c.end;
        EXPECT_TRUE(menuEnabled(ID_SET_TEMPO));
        EXPECT_TRUE(menuEnabled(ID_LOAD));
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
        {"9", "3/4", End::Ok, {"SETMEASURE=9,3/4", "NOBARS"}},
        {" 9 ", "6", End::Ok, {"SETMEASURE=9,6/4", "NOBARS"}},
        {"9", "3/4", End::Cancel, {}},
        {"9", "3/4", End::CloseBox, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_SET_MEASURE), Drive<SetMeasureDialog>([&](SetMeasureDialog* d) {
                          d->pTextBox1->SetValue(c.bar);
                          d->pTextBox2->SetValue(c.signature);
                          return endDialog(d, c.end);
                      }));
        EXPECT_EQ(sent(), c.frames) << c.signature << " " << c.end;
    }
    // A denominator that is no power of two, and an emptied signature box,
    // are refused with message 122 while the dialog stays open.
    for (const char* refused : {"7/3", ""}) {
        wxString box;
        wxTEST_DIALOG(menu(ID_SET_MEASURE), Drive<SetMeasureDialog>([&](SetMeasureDialog* d) {
                          d->pTextBox1->SetValue("5");
                          d->pTextBox2->SetValue(refused);
                          EXPECT_EQ(pressOk(d), kStillOpen);
                          EXPECT_EQ(d->pTextBox1->GetValue(), "5");
                          d->Close();
                          return d->GetReturnCode();
                      }),
                      ExpectBox(&box));
        EXPECT_EQ(box, win->msg(122)) << "'" << refused << "'";
        EXPECT_EQ(sent(), Commands{}) << "'" << refused << "'";
    }
}

TEST_F(WindowEdit, ProgramChangeSendsTheFourNumbers) {
    struct Case {
        int item;  // -1: none chosen
        const char* channel;
        End end;
        Commands frames;
    } cases[] = {
        {-1, "1", End::Ok, {"CHANGEPRG=1:1:1:1"}},
        {2, "10", End::Ok, {"CHANGEPRG=3:1:10:41"}},
        {2, "10", End::Cancel, {}},
        {2, "10", End::CloseBox, {}},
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
        {0, false, "100", End::Ok, {"ADDCONTROLLER=1:1,1,7,100"}},
        {0, true, "85", End::Ok, {"ADDCONTROLLER=1:1,99,7,85"}},
        {1, false, "100", End::Ok, {"ADDCONTROLLER=1:1,1,123,0"}},
        {0, false, "100", End::Cancel, {}},
        {0, false, "100", End::CloseBox, {}},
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
        EXPECT_TRUE(menuEnabled(ID_CONTROLLER_EVENT));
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
        {"Hello", "12", "2", End::Ok, {"ADDTEXT=Hello=12=2"}, false},
        {"Für Elise", "1", "1", End::Ok, {"ADDTEXT=Für Elise=1=1"}, false},
        {longText, "3", "1", End::Ok, {"ADDTEXT=" + longText + "=3=1"}, false},
        {fits, "1", "1", End::Ok, {"ADDTEXT=" + fits + "=1=1"}, false},
        {fits + "y", "1", "1", End::Ok, {}, true},
        {"", "1", "1", End::Ok, {}, true},
        {"a=b", "1", "1", End::Ok, {}, true},
        {"line\nbreak", "1", "1", End::Ok, {}, true},
        {"cr\rhere", "1", "1", End::Ok, {}, true},
        {"Hello", "1", "1", End::Cancel, {}, false},
        {"Hello", "1", "1", End::CloseBox, {}, false},
    };
    for (const Case& c : cases) {
        wxString box;
        auto drive = Drive<TextEventDialog>([&](TextEventDialog* d) {
            wxString text = wxString::FromUTF8(c.text);
            // A GTK entry holds at most 65535 characters: a longer text is
            // put where the window reads it, after OK on a short one.
            bool fitsBox = text.length() < 65535;
            d->pTextBox2->SetValue(fitsBox ? text : wxString("x"));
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
        EXPECT_TRUE(menuEnabled(ID_TEXT_EVENT));
    }
}

TEST_F(WindowEdit, MetronomeSongKeepsTheOldSongsSettingsAndAsksForTheBars) {
    win->speedCtl->SetValue("80");
    win->bpmCtl->SetValue("120");
    unsigned proposed = 0;
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      proposed = d->bpm;
                      return endDialog(d, End::Cancel);
                  }));
    EXPECT_EQ(proposed, 120u);
    EXPECT_EQ(sent(), Commands{});
    EXPECT_EQ(win->fileName, wxString::FromUTF8(dir + "/song.mid"));
    EXPECT_EQ(win->speedCtl->GetValue(), "80");

    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      d->pTextBox1->SetValue("8");
                      d->pTextBox2->SetValue("3/4");
                      return endDialog(d, End::Ok);
                  }));
    EXPECT_EQ(sent(), (Commands{"METROFILE=8:3:4:120", "NOBARS"}));
    EXPECT_EQ(win->fileName, "metronome.internal");
    EXPECT_EQ(win->GetTitle(), "Quorin Player:metronome.internal");
    EXPECT_EQ(win->speedCtl->GetValue(), "100");
    EXPECT_TRUE(menuEnabled(ID_METRONOME_FILE));
    std::string settings = testutil::readFile(settingsDir + "/song.int");
    EXPECT_NE(settings.find("speed=80\n"), std::string::npos) << settings;

    // No tempo shown yet: 100 is proposed.
    win->bpmCtl->SetValue("");
    wxTEST_DIALOG(menu(ID_METRONOME_FILE), Drive<MetroParamsDialog>([&](MetroParamsDialog* d) {
                      proposed = d->bpm;
                      return endDialog(d, End::CloseBox);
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
        {{false, false, false}, End::Ok, {"LOADPARAMS=0"}},
        {{true, false, true}, End::Ok, {"LOADPARAMS=5"}},
        {{true, true, true}, End::Ok, {"LOADPARAMS=7"}},
        {{true, true, true}, End::Cancel, {}},
        {{true, true, true}, End::CloseBox, {}},
    };
    for (const Case& c : cases) {
        wxTEST_DIALOG(menu(ID_LOAD_PARAMS), Drive<LoadParamsDialog>([&](LoadParamsDialog* d) {
                          EXPECT_FALSE(d->pCheckBox1->GetValue());
                          d->pCheckBox1->SetValue(c.tick[0]);
                          d->pCheckBox2->SetValue(c.tick[1]);
                          d->pCheckBox3->SetValue(c.tick[2]);
                          if (c.end != End::Ok) return endDialog(d, c.end);
                          click(d, PARAM_ID_OK);
                          return d->GetReturnCode();
                      }));
        EXPECT_EQ(sent(), c.frames);
    }
    menu(ID_MAKE_METRONOME);
    EXPECT_EQ(sent(), Commands{"MAKEMETRO"});
    EXPECT_TRUE(menuEnabled(ID_MAKE_METRONOME));
}

// Whatever the end of its dialog, each handler leaves the menu items enabled.
TEST_F(WindowEdit, MenuItemsStayEnabledAfterEachDialog) {
    for (int id : {ID_CHANGE_PROGRAM, ID_TEXT_EVENT, ID_CONTROLLER_EVENT, ID_SET_TEMPO,
                   ID_SET_MEASURE, ID_METRONOME_FILE, ID_LOAD_PARAMS}) {
        for (End end : {End::Cancel, End::CloseBox}) {
            wxTEST_DIALOG(menu(id),
                          Drive<ParamDialog>([end](ParamDialog* d) { return endDialog(d, end); }));
            EXPECT_TRUE(menuEnabled(ID_LOAD)) << id << " " << end;
            EXPECT_TRUE(menuEnabled(id)) << id << " " << end;
            EXPECT_EQ(sent(), Commands{}) << id << " " << end;
        }
    }
}

// A play greys the song's edits. Their handlers, called past the menu,
// refuse with a box, but the load options and the metronome clicks, which
// do not touch the play. Once the play is stopped the clicks are an
// unsaved edit of the song that the metronome song replaces.
TEST_F(WindowEdit, WhilePlayingTheEditsAreGreyedAndRefusedButLoadOptionsAndClicks) {
    Commands c = pressPlayFrom("1");
    ASSERT_FALSE(c.empty());
    ASSERT_EQ(c.back(), "PLAY");
    ASSERT_EQ(win->playerState, PLAYER_PLAYING);
    for (int id : {ID_CHANGE_PROGRAM, ID_TEXT_EVENT, ID_CONTROLLER_EVENT, ID_SET_TEMPO,
                   ID_SET_MEASURE, ID_METRONOME_FILE}) {
        guitest::clearModalDialogs();
        callHandlerOfGreyedItem(id);
        auto shown = guitest::modalDialogs();
        ASSERT_EQ(shown.size(), 1u) << id;
        EXPECT_EQ(shown[0].message, win->msg(114)) << id;
        EXPECT_EQ(shown[0].caption, win->msg(113)) << id;
        EXPECT_EQ(sent(), Commands{}) << id;
    }
    guitest::clearModalDialogs();
    wxTEST_DIALOG(callHandlerOfGreyedItem(ID_LOAD_PARAMS),
                  Drive<LoadParamsDialog>([&](LoadParamsDialog* d) {
                      click(d, PARAM_ID_OK);
                      return d->GetReturnCode();
                  }));
    callHandlerOfGreyedItem(ID_MAKE_METRONOME);
    EXPECT_EQ(sent(), (Commands{"LOADPARAMS=0", "MAKEMETRO"}));
    EXPECT_TRUE(guitest::modalDialogs().empty());

    press(ID_PLAY_BUTTON);
    ASSERT_EQ(win->playerState, PLAYER_STOPPED);
    menu(ID_MAKE_METRONOME);
    EXPECT_EQ(sent(), (Commands{"INTERRUPT", "MAKEMETRO"}));
    wxString question;
    wxTEST_DIALOG(
        menu(ID_METRONOME_FILE), guitest::ExpectBox(&question, wxID_YES),
        Drive<MetroParamsDialog>([&](MetroParamsDialog* d) { return endDialog(d, End::Ok); }));
    EXPECT_EQ(sent(), (Commands{"METROFILE=64:4:4:100", "NOBARS"}));
    EXPECT_TRUE(guitest::modalDialogs().empty());
}

// With the song's bar count known, every position dialog refuses a bar past
// it with a box and stays open; the last bar itself goes out.
TEST_F(WindowEdit, BarsPastTheSongsLastBarAreRefusedByEachDialog) {
    win->noBars = 53;
    const wxString range = "bar must be in range 1 - 53";
    // Types bar into box, expects OK to keep the dialog open, then types 53.
    auto pastTheEnd = [](wxDialog* d, wxTextCtrl* box) {
        box->SetValue("54");
        EXPECT_EQ(pressOk(d), kStillOpen);
        box->SetValue("53");
        return pressOk(d);
    };
    wxString box;
    wxTEST_DIALOG(menu(ID_SET_TEMPO), Drive<SetTempoDialog>([&](SetTempoDialog* d) {
                      return pastTheEnd(d, d->pTextBox1);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(106) + range);
    EXPECT_EQ(sent(), (Commands{kTempDump, "SETTEMPO=53:1:85"}));

    wxTEST_DIALOG(menu(ID_SET_MEASURE), Drive<SetMeasureDialog>([&](SetMeasureDialog* d) {
                      return pastTheEnd(d, d->pTextBox1);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(106) + range);
    EXPECT_EQ(sent(), (Commands{"SETMEASURE=53,4/4", "NOBARS"}));

    wxTEST_DIALOG(menu(ID_CHANGE_PROGRAM), Drive<ProgramChangeDialog>([&](ProgramChangeDialog* d) {
                      return pastTheEnd(d, d->pTextBox1);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(122));
    EXPECT_EQ(sent(), (Commands{kTempDump, "CHANGEPRG=53:1:1:1"}));

    wxTEST_DIALOG(menu(ID_CONTROLLER_EVENT),
                  Drive<ControllerEventDialog>([&](ControllerEventDialog* d) {
                      d->pTextBox3->SetValue("7");
                      return pastTheEnd(d, d->pTextBox1);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, win->msg(106) + range);
    EXPECT_EQ(sent(), (Commands{kTempDump, "ADDCONTROLLER=53:1,1,7,85"}));

    wxTEST_DIALOG(menu(ID_TEXT_EVENT), Drive<TextEventDialog>([&](TextEventDialog* d) {
                      d->pTextBox2->SetValue("The End");
                      return pastTheEnd(d, d->pTextBox1);
                  }),
                  ExpectBox(&box));
    EXPECT_EQ(box, range);
    EXPECT_EQ(sent(), (Commands{kTempDump, "ADDTEXT=The End=53=1"}));
}

// With the song's bar count known, the tempo, text, controller and program
// dialogs count the beats of a bar from the signature in force there, as a
// temporary dump of the song gives it: a beat the bar lacks is refused with a
// box, the values stay typed and the dialog open; a beat it has goes out.
// The song is dumped once for each version of it: again only after an edit.
TEST_F(WindowEdit, BeatsTheBarLacksAreRefusedByEachInsertingDialog) {
    // 4/4, then 3/4 from bar 10 on; the last bar is 12.
    songLines = {midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + "580404021808",
                 midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64",
                 midiUtils::makeEvent(6912, 0, 10, 1, 0, 0xff) + "580403021808",
                 midiUtils::makeEvent(8640, 0, 12, 1, 0, 0x80) + "3c00"};
    win->noBars = 12;
    win->measureCtl->SetValue("4/4");
    const Position positions[] = {
        {"9", "5", "4"}, {"10", "4", "3"}, {"12", "4", "3"}, {"10", "3", nullptr}};
    // The song as it is now has been dumped.
    bool dumped = false;
    for (const Position& p : positions) {
        SCOPED_TRACE(std::string(p.bar) + ":" + p.beat);
        const wxString range = p.range ? wxString("beat must be in range 1 - ") + p.range : "";
        auto outcome = [&](const char* command) {
            Commands c;
            if (!dumped) c.push_back(kTempDump);
            if (!p.range) c.push_back(command);
            // An edit sent makes a new version of the song.
            dumped = p.range != nullptr;
            return c;
        };
        wxString box;
        bool kept = false;
        auto open = [&](int id) { return [this, id] { menu(id); }; };

        tryBeat<SetTempoDialog>(open(ID_SET_TEMPO), &SetTempoDialog::pTextBox1,
                                &SetTempoDialog::pTextBox2, nullptr, p, &box, &kept);
        EXPECT_EQ(box, p.range ? win->msg(106) + range : "");
        EXPECT_EQ(kept, p.range != nullptr);
        EXPECT_EQ(sent(), outcome("SETTEMPO=10:3:85"));

        tryBeat<TextEventDialog>(
            open(ID_TEXT_EVENT), &TextEventDialog::pTextBox1, &TextEventDialog::pTextBox3,
            [](TextEventDialog* d) { d->pTextBox2->SetValue("Coda"); }, p, &box, &kept);
        EXPECT_EQ(box, range);
        EXPECT_EQ(kept, p.range != nullptr);
        EXPECT_EQ(sent(), outcome("ADDTEXT=Coda=10=3"));

        tryBeat<ControllerEventDialog>(
            open(ID_CONTROLLER_EVENT), &ControllerEventDialog::pTextBox1,
            &ControllerEventDialog::pTextBox1b,
            [](ControllerEventDialog* d) { d->pTextBox3->SetValue("7"); }, p, &box, &kept);
        EXPECT_EQ(box, p.range ? win->msg(106) + range : "");
        EXPECT_EQ(kept, p.range != nullptr);
        EXPECT_EQ(sent(), outcome("ADDCONTROLLER=10:3,1,7,85"));

        tryBeat<ProgramChangeDialog>(open(ID_CHANGE_PROGRAM), &ProgramChangeDialog::pTextBox1,
                                     &ProgramChangeDialog::pTextBox2, nullptr, p, &box, &kept);
        EXPECT_EQ(box, p.range ? win->msg(122) : "");
        EXPECT_EQ(kept, p.range != nullptr);
        EXPECT_EQ(sent(), outcome("CHANGEPRG=10:3:1:1"));
    }
}

// The bars before a song's first signature line count four beats, as the
// server numbers them, whatever signature a play last showed in the window.
TEST_F(WindowEdit, BarsBeforeTheFirstSignatureCountFourBeats) {
    songLines = {midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64",
                 midiUtils::makeEvent(1536, 0, 3, 1, 0, 0xff) + "580403021808",
                 midiUtils::makeEvent(2112, 0, 4, 1, 0, 0x80) + "3c00"};
    win->noBars = 4;
    win->measureCtl->SetValue("3/4");
    const Position positions[] = {{"2", "4", nullptr}, {"3", "4", "3"}};
    for (const Position& p : positions) {
        SCOPED_TRACE(std::string(p.bar) + ":" + p.beat);
        wxString box;
        bool kept = false;
        tryBeat<SetTempoDialog>([this] { menu(ID_SET_TEMPO); }, &SetTempoDialog::pTextBox1,
                                &SetTempoDialog::pTextBox2, nullptr, p, &box, &kept);
        EXPECT_EQ(box, p.range ? win->msg(106) + "beat must be in range 1 - 3" : "");
        EXPECT_EQ(kept, p.range != nullptr);
        Commands expected{kTempDump};
        if (!p.range) expected.push_back(std::string("SETTEMPO=") + p.bar + ":" + p.beat + ":85");
        EXPECT_EQ(sent(), expected);
    }
}

// An empty text and a text the command cannot carry are refused while the
// dialog is open, so what was typed is still there to be mended.
TEST_F(WindowEdit, RefusedTextStaysInTheOpenDialog) {
    const struct {
        const char* text;
        const char* box;
    } rows[] = {{"Tempo = 90", TEXT_EVENT_REFUSED}, {"", TEXT_EVENT_EMPTY}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        wxString box;
        wxTEST_DIALOG(menu(ID_TEXT_EVENT), Drive<TextEventDialog>([&](TextEventDialog* d) {
                          d->pTextBox2->SetValue(row.text);
                          d->pTextBox1->SetValue("2");
                          d->pTextBox3->SetValue("3");
                          EXPECT_EQ(pressOk(d), kStillOpen);
                          EXPECT_EQ(d->pTextBox2->GetValue(), row.text);
                          EXPECT_EQ(d->pTextBox1->GetValue(), "2");
                          EXPECT_EQ(d->pTextBox3->GetValue(), "3");
                          d->pTextBox2->SetValue("Tempo 90");
                          return pressOk(d);
                      }),
                      ExpectBox(&box));
        EXPECT_EQ(box, row.box);
        EXPECT_EQ(sent(), Commands{"ADDTEXT=Tempo 90=2=3"});
    }
}

// Opens dialog D from win's menu id (choosing file in the file dialog first,
// when given), fills it, types bar 2 and beat 7 into its position boxes and
// presses OK, which must end it; a dialog that does not open, or a box, fails.
template <class D>
std::function<void(MidiWin*)> okAtBar2Beat7(int id, wxTextCtrl* D::*bar, wxTextCtrl* D::*beat,
                                            std::function<void(D*)> fill = nullptr,
                                            const std::string& file = "") {
    return [=](MidiWin* win) {
        Drive<D> drive([&](D* d) {
            if (fill) fill(d);
            (d->*bar)->SetValue("2");
            (d->*beat)->SetValue("7");
            int code = pressOk(d);
            EXPECT_EQ(code, PARAM_OK);
            return code;
        });
        if (file.empty()) {
            wxTEST_DIALOG(guitest::chooseMenu(win, id), drive);
        } else {
            wxTEST_DIALOG(guitest::chooseMenu(win, id),
                          guitest::ChooseFile(wxString::FromUTF8(file)), drive);
        }
    };
}

// Where the song's bars cannot be had (the server refuses the temporary
// dump, as it does with an unwritable data folder, or does not write it in
// time), every inserting and range dialog opens, takes a beat it cannot check
// and sends its command for the server to judge; the song is asked for once
// for each version of it. What needs the dump itself shows why it cannot open.
TEST_F(WindowEdit, WithoutTheSongsBarsTheDialogsGoOnUncheckedAndTheViewsSayWhy) {
    win->noBars = 3;
    win->endbarCtl->SetValue("3");
    // No bar of a song has a seventh beat unless its signature gives it one:
    // here only the server can tell.
    const std::string other = dir + "/other.mid";
    testutil::writeFile(other, "MThd");

    const struct {
        const char* what;
        std::function<void(MidiWin*)> ok;
        bool dumps;
        Commands sends;
    } dialogs[] = {
        {"tempo",
         okAtBar2Beat7<SetTempoDialog>(ID_SET_TEMPO, &SetTempoDialog::pTextBox1,
                                       &SetTempoDialog::pTextBox2),
         true,
         {"SETTEMPO=2:7:85"}},
        {"time signature",
         okAtBar2Beat7<SetMeasureDialog>(ID_SET_MEASURE, &SetMeasureDialog::pTextBox1,
                                         &SetMeasureDialog::pTextBox2),
         false,
         {"SETMEASURE=2,7/4", "NOBARS"}},
        {"text",
         okAtBar2Beat7<TextEventDialog>(ID_TEXT_EVENT, &TextEventDialog::pTextBox1,
                                        &TextEventDialog::pTextBox3,
                                        [](TextEventDialog* d) { d->pTextBox2->SetValue("Coda"); }),
         true,
         {"ADDTEXT=Coda=2=7"}},
        {"controller",
         okAtBar2Beat7<ControllerEventDialog>(
             ID_CONTROLLER_EVENT, &ControllerEventDialog::pTextBox1,
             &ControllerEventDialog::pTextBox1b,
             [](ControllerEventDialog* d) { d->pTextBox3->SetValue("7"); }),
         true,
         {"ADDCONTROLLER=2:7,1,7,85"}},
        {"program change",
         okAtBar2Beat7<ProgramChangeDialog>(ID_CHANGE_PROGRAM, &ProgramChangeDialog::pTextBox1,
                                            &ProgramChangeDialog::pTextBox2),
         true,
         {"CHANGEPRG=2:7:1:1"}},
        {"velocity",
         okAtBar2Beat7<SetVolumeDialog>(ID_SET_VOLUME, &SetVolumeDialog::pTextBox1,
                                        &SetVolumeDialog::pTextBox2),
         true,
         {"SETVOLUME=2:7,3:1,85,A,1"}},
        {"legato",
         okAtBar2Beat7<LegatoDialog>(ID_LEGATO, &LegatoDialog::pTextBox1, &LegatoDialog::pTextBox2),
         true,
         {"LEGATO=2:7,3:1,100,1"}},
        {"copy channel",
         okAtBar2Beat7<CopyChannelDialog>(
             ID_COPY_CHANNEL, &CopyChannelDialog::pTextBoxFromBar,
             &CopyChannelDialog::pTextBoxFromBeat,
             [](CopyChannelDialog* d) { d->pTextBox2->SetValue("2"); }),
         true,
         {"COPYCHANNEL=1:2:7:3:1:2:0"}},
        {"mix",
         okAtBar2Beat7<MixParamsDialog>(ID_MIX_FILES, &MixParamsDialog::pTextBox1,
                                        &MixParamsDialog::pTextBox2, nullptr, other),
         true,
         {"MIX=" + other + "=2=7", "NOBARS"}},
    };
    const std::string refusal = "temp file could not be dumped (Permission denied)";
    const struct {
        const char* how;
        bool refused;
        wxString box;
    } failures[] = {
        {"refused", true,
         "ERROR: the server could not write the song's temporary dump: " + refusal},
        {"not in time", false, "ERROR: the server did not write the song's temporary dump in time"},
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.how);
        const bool refused = failure.refused;
        // A refusal ends the wait as it comes.
        win->tempDumpTimeoutMs = refused ? testutil::kPatienceMs : 100;
        fake.onCommand([this, refused, refusal](const std::string& cmd) {
            if (refused && cmd == kTempDump) fake.reply("ERROR=" + refusal);
        });
        // A new version of the song, which has not been asked for.
        win->output2Server("SETTEMPO", "1:1:90");
        sent();
        for (const auto& dialog : dialogs) {
            SCOPED_TRACE(dialog.what);
            guitest::clearModalDialogs();
            dialog.ok(win);
            EXPECT_TRUE(guitest::modalDialogs().empty());
            Commands want = dialog.sends;
            if (dialog.dumps) want.insert(want.begin(), kTempDump);
            EXPECT_EQ(sent(), want);
        }
        // An unchanged song is not asked for again.
        for (bool asks : {true, false}) {
            wxTEST_DIALOG(menu(ID_SET_TEMPO), guitest::expectEdit<SetTempoDialog>(End::Cancel));
            EXPECT_EQ(sent(), asks ? Commands{kTempDump} : Commands{}) << asks;
        }
        for (int id : {ID_NOTE_EDITOR, ID_EVENT_EDITOR, ID_PRINT}) {
            guitest::clearModalDialogs();
            menu(id);
            std::vector<guitest::ModalRecord> shown = guitest::modalDialogs();
            ASSERT_EQ(shown.size(), 1u) << id;
            EXPECT_EQ(shown[0].message, failure.box) << id;
            EXPECT_EQ(sent(), Commands{kTempDump}) << id;
        }
    }
}

}  // namespace

// A play starts only at, and ends only with, a beat its bar holds, the bars
// counted from the song's dump as the inserting dialogs count them (4/4, then
// 3/4 from bar 3 on); a position without a beat needs no dump, and the song,
// unchanged from row to row, is dumped once.
TEST_F(WindowEdit, PlayPositionsWithABeatTheirBarLacksAreRefused) {
    songLines = {midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64",
                 midiUtils::makeEvent(1536, 0, 3, 1, 0, 0xff) + "580403021808",
                 midiUtils::makeEvent(4032, 0, 6, 1, 0, 0x80) + "3c00"};
    win->noBars = 6;
    const struct {
        const char *start, *end;
        int via;  // the play button, or File > Play
        // The message number of the field's label, then what the box says
        // after it; nullptr when the play starts.
        const char* box;
    } rows[] = {
        {"5:9", "9999", ID_PLAY_BUTTON, "10 5:9 (beat must be in range 1 - 3)"},
        {"1", "3:4", ID_PLAY_BUTTON, "11 3:4 (beat must be in range 1 - 3)"},
        {"2:5", "6", ID_PLAY, "10 2:5 (beat must be in range 1 - 4)"},
        {"1", "6:4", ID_PLAY, "11 6:4 (beat must be in range 1 - 3)"},
        {"2:4", "3:3", ID_PLAY_BUTTON, nullptr},
        {"5", "6", ID_PLAY_BUTTON, nullptr},
    };
    bool dumped = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.start) + " to " + row.end);
        if (win->playerState == PLAYER_PLAYING) {
            press(ID_PLAY_BUTTON);
            EXPECT_EQ(sent(), Commands{"INTERRUPT"});
        }
        win->startbarCtl->SetValue(row.start);
        win->endbarCtl->SetValue(row.end);
        const wxString label = win->playButton->GetLabel();
        const int state = win->playerState;
        guitest::clearModalDialogs();
        if (row.via == ID_PLAY) {
            menu(ID_PLAY);
        } else {
            press(ID_PLAY_BUTTON);
        }
        const bool beat = std::string(row.start).find(':') != std::string::npos ||
                          std::string(row.end).find(':') != std::string::npos;
        Commands c = sent();
        const bool dumps = beat && !dumped;
        dumped = dumped || beat;
        if (row.box) {
            ASSERT_EQ(guitest::modalDialogs().size(), 1u);
            const std::string box = row.box;
            const size_t blank = box.find(' ');
            EXPECT_EQ(
                guitest::modalDialogs()[0].message,
                win->msg(std::stoi(box.substr(0, blank))) + wxString::FromUTF8(box.substr(blank)));
            EXPECT_EQ(c, dumps ? Commands{kTempDump} : Commands{}) << "nothing else goes out";
            EXPECT_EQ(win->playerState, state);
            EXPECT_EQ(win->playButton->GetLabel(), label);
        } else {
            EXPECT_TRUE(guitest::modalDialogs().empty());
            ASSERT_FALSE(c.empty());
            EXPECT_EQ(c.front() == kTempDump, dumps);
            EXPECT_EQ(c.back(), "PLAY");
            EXPECT_EQ(win->playerState, PLAYER_PLAYING);
        }
    }
}

// The bars of a song are dumped once for each version of it: a second play
// asks for no dump, while an edit or a load makes the next play ask again.
TEST_F(WindowEdit, ThePlayCheckDumpsTheSongOnceForEachVersion) {
    const std::string note = midiUtils::makeEvent(0, 0, 1, 1, 0, 0x90) + "3c64";
    const std::string end = midiUtils::makeEvent(4032, 0, 6, 1, 0, 0x80) + "3c00";
    auto signatureAtBar3 = [](const char* data) {
        return midiUtils::makeEvent(1536, 0, 3, 1, 0, 0xff) + data;
    };
    win->noBars = 6;
    songLines = {note, signatureAtBar3("580403021808"), end};  // 3/4 from bar 3
    const std::string other = dir + "/other.mid";
    testutil::writeFile(other, "MThd");
    const struct {
        const char* what;
        std::function<void()> before;
        const char* start;
        bool dumps;
        const char* range;  // the beats of bar 3 in the refusal, nullptr: it plays
    } presses[] = {
        {"the first play with a beat", nullptr, "3:3", true, nullptr},
        {"the song unchanged", nullptr, "3:3", false, nullptr},
        {"the song unchanged, a beat its bar lacks", nullptr, "3:4", false, "3"},
        {"an edit: bar 3 in 2/4",
         [&] {
             songLines = {note, signatureAtBar3("580402021808"), end};
             win->output2Server("SETMEASURE", "3,2/4");
         },
         "3:3", true, "2"},
        {"a song of its own loaded",
         [&] {
             songLines = {note, end};
             // The edit is not saved: the user lets it go.
             wxString question;
             wxTEST_DIALOG(menu(ID_LOAD), ExpectBox(&question, wxID_YES),
                           guitest::ChooseFile(wxString::FromUTF8(other)));
             ASSERT_TRUE(guitest::runUntil([&] { return win->fileName == other; }));
             EXPECT_EQ(sent(), (Commands{"FILE=" + other, "NOTRACKS", "MEASURE", "NOBARS"}));
         },
         "3:4", true, nullptr},
    };
    for (const auto& p : presses) {
        SCOPED_TRACE(p.what);
        if (p.before) {
            ASSERT_NO_FATAL_FAILURE(p.before());
            sent();
        }
        Commands c = pressPlayFrom(p.start);
        ASSERT_FALSE(c.empty() && !p.dumps && !p.range);
        EXPECT_EQ(!c.empty() && c.front() == kTempDump, p.dumps);
        if (p.range) {
            ASSERT_EQ(guitest::modalDialogs().size(), 1u);
            EXPECT_TRUE(guitest::modalDialogs()[0].message.EndsWith(
                wxString("(beat must be in range 1 - ") + p.range + ")"))
                << guitest::modalDialogs()[0].message;
            EXPECT_NE(win->playerState, PLAYER_PLAYING);
        } else {
            EXPECT_TRUE(guitest::modalDialogs().empty());
            EXPECT_EQ(c.back(), "PLAY");
            EXPECT_EQ(win->playerState, PLAYER_PLAYING);
        }
    }
}

// A song whose bars cannot be had (the server does not answer the dump in
// time) plays unchecked and without a box, and is not asked for again.
TEST_F(WindowEdit, APlayGoesOnUncheckedWhenTheBarsCannotBeHad) {
    answerTempDump = false;
    win->tempDumpTimeoutMs = 100;
    for (bool first : {true, false}) {
        SCOPED_TRACE(first ? "first play" : "second play");
        Commands c = pressPlayFrom("5:9");
        EXPECT_TRUE(guitest::modalDialogs().empty());
        ASSERT_FALSE(c.empty());
        EXPECT_EQ(c.front() == kTempDump, first);
        EXPECT_EQ(c.back(), "PLAY");
        EXPECT_EQ(win->playerState, PLAYER_PLAYING);
    }
}
