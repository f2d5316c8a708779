#pragma once
// The application object: one running copy, the configuration, the command
// server, the UDP listener and the player window.
#include <wx/app.h>
#include <wx/string.h>

#include <string>

class IniFileWx;
class MidiWin;
class QR_TRACE;
class UDPCmdListener;
class midiServer;
class wxContextHelp;

// Port the UDP listener holds for the whole run.
const int QUORIN_UDP_PORT = 9515;

class Quorin : public wxApp {
public:
    // The command server; null before OnInit makes it and after OnExit.
    midiServer* pMidiServer;
    // Loaded from "quorin.ini"; shared with the server and the window.
    IniFileWx* pConfig;
    int logging;
    // Trace channel "Quorin", null while tracing is off.
    QR_TRACE* pTrace;
    UDPCmdListener* pUDPCmdListener;
    wxContextHelp* pContextHelp;
    MidiWin* pWindow;

    Quorin();
    ~Quorin() override;
    Quorin(const Quorin&) = delete;
    Quorin& operator=(const Quorin&) = delete;

    bool OnInit() override;
    int OnExit() override;

    int evalConfig();
    void parseCmdLine();
    void setLogging(int flag);
    void log(const char* msg);
    void log(wxString msg);
    void closeLog();
    int saveConfig();

    // Name of the configuration file, in the working directory.
    static const char* const configFileName;
    // Its full name, from the working directory the program started in.
    std::string configPath;

private:
    // False when "quorin.ini" exists but could not be read: it is then not
    // written back, so its contents are not lost.
    bool writeConfigBack = true;
};

wxDECLARE_APP(Quorin);

// The named instance lock; false when another copy holds it.
bool CreateOneAppMutex(const char* lpName);

// The message sink of the program: from any thread, shows a box on the GUI
// thread without waiting for it.
void showMessageBoxLater(const std::string& text, const std::string& caption);
