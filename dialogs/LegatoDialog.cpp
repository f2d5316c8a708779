/*
 * Builds and checks the legato parameter string. On OK the dialog copies its box texts, the song's
 * last bar and its bar beats into LegatoFields and hands them to checkLegato. checkLegato feeds
 * them to one ParamCheck in a fixed order: stretch, percentage, channel, and last the
 * start-before-end check, so every field reports its own error. applyParamCheck then either stores
 * the string in result or shows the refusals.
 */
#include "dialogs/LegatoDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/EventChecks.h"
#include "engine/midiutils.h"

// clang-format off
wxBEGIN_EVENT_TABLE(LegatoDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, LegatoDialog::OnButtonOK)
    EVT_BUTTON(PARAM_ID_CANCEL, LegatoDialog::OnButtonCancel)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

const long long kMinPercent = 10;
const long long kMaxPercent = 300;

}  // namespace

ParamCheck checkLegato(const LegatoFields& f) {
    ParamCheck c;
    // The returned Stretch is kept for orderBox, which compares start and end only after every
    // field has been read.
    Stretch stretch = c.stretchFields(f.startBar, f.startBeat, f.endBar, f.endBeat, "", ",", "",
                                      f.lastBar, f.beats);

    unsigned percent = 0;
    // A valid percentage is appended after a comma, for example ",100" for the preset. A bad one
    // adds only the box text.
    if (checkField(f.percent, "N", kMinPercent, kMaxPercent, &percent) == FIELD_OK) {
        c.result += wxString::Format(",%u", percent);
    } else {
        c.plainBox("you must specify a percent value between 10 and 300");
    }

    // With all channels ticked, the channel box is ignored and 99 is checked in its place.
    wxString channel = f.allChannels ? wxString("99") : f.channel;
    c.channelField(channel, ",", "channel", true, nullptr);

    c.orderBox(stretch);
    c.finish();
    return c;
}

LegatoDialog::LegatoDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 175, wxSize(440, 240)),
      pLangConfig(pLang),
      startBar(1),
      startBeat(1) {
    pStatic1 = makeLabel(message(pLang, 10), 10, 20, 120, 25);
    pTextBox1 = makeTextBox("1", 140, 20, 60, 25);
    pStatic2 = makeLabel(message(pLang, 26), 210, 20, 120, 25);
    pTextBox2 = makeTextBox("1", 340, 20, 60, 25);
    pStatic3 = makeLabel(message(pLang, 11), 10, 50, 120, 25);
    // Only the end-bar box takes its preset from the configuration; the other boxes start at fixed
    // values.
    pTextBox3 = makeTextBox(endBarPreset(pConfiguration), 140, 50, 60, 25);
    pStatic4 = makeLabel(message(pLang, 138), 210, 50, 120, 25);
    pTextBox4 = makeTextBox("1", 340, 50, 60, 25);
    pStatic5 = makeLabel(message(pLang, 176), 10, 80, 120, 25);
    pTextBox5 = makeTextBox("100", 140, 80, 60, 25);
    pStatic6 = makeLabel(message(pLang, 27), 10, 110, 120, 25);
    pTextBox6 = makeTextBox("1", 140, 110, 60, 25);
    pCheck6 = makeCheckBox(message(pLang, 132), 210, 110, false);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 160, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 160, 60, 25);
    fitTexts();
}

LegatoDialog::~LegatoDialog() = default;

void LegatoDialog::OnButtonOK(wxCommandEvent&) {
    LegatoFields f;
    f.startBar = pTextBox1->GetValue();
    f.startBeat = pTextBox2->GetValue();
    f.endBar = pTextBox3->GetValue();
    f.endBeat = pTextBox4->GetValue();
    f.percent = pTextBox5->GetValue();
    f.allChannels = pCheck6->GetValue();
    // The channel stays empty when all channels are ticked, since checkLegato replaces it with
    // "99".
    if (!f.allChannels) f.channel = pTextBox6->GetValue();
    f.lastBar = lastBar;
    f.beats = barBeats;
    applyParamCheck(this, pLangConfig, checkLegato(f), &result);
}

void LegatoDialog::OnButtonCancel(wxCommandEvent& event) {
    // The result is cleared so that getResult gives an empty string after Cancel, even if an
    // earlier OK had filled it.
    result.clear();
    ParamDialog::OnButtonCancel(event);
}
