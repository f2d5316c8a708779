#pragma once
// A private JACK server with the dummy backend for tests of real port I/O,
// and the lookup of the ports that test clients make on it. Either JACK server
// (jackd1 or jackd2) serves; without a jackd program the tests skip.
//
// Test programs take turns with JACK: one test server of this user, with its
// clients, at a time. Servers of different names are not independent under
// jackd2: a client's notification socket is named after the client and the
// user only, every client maps one metadata database of the user that each
// server deletes as it ends, and the table of running servers has eight
// places, of which a killed server keeps its own until a server of the same
// name starts again. Side by side, servers refused each other's clients and
// clients crashed in libjack and in the database.
//
// On a busy machine: the server gives its clients as long as the tests wait
// (by default jackd1 throws out a client whose cycle ends 0.5 s late or that
// answers a connection event 2 s late, and all its later messages are lost),
// jackd2 runs in sync mode (in its default mode a cycle does not wait for a
// late client, whose messages are then lost or handed over twice; jackd1
// takes the option and always waits), and a test waits for a new connection
// to run before it sends (jackd2 runs it only from a later cycle on, so a
// message sent at once can go out unconnected).
#include <RtMidi.h>
#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/rtmidi_support.h"
#include "tests/common/test_util.h"
#include "tests/platform/jack_server_table.h"

namespace jacktest {

inline const char* const kJackd = "/usr/bin/jackd";

// Only a hang holds a turn this long: a test holds it for its own run.
constexpr std::chrono::minutes kTurnLimit{10};

// True where a JACK server program is installed.
inline bool jackdInstalled() { return access(kJackd, X_OK) == 0; }

// This user's turn with JACK: an flock on a file of the user beside JACK's
// own files, held until destruction (the kernel drops it if the process dies).
//
// The file also names the process of the holder's server while one runs. A
// killed test program's server gives the turn back as it exits, before its new
// parent has reaped it, and JACK counts a server of the name as active while
// its process exists, a zombie included; so the next holder waits for that
// process to be gone before it goes on.
class JackTurn {
public:
    JackTurn() = default;
    JackTurn(const JackTurn&) = delete;
    JackTurn& operator=(const JackTurn&) = delete;
    ~JackTurn() {
        if (fd_ >= 0) close(fd_);
    }

    // Waits until the turn is this one's and the server of the previous holder
    // is gone; false (with failure()) when either never comes.
    bool take() {
        if (fd_ >= 0) return true;
        const std::string path = "/dev/shm/quorin-jack-tests-" + std::to_string(getuid()) + ".lock";
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) {
            failure_ = "cannot open " + path + ": " + strerror(errno);
            return false;
        }
        if (!testutil::waitUntil([&] { return flock(fd, LOCK_EX | LOCK_NB) == 0; }, kTurnLimit)) {
            close(fd);
            failure_ = "other test programs held JACK all along";
            return false;
        }
        const pid_t last = recordedServer(fd);
        // As JACK itself judges: a process that exists and cannot be signalled
        // belongs to another user, so it is not the server.
        if (last > 0 && !testutil::waitUntil([&] { return kill(last, 0) != 0; })) {
            close(fd);
            failure_ = "the JACK server (process " + std::to_string(last) +
                       ") of a test program that ended without stopping it is still there" +
                       processState(last);
            return false;
        }
        fd_ = fd;
        forgetServer();
        return true;
    }

    const std::string& failure() const { return failure_; }

    // The descriptor that holds the turn; a server that keeps it open keeps
    // the turn until it has ended too.
    int fd() const { return fd_; }

    // Notes the calling process as the holder's server. For the child of a
    // fork in a program with threads: it calls only async-signal-safe functions.
    static bool recordServer(int fd) {
        char text[24];
        size_t start = sizeof text;
        text[--start] = '\n';
        for (long pid = getpid(); pid > 0 && start > 0; pid /= 10) {
            text[--start] = static_cast<char>('0' + pid % 10);
        }
        const size_t size = sizeof text - start;
        return ftruncate(fd, 0) == 0 &&
               pwrite(fd, text + start, size, 0) == static_cast<ssize_t>(size);
    }

    // Once the holder's server has been reaped. A record left behind only
    // makes the next holder look for a process.
    bool forgetServer() { return fd_ >= 0 && ftruncate(fd_, 0) == 0; }

private:
    static pid_t recordedServer(int fd) {
        char text[24] = {};
        if (pread(fd, text, sizeof text - 1, 0) <= 0) return 0;
        return static_cast<pid_t>(std::strtol(text, nullptr, 10));
    }

    // What /proc tells of the process: whether it is a zombie, and its parent.
    static std::string processState(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string stat;
        std::getline(in, stat);
        const size_t close = stat.rfind(')');
        std::istringstream rest(close == std::string::npos ? std::string()
                                                           : stat.substr(close + 1));
        std::string state;
        long parent = 0;
        if (!(rest >> state >> parent)) return std::string();
        const std::string what =
            state == "Z" ? "a zombie that its parent has not reaped" : "in state " + state;
        return ": " + what + " (parent process " + std::to_string(parent) + ")";
    }

    int fd_ = -1;
    std::string failure_;
};

// Where the server program and JACK's table of servers are; the tests of the
// helper's own failures put stand-ins there.
struct JackPlaces {
    std::string jackd = kJackd;
    std::string serverTable;  // empty: the installed JACK's own
};

class JackServer {
public:
    explicit JackServer(JackPlaces places = {}) : places_(std::move(places)) {}
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Takes this user's turn with JACK, starts "jackd -n <prefix>server
    // -t <patience> -r --sync -d dummy -r 44100 -p <period>" (no real-time
    // scheduling) and waits until it takes clients. False when there is no
    // jackd, the turn never comes, or the server ends or never answers;
    // failure() says which, with the server's own output, and when JACK's
    // table of servers is full, how to free it.
    bool start(const char* period = "512", const char* prefix = "quorin-test-") {
        const char* jackd = places_.jackd.c_str();
        if (access(jackd, X_OK) != 0) return fail("no JACK server program " + places_.jackd);
        if (!turn_.take()) return fail(turn_.failure());
        // One name for every run: a server of the same name takes back the
        // place in the server table and the files that a killed one left.
        name_ = std::string(prefix) + "server";
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        // The server's output goes to a file that only its descriptors name.
        char outPath[] = "/tmp/quorin-jackd-XXXXXX";
        out_ = mkostemp(outPath, O_CLOEXEC);
        if (out_ < 0) {
            return fail(std::string("no file for the server's output: ") + strerror(errno));
        }
        unlink(outPath);
        const std::string timeoutMs = std::to_string(testutil::kPatienceMs);
        std::vector<std::string> args = {jackd, "-n",    name_, "-t",    timeoutMs, "-r",  "--sync",
                                         "-d",  "dummy", "-r",  "44100", "-p",      period};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return fail(std::string("fork failed: ") + strerror(errno));
        if (pid_ == 0) {
            // The server must not outlive a test that is killed, and the next
            // test's server must not start before this one has ended.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            fcntl(turn_.fd(), F_SETFD, 0);
            const int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
            dup2(devnull, 0);
            dup2(out_, 1);
            dup2(out_, 2);
            if (!JackTurn::recordServer(turn_.fd())) {
                static const char kNoRecord[] = "cannot note the server in the turn's file\n";
                [[maybe_unused]] const ssize_t n = write(2, kNoRecord, sizeof kNoRecord - 1);
                _exit(126);
            }
            execv(jackd, argv.data());
            _exit(127);
        }
        // Where the server's request socket appears: jackd1 and jackd2 put it
        // in different places. Once it is there, the server is up when a
        // client gets in.
        const std::string uid = std::to_string(getuid());
        const std::string sockets[] = {"/dev/shm/jack-" + uid + "/" + name_ + "/jack_0",
                                       "/dev/shm/jack_" + name_ + "_" + uid + "_0"};
        int status = 0;
        bool ended = false;
        bool up = false;
        testutil::waitUntil([&] {
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                ended = true;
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
        if (up) return true;
        if (ended) turn_.forgetServer();
        const std::string said = output();
        if (ended && saysTableIsFull(said)) {
            return fail(tableFullMessage(places_.serverTable) + "\nThe server's output:\n" + said);
        }
        const std::string what =
            ended ? "the JACK server ended (wait status " + std::to_string(status) + ")"
                  : std::string("the JACK server took no client");
        return fail(what + "; its output:\n" + said);
    }

    // Why start() failed.
    const std::string& failure() const { return failure_; }

    // The server's process while it runs.
    pid_t pid() const { return pid_; }

    ~JackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            if (!testutil::waitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            turn_.forgetServer();
        }
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
        if (out_ >= 0) close(out_);
    }

private:
    // jackd1 and jackd2 word it with a small and a capital letter.
    static bool saysTableIsFull(const std::string& said) {
        std::string lower = said;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return lower.find("too many servers already active") != std::string::npos;
    }

    bool fail(const std::string& why) {
        failure_ = why;
        return false;
    }

    std::string output() const {
        std::string text;
        char buffer[4096];
        ssize_t n;
        while ((n = pread(out_, buffer, sizeof buffer, static_cast<off_t>(text.size()))) > 0) {
            text.append(buffer, static_cast<size_t>(n));
        }
        return text;
    }

    JackPlaces places_;
    JackTurn turn_;  // released last, once the server has ended
    std::string name_;
    std::string failure_;
    int out_ = -1;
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
