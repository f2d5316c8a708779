#pragma once
// The frame shared by the parameter dialogs: a fixed-size modal dialog with
// an OK button (id 0) and a Cancel button (id 1). It ends with EndModal and
// the code below; the caller reads the dialog's values after ShowModal and
// then deletes it.
//
// A dialog class derives from ParamDialog, builds its controls with the
// helpers and adds its own event table with the row
//     EVT_BUTTON(PARAM_ID_OK, MyDialog::OnButtonOK)
// The rows of the close box and of Cancel are inherited; a dialog that needs
// a condition before them adds its own rows for them.
#include <wx/dialog.h>
#include <wx/string.h>

#include "engine/barbeats.h"

class QR_LANG;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

// Return codes: OK leaves 0 unless the dialog sets a code of its own.
const int PARAM_OK = 0;
const int PARAM_CANCEL = -1;
const int PARAM_CLOSED = -2;

// Button ids.
const int PARAM_ID_OK = 0;
const int PARAM_ID_CANCEL = 1;

// The value of a number typed into a box: an optional sign and the leading
// digits, reading stops at the first other character, 0 when no digit comes
// first. False, with *value unchanged, for a negative number or one that
// does not fit in 32 bits.
bool dialogNumber(const wxString& text, unsigned* value);

class ParamDialog : public wxDialog {
public:
    // The title is message titleMsg of pLang.
    ParamDialog(wxWindow* parent, QR_LANG* pLang, int titleMsg, const wxSize& size);
    ~ParamDialog() override;

    // The song's last bar, which the edit dialogs take as the highest bar of a
    // position; 0 while it is not known (bars are then limited to 9999).
    unsigned lastBar = 0;
    // The beats of each bar of the song; not known (99 in every bar) unless
    // the window reads them.
    BarBeats barBeats;

    void OnClose(wxCloseEvent& event);
    void OnButtonCancel(wxCommandEvent& event);

    // Ends the dialog with code: EndModal while it is shown modally.
    void finish(int code);

    // Message text n of pLang, "" when there is none.
    static wxString message(QR_LANG* pLang, int n);
    // A box with text, the caption "Message", an OK button, centred on the dialog.
    void showBox(const wxString& text);

    // Widens control when text would not show whole in it (for text boxes
    // and lists the toolkit's own measure, frame and arrow included); the
    // controls right of it move along, and the dialog widens with them.
    void makeRoomFor(wxWindow* control, const wxString& text);
    // Makes room for the texts every control holds now (labels, values, list
    // items) and widens the dialog for its title in the caption. Each dialog
    // calls it once its controls are built and filled.
    void fitTexts();

    // Control builders with explicit pixel positions and sizes, which grow
    // in fitTexts when a text needs more.
    wxStaticText* makeLabel(const wxString& text, int x, int y, int w, int h);
    wxTextCtrl* makeTextBox(const wxString& value, int x, int y, int w, int h);
    wxCheckBox* makeCheckBox(const wxString& label, int x, int y, bool checked);
    wxButton* makeButton(int id, const wxString& label, int x, int y, int w, int h);

private:
    wxDECLARE_EVENT_TABLE();
};
