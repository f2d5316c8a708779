// The play loop: turns the song's event list into timed short messages on the
// output device, applying the playing parameters and the marks of the lines.
// Everything here runs on the player thread; the loop only polls `error`,
// which the server thread writes. The signatures the play passes are only told
// to the window: the song's own signature is the server thread's.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "base/msgsocket.h"
#include "engine/eventline.h"
#include "engine/metronome.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/timer.h"

namespace {

// Longest wait between two looks at `error`.
const unsigned kLookMs = 12;
// Time the last notes get before the play returns.
const unsigned kTailMs = 240;
const size_t kBatchReserve = 256;

// Player thread only. Bar and beat of the line being played, reported by the notices.
unsigned playBarNo = 1;
unsigned playBeatNo = 1;
// Tempo events met since the play began (load option 4 keeps only the first).
unsigned tempoEventCount = 0;
// Text notices are built here; its capacity is kept from one notice to the next.
std::string noticeText;

ClockTempo tempoNow(const MIDI& song) {
    return {Timer::getIncrement(), song.originalTimerIncrement, song.quarter_duration};
}

void restoreTempo(MIDI& song, const ClockTempo& tempo) {
    if (tempo.quarter != song.quarter_duration && tempo.quarter > 0.0) {
        song.setQuarterDuration(static_cast<long>(tempo.quarter));
    }
    Timer::setIncrement(tempo.increment);
    song.originalTimerIncrement = tempo.original;
}

unsigned statusOf(const char* ev) { return eventline::byteAt(ev, midiUtils::COL_STATUS); }

unsigned ritardandoOf(const char* ev) { return eventline::byteAt(ev, midiUtils::COL_RITARDANDO); }

bool isSkipped(const char* ev) {
    return eventline::hasChars(ev, midiUtils::COL_DYNAMICS + 2) &&
           ev[midiUtils::COL_DYNAMICS] == 's' && ev[midiUtils::COL_DYNAMICS + 1] == 's';
}

// The first line at or after start_bar:start_beat; null when the start lies
// after the last line.
DL_ELEMENT* firstLineFrom(DL_LIST* list, unsigned start_bar, unsigned start_beat) {
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        const unsigned bar = midiUtils::getBar(pe->content);
        if (bar > start_bar ||
            (bar == start_bar && midiUtils::getBeat(pe->content) >= start_beat)) {
            return pe;
        }
    }
    return nullptr;
}

// Where a play over a range ends: after end_bar:end_beat, an end beat of 0
// taking the bar whole; an end before the start plays the start bar.
struct PlayEnd {
    unsigned bar;
    unsigned beat;
    PlayEnd(unsigned start_bar, unsigned start_beat, unsigned end_bar, unsigned end_beat)
        : bar(end_bar), beat(end_beat) {
        if (bar < start_bar || (bar == start_bar && beat != 0 && beat < start_beat)) {
            bar = start_bar;
            beat = 0;
        }
    }
    bool passedBy(unsigned lineBar, unsigned lineBeat) const {
        return lineBar > bar || (beat != 0 && lineBar == bar && lineBeat > beat);
    }
};

// The play's own repeat counts of the looped lines: the play never writes the
// song's lines, so a file written meanwhile sees the song as it is.
class LoopCounts {
public:
    LoopCounts(const MIDI& song, DL_LIST* list) {
        if (list != song.events) return;
        stretches_ = song.getLoopStretches();
        for (const MIDI::LoopStretch& s : stretches_) {
            for (DL_ELEMENT* pe = s.first; pe != nullptr; pe = pe->get_next()) {
                counts_[pe] = static_cast<unsigned>(std::min(s.count, 255));
                if (pe == s.last) break;
            }
        }
    }
    unsigned of(const DL_ELEMENT* pe) const {
        if (pe == nullptr || counts_.empty()) return 0;
        auto it = counts_.find(pe);
        return it != counts_.end() ? it->second : 0;
    }
    void set(const DL_ELEMENT* pe, unsigned count) { counts_[pe] = count; }
    // The passes left of every looped line, to go on with them later.
    const std::unordered_map<const DL_ELEMENT*, unsigned>& counts() const { return counts_; }
    void restore(std::unordered_map<const DL_ELEMENT*, unsigned> counts) {
        counts_ = std::move(counts);
    }
    // Where a pass that begins (or ends) at this line begins (or ends).
    unsigned long startTick(const DL_ELEMENT* first) const {
        unsigned long tick = midiUtils::getTimestamp(first);
        for (const MIDI::LoopStretch& s : stretches_) {
            if (s.first == first) tick = std::min(tick, s.startTick);
        }
        return tick;
    }
    // Whether a pass through pe ends there: the next line has no passes
    // left, or pe ends a stretch that another one follows straight on.
    bool passEndsAt(const DL_ELEMENT* pe) const {
        const DL_ELEMENT* next = pe->get_next();
        if (of(next) == 0) return true;
        bool endsStretch = false;
        bool nextBegins = false;
        for (const MIDI::LoopStretch& s : stretches_) {
            endsStretch = endsStretch || s.last == pe;
            nextBegins = nextBegins || s.first == next;
        }
        return endsStretch && nextBegins;
    }
    unsigned long endTick(const DL_ELEMENT* last) const {
        unsigned long tick = midiUtils::getTimestamp(last);
        for (const MIDI::LoopStretch& s : stretches_) {
            if (s.last == last) tick = std::max(tick, s.endTick);
        }
        return tick;
    }

private:
    std::vector<MIDI::LoopStretch> stretches_;
    std::unordered_map<const DL_ELEMENT*, unsigned> counts_;
};

bool isNoteEnd(const char* ev) {
    unsigned type = statusOf(ev) & 0xf0;
    return type == 0x80 || (type == 0x90 && eventline::byteAt(ev, 34) == 0);
}

// Where the text of a text-like meta event begins: after the length field at column 34.
const char* textStart(const char* ev) {
    if (!eventline::hasChars(ev, 34)) return nullptr;
    unsigned long length = 0;
    return ev + 34 + midiUtils::readVarHex(ev + 34, &length);
}

// The character of the hex pair at p; control characters become blanks.
char textChar(const char* p) {
    unsigned c = (eventline::hexDigit(p[0]) << 4) | eventline::hexDigit(p[1]);
    return c < 0x20 ? ' ' : static_cast<char>(c);
}

bool isHexPair(const char* p) { return eventline::isHexDigit(p[0]) && eventline::isHexDigit(p[1]); }

// Where to cut text before byte at so that no UTF-8 character is split: the
// start of the character that byte belongs to (at itself for other bytes).
size_t utf8CharStart(const std::string& text, size_t at) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (at >= text.size() || (byte(at) & 0xc0) != 0x80) return at;
    for (size_t lead = at; lead > 0 && at - lead < 3;) {
        --lead;
        const unsigned char b = byte(lead);
        if ((b & 0xc0) == 0x80) continue;
        const size_t length = b >= 0xf0 ? 4 : b >= 0xe0 ? 3 : b >= 0xc0 ? 2 : 1;
        return lead + length > at ? lead : at;
    }
    return at;
}

// Builds key followed by the text of the meta event in noticeText: the whole
// text, or as much of it as a reply frame carries, cut between characters.
const char* textNotice(const char* key, const char* ev) {
    const size_t limit = static_cast<size_t>(MSGSOCKET::MAX_CONTENT);
    noticeText.assign(key);
    const char* p = textStart(ev);
    for (; p != nullptr && isHexPair(p) && noticeText.size() <= limit; p += 2) {
        noticeText.push_back(textChar(p));
    }
    if (noticeText.size() > limit) noticeText.resize(utf8CharStart(noticeText, limit));
    return noticeText.c_str();
}

// A notice whose failure means the connection is gone (no header or a cut
// frame): the play stops. A notice that could not be made goes unsent.
void sendNotice(MIDI& song, const char* text) {
    const int rc = midiUtils::output2Client(text);
    if (rc == -1 || rc == -3) song.error = 1;
}

void sendPositionNotice(MIDI& song, const char* key) {
    if (song.notifyClient == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s=%u:%u", key, playBarNo, playBeatNo);
    sendNotice(song, text);
}

// One line as a short message with the playing parameters applied. Without
// marks the dynamics and ritardando marks of the line are not acted on. A cue
// (a count-in click) is the musician's, not the song's: no setting of the
// song (mute, transposition, volume, marks) acts on it.
void sendLine(MIDI& song, DL_ELEMENT* pe, int playNoteEvents, bool marks, bool cue = false) {
    const char* ev = pe->content;
    const unsigned status = statusOf(ev);
    const unsigned type = status & 0xf0;
    const unsigned channel = status & 0x0f;
    // A ritardando mark acts whatever the line is; the earlier lines a play
    // sends without their notes change no tempo.
    if (marks && !cue && playNoteEvents != 0 && ritardandoOf(ev) != 0) song.handleRitardando(pe);
    if (status == 0xff) {
        if ((song.ignoreControlChange & 4) != 0 && eventline::byteAt(ev, 32) == 0x51) {
            if (++tempoEventCount > 1) return;
        }
        song.decodeMeta(ev);
        return;
    }
    if (type == 0xc0) song.decodeProgramChange(ev);
    const bool note = type == 0x90 || type == 0x80;
    if (playNoteEvents == 0 && note) return;
    int data1 = static_cast<int>(eventline::byteAt(ev, 32));
    int data2 = static_cast<int>(eventline::byteAt(ev, 34));
    if (type == 0x90 && !cue) {
        int percent = song.volume[channel];
        if (percent < 0) percent = 0;
        if (percent > 100) percent = 100;
        if (percent != 100) data2 = data2 * percent / 100;
        if (marks && !isSkipped(ev)) {
            unsigned dynamics = eventline::byteAt(ev, midiUtils::COL_DYNAMICS);
            if (dynamics != 0) data2 = static_cast<int>(dynamics);
        }
    }
    if (note && !cue) {
        if (!(song.ch10Exclude != 0 && channel == 9)) {
            data1 += song.transposeSteps[channel];
            // A note moved out of range is dropped; its note-off moves the same way.
            if (data1 < 0 || data1 > 127) return;
        }
        if (song.channelFilterDefined(static_cast<int>(channel))) data2 = 0;
        if (data2 > 127) data2 = 127;
    }
    if (type == 0xb0 && (song.ignoreControlChange & 1) != 0) return;
    if (type == 0xc0 && (song.ignoreControlChange & 2) != 0) return;
    const auto b0 = static_cast<unsigned char>(status);
    const auto b1 = static_cast<unsigned char>(data1);
    const auto b2 = static_cast<unsigned char>(data2);
    if (Timer::isStarted() && song.timer_corr > 0.0) {
        // Due when the clock reaches the line's tick exactly, not when the
        // loop got to it.
        const double value = static_cast<double>(midiUtils::getTimestamp(ev)) / song.timer_corr;
        song.pimpl->play(b0, b1, b2, Timer::timeOfValue(value));
    } else {
        song.pimpl->play(b0, b1, b2);
    }
}

// sendLine with the notices naming the line's own bar and beat; the loop's
// position (that of the line it looks at) is kept.
void sendAt(MIDI& song, DL_ELEMENT* pe, int playNoteEvents, bool marks, bool cue = false) {
    const unsigned bar = playBarNo;
    const unsigned beat = playBeatNo;
    playBarNo = midiUtils::getBar(pe->content);
    playBeatNo = midiUtils::getBeat(pe->content);
    sendLine(song, pe, playNoteEvents, marks, cue);
    playBarNo = bar;
    playBeatNo = beat;
}

// The lines of one tick, sent together. Holds the nodes of the list played:
// the song's own, or the count-in's cues.
class Batch {
public:
    explicit Batch(bool cues = false) : cues_(cues) { lines_.reserve(kBatchReserve); }
    bool empty() const { return lines_.empty(); }
    void add(DL_ELEMENT* pe) { lines_.push_back(pe); }
    // Sends the lines (when there is a device) and returns how many there were.
    long send(MIDI& song) {
        long n = static_cast<long>(lines_.size());
        if (song.pimpl != nullptr) {
            for (DL_ELEMENT* pe : lines_) sendAt(song, pe, 1, true, cues_);
        }
        lines_.clear();
        return n;
    }

private:
    bool cues_;
    std::vector<DL_ELEMENT*> lines_;
};

// The smallest clock value at which a line of this tick is due.
double dueValue(const MIDI& song, unsigned long tick) {
    const double corr = song.timer_corr;
    if (!(corr > 0.0)) return 0.0;
    double v = std::ceil(static_cast<double>(tick) / corr);
    while (v > 0.0 && (v - 1.0) * corr >= static_cast<double>(tick)) v -= 1.0;
    while (v * corr < static_cast<double>(tick)) v += 1.0;
    return v;
}

// "INFO=Takt=bar:beat|m:ss:t", at most once per tenth of a second of play time.
void reportPosition(const MIDI& song, unsigned* lastTenth) {
    const unsigned long ms = song.playTimeOffsetMs + Timer::getMsValue();
    const unsigned tenth = static_cast<unsigned>((ms % 1000) / 100);
    if (tenth == *lastTenth) return;
    *lastTenth = tenth;
    char text[96];
    std::snprintf(text, sizeof text, "INFO=Takt=%u:%u|%lu:%02lu:%02lu", playBarNo, playBeatNo,
                  ms / 60000, (ms / 1000) % 60, static_cast<unsigned long>(tenth));
    midiUtils::output2Client(text);
}

// Waits until the clock reaches tick, sending the lines still held in pending
// (adding them to *sent) before it sleeps; false when the play is stopped
// meanwhile.
bool waitForTick(MIDI& song, unsigned long tick, unsigned* lastTenth, Batch* pending = nullptr,
                 long* sent = nullptr) {
    for (;;) {
        const double clockTime = song.makeActualTime(Timer::getValue());
        if (song.notifyClient != 0) reportPosition(song, lastTenth);
        if (song.error != 0) return false;
        if (clockTime >= static_cast<double>(tick)) return true;
        if (pending != nullptr && !pending->empty()) *sent += pending->send(song);
        Timer::waitForValue(dueValue(song, tick), kLookMs);
    }
}

}  // namespace

int MIDI::play(int device, unsigned start_bar, unsigned start_beat, unsigned end_bar,
               unsigned end_beat, int playCountinBeats) {
    setLastProcedure("MIDI::play()");
    if (events == nullptr) return -1;
    playState.leadInPending = false;
    if (playCountinBeats >= 1) {
        // The count-in leads into the song's first note where the play would
        // begin before it in bar 1 (an upbeat); a later start beat is kept.
        const unsigned firstBeat = midiUtils::getStartBeat(events);
        if (firstBeat != 0 && start_bar <= 1 && start_beat < firstBeat) start_beat = firstBeat;
        Metronome metronome(static_cast<unsigned>(playCountinBeats),
                            static_cast<unsigned>(taktZaehler), metroNote, metroChannel + 1,
                            metroVelocity, static_cast<unsigned>(division));
        // It clicks in the tempo and signature in force where the play begins.
        metronome.fillCountinList(events,
                                  firstLineFrom(events, std::max(start_bar, 1u), start_beat));
        if (pTrace != nullptr) {
            midiUtils::writeDump("metro.dmp", metronome.getPlayList(), no_tracks, division);
        }
        playState.countinLeadTick = metronome.leadTick;
        play(device, metronome.getPlayList(), 1, 1, 65535, 0);
        playState.countinLeadTick = 0;
    }
    const int played = play(device, events, start_bar, start_beat, end_bar, end_beat);
    playState.leadInPending = false;
    return played;
}

int MIDI::play(int device) { return play(device, 1, 1, 65535, 0, 0); }

int MIDI::play(int, DL_LIST* pEvents, unsigned start_bar, unsigned start_beat, unsigned end_bar,
               unsigned end_beat) {
    setLastProcedure("MIDI::play()");
    if (pEvents == nullptr) return -1;
    LoopCounts loopCounts(*this, pEvents);
    tempoEventCount = 0;
    if (start_bar < 1) start_bar = 1;
    const PlayEnd end(start_bar, start_beat, end_bar, end_beat);
    const bool songList = pEvents == events;
    // A resumed play goes on at the tempo the pause left, inside a
    // ritardando too, and in the pass of a repeated stretch the pause left;
    // every other play starts at the song's own tempo and its loops afresh.
    PlayState::Pause paused;
    if (songList) {
        paused = std::move(playState.paused);
        playState.paused = PlayState::Pause();
    }
    const bool resumed = songList && playState.resume && paused.increment > 0.0 &&
                         paused.bar == start_bar && paused.beat == start_beat;
    // The loop's place names lines of the list it was taken on.
    const bool resumedInLoops = resumed && paused.listId == events->listId() &&
                                paused.listChanges == events->changeCount() &&
                                paused.loops == copyText(&loops);
    if (songList) originalTimerIncrement = resumed ? paused.original : 0.0;
    setQuarterDuration(500000);
    Timer::setIncrement(timer_increment);
    DL_ELEMENT* startLine = getTimerStartCount(pEvents, start_bar, start_beat);
    playControllerEvents();
    if (startLine == nullptr) return 0;

    PlayState::LoopPlace loop;
    if (resumedInLoops) {
        loop = paused.loop;
        loopCounts.restore(std::move(paused.loopCounts));
    }
    // Paused where a pass jumped back, the play goes on with the stretch's
    // next pass from its own beginning.
    const bool passBegins = resumedInLoops && paused.atJump && startLine == loop.restart;
    const unsigned long startValue =
        correctTimerStartValue(passBegins ? loop.restartTick : midiUtils::getTimestamp(startLine));
    trace("MIDI::play() clock starts at", std::to_string(startValue).c_str());
    const double startIncrement = resumed ? paused.increment : timer_increment;
    const auto period = static_cast<unsigned long>(clockPeriodMs);
    if (songList && playState.leadInPending) {
        // Straight on from the count-in: the song's first line is due one
        // click after the last click, however long getting here took.
        Timer::start(startValue, period, startIncrement, playState.leadInAt);
        playState.leadInPending = false;
    } else {
        Timer::start(startValue, period, startIncrement);
    }
    playBarNo = 1;

    // The song's settings act on its own lines only.
    Batch batch(!songList);
    long total = 0;
    unsigned lastTenth = 0;
    DL_ELEMENT* passStart = startLine;
    bool firstPass = true;
    // Where a stop or a pause ended the play: at a line, or where a pass jumps back.
    DL_ELEMENT* stoppedAt = nullptr;
    bool pausedAtJump = false;
    // The first line of the beat being played in this pass, and the loop's
    // place when it was reached: a pause inside the beat resumes from there.
    DL_ELEMENT* beatFirst = nullptr;
    unsigned beatFirstBar = 0;
    unsigned beatFirstBeat = 0;
    PlayState::LoopPlace beatLoop;
    // The tempo when the first line of the beat being played was reached,
    // before its own marks: a pause inside the beat resumes from there.
    ClockTempo beatTempo;
    unsigned tempoBar = 0;
    unsigned tempoBeat = 0;
    while (passStart != nullptr) {
        // The clock started at the first pass's value; a later pass sets it back.
        if (!firstPass) Timer::setValue(correctTimerStartValue(loop.restartTick));
        firstPass = false;
        DL_ELEMENT* pe = passStart;
        passStart = nullptr;
        beatFirst = nullptr;
        unsigned long batchTick = 0;
        unsigned long passEnd = 0;
        bool loopEnd = false;
        // A skipped stretch is passed over when it is due: from the value at
        // which its first line was due the clock moves on to the first line
        // after it, which so sounds at the moment the stretch would have begun.
        bool skipping = false;
        double skipFrom = 0.0;
        for (; pe != nullptr; pe = pe->get_next()) {
            const char* ev = pe->content;
            if (ev == nullptr || statusOf(ev) < 0x80) continue;
            const unsigned long tick = midiUtils::getTimestamp(ev);
            const unsigned bar = midiUtils::getBar(ev);
            const unsigned beat = midiUtils::getBeat(ev);
            playBarNo = actualBar = bar;
            playBeatNo = actualBeat = beat;
            const bool skipped = isSkipped(ev);
            if (skipping && !skipped) {
                Timer::moveValue(dueValue(*this, tick) - skipFrom);
                skipping = false;
            }
            // Within a skipped stretch only the look at `error` comes.
            if (!waitForTick(*this, skipping ? 0 : tick, &lastTenth, &batch, &total)) {
                stoppedAt = pe;
                break;
            }
            if (end.passedBy(bar, beat)) break;
            if (beatFirst == nullptr || beatFirstBar != bar || beatFirstBeat != beat) {
                beatFirst = pe;
                beatFirstBar = bar;
                beatFirstBeat = beat;
                beatLoop = loop;
            }
            if (skipped) {
                if (!skipping) {
                    skipping = true;
                    skipFrom = dueValue(*this, tick);
                }
                if (ritardandoOf(ev) == 0xff) handleRitardando(pe);
                // Notes begun before the skip still end.
                if (pimpl != nullptr && isNoteEnd(ev)) {
                    if (!batch.empty()) total += batch.send(*this);
                    sendAt(*this, pe, 1, false);
                    ++total;
                }
            } else {
                if (!batch.empty() && tick != batchTick) total += batch.send(*this);
                if (bar != tempoBar || beat != tempoBeat) {
                    beatTempo = tempoNow(*this);
                    tempoBar = bar;
                    tempoBeat = beat;
                }
                batch.add(pe);
                batchTick = tick;
            }

            // A skipped line still belongs to its loop: it counts its passes
            // and may end one.
            const unsigned repeat = loopCounts.of(pe);
            if (repeat != 0) {
                if (loop.previousRepeat == 0) {
                    loop.restart = pe;
                    loop.restartTick = loopCounts.startTick(pe);
                    loop.restartTempo = tempoNow(*this);
                }
                loopCounts.set(pe, repeat - 1);
                if (loopCounts.passEndsAt(pe)) {
                    loopEnd = true;
                    passEnd = loopCounts.endTick(pe);
                    break;
                }
            }
            loop.previousRepeat = repeat;
        }
        if (!batch.empty()) total += batch.send(*this);
        // A stretch whose end is skipped ends when its skip began.
        if (loopEnd && skipping) Timer::moveValue(dueValue(*this, passEnd) - skipFrom);
        // The pass lasts to the end of the stretch; the jump back comes when
        // the first moment after it is due, and the next pass starts at the
        // tempo the first one had there: a ritardando it jumps out of ends.
        if (loopEnd && !waitForTick(*this, passEnd, &lastTenth)) {
            loopEnd = false;
            pausedAtJump = true;
        }
        if (loopEnd) {
            restoreTempo(*this, loop.restartTempo);
            passStart = loop.restart;
            loop.previousRepeat = 0;
        }
    }
    if (songList && error == 2) {
        PlayState::Pause& pause = playState.paused;
        ClockTempo at;
        if (pausedAtJump) {
            // What comes next is the stretch's next pass, at its own tempo.
            actualBar = midiUtils::getBar(loop.restart->content);
            actualBeat = midiUtils::getBeat(loop.restart->content);
            at = loop.restartTempo;
            loop.previousRepeat = 0;
        } else {
            const bool inBeat = actualBar == tempoBar && actualBeat == tempoBeat;
            at = inBeat ? beatTempo : tempoNow(*this);
            // Inside a beat the resume starts at its first line, where the
            // beat's lines still had the passes the paused line has.
            if (stoppedAt != nullptr && beatFirst != nullptr && stoppedAt != beatFirst &&
                beatFirstBar == actualBar && beatFirstBeat == actualBeat) {
                loop = beatLoop;
                const unsigned left = loopCounts.of(stoppedAt);
                for (DL_ELEMENT* q = beatFirst; q != stoppedAt; q = q->get_next()) {
                    if (loopCounts.of(q) != left) loopCounts.set(q, left);
                }
            }
        }
        pause.bar = actualBar;
        pause.beat = actualBeat;
        pause.increment = at.increment;
        pause.original = at.original;
        pause.loop = loop;
        pause.loopCounts = loopCounts.counts();
        pause.atJump = pausedAtJump;
        pause.listId = events->listId();
        pause.listChanges = events->changeCount();
        pause.loops = copyText(&loops);
    }
    if (songList) lastPlayTimeMs = playTimeOffsetMs + Timer::getMsValue();
    if (!songList && playState.countinLeadTick != 0) {
        // The count-in ends where the song comes in: no tail.
        if (waitForTick(*this, playState.countinLeadTick, &lastTenth)) {
            playState.leadInAt = Timer::timeOfValue(dueValue(*this, playState.countinLeadTick));
            playState.leadInPending = true;
        }
    } else {
        Timer::sleep(kTailMs);
    }
    Timer::stop();
    trace("MIDI::play() lines played:", std::to_string(total).c_str());
    return static_cast<int>(total);
}

DL_ELEMENT* MIDI::getTimerStartCount(DL_LIST* pEvents, unsigned start_bar, unsigned start_beat) {
    setLastProcedure("MIDI::getTimerStartCount()");
    if (pEvents == nullptr) return nullptr;
    DL_ELEMENT* startLine = firstLineFrom(pEvents, start_bar, start_beat);
    // The earlier lines set tempo, signature, controllers and programs; no notes.
    if (pimpl != nullptr) {
        for (DL_ELEMENT* pe = pEvents->get_start(); pe != startLine; pe = pe->get_next()) {
            if (pe->content == nullptr) break;
            sendAt(*this, pe, 0, true);
        }
    }
    return startLine != nullptr ? startLine : pEvents->get_start();
}

// The first clock value at which a line of this tick is due. Stepping from
// tick x speed in whole increments, as the clock once did, starts the clock
// ahead of the line (early notes below 100 %, a skipped stretch above it).
unsigned long MIDI::correctTimerStartValue(unsigned long startCount) const {
    setLastProcedure("MIDI::correctTimerStartValue()");
    if (!(timer_corr > 0.0)) return startCount;
    return static_cast<unsigned long>(dueValue(*this, startCount));
}

void MIDI::playControllerEvents() {
    setLastProcedure("MIDI::playControllerEvents()");
    const std::string list = copyText(&controllerEvents);
    if (list.empty()) return;
    unsigned char* bytes = midiUtils::bytesFromList(list.c_str());
    for (int i = 0; i + 2 < midiUtils::BYTES_FROM_LIST_SIZE; i += 3) {
        if (bytes[i] == 0 || bytes[i + 1] == 0 || bytes[i + 2] == 0) break;
        playControllerEvent(bytes[i], bytes[i + 1], bytes[i + 2]);
    }
    delete[] bytes;
}

void MIDI::playControllerEvent(int cev1, int cev2, int cev3) {
    if (pimpl == nullptr) return;
    pimpl->play(static_cast<unsigned char>(cev1), static_cast<unsigned char>(cev2),
                static_cast<unsigned char>(cev3));
}

int MIDI::playActualEvents(DL_LIST* pPlayList, unsigned, int playNoteEvents) {
    if (pimpl == nullptr) return -1;
    if (pPlayList == nullptr) return -2;
    int count = 0;
    for (DL_ELEMENT* pe = pPlayList->get_start(); pe != nullptr; pe = pe->get_next()) {
        if (pe->content == nullptr) break;
        ++count;
        sendAt(*this, pe, playNoteEvents, true);
    }
    return count;
}

void MIDI::decodeMeta(const char* ev) {
    setLastProcedure("MIDI::decodeMeta");
    if (statusOf(ev) != 0xff) return;
    switch (eventline::byteAt(ev, 32)) {
        case 0x51: {
            if (!eventline::hasChars(ev, 42)) return;
            const long tempo =
                static_cast<long>(eventline::byteAt(ev, 36) << 16 | eventline::byteAt(ev, 38) << 8 |
                                  eventline::byteAt(ev, 40));
            if (tempo <= 0) return;
            setQuarterDuration(tempo);
            // Inside a ritardando or accelerando the new tempo is the one its
            // steps go on from, its limits are measured from, and the one that
            // comes back after it.
            if (originalTimerIncrement != 0.0) originalTimerIncrement = timer_increment;
            if (timer_corr > 0.0) {
                Timer::setIncrementAt(static_cast<double>(midiUtils::getTimestamp(ev)) / timer_corr,
                                      timer_increment);
            } else {
                Timer::setIncrement(timer_increment);
            }
            sendPositionNotice(*this, "SETTEMPO");
            break;
        }
        case 0x58: {
            if (!eventline::hasChars(ev, 42)) return;
            const unsigned power = eventline::byteAt(ev, 38);
            // Denominators beyond what a short holds cannot be meant.
            if (power > 14) return;
            sendMeasure(static_cast<short>(eventline::byteAt(ev, 36)),
                        static_cast<short>(1u << power));
            sendPositionNotice(*this, "TIMESIGN");
            break;
        }
        case 0x59: {
            if (!eventline::hasChars(ev, 38)) return;
            const int sf = static_cast<int>(eventline::byteAt(ev, 36));
            signs = static_cast<short>(sf > 127 ? sf - 256 : sf);
            char text[32];
            std::snprintf(text, sizeof text, "INFO=Keysign=%d", signs);
            midiUtils::output2Client(text);
            sendPositionNotice(*this, "KEYSIGN");
            break;
        }
        case 0x03:
            if (sendTexts != 0 && notifyClient != 0) {
                sendNotice(*this, textNotice("TRACKNAME=", ev));
            }
            break;
        case 0x01:
            if (sendTexts != 0 && notifyClient != 0) {
                sendNotice(*this, textNotice("TEXT=", ev));
            }
            break;
        case 0x04:
            if (notifyClient != 0) sendNotice(*this, textNotice("INSTRUMENT=", ev));
            break;
        case 0x02:
            sendNotice(*this, textNotice("COPYRIGHT=", ev));
            break;
        default:
            break;
    }
}

void MIDI::decodeProgramChange(const char* ev) {
    setLastProcedure("MIDI::decodeProgramChange");
    if (statusOf(ev) != 0xc0 || notifyClient == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "PROGRAMCHANGE=%u %u:%u", eventline::byteAt(ev, 32), playBarNo,
                  playBeatNo);
    sendNotice(*this, text);
}

void MIDI::handleRitardando(DL_ELEMENT* pe) {
    setLastProcedure("MIDI::handleRitardando()");
    if (pe == nullptr) return;
    const unsigned mark = ritardandoOf(pe->content);
    if (mark == 0) return;
    // The change counts from the moment the line was due, however late it was sent.
    auto apply = [&](double increment) {
        if (timer_corr > 0.0) {
            Timer::setIncrementAt(
                static_cast<double>(midiUtils::getTimestamp(pe->content)) / timer_corr, increment);
        } else {
            Timer::setIncrement(increment);
        }
    };
    if (mark == 0xff) {
        if (originalTimerIncrement != 0.0) {
            apply(originalTimerIncrement);
            originalTimerIncrement = 0.0;
        }
        return;
    }
    const double current = Timer::getIncrement();
    if (originalTimerIncrement == 0.0) originalTimerIncrement = current;
    const double lowest = originalTimerIncrement / 2.0;
    const double highest = originalTimerIncrement * 2.0;
    double next;
    if ((mark & 0x80) != 0) {
        const unsigned step = mark & 0x7f;
        // An accelerando by 0 has no bound of its own: the upper limit.
        next = step == 0 ? highest : current + current / step;
    } else {
        next = current - current / mark;
    }
    if (next < lowest) next = lowest;
    if (next > highest) next = highest;
    apply(next);
}

std::string MIDI::silentPlayReason(unsigned start_bar, unsigned start_beat, unsigned end_bar,
                                   unsigned end_beat) const {
    if (events == nullptr || events->get_start() == nullptr) return std::string();
    if (start_bar < 1) start_bar = 1;
    const PlayEnd end(start_bar, start_beat, end_bar, end_beat);
    // The play's own start line: without one it plays the whole song.
    DL_ELEMENT* first = firstLineFrom(events, start_bar, start_beat);
    if (first == nullptr) first = events->get_start();
    bool notes = false;
    bool transposed = false;
    bool muted = false;
    bool skipped = false;
    for (DL_ELEMENT* pe = first; pe != nullptr; pe = pe->get_next()) {
        const char* ev = pe->content;
        if (ev == nullptr) break;
        if (end.passedBy(getBar(pe), getBeat(pe))) break;
        if (!eventline::isNoteOn(ev) || eventline::byteAt(ev, 34) == 0) continue;
        notes = true;
        if (isSkipped(ev)) {
            skipped = true;
            continue;
        }
        const unsigned channel = statusOf(ev) & 0x0f;
        int key = static_cast<int>(eventline::byteAt(ev, 32));
        if (!(ch10Exclude != 0 && channel == 9)) key += transposeSteps[channel];
        if (key < 0 || key > 127) {
            transposed = true;
            continue;
        }
        const int percent = std::min(std::max(volume[channel], 0), 100);
        int velocity = static_cast<int>(eventline::byteAt(ev, 34)) * percent / 100;
        const unsigned dynamics = eventline::byteAt(ev, midiUtils::COL_DYNAMICS);
        if (dynamics != 0) velocity = static_cast<int>(dynamics);
        if (channelFilterDefined(static_cast<int>(channel)) || velocity == 0) {
            muted = true;
            continue;
        }
        return std::string();
    }
    if (!notes) return "no note lies between its start and its end";
    std::string causes;
    for (const auto& [cause, text] :
         {std::make_pair(transposed, "transposed out of 0 to 127"),
          std::make_pair(muted, "on a muted channel"), std::make_pair(skipped, "skipped")}) {
        if (!cause) continue;
        if (!causes.empty()) causes += " or ";
        causes += text;
    }
    return "every note is " + causes;
}

void MIDI::setControllerEvents(const char* pcev) {
    setLastProcedure("MIDI::setControllerEvents()");
    const bool usable = pcev != nullptr && std::strchr(pcev, ':') == nullptr;
    replaceText(&controllerEvents, usable ? pcev : nullptr, true);
}

void extract_text(const char* ev, char* buf, int lbuf) {
    setLastProcedure("extract_text");
    if (buf == nullptr || lbuf <= 0) return;
    int n = 0;
    const char* p = textStart(ev);
    for (; p != nullptr && n < lbuf - 1 && isHexPair(p); p += 2) buf[n++] = textChar(p);
    buf[n] = '\0';
}
