#pragma once
// The time-signature dialog: bar and value of a new time-signature event. It
// builds the command's parameter string "bar,numerator/denominator" itself.
#include <wx/string.h>

#include "dialogs/EventChecks.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Checks the bar and the time signature. A bar that is no whole number
// (blanks around it allowed) or outside 1 - lastBar (9999 while lastBar is
// 0) gives its notice; a signature that is empty or not numerator/denominator
// in digits, with a numerator of 1 - 255 and a denominator of 1, 2, 4, 8, 16
// or 32, gives message 122. A
// missing numerator is 2 and a missing denominator 4, as the server reads
// them ("3" is 3/4). When all pass, *result is "bar,n/d" in plain digits;
// otherwise it is empty.
CheckNotices checkMeasureEvent(const wxString& bar, const wxString& signature, wxString* result,
                               unsigned lastBar = 0);

class SetMeasureDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    // Kept, never read.
    IniFileWx* pConfig;
    wxString result;

    SetMeasureDialog(wxWindow* parent, IniFileWx* pConfig, QR_LANG* pLang);
    ~SetMeasureDialog() override;

    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
