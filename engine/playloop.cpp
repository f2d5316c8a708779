#include "engine/playloop.h"

#include <string>
#include <utility>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "engine/playline.h"
#include "engine/timer.h"

using playline::dueValue;

namespace {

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

unsigned long tickOf(const DL_ELEMENT* pe) { return midiUtils::getTimestamp(pe->content); }

}  // namespace

PlayLoop::PlayLoop(MIDI& song, unsigned start_bar, unsigned start_beat, unsigned end_bar,
                   unsigned end_beat)
    : song_(song),
      list_(song.events),
      start_(start_bar < 1 ? 1 : start_bar, start_beat),
      end_(song, start_, MidiBar::endOf(end_bar, end_beat)),
      pacer_(song, false) {}

void PlayLoop::comeInAt(std::chrono::steady_clock::time_point leadIn) {
    leadIn_ = true;
    leadInAt_ = leadIn;
}

void PlayLoop::takeResumePlace() {
    PlayState& play = song_.playState;
    paused_ = std::move(play.paused);
    play.paused = PlayState::Pause();
    // A resume begins where the last play left the song's position, on the
    // list that play was on.
    resumed_ = play.resume && paused_.held && paused_.listId == list_->listId() &&
               start_ == MidiBar(song_.actualBar, song_.actualBeat);
    loopsText_ = song_.copyText(&song_.loops);
    if (!resumed_) return;
    // It keeps the paused play's end, and its stretches while the loops are
    // still those it started with; both are moments of the music, so an edit
    // made meanwhile is part of what it plays.
    end_ = paused_.end;
    resumedInLoops_ = paused_.loops == loopsText_;
}

DL_ELEMENT* PlayLoop::startLine() const {
    if (resumed_) return playline::firstLineAt(list_, paused_.resumeTick);
    return midiUtils::firstLineFrom(list_, start_);
}

double PlayLoop::resumeIncrement() const {
    // The lines before the resume place have just set the song's tempo: one
    // that an edit changed there holds from the resume on; otherwise the play
    // goes on at the tempo the pause left, inside a ritardando too.
    if (paused_.tempo.quarter == song_.quarter_duration) return paused_.tempo.increment;
    return song_.timer_increment;
}

void PlayLoop::startClock(DL_ELEMENT* start) {
    if (resumedInLoops_) {
        loops_ = paused_.loopPasses;
        loops_.findLinesIn(list_);
    } else {
        loops_ = LoopPasses(song_.getLoopStretches(loopsText_));
    }
    // A resume at a jump back begins the next pass where its passes begin.
    const LoopPass* next = resumedInLoops_ && paused_.atJump && !loops_.inside().empty() &&
                                   loops_.inside().back().restart == start
                               ? &loops_.inside().back()
                               : nullptr;
    const unsigned long startValue =
        song_.correctTimerStartValue(next != nullptr ? next->restartTick : tickOf(start));
    song_.trace("MIDI::play() clock starts at", std::to_string(startValue).c_str());
    const double increment = resumed_ ? resumeIncrement() : song_.timer_increment;
    const auto period = static_cast<unsigned long>(MIDI::clockPeriodMs);
    if (leadIn_) {
        // Straight on from the count-in: the song's first line is due one
        // click after the last click, however long getting here took.
        Timer::start(startValue, period, increment, leadInAt_);
    } else {
        Timer::start(startValue, period, increment);
    }
    if (!resumedInLoops_) loops_.beginAt(list_, start, tempoNow(song_));
}

int PlayLoop::run() {
    PlayState& play = song_.playState;
    play.tempoEvents = 0;
    takeResumePlace();
    song_.originalTimerIncrement = resumed_ ? paused_.tempo.original : 0.0;
    if (resumed_ && paused_.over) {
        // The paused play had played all it was to play; so has its resume.
        play.paused = std::move(paused_);
        play.closing = true;
        song_.lastPlayTimeMs = song_.playTimeOffsetMs;
        return 0;
    }
    DL_ELEMENT* start = playline::enter(song_, list_, startLine());
    if (start == nullptr) return 0;
    startClock(start);

    PassEnd how = pass(start);
    pacer_.sendBatch();
    bool pausedAtJump = false;
    while (how.jump != nullptr) {
        if (!jumpBack(*how.jump)) {
            pausedAtJump = true;
            break;
        }
        how = pass(how.jump->restart);
        pacer_.sendBatch();
    }
    if (!how.stopped && !pausedAtJump) {
        // The play ran out: a pause in its tail, or a resume after it, finds
        // nothing more to play.
        recordOver();
    } else if (song_.error == 2) {
        recordPause(how, pausedAtJump);
    }
    play.closing = true;
    song_.lastPlayTimeMs = song_.playTimeOffsetMs + Timer::getMsValue();
    Timer::sleep(MIDI::playTailMs);
    Timer::stop();
    return static_cast<int>(pacer_.total());
}

PlayLoop::PassEnd PlayLoop::pass(DL_ELEMENT* from) {
    beat_ = BeatStart();
    skipping_ = false;
    for (DL_ELEMENT* pe = from; pe != nullptr; pe = pe->get_next()) {
        const char* ev = pe->content;
        if (ev == nullptr || playline::statusOf(ev) < 0x80) continue;
        const unsigned long tick = midiUtils::getTimestamp(ev);
        const MidiBar at = MidiBar::of(ev);
        pacer_.place(at);
        if (end_.passedBy(tick)) return {closeAt(pe), false, nullptr};
        const bool skipped = playline::isSkipped(ev);
        if (skipping_ && !skipped) {
            Timer::moveValue(dueValue(song_, tick) - skipFrom_);
            skipping_ = false;
        }
        // Within a skipped stretch only the look at `error` comes.
        if (!pacer_.waitForTick(skipping_ ? 0 : tick)) return {pe, true, nullptr};
        pacer_.dueAt(tick);
        if (beat_.line == nullptr || at != beat_.at) {
            beat_ = {pe, at, tempoNow(song_), loops_.inside()};
        }
        if (loops_.begins(pe)) loops_.reach(pe, tempoNow(song_));
        if (skipped) {
            skip(pe, tick);
        } else {
            pacer_.add(pe, tick, at);
        }
        // A skipped line still belongs to its stretch: it may end a pass.
        if (const LoopPass* jump = loops_.jumpAfter(pe)) return {pe, false, jump};
    }
    return {};
}

DL_ELEMENT* PlayLoop::closeAt(DL_ELEMENT* past) {
    // Past the end nothing more is played: the range's last beat sounds out,
    // however far the next line lies, unless the range ends with a skip. A
    // stop or a new play meanwhile cuts it short; nothing is left to play.
    song_.playState.closing = true;
    pacer_.waitForTick(skipping_ ? 0 : end_.tick);
    return past;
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
    if (playline::isTempoOrMeter(ev) || playline::isNoteEnd(ev)) pacer_.sendAlone(pe);
}

bool PlayLoop::jumpBack(const LoopPass& pass) {
    pacer_.sendBatch();
    const unsigned long passEnd = loops_.endTick(pass);
    // A stretch whose end is skipped ends when its skip began.
    if (skipping_) Timer::moveValue(dueValue(song_, passEnd) - skipFrom_);
    skipping_ = false;
    // The pass lasts to the end of the stretch; the jump back comes when the
    // first moment after it is due, and the next pass starts at the tempo
    // the song has where it begins: a ritardando it jumps out of ends.
    const ClockTempo next = passTempo(pass);
    if (!pacer_.waitForTick(passEnd)) return false;
    restoreTempo(song_, next);
    Timer::setValue(song_.correctTimerStartValue(pass.restartTick));
    return true;
}

ClockTempo PlayLoop::passTempo(const LoopPass& pass) const {
    // The tempo lines before the pass's first line, as the list stands now
    // (an edit while paused included); a ritardando the first pass came in
    // with goes on from the step it had reached there.
    if (pass.restart == nullptr) return pass.tempo;
    const double quarter = playline::quarterAt(song_, list_, pass.restart);
    if (quarter == pass.tempo.quarter) return pass.tempo;
    ClockTempo tempo;
    tempo.quarter = quarter;
    const double base = song_.incrementFor(quarter);
    const bool slowed = pass.tempo.original > 0.0;
    tempo.original = slowed ? base : 0.0;
    tempo.increment = slowed ? base * pass.tempo.increment / pass.tempo.original : base;
    return tempo;
}

void PlayLoop::recordOver() {
    PlayState::Pause& pause = song_.playState.paused;
    pause = PlayState::Pause();
    pause.held = true;
    pause.over = true;
    pause.listId = list_->listId();
}

void PlayLoop::recordPause(const PassEnd& how, bool atJump) {
    if (atJump) {
        // What comes next is the stretch's next pass, at its own tempo.
        const LoopPass& next = loops_.inside().back();
        recordResumePlace(next.restart, passTempo(next), loops_);
        song_.playState.paused.atJump = true;
        return;
    }
    DL_ELEMENT* at = how.at;
    if (at == nullptr || end_.passedBy(tickOf(at))) {
        recordOver();
        return;
    }
    if (beat_.line != nullptr && beat_.line != at && beat_.at == MidiBar::of(at)) {
        // The last beat of the play, with no jump back at its end, is over.
        DL_ELEMENT* next = at;
        while (next != nullptr && MidiBar::of(next) == beat_.at) next = next->get_next();
        if ((next == nullptr || end_.passedBy(tickOf(next))) && !loops_.jumpsAmong(at, next)) {
            recordOver();
            return;
        }
        // Inside a beat the resume starts at its first line, with the tempo
        // and the passes that line had.
        recordResumePlace(beat_.line, beat_.tempo, loops_.with(beat_.inside));
    } else {
        recordResumePlace(at, tempoNow(song_), loops_);
    }
}

void PlayLoop::recordResumePlace(DL_ELEMENT* from, const ClockTempo& tempo, LoopPasses passes) {
    PlayState::Pause& pause = song_.playState.paused;
    pause = PlayState::Pause();
    pause.held = true;
    pause.tempo = tempo;
    pause.loopPasses = std::move(passes);
    pause.listId = list_->listId();
    pause.loops = loopsText_;
    pause.resumeTick = tickOf(from);
    pause.end = end_;
    pacer_.place(MidiBar::of(from));
}
