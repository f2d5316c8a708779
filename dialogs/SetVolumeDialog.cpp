/*
 * Checks the fields of the volume dialog and builds the command's parameter string. It holds the
 * start and end of the stretch, the value with A (absolute) or R (relative), and a channel list.
 * channelList turns the channel text into plain numbers, and checkSetVolume adds each part to the
 * ParamCheck's result in order. checkSetVolume also collects a box for each failed field. The OK
 * handler copies the widgets into SetVolumeFields and hands the check to applyParamCheck.
 */
#include "dialogs/SetVolumeDialog.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/EventChecks.h"
#include "engine/midiutils.h"

namespace {

// The longest channel list: every channel once.
const char* const kLongestChannelList = "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16";

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(SetVolumeDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, SetVolumeDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

wxString channelList(const wxString& text, wxString* problem) {
    // '\0' as the escape character means nothing in the text escapes a comma.
    wxArrayString items = wxSplit(text, ',', '\0');
    // A comma at the end ends the list.
    for (wxString& item : items) item.Trim(true).Trim(false);
    // A trailing comma is dropped only when something comes before it, so "1,2," gives "1,2", but
    // a lone "," still checks one empty item.
    if (items.size() > 1 && items.back().empty()) items.pop_back();
    // An empty list is still checked as one empty item, rather than passing with no channels.
    if (items.empty()) items.push_back(wxString());
    wxString list;
    for (const wxString& digits : items) {
        unsigned n = 0;
        if (!midiUtils::syntaxCheck(digits, "U", 0) || !dialogNumber(digits, &n)) {
            *problem = "channel must be numeric";
            return wxString();
        }
        // 99 passes alongside 1 - 16, because the all-channels box sends it as the list.
        if ((n < 1 || n > 16) && n != 99) {
            *problem = "channel must be in range 1 - 16";
            return wxString();
        }
        if (!list.empty()) list += ",";
        // Numbers are written back without blanks or leading zeros: " 03 , 5" becomes "3,5".
        list += wxString::Format("%u", n);
    }
    problem->clear();
    return list;
}

ParamCheck checkSetVolume(const SetVolumeFields& f) {
    ParamCheck c;
    // Adds the start and end of the stretch to c.result first, so the value and channels follow
    // them.
    Stretch stretch = c.stretchFields(f.startBar, f.startBeat, f.endBar, f.endBeat, "", ",", "",
                                      f.lastBar, f.beats);

    // The value in plain digits, as the server reads it.
    wxString value = wxString::Format("%lld", typedNumber(f.value));
    // An empty value gets its own box and adds nothing to the result.
    if (f.value.empty()) {
        c.plainBox("you must specify a volume value");
    } else if (f.absolute) {
        // Absolute mode takes only the "U" form and adds ",A": "85" adds ",85,A".
        if (midiUtils::syntaxCheck(f.value, "U", 0)) {
            c.result += "," + value + ",A";
        } else {
            c.plainBox("Only pos. numeric values in absolute mode allowed");
        }
    } else if (midiUtils::syntaxCheck(f.value, "N", 0)) {
        c.result += "," + value + ",R";
    } else {
        c.plainBox("Only numeric values allowed");
    }

    wxString problem;
    // The all-channels box skips the typed text and checks "99" instead.
    wxString channels = channelList(f.allChannels ? wxString("99") : f.channels, &problem);
    if (problem.empty()) {
        c.result += "," + channels;
    } else {
        c.syntaxBox(problem);
    }
    // The stretch order is checked last, after the value and channel boxes.
    c.orderBox(stretch);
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
    // The end-bar box starts from a value taken from the configuration, not a fixed number.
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
    // Widens the channel box so a list of all sixteen channels fits.
    makeRoomFor(pTextBox6, kLongestChannelList);
    fitTexts();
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
    // The channel text is read only when the all-channels box is off, since checkSetVolume ignores
    // it otherwise.
    if (!f.allChannels) f.channels = pTextBox6->GetValue();
    f.lastBar = lastBar;
    f.beats = barBeats;
    applyParamCheck(this, pLangConfig, checkSetVolume(f), &result);
}
