#pragma once
// The legato dialog: a stretch of bars, a percentage and a channel. It leaves
// the parameter string "startBar:startBeat,endBar:endBeat,percent,channel"
// that the window sends with LEGATO, its numbers in plain digits.
#include <wx/string.h>

#include "dialogs/EditParamCheck.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

struct LegatoFields {
    wxString startBar, startBeat, endBar, endBeat;
    wxString percent;
    wxString channel;
    bool allChannels = false;
    // The song's last bar (0: not known) and the beats of its bars.
    unsigned lastBar = 0;
    BarBeats beats;
};

// Every field is checked, also after an earlier one failed: bars and beats
// are whole numbers (blanks around them allowed), the start bar in 1 -
// lastBar, each beat one that its bar has, the percentage lies in 10 to 300,
// the channel in 1 to 16 or is 99 ("99" when allChannels is set), and the
// start is not after the end. The result holds the numbers in plain digits.
ParamCheck checkLegato(const LegatoFields& fields);

class LegatoDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBox3;
    wxStaticText* pStatic4;
    wxTextCtrl* pTextBox4;
    wxStaticText* pStatic5;
    wxTextCtrl* pTextBox5;
    wxStaticText* pStatic6;
    wxTextCtrl* pTextBox6;
    wxCheckBox* pCheck6;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    unsigned startBar;
    unsigned startBeat;
    // Empty until an OK passes every check.
    wxString result;

    // pConfiguration is read once, for the end-bar preset ([aux] tobar).
    LegatoDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang);
    ~LegatoDialog() override;

    wxString getResult() const { return result; }
    // The dialog writes no trace.
    void setLogging(int) {}

    void OnButtonOK(wxCommandEvent& event);
    // Empties the result, then ends like every Cancel.
    void OnButtonCancel(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
