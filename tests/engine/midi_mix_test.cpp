// Where a mixed-in song starts: at the tick of the bar and beat asked for,
// whether a line of the song lies there or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::addLine;
using testutil::tickOf;

// Division 240, 4/4, channel 1. Bar 1: a quarter on every beat. Bar 2: the
// same, but the note on 2:3 is an eighth. Bar 3: a quarter on 3:1, then
// nothing until 6:1 (bars 4 and 5 are empty); a quarter on 6:1 ends the song.
void fillSong(MIDI& song) {
    for (unsigned bar = 1; bar <= 2; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            addLine(song, tickOf(bar, beat), 0x90, 60, 64);
            addLine(song, tickOf(bar, beat) + (bar == 2 && beat == 3 ? 120 : 240), 0x80, 60, 0);
        }
    }
    addLine(song, tickOf(3, 1), 0x90, 62, 64);
    addLine(song, tickOf(3, 2), 0x80, 62, 0);
    addLine(song, tickOf(6, 1), 0x90, 64, 64);
    addLine(song, tickOf(6, 2), 0x80, 64, 0);
    song.sortEvents();
    song.addBarBeat();
}

// The ticks of the lines of channel 3 (the mixed-in song's), in list order.
std::vector<unsigned long> mixedTicks(const MIDI& song) {
    std::vector<unsigned long> ticks;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        std::string line(pe->content);
        if (line.substr(31, 1) == "2") ticks.push_back(std::stoul(line.substr(0, 8)));
    }
    return ticks;
}

TEST(MixPosition, StartsAtTheTickOfTheBarAndBeat) {
    struct Case {
        const char* name;
        unsigned bar, beat;
        unsigned long start;
    } cases[] = {
        {"a silent beat: 3:4, after the note on 3:1 ended", 3, 4, tickOf(3, 4)},
        {"an empty bar", 5, 1, tickOf(5, 1)},
        {"inside an empty bar", 4, 3, tickOf(4, 3)},
        {"a beat where an eighth note starts", 2, 3, tickOf(2, 3)},
        {"the beat after the eighth note", 2, 4, tickOf(2, 4)},
        {"the song's first beat", 1, 1, 0},
        {"the song's last bar", 6, 2, tickOf(6, 2)},
        {"bar 0 counts as 1", 0, 2, tickOf(1, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI song;
        fillSong(song);
        DL_LIST second;
        second.append("00000000 00001 0000 00 000000 924064");
        second.append("00000120 00002 0000 00 000000 824040");
        second.append("00000240 00003 0000 00 000000 924364");
        second.append("00000480 00004 0000 00 000000 824340");
        ASSERT_EQ(song.mix(&second, c.bar, c.beat, 240), 0);
        EXPECT_EQ(mixedTicks(song), (std::vector<unsigned long>{c.start, c.start + 120,
                                                                c.start + 240, c.start + 480}));
    }
}

// A place the song lacks mixes nothing: a bar past its last bar, a beat that
// its bar lacks (it never rolls over into a later bar).
TEST(MixPosition, APlaceOutsideTheSongIsRefused) {
    struct Case {
        const char* name;
        unsigned bar, beat;
    } cases[] = {
        {"a bar past the song", 99, 1},   {"the bar after the last", 7, 1},
        {"beat 5 of a 4/4 bar", 3, 5},    {"beat 5 of the last bar", 6, 5},
        {"beat 9 of an empty bar", 4, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDI song;
        fillSong(song);
        const std::vector<std::string> before = testutil::songLines(song);
        DL_LIST second;
        second.append("00000000 00001 0000 00 000000 924064");
        second.append("00000120 00002 0000 00 000000 824040");
        EXPECT_EQ(song.mix(&second, c.bar, c.beat, 240), -6);
        EXPECT_EQ(testutil::songLines(song), before);
    }
}

// After a signature line the beats are those of the new signature.
TEST(MixPosition, FollowsTheSongsSignatures) {
    MIDI song;
    addLine(song, 0, 0x90, 60, 64);
    addLine(song, 240, 0x80, 60, 0);
    // 6/8 from bar 2 (tick 960): bars of 720 ticks, beats of 120.
    addLine(song, 960, "ff580406031808");
    addLine(song, 960, 0x90, 62, 64);
    addLine(song, 3000, 0x80, 62, 0);
    song.addBarBeat();
    DL_LIST second;
    second.append("00000000 00001 0000 00 000000 924064");
    second.append("00000480 00002 0000 00 000000 824040");
    // Bar 3, beat 5: 960 + 720 + 4 * 120.
    ASSERT_EQ(song.mix(&second, 3, 5, 480), 0);
    EXPECT_EQ(mixedTicks(song), (std::vector<unsigned long>{2160, 2400}));
    // 6/8 has six beats; a seventh is refused.
    EXPECT_EQ(song.mix(&second, 2, 7, 480), -6);
}

}  // namespace
