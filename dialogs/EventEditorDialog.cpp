// The event editor dialog (GUI thread): boxes and buttons over EventEditing.
#include "dialogs/EventEditorDialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <string>

#include "base/dvli.h"
#include "base/qr_trace.h"
#include "engine/midiutils.h"
#include "platform/text.h"

// The name has no directory part; OK writes this file, and it is also the name that appears in the
// error box when the write fails.
const char* const EDITOR_RESULT_DUMP = "_quorin2_.dmp";

// clang-format off
wxBEGIN_EVENT_TABLE(EventEditorDialog, ParamDialog)
    EVT_CLOSE(EventEditorDialog::OnClose)
    EVT_BUTTON(PARAM_ID_OK, EventEditorDialog::OnButtonOK)
    EVT_BUTTON(PARAM_ID_CANCEL, EventEditorDialog::OnButtonCancel)
    EVT_BUTTON(EDITOR_ID_NEXT, EventEditorDialog::OnButtonNext)
    EVT_BUTTON(EDITOR_ID_PREVIOUS, EventEditorDialog::OnButtonPrevious)
    EVT_BUTTON(EDITOR_ID_DELETE, EventEditorDialog::OnButtonDelete)
    EVT_BUTTON(EDITOR_ID_MODIFY, EventEditorDialog::OnButtonModify)
    EVT_BUTTON(EDITOR_ID_INSERT, EventEditorDialog::OnButtonInsert)
    EVT_BUTTON(EDITOR_ID_NEWBAR, EventEditorDialog::OnButtonNewBar)
    EVT_BUTTON(EDITOR_ID_LEGATO, EventEditorDialog::OnLegato)
wxEND_EVENT_TABLE();
// clang-format on

namespace {

// setLogging passes this path through platform::toLocalPath before QR_TRACE opens it.
const char* const kTraceFile = "./eventeditor.log";
// Rows in the constructor start 30 pixels apart, so 25-pixel-high widgets leave a 5-pixel gap
// between rows.
const int kLabelW = 120;
const int kBoxW = 60;
const int kH = 25;
const int kButtonW = 100;
// GTK's drop-down button takes most of a 60-pixel combo box: this width
// leaves room for "On" and "Off".
const int kComboW = 75;

// An event line as wide as the editor shows one: every column at its widest,
// a status byte and two data bytes, all in digits (the widest hex glyphs).
wxString longestEventLine() {
    // The line is built only to measure the widest text for makeRoomFor and is never put into the
    // list; "7979" supplies the two data bytes as four digits.
    return midiUtils::makeEvent(midiUtils::MAX_TICK, midiUtils::MAX_COUNT, midiUtils::MAX_BAR,
                                midiUtils::MAX_BEAT, 99, 0x99) +
           "7979";
}

}  // namespace

EventEditorDialog::EventEditorDialog(wxWindow* parent, IniFileWx* pConfiguration, QR_LANG* pLang,
                                     const char* dumpName, int logging)
    : ParamDialog(parent, pLang, 143, wxSize(420, 420)),
      pLangConfig(pLang),
      pConfig(pConfiguration),
      filename(wxString::FromUTF8(dumpName ? dumpName : "")) {
    // Left labels sit at x 10 with their boxes at 140, and right labels sit at 210 with their
    // boxes at 340. Rows run down from y 10 in steps of 30.
    pStatic1 = makeLabel(message(pLang, 10), 10, 10, kLabelW, kH);
    pTextBoxBar = makeTextBox("1", 140, 10, kBoxW, kH);
    pStatic8 = makeLabel(message(pLang, 26), 10, 40, kLabelW, kH);
    pTextBoxBeat = makeTextBox("1", 140, 40, kBoxW, kH);
    pButtonNEWBAR = makeButton(EDITOR_ID_NEWBAR, message(pLang, 154), 210, 40, kButtonW, kH);
    pStatic6 = makeLabel(message(pLang, 144), 10, 70, kLabelW, kH);
    pTextBoxTS = makeTextBox("1000", 140, 70, kBoxW, kH);
    pStatic2 = makeLabel(message(pLang, 145), 210, 70, kLabelW, kH);
    // The box is editable (wxCB_DROPDOWN), so its initial text "Note On" need not be one of the
    // two choices; boxes() reads whatever text the box holds.
    wxString types[] = {"On", "Off"};
    pComboBoxT = new wxComboBox(this, wxID_ANY, "Note On", wxPoint(340, 70), wxSize(kComboW, kH), 2,
                                types, wxCB_DROPDOWN);
    pStatic3 = makeLabel(message(pLang, 146), 10, 100, kLabelW, kH);
    pTextBoxN = makeTextBox("65", 140, 100, kBoxW, kH);
    pStatic9 = makeLabel(message(pLang, 84), 210, 100, kLabelW, kH);
    // The note-name box is filled only by showEvent and is never read back by boxes(); the pink
    // background set below marks it and the event-line box as read-only.
    pTextBoxNN =
        new wxTextCtrl(this, wxID_ANY, "", wxPoint(340, 100), wxSize(kBoxW, kH), wxTE_READONLY);
    pStatic5 = makeLabel(message(pLang, 147), 10, 130, kLabelW, kH);
    pTextBoxV = makeTextBox("85", 140, 130, kBoxW, kH);
    pStatic4 = makeLabel(message(pLang, 27), 10, 160, kLabelW, kH);
    pTextBoxC = makeTextBox("1", 140, 160, kBoxW, kH);
    pCheckC = makeCheckBox(message(pLang, 155), 210, 160, false);
    pStatic7 = makeLabel(message(pLang, 148), 10, 190, kLabelW, kH);
    pTextBoxHEX =
        new wxTextCtrl(this, wxID_ANY, "", wxPoint(140, 190), wxSize(260, kH), wxTE_READONLY);
    pTextBoxNN->SetBackgroundColour(wxColour(255, 200, 200));
    pTextBoxHEX->SetBackgroundColour(wxColour(255, 200, 200));
    pButtonNEXT = makeButton(EDITOR_ID_NEXT, message(pLang, 152), 10, 240, kButtonW, kH);
    pButtonPREV = makeButton(EDITOR_ID_PREVIOUS, message(pLang, 153), 140, 240, kButtonW, kH);
    pButtonMOD = makeButton(EDITOR_ID_MODIFY, message(pLang, 149), 10, 270, kButtonW, kH);
    pButtonINS = makeButton(EDITOR_ID_INSERT, message(pLang, 150), 140, 270, kButtonW, kH);
    pButtonDEL = makeButton(EDITOR_ID_DELETE, message(pLang, 151), 290, 270, kButtonW, kH);
    pButtonLEGATO = makeButton(EDITOR_ID_LEGATO, message(pLang, 175), 10, 300, kButtonW, kH);
    pButtonOK = makeButton(PARAM_ID_OK, message(pLang, 22), 10, 330, kButtonW, kH);
    pButtonCANCEL = makeButton(PARAM_ID_CANCEL, message(pLang, 23), 140, 330, kButtonW, kH);
    // Room for the widest values an event shows.
    makeRoomFor(pTextBoxBar, std::to_string(midiUtils::MAX_BAR));
    makeRoomFor(pTextBoxBeat, std::to_string(midiUtils::MAX_BEAT));
    makeRoomFor(pTextBoxTS, std::to_string(midiUtils::MAX_TICK));
    makeRoomFor(pComboBoxT, "Note Off");
    makeRoomFor(pTextBoxHEX, longestEventLine());
    fitTexts();

    // Logging starts before load, so the load and the first showEvent already write to the trace
    // through events.pTrace.
    setLogging(logging);
    // When the dump cannot be read, the dialog still opens with an empty list and the boxes keep
    // their presets.
    dumpRead = events.load(dumpName) > 0;
    if (dumpRead) {
        // pe can be null when the dump holds no note event; showEvent then only empties the
        // event-line box.
        showEvent(events.pe);
    } else {
        wxMessageBox("ERROR: cannot open temp. input file=" + filename, "Message", wxOK | wxCENTRE,
                     parent);
    }
    trace("leaving constructor");
}

// Closing the trace here also resets events.pTrace, so events does not keep a pointer to the
// deleted trace.
EventEditorDialog::~EventEditorDialog() { setLogging(0); }

// A non-zero flag creates the trace only once, and repeated calls keep the open one. Zero deletes
// it. Either way events gets the same pointer, so both objects write to one trace.
void EventEditorDialog::setLogging(int flag) {
    if (flag) {
        if (pTrace == nullptr) pTrace = new QR_TRACE(platform::toLocalPath(kTraceFile).c_str());
    } else {
        delete pTrace;
        pTrace = nullptr;
    }
    events.pTrace = pTrace;
}

void EventEditorDialog::trace(const char* text) {
    if (pTrace) pTrace->trace(text);
}

// An empty text means the edit succeeded, so no box is shown.
void EventEditorDialog::showError(const std::string& text) {
    if (!text.empty()) showBox(wxString::FromUTF8(text));
}

// The box texts are taken raw, with no parsing; each getX accessor takes a fresh snapshot and runs
// it through its reader.
EventBoxes EventEditorDialog::boxes() const {
    EventBoxes b;
    b.bar = pTextBoxBar->GetValue();
    b.beat = pTextBoxBeat->GetValue();
    b.tick = pTextBoxTS->GetValue();
    b.type = pComboBoxT->GetValue();
    b.note = pTextBoxN->GetValue();
    b.velocity = pTextBoxV->GetValue();
    b.channel = pTextBoxC->GetValue();
    return b;
}

// For a null event, the boxes other than the event line keep what they showed, and Insert then
// reads those values.
void EventEditorDialog::showEvent(DL_ELEMENT* pEvent) {
    trace("entering showEvent()");
    if (pEvent == nullptr || pEvent->content == nullptr) {
        pTextBoxHEX->SetValue("");
    } else {
        EventView v = viewOf(pEvent->content);
        pTextBoxBar->SetValue(v.bar);
        pTextBoxBeat->SetValue(v.beat);
        pTextBoxTS->SetValue(v.tick);
        pTextBoxHEX->SetValue(v.line);
        pTextBoxV->SetValue(v.velocity);
        pTextBoxN->SetValue(v.note);
        pTextBoxNN->SetValue(v.noteName);
        pComboBoxT->SetValue(v.type);
        pTextBoxC->SetValue(v.channel);
    }
    trace("leaving showEvent()");
}

// Closing the window writes nothing, and the trace stays open until the destructor runs.
void EventEditorDialog::OnClose(wxCloseEvent&) { finish(PARAM_CLOSED); }

void EventEditorDialog::OnButtonOK(wxCommandEvent&) {
    trace("entering onButtonOK()");
    // The error is cleared first, so lastFileErrorNote describes only this write.
    platform::clearLastFileError();
    int rc = events.write(EDITOR_RESULT_DUMP);
    if (rc < 0) {
        // The editor stays open with its edits, so that they can still be
        // written once the cause is gone.
        showBox(wxString("ERROR:cannot create dump file: ") + EDITOR_RESULT_DUMP +
                wxString::FromUTF8(platform::lastFileErrorNote()));
        return;
    }
    // The trace is closed before finish, as Cancel also does.
    setLogging(0);
    finish(PARAM_OK);
}

void EventEditorDialog::OnButtonCancel(wxCommandEvent&) {
    trace("entering onButtonCancel()");
    setLogging(0);
    finish(PARAM_CANCEL);
}

void EventEditorDialog::OnButtonNext(wxCommandEvent&) {
    // The channel is parsed from the box's current text, which may be clamped: for example "20"
    // reads as 16, which is 0-based 15.
    events.next(pCheckC->GetValue(), getChannel());
    showEvent(events.pe);
}

void EventEditorDialog::OnButtonPrevious(wxCommandEvent&) {
    events.previous(pCheckC->GetValue(), getChannel());
    showEvent(events.pe);
}

void EventEditorDialog::OnButtonDelete(wxCommandEvent&) {
    // After a delete, when no note event follows, showEvent gets null and only the event-line box
    // is emptied.
    events.remove();
    showEvent(events.pe);
}

void EventEditorDialog::OnButtonModify(wxCommandEvent&) {
    // On a refusal the boxes are not refreshed, so the user's texts stay in place to be corrected.
    std::string error = events.modify(boxes());
    if (!error.empty()) {
        showError(error);
        return;
    }
    showEvent(events.pe);
}

void EventEditorDialog::OnButtonInsert(wxCommandEvent&) {
    std::string error = events.insert(boxes());
    if (!error.empty()) {
        showError(error);
        return;
    }
    showEvent(events.pe);
}

// The check has two stages: newBarPosition checks only the syntax of the boxes, then newBar
// refuses a beat the bar does not have, and those notices are shown in the user's language.
void EventEditorDialog::OnButtonNewBar(wxCommandEvent&) {
    unsigned bar = 1;
    unsigned beat = 1;
    std::string error = newBarPosition(boxes(), &bar, &beat);
    if (!error.empty()) {
        showError(error);
        return;
    }
    CheckNotices refused = events.newBar(bar, beat);
    if (!refused.empty()) {
        showNotices(this, refused, pLangConfig);
        return;
    }
    showEvent(events.pe);
}

// showError shows any non-empty text, including the "Legato ok" success text. The boxes are not
// refreshed here.
void EventEditorDialog::OnLegato(wxCommandEvent&) { showError(events.legato()); }
