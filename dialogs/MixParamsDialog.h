#pragma once
// The mix dialog: the bar and beat at which a second song is mixed into the
// current one. The window has chosen the file and sends the command.
#include <wx/string.h>

#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"

class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Checks both texts and counts the errors, as the inserting dialogs check a
// position: the bar one whole number (blanks around it allowed) in 1 -
// lastBar (9999 while lastBar is 0), the beat one that the bar has. A number
// whose text passes is stored even when the other one fails.
int checkMixParams(const wxString& barText, const wxString& beatText, unsigned* startBar,
                   unsigned* startBeat, unsigned lastBar = 0, const BarBeats& beats = BarBeats());

class MixParamsDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    unsigned startBar;
    unsigned startBeat;

    MixParamsDialog(wxWindow* parent, QR_LANG* pLang);
    ~MixParamsDialog() override;

    unsigned getStartBar() const { return startBar; }
    unsigned getStartBeat() const { return startBeat; }

    // Any error shows message 122 once and keeps the dialog open.
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
