#pragma once
// The copy-channel dialog: a source channel, a stretch of its bars, a target
// channel and a transposition. It leaves the parameter string
// "source:fromBar:fromBeat:toBar:toBeat:target:transpose" that the window
// sends with COPYCHANNEL, its numbers in plain digits.
#include <wx/string.h>

#include "dialogs/EditParamCheck.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

struct CopyChannelFields {
    wxString source, fromBar, fromBeat, toBar, toBeat, target, transpose;
    // The song's last bar (0: not known) and the beats of its bars.
    unsigned lastBar = 0;
    BarBeats beats;
};

// Every field is checked, also after an earlier one failed: the channels are
// whole numbers in 1 - 16, bars and beats whole numbers (blanks around them
// allowed), the start bar in 1 - lastBar, each beat one that its bar has, the
// start not after the end, the transposition a 32-bit signed value; the
// source and target numbers must differ. The result holds the numbers in
// plain digits.
ParamCheck checkCopyChannel(const CopyChannelFields& fields);

class CopyChannelDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStaticFromBar;
    wxTextCtrl* pTextBoxFromBar;
    wxStaticText* pStaticFromBeat;
    wxTextCtrl* pTextBoxFromBeat;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxStaticText* pStaticToBar;
    wxTextCtrl* pTextBoxToBar;
    wxStaticText* pStaticToBeat;
    wxTextCtrl* pTextBoxToBeat;
    wxStaticText* pStaticTranspose;
    wxTextCtrl* pTextBoxTranspose;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    IniFileWx* pConfig;
    // Empty until an OK passes every check.
    wxString result;

    // pConfiguration is read once, for the end-bar preset ([aux] tobar).
    CopyChannelDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang);
    ~CopyChannelDialog() override;

    wxString getResult() const { return result; }
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
