#pragma once
// The song settings file: the playing settings typed for one song, as lines
// "key=value" in a fixed order. No widgets: the window copies its fields in
// and out. Texts are UTF-8; files are read as UTF-8, else Latin-1, with
// CR LF or LF line ends alike.
#include <string>

namespace quorinapp {

// The keys after "filename", in the order they are written.
enum SettingsKey {
    KEY_CONTROLLER,
    KEY_DYNAMICS,
    KEY_SPEED,
    KEY_TRANSPOSE,
    KEY_ENDBAR,
    KEY_FILTER,
    KEY_STARTBAR,
    KEY_VOLUME,
    KEY_COUNTIN,
    KEY_LOOPS,
    KEY_RITARDANDO,
    KEY_COUNT
};

const char* settingsKeyName(SettingsKey key);

struct SongSettings {
    // The song the file is written for, its "filename" line; empty when a
    // file read names none.
    std::string fileName;
    std::string values[KEY_COUNT];
    // Set by parsing for the keys the file named.
    bool present[KEY_COUNT] = {};

    // The file's text.
    std::string format() const;
    // Reads the lines of text: each line is split at "=" into tokens, which
    // are taken in pairs of key and value (a pair whose key is empty is
    // skipped token by token); keys are matched exactly, unknown ones
    // ignored, and a value ends at the next "=".
    static SongSettings parse(const std::string& text);
};

// The end-bar field once the bar count of a loaded song is known: an end bar
// restored from the song's settings file ("12", "12:3") stays where its bar
// lies within the song (1 to bars); anything else, and no restored end bar
// (empty), gives way to barCount, the text of the count.
std::string endBarAfterLoad(const std::string& restored, int bars, const std::string& barCount);

// Whether settings read from a file belong to the song at songPath: a file
// that names no song belongs to the song whose base name it bears; otherwise
// the file's name in its "filename" line and that of songPath (without their
// folders, ASCII case aside) agree. The settings of a.mid are not those of
// a.abc, though both share a.int.
bool settingsBelongTo(const SongSettings& stored, const std::string& songPath);

// 0 when written; -1 when the file cannot be written (the old file is kept),
// with the reason in *error; SETTINGS_OF_ANOTHER_SONG when the file at path
// holds the settings of another song (settingsBelongTo settings.fileName
// fails): that file stays as it is.
const int SETTINGS_OF_ANOTHER_SONG = -2;
int writeSongSettings(const std::string& path, const SongSettings& settings,
                      std::string* error = nullptr);
// 0 and *settings filled; -1 when there is no such file, -2 when it cannot be
// read (*settings unchanged, the reason in *error).
int readSongSettings(const std::string& path, SongSettings* settings, std::string* error = nullptr);

}  // namespace quorinapp
