// The song's bar count is kept between looks: every change of the list, by
// the song's edits or by the list's own operations, must show in the next one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::addLine;
using testutil::tickOf;

// The highest bar of the lines, walked afresh (at least 1).
unsigned walkedLastBar(const MIDI& song) {
    // Starts at 1, so an empty list gives 1, the same floor getLastBar keeps once the lines are
    // freed.
    unsigned highest = 1;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next())
        highest = std::max(highest, midiUtils::getBar(pe->content));
    return highest;
}

// A named change to the song; the changes run in order on one song, each building on the one
// before.
struct Edit {
    const char* name;
    std::function<void(MIDI&)> apply;
};

class BarCache : public ::testing::Test {
protected:
    MIDI song;

    // Four bars, each with a note on at beat 1 and a note off at beat 3; after addBarBeat numbers
    // them, the song ends at bar 4.
    void SetUp() override {
        for (unsigned bar = 1; bar <= 4; ++bar) {
            addLine(song, tickOf(bar, 1), 0x90, 60, 64);
            addLine(song, tickOf(bar, 3), 0x80, 60, 0);
        }
        song.addBarBeat();
    }
};

TEST_F(BarCache, EveryChangeShowsInTheNextLook) {
    const std::vector<Edit> edits = {
        {"append a later line", [](MIDI& s) { addLine(s, tickOf(9, 1), 0x90, 62, 64); }},
        {"renumber in 2/4",
         [](MIDI& s) {
             s.taktZaehler = 2;
             s.addBarBeat();
         }},
        {"remove the last line",
         [](MIDI& s) {
             // The element is unlinked and then deleted here.
             DL_ELEMENT* last = s.events->get_end();
             s.events->remove(last);
             delete last;
         }},
        {"time signature at bar 2", [](MIDI& s) { s.insertMeasureEvent("2,3/4"); }},
        {"tempo at bar 3", [](MIDI& s) { s.insertTempoEvent("3:1:90"); }},
        {"metronome clicks", [](MIDI& s) { s.makeMetronome(); }},
        {"insert before the first line",
         [](MIDI& s) {
             s.events->insertBefore(s.events->get_start(),
                                    testutil::eventLine(tickOf(20, 1), 1, "903c40").c_str());
         }},
        {"sort and renumber",
         [](MIDI& s) {
             s.sortEvents();
             s.addBarBeat();
         }},
        {"bar column written in place",
         [](MIDI& s) {
             // Writes bar 77 into the first line's bar column outside the list's operations; only
             // touch() follows, and the next look must still see 77.
             std::memcpy(s.events->get_start()->content + midiUtils::COL_BAR, "0077", 4);
             s.events->touch();
         }},
        {"a new list",
         [](MIDI& s) {
             DL_LIST* list = new DL_LIST;
             list->append(testutil::eventLine(tickOf(5, 1), 1, "903c40").c_str());
             s.setList(list);
         }},
        {"lines freed", [](MIDI& s) { s.events->clear_and_free(); }},
        {"lines again", [](MIDI& s) { addLine(s, tickOf(3, 2), 0x90, 60, 64); }},
    };
    ASSERT_EQ(song.getLastBar(), 4u);
    for (const Edit& edit : edits) {
        unsigned before = song.getLastBar();
        edit.apply(song);
        // After each change, the look must match a fresh walk of the lines.
        EXPECT_EQ(song.getLastBar(), walkedLastBar(song)) << edit.name << " (was " << before << ")";
        // Two looks with nothing between them must agree, so a look does not itself upset the kept
        // count.
        EXPECT_EQ(song.getLastBar(), song.getLastBar()) << edit.name;
    }
}

TEST_F(BarCache, NumberingKeepsTheHighestBarOfAnyLine) {
    // A line too short to number keeps its bar column.
    song.events->append("00000000 00001 0042 01");
    song.addBarBeat();
    EXPECT_EQ(song.getLastBar(), 42u);
    EXPECT_EQ(song.getHighestBar(), 42u);
    song.events->clear_and_free();
    // With no lines left, the highest bar is 0 while the last bar stays at its floor of 1.
    EXPECT_EQ(song.getHighestBar(), 0u);
    EXPECT_EQ(song.getLastBar(), 1u);
}

}  // namespace
