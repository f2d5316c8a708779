#pragma once
// The practice settings at the output device, on the hand clock: a song of
// quarter notes 40 + k built with the lines given, played, paused and
// resumed as the server does.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace testutil {

using Ons = std::vector<std::pair<int, unsigned long>>;

inline std::vector<int> keysOf(const Ons& on) {
    std::vector<int> keys;
    for (const auto& o : on) keys.push_back(o.first);
    return keys;
}

// The keys of quarters 40 + k in bars of n beats, bar after bar.
inline std::vector<int> barKeys(const std::vector<unsigned>& bars, unsigned n) {
    std::vector<int> keys;
    for (unsigned bar : bars) {
        for (unsigned b = 0; b < n; ++b) keys.push_back(40 + static_cast<int>((bar - 1) * n + b));
    }
    return keys;
}

const char* const kTempo100 = "ff51030927c0";
const char* const kTempo60 = "ff51030f4240";
const char* const kTempo200 = "ff51030493e0";
const char* const kTempo80 = "ff51030b71b0";
const char* const kTempo150 = "ff5103061a80";

class PracticeTest : public MarksPlayTest {
protected:
    // Quarter notes 40 + k (notes `step` ticks apart), in bars of the
    // numerator given (4/4 without a signature line), after the lines given
    // at their ticks.
    void build(unsigned quartersInAll, std::vector<std::pair<unsigned long, const char*>> lines,
               unsigned long length = 120, unsigned long step = 240) {
        song.events->clear_and_free();
        count = 0;
        for (const auto& l : lines) add(l.first, l.second);
        for (unsigned k = 0; k < quartersInAll; ++k) note(k * step, k * step + length, 0, 40 + k);
        number();
    }
    // Plays, and the note-ons from the play's start.
    Ons playFrom(unsigned startBar, unsigned startBeat, unsigned endBar, unsigned endBeat,
                 int countin = 0) {
        port->sent.clear();
        const unsigned long t = clock.elapsed();
        song.play(0, startBar, startBeat, endBar, endBeat, countin);
        return ons(t);
    }
    // Plays from the start to the end given, paused pauseMs into the play.
    void playPaused(unsigned endBar, unsigned endBeat, unsigned long pauseMs) {
        MIDI& s = song;
        port->sent.clear();
        s.error = 0;
        const unsigned long begin = clock.elapsed();
        clock.onTick = [&s, begin, pauseMs](unsigned long elapsed) {
            if (elapsed == begin + pauseMs) s.error = 2;
        };
        s.play(0, 1, 1, endBar, endBeat, 0);
        clock.onTick = nullptr;
        s.error = 0;
    }
    // RESUME as the server sends it: at the paused position, with the end
    // the window has now.
    Ons resume(unsigned endBar = 65535) {
        MIDI& s = song;
        port->sent.clear();
        s.playState.resume = true;
        const unsigned long from = clock.elapsed();
        s.play(0, s.actualBar, s.actualBeat, endBar, 0, 0);
        s.playState.resume = false;
        return ons(from);
    }
    void expectEvenly(const Ons& on, double beatMs, size_t from = 0) {
        for (size_t i = from + 1; i < on.size(); ++i) {
            EXPECT_NEAR(static_cast<double>(on[i].second - on[i - 1].second), beatMs, 1.0)
                << "note " << i << " (key " << on[i].first << ")";
        }
    }
};

}  // namespace testutil
