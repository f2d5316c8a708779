#pragma once
// The controller-event dialog: bar, beat, channel (or all channels),
// controller and value of new controller events. The controller is picked
// from the named controllers of the configuration ([Controller2] ctl0 - ctl9,
// "name number") or typed into the free box.
#include <wx/string.h>

#include "dialogs/EventChecks.h"
#include "dialogs/ParamDialog.h"
#include "engine/barbeats.h"

class IniFileWx;
class QR_LANG;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxStaticText;
class wxTextCtrl;

// Channel number that stands for all channels.
const unsigned CONTROLLER_ALL_CHANNELS = 99;

// The controller text: what follows the first blank of the list's text (the
// whole text without a blank), or the free box's text when the list's text
// is empty.
wxString controllerText(const wxString& listText, const wxString& freeBox);

struct ControllerEvent {
    unsigned bar = 1;
    unsigned beat = 1;
    unsigned channel = 1;
    unsigned cntlNo = 0;
    unsigned value = 0;
};

// Checks bar (a whole number in 1 - lastBar, 9999 while lastBar is 0), beat
// (a whole number within the beats of its bar), channel (one whole number
// 1 - 16 or 99; "99" when allChannels), controller (1 - 127) and value
// (0 - 127) in this order, every one of them; each failed field adds its
// notice, except an empty controller text, which fails without one. True
// when all passed; *values then holds the five numbers.
bool checkControllerEvent(const wxString& bar, const wxString& beat, const wxString& channel,
                          bool allChannels, const wxString& controller, const wxString& value,
                          ControllerEvent* values, CheckNotices* notices, unsigned lastBar = 0,
                          const BarBeats& beats = BarBeats());

// The values are those of the last OK that passed every check.
class ControllerEventDialog : public ParamDialog, public ControllerEvent {
public:
    wxStaticText* pStatic1;
    wxTextCtrl* pTextBox1;
    wxStaticText* pStatic1b;
    wxTextCtrl* pTextBox1b;
    wxStaticText* pStatic2;
    wxTextCtrl* pTextBox2;
    wxStaticText* pStatic3;
    wxTextCtrl* pTextBox3;
    wxStaticText* pStatic4;
    wxCheckBox* pCheck1;
    wxTextCtrl* pTextBox4;
    wxComboBox* pCombo1;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLangConfig;
    IniFileWx* pConfig;
    void* pValidator;

    ControllerEventDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang);
    ~ControllerEventDialog() override;

    unsigned getBar() const { return bar; }
    unsigned getBeat() const { return beat; }
    unsigned getChannel() const { return channel; }
    unsigned getCntlNo() const { return cntlNo; }
    unsigned getValue() const { return value; }

    // One box per failed field, in field order; the dialog stays open then.
    void OnButtonOK(wxCommandEvent& event);

private:
    wxDECLARE_EVENT_TABLE();
};
