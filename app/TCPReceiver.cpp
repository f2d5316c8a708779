/*
 * Runs a background thread that receives the server's replies on the client socket. It decodes
 * them with ReplyDecoder and queues each event to the parent as an EVT_TCP command event whose
 * string is the type letter followed by the text. Run starts the thread; Delete asks it to stop,
 * wakes a blocked receive by shutting the reading side, and joins. Trace state sits under
 * traceLock, stop state under stopLock and its condition variable, and the temporary-dump wait
 * under tempDumpLock, so the window thread may call in while the loop runs.
 */
#include "app/TCPReceiver.h"

#include <pthread.h>
#include <sys/socket.h>

#include <exception>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/ReplyDecoder.h"
#include "base/clsocket.h"
#include "base/dvli.h"
#include "base/msgsocket.h"
#include "base/qr_trace.h"
#include "platform/named_event.h"
#include "platform/text.h"

namespace {

// A pass that found no message lasts at least this long, so a closed
// connection does not make the loop spin until it is stopped.
const int kPassMs = 1000;

}  // namespace

// wakeSocket is kept apart from pSocket, which the thread clears when it ends, so Delete can still
// reach the socket.
TCPReceiver::TCPReceiver(wxEvtHandler* parentWindow, CLIENT_SOCKET* socket, IniFileWx* config)
    : pSocket(socket), parent(parentWindow), pConfig(config), wakeSocket(socket) {}

TCPReceiver::~TCPReceiver() {
    // Delete joins first, so the thread cannot trace into a deleted pTrace.
    Delete();
    delete pTrace;
}

void TCPReceiver::setLogging(int flag) {
    // Zero does nothing; once created, the trace stays until the destructor.
    if (!flag) return;
    std::lock_guard<std::mutex> lock(traceLock);
    if (!pTrace) pTrace = new QR_TRACE("TCPReceiver", log_udpServer, log_udpPort);
}

bool TCPReceiver::tracing() {
    std::lock_guard<std::mutex> lock(traceLock);
    return pTrace != nullptr;
}

void TCPReceiver::logMessage(const char* msg) {
    // Messages are traced only at levels above 1.
    if (log_level <= 1 || msg == nullptr) return;
    std::lock_guard<std::mutex> lock(traceLock);
    if (pTrace) pTrace->trace(msg);
}

void TCPReceiver::logMessage(const char* msg, long value) {
    if (log_level <= 1 || msg == nullptr) return;
    std::lock_guard<std::mutex> lock(traceLock);
    if (pTrace) pTrace->trace(msg, value);
}

void TCPReceiver::logMessage(wxString msg) { logMessage(msg.utf8_str().data()); }

// The caller owns the returned list; a len of 0 or less gives an empty one.
DL_LIST* TCPReceiver::parseTCPMessage(const char* data, int len) {
    DL_LIST* list = new DL_LIST();
    if (len <= 0) return list;
    for (const std::string& field : quorinapp::splitReply(data, static_cast<std::size_t>(len))) {
        list->append(field.c_str());
    }
    return list;
}

void TCPReceiver::forwardMessage(char type, const char* text) {
    if (text == nullptr || parent == nullptr) return;
    // Replies carry file names as the server got them; a name that is not
    // UTF-8 is shown as Latin-1 rather than dropped.
    std::string utf8 = platform::decodeText(std::string(1, type) + text);
    // wxQueueEvent takes ownership of the event and posts it to the parent without waiting.
    auto* event = new wxCommandEvent(EVT_TCP, 0);
    event->SetString(wxString::FromUTF8(utf8.data(), utf8.size()));
    wxQueueEvent(parent, event);
}

bool TCPReceiver::Run() {
    // A second Run while the thread exists returns false.
    if (thread.joinable()) return false;
    stopRequested = false;
    ended = false;
    try {
        thread = std::thread([this] {
            try {
                Entry();
            } catch (const std::exception&) {
                logMessage("TCPReceiver: the receive loop failed");
            }
            // Cleared after the loop, and ended is set, so Delete skips the shutdown.
            pSocket = nullptr;
            ended = true;
        });
    } catch (const std::system_error&) {
        ended = true;
        return false;
    }
    pthread_setname_np(thread.native_handle(), "TCPReceiver");
    return true;
}

void TCPReceiver::Delete() {
    {
        std::lock_guard<std::mutex> lock(stopLock);
        stopRequested = true;
    }
    stopSignal.notify_all();
    // The stop flag is set even when no thread was started or it was already joined.
    if (!thread.joinable()) return;
    // A receive that waits for the server returns at once once the reading
    // side is shut down; the window closes the socket right after.
    if (!ended && wakeSocket && wakeSocket->handle >= 0) ::shutdown(wakeSocket->handle, SHUT_RD);
    thread.join();
}

void TCPReceiver::pause(std::chrono::steady_clock::time_point passStart, int ms) {
    std::unique_lock<std::mutex> lock(stopLock);
    // Waits until the pass is ms old, returning at once when a stop is requested.
    stopSignal.wait_until(lock, passStart + std::chrono::milliseconds(ms),
                          [this] { return stopRequested.load(); });
}

void TCPReceiver::Entry() {
    while (!TestDestroy()) {
        auto passStart = std::chrono::steady_clock::now();
        // The unique_ptr frees each message at the end of its pass.
        std::unique_ptr<MSGSOCKET> msg(pSocket ? pSocket->recv() : nullptr);
        if (!msg) {
            pause(passStart, kPassMs);
            continue;
        }
        std::vector<std::string> fields = quorinapp::splitReply(
            msg->get_content(), static_cast<std::size_t>(msg->get_content_length()));
        // Short replies are skipped without the pause.
        if (fields.size() < 2) continue;
        // Checked before decoding, because the same PERROR also goes to the window as an error.
        noteTempDumpReply(fields);
        quorinapp::ReplyDecoding decoded = quorinapp::decodeReply(fields, tracing());
        for (const quorinapp::DecodedReply& reply : decoded.events) {
            forwardMessage(reply.type, reply.text.c_str());
        }
        // Stops only after this reply's events have been forwarded.
        if (decoded.endReceiving) break;
    }
}

void TCPReceiver::awaitTempDump() {
    std::lock_guard<std::mutex> lock(tempDumpLock);
    tempDumpAwaited = true;
    // The old refusal is cleared, so only replies after this call count.
    tempDumpRefused.clear();
}

std::string TCPReceiver::endTempDumpWait() {
    std::lock_guard<std::mutex> lock(tempDumpLock);
    tempDumpAwaited = false;
    std::string refused;
    // The swap returns the text and leaves the member empty.
    refused.swap(tempDumpRefused);
    return refused;
}

void TCPReceiver::noteTempDumpReply(const std::vector<std::string>& fields) {
    std::string refusal = quorinapp::tempDumpRefusal(fields);
    if (refusal.empty()) return;
    std::lock_guard<std::mutex> lock(tempDumpLock);
    // Only the first refusal is kept while a dump is awaited, and the named event is set once for
    // it.
    if (!tempDumpAwaited || !tempDumpRefused.empty()) return;
    tempDumpRefused = refusal;
    platform::NamedEvent("EditorEvent").set();
}
