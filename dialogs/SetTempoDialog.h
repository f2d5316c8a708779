#pragma once
// The tempo-event dialog: bar, beat and tempo of a new tempo event. It builds
// the command's parameter string "bar:beat:bpm" itself.
#include <wx/string.h>

#include "dialogs/EventChecks.h"
#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxStaticText;
class wxTextCtrl;

// Limits of the numbers the tempo dialog takes. A quarter of a tempo below
// 4 bpm would not fit the 24 bits of a tempo event.
const unsigned TEMPO_MIN_BPM = 4;
const unsigned TEMPO_MAX_BPM = 60000000;

// Checks bar, beat and tempo in this order; every check runs and each failed
// one gives its notice. When all pass, *result is "bar:beat:bpm" in plain
// digits (a typed " 3 " is 3); otherwise it is empty. The bar is a whole
// number in 1 - lastBar (9999 while lastBar is 0), the beat one within the
// beats of its bar.
CheckNotices checkTempoEvent(const wxString& bar, const wxString& beat, const wxString& bpm,
                             wxString* result, unsigned lastBar = 0,
                             const BarBeats& beats = BarBeats());

class SetTempoDialog : public ParamDialog {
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
    // Kept, never read.
    IniFileWx* pConfig;
    wxString result;

    SetTempoDialog(wxWindow* parent, IniFileWx* pConfig, QR_LANG* pLang);
    ~SetTempoDialog() override;

    // One box per failed field, in field order; the dialog stays open then.
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
