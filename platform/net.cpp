/*
 * Thin POSIX wrappers for IPv4 TCP sockets held as plain file descriptors: creating, binding,
 * connecting, accepting, waiting, sending, receiving and reading back addresses. Calls that a
 * signal can interrupt are retried on EINTR, so callers see only other failures. Failures return
 * -1 or an empty string and leave errno for lastError(). Addresses travel as dotted-quad strings
 * with separate port numbers. No state is shared apart from the one-time SIGPIPE setting.
 */
#include "platform/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {
namespace net {

namespace {

bool makeAddr(const std::string& dotted, int port, sockaddr_in& sa) {
    // The port range is checked first; inet_pton then accepts only dotted numbers, so a host name
    // such as "localhost" is refused.
    if (port < 0 || port > 65535) return false;
    std::memset(&sa, 0, sizeof sa);
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    return inet_pton(AF_INET, dotted.c_str(), &sa.sin_addr) == 1;
}

std::string formatAddr(const sockaddr_in& sa) {
    char host[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &sa.sin_addr, host, sizeof host)) return std::string();
    return std::string(host) + ":" + std::to_string(ntohs(sa.sin_port));
}

int waitFor(int fd, short events, int timeoutMs) {
    if (fd < 0) {
        errno = EBADF;
        return -1;
    }
    pollfd p{fd, events, 0};
    // A negative timeout waits forever. After EINTR the poll restarts with the full timeout, so
    // signals can lengthen the wait.
    for (;;) {
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc < 0 && errno == EINTR) continue;
        if (rc < 0) return -1;
        return rc > 0 ? 1 : 0;
    }
}

}  // namespace

void ignoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction old;
        // The action changes only while it is still the default, so a handler installed elsewhere
        // stays; call_once makes the check run once.
        if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
}

int tcpSocket() {
    // SOCK_CLOEXEC keeps the socket out of executed child programs. A failure to disable Nagle's
    // delay is ignored.
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return -1;
    setNoDelay(fd);
    return fd;
}

int setNoDelay(int fd) {
    int on = 1;
    return ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int setReuseAddr(int fd) {
    int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
}

int setRecvTimeout(int fd, long ms) {
    // Negative values clamp to 0, which for SO_RCVTIMEO means no time-out. 1500 ms becomes 1 s and
    // 500000 µs.
    if (ms < 0) ms = 0;
    timeval tv;
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

bool resolveLastIPv4(const std::string& host, std::string& dotted) {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
    bool found = false;
    // Each IPv4 entry overwrites dotted, so the resolver's last one wins; dotted is left untouched
    // when none is found.
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr) continue;
        const auto* sa = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        char text[INET_ADDRSTRLEN] = {0};
        if (inet_ntop(AF_INET, &sa->sin_addr, text, sizeof text)) {
            dotted = text;
            found = true;
        }
    }
    ::freeaddrinfo(res);
    return found;
}

bool isLoopback(const std::string& dotted) {
    in_addr a;
    if (inet_pton(AF_INET, dotted.c_str(), &a) != 1) return false;
    // Any 127.x.y.z counts; text that is not a dotted IPv4 address gives false.
    return (ntohl(a.s_addr) >> 24) == 127;
}

int bindTo(int fd, const std::string& dotted, int port) {
    sockaddr_in sa;
    if (!makeAddr(dotted, port, sa)) {
        errno = EINVAL;
        return -1;
    }
    return ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
}

int connectTo(int fd, const std::string& dotted, int port) {
    sockaddr_in sa;
    if (!makeAddr(dotted, port, sa)) {
        errno = EINVAL;
        return -1;
    }
    int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    // An interrupted connect cannot simply be called again, which would report EALREADY, so its
    // result is read from SO_ERROR.
    if (rc < 0 && errno == EINTR) {
        // The connect goes on in the background; wait for its outcome.
        if (waitFor(fd, POLLOUT, -1) < 0) return -1;
        int err = 0;
        socklen_t len = sizeof err;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) return -1;
        if (err != 0) {
            errno = err;
            return -1;
        }
        return 0;
    }
    return rc;
}

int listenOn(int fd, int backlog) { return ::listen(fd, backlog); }

int acceptOne(int listenFd) {
    for (;;) {
        int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) return fd;
        // These errors concern a single incoming connection, so the loop tries again.
        switch (errno) {
            case EINTR:
            case ECONNABORTED:
            case EPROTO:
                continue;
            case EMFILE:
            case ENFILE:
            case ENOBUFS:
            case ENOMEM:
                // Out of resources for now: try again a little later.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            default:
                return -1;
        }
    }
}

// The listening socket is made non-blocking for this one call, so it returns at once with EAGAIN
// when nothing is pending; the old flags are restored after.
int acceptWaiting(int listenFd) {
    const int flags = ::fcntl(listenFd, F_GETFL);
    if (flags < 0 || ::fcntl(listenFd, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
    int fd;
    do {
        fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EPROTO));
    // errno is saved around the restoring fcntl, which could overwrite it.
    const int err = errno;
    ::fcntl(listenFd, F_SETFL, flags);
    errno = err;
    return fd;
}

int waitReadableEither(int a, int b, int timeoutMs) {
    pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    int rc;
    do {
        rc = ::poll(fds, 2, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc <= 0) return rc;
    int ready = 0;
    // Bit 1 is for a and bit 2 for b, 3 for both. poll skips negative descriptors, and error or
    // hang-up events count as readable.
    if (a >= 0 && fds[0].revents != 0) ready |= 1;
    if (b >= 0 && fds[1].revents != 0) ready |= 2;
    return ready;
}

int shutdownSocket(int fd) { return fd < 0 ? -1 : ::shutdown(fd, SHUT_RDWR); }

// Shutting down before closing ends the connection even for other descriptors that share the
// socket.
void closeSocket(int fd) {
    if (fd < 0) return;
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

long sendSome(int fd, const void* buf, std::size_t n, bool nonBlocking) {
    // MSG_NOSIGNAL makes a closed peer give EPIPE instead of raising SIGPIPE.
    int flags = MSG_NOSIGNAL | (nonBlocking ? MSG_DONTWAIT : 0);
    for (;;) {
        ssize_t rc = ::send(fd, buf, n, flags);
        if (rc < 0 && errno == EINTR) continue;
        return static_cast<long>(rc);
    }
}

long sendAll(int fd, const void* buf, std::size_t n) {
    const char* p = static_cast<const char*>(buf);
    std::size_t done = 0;
    while (done < n) {
        long rc = sendSome(fd, p + done, n - done);
        // After a partial send the byte count wins over the error: 60 of 100 bytes sent, then a
        // failure, returns 60.
        if (rc < 0) return done > 0 ? static_cast<long>(done) : -1;
        // A zero-length send ends the loop and returns what was sent.
        if (rc == 0) break;
        done += static_cast<std::size_t>(rc);
    }
    return static_cast<long>(done);
}

long recvSome(int fd, void* buf, std::size_t n) {
    for (;;) {
        ssize_t rc = ::recv(fd, buf, n, 0);
        if (rc < 0 && errno == EINTR) continue;
        return static_cast<long>(rc);
    }
}

long peek(int fd, void* buf, std::size_t n) {
    for (;;) {
        // MSG_PEEK leaves the bytes queued for the next recvSome.
        ssize_t rc = ::recv(fd, buf, n, MSG_PEEK);
        if (rc < 0 && errno == EINTR) continue;
        return static_cast<long>(rc);
    }
}

int waitReadable(int fd, int timeoutMs) { return waitFor(fd, POLLIN, timeoutMs); }

int waitWritable(int fd, int timeoutMs) { return waitFor(fd, POLLOUT, timeoutMs); }

std::string localAddress(int fd) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0 ||
        sa.sin_family != AF_INET) {
        return std::string();
    }
    return formatAddr(sa);
}

std::string peerAddress(int fd) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0 ||
        sa.sin_family != AF_INET) {
        return std::string();
    }
    return formatAddr(sa);
}

int localPort(int fd) {
    sockaddr_in sa;
    socklen_t len = sizeof sa;
    if (fd < 0 || ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0 ||
        sa.sin_family != AF_INET) {
        return -1;
    }
    // After binding to port 0 this returns the port the system chose.
    return ntohs(sa.sin_port);
}

int lastError() { return errno; }

// Both codes are compared because they may differ; recv returns one of them when SO_RCVTIMEO runs
// out.
bool isTimeout(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

}  // namespace net
}  // namespace platform
