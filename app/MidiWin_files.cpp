// The File menu: each command checks the chosen path on the window's side and
// hands it to the command server; no song file is read or written here.
#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/msgdlg.h>

#include <memory>
#include <string>

#include "app/FileCommands.h"
#include "app/MidiWin.h"
#include "app/PlayerStateMachine.h"
#include "base/inifilewx.h"
#include "base/lastproc.h"
#include "dialogs/MixParamsDialog.h"
#include "platform/text.h"

namespace {

std::string utf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

// Wildcards of the dialogs: MIDI and MusicXML files go by either extension.
const char* const kMidiFiles = " (*.mid, *.midi)|*.mid;*.midi";
const char* const kMusicXmlFiles = " (*.xml, *.musicxml)|*.xml;*.musicxml";

void showBox(MidiWin& win, const wxString& text) {
    wxMessageBox(text, "Message", wxOK | wxCENTRE, &win);
}

void showPathRefused(MidiWin& win, const wxString& path) {
    wxString text = win.msg(quorinapp::MSG_PATH_REFUSED);
    if (text.empty()) text = quorinapp::TEXT_PATH_REFUSED;
    showBox(win, text + path);
}

// FILE with the path, NOTRACKS, MEASURE; the first failed send ends it.
int sendLoad(MidiWin& win, const char* path) {
    win.logMessage("load file=", path);
    if (path == nullptr || !quorinapp::fileExists(path)) {
        win.logMessage("\tERROR: file not found");
        return quorinapp::FILE_MISSING;
    }
    if (!quorinapp::canTravel(path)) {
        win.logMessage("\tERROR: the path holds '=' or a line break");
        return quorinapp::PATH_REFUSED;
    }
    if (!win.psock) return quorinapp::NOT_CONNECTED;
    int rc = win.output2Server("FILE", path);
    if (rc >= 0) rc = win.output2Server("NOTRACKS");
    if (rc >= 0) rc = win.output2Server("MEASURE");
    return rc;
}

// The box for a load that gave rc < 0; the current song stays.
void loadFailed(MidiWin& win, int rc, const wxString& path) {
    if (rc == quorinapp::PATH_REFUSED) {
        showPathRefused(win, path);
        return;
    }
    showBox(win, win.msg(105) + path);
}

// Load through one of the three load routines, as the load menu commands do.
// A cancelled dialog changes nothing.
template <class Loader>
void menuLoadWith(MidiWin& win, int textMsg, const char* wildcard, bool recent, Loader load) {
    if (win.replaceDisallowed() || !win.maySongBeReplaced()) return;
    wxCommandEvent none;
    wxString path = win.FileOpen(none, win.msg(textMsg), wildcard, 0);
    if (path.empty()) return;
    int rc = load(utf8(path).c_str());
    if (rc < 0) {
        loadFailed(win, rc, path);
        return;
    }
    win.expectLoad(path, recent);
}

// WriteLilypond / WriteMusicXML with a path from a save dialog.
void menuExport(MidiWin& win, int textMsg, const char* wildcard, const char* command) {
    if (win.operationDisallowed()) return;
    wxCommandEvent none;
    wxString path = win.FileOpen(none, win.msg(textMsg), wildcard, 1);
    if (!path.empty()) {
        std::string p = utf8(path);
        if (!quorinapp::canTravel(p)) {
            showPathRefused(win, path);
        } else {
            win.output2Server(command, p.c_str());
        }
    }
    win.enableMenuItems(true);
}

}  // namespace

wxString MidiWin::FileOpen(wxCommandEvent&, wxString text, wxString wildcard, int mode) {
    wxString result;
    if (text.empty()) text = "MIDI Dateien";
    wxString filter = wxString::FromUTF8(quorinapp::fileDialogFilter(utf8(text), utf8(wildcard)));
    wxFileDialog dialog(this, text, wxEmptyString, wxEmptyString, filter,
                        mode == 0 ? wxFD_OPEN : wxFD_SAVE, wxDefaultPosition);
    wxString start = lastDirectory;
    if (start.empty() && pConfig) start = pConfig->get(wxString("general"), wxString("mididir"));
    if (!start.empty()) {
        dialog.SetDirectory(wxString::FromUTF8(platform::toLocalPath(utf8(start))));
    } else {
        dialog.SetDirectory(homeDirectory);
    }
    dialog.Centre(wxBOTH);
    if (dialog.ShowModal() == wxID_OK) {
        result = dialog.GetPath();
        if (mode != 0) {
            result =
                wxString::FromUTF8(quorinapp::withDialogExtension(utf8(result), utf8(wildcard)));
        }
        // The folder of the file chosen, also when its path was typed.
        lastDirectory = wxPathOnly(result);
        if (lastDirectory.empty()) lastDirectory = dialog.GetDirectory();
    }
    return result;
}

void MidiWin::expectLoad(const wxString& path, bool recent) {
    pendingLoad = path;
    pendingLoadRecent = recent;
}

void MidiWin::loadAnswered(const wxString& acceptedPath) {
    wxString path = pendingLoad;
    const bool recent = pendingLoadRecent;
    pendingLoad.clear();
    pendingLoadRecent = false;
    if (path.empty() || acceptedPath != path) return;
    loadNow(path);
    if (recent) addRecentFile(path);
}

void MidiWin::loadNow(wxString name, bool readSettings) {
    if (name.empty()) return;
    saveSongSettings();
    fileName = name;
    songHasSettings = true;
    setTopFrameTitle(fileName);
    initCtls();
    output2Server("NOBARS");
    setTopFrameTitle(fileName);
    if (readSettings) getSongSettings();
    enableMenuItems(true);
    playButton->Enable(true);
}

int MidiWin::loadFile(const char* path) { return sendLoad(*this, path); }

int MidiWin::loadDumpFile(const char* path) {
    int rc = sendLoad(*this, path);
    if (rc != quorinapp::FILE_MISSING && rc != quorinapp::PATH_REFUSED) enableMenuItems(true);
    return rc;
}

int MidiWin::loadABCFile(const char* path) {
    int rc = sendLoad(*this, path);
    if (rc != quorinapp::FILE_MISSING && rc != quorinapp::PATH_REFUSED) enableMenuItems(true);
    return rc;
}

int MidiWin::saveFile(const char* path) {
    logMessage("saveFile() file=", path);
    if (path == nullptr || quorinapp::pathExists(path)) {
        logMessage("\tERROR: file already exists - only new filenames allowed");
        return quorinapp::FILE_EXISTS;
    }
    if (!quorinapp::canTravel(path)) return quorinapp::PATH_REFUSED;
    if (!psock) return quorinapp::NOT_CONNECTED;
    notifyParams();
    return output2Server("WRITE", path);
}

int MidiWin::dumpFile() {
    if (fileName.empty()) {
        showBox(*this, msg(102));
        return 0;
    }
    return output2Server("DUMP", quorinapp::dumpName(utf8(fileName)).c_str());
}

void MidiWin::menuLoad(wxCommandEvent&) {
    menuLoadWith(*this, 115, kMidiFiles, true, [this](const char* path) { return loadFile(path); });
}

void MidiWin::menuLoadDump(wxCommandEvent&) {
    menuLoadWith(*this, 126, " (*.dmp)|*.dmp", false,
                 [this](const char* path) { return loadDumpFile(path); });
}

void MidiWin::menuLoadABC(wxCommandEvent&) {
    menuLoadWith(*this, 142, " (*.abc)|*.abc", false,
                 [this](const char* path) { return loadABCFile(path); });
}

void MidiWin::menuSave(wxCommandEvent& event) {
    if (operationDisallowed()) return;
    wxString path = FileOpen(event, msg(25), kMidiFiles, 1);
    if (path.empty()) return;
    int rc = saveFile(utf8(path).c_str());
    if (rc == quorinapp::FILE_EXISTS) {
        showBox(*this, msg(24) + path);
    } else if (rc == quorinapp::PATH_REFUSED) {
        showPathRefused(*this, path);
    } else if (rc < 0) {
        showBox(*this, msg(103));
    }
}

// The play command starts a play as the play button does from a stopped state.
void MidiWin::menuPlay(wxCommandEvent&) {
    setLastProcedure("MidiWin::menuPlay()");
    if (operationDisallowed() || !playPositionsFit()) return;
    playerState = PLAYER_PLAYING;
    playerButton();
}

void MidiWin::menuDump(wxCommandEvent&) { dumpFile(); }

// During a play the menus stay as the play start set them.
void MidiWin::menuResetMidi(wxCommandEvent&) {
    output2Server("RESET");
    if (!quorinapp::playUnderWay(playerState)) enableMenuItems(true);
}

// Only a mix that was sent asks for the new bar count: anything else leaves
// the window as it was.
void MidiWin::menuMixFiles(wxCommandEvent& event) {
    if (operationDisallowed()) return;
    wxString path = FileOpen(event, msg(123), kMidiFiles, 0);
    if (path.empty()) return;
    std::string p = utf8(path);
    if (quorinapp::fileExists(p)) {
        if (!quorinapp::canTravel(p)) {
            showPathRefused(*this, path);
        } else {
            std::unique_ptr<MixParamsDialog> dialog(new MixParamsDialog(this, pLang));
            tellSongBars(dialog.get());
            if (dialog->ShowModal() == 0) {
                std::string command = quorinapp::mixCommand(p, dialog->startBar, dialog->startBeat);
                output2Server(command.c_str());
                output2Server("NOBARS");
            }
        }
    } else if (!quorinapp::directoryExists(p)) {
        showBox(*this, msg(105) + path);
    }
    enableMenuItems(true);
}

void MidiWin::menuMusicXML(wxCommandEvent& event) {
    if (replaceDisallowed() || !maySongBeReplaced()) return;
    wxString path = FileOpen(event, msg(124), kMusicXmlFiles, 0);
    if (!path.empty()) {
        std::string p = utf8(path);
        if (!quorinapp::fileExists(p)) {
            showBox(*this, msg(105) + path);
            return;
        }
        if (!quorinapp::canTravel(p)) {
            showPathRefused(*this, path);
            return;
        }
        // The score becomes the window's song once the server has imported it.
        pendingImport = path;
        output2Server("MUSICXML", p.c_str());
    }
    enableMenuItems(true);
}

void MidiWin::importAnswered(const wxString& importedPath) {
    const wxString path = pendingImport;
    pendingImport.clear();
    if (path.empty() || importedPath != path) return;
    // The settings typed for the song that goes belong to its file; the
    // score gets none, neither read now nor written when it goes.
    saveSongSettings();
    initCtls();
    fileName = path;
    songHasSettings = false;
    setTopFrameTitle(fileName);
    output2Server("MEASURE");
    output2Server("NOTRACKS");
    output2Server("NOBARS");
}

void MidiWin::menuWriteLilypond(wxCommandEvent&) {
    menuExport(*this, 136, " (*.ly)|*.ly", "WriteLilypond");
}

void MidiWin::menuWriteMusicXML(wxCommandEvent&) {
    menuExport(*this, 169, " (*.xml)|*.xml", "WriteMusicXML");
}
