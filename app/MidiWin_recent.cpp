// The recent-file menu: built from [lastfiles] with the window, grown by each
// loaded song file, written back at shut-down.
#include <wx/menu.h>
#include <wx/msgdlg.h>

#include <map>
#include <string>

#include "app/FileCommands.h"
#include "app/MidiWin.h"
#include "app/RecentFiles.h"
#include "base/inifilewx.h"

namespace {

// The paths behind each window's recent-file items. Menu labels cannot carry
// every path as it is ("&" and tabs have meanings there), so the paths are
// kept here and the labels only show them.
std::map<const MidiWin*, quorinapp::RecentFiles>& recentLists() {
    static std::map<const MidiWin*, quorinapp::RecentFiles> lists;
    return lists;
}

std::string utf8(const wxString& s) {
    wxScopedCharBuffer buf = s.utf8_str();
    return std::string(buf.data(), buf.length());
}

wxString menuLabel(const wxString& path) {
    wxString label = path;
    label.Replace("&", "&&");
    label.Replace("\t", " ");
    return label;
}

// Gives the items the ids from ID_RECENT_FILE_FIRST upward in list order.
void fillMenu(MidiWin& win, wxMenu* menu, const quorinapp::RecentFiles& list) {
    for (int id = ID_RECENT_FILE_FIRST; id <= ID_RECENT_FILE_LAST; ++id) {
        if (menu->FindItem(id)) menu->Destroy(id);
    }
    win.lastFilesLow = -1;
    win.lastFilesHigh = -2;
    int id = ID_RECENT_FILE_FIRST;
    for (const wxString& path : list.paths) {
        menu->Append(id, menuLabel(path));
        if (win.lastFilesLow < 0) win.lastFilesLow = id;
        win.lastFilesHigh = id;
        ++id;
    }
}

}  // namespace

int MidiWin::loadRecentFiles(wxMenu* menu) {
    quorinapp::RecentFiles& list = recentLists()[this];
    if (!menu) return 0;
    // Forget the list when this window goes; the key may be reused later.
    Bind(wxEVT_DESTROY, [this](wxWindowDestroyEvent& event) {
        if (event.GetEventObject() == this) recentLists().erase(this);
        event.Skip();
    });
    list.load(pConfig, [this](const wxString& path) {
        logMessage("MidiWin::loadRecentFiles() file=", path.utf8_str());
        if (quorinapp::fileExists(utf8(path))) return true;
        logMessage("\tfile not found!");
        return false;
    });
    fillMenu(*this, menu, list);
    return static_cast<int>(list.paths.size());
}

void MidiWin::addRecentFile(wxString& name) {
    logMessage("addRecentFile() filename=", name.utf8_str());
    if (!menuRecentFiles) return;
    quorinapp::RecentFiles& list = recentLists()[this];
    if (!list.add(name)) return;
    fillMenu(*this, menuRecentFiles, list);
    logMessage("\tadded with Id=", static_cast<long>(lastFilesHigh));
}

wxString MidiWin::getRecentFilename(int id) {
    const quorinapp::RecentFiles& list = recentLists()[this];
    int index = id - ID_RECENT_FILE_FIRST;
    if (index < 0 || index >= static_cast<int>(list.paths.size())) return wxString();
    return list.paths[index];
}

void MidiWin::updateRecentFilesRegistry() {
    if (!pConfig) return;
    recentLists()[this].store(pConfig);
}

void MidiWin::menuLastFiles(wxCommandEvent& event) {
    logMessage("entering MidiWin::menuLastFiles()");
    if (replaceDisallowed() || !maySongBeReplaced()) return;
    if (pTrace) logMessage(wxString::Format("menuLastFiles(): id=%d", event.GetId()));
    wxString path = quorinapp::RecentFiles::pathOfValue(getRecentFilename(event.GetId()));
    if (path.empty()) return;
    int rc = loadFile(path.utf8_str());
    if (rc == quorinapp::PATH_REFUSED) {
        wxString text = msg(quorinapp::MSG_PATH_REFUSED);
        if (text.empty()) text = quorinapp::TEXT_PATH_REFUSED;
        wxMessageBox(text + path, "Message", wxOK | wxCENTRE, this);
    } else if (rc < 0) {
        wxMessageBox(msg(105) + path, "Message", wxOK | wxCENTRE, this);
    } else {
        expectLoad(path, false);
    }
    logMessage("leaving MidiWin::menuLastFiles()");
}
