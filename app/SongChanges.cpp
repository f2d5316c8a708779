/*
 * Tracks unsaved changes with counters. edits_ counts edits, savedAt_ is the edit count the last
 * save covers, and version_ grows on anything that may change the song. writes_ links each WRITE
 * or DUMP sent to its later "Written" answer by path.
 */
#include "app/SongChanges.h"

namespace quorinapp {

namespace {

std::string keywordOf(const std::string& commandText) {
    // Text without '=' yields the whole text, because find gives npos.
    return commandText.substr(0, commandText.find('='));
}

std::string valueOf(const std::string& commandText) {
    const size_t eq = commandText.find('=');
    return eq == std::string::npos ? std::string() : commandText.substr(eq + 1);
}

std::string fileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool isEditCommand(const std::string& commandText) {
    // Keywords match exactly and with case, so "settempo=1" is no edit.
    static const char* const kEdits[] = {"MAKEMETRO", "CHANGEPRG",  "MIX",      "ADDTEXT",
                                         "SETVOLUME", "SETTEMPO",   "SETMEASURE", "LEGATO",
                                         "COPYCHANNEL", "ADDCONTROLLER"};
    const std::string keyword = keywordOf(commandText);
    for (const char* edit : kEdits) {
        if (keyword == edit) return true;
    }
    return false;
}

void SongChanges::sent(const std::string& commandText) {
    if (isEditCommand(commandText)) {
        ++edits_;
        ++version_;
        return;
    }
    const std::string keyword = keywordOf(commandText);
    // Keyed by everything after the first '=': "WRITE=/a.mid" goes under "/a.mid". A second write
    // to the same path overwrites the count.
    if (keyword == "WRITE" || keyword == "DUMP") writes_[valueOf(commandText)] = edits_;
}

void SongChanges::fileAccepted(const std::string& path, const std::string& editorResult) {
    // Only the file names are compared, folders aside and case kept.
    if (fileNameOf(path) == fileNameOf(editorResult)) {
        ++edits_;
        ++version_;
    } else {
        replaced();
    }
}

void SongChanges::replaced() {
    ++version_;
    savedAt_ = edits_;
    writes_.clear();
}

void SongChanges::written(const std::string& path) {
    auto it = writes_.find(path);
    if (it == writes_.end()) return;
    // Edits sent after the write are not in the file.
    if (it->second > savedAt_) savedAt_ = it->second;
    writes_.erase(it);
}

}  // namespace quorinapp
