// The recording dialog on the GUI thread; the recording itself runs in its
// Recorder, whose threads reach the dialog only through queued events.
#include "dialogs/MidiInput.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/event.h>
#include <wx/gauge.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <climits>
#include <string>

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midiutils.h"
#include "platform/midi_error.h"
#include "platform/midi_in.h"
#include "platform/text.h"

const char* const RECORD_NO_INPUT_TEXT = "No MIDI input device is available.";
// stopTake appends the take file's local path directly after this text.
const char* const RECORD_WRITE_FAILED_TEXT = "ERROR: the take could not be written to ";

// Starts at 100, so a fresh gauge shows counts 0 to 99 before it first grows; setGauge only ever
// doubles it.
unsigned MidiInput::gaugeRange = 100;

namespace {

// Both event types carry no data: their handlers read the current count or bar from the recorder,
// so one event stands for any number of updates.
wxDEFINE_EVENT(EVT_RECORD_COUNT, wxThreadEvent);
wxDEFINE_EVENT(EVT_RECORD_BAR, wxThreadEvent);

const wxColour kIdleColour(0, 255, 0);
// The widest values of the tempo, beats and bar-count boxes.
const char* const kLongestTempo = "999";
const char* const kLongestBeats = "99";
const char* const kLongestBars = "9999";
const wxColour kRecordingColour(255, 0, 0);

// Read-only, so the user can only pick a listed entry and the selection index stays the device
// number.
wxComboBox* makeCombo(wxWindow* parent, int x, int y) {
    return new wxComboBox(parent, wxID_ANY, wxEmptyString, wxPoint(x, y), wxSize(200, 25), 0,
                          nullptr, wxCB_DROPDOWN | wxCB_READONLY);
}

// Queues an event of type to the dialog unless one is on its way already.
void queueOnce(MidiInput* dialog, std::atomic<bool>& queued, wxEventType type) {
    // exchange returns the old flag, so only the first caller since the handler last cleared it
    // queues an event.
    if (!queued.exchange(true)) wxQueueEvent(dialog, new wxThreadEvent(type));
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(MidiInput, ParamDialog)
    EVT_CLOSE(MidiInput::OnClose)
    EVT_BUTTON(RECORD_ID_PLAY, MidiInput::OnButtonPlay)
    EVT_BUTTON(PARAM_ID_OK, MidiInput::OnButtonOK)
    EVT_BUTTON(PARAM_ID_CANCEL, MidiInput::OnButtonCancel)
wxEND_EVENT_TABLE();
// clang-format on

MidiInput::MidiInput(wxWindow* parent, IniFileWx* config, QR_LANG* lang)
    : ParamDialog(parent, lang, 156, wxSize(355, 280)), pLang(lang), pConfig(config) {
    pStaticIMID = makeLabel(message(lang, 161), 10, 20, 120, 25);
    midiIDevNames = makeCombo(this, 140, 20);
    // Ports are appended in device order, so an entry's position is its device number; with no
    // port nothing is selected and recordMidi refuses to start.
    const int inputs = platform::midiInDeviceCount();
    for (int dev = 0; dev < inputs; ++dev) {
        midiIDevNames->Append(wxString::FromUTF8(platform::midiInDeviceName(dev)));
    }
    if (inputs > 0) midiIDevNames->SetSelection(0);
    pStaticOMID = makeLabel(message(lang, 166), 10, 50, 120, 25);
    midiODevNames = makeCombo(this, 140, 50);
    midiUtils::fillComboBox(midiODevNames, wxString::FromUTF8(midiUtils::getMidiDeviceNames()));
    pStaticBpm = makeLabel(message(lang, 120), 10, 80, 120, 25);
    pTextBoxBpm = makeTextBox("100", 140, 80, 40, 25);
    pStaticZ = makeLabel(message(lang, 162), 10, 110, 120, 25);
    pTextBoxZ = makeTextBox("4", 140, 110, 40, 25);
    pStaticNB = makeLabel(message(lang, 118), 10, 140, 120, 25);
    // The bar box starts at 0 and only shows the metronome's bar once a take runs.
    pTextBoxNB = makeTextBox("0", 140, 140, 40, 25);
    pTextBoxNB->SetBackgroundColour(wxColour(255, 200, 200));
    // The label is left empty here; showPlayButton sets the idle colour and label 163.
    pButtonPlay = makeButton(RECORD_ID_PLAY, wxString(), 10, 170, 110, 25);
    showPlayButton(false);
    // The range comes from the static gaugeRange, so a later dialog starts with the range earlier
    // takes grew it to.
    pGauge = new wxGauge(this, RECORD_ID_GAUGE, static_cast<int>(gaugeRange), wxPoint(140, 170),
                         wxSize(200, 25), wxGA_HORIZONTAL | wxGA_SMOOTH);
    pButton1 = makeButton(PARAM_ID_OK, message(lang, 22), 10, 200, 110, 25);
    pButton2 = makeButton(PARAM_ID_CANCEL, message(lang, 23), 140, 200, 110, 25);
    makeRoomFor(pTextBoxBpm, kLongestTempo);
    makeRoomFor(pTextBoxZ, kLongestBeats);
    makeRoomFor(pTextBoxNB, kLongestBars);
    // Room is made for both labels because the button switches between them while recording, and
    // fitTexts would only fit the current one.
    for (int label : {163, 164}) makeRoomFor(pButtonPlay, message(lang, label));
    fitTexts();

    Bind(EVT_RECORD_COUNT, &MidiInput::onCount, this);
    Bind(EVT_RECORD_BAR, &MidiInput::onBar, this);
    // These run on the recorder's threads and ignore their argument; they only set a flag and
    // queue an event, and the destructor aborts the recorder before this goes away.
    recorder.onCount = [this](unsigned) { queueOnce(this, countQueued_, EVT_RECORD_COUNT); };
    recorder.onBar = [this](unsigned) { queueOnce(this, barQueued_, EVT_RECORD_BAR); };
    setLogging(1);
}

MidiInput::~MidiInput() {
    // The recorder's threads end here, before anything they use goes; events
    // they queued die with the dialog.
    recorder.abort();
    // Runs after abort, so no recorder thread still uses the trace when it is detached and
    // deleted.
    setLogging(0);
}

// Any nonzero flag turns logging on and reuses an existing trace; turning it off detaches the
// trace from the recorder before deleting it, so the recorder never keeps a deleted pointer.
void MidiInput::setLogging(int flag) {
    if (flag != 0) {
        if (pTrace == nullptr) pTrace = new QR_TRACE("midiinput.log");
        recorder.setTrace(pTrace);
    } else {
        recorder.setTrace(nullptr);
        delete pTrace;
        pTrace = nullptr;
    }
}

void MidiInput::log(const char* text) {
    if (pTrace != nullptr) pTrace->trace(text);
}

void MidiInput::log(const char* text, unsigned long value) {
    if (pTrace != nullptr) pTrace->trace(text, value);
}

void MidiInput::showPlayButton(bool recording) {
    pButtonPlay->SetBackgroundColour(recording ? kRecordingColour : kIdleColour);
    pButtonPlay->SetLabel(message(pLang, recording ? 164 : 163));
}

void MidiInput::OnButtonPlay(wxCommandEvent&) {
    if (isStarted) {
        stopTake();
    } else {
        startTake();
    }
}

void MidiInput::startTake() {
    unsigned bpm = Recorder::DEFAULT_BPM;
    unsigned beats = Recorder::DEFAULT_BEATS;
    // Both are read even when the first fails; the defaults only initialise the outputs.
    bool tempoOk = Recorder::readTempo(pTextBoxBpm->GetValue(), &bpm);
    bool beatsOk = Recorder::readBeatsPerBar(pTextBoxZ->GetValue(), &beats);
    if (!tempoOk || !beatsOk) {
        showBox(message(pLang, 122));
        return;
    }
    // recordMidi has already shown its own box, so a failure leaves isStarted at 0 and the button
    // idle.
    if (!recordMidi(bpm, beats)) return;
    isStarted = 1;
    showPlayButton(true);
    // Only the value is reset; the range keeps whatever earlier takes grew it to.
    setGauge(0);
    pTextBoxNB->SetValue(wxString::Format("%u", recorder.bar()));
}

bool MidiInput::recordMidi(unsigned bpm, unsigned beatsPerBar) {
    setLastProcedure("MidiInput::recordMidi");
    const int dev = midiIDevNames->GetSelection();
    if (dev == wxNOT_FOUND) {
        log("no input device");
        showBox(RECORD_NO_INPUT_TEXT);
        return false;
    }
    const int thruDev = midiUtils::getMidiDeviceNo(midiODevNames->GetValue());
    log(midiIDevNames->GetString(dev).utf8_str());
    const int rc = recorder.start(bpm, beatsPerBar, dev, thruDev);
    // Any code other than kMidiOk is logged and shown as its error text.
    if (rc != platform::kMidiOk) {
        logMidiInErrorMsg(static_cast<unsigned long>(rc));
        return false;
    }
    return true;
}

void MidiInput::stopTake() {
    // The dialog returns to idle before stop, so it is idle even when writing the take fails.
    isStarted = 0;
    showPlayButton(false);
    const int rc = recorder.stop();
    // The final count is read directly, because a queued count event may still lag behind.
    setGauge(recorder.eventCount());
    if (rc < 0) {
        showBox(wxString(RECORD_WRITE_FAILED_TEXT) +
                wxString::FromUTF8(platform::toLocalPath(recorder.takeFile())));
    }
}

void MidiInput::logMidiInErrorMsg(unsigned long err) {
    std::string text = platform::midiErrorText(static_cast<int>(err));
    // An unknown code gets a generic text, so the box is never empty.
    if (text.empty()) text = "Strange error number returned!";
    log(text.c_str());
    showBox(wxString::FromUTF8(text));
}

// The range doubles each time the count reaches it, also when the count
// comes in steps larger than one.
void MidiInput::setGauge(unsigned n) {
    // The clamp keeps the doubled range at most about INT_MAX / 2, so it fits the int cast.
    // Example: range 100 and n = 450 double to 200, 400, then 800, and the gauge shows 450 of 800.
    if (n > INT_MAX / 4) n = INT_MAX / 4;
    if (n >= gaugeRange) {
        while (n >= gaugeRange) gaugeRange *= 2;
        pGauge->SetRange(static_cast<int>(gaugeRange));
    }
    pGauge->SetValue(static_cast<int>(n));
}

void MidiInput::onCount(wxThreadEvent&) {
    // The flag is cleared before reading, so a callback that arrives after the read queues a fresh
    // event instead of being lost.
    countQueued_ = false;
    setGauge(recorder.eventCount());
}

void MidiInput::onBar(wxThreadEvent&) {
    barQueued_ = false;
    pTextBoxNB->SetValue(wxString::Format("%u", recorder.bar()));
}

void MidiInput::OnButtonOK(wxCommandEvent&) {
    if (isStarted) {
        showBox(message(pLang, 165));
        return;
    }
    // The class's own Cancel and close rows replace the inherited ones, so the recording check
    // also applies to them.
    finish(PARAM_OK);
}

void MidiInput::OnButtonCancel(wxCommandEvent&) {
    if (isStarted) {
        showBox(message(pLang, 165));
        return;
    }
    finish(PARAM_CANCEL);
}

void MidiInput::OnClose(wxCloseEvent& event) {
    if (isStarted) {
        // A close that cannot be vetoed, such as a forced one, falls through to the abort below.
        if (event.CanVeto()) {
            showBox(message(pLang, 165));
            event.Veto();
            return;
        }
        // A close that cannot be refused ends the take unwritten.
        recorder.abort();
        isStarted = 0;
    }
    finish(PARAM_CLOSED);
}
