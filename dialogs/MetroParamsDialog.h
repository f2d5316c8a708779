#pragma once
// The metronome-song dialog: number of bars, time signature and tempo of a
// song made of metronome clicks only.
#include <wx/string.h>

#include "dialogs/ParamDialog.h"

class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

struct MetroParams {
    unsigned noBars = 64;
    unsigned zaehler = 4;
    unsigned nenner = 4;
    unsigned bpm = 100;
};

// Checks the three texts and counts the errors. Every check runs; a number
// whose text passes is stored in *params even when another check fails.
// Accepted: 1 to 9999 bars (a whole number, blanks around it allowed); a
// numerator from 2 to 255 over a denominator of 1, 2, 4, 8 or 16 (text after
// a second "/" is ignored); 5 to 300 bpm.
int checkMetroParams(const wxString& bars, const wxString& measure, const wxString& tempo,
                     MetroParams* params);

// The values are those of the last OK, each kept once its text passed.
class MetroParamsDialog : public ParamDialog, public MetroParams {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBox3;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;

    // bpm: the tempo proposed in the tempo box.
    MetroParamsDialog(wxWindow* parent, QR_LANG* pLang, unsigned bpm);
    ~MetroParamsDialog() override;

    // Any error shows message 122 once and keeps the dialog open.
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
