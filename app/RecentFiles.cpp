/*
 * Keeps the recent-file list in memory and mirrors it to the [lastfiles] section of the
 * configuration. load rebuilds the list from the numbered keys, add appends with a duplicate check
 * that ignores ASCII case and drops the oldest entry when full, and store rewrites the keys from
 * "001". Because load and store both build their keys with key(), entry n is always found under
 * the three-digit number n.
 */
#include "app/RecentFiles.h"

#include <string>

#include "base/inifilewx.h"
#include "platform/text.h"

namespace quorinapp {

namespace {

const char kSection[] = "lastfiles";

// Zero-padded to three digits: 7 gives "007", so the keys run "001" to "020".
wxString key(int n) { return wxString::Format("%03d", n); }

}  // namespace

wxString RecentFiles::pathOfValue(const wxString& value) { return value.BeforeFirst('|'); }

int RecentFiles::load(IniFileWx* pConfig, const std::function<bool(const wxString&)>& exists) {
    // Cleared first, so a null configuration leaves an empty list and returns 0.
    paths.clear();
    if (!pConfig) return 0;
    for (int i = 1; i <= MAX_FILES; ++i) {
        wxString value = pConfig->get(wxString(kSection), key(i));
        if (value.empty()) continue;
        wxString path = pathOfValue(value);
        // Skipped entries leave no gap: if "002" is empty, the value of "003" becomes index 1.
        if (path.empty() || (exists && !exists(path))) continue;
        paths.push_back(path);
    }
    return static_cast<int>(paths.size());
}

void RecentFiles::store(IniFileWx* pConfig) const {
    if (!pConfig) return;
    // All twenty keys go first, so a shorter list leaves no stale keys behind.
    for (int i = 1; i <= MAX_FILES; ++i) pConfig->erase(kSection, key(i).utf8_str());
    int n = 1;
    for (const wxString& path : paths) {
        if (path.empty() || n > MAX_FILES) continue;
        // n only advances on a successful replace, so after a failed write the next path reuses
        // the same key.
        if (pConfig->replace(kSection, key(n).utf8_str(), path.utf8_str())) ++n;
    }
}

int RecentFiles::find(const wxString& path) const {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (platform::equalsNoCase(std::string(paths[i].utf8_str()),
                                   std::string(path.utf8_str()))) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool RecentFiles::add(const wxString& path) {
    if (path.empty() || find(path) >= 0) return false;
    if (paths.size() >= static_cast<size_t>(MAX_FILES)) {
        // Keeps the newest MAX_FILES-1 entries: with 20 entries only paths[0] goes, and the push
        // makes 20 again.
        paths.erase(paths.begin(), paths.end() - (MAX_FILES - 1));
    }
    paths.push_back(path);
    return true;
}

}  // namespace quorinapp
