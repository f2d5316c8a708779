// Every bar and beat box of every dialog on screen takes one whole number,
// blanks around it allowed: " 2 " reaches the window as 2, while "2-3",
// "1-2", "+2", "2x" and an empty box are refused with the dialog's own box
// and the dialog stays open with what was typed.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/CopyChannelDialog.h"
#include "dialogs/LegatoDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/MixParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/SetVolumeDialog.h"
#include "dialogs/TextEventDialog.h"
#include "tests/dialogs/dialog_fixture.h"

namespace {

using dialogtest::click;
using dialogtest::runModal;

// One bar or beat box of a dialog whose other boxes hold values that pass.
struct BarBeatField {
    // Shown by SCOPED_TRACE when an expectation of this field fails.
    std::string name;
    // Builds a new dialog on each call; the test owns it through a unique_ptr.
    std::function<ParamDialog*()> make;
    // Picks the box under test out of a dialog that make built.
    std::function<wxTextCtrl*(ParamDialog*)> box;
    // The boxes a text that is no whole number shows.
    std::vector<wxString> refused;
    // What the window sends after OK, from the dialog's values or result.
    std::function<wxString(ParamDialog*)> handed;
    // That when the box holds " 2 ".
    wxString handedForTwo;
};

// Adapts a typed factory, a member pointer to a box and a typed result reader into the
// ParamDialog-based functions of BarBeatField; the static_cast to D holds because each field's
// dialogs come from its own make, which returns a D.
template <class D>
BarBeatField field(const std::string& name, std::function<D*()> make, wxTextCtrl* D::*box,
                   std::vector<wxString> refused, std::function<wxString(D*)> handed,
                   const wxString& handedForTwo) {
    return {name,
            [make] { return make(); },
            [box](ParamDialog* d) { return static_cast<D*>(d)->*box; },
            std::move(refused),
            [handed](ParamDialog* d) { return handed(static_cast<D*>(d)); },
            handedForTwo};
}

class BarBeatFields : public dialogtest::DialogTest {
protected:
    std::vector<BarBeatField> everyField() {
        QR_LANG* l = lang.get();
        IniFileWx* c = &config;
        // Set before any dialog is built, since the factories run only later in the test; the end
        // bar 8 in the volume, legato and copy channel expectations matches this value.
        config.add("aux", "tobar", "8");
        std::vector<BarBeatField> fields;

        // One factory serves both tempo rows; handedForTwo puts the typed 2 in the bar or the beat
        // place, the other places keeping what the dialog starts with.
        auto tempo = [c, l] { return new SetTempoDialog(nullptr, c, l); };
        auto tempoResult = [](SetTempoDialog* d) { return d->result; };
        fields.push_back(field<SetTempoDialog>("tempo bar", tempo, &SetTempoDialog::pTextBox1,
                                               {syntax("bar must be numeric")}, tempoResult,
                                               "2:1:85"));
        fields.push_back(field<SetTempoDialog>("tempo beat", tempo, &SetTempoDialog::pTextBox2,
                                               {syntax("beat must be numeric")}, tempoResult,
                                               "1:2:85"));

        fields.push_back(field<SetMeasureDialog>(
            "time signature bar", [c, l] { return new SetMeasureDialog(nullptr, c, l); },
            &SetMeasureDialog::pTextBox1, {syntax("bar must be numeric")},
            [](SetMeasureDialog* d) { return d->result; }, "2,4/4"));

        // The second box needs a text so that only the bar or beat box under test can be refused;
        // that "x" leads the expected "x=2=1".
        auto textEvent = [l] {
            auto* d = new TextEventDialog(nullptr, l);
            d->pTextBox2->SetValue("x");
            return d;
        };
        auto textSent = [](TextEventDialog* d) {
            // Text, bar and beat joined by "=", e.g. "x=2=1" for bar 2, beat 1.
            return wxString::Format("%s=%u=%u", d->text, d->bar, d->beat);
        };
        fields.push_back(field<TextEventDialog>("text bar", textEvent, &TextEventDialog::pTextBox1,
                                                {"bar must be numeric"}, textSent, "x=2=1"));
        fields.push_back(field<TextEventDialog>("text beat", textEvent, &TextEventDialog::pTextBox3,
                                                {"beat must be numeric"}, textSent, "x=1=2"));

        auto program = [l] { return new ProgramChangeDialog(nullptr, l); };
        auto programSent = [](ProgramChangeDialog* d) {
            return wxString::Format("%u:%u:%u:%u", d->getStartBar(), d->getStartBeat(),
                                    d->getChannel(), d->getProgNo());
        };
        // Both program change boxes are refused with the same text(122) message.
        fields.push_back(field<ProgramChangeDialog>("program change bar", program,
                                                    &ProgramChangeDialog::pTextBox1, {text(122)},
                                                    programSent, "2:1:1:1"));
        fields.push_back(field<ProgramChangeDialog>("program change beat", program,
                                                    &ProgramChangeDialog::pTextBox2, {text(122)},
                                                    programSent, "1:2:1:1"));

        // Box 3 gets "7", which getCntlNo reports as the 7 in "2:1,1,7,85".
        auto controller = [c, l] {
            auto* d = new ControllerEventDialog(nullptr, c, l);
            d->pTextBox3->SetValue("7");
            return d;
        };
        auto controllerSent = [](ControllerEventDialog* d) {
            return wxString::Format("%u:%u,%u,%u,%u", d->getBar(), d->getBeat(), d->getChannel(),
                                    d->getCntlNo(), d->getValue());
        };
        fields.push_back(field<ControllerEventDialog>(
            "controller bar", controller, &ControllerEventDialog::pTextBox1,
            {syntax("bar must be numeric")}, controllerSent, "2:1,1,7,85"));
        fields.push_back(field<ControllerEventDialog>(
            "controller beat", controller, &ControllerEventDialog::pTextBox1b,
            {syntax("beat must be numeric")}, controllerSent, "1:2,1,7,85"));

        auto mix = [l] { return new MixParamsDialog(nullptr, l); };
        auto mixSent = [](MixParamsDialog* d) {
            return wxString::Format("%u:%u", d->getStartBar(), d->getStartBeat());
        };
        // The mix dialog hands on only its start bar and beat, so the expected text is just "2:1"
        // or "1:2".
        fields.push_back(field<MixParamsDialog>("mix bar", mix, &MixParamsDialog::pTextBox1,
                                                {text(122)}, mixSent, "2:1"));
        fields.push_back(field<MixParamsDialog>("mix beat", mix, &MixParamsDialog::pTextBox2,
                                                {text(122)}, mixSent, "1:2"));

        // The 100 given to the constructor comes back as the last place of "2:4:4:100".
        fields.push_back(field<MetroParamsDialog>(
            "metronome bars", [l] { return new MetroParamsDialog(nullptr, l, 100); },
            &MetroParamsDialog::pTextBox1, {text(122)},
            [](MetroParamsDialog* d) {
                return wxString::Format("%u:%u:%u:%u", d->noBars, d->zaehler, d->nenner, d->bpm);
            },
            "2:4:4:100"));

        auto volume = [c, l] { return new SetVolumeDialog(nullptr, c, l); };
        auto volumeResult = [](SetVolumeDialog* d) { return d->getResult(); };
        // Start and end each have a bar and a beat box, so the volume dialog has four rows, and so
        // does legato below.
        fields.push_back(field<SetVolumeDialog>(
            "velocity start bar", volume, &SetVolumeDialog::pTextBox1,
            {syntax("start bar must be numeric")}, volumeResult, "2:1,8:1,85,A,1"));
        fields.push_back(field<SetVolumeDialog>(
            "velocity start beat", volume, &SetVolumeDialog::pTextBox2,
            {syntax("start beat must be numeric")}, volumeResult, "1:2,8:1,85,A,1"));
        fields.push_back(field<SetVolumeDialog>(
            "velocity end bar", volume, &SetVolumeDialog::pTextBox3,
            {syntax("end bar must be numeric")}, volumeResult, "1:1,2:1,85,A,1"));
        fields.push_back(field<SetVolumeDialog>(
            "velocity end beat", volume, &SetVolumeDialog::pTextBox4,
            {syntax("end beat must be numeric")}, volumeResult, "1:1,8:2,85,A,1"));

        auto legato = [c, l] { return new LegatoDialog(nullptr, c, l); };
        auto legatoResult = [](LegatoDialog* d) { return d->getResult(); };
        fields.push_back(field<LegatoDialog>("legato start bar", legato, &LegatoDialog::pTextBox1,
                                             {syntax("start bar must be numeric")}, legatoResult,
                                             "2:1,8:1,100,1"));
        fields.push_back(field<LegatoDialog>("legato start beat", legato, &LegatoDialog::pTextBox2,
                                             {syntax("start beat must be numeric")}, legatoResult,
                                             "1:2,8:1,100,1"));
        fields.push_back(field<LegatoDialog>("legato end bar", legato, &LegatoDialog::pTextBox3,
                                             {syntax("end bar must be numeric")}, legatoResult,
                                             "1:1,2:1,100,1"));
        fields.push_back(field<LegatoDialog>("legato end beat", legato, &LegatoDialog::pTextBox4,
                                             {syntax("end beat must be numeric")}, legatoResult,
                                             "1:1,8:2,100,1"));

        auto copy = [c, l] {
            auto* d = new CopyChannelDialog(nullptr, c, l);
            // The "2" set here is the 2 in the sixth place of every copy channel expectation.
            d->pTextBox2->SetValue("2");
            return d;
        };
        auto copyResult = [](CopyChannelDialog* d) { return d->getResult(); };
        fields.push_back(field<CopyChannelDialog>(
            "copy channel start bar", copy, &CopyChannelDialog::pTextBoxFromBar,
            {syntax("source start bar must be numeric")}, copyResult, "1:2:1:8:1:2:0"));
        fields.push_back(field<CopyChannelDialog>(
            "copy channel start beat", copy, &CopyChannelDialog::pTextBoxFromBeat,
            {syntax("source start beat must be numeric")}, copyResult, "1:1:2:8:1:2:0"));
        fields.push_back(field<CopyChannelDialog>(
            "copy channel end bar", copy, &CopyChannelDialog::pTextBoxToBar,
            {syntax("source end bar must be numeric")}, copyResult, "1:1:1:2:1:2:0"));
        fields.push_back(field<CopyChannelDialog>(
            "copy channel end beat", copy, &CopyChannelDialog::pTextBoxToBeat,
            {syntax("source end beat must be numeric")}, copyResult, "1:1:1:8:2:2:0"));
        return fields;
    }
};

TEST_F(BarBeatFields, RangesSignsAndTrailingTextAreRefusedBlanksAreNot) {
    QUORIN_NEED_DISPLAY();
    // No instrument list to read: the program comes from its box.
    ASSERT_NO_FATAL_FAILURE(enterFreshFolder("quorin-barbeat"));
    // A range, a second range, a sign, trailing letters and an empty box, each refused.
    const char* refusedTexts[] = {"2-3", "1-2", "+2", "2x", ""};
    for (const BarBeatField& f : everyField()) {
        SCOPED_TRACE(f.name);
        for (const char* typed : refusedTexts) {
            SCOPED_TRACE(std::string("\"") + typed + "\"");
            // A new dialog per typed text, so no state of an earlier attempt carries over.
            std::unique_ptr<ParamDialog> d(f.make());
            wxTextCtrl* box = f.box(d.get());
            // Cleared so that only this attempt's message boxes are compared.
            dialogtest::clearMessageBoxes();
            wxString kept;
            int steps = 0;
            // The first step types and presses OK; only if OK leaves the dialog open does the
            // second step run, reading the box and cancelling.
            int code = runModal(d.get(),
                                {[&] {
                                     box->SetValue(typed);
                                     click(d.get(), PARAM_ID_OK);
                                 },
                                 [&] {
                                     kept = box->GetValue();
                                     click(d.get(), PARAM_ID_CANCEL);
                                 }},
                                &steps);
            // Two steps run prove OK did not close the dialog.
            EXPECT_EQ(steps, 2);
            EXPECT_EQ(code, PARAM_CANCEL);
            EXPECT_EQ(kept, typed);
            // Exactly the field's refusal messages, in order, and no others.
            EXPECT_EQ(dialogtest::messageBoxes(), f.refused);
        }

        // Then " 2 " must pass: one step, OK closes the dialog and no message box shows.
        std::unique_ptr<ParamDialog> d(f.make());
        dialogtest::clearMessageBoxes();
        int steps = 0;
        int code = runModal(d.get(), {[&] {
                                f.box(d.get())->SetValue(" 2 ");
                                click(d.get(), PARAM_ID_OK);
                            }},
                            &steps);
        EXPECT_EQ(steps, 1);
        EXPECT_EQ(code, PARAM_OK);
        EXPECT_TRUE(dialogtest::messageBoxes().empty());
        // Read after the modal run ends; the dialog is still alive in its unique_ptr.
        EXPECT_EQ(f.handed(d.get()), f.handedForTwo);
    }
}

}  // namespace
