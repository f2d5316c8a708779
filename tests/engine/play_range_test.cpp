// Where a play begins and ends, on the hand-driven clock: the start bar and
// beat with the earlier lines' settings sent ahead and no notes of them, and
// the end bar and beat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::MarksPlayTest;
using testutil::PlayTest;
using testutil::Sent;
using testutil::tickOf;

// Bar n holds a control change and a program change at its first beat and a
// note from beat 1 to beat 3.
class RangeTest : public PlayTest {
protected:
    void SetUp() override {
        PlayTest::SetUp();
        for (unsigned bar = 1; bar <= 10; ++bar) {
            char cc[8];
            // Each bar sets control 7 and program to its own bar number, so bar 3 sends b0 07 03
            // and c0 03.
            std::snprintf(cc, sizeof cc, "b007%02x", bar);
            add(tickOf(bar, 1), cc);
            std::snprintf(cc, sizeof cc, "c0%02x", bar);
            add(tickOf(bar, 1), cc);
            // Bar n plays key 59 + n: bar 1 is 60 and bar 6 is 65.
            note(tickOf(bar, 1), tickOf(bar, 3), 0, 59 + bar);
        }
        number();
    }
};

TEST_F(RangeTest, StartBarSendsEarlierEventsWithoutNotes) {
    // Start at bar 3 beat 1 and end with bar 4: bars 1 and 2 give only their settings at 0, then
    // bar 3 plays from 0 and bar 4 from 2000.
    song.play(0, 3, 1, 4, 0, 0);
    std::vector<Sent> expected = {
        at(0, {0xb0, 7, 1}),    at(0, {0xc0, 1}),          at(0, {0xb0, 7, 2}),
        at(0, {0xc0, 2}),       at(0, {0xb0, 7, 3}),       at(0, {0xc0, 3}),
        at(0, {0x90, 62, 100}), at(1000, {0x80, 62, 0}),   at(2000, {0xb0, 7, 4}),
        at(2000, {0xc0, 4}),    at(2000, {0x90, 63, 100}), at(3000, {0x80, 63, 0}),
    };
    EXPECT_EQ(port->sent, expected) << "bar 5 ends the play";
    EXPECT_EQ(song.actualBar, 5u);
    EXPECT_EQ(clock.elapsed(), 4000u + 240u) << "the first line of bar 5 is waited for";
}

TEST_F(RangeTest, StartBeatWithoutEventGoesToTheNextBar) {
    // The ten earlier messages are the settings of bars 1 to 5 (indices 0 to 9). Bar 6's control
    // change and program change follow at 10 and 11, and its note-on at 12.
    song.play(0, 5, 4, 6, 1, 0);  // bar 5 has nothing at or after beat 4
    const std::vector<Bytes> all = bytes();
    ASSERT_GE(all.size(), 13u);
    EXPECT_EQ(all[9], (Bytes{0xc0, 5})) << "bar 5 is earlier";
    EXPECT_EQ(all[10], (Bytes{0xb0, 7, 6}));
    EXPECT_EQ(all[12], (Bytes{0x90, 65, 100})) << "bar 6 is the first played";
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x90, 64, 100}), 0);
}

TEST_F(RangeTest, StartAfterTheLastEventPlaysTheWholeSong) {
    // Bars 1 to 10 give 20 settings first. Then all 40 messages of the song follow, four per bar,
    // so index 20 is bar 1's control change again.
    song.play(0, 20, 1, 65535, 2, 0);
    const std::vector<Bytes> all = bytes();
    ASSERT_EQ(all.size(), 20u + 40u);
    EXPECT_EQ(all[19], (Bytes{0xc0, 10}));
    EXPECT_EQ(all[20], (Bytes{0xb0, 7, 1}));
    EXPECT_EQ(all[22], (Bytes{0x90, 60, 100}));
}

TEST_F(RangeTest, EndBarIsTheLastPlayed) {
    // Bars 1 to 8 at four messages each make 32; the last is bar 8's note-off, key 67.
    song.play(0, 1, 1, 8, 0, 0);
    const std::vector<Bytes> all = bytes();
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(all.back(), (Bytes{0x80, 67, 0}));
    EXPECT_EQ(song.actualBar, 9u);
    EXPECT_EQ(song.actualBeat, 1u);
}

TEST_F(RangeTest, EndBeforeStartPlaysTheStartBar) {
    // End bar 2 is before start bar 4, so only bar 4 plays, ending with key 63's note-off, and bar
    // 5's key 64 never sounds.
    song.play(0, 4, 1, 2, 1, 0);
    const std::vector<Bytes> all = bytes();
    EXPECT_EQ(all.back(), (Bytes{0x80, 63, 0}));
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x90, 64, 100}), 0);
}

TEST_F(PlayTest, PlayActualEventsWithoutNotes) {
    add(0, "b00764");
    add(0, "903c64");
    add(0, "803c00");
    add(0, "e00040");
    // This node's text is freed and set to null, so it marks where playActualEvents stops. The
    // program change added after it is never sent.
    DL_ELEMENT* last = new DL_ELEMENT("x");
    delete[] last->content;
    last->content = nullptr;
    song.events->append(last);
    add(0, "c001");
    EXPECT_EQ(song.playActualEvents(song.events, 1, 0), 4) << "a node without text ends the list";
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0xb0, 7, 100}, {0xe0, 0, 64}}));
}

TEST_F(MarksPlayTest, APlayEndsAfterItsEndBeatOrWithItsEndBarWhole) {
    quarters(4);
    const struct {
        unsigned endBar, endBeat;
        int lastKey;  // the last note played
        unsigned nextBar, nextBeat;
    } cases[] = {{3, 2, 49, 3, 3}, {3, 0, 51, 4, 1}, {3, 4, 51, 4, 1}, {2, 3, 46, 2, 4}};
    for (const auto& c : cases) {
        // Each case starts from an emptied port and remembers the clock, so only this play's notes
        // are checked.
        port->sent.clear();
        const unsigned long t = clock.elapsed();
        song.play(0, 2, 3, c.endBar, c.endBeat, 0);
        const auto on = ons(t);
        ASSERT_FALSE(on.empty());
        EXPECT_EQ(on.front().first, 46) << "from 2:3";
        EXPECT_EQ(on.back().first, c.lastKey) << c.endBar << ":" << c.endBeat;
        EXPECT_EQ(port->sent.back().bytes, (Bytes{0x80, uint8_t(c.lastKey), 0}))
            << "the last beat is played whole";
        EXPECT_EQ(song.actualBar, c.nextBar);
        EXPECT_EQ(song.actualBeat, c.nextBeat);
    }
}

}  // namespace
