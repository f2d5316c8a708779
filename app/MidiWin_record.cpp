// Recording: the window runs the recording dialog and, after OK, loads the
// take the dialog wrote as the current song.
#include <wx/msgdlg.h>

#include <memory>

#include "app/MidiWin.h"
#include "base/lastproc.h"
#include "dialogs/MidiInput.h"

const char* const MidiWin::RECORD_TAKE_NAME = "_quorin3_.dmp";

void MidiWin::menuRecordMidi(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuRecordMidi");
    if (replaceDisallowed() || !maySongBeReplaced()) return;
    std::unique_ptr<MidiInput> dialog(new MidiInput(this, pConfig, pLang));
    const int code = dialog->ShowModal();
    // Only a take this dialog wrote is loaded, never a file an earlier one left.
    const bool tookTake = dialog->tookTake();
    dialog.reset();
    if (code == PARAM_OK && tookTake) {
        logMessage("menuRecordMidi(): loading the take");
        int rc = loadDumpFile(RECORD_TAKE_NAME);
        if (rc < 0) {
            wxMessageBox(msg(105) + RECORD_TAKE_NAME, "Message", wxOK | wxCENTRE, this);
        } else {
            // The take is a new song: the fields of the song before (or of
            // an earlier take) do not apply to it.
            loadNow(RECORD_TAKE_NAME, false);
        }
    }
    enableMenuItems(true);
}
