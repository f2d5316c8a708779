/*
 * Asks for the bar and beat at which the second song is mixed in. On OK, checkMixParams validates
 * both texts against the lastBar and barBeats inherited from ParamDialog, which the window sets
 * before showing the dialog. It writes the values into startBar and startBeat, and the dialog ends
 * with PARAM_OK only when no error was counted.
 */
#include "dialogs/MixParamsDialog.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialogs/EditParamCheck.h"
#include "dialogs/EventChecks.h"

// clang-format off
wxBEGIN_EVENT_TABLE(MixParamsDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, MixParamsDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

int checkMixParams(const wxString& barText, const wxString& beatText, unsigned* startBar,
                   unsigned* startBeat, unsigned lastBar, const BarBeats& beats) {
    int errors = 0;
    unsigned bar = 0;
    // startBar is written only on success, but the beat limit below is always taken from the bar
    // just read, so a valid beat is one that this bar has.
    if (checkWholeNumber(barText, 1, barLimit(lastBar), &bar) == FIELD_OK) {
        *startBar = bar;
    } else {
        ++errors;
    }
    if (checkWholeNumber(beatText, 1, beats.beatsIn(bar), startBeat) != FIELD_OK) ++errors;
    return errors;
}

// The starting values of 1 and 1 match the "1" shown in both boxes.
MixParamsDialog::MixParamsDialog(wxWindow* parent, QR_LANG* pLang)
    : ParamDialog(parent, pLang, 160, wxSize(280, 210)),
      pLangConfig(pLang),
      startBar(1),
      startBeat(1) {
    pStatic1 = makeLabel(message(pLang, 127), 20, 20, 100, 25);
    pTextBox1 = makeTextBox("1", 150, 20, 100, 25);
    pStatic2 = makeLabel(message(pLang, 167), 20, 50, 100, 25);
    pTextBox2 = makeTextBox("1", 150, 50, 100, 25);
    // This wide label holds only message 93, with no input next to it.
    pStatic3 = makeLabel(message(pLang, 93), 20, 80, 270, 25);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 20, 130, 60, 20);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 150, 130, 60, 20);
    fitTexts();
}

MixParamsDialog::~MixParamsDialog() = default;

void MixParamsDialog::OnButtonOK(wxCommandEvent&) {
    if (checkMixParams(pTextBox1->GetValue(), pTextBox2->GetValue(), &startBar, &startBeat, lastBar,
                       barBeats) > 0) {
        showBox(message(pLangConfig, 122));
        return;
    }
    finish(PARAM_OK);
}
