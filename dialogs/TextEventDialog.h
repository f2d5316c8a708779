#pragma once
// The text-event dialog: bar, beat and the text of a new text event. A bar or
// beat that is no number keeps its value; a text the command cannot carry and
// a position outside the song are refused while the dialog stays open.
#include <wx/string.h>

#include <vector>

#include "dialogs/BarBeats.h"
#include "dialogs/ParamDialog.h"

class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Sets *value from text when text is not empty, holds only digits, "+" and
// "-", and is no negative number; otherwise *value stays as it was.
void readTextEventNumber(const wxString& text, unsigned* value);

// Box of a text holding "=" or a line break.
extern const char* const TEXT_EVENT_REFUSED;
// Box of a text too long for one command frame.
extern const char* const TEXT_EVENT_TOO_LONG;

// The boxes an OK shows, in this order: the text holds "=" or a line break or
// does not fit one "ADDTEXT" frame with its position; the bar is outside
// 1 - lastBar (9999 while lastBar is 0); the beat is outside the beats of its
// bar (1 - 99 when the bar is outside). An empty text passes (the window then
// sends nothing).
std::vector<wxString> checkTextEvent(const wxString& text, unsigned bar, unsigned beat,
                                     unsigned lastBar, const BarBeats& beats = BarBeats());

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
