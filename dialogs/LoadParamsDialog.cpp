/*
 * Converts between the three load-option ticks and a bit mask in both directions. The constructor
 * ticks each box from its bit of the given mask, and OK turns the ticks back into a mask through
 * loadParamsMask and ends the dialog with it. Only OK is bound here.
 */
#include "dialogs/LoadParamsDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>

// clang-format off
wxBEGIN_EVENT_TABLE(LoadParamsDialog, ParamDialog)
    EVT_BUTTON(PARAM_ID_OK, LoadParamsDialog::OnButtonOK)
wxEND_EVENT_TABLE();
// clang-format on

int loadParamsMask(bool dropControlChanges, bool dropProgramChanges, bool firstTempoOnly) {
    // For example, dropping program changes and keeping only the first tempo gives 2 | 4 = 6.
    return (dropControlChanges ? 1 : 0) | (dropProgramChanges ? 2 : 0) | (firstTempoOnly ? 4 : 0);
}

LoadParamsDialog::LoadParamsDialog(wxWindow* parent, QR_LANG* pLang, int mask)
    : ParamDialog(parent, pLang, 69, wxSize(400, 160)) {
    pCheckBox1 = makeCheckBox(message(pLang, 116), 20, 20, (mask & 1) != 0);
    pCheckBox2 = makeCheckBox(message(pLang, 117), 20, 40, (mask & 2) != 0);
    pCheckBox3 = makeCheckBox(message(pLang, 181), 20, 60, (mask & 4) != 0);
    pButton1 = makeButton(PARAM_ID_OK, message(pLang, 22), 20, 90, 60, 20);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 100, 90, 60, 20);
    fitTexts();
}

LoadParamsDialog::~LoadParamsDialog() = default;

void LoadParamsDialog::OnButtonOK(wxCommandEvent&) {
    finish(loadParamsMask(pCheckBox1->GetValue(), pCheckBox2->GetValue(), pCheckBox3->GetValue()));
}
