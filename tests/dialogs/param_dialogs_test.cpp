// The parameter dialogs on screen: shown modally, filled and ended by button
// presses and the close box as a user would.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "base/msgsocket.h"
#include "base/qr_lang.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/TextEventDialog.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::click;
using dialogtest::closeBox;
using dialogtest::runModal;

// The fixture provides lang and text(), used below to build each dialog and compare its labels.
class ParamDialogs : public dialogtest::DialogTest {};

TEST_F(ParamDialogs, FrameLookAndTheThreeEnds) {
    QUORIN_NEED_DISPLAY();
    // A new dialog is built for each ending in kThreeEnds, and each ending must return its own
    // code.
    for (const dialogtest::DialogEnd& c : dialogtest::kThreeEnds) {
        std::unique_ptr<MixParamsDialog> dlg(new MixParamsDialog(nullptr, lang.get()));
        EXPECT_EQ(dlg->GetTitle(), text(160));
        EXPECT_EQ(dlg->GetBackgroundColour(), wxColour(40, 255, 255));
        EXPECT_EQ(dlg->pButton1->GetId(), 0);
        EXPECT_EQ(dlg->pButton1->GetLabel(), text(22));
        EXPECT_EQ(dlg->pButton2->GetId(), 1);
        EXPECT_EQ(dlg->pButton2->GetLabel(), text(23));
        // A long note is wrapped at its blanks.
        wxString note = dlg->pStatic3->GetLabel();
        // Wrapping puts line breaks where blanks were, so turning them back into blanks must give
        // text 93 unchanged. The wrapped label must also be at least 25 pixels high.
        note.Replace("\n", " ");
        EXPECT_EQ(note, text(93));
        EXPECT_GE(dlg->pStatic3->GetSize().GetHeight(), 25);
        EXPECT_FALSE(dlg->HasFlag(wxRESIZE_BORDER));
        MixParamsDialog* d = dlg.get();
        // runModal shows the dialog modally and runs the given steps while it is open. Here the
        // single step ends it with the case's button.
        int code = runModal(d, {[&] { dialogtest::endWith(d, c.button); }});
        EXPECT_EQ(code, c.code);
    }
    // None of the endings may raise a message box.
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

TEST_F(ParamDialogs, LoadOptionsLeaveTheirMask) {
    QUORIN_NEED_DISPLAY();
    struct Case {
        int mask;
        bool tick[3];
        int code;
    } cases[] = {
        {0, {false, false, false}, 0},
        {0, {true, true, true}, 7},
        {0, {true, false, true}, 5},
        {6, {false, true, true}, 6},
    };
    // The constructor's mask ticks the boxes bit by bit, 1, 2 and 4, and OK returns the final
    // ticks as a mask of the same kind. Starting from 6 and ticking the second and third box gives
    // 2 + 4 = 6.
    for (const Case& c : cases) {
        std::unique_ptr<LoadParamsDialog> dlg(new LoadParamsDialog(nullptr, lang.get(), c.mask));
        LoadParamsDialog* d = dlg.get();
        EXPECT_EQ(d->GetTitle(), text(69));
        // The layout's width is widened where a text needs more.
        EXPECT_GE(d->GetSize().x, 400);
        EXPECT_EQ(d->GetSize().y, 160);
        EXPECT_EQ(d->pCheckBox1->GetValue(), (c.mask & 1) != 0);
        EXPECT_EQ(d->pCheckBox2->GetValue(), (c.mask & 2) != 0);
        EXPECT_EQ(d->pCheckBox3->GetValue(), (c.mask & 4) != 0);
        int code = runModal(d, {[&] {
                                d->pCheckBox1->SetValue(c.tick[0]);
                                d->pCheckBox2->SetValue(c.tick[1]);
                                d->pCheckBox3->SetValue(c.tick[2]);
                                click(d, PARAM_ID_OK);
                            }});
        EXPECT_EQ(code, c.code);
    }
    std::unique_ptr<LoadParamsDialog> dlg(new LoadParamsDialog(nullptr, lang.get(), 7));
    LoadParamsDialog* d = dlg.get();
    // Cancel returns PARAM_CANCEL rather than a mask, even with every box ticked.
    EXPECT_EQ(runModal(d, {[&] { click(d, PARAM_ID_CANCEL); }}), PARAM_CANCEL);
}

TEST_F(ParamDialogs, MixRefusesUntilCorrected) {
    QUORIN_NEED_DISPLAY();
    std::unique_ptr<MixParamsDialog> dlg(new MixParamsDialog(nullptr, lang.get()));
    MixParamsDialog* d = dlg.get();
    // steps counts how many queued steps ran, which shows that each refused OK kept the dialog
    // open for the next step.
    int steps = 0;
    int code = runModal(d,
                        {[&] {
                             // Bar -1 is refused, while the beat 4 typed here holds through to the
                             // final OK.
                             d->pTextBox1->SetValue("-1");
                             d->pTextBox2->SetValue("4");
                             click(d, PARAM_ID_OK);
                         },
                         [&] { click(d, PARAM_ID_OK); },
                         [&] {
                             // A refusal leaves the typed text in the field. Bar 0 is then tried
                             // and refused as below the first bar.
                             EXPECT_EQ(d->pTextBox1->GetValue(), "-1");
                             d->pTextBox1->SetValue("0");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             EXPECT_EQ(d->pTextBox1->GetValue(), "0");
                             d->pTextBox1->SetValue("1");
                             click(d, PARAM_ID_OK);
                         }},
                        &steps);
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_EQ(d->getStartBar(), 1u);
    EXPECT_EQ(d->getStartBeat(), 4u);
    // Three OKs were refused before bar 1 passed, and each raised the same box, text(122).
    auto boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    for (const wxString& box : boxes) EXPECT_EQ(box, text(122));
}

TEST_F(ParamDialogs, MetronomeProposesTheTempoAndOneBoxForAllErrors) {
    QUORIN_NEED_DISPLAY();
    // The tempo 400 given to the constructor is put in the tempo field as it is, although the
    // checks refuse any tempo above 300.
    std::unique_ptr<MetroParamsDialog> dlg(new MetroParamsDialog(nullptr, lang.get(), 400));
    MetroParamsDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(121));
    EXPECT_EQ(d->pTextBox1->GetValue(), "64");
    EXPECT_EQ(d->pTextBox2->GetValue(), "4/4");
    EXPECT_EQ(d->pTextBox3->GetValue(), "400");
    EXPECT_EQ(d->pStatic2->GetLabel(), text(12));
    // The first OK fails on both the measure 7/3 and the proposed tempo 400, yet raises a single
    // box. The second step sets all three fields to valid values and passes.
    int code = runModal(d, {[&] {
                                d->pTextBox2->SetValue("7/3");
                                click(d, PARAM_ID_OK);
                            },
                            [&] {
                                d->pTextBox1->SetValue("8");
                                d->pTextBox2->SetValue("3/4");
                                d->pTextBox3->SetValue("90");
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_EQ(dialogtest::messageBoxes().size(), 1u);
    EXPECT_EQ(d->noBars, 8u);
    EXPECT_EQ(d->zaehler, 3u);
    EXPECT_EQ(d->nenner, 4u);
    EXPECT_EQ(d->bpm, 90u);
}

TEST_F(ParamDialogs, MetronomeCancelAndCloseBox) {
    QUORIN_NEED_DISPLAY();
    std::unique_ptr<MetroParamsDialog> a(new MetroParamsDialog(nullptr, lang.get(), 100));
    MetroParamsDialog* d = a.get();
    // Cancel and the close box end the dialog with different codes, PARAM_CANCEL and PARAM_CLOSED.
    EXPECT_EQ(runModal(d, {[&] { click(d, PARAM_ID_CANCEL); }}), PARAM_CANCEL);
    std::unique_ptr<MetroParamsDialog> b(new MetroParamsDialog(nullptr, lang.get(), 100));
    MetroParamsDialog* e = b.get();
    EXPECT_EQ(runModal(e, {[&] { closeBox(e); }}), PARAM_CLOSED);
}

// Bar and beat go as the numbers typed, blanks around them aside; the boxes
// of what is no whole number are in BarBeatFields.
TEST_F(ParamDialogs, TextEventTakesBarAndBeatAsTyped) {
    QUORIN_NEED_DISPLAY();
    struct Case {
        const char* text;
        const char* bar;
        const char* beat;
        unsigned wantBar;
        unsigned wantBeat;
    } cases[] = {
        {"Für Elise", "5", "2", 5, 2},
        {"x", " 2 ", "3\t", 2, 3},
        {"x", "012", "04", 12, 4},
    };
    // Text, bar and beat are typed and OK is pressed once. Leading zeros and surrounding blanks
    // are dropped, so "012" gives bar 12. The non-ASCII text must come back unchanged.
    for (const Case& c : cases) {
        std::unique_ptr<TextEventDialog> dlg(new TextEventDialog(nullptr, lang.get()));
        TextEventDialog* d = dlg.get();
        EXPECT_EQ(d->GetTitle(), text(129));
        EXPECT_EQ(d->pStatic2->GetLabel(), text(129));
        int code = runModal(d, {[&] {
                                d->pTextBox2->SetValue(wxString::FromUTF8(c.text));
                                d->pTextBox1->SetValue(c.bar);
                                d->pTextBox3->SetValue(c.beat);
                                click(d, PARAM_ID_OK);
                            }});
        EXPECT_EQ(code, PARAM_OK);
        EXPECT_EQ(d->text, wxString::FromUTF8(c.text));
        EXPECT_EQ(d->bar, c.wantBar) << c.bar;
        EXPECT_EQ(d->beat, c.wantBeat) << c.beat;
    }
    // No case in the loop may raise a message box.
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

// An empty text, a text the command cannot carry and a position outside the
// song are refused while the dialog stays open with what was typed; a
// corrected OK passes.
TEST_F(ParamDialogs, TextEventRefusesWhatCannotGoIn) {
    QUORIN_NEED_DISPLAY();
    struct Case {
        const char* text;
        const char* bar;
        const char* beat;
        unsigned lastBar;
        const char* box;
    } cases[] = {
        {"", "2", "3", 0, TEXT_EVENT_EMPTY},
        {"a=b", "1", "1", 0, TEXT_EVENT_REFUSED},
        {"two\nlines", "1", "1", 0, TEXT_EVENT_REFUSED},
        {"cr\rhere", "1", "1", 53, TEXT_EVENT_REFUSED},
        {"x", "0", "1", 0, "bar must be in range 1 - 9999"},
        {"x", "-", "1", 53, "bar must be numeric"},
        {"x", "54", "1", 53, "bar must be in range 1 - 53"},
        {"x", "1", "0", 53, "beat must be in range 1 - 99"},
        {"x", "1", "100", 53, "beat must be in range 1 - 99"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TextEventDialog> dlg(new TextEventDialog(nullptr, lang.get()));
        TextEventDialog* d = dlg.get();
        // lastBar is set before the dialog is shown, and 0 again means a limit of 9999, as the "0"
        // bar case shows.
        d->lastBar = c.lastBar;
        // The box list is cleared for each case, so each case must see exactly the single box of
        // its own refusal.
        dialogtest::clearMessageBoxes();
        int code = runModal(d, {[&] {
                                    d->pTextBox2->SetValue(wxString::FromUTF8(c.text));
                                    d->pTextBox1->SetValue(c.bar);
                                    d->pTextBox3->SetValue(c.beat);
                                    click(d, PARAM_ID_OK);
                                },
                                [&] {
                                    // After the refusal the three fields still hold what was
                                    // typed. The corrected bar 53 and beat 4 pass even when
                                    // lastBar is 53.
                                    EXPECT_EQ(d->pTextBox2->GetValue(), wxString::FromUTF8(c.text));
                                    EXPECT_EQ(d->pTextBox1->GetValue(), c.bar);
                                    EXPECT_EQ(d->pTextBox3->GetValue(), c.beat);
                                    d->pTextBox2->SetValue("fixed");
                                    d->pTextBox1->SetValue("53");
                                    d->pTextBox3->SetValue("4");
                                    click(d, PARAM_ID_OK);
                                }});
        EXPECT_EQ(code, PARAM_OK) << c.text;
        EXPECT_EQ(d->text, "fixed");
        EXPECT_EQ(d->bar, 53u);
        EXPECT_EQ(dialogtest::messageBoxes(), std::vector<wxString>{c.box}) << c.text;
    }
}

// checkTextEvent returns the boxes of all faults at once, in the order text, bar, beat. An empty
// list means the event passes.
TEST(TextEventCheck, BoxesInOrder) {
    EXPECT_TRUE(checkTextEvent("Hello", 53, 4, 53).empty());
    EXPECT_EQ(checkTextEvent("", 0, 1, 53),
              (std::vector<wxString>{TEXT_EVENT_EMPTY, "bar must be in range 1 - 53"}));
    EXPECT_EQ(checkTextEvent("a=b", 0, 0, 53),
              (std::vector<wxString>{TEXT_EVENT_REFUSED, "bar must be in range 1 - 53",
                                     "beat must be in range 1 - 99"}));
    // A text of exactly MAX_CONTENT one-byte characters is refused as too long. Bar 1 and beat 1
    // with lastBar 0 are valid, so only the length box appears.
    std::string tooLong(MSGSOCKET::MAX_CONTENT, 'y');
    EXPECT_EQ(checkTextEvent(wxString::FromUTF8(tooLong), 1, 1, 0),
              std::vector<wxString>{TEXT_EVENT_TOO_LONG});
}

}  // namespace
