#pragma once
// The player window: the program's only frame. It shows the playing settings
// of the current song, the song information the command server reports and
// the message area, carries the menus, and talks to the server through its
// TCP client while the reply receiver thread feeds replies back as EVT_TCP
// events. Every method runs on the GUI thread.
//
// The methods are spread over several files by subject: MidiWin.cpp
// (construction, menus, layout, small handlers), MidiWin_replies.cpp (server
// connection and replies), MidiWin_player.cpp (play buttons and settings),
// MidiWin_files.cpp (file commands), MidiWin_recent.cpp (recent files, help,
// about), MidiWin_settings.cpp (song settings file), MidiWin_edit.cpp and
// MidiWin_velocity.cpp (edit commands), MidiWin_editor.cpp (event editor and
// creator), MidiWin_record.cpp (recording), MidiWin_score.cpp (score view and
// printing), MidiWin_tempdump.cpp (temporary dumps) and MidiWin_shutdown.cpp
// (closing).
#include <wx/colour.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <cstdio>
#include <string>

#include "app/PlayTracker.h"
#include "app/PlayerStateMachine.h"
#include "app/SongBeats.h"
#include "app/SongChanges.h"
#include "app/ids.h"

class CLIENT_SOCKET;
class IniFileWx;
class NoteEditor;
class ParamDialog;
class QRTimer;
class QR_LANG;
class QR_TRACE;
class TCPReceiver;
class wxButton;
class wxCheckBox;
class wxComboBox;
class wxGauge;
class wxHtmlHelpController;
class wxMenu;
class wxPanel;
class wxSpinButton;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;

// One decoded reply of the command server: id 0, string = reply type
// character followed by the reply text. Posted by the reply receiver.
wxDECLARE_EVENT(EVT_TCP, wxCommandEvent);

class MidiWin : public wxFrame {
public:
    wxPanel* panel = nullptr;
    wxColour bgColour{200, 200, 200};
    wxColour bgRed{255, 0, 0};
    wxColour bgGreen{0, 255, 0};
    wxMenu* menuFile = nullptr;
    wxMenu* menuMidi = nullptr;
    wxMenu* menuRecentFiles = nullptr;
    wxMenu* menuHlp = nullptr;
    wxComboBox* midiDevNames = nullptr;
    wxTextCtrl* volumeCtl = nullptr;
    wxTextCtrl* currentBar = nullptr;
    wxTextCtrl* playTime = nullptr;
    wxTextCtrl* numberTracks = nullptr;
    wxTextCtrl* transposeCtl = nullptr;
    wxTextCtrl* speedCtl = nullptr;
    wxTextCtrl* measureCtl = nullptr;
    wxTextCtrl* startbarCtl = nullptr;
    wxTextCtrl* endbarCtl = nullptr;
    wxTextCtrl* bpmCtl = nullptr;
    wxTextCtrl* filterCtl = nullptr;
    wxTextCtrl* dynamicsCtl = nullptr;
    wxTextCtrl* keySign = nullptr;
    wxTextCtrl* channelUse = nullptr;
    wxTextCtrl* countInCtl = nullptr;
    wxTextCtrl* loopCtl = nullptr;
    wxTextCtrl* ritardandoCtl = nullptr;
    wxComboBox* controllerCtl = nullptr;
    wxCheckBox* progressCheckbox = nullptr;
    wxWindow* pw1 = nullptr;
    // The score-view frame opened last.
    NoteEditor* pEditor = nullptr;
    wxTextCtrl* textMsgs = nullptr;
    // No control is made for it.
    wxCheckBox* loggingCtl = nullptr;
    wxButton* playButton = nullptr;
    wxButton* pauseButton = nullptr;
    // Range = number of bars.
    wxGauge* playGauge = nullptr;
    // Master volume.
    wxSpinButton* spinButton = nullptr;
    wxGauge* volumeGauge = nullptr;
    // Start directory of the file dialogs when nothing better is known.
    wxString homeDirectory{"./"};
    // Directory of the last file dialog.
    wxString lastDirectory;
    // Path of the current song; empty means no song is loaded.
    wxString fileName;
    // False while the song is an imported score, which has no settings file.
    bool songHasSettings = true;
    wxString iniFileName;
    int textCount = 0;
    // 1 while progress replies are wanted.
    int notifyClientFlag = 1;
    // Bar count from the last bar-count reply.
    int noBars = 0;
    // The song's last bar as the server last told it; 0 while not known.
    unsigned lastBar() const { return noBars > 0 ? static_cast<unsigned>(noBars) : 0; }
    // The end bar of the settings file read at the last load, until the bar
    // count of the song arrives (empty when the file gave none).
    wxString restoredEndBar;
    void* receiver_thread = nullptr;
    // Lowest and highest id of the recent-file items; -1 and -2 while none.
    int lastFilesLow = -1;
    int lastFilesHigh = -2;
    int playerState = PLAYER_IDLE;
    int logging = 0;
    // Trace channel "midiwin", null while tracing is off.
    QR_TRACE* pTrace = nullptr;
    FILE* ofd = nullptr;
    // Made on the first use of the help.
    wxHtmlHelpController* pHelpController = nullptr;
    QR_LANG* pLang = nullptr;
    // TCP client of the command server, owned.
    CLIENT_SOCKET* psock = nullptr;
    wxString host_name;
    int port_number = 17776;
    QRTimer* pTimer = nullptr;
    long timerCount = 0;
    // The reply receiver thread, null while none runs.
    TCPReceiver* pTCPReceiver = nullptr;
    // Not owned.
    IniFileWx* pConfig = nullptr;

    // serverPort tells the window where the command server of this process
    // listens: -1 when unknown (the window uses [general] port), 0 when the
    // server could not open its port (the window then does not connect, so it
    // never talks to another program that holds the port).
    explicit MidiWin(IniFileWx* pConfig, int serverPort = -1);
    ~MidiWin() override;
    MidiWin(const MidiWin&) = delete;
    MidiWin& operator=(const MidiWin&) = delete;

    // Construction, configuration, tracing (MidiWin.cpp).
    int evalConfig();
    void setLogging(int flag);
    void logMessage(const char* msg);
    void logMessage(const char* msg, const char* value);
    void logMessage(const char* msg, long value);
    void logMessage(wxString msg);
    void setHomeDirectory(const char* dir);
    void createCommChannel();
    void makeMenu();
    void makePanel();
    void initCtls();
    wxStaticText* makeStaticText(const wxString& label, int x, int y);
    wxStaticText* makeStaticText(const wxString& label, int y);
    wxTextCtrl* makeEditField(const wxString& label, int x, int y, long style);
    wxTextCtrl* makeEditField(const wxString& label, int y, long style);
    wxTextCtrl* makeEditField(const wxString& label, int y);
    wxTextCtrl* makeEditField(const wxString& label, int x, int y, long style,
                              const wxString& defaultText);
    wxTextCtrl* makeEditField(const wxString& label, int y, long style,
                              const wxString& defaultText);
    wxTextCtrl* makeDoubleEditField(const wxString& label, int x, int y);
    void enableLoadItems(bool flag);
    void enableMenuItems(bool flag);
    void setProgressGauge(int flag);
    void setTopFrameTitle(wxString name);
    int operationDisallowed();
    // The same refusal for the commands that replace the song: while a play
    // is under way, paused too.
    int replaceDisallowed();
    // The box of both refusals above, when a song is loaded and underWay holds.
    int refuseDuringPlay(bool underWay, const char* who);
    // The message text of number n, "" when missing.
    wxString msg(int n);

    // Small handlers (MidiWin.cpp).
    void notifyClient();
    void menuNotifyClient(wxCommandEvent& event);
    void onChangeNotifyClient(wxCommandEvent& event);
    void onVolumeUp(wxSpinEvent& event);
    void onVolumeDown(wxSpinEvent& event);
    void volumeSpun(wxSpinEvent& event, int step);
    // True when the toolkit's spin button moves by five itself.
    bool volumeStepInToolkit = false;
    // Sets the master volume to v (spin button, output device, gauge).
    void setMasterVolume(int v);
    void changeLogging(wxCommandEvent& event);
    void handleMidiDeviceChange(wxCommandEvent& event);
    void mouseRightClick(wxMouseEvent& event);

    // Server connection and replies (MidiWin_replies.cpp).
    void createServerSocket();
    void startTCPReceiverThread();
    void terminateTCPReceiverThread();
    int output2Server(const char* name, const char* value);
    int output2Server(const char* name);
    int initialize();
    void handleTCP(wxCommandEvent& event);
    // The Bar:beat field and the gauge show barBeat, the play-time field time.
    void showPlace(const wxString& barBeat, const wxString& time);

    // Player state machine (MidiWin_player.cpp).
    void onPlayButton(wxCommandEvent& event);
    void onPauseButton(wxCommandEvent& event);
    // Enters playerState with the state's own action.
    void playerButton();
    // Enters playerState with action in place of the state's own.
    void playerButton(quorinapp::PlayerAction action);
    // The plays and pauses asked for whose replies have not come yet.
    quorinapp::PlayTracker playTracker;
    // Sends a play-control command ("PLAY", "PAUSE", "RESUME") and counts it
    // once it has gone out.
    int sendPlayCommand(const char* command);
    // Applies a reply that concerns the plays asked for.
    void applyPlayReply(quorinapp::PlayReply reply);
    // Puts why the chosen device cannot be heard at the top of the message
    // area, once per play; later messages of the play leave it in view.
    void reportSoundProblem(const std::string& problem);
    // True while the message area starts with that warning.
    bool soundProblemShown = false;
    // Why device n cannot be heard, "" when it can (tests replace it).
    std::string (*soundProblemOf)(int device) = nullptr;
    // Adds a line to the message area.
    void showMessage(const wxString& text);
    void flipPlayButtonState(int state, wxColour* colour);
    void setPlayButtonText(const char* text);
    void notifyParams();
    int notifySpeed();
    int notifyTransposition();
    int notifyStartbar();
    int notifyEndbar();
    int notifyCountIn();
    int notifyFilter();
    int notifyVolume();
    int notifyDynamics();
    int notifyRitardando();
    int notifyDevice();
    int notifyLoops();
    int notifyControllerEvents();
    int syntaxCheck(wxString& value, const char* type, int flag, const char* name);
    void play();
    // False, after a box, when the loops cross (two ranges that overlap
    // without one holding the other), or when the start or end field names a
    // beat that its bar lacks (the bars counted from a temporary dump of the
    // song, taken once for each version of the song). Where the dump cannot
    // be had, the positions pass without a box.
    bool playPositionsFit();
    quorinapp::SongBeats songBeats;
    int playFile();
    int stopPlay();

    // Recent files, help and about (MidiWin_recent.cpp).
    int loadRecentFiles(wxMenu* menu);
    void addRecentFile(wxString& name);
    wxString getRecentFilename(int id);
    void updateRecentFilesRegistry();
    void menuLastFiles(wxCommandEvent& event);
    void menuHelp(wxCommandEvent& event);
    void closeHelp();
    void menuCloseHelp(wxCommandEvent& event);
    void menuAbout(wxCommandEvent& event);
    void menuContextHelp(wxCommandEvent& event);
    void soundTest(wxCommandEvent& event);
    void regexTest();
    void menuTest();
    void windowTest();

    // File commands (MidiWin_files.cpp).
    wxString FileOpen(wxCommandEvent& event, wxString text, wxString wildcard, int mode);
    // The song loaded as name becomes the window's song with the default
    // playing fields; a song from a file then gets the fields of its settings
    // file. A new song (a take, created events) reads no settings file.
    void loadNow(wxString name, bool readSettings = true);
    // A load sent to the server becomes the window's song when the server
    // accepts it ("OK=File accepted"); a refused one leaves the window as it was.
    void expectLoad(const wxString& path, bool recent);
    void loadAnswered(const wxString& acceptedPath);
    wxString pendingLoad;
    bool pendingLoadRecent = false;
    // A MusicXML import sent to the server becomes the window's song when the
    // server answers "MusicXml" with its path.
    void importAnswered(const wxString& importedPath);
    wxString pendingImport;
    int loadFile(const char* path);
    int loadDumpFile(const char* path);
    int loadABCFile(const char* path);
    int saveFile(const char* path);
    int dumpFile();
    void menuLoad(wxCommandEvent& event);
    void menuSave(wxCommandEvent& event);
    void menuPlay(wxCommandEvent& event);
    void menuDump(wxCommandEvent& event);
    void menuLoadDump(wxCommandEvent& event);
    void menuLoadABC(wxCommandEvent& event);
    void menuResetMidi(wxCommandEvent& event);
    void menuMixFiles(wxCommandEvent& event);
    void menuMusicXML(wxCommandEvent& event);
    void menuWriteLilypond(wxCommandEvent& event);
    void menuWriteMusicXML(wxCommandEvent& event);

    // Song settings file (MidiWin_settings.cpp).
    void saveSongSettings();
    void getSongSettings();
    wxString recalculatePlaytime(wxString playtime);

    // Edit commands with a parameter dialog or none (MidiWin_edit.cpp).
    void menuMidiLoadParams(wxCommandEvent& event);
    void menuMakeMetronome(wxCommandEvent& event);
    void menuMetronomeFile(wxCommandEvent& event);
    void menuChangeProgram(wxCommandEvent& event);
    void menuTextEvent(wxCommandEvent& event);
    void menuControllerEvent(wxCommandEvent& event);
    void menuSetTempo(wxCommandEvent& event);
    void menuSetMeasure(wxCommandEvent& event);

    // Velocity, legato and channel-copy commands (MidiWin_velocity.cpp).
    void menuSetVolume(wxCommandEvent& event);
    void menuCopyChannel(wxCommandEvent& event);
    void menuLegato(wxCommandEvent& event);
    void menuVolStats(wxCommandEvent& event);

    // Event editor and event creator (MidiWin_editor.cpp).
    void menuEventEditor(wxCommandEvent& event);
    void menuCreateEvents(wxCommandEvent& event);
    void startEventEditor(wxString path);
    void startEventEditor(wxCommandEvent& event);

    // Recording (MidiWin_record.cpp). After OK in the recording dialog the
    // take it wrote in RECORD_TAKE_NAME becomes the current song.
    static const char* const RECORD_TAKE_NAME;
    void menuRecordMidi(wxCommandEvent& event);

    // Score view and printing (MidiWin_score.cpp).
    void menuNoteEditor(wxCommandEvent& event);
    void menuPrint(wxCommandEvent& event);
    void drawOnWindow();
    void OnPaint(wxPaintEvent& event);
    // Print settings handed to the printer; null for the toolkit's defaults.
    // Not owned.
    class wxPrintDialogData* printDialogData = nullptr;

    // Temporary-dump handshake (MidiWin_tempdump.cpp): removes an old
    // TEMP_DUMP_NAME, sends "TEMP_DUMP" and waits up to tempDumpTimeoutMs for
    // the server to signal that it wrote the dump. True when it did; on a
    // time-out or a failed send it shows a box and returns false.
    static const char* const TEMP_DUMP_NAME;
    unsigned tempDumpTimeoutMs = 10000;
    bool tempDumpHandshake();
    // The handshake without a box: false with the box's text in *whyNot.
    bool requestTempDump(wxString* whyNot);
    // The beats of each bar of the song, from a temporary dump taken once for
    // each version of the song (songBeats); not known, without a box, where
    // the dump cannot be had.
    const BarBeats& songBarBeats();
    // Tells a dialog that takes song positions the song's last bar and, once
    // the song's bar count is known, songBarBeats(). Beats that are not known
    // pass the dialog unchecked, and the server's own refusal answers.
    void tellSongBars(ParamDialog* dialog);

    // Shut-down (MidiWin_shutdown.cpp).
    void quit(wxCloseEvent& event);
    void menuBeenden(wxCommandEvent& event);
    void stopEverything();
    void saveConfiguration();
    // Closes the help, the timer, the reply receiver and the server connection.
    void releaseTimerAndServer();
    void closeSocket();
    void OnTimer(wxTimerEvent& event);

    // Changes of the song not written to a file yet.
    quorinapp::SongChanges songChanges;
    // True when the song may be replaced: it has no unsaved changes, or the
    // user agreed to discard them.
    bool maySongBeReplaced();

    // Port of the in-process command server as given to the constructor.
    int serverPort = -1;

private:
    wxDECLARE_EVENT_TABLE();
};

// The window's timer; its ticks only count in MidiWin::OnTimer.
class QRTimer : public wxTimer {
public:
    QRTimer(wxEvtHandler* owner, int id) : wxTimer(owner, id) {}
    ~QRTimer() override;
    void Notify() override;
};
