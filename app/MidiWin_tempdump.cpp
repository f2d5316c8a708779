// The temporary-dump handshake: the window asks the command server for a dump
// of the current song and waits until the server says it has written it; the
// dialogs that take song positions count the beats of its bars from it.
#include <wx/msgdlg.h>

#include <cstdio>
#include <string>

#include "app/MidiWin.h"
#include "app/TCPReceiver.h"
#include "base/lastproc.h"
#include "dialogs/ParamDialog.h"
#include "platform/named_event.h"
#include "platform/text.h"

const char* const MidiWin::TEMP_DUMP_NAME = "./_quorin1_.dmp";

bool MidiWin::requestTempDump(wxString* whyNot) {
    setLastProcedure("MidiWin::requestTempDump");
    // A dump left by an earlier handshake must never be read as this one's.
    std::remove(platform::toLocalPath(TEMP_DUMP_NAME).c_str());
    // The event lives only for this wait, and starts unsignalled, so a late
    // signal of an earlier handshake cannot release this one.
    platform::NamedEvent editorEvent("EditorEvent");
    editorEvent.reset();
    bool signalled = false;
    // A refusal comes as a reply on the receiver thread; it ends the wait too.
    if (pTCPReceiver) pTCPReceiver->awaitTempDump();
    if (output2Server("TEMP_DUMP", TEMP_DUMP_NAME) >= 0) {
        signalled = editorEvent.wait(tempDumpTimeoutMs);
    }
    std::string refused = pTCPReceiver ? pTCPReceiver->endTempDumpWait() : std::string();
    if (!refused.empty()) {
        logMessage("\tERROR: the server refused the temporary dump: ", refused.c_str());
        if (whyNot) {
            *whyNot = "ERROR: the server could not write the song's temporary dump: " +
                      wxString::FromUTF8(refused);
        }
        return false;
    }
    if (!signalled) {
        logMessage("\tERROR: no temporary dump from the server");
        if (whyNot) *whyNot = "ERROR: the server did not write the song's temporary dump in time";
    }
    return signalled;
}

bool MidiWin::tempDumpHandshake() {
    setLastProcedure("MidiWin::tempDumpHandshake");
    wxString whyNot;
    if (requestTempDump(&whyNot)) return true;
    wxMessageBox(whyNot, "Message", wxOK | wxCENTRE, this);
    return false;
}

const BarBeats& MidiWin::songBarBeats() {
    setLastProcedure("MidiWin::songBarBeats");
    // A dump that cannot be had leaves the beats unknown, without a box.
    auto read = [this](BarBeats& beats) {
        wxString whyNot;
        if (!requestTempDump(&whyNot)) {
            logMessage("songBarBeats(): not known: ", whyNot.utf8_str());
            return false;
        }
        return beats.readDump(TEMP_DUMP_NAME);
    };
    return songBeats.of(songChanges.version(), read);
}

void MidiWin::tellSongBars(ParamDialog* dialog) {
    dialog->lastBar = lastBar();
    // Without a bar count there is no song to dump.
    if (lastBar() == 0) return;
    dialog->barBeats = songBarBeats();
}
