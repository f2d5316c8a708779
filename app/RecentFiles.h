#pragma once
// The recently loaded song files, oldest first, as kept in the configuration
// section [lastfiles] under the keys "001" to "020". No widgets: the window
// shows the list as its recent-file menu.
#include <wx/string.h>

#include <functional>
#include <vector>

class IniFileWx;

namespace quorinapp {

class RecentFiles {
public:
    // One menu id per entry, so no more entries than that.
    static const int MAX_FILES = 20;

    std::vector<wxString> paths;

    // Reads [lastfiles] "001" to "020": a value holding "|" keeps the text in
    // front of the first "|"; empty values and paths for which exists gives
    // false are left out. Returns the number of entries.
    int load(IniFileWx* pConfig, const std::function<bool(const wxString&)>& exists);
    // Replaces [lastfiles] "001" to "020" by the entries, oldest as "001".
    void store(IniFileWx* pConfig) const;

    // Index of path compared without the case of ASCII letters (file names of
    // other letters differing in case name different files here), -1 when absent.
    int find(const wxString& path) const;
    // Appends path unless find gives it already; a
    // full list drops its oldest entry first. True when the list changed.
    bool add(const wxString& path);

    // The path part of a [lastfiles] value.
    static wxString pathOfValue(const wxString& value);
};

}  // namespace quorinapp
