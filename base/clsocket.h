#pragma once
// The window's end of the command channel. The GUI thread sends while the
// reply receiver thread receives; the two may overlap.
#include <set>
#include <string>

#include "base/msgsocket.h"

class CLIENT_SOCKET {
public:
    int handle;            // connected socket, -1 when none
    std::string inetaddr;  // dotted address that open connects to
    long timeout_ms;       // longest time one send may wait for the peer to take bytes
    int initialized;       // 1 after a successful connect
    int logging;
    int wsa_ok;  // 1 once the socket layer is set up (SIGPIPE ignored)

    CLIENT_SOCKET();
    ~CLIENT_SOCKET();
    CLIENT_SOCKET(const CLIENT_SOCKET&) = delete;
    CLIENT_SOCKET& operator=(const CLIENT_SOCKET&) = delete;

    // The socket handle; -2 when no socket can be made, -3 when the host does
    // not resolve, -4 when the connect fails (also for a port outside 0-65535).
    int open(const char* host_name, int port_number);
    void close();

    // 6 + L; -1 when the header cannot be sent, -3 when the body cannot be
    // sent, -4 (nothing sent) when the content is longer than
    // MSGSOCKET::MAX_CONTENT. wait_flag is not used.
    int send(MSGSOCKET* pmsg, int wait_flag);
    // A new message (op 'G', content = operation byte and text, NUL-terminated)
    // or null after the receive time-out, on a damaged frame or a closed
    // connection. A frame cut by the time-out is kept and completed by the
    // next call, so no byte is lost.
    MSGSOCKET* recv();

    void set_timeout(int secs);
    void set_timeout_ms(int millisecs);
    void set_logging(int level) { logging = level; }
    int get_handle() const { return handle; }
    int getError() const { return lastError; }
    static void milli_sleep(int ms);

    // lbuf; -2 on a socket error, -3 when not all bytes went out within timeout_ms.
    int basic_send(const char* buf, int lbuf);
    // flag != 0: returns after the first read that delivers bytes; flag 0:
    // reads until len bytes are in or the connection is closed. The count, or
    // the negative result of a failed read when nothing was read.
    int basic_receive(char* buf, int len, int flag);
    // Reads up to and including a newline, at most len - 1 bytes, NUL-terminated.
    int receive_line(char* buf, int len);
    // Readable sockets after waiting at most 5 ms.
    int testDataAvailable();
    // Dotted text of the four bytes at addr (a buffer of the calling thread).
    static const char* convert_binary_ip(const char* addr);

    // Local "127.0.0.1:port" of every connected CLIENT_SOCKET of this process:
    // lets a server accept only the program's own clients.
    static std::set<std::string> ownEndpoints();
    static bool isOwnEndpoint(const std::string& addrPort);

private:
    long sendBounded(const char* buf, long len, long* sent);
    void registerEndpoint(const std::string& ep);
    void unregisterEndpoint();

    int lastError;
    std::string ownEndpoint;
    MsgFrameDecoder pending;  // the frame being received; receiver thread only
};
