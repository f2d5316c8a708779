#pragma once
// A stand-in command server on a loopback port for the window tests.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/msgsocket.h"
#include "base/srvsocket.h"
#include "tests/common/test_util.h"

namespace guitest {

using Commands = std::vector<std::string>;

// Takes the window's connection, records its commands and sends replies.
class FakeServer {
public:
    FakeServer() {
        ok = server.open(0) == 0;
        if (ok) thread = std::thread([this] { serve(); });
    }
    ~FakeServer() {
        stop = true;
        server.interrupt();
        if (thread.joinable()) thread.join();
    }
    int port() const { return server.getPort(); }
    void reply(const std::string& text) {
        MSGSOCKET msg('P', text.data(), static_cast<long>(text.size()));
        server.send(&msg, 0);
    }
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, testutil::kPatience, [&] { return commands.size() >= n; });
    }
    Commands take() {
        std::lock_guard<std::mutex> lock(mutex);
        Commands c;
        c.swap(commands);
        return c;
    }
    size_t count() {
        std::lock_guard<std::mutex> lock(mutex);
        return commands.size();
    }

    // Loads are answered as the command server answers them: every FILE is
    // accepted, but that of a file whose name starts with "broken".
    std::atomic<bool> answerLoads{true};

    // Called on the server's thread with each command after it is recorded
    // (for example to answer TEMP_DUMP by writing a dump and setting the
    // "EditorEvent").
    void onCommand(std::function<void(const std::string&)> handler) {
        std::lock_guard<std::mutex> lock(mutex);
        handler_ = std::move(handler);
    }

    bool ok = false;
    SRVSOCKET server;

private:
    void serve() {
        while (!stop) {
            std::unique_ptr<MSGSOCKET> msg(server.recv());
            if (!msg) continue;
            std::string text(msg->get_content(), msg->get_content_length());
            std::function<void(const std::string&)> handler;
            {
                std::lock_guard<std::mutex> lock(mutex);
                commands.push_back(text);
                handler = handler_;
                changed.notify_all();
            }
            if (answerLoads && text.rfind("FILE=", 0) == 0) {
                const std::string path = text.substr(5);
                const size_t slash = path.rfind('/');
                const bool broken =
                    path.compare(slash == std::string::npos ? 0 : slash + 1, 6, "broken") == 0;
                reply(broken ? "ERROR=Wrong MIDI file format" : "OK=File accepted=" + path);
            }
            if (handler) handler(text);
        }
    }

    std::thread thread;
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable changed;
    Commands commands;
    std::function<void(const std::string&)> handler_;
};

}  // namespace guitest
