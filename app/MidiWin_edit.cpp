#include "app/MidiWin.h"

void MidiWin::menuMidiLoadParams(wxCommandEvent&) {}
void MidiWin::menuRecordMidi(wxCommandEvent&) {}
void MidiWin::menuMakeMetronome(wxCommandEvent&) {}
void MidiWin::menuMetronomeFile(wxCommandEvent&) {}
void MidiWin::menuChangeProgram(wxCommandEvent&) {}
void MidiWin::menuTextEvent(wxCommandEvent&) {}
void MidiWin::menuControllerEvent(wxCommandEvent&) {}
void MidiWin::menuSetVolume(wxCommandEvent&) {}
void MidiWin::menuSetTempo(wxCommandEvent&) {}
void MidiWin::menuSetMeasure(wxCommandEvent&) {}
void MidiWin::menuCopyChannel(wxCommandEvent&) {}
void MidiWin::menuEventEditor(wxCommandEvent&) {}
void MidiWin::menuNoteEditor(wxCommandEvent&) {}
void MidiWin::menuPrint(wxCommandEvent&) {}
void MidiWin::menuCreateEvents(wxCommandEvent&) {}
void MidiWin::menuLegato(wxCommandEvent&) {}
void MidiWin::menuVolStats(wxCommandEvent&) {}
void MidiWin::drawOnWindow() {}
void MidiWin::startEventEditor(wxString) {}
void MidiWin::startEventEditor(wxCommandEvent&) {}
void MidiWin::OnPaint(wxPaintEvent&) {}
