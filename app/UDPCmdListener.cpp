/*
 * Implements a UDP endpoint bound to the loopback address. The constructor opens and binds the
 * socket at once; on a failed step it leaves sock at -1 and errors above 0. run sets a receive
 * time-out and starts serve on its own thread. serve pairs recv with send, because send answers
 * the address that recv stored in addr_recvfrom. stop clears the running flag that serve polls,
 * then joins the thread.
 */
#include "app/UDPCmdListener.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <system_error>

UDPCmdListener::UDPCmdListener(int portNo) : port(portNo), sock(-1), errors(0), running(false) {
    std::memset(&addr_recvfrom, 0, sizeof(addr_recvfrom));
    sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    int on = 1;
    // A failed socket or option call closes any handle made so far and leaves sock at -1, so recv,
    // send and run then return -1.
    if (sock < 0 || setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) != 0) {
        std::printf("Error create_socket()\n");
        std::fflush(stdout);
        errors++;
        if (sock >= 0) ::close(sock);
        sock = -1;
        return;
    }
    sockaddr_in addr;
    std::memset(&addr, 0, sizeof(addr));
    addr.sin_family = AF_INET;
    // Commands come from this machine only.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(portNo));
    // A port outside 0..65535 counts as a bind failure, so the value the cast above wrapped is
    // never bound.
    if (portNo < 0 || portNo > 65535 ||
        bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
        std::printf("Error bind_socket()\n");
        std::fflush(stdout);
        errors++;
        ::close(sock);
        sock = -1;
    }
}

UDPCmdListener::~UDPCmdListener() {
    // Joins the thread before the handle is closed, so serve never uses a closed socket.
    stop();
    if (sock >= 0) ::close(sock);
}

int UDPCmdListener::recv(char* buf, unsigned len) {
    if (sock < 0 || buf == nullptr) return -1;
    socklen_t alen = sizeof(addr_recvfrom);
    ssize_t n = recvfrom(sock, buf, len, 0, reinterpret_cast<sockaddr*>(&addr_recvfrom), &alen);
    return n < 0 ? -1 : static_cast<int>(n);
}

int UDPCmdListener::send(const char* buf, unsigned len) {
    if (sock < 0 || buf == nullptr) return -1;
    ssize_t n = sendto(sock, buf, len, MSG_NOSIGNAL,
                       reinterpret_cast<const sockaddr*>(&addr_recvfrom), sizeof(addr_recvfrom));
    return n < 0 ? -1 : static_cast<int>(n);
}

void UDPCmdListener::sleep(unsigned ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int UDPCmdListener::run() {
    // Also -1 while a serving thread exists; once stop has joined it, run can start a new one.
    if (sock < 0 || thread.joinable()) return -1;
    // A short receive time-out lets the thread see the stop flag.
    timeval tv{0, 100 * 1000};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    running = true;
    try {
        thread = std::thread(&UDPCmdListener::serve, this);
    } catch (const std::system_error& e) {
        running = false;
        std::printf("ERROR: UDP Thread not created %d\n", e.code().value());
        std::fflush(stdout);
        return -1;
    }
    return 0;
}

void UDPCmdListener::stop() {
    running = false;
    if (thread.joinable()) thread.join();
}

void UDPCmdListener::serve() {
    char buf[1024];
    // stop is noticed at most about 110 ms later: one receive time-out plus the 10 ms pause.
    while (running) {
        // One byte is kept free for the terminator written below. An empty datagram returns 0 and,
        // like a time-out, gets no reply.
        int n = recv(buf, sizeof(buf) - 1);
        if (n <= 0) {
            sleep(10);
            continue;
        }
        buf[n] = '\0';
        send("Q\r\n", 3);
    }
}

// Example: "a=b=c" with '=' gives "a", "b" and "c" for n 0 to 2, and "" for n 3. Characters below
// 32, such as \r and \n, are dropped; bytes above 127 are kept.
std::string UDP_getField(const char* text, int n, char separator) {
    std::string out;
    if (text == nullptr || n < 0) return out;
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        p = std::strchr(p, separator);
        if (p == nullptr) return out;
        ++p;
    }
    for (; *p && *p != separator; ++p) {
        if (static_cast<unsigned char>(*p) >= 32) out += *p;
    }
    return out;
}

UDPFields UDP_getFields(const char* text) {
    UDPFields f;
    f.field1 = UDP_getField(text, 0, '=');
    f.field2 = UDP_getField(text, 1, '=');
    f.field3 = UDP_getField(text, 2, '=');
    return f;
}
