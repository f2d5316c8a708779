#pragma once
// Helpers shared by the test executables.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace testutil {

// How long a test waits for real I/O (ports, sockets, threads) before it calls
// the wait a fault: far above any normal run, so that a busy machine only makes
// a test slower and never makes it fail.
constexpr std::chrono::seconds kPatience{60};
constexpr int kPatienceMs = static_cast<int>(std::chrono::milliseconds(kPatience).count());

// Polls done() until it is true (then true) or the limit has passed (false).
// Inline, so that code outside the test executables that takes a test helper
// (the benchmarks take the JACK test server) needs no test library.
inline bool waitUntil(const std::function<bool()>& done,
                      std::chrono::steady_clock::duration limit = kPatience) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// How many bytes sent on a loopback TCP connection the receiving side has not
// read yet; -1 while some are still on their way (the sending side holds them
// unacknowledged) or a socket is not connected.
int unreadOnConnection(int sendingFd, int receivingFd);

// A fresh empty directory under the system temp folder, removed by the caller.
std::string makeTempDir(const std::string& prefix = "quorin-test");
void removeTree(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);
bool fileExists(const std::string& path);

// Folder of the shared corpus, empty when it is missing.
std::string corpusDir();

}  // namespace testutil
