#pragma once
// Test client of the command server: the program's own CLIENT_SOCKET sending
// command frames and reading reply frames, plus a probe that tells "no reply"
// apart from "reply still on its way" without waiting on a clock.
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/clsocket.h"
#include "base/inifilewx.h"
#include "base/msgsocket.h"
#include "engine/midiserver.h"
#include "tests/common/test_util.h"
#include "tests/engine/song_lines.h"

namespace testutil {

class FrameClient {
public:
    // A command whose reply is known in every state and that changes nothing:
    // FILE of a name that does not exist. Tests that expect that very reply
    // from their own command switch to another probe.
    static constexpr const char* kProbe = "FILE=./no-such-song.probe";
    static constexpr const char* kProbeReply = "ERROR=file not found";
    std::string probe = kProbe;
    std::string probeReply = kProbeReply;

    CLIENT_SOCKET sock;

    bool connect(int port) {
        if (sock.open("127.0.0.1", port) < 0) return false;
        sock.set_timeout_ms(100);
        return true;
    }

    int send(const std::string& text, char op = 'P') {
        MSGSOCKET m(op, text.data(), static_cast<long>(text.size()));
        return sock.send(&m, 0);
    }

    int sendRaw(const std::string& bytes) {
        return sock.basic_send(bytes.data(), static_cast<int>(bytes.size()));
    }

    // The next reply's text without its operation byte; false when none came
    // within timeoutMs or the connection is closed.
    bool next(std::string* text, int timeoutMs = kPatienceMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < deadline) {
            std::unique_ptr<MSGSOCKET> m(sock.recv());
            if (m) {
                lastOperation = m->get_content_length() > 0 ? m->get_content()[0] : 0;
                *text = m->get_content_length() > 0
                            ? std::string(m->get_content() + 1, m->get_content_length() - 1)
                            : std::string();
                return true;
            }
            if (closedByServer()) return false;
        }
        return false;
    }

    // Sends text and then the probe; the replies that came before the probe's.
    // ok is false when the probe got no answer (the server stopped serving).
    std::vector<std::string> exchange(const std::string& text, bool* ok = nullptr) {
        std::vector<std::string> replies;
        bool answered = false;
        if (send(text) > 0 && send(probe) > 0) {
            std::string r;
            while (next(&r)) {
                if (r == probeReply) {
                    answered = true;
                    break;
                }
                replies.push_back(r);
            }
        }
        if (ok) *ok = answered;
        return replies;
    }

    // True when the server has closed this connection (end of stream seen).
    bool closedByServer(int waitMs = 0) {
        if (sock.handle < 0) return true;
        pollfd p{sock.handle, POLLIN, 0};
        if (::poll(&p, 1, waitMs) <= 0) return false;
        char c;
        return ::recv(sock.handle, &c, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    // Waits up to timeoutMs for the server to close the connection.
    bool waitClosed(int timeoutMs = kPatienceMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string r;
        while (std::chrono::steady_clock::now() < deadline) {
            if (closedByServer(50)) return true;
            std::unique_ptr<MSGSOCKET> m(sock.recv());
            if (m) unexpected.push_back(std::string(m->get_content(), m->get_content_length()));
        }
        return false;
    }

    char lastOperation = 0;
    // Replies read while waiting for the close.
    std::vector<std::string> unexpected;
};

// A dump file with the given header values and event lines.
inline void writeDumpFile(const std::string& path, int division, int noTracks,
                          const std::vector<std::string>& lines) {
    std::string text = "filename=" + path +
                       "\r\nformat=1\r\nno_tracks=" + std::to_string(noTracks) +
                       "\r\ndivision=" + std::to_string(division) + "\r\n";
    for (const std::string& l : lines) text += "01 c  AN  " + l + "\r\n";
    writeFile(path, text);
}

// The event lines of a dump file (its text from column 10 of every line after
// the header), as the server wrote it.
inline std::vector<std::string> dumpEventLines(const std::string& path) {
    std::vector<std::string> lines;
    std::string text = readFile(path);
    size_t pos = 0;
    int lineNo = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (++lineNo > 4 && line.size() > 10) lines.push_back(line.substr(10));
        pos = end + 1;
    }
    return lines;
}

// A server on a free loopback port with its own configuration and a
// connected in-process client, in a temporary folder.
class ServerHarness {
public:
    std::string dir;
    IniFileWx config;
    std::unique_ptr<midiServer> server;
    FrameClient client;

    ServerHarness() : dir(makeTempDir("quorin-server")) { config.add("general", "port", "0"); }
    ~ServerHarness() {
        stop();
        removeTree(dir);
    }

    // Starts the server and connects the client; the start's result.
    int start() {
        server.reset(new midiServer(&config));
        int rc = server->start();
        if (rc == 0 && !client.connect(server->getPort())) return -100;
        return rc;
    }

    void stop() {
        client.sock.close();
        if (server) {
            server->cleanup();
            server.reset();
        }
    }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // The replies of one command (see FrameClient::exchange).
    std::vector<std::string> cmd(const std::string& text) { return client.exchange(text); }
};

}  // namespace testutil
