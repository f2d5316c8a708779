#pragma once
// The program-change dialog: bar, beat, channel and program of a new program
// change. The program is picked from the instrument list of
// "./instruments.ini" or typed into the program box.
#include <wx/string.h>

#include <string>
#include <vector>

#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"

class QR_LANG;
class wxButton;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

// The instrument file in the working directory.
extern const char* const INSTRUMENTS_FILE;

// The items of the instrument list: an empty item, then every line of the
// file at path, whole, cut at its first carriage return or line feed (empty
// lines included), decoded as UTF-8 or else Latin-1. Only the empty item when
// the file cannot be read.
std::vector<wxString> readInstrumentList(const std::string& path);

// The program text: the list's text up to its first blank, or the program
// box's text when the list's text is empty.
wxString programText(const wxString& listText, const wxString& programBox);

struct ProgramChange {
    unsigned startBar = 1;
    unsigned startBeat = 1;
    unsigned channel = 1;
    unsigned progNo = 1;
};

// Counts the errors; every check runs. Digits only (bar and beat may have
// blanks around them), with bar 1 - lastBar (9999 while lastBar is 0), beat
// 1 - 16 and within the beats of its bar, channel 1 - 16, program 1 - 128. A
// number whose text passes its check is stored in *values even when another
// check fails.
int checkProgramChange(const wxString& bar, const wxString& beat, const wxString& channel,
                       const wxString& program, ProgramChange* values, unsigned lastBar = 0,
                       const BarBeats& beats = BarBeats());

// The values are those of the last OK, each kept once its text passed.
class ProgramChangeDialog : public ParamDialog, public ProgramChange {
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
    wxComboBox* pCombo1;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;

    ProgramChangeDialog(wxWindow* parent, QR_LANG* pLang);
    ~ProgramChangeDialog() override;

    unsigned getStartBar() const { return startBar; }
    unsigned getStartBeat() const { return startBeat; }
    unsigned getChannel() const { return channel; }
    unsigned getProgNo() const { return progNo; }

    // Any error shows message 122 once and keeps the dialog open.
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
