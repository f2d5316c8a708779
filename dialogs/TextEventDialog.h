#pragma once
// The text-event dialog: bar, beat and the text of a new text event. A bar or
// beat that is no whole number, an empty text, a text the command cannot
// carry and a position outside the song are refused while the dialog stays
// open.
#include <wx/string.h>

#include <vector>

#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"

class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Box of a text holding "=" or a line break.
extern const char* const TEXT_EVENT_REFUSED;
// Box of a text too long for one command frame.
extern const char* const TEXT_EVENT_TOO_LONG;
// Box of an empty text.
extern const char* const TEXT_EVENT_EMPTY;

// The boxes an OK shows, in this order: the text is empty, holds "=" or a
// line break, or does not fit one "ADDTEXT" frame with its position; the bar
// is outside 1 - lastBar (9999 while lastBar is 0); the beat is outside the
// beats of its bar (1 - 99 when the bar is outside).
std::vector<wxString> checkTextEvent(const wxString& text, unsigned bar, unsigned beat,
                                     unsigned lastBar, const BarBeats& beats = BarBeats());

// The boxes of an OK from the typed bar and beat: the text's box as above,
// then the bar's and the beat's, each "<bar|beat> must be numeric" for a box
// that holds no whole number (blanks around it allowed) or its range as
// above. *bar and *beat take the numbers that passed; the others keep theirs.
std::vector<wxString> checkTextEventFields(const wxString& text, const wxString& barText,
                                           const wxString& beatText, unsigned lastBar,
                                           const BarBeats& beats, unsigned* bar, unsigned* beat);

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
