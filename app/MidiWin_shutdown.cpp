#include <wx/app.h>
#include <wx/msgdlg.h>

#include "app/MidiWin.h"
#include "base/clsocket.h"
#include "base/qr_lang.h"
#include "score/noteeditor.h"

void MidiWin::quit(wxCloseEvent& event) {
    // At the end of the desktop session the close cannot be refused.
    if (!event.CanVeto()) {
        stopEverything();
        return;
    }
    if (operationDisallowed() || !maySongBeReplaced()) {
        event.Veto();
        return;
    }
    if (wxMessageBox(msg(100), msg(101), wxYES_NO | wxCENTRE, this) != wxYES) {
        event.Veto();
        return;
    }
    stopEverything();
}

void MidiWin::menuBeenden(wxCommandEvent&) {
    if (operationDisallowed() || !maySongBeReplaced()) return;
    if (wxMessageBox(msg(100), msg(101), wxYES_NO | wxCENTRE, this) != wxYES) return;
    stopEverything();
}

bool MidiWin::maySongBeReplaced() {
    if (!songChanges.unsaved()) return true;
    // No is the default: a reflex Return keeps the edits.
    return wxMessageBox(quorinapp::TEXT_DISCARD_CHANGES, "Message",
                        wxYES_NO | wxNO_DEFAULT | wxCENTRE, this) == wxYES;
}

void MidiWin::stopEverything() {
    logMessage("entering MidiWin::stopEverything()");
    saveConfiguration();
    // The score windows have no parent: without this they would keep the
    // program running after its window is gone.
    NoteEditor::closeAll();
    pEditor = nullptr;
    releaseTimerAndServer();
    // Replies posted before the receiver stopped must not reach the controls
    // that go away now.
    DeletePendingEvents();
    if (wxTheApp) wxTheApp->RemovePendingEventHandler(this);
    DestroyChildren();
    panel = nullptr;
    spinButton = nullptr;
    setLogging(0);
    delete pLang;
    pLang = nullptr;
    Destroy();
}

void MidiWin::releaseTimerAndServer() {
    closeHelp();
    if (pTimer) {
        pTimer->Stop();
        delete pTimer;
        pTimer = nullptr;
    }
    terminateTCPReceiverThread();
    closeSocket();
}

void MidiWin::saveConfiguration() {
    if (!pConfig) return;
    updateRecentFilesRegistry();
    saveSongSettings();
}

void MidiWin::closeSocket() {
    if (!psock) return;
    delete psock;
    psock = nullptr;
}

void MidiWin::OnTimer(wxTimerEvent&) {
    logMessage("OnTimer(): Timer event received");
    timerCount++;
}

QRTimer::~QRTimer() = default;

void QRTimer::Notify() { wxTimer::Notify(); }
