#include "dialogs/SetVolumeDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "engine/midiutils.h"

// clang-format off
wxBEGIN_EVENT_TABLE(SetVolumeDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, SetVolumeDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

ParamCheck checkSetVolume(const SetVolumeFields& f) {
    ParamCheck c;
    auto signedField = [&c](const wxString& text, const char* separator, const char* what) {
        if (midiUtils::syntaxCheck(text, "N", 0)) {
            c.result += separator + text;
        } else {
            c.syntaxBox(wxString(what) + " must be numeric");
        }
    };
    signedField(f.startBar, "", "start bar");
    signedField(f.startBeat, ":", "start beat");
    signedField(f.endBar, ",", "end bar");
    signedField(f.endBeat, ":", "end beat");

    if (f.value.empty()) {
        c.plainBox("you must specify a volume value");
    } else if (f.absolute) {
        if (midiUtils::syntaxCheck(f.value, "U", 0)) {
            c.result += "," + f.value + ",A";
        } else {
            c.plainBox("Only pos. numeric values in absolute mode allowed");
        }
    } else if (midiUtils::syntaxCheck(f.value, "N", 0)) {
        c.result += "," + f.value + ",R";
    } else {
        c.plainBox("Only numeric values allowed");
    }

    wxString channels = f.allChannels ? wxString("99") : f.channels;
    if (midiUtils::syntaxCheck(channels, "n", 0)) {
        c.result += "," + channels;
    } else {
        c.syntaxBox("channel must be numeric");
    }
    c.finish();
    return c;
}

SetVolumeDialog::SetVolumeDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 137, wxSize(420, 250)),
      pLangConfig(pLang),
      pConfig(pConfiguration) {
    pStatic1 = makeLabel(message(pLang, 10), 10, 10, 120, 25);
    pTextBox1 = makeTextBox("1", 140, 10, 60, 25);
    pStatic2 = makeLabel(message(pLang, 26), 210, 10, 120, 25);
    pTextBox2 = makeTextBox("1", 340, 10, 60, 25);
    pStatic3 = makeLabel(message(pLang, 11), 10, 40, 120, 25);
    pTextBox3 = makeTextBox(endBarPreset(pConfiguration), 140, 40, 60, 25);
    pStatic4 = makeLabel(message(pLang, 138), 210, 40, 120, 25);
    pTextBox4 = makeTextBox("1", 340, 40, 60, 25);
    pStatic5 = makeLabel(message(pLang, 134), 10, 70, 120, 25);
    pTextBox5 = makeTextBox("85", 140, 70, 60, 25);
    pCheck5 = makeCheckBox(message(pLang, 139), 210, 70, true);
    pStatic6 = makeLabel(message(pLang, 27), 10, 100, 120, 25);
    pTextBox6 = makeTextBox("1", 140, 100, 60, 25);
    pCheck6 = makeCheckBox(message(pLang, 132), 210, 100, false);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 150, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 150, 60, 25);
}

SetVolumeDialog::~SetVolumeDialog() = default;

void SetVolumeDialog::OnButtonOK(wxCommandEvent&) {
    SetVolumeFields f;
    f.startBar = pTextBox1->GetValue();
    f.startBeat = pTextBox2->GetValue();
    f.endBar = pTextBox3->GetValue();
    f.endBeat = pTextBox4->GetValue();
    f.value = pTextBox5->GetValue();
    f.absolute = pCheck5->GetValue();
    f.allChannels = pCheck6->GetValue();
    if (!f.allChannels) f.channels = pTextBox6->GetValue();
    applyParamCheck(this, pLangConfig, checkSetVolume(f), &result);
}
