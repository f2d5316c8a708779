/*
 * Paces a play against the clock. waitForTick converts the clock value to song time in a loop,
 * reports the position when notifyClient is set, and returns false as soon as error is nonzero.
 * Otherwise it sends the waiting batch and sleeps at most kLookMs toward the value at which the
 * tick is due. Lines of one tick collect in batch_, and a line of another tick, a wait or
 * sendAlone sends them first. total_ counts every line sendBatch takes, even when pimpl is null.
 */
#include "engine/playpacer.h"

#include <cstdio>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "engine/playline.h"
#include "engine/timer.h"

namespace {

// Longest wait between two looks at `error`.
const unsigned kLookMs = 12;
const size_t kBatchReserve = 256;

}  // namespace

PlayPacer::PlayPacer(MIDI& song, bool cues) : song_(song), cues_(cues) {
    batch_.reserve(kBatchReserve);
}

void PlayPacer::place(const MidiBar& at) {
    song_.actualBar = at.bar;
    song_.actualBeat = at.beat;
}

bool PlayPacer::waitForTick(unsigned long tick) {
    for (;;) {
        const double clockTime = song_.makeActualTime(Timer::getValue());
        if (song_.notifyClient != 0) reportPosition();
        if (song_.error != 0) return false;
        // Once reached, the batch is kept, so later lines of the same tick can still join it.
        if (clockTime >= static_cast<double>(tick)) return true;
        sendBatch();
        Timer::waitForValue(playline::dueValue(song_, tick), kLookMs);
    }
}

void PlayPacer::dueAt(unsigned long tick) {
    // Comparing with batchTick_ sends a batch of an earlier tick before the new one begins.
    if (tick != batchTick_) sendBatch();
}

void PlayPacer::add(DL_ELEMENT* pe, unsigned long tick, const MidiBar& at) {
    dueAt(tick);
    batch_.push_back({pe, at});
    batchTick_ = tick;
}

void PlayPacer::sendBatch() {
    if (batch_.empty()) return;
    total_ += static_cast<long>(batch_.size());
    if (song_.pimpl != nullptr) {
        for (const Due& due : batch_) playline::send(song_, due.line, due.at, true, true, cues_);
    }
    batch_.clear();
}

void PlayPacer::sendAlone(DL_ELEMENT* pe) {
    sendBatch();
    if (song_.pimpl == nullptr) return;
    playline::send(song_, pe, MidiBar::of(pe), true, false, cues_);
    ++total_;
}

// "INFO=Takt=bar:beat|m:ss:t", at most once per tenth of a second of play time.
void PlayPacer::reportPosition() {
    const unsigned long ms = song_.playTimeOffsetMs + Timer::getMsValue();
    // Only the tenths digit is kept and compared: at 83450 ms it is 4, and the notice reads
    // 1:23:04.
    const unsigned tenth = static_cast<unsigned>((ms % 1000) / 100);
    if (tenth == lastTenth_) return;
    lastTenth_ = tenth;
    char text[96];
    std::snprintf(text, sizeof text, "INFO=Takt=%u:%u|%lu:%02lu:%02lu", song_.actualBar,
                  song_.actualBeat, ms / 60000, (ms / 1000) % 60,
                  static_cast<unsigned long>(tenth));
    midiUtils::output2Client(text);
}
