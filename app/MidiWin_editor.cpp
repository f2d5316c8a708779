#include "app/MidiWin.h"

void MidiWin::menuEventEditor(wxCommandEvent&) {}
void MidiWin::menuCreateEvents(wxCommandEvent&) {}
void MidiWin::startEventEditor(wxString) {}
void MidiWin::startEventEditor(wxCommandEvent&) {}
