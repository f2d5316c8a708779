// scripts/deps against stand-ins for dpkg-query and apt-get: what it asks apt
// for on machines with different JACK servers, and that apt may never remove.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/test_util.h"

namespace {

class DepsScript : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir("quorin-deps");
        bin = dir + "/bin";
        mkdir(bin.c_str(), 0700);
        // Installed: the names listed in the file "installed", one a line.
        stub("dpkg-query",
             "pkg=\"${@: -1}\"\n"
             "grep -qx \"$pkg\" \"" + dir + "/installed\" && printf 'install ok installed'\n"
             "exit 0\n");
        stub("apt-get", "echo \"$*\" >> \"" + dir + "/apt.log\"\n");
        stub("id", "echo 0\n");
    }
    void TearDown() override { testutil::removeTree(dir); }

    // Writes a bash script with this name into bin and makes it executable, so the PATH lookup
    // finds it.
    void stub(const std::string& name, const std::string& body) {
        std::string path = bin + "/" + name;
        testutil::writeFile(path, "#!/bin/bash\n" + body);
        chmod(path.c_str(), 0700);
    }

    // Runs "scripts/deps test" with these packages installed; the lines apt-get got.
    std::vector<std::string> run(const std::set<std::string>& installed) {
        std::string list;
        for (const std::string& p : installed) list += p + "\n";
        testutil::writeFile(dir + "/installed", list);
        // Removing the log keeps lines of an earlier run() in the same test, such as an earlier
        // case of the loop, from being counted again.
        unlink((dir + "/apt.log").c_str());
        std::string command = "PATH='" + bin + ":/usr/bin:/bin' bash '" +
                              std::string(QUORIN_SOURCE_DIR) + "/scripts/deps' test >/dev/null";
        int status = std::system(command.c_str());
        // A failing exit or a signal marks the test failed, but the apt lines are still returned
        // for the checks below.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
        std::vector<std::string> lines;
        // No apt.log means apt-get was never called; the empty stream then gives an empty vector,
        // which NothingMissingRunsNoApt relies on.
        std::istringstream in(testutil::fileExists(dir + "/apt.log")
                                  ? testutil::readFile(dir + "/apt.log")
                                  : std::string());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    std::string dir, bin;
};

// Matches whole whitespace-separated words only, so "install --no-remove jackd1" asks for "jackd1"
// but not for "jackd".
bool asksFor(const std::string& line, const std::string& package) {
    std::istringstream words(line);
    for (std::string w; words >> w;) {
        if (w == package) return true;
    }
    return false;
}

TEST_F(DepsScript, AddsAJackServerOnlyWhereNoneIsAndNeverRemoves) {
    struct Case {
        const char* machine;
        std::set<std::string> installed;
        const char* server;  // the JACK server asked for, "" for none
    } cases[] = {
        {"no JACK at all", {}, "jackd1"},
        {"jackd1's library", {"libjack0"}, "jackd1"},
        {"jackd2's library", {"libjack-jackd2-0"}, "jackd2"},
        {"jackd1", {"jackd1", "libjack0"}, ""},
        {"jackd2", {"jackd2", "libjack-jackd2-0"}, ""},
        {"PipeWire's JACK", {"pipewire-jack"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.machine);
        std::vector<std::string> apt = run(c.installed);
        std::string install;
        for (const std::string& line : apt) {
            // When several apt-get lines hold the word install, the last one is checked.
            if (asksFor(line, "install")) install = line;
        }
        ASSERT_FALSE(install.empty());
        EXPECT_TRUE(asksFor(install, "--no-remove")) << install;
        // Exactly the expected server is asked for, or none when server is empty; for
        // "libjack-jackd2-0" only jackd2 gives true.
        for (const char* server : {"jackd1", "jackd2", "pipewire-jack", "jackd"}) {
            EXPECT_EQ(asksFor(install, server), std::string(c.server) == server) << install;
        }
        // What is there is not asked for again.
        for (const std::string& p : c.installed) EXPECT_FALSE(asksFor(install, p)) << install;
    }
}

TEST_F(DepsScript, NothingMissingRunsNoApt) {
    std::set<std::string> all = {"cmake", "ninja-build", "g++", "pkg-config", "libwxgtk3.2-dev",
                                 "librtmidi-dev", "libfluidsynth-dev", "timgm6mb-soundfont",
                                 "libgtest-dev", "libgmock-dev", "googletest", "libbenchmark-dev",
                                 "xvfb", "xauth", "imagemagick", "sox", "lilypond",
                                 "libxml2-utils", "clang", "libclang-rt-14-dev", "x11-utils",
                                 "libsmf-dev", "libportsmf-dev", "poppler-utils", "openbox",
                                 "xdotool", "gdb", "jackd2"};
    // With every package the script checks installed, apt-get is never called, so no log exists
    // and the result is empty.
    EXPECT_TRUE(run(all).empty());
}

}  // namespace
