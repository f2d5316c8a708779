// Recording of a take: the input driver's thread turns messages into event
// lines and sends them through, the metronome's thread clicks, and the
// owner's thread starts and stops them (see Recorder.h).
#include "dialogs/Recorder.h"

#include <cstdio>
#include <utility>

#include "base/lastproc.h"
#include "base/qr_trace.h"
#include "dialogs/ParamDialog.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "platform/midi_out.h"
#include "platform/text.h"

const char* const Recorder::TAKE_FILE = "./_quorin3_.dmp";

namespace {

// The metronome counts milliseconds and clicks when a beat is due, so the
// clicks keep the exact tempo whatever the length of a beat in milliseconds.
const unsigned kFinePeriodMs = 1;

bool readLimited(const wxString& text, unsigned fallback, unsigned low, unsigned high,
                 unsigned* value) {
    wxString t = text;
    t.Trim(true).Trim(false);
    if (t.empty()) {
        *value = fallback;
        return true;
    }
    unsigned n = 0;
    if (!dialogNumber(t, &n) || n < low || n > high) return false;
    *value = n;
    return true;
}

// Milliseconds from the start of the take to click k, to the nearest one.
unsigned long clickMs(unsigned long k, unsigned bpm) {
    return static_cast<unsigned long>((static_cast<unsigned long long>(k) * 60000 + bpm / 2) / bpm);
}

}  // namespace

bool Recorder::readTempo(const wxString& text, unsigned* bpm) {
    return readLimited(text, DEFAULT_BPM, MIN_BPM, MAX_BPM, bpm);
}

bool Recorder::readBeatsPerBar(const wxString& text, unsigned* beats) {
    return readLimited(text, DEFAULT_BEATS, 1, MAX_BEATS, beats);
}

unsigned long Recorder::ticksFromMs(unsigned long ms, unsigned bpm) {
    return ticksFromUs(static_cast<int64_t>(ms) * 1000, bpm);
}

unsigned long Recorder::ticksFromUs(int64_t us, unsigned bpm) {
    if (us <= 0) return 0;
    const unsigned long long scaled = static_cast<unsigned long long>(us) * DIVISION * bpm;
    return static_cast<unsigned long>((scaled + 30000000) / 60000000);
}

int64_t Recorder::clickAtOrBefore(int64_t us, unsigned bpm) {
    if (us <= 0 || bpm == 0) return 0;
    return static_cast<int64_t>(static_cast<unsigned long long>(us) * bpm / 60000000);
}

Recorder::Recorder(std::string takeFile) : takeFile_(std::move(takeFile)) {}

Recorder::~Recorder() { abort(); }

unsigned Recorder::bar() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return noBar_;
}

unsigned Recorder::beat() const {
    std::lock_guard<std::mutex> lock(counterMutex_);
    return noBeat_;
}

void Recorder::setTrace(QR_TRACE* trace) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    trace_ = trace;
}

void Recorder::log(const char* text) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    if (trace_ != nullptr) trace_->trace(text);
}

void Recorder::log(const std::string& text) { log(text.c_str()); }

int Recorder::start(unsigned bpm, unsigned beatsPerBar, int inputDev, int thruDev) {
    log("input devNo=" + std::to_string(inputDev));
    return start(
        bpm, beatsPerBar,
        [inputDev](platform::MidiIn& in, platform::MidiInCallback callback) {
            return in.open(inputDev, std::move(callback));
        },
        thruDev);
}

int Recorder::start(unsigned bpm, unsigned beatsPerBar, const Opener& open, int thruDev) {
    setLastProcedure("Recorder::start");
    if (recording_) abort();
    if (bpm < MIN_BPM || bpm > MAX_BPM || beatsPerBar < 1 || beatsPerBar > MAX_BEATS) {
        return platform::kMidiInvalidParam;
    }
    bpm_ = bpm;
    beatsPerBar_ = beatsPerBar;
    log("timerPeriod=" + std::to_string(60000 / bpm));

    thru_ = std::make_unique<MIDI_IMPL>(thruDev);
    int rc = open
                 ? open(in_,
                        [this](const uint8_t* data, size_t size, const platform::MidiInTime& when) {
                            midiCallback(data, size, when);
                        })
                 : platform::kMidiInvalidParam;
    if (rc != platform::kMidiOk) {
        // The take before, and its file, stay as they were.
        log("ERROR: the input could not be opened: " + platform::midiErrorText(rc));
        closeAll();
        return rc;
    }

    // Nothing is delivered before the input starts. A take file this
    // recorder did not write must never pass for a take; its own earlier take
    // stays until this one has events to replace it.
    if (!tookTake_) std::remove(platform::toLocalPath(takeFile_).c_str());
    messages_.clear();
    // Room for a long take, so the input callback seldom has to move them.
    messages_.reserve(kReservedMessages);
    haveFirst_ = false;
    lagUs_ = 0;
    evCount_ = 0;
    elapsedMs_ = 0;
    clicks_ = 0;
    clickSounding_ = false;
    {
        std::lock_guard<std::mutex> lock(counterMutex_);
        noBar_ = 1;
        noBeat_ = 1;
    }
    recording_ = true;
    rc = in_.start();
    if (rc != platform::kMidiOk) {
        abort();
        return rc;
    }
    click();
    timer_.start(kFinePeriodMs, [this] { onTimer(); });
    return platform::kMidiOk;
}

void Recorder::closeAll() {
    timer_.stop();
    in_.close();
    thru_.reset();
}

void Recorder::abort() {
    closeAll();
    recording_ = false;
}

int Recorder::stop() {
    setLastProcedure("Recorder::stop");
    if (!recording_) return 0;
    log("timer end value=" + std::to_string(clicks_.load()));
    // No callback runs once these return; the messages are ours again.
    closeAll();
    recording_ = false;
    if (evCount_ == 0) return 0;
    DL_LIST take;
    makeLines(&take);
    log("dumping file");
    int rc = midiUtils::writeDump(takeFile_.c_str(), &take, 1, DIVISION);
    if (rc < 0) {
        log("ERROR: the take could not be written, code " + std::to_string(rc));
        return rc;
    }
    list_.clear_and_free();
    list_.append(&take);
    tookTake_ = true;
    return 1;
}

void Recorder::makeLines(DL_LIST* list) const {
    // The take plays back in the tempo and metre it was played in.
    char text[16];
    std::snprintf(text, sizeof text, "5103%06lx", 60000000UL / bpm_);
    list->append((midiUtils::makeEvent(0, 0, 1, 1, 0, 0xff) + text).c_str());
    midiUtils::insertMeasureEvent(list, 0, beatsPerBar_, 4);
    if (messages_.empty()) return;
    // Tick 0 is the click at or before the first message.
    const unsigned long origin =
        static_cast<unsigned long>(clickAtOrBefore(messages_.front().driverUs + lagUs_, bpm_)) *
        DIVISION;
    unsigned count = 0;
    for (const Message& m : messages_) {
        const unsigned long at = ticksFromUs(m.driverUs + lagUs_, bpm_);
        const unsigned long tick = at > origin ? at - origin : 0;
        const unsigned long beats = tick / DIVISION;
        const unsigned bar = static_cast<unsigned>(beats / beatsPerBar_ + 1);
        const unsigned beat = static_cast<unsigned>(beats % beatsPerBar_ + 1);
        std::snprintf(text, sizeof text, "%02x%02x", m.d1, m.d2);
        list->append((midiUtils::makeEvent(tick, count, bar, beat, 0, m.status) + text).c_str());
        ++count;
    }
}

void Recorder::midiCallback(const uint8_t* data, size_t size, const platform::MidiInTime& when) {
    setLastProcedure("Recorder::midiCallback");
    if (size == 0) return;
    const uint8_t status = data[0];
    if (status == 0xF0) {
        // System exclusive is traced, not recorded.
        logSysex(data, size);
        return;
    }
    // Active sensing is noise; a reset (FF) would read as a meta event.
    if (status == 0xFE || status == 0xFF) return;
    const int length = platform::shortMessageLength(status);
    if (length == 0 || size < static_cast<size_t>(length)) return;
    const uint8_t d1 = length > 1 ? data[1] : 0;
    const uint8_t d2 = length > 2 ? data[2] : 0;
    if (d1 > 0x7F || d2 > 0x7F) return;

    playNote(status, d1, d2);

    const int64_t lag = when.arrivalUs - when.driverUs;
    if (!haveFirst_ || lag < lagUs_) lagUs_ = lag;
    char text[48];
    const int64_t ms = (when.driverUs + lagUs_) / 1000;
    std::snprintf(text, sizeof text, "%lld %02x %02x %02x", static_cast<long long>(ms), status, d1,
                  d2);
    log(text);

    if (!haveFirst_) {
        haveFirst_ = true;
        {
            std::lock_guard<std::mutex> lock(counterMutex_);
            noBar_ = 1;
            noBeat_ = 1;
        }
        if (onBar) onBar(1);
    }
    messages_.push_back({when.driverUs, status, d1, d2});
    const unsigned count = evCount_;
    evCount_ = count + 1;
    if (onCount) onCount(count + 1);
}

void Recorder::logSysex(const uint8_t* data, size_t size) {
    std::lock_guard<std::mutex> lock(traceMutex_);
    if (trace_ == nullptr) return;
    trace_->trace("MIM_LONGDATA");
    std::string line;
    char hex[8];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, i % 16 == 15 || i + 1 == size ? "0x%02X" : "0x%02X ",
                      data[i]);
        line += hex;
        if (i % 16 == 15 || i + 1 == size) {
            trace_->trace(line.c_str());
            line.clear();
        }
    }
    if (data[size - 1] == 0xF7) trace_->trace("End System Exclusive");
}

void Recorder::playNote(unsigned char type, unsigned char note, unsigned char velocity) {
    if (thru_) thru_->play(type, note, velocity);
}

void Recorder::click() {
    if (clickSounding_) playNote(CLICK_STATUS - 0x10, CLICK_NOTE, 0);
    playNote(CLICK_STATUS, CLICK_NOTE, CLICK_VELOCITY);
    clickSounding_ = true;
    ++clicks_;
}

void Recorder::onTimer() {
    setLastProcedure("Recorder::onTimer");
    elapsedMs_ += kFinePeriodMs;
    if (elapsedMs_ < clickMs(clicks_, bpm_)) return;
    click();
    unsigned newBar = 0;
    {
        std::lock_guard<std::mutex> lock(counterMutex_);
        if (++noBeat_ > beatsPerBar_) {
            noBeat_ = 1;
            newBar = ++noBar_;
        }
    }
    if (newBar != 0 && onBar) onBar(newBar);
}
