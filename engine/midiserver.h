#pragma once
// The command server: a thread that owns the current song, listens on the
// loopback interface for the window's connection, splits each command frame
// into arguments, executes it on the song and answers through
// midiUtils::output2Client.
//
// Threads: the server thread runs Entry and every command. start, stop and
// cleanup run on the caller's thread (the application's GUI thread). The
// player thread (when a play runs) reads the song and sends replies.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class DL_LIST;
class IniFileWx;
class MIDI;
class MIDI_IMPL;
class QR_TRACE;
class SRVSOCKET;
class midiServer;

// What the serve loop does after a command.
enum ServeAction {
    SERVE_ON = 0,          // wait for the next command
    SERVE_END = 1,         // leave the loop; the thread ends
    SERVE_NEXT_CLIENT = 2  // close the connection and wait for a new client
};

// A command row: argv[0] is the keyword; returns a ServeAction.
using CommandFn = int (*)(midiServer& server, int argc, char** argv);
// Fills a new song made for the file (trace level, notify flag, load options
// and, for a Standard MIDI File, the configuration already applied); 0 or more
// on success with the song sorted and numbered, *errorReply then holding a
// reply that follows the acceptance, if any (what could not be read). On
// failure *errorReply holds the reply to send, if any.
using SongReadFn = int (*)(MIDI* song, const char* fileName, int logging, std::string* errorReply);
// Writes bars fromBar to toBar of the song as a Standard MIDI File; negative on failure.
using SongWriteFn = int (*)(MIDI* song, const char* fileName, unsigned fromBar, unsigned toBar,
                            int logging);

class midiServer {
public:
    static const int DEFAULT_PORT = 17776;

    // Not owned; its [general] keys are read by evalConfig and propagateConfig.
    IniFileWx* pConfig;
    // Port to listen on; after the first open it holds the port actually bound.
    int portNumber;
    // 1: songs send progress replies while playing.
    int notifyClient;
    // Path of the last file given to FILE.
    std::string midi_fn;
    // The current song, owned; always the same object as pSong.
    MIDI* pMidi;
    // Output device of the running play.
    MIDI_IMPL* pMidiImpl;
    // Load options of LOADPARAMS (1 control changes, 2 program changes, 4 first tempo only).
    int ignoreControlChange;

    explicit midiServer(IniFileWx* pConf);
    ~midiServer();
    midiServer(const midiServer&) = delete;
    midiServer& operator=(const midiServer&) = delete;

    // Keeps pMidi and pSong the same object.
    void setMidi(MIDI* p);
    void setMidiImpl(MIDI_IMPL* p) { pMidiImpl = p; }

    void setLogging(int flag);
    // Reads the configuration and runs the server thread; returns once the
    // thread listens (0) or could not open its port (the negative code of
    // SRVSOCKET::open; the thread has then ended). -6 when already running.
    int start();
    // The port the server listens on (useful after starting on port 0).
    int getPort() const { return portNumber; }
    // Ends the serve loop (a blocked receive is woken) and joins the thread.
    // Safe to call when the thread has ended or never ran.
    void stop();
    // The serve loop of the server thread; returns the thread's exit code.
    int Entry();
    // True once stop has been asked for.
    bool TestDestroy() const { return stopRequested.load(); }

    int evalConfig();
    int propagateConfig();
    int propagateConfig(MIDI* pTarget);
    // At application exit: ends the serve loop and a running play, deletes the
    // song and forgets the configuration.
    void cleanup();

    // Splits one command text into arguments and runs it; returns a ServeAction.
    int executeText(const char* text);
    // Runs one command already split into arguments (argc >= 1) on the server
    // thread's state; replies go through midiUtils::output2Client.
    int dispatch(int argc, char** argv);
    // Installs the row of a keyword of the table (null takes it out again);
    // -1 for a keyword the table does not hold.
    static int setCommand(const char* keyword, CommandFn fn);
    static void setMidiFileHooks(SongReadFn readMidi, SongWriteFn writeMidi);
    static void setAbcFileHook(SongReadFn readAbc);
    static SongReadFn readMidiHook();
    static SongWriteFn writeMidiHook();
    // Install the rows of the play control and of the metronome.
    static void installPlayCommands();
    static void installMetronomeCommands();

    // Command operations.
    void loadFile(const char* filename);
    // Reads a dump into pTarget; the dump reader's result, -2 for a header
    // whose division cannot be used.
    int loadDumpFile(const char* filename, MIDI* pTarget);
    int loadMidiFile(const char* filename, MIDI* pTarget, std::string* errorReply);
    int loadABCFile(const char* filename, MIDI* pTarget, std::string* errorReply);
    void saveFile(const char* fileName, unsigned fromBar, unsigned toBar);
    // DUMP and TEMP_DUMP: writes the song as a dump and replies; a temporary
    // dump also signals "EditorEvent" after its reply.
    void dumpSong(const char* fileName, bool temporary);
    // METROFILE: a new song of metronome clicks only.
    void makePureMetronome(const char* params);
    // Recording is done by the window.
    void recordMidi() {}

    // Play control used by the commands. No player exists yet, so no play runs.
    bool playerRunning() const;
    // Ends a running play and waits until the player thread has gone, so the
    // song's list can be replaced, re-sorted or relinked safely.
    void stopPlayAndWait();
    // A new song for fileName with the server's trace level, notify flag and load options.
    MIDI* makeSong(const char* fileName);
    // Stops a running play, deletes the current song and makes pNew current.
    void replaceSong(MIDI* pNew);

    // atoi that saturates instead of overflowing: leading blanks, an optional
    // sign and the digits that follow; 0 when there are none.
    static int argToInt(const char* text);
    // Reads up to n numbers separated by sep the way "%u" reads them: each must
    // start with a digit (after blanks and a sign), reading stops at the first
    // that does not, and the values not read keep theirs. A negative number
    // reads as the largest value, so it never passes as a channel, a position
    // or any other value in range.
    static void readUnsignedFields(const char* text, char sep, unsigned* values, int n);

    void trace(const char* msg);
    void trace(const char* msg, const char* value);
    void trace(const char* msg, long value);

private:
    void runThread();
    void reportOpen(int result);
    // Sleeps up to ms milliseconds; returns early when stop is asked for.
    void pause(int ms);
    // Makes the server socket and opens it on portNumber; null when stop came first.
    SRVSOCKET* openServerSocket(int* result);
    void closeServerSocket();

    std::thread thread;
    // Written by stop under the reply lock, read by the server thread.
    std::atomic<bool> stopRequested;
    std::mutex stateLock;
    std::condition_variable stateChanged;
    // 1 while start waits, then the result of the first open.
    int openResult;
    bool openReported;
    bool threadEnded;
    // The server thread's socket, for the wake-up of stop. Guarded by socketLock;
    // the thread deletes it only after taking it out under that lock.
    std::mutex socketLock;
    SRVSOCKET* activeSocket;
};

// Splits a command text at every '=' and newline into a new list of
// arguments (the caller deletes it); a final empty argument is dropped.
DL_LIST* parse_message(const char* msg);

// State of the server module.
extern int serverLogging;
extern QR_TRACE* serverTrace;
extern MIDI* pSong;
extern int playerLogging;
extern midiServer* theServer;

// Play state shared with the player thread.
extern std::atomic<int> midiDevice;
extern std::atomic<int> volumePercent;
extern std::atomic<int> playStartBar;
extern std::atomic<int> playStartBeat;
extern std::atomic<int> playEndBar;
extern std::atomic<int> playEndBeat;
