#pragma once
// The volume-change dialog: a stretch of bars, a velocity value (absolute or
// relative) and the channels it applies to. It leaves the parameter string
// "startBar:startBeat,endBar:endBeat,value,A|R,channels" that the window sends
// with SETVOLUME, its numbers in plain digits.
#include <wx/string.h>

#include "dialogs/EditParamCheck.h"
#include "dialogs/ParamDialog.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxCheckBox;
class wxStaticText;
class wxTextCtrl;

struct SetVolumeFields {
    wxString startBar, startBeat, endBar, endBeat;
    wxString value;
    bool absolute = true;
    wxString channels;
    bool allChannels = false;
    // The song's last bar (0: not known) and the beats of its bars.
    unsigned lastBar = 0;
    BarBeats beats;
};

// The channel list in plain digits joined by commas ("2, 3" gives "2,3"):
// numbers 1 - 16 or 99, blanks around them allowed, a comma at the end
// allowed. Otherwise an empty text and *problem names the fault.
wxString channelList(const wxString& text, wxString* problem);

// Every field is checked, also after an earlier one failed. The bars and
// beats must be whole numbers (blanks around them allowed), the start bar in
// 1 - lastBar, each beat one that its bar has, the start not after the end,
// the value digits only in absolute mode and a signed number in relative
// mode, the channels a channel list ("99" when allChannels is set, whatever
// the list holds). The result holds the numbers in plain digits.
ParamCheck checkSetVolume(const SetVolumeFields& fields);

class SetVolumeDialog : public ParamDialog {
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
    wxTextCtrl* pTextBox5;
    wxCheckBox* pCheck5;
    wxStaticText* pStatic6;
    wxTextCtrl* pTextBox6;
    wxCheckBox* pCheck6;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    IniFileWx* pConfig;
    // Empty until an OK passes every check.
    wxString result;

    // pConfiguration is read once, for the end-bar preset ([aux] tobar).
    SetVolumeDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang);
    ~SetVolumeDialog() override;

    wxString getResult() const { return result; }
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
