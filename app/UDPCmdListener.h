#pragma once
// A UDP endpoint of the application. The program makes one for port 9515 at
// start and keeps it for the whole run: the port stays bound, nothing reads
// from it or answers on it. The serving part (run/stop) answers every
// datagram with "Q\r\n"; the program does not start it.
#include <netinet/in.h>

#include <atomic>
#include <string>
#include <thread>

class UDPCmdListener {
public:
    // Sender of the last datagram received.
    sockaddr_in addr_recvfrom;
    int port;
    // Socket handle, -1 when none.
    int sock;
    // Set-up steps that failed; 0 when the socket is bound.
    unsigned errors;

    // Opens a UDP socket with the reuse-address option and binds it to all
    // local addresses at port; failures go to standard output and errors.
    explicit UDPCmdListener(int port);
    ~UDPCmdListener();
    UDPCmdListener(const UDPCmdListener&) = delete;
    UDPCmdListener& operator=(const UDPCmdListener&) = delete;

    // One datagram into buf (at most len bytes); -1 on a socket error or when
    // nothing came within the receive time-out, else the byte count.
    int recv(char* buf, unsigned len);
    // buf as one datagram to the sender of the last datagram.
    int send(const char* buf, unsigned len);
    void sleep(unsigned ms);

    // Starts the serving thread; 0, or -1 when there is no socket or the
    // thread cannot be made.
    int run();
    // Ends the serving thread and waits for it.
    void stop();

private:
    void serve();

    std::atomic<bool> running;
    std::thread thread;
};

// Field n (from 0) of text as delimited by separator, without characters
// below 32; empty when the text has fewer than n separators.
std::string UDP_getField(const char* text, int n, char separator);
// Fields 0, 1 and 2 of text split at "=".
struct UDPFields {
    std::string field1, field2, field3;
};
UDPFields UDP_getFields(const char* text);
