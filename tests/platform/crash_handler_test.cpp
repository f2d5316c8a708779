/*
 * Checks the installed crash handler in forked children: for raised signals, abort, an uncaught
 * exception, terminate and a real memory fault, each child must write the crash text and a newline
 * to standard error and still die of the expected signal. crashChild routes the child's standard
 * error into a pipe, reads it until the child is gone, then takes the signal from the wait status.
 * Without a text source the child must write nothing yet die the same way.
 */
#include "platform/crash_handler.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>

namespace {

const char* lastWords() { return "Unhandled Exception! Last procedure=X 1|X|||||||||||"; }

// signal stays 0 when the child exits normally or no pipe was made, and that fails every case.
struct Outcome {
    std::string err;
    int signal = 0;
};

// Runs crash in a child process with the handler installed and collects
// what it wrote to standard error and the signal that ended it.
Outcome crashChild(const std::function<void()>& crash, bool withText = true) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        platform::setCrashTextSource(withText ? lastWords : nullptr);
        platform::installCrashHandler();
        // Nothing may catch what the child throws: an exception leaving a
        // noexcept function ends in std::terminate.
        [&]() noexcept { crash(); }();
        // Reached only if the crash returned, so the exit status carries no signal.
        _exit(0);
    }
    // Closing the parent's copy of the write end lets read see end of file once the child is gone.
    close(fds[1]);
    Outcome out;
    char buf[512];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) out.err.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) out.signal = WTERMSIG(status);
    return out;
}

}  // namespace

TEST(CrashHandler, WritesTextThenDiesOfTheSignal) {
    struct Case {
        const char* name;
        int signal;
        std::function<void()> crash;
    } cases[] = {
        {"raise SEGV", SIGSEGV, [] { raise(SIGSEGV); }},
        {"raise BUS", SIGBUS, [] { raise(SIGBUS); }},
        {"raise FPE", SIGFPE, [] { raise(SIGFPE); }},
        {"raise ILL", SIGILL, [] { raise(SIGILL); }},
        {"abort", SIGABRT, [] { std::abort(); }},
        {"uncaught exception", SIGABRT, [] { throw std::runtime_error("boom"); }},
        {"terminate", SIGABRT, [] { std::terminate(); }},
        {"real fault", SIGSEGV,
         [] {
             // A page with no access, so the write below faults for real instead of through a
             // raised signal.
             void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
             *static_cast<volatile int*>(page) = 1;
         }},
    };
    for (const auto& c : cases) {
        Outcome out = crashChild(c.crash);
        EXPECT_EQ(out.signal, c.signal) << c.name;
        EXPECT_EQ(out.err, std::string(lastWords()) + "\n") << c.name;
    }
}

TEST(CrashHandler, NoTextSourceStillEndsWithTheSignal) {
    Outcome out = crashChild([] { raise(SIGSEGV); }, false);
    EXPECT_EQ(out.signal, SIGSEGV);
    EXPECT_EQ(out.err, "");
}
