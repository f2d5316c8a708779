#pragma once
// A display of its own (Xvfb) with openbox managing it, so that the manager
// leaves the other tests' windows alone; ready once openbox has announced
// itself on the root window.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

extern char** environ;

namespace guitest {

class ManagedDisplay {
public:
    ManagedDisplay() {
        posix_spawn_file_actions_init(&quiet);
        posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
        if (!startServer()) return;
        // A manager that ends at its start (seldom, on a busy machine) is
        // started again.
        for (int attempt = 0; attempt < 3 && !managing; ++attempt) startManager();
    }
    ~ManagedDisplay() {
        for (pid_t child : {manager, xvfb}) {
            if (child > 0) {
                ::kill(child, SIGTERM);
                waitpid(child, nullptr, 0);
            }
        }
        posix_spawn_file_actions_destroy(&quiet);
    }
    ManagedDisplay(const ManagedDisplay&) = delete;
    ManagedDisplay& operator=(const ManagedDisplay&) = delete;

    // The display's name, ":<number>"; empty when Xvfb did not start.
    std::string name;
    bool managing = false;
    // The wait status of the last manager that ended at its start.
    int managerStatus = 0;

private:
    bool startServer() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        // Xvfb writes its display number to descriptor 3.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Without -noreset the server would reset as the last client leaves,
        // and a manager connecting at that moment would lose its connection.
        const char* args[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
        if (posix_spawnp(&xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(args), environ) !=
            0) {
            xvfb = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        pollfd pfd{fds[0], POLLIN, 0};
        ssize_t got = xvfb > 0 && poll(&pfd, 1, testutil::kPatienceMs) == 1
                          ? read(fds[0], number, sizeof number - 1)
                          : -1;
        close(fds[0]);
        if (got > 0) name = ":" + std::string(number, strcspn(number, "\n"));
        return !name.empty();
    }

    void startManager() {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
        env.push_back("DISPLAY=" + name);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        const char* args[] = {"openbox", nullptr};
        if (posix_spawnp(&manager, "openbox", &quiet, nullptr, const_cast<char**>(args),
                         envp.data()) != 0) {
            manager = -1;
            return;
        }
        // The manager announces itself on the root window.
        const bool canAsk = std::system("command -v xprop >/dev/null") == 0;
        const std::string ask = "xprop -display " + name +
                                " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'";
        testutil::waitUntil([&] {
            if (waitpid(manager, &managerStatus, WNOHANG) == manager) {
                manager = -1;
                return true;
            }
            if (!canAsk) {
                usleep(1000000);
                managing = true;
            } else {
                managing = std::system(ask.c_str()) == 0;
                if (!managing) usleep(100000);
            }
            return managing;
        });
    }

    posix_spawn_file_actions_t quiet;
    pid_t xvfb = -1;
    pid_t manager = -1;
};

}  // namespace guitest
