/*
 * Writes trace lines, each with the time of day and the channel id, to a channel's own log file or
 * as UDP datagrams, and keeps a process-wide registry for switching channels on and off. Every
 * constructor funnels into initialize, which registers the channel and opens either the file or
 * the socket. trace(const char*) builds the line and hands it to writeLine or sendLine, and the
 * typed overloads only format their value and call it. One recursive mutex guards all channels and
 * the registry; it has to be recursive because initialize and the destructor hold it while
 * Register and unregister lock it again.
 */
#include "base/qr_trace.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

char log_udpServer[32] = "localhost";
int log_udpPort = 9514;
int log_level = 1;

namespace {

const size_t kMaxHostLen = 127;

// Made on first use, safely from any thread, and never destroyed, so that
// channels living in static objects can still trace while the process ends.
std::recursive_mutex& traceLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex;
    return *lock;
}

char* copyText(const char* text) {
    if (!text) text = "";
    size_t len = std::strlen(text);
    char* copy = new char[len + 1];
    std::memcpy(copy, text, len + 1);
    return copy;
}

// Reads at most maxLen bytes, so text need not end within them, and always terminates the copy: a
// 200-character host keeps its first 127 characters.
char* copyBounded(const char* text, size_t maxLen) {
    size_t len = strnlen(text, maxLen);
    char* copy = new char[maxLen + 1];
    std::memcpy(copy, text, len);
    copy[len] = '\0';
    return copy;
}

// tv_usec / 1000 keeps the milliseconds within 000-999, giving for example "09:05:03.042".
std::string timeOfDay() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    tm local;
    localtime_r(&tv.tv_sec, &local);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<int>(tv.tv_usec / 1000));
    return buf;
}

template <typename T>
std::string formatValue(const char* fmt, T value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

}  // namespace

void setLogUdpServer(const char* host) {
    if (!host) return;
    size_t len = strnlen(host, sizeof log_udpServer - 1);
    std::memcpy(log_udpServer, host, len);
    log_udpServer[len] = '\0';
}

QR_TRACE::QR_TRACE() { initialize(nullptr, "qr_trace.log", nullptr, -1); }

QR_TRACE::QR_TRACE(const char* fn) { initialize(nullptr, fn ? fn : "", nullptr, -1); }

QR_TRACE::QR_TRACE(const char* id, const char* udpserver, int udpport) {
    initialize(id, nullptr, udpserver, udpport);
}

QR_TRACE::QR_TRACE(const char* id, int udpport) {
    const char* host = std::getenv("UDPSERVER");
    if (!host || !*host) host = "localhost";
    initialize(id, nullptr, host, udpport);
}

// Every field is set before anything can fail, so the destructor is sound for a channel whose file
// or socket never opened. A non-null fn makes a file channel and returns before any socket exists.
// A failed socket leaves sock at -1, so trace returns -1.
void QR_TRACE::initialize(const char* id, const char* fn, const char* udpserver, int udpport) {
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    count = 0;
    error = 0;
    sock = -1;
    enabled = 1;
    filename = nullptr;
    udpServer = nullptr;
    udpPort = -1;
    ofd = -1;
    addrValid = false;
    std::memset(&cachedAddr, 0, sizeof cachedAddr);
    // idStr is set before Register, which keeps this pointer for getObject; the destructor
    // unregisters before freeing it.
    idStr = copyText(id);
    QR_TRACE_ADMIN::Instance()->Register(this);

    if (fn) {
        filename = copyText(fn);
        // An empty name is "no file": the channel then writes nothing.
        if (*fn) ofd = ::open(fn, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return;
    }
    udpServer = copyBounded(udpserver ? udpserver : "localhost", kMaxHostLen);
    udpPort = udpport;
    sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sock < 0) {
        sock = -1;
        error++;
        return;
    }
    int on = 1;
    if (setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) error++;
}

QR_TRACE::~QR_TRACE() {
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    QR_TRACE_ADMIN::Instance()->unregister(this);
    delete[] idStr;
    idStr = nullptr;
    if (ofd >= 0) ::close(ofd);
    ofd = -1;
    delete[] filename;
    filename = nullptr;
    if (sock >= 0) ::close(sock);
    sock = -1;
    delete[] udpServer;
    udpServer = nullptr;
    count = 0;
}

// At 09:05:03.042, id "SRV" and msg "hi" give "09:05:03.042 SRV hi\n", 20 bytes, so a file channel
// returns 20. An open file takes precedence over the socket. count grows only for file lines,
// before the write, so failed writes are counted too.
int QR_TRACE::trace(const char* msg) {
    if (!msg) return -1;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    if (!enabled) return -1;
    if (ofd < 0 && sock < 0) return -1;

    std::string line = timeOfDay();
    line += ' ';
    line += idStr;
    line += ' ';
    line += msg;
    line += '\n';

    if (ofd >= 0) {
        count++;
        return writeLine(line.data(), line.size());
    }
    return sendLine(line.data(), line.size());
}

// write may take only part of the buffer, so it is repeated until all bytes are out. EINTR is
// retried; any other error gives -1 even if part of the line was written.
int QR_TRACE::writeLine(const char* data, size_t len) {
    size_t done = 0;
    while (done < len) {
        ssize_t n = ::write(ofd, data + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    return static_cast<int>(done);
}

// Uses the last IPv4 entry of the lookup list, with udpPort cut to 16 bits and put into network
// byte order. On -2 cachedAddr and addrValid stay as they were.
int QR_TRACE::resolve() {
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(udpServer, nullptr, &hints, &found) != 0 || !found) return -2;
    const addrinfo* last = found;
    while (last->ai_next) last = last->ai_next;
    bool usable = last->ai_family == AF_INET && last->ai_addrlen >= sizeof(sockaddr_in);
    if (usable) {
        std::memcpy(&cachedAddr, last->ai_addr, sizeof cachedAddr);
        cachedAddr.sin_port = htons(static_cast<uint16_t>(udpPort));
        addrValid = true;
    }
    freeaddrinfo(found);
    return usable ? 0 : -2;
}

int QR_TRACE::sendLine(const char* data, size_t len) {
    // The name is looked up only while no address is cached, so lookups happen again only after a
    // failed send or setUDPServer.
    if (!addrValid && resolve() != 0) return -2;
    ssize_t n = ::sendto(sock, data, len, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&cachedAddr),
                         sizeof cachedAddr);
    if (n < 0) {
        // The receiver may have moved: look the name up again for the next line.
        addrValid = false;
        return -1;
    }
    return static_cast<int>(n);
}

void QR_TRACE::trace(const char* msg, const char* value) {
    if (!msg || !value) return;
    trace((std::string(msg) + value).c_str());
}

void QR_TRACE::trace(const char* msg, int value) {
    if (!msg) return;
    trace((msg + formatValue("%d", value)).c_str());
}

void QR_TRACE::trace(const char* msg, int value1, int value2) {
    if (!msg) return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d %d", value1, value2);
    trace((std::string(msg) + buf).c_str());
}

void QR_TRACE::trace(const char* msg, long value) {
    if (!msg) return;
    trace((msg + formatValue("%ld", value)).c_str());
}

void QR_TRACE::trace(const char* msg, float value) {
    if (!msg) return;
    // %f of a huge float needs more than a small buffer.
    int len = std::snprintf(nullptr, 0, "%f", static_cast<double>(value));
    std::string text(static_cast<size_t>(len > 0 ? len : 0) + 1, '\0');
    std::snprintf(&text[0], text.size(), "%f", static_cast<double>(value));
    text.resize(text.size() - 1);
    trace((msg + text).c_str());
}

void QR_TRACE::trace(const char* msg, unsigned value) {
    if (!msg) return;
    trace((msg + formatValue("%u", value)).c_str());
}

void QR_TRACE::trace(const char* msg, unsigned long value) {
    if (!msg) return;
    trace((msg + formatValue("%lu", value)).c_str());
}

void QR_TRACE::trace(const char* msg, char value) {
    if (!msg) return;
    trace((std::string(msg) + value).c_str());
}

void QR_TRACE::tracex(const char* msg, long value) {
    if (!msg) return;
    // At least eight hex digits, zero-padded: 255 gives "000000ff", and -1 shows every bit of
    // unsigned long.
    trace((msg + formatValue("%08lx", static_cast<unsigned long>(value))).c_str());
}

// trace appends its own newline too, so the record ends with two.
void QR_TRACE::traceLF(const char* msg) {
    if (!msg) return;
    trace((std::string(msg) + "\n").c_str());
}

QR_TRACE_ADMIN* QR_TRACE::getAdmin() { return QR_TRACE_ADMIN::Instance(); }

void QR_TRACE::setFileName(const char* fn) {
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    delete[] filename;
    // Only the stored name changes; no file is opened or closed here.
    filename = fn ? copyText(fn) : nullptr;
}

void QR_TRACE::setUDPServer(const char* server) {
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    delete[] udpServer;
    udpServer = server ? copyBounded(server, kMaxHostLen) : nullptr;
    // Clearing addrValid makes the next send resolve the new name.
    addrValid = false;
}

void QR_TRACE::setLock() { traceLock().lock(); }

void QR_TRACE::unLock() { traceLock().unlock(); }

int QR_TRACE::UDP_send(const char*) { return 0; }

QR_TRACE_ADMIN* QR_TRACE_ADMIN::pTraceAdmin = nullptr;

QR_TRACE_ADMIN::QR_TRACE_ADMIN() : noRegistered(0) {
    for (int i = 0; i < 32; i++) {
        pointers[i] = nullptr;
        ids[i] = nullptr;
    }
}

QR_TRACE_ADMIN* QR_TRACE_ADMIN::Instance() {
    // Initialised once, thread-safely, on the first call, which also stores the pointer in
    // pTraceAdmin; the registry is never deleted.
    static QR_TRACE_ADMIN* instance = pTraceAdmin = new QR_TRACE_ADMIN;
    return instance;
}

void QR_TRACE_ADMIN::Register(QR_TRACE* pTrace) {
    if (!pTrace) return;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    // Only the first 16 registrations are recorded. Later channels still trace, but allowAll and
    // getObject never see them.
    if (noRegistered >= 16) return;
    pointers[noRegistered] = pTrace;
    ids[noRegistered] = pTrace->idStr;
    noRegistered++;
}

void QR_TRACE_ADMIN::unregister(QR_TRACE* pTrace) {
    if (!pTrace) return;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    // noRegistered stays unchanged, so an emptied slot is never filled again.
    for (int i = 0; i < 32; i++) {
        if (pointers[i] == pTrace) {
            pointers[i] = nullptr;
            ids[i] = nullptr;
        }
    }
}

void QR_TRACE_ADMIN::allowAll(int flag) {
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    for (QR_TRACE* pt : pointers) {
        if (pt) pt->enabled = flag;
    }
}

void QR_TRACE_ADMIN::allow(QR_TRACE* pt, int flag) {
    if (!pt) return;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    pt->enabled = flag;
}

int QR_TRACE_ADMIN::isAllowed(QR_TRACE* pt) {
    if (!pt) return 0;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    return pt->enabled;
}

QR_TRACE* QR_TRACE_ADMIN::getObject(const char* pId) {
    if (!pId) return nullptr;
    std::lock_guard<std::recursive_mutex> guard(traceLock());
    size_t len = std::strlen(pId);
    for (int i = 0; i < 32; i++) {
        // Prefix match: only strlen(pId) bytes are compared, so "SRV" finds id "SRVSOCKET"; the
        // lowest slot wins.
        if (pointers[i] && ids[i] && std::strncmp(ids[i], pId, len) == 0) return pointers[i];
    }
    return nullptr;
}
