// The ways a play ends on the hand-driven clock: stop and pause at a line,
// even in a long rest, all notes off at the end, and empty or missing lists.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/timer.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::PlayTest;

TEST_F(PlayTest, StopAndPauseEndThePlayAtTheLineAndKeepItsPosition) {
    for (unsigned beat = 0; beat < 16; ++beat) note(beat * 240, beat * 240 + 120, 0, 60 + beat);
    number();
    for (int code : {1, 2}) {
        port->sent.clear();
        song.error = 0;
        const unsigned long begin = clock.elapsed();
        clock.onTick = [&](unsigned long elapsed) {
            if (elapsed == begin + 1300) song.error = code;
        };
        const int played = playAll();
        clock.onTick = nullptr;
        EXPECT_EQ(played, 6) << code;
        EXPECT_EQ(port->sent.back(), at(begin + 1250, {0x80, 62, 0})) << code;
        EXPECT_EQ(song.actualBar, 1u);
        EXPECT_EQ(song.actualBeat, 4u);
        EXPECT_LE(clock.elapsed() - begin, 1300u + 12u + 240u) << "error seen within 12 ms";
        EXPECT_EQ(song.error.load(), code) << "the play leaves error as it found it";
    }
    // RESUME: the next play starts where the last one stopped.
    port->sent.clear();
    song.error = 0;
    song.play(0, song.actualBar, song.actualBeat, 65535, 2, 0);
    EXPECT_EQ(port->sent.front().bytes, (Bytes{0x90, 63, 100}));
}

TEST_F(PlayTest, StopDuringALongRestIsSeenWithin12Ms) {
    note(0, 96000, 0, 60);  // over three minutes away
    number();
    clock.onTick = [&](unsigned long elapsed) {
        if (elapsed == 777) song.error = 1;
    };
    playAll();
    EXPECT_GE(clock.elapsed(), 777u + 240u);
    EXPECT_LE(clock.elapsed(), 777u + 12u + 240u);
    EXPECT_EQ(port->sent.size(), 1u);
}

TEST_F(PlayTest, AtTheEndAllNotesOff) {
    note(0, 240, 0, 60);
    number();
    playAll();
    port->sent.clear();
    song.reset();
    std::vector<Bytes> expected;
    for (int ch = 0; ch < 16; ++ch) expected.push_back({uint8_t(0xb0 + ch), 123, 0});
    EXPECT_EQ(bytes(), expected);
    EXPECT_EQ(port->resets, 1);
}

TEST_F(PlayTest, EmptyAndMissingLists) {
    EXPECT_EQ(playAll(), 0);
    EXPECT_EQ(clock.elapsed(), 0u) << "nothing to wait for";
    EXPECT_FALSE(Timer::isStarted());
    song.setList(nullptr);
    EXPECT_EQ(playAll(), -1);
    song.setList(new DL_LIST);
}

}  // namespace
