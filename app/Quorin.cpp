/*
 * The application object. OnInit takes a single-instance lock, starts the UDP command listener,
 * loads the ini file, configures and preloads the synthesizer, and applies trace settings and then
 * the command line. It then installs the platform message and log sinks, starts the MIDI server,
 * and opens the main window with the server's port. OnExit stops the server, saves the
 * configuration, closes the trace, and removes the sinks and help provider. Trace output is shared
 * with platform code through platformTrace under traceLock.
 */
#include "app/Quorin.h"

#include <wx/cshelp.h>
#include <wx/msgdlg.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "app/MidiWin.h"
#include "app/UDPCmdListener.h"
#include "app/cmdline.h"
#include "app/gtk_tweaks.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "engine/midiserver.h"
#include "formats/smf_server.h"
#include "platform/log.h"
#include "platform/notifier.h"
#include "platform/single_instance.h"
#include "platform/synth.h"

const char* const Quorin::configFileName = "quorin.ini";

namespace {

// Guards Quorin::pTrace against the platform log lines of other threads.
std::mutex traceLock;
// Mirrors Quorin::pTrace. It is set in setLogging and cleared in closeLog under traceLock, so
// tracePlatformLine never traces through a deleted object.
QR_TRACE* platformTrace = nullptr;

void tracePlatformLine(const std::string& line) {
    std::lock_guard<std::mutex> lock(traceLock);
    if (platformTrace) platformTrace->trace(line.c_str());
}

}  // namespace

// Callable from any thread: CallAfter shows the box later on the GUI thread, and the lambda holds
// its own copies of text and caption. A top window being deleted is not used as the parent.
// Nothing happens while wxTheApp is null.
void showMessageBoxLater(const std::string& text, const std::string& caption) {
    wxApp* app = wxTheApp;
    if (app == nullptr) return;
    app->CallAfter([text, caption] {
        wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        if (parent && parent->IsBeingDeleted()) parent = nullptr;
        wxMessageBox(wxString::FromUTF8(text.c_str()), wxString::FromUTF8(caption.c_str()),
                     wxOK | wxCENTRE, parent);
    });
}

bool CreateOneAppMutex(const char* lpName) {
    // Only AlreadyRunning refuses; any other outcome of the lock lets the program start.
    return platform::acquireInstanceLock(lpName) != platform::InstanceLock::AlreadyRunning;
}

Quorin::Quorin()
    : pMidiServer(nullptr),
      pConfig(nullptr),
      logging(0),
      pTrace(nullptr),
      pUDPCmdListener(nullptr),
      pContextHelp(nullptr),
      pWindow(nullptr),
      configPath(quorinapp::fullPath(configFileName)) {
    installCatchUnhandledException();
    skipGtkOpenGlProbe();
}

Quorin::~Quorin() {
    closeLog();
    delete pUDPCmdListener;
    pUDPCmdListener = nullptr;
    delete pConfig;
    pConfig = nullptr;
}

bool Quorin::OnInit() {
    if (!CreateOneAppMutex("QUORIN_ONE_MUTEX")) {
        wxMessageBox("Only one Quorin instance allowed", "Message", wxOK | wxCENTRE);
        return false;
    }
    pUDPCmdListener = new UDPCmdListener(QUORIN_UDP_PORT);

    pConfig = new IniFileWx;
    // Decided before the file loads; saveConfig rewrites the file only when this is true.
    writeConfigBack = quorinapp::configWritable(configFileName);
    pConfig->load(configFileName);

    // The SoundFont loads while the window is being built.
    quorinapp::SynthConfig synth = quorinapp::readSynthConfig(pConfig);
    platform::SynthSettings settings;
    // Only non-empty or non-negative configured values replace the settings' own defaults. wavFile
    // is copied even when empty.
    if (!synth.soundFont.empty()) settings.soundFont = synth.soundFont;
    if (!synth.audioDriver.empty()) settings.audioDriver = synth.audioDriver;
    settings.wavFile = synth.wavFile;
    if (synth.gain >= 0) settings.gain = synth.gain;
    platform::setSynthSettings(settings);
    // Preloads after setSynthSettings, so the preload uses the configured SoundFont and driver.
    platform::preloadSynth();

    // The ini's trace level comes first, so the command line, applied next, can switch verbose
    // logging on and overwrite configured values.
    evalConfig();
    parseCmdLine();

    // The sinks are installed before the server starts, so its messages already appear as boxes
    // and trace lines.
    platform::setMessageSink(showMessageBoxLater);
    platform::setLogSink(tracePlatformLine);
    formats::registerWithServer();

    pMidiServer = new midiServer(pConfig);
    pMidiServer->setLogging(logging);
    int started = pMidiServer->start();
    if (logging) log("Quorin::OnInit(): midiServer->start() executed");

    // Set returns the previous provider, which is deleted here; OnExit sets null and deletes this
    // one.
    delete wxHelpProvider::Set(new wxSimpleHelpProvider);

    // A failed server start gives the window port 0.
    pWindow = new MidiWin(pConfig, started == 0 ? pMidiServer->getPort() : 0);
    if (logging) log("OnInit(): new MidiWin() executed");

    // Deleting the main window ends the program, which leads to OnExit.
    SetExitOnFrameDelete(true);
    pWindow->Show(true);
    SetTopWindow(pWindow);
    if (logging) log("leaving OnInit()");
    return true;
}

int Quorin::OnExit() {
    log("entering OnExit()");
    if (pMidiServer) {
        log("calling cleanup()");
        pMidiServer->cleanup();
        log("Midi server thread terminated");
        delete pMidiServer;
        pMidiServer = nullptr;
    }
    pWindow = nullptr;
    ExitMainLoop();
    // Runs before closeLog, so saveConfig's own trace lines still go out.
    saveConfig();
    log("leaving OnExit()");
    closeLog();
    // The sinks are cleared after the trace closes, so no later platform message reaches the gone
    // window or trace.
    platform::setMessageSink(nullptr);
    platform::setLogSink(nullptr);
    delete wxHelpProvider::Set(nullptr);
    return 0;
}

int Quorin::evalConfig() {
    if (pConfig == nullptr) return -1;
    int level = logging;
    int rc = quorinapp::readTraceConfig(pConfig, &level);
    // Only rc 1 applies the read level. Other results leave logging unchanged and are returned,
    // with -1 when there is no configuration.
    if (rc == 1) {
        logging = level;
        setLogging(logging);
    }
    log("end evalConfig()");
    return rc;
}

void Quorin::parseCmdLine() {
    log("entering Quorin::parseCmdLine");
    std::vector<std::string> args;
    // Starts at 1 to skip the program name.
    for (int i = 1; i < argc; ++i) {
        std::string arg(argv[i].utf8_str());
        if (logging) log(wxString("cmd line argument=") + wxString::FromUTF8(arg.c_str()));
        args.push_back(arg);
    }
    quorinapp::CommandLine cmd = quorinapp::parseCommandLine(args);
    if (cmd.verbose) setLogging(1);
    quorinapp::applyCommandLine(cmd, pConfig);
}

void Quorin::setLogging(int flag) {
    logging = flag;
    // Zero only clears the flag and leaves an open trace in place; a trace is created once and
    // reused by later non-zero calls.
    if (flag == 0 || pTrace != nullptr) return;
    std::lock_guard<std::mutex> lock(traceLock);
    pTrace = new QR_TRACE("Quorin", log_udpServer, log_udpPort);
    platformTrace = pTrace;
}

void Quorin::log(const char* msg) {
    if (pTrace && msg) pTrace->trace(msg);
}

void Quorin::log(wxString msg) {
    if (pTrace) pTrace->trace(msg.utf8_str());
}

void Quorin::closeLog() {
    std::lock_guard<std::mutex> lock(traceLock);
    platformTrace = nullptr;
    delete pTrace;
    pTrace = nullptr;
}

int Quorin::saveConfig() {
    log("entering saveConfig()");
    int count = 0;
    if (pConfig) {
        // Reset before writing, so logging switched on in one run is not stored in the file for
        // the next.
        pConfig->replace("general", "logging", "0");
        if (writeConfigBack) {
            std::string failure = quorinapp::writeConfigAtEnd(pConfig, configPath, &count);
            if (!failure.empty()) {
                std::fprintf(stderr, "quorin: %s\n", failure.c_str());
                // The window has gone: the box stands alone before the program ends.
                wxMessageBox(wxString::FromUTF8(failure), "Message", wxOK | wxCENTRE);
            }
        } else {
            std::fprintf(stderr, "quorin: %s could not be read at start, so it is not rewritten\n",
                         configFileName);
        }
        if (logging && pTrace) {
            char line[64];
            // snprintf truncates the line to the 64-byte buffer.
            std::snprintf(line, sizeof(line), "   %d entries written to file=", count);
            pTrace->trace(line, configFileName);
        }
    }
    log("leaving saveConfig()");
    return count;
}
