// The event editor and the event creator on screen: shown modally and driven
// by their buttons and the close box as a user would.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dialogs/CreateEventsDialog.h"
#include "dialogs/EventEditorDialog.h"
#include "engine/midiutils.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/dialog_fixture.h"
#include "tests/dialogs/event_dumps.h"

namespace {

using dialogtest::click;
using dialogtest::closeBox;
using dialogtest::runModal;
using eventtest::eventLine;
using eventtest::Lines;

// Answers the yes/no questions with a chosen button and keeps their texts;
// other boxes go on to the recorder of the dialog tests.
class QuestionAnswer : public wxModalDialogHook {
public:
    // This answer is returned for every yes/no box while the hook is registered, and tests switch
    // it between steps.
    int answer = wxID_NO;
    // Holds one entry per yes/no box, in the order the boxes came, with each box's message and
    // title.
    std::vector<std::pair<wxString, wxString>> asked;  // text, caption

protected:
    // wxModalDialogHook calls Enter before each modal dialog shows. A return of wxID_NONE lets the
    // dialog show as usual, and any other id becomes its ShowModal result without the dialog
    // showing.
    int Enter(wxDialog* dlg) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dlg);
        // Only message boxes with yes/no buttons are answered. Every other dialog, including the
        // dialog under test, is let through.
        if (box == nullptr || !(box->GetMessageDialogStyle() & wxYES_NO)) return wxID_NONE;
        asked.emplace_back(box->GetMessage(), box->GetTitle());
        return answer;
    }
    // Enter keeps no state that needs undoing when a box ends.
    void Exit(wxDialog*) override {}
};

// Seven dump lines, each with a tick, an index and hex bytes: two leading lines at tick 0, two
// notes of 236 ticks starting at 0 and 240, and a last line at 960. The editor opens on kSong[2],
// the first note-on.
const Lines kSong = {eventLine(0, 1, "ff510307a120"), eventLine(0, 2, "c005"),
                     eventLine(0, 3, "903c50"),       eventLine(236, 4, "803c00"),
                     eventLine(240, 5, "903c50"),     eventLine(476, 6, "803c00"),
                     eventLine(960, 7, "ff2f00")};

class EditorDialogs : public dialogtest::DialogTest {
protected:
    void SetUp() override {
        DialogTest::SetUp();
        // The relative file names below depend on this folder. A fatal failure here stops SetUp,
        // and gtest then skips the test body.
        ASSERT_NO_FATAL_FAILURE(enterFreshFolder("quorin-event-dialogs"));
    }
    void TearDown() override {
        // Only the test that registers the hook sets questionAsked, so the hook is unregistered
        // once and never when it was not registered.
        if (questionAsked) question.Unregister();
        DialogTest::TearDown();
    }

    // Writes song as _quorin1_.dmp before each editor is built, so every editor reads a fresh
    // copy. An OK writes its result to _quorin2_.dmp, which the tests read back.
    std::unique_ptr<EventEditorDialog> editor(int logging = 0, const Lines& song = kSong) {
        eventtest::writeDumpFile("_quorin1_.dmp", song);
        return std::make_unique<EventEditorDialog>(nullptr, nullptr, lang.get(), "./_quorin1_.dmp",
                                                   logging);
    }
    std::unique_ptr<CreateEventsDialog> creator() {
        // The creator reads no file; _quorin7_.dmp is where its OK writes the created events.
        return std::make_unique<CreateEventsDialog>(nullptr, nullptr, lang.get(), "_quorin7_.dmp");
    }

    QuestionAnswer question;
    bool questionAsked = false;
};

TEST_F(EditorDialogs, EditorLooksAsItShouldAndShowsTheFirstNote) {
    QUORIN_NEED_DISPLAY();
    auto dlg = editor();
    EXPECT_EQ(dlg->GetTitle(), text(143));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(dlg->GetSize().x, 420);
    EXPECT_EQ(dlg->GetSize().y, 420);
    EXPECT_EQ(dlg->GetBackgroundColour(), wxColour(40, 255, 255));
    EXPECT_EQ(dlg->pTextBoxHEX->GetBackgroundColour(), wxColour(255, 200, 200));
    // Each row pairs a button with its expected window id and the text number of its label; OK and
    // Cancel carry ids 0 and 1.
    struct Button {
        wxButton* button;
        int id, msg;
    } buttons[] = {{dlg->pButtonNEXT, 1001, 152},   {dlg->pButtonPREV, 1002, 153},
                   {dlg->pButtonDEL, 1003, 151},    {dlg->pButtonMOD, 1004, 149},
                   {dlg->pButtonINS, 1005, 150},    {dlg->pButtonNEWBAR, 1006, 154},
                   {dlg->pButtonLEGATO, 1007, 175}, {dlg->pButtonOK, 0, 22},
                   {dlg->pButtonCANCEL, 1, 23}};
    for (const Button& b : buttons) {
        EXPECT_EQ(b.button->GetId(), b.id);
        EXPECT_EQ(b.button->GetLabel(), text(b.msg));
    }
    EXPECT_TRUE(dlg->dumpRead);
    // The first shown event is the first note-on, not kSong[0] or kSong[1]. Its fields are split
    // into the boxes below.
    EXPECT_EQ(dlg->pTextBoxHEX->GetValue(), kSong[2]);
    EXPECT_EQ(dlg->pTextBoxTS->GetValue(), "00000000");
    EXPECT_EQ(dlg->pTextBoxN->GetValue(), "60");
    // The note name box shows two characters, a letter followed by a blank.
    EXPECT_EQ(dlg->pTextBoxNN->GetValue(), "c ");
    EXPECT_EQ(dlg->pTextBoxV->GetValue(), "80");
    EXPECT_EQ(dlg->pTextBoxC->GetValue(), "1");
    EXPECT_EQ(dlg->pComboBoxT->GetValue(), "On");
    EXPECT_FALSE(dlg->pCheckC->GetValue());
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

TEST_F(EditorDialogs, EditorEndsAndOnlyOkWritesItsResult) {
    QUORIN_NEED_DISPLAY();
    for (const dialogtest::DialogEnd& c : dialogtest::kThreeEnds) {
        // The old text tells whether a round wrote the result: only OK replaces it, here with the
        // unchanged song since nothing was edited.
        testutil::writeFile("_quorin2_.dmp", "old");
        auto dlg = editor();
        EventEditorDialog* d = dlg.get();
        int code = runModal(d, {[&] { dialogtest::endWith(d, c.button); }});
        EXPECT_EQ(code, c.code);
        if (c.code == PARAM_OK) {
            EXPECT_EQ(eventtest::readDumpFile("_quorin2_.dmp"), kSong);
        } else {
            EXPECT_EQ(testutil::readFile("_quorin2_.dmp"), "old");
        }
    }
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

TEST_F(EditorDialogs, EditorButtonsWalkAndEditTheList) {
    QUORIN_NEED_DISPLAY();
    auto dlg = editor();
    EventEditorDialog* d = dlg.get();
    int code = runModal(
        d, {[&] { click(d, EDITOR_ID_NEXT); },
            [&] {
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[3]);
                EXPECT_EQ(d->pComboBoxT->GetValue(), "Off");
                click(d, EDITOR_ID_PREVIOUS);
            },
            [&] {
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[2]);
                // Legato shows the box LEGATO_OK, which is the first of the three boxes checked
                // below.
                click(d, EDITOR_ID_LEGATO);
            },
            [&] {
                d->pTextBoxV->SetValue("200");
                // Velocity 200 is refused with a box naming velocity, and the event is not
                // changed.
                click(d, EDITOR_ID_MODIFY);
            },
            [&] {
                d->pTextBoxV->SetValue("100");
                d->pTextBoxC->SetValue("17");
                // Velocity 100 now passes, but channel 17 is refused, so this modify also changes
                // nothing.
                click(d, EDITOR_ID_MODIFY);
            },
            [&] {
                d->pTextBoxC->SetValue("1");
                d->pTextBoxN->SetValue("64");
                d->pTextBoxTS->SetValue("480");
                // All boxes are valid now, so note 64, velocity 100, channel 1 and tick 480
                // replace the note-on.
                click(d, EDITOR_ID_MODIFY);
            },
            [&] {
                // The changed line is shown at once, with the
                // bar and beat of its new tick.
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), "00000480 00003 0001 03 000000 904064");
                // Beat 3 follows from tick 480 at 240 ticks a beat: 480 / 240 = 2 whole beats,
                // counted from 1.
                EXPECT_EQ(d->pTextBoxBeat->GetValue(), "3");
                EXPECT_EQ(d->pTextBoxNN->GetValue(), "e ");
                d->pTextBoxBar->SetValue("1");
                d->pTextBoxBeat->SetValue("4");
                // New bar at 1:4 shows an event in bar 1, beat 4, a place that tick 956 reaches as
                // 956 / 240 = 3 whole beats, plus one.
                click(d, EDITOR_ID_NEWBAR);
            },
            [&] {
                // The note's end moved with it (the length stays).
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), "00000956 00006 0001 04 000000 804000");
                click(d, PARAM_ID_OK);
            }});
    EXPECT_EQ(code, PARAM_OK);
    std::vector<wxString> boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    // The boxes come in the order of the steps: legato, then the refused velocity, then the
    // refused channel.
    EXPECT_EQ(boxes[0], LEGATO_OK);
    EXPECT_TRUE(boxes[1].Contains("velocity")) << boxes[1];
    EXPECT_TRUE(boxes[2].Contains("channel")) << boxes[2];
    // The saved song has five lines: the two leading ones, the changed note-on at 480, the
    // note-off at 956 and the last line. kSong[3] to kSong[5] are not in it.
    EXPECT_EQ(eventtest::readDumpFile("_quorin2_.dmp"),
              (Lines{kSong[0], kSong[1], "00000480 00003 0001 03 000000 904064",
                     "00000956 00006 0001 04 000000 804000", kSong[6]}));
}

// NewBar refuses a bar or beat that is no whole number with a box and stays
// where it was; blanks around a number are taken.
TEST_F(EditorDialogs, EditorNewBarTakesWholeNumbersOnly) {
    QUORIN_NEED_DISPLAY();
    // Five refused pairs, each with a range, a sign, a blank or a trailing letter, then two pairs
    // that must land on the same event.
    struct Case {
        const char* bar;
        const char* beat;
        const char* box;  // nullptr: NewBar moves
    } cases[] = {
        {"2-3", "1", "Error: bar must be numeric"},
        {"1", "1-2", "Error: beat must be numeric"},
        {"+1", "2", "Error: bar must be numeric"},
        {"", "2", "Error: bar must be numeric"},
        {"1", "2x", "Error: beat must be numeric"},
        {" 1 ", " 2 ", nullptr},
        {"1", "2", nullptr},
    };
    wxString moved;
    for (const Case& c : cases) {
        // A fresh editor is built for each case, so each refused pair starts from kSong[2].
        auto dlg = editor();
        EventEditorDialog* d = dlg.get();
        // Boxes left by building the editor are dropped, so each case compares only what New bar
        // showed.
        dialogtest::clearMessageBoxes();
        runModal(d, {[&] {
                         d->pTextBoxBar->SetValue(c.bar);
                         d->pTextBoxBeat->SetValue(c.beat);
                         click(d, EDITOR_ID_NEWBAR);
                     },
                     [&] {
                         if (c.box) {
                             EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[2]) << c.bar;
                             EXPECT_EQ(d->pTextBoxBar->GetValue(), c.bar);
                             EXPECT_EQ(d->pTextBoxBeat->GetValue(), c.beat);
                         } else if (moved.empty()) {
                             // The first accepted case keeps the event it reached, for the second
                             // accepted case to compare with.
                             moved = d->pTextBoxHEX->GetValue();
                         } else {
                             // Blanks around the numbers change nothing.
                             EXPECT_EQ(d->pTextBoxHEX->GetValue(), moved);
                         }
                         // Cancel ends each case without writing a result.
                         click(d, PARAM_ID_CANCEL);
                     }});
        EXPECT_EQ(dialogtest::messageBoxes(),
                  c.box ? std::vector<wxString>{c.box} : std::vector<wxString>{})
            << c.bar << ":" << c.beat;
    }
    EXPECT_FALSE(moved.empty());
}

// Bars of 4/4, 4/4, 3/4, 6/8, 5/4, 4/4, 15/8 and 4/4, numbered as the server
// numbers them, with a note on the last beat of bars 3, 4, 5 and 7 and on the
// first beat of the bar after.
Lines mixedMeterSong() {
    // At 240 ticks a beat, bar 3 begins at 1920, after two 4/4 bars of 960, and its third beat is
    // at 1920 + 2 * 240 = 2400. 6/8 counts eighths of 120, so bar 4's sixth beat is at 2640 + 5 *
    // 120 = 3240.
    const std::pair<unsigned long, const char*> lines[] = {
        {0, "ff580404021808"},    {0, "903c50"},
        {60, "803c00"},           {1920, "ff580403021808"},
        {2400, "903e50"},         {2460, "803e00"},
        {2640, "ff580406031808"}, {2640, "904050"},
        {2700, "804000"},         {3240, "904150"},
        {3300, "804100"},         {3360, "ff580405021808"},
        {3360, "904350"},         {3420, "804300"},
        {4320, "904550"},         {4380, "804500"},
        {4560, "ff580404021808"}, {4560, "904750"},
        {4620, "804700"},         {5520, "ff58040f031808"},
        {7200, "904850"},         {7260, "804800"},
        {7320, "ff580404021808"}, {7320, "904a50"},
        {7380, "804a00"},         {8280, "ff2f00"}};
    DL_LIST list;
    unsigned count = 0;
    for (const auto& l : lines) list.append(eventLine(l.first, count++, l.second).c_str());
    // addBarBeat sets the bar and beat fields from the ticks, given 240 and a 4/4 start; the
    // time-signature lines set the meter of the later bars.
    midiUtils::addBarBeat(&list, 240, 4, 4);
    return eventtest::linesOf(&list);
}

// The note-on of song at bar:beat.
std::string noteOnAt(const Lines& song, unsigned bar, unsigned beat) {
    for (const std::string& l : song) {
        // The mask keeps the status byte's high half, so a note-on on any channel matches, and the
        // first match in song order wins.
        if (midiUtils::getBar(l.c_str()) == bar && midiUtils::getBeat(l.c_str()) == beat &&
            (midiUtils::getType(l.c_str()) & 0xf0) == 0x90)
            return l;
    }
    // An empty string means there is no note-on at that place, and the caller checks that the
    // shown line is not empty.
    return "";
}

// Presses a button as a user can: only a shown and enabled one.
void press(wxDialog* dialog, wxButton* button) {
    // A failed ASSERT returns from press before the click, so a hidden or disabled button is never
    // clicked.
    ASSERT_TRUE(button->IsShownOnScreen() && button->IsEnabled()) << button->GetLabel();
    click(dialog, button->GetId());
}

// New bar refuses a beat past its bar's last with the box of the inserting
// dialogs, showing nothing else and changing nothing; the last beat is taken.
TEST_F(EditorDialogs, EditorNewBarRefusesABeatItsBarLacks) {
    QUORIN_NEED_DISPLAY();
    const Lines song = mixedMeterSong();
    struct Case {
        const char* signature;
        const char* bar;
        const char* beat;
        const char* box;  // nullptr: New bar moves
    } cases[] = {
        {"3/4", "3", "4", "beat must be in range 1 - 3"},
        {"6/8", "4", "7", "beat must be in range 1 - 6"},
        {"5/4", "5", "6", "beat must be in range 1 - 5"},
        {"15/8", "7", "16", "beat must be in range 1 - 15"},
        {"3/4", "3", "3", nullptr},
        {"6/8", "4", "6", nullptr},
        {"5/4", "5", "5", nullptr},
        {"15/8", "7", "15", nullptr},
    };
    for (const Case& c : cases) {
        // row labels each failure with its signature and its bar:beat.
        const std::string row = std::string(c.signature) + " " + c.bar + ":" + c.beat;
        auto dlg = editor(0, song);
        EventEditorDialog* d = dlg.get();
        // This is the event shown on opening, which a refused New bar must keep.
        const std::string first = d->pTextBoxHEX->GetValue().ToStdString();
        dialogtest::clearMessageBoxes();
        int code = runModal(
            d, {[&] {
                    d->pTextBoxBar->SetValue(c.bar);
                    d->pTextBoxBeat->SetValue(c.beat);
                    press(d, d->pButtonNEWBAR);
                },
                [&] {
                    EXPECT_EQ(d->pTextBoxBar->GetValue().ToStdString(), c.bar) << row;
                    EXPECT_EQ(d->pTextBoxBeat->GetValue().ToStdString(), c.beat) << row;
                    // A refused case must still show the first event. An accepted case shows the
                    // note-on at the typed bar:beat, which is the note on that bar's last beat.
                    const std::string shown =
                        c.box ? first : noteOnAt(song, std::stoul(c.bar), std::stoul(c.beat));
                    EXPECT_FALSE(shown.empty()) << row;
                    EXPECT_EQ(d->pTextBoxHEX->GetValue().ToStdString(), shown) << row;
                    // OK is pressed in both cases so that the written dump can be compared.
                    press(d, d->pButtonOK);
                }});
        EXPECT_EQ(code, PARAM_OK) << row;
        std::vector<std::string> boxes;
        for (const wxString& box : dialogtest::messageBoxes()) boxes.push_back(box.ToStdString());
        EXPECT_EQ(boxes, c.box ? std::vector<std::string>{syntax(c.box).ToStdString()}
                               : std::vector<std::string>{})
            << row;
        // Accepted or refused, New bar only changes which event is shown, so OK writes the song
        // back line for line.
        EXPECT_EQ(eventtest::readDumpFile("_quorin2_.dmp"), song) << row;
    }
}

TEST_F(EditorDialogs, EditorInsertAndTheChannelFilterButtons) {
    QUORIN_NEED_DISPLAY();
    auto dlg = editor();
    EventEditorDialog* d = dlg.get();
    int code = runModal(
        d, {[&] {
                d->pTextBoxTS->SetValue("240");
                d->pTextBoxC->SetValue("2");
                d->pTextBoxV->SetValue("128");
                // Velocity 128 is refused with a box naming velocity, and nothing is inserted.
                click(d, EDITOR_ID_INSERT);
            },
            [&] {
                d->pTextBoxV->SetValue("90");
                // Tick 240, channel 2 and the other boxes stay from the step before. This insert
                // adds a note-on and its note-off, giving 7 + 2 = 9 events.
                click(d, EDITOR_ID_INSERT);
            },
            [&] {
                // The current event stays and is shown again.
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[2]);
                EXPECT_EQ(d->events.pEvents->size(), 9);
                d->pCheckC->SetValue(true);
                d->pTextBoxC->SetValue("2");
                // With pCheckC set and 2 in the channel box, Next skips to the next channel-2
                // event, which is the inserted note-on at tick 240.
                click(d, EDITOR_ID_NEXT);
            },
            [&] {
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), "00000240 00000 0001 02 000000 913c5a");
                click(d, EDITOR_ID_NEXT);
            },
            [&] {
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), "00000480 00000 0001 03 000000 813c5a");
                // Delete on the note-off takes the note whole.
                click(d, EDITOR_ID_DELETE);
            },
            [&] {
                EXPECT_EQ(d->events.pEvents->size(), 7);
                d->pCheckC->SetValue(false);
                // With the filter off, Previous steps back among all events.
                click(d, EDITOR_ID_PREVIOUS);
            },
            [&] {
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), kSong[5]);
                click(d, EDITOR_ID_NEXT);
            },
            [&] {
                // Next past kSong[5] shows an empty box rather than the last line, kSong[6].
                EXPECT_EQ(d->pTextBoxHEX->GetValue(), "");
                // Cancel ends the dialog, so none of these edits is written.
                click(d, PARAM_ID_CANCEL);
            }});
    EXPECT_EQ(code, PARAM_CANCEL);
    std::vector<wxString> boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].Contains("velocity")) << boxes[0];
}

TEST_F(EditorDialogs, EditorOnADumpThatCannotBeRead) {
    QUORIN_NEED_DISPLAY();
    // Built without runModal: the constructor itself reports the unreadable dump, so the box is
    // recorded before any show.
    EventEditorDialog dlg(nullptr, nullptr, lang.get(), "nothing here.dmp");
    EXPECT_FALSE(dlg.dumpRead);
    EXPECT_EQ(dialogtest::messageBoxes(),
              std::vector<wxString>{"ERROR: cannot open temp. input file=nothing here.dmp"});
    EXPECT_EQ(dlg.pTextBoxHEX->GetValue(), "");
    // With no event read, the note box keeps 65 rather than a value from a dump.
    EXPECT_EQ(dlg.pTextBoxN->GetValue(), "65");
    EXPECT_EQ(dlg.events.pEvents->size(), 0);
}

TEST_F(EditorDialogs, EditorOkThatCannotWriteStaysOpenWithItsEdits) {
    QUORIN_NEED_DISPLAY();
    // A folder in the way of the result file.
    ASSERT_EQ(mkdir("_quorin2_.dmp", 0700), 0);
    auto dlg = editor();
    EventEditorDialog* d = dlg.get();
    bool open = false;
    int code = runModal(d, {[&] {
                                d->pTextBoxV->SetValue("90");
                                // Velocity 90 is the edit that must survive the failed OK.
                                click(d, EDITOR_ID_MODIFY);
                            },
                            [&] { click(d, PARAM_ID_OK); },
                            [&] {
                                // The dialog is still modal after the refused OK, with its edit
                                // still in it.
                                open = d->IsModal();
                                ASSERT_EQ(rmdir("_quorin2_.dmp"), 0);
                                // With the folder removed, the second OK writes the file.
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_TRUE(open);
    EXPECT_EQ(code, PARAM_OK);
    // Only the first OK leaves a box, and its text ends with the system's reason.
    EXPECT_EQ(
        dialogtest::messageBoxes(),
        std::vector<wxString>{"ERROR:cannot create dump file: _quorin2_.dmp (Is a directory)"});
    Lines edited = kSong;
    // The edited note-on differs from kSong[2] only in its velocity, with 90 written as 5a.
    edited[2] = eventLine(0, 3, "903c5a");
    EXPECT_EQ(eventtest::readDumpFile("_quorin2_.dmp"), edited);
}

TEST_F(EditorDialogs, EditorTracesOnlyWhenAsked) {
    QUORIN_NEED_DISPLAY();
    // The 0 round must come first: the fresh folder has no eventeditor.log yet, and a file left by
    // the 1 round would make the 0 check fail.
    for (int logging : {0, 1}) {
        auto dlg = editor(logging);
        EventEditorDialog* d = dlg.get();
        EXPECT_EQ(runModal(d, {[&] { click(d, PARAM_ID_OK); }}), PARAM_OK);
        dlg.reset();
        EXPECT_EQ(testutil::fileExists("eventeditor.log"), logging != 0);
    }
    // The log read here is the one from the logging 1 round, which holds the constructor's and
    // OK's traces.
    std::string log = testutil::readFile("eventeditor.log");
    EXPECT_NE(log.find("temp file(dump) read"), std::string::npos) << log;
    EXPECT_NE(log.find("leaving constructor"), std::string::npos) << log;
    EXPECT_NE(log.find("entering onButtonOK()"), std::string::npos) << log;
}

TEST_F(EditorDialogs, CreatorLooksAsItShould) {
    QUORIN_NEED_DISPLAY();
    auto dlg = creator();
    EXPECT_EQ(dlg->GetTitle(), text(172));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(dlg->GetSize().x, 420);
    EXPECT_EQ(dlg->GetSize().y, 310);
    EXPECT_EQ(dlg->pButtonNEXT->GetId(), 1001);
    EXPECT_EQ(dlg->pButtonNEXT->GetLabel(), text(152));
    EXPECT_EQ(dlg->pComboBoxNote->GetValue(), "c");
    EXPECT_EQ(dlg->pComboBoxNote->GetCount(), 12u);
    EXPECT_EQ(dlg->pComboBoxPitch->GetValue(), "0");
    // The pitch list starts at -3, and its preset is 0.
    EXPECT_EQ(dlg->pComboBoxPitch->GetString(0), "-3");
    EXPECT_EQ(dlg->pComboBoxDur->GetValue(), "1/4");
    EXPECT_EQ(dlg->pComboBoxChannel->GetCount(), 16u);
    EXPECT_EQ(dlg->pTextBoxVel->GetValue(), "75");
    EXPECT_EQ(dlg->pTextBoxEvNo->GetValue(), "1");
    EXPECT_EQ(dlg->pTextBoxRepeat->GetValue(), "1");
    EXPECT_FALSE(dlg->pCheckChord->GetValue());
}

TEST_F(EditorDialogs, CreatorNextAddsGroupsAndOkWritesTheSong) {
    QUORIN_NEED_DISPLAY();
    auto dlg = creator();
    CreateEventsDialog* d = dlg.get();
    // The first Next adds the c group from the presets and moves the event number to 2.
    int code = runModal(d, {[&] { click(d, CREATOR_ID_NEXT); },
                            [&] {
                                EXPECT_EQ(d->pTextBoxEvNo->GetValue(), "2");
                                d->pComboBoxNote->SetValue("zz");
                                // An unknown note "zz" is refused with a box naming it, and the
                                // event number stays 2.
                                click(d, CREATOR_ID_NEXT);
                            },
                            [&] {
                                d->pComboBoxNote->SetValue("e");
                                d->pTextBoxRepeat->SetValue("");
                                // An empty repeat box is refused too, so this Next also adds
                                // nothing.
                                click(d, CREATOR_ID_NEXT);
                            },
                            [&] {
                                EXPECT_EQ(d->pTextBoxEvNo->GetValue(), "2");
                                // OK adds the e in the boxes as the second group and writes the
                                // song.
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_EQ(code, 0);
    std::vector<wxString> boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].Contains("zz")) << boxes[0];
    EXPECT_EQ(boxes[1], CREATOR_REPEAT_NOT_NUMERIC);
    // Two notes, c then e, each 236 ticks long from a 240-tick step, with the preset velocity 75
    // written as 4b. The first Next gave the c, and the OK gave the e.
    EXPECT_EQ(
        eventtest::readDumpFile("_quorin7_.dmp"),
        (Lines{"00000000 00000 0001 01 010000 903c4b", "00000236 00001 0001 01 010000 803c4b",
               "00000240 00002 0001 02 010000 90404b", "00000476 00003 0001 02 010000 80404b"}));
}

TEST_F(EditorDialogs, CreatorAsksBeforeCancelAndNotBeforeTheCloseBox) {
    QUORIN_NEED_DISPLAY();
    // The hook answers every yes/no box from here on, and questionAsked lets TearDown unregister
    // it.
    question.Register();
    questionAsked = true;
    // Nothing entered: Cancel closes without a question.
    auto empty = creator();
    CreateEventsDialog* e = empty.get();
    EXPECT_EQ(runModal(e, {[&] { click(e, PARAM_ID_CANCEL); }}), PARAM_CANCEL);
    EXPECT_TRUE(question.asked.empty());

    auto dlg = creator();
    CreateEventsDialog* d = dlg.get();
    bool openAfterNo = false;
    // After one Next there is something to lose, so Cancel asks first.
    int code = runModal(d, {[&] { click(d, CREATOR_ID_NEXT); },
                            [&] {
                                question.answer = wxID_NO;
                                // Answering No keeps the dialog open with its two events.
                                click(d, PARAM_ID_CANCEL);
                            },
                            [&] {
                                openAfterNo = d->IsModal();
                                EXPECT_EQ(d->events.eventCount, 2u);
                                question.answer = wxID_YES;
                                // Answering Yes lets Cancel end the dialog.
                                click(d, PARAM_ID_CANCEL);
                            }});
    EXPECT_TRUE(openAfterNo);
    EXPECT_EQ(code, PARAM_CANCEL);
    ASSERT_EQ(question.asked.size(), 2u);
    // The question is titled with the dialog's own title, text 172.
    EXPECT_EQ(question.asked[0].first, CREATOR_DISCARD_QUESTION);
    EXPECT_EQ(question.asked[0].second, text(172));

    auto closed = creator();
    CreateEventsDialog* c = closed.get();
    // The close box ends the creator with PARAM_CLOSED, without asking and without writing
    // _quorin7_.dmp.
    EXPECT_EQ(runModal(c, {[&] { closeBox(c); }}), PARAM_CLOSED);
    EXPECT_EQ(question.asked.size(), 2u);
    EXPECT_FALSE(testutil::fileExists("_quorin7_.dmp"));
}

TEST_F(EditorDialogs, CreatorOkReportsASongThatCannotBeWritten) {
    QUORIN_NEED_DISPLAY();
    // A folder in the way of _quorin7_.dmp makes the write fail.
    ASSERT_EQ(mkdir("_quorin7_.dmp", 0700), 0);
    auto dlg = creator();
    CreateEventsDialog* d = dlg.get();
    int code = runModal(d, {[&] { click(d, PARAM_ID_OK); }});
    // Unlike the editor, the creator's failed OK ends the dialog, with a negative code.
    EXPECT_LT(code, 0);
    // This box names only the file, with no system reason after it.
    EXPECT_EQ(dialogtest::messageBoxes(),
              std::vector<wxString>{"ERROR:cannot create dump file: _quorin7_.dmp"});
}

}  // namespace
