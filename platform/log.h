#pragma once
// One-line diagnostics of the platform layer (audio and MIDI back ends, their
// libraries' own logs). The program routes them into its trace; with no sink
// installed they are dropped, never printed.
#include <functional>
#include <string>

namespace platform {

using LogSink = std::function<void(const std::string& line)>;

// Thread-safe; an empty sink removes the current one.
void setLogSink(LogSink sink);
void logLine(const std::string& line);

}  // namespace platform
