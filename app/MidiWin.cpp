/*
 * Builds and drives the player frame. The constructor reads the configuration (logging, port)
 * first, then creates the language table and, from its texts, the menus and the absolutely
 * positioned panel, opens the server socket, and leaves only the load items enabled until a song
 * arrives. Every label comes through msg(), so pLang must exist before makeMenu and makePanel run.
 * initCtls puts the panel back to its defaults for a new song. The file also holds the refusals
 * used while a play runs, the progress-notification toggle, and the master-volume spin handling,
 * which makes each arrow click a step of five on any toolkit.
 */
#include "app/MidiWin.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/cshelp.h>
#include <wx/font.h>
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "app/PlayerStateMachine.h"
#include "app/TCPReceiver.h"
#include "app/gtk_tweaks.h"
#include "base/inifilewx.h"
#include "base/qr_lang.h"
#include "base/qr_trace.h"
#include "engine/midiimpl.h"

// The reply receiver posts this event type, and the event table routes it to handleTCP.
wxDEFINE_EVENT(EVT_TCP, wxCommandEvent);

// clang-format off
wxBEGIN_EVENT_TABLE(MidiWin, wxFrame)
    EVT_CLOSE(MidiWin::quit)
    EVT_MENU(ID_LOAD, MidiWin::menuLoad)
    EVT_MENU(ID_PLAY, MidiWin::menuPlay)
    EVT_MENU(ID_DUMP, MidiWin::menuDump)
    EVT_MENU(ID_LOAD_DUMP, MidiWin::menuLoadDump)
    EVT_MENU(ID_LOAD_ABC, MidiWin::menuLoadABC)
    EVT_MENU(ID_QUIT, MidiWin::menuBeenden)
    EVT_MENU(ID_HELP, MidiWin::menuHelp)
    EVT_MENU(ID_CLOSE_HELP, MidiWin::menuCloseHelp)
    EVT_MENU(ID_CONTEXT_HELP, MidiWin::menuContextHelp)
    EVT_MENU(ID_ABOUT, MidiWin::menuAbout)
    EVT_MENU(ID_LOAD_PARAMS, MidiWin::menuMidiLoadParams)
    EVT_MENU(ID_RESET_MIDI, MidiWin::menuResetMidi)
    EVT_MENU(ID_RECORD_MIDI, MidiWin::menuRecordMidi)
    EVT_MENU(ID_MAKE_METRONOME, MidiWin::menuMakeMetronome)
    EVT_MENU(ID_METRONOME_FILE, MidiWin::menuMetronomeFile)
    EVT_MENU(ID_MIX_FILES, MidiWin::menuMixFiles)
    EVT_MENU(ID_MUSICXML, MidiWin::menuMusicXML)
    EVT_MENU(ID_WRITE_LILYPOND, MidiWin::menuWriteLilypond)
    EVT_MENU(ID_WRITE_MUSICXML, MidiWin::menuWriteMusicXML)
    EVT_MENU(ID_CHANGE_PROGRAM, MidiWin::menuChangeProgram)
    EVT_MENU(ID_TEXT_EVENT, MidiWin::menuTextEvent)
    EVT_MENU(ID_SET_VOLUME, MidiWin::menuSetVolume)
    EVT_MENU(ID_SET_TEMPO, MidiWin::menuSetTempo)
    EVT_MENU(ID_SET_MEASURE, MidiWin::menuSetMeasure)
    EVT_MENU(ID_CONTROLLER_EVENT, MidiWin::menuControllerEvent)
    EVT_MENU(ID_COPY_CHANNEL, MidiWin::menuCopyChannel)
    EVT_MENU(ID_EVENT_EDITOR, MidiWin::menuEventEditor)
    EVT_MENU(ID_NOTE_EDITOR, MidiWin::menuNoteEditor)
    EVT_MENU(ID_PRINT, MidiWin::menuPrint)
    EVT_MENU(ID_SAVE, MidiWin::menuSave)
    EVT_MENU(ID_NOTIFY_CLIENT, MidiWin::menuNotifyClient)
    EVT_MENU(ID_CREATE_EVENTS, MidiWin::menuCreateEvents)
    EVT_MENU(ID_LEGATO, MidiWin::menuLegato)
    EVT_MENU(ID_VOL_STATS, MidiWin::menuVolStats)
    EVT_MENU_RANGE(ID_RECENT_FILE_FIRST, ID_RECENT_FILE_LAST, MidiWin::menuLastFiles)
    EVT_MENU(ID_SOUND_TEST, MidiWin::soundTest)
    EVT_CHECKBOX(ID_LOGGING_CHECK, MidiWin::changeLogging)
    EVT_CHECKBOX(ID_PROGRESS_CHECK, MidiWin::onChangeNotifyClient)
    EVT_BUTTON(ID_PLAY_BUTTON, MidiWin::onPlayButton)
    EVT_BUTTON(ID_PAUSE_BUTTON, MidiWin::onPauseButton)
    EVT_COMBOBOX(ID_DEVICE_COMBO, MidiWin::handleMidiDeviceChange)
    EVT_SPIN_DOWN(ID_VOLUME_SPIN, MidiWin::onVolumeDown)
    EVT_SPIN_UP(ID_VOLUME_SPIN, MidiWin::onVolumeUp)
    EVT_TIMER(ID_TIMER, MidiWin::OnTimer)
    EVT_RIGHT_UP(MidiWin::mouseRightClick)
    wx__DECLARE_EVT1(EVT_TCP, wxID_ANY, wxCommandEventHandler(MidiWin::handleTCP))
wxEND_EVENT_TABLE()
    // clang-format on

    namespace {
    // Background of the fields the user cannot edit (see the readOnly helper in makePanel).
    const wxColour kReadOnlyBackground(255, 200, 200);
    const int kFrameWidth = 510;
    const int kFrameHeight = 595;
    // Only the width may change, between this and kFrameWidth; the height is fixed (see
    // SetSizeHints).
    const int kMinFrameWidth = 255;

    // Labels of the two score items, for which no other text exists.
    const int kMsgNoteEditorItem = 87;
    const int kMsgPrintItem = 88;

}  // namespace

MidiWin::MidiWin(IniFileWx* pConf, int serverPortGiven)
    : wxFrame(nullptr, wxID_ANY, "Dorvalds MIDI Player", wxPoint(10, 20),
              wxSize(kFrameWidth, kFrameHeight), wxDEFAULT_FRAME_STYLE, "frame"),
      serverPort(serverPortGiven) {
#ifdef __WXGTK__
    // Shown at once, not when the window manager has told the size of its
    // decorations: until then the toolkit lays the window out 2 pixels wide,
    // which the menu bar does not fit.
    m_deferShow = false;
#endif
    pConfig = pConf;
    // evalConfig runs first because it may start tracing and sets port_number; no text is needed
    // yet, since pLang does not exist at this point.
    evalConfig();

    // The language is taken from [general] language and falls back to "en" when there is no
    // configuration or the entry is empty.
    wxString language = "en";
    if (pConfig) {
        wxString configured = pConfig->get(wxString("general"), wxString("language"));
        if (!configured.empty()) language = configured;
    }
    pLang = new QR_LANG(language.utf8_str());

    homeDirectory = "./";
    fileName.clear();
    lastDirectory.clear();
    // High below low marks that there are no recent-file items, so the enable loops run zero times
    // until loadRecentFiles fills the menu.
    lastFilesHigh = -2;
    lastFilesLow = -1;
    noBars = 0;
    notifyClientFlag = 1;
    bgColour = wxColour(200, 200, 200);
    bgRed = wxColour(255, 0, 0);
    bgGreen = wxColour(0, 255, 0);

    // The order matters: the panel needs pLang for its labels, and the menu bar must exist before
    // the enable calls at the end.
    makeMenu();
    makePanel();
    createServerSocket();

    logMessage("End of MidiWin Constructor");
    playerState = PLAYER_IDLE;

    // The minimum and maximum heights are equal, so the frame can only be resized in width, from
    // 255 to 510 pixels.
    SetSizeHints(kMinFrameWidth, kFrameHeight, kFrameWidth, kFrameHeight);
    // Everything is disabled first, and then the load items are re-enabled; the reverse order
    // would leave loading disabled, because enableMenuItems covers the load items too.
    enableMenuItems(false);
    enableLoadItems(true);
}

MidiWin::~MidiWin() {
    // The score-view frames are top-level windows of their own and go with
    // the toolkit; the rest is released here when no shut-down ran first.
    pEditor = nullptr;
    // pTrace is deleted only after this call, so the shut-down steps can still log.
    releaseTimerAndServer();
    delete pLang;
    pLang = nullptr;
    delete pTrace;
    pTrace = nullptr;
}

wxString MidiWin::msg(int n) {
    if (!pLang) return wxString();
    // Returns an empty string while pLang is null, for example during evalConfig or after the
    // destructor has released it.
    return wxString::FromUTF8(pLang->getMessage(n));
}

// Returns -1 without a configuration, with the default port 17776, and 0 otherwise. Both values go
// through atoi, so a non-numeric logging entry gives 0 and turns tracing off, and a non-numeric
// port entry gives port 0.
int MidiWin::evalConfig() {
    if (!pConfig) {
        port_number = 17776;
        return -1;
    }
    wxString value = pConfig->get(wxString("general"), wxString("logging"));
    if (!value.empty()) setLogging(std::atoi(value.utf8_str()));
    value = pConfig->get(wxString("general"), wxString("port"));
    port_number = value.empty() ? 17776 : std::atoi(value.utf8_str());
    if (pTrace) {
        logMessage("number of entries in ini file:", static_cast<long>(pConfig->hashMap.size()));
    }
    return 0;
}

void MidiWin::setLogging(int flag) {
    logging = flag;
    if (flag) {
        // The trace channel is created only once; a repeated nonzero flag keeps the existing one.
        if (!pTrace) pTrace = new QR_TRACE("midiwin", log_udpServer, log_udpPort);
    } else {
        delete pTrace;
        pTrace = nullptr;
    }
    // The reply receiver thread follows the window's setting while one runs.
    if (pTCPReceiver) pTCPReceiver->setLogging(flag);
}

void MidiWin::logMessage(const char* text) {
    if (pTrace && text) pTrace->trace(text);
}

void MidiWin::logMessage(const char* text, const char* value) {
    // A null value is traced as an empty string, and a null text is not traced at all.
    if (pTrace && text) pTrace->trace(text, value ? value : "");
}

void MidiWin::logMessage(const char* text, long value) {
    if (pTrace && text) pTrace->trace(text, value);
}

void MidiWin::logMessage(wxString text) {
    if (pTrace) pTrace->trace(text.utf8_str());
}

void MidiWin::setHomeDirectory(const char* dir) { homeDirectory = wxString::FromUTF8(dir); }

void MidiWin::createCommChannel() {}

void MidiWin::makeMenu() {
    // A menu item cannot have an empty label; a missing text shows as a blank.
    auto itemLabel = [this](int n) {
        wxString text = msg(n);
        return text.empty() ? wxString(" ") : text;
    };
    menuFile = new wxMenu;
    menuFile->Append(ID_LOAD, itemLabel(63));
    menuFile->Append(ID_PLAY, itemLabel(64));
    menuFile->Append(ID_DUMP, itemLabel(65));
    menuFile->Append(ID_LOAD_DUMP, itemLabel(76));
    menuFile->Append(ID_LOAD_ABC, itemLabel(82));
    menuFile->Append(ID_MUSICXML, itemLabel(73));
    menuFile->Append(ID_MIX_FILES, itemLabel(72));
    menuFile->Append(ID_WRITE_LILYPOND, itemLabel(136));
    menuFile->Append(ID_WRITE_MUSICXML, itemLabel(169));
    menuFile->Append(ID_SAVE, itemLabel(74));
    menuFile->Append(ID_QUIT, itemLabel(66));

    menuMidi = new wxMenu;
    menuMidi->Append(ID_LOAD_PARAMS, itemLabel(69));
    menuMidi->Append(ID_NOTIFY_CLIENT, itemLabel(89));
    menuMidi->Append(ID_RESET_MIDI, itemLabel(67));
    menuMidi->Append(ID_RECORD_MIDI, itemLabel(85));
    menuMidi->Append(ID_MAKE_METRONOME, itemLabel(70));
    menuMidi->Append(ID_METRONOME_FILE, itemLabel(71));
    menuMidi->Append(ID_CHANGE_PROGRAM, itemLabel(75));
    menuMidi->Append(ID_TEXT_EVENT, itemLabel(77));
    menuMidi->Append(ID_CONTROLLER_EVENT, itemLabel(78));
    menuMidi->Append(ID_SET_VOLUME, itemLabel(79));
    menuMidi->Append(ID_SET_TEMPO, itemLabel(80));
    menuMidi->Append(ID_SET_MEASURE, itemLabel(81));
    menuMidi->Append(ID_COPY_CHANNEL, itemLabel(86));
    menuMidi->Append(ID_EVENT_EDITOR, itemLabel(83));
    menuMidi->Append(ID_CREATE_EVENTS, itemLabel(90));
    menuMidi->Append(ID_LEGATO, itemLabel(91));
    menuMidi->Append(ID_VOL_STATS, itemLabel(92));
    menuMidi->Append(ID_NOTE_EDITOR, itemLabel(kMsgNoteEditorItem));
    menuMidi->Append(ID_PRINT, itemLabel(kMsgPrintItem));

    menuRecentFiles = new wxMenu;
    // The recent-files menu is filled before it is attached to the bar; this also sets the id
    // range that the enable loops walk.
    loadRecentFiles(menuRecentFiles);

    menuHlp = new wxMenu;
    menuHlp->Append(ID_HELP, itemLabel(60));
    menuHlp->Append(ID_CLOSE_HELP, itemLabel(61));
    menuHlp->Append(ID_CONTEXT_HELP, itemLabel(68));
    menuHlp->Append(ID_ABOUT, itemLabel(62));

    wxMenuBar* bar = new wxMenuBar;
    bar->Append(menuFile, itemLabel(50));
    bar->Append(menuMidi, itemLabel(53));
    bar->Append(menuRecentFiles, itemLabel(51));
    bar->Append(menuHlp, itemLabel(52));
    SetMenuBar(bar);
}

wxStaticText* MidiWin::makeStaticText(const wxString& label, int x, int y) {
    // Every label is 120 by 20 pixels and takes bgColour, so it blends with the panel.
    wxStaticText* text = new wxStaticText(panel, wxID_ANY, label, wxPoint(x, y), wxSize(120, 20));
    text->SetBackgroundColour(bgColour);
    text->Refresh();
    return text;
}

wxStaticText* MidiWin::makeStaticText(const wxString& label, int y) {
    return makeStaticText(label, 15, y);
}

wxTextCtrl* MidiWin::makeEditField(const wxString& label, int x, int y, long style) {
    makeStaticText(label, x, y);
    // The field starts 130 pixels right of its label and is 100 pixels wide, so a label and field
    // pair spans 230 pixels; the two columns start at x 15 and 255.
    return new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(x + 130, y), wxSize(100, 20),
                          style, wxDefaultValidator, "text");
}

wxTextCtrl* MidiWin::makeEditField(const wxString& label, int y, long style) {
    return makeEditField(label, 15, y, style);
}

wxTextCtrl* MidiWin::makeEditField(const wxString& label, int y) {
    return makeEditField(label, 15, y, 0);
}

wxTextCtrl* MidiWin::makeEditField(const wxString& label, int x, int y, long style,
                                   const wxString& defaultText) {
    wxTextCtrl* field = makeEditField(label, x, y, style);
    field->SetValue(defaultText);
    return field;
}

wxTextCtrl* MidiWin::makeEditField(const wxString& label, int y, long style,
                                   const wxString& defaultText) {
    return makeEditField(label, 15, y, style, defaultText);
}

wxTextCtrl* MidiWin::makeDoubleEditField(const wxString& label, int x, int y) {
    makeStaticText(label, x, y);
    // At 340 pixels wide, the field spans both columns, ending where the right column's fields end
    // (x 485).
    return new wxTextCtrl(panel, wxID_ANY, wxEmptyString, wxPoint(x + 130, y), wxSize(340, 20), 0,
                          wxDefaultValidator, "text");
}

void MidiWin::makePanel() {
    panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                        wxTAB_TRAVERSAL | wxNO_BORDER, "panel");

    // The read-only fields get kReadOnlyBackground, so the user can tell them from the fields they
    // can type in.
    auto readOnly = [this](const wxString& label, int x, int y) {
        wxTextCtrl* field = makeEditField(label, x, y, wxTE_READONLY);
        field->SetBackgroundColour(kReadOnlyBackground);
        return field;
    };

    makeStaticText(msg(4), 15, 20);
    // As wide as the fields below, so that device names show whole.
    midiDevNames = new wxComboBox(panel, ID_COMBO, wxEmptyString, wxPoint(145, 20), wxSize(340, 20),
                                  0, nullptr, wxCB_DROPDOWN, wxDefaultValidator, "comboBox");
    midiDevNames->SetHelpText(msg(37));

    speedCtl = makeEditField(msg(6), 15, 50, 0, "100");
    bpmCtl = readOnly(msg(7), 255, 50);

    volumeCtl = makeEditField(msg(8), 15, 80, 0, "100");
    volumeCtl->SetHelpText(msg(41));
    numberTracks = readOnly(msg(1), 255, 80);

    filterCtl = makeEditField(msg(0), 15, 110, 0);
    filterCtl->SetHelpText(msg(30));
    channelUse = readOnly(msg(2), 255, 110);
    // All sixteen digits in the field's width.
    compactEntry(channelUse);
    // A fixed-width font keeps one digit per channel in column.
    channelUse->SetFont(wxFont(wxFontInfo(8).Family(wxFONTFAMILY_TELETYPE)));

    transposeCtl = makeEditField(msg(9), 15, 140, 0, "0");
    transposeCtl->SetHelpText(msg(31));
    keySign = readOnly(msg(18), 255, 140);

    startbarCtl = makeEditField(msg(10), 15, 170, 0, "1");
    startbarCtl->SetHelpText(msg(39));
    endbarCtl = makeEditField(msg(11), 255, 170, 0, "9999");
    endbarCtl->SetHelpText(msg(40));

    dynamicsCtl = makeDoubleEditField(msg(15), 15, 200);
    dynamicsCtl->SetHelpText(msg(32));

    ritardandoCtl = makeDoubleEditField(msg(21), 15, 230);
    ritardandoCtl->SetHelpText(msg(33));

    countInCtl = makeEditField(msg(19), 15, 260, 0, "0");
    countInCtl->SetHelpText(msg(34));
    measureCtl = readOnly(msg(12), 255, 260);

    makeStaticText(msg(3), 15, 290);
    controllerCtl =
        new wxComboBox(panel, ID_COMBO, wxEmptyString, wxPoint(145, 290), wxSize(100, 20), 0,
                       nullptr, wxCB_DROPDOWN, wxDefaultValidator, "comboBox");
    controllerCtl->SetHelpText(msg(35));
    loopCtl = makeEditField(msg(20), 255, 290, 0);
    loopCtl->SetHelpText(msg(36));

    makeStaticText(msg(16), 15, 320);
    textMsgs = new wxTextCtrl(panel, ID_TEXT_MSGS, wxEmptyString, wxPoint(145, 320),
                              wxSize(340, 120), wxTE_MULTILINE, wxDefaultValidator, "text");
    textMsgs->SetHelpText(msg(38));

    makeStaticText(msg(180), 15, 350);
    spinButton = new wxSpinButton(panel, ID_VOLUME_SPIN, wxPoint(35, 380), wxSize(30, 60),
                                  wxSP_VERTICAL, "wxSpinButton");
    compactSpinButton(spinButton);
    // The helper reports whether the toolkit itself steps by five; volumeSpun reads that flag to
    // decide whether an arrow click needs widening.
    volumeStepInToolkit = setSpinButtonStep(spinButton, 5);
    // The range 100 matches the spin button's range of 0 to 100 set in initCtls.
    volumeGauge = new wxGauge(panel, ID_VOLUME_GAUGE, 100, wxPoint(70, 380), wxSize(25, 60),
                              wxGA_VERTICAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");

    currentBar = readOnly(msg(13), 15, 470);
    playTime = readOnly(msg(14), 255, 470);

    wxStaticText* progressLabel =
        new wxStaticText(panel, wxID_ANY, msg(177), wxPoint(15, 500), wxSize(60, 20));
    progressLabel->SetBackgroundColour(bgColour);
    progressCheckbox =
        new wxCheckBox(panel, ID_PROGRESS_CHECK, wxEmptyString, wxPoint(105, 500), wxSize(25, 30));
    // Wide enough for the longest labels they take ("Stop", "Resume").
    playButton = new wxButton(panel, ID_PLAY_BUTTON, msg(110), wxPoint(145, 500), wxSize(60, 30));
    pauseButton = new wxButton(panel, ID_PAUSE_BUTTON, msg(107), wxPoint(210, 500), wxSize(75, 30));
    // The range 100 is only a starting value; the header has the range follow the song's bar
    // count.
    playGauge = new wxGauge(panel, ID_PLAY_GAUGE, 100, wxPoint(295, 500), wxSize(190, 30),
                            wxGA_HORIZONTAL | wxGA_SMOOTH, wxDefaultValidator, "gauge");
}

// Resets the panel for a newly loaded song: the playing fields get their defaults, and the fields
// the server reports are emptied until its replies come.
void MidiWin::initCtls() {
    logMessage("starting MidiWin::initCtls()");
    speedCtl->SetValue("100");
    startbarCtl->SetValue("1");
    endbarCtl->SetValue("9999");
    volumeCtl->SetValue("100");
    transposeCtl->SetValue("0");
    countInCtl->SetValue("0");
    channelUse->SetValue("0000000000000000");
    measureCtl->Clear();
    filterCtl->Clear();
    playTime->Clear();
    // What the play of the song before showed.
    bpmCtl->Clear();
    currentBar->Clear();
    playGauge->SetValue(0);
    dynamicsCtl->Clear();
    ritardandoCtl->Clear();
    keySign->Clear();
    loopCtl->Clear();
    textMsgs->Clear();
    // The message area was just cleared, so the sound warning may be shown again for the next
    // play.
    soundProblemShown = false;
    // notifyClientFlag is not reset, so the checkbox keeps the user's last choice across songs.
    setProgressGauge(notifyClientFlag);
    spinButton->SetRange(0, 100);
    spinButton->SetValue(50);
    volumeGauge->SetValue(50);
    // Both play buttons stay disabled here; the player state starts over at idle.
    flipPlayButtonState(0, nullptr);
    playButton->Enable(false);
    pauseButton->Enable(false);
    playerState = PLAYER_IDLE;
    controllerCtl->Clear();
    // "empty" is always the first entry, followed by the entries of the five controller groups of
    // the configuration, in this order.
    controllerCtl->Append("empty");
    if (pConfig) {
        for (const char* group : {"vol", "pan", "reverb", "free", "chorus"}) {
            pConfig->loadComboFromConfig(controllerCtl, "controller", group);
        }
    }
    logMessage("leaving MidiWin::initCtls()");
}

void MidiWin::enableLoadItems(bool flag) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    // The id > 0 test ends the loop at once when there are no recent files (low -1); FindItem
    // skips ids that are not in the bar. With low 300 and high 303, four items change.
    for (int id = lastFilesLow; id <= lastFilesHigh && id > 0; ++id) {
        if (bar->FindItem(id)) bar->Enable(id, flag);
    }
    for (int id :
         {ID_MUSICXML, ID_LOAD, ID_LOAD_ABC, ID_LOAD_DUMP, ID_METRONOME_FILE, ID_RECORD_MIDI}) {
        bar->Enable(id, flag);
    }
}

// The list also covers the load items but leaves out Quit, Help, About, notify client and MIDI
// reset, so those stay usable while everything else is disabled.
void MidiWin::enableMenuItems(bool flag) {
    wxMenuBar* bar = GetMenuBar();
    if (!bar) return;
    for (int id = lastFilesLow; id <= lastFilesHigh && id > 0; ++id) {
        if (bar->FindItem(id)) bar->Enable(id, flag);
    }
    for (int id : {ID_LOAD,           ID_LOAD_DUMP,      ID_PLAY,           ID_DUMP,
                   ID_SAVE,           ID_MIX_FILES,      ID_WRITE_LILYPOND, ID_LOAD_ABC,
                   ID_MUSICXML,       ID_WRITE_MUSICXML, ID_METRONOME_FILE, ID_LOAD_PARAMS,
                   ID_MAKE_METRONOME, ID_CHANGE_PROGRAM, ID_TEXT_EVENT,     ID_CONTROLLER_EVENT,
                   ID_EVENT_EDITOR,   ID_COPY_CHANNEL,   ID_SET_MEASURE,    ID_SET_TEMPO,
                   ID_SET_VOLUME,     ID_RECORD_MIDI,    ID_NOTE_EDITOR,    ID_PRINT,
                   ID_LEGATO,         ID_VOL_STATS}) {
        bar->Enable(id, flag);
    }
}

void MidiWin::setProgressGauge(int flag) {
    progressCheckbox->SetValue(flag != 0);
    // Turning progress off also empties the play gauge, so a stale position does not stay on view.
    if (!flag) playGauge->SetValue(0);
}

void MidiWin::setTopFrameTitle(wxString name) { SetTitle("Quorin Player:" + name); }

int MidiWin::operationDisallowed() {
    // Refuses only while sounds are actually playing; replaceDisallowed also refuses while paused.
    // Both return 1 after showing the box and 0 when the action may go ahead.
    return refuseDuringPlay(quorinapp::playSounds(playerState), "operationDisallowed()");
}

int MidiWin::replaceDisallowed() {
    return refuseDuringPlay(quorinapp::playUnderWay(playerState), "replaceDisallowed()");
}

int MidiWin::refuseDuringPlay(bool underWay, const char* who) {
    // Without a loaded song nothing is ever refused.
    if (fileName.empty() || !underWay) return 0;
    logMessage(who, "op. not allowed !");
    wxMessageBox(msg(114), msg(113), wxOK | wxCENTRE, this);
    return 1;
}

void MidiWin::notifyClient() {
    // Both the menu item and the checkbox come here. The flag flips between 0 and 1 and is sent as
    // "NOTIFYCLIENT" with "1" or "0"; the checkbox and gauge are then set from the flag, whatever
    // the send returned.
    notifyClientFlag = notifyClientFlag ? 0 : 1;
    output2Server("NOTIFYCLIENT", wxString::Format("%u", notifyClientFlag).utf8_str());
    setProgressGauge(notifyClientFlag);
}

void MidiWin::menuNotifyClient(wxCommandEvent&) {
    logMessage("menuNotifyClient()");
    notifyClient();
}

void MidiWin::onChangeNotifyClient(wxCommandEvent&) {
    logMessage("onChangeNotifyClient()");
    notifyClient();
}

void MidiWin::setMasterVolume(int v) {
    spinButton->SetValue(v);
    // The spin button, the output device and the gauge are set to the same value, so they agree.
    MidiImplSetVolume(v);
    volumeGauge->SetValue(v);
}

// A click on an arrow moves the volume by five, a value typed into the
// button's field is taken as it is, within the range. The event carries the
// toolkit's new value; the button reports its old one until the event is over.
void MidiWin::onVolumeUp(wxSpinEvent& event) { volumeSpun(event, 5); }

void MidiWin::onVolumeDown(wxSpinEvent& event) { volumeSpun(event, -5); }

void MidiWin::volumeSpun(wxSpinEvent& event, int step) {
    const int value = event.GetPosition();
    const int before = volumeGauge->GetValue();
    logMessage("volumeSpun() value=", static_cast<long>(value));
    // A toolkit that steps by one on a click: that step becomes five.
    const int moved = value - before;
    // Example: the gauge shows 50 and an up click on a toolkit that steps by one gives value 51,
    // so moved is 1, click is true and v becomes 55. A typed 80 gives moved 30 and is taken as it
    // is. With volumeStepInToolkit set, value is always taken.
    const bool click = !volumeStepInToolkit && (moved == 0 || moved == (step > 0 ? 1 : -1));
    int v = click ? before + step : value;
    // The volume is clamped to the button's range, so 98 plus 5 gives 100.
    v = std::max(spinButton->GetMin(), std::min(v, spinButton->GetMax()));
    MidiImplSetVolume(v);
    volumeGauge->SetValue(v);
    // The veto keeps the toolkit from holding its own value when it differs from v; the CallAfter
    // below then sets v on the button.
    if (v != value) event.Veto();
    // Once the event is over the button shows exactly the volume.
    CallAfter([this, v] {
        if (spinButton && spinButton->GetValue() != v) spinButton->SetValue(v);
    });
}

void MidiWin::changeLogging(wxCommandEvent&) {
    // With loggingCtl null, which it stays since no control is made for it, this handler turns
    // logging off.
    setLogging(loggingCtl && loggingCtl->GetValue() ? 1 : 0);
}

void MidiWin::handleMidiDeviceChange(wxCommandEvent&) {
    wxMessageBox("Combobox Event", "Message", wxOK | wxCENTRE, this);
}

void MidiWin::mouseRightClick(wxMouseEvent&) {}
