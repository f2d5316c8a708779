#include "platform/crash_handler.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace platform {

namespace {

std::atomic<CrashTextFn> textSource{nullptr};
volatile sig_atomic_t crashing = 0;
const int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeAll(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

// Only the first crash speaks; a fault inside the report goes straight on
// to the default action.
void report() {
    if (crashing) return;
    crashing = 1;
    CrashTextFn fn = textSource.load();
    const char* text = fn ? fn() : nullptr;
    if (text) {
        writeAll(text);
        writeAll("\n");
    }
}

void onSignal(int sig) {
    int saved = errno;
    report();
    signal(sig, SIG_DFL);
    raise(sig);
    errno = saved;
}

void onTerminate() {
    report();
    signal(SIGABRT, SIG_DFL);
    std::abort();
}

}  // namespace

void setCrashTextSource(CrashTextFn fn) { textSource.store(fn); }

void installCrashHandler() {
    // A stack overflow leaves no stack for the handler; give this thread a
    // spare one.
    static char* altStack = nullptr;
    if (!altStack) {
        size_t size = SIGSTKSZ < 65536 ? 65536 : SIGSTKSZ;
        altStack = static_cast<char*>(std::malloc(size));
        if (altStack) {
            stack_t ss{};
            ss.ss_sp = altStack;
            ss.ss_size = size;
            sigaltstack(&ss, nullptr);
        }
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_ONSTACK;
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
    std::set_terminate(onTerminate);
}

}  // namespace platform
