/*
 * A TCP client that resolves a host to dotted IPv4 text, connects, and records its local address
 * in a process-wide set guarded by a mutex, so that a server of the same process can recognise its
 * own clients. Every send goes through sendBounded, which keeps writing until all bytes are out or
 * timeout_ms has passed since the call began. recv feeds received bytes into the decoder `pending`
 * until a frame is complete, damaged, or the read times out or the connection closes. open must
 * succeed before the send and receive calls do anything, and close (also run by the destructor)
 * removes the registry entry and drops any partial frame.
 */
#include "base/clsocket.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/net.h"

namespace net = platform::net;

namespace {

// Function-local statics are built on first use, so the lock and the set exist whenever any socket
// first registers, whatever the order of static initialisation.
std::mutex& registryLock() {
    static std::mutex m;
    return m;
}

std::set<std::string>& registry() {
    static std::set<std::string> s;
    return s;
}

// Set on every socket that open makes; set_timeout_ms can change it for the current handle only.
const int kReceiveTimeoutMs = 1000;
// recv reads at most this many bytes per call into a stack buffer.
const int kChunk = 16384;

}  // namespace

// handle -1 means no connection. Each send may wait up to 2000 ms. wsa_ok is 1 from the start
// because the constructor body ignores SIGPIPE.
CLIENT_SOCKET::CLIENT_SOCKET()
    : handle(-1), timeout_ms(2000), initialized(0), logging(0), wsa_ok(1), lastError(0) {
    // With SIGPIPE ignored, a send to a closed peer fails with an error that sendBounded reports,
    // instead of ending the process.
    net::ignoreSigpipe();
}

CLIENT_SOCKET::~CLIENT_SOCKET() {
    if (handle >= 0) close();
}

// An empty address is not registered. ownEndpoint remembers the entry so that unregisterEndpoint
// removes exactly this socket's entry.
void CLIENT_SOCKET::registerEndpoint(const std::string& ep) {
    if (ep.empty()) return;
    std::lock_guard<std::mutex> lock(registryLock());
    registry().insert(ep);
    ownEndpoint = ep;
}

void CLIENT_SOCKET::unregisterEndpoint() {
    if (ownEndpoint.empty()) return;
    std::lock_guard<std::mutex> lock(registryLock());
    registry().erase(ownEndpoint);
    ownEndpoint.clear();
}

// Returns a copy taken under the lock, so the caller can iterate it without holding the lock.
std::set<std::string> CLIENT_SOCKET::ownEndpoints() {
    std::lock_guard<std::mutex> lock(registryLock());
    return registry();
}

bool CLIENT_SOCKET::isOwnEndpoint(const std::string& addrPort) {
    std::lock_guard<std::mutex> lock(registryLock());
    return registry().count(addrPort) > 0;
}

int CLIENT_SOCKET::open(const char* host_name, int port_number) {
    // Reopening first closes the old connection, which also unregisters its endpoint.
    if (handle >= 0) close();
    std::string dotted;
    if (!host_name || !net::resolveLastIPv4(host_name, dotted)) {
        lastError = net::lastError();
        return -3;
    }
    inetaddr = dotted;
    int fd = net::tcpSocket();
    if (fd < 0) {
        lastError = net::lastError();
        return -2;
    }
    net::setRecvTimeout(fd, kReceiveTimeoutMs);
    // A loopback client takes its port before connecting, so that a server of
    // this process already knows it as its own when the connection arrives.
    bool loop = net::isLoopback(dotted);
    // Binding to port 0 lets the system choose a free port. When the bind fails, the address is
    // registered after the connect instead.
    if (loop && net::bindTo(fd, "127.0.0.1", 0) == 0) {
        registerEndpoint(net::localAddress(fd));
    }
    if (net::connectTo(fd, dotted, port_number) < 0) {
        lastError = net::lastError();
        // Undoes the registration made before the connect; handle stays -1.
        unregisterEndpoint();
        net::closeSocket(fd);
        return -4;
    }
    if (ownEndpoint.empty()) registerEndpoint(net::localAddress(fd));
    handle = fd;
    initialized = 1;
    pending.reset();
    return handle;
}

void CLIENT_SOCKET::close() {
    unregisterEndpoint();
    if (handle >= 0) net::closeSocket(handle);
    handle = -1;
    initialized = 0;
    pending.reset();
}

// Returns len when every byte went out, -2 on a hard error, or -3 when the deadline passes; *sent
// receives the byte count in every case. The deadline covers the whole call, not each retry.
// Example: with timeout_ms 2000, writes of 60 and then 0 bytes at 1500 ms leave only 500 ms for
// the wait.
long CLIENT_SOCKET::sendBounded(const char* buf, long len, long* sent) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
    long done = 0;
    long result = len;
    while (done < len) {
        long rc = net::sendSome(handle, buf + done, static_cast<std::size_t>(len - done), true);
        if (rc > 0) {
            done += rc;
            continue;
        }
        int err = net::lastError();
        // A zero return or a time-out error falls through to waiting until the socket becomes
        // writable.
        if (rc < 0 && !net::isTimeout(err)) {
            lastError = err;
            result = -2;
            break;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        // A wait that returns 0 or less ends the send with -3; lastError keeps the error of the
        // last failed write.
        if (left.count() <= 0 || net::waitWritable(handle, static_cast<int>(left.count())) <= 0) {
            lastError = err;
            result = -3;
            break;
        }
    }
    *sent = done;
    return result;
}

int CLIENT_SOCKET::basic_send(const char* buf, int lbuf) {
    // lbuf 0 is accepted and returns 0 without writing anything.
    if (handle < 0 || !buf || lbuf < 0) return -2;
    long sent = 0;
    return static_cast<int>(sendBounded(buf, lbuf, &sent));
}

int CLIENT_SOCKET::send(MSGSOCKET* pmsg, int /*wait_flag*/) {
    if (!pmsg || handle < 0) return -1;
    std::string frame;
    if (!pmsg->toFrame(frame)) return -4;
    long sent = 0;
    long rc = sendBounded(frame.data(), static_cast<long>(frame.size()), &sent);
    if (rc == static_cast<long>(frame.size())) return static_cast<int>(rc);
    // Fewer than 6 bytes sent means the header did not fully go out.
    return sent < 6 ? -1 : -3;
}

MSGSOCKET* CLIENT_SOCKET::recv() {
    if (handle < 0) return nullptr;
    char buf[kChunk];
    for (;;) {
        // The read is capped by what the decoder asks for, and never exceeds the buffer.
        std::size_t want = std::min<std::size_t>(pending.wanted(), sizeof buf);
        long n = net::recvSome(handle, buf, want);
        // The peer closed the connection: any partial frame is discarded.
        if (n == 0) {
            pending.reset();
            return nullptr;
        }
        if (n < 0) {
            lastError = net::lastError();
            // A time-out keeps the part of a frame already in for the next call.
            if (!net::isTimeout(lastError)) pending.reset();
            return nullptr;
        }
        pending.feed(buf, static_cast<std::size_t>(n));
        // A damaged frame is dropped, so the next call starts a fresh frame.
        if (pending.state() == MsgFrameDecoder::Invalid) {
            pending.reset();
            return nullptr;
        }
        if (pending.state() == MsgFrameDecoder::Complete) {
            const std::string& body = pending.body();
            // The caller owns the returned message.
            auto* msg = new MSGSOCKET('G', body.data(), static_cast<long>(body.size()));
            pending.reset();
            return msg;
        }
    }
}

// Seconds become milliseconds (3 becomes 3000). Only the receive time-out changes; timeout_ms for
// sends stays as it was.
void CLIENT_SOCKET::set_timeout(int secs) { set_timeout_ms(secs * 1000); }

void CLIENT_SOCKET::set_timeout_ms(int millisecs) {
    if (handle >= 0) net::setRecvTimeout(handle, millisecs);
}

void CLIENT_SOCKET::milli_sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int CLIENT_SOCKET::basic_receive(char* buf, int len, int flag) {
    if (handle < 0 || !buf || len <= 0) return -1;
    int got = 0;
    while (got < len) {
        long n = net::recvSome(handle, buf + got, static_cast<std::size_t>(len - got));
        if (n < 0) {
            lastError = net::lastError();
            // After a partial read, the byte count is returned so the data is not lost; the error
            // is still kept in lastError.
            return got > 0 ? got : static_cast<int>(n);
        }
        if (n == 0) break;
        got += static_cast<int>(n);
        if (flag) break;
    }
    return got;
}

// Reads one byte at a time, so no byte after the newline is taken from the socket.
int CLIENT_SOCKET::receive_line(char* buf, int len) {
    if (!buf || len <= 0) return -1;
    // The buffer is emptied before the handle check, so the caller sees an empty string even when
    // -1 is returned.
    buf[0] = '\0';
    if (handle < 0) return -1;
    int got = 0;
    while (got < len - 1) {
        char c;
        long n = net::recvSome(handle, &c, 1);
        if (n < 0) {
            lastError = net::lastError();
            if (got == 0) return -1;
            break;
        }
        if (n == 0) break;
        buf[got++] = c;
        if (c == '\n') break;
    }
    // The loop stops at len - 1 bytes, so there is always room for the NUL; len 1 gives an empty
    // string and returns 0.
    buf[got] = '\0';
    return got;
}

int CLIENT_SOCKET::testDataAvailable() { return net::waitReadable(handle, 5); }

const char* CLIENT_SOCKET::convert_binary_ip(const char* addr) {
    thread_local char text[16];
    if (!addr) {
        text[0] = '\0';
        return text;
    }
    const auto* b = reinterpret_cast<const unsigned char*>(addr);
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}
