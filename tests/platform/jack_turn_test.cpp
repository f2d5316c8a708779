// The JACK test server of a test program that is killed, and the next one:
// the next server comes up once the killed one is gone, whether its program
// starts after the kill or already waits for the turn. A server that finds
// JACK's table of servers full says so and how to free it.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tests/common/test_util.h"
#include "tests/platform/jack_server.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

// What the helper program says, in lines that begin with "jack: ".
void say(const std::string& what) {
    const std::string line = "jack: " + what + "\n";
    [[maybe_unused]] const ssize_t n = write(1, line.data(), line.size());
}

// "hold" keeps its server until it is killed; "start" stops it and ends.
TEST(JackTurnHelper, DISABLED_Run) {
    const char* mode = std::getenv("QUORIN_JACK_HELPER");
    if (mode == nullptr) GTEST_SKIP();
    say("taking");
    jacktest::JackServer server;
    if (!server.start()) {
        say("failed " + server.failure());
        _exit(1);
    }
    say("up " + std::to_string(server.pid()));
    if (std::string(mode) == "hold") {
        for (;;) pause();
    }
}

// Reaps a process that was orphaned to this one, once it is this one's child
// and has ended; done too when it has gone otherwise.
void reapOrphan(pid_t pid) {
    testutil::waitUntil([&] {
        const pid_t got = waitpid(pid, nullptr, WNOHANG);
        return got == pid || (got < 0 && kill(pid, 0) != 0);
    });
}

// This test program again, running only the helper above. Killed at the end
// if it still runs, and its server reaped if it was orphaned to this process.
class Helper {
public:
    explicit Helper(const std::string& mode) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> args = {"/proc/self/exe",
                                         "--gtest_filter=JackTurnHelper.DISABLED_Run",
                                         "--gtest_also_run_disabled_tests"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = {"QUORIN_JACK_HELPER=" + mode};
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid_, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data()) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out_ = fds[0];
    }
    Helper(const Helper&) = delete;
    Helper& operator=(const Helper&) = delete;
    ~Helper() {
        if (pid_ > 0) kill9();
        if (server_ > 0) reapOrphan(server_);
        if (out_ >= 0) close(out_);
    }

    pid_t pid() const { return pid_; }
    const std::string& output() const { return got_; }

    // Waits until the helper's server is up; its process id, or -1.
    pid_t waitForServer(std::chrono::milliseconds limit) {
        std::string pid;
        if (waitFor("up ", limit, &pid)) server_ = static_cast<pid_t>(std::stol(pid));
        return server_;
    }

    // Reads until the helper has said a line that begins with word, or it
    // ended, or the limit passed; true with the rest of that line in *rest.
    bool waitFor(const std::string& word, std::chrono::milliseconds limit,
                 std::string* rest = nullptr) {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t at = got_.find("jack: " + word);
            const size_t lineEnd = at == std::string::npos ? at : got_.find('\n', at);
            if (lineEnd != std::string::npos) {
                const size_t from = at + 6 + word.size();
                if (rest != nullptr) *rest = got_.substr(from, lineEnd - from);
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char buffer[4096];
            const ssize_t n = read(out_, buffer, sizeof buffer);
            if (n <= 0) return false;
            got_.append(buffer, static_cast<size_t>(n));
        }
    }

    // The helper's exit code once it has ended by itself.
    int exitCode() {
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    void kill9() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    pid_t server_ = -1;
    int out_ = -1;
    std::string got_;
};

// Whether the helper's program is already waiting for the turn when the
// holder is killed, or starts only after the kill.
struct AfterKill {
    const char* name;
    bool alreadyWaiting;
};

void PrintTo(const AfterKill& c, std::ostream* os) { *os << c.name; }

// This process adopts the processes orphaned below it, so a killed holder's
// server stays a zombie here for as long as the test wants.
class JackTurnAfterKill : public ::testing::TestWithParam<AfterKill> {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled()) GTEST_SKIP() << "no JACK server";
        ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0) << strerror(errno);
        adopting_ = true;
    }
    void TearDown() override {
        if (adopting_) prctl(PR_SET_CHILD_SUBREAPER, 0);
    }

    bool adopting_ = false;
};

TEST_P(JackTurnAfterKill, NextServerComesUpOnceTheKilledOneIsGone) {
    Helper holder("hold");
    ASSERT_GT(holder.pid(), 0);
    const pid_t server = holder.waitForServer(jacktest::kTurnLimit);
    ASSERT_GT(server, 0) << holder.output();

    std::unique_ptr<Helper> next;
    auto startNext = [&] {
        next = std::make_unique<Helper>("start");
        ASSERT_GT(next->pid(), 0);
        ASSERT_TRUE(next->waitFor("taking", jacktest::kTurnLimit)) << next->output();
    };
    if (GetParam().alreadyWaiting) {
        ASSERT_NO_FATAL_FAILURE(startNext());
    }

    // The server dies with its program and has given back the turn once it
    // is a zombie, which only this process reaps.
    holder.kill9();
    ASSERT_TRUE(testutil::waitUntil([&] {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(server), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == server;
    }));
    if (!GetParam().alreadyWaiting) {
        ASSERT_NO_FATAL_FAILURE(startNext());
    }

    // The zombie is kept a while: a server started now would find the name
    // active and end at once.
    EXPECT_FALSE(next->waitFor("failed", 1s)) << next->output();
    ASSERT_EQ(waitpid(server, nullptr, 0), server);
    EXPECT_GT(next->waitForServer(jacktest::kTurnLimit), 0) << next->output();
    EXPECT_EQ(next->exitCode(), 0) << next->output();
}

INSTANTIATE_TEST_SUITE_P(Programs, JackTurnAfterKill,
                         ::testing::Values(AfterKill{"StartedAfterTheKill", false},
                                           AfterKill{"AlreadyWaitingForTheTurn", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stand-in jackd that says what a real one says and ends, and a copy of
// JACK's table of servers in jackd1's or jackd2's form.
struct TableCase {
    const char* name;
    const char* said;
    const char* placePrefix;  // jackd1 puts a "/" before a place's name
    bool full;
};

void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class JackServerEnds : public ::testing::TestWithParam<TableCase> {
protected:
    void SetUp() override { dir_ = testutil::makeTempDir("quorin-jack-table"); }
    void TearDown() override { testutil::removeTree(dir_); }

    std::string fakeJackd(const std::string& said) {
        const std::string path = dir_ + "/jackd";
        testutil::writeFile(
            path, "#!/bin/sh\necho 'jackd 0.0'\ncat >&2 <<'END'\n" + said + "\nEND\nexit 2\n");
        chmod(path.c_str(), 0755);
        return path;
    }

    // Eight places after a header, each the process id and the name field.
    std::string table(const std::vector<std::pair<std::string, pid_t>>& places,
                      const std::string& prefix) {
        std::string bytes(24, '\0');
        for (const auto& [name, pid] : places) {
            std::string place(4 + 256, '\0');
            std::memcpy(place.data(), &pid, sizeof pid);
            const std::string field =
                prefix + "jack-" + std::to_string(getuid()) + ":" + name + ":";
            place.replace(4, field.size(), field);
            bytes += place;
        }
        const std::string path = dir_ + "/registry";
        testutil::writeFile(path, bytes);
        return path;
    }

    std::string dir_;
};

TEST_P(JackServerEnds, AFullTableIsNamedWithItsPlacesAndHowToFreeThem) {
    const TableCase& c = GetParam();
    // Process ids above any that Linux gives out are gone.
    const pid_t gone = 0x7FFFFF00;
    std::vector<std::pair<std::string, pid_t>> places;
    for (int i = 0; i < 7; ++i) places.emplace_back("stale-" + std::to_string(i), gone + i);
    places.emplace_back("alive", getpid());
    const std::string tablePath = table(places, c.placePrefix);

    jacktest::JackServer server({fakeJackd(c.said), tablePath});
    ASSERT_FALSE(server.start());
    const std::string& why = server.failure();
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
    if (!c.full) {
        EXPECT_NE(why.find("the JACK server ended"), std::string::npos) << why;
        EXPECT_EQ(why.find("table"), std::string::npos) << why;
        return;
    }
    EXPECT_EQ(why.rfind("JACK's table of 8 servers is full", 0), 0u) << why;
    const std::string user = std::to_string(getuid());
    for (int i = 0; i < 7; ++i) {
        const std::string place = "stale-" + std::to_string(i) + " of user " + user + " (process " +
                                  std::to_string(gone + i) + ", gone)";
        EXPECT_NE(why.find(place), std::string::npos) << place << "\n" << why;
    }
    const std::string alive =
        "alive of user " + user + " (process " + std::to_string(getpid()) + ", running)";
    EXPECT_NE(why.find(alive), std::string::npos) << why;
    EXPECT_NE(why.find("jackd -n <name> -d dummy"), std::string::npos) << why;
    EXPECT_NE(why.find("rm " + tablePath), std::string::npos) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Servers, JackServerEnds,
    ::testing::Values(TableCase{"Jackd1TableFull", "too many servers already active", "/", true},
                      TableCase{"Jackd2TableFull", "Too many servers already active", "", true},
                      TableCase{"NameActive", "`quorin-test-server' server already active", "",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
