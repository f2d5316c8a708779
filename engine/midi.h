#pragma once
// The song: an owned list of event lines with its file fields, time signature
// and tempo state, the playing parameters the window sends before every play,
// the dynamics and metronome settings, and the edits that change the list in
// place.
//
// Threads: the command server thread owns the song and runs every command; a
// running play (player thread) reads the list and the playing parameters and
// writes actualBar/actualBeat, quarter_duration, timer_increment, signs,
// originalTimerIncrement and playState; it never writes the lines (it counts
// its loops itself) nor the song's time signature (taktZaehler, taktNenner,
// clocksPerBeat), which belongs to the server thread, so that a file written
// during a play reads the song's own signature. The server stops the play
// before any command that relinks the list or changes the playing parameters
// and marks the play reads. `error` is the only field both threads write; it
// and `notifyClient`, which the server may switch during a play, are atomic.
#include <wx/string.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "engine/midibar.h"
#include "engine/playstate.h"
#include "engine/qrexception.h"

class BarBeats;
class DL_LIST;
class DL_ELEMENT;
class QR_TRACE;
class IniFileWx;
class MIDI_IMPL;

class MIDI {
public:
    // Period of the play clock in milliseconds; timer_increment is in ticks per period.
    static constexpr double clockPeriodMs = 24.0;
    // Time the last notes of a play get before it returns.
    static constexpr unsigned playTailMs = 240;

    // Output device of the running play; set by the player thread, not owned.
    MIDI_IMPL* pimpl;
    // 0 none, 1 stop, 2 pause. Server thread (and a failed reply) writes, player polls.
    std::atomic<int> error;
    short format;
    short no_tracks;
    // Ticks per quarter note.
    short division;
    short timeFormat;
    // Velocity scaling of note-ons per channel, percent 0-100.
    int volume[16];
    // Running event count of the readers.
    unsigned ev_count;
    // Microseconds per quarter of the tempo last applied.
    double quarter_duration;
    // Speed factor of the play clock (TEMPO percent / 100).
    double timer_corr;
    double timer_increment;
    short no_bars;
    short clocksPerBeat;
    short taktZaehler;
    // Denominator as a note value (2, 4, 8, ...).
    short taktNenner;
    short transposeSteps[16];
    // Mute mask: bit n set plays channel n (0-based) with velocity 0.
    unsigned long track_filter;
    short reverb;
    short signs;
    short ch_remap[16];
    char* ritardList;
    // Owned new[] copy of the last LOOPS value, null when none.
    // Server thread replaces it, player reads it: both through textLock.
    char* loops;
    // Owned new[] copy of the CONTROLLER value, null when none. As loops.
    char* controllerEvents;
    std::string inp_fn;
    std::string out_fn;
    // Character i is '1' when the list holds a note-on on channel i (0-based).
    char channelsUsed[17];
    // The event list, owned; never null after construction unless setList(nullptr).
    DL_LIST* events;
    unsigned piano;
    unsigned forte;
    unsigned mezzoforte;
    unsigned pianissimo;
    unsigned fortissimo;
    unsigned startBar, startBeat;
    unsigned endBar, endBeat;
    unsigned actualBar, actualBeat;
    int ch10Exclude;
    int sendTexts;
    // Load options: 1 drop control changes, 2 drop program changes, 4 first tempo only.
    int ignoreControlChange;
    // Count-in length in beats; 0 means none.
    unsigned metroNoBars;
    unsigned metroNote;
    // 0-based.
    unsigned metroChannel;
    unsigned metroVelocity;
    // Play time (ms) at which the next play's time starts, so that a resumed
    // play goes on from where the paused one was; the server sets it before a
    // play. The play writes its own time at its end into lastPlayTimeMs.
    unsigned long playTimeOffsetMs = 0;
    unsigned long lastPlayTimeMs = 0;
    // The increment of the tempo a ritardando or accelerando measures its
    // limits from and gives back at its end: saved at its first step, taken
    // anew from a tempo event met inside it; 0.0 while none is active.
    double originalTimerIncrement;
    // The play's own state: whether it is closing, and where the last play
    // left off, which a RESUME (playState.resume) that starts there goes on from.
    PlayState playState;
    QR_TRACE* pTrace;
    int logging;
    // The window switches it during a play; the player reads it as it goes.
    std::atomic<int> notifyClient;
    // Not owned.
    IniFileWx* pConfig;

    explicit MIDI(const char* fn = nullptr, IniFileWx* pConf = nullptr);
    ~MIDI();
    MIDI(const MIDI&) = delete;
    MIDI& operator=(const MIDI&) = delete;

    void setLogging(int flag);
    // Deletes the current list with its lines and takes ownership of pList.
    void setList(DL_LIST* pList);
    const char* getChannelsUsed() const { return channelsUsed; }

    // Playing parameters.
    void setTempo(unsigned tempo_proz);
    void setTranspose(short halftones);
    void setTranspose(const char* params);
    void setTrackFilter(const char* filterdef);
    bool channelFilterDefined(int channel) const;
    void setVolume(unsigned channel, int vol_percent);
    void setVolume(const char* volStr);
    // Stores the song's time signature and sends it as sendMeasure does.
    void setMeasure(short fract1, short fract2, short cpb);
    // Sends "INFO=Measure=n/d" (how a play tells the signature it passes);
    // a failed send sets error to 1.
    void sendMeasure(short numerator, short denominator);
    // Sends "INFO=Bpm=n"; a failed send sets error to 1. A duration of 0 or less is ignored.
    void setQuarterDuration(long dur);
    // The clock's increment for a quarter of this duration (microseconds).
    double incrementFor(double quarter) const;

    // Takes the time signature of the signature line at tick 0 (the last one
    // there) as the song's own, 4/4 without one.
    void takeOpeningSignature();

    // Numbering and ordering.
    // Returns the last bar number (1-based), 0 for an empty or null list.
    unsigned addBarBeat(DL_LIST* list);
    unsigned addBarBeat();
    void updateChannelsUsed();
    void sortEvents();

    // Queries on event lines and the list.
    unsigned getBar(DL_ELEMENT* pe) const;
    unsigned getBeat(DL_ELEMENT* pe) const;
    unsigned getEventCount(DL_ELEMENT* pe) const;
    // The highest bar of the list, at least 1. Kept from the last numbering
    // or the last look, so it takes no walk until the list changes.
    unsigned getLastBar() const;
    // The same, 0 for a list without numbered lines.
    unsigned getHighestBar() const;
    DL_ELEMENT* getEventFromBar(DL_LIST* pList, unsigned bar_no, unsigned beat_no,
                                int last_flag) const;
    DL_ELEMENT* getEventFromBar(unsigned bar_no, unsigned beat_no, int last_flag) const;
    DL_ELEMENT* getNextAudibleEvent(unsigned bar_no, unsigned beat_no) const;
    // The beats of each bar as the list numbers them.
    BarBeats barBeats() const;
    DL_ELEMENT* getNoteOff(DL_ELEMENT* pNoteOn) const;
    double makeEventTime(unsigned long timestamp) const;
    double makeActualTime(unsigned long tv) const;

    // Output device of the running play.
    void reset();
    void closeDevice();

    // The play (player thread). It ends after end_bar:end_beat; an end beat
    // of 0 takes the end bar whole.
    int play(int device, unsigned start_bar, unsigned start_beat, unsigned end_bar,
             unsigned end_beat, int playCountinBeats);
    int play(int device);
    // Sends the lines of pEvents before startLine (null: all of them) without
    // their notes; the line the play begins with.
    DL_ELEMENT* getTimerStartCount(DL_LIST* pEvents, DL_ELEMENT* startLine);
    unsigned long correctTimerStartValue(unsigned long startCount) const;
    void playControllerEvents();
    void playControllerEvent(int cev1, int cev2, int cev3);
    int playActualEvents(DL_LIST* pPlayList, unsigned barno, int playNoteEvents);
    // The notices name the position given.
    void decodeMeta(const char* ev, const MidiBar& at);
    void decodeProgramChange(const char* ev, const MidiBar& at);
    void handleRitardando(DL_ELEMENT* pe);
    // Why no note of a play over this range can sound (every note transposed
    // out of 0 to 127, muted, skipped, or none in the range); "" when one can.
    // An end beat of 0 takes the end bar whole.
    std::string silentPlayReason(unsigned start_bar, unsigned start_beat, unsigned end_bar,
                                 unsigned end_beat) const;
    void midiTrace(DL_LIST*, const char*, const char*) {}
    void setControllerEvents(const char* pcev);

    // Other operations of the song.
    void setReverb(int level);
    void setChannelRemapping(const short* newch);
    unsigned getNoUsedTracks() const;
    unsigned long getTimestampFromBar(DL_LIST* pEvents, unsigned barno) const;
    unsigned getEventNoFromBar(unsigned bar_no) const;
    void insertEvent(long timestamp, const char* evbuf, int ldat);
    int append(MIDI* pm2);
    int import();
    unsigned getDuration(unsigned long ts1, unsigned long ts2, unsigned* pFlag) const;
    unsigned getNoteDuration(DL_ELEMENT* pNoteOn, unsigned* pFlag = nullptr) const;

    // Loops, dynamics and ritardando marks.
    EVENT_RANGE getEventRangeFromList(const char* barlist) const;
    void setLoops(const char* pLoops);
    // One range of `loops` in the song's list (engine/loop_passes.h).
    using LoopStretch = ::LoopStretch;
    std::vector<LoopStretch> getLoopStretches() const;
    // The same for a text of ranges in the LOOPS form.
    std::vector<LoopStretch> getLoopStretches(const std::string& ranges) const;
    // Writes the counts of getLoopStretches into the lines' repeat counts.
    void setLoopCounts();
    void setRepeatCount(DL_ELEMENT* pe, int count);
    void presetEventPart(unsigned position);
    void setDynamics(const char* pdyn);
    void setRitardando(const char* pRit);
    unsigned getNoBeats(EVENT_RANGE range) const;
    unsigned getAverageVelocity(EVENT_RANGE range) const;
    unsigned getAverageVelocity(EVENT_RANGE range, unsigned channel) const;
    unsigned getNoEvents(EVENT_RANGE range, unsigned channel) const;

    // Inserted events. The text forms return 1 when a line was inserted, 0 when
    // nothing went in (no list), -1 when the text is refused (the song unchanged).
    // A line goes in at the tick of its bar and beat, whether a note starts
    // there or not: ahead of that tick's notes, after its other lines.
    // Every number is read whole (blanks around it allowed); a bar must lie in
    // 1 - the last bar of the list, a beat in 1 - 99; a text that breaks this
    // gives -2. An inserted line carries the bar and beat of its own tick.
    // "bar:beat:bpm"; a bpm of 0 or one that gives no whole microsecond per quarter is refused.
    int insertTempoEvent(const char* pParams);
    // "bar,numerator/denominator"; numerators outside 1-255 and denominators other
    // than 1, 2, 4, 8, 16, 32 are refused. The line starts its bar: it goes in
    // ahead of every channel line of the bar's first tick.
    int insertMeasureEvent(DL_LIST* pList, const char* pParams);
    int insertMeasureEvent(const char* pParams);
    // Appends (unsorted); 0, or -1 as midiUtils::insertMeasureEvent refuses.
    int insertMeasureEvent(DL_LIST* pList, unsigned long ts, unsigned zaehl, unsigned nenn);
    // -2 for a bar or beat outside the song (see above).
    int addTextEvent(const char* pText, unsigned bar, unsigned beat);
    // A new[] line; the caller frees it with delete[].
    char* makeTextEvent(const char* pText, unsigned long timestamp, unsigned bar, unsigned beat,
                        unsigned evCount) const;
    // At the tick of the position, in place of the channel's program change
    // earlier in that bar. 0, -1 no list, -2 for a channel outside 1-16 or a
    // position outside the song (bar and beat 0 count as 1).
    int insertProgramChange(unsigned startBar, unsigned startBeat, unsigned channel,
                            unsigned progNo);
    // "bar:beat:channel:program" read whole, program 1 - 128: 0 when inserted,
    // -1 for a channel outside 1 - 16, -2 for any other refusal.
    int changeProgram(const char* pParams);
    // 1 when a program change was removed (and freed), else 0.
    int removeProgramChange(DL_ELEMENT* pe, unsigned channel);
    // "bar:beat,channel,controller,value"; returns the lines inserted, -1 when the
    // channel is neither 1-16 nor 99, -2 when a number is not read whole or lies
    // outside its range (bar as above, controller 0-127, value 0-127). 0 for a
    // text without ',' and for a song without lines.
    int insertControllerEvents(const char* pcev);
    // Reads up to n numbers of text, number i followed by the separator
    // seps[i]; blanks around a number mean nothing. A number whose digits stand
    // for more than 32 bits reads as a value above 4294967295, never wrapped.
    // Returns the numbers read before the first text that does not fit the
    // pattern; *whole tells whether the text ended right after the last one.
    static int readFields(const char* text, const char* seps, long long* values, int n,
                          bool* whole);
    // Reads s whole as one such number. False (and *value unchanged) for any
    // other text, an empty one included.
    static bool readWholeNumber(const char* s, long long* value);
    // Tick of bar:beat by the time signatures of pList (the bars as numbered).
    unsigned long tickOfPosition(DL_LIST* pList, unsigned bar, unsigned beat) const;
    // Tick at which the beat `last` ends by the time signatures of pList: the
    // bar's end for MidiBar::WHOLE_BAR or a beat the bar lacks.
    unsigned long tickAfter(DL_LIST* pList, const MidiBar& last) const;
    // Whether bar:beat lies within the song: bar 1 - last bar, beat 1 - 99,
    // and in the last bar only the beats its signature has.
    bool editPosition(DL_LIST* pList, long long bar, long long beat) const;

    // Volume changes, legato and channel copy.
    // Returns the note-ons changed; -1 (nothing changed) when a channel is
    // neither 0-16 nor 99.
    int modifyVelocity(const char* parString);
    // "ch min max avg count" with the channel 1-based, empty when none.
    wxString getVolStats(const char* channelNo);
    // Both return the notes changed or the lines copied, -1 for a channel
    // outside 1-16 (legato: or 99; copy: or equal channels), -2 for a text that
    // does not read as the numbers, or a bar, beat or transposition that does
    // not fit in 32 bits. On failure nothing changes.
    int makeLegato(const char* params);
    int copyChannel(const char* params);
    int copyChannel(unsigned src, unsigned dest);

    // Lays the lines of another song's list (ticks of division2 per quarter),
    // without its meta events, over this song from the tick of bar:beat (0:0:
    // its first line); then sorts and renumbers. 0; -1 no list given, -2 the
    // song has no list, -3 the song's list is empty, -4 a division is not
    // usable, -5 a tick would not fit its column, -6 bar:beat lies outside the
    // song (a bar past its last, a beat the bar lacks). On failure nothing
    // changes.
    int mix(DL_LIST* pEvents2, unsigned after_bar_1, unsigned after_beat_1, unsigned division2);

    // Metronome clicks (note-on, note-off 4 ticks later, event count 99999).
    // Appends noBeats clicks from tick ts to pList, the first accented; with
    // lastFlag one more note-off follows. Returns the tick after the last click.
    unsigned long makeMetroBeats(unsigned noBeats, unsigned long ts, unsigned beatDuration,
                                 int lastFlag, DL_LIST* pList);
    // A new list (the caller deletes it) with clicks for every bar of the song.
    DL_LIST* makeMetroEvents();
    // Adds those clicks to the song, sorts and renumbers it; 0.
    int makeMetronome();
    // A new list holding a metronome song (the caller owns it); null when the
    // values make none (bpm 0, numerator 0 or above 255, a denominator that is
    // not 1, 2, 4, 8, 16 or 32).
    DL_LIST* makePureMetronome(unsigned noBars, unsigned taktZaehler, unsigned taktNenner,
                               unsigned bpm);

private:
    friend class PlayLoop;

    // Replaces an owned text (loops, controllerEvents) with a copy of value, or
    // with null for a null or empty value (keepEmpty keeps an empty copy).
    void replaceText(char** text, const char* value, bool keepEmpty);
    // A copy of an owned text taken under textLock; "" for null.
    std::string copyText(char* const* text) const;
    mutable std::mutex textLock;

    // getLastBar's answer for the list of that id as it was at that change
    // count (0: none yet). Worked out by addBarBeat, or once by getLastBar
    // after any other change. Server thread only.
    mutable unsigned long lastBarList_ = 0;
    mutable unsigned long lastBarChanges_ = 0;
    mutable unsigned highestBar_ = 0;
    void keepLastBar(unsigned highest) const;

    void trace(const char* msg, const char* value);
    // Decimal number at the start of s with an optional sign; 0 without digits;
    // saturates at the range of int.
    static int readNumber(const char* s);
    // Writes exactly two lower-case hex digits at col when the line reaches col + 2.
    static void putHex2(DL_ELEMENT* pe, int col, unsigned value);
};

// The text of a text-like meta event line, cut to fit lbuf (NUL-terminated).
void extract_text(const char* ev, char* buf, int lbuf);
