/*
 * Builds the command texts and file names the File menu needs, and checks paths before they are
 * sent to the command server. The stat-based checks tell regular entries, directories and any
 * entry at all apart. canTravel rejects values that the server's splitting at "=" and line ends
 * would cut. The dialog helpers parse the '|'-separated wildcard: fileDialogFilter gives each
 * lower-case pattern an upper-case twin through bothCases, and withDialogExtension appends the
 * wildcard's first "*.ext" extension to a save path whose name ends in none of them.
 */
#include "app/FileCommands.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "engine/midiutils.h"
#include "platform/text.h"

namespace quorinapp {

bool canTravel(const std::string& value) {
    return value.find_first_of("=\n\r") == std::string::npos;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool directoryExists(const std::string& path) {
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool pathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow a symbolic link, so a dangling link still counts here, while
    // fileExists and directoryExists, which use stat, report false for it.
    return !path.empty() && ::lstat(path.c_str(), &st) == 0;
}

std::string mixCommand(const std::string& path, unsigned bar, unsigned beat) {
    return "MIX=" + path + "=" + std::to_string(bar) + "=" + std::to_string(beat);
}

std::string dumpName(const std::string& songPath) {
    return midiUtils::basename(songPath.c_str()) + ".dmp";
}

std::string settingsFileName(const std::string& songDir, const std::string& songPath) {
    std::string dir = songDir.empty() ? std::string(".") : platform::toLocalPath(songDir);
    // The slash is added only when missing, so "songs" and "songs/" both give "songs/x.int".
    if (dir.back() != '/') dir += '/';
    return dir + midiUtils::basename(songPath.c_str()) + ".int";
}

namespace {

// "*.mid" gives "*.mid;*.MID"; a pattern whose other case is listed already
// or that has no letters stays alone.
std::string bothCases(const std::string& patterns) {
    std::vector<std::string> list;
    size_t start = 0;
    while (true) {
        size_t end = patterns.find(';', start);
        // With end at npos, substr takes the rest of the string; an empty piece between ";;" is
        // kept. "*.mid;*.midi" gives "*.mid" and "*.midi".
        list.push_back(patterns.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    std::string out;
    for (const std::string& one : list) {
        if (!out.empty()) out += ';';
        out += one;
        std::string upper = platform::toUpperAscii(one);
        // Only patterns that are all lower case and contain a letter get a twin: "*.Mid" and "*"
        // stay alone, and "*.mid" gets no twin when "*.MID" is listed already.
        if (one == platform::toLowerAscii(one) && upper != one &&
            std::find(list.begin(), list.end(), upper) == list.end()) {
            out += ';' + upper;
        }
    }
    return out;
}

}  // namespace

std::string withDialogExtension(const std::string& path, const std::string& wildcard) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // A name that is empty (trailing slash), "." or ".." refers to a directory, so no extension is
    // added.
    if (name.empty() || name == "." || name == "..") return path;
    // The patterns: the part after the first '|'.
    const size_t bar = wildcard.find('|');
    if (bar == std::string::npos) return path;
    std::string patterns = wildcard.substr(bar + 1);
    const size_t nextBar = patterns.find('|');
    // Only the first description|patterns pair counts; any later pairs are cut off.
    if (nextBar != std::string::npos) patterns.resize(nextBar);
    std::string first;
    size_t start = 0;
    // The test is "<=" so that the piece after the last ';' is read too; at the end, end equals
    // size, start becomes size+1 and the loop stops.
    while (start <= patterns.size()) {
        size_t end = patterns.find(';', start);
        if (end == std::string::npos) end = patterns.size();
        std::string pattern = patterns.substr(start, end - start);
        start = end + 1;
        // Pieces not of the form "*.x", such as "*" or "*.", are skipped; ext keeps the dot, so
        // "*.mid" gives ".mid".
        if (pattern.rfind("*.", 0) != 0 || pattern.size() < 3) continue;
        const std::string ext = pattern.substr(1);
        if (first.empty()) first = ext;
        // With "*.mid;*.midi", "song.MIDI" matches ".midi" and stays as it is, while "song"
        // becomes "song.mid". A name that is only the extension, such as ".mid", is not longer
        // than ext and gets ".mid" appended.
        if (name.size() > ext.size() && platform::hasExtensionNoCase(name, ext)) return path;
    }
    return first.empty() ? path : path + first;
}

std::string fileDialogFilter(const std::string& text, const std::string& wildcard) {
    // "MIDI files" and " (*.mid)|*.mid" join to "MIDI files (*.mid)|*.mid"; even-numbered pieces
    // are descriptions, odd ones patterns, so the result is "MIDI files (*.mid)|*.mid;*.MID".
    std::string filter = text + wildcard;
    // Descriptions and patterns alternate, separated by '|'.
    std::string out;
    size_t start = 0;
    bool pattern = false;
    while (true) {
        size_t end = filter.find('|', start);
        std::string part =
            filter.substr(start, end == std::string::npos ? std::string::npos : end - start);
        out += pattern ? bothCases(part) : part;
        if (end == std::string::npos) break;
        out += '|';
        start = end + 1;
        pattern = !pattern;
    }
    return out;
}

}  // namespace quorinapp
