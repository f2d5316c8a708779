#include "engine/playloop.h"

#include <cstdio>
#include <string>
#include <utility>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "engine/playline.h"
#include "engine/timer.h"

using playline::dueValue;

namespace {

// Longest wait between two looks at `error`.
const unsigned kLookMs = 12;
// Time the last notes get before the play returns.
const unsigned kTailMs = 240;
const size_t kBatchReserve = 256;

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

unsigned barOf(const DL_ELEMENT* pe) { return midiUtils::getBar(pe->content); }
unsigned beatOf(const DL_ELEMENT* pe) { return midiUtils::getBeat(pe->content); }

}  // namespace

PlayLoop::PlayLoop(MIDI& song, DL_LIST* list, unsigned start_bar, unsigned start_beat,
                   unsigned end_bar, unsigned end_beat)
    : song_(song),
      list_(list),
      songList_(list == song.events),
      startBar_(start_bar < 1 ? 1 : start_bar),
      startBeat_(start_beat),
      end_(startBar_, start_beat, end_bar, end_beat) {
    batch_.reserve(kBatchReserve);
}

void PlayLoop::takeResumePlace() {
    if (!songList_) return;
    PlayState& play = song_.playState;
    paused_ = std::move(play.paused);
    play.paused = PlayState::Pause();
    // A resume begins where the pause left the song's position.
    resumed_ = play.resume && paused_.held && startBar_ == song_.actualBar &&
               startBeat_ == song_.actualBeat;
    if (!resumed_) return;
    // It keeps the paused play's end; its stretches name lines of the list
    // the pause was taken on, under the loops that play started with.
    end_ = paused_.end;
    resumedInLoops_ = paused_.listId == list_->listId() &&
                      paused_.listChanges == list_->changeCount() &&
                      paused_.loops == song_.copyText(&song_.loops);
}

void PlayLoop::startClock(DL_ELEMENT* start) {
    PlayState& play = song_.playState;
    // A resume at a jump back begins the next pass where its passes begin.
    const LoopPass* next =
        resumedInLoops_ && paused_.atJump && !paused_.loopPasses.empty() &&
                paused_.loopPasses.back().restart == start
            ? &paused_.loopPasses.back()
            : nullptr;
    const unsigned long startValue = song_.correctTimerStartValue(
        next != nullptr ? next->restartTick : midiUtils::getTimestamp(start));
    song_.trace("MIDI::play() clock starts at", std::to_string(startValue).c_str());
    const double increment = resumed_ ? paused_.tempo.increment : song_.timer_increment;
    const auto period = static_cast<unsigned long>(MIDI::clockPeriodMs);
    if (songList_ && play.leadInPending) {
        // Straight on from the count-in: the song's first line is due one
        // click after the last click, however long getting here took.
        Timer::start(startValue, period, increment, play.leadInAt);
        play.leadInPending = false;
    } else {
        Timer::start(startValue, period, increment);
    }
    play.bar = 1;
    if (!songList_) return;
    loops_ = LoopPasses(list_, song_.getLoopStretches(play.loops));
    if (resumedInLoops_) {
        loops_.restore(std::move(paused_.loopPasses));
    } else {
        loops_.beginAt(list_, start, tempoNow(song_));
    }
}

int PlayLoop::run() {
    PlayState& play = song_.playState;
    play.tempoEvents = 0;
    takeResumePlace();
    if (songList_) {
        play.loops = song_.copyText(&song_.loops);
        song_.originalTimerIncrement = resumed_ ? paused_.tempo.original : 0.0;
    }
    if (resumed_ && paused_.over) {
        // The paused play had played all it was to play; so has its resume.
        play.paused = std::move(paused_);
        song_.lastPlayTimeMs = song_.playTimeOffsetMs;
        return 0;
    }
    song_.setQuarterDuration(500000);
    Timer::setIncrement(song_.timer_increment);
    DL_ELEMENT* start = song_.getTimerStartCount(list_, startBar_, startBeat_);
    song_.playControllerEvents();
    if (start == nullptr) return 0;
    startClock(start);

    PassEnd how = pass(start);
    sendBatch();
    bool pausedAtJump = false;
    while (how.jump != nullptr) {
        if (!jumpBack(*how.jump)) {
            pausedAtJump = true;
            break;
        }
        how = pass(how.jump->restart);
        sendBatch();
    }
    if (songList_ && song_.error == 2) recordPause(how, pausedAtJump);
    if (songList_) song_.lastPlayTimeMs = song_.playTimeOffsetMs + Timer::getMsValue();
    if (!songList_ && play.countinLeadTick != 0) {
        // The count-in ends where the song comes in: no tail.
        if (waitForTick(play.countinLeadTick)) {
            play.leadInAt = Timer::timeOfValue(dueValue(song_, play.countinLeadTick));
            play.leadInPending = true;
        }
    } else {
        Timer::sleep(kTailMs);
    }
    Timer::stop();
    return static_cast<int>(total_);
}

PlayLoop::PassEnd PlayLoop::pass(DL_ELEMENT* from) {
    beat_ = BeatStart();
    skipping_ = false;
    PlayState& play = song_.playState;
    for (DL_ELEMENT* pe = from; pe != nullptr; pe = pe->get_next()) {
        const char* ev = pe->content;
        if (ev == nullptr || playline::statusOf(ev) < 0x80) continue;
        const unsigned long tick = midiUtils::getTimestamp(ev);
        const unsigned bar = midiUtils::getBar(ev);
        const unsigned beat = midiUtils::getBeat(ev);
        play.bar = song_.actualBar = bar;
        play.beat = song_.actualBeat = beat;
        const bool skipped = playline::isSkipped(ev);
        if (skipping_ && !skipped) {
            Timer::moveValue(dueValue(song_, tick) - skipFrom_);
            skipping_ = false;
        }
        // Within a skipped stretch only the look at `error` comes.
        if (!waitForTick(skipping_ ? 0 : tick)) return {pe, true, nullptr};
        if (end_.passedBy(bar, beat)) return {pe, false, nullptr};
        if (tick != batchTick_) sendBatch();
        if (beat_.line == nullptr || bar != beat_.bar || beat != beat_.beat) {
            beat_ = {pe, bar, beat, tempoNow(song_), loops_.inside()};
        }
        if (loops_.begins(pe)) loops_.reach(pe, tempoNow(song_));
        if (skipped) {
            skip(pe, tick);
        } else {
            batch_.push_back(pe);
            batchTick_ = tick;
        }
        // A skipped line still belongs to its stretch: it may end a pass.
        if (const LoopPass* jump = loops_.jumpAfter(pe)) return {pe, false, jump};
    }
    return {};
}

void PlayLoop::skip(DL_ELEMENT* pe, unsigned long tick) {
    if (!skipping_) {
        skipping_ = true;
        skipFrom_ = dueValue(song_, tick);
    }
    const char* ev = pe->content;
    if (playline::ritardandoOf(ev) == 0xff) song_.handleRitardando(pe);
    // The song's tempo and meter hold after the skip, and the notes begun
    // before it still end.
    if (song_.pimpl == nullptr) return;
    if (!playline::isTempoOrMeter(ev) && !playline::isNoteEnd(ev)) return;
    sendBatch();
    playline::send(song_, pe, true, false);
    ++total_;
}

bool PlayLoop::jumpBack(const LoopPass& pass) {
    sendBatch();
    const unsigned long passEnd = loops_.endTick(pass);
    // A stretch whose end is skipped ends when its skip began.
    if (skipping_) Timer::moveValue(dueValue(song_, passEnd) - skipFrom_);
    skipping_ = false;
    // The pass lasts to the end of the stretch; the jump back comes when the
    // first moment after it is due, and the next pass starts at the tempo
    // the first one had there: a ritardando it jumps out of ends.
    if (!waitForTick(passEnd)) return false;
    restoreTempo(song_, pass.tempo);
    Timer::setValue(song_.correctTimerStartValue(pass.restartTick));
    return true;
}

void PlayLoop::recordPause(const PassEnd& how, bool atJump) {
    PlayState::Pause& pause = song_.playState.paused;
    pause = PlayState::Pause();
    pause.held = true;
    pause.end = end_;
    pause.listId = list_->listId();
    pause.listChanges = list_->changeCount();
    pause.loops = song_.playState.loops;
    if (atJump) {
        // What comes next is the stretch's next pass, at its own tempo.
        const LoopPass& next = loops_.inside().back();
        song_.actualBar = barOf(next.restart);
        song_.actualBeat = beatOf(next.restart);
        pause.tempo = next.tempo;
        pause.loopPasses = loops_.inside();
        pause.atJump = true;
        return;
    }
    DL_ELEMENT* at = how.at;
    if (!how.stopped || at == nullptr || end_.passedBy(barOf(at), beatOf(at))) {
        pause.over = true;
        return;
    }
    if (beat_.line != nullptr && beat_.line != at && beat_.bar == barOf(at) &&
        beat_.beat == beatOf(at)) {
        // The last beat of the play, with no jump back at its end, is over.
        DL_ELEMENT* next = at;
        while (next != nullptr && barOf(next) == beat_.bar && beatOf(next) == beat_.beat) {
            next = next->get_next();
        }
        if ((next == nullptr || end_.passedBy(barOf(next), beatOf(next))) &&
            !loops_.jumpsAmong(at, next)) {
            pause.over = true;
            return;
        }
        // Inside a beat the resume starts at its first line, with the tempo
        // and the passes that line had.
        pause.tempo = beat_.tempo;
        pause.loopPasses = beat_.inside;
    } else {
        pause.tempo = tempoNow(song_);
        pause.loopPasses = loops_.inside();
    }
}

void PlayLoop::sendBatch() {
    if (batch_.empty()) return;
    total_ += static_cast<long>(batch_.size());
    if (song_.pimpl != nullptr) {
        // The song's settings act on its own lines only.
        for (DL_ELEMENT* pe : batch_) playline::send(song_, pe, true, true, !songList_);
    }
    batch_.clear();
}

bool PlayLoop::waitForTick(unsigned long tick) {
    for (;;) {
        const double clockTime = song_.makeActualTime(Timer::getValue());
        if (song_.notifyClient != 0) reportPosition();
        if (song_.error != 0) return false;
        if (clockTime >= static_cast<double>(tick)) return true;
        sendBatch();
        Timer::waitForValue(dueValue(song_, tick), kLookMs);
    }
}

// "INFO=Takt=bar:beat|m:ss:t", at most once per tenth of a second of play time.
void PlayLoop::reportPosition() {
    const unsigned long ms = song_.playTimeOffsetMs + Timer::getMsValue();
    const unsigned tenth = static_cast<unsigned>((ms % 1000) / 100);
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    char text[96];
    std::snprintf(text, sizeof text, "INFO=Takt=%u:%u|%lu:%02lu:%02lu", song_.playState.bar,
                  song_.playState.beat, ms / 60000, (ms / 1000) % 60,
                  static_cast<unsigned long>(tenth));
    midiUtils::output2Client(text);
}
