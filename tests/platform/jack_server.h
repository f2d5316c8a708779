#pragma once
// A private JACK server with the dummy backend for tests of real port I/O,
// and the lookup of the ports that test clients make on it. Either JACK server
// (jackd1 or jackd2) serves; without a jackd program the tests skip.
//
// On a busy machine: the server gives its clients as long as the tests wait
// (by default jackd1 throws out a client whose cycle ends 0.5 s late or that
// answers a connection event 2 s late, and all its later messages are lost),
// and a test waits for a new connection to run before it sends (jackd2 runs
// it only from a later cycle on, so a message sent at once can go out
// unconnected).
#include <RtMidi.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/rtmidi_support.h"
#include "tests/common/test_util.h"

namespace jacktest {

inline const char* const kJackd = "/usr/bin/jackd";

class JackServer {
public:
    // Starts "jackd -n <name> -t <patience> -r -d dummy -r 44100 -p <period>"
    // (no real-time scheduling) and waits until it takes clients; false when
    // there is no jackd or it ends or never answers.
    bool start(const char* period = "512", const char* prefix = "quorin-test-") {
        if (access(kJackd, X_OK) != 0) return false;
        name_ = prefix + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        const std::string timeoutMs = std::to_string(testutil::kPatienceMs);
        std::vector<std::string> args = {kJackd,  "-n", name_,   "-t", timeoutMs, "-r",  "-d",
                                         "dummy", "-r", "44100", "-p", period};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The server must not outlive a test that is killed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execv(kJackd, argv.data());
            _exit(127);
        }
        // Where the server's request socket appears: jackd1 and jackd2 put it
        // in different places. Once it is there, the server is up when a
        // client gets in.
        const std::string uid = std::to_string(getuid());
        const std::string sockets[] = {"/dev/shm/jack-" + uid + "/" + name_ + "/jack_0",
                                       "/dev/shm/jack_" + name_ + "_" + uid + "_0"};
        bool up = false;
        testutil::waitUntil([&] {
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            if (access(sockets[0].c_str(), F_OK) != 0 && access(sockets[1].c_str(), F_OK) != 0) {
                return false;
            }
            jack_client_t* client = jack_client_open("QuorinTestProbe", JackNoStartServer, nullptr);
            if (client == nullptr) return false;
            jack_client_close(client);
            up = true;
            return true;
        });
        return up;
    }

    ~JackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            for (int i = 0; i < 40 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (i == 39) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                }
            }
        }
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

// The full name of the port of this server whose name ends in suffix; "" when none.
inline std::string findPort(bool input, const std::string& suffix) {
    for (const auto& name : platform::listRtMidiPorts(RtMidi::UNIX_JACK, input)) {
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return name;
        }
    }
    return std::string();
}

// Waits until the server runs a connection of the port with this full name:
// the server's own list of its connections, which jackd2 fills only when the
// graph with the connection has become the one its cycles run.
inline bool waitForConnection(const std::string& portName) {
    jack_client_t* client = jack_client_open("QuorinTestWatch", JackNoStartServer, nullptr);
    if (client == nullptr) return false;
    const bool connected = testutil::waitUntil([&] {
        jack_port_t* port = jack_port_by_name(client, portName.c_str());
        if (port == nullptr) return false;
        const char** peers = jack_port_get_all_connections(client, port);
        if (peers == nullptr) return false;
        jack_free(peers);
        return true;
    });
    jack_client_close(client);
    return connected;
}

}  // namespace jacktest
