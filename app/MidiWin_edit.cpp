#include "app/MidiWin.h"

void MidiWin::menuMidiLoadParams(wxCommandEvent&) {}
void MidiWin::menuMakeMetronome(wxCommandEvent&) {}
void MidiWin::menuMetronomeFile(wxCommandEvent&) {}
void MidiWin::menuChangeProgram(wxCommandEvent&) {}
void MidiWin::menuTextEvent(wxCommandEvent&) {}
void MidiWin::menuControllerEvent(wxCommandEvent&) {}
void MidiWin::menuSetTempo(wxCommandEvent&) {}
void MidiWin::menuSetMeasure(wxCommandEvent&) {}
