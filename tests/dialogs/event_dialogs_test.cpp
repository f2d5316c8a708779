// The tempo, time-signature, program-change and controller dialogs on screen:
// their controls, the boxes of a failed OK, and the three ways they end.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::click;
using dialogtest::runModal;
using Steps = std::vector<std::function<void()>>;

class EventDialogs : public dialogtest::DialogTest {
protected:
    // Works in a fresh folder holding instruments with the given content.
    void inFolderWithInstruments(const std::string& content) {
        // ASSERT_NO_FATAL_FAILURE returns from this helper only, so callers wrap the helper in it
        // as well to stop the whole test.
        ASSERT_NO_FATAL_FAILURE(enterFreshFolder("quorin-prog"));
        // The file goes into dir as instruments.ini; an empty content still leaves a file there.
        testutil::writeFile(dir + "/instruments.ini", content);
    }

    // Ends a new dialog of type D in each of the three ways; code after each.
    template <class D>
    void checkThreeEnds(const std::function<D*()>& make) {
        // Each entry of kThreeEnds pairs the button that ends the dialog with the code runModal
        // must return for it. A new dialog is made for each entry, so no state of an earlier run
        // reaches the next.
        for (const dialogtest::DialogEnd& c : dialogtest::kThreeEnds) {
            std::unique_ptr<D> dlg(make());
            D* d = dlg.get();
            // Every dialog passed here shares this background and an OK/Cancel pair: pButton1
            // carries PARAM_ID_OK with text 22, and pButton2 carries PARAM_ID_CANCEL with text 23.
            EXPECT_EQ(d->GetBackgroundColour(), wxColour(40, 255, 255));
            EXPECT_EQ(d->pButton1->GetId(), PARAM_ID_OK);
            EXPECT_EQ(d->pButton1->GetLabel(), text(22));
            EXPECT_EQ(d->pButton2->GetId(), PARAM_ID_CANCEL);
            EXPECT_EQ(d->pButton2->GetLabel(), text(23));
            // The single step ends the running dialog through c.button, and the code that comes
            // back is what the dialog returns for that end.
            int code = runModal(d, {[&] { dialogtest::endWith(d, c.button); }});
            EXPECT_EQ(code, c.code);
        }
    }
};

// Twelve runs in all, four dialogs by three ends, and none of them may raise a message box.
TEST_F(EventDialogs, EveryDialogEndsByOkCancelOrCloseBox) {
    QUORIN_NEED_DISPLAY();
    // One instrument line, so ProgramChangeDialog has an entry besides its empty one.
    ASSERT_NO_FATAL_FAILURE(inFolderWithInstruments("1 Piano\n"));
    // One Controller2 entry, so the controller dialog's combo holds one item to select below.
    config.add("Controller2", "ctl0", "Volume 7");
    checkThreeEnds<SetTempoDialog>(
        [&] { return new SetTempoDialog(nullptr, &config, lang.get()); });
    checkThreeEnds<SetMeasureDialog>(
        [&] { return new SetMeasureDialog(nullptr, &config, lang.get()); });
    checkThreeEnds<ProgramChangeDialog>(
        [&] { return new ProgramChangeDialog(nullptr, lang.get()); });
    // OK on the initial values passes once an item is chosen.
    checkThreeEnds<ControllerEventDialog>([&] {
        auto* d = new ControllerEventDialog(nullptr, &config, lang.get());
        // Index 0 is the Volume 7 entry added above; without a choice and with the free box empty,
        // an OK would leave the dialog open.
        d->pCombo1->SetSelection(0);
        return d;
    });
    // These are the boxes gathered over all twelve runs; an empty list means no OK was refused
    // with a box.
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

// Tempo dialog: its labels and starting values, then one refused OK and one accepted.
TEST_F(EventDialogs, TempoLooksAndBuildsItsResultAfresh) {
    QUORIN_NEED_DISPLAY();
    std::unique_ptr<SetTempoDialog> dlg(new SetTempoDialog(nullptr, &config, lang.get()));
    SetTempoDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(140));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 380);
    EXPECT_EQ(d->GetSize().y, 180);
    // The dialog keeps the very config pointer it was given.
    EXPECT_EQ(d->pConfig, &config);
    EXPECT_EQ(d->pStatic1->GetLabel(), text(128));
    EXPECT_EQ(d->pStatic2->GetLabel(), text(135));
    EXPECT_EQ(d->pStatic3->GetLabel(), text(120));
    // Starting values: bar 1, beat 1, bpm 85.
    EXPECT_EQ(d->pTextBox1->GetValue(), "1");
    EXPECT_EQ(d->pTextBox2->GetValue(), "1");
    EXPECT_EQ(d->pTextBox3->GetValue(), "85");
    int steps = 0;
    // runModal counts the steps it ran in steps; the second step runs only because the first OK
    // left the dialog open.
    int code = runModal(d,
                        {[&] {
                             // All three boxes are bad at once: x is no number, the empty box
                             // counts as not numeric, and -5 is not above 0. One press raises a
                             // box for each, in box order.
                             d->pTextBox1->SetValue("x");
                             d->pTextBox2->SetValue("");
                             d->pTextBox3->SetValue("-5");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             // A refused OK leaves result empty and keeps what was typed, so the
                             // -5 is still there.
                             EXPECT_TRUE(d->result.empty());
                             EXPECT_EQ(d->pTextBox3->GetValue(), "-5");
                             d->pTextBox1->SetValue("2");
                             d->pTextBox2->SetValue("3");
                             d->pTextBox3->SetValue("90");
                             click(d, PARAM_ID_OK);
                         }},
                        &steps);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(code, PARAM_OK);
    // The result joins bar, beat and bpm with colons: 2, 3 and 90 give 2:3:90.
    EXPECT_EQ(d->result, "2:3:90");
    // Three boxes in all, every one from the first press; the accepted press adds none.
    EXPECT_EQ(dialogtest::messageBoxes(),
              (std::vector<wxString>{syntax("bar must be numeric"), syntax("beat must be numeric"),
                                     syntax("bpm value must be > 0")}));
}

// Time-signature dialog: an empty signature, a 7/3 signature and a non-numeric bar are each
// refused before 9 and 6/8 pass.
TEST_F(EventDialogs, TimeSignatureRefusesOddDenominatorsAndEmptySignatures) {
    QUORIN_NEED_DISPLAY();
    std::unique_ptr<SetMeasureDialog> dlg(new SetMeasureDialog(nullptr, &config, lang.get()));
    SetMeasureDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(141));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 220);
    EXPECT_EQ(d->GetSize().y, 160);
    EXPECT_EQ(d->pStatic1->GetLabel(), text(10));
    EXPECT_EQ(d->pStatic2->GetLabel(), text(12));
    EXPECT_EQ(d->pTextBox1->GetValue(), "1");
    // Starting values: bar 1 and signature 4/4.
    EXPECT_EQ(d->pTextBox2->GetValue(), "4/4");
    int steps = 0;
    int code = runModal(d,
                        {[&] {
                             // Only the signature is emptied; the bar keeps its valid 1.
                             d->pTextBox2->SetValue("");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             // The emptied box is refused as a bad signature.
                             ASSERT_EQ(dialogtest::messageBoxes().size(), 1u);
                             // Text 122 is the signature refusal, and the bar box keeps its 1
                             // after it.
                             EXPECT_EQ(dialogtest::messageBoxes()[0], text(122));
                             EXPECT_EQ(d->pTextBox1->GetValue(), "1");
                             // A denominator of 3 is refused with the same text 122 as the empty
                             // box.
                             d->pTextBox2->SetValue("7/3");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             // With a good 3/4 and a bar of a, only the bar is refused this time,
                             // with its own syntax text.
                             d->pTextBox1->SetValue("a");
                             d->pTextBox2->SetValue("3/4");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             // No press so far has set result.
                             EXPECT_TRUE(d->result.empty());
                             d->pTextBox1->SetValue("9");
                             d->pTextBox2->SetValue("6/8");
                             click(d, PARAM_ID_OK);
                         }},
                        &steps);
    // Four steps ran: the dialog stayed open after each of the three refused presses.
    EXPECT_EQ(steps, 4);
    EXPECT_EQ(code, PARAM_OK);
    // Here bar and signature join with a comma, unlike the tempo dialog's colons: 9 and 6/8 give
    // 9,6/8.
    EXPECT_EQ(d->result, "9,6/8");
    EXPECT_EQ(dialogtest::messageBoxes(),
              (std::vector<wxString>{text(122), text(122), syntax("bar must be numeric")}));
}

// Program-change dialog reading a three-line instruments file with a blank line among its lines.
TEST_F(EventDialogs, ProgramChangeListsTheInstrumentsAndShowsOneBox) {
    QUORIN_NEED_DISPLAY();
    ASSERT_NO_FATAL_FAILURE(inFolderWithInstruments("1 Piano\n\n25 Guitar\n"));
    std::unique_ptr<ProgramChangeDialog> dlg(new ProgramChangeDialog(nullptr, lang.get()));
    ProgramChangeDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(125));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 280);
    EXPECT_EQ(d->GetSize().y, 290);
    EXPECT_EQ(d->pStatic4->GetLabel(), text(28));
    // Four entries for three file lines: an empty first entry, then each line as written, with the
    // blank line kept as an empty entry between Piano and Guitar.
    ASSERT_EQ(d->pCombo1->GetCount(), 4u);
    EXPECT_EQ(d->pCombo1->GetString(0), "");
    EXPECT_EQ(d->pCombo1->GetString(1), "1 Piano");
    EXPECT_EQ(d->pCombo1->GetString(2), "");
    EXPECT_EQ(d->pCombo1->GetString(3), "25 Guitar");
    // The combo starts with no text.
    EXPECT_EQ(d->pCombo1->GetValue(), "");
    int code = runModal(d, {[&] {
                                // Several odd values at once: beat 17, channel 0, program 128, and
                                // combo text Piano, which matches no entry as a whole. The press
                                // is refused with a single box.
                                d->pTextBox2->SetValue("17");
                                d->pTextBox3->SetValue("0");
                                d->pTextBox4->SetValue("128");
                                d->pCombo1->SetValue("Piano");
                                click(d, PARAM_ID_OK);
                            },
                            [&] {
                                // The program box holds xx, yet choosing the 25 Guitar entry lets
                                // this press pass.
                                d->pTextBox2->SetValue("2");
                                d->pTextBox3->SetValue("10");
                                d->pTextBox4->SetValue("xx");
                                d->pCombo1->SetSelection(3);
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_EQ(code, PARAM_OK);
    // One box in all, from the first press, however many of its values were off.
    EXPECT_EQ(dialogtest::messageBoxes(), std::vector<wxString>{text(122)});
    // pTextBox1 is never set, so bar 1 is that box's starting value.
    EXPECT_EQ(d->getStartBar(), 1u);
    EXPECT_EQ(d->getStartBeat(), 2u);
    // Beat 2 and channel 10 are the second step's values.
    EXPECT_EQ(d->getChannel(), 10u);
    // 25 is the number leading the chosen entry; the xx in the program box does not enter the
    // result.
    EXPECT_EQ(d->getProgNo(), 25u);
}

// With no instruments file, the combo keeps only its empty entry and the program number comes from
// the program box.
TEST_F(EventDialogs, ProgramChangeWithoutInstrumentFileUsesTheProgramBox) {
    QUORIN_NEED_DISPLAY();
    ASSERT_NO_FATAL_FAILURE(inFolderWithInstruments(""));
    // unlink removes instruments.ini by its relative name.
    unlink("instruments.ini");
    std::unique_ptr<ProgramChangeDialog> dlg(new ProgramChangeDialog(nullptr, lang.get()));
    ProgramChangeDialog* d = dlg.get();
    // Only the empty entry is left.
    EXPECT_EQ(d->pCombo1->GetCount(), 1u);
    int code = runModal(d, {[&] {
                            // With no entry to choose, 128 in pTextBox4 passes without a box and
                            // becomes the program number.
                            d->pTextBox4->SetValue("128");
                            click(d, PARAM_ID_OK);
                        }});
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_EQ(d->getProgNo(), 128u);
    EXPECT_TRUE(dialogtest::messageBoxes().empty());
}

// Controller dialog listing two configured controllers: a bare OK, a press with bad fields, then a
// passing press.
TEST_F(EventDialogs, ControllerListsTheConfiguredControllersAndBoxesEachField) {
    QUORIN_NEED_DISPLAY();
    config.add("Controller2", "ctl2", "Volume 7");
    // Added in this order, the entries appear in the combo in this order.
    config.add("Controller2", "ctl5", "Mod Wheel 1");
    std::unique_ptr<ControllerEventDialog> dlg(
        new ControllerEventDialog(nullptr, &config, lang.get()));
    ControllerEventDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(130));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 420);
    EXPECT_EQ(d->GetSize().y, 250);
    EXPECT_EQ(d->pCheck1->GetLabel(), text(132));
    // The check box starts cleared and the value box at 85, and no validator is set.
    EXPECT_FALSE(d->pCheck1->GetValue());
    EXPECT_EQ(d->pTextBox4->GetValue(), "85");
    EXPECT_EQ(d->pValidator, nullptr);
    ASSERT_EQ(d->pCombo1->GetCount(), 2u);
    EXPECT_EQ(d->pCombo1->GetString(0), "Volume 7");
    EXPECT_EQ(d->pCombo1->GetString(1), "Mod Wheel 1");
    EXPECT_EQ(d->pCombo1->GetValue(), "");
    int steps = 0;
    int code = runModal(d,
                        {// Nothing chosen, free box empty: no box, stays open.
                         [&] { click(d, PARAM_ID_OK); },
                         [&] {
                             // The bare OK raised no box.
                             EXPECT_TRUE(dialogtest::messageBoxes().empty());
                             // This press raises all four boxes gathered below, one each for bar,
                             // channel, controller number and value, in that order, with the
                             // second entry chosen.
                             d->pTextBox1->SetValue("ab");
                             d->pTextBox2->SetValue("17");
                             d->pCombo1->SetSelection(1);
                             d->pTextBox4->SetValue("cd");
                             click(d, PARAM_ID_OK);
                         },
                         [&] {
                             d->pTextBox1->SetValue("3");
                             // The check box is set and the combo is cleared, so the free box's 64
                             // becomes the controller number; the value is 0.
                             d->pCheck1->SetValue(true);
                             d->pCombo1->SetValue("");
                             d->pTextBox3->SetValue("64");
                             d->pTextBox4->SetValue("0");
                             click(d, PARAM_ID_OK);
                         }},
                        &steps);
    // Three steps ran: the dialog stayed open after each of the first two presses.
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(code, PARAM_OK);
    EXPECT_EQ(
        dialogtest::messageBoxes(),
        (std::vector<wxString>{
            syntax("bar must be numeric"), syntax("channel must be in range 1 - 16"),
            syntax("controller no. must be in range 1 - 127"), syntax("value must be numeric")}));
    EXPECT_EQ(d->getBar(), 3u);
    // No step sets a beat, so 1 is the dialog's starting beat.
    EXPECT_EQ(d->getBeat(), 1u);
    // getChannel gives 99 with pCheck1 set, though pTextBox2 still holds the refused 17.
    EXPECT_EQ(d->getChannel(), 99u);
    EXPECT_EQ(d->getCntlNo(), 64u);
    // A value of 0 passes.
    EXPECT_EQ(d->getValue(), 0u);
}

}  // namespace
