// The window's connection to the command server: connect, start and stop the
// reply receiver, send commands.
#include <wx/msgdlg.h>

#include <string>

#include "app/MidiWin.h"
#include "app/PlaySettings.h"
#include "app/TCPReceiver.h"
#include "base/clsocket.h"
#include "base/msgsocket.h"
#include "engine/midiutils.h"

void MidiWin::createServerSocket() {
    host_name = "127.0.0.1";
    psock = new CLIENT_SOCKET();
    psock->set_logging(logging);
    // serverPort 0: the server of this process could not open its port, and
    // whatever listens there now is another program.
    int handle = -1;
    if (serverPort != 0) {
        // For example, serverPort 5000 opens 5000, and serverPort -1 opens port_number.
        int port = serverPort > 0 ? serverPort : port_number;
        handle = psock->open(host_name.utf8_str(), port);
    }
    if (handle >= 0) {
        logMessage("OK: TCP socket created to mMIDI server ");
        // The receiver is running before initialize() sends its DEVNAME commands over the same
        // socket.
        startTCPReceiverThread();
        initialize();
        logMessage("OK: TCP receiver thread started");
        return;
    }
    logMessage("ERROR: cannot open a TCP socket to the MIDI server");
    wxMessageBox(msg(103), msg(104), wxOK | wxCENTRE, nullptr);
}

void MidiWin::startTCPReceiverThread() {
    logMessage("startTCPReceiverThread(): trying to start the TCP receiver thread");
    // At most one receiver exists, so a second call keeps the running thread.
    if (pTCPReceiver) return;
    pTCPReceiver = new TCPReceiver(this, psock, pConfig);
    pTCPReceiver->setLogging(logging);
    // A receiver that cannot run is freed and the pointer is reset, so a later call can try again.
    if (!pTCPReceiver->Run()) {
        logMessage("startTCPReceiverThread(): the TCP receiver thread cannot be started");
        delete pTCPReceiver;
        pTCPReceiver = nullptr;
        return;
    }
    logMessage("startTCPReceiverThread(): TCP receiver thread started");
}

void MidiWin::terminateTCPReceiverThread() {
    logMessage("entering terminateTCPReceiverThread()");
    if (pTCPReceiver) {
        // Delete() is called before the object is freed, and the pointer is then cleared so
        // startTCPReceiverThread() can make a new receiver.
        pTCPReceiver->Delete();
        delete pTCPReceiver;
        pTCPReceiver = nullptr;
    }
    logMessage("leaving terminateTCPReceiverThread()");
}

// Returns -1 for a null name or no socket, the socket's negative code if the send fails, and 0 on
// success. value may be null, as the one-argument overload passes. Only text that was actually
// sent is recorded in songChanges.
int MidiWin::output2Server(const char* name, const char* value) {
    if (name == nullptr) return -1;
    std::string text = quorinapp::commandText(name, value);
    logMessage("MidiWin::output2Server(): sending TCP message=", text.c_str());
    if (psock == nullptr) {
        logMessage("Error:TCP message cannot be sent\n");
        return -1;
    }
    MSGSOCKET message('P', text.data(), static_cast<long>(text.size()));
    int rc = psock->send(&message, 0);
    if (rc < 0) {
        logMessage("Error:TCP message cannot be sent\n");
        return rc;
    }
    logMessage("MidiWin::output2Server(): message sent");
    songChanges.sent(text);
    return 0;
}

int MidiWin::output2Server(const char* name) { return output2Server(name, nullptr); }

// Sends one DEVNAME per device index and ignores send results; for example, n = 3 sends "0", "1"
// and "2". Returns the device count, and sends nothing when it is 0 or less.
int MidiWin::initialize() {
    int n = midiUtils::getNumberMidiDevices();
    for (int i = 0; i < n; ++i) {
        output2Server("DEVNAME", wxString::Format("%d", i).utf8_str());
    }
    return n;
}
