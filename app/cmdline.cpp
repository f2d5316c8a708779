/*
 * Helpers over IniFileWx for the start and end of a run. parseCommandLine and applyCommandLine
 * write the switches into [general], and readTraceConfig reads that section back. For "-v" to turn
 * tracing on, applyCommandLine must therefore run before readTraceConfig. configWritable, fullPath
 * and writeConfigAtEnd serve the final save of the configuration.
 */
#include "app/cmdline.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/inifilewx.h"
#include "base/qr_trace.h"
#include "platform/text.h"

namespace quorinapp {

CommandLine parseCommandLine(const std::vector<std::string>& args) {
    CommandLine cmd;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Example: {"-L", "de", "-v"} gives language "de" and verbose on. A trailing "-l" with no
        // value after it is ignored.
        if (platform::equalsNoCase(arg, "-l") && i + 1 < args.size()) {
            const std::string& value = args[i + 1];
            if (!value.empty() && value[0] != '-') {
                cmd.hasLanguage = true;
                cmd.language = value;
            }
        }
        if (platform::equalsNoCase(arg, "-v")) cmd.verbose = true;
    }
    return cmd;
}

void applyCommandLine(const CommandLine& cmd, IniFileWx* config) {
    if (config == nullptr) return;
    // Overwrites the stored value, so the command line wins over what the file held.
    if (cmd.hasLanguage) config->replace("general", "language", cmd.language.c_str());
    if (cmd.verbose) config->replace("general", "logging", "1");
}

int readTraceConfig(IniFileWx* config, int* level) {
    if (config == nullptr) return -1;
    std::string logging = config->get("general", "logging");
    if (logging.empty()) return 0;
    // atoi gives 0 for text such as "yes", yet the function still returns 1.
    if (level) *level = std::atoi(logging.c_str());
    std::string server = config->get("general", "udpserver");
    if (!server.empty()) setLogUdpServer(server.c_str());
    std::string port = config->get("general", "udpport");
    if (!port.empty()) log_udpPort = std::atoi(port.c_str());
    return 1;
}

SynthConfig readSynthConfig(IniFileWx* config) {
    SynthConfig s;
    if (config == nullptr) return s;
    s.soundFont = config->get("synth", "soundfont");
    s.audioDriver = config->get("synth", "driver");
    s.wavFile = config->get("synth", "wavfile");
    std::string gain = config->get("synth", "gain");
    if (!gain.empty()) {
        char* end = nullptr;
        double g = std::strtod(gain.c_str(), &end);
        // Example: "2.5x" gives 2.5, because at least one character must parse and nothing more is
        // checked. "abc" and "11" keep the default -1.
        if (end != gain.c_str() && g >= 0 && g <= 10) s.gain = g;
    }
    return s;
}

bool configWritable(const std::string& path) {
    // Any error other than a missing file, such as no permission on a directory of the path,
    // counts as not writable.
    if (access(path.c_str(), F_OK) != 0) return errno == ENOENT;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char probe[1];
    // Reading one byte proves read access. An empty file reads nothing without an error, so it
    // counts as writable.
    std::fread(probe, 1, 1, f);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string fullPath(const std::string& name) {
    if (name.empty() || name[0] == '/') return name;
    // getcwd with a null buffer and size 0 allocates the text itself, hence the free below.
    char* cwd = getcwd(nullptr, 0);
    if (cwd == nullptr) return name;
    std::string path = cwd;
    std::free(cwd);
    // Example: working directory "/opt/q" and "q.ini" give "/opt/q/q.ini". With working directory
    // "/", no second slash is added.
    return path + (path.empty() || path.back() != '/' ? "/" : "") + name;
}

std::string writeConfigAtEnd(IniFileWx* config, const std::string& path, int* count) {
    if (count) *count = 0;
    if (config == nullptr) return "";
    // Both error sources are cleared first and errno is saved right after the write, so the reason
    // belongs to this write and not to an earlier call.
    platform::clearLastFileError();
    errno = 0;
    const int written = config->write(path.c_str());
    const int err = errno;
    if (count) *count = written < 0 ? 0 : written;
    if (written >= 0) return "";
    std::string reason = platform::lastFileError();
    // The platform's own message comes first, then the system text for errno, then a fixed text.
    if (reason.empty()) reason = err != 0 ? std::strerror(err) : "write failed";
    return "Could not write " + path + ": " + reason +
           ". The settings of this run are lost; the old file is kept.";
}

}  // namespace quorinapp
