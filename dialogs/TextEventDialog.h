#pragma once
// The text-event dialog: bar, beat and the text of a new text event. It never
// refuses: a bar or beat that is no number keeps its value.
#include <wx/string.h>

#include "dialogs/ParamDialog.h"

class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Sets *value from text when text is not empty, holds only digits, "+" and
// "-", and is no negative number; otherwise *value stays as it was.
void readTextEventNumber(const wxString& text, unsigned* value);

class TextEventDialog : public ParamDialog {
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
    wxString text;
    unsigned bar;
    unsigned beat;

    TextEventDialog(wxWindow* parent, QR_LANG* pLang);
    ~TextEventDialog() override;

    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
