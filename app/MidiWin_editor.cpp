// The event editor and the event creator of the window (GUI thread): both
// hand a dump file to a dialog and load the dump it writes as the new song.
#include <wx/msgdlg.h>

#include <memory>

#include "app/MidiWin.h"
#include "base/lastproc.h"
#include "dialogs/CreateEventsDialog.h"
#include "dialogs/EventEditorDialog.h"

namespace {

const char* const kCreatedSong = "_quorin7_.dmp";
const int kCreatedSongVolume = 40;

}  // namespace

void MidiWin::menuEventEditor(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuEventEditor()");
    // The editor's result replaces the song.
    if (replaceDisallowed()) return;
    // A time-out has shown its box; no older dump is opened in its place.
    if (!tempDumpHandshake()) return;
    startEventEditor(wxString(TEMP_DUMP_NAME));
}

void MidiWin::startEventEditor(wxCommandEvent&) { startEventEditor(wxString(TEMP_DUMP_NAME)); }

void MidiWin::startEventEditor(wxString path) {
    logMessage("startEventEditor() file=", path.utf8_str());
    if (path.empty()) {
        wxMessageBox("ERROR: cannot open event editor(event dump not available)", "Message",
                     wxOK | wxCENTRE, this);
    } else {
        std::unique_ptr<EventEditorDialog> dlg(
            new EventEditorDialog(this, pConfig, pLang, path.utf8_str(), logging));
        // A dump that cannot be read has shown its box; the editor would only
        // offer an empty song in place of the current one.
        if (dlg->dumpRead) {
            int rc = dlg->ShowModal();
            dlg.reset();
            logMessage("event editor ended, rc=", static_cast<long>(rc));
            if (rc >= 0) loadDumpFile(EDITOR_RESULT_DUMP);
        }
    }
    enableMenuItems(true);
}

void MidiWin::menuCreateEvents(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuCreateEvents()");
    if (replaceDisallowed() || !maySongBeReplaced()) return;
    int rc;
    bool writeFailed;
    {
        std::unique_ptr<CreateEventsDialog> dlg(
            new CreateEventsDialog(this, pConfig, pLang, kCreatedSong));
        if (pTrace) dlg->setLogging(1);
        rc = dlg->ShowModal();
        writeFailed = dlg->writeFailed;
    }
    logMessage("event creator ended, rc=", static_cast<long>(rc));
    if (rc < 0) {
        // Cancel and the close box end quietly.
        if (writeFailed) {
            wxMessageBox("ERROR: cannot create events", "Message", wxOK | wxCENTRE, this);
        }
        return;
    }
    // A new song: the fields of the song before do not apply to it.
    if (loadDumpFile(kCreatedSong) >= 0) loadNow(kCreatedSong, false);
    setMasterVolume(kCreatedSongVolume);
}
