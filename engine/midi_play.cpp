// The play loop: turns the song's event list into timed short messages on the
// output device, applying the playing parameters and the marks of the lines.
// Everything here runs on the player thread; the loop only polls `error`,
// which the server thread writes. The signatures the play passes are only told
// to the window: the song's own signature is the server thread's.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/dvli.h"
#include "base/lastproc.h"
#include "base/msgsocket.h"
#include "engine/countin_play.h"
#include "engine/eventline.h"
#include "engine/metronome.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/playline.h"
#include "engine/playloop.h"
#include "engine/timer.h"

using playline::statusOf;

namespace {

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

// Builds key followed by the text of the meta event in the play's notice
// text: the whole text, or as much of it as a reply frame carries, cut
// between characters.
const char* textNotice(MIDI& song, const char* key, const char* ev) {
    const size_t limit = static_cast<size_t>(MSGSOCKET::MAX_CONTENT);
    std::string& noticeText = song.playState.noticeText;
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

void sendPositionNotice(MIDI& song, const char* key, const MidiBar& at) {
    if (song.notifyClient == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "%s=%u:%u", key, at.bar, at.beat);
    sendNotice(song, text);
}

}  // namespace

int MIDI::play(int, unsigned start_bar, unsigned start_beat, unsigned end_bar, unsigned end_beat,
               int playCountinBeats) {
    setLastProcedure("MIDI::play()");
    if (events == nullptr) return -1;
    playState.closing = false;
    bool ledIn = false;
    std::chrono::steady_clock::time_point leadIn;
    if (playCountinBeats >= 1) {
        // The count-in leads into the song's first note where the play would
        // begin before it in bar 1 (an upbeat); a later start beat is kept.
        const unsigned firstBeat = midiUtils::getStartBeat(events);
        if (firstBeat != 0 && start_bar <= 1 && start_beat < firstBeat) start_beat = firstBeat;
        Metronome metronome(static_cast<unsigned>(playCountinBeats),
                            static_cast<unsigned>(taktZaehler), metroNote, metroChannel + 1,
                            metroVelocity, static_cast<unsigned>(division));
        // It clicks in the tempo and signature in force at the first beat the
        // play sounds: where it begins, or after the skipped lines there.
        DL_ELEMENT* from =
            midiUtils::firstLineFrom(events, MidiBar(std::max(start_bar, 1u), start_beat));
        metronome.fillCountinList(
            events, playline::firstPlayedLine(from != nullptr ? from : events->get_start()));
        if (pTrace != nullptr) {
            midiUtils::writeDump("metro.dmp", metronome.getPlayList(), no_tracks, division);
        }
        CountinPlay countin(*this, metronome.getPlayList(), metronome.leadTick);
        const int clicks = countin.run();
        trace("MIDI::play() count-in lines played:", std::to_string(clicks).c_str());
        ledIn = countin.ledIn();
        leadIn = countin.leadIn();
    }
    PlayLoop song(*this, start_bar, start_beat, end_bar, end_beat);
    if (ledIn) song.comeInAt(leadIn);
    const int played = song.run();
    trace("MIDI::play() lines played:", std::to_string(played).c_str());
    return played;
}

int MIDI::play(int device) { return play(device, 1, 1, 65535, 0, 0); }

DL_ELEMENT* MIDI::getTimerStartCount(DL_LIST* pEvents, DL_ELEMENT* startLine) {
    if (pEvents == nullptr) return nullptr;
    // The earlier lines set tempo, signature, controllers and programs; no notes.
    if (pimpl != nullptr) {
        for (DL_ELEMENT* pe = pEvents->get_start(); pe != startLine; pe = pe->get_next()) {
            if (pe->content == nullptr) break;
            playline::send(*this, pe, MidiBar::of(pe), false, true);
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
    return static_cast<unsigned long>(playline::dueValue(*this, startCount));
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
        playline::send(*this, pe, MidiBar::of(pe), playNoteEvents != 0, true);
    }
    return count;
}

void MIDI::decodeMeta(const char* ev, const MidiBar& at) {
    setLastProcedure("MIDI::decodeMeta");
    if (statusOf(ev) != 0xff) return;
    switch (eventline::byteAt(ev, 32)) {
        case 0x51: {
            const auto tempo = static_cast<long>(playline::tempoOf(ev));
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
            sendPositionNotice(*this, "SETTEMPO", at);
            break;
        }
        case 0x58: {
            if (!eventline::hasChars(ev, 42)) return;
            const unsigned power = eventline::byteAt(ev, 38);
            // Denominators beyond what a short holds cannot be meant.
            if (power > 14) return;
            sendMeasure(static_cast<short>(eventline::byteAt(ev, 36)),
                        static_cast<short>(1u << power));
            sendPositionNotice(*this, "TIMESIGN", at);
            break;
        }
        case 0x59: {
            if (!eventline::hasChars(ev, 38)) return;
            const int sf = static_cast<int>(eventline::byteAt(ev, 36));
            signs = static_cast<short>(sf > 127 ? sf - 256 : sf);
            char text[32];
            std::snprintf(text, sizeof text, "INFO=Keysign=%d", signs);
            midiUtils::output2Client(text);
            sendPositionNotice(*this, "KEYSIGN", at);
            break;
        }
        case 0x03:
            if (sendTexts != 0 && notifyClient != 0) {
                sendNotice(*this, textNotice(*this, "TRACKNAME=", ev));
            }
            break;
        case 0x01:
            if (sendTexts != 0 && notifyClient != 0) {
                sendNotice(*this, textNotice(*this, "TEXT=", ev));
            }
            break;
        case 0x04:
            if (notifyClient != 0) sendNotice(*this, textNotice(*this, "INSTRUMENT=", ev));
            break;
        case 0x02:
            sendNotice(*this, textNotice(*this, "COPYRIGHT=", ev));
            break;
        default:
            break;
    }
}

void MIDI::decodeProgramChange(const char* ev, const MidiBar& at) {
    setLastProcedure("MIDI::decodeProgramChange");
    if (statusOf(ev) != 0xc0 || notifyClient == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "PROGRAMCHANGE=%u %u:%u", eventline::byteAt(ev, 32), at.bar,
                  at.beat);
    sendNotice(*this, text);
}

void MIDI::handleRitardando(DL_ELEMENT* pe) {
    setLastProcedure("MIDI::handleRitardando()");
    if (pe == nullptr) return;
    const unsigned mark = playline::ritardandoOf(pe->content);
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
    const MidiBar start(start_bar, start_beat);
    const PlayEnd end(*this, start, MidiBar::endOf(end_bar, end_beat));
    // The play's own start line: without one it plays the whole song.
    DL_ELEMENT* first = midiUtils::firstLineFrom(events, start);
    if (first == nullptr) first = events->get_start();
    bool notes = false;
    bool transposed = false;
    bool muted = false;
    bool skipped = false;
    for (DL_ELEMENT* pe = first; pe != nullptr; pe = pe->get_next()) {
        const char* ev = pe->content;
        if (ev == nullptr) break;
        if (end.passedBy(midiUtils::getTimestamp(ev))) break;
        if (!eventline::isNoteOn(ev) || eventline::byteAt(ev, 34) == 0) continue;
        notes = true;
        if (playline::isSkipped(ev)) {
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
