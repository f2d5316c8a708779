#pragma once
// Trace channels: each line carries the time of day and the channel's id and goes
// either to a log file of its own or as one UDP datagram to a trace receiver.
// All channels of the process write under one lock, so lines never interleave.
#include <netinet/in.h>

class QR_TRACE_ADMIN;

// Trace receiver and level, set at start-up from the configuration.
extern char log_udpServer[32];
extern int log_udpPort;
extern int log_level;

// Copies at most 31 characters of host into log_udpServer; null is ignored.
void setLogUdpServer(const char* host);

class QR_TRACE {
public:
    // Null for a UDP channel.
    char* filename;
    // -1 for a UDP channel and when the file cannot be created.
    int ofd;
    // At most 127 characters; null for a file channel.
    char* udpServer;
    int udpPort;
    // -1 for a file channel and when the socket cannot be made.
    int sock;
    unsigned long count;
    int error;
    char* idStr;
    int enabled;

    // File channel writing to "qr_trace.log".
    QR_TRACE();
    // File channel writing to fn, with the empty id.
    explicit QR_TRACE(const char* fn);
    // UDP channel; a null udpserver means "localhost".
    QR_TRACE(const char* id, const char* udpserver, int udpport);
    // UDP channel to the host named by the environment variable UDPSERVER.
    QR_TRACE(const char* id, int udpport);
    ~QR_TRACE();
    QR_TRACE(const QR_TRACE&) = delete;
    QR_TRACE& operator=(const QR_TRACE&) = delete;

    // Bytes written or sent; -1 when disabled, without file or socket, or for a
    // null message or a failed write/send; -2 when the host cannot be resolved.
    int trace(const char* msg);
    void trace(const char* msg, const char* value);
    void trace(const char* msg, int value);
    void trace(const char* msg, int value1, int value2);
    void trace(const char* msg, long value);
    void trace(const char* msg, float value);
    void trace(const char* msg, unsigned value);
    void trace(const char* msg, unsigned long value);
    void trace(const char* msg, char value);
    void tracex(const char* msg, long value);
    void traceLF(const char* msg);

    const char* getId() const { return idStr; }
    QR_TRACE_ADMIN* getAdmin();
    void setFileName(const char* fn);
    void setUDPServer(const char* server);
    // The process-wide trace lock; recursive.
    void setLock();
    void unLock();
    int UDP_send(const char* msg);

private:
    // The receiver's address, resolved on first use and again after a failure.
    sockaddr_in cachedAddr;
    bool addrValid;

    void initialize(const char* id, const char* fn, const char* udpserver, int udpport);
    int writeLine(const char* data, size_t len);
    int sendLine(const char* data, size_t len);
    int resolve();
};

// Registry of the channels as they are made; at most 16 are ever registered.
class QR_TRACE_ADMIN {
public:
    QR_TRACE* pointers[32];
    const char* ids[32];
    int noRegistered;

    static QR_TRACE_ADMIN* pTraceAdmin;
    static QR_TRACE_ADMIN* Instance();

    void Register(QR_TRACE* pTrace);
    // Empties the slot of a channel that goes away.
    void unregister(QR_TRACE* pTrace);
    void allowAll(int flag);
    void allow(QR_TRACE* pt, int flag);
    int isAllowed(QR_TRACE* pt);
    // First registered channel whose id begins with pId.
    QR_TRACE* getObject(const char* pId);

private:
    QR_TRACE_ADMIN();
};
