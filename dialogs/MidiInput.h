#pragma once
// The recording dialog: records a take from a MIDI input port while a
// metronome clicks on the monitor output. The user picks the input port and
// the monitor output device, the tempo and the beats per bar, and starts and
// stops the take with one button; a gauge shows the events recorded and a
// field the metronome's bar. Stopping writes the take file, which the window
// loads after OK when tookTake() says this dialog wrote it.
//
// Threads: the input driver's and the metronome's threads hand the event
// count and the bar to the GUI thread as queued events to this dialog; they
// have stopped before a take's lines are written or the dialog is deleted.
#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <memory>

#include "dialogs/ParamDialog.h"
#include "dialogs/Recorder.h"

class IniFileWx;
class QR_LANG;
class QR_TRACE;
class wxButton;
class wxComboBox;
class wxGauge;
class wxStaticText;
class wxTextCtrl;
class wxThreadEvent;

// Button id of the start and stop button.
const int RECORD_ID_PLAY = 2;
const int RECORD_ID_GAUGE = 10001;

// The box shown when there is no input port to record from.
extern const char* const RECORD_NO_INPUT_TEXT;
// The box shown when a take cannot be written.
extern const char* const RECORD_WRITE_FAILED_TEXT;

class MidiInput : public ParamDialog {
public:
    // The take's lines and the recording itself.
    Recorder recorder;
    // The dialog's trace on "midiinput.log", null while off.
    QR_TRACE* pTrace = nullptr;
    wxStaticText* pStaticIMID;
    // The input ports by their own names; the port is the entry's position.
    wxComboBox* midiIDevNames;
    wxStaticText* pStaticOMID;
    // The MIDI output devices; the monitor output is the chosen one.
    wxComboBox* midiODevNames;
    wxStaticText* pStaticBpm;
    wxTextCtrl* pTextBoxBpm;
    wxStaticText* pStaticZ;
    wxTextCtrl* pTextBoxZ;
    wxStaticText* pStaticNB;
    wxTextCtrl* pTextBoxNB;
    wxButton* pButtonPlay;
    wxGauge* pGauge;
    wxButton* pButton1;
    wxButton* pButton2;
    QR_LANG* pLang;
    // Held, not read.
    IniFileWx* pConfig;
    wxString result;
    // 1 while a take is being recorded.
    int isStarted = 0;

    // The gauge's range; it grows with the takes and keeps its value for the
    // life of the process.
    static unsigned gaugeRange;

    MidiInput(wxWindow* parent, IniFileWx* pConfig, QR_LANG* pLang);
    ~MidiInput() override;

    // True when the last take of this dialog was written to the take file.
    bool tookTake() const { return recorder.tookTake(); }

    void setLogging(int flag);
    void OnButtonPlay(wxCommandEvent& event);
    // Opens the chosen input and monitor output and starts the take; false,
    // with a box shown, when it could not start.
    bool recordMidi(unsigned bpm, unsigned beatsPerBar);
    void setGauge(unsigned n);
    void logMidiInErrorMsg(unsigned long err);
    void log(const char* text);
    void log(const char* text, unsigned long value);

    // While recording, each of them shows message 165 and keeps the dialog open.
    void OnButtonOK(wxCommandEvent& event);
    void OnButtonCancel(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

private:
    void startTake();
    void stopTake();
    void showPlayButton(bool recording);
    void onCount(wxThreadEvent& event);
    void onBar(wxThreadEvent& event);

    // Set while an update is on its way to the GUI thread, so a flood of
    // input queues at most one event of each kind.
    std::atomic<bool> countQueued_{false};
    std::atomic<bool> barQueued_{false};

    wxDECLARE_EVENT_TABLE();
};
