/*
 * Reads and writes the per-song settings text. format writes "filename" and then the keys in enum
 * order. parse decodes the text, splits it into lines, strips CR and hands each line to parseLine.
 * writeSongSettings refuses a regular file whose "filename" names another song and otherwise
 * writes atomically; readSongSettings checks the path, reads the whole file and parses it.
 */
#include "app/SongSettings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/text.h"

namespace quorinapp {

namespace {

// Indexed by SettingsKey, so this order must match the enum, for both writing and matching.
const char* const kKeyNames[KEY_COUNT] = {"controller", "dynamics", "speed",     "transpose",
                                          "endbar",     "filter",   "startbar",  "volume",
                                          "countin",    "loops",    "ritardando"};

std::vector<std::string> splitAt(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (true) {
        size_t end = text.find(sep, start);
        if (end == std::string::npos) {
            // There is always at least one part: "" gives {""}, and "a=" gives {"a",""}.
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

void parseLine(const std::string& line, SongSettings& settings) {
    std::vector<std::string> tokens = splitAt(line, '=');
    size_t i = 0;
    while (i < tokens.size()) {
        const std::string& key = tokens[i++];
        // An empty key consumes one token only: "=x=y" skips "" and then sets x to "y".
        if (key.empty()) continue;
        // A key without a value, such as "speed" alone, sets an empty value and still marks the
        // key present.
        std::string value = i < tokens.size() ? tokens[i++] : std::string();
        if (key == "filename") {
            settings.fileName = value;
            continue;
        }
        for (int k = 0; k < KEY_COUNT; ++k) {
            if (key == kKeyNames[k]) {
                // For a repeated key, the later value wins.
                settings.values[k] = value;
                settings.present[k] = true;
                break;
            }
        }
    }
}

// The last component of a path written with either kind of slash.
std::string nameInFolder(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the regular file at path (a link is not followed: a write replaces
// it) holds the settings of a song other than songPath.
bool holdsAnotherSong(const std::string& path, const std::string& songPath) {
    struct stat st;
    // A missing path, a link or any other non-regular file is not refused, so the write goes
    // ahead.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    SongSettings stored;
    // A file that cannot be read does not block the write either.
    return readSongSettings(path, &stored) == 0 && !settingsBelongTo(stored, songPath);
}

}  // namespace

bool settingsBelongTo(const SongSettings& stored, const std::string& songPath) {
    // A file that names no song belongs to any song.
    if (stored.fileName.empty()) return true;
    return platform::equalsNoCase(nameInFolder(stored.fileName), nameInFolder(songPath));
}

std::string endBarAfterLoad(const std::string& restored, int bars, const std::string& barCount) {
    // The bar is the part before ':': "12:3" gives "12".
    const std::string bar = restored.substr(0, restored.find(':'));
    // Only digits, ':' and blanks may appear, and the bar needs a digit, so " 12" passes.
    if (bar.empty() || restored.find_first_not_of("0123456789: ") != std::string::npos ||
        bar.find_first_of("0123456789") == std::string::npos) {
        return barCount;
    }
    long number = 0;
    for (char c : bar) {
        // Growth stops past bars, which avoids overflow. With bars 40, "999" reaches 99, stops
        // there and so gives barCount.
        if (c >= '0' && c <= '9' && number <= bars) number = number * 10 + (c - '0');
    }
    // "0" gives barCount as well, since bars count from 1.
    return number >= 1 && number <= bars ? restored : barCount;
}

const char* settingsKeyName(SettingsKey key) {
    // Any key out of range gives "".
    return key >= 0 && key < KEY_COUNT ? kKeyNames[key] : "";
}

std::string SongSettings::format() const {
    std::string text = "filename=" + fileName + "\n";
    for (int k = 0; k < KEY_COUNT; ++k) {
        text += kKeyNames[k];
        text += '=';
        text += values[k];
        text += '\n';
    }
    return text;
}

SongSettings SongSettings::parse(const std::string& text) {
    SongSettings settings;
    // Empty text yields the defaults without decoding.
    if (text.empty()) return settings;
    std::string decoded = platform::decodeText(text);
    std::vector<std::string> lines = splitAt(decoded, '\n');
    for (std::string& line : lines) {
        // The CR is stripped so that CR LF files parse like LF files.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        parseLine(line, settings);
    }
    return settings;
}

int writeSongSettings(const std::string& path, const SongSettings& settings, std::string* error) {
    if (holdsAnotherSong(path, settings.fileName)) {
        if (error) *error = "the file holds the settings of another song";
        return SETTINGS_OF_ANOTHER_SONG;
    }
    std::string why;
    // A file of the program's own: a link at its name is replaced, not followed.
    if (platform::writeFileAtomic(path, settings.format(), &why,
                                  platform::AtomicFile::Links::Replace)) {
        return 0;
    }
    if (error) *error = why;
    return -1;
}

int readSongSettings(const std::string& path, SongSettings* settings, std::string* error) {
    struct stat st;
    // -1 means a missing file or an empty path, and *error is left untouched.
    if (path.empty() || ::stat(path.c_str(), &st) != 0) return -1;
    if (S_ISDIR(st.st_mode)) {
        if (error) *error = "is a directory";
        return -2;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (error) *error = std::strerror(errno);
        return -2;
    }
    std::ostringstream content;
    content << in.rdbuf();
    // Only a bad stream counts as failure; an empty file parses to the defaults.
    if (in.bad()) {
        if (error) *error = "read error";
        return -2;
    }
    // A null settings pointer only checks that the file can be read.
    if (settings) *settings = SongSettings::parse(content.str());
    return 0;
}

}  // namespace quorinapp
