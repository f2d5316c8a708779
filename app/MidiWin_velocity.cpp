#include "app/MidiWin.h"

void MidiWin::menuSetVolume(wxCommandEvent&) {}
void MidiWin::menuCopyChannel(wxCommandEvent&) {}
void MidiWin::menuLegato(wxCommandEvent&) {}
void MidiWin::menuVolStats(wxCommandEvent&) {}
