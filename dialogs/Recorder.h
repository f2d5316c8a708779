#pragma once
// One take of MIDI recording, without widgets. The messages of an input
// device become the event lines of a song at division 240 in the chosen tempo
// (a tempo and a time-signature line at tick 0 come first); each one goes out
// at once on the monitor output (MIDI thru), where a metronome also clicks on
// every beat; stopping writes the take as a dump file. Each message's time is
// the input driver's own time stamp, and tick 0 is the click at or before the
// first message, so notes played on a click fall on a beat.
//
// Threads: start, stop, abort and the readers run on the owner's thread (the
// GUI thread in the dialog). The input callback runs on the input driver's
// thread, the metronome on its timer's thread; the hooks are called from those
// two. stop() and abort() return only once neither runs any more, so the
// lines are read afterwards without a lock.
#include <wx/string.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "platform/midi_in.h"
#include "platform/timer.h"

class MIDI_IMPL;
class QR_TRACE;

class Recorder {
public:
    // The take's file in the working directory.
    static const char* const TAKE_FILE;
    static const int DIVISION = 240;
    static const unsigned DEFAULT_BPM = 100;
    static const unsigned DEFAULT_BEATS = 4;
    static const unsigned MIN_BPM = 5;
    static const unsigned MAX_BPM = 300;
    // The beat column of an event line holds two digits.
    static const unsigned MAX_BEATS = 99;
    // The click: Hi Wood Block on the percussion channel 10.
    static const unsigned char CLICK_STATUS = 0x99;
    static const unsigned char CLICK_NOTE = 76;
    static const unsigned char CLICK_VELOCITY = 100;

    // The tempo and the beats per bar typed into the dialog: an empty text
    // gives the default; false for any other text outside the limits.
    static bool readTempo(const wxString& text, unsigned* bpm);
    static bool readBeatsPerBar(const wxString& text, unsigned* beats);
    // Ticks at division 240 of ms milliseconds at bpm, to the nearest tick.
    static unsigned long ticksFromMs(unsigned long ms, unsigned bpm);
    // The same of us microseconds (not below 0).
    static unsigned long ticksFromUs(int64_t us, unsigned bpm);
    // The number of the last click at or before us microseconds after the
    // start (click k sounds at k * 60 / bpm seconds); 0 before the start.
    static int64_t clickAtOrBefore(int64_t us, unsigned bpm);

    // Opens the input on the MidiIn given, with the callback given; a MIDI
    // result code. The default opens an input device by its number.
    using Opener = std::function<int(platform::MidiIn& in, platform::MidiInCallback callback)>;

    explicit Recorder(std::string takeFile = TAKE_FILE);
    ~Recorder();  // a running take ends as abort() ends it
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Starts a take: opens the monitor output device thruDev (one that cannot
    // be opened only silences thru and clicks) and the input, removes a take
    // file that this recorder did not write, and starts the input and the
    // metronome with a click. kMidiOk when recording; otherwise the input's
    // result code (kMidiInvalidParam for settings outside the limits), nothing
    // stays open and the earlier take and its file are kept.
    int start(unsigned bpm, unsigned beatsPerBar, int inputDev, int thruDev);
    int start(unsigned bpm, unsigned beatsPerBar, const Opener& open, int thruDev);
    // Ends the take: stops the metronome, closes the input and the monitor
    // output, then writes the take file when an event came. 1 when written,
    // 0 when there was nothing to write (or no take running), the dump
    // writer's negative code when the write failed. A take that is not
    // written keeps the earlier one: its lines, its file and tookTake().
    int stop();
    // Ends a take and writes nothing; the earlier take stays.
    void abort();

    bool isRecording() const { return recording_; }
    // True when a take of this recorder is in the take file.
    bool tookTake() const { return tookTake_; }
    const std::string& takeFile() const { return takeFile_; }
    // Events recorded in the current (or last) take.
    unsigned eventCount() const { return evCount_; }
    // The metronome's bar and beat, both from 1.
    unsigned bar() const;
    unsigned beat() const;
    // Clicks of the current (or last) take, the one at its start included.
    unsigned long clicks() const { return clicks_; }
    // The lines of the take in the take file; read them only while no take
    // runs.
    DL_LIST* lines() { return &list_; }

    // The trace of the callbacks; null for none. May change at any time.
    void setTrace(QR_TRACE* trace);

    // Called on the input's thread with the new event count, and on the
    // metronome's thread (or the input's, when the first event restarts the
    // count) with the new bar. They must return quickly.
    std::function<void(unsigned count)> onCount;
    std::function<void(unsigned bar)> onBar;

private:
    void midiCallback(const uint8_t* data, size_t size, const platform::MidiInTime& when);
    // The take's lines, from the messages of the take.
    void makeLines(DL_LIST* list) const;
    void onTimer();
    // Sends one short message on the monitor output, when there is one.
    void playNote(unsigned char type, unsigned char note, unsigned char velocity);
    void click();
    void closeAll();
    void log(const char* text);
    void log(const std::string& text);
    void logSysex(const uint8_t* data, size_t size);

    std::string takeFile_;
    DL_LIST list_;  // written by the input thread while recording
    platform::MidiIn in_;
    platform::PeriodicTimer timer_;
    std::unique_ptr<MIDI_IMPL> thru_;
    std::atomic<bool> recording_{false};
    bool tookTake_ = false;

    // Settings of the take; fixed while it runs.
    unsigned bpm_ = DEFAULT_BPM;
    unsigned beatsPerBar_ = DEFAULT_BEATS;

    // Input thread only while recording. A message's time since the start
    // is its driver stamp plus lagUs_: the least delay between stamp and
    // arrival seen in the take, so one late delivery moves nothing.
    struct Message {
        int64_t driverUs;
        uint8_t status, d1, d2;
    };
    static constexpr size_t kReservedMessages = 65536;
    std::vector<Message> messages_;
    bool haveFirst_ = false;  // the first event may come at 0 ms
    int64_t lagUs_ = 0;
    std::atomic<unsigned> evCount_{0};

    // Metronome thread only, apart from clicks_ (read anywhere).
    unsigned long elapsedMs_ = 0;
    std::atomic<unsigned long> clicks_{0};
    bool clickSounding_ = false;

    // The bar and beat shown, guarded by counterMutex_: the metronome counts
    // them on, the first event restarts them.
    mutable std::mutex counterMutex_;
    unsigned noBar_ = 1;
    unsigned noBeat_ = 1;

    std::mutex traceMutex_;
    QR_TRACE* trace_ = nullptr;
};
