#pragma once
// The configuration as a map from "[section]key" (both lowered) to the value
// text, loaded from and written to an ini file. Shared between the GUI thread
// and the command server: every operation holds the map's lock for its whole run.
//
// Texts cross the char* interface as UTF-8. File bytes that are not valid UTF-8
// are read as Windows-1252, so old files keep their accented letters.
#include <wx/hashmap.h>
#include <wx/string.h>

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

WX_DECLARE_STRING_HASH_MAP(wxString, QRWxMap);

class IniFileWx {
public:
    QRWxMap hashMap;
    // Name of the file last loaded.
    std::string origin_fn;
    int logging;

    IniFileWx();
    ~IniFileWx();
    IniFileWx(const IniFileWx&) = delete;
    IniFileWx& operator=(const IniFileWx&) = delete;

    // Number of key lines read; 0 when the name is null or the file unreadable.
    long load(const char* filename);
    // Entries written; -1 for a null name, -2 when the file cannot be written
    // (the old file then stays as it was). A link at the name is replaced by
    // the file; what it points to stays as it was.
    int write(const char* filename);
    // Entries written, -1 for a null stream, -2 when writing fails.
    int write(FILE* ofd);

    // 1, or 0 with nothing stored when section or item is null, or when any of
    // the texts holds a line break (it could not be written back as one line).
    int add(const char* section, const char* item, const char* value);
    // Like add; a refused entry leaves the old value in place.
    int replace(const char* section, const char* item, const char* value);
    int erase(const char* section, const char* item);

    // The value, "" when absent. The text belongs to the calling thread and
    // stays valid until that thread calls the same get again; do not change it.
    char* get(const char* section, const char* item);
    wxString get(const wxString& section, const wxString& item);
    // The value in the empty section.
    wxString get(const wxString& item);
    char* get(const char* item);
    // atoi of the value in the empty section; -1 when absent or item is empty.
    int getInt(const wxString& item);

    wxString getAllEntries();

    // Appends to a list the key names itemPrefix0 .. itemPrefix9 of section
    // whose values are not empty (only "empty" itself for the prefix "empty").
    void loadComboFromConfig(const std::function<void(const wxString&)>& appendItem,
                             const char* section, const char* itemPrefix);
    // Appends the non-empty values of itemPrefix0 .. itemPrefix9 in section.
    void loadCombobox(const std::function<void(const wxString&)>& appendItem, const char* section,
                      const char* itemPrefix);

    // Combo-box forms; instantiated where the control's class is complete, so
    // that this library needs no GUI.
    template <class Combo>
    void loadComboFromConfig(Combo* ctl, const char* section, const char* itemPrefix) {
        if (ctl) loadComboFromConfig(appender(ctl), section, itemPrefix);
    }
    template <class Combo>
    void loadCombobox(Combo* ctl, const char* section, const char* itemPrefix) {
        if (ctl) loadCombobox(appender(ctl), section, itemPrefix);
    }

private:
    std::recursive_mutex lock;

    template <class Combo>
    static std::function<void(const wxString&)> appender(Combo* ctl) {
        return [ctl](const wxString& s) { ctl->Append(s); };
    }

    // "[" + section + "]" + item, both lowered; with cut set, the section is cut
    // to 127 characters and the item to 255 as when an entry is stored.
    static bool makeKey(wxString& key, const char* section, const char* item, bool cut);
    static void makeKey(wxString& key, const wxString& section, const wxString& item);
    static void tolower_buf(wxString& text);
    static bool hasLineBreak(const char* text);
    int writeEntries(FILE* ofd);
};
