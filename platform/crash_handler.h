#pragma once
// Last words of a crashing process: on SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT or std::terminate the text of the registered source is written to
// standard error, then the signal's default action ends the process.

namespace platform {

// Must be async-signal-safe: it runs inside the signal handler.
using CrashTextFn = const char* (*)();

void setCrashTextSource(CrashTextFn fn);
void installCrashHandler();

}  // namespace platform
