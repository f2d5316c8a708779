/*
 * Tests the per-user single-instance lock. instanceLockPath puts the lock file under
 * XDG_RUNTIME_DIR, or in /tmp with the uid when that variable is unset, and acquireInstanceLock
 * answers Acquired, AlreadyRunning or Failed. Cases that need a second process start this test
 * binary again through spawnHelper. That run selects only the disabled InstanceHelper test and
 * gets the lock name and mode through its environment. The helper reports its result as an exit
 * code, or prints HELD and waits to be killed while it holds the lock. The fixture points
 * XDG_RUNTIME_DIR at a fresh temporary folder for each test and restores the old value afterwards.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

// Needed to copy the parent's environment into the child after the two lock variables.
extern char** environ;

namespace {

// The other process is this test program again, running only the helper
// below with the lock name and what to do in its environment.
pid_t spawnHelper(const std::string& name, const std::string& mode, int* stdoutFd) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The pipe's write end becomes the child's standard output, and the child drops the read end.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::vector<std::string> args = {"/proc/self/exe", "--gtest_filter=InstanceHelper.DISABLED_Run",
                                     "--gtest_also_run_disabled_tests"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = {"QUORIN_LOCK_NAME=" + name, "QUORIN_LOCK_MODE=" + mode};
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its copy of the write end, so readUntil reaches end of file when the
    // helper dies instead of blocking forever.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    *stdoutFd = fds[0];
    return pid;
}

// Reads the helper's output up to the marker line.
bool readUntil(int fd, const std::string& marker) {
    std::string got;
    char c;
    // Reads one byte at a time; returns true as soon as the marker appears, or false at end of
    // file or on a read error.
    while (read(fd, &c, 1) == 1) {
        got += c;
        if (got.find(marker) != std::string::npos) return true;
    }
    return false;
}

int exitCode(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    // A death by signal maps to 128 plus the signal number, as shells do; SIGKILL gives 137 on
    // Linux.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(InstanceHelper, DISABLED_Run) {
    const char* name = std::getenv("QUORIN_LOCK_NAME");
    const char* mode = std::getenv("QUORIN_LOCK_MODE");
    // Without both variables, for instance when disabled tests are run directly, the helper skips.
    if (!name || !mode) GTEST_SKIP();
    platform::InstanceLock got = platform::acquireInstanceLock(name);
    // Only a successful hold prints HELD and pauses forever, keeping the lock until the parent
    // kills it; every other outcome exits at once.
    if (std::string(mode) == "hold" && got == platform::InstanceLock::Acquired) {
        ::write(1, "HELD\n", 5);
        for (;;) pause();
    }
    // _exit leaves without gtest's teardown or output; the parent recovers the lock result by
    // subtracting 10 from the exit code.
    _exit(static_cast<int>(got) + 10);
}

class InstanceLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir("quorin-lock");
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        if (old) oldRuntime = old;
        hadRuntime = old != nullptr;
        setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
        // The pid and a counter that grows per test give each test its own lock name, so test
        // processes running side by side use separate lock files.
        static int serial = 0;
        name = "QUORIN_ONE_MUTEX_TEST_" + std::to_string(getpid()) + "_" + std::to_string(serial++);
    }
    void TearDown() override {
        if (hadRuntime) {
            setenv("XDG_RUNTIME_DIR", oldRuntime.c_str(), 1);
        } else {
            unsetenv("XDG_RUNTIME_DIR");
        }
        testutil::removeTree(dir);
    }
    std::string dir, name, oldRuntime;
    bool hadRuntime = false;
};

TEST_F(InstanceLockTest, PathNamesTheLockInTheUsersFolder) {
    EXPECT_EQ(platform::instanceLockPath("QUORIN_ONE_MUTEX"), dir + "/QUORIN_ONE_MUTEX.lock");
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(platform::instanceLockPath("QUORIN_ONE_MUTEX"),
              "/tmp/QUORIN_ONE_MUTEX-" + std::to_string(getuid()) + ".lock");
}

TEST_F(InstanceLockTest, SecondProcessIsRefused) {
    ASSERT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::Acquired);
    // A second acquire from the same process is refused as well, so the lock does not count the
    // holder twice.
    EXPECT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::AlreadyRunning);
    int out = -1;
    pid_t pid = spawnHelper(name, "try", &out);
    ASSERT_GT(pid, 0);
    // A "try" helper's output is not read, so its pipe is closed at once.
    close(out);
    EXPECT_EQ(exitCode(pid), static_cast<int>(platform::InstanceLock::AlreadyRunning) + 10);
}

TEST_F(InstanceLockTest, KilledHolderReleasesTheLock) {
    int out = -1;
    pid_t pid = spawnHelper(name, "hold", &out);
    ASSERT_GT(pid, 0);
    bool held = readUntil(out, "HELD");
    close(out);
    // If HELD never arrives, the helper is killed and reaped before the test fails, so no child
    // outlives the test.
    if (!held) {
        kill(pid, SIGKILL);
        exitCode(pid);
        FAIL() << "helper did not take the lock";
    }
    EXPECT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::AlreadyRunning);
    kill(pid, SIGKILL);
    EXPECT_EQ(exitCode(pid), 128 + SIGKILL);
    // Once the holder has died, the same name can be acquired again, so the lock does not outlast
    // the process that held it.
    EXPECT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::Acquired);
}

TEST_F(InstanceLockTest, UnusableLockFileFails) {
    const std::string path = platform::instanceLockPath(name);
    // A directory at the lock path, and then a symbolic link to a system file, must each give
    // Failed rather than Acquired.
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    EXPECT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::Failed);
    rmdir(path.c_str());
    ASSERT_EQ(symlink("/etc/passwd", path.c_str()), 0);
    EXPECT_EQ(platform::acquireInstanceLock(name), platform::InstanceLock::Failed);
}

}  // namespace
