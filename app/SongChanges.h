#pragma once
// Whether the song the command server holds has changes that were not written
// to a file. The window tells it each command it sends and the answers that
// replace or write the song; it asks before the song is replaced. No widgets.
#include <map>
#include <string>

namespace quorinapp {

// The question asked before a song with such changes is replaced.
const char* const TEXT_DISCARD_CHANGES = "The song has changes that are not saved. Discard them?";

// True for a command text ("SETTEMPO=3:1:90", "MIX=/a.mid=1=1") that changes
// the song in memory.
bool isEditCommand(const std::string& commandText);

class SongChanges {
public:
    // A command goes to the server: an edit marks the song, a WRITE or DUMP
    // is remembered until its "Written" answer comes.
    void sent(const std::string& commandText);
    // The server took a song file: the event editor's result (editorResult,
    // its file name) is an edit, anything else a fresh song.
    void fileAccepted(const std::string& path, const std::string& editorResult);
    // The server replaced the song (import, metronome song).
    void replaced();
    // The server wrote a file at path; a WRITE or DUMP of the song clears the
    // mark of the edits sent before it.
    void written(const std::string& path);
    bool unsaved() const { return edits_ != savedAt_; }
    // Changes whenever the song itself may have changed (an edit sent, a
    // file taken, a replacement); settings, writes and saves leave it.
    unsigned long version() const { return version_; }

private:
    unsigned long version_ = 0;
    unsigned long edits_ = 0;
    unsigned long savedAt_ = 0;
    // Writes of the song waiting for their answer: path -> edits at the send.
    std::map<std::string, unsigned long> writes_;
};

}  // namespace quorinapp
