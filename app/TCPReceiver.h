#pragma once
// The reply receiver: a thread of the player window that reads the command
// server's replies from the window's TCP client, decodes the ones it knows
// and posts each as an EVT_TCP event to the window. It never touches a
// control. The window owns it: Run starts the thread, Delete stops and joins
// it (also done by the destructor).
#include <wx/event.h>
#include <wx/string.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLIENT_SOCKET;
class DL_LIST;
class IniFileWx;
class QR_TRACE;

wxDECLARE_EVENT(EVT_TCP, wxCommandEvent);

class TCPReceiver {
public:
    // The window's connected client; not owned. Only the receiver thread
    // reads from it while the thread runs; null once the loop has ended.
    CLIENT_SOCKET* pSocket;
    // Receives the events (the player window).
    wxEvtHandler* parent;
    FILE* ofd = nullptr;
    IniFileWx* pConfig;
    // Trace channel "TCPReceiver", null while tracing is off. Made once by
    // setLogging, read by the receiver thread under traceLock.
    QR_TRACE* pTrace = nullptr;

    TCPReceiver(wxEvtHandler* parent, CLIENT_SOCKET* pSocket, IniFileWx* pConfig);
    ~TCPReceiver();
    TCPReceiver(const TCPReceiver&) = delete;
    TCPReceiver& operator=(const TCPReceiver&) = delete;

    // Non-zero makes the trace channel; zero does nothing.
    void setLogging(int flag);
    void logMessage(const char* msg);
    void logMessage(const char* msg, long value);
    void logMessage(wxString msg);

    // A new list with the fields of the len bytes at data; the caller deletes it.
    DL_LIST* parseTCPMessage(const char* data, int len);
    // Posts type followed by text to parent; a null text posts nothing.
    void forwardMessage(char type, const char* text);

    // Starts the thread; false when it runs already or cannot be started.
    bool Run();
    // Asks the thread to stop, wakes it and waits until it has ended. Safe to
    // call when the thread has ended by itself or never ran.
    void Delete();
    // A stop has been asked for.
    bool TestDestroy() const { return stopRequested.load(); }
    // The receive loop has ended (asked to, or the server went away).
    bool hasEnded() const { return ended.load(); }

    // The receive loop; runs on the receiver thread.
    void Entry();

    // While the window waits for a temporary dump (GUI thread): a reply that
    // refuses the dump is kept and ends the wait on "EditorEvent" at once.
    void awaitTempDump();
    // Ends that watch; the refusal's text, "" when none came.
    std::string endTempDumpWait();

private:
    bool tracing();
    // Waits until ms have passed since the start of the pass or a stop is asked.
    void pause(std::chrono::steady_clock::time_point passStart, int ms);

    // The socket the receive waits on, kept to wake it when stopping.
    CLIENT_SOCKET* wakeSocket;
    std::thread thread;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> ended{false};
    std::mutex stopLock;
    std::condition_variable stopSignal;
    std::mutex traceLock;
    // Receiver thread: keeps a refusal of an awaited temporary dump.
    void noteTempDumpReply(const std::vector<std::string>& fields);
    std::mutex tempDumpLock;
    bool tempDumpAwaited = false;
    std::string tempDumpRefused;
};
