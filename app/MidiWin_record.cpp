#include "app/MidiWin.h"

void MidiWin::menuRecordMidi(wxCommandEvent&) {}
