// The window's score view and printing: both read the song from a temporary
// dump that the command server writes on request. GUI thread.
#include <wx/cmndata.h>
#include <wx/msgdlg.h>
#include <wx/print.h>

#include <memory>

#include "app/MidiWin.h"
#include "base/dvli.h"
#include "base/lastproc.h"
#include "engine/midiutils.h"
#include "score/noteeditor.h"
#include "score/noteprinter.h"

namespace {

// The song of the temporary dump; an unreadable dump gives an empty list.
DL_LIST* readTempDump(int* division) {
    DL_LIST* list = new DL_LIST;
    int noTracks = 0;
    midiUtils::readDump(MidiWin::TEMP_DUMP_NAME, list, division, &noTracks);
    return list;
}

}  // namespace

void MidiWin::menuNoteEditor(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuNoteEditor");
    if (operationDisallowed()) return;
    drawOnWindow();
}

void MidiWin::drawOnWindow() {
    setLastProcedure("MidiWin::drawOnWindow");
    if (!tempDumpHandshake()) return;
    int division = 0;
    DL_LIST* list = readTempDump(&division);
    // The frame owns the list and lives until the user closes it.
    pEditor = new NoteEditor(list, division);
    pEditor->setLogging(logging);
    pEditor->Show();
}

void MidiWin::menuPrint(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuPrint");
    if (operationDisallowed()) return;
    if (!tempDumpHandshake()) return;
    int division = 0;
    std::unique_ptr<DL_LIST> list(readTempDump(&division));
    NotePrinter printout(GetTitle().utf8_str(), list.get(), division);
    printout.setLogging(logging);
    wxPrinter printer(printDialogData);
    if (!printer.Print(this, &printout, true)) {
        logMessage("menuPrint(): not printed, error=",
                   static_cast<long>(wxPrinter::GetLastError()));
        // A cancelled print needs no word; a failed one does.
        if (wxPrinter::GetLastError() == wxPRINTER_ERROR) {
            wxMessageBox("ERROR: the score could not be printed", "Message", wxOK | wxCENTRE, this);
        }
    }
}

void MidiWin::OnPaint(wxPaintEvent&) { drawOnWindow(); }
