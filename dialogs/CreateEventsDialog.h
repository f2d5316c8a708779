#pragma once
// The event creator: a new one-track song composed note group by note group
// (name, octave, duration, velocity, channel, repeat count, chord). OK writes
// it as a dump to the path given and ends with writeDump's result. The work
// is done by EventCreation; this class only wires the boxes and buttons.
#include <wx/string.h>

#include "dialogs/EventCreation.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class QR_TRACE;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

const int CREATOR_ID_NEXT = 1001;

// Asked by Cancel once groups were entered.
extern const char* const CREATOR_DISCARD_QUESTION;

class CreateEventsDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxComboBox* pComboBoxNote;
    wxStaticText* pStatic2;
    wxComboBox* pComboBoxPitch;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBoxVel;
    wxStaticText* pStatic4;
    wxComboBox* pComboBoxChannel;
    wxStaticText* pStatic5;
    wxComboBox* pComboBoxDur;
    wxStaticText* pStatic6;
    wxTextCtrl* pTextBoxEvNo;
    wxStaticText* pStatic7;
    wxTextCtrl* pTextBoxRepeat;
    wxStaticText* pStatic8;
    wxCheckBox* pCheckChord;
    wxButton* pButtonOK;
    wxButton* pButtonCANCEL;
    wxButton* pButtonNEXT;
    QR_LANG* pLangConfig;
    // Not owned; not read.
    IniFileWx* pConfig;
    wxString filename;
    // The list and the counters of the groups made so far.
    EventCreation events;
    // OK could not write the dump (it has said so); the code is then negative.
    bool writeFailed = false;
    // UDP trace "CreateEventsDialog", owned; null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    // dumpName: the dump file that OK writes.
    CreateEventsDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang,
                       const char* dumpName);
    ~CreateEventsDialog() override;

    void setLogging(int flag);

    CreatorBoxes boxes() const;

    void OnClose(wxCloseEvent& event);
    void OnButtonOK(wxCommandEvent& event);
    // With groups entered it asks first; No keeps the dialog open as it is.
    void OnButtonCancel(wxCommandEvent& event);
    void OnButtonNext(wxCommandEvent& event);

private:
    void trace(const char* text);

    wxDECLARE_EVENT_TABLE();
};
