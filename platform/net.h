#pragma once
// Thin POSIX socket helpers for the message channel. Every function works on
// plain int descriptors and returns -1 (errno set) on failure unless noted.
#include <cstddef>
#include <string>

namespace platform {
namespace net {

// Ignores SIGPIPE for the whole process (once; a handler installed by the
// program is left alone). Sends also use MSG_NOSIGNAL.
void ignoreSigpipe();

// A TCP socket (close-on-exec) with TCP_NODELAY set.
int tcpSocket();
int setNoDelay(int fd);
int setReuseAddr(int fd);
// Receive time-out in milliseconds; 0 waits for ever.
int setRecvTimeout(int fd, long ms);

// The last IPv4 address that the resolver gives for host (a name or a dotted
// address), as dotted text; false when the name does not resolve.
bool resolveLastIPv4(const std::string& host, std::string& dotted);
bool isLoopback(const std::string& dotted);

// Binds to dotted:port (port 0 picks a free one).
int bindTo(int fd, const std::string& dotted, int port);
int connectTo(int fd, const std::string& dotted, int port);
int listenOn(int fd, int backlog);
// Accepts one connection (close-on-exec), riding out interrupts, aborted
// handshakes and short resource shortages; -1 when the listener is gone.
int acceptOne(int listenFd);
// Shuts both directions down: a blocked accept, recv or send returns, later
// ones fail at once. The descriptor stays open.
int shutdownSocket(int fd);
// Shuts the socket down and closes it; -1 is ignored.
void closeSocket(int fd);

// One send of at most n bytes with MSG_NOSIGNAL; nonBlocking adds MSG_DONTWAIT.
long sendSome(int fd, const void* buf, std::size_t n, bool nonBlocking = false);
// Sends all n bytes (blocking); the count sent, or -1 when an error stopped it
// before any byte went out.
long sendAll(int fd, const void* buf, std::size_t n);
// One recv, retrying on EINTR; 0 means the peer closed the connection.
long recvSome(int fd, void* buf, std::size_t n);
// Looks at the waiting bytes without taking them (blocking as the socket is).
long peek(int fd, void* buf, std::size_t n);

// 1 when fd becomes readable (or writable) within timeoutMs, 0 on time-out,
// -1 on error. A negative timeout waits for ever.
int waitReadable(int fd, int timeoutMs);
// Waits until a or b becomes readable: bit 1 for a, bit 2 for b; 0 on
// time-out, -1 on error. A descriptor of -1 is not watched.
int waitReadableEither(int a, int b, int timeoutMs);
// Accepts one connection that is already waiting, without blocking; -1 when
// none is there (any more).
int acceptWaiting(int listenFd);
int waitWritable(int fd, int timeoutMs);

// Local and peer address as "a.b.c.d:port"; empty when unknown.
std::string localAddress(int fd);
std::string peerAddress(int fd);
// The local port, -1 when unknown.
int localPort(int fd);

// errno of the calling thread; true when err is a receive or send time-out.
int lastError();
bool isTimeout(int err);

}  // namespace net
}  // namespace platform
