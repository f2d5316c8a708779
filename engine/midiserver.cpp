#include "engine/midiserver.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "base/msgsocket.h"
#include "base/qr_trace.h"
#include "base/srvsocket.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "engine/reply.h"

int serverLogging = 0;
QR_TRACE* serverTrace = nullptr;
MIDI* pSong = nullptr;
int playerLogging = 0;
midiServer* theServer = nullptr;

std::atomic<int> midiDevice{0};
std::atomic<int> volumePercent{50};
std::atomic<int> playStartBar{1};
std::atomic<int> playStartBeat{1};
std::atomic<int> playEndBar{65535};
std::atomic<int> playEndBeat{2};

namespace {

// start gets this when the thread ended before it could open its port.
const int kEndedBeforeListening = -7;

}  // namespace

midiServer::midiServer(IniFileWx* pConf)
    : pConfig(pConf),
      portNumber(DEFAULT_PORT),
      notifyClient(1),
      pMidi(nullptr),
      pMidiImpl(nullptr),
      ignoreControlChange(0),
      stopRequested(false),
      openResult(0),
      openReported(false),
      threadEnded(true),
      activeSocket(nullptr) {
    installPlayCommands();
    installMetronomeCommands();
}

midiServer::~midiServer() {
    stop();
    stopPlayAndWait();
    if (pMidi != nullptr) {
        delete pMidi;
        setMidi(nullptr);
    }
    if (theServer == this) theServer = nullptr;
}

void midiServer::setMidi(MIDI* p) {
    pMidi = p;
    pSong = p;
}

void midiServer::setLogging(int flag) {
    serverLogging = flag;
    delete serverTrace;
    serverTrace = nullptr;
    if (flag != 0) serverTrace = new QR_TRACE("midiserver", "localhost", 9514);
}

void midiServer::trace(const char* msg) {
    if (serverTrace != nullptr) serverTrace->trace(msg);
}

void midiServer::trace(const char* msg, const char* value) {
    if (serverTrace != nullptr) serverTrace->trace(msg, value);
}

void midiServer::trace(const char* msg, long value) {
    if (serverTrace != nullptr) serverTrace->trace(msg, value);
}

int midiServer::start() {
    setLastProcedure("midiServer::start()");
    if (thread.joinable()) {
        std::unique_lock<std::mutex> lock(stateLock);
        if (!threadEnded) return -6;
        lock.unlock();
        thread.join();
    }
    theServer = this;
    int rc = evalConfig();
    trace("midiServer::evalConfig() returns ", static_cast<long>(rc));
    trace("starting the midiserver thread\n");
    stopRequested = false;
    {
        std::lock_guard<std::mutex> lock(stateLock);
        openReported = false;
        threadEnded = false;
        openResult = 0;
    }
    thread = std::thread(&midiServer::runThread, this);
    std::unique_lock<std::mutex> lock(stateLock);
    stateChanged.wait(lock, [this] { return openReported; });
    trace("midiserver thread started\n");
    return openResult;
}

void midiServer::runThread() {
    Entry();
    reportOpen(kEndedBeforeListening);
    std::lock_guard<std::mutex> lock(stateLock);
    threadEnded = true;
}

void midiServer::reportOpen(int result) {
    std::lock_guard<std::mutex> lock(stateLock);
    if (openReported) return;
    openResult = result;
    openReported = true;
    stateChanged.notify_all();
}

void midiServer::stop() {
    stopRequested = true;
    {
        // Not under the reply lock: a send blocked on a client that stopped
        // reading holds that lock, and this wake-up is what ends the send.
        std::lock_guard<std::mutex> lock(socketLock);
        if (activeSocket != nullptr) activeSocket->interrupt();
    }
    {
        std::lock_guard<std::mutex> lock(stateLock);
        stateChanged.notify_all();
    }
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
}

void midiServer::pause(int ms) {
    std::unique_lock<std::mutex> lock(stateLock);
    stateChanged.wait_for(lock, std::chrono::milliseconds(ms),
                          [this] { return stopRequested.load(); });
}

SRVSOCKET* midiServer::openServerSocket(int* result) {
    std::lock_guard<std::mutex> lock(socketLock);
    if (TestDestroy()) return nullptr;
    SRVSOCKET* pSock = new SRVSOCKET();
    pSock->allowOwnClientsOnly();
    activeSocket = pSock;
    *result = pSock->open(portNumber);
    // The configured port is taken (another copy of the program, another
    // program): any free loopback port serves, the window asks which.
    if (*result == -4 && portNumber != 0) {
        trace("command port taken, falling back to a free one:", static_cast<long>(portNumber));
        *result = pSock->open(0);
    }
    if (*result == 0) {
        std::lock_guard<std::mutex> replies(replyLock());
        pSrvSocket = pSock;
    }
    return pSock;
}

// Only the server thread changes activeSocket. It is taken out of the reply
// path first and out of stop's reach last, so a stop can still wake a send
// that blocks the reply lock meanwhile.
void midiServer::closeServerSocket() {
    SRVSOCKET* pSock = activeSocket;
    if (pSock == nullptr) return;
    {
        std::lock_guard<std::mutex> lock(replyLock());
        if (pSrvSocket == pSock) pSrvSocket = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(socketLock);
        activeSocket = nullptr;
    }
    delete pSock;
}

int midiServer::Entry() {
    setLastProcedure("midiServer::Entry()");
    trace("midiserver: entering the server loop");
    SRVSOCKET* pSock = nullptr;
    int idleNulls = 0;  // receives in a row that brought neither a client nor a message
    try {
        for (;;) {
            if (TestDestroy()) break;
            if (pSock == nullptr) {
                int rc = 0;
                pSock = openServerSocket(&rc);
                if (pSock == nullptr) break;
                if (rc < 0) {
                    trace("ERROR opening a TCP/IP connection on port",
                          static_cast<long>(portNumber));
                    closeServerSocket();
                    reportOpen(rc);
                    return 0;
                }
                // Changes only at the first open (port 0 picks one), before
                // start returns, so getPort never races with it.
                if (portNumber != pSock->getPort()) portNumber = pSock->getPort();
                trace("TCP/IP connection ready on port=", static_cast<long>(portNumber));
                reportOpen(0);
            }
            // Only waits that bring no client count towards giving up: a client
            // that comes and goes without a command is no fault of the listener.
            if (pSock->getRWSocket() < 0) {
                pSock->accept();
                if (pSock->getRWSocket() >= 0) idleNulls = 0;
            }
            std::unique_ptr<MSGSOCKET> msg(pSock->recv());
            if (!msg) {
                // A client that has gone or sent a broken frame is dropped and
                // the next one served; only a listener that no longer accepts
                // ends the loop.
                if (TestDestroy() || pSock->getListenSocket() < 0) {
                    trace("NULL message - we terminate the receiver loop");
                    break;
                }
                trace("NULL message - waiting for the next client");
                if (++idleNulls > 1) pause(20);
                if (idleNulls > 500) break;
                continue;
            }
            idleNulls = 0;
            long length = msg->get_content_length();
            if (length <= 0) continue;
            if (serverLogging > 1) trace("messageLength=", length);
            std::string text(msg->get_content(),
                             strnlen(msg->get_content(), static_cast<size_t>(length)));
            trace("message received:", text.c_str());
            if (msg->get_operation() == 'X') break;
            int action = executeText(text.c_str());
            if (action == SERVE_END) break;
            if (action == SERVE_NEXT_CLIENT) {
                // The listener stays: the port is the server's for its whole life.
                pause(200);
                pSock->close_rwsocket();
                trace("connection closed");
            }
        }
    } catch (...) {
        trace("ERROR: exception in server loop");
    }
    // The connection is closed on every way out, so the window never sends
    // into a server that has stopped listening.
    closeServerSocket();
    trace("Leaving the server loop\n");
    return 0;
}

int midiServer::executeText(const char* text) {
    std::unique_ptr<DL_LIST> args(parse_message(text));
    if (!args) {
        trace("ERROR: cannot parse the message");
        midiUtils::output2Client("ERROR=cannot parse the message");
        return SERVE_END;
    }
    long argc = 0;
    std::unique_ptr<char*[]> argv(args->convert_to_array(&argc));
    if (argc == 0) return SERVE_ON;
    if (!argv) {
        trace("ERROR: cannot convert to an argument array");
        midiUtils::output2Client("ERROR=cannot convert to argument array");
        return SERVE_END;
    }
    static char empty[] = "";
    trace("no arguments=", argc);
    for (long i = 0; i < argc; i++) {
        if (argv[i] == nullptr) argv[i] = empty;
        trace("argument=", argv[i]);
    }
    if (argc > INT_MAX) argc = INT_MAX;
    return dispatch(static_cast<int>(argc), argv.get());
}

DL_LIST* parse_message(const char* msg) {
    setLastProcedure("::parse_message()");
    DL_LIST* list = new (std::nothrow) DL_LIST();
    if (list == nullptr || msg == nullptr) return list;
    std::string token;
    for (const char* p = msg; *p != '\0'; ++p) {
        if (*p == '=' || *p == '\n') {
            list->append(token.c_str());
            token.clear();
        } else {
            token.push_back(*p);
        }
    }
    if (!token.empty()) list->append(token.c_str());
    return list;
}

int midiServer::argToInt(const char* text) {
    if (text == nullptr) return 0;
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f') {
        ++text;
    }
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    const long long limit = static_cast<long long>(INT_MAX) + 1;
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        if (value > limit) value = limit;
    }
    if (negative) value = -value;
    if (value > INT_MAX) value = INT_MAX;
    return static_cast<int>(value);
}

void midiServer::readUnsignedFields(const char* text, char sep, unsigned* values, int n) {
    const char* p = text;
    for (int i = 0; i < n && p != nullptr; i++) {
        const char* q = p;
        while (*q == ' ' || *q == '\t') q++;
        if (*q == '+' || *q == '-') q++;
        if (*q < '0' || *q > '9') return;
        int v = argToInt(p);
        values[i] = v < 0 ? 0xFFFFFFFFu : static_cast<unsigned>(v);
        p = std::strchr(p, sep);
        if (p != nullptr) p++;
    }
}

MIDI* midiServer::makeSong(const char* fileName) {
    MIDI* p = new MIDI(fileName, pConfig);
    p->setLogging(playerLogging);
    p->notifyClient = notifyClient;
    p->ignoreControlChange = ignoreControlChange;
    return p;
}

void midiServer::replaceSong(MIDI* pNew) {
    stopPlayAndWait();
    delete pMidi;
    // A song read without tracks (ABC, MusicXML) counts one per channel it
    // uses; the readers have counted the channels.
    if (pNew != nullptr && pNew->no_tracks <= 0) {
        const std::string used = pNew->getChannelsUsed();
        pNew->no_tracks = static_cast<short>(std::count(used.begin(), used.end(), '1'));
    }
    setMidi(pNew);
}
