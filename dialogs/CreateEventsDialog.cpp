// The event creator dialog (GUI thread): boxes and buttons over EventCreation.
#include "dialogs/CreateEventsDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "base/qr_trace.h"

// Cancel asks this only when events.eventsSaved is above 0.
const char* const CREATOR_DISCARD_QUESTION = "The notes entered are not saved. Discard them?";

// clang-format off
wxBEGIN_EVENT_TABLE(CreateEventsDialog, ParamDialog)
    EVT_CLOSE(CreateEventsDialog::OnClose)
    EVT_BUTTON(PARAM_ID_OK, CreateEventsDialog::OnButtonOK)
    EVT_BUTTON(PARAM_ID_CANCEL, CreateEventsDialog::OnButtonCancel)
    EVT_BUTTON(CREATOR_ID_NEXT, CreateEventsDialog::OnButtonNext)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

// kLabelW, kBoxW, kH and kButtonW are the label width, box width, row height and button width in
// pixels, used for the absolute positions below.
const int kLabelW = 120;
const int kBoxW = 60;
const int kH = 25;
const int kButtonW = 100;

}  // namespace

// A null dumpName gives an empty filename.
CreateEventsDialog::CreateEventsDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang,
                                       const char* dumpName)
    : ParamDialog(parent, pLang, 172, wxSize(420, 310)),
      pLangConfig(pLang),
      pConfig(pConfiguration),
      filename(wxString::FromUTF8(dumpName ? dumpName : "")) {
    // GTK's drop-down button takes most of a 60-pixel combo box: the combo
    // boxes are as wide as their row leaves room for.
    auto combo = [this](const wxString& value, int x, int y, int w, const wxArrayString& items) {
        return new wxComboBox(this, wxID_ANY, value, wxPoint(x, y), wxSize(w, kH), items,
                              wxCB_DROPDOWN);
    };
    // These lists only fill the drop-downs. The combos are wxCB_DROPDOWN, so any text can be
    // typed, and EventCreation::addGroup checks it.
    wxArrayString notes, octaves, durations, channels;
    for (const char* n : {"c", "c#", "d", "d#", "e", "f", "f#", "g", "g#", "a", "a#", "b"}) {
        notes.Add(n);
    }
    for (int o = -3; o <= 4; ++o) octaves.Add(wxString::Format("%d", o));
    for (const char* d : {"1/1", "1/2", "1/4", "1/8", "1/16", "1/32", "1/64"}) durations.Add(d);
    for (int c = 1; c <= 16; ++c) channels.Add(wxString::Format("%d", c));

    pStatic1 = makeLabel(message(pLang, 84), 10, 13, kLabelW, kH);
    pComboBoxNote = combo("c", 140, 10, 68, notes);
    pStatic2 = makeLabel(message(pLang, 178), 210, 13, kLabelW, kH);
    pComboBoxPitch = combo("0", 340, 10, 75, octaves);
    pStatic5 = makeLabel(message(pLang, 171), 10, 43, kLabelW, kH);
    pComboBoxDur = combo("1/4", 140, 40, 90, durations);
    pStatic3 = makeLabel(message(pLang, 147), 10, 73, kLabelW, kH);
    pTextBoxVel = makeTextBox("75", 140, 70, kBoxW, kH);
    pStatic4 = makeLabel(message(pLang, 27), 210, 73, kLabelW, kH);
    pComboBoxChannel = combo("1", 340, 70, 75, channels);
    pStatic6 = makeLabel(message(pLang, 173), 10, 103, kLabelW, kH);
    // Read-only: it shows events.eventCount after each accepted group.
    pTextBoxEvNo =
        new wxTextCtrl(this, wxID_ANY, "1", wxPoint(140, 100), wxSize(kBoxW, kH), wxTE_READONLY);
    pStatic7 = makeLabel(message(pLang, 174), 210, 103, kLabelW, kH);
    pTextBoxRepeat = makeTextBox("1", 340, 100, kBoxW, kH);
    pStatic8 = makeLabel(message(pLang, 179), 10, 133, kLabelW, kH);
    // The checkbox has no label of its own; pStatic8 names it.
    pCheckChord = makeCheckBox("", 140, 133, false);
    pButtonNEXT = makeButton(CREATOR_ID_NEXT, message(pLang, 152), 10, 180, kButtonW, kH);
    pButtonOK = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 210, kButtonW, kH);
    pButtonCANCEL = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 210, kButtonW, kH);
    fitTexts();
    // Tracing starts off, so events.pTrace is null and trace() does nothing until setLogging is
    // called with a nonzero flag.
    setLogging(0);
    trace("leaving constructor");
}

// Deletes the trace if one is still on.
CreateEventsDialog::~CreateEventsDialog() { setLogging(0); }

// A nonzero flag creates the trace only once, so repeated calls keep it. Zero deletes it.
// events.pTrace is set on every call, so EventCreation never keeps a deleted trace.
void CreateEventsDialog::setLogging(int flag) {
    if (flag) {
        if (pTrace == nullptr)
            pTrace = new QR_TRACE("CreateEventsDialog", log_udpServer, log_udpPort);
    } else {
        delete pTrace;
        pTrace = nullptr;
    }
    events.pTrace = pTrace;
}

void CreateEventsDialog::trace(const char* text) {
    if (pTrace) pTrace->trace(text);
}

// A snapshot of the box texts only; all checking happens in EventCreation.
CreatorBoxes CreateEventsDialog::boxes() const {
    CreatorBoxes b;
    b.note = pComboBoxNote->GetValue();
    b.octave = pComboBoxPitch->GetValue();
    b.duration = pComboBoxDur->GetValue();
    b.velocity = pTextBoxVel->GetValue();
    b.channel = pComboBoxChannel->GetValue();
    b.repeat = pTextBoxRepeat->GetValue();
    b.chord = pCheckChord->GetValue();
    return b;
}

// Closing the window ends with PARAM_CLOSED at once, without Cancel's question and without writing
// the dump.
void CreateEventsDialog::OnClose(wxCloseEvent&) { finish(PARAM_CLOSED); }

void CreateEventsDialog::OnButtonNext(wxCommandEvent&) {
    trace("entering onButtonNext()");
    // true marks a group followed by more; OK passes false. On an error the boxes are left as they
    // are, so the entry can be corrected.
    std::string error = events.addGroup(boxes(), true);
    if (!error.empty()) {
        showBox(wxString::FromUTF8(error));
        return;
    }
    // The count changes only after a group was accepted.
    pTextBoxEvNo->SetValue(wxString::Format("%u", events.eventCount));
}

void CreateEventsDialog::OnButtonOK(wxCommandEvent&) {
    trace("entering onButtonOK()");
    // OK enters the group in the boxes as its last one.
    std::string error = events.addGroup(boxes(), false);
    if (!error.empty()) {
        showBox(wxString::FromUTF8(error));
        return;
    }
    pTextBoxEvNo->SetValue(wxString::Format("%u", events.eventCount));
    // write's code becomes the dialog's end code, negative when the dump could not be written.
    int rc = events.write(filename.utf8_str());
    if (rc < 0) {
        writeFailed = true;
        showBox("ERROR:cannot create dump file: " + filename);
    }
    setLogging(0);
    // The dialog ends even after a failed write, once the error box was shown.
    finish(rc);
}

void CreateEventsDialog::OnButtonCancel(wxCommandEvent&) {
    trace("entering onButtonCancel()");
    // Nothing entered: nothing to lose.
    if (events.eventsSaved > 0) {
        int answer = wxMessageBox(CREATOR_DISCARD_QUESTION, message(pLangConfig, 172),
                                  wxYES_NO | wxNO_DEFAULT | wxICON_QUESTION, this);
        // No keeps the dialog open with every group entered so far.
        if (answer != wxYES) return;
    }
    setLogging(0);
    finish(PARAM_CANCEL);
}
