/*
 * The controller-event dialog and its check. OnButtonOK reads every box and turns the controller
 * list's choice into a number text with controllerText. It hands all of these to
 * checkControllerEvent, which checks a copy of the dialog's own ControllerEvent values and writes
 * them back only when every field passed. The collected notices are shown in any case. Only a
 * passing check ends the dialog with PARAM_OK, so a failed OK keeps the last good values and
 * leaves the dialog open.
 */
#include "dialogs/ControllerEventDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/inifilewx.h"
#include "dialogs/EventChecks.h"

// clang-format off
wxBEGIN_EVENT_TABLE(ControllerEventDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, ControllerEventDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

const unsigned kMaxController = 127;
const unsigned kMaxValue = 127;

}  // namespace

// For example, "Volume 7" gives "7", "7" gives "7", and an empty list text gives the free box's
// text.
wxString controllerText(const wxString& listText, const wxString& freeBox) {
    if (listText.empty()) return freeBox;
    if (listText.Find(' ') == wxNOT_FOUND) return listText;
    return listText.AfterFirst(' ');
}

bool checkControllerEvent(const wxString& bar, const wxString& beat, const wxString& channel,
                          bool allChannels, const wxString& controller, const wxString& value,
                          ControllerEvent* values, CheckNotices* notices, unsigned lastBar,
                          const BarBeats& beats) {
    // Working on a copy leaves *values untouched when any field fails.
    ControllerEvent v = *values;
    bool barRead = noteBar(bar, lastBar, &v.bar, notices);
    bool ok = barRead;
    // When the bar failed, the beat is still checked, but against bar 0 instead of an unread
    // number.
    ok &= noteBeat(beat, barRead ? v.bar : 0, beats, &v.beat, notices);

    // The checkbox overrides the channel box with "99", which checkChannel accepts only because
    // allowAll is true.
    wxString channelText = allChannels ? wxString("99") : channel;
    ok &= noteField(checkChannel(channelText, true, &v.channel), "channel must be numeric",
                    "channel must be in range 1 - 16", notices);

    // An empty controller fails silently: no notice is added, so with nothing picked and an empty
    // free box the OK only stays open.
    if (controller.empty()) {
        ok = false;
    } else {
        FieldCheck k = checkField(controller, "N", 1, kMaxController, &v.cntlNo);
        const char* range = "controller no. must be in range 1 - 127";
        // A syntax failure is reported as a range failure, so "abc" and "200" both get the same
        // range text.
        ok &= noteField(k == FIELD_SYNTAX ? FIELD_RANGE : k, range, range, notices);
    }
    // The value may be 0, while the controller number starts at 1.
    ok &= noteField(checkField(value, "N", 0, kMaxValue, &v.value), "value must be numeric",
                    "value no. must be in range 0 - 127", notices);
    if (ok) *values = v;
    return ok;
}

ControllerEventDialog::ControllerEventDialog(wxWindow* parent, IniFileWx* pConfiguration,
                                             QR_LANG* pLang)
    : ParamDialog(parent, pLang, 130, wxSize(420, 250)),
      pLangConfig(pLang),
      pConfig(pConfiguration),
      pValidator(nullptr) {
    pStatic1 = makeLabel(message(pLang, 128), 10, 20, 120, 25);
    pTextBox1 = makeTextBox("1", 140, 20, 60, 25);
    pStatic1b = makeLabel(message(pLang, 135), 210, 20, 120, 25);
    pTextBox1b = makeTextBox("1", 340, 20, 60, 25);
    pStatic2 = makeLabel(message(pLang, 27), 10, 50, 120, 25);
    pTextBox2 = makeTextBox("1", 140, 50, 60, 25);
    pCheck1 = makeCheckBox(message(pLang, 132), 210, 50, false);
    pStatic3 = makeLabel(message(pLang, 133), 10, 80, 120, 25);
    pCombo1 = new wxComboBox(this, wxID_ANY, wxEmptyString, wxPoint(140, 80), wxSize(60, 25), 0,
                             nullptr, wxCB_DROPDOWN);
    // Without a configuration the list stays empty, and the free box is the only way to give a
    // controller.
    if (pConfig) pConfig->loadCombobox(pCombo1, "Controller2", "ctl");
    pTextBox3 = makeTextBox(wxEmptyString, 210, 80, 60, 25);
    pStatic4 = makeLabel(message(pLang, 134), 10, 110, 120, 25);
    pTextBox4 = makeTextBox("85", 140, 110, 60, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 160, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 160, 60, 25);
    fitTexts();
}

ControllerEventDialog::~ControllerEventDialog() = default;

void ControllerEventDialog::OnButtonOK(wxCommandEvent&) {
    CheckNotices notices;
    // lastBar and barBeats are the dialog's song limits. While they are unknown, the bar limit is
    // 9999 and a beat may go up to midiUtils::MAX_BEAT.
    bool ok = checkControllerEvent(pTextBox1->GetValue(), pTextBox1b->GetValue(),
                                   pTextBox2->GetValue(), pCheck1->GetValue(),
                                   controllerText(pCombo1->GetValue(), pTextBox3->GetValue()),
                                   pTextBox4->GetValue(), this, &notices, lastBar, barBeats);
    // Notices are shown before the ok test, so a failed OK still reports every failed field.
    showNotices(this, notices, pLangConfig);
    if (!ok) return;
    finish(PARAM_OK);
}
