// Velocity changes and statistics, legato and channel copy.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::addLine;
using testutil::tickOf;

// One event line split into the fields the tests compare; the five-digit field after the tick is
// not read.
struct Line {
    unsigned long tick;
    unsigned bar, beat, status, note, velocity;
};

// Walks the song's event list in list order and cuts each line by fixed columns, as in "00000480
// 00001 0001 01 000000 923c40". Characters 0-7 hold the decimal tick, 15-18 the bar and 20-21 the
// beat. Characters 30-31, 32-33 and 34-35 hold the hex status, note and velocity. So that line
// reads as tick 480, bar 1, beat 1, status 0x92, note 0x3c and velocity 0x40.
std::vector<Line> read(const MIDI& song) {
    std::vector<Line> out;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        std::string s(pe->content);
        out.push_back({strtoul(s.substr(0, 8).c_str(), nullptr, 10),
                       static_cast<unsigned>(atoi(s.substr(15, 4).c_str())),
                       static_cast<unsigned>(atoi(s.substr(20, 2).c_str())),
                       static_cast<unsigned>(strtoul(s.substr(30, 2).c_str(), nullptr, 16)),
                       static_cast<unsigned>(strtoul(s.substr(32, 2).c_str(), nullptr, 16)),
                       static_cast<unsigned>(strtoul(s.substr(34, 2).c_str(), nullptr, 16))});
    }
    return out;
}

// Bars 1-5: on every beat channel 1 (velocity 120), 2 (60) and 3 (100), each
// 120 ticks long; channel 1 ends its notes with a velocity-0 note-on.
void fillVelocities(MIDI& song) {
    // Twenty beats with six lines each give 120 events; every note ends inside its own beat, so a
    // start and its end share bar and beat.
    for (unsigned bar = 1; bar <= 5; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            unsigned long t = tickOf(bar, beat);
            addLine(song, t, 0x90, 60, 120);
            addLine(song, t, 0x91, 62, 60);
            addLine(song, t, 0x92, 64, 100);
            // Channel 1 (status 0x90) ends its notes with a note-on of velocity 0, so the edits
            // must tell these ends from sounding notes by velocity, not by status alone.
            addLine(song, t + 120, 0x90, 60, 0);
            addLine(song, t + 120, 0x81, 62, 0);
            addLine(song, t + 120, 0x82, 64, 0);
        }
    }
}

// Rebuilds the velocity fillVelocities gave an event. Ends and anything that is not a note-on keep
// their value, and a note-on looks up its 0-based channel, so status 0x91 gives 60. This only
// holds for songs built by fillVelocities, where channels 0 to 2 are the only ones used.
unsigned original(const Line& l) {
    if (l.velocity == 0 || (l.status & 0xf0) != 0x90) return l.velocity;
    static const unsigned v[] = {120, 60, 100};
    return v[l.status & 0x0f];
}

// Each case gives the stretch, the 0-based channels the text should select, whether the value
// replaces or is added, and the value. The texts show the expected rules: "99" takes all channels
// and "0" acts like channel 1. An empty or out-of-range channel (",,2", "17") changes nothing, and
// "-90,A" is taken as 90.
TEST(SetVolume, ChangesSoundingNotesInTheStretch) {
    struct Case {
        const char* text;
        unsigned bar1, beat1, bar2, beat2;
        std::vector<unsigned> channels;  // 0-based
        bool absolute;
        int value;
    } cases[] = {
        {"1:1,4:4,90,A,99", 1, 1, 4, 4, {0, 1, 2}, true, 90},
        {"1:1,4:4,-90,A,1", 1, 1, 4, 4, {0}, true, 90},
        {"2:1,2:4,20,R,1,3", 2, 1, 2, 4, {0, 2}, false, 20},
        {"2:3,3:2,-30,R,2", 2, 3, 3, 2, {1}, false, -30},
        {"1:1,5:4,-100,R,99", 1, 1, 5, 4, {0, 1, 2}, false, -100},
        {"1:1,5:4,0,A,3", 1, 1, 5, 4, {2}, true, 0},
        {"1:1,5:4,10,A,0", 1, 1, 5, 4, {0}, true, 10},
        {"1:1,5:4,10,A,,2", 1, 1, 5, 4, {}, true, 10},
        {"1:1,5:4,10,A,17", 1, 1, 5, 4, {}, true, 10},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillVelocities(song);
        song.modifyVelocity(c.text);
        for (const Line& l : read(song)) {
            unsigned expect = original(l);
            // Bar and beat are packed as bar * 100 + beat so one comparison orders positions;
            // "2:3,3:2" covers 203 to 302, that is 2:3, 2:4, 3:1 and 3:2.
            unsigned pos = l.bar * 100 + l.beat;
            bool inStretch = pos >= c.bar1 * 100 + c.beat1 && pos <= c.bar2 * 100 + c.beat2;
            bool onChannel = false;
            for (unsigned ch : c.channels) onChannel |= (l.status & 0x0f) == ch;
            // Only sounding note-ons change; the ends at t + 120 keep their velocity even when
            // they lie inside the stretch.
            if ((l.status & 0xf0) == 0x90 && l.velocity != 0 && inStretch && onChannel) {
                int v = c.absolute ? c.value : static_cast<int>(expect) + c.value;
                // Results are kept within 1 to 127. In "1:1,5:4,-100,R,99" channel 1 goes from 120
                // to 20, channel 2 from 60 to -40, raised to 1, and channel 3 from 100 to 0,
                // raised to 1. The absolute 0 of "0,A,3" also becomes 1.
                expect = static_cast<unsigned>(v < 1 ? 1 : (v > 127 ? 127 : v));
            }
            EXPECT_EQ(l.velocity, expect)
                << c.text << " at " << l.bar << ":" << l.beat << " status " << std::hex << l.status;
        }
    }
}

// The return counts changed note-ons: bars 1 to 4 with four beats and three channels give 4 * 4 *
// 3 = 48, and bar 1 on channels 1 and 2 gives 4 * 2 = 8.
TEST(SetVolume, ReturnsTheNotesChanged) {
    MIDI song;
    fillVelocities(song);
    EXPECT_EQ(song.modifyVelocity("1:1,4:4,90,A,99"), 48);
    EXPECT_EQ(song.modifyVelocity("1:1,1:4,5,R,1,2"), 8);
}

TEST(VolStats, ReportsOneChannel) {
    MIDI song;
    // Channel 1 sounds 60, 80 and 100; its velocity-0 note-on and the 0x80 note-off at tick 60 are
    // expected to stay out of the figures.
    addLine(song, 0, 0x90, 60, 60);
    addLine(song, 10, 0x90, 62, 80);
    addLine(song, 20, 0x90, 64, 100);
    addLine(song, 30, 0x90, 64, 0);
    addLine(song, 40, 0x91, 64, 30);
    addLine(song, 50, 0x9f, 64, 70);
    addLine(song, 60, 0x80, 64, 10);
    // The text is a 0-based channel and the answer reads "channel low high average count" with the
    // channel 1-based. So "0" gives "1 60 100 80 3", where (60 + 80 + 100) / 3 = 80. "20" is
    // expected to report channel 16. A channel without notes, an empty text or null give an empty
    // string.
    struct Case {
        const char* text;
        const char* stats;
    } cases[] = {
        {"0", "1 60 100 80 3"}, {"1", "2 30 30 30 1"}, {"20", "16 70 70 70 1"}, {"2", ""}, {"", ""},
        {nullptr, ""}};
    for (const Case& c : cases) {
        EXPECT_EQ(song.getVolStats(c.text), wxString(c.stats)) << (c.text ? c.text : "null");
    }
    unsigned low = 9, high = 9, average = 9;
    // On a channel with no sounding notes (5 here) the count is 0 and low is expected to be
    // overwritten with 0 rather than left at 9.
    EXPECT_EQ(midiUtils::getVolStats(song.events, 5, &low, &high, &average), 0u);
    EXPECT_EQ(low, 0u);
}

// One note per bar on channel 2 (pitch 40 + bar) and on channel 1 (pitch 70 + bar), each
// 200 ticks long; the channel-2 note of bar 3 ends with a velocity-0 note-on.
void fillLegato(MIDI& song) {
    // The bar is encoded in the pitch so the test can find each note's bar from its end event
    // alone; channel-1 notes start 10 ticks after the channel-2 ones, still on beat 1.
    for (unsigned bar = 1; bar <= 9; ++bar) {
        unsigned long t = tickOf(bar, 1);
        addLine(song, t, 0x91, 40 + bar, 64);
        addLine(song, t + 10, 0x90, 70 + bar, 64);
        // Bar 3's channel-2 note ends with a velocity-0 note-on, which makeLegato must treat as an
        // end like the 0x81 note-offs.
        addLine(song, t + 200, bar == 3 ? 0x91 : 0x81, 40 + bar, 0);
        addLine(song, t + 210, 0x80, 70 + bar, 0);
    }
}

// Lengths follow a percentage of the original 200 ticks and are expected to stay within 10 % to
// 300 %: 150 gives 300, 5 and -50 both give 20, and 400 gives 600. A start at 1:2 leaves bar 1's
// note out, giving 7 notes, and "99" takes both channels. Channel 17 returns -1 and a text without
// percent and channel returns -2. There firstBar 1 with lastBar 0 marks no bar as changed, so
// every length must stay 200.
TEST(Legato, ScalesNoteLengths) {
    struct Case {
        const char* text;
        unsigned firstBar, lastBar;
        std::vector<unsigned> channels;
        unsigned long length;
        int count;
    } cases[] = {
        {"1:1,8:4,150,2", 1, 8, {1}, 300, 8}, {"1:1,8:4,5,2", 1, 8, {1}, 20, 8},
        {"1:1,8:4,400,2", 1, 8, {1}, 600, 8}, {"1:1,8:4,-50,2", 1, 8, {1}, 20, 8},
        {"1:2,8:4,150,2", 2, 8, {1}, 300, 7}, {"2:1,3:1,50,99", 2, 3, {0, 1}, 100, 4},
        {"1:1,8:4,150,17", 1, 0, {}, 0, -1},  {"1:1,8:4", 1, 0, {}, 0, -2},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillLegato(song);
        EXPECT_EQ(song.makeLegato(c.text), c.count) << c.text;
        // Each pitch starts only once in fillLegato, so the last start stored for a pitch belongs
        // to the end being checked.
        std::map<unsigned, unsigned long> onTick;
        for (const Line& l : read(song)) {
            bool on = (l.status & 0xf0) == 0x90 && l.velocity != 0;
            if (on) {
                onTick[l.note] = l.tick;
                continue;
            }
            unsigned ch = l.status & 0x0f;
            // Pitches 71-79 belong to channel 1 and 41-49 to channel 2, so subtracting the base
            // gives the bar.
            unsigned bar = (l.note >= 70 ? l.note - 70 : l.note - 40);
            bool changed = bar >= c.firstBar && bar <= c.lastBar;
            bool onChannel = false;
            for (unsigned x : c.channels) onChannel |= x == ch;
            unsigned long expect = changed && onChannel ? c.length : 200;
            EXPECT_EQ(l.tick - onTick[l.note], expect) << c.text << " note " << l.note;
        }
    }
}

// At 300 % both 200-tick notes become 600 ticks long, ending at 600 and 240 + 600 = 840. The first
// end must move behind the second start, and each end's beat must be recomputed from its tick.
// With 240 ticks a beat, 600 lies in beat 3 and 840 in beat 4.
TEST(Legato, ResortsAndRenumbers) {
    MIDI song;
    addLine(song, 0, 0x90, 60, 64);
    addLine(song, 200, 0x80, 60, 0);
    addLine(song, 240, 0x90, 62, 64);
    addLine(song, 440, 0x80, 62, 0);
    song.makeLegato("1:1,1:4,300,1");
    std::vector<Line> l = read(song);
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1].tick, 240u);
    EXPECT_EQ(l[2].tick, 600u);
    EXPECT_EQ(l[2].beat, 3u);
    EXPECT_EQ(l[3].tick, 840u);
    EXPECT_EQ(l[3].beat, 4u);
}

// Channel 1: a note on every beat of bars 1-5 (pitch 60, 120 ticks); the note
// on 4:4 lasts into bar 5.
void fillCopy(MIDI& song) {
    // With 240 ticks a beat and 960 a bar, the 4:4 note starts at 3600 and ends at 4080, inside
    // bar 5, which starts at 3840.
    for (unsigned bar = 1; bar <= 5; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            unsigned long t = tickOf(bar, beat);
            addLine(song, t, 0x90, 60, 64);
            addLine(song, t + (bar == 4 && beat == 4 ? 480 : 120), 0x80, 60, 0);
        }
    }
    // Sorting and updating the channel flags gives copyChannel the ordered list and channel state
    // it starts from.
    song.sortEvents();
    song.updateChannelsUsed();
}

TEST(CopyChannel, CopiesTransposesAndClosesNotes) {
    MIDI song;
    fillCopy(song);
    // The text reads source channel, start bar and beat, end bar and beat, target channel and
    // transposition. Bars 1 to 4 hold 16 notes, and their 16 starts plus the 15 ends inside the
    // stretch give 31. The 4:4 note ends at 4080, outside the stretch, so it gets one added
    // closing event that the result does not count.
    EXPECT_EQ(song.copyChannel("1:1:1:4:4:2:12"), 31);
    // Sixteen flags, one per channel, with the new channel 2 set beside channel 1.
    EXPECT_STREQ(song.getChannelsUsed(), "1100000000000000");
    std::vector<Line> copies;
    for (const Line& l : read(song)) {
        if ((l.status & 0x0f) == 1) copies.push_back(l);
    }
    ASSERT_EQ(copies.size(), 32u);
    for (size_t i = 0; i < 16; ++i) {
        // Starts and ends alternate, so every even index is a start, one beat (240 ticks) after
        // the previous one, moved from pitch 60 to 72.
        EXPECT_EQ(copies[2 * i].status, 0x91u);
        EXPECT_EQ(copies[2 * i].note, 72u);
        EXPECT_EQ(copies[2 * i].tick, 240 * i);
    }
    // The note of 4:4 gets a note-off one quarter after the last copied start.
    EXPECT_EQ(copies.back().status, 0x81u);
    // 3600 + 240 = 3840, the first tick of bar 5; the added end carries velocity 1, not 0.
    EXPECT_EQ(copies.back().tick, 3840u);
    EXPECT_EQ(copies.back().velocity, 1u);
    EXPECT_EQ(copies.back().bar, 5u);
}

// A positive result counts copied events, and 0 means nothing was found or nothing fit. -1 rejects
// a channel and -2 a text with too few fields. In every non-positive case the list must keep its
// size.
TEST(CopyChannel, RangesChannelsAndTranspositions) {
    struct Case {
        const char* text;
        int result;
        unsigned status;  // of the first copy
        unsigned note;
    } cases[] = {
        {"1:2:1:2:4:3:-12", 8, 0x92, 48},  // bar 2 only
        {"1:1:3:1:4:2", 4, 0x91, 60},      // transposition missing: 0; starts at 1:3
        {"0:1:1:1:4:0:1", -1, 0, 0},       // channel 0 would be channel 1 copied onto itself
        {"1:1:1:4:4:17:0", -1, 0, 0},      // no channel 17
        {"17:1:1:4:4:2:0", -1, 0, 0},
        {"1:1:1:4:4:2:100", 0, 0, 0},  // every note would leave 0-127
        {"2:1:1:4:4:3:0", 0, 0, 0},    // no notes on channel 2
        {"1:1:1", -2, 0, 0},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillCopy(song);
        long before = song.events->size();
        EXPECT_EQ(song.copyChannel(c.text), c.result) << c.text;
        if (c.result <= 0) {
            EXPECT_EQ(song.events->size(), before) << c.text;
            continue;
        }
        std::vector<Line> all = read(song);
        bool found = false;
        for (const Line& l : all) {
            if (l.status == c.status && l.note == c.note) {
                found = true;
                break;
            }
        }
        EXPECT_TRUE(found) << c.text;
        // At least the counted events are added; the closing event for a note that runs past the
        // stretch may add more.
        EXPECT_GE(song.events->size(), before + c.result) << c.text;
    }
}

// The copy ends after its end beat, as the velocity and legato edits do.
TEST(CopyChannel, EndsAfterItsEndBeat) {
    using Ticks = std::vector<std::pair<unsigned long, unsigned>>;  // tick, status
    // Builds the expected copies: a start on channel 2 (0x91) and its end 120 ticks later for each
    // start tick given.
    auto notes = [](std::initializer_list<unsigned long> starts) {
        Ticks t;
        for (unsigned long s : starts) {
            t.push_back({s, 0x91});
            t.push_back({s + 120, 0x81});
        }
        return t;
    };
    // Start ticks follow 960 ticks a bar and 240 a beat: 1:3 is 480, 2:1 is 960 and 4:3 is 3360.
    // In the 4:3 to 4:4 case only the 4:3 note's end falls inside, so 3 events are counted. The
    // 4:4 note is then closed at 3600 + 240 = 3840.
    struct Case {
        const char* text;
        int result;
        Ticks copies;
    } cases[] = {
        // 1:3 to 2:2: nothing of 2:3 and 2:4.
        {"1:1:3:2:2:2:0", 8, notes({480, 720, 960, 1200})},
        {"1:2:1:2:1:2:0", 2, notes({960})},
        {"1:2:4:3:1:2:0", 4, notes({1680, 1920})},
        // An end beat past the bar's last beat takes the whole bar.
        {"1:2:1:2:99:2:0", 8, notes({960, 1200, 1440, 1680})},
        // The note of 4:4 sounds into bar 5: ended one quarter after its start.
        {"1:4:3:4:4:2:0", 3, {{3360, 0x91}, {3480, 0x81}, {3600, 0x91}, {3840, 0x81}}},
        // An end beat before the start beat in the same bar copies nothing.
        {"1:2:3:2:2:2:0", -2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        MIDI song;
        fillCopy(song);
        EXPECT_EQ(song.copyChannel(c.text), c.result);
        Ticks copies;
        for (const Line& l : read(song)) {
            if ((l.status & 0x0f) == 1) copies.push_back({l.tick, l.status});
        }
        EXPECT_EQ(copies, c.copies);
    }
}

// Transposing by 30 puts pitch 20 at 50 and pitch 100 at 130; the note leaving 0-127 is dropped
// with both its events, so two copies join the four originals.
TEST(CopyChannel, MixedNotesKeepOnlyThoseInRange) {
    MIDI song;
    addLine(song, 0, 0x90, 20, 64);
    addLine(song, 0, 0x90, 100, 64);
    addLine(song, 120, 0x80, 20, 0);
    addLine(song, 120, 0x80, 100, 0);
    EXPECT_EQ(song.copyChannel("1:1:1:1:4:2:30"), 2);
    std::vector<Line> l = read(song);
    ASSERT_EQ(l.size(), 6u);
    int copies = 0;
    for (const Line& x : l) {
        if ((x.status & 0x0f) == 1) {
            EXPECT_EQ(x.note, 50u);
            ++copies;
        }
    }
    EXPECT_EQ(copies, 2);
}

TEST(CopyChannel, WholeChannelForm) {
    MIDI song;
    fillCopy(song);
    // The two-number form copies all of channel 1 to channel 3; its 20 notes with their own ends
    // give 40 events, and no closing event is needed.
    EXPECT_EQ(song.copyChannel(1u, 3u), 40);
    EXPECT_STREQ(song.getChannelsUsed(), "1010000000000000");
}

TEST(FixUnfinished, ClosesNotesAfterTheLastStart) {
    DL_LIST list;
    // One note-on on channel 3 with no end in the list.
    list.append("00000480 00001 0001 01 000000 923c40");
    EXPECT_EQ(midiUtils::fixUnfinishedEvents(&list, 240), 1);
    // The closing event comes 240 ticks after the last start (480 + 240 = 720), as a note-off
    // (0x82) on the same channel and pitch with velocity 1.
    EXPECT_STREQ(list.get_end()->content, "00000720 00000 0001 01 000000 823c01");

    DL_LIST mixed;
    mixed.append("00000000 00001 0001 01 000000 903c40");
    mixed.append("00000000 00002 0001 01 000000 903e40");
    mixed.append("00000100 00003 0001 01 000000 903c00");  // closes 3c
    mixed.append("00000200 00004 0001 01 000000 91407f");
    mixed.append("00000300 00005 0001 01 000000 803e00");  // closes 3e
    mixed.append("00000400 00006 0001 01 000000 904040");  // channel 1 note 40 stays open
    // Of the four starts, 3c and 3e are closed inside the list; channel 1's 40 (0x91) and channel
    // 0's 40 (0x90) are not, so two events are added.
    EXPECT_EQ(midiUtils::fixUnfinishedEvents(&mixed, 480), 2);
    std::vector<std::string> tail;
    for (DL_ELEMENT* pe = mixed.get_start(); pe != nullptr; pe = pe->get_next()) {
        tail.push_back(pe->content);
    }
    ASSERT_EQ(tail.size(), 8u);
    // Both closers sit at 400 + 480 = 880, counted from the last start in the list rather than
    // from each note's own start.
    EXPECT_EQ(tail[6], "00000880 00000 0001 01 000000 814001");
    EXPECT_EQ(tail[7], "00000880 00000 0001 01 000000 804001");
    EXPECT_EQ(midiUtils::fixUnfinishedEvents(nullptr, 240), 0);
}

}  // namespace
