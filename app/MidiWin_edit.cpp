// Edit commands of the MIDI menu that take one parameter dialog or none: each
// shows its dialog and, after OK, sends one edit command to the server.
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "base/lastproc.h"
#include "dialogs/ControllerEventDialog.h"
#include "dialogs/LoadParamsDialog.h"
#include "dialogs/MetroParamsDialog.h"
#include "dialogs/ProgramChangeDialog.h"
#include "dialogs/SetMeasureDialog.h"
#include "dialogs/SetTempoDialog.h"
#include "dialogs/TextEventDialog.h"

namespace {

// "All notes off": the controller takes no value of its own.
const unsigned kAllNotesOff = 123;
// Tempo offered by the metronome dialog when the tempo control is empty.
const unsigned kDefaultMetroBpm = 100;

// Builds the string from the buffer's length rather than scanning for a terminator.
std::string utf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

void showBox(MidiWin& win, const wxString& text) {
    wxMessageBox(text, "Message", wxOK | wxCENTRE, &win);
}

}  // namespace

// Any non-negative dialog code is sent as the LOADPARAMS value (code 2 sends "2"); a negative code
// sends nothing.
void MidiWin::menuMidiLoadParams(wxCommandEvent&) {
    std::unique_ptr<LoadParamsDialog> dialog(new LoadParamsDialog(this, pLang, 0));
    int code = dialog->ShowModal();
    if (code >= 0) output2Server("LOADPARAMS", wxString::Format("%u", code).utf8_str());
}

void MidiWin::menuMakeMetronome(wxCommandEvent&) {
    output2Server("MAKEMETRO");
    enableMenuItems(true);
}

// The early return skips enableMenuItems(). The dialog's start tempo is 100 for an empty control,
// 0 for text dialogNumber() rejects, and otherwise the parsed number.
void MidiWin::menuMetronomeFile(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuMetronomeFile()");
    if (replaceDisallowed() || !maySongBeReplaced()) return;
    unsigned bpm = kDefaultMetroBpm;
    wxString shown = bpmCtl->GetValue();
    if (!shown.empty() && !dialogNumber(shown, &bpm)) bpm = 0;
    std::unique_ptr<MetroParamsDialog> dialog(new MetroParamsDialog(this, pLang, bpm));
    if (dialog->ShowModal() == PARAM_OK) {
        // For example, 4 bars of 3/4 at 120 bpm gives "4:3:4:120".
        wxString params = wxString::Format("%u:%u:%u:%u", dialog->noBars, dialog->zaehler,
                                           dialog->nenner, dialog->bpm);
        // The settings typed for the song that goes now belong to its file.
        saveSongSettings();
        // saveSongSettings() has already run, so the old song's settings were stored before
        // fileName changes.
        fileName = "metronome.internal";
        songHasSettings = true;
        setTopFrameTitle(fileName);
        initCtls();
        output2Server("METROFILE", params.utf8_str());
        output2Server("NOBARS");
    }
    enableMenuItems(true);
}

void MidiWin::menuChangeProgram(wxCommandEvent&) {
    if (operationDisallowed()) return;
    std::unique_ptr<ProgramChangeDialog> dialog(new ProgramChangeDialog(this, pLang));
    tellSongBars(dialog.get());
    if (dialog->ShowModal() == PARAM_OK) {
        // For example, bar 5, beat 1, channel 10, program 3 gives "5:1:10:3".
        wxString params =
            wxString::Format("%u:%u:%u:%u", dialog->getStartBar(), dialog->getStartBeat(),
                             dialog->getChannel(), dialog->getProgNo());
        output2Server("CHANGEPRG", params.utf8_str());
    }
    enableMenuItems(true);
}

void MidiWin::menuTextEvent(wxCommandEvent&) {
    if (operationDisallowed()) return;
    std::unique_ptr<TextEventDialog> dialog(new TextEventDialog(this, pLang));
    tellSongBars(dialog.get());
    // An empty text sends nothing. Every box checkTextEvent() returns is shown, and any box at all
    // blocks the send. Otherwise the value is joined with '=', as in "Intro=5=1".
    if (dialog->ShowModal() == PARAM_OK && !dialog->text.empty()) {
        // Only what the command can carry is sent.
        std::vector<wxString> boxes =
            checkTextEvent(dialog->text, dialog->bar, dialog->beat, lastBar(), dialog->barBeats);
        for (const wxString& box : boxes) showBox(*this, box);
        if (boxes.empty()) {
            std::string value = utf8(dialog->text) + "=" + std::to_string(dialog->bar) + "=" +
                                std::to_string(dialog->beat);
            output2Server("ADDTEXT", value.c_str());
        }
    }
    enableMenuItems(true);
}

void MidiWin::menuControllerEvent(wxCommandEvent&) {
    if (operationDisallowed()) return;
    std::unique_ptr<ControllerEventDialog> dialog(new ControllerEventDialog(this, pConfig, pLang));
    tellSongBars(dialog.get());
    if (dialog->ShowModal() == PARAM_OK) {
        // Controller 123 always sends value 0. For example, bar 2, beat 3, channel 1, controller
        // 7, value 100 gives "2:3,1,7,100", while controller 123 gives "2:3,1,123,0".
        unsigned value = dialog->getCntlNo() == kAllNotesOff ? 0 : dialog->getValue();
        wxString params = wxString::Format("%u:%u,%u,%u,%u", dialog->getBar(), dialog->getBeat(),
                                           dialog->getChannel(), dialog->getCntlNo(), value);
        output2Server("ADDCONTROLLER", params.utf8_str());
    }
    // The dialog is freed before the menus are enabled again.
    dialog.reset();
    enableMenuItems(true);
}

void MidiWin::menuSetTempo(wxCommandEvent&) {
    if (operationDisallowed()) return;
    std::unique_ptr<SetTempoDialog> dialog(new SetTempoDialog(this, pConfig, pLang));
    tellSongBars(dialog.get());
    // An empty result sends nothing, even after OK.
    if (dialog->ShowModal() == PARAM_OK && !dialog->result.empty()) {
        output2Server("SETTEMPO", dialog->result.utf8_str());
    }
    dialog.reset();
    enableMenuItems(true);
}

void MidiWin::menuSetMeasure(wxCommandEvent&) {
    if (operationDisallowed()) return;
    std::unique_ptr<SetMeasureDialog> dialog(new SetMeasureDialog(this, pConfig, pLang));
    // This dialog gets the last bar directly instead of through tellSongBars().
    dialog->lastBar = lastBar();
    if (dialog->ShowModal() == PARAM_OK && !dialog->result.empty()) {
        output2Server("SETMEASURE", dialog->result.utf8_str());
        // A measure change is followed by NOBARS, as after a metronome file.
        output2Server("NOBARS");
    }
    dialog.reset();
    enableMenuItems(true);
}
