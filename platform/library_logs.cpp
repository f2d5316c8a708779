/*
 * Routes the log output of FluidSynth, ALSA and JACK into logLine, with each line prefixed by the
 * library's name. routeLibraryLogs installs the handlers once per process, and the ALSA and JACK
 * setters are found by dlsym and skipped when absent.
 */
#include "platform/library_logs.h"

#include <dlfcn.h>
#include <fluidsynth.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/log.h"

namespace platform {

namespace {

void fluidLog(int level, const char* message, void*) {
    // Debug messages are dropped; levels 0 to 3 take their names from kNames, and any other level
    // is tagged "log".
    if (level == FLUID_DBG) return;
    static const char* const kNames[] = {"panic", "error", "warning", "info"};
    const char* name = level >= 0 && level < 4 ? kNames[level] : "log";
    logLine(std::string("FluidSynth ") + name + ": " + (message ? message : ""));
}

std::string vformat(const char* fmt, va_list args) {
    va_list copy;
    va_copy(copy, args);
    // The first pass, with a null buffer, measures the length on a copy, because a va_list is used
    // up once read. The second pass writes into one extra byte for the terminating null, which
    // resize then drops.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    // An encoding error (negative result) or empty output gives an empty string.
    if (n <= 0) return std::string();
    std::string text(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), fmt, args);
    text.resize(static_cast<size_t>(n));
    return text;
}

void alsaLog(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string text = fmt ? vformat(fmt, args) : std::string();
    va_end(args);
    std::string where = std::string(file ? file : "?") + ":" + std::to_string(line) + " " +
                        (function ? function : "?");
    // A nonzero err is appended as "(error N)".
    if (err != 0) text += " (error " + std::to_string(err) + ")";
    logLine("ALSA " + where + ": " + text);
}

void jackLog(const char* message) { logLine(std::string("JACK: ") + (message ? message : "")); }

// libasound and libjack are loaded with RtMidi and FluidSynth; their handler
// setters are looked up at run time so that we need not link them directly.
template <typename Fn>
Fn lookup(const char* name) {
    // RTLD_DEFAULT searches the libraries already loaded; a null result for an absent symbol makes
    // the caller skip that setter.
    return reinterpret_cast<Fn>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

void routeLibraryLogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level) {
            fluid_set_log_function(level, fluidLog, nullptr);
        }
        using AlsaHandler = void (*)(const char*, int, const char*, int, const char*, ...);
        if (auto set = lookup<int (*)(AlsaHandler)>("snd_lib_error_set_handler")) set(alsaLog);
        using JackHandler = void (*)(const char*);
        if (auto set = lookup<void (*)(JackHandler)>("jack_set_error_function")) set(jackLog);
        if (auto set = lookup<void (*)(JackHandler)>("jack_set_info_function")) set(jackLog);
    });
}

}  // namespace platform
