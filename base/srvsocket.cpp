/*
 * Serves one local client at a time over length-framed messages. open makes the loopback listener.
 * recv accepts a client when none is connected, waits for a frame, and feeds bytes to a
 * MsgFrameDecoder until it yields an MSGSOCKET. send writes a whole frame under a deadline. The
 * three descriptors (listener, connection and one queued client) change only under fdLock, and
 * ioLock spans each send. interrupt sets a flag that every waiting loop checks.
 */
#include "base/srvsocket.h"

#include <netinet/in.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <string>
#include <thread>

#include "base/clsocket.h"
#include "base/qr_trace.h"
#include "platform/net.h"

namespace net = platform::net;

namespace {

const int kChunk = 16384;

}  // namespace

SRVSOCKET::SRVSOCKET() { init(IPPROTO_TCP); }

SRVSOCKET::SRVSOCKET(int udp) { init(udp ? IPPROTO_UDP : IPPROTO_TCP); }

SRVSOCKET::SRVSOCKET(int ls, int rws) {
    init(IPPROTO_TCP);
    listen_sockfd = ls;
    rw_sockfd = rws;
    partial = 1;
}

void SRVSOCKET::init(int proto) {
    listen_sockfd = -1;
    rw_sockfd = -1;
    protocol = proto;
    timeout_ms = 1000;
    send_timeout_ms = 5000;
    sleep_unit = 0;
    partial = 0;
    logFilename = "./srvsocket.log";
    port = -1;
    logging = 0;
    ptrace = nullptr;
    // With timeoutSet false, recv waits for the first byte of a frame without limit until
    // set_timeout is called.
    timeoutSet = false;
    interrupted = false;
    waitingFd = -1;
    lastError = 0;
    net::ignoreSigpipe();
    wsa_ok = 1;
}

SRVSOCKET::~SRVSOCKET() {
    if (!partial) close();
    delete ptrace;
}

bool SRVSOCKET::applyOptions(int fd) {
    if (protocol == IPPROTO_TCP && net::setNoDelay(fd) < 0) return false;
    return true;
}

int SRVSOCKET::open(int port_number) {
    if (port_number < 0 || port_number > 65535) return -1;
    port = port_number;
    {
        std::lock_guard<std::mutex> lock(fdLock);
        net::closeSocket(listen_sockfd);
        listen_sockfd = -1;
    }
    int fd = net::tcpSocket();
    if (fd < 0) {
        lastError = net::lastError();
        return -3;
    }
    applyOptions(fd);
    net::setReuseAddr(fd);
    if (net::bindTo(fd, "127.0.0.1", port_number) < 0) {
        lastError = net::lastError();
        log("SRVSOCKET::open(): bind failed");
        net::closeSocket(fd);
        return -4;
    }
    if (net::listenOn(fd, 5) < 0) {
        lastError = net::lastError();
        log("SRVSOCKET::open(): listen failed");
        net::closeSocket(fd);
        return -5;
    }
    if (port_number == 0) port = net::localPort(fd);
    std::lock_guard<std::mutex> lock(fdLock);
    listen_sockfd = fd;
    // Shuts down a listener made after interrupt, so a later accept also returns at once.
    if (interrupted) net::shutdownSocket(fd);
    return 0;
}

int SRVSOCKET::accept() {
    // Loops only while there is no connection and the listener is open. A client queued by
    // waitForFrame is taken before a new accept. A refused peer is closed and the wait goes on. An
    // accept error ends the loop with lastError set, and the result is still 0.
    while (rw_sockfd < 0 && listen_sockfd >= 0) {
        {
            std::lock_guard<std::mutex> lock(fdLock);
            if (interrupted) break;
        }
        int fd = waitingFd;
        waitingFd = -1;
        if (fd < 0) fd = net::acceptOne(listen_sockfd);
        if (fd < 0) {
            lastError = net::lastError();
            break;
        }
        if (allowedPeer && !allowedPeer(net::peerAddress(fd))) {
            log("SRVSOCKET::accept(): refused a foreign connection");
            net::closeSocket(fd);
            continue;
        }
        applyOptions(fd);
        if (timeoutSet) net::setRecvTimeout(fd, timeout_ms);
        std::lock_guard<std::mutex> lock(fdLock);
        // Checked again under fdLock, because interrupt shuts down only descriptors it can see. A
        // connection published after interrupt would never be woken.
        if (interrupted) {
            net::closeSocket(fd);
            break;
        }
        rw_sockfd = fd;
    }
    return 0;
}

bool SRVSOCKET::takeWaitingClient() {
    // EAGAIN or EWOULDBLOCK only means nobody is waiting, so the listener stays watched. Any other
    // error returns false. A second allowed client, while one is already queued, is closed.
    int fd = net::acceptWaiting(listen_sockfd);
    if (fd < 0) {
        int err = net::lastError();
        return err == EAGAIN || err == EWOULDBLOCK;
    }
    if (allowedPeer && !allowedPeer(net::peerAddress(fd))) {
        log("SRVSOCKET::recv(): refused a foreign connection");
        net::closeSocket(fd);
    } else if (waitingFd >= 0) {
        net::closeSocket(fd);
    } else {
        waitingFd = fd;
    }
    return true;
}

bool SRVSOCKET::waitForFrame() {
    int listener = protocol == IPPROTO_TCP ? listen_sockfd : -1;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(fdLock);
            if (interrupted) return true;
        }
        // A result with its lowest bit set means the connection is readable. Any other positive
        // result means only the listener is, so a newcomer is taken and the wait repeats.
        int ready = net::waitReadableEither(
            rw_sockfd, listener, timeoutSet && timeout_ms > 0 ? static_cast<int>(timeout_ms) : -1);
        if (ready == 0) return false;
        // An error or data: the receive that follows finds out which.
        if (ready < 0 || (ready & 1) != 0) return true;
        if (!takeWaitingClient()) listener = -1;
    }
}

MSGSOCKET* SRVSOCKET::recv() {
    accept();
    if (rw_sockfd < 0) return nullptr;
    if (!waitForFrame()) return nullptr;
    MsgFrameDecoder frame;
    char buf[kChunk];
    for (;;) {
        if (frame.started()) {
            // The rest of a frame must follow without a long pause.
            long wait = timeout_ms > 0 ? timeout_ms : 1000;
            if (net::waitReadable(rw_sockfd, static_cast<int>(wait)) <= 0) {
                log("SRVSOCKET::recv(): frame cut off");
                close_rwsocket();
                return nullptr;
            }
        }
        // Each read asks for at most what the decoder still wants, capped at 16384 bytes.
        std::size_t want = std::min<std::size_t>(frame.wanted(), sizeof buf);
        long n = net::recvSome(rw_sockfd, buf, want);
        if (n == 0) {
            close_rwsocket();
            return nullptr;
        }
        if (n < 0) {
            lastError = net::lastError();
            // A receive time-out before the frame starts leaves the connection open for the next
            // recv. Any error once the frame has started closes it.
            if (!frame.started() && net::isTimeout(lastError)) return nullptr;
            close_rwsocket();
            return nullptr;
        }
        frame.feed(buf, static_cast<std::size_t>(n));
        if (frame.state() == MsgFrameDecoder::Invalid) {
            log("SRVSOCKET::recv(): bad frame header");
            close_rwsocket();
            return nullptr;
        }
        if (frame.state() == MsgFrameDecoder::Complete) {
            const std::string& body = frame.body();
            // The first body byte goes to MSGSOCKET separately from the content, so a 4-byte body
            // gives content of length 3.
            return new MSGSOCKET(body[0], body.data() + 1, static_cast<long>(body.size()) - 1);
        }
    }
}

int SRVSOCKET::send(MSGSOCKET* pmsg, int /*wait_flag*/) {
    if (!pmsg) return -1;
    std::string wire;
    try {
        // The frame is built before any lock is taken, so an oversize or unallocatable message
        // fails with nothing sent.
        if (!pmsg->toFrame(wire)) return -4;
    } catch (const std::bad_alloc&) {
        return -2;
    }
    std::lock_guard<std::mutex> sending(ioLock);
    int fd;
    {
        std::lock_guard<std::mutex> lock(fdLock);
        fd = rw_sockfd;
    }
    // close_rwsocket waits for ioLock, so fd stays this connection's descriptor.
    if (fd < 0) return -1;
    using clock = std::chrono::steady_clock;
    // One deadline covers the whole frame, not each partial send.
    const auto deadline = clock::now() + std::chrono::milliseconds(send_timeout_ms);
    std::size_t done = 0;
    while (done < wire.size()) {
        long rc = net::sendSome(fd, wire.data() + done, wire.size() - done, true);
        if (rc > 0) {
            done += static_cast<std::size_t>(rc);
            continue;
        }
        lastError = net::lastError();
        if (rc < 0 && !net::isTimeout(lastError)) break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        if (left.count() <= 0 || net::waitWritable(fd, static_cast<int>(left.count())) <= 0) {
            log("SRVSOCKET::send(): the client does not take the frame");
            break;
        }
    }
    if (done == wire.size()) return static_cast<int>(done);
    if (done > 0) shutdownRw();
    // The first 6 bytes are the header: for a 16-byte frame with 4 bytes sent the result is -1,
    // with 8 sent it is -3. Either way the connection is shut down, and with nothing sent it stays
    // usable.
    return done < 6 ? -1 : -3;
}

void SRVSOCKET::interrupt() {
    std::lock_guard<std::mutex> lock(fdLock);
    interrupted = true;
    if (listen_sockfd >= 0) net::shutdownSocket(listen_sockfd);
    if (rw_sockfd >= 0) net::shutdownSocket(rw_sockfd);
}

void SRVSOCKET::shutdownRw() {
    std::lock_guard<std::mutex> lock(fdLock);
    if (rw_sockfd >= 0) net::shutdownSocket(rw_sockfd);
}

void SRVSOCKET::close() {
    {
        std::lock_guard<std::mutex> lock(fdLock);
        net::closeSocket(listen_sockfd);
        listen_sockfd = -1;
        net::closeSocket(waitingFd);
        waitingFd = -1;
    }
    close_rwsocket();
}

void SRVSOCKET::close_rwsocket() {
    // Wake a send that waits for the client, then wait for it to leave.
    shutdownRw();
    std::lock_guard<std::mutex> sending(ioLock);
    // ioLock is taken before fdLock, in the same order as send, so the two never deadlock.
    std::lock_guard<std::mutex> lock(fdLock);
    net::closeSocket(rw_sockfd);
    rw_sockfd = -1;
}

int SRVSOCKET::status() const { return (listen_sockfd < 0 || rw_sockfd < 0) ? -1 : 0; }

void SRVSOCKET::set_timeout(long ms) {
    timeout_ms = ms;
    timeoutSet = true;
    // Applies at once to the current connection; accept applies it to later ones.
    if (rw_sockfd >= 0) net::setRecvTimeout(rw_sockfd, ms);
}

int SRVSOCKET::testDataAvailable(int sock) { return net::waitReadable(sock, 1000); }

int SRVSOCKET::testDataAvailable() { return testDataAvailable(rw_sockfd); }

void SRVSOCKET::setAllowedPeer(std::function<bool(const std::string&)> allowed) {
    allowedPeer = std::move(allowed);
}

void SRVSOCKET::allowOwnClientsOnly() { setAllowedPeer(&CLIENT_SOCKET::isOwnEndpoint); }

void SRVSOCKET::setLogging(int level) {
    logging = level;
    if (level != 0) {
        if (!ptrace) ptrace = new QR_TRACE(logFilename.c_str());
    } else {
        delete ptrace;
        ptrace = nullptr;
    }
}

void SRVSOCKET::setLogging(const char* server, int udpPort) {
    // Makes a UDP channel only when none exists. log still writes nothing until logging is set
    // nonzero.
    if (!ptrace) ptrace = new QR_TRACE("SRVSOCKET", server, udpPort);
}

void SRVSOCKET::milli_sleep(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SRVSOCKET::log(const char* msg) {
    if (logging && ptrace && msg) ptrace->trace(msg);
}
