#pragma once
// The load-options dialog: three check boxes whose ticks make the load-options
// mask (1 drop control changes, 2 drop program changes, 4 first tempo only).
// OK ends the dialog with the mask as its code.
#include "dialogs/ParamDialog.h"

class QR_LANG;
class wxButton;
class wxCheckBox;

// The mask of the three ticks.
int loadParamsMask(bool dropControlChanges, bool dropProgramChanges, bool firstTempoOnly);

class LoadParamsDialog : public ParamDialog {
public:
    wxCheckBox* pCheckBox1;
    wxCheckBox* pCheckBox2;
    wxCheckBox* pCheckBox3;
    wxButton* pButton1;
    wxButton* pButton2;

    // The boxes start ticked as the bits of mask say.
    LoadParamsDialog(wxWindow* parent, QR_LANG* pLang, int mask);
    ~LoadParamsDialog() override;

    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
