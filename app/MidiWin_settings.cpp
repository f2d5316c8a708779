// The song settings file of the current song: written before another song
// becomes current and at shut-down, read when a song is loaded.
#include <wx/combobox.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <cstdio>
#include <string>

#include "app/FileCommands.h"
#include "app/MidiWin.h"
#include "app/SongSettings.h"
#include "base/inifilewx.h"

namespace {

std::string utf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

std::string settingsPath(MidiWin& win) {
    wxString dir = win.pConfig->get(wxString("general"), wxString("mididir"));
    // The settings file is named from the configured mididir and the song's file name.
    return quorinapp::settingsFileName(utf8(dir), utf8(win.fileName));
}

// The fields in the order of quorinapp::SettingsKey, the controller list first.
wxTextCtrl* textField(MidiWin& win, int key) {
    // The controller and any key without a text field give nullptr, and the loops over the keys
    // skip them.
    switch (key) {
        case quorinapp::KEY_DYNAMICS:
            return win.dynamicsCtl;
        case quorinapp::KEY_SPEED:
            return win.speedCtl;
        case quorinapp::KEY_TRANSPOSE:
            return win.transposeCtl;
        case quorinapp::KEY_ENDBAR:
            return win.endbarCtl;
        case quorinapp::KEY_FILTER:
            return win.filterCtl;
        case quorinapp::KEY_STARTBAR:
            return win.startbarCtl;
        case quorinapp::KEY_VOLUME:
            return win.volumeCtl;
        case quorinapp::KEY_COUNTIN:
            return win.countInCtl;
        case quorinapp::KEY_LOOPS:
            return win.loopCtl;
        case quorinapp::KEY_RITARDANDO:
            return win.ritardandoCtl;
        default:
            return nullptr;
    }
}

}  // namespace

void MidiWin::saveSongSettings() {
    // After shut-down has destroyed the controls there is nothing to save.
    if (fileName.empty() || !pConfig || !panel || !songHasSettings) return;
    std::string path = settingsPath(*this);
    logMessage("saveSongSettings(): file=", path.c_str());

    quorinapp::SongSettings settings;
    settings.fileName = utf8(fileName);
    // The controller combo box is stored apart because textField has no entry for it.
    settings.values[quorinapp::KEY_CONTROLLER] = utf8(controllerCtl->GetValue());
    for (int key = 0; key < quorinapp::KEY_COUNT; ++key) {
        if (wxTextCtrl* field = textField(*this, key))
            settings.values[key] = utf8(field->GetValue());
    }

    std::string error;
    int rc = quorinapp::writeSongSettings(path, settings, &error);
    // A settings file of another song is left as it is without a message; any other failure shows
    // a box with the path and the error.
    if (rc == quorinapp::SETTINGS_OF_ANOTHER_SONG) {
        logMessage("\tthe .int file belongs to another song; it stays as it is");
    } else if (rc != 0) {
        logMessage("\tcould not write the .int file:", error.c_str());
        wxString text = msg(quorinapp::MSG_SETTINGS_NOT_WRITTEN);
        if (text.empty()) text = quorinapp::TEXT_SETTINGS_NOT_WRITTEN;
        wxMessageBox(text + wxString::FromUTF8(path) + " (" + wxString::FromUTF8(error) + ")",
                     "Message", wxOK | wxCENTRE, this);
    }
}

void MidiWin::getSongSettings() {
    // Cleared first, so an end bar from an earlier song never outlives a song that has no settings
    // file.
    restoredEndBar.clear();
    if (fileName.empty() || !pConfig || !panel || !songHasSettings) return;
    std::string path = settingsPath(*this);
    logMessage("getSongSettings(): file=", path.c_str());

    quorinapp::SongSettings settings;
    int rc = quorinapp::readSongSettings(path, &settings);
    // -1 means there is no file and any other nonzero value an unreadable one; both are only
    // logged.
    if (rc == -1) {
        logMessage("\tno .int file found");
        return;
    }
    if (rc != 0) {
        logMessage("\tcould not open the .int file");
        return;
    }
    // Values are taken only from a settings file that names this song.
    if (!quorinapp::settingsBelongTo(settings, utf8(fileName))) {
        logMessage("\tthe .int file belongs to another song:", settings.fileName.c_str());
        return;
    }
    for (int key = 0; key < quorinapp::KEY_COUNT; ++key) {
        if (!settings.present[key]) continue;
        wxString value = wxString::FromUTF8(settings.values[key]);
        if (key == quorinapp::KEY_CONTROLLER) {
            controllerCtl->SetValue(value);
        } else if (wxTextCtrl* field = textField(*this, key)) {
            field->SetValue(value);
        }
        // The end bar is kept in restoredEndBar, so the REPLY_BARS handler can keep it instead of
        // the song's own length.
        if (key == quorinapp::KEY_ENDBAR) restoredEndBar = value;
    }
}

wxString MidiWin::recalculatePlaytime(wxString playtime) {
    unsigned minutes = 0;
    unsigned seconds = 0;
    // Parts that do not parse stay 0, so "abc" gives "0:00:00"; "125:07" gives hours 2, minutes 5
    // and "2:05:07".
    std::sscanf(playtime.utf8_str(), "%u:%u", &minutes, &seconds);
    unsigned hours = minutes / 60;
    minutes %= 60;
    return wxString::Format("%u:%02u:%02u", hours, minutes, seconds);
}
