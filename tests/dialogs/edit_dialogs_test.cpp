// The volume-change, legato and copy-channel dialogs on screen: their presets,
// the three ends, the boxes of a failed OK in order, and a result that only a
// passed OK leaves.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>

#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::click;
using dialogtest::runModal;

// EditDialogs adds nothing to dialogtest::DialogTest; it only gives the volume, legato and
// copy-channel tests a suite of their own over that fixture.
class EditDialogs : public dialogtest::DialogTest {};

TEST_F(EditDialogs, VolumeLooksAsItShouldAndLeavesItsString) {
    QUORIN_NEED_DISPLAY();
    // The aux/tobar entry presets the end-bar box pTextBox3: the "12" checked below comes back as
    // the end bar in the result "2:1,12:4,...".
    config.add("aux", "tobar", "12");
    std::unique_ptr<SetVolumeDialog> dlg(new SetVolumeDialog(nullptr, &config, lang.get()));
    // The unique_ptr owns the dialog, and d is the plain pointer that the step lambdas capture by
    // reference.
    SetVolumeDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(137));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 420);
    EXPECT_EQ(d->GetSize().y, 250);
    EXPECT_EQ(d->GetBackgroundColour(), wxColour(40, 255, 255));
    EXPECT_EQ(d->pStatic1->GetLabel(), text(10));
    EXPECT_EQ(d->pStatic4->GetLabel(), text(138));
    EXPECT_EQ(d->pStatic5->GetLabel(), text(134));
    EXPECT_EQ(d->pCheck5->GetLabel(), text(139));
    EXPECT_EQ(d->pCheck6->GetLabel(), text(132));
    EXPECT_EQ(d->pTextBox3->GetValue(), "12");
    EXPECT_EQ(d->pTextBox5->GetValue(), "85");
    EXPECT_TRUE(d->pCheck5->GetValue());
    EXPECT_FALSE(d->pCheck6->GetValue());
    EXPECT_EQ(d->pButton1->GetId(), PARAM_ID_OK);
    EXPECT_EQ(d->pButton2->GetId(), PARAM_ID_CANCEL);
    int steps = 0;
    // runModal runs the steps one after another while the dialog is shown modally and returns its
    // end code. steps receives how many steps ran, so 2 shows that the first OK did not close the
    // dialog.
    int code = runModal(d,
                        {[&] {
                             d->pTextBox1->SetValue("ab");
                             d->pTextBox4->SetValue("");
                             click(d, PARAM_ID_OK);
                             // A refused OK leaves getResult() empty and keeps the dialog open
                             // with the entered text, as the next step's check of "ab" shows.
                             EXPECT_TRUE(d->getResult().empty());
                         },
                         [&] {
                             EXPECT_EQ(d->pTextBox1->GetValue(), "ab");
                             d->pTextBox1->SetValue("2");
                             d->pTextBox4->SetValue("4");
                             // With pCheck5 cleared, a negative value is taken and the result
                             // carries R. With pCheck5 set, as in the next test, -10 is refused as
                             // not positive.
                             d->pCheck5->SetValue(false);
                             d->pTextBox5->SetValue("-10");
                             // With pCheck6 set, pTextBox6 is not checked: "xy" brings no box, and
                             // the result ends in 99.
                             d->pCheck6->SetValue(true);
                             d->pTextBox6->SetValue("xy");
                             click(d, PARAM_ID_OK);
                         }},
                        &steps);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(code, PARAM_OK);
    // Traced: 2:1 is the start bar with its untouched beat, 12:4 is the tobar preset with the end
    // beat, -10 is the value, R comes from pCheck5 cleared and 99 from pCheck6 set.
    EXPECT_EQ(d->getResult(), "2:1,12:4,-10,R,99");
    auto boxes = dialogtest::messageBoxes();
    // Both boxes come from the first OK, which reports both bad fields in box order rather than
    // stopping at the first.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], syntax("start bar must be numeric"));
    EXPECT_EQ(boxes[1], syntax("end beat must be numeric"));
}

TEST_F(EditDialogs, VolumePresetWithoutTobarAndPlainBoxes) {
    QUORIN_NEED_DISPLAY();
    std::unique_ptr<SetVolumeDialog> dlg(new SetVolumeDialog(nullptr, &config, lang.get()));
    SetVolumeDialog* d = dlg.get();
    // Without an aux/tobar entry, the end-bar box falls back to "1".
    EXPECT_EQ(d->pTextBox3->GetValue(), "1");
    int code = runModal(d, {[&] {
                                // pCheck5 is still set from its preset, so -10 is refused with the
                                // absolute-mode box, and the dialog stays open for Cancel.
                                d->pTextBox5->SetValue("-10");
                                click(d, PARAM_ID_OK);
                            },
                            [&] { click(d, PARAM_ID_CANCEL); }});
    EXPECT_EQ(code, PARAM_CANCEL);
    // Cancel after a refused OK still leaves no result.
    EXPECT_TRUE(d->getResult().empty());
    auto boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Only pos. numeric values in absolute mode allowed");
}

// Cancel and the close box, also after a failed OK, leave no result.
TEST_F(EditDialogs, CancelAndCloseBoxLeaveNoResult) {
    QUORIN_NEED_DISPLAY();
    config.add("aux", "tobar", "8");
    for (int end : {PARAM_ID_CANCEL, dialogtest::kCloseBox}) {
        auto finish = [end](wxDialog* d) { dialogtest::endWith(d, end); };
        // The close box ends with PARAM_CLOSED and Cancel with PARAM_CANCEL, so each round expects
        // its own code.
        int want = end == dialogtest::kCloseBox ? PARAM_CLOSED : PARAM_CANCEL;

        std::unique_ptr<SetVolumeDialog> v(new SetVolumeDialog(nullptr, &config, lang.get()));
        EXPECT_EQ(runModal(v.get(), {[&] {
                                         // An empty value box makes OK show "you must specify a
                                         // volume value" before the round's end is applied.
                                         v->pTextBox5->SetValue("");
                                         click(v.get(), PARAM_ID_OK);
                                     },
                                     [&] { finish(v.get()); }}),
                  want);
        EXPECT_TRUE(v->getResult().empty());

        std::unique_ptr<LegatoDialog> l(new LegatoDialog(nullptr, &config, lang.get()));
        // The legato dialog is ended at once, so it adds no box.
        EXPECT_EQ(runModal(l.get(), {[&] { finish(l.get()); }}), want);
        EXPECT_TRUE(l->getResult().empty());

        std::unique_ptr<CopyChannelDialog> c(new CopyChannelDialog(nullptr, &config, lang.get()));
        // OK on untouched presets is refused, because the source and destination channel boxes
        // start out equal.
        EXPECT_EQ(
            runModal(c.get(), {[&] { click(c.get(), PARAM_ID_OK); }, [&] { finish(c.get()); }}),
            want);
        EXPECT_TRUE(c->getResult().empty());
    }
    auto boxes = dialogtest::messageBoxes();
    // Each round adds the same two boxes, so two rounds give four, and only the first pair is
    // compared.
    ASSERT_EQ(boxes.size(), 4u);
    EXPECT_EQ(boxes[0], "you must specify a volume value");
    EXPECT_EQ(boxes[1], "Error: source ab dest. channel are the same");
}

TEST_F(EditDialogs, LegatoPresetsRefusalsAndResult) {
    QUORIN_NEED_DISPLAY();
    config.add("aux", "tobar", "8");
    std::unique_ptr<LegatoDialog> dlg(new LegatoDialog(nullptr, &config, lang.get()));
    LegatoDialog* d = dlg.get();
    d->setLogging(1);
    EXPECT_EQ(d->GetTitle(), text(175));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 440);
    EXPECT_EQ(d->GetSize().y, 240);
    EXPECT_EQ(d->pStatic5->GetLabel(), text(176));
    EXPECT_EQ(d->pTextBox3->GetValue(), "8");
    EXPECT_EQ(d->pTextBox5->GetValue(), "100");
    // startBar and startBeat start at 1, which is the 1:1 that heads the result below.
    EXPECT_EQ(d->startBar, 1u);
    EXPECT_EQ(d->startBeat, 1u);
    int code = runModal(d, {[&] {
                                d->pTextBox1->SetValue("5");
                                d->pTextBox3->SetValue("3");
                                d->pTextBox5->SetValue("301");
                                d->pTextBox6->SetValue("17");
                                // This OK breaks three rules at once: percent 301 is over 300,
                                // channel 17 is over 16 and start bar 5 is past end bar 3. All
                                // three boxes come from it, with the bar order checked last.
                                click(d, PARAM_ID_OK);
                                EXPECT_TRUE(d->getResult().empty());
                            },
                            [&] {
                                d->pTextBox1->SetValue("1");
                                d->pTextBox3->SetValue("8");
                                d->pTextBox5->SetValue("150");
                                // With pCheck6 set, the channel box, still holding "17", is not
                                // checked, and the result ends in 99.
                                d->pCheck6->SetValue(true);
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_EQ(code, PARAM_OK);
    // Traced: 1:1 is the start, 8:1 is the end bar entered with its beat, 150 is the percent and
    // 99 comes from pCheck6.
    EXPECT_EQ(d->getResult(), "1:1,8:1,150,99");
    auto boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], "you must specify a percent value between 10 and 300");
    EXPECT_EQ(boxes[1], syntax("channel must be in range 1 - 16"));
    EXPECT_EQ(boxes[2], "Error: start bar > end bar");
}

TEST_F(EditDialogs, CopyChannelPresetsAndResult) {
    QUORIN_NEED_DISPLAY();
    config.add("aux", "tobar", "8");
    std::unique_ptr<CopyChannelDialog> dlg(new CopyChannelDialog(nullptr, &config, lang.get()));
    CopyChannelDialog* d = dlg.get();
    EXPECT_EQ(d->GetTitle(), text(157));
    // The layout's width is widened where a text needs more.
    EXPECT_GE(d->GetSize().x, 440);
    EXPECT_EQ(d->GetSize().y, 270);
    EXPECT_EQ(d->pStatic1->GetLabel(), text(158));
    EXPECT_EQ(d->pStatic2->GetLabel(), text(159));
    EXPECT_EQ(d->pStaticTranspose->GetLabel(), text(9));
    // The tobar entry presets the to-bar box, and the transpose box starts at 0.
    EXPECT_EQ(d->pTextBoxToBar->GetValue(), "8");
    EXPECT_EQ(d->pTextBoxTranspose->GetValue(), "0");
    int code = runModal(d, {[&] {
                                d->pTextBox1->SetValue("x");
                                // Both boxes checked below come from this OK: the source "x" is
                                // refused as not numeric, and the same-channel check still runs.
                                click(d, PARAM_ID_OK);
                            },
                            [&] {
                                d->pTextBox1->SetValue("1");
                                d->pTextBox2->SetValue("2");
                                click(d, PARAM_ID_OK);
                            }});
    EXPECT_EQ(code, PARAM_OK);
    // In the result, 8 is the tobar preset, 2 is the destination channel and the final 0 is the
    // transpose preset.
    EXPECT_EQ(d->getResult(), "1:1:1:8:1:2:0");
    auto boxes = dialogtest::messageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0], syntax("channel (source) must be numeric"));
    EXPECT_EQ(boxes[1], "Error: source ab dest. channel are the same");
}

}  // namespace
