// The event creator's readers, note groups and dump without widgets.
#include <gtest/gtest.h>

#include <string>

#include "base/dvli.h"
#include "dialogs/EventCreation.h"
#include "engine/midiutils.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/event_dumps.h"

namespace {

using eventtest::Lines;
using eventtest::linesOf;

// Each test writes into its own temporary directory, removed again in TearDown.
class EventCreationTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testutil::makeTempDir("quorin-creation"); }
    void TearDown() override { testutil::removeTree(dir); }

    // Writes the song and reads its lines back.
    Lines written(EventCreation& c, int* division = nullptr, int* tracks = nullptr) {
        std::string path = dir + "/_quorin7_.dmp";
        EXPECT_EQ(c.write(path.c_str()), 0);
        return eventtest::readDumpFile(path, division, tracks);
    }

    std::string dir;
};

TEST_F(EventCreationTest, OkAtOnceMakesOneQuarterNoteC) {
    // Default boxes give middle C (0x3c) at velocity 0x4b on channel 1 for a quarter of 240 ticks.
    // The note off comes at 236, 4 ticks before the next note would start.
    EventCreation c;
    ASSERT_EQ(c.addGroup(CreatorBoxes(), false), "");
    int division = 0, tracks = 0;
    EXPECT_EQ(written(c, &division, &tracks), (Lines{"00000000 00000 0001 01 010000 903c4b",
                                                     "00000236 00001 0001 01 010000 803c4b"}));
    EXPECT_EQ(division, 240);
    EXPECT_EQ(tracks, 1);
    EXPECT_EQ(c.timestamp, 240u);
    EXPECT_EQ(c.eventCount, 2u);
    EXPECT_EQ(c.eventsSaved, 1u);
    EXPECT_EQ(c.eventsPrepared, 2u);
}

TEST_F(EventCreationTest, DurationsInTicks) {
    struct Case {
        const char* text;
        int ticks;
    } cases[] = {{"1/1", 960}, {"1/2", 480}, {"1/4", 240},  {"1/8", 120},  {"1/16", 60},
                 {"1/32", 30}, {"1/64", 15}, {"3/8", 120},  {"1/3", 240},  {"x", 240},
                 {"", 240},    {"1/", 240},  {"1/-8", 240}, {"1/128", 240}};
    // Only 1/n with n a power of two up to 64 counts, giving 960 / n ticks, and the numerator is
    // ignored, so "3/8" is 120. Anything else falls back to the 240 passed in.
    for (const Case& c : cases) EXPECT_EQ(creatorDuration(c.text, 240), c.ticks) << c.text;
}

TEST_F(EventCreationTest, NotesFromNamesNumbersAndOctaves) {
    struct Case {
        const char* note;
        const char* octave;
        int expected;  // -1: refused
    } cases[] = {
        {"c", "0", 60},  {"c", "1", 72},    {"c", "4", 108},  {"b", "4", 119}, {"c", "-1", 48},
        {"c", "-3", 24}, {"64", "1", 76},   {"h", "0", 71},   {"eb", "0", 63}, {"c#", "0", 61},
        {"-5", "0", 1},  {"0", "0", 0},     {"zz", "0", -1},  {"db", "0", -1}, {"C", "0", -1},
        {"", "0", -1},   {"c", "", -1},     {"c", "x", -1},   {"g#", "5", -1}, {"g", "5", 127},
        {"c", "-6", -1}, {"127", "0", 127}, {"128", "0", -1}, {"c ", "0", -1},
    };
    for (const Case& c : cases) {
        int note = -1;
        std::string error;
        bool ok = creatorNote(c.note, c.octave, &note, &error);
        EXPECT_EQ(ok, c.expected >= 0) << c.note << " " << c.octave;
        if (ok) {
            EXPECT_EQ(note, c.expected) << c.note << " " << c.octave;
        } else {
            EXPECT_FALSE(error.empty()) << c.note << " " << c.octave;
        }
    }
}

TEST_F(EventCreationTest, VelocityChannelAndRepeatReaders) {
    struct Case {
        const char* text;
        int velocity, channel;
        long long repeat;
    } cases[] = {{"75", 75, 15, 75}, {"200", 72, 15, 200}, {"-5", 0, 0, 1},
                 {"", 0, 0, 1},      {"x", 0, 0, 1},       {"0", 0, 0, 1},
                 {"16", 16, 15, 16}, {"1", 1, 0, 1},       {"99", 99, 15, 99}};
    // The same text goes through all three readers. The channel comes out zero-based and capped at
    // 15. A repeat that is not positive, empty or non-numeric counts as 1.
    for (const Case& c : cases) {
        EXPECT_EQ(creatorVelocity(c.text), c.velocity) << c.text;
        EXPECT_EQ(creatorChannel(c.text), c.channel) << c.text;
        EXPECT_EQ(creatorRepeatCount(c.text), c.repeat) << c.text;
    }
}

TEST_F(EventCreationTest, RepeatedGroupsFollowEachOther) {
    EventCreation c;
    CreatorBoxes b;
    b.repeat = "3";
    b.duration = "1/8";
    b.channel = "16";
    ASSERT_EQ(c.addGroup(b, true), "");
    EXPECT_EQ(c.eventCount, 6u);
    Lines lines = linesOf(c.pEvents);
    // Channel 16 shows as status 9f/8f. Each 1/8 note starts 120 ticks after the last and ends 4
    // ticks early, at 116.
    Lines expected = {
        "00000000 00000 0001 01 010000 9f3c4b", "00000116 00001 0001 01 010000 8f3c4b",
        "00000120 00002 0001 01 010000 9f3c4b", "00000236 00003 0001 01 010000 8f3c4b",
        "00000240 00004 0001 01 010000 9f3c4b", "00000356 00005 0001 01 010000 8f3c4b"};
    EXPECT_EQ(lines, expected);
    // A repeat of 0 or -2 makes one; Next wants a number, OK does not.
    for (const char* repeat : {"0", "-2"}) {
        b.repeat = repeat;
        ASSERT_EQ(c.addGroup(b, true), "");
    }
    EXPECT_EQ(c.eventCount, 10u);
    for (const char* repeat : {"", "x"}) {
        b.repeat = repeat;
        // Next with a non-numeric repeat is refused and adds nothing. OK with "x" still adds one
        // note, giving 12 events over 6 notes of 120 ticks.
        EXPECT_EQ(c.addGroup(b, true), CREATOR_REPEAT_NOT_NUMERIC);
        EXPECT_EQ(c.eventCount, 10u);
    }
    ASSERT_EQ(c.addGroup(b, false), "");
    EXPECT_EQ(c.eventCount, 12u);
    EXPECT_EQ(c.timestamp, 6 * 120u);
}

TEST_F(EventCreationTest, AChordStartsWithTheGroupBeforeAndIsWrittenInTimeOrder) {
    EventCreation c;
    CreatorBoxes b;
    ASSERT_EQ(c.addGroup(b, true), "");  // c, 0 to 236
    b.note = "e";
    b.duration = "1/8";
    b.chord = true;
    ASSERT_EQ(c.addGroup(b, true), "");  // e, 0 to 116
    b.note = "g";
    b.chord = false;
    ASSERT_EQ(c.addGroup(b, false), "");  // g from the end of the e
    // Lines come out sorted by tick while the index column keeps creation order. The c's note off
    // (index 1) therefore sits last, beside the g's.
    EXPECT_EQ(
        written(c),
        (Lines{"00000000 00000 0001 01 010000 903c4b", "00000000 00002 0001 01 010000 90404b",
               "00000116 00003 0001 01 010000 80404b", "00000120 00004 0001 01 010000 90434b",
               "00000236 00001 0001 01 010000 803c4b", "00000236 00005 0001 01 010000 80434b"}));
}

TEST_F(EventCreationTest, BarsAndBeatsAreNumberedInFourFour) {
    EventCreation c;
    CreatorBoxes b;
    b.repeat = "5";
    ASSERT_EQ(c.addGroup(b, true), "");
    Lines lines = written(c);
    ASSERT_EQ(lines.size(), 10u);
    // The third line is the second note's start, beat 2 of bar 1. The ninth is the fifth note at
    // 960 = 4 × 240, the first beat of bar 2.
    EXPECT_EQ(lines[2].substr(15, 7), "0001 02");
    EXPECT_EQ(lines[8].substr(0, 22), "00000960 00008 0002 01");
}

TEST_F(EventCreationTest, RefusedGroupsAddNothing) {
    EventCreation c;
    CreatorBoxes b;
    b.note = "x";
    EXPECT_NE(c.addGroup(b, true), "");
    EXPECT_NE(c.addGroup(b, false), "");
    b.note = "c";
    b.octave = "";
    EXPECT_NE(c.addGroup(b, false), "");
    // More events than the count column holds.
    b.octave = "0";
    // 50000 notes would make 100000 events, one digit more than the five-digit index column.
    b.repeat = "50000";
    EXPECT_NE(c.addGroup(b, true), "");
    b.repeat = "99999999999999";
    EXPECT_NE(c.addGroup(b, true), "");
    // A refused group must leave the events and every counter at zero.
    EXPECT_EQ(c.pEvents->size(), 0);
    EXPECT_EQ(c.eventCount, 0u);
    EXPECT_EQ(c.eventsSaved, 0u);
    EXPECT_EQ(c.timestamp, 0u);
}

TEST_F(EventCreationTest, TheSongEndsWithBar9999) {
    EventCreation c;
    CreatorBoxes b;
    b.duration = "1/1";
    b.repeat = "9999";
    // 9999 whole notes of 960 ticks fill bars 1 to 9999, so any further note would start in bar
    // 10000 and is refused.
    ASSERT_EQ(c.addGroup(b, true), "");
    b.duration = "1/64";
    b.repeat = "1";
    EXPECT_NE(c.addGroup(b, true), "");
    EXPECT_NE(c.addGroup(b, false), "");
    // A chord still fits in the last bar.
    b.chord = true;
    ASSERT_EQ(c.addGroup(b, true), "");
    Lines lines = written(c);
    ASSERT_EQ(lines.size(), 2u * 9999 + 2);
    // The last whole note starts at 9998 × 960 = 9598080 and ends at 9598080 + 956 = 9599036 with
    // index 19997. The chord's 1/64 note ends before that.
    EXPECT_EQ(lines.back().substr(0, 22), "09599036 19997 9999 04");
}

TEST_F(EventCreationTest, AFailedWriteSaysSo) {
    EventCreation c;
    ASSERT_EQ(c.addGroup(CreatorBoxes(), false), "");
    // Both a path in a missing folder and song.mid must give a negative result.
    EXPECT_LT(c.write((dir + "/no folder/_quorin7_.dmp").c_str()), 0);
    EXPECT_LT(c.write((dir + "/song.mid").c_str()), 0);
}

}  // namespace
