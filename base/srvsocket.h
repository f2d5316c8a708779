#pragma once
// The command server's end of the channel: listens on 127.0.0.1 and serves
// one connection at a time. The server thread receives and sends; the player
// thread sends too, serialised by the caller's reply lock.
#include <functional>
#include <mutex>
#include <string>

#include "base/msgsocket.h"

class QR_TRACE;

class SRVSOCKET {
public:
    int listen_sockfd;  // -1 when closed
    int rw_sockfd;      // the accepted connection, -1 when none
    int protocol;       // level of the socket options: 6 (TCP), 17 for the UDP form
    long timeout_ms;    // longest pause allowed inside a frame; receive time-out after set_timeout
    long send_timeout_ms;  // longest time one send waits for a client that does not read
    int sleep_unit;
    int partial;  // 1 when wrapping sockets of the caller: the destructor closes nothing
    std::string logFilename;
    int port;  // the listening port (the one picked by the system for port 0), -1 before open
    int logging;
    QR_TRACE* ptrace;
    int wsa_ok;

    SRVSOCKET();
    explicit SRVSOCKET(int udp);
    SRVSOCKET(int ls, int rws);
    ~SRVSOCKET();
    SRVSOCKET(const SRVSOCKET&) = delete;
    SRVSOCKET& operator=(const SRVSOCKET&) = delete;

    // 0; -1 for a port outside 0-65535, -3 when no socket can be made, -4 when
    // bind fails, -5 when listen fails.
    int open(int port_number);
    // Waits for a client when there is no connection. A client that the peer
    // check refuses is closed at once and the wait goes on. Always 0.
    int accept();
    // A new message, or null when the client closed the connection, the stream
    // is damaged (bad header, L = 0, a frame cut off for longer than
    // timeout_ms) or a receive time-out set by set_timeout passes before a
    // frame begins. A closed or damaged connection is closed, so the next
    // recv waits for a new client.
    MSGSOCKET* recv();
    // 6 + L; -1 when the header cannot be sent (or there is no connection), -2
    // when no buffer can be allocated, -3 when the body cannot be sent, -4
    // (nothing sent) when the content is longer than MSGSOCKET::MAX_CONTENT.
    // Frames sent from several threads go out whole, one after the other. A
    // frame that the client does not take within send_timeout_ms fails; when
    // part of it went out the connection is shut down, since the stream is cut.
    int send(MSGSOCKET* pmsg, int wait_flag);
    // From any thread: makes a waiting accept, recv or send return at once
    // (recv gives null, send fails) and keeps them from waiting again. The
    // sockets stay open until close or the destructor.
    void interrupt();
    void close();
    void close_rwsocket();
    // -1 when either socket is closed, else 0.
    int status() const;
    void set_timeout(long ms);
    // Readable sockets after waiting at most 1 second.
    int testDataAvailable(int sock);
    int testDataAvailable();

    // Accepts only peers ("a.b.c.d:port") for which allowed returns true; an
    // empty function accepts every peer.
    void setAllowedPeer(std::function<bool(const std::string& peerAddrPort)> allowed);
    // Accepts only CLIENT_SOCKETs of this process.
    void allowOwnClientsOnly();

    void setLogging(int level);
    void setLogging(const char* server, int udpPort);
    int getLogging() const { return logging; }
    int getPort() const { return port; }
    int getListenSocket() const { return listen_sockfd; }
    int getRWSocket() const { return rw_sockfd; }
    int getError() const { return lastError; }
    static void milli_sleep(int ms);
    void log(const char* msg);

private:
    void init(int proto);
    bool applyOptions(int fd);

    void shutdownRw();
    // Waits for the next frame to begin; meanwhile new connections are taken:
    // refused peers are closed at once, one allowed client waits for its turn.
    // False on a receive time-out or when interrupted.
    bool waitForFrame();
    // False when the listener can take no connection any more.
    bool takeWaitingClient();

    std::function<bool(const std::string&)> allowedPeer;
    // Held by a whole send, so frames of several threads never interleave.
    std::mutex ioLock;
    // Held briefly whenever a descriptor is set, shut down or closed, so that
    // another thread never touches a descriptor number that was reused.
    std::mutex fdLock;
    bool interrupted;
    // An allowed client that connected while another was served; server thread only.
    int waitingFd;
    bool timeoutSet;
    int lastError;
};
