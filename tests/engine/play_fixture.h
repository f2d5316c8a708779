#pragma once
// The play loop on a hand-driven clock: a song built line by line, played
// into a port that notes every short message with the clock's time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/reply.h"
#include "engine/timer.h"
#include "platform/midi_out.h"
#include "tests/engine/song_lines.h"
#include "tests/engine/timed_port.h"

namespace testutil {

inline Sent at(unsigned long ms, Bytes bytes) { return {std::move(bytes), ms}; }

// Division 240 in 4/4: at the play's initial 120 bpm a beat lasts 500 ms.

class PlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        port = std::make_shared<TimedPort>(&clock);
        int handle = platform::kNoMidiOut;
        ASSERT_EQ(platform::midiOutAttach(&handle, port), platform::kMidiOk);
        impl.handle = handle;
        song.pimpl = &impl;
        setReplySink([this](const char* text) {
            replies.push_back(text);
            return !failPrefix.empty() &&
                           std::strncmp(text, failPrefix.c_str(), failPrefix.size()) == 0
                       ? failCode
                       : 0;
        });
    }
    void TearDown() override {
        setReplySink(nullptr);
        song.pimpl = nullptr;
    }

    // Appends a line with the data bytes given in hex; numbered by number().
    void add(unsigned long tick, const char* hex) {
        char head[40];
        std::snprintf(head, sizeof head, "%08lu %05u 0000 00 000000 ", tick, count++);
        song.events->append((std::string(head) + hex).c_str());
    }
    void note(unsigned long on, unsigned long off, unsigned channel, unsigned key,
              unsigned velocity = 100) {
        char text[16];
        std::snprintf(text, sizeof text, "%02x%02x%02x", 0x90 + channel, key, velocity);
        add(on, text);
        std::snprintf(text, sizeof text, "%02x%02x00", 0x80 + channel, key);
        add(off, text);
    }
    void number() {
        song.sortEvents();
        song.addBarBeat();
    }
    // One note per bar on channel 1: key 60 + bar - 1, two beats long.
    void barNotes(unsigned bars) {
        for (unsigned bar = 1; bar <= bars; ++bar) {
            note(tickOf(bar, 1), tickOf(bar, 3), 0, 59 + bar);
        }
        number();
    }
    int playAll() { return song.play(0, 1, 1, 65535, 2, 0); }

    std::vector<Bytes> bytes() const {
        std::vector<Bytes> out;
        for (const Sent& s : port->sent) out.push_back(s.bytes);
        return out;
    }
    std::vector<std::string> repliesWithout(const char* prefix) const {
        std::vector<std::string> out;
        for (const std::string& r : replies) {
            if (r.compare(0, std::strlen(prefix), prefix) != 0) out.push_back(r);
        }
        return out;
    }

    HandClock clock;
    std::shared_ptr<TimedPort> port;
    MIDI_IMPL impl{-1};
    MIDI song;
    std::vector<std::string> replies;
    std::string failPrefix;
    // What a send that fails gives: -1 no connection, -3 a frame cut off.
    int failCode = -1;
    unsigned count = 0;
};

class MarksPlayTest : public PlayTest {
protected:
    void quarters(unsigned bars, unsigned long length = 120) {
        for (unsigned k = 0; k < bars * 4; ++k) note(k * 240, k * 240 + length, 0, 40 + k);
        number();
    }
    // The note-ons with a velocity: key and time from the play's start.
    std::vector<std::pair<int, unsigned long>> ons(unsigned long from) const {
        std::vector<std::pair<int, unsigned long>> out;
        for (const Sent& s : port->sent) {
            if (s.bytes.size() == 3 && s.bytes[0] == 0x90 && s.bytes[2] != 0) {
                out.emplace_back(s.bytes[1], s.ms - from);
            }
        }
        return out;
    }
    static std::vector<double> intervals(const std::vector<std::pair<int, unsigned long>>& on) {
        std::vector<double> out;
        for (size_t i = 1; i < on.size(); ++i) {
            out.push_back(static_cast<double>(on[i].second) -
                          static_cast<double>(on[i - 1].second));
        }
        return out;
    }
    void expectQuarterSpansThrough5(const std::vector<std::vector<int>>& spans);
    // Plays the song from its start, pauses it pauseAt ms in, resumes it at
    // the paused position and expects the resumed notes to keep the
    // distances they had in reference, the play that went through; the index
    // in reference of the first note resumed.
    size_t expectResumedAsInReference(const std::vector<std::pair<int, unsigned long>>& reference,
                                      unsigned long pauseAt);
};

// A ritardando step of 1/25 per beat: beat k of the change lasts 500 / 0.96^k ms.
inline double slowed(int k) { return 500.0 / std::pow(0.96, k); }

// The keys of the quarters from bar1:beat1 through bar2:beat2.
inline std::vector<int> quarterKeys(unsigned bar1, unsigned beat1, unsigned bar2, unsigned beat2) {
    std::vector<int> keys;
    for (unsigned k = (bar1 - 1) * 4 + beat1 - 1; k <= (bar2 - 1) * 4 + beat2 - 1; ++k) {
        keys.push_back(40 + static_cast<int>(k));
    }
    return keys;
}

// Plays bars 1 to 5 and expects the quarters of spans, one after the other,
// each a beat after the one before.
inline void MarksPlayTest::expectQuarterSpansThrough5(const std::vector<std::vector<int>>& spans) {
    port->sent.clear();
    const unsigned long t = clock.elapsed();
    song.play(0, 1, 1, 5, 0, 0);
    std::vector<int> expected;
    for (const std::vector<int>& span : spans)
        expected.insert(expected.end(), span.begin(), span.end());
    const auto on = ons(t);
    std::vector<int> keys;
    for (const auto& o : on) keys.push_back(o.first);
    EXPECT_EQ(keys, expected);
    for (size_t i = 0; i < on.size(); ++i) {
        EXPECT_EQ(on[i].second, 500 * i) << "key " << on[i].first;
    }
}

inline size_t MarksPlayTest::expectResumedAsInReference(
    const std::vector<std::pair<int, unsigned long>>& reference, unsigned long pauseAt) {
    port->sent.clear();
    song.error = 0;
    const unsigned long t = clock.elapsed();
    clock.onTick = [&](unsigned long elapsed) {
        if (elapsed == t + pauseAt) song.error = 2;
    };
    playAll();
    clock.onTick = nullptr;
    song.error = 0;
    song.playState.resume = true;
    port->sent.clear();
    const unsigned long resumeAt = clock.elapsed();
    song.play(0, song.actualBar, song.actualBeat, 65535, 0, 0);
    song.playState.resume = false;
    const auto resumed = ons(resumeAt);
    EXPECT_FALSE(resumed.empty());
    if (resumed.empty()) return reference.size();
    const size_t from = static_cast<size_t>(resumed.front().first - 40);
    EXPECT_EQ(resumed.size(), reference.size() - from);
    for (size_t i = 1; i < resumed.size() && from + i < reference.size(); ++i) {
        const double want = static_cast<double>(reference[from + i].second) -
                            static_cast<double>(reference[from + i - 1].second);
        const double got =
            static_cast<double>(resumed[i].second) - static_cast<double>(resumed[i - 1].second);
        EXPECT_NEAR(got, want, 2.0) << "key " << resumed[i].first;
    }
    return from;
}

}  // namespace testutil
