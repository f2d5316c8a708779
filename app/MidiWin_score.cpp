#include "app/MidiWin.h"

void MidiWin::menuNoteEditor(wxCommandEvent&) {}
void MidiWin::menuPrint(wxCommandEvent&) {}
void MidiWin::drawOnWindow() {}
void MidiWin::OnPaint(wxPaintEvent&) {}
