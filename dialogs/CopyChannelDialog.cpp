/*
 * The copy-channel dialog and its check, which runs without widgets. OnButtonOK copies the seven
 * box texts, the song's last bar and its bar beats into CopyChannelFields. checkCopyChannel then
 * builds the colon-separated parameter string through ParamCheck, field by field in the order of
 * the string, collecting one box per failure. applyParamCheck stores the result, shows the boxes
 * and closes the dialog only when none was added.
 */
#include "dialogs/CopyChannelDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>

#include "dialogs/EventChecks.h"

// clang-format off
wxBEGIN_EVENT_TABLE(CopyChannelDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, CopyChannelDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

ParamCheck checkCopyChannel(const CopyChannelFields& f) {
    ParamCheck c;
    unsigned source = 1, target = 1;
    // A failed channel leaves its number at 1.
    c.channelField(f.source, "", "channel (source)", false, &source);
    // The prefix "source " names the boxes, for example "source start bar", and lead ":" puts the
    // start bar after the source.
    Stretch stretch = c.stretchFields(f.fromBar, f.fromBeat, f.toBar, f.toBeat, ":", ":", "source ",
                                      f.lastBar, f.beats);
    c.channelField(f.target, ":", "channel (target)", false, &target);

    unsigned steps = 0;
    FieldCheck transpose = checkField(f.transpose, "N", INT32_MIN, INT32_MAX, &steps);
    if (transpose == FIELD_SYNTAX) c.syntaxBox("transpose value must be numeric");
    if (transpose == FIELD_RANGE) c.plainBox(outOfRange("transpose value"));
    // The appended digits come from typedNumber of the typed text, not from steps. For example,
    // source "2", stretch 1:1 to 4:1, target "5" and transpose "12" give "2:1:1:4:1:5:12".
    if (transpose == FIELD_OK) c.result += wxString::Format(":%lld", typedNumber(f.transpose));

    // Copying a channel onto itself is refused with a plain box after the field boxes.
    if (source == target) c.plainBox("Error: source ab dest. channel are the same");
    // The order check comes last, so its box follows every field box.
    c.orderBox(stretch);
    // Any box empties the result here, and so does a string longer than PARAM_RESULT_MAX.
    c.finish();
    return c;
}

CopyChannelDialog::CopyChannelDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 157, wxSize(440, 270)),
      pLangConfig(pLang),
      pConfig(pConfiguration) {
    pStatic1 = makeLabel(message(pLang, 158), 10, 10, 120, 25);
    pTextBox1 = makeTextBox("1", 140, 10, 60, 25);
    pStaticFromBar = makeLabel(message(pLang, 10), 10, 40, 120, 25);
    pTextBoxFromBar = makeTextBox("1", 140, 40, 60, 25);
    pStaticFromBeat = makeLabel(message(pLang, 26), 210, 40, 120, 25);
    pTextBoxFromBeat = makeTextBox("1", 340, 40, 60, 25);
    pStaticToBar = makeLabel(message(pLang, 11), 10, 70, 120, 25);
    // The end bar starts from the configured preset instead of "1".
    pTextBoxToBar = makeTextBox(endBarPreset(pConfiguration), 140, 70, 60, 25);
    pStaticToBeat = makeLabel(message(pLang, 138), 210, 70, 120, 25);
    pTextBoxToBeat = makeTextBox("1", 340, 70, 60, 25);
    pStatic2 = makeLabel(message(pLang, 159), 10, 100, 120, 25);
    pTextBox2 = makeTextBox("1", 140, 100, 60, 25);
    pStaticTranspose = makeLabel(message(pLang, 9), 10, 130, 120, 25);
    pTextBoxTranspose = makeTextBox("0", 140, 130, 60, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 180, 60, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 180, 60, 25);
    fitTexts();
}

CopyChannelDialog::~CopyChannelDialog() = default;

void CopyChannelDialog::OnButtonOK(wxCommandEvent&) {
    CopyChannelFields f;
    f.source = pTextBox1->GetValue();
    f.fromBar = pTextBoxFromBar->GetValue();
    f.fromBeat = pTextBoxFromBeat->GetValue();
    f.toBar = pTextBoxToBar->GetValue();
    f.toBeat = pTextBoxToBeat->GetValue();
    f.target = pTextBox2->GetValue();
    f.transpose = pTextBoxTranspose->GetValue();
    f.lastBar = lastBar;
    f.beats = barBeats;
    // result is overwritten on every OK, with an empty string when a check failed.
    applyParamCheck(this, pLangConfig, checkCopyChannel(f), &result);
}
