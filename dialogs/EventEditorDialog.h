#pragma once
// The event editor: walks the note events of a copy of the current song, read
// from a dump file, and changes, inserts, deletes or joins them. OK writes the
// list as EDITOR_RESULT_DUMP, which the window then loads; when that write
// fails the editor says why and stays open with its edits. The edits are done
// by EventEditing; this class only wires the boxes and buttons.
#include <wx/string.h>

#include "dialogs/EventEditing.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class QR_TRACE;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

// The dump that OK writes.
extern const char* const EDITOR_RESULT_DUMP;

// Button ids besides OK and Cancel.
const int EDITOR_ID_NEXT = 1001;
const int EDITOR_ID_PREVIOUS = 1002;
const int EDITOR_ID_DELETE = 1003;
const int EDITOR_ID_MODIFY = 1004;
const int EDITOR_ID_INSERT = 1005;
const int EDITOR_ID_NEWBAR = 1006;
const int EDITOR_ID_LEGATO = 1007;

class EventEditorDialog : public ParamDialog {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBoxBar;
    wxStaticText* pStatic8;
    wxTextCtrl* pTextBoxBeat;
    wxButton* pButtonNEWBAR;
    wxStaticText* pStatic2;
    wxComboBox* pComboBoxT;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBoxN;
    wxStaticText* pStatic9;
    wxTextCtrl* pTextBoxNN;
    wxStaticText* pStatic4;
    wxTextCtrl* pTextBoxC;
    wxCheckBox* pCheckC;
    wxStaticText* pStatic5;
    wxTextCtrl* pTextBoxV;
    wxStaticText* pStatic6;
    wxTextCtrl* pTextBoxTS;
    wxStaticText* pStatic7;
    wxTextCtrl* pTextBoxHEX;
    wxButton* pButtonOK;
    wxButton* pButtonCANCEL;
    wxButton* pButtonMOD;
    wxButton* pButtonINS;
    wxButton* pButtonDEL;
    wxButton* pButtonNEXT;
    wxButton* pButtonPREV;
    wxButton* pButtonLEGATO;
    QR_LANG* pLangConfig;
    // Not owned; not read.
    IniFileWx* pConfig;
    wxString filename;
    // The list, the current event, division and track count.
    EventEditing events;
    // True when the dump was read; otherwise the editor opens with an empty list.
    bool dumpRead = false;
    // File trace "./eventeditor.log", owned; null while tracing is off.
    QR_TRACE* pTrace = nullptr;

    // Reads the dump dumpName and shows its first note event. The trace is
    // written while logging is not 0.
    EventEditorDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang,
                      const char* dumpName, int logging = 0);
    ~EventEditorDialog() override;

    void setLogging(int flag);

    EventBoxes boxes() const;
    unsigned getBar() const { return boxBar(boxes()); }
    unsigned getBeat() const { return boxBeat(boxes()); }
    unsigned getNote() const { return boxNote(boxes()); }
    unsigned getVelocity() const { return boxVelocity(boxes()); }
    unsigned getChannel() const { return boxChannel(boxes()); }
    unsigned getStatus() const { return boxStatus(boxes()); }
    unsigned long getTimestamp() const { return boxTimestamp(boxes()); }

    // Fills the boxes from the line; null empties the event-line box only.
    void showEvent(DL_ELEMENT* pEvent);

    void OnClose(wxCloseEvent& event);
    void OnButtonOK(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnButtonNext(wxCommandEvent& event);
    void OnButtonPrevious(wxCommandEvent& event);
    void OnButtonDelete(wxCommandEvent& event);
    void OnButtonModify(wxCommandEvent& event);
    void OnButtonInsert(wxCommandEvent& event);
    void OnButtonNewBar(wxCommandEvent& event);
    void OnLegato(wxCommandEvent& event);

private:
    void trace(const char* text);
    void showError(const std::string& text);

    wxDECLARE_EVENT_TABLE();
};
