#pragma once
// Start-up settings of the application that need no widgets: the command line
// and the trace keys of the configuration.
#include <string>
#include <vector>

class IniFileWx;

namespace quorinapp {

// What the command line asks for. Switches are compared without letter case.
struct CommandLine {
    // "-l" followed by a code: the code (the last one wins).
    bool hasLanguage = false;
    std::string language;
    // "-v": tracing on for this run.
    bool verbose = false;
};

// args without the program name. The value after "-l" is examined again as a
// switch, so "-l -v" turns tracing on; a value that is itself a switch (it
// begins with '-') is not taken as a language code.
CommandLine parseCommandLine(const std::vector<std::string>& args);

// Stores the command line into [general] of the configuration: language,
// and logging "1" for "-v".
void applyCommandLine(const CommandLine& cmd, IniFileWx* config);

// The trace keys of [general]: -1 without a configuration; 0 when logging is
// missing or empty (udpserver and udpport are then not read); 1 when logging
// has a value, which goes to *level. udpserver and udpport set the trace
// receiver (log_udpServer, log_udpPort) when they are not empty.
int readTraceConfig(IniFileWx* config, int* level);

// Settings of the built-in synthesizer from the section [synth] (keys
// soundfont, driver, wavfile, gain); missing keys keep the defaults.
struct SynthConfig {
    std::string soundFont;
    std::string audioDriver;
    std::string wavFile;
    double gain = -1;  // negative: default
};
SynthConfig readSynthConfig(IniFileWx* config);

// Whether the configuration file at path may be written back at the end: true
// when it is missing or could be read. A file that exists but cannot be read
// is left alone, so a run never replaces it by an empty map.
bool configWritable(const std::string& path);

// name with the working directory before it when it is relative (name alone
// when the working directory cannot be had).
std::string fullPath(const std::string& name);

// Writes the configuration to path at the end of a run; a failed write keeps
// the old file. "" when written, else what the user is told: the file and the
// system's reason. *count gets the number of entries written.
std::string writeConfigAtEnd(IniFileWx* config, const std::string& path, int* count);

}  // namespace quorinapp
