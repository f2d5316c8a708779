#pragma once
// The texts the File menu sends to the command server and the checks a path
// passes before it is sent. No widgets: the window shows the boxes.
#include <string>

namespace quorinapp {

// Results of the window's load and save routines besides those of a send.
const int FILE_MISSING = -99;   // load: no file at the path
const int FILE_EXISTS = -99;    // save: a file is already there
const int PATH_REFUSED = -98;   // the path cannot travel in a command
const int NOT_CONNECTED = -97;  // the window holds no connection

// Message numbers of the boxes for these cases, and the texts shown while the
// language file lacks them.
const int MSG_PATH_REFUSED = 184;
const char* const TEXT_PATH_REFUSED =
    "This path cannot be used, because it contains \"=\" or a line break: ";
const int MSG_SETTINGS_NOT_WRITTEN = 185;
const char* const TEXT_SETTINGS_NOT_WRITTEN = "Cannot write the song settings file: ";

// The server splits every command at "=" and at line ends, so a value (a
// path, a text) holding one would arrive cut: a path could name another file,
// a text could shift the numbers after it. Spaces and any other character,
// UTF-8 included, travel unchanged.
bool canTravel(const std::string& value);

// Something that is no directory is at path.
bool fileExists(const std::string& path);
bool directoryExists(const std::string& path);
// Anything at all is at path.
bool pathExists(const std::string& path);

// "MIX=<path>=<bar>=<beat>".
std::string mixCommand(const std::string& path, unsigned bar, unsigned beat);

// Name of the dump of a song: its file name without directory and last
// extension, then ".dmp" (my.song.mid gives my.song.dmp).
std::string dumpName(const std::string& songPath);

// The song settings file of songPath in songDir (the working directory when
// empty): songDir/<file name without its last extension>.int. Windows-style
// ".\dir" folders are taken as "./dir".
std::string settingsFileName(const std::string& songDir, const std::string& songPath);

// The file dialog filter: text followed by wildcard ("MIDI files" and
// " (*.mid)|*.mid"). File names are case-sensitive here, so every pattern
// "*.ext" also matches "*.EXT".
std::string fileDialogFilter(const std::string& text, const std::string& wildcard);

// The path a save dialog with this wildcard (" (*.mid, *.midi)|*.mid;*.midi")
// writes: a file name that ends in none of its extensions (in any case) gets
// the first one, so the load dialogs' filters show the file. A path without a
// file name stays as it is.
std::string withDialogExtension(const std::string& path, const std::string& wildcard);

}  // namespace quorinapp
