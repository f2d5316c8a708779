#include "engine/metronome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

std::vector<std::string> linesOf(DL_LIST* list) {
    std::vector<std::string> lines;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        lines.push_back(pe->content);
    }
    return lines;
}

std::string line(unsigned long tick, unsigned count, unsigned bar, unsigned beat,
                 const std::string& bytes) {
    char head[64];
    std::snprintf(head, sizeof head, "%08lu %05u %04u %02u 000000 ", tick, count, bar, beat);
    return head + bytes;
}

DL_LIST* listOf(const std::vector<std::string>& lines) {
    DL_LIST* list = new DL_LIST();
    for (const std::string& l : lines) list->append(l.c_str());
    return list;
}

// Defaults of a song: note 51 on channel 10 at velocity 75, division 240.
Metronome countIn(unsigned beats) { return Metronome(beats, 4, 51, 10, 75, 240); }

TEST(MetronomeTest, CountInFollowsOpeningSignatureAndTempo) {
    // 3/4 at 90 bpm (666666 us = 0a2c2a), then the first note.
    DL_LIST* song = listOf({
        line(0, 0, 1, 1, "ff580403021808"),
        line(0, 1, 1, 1, "ff51030a2c2a"),
        line(0, 2, 1, 1, "903c64"),
        line(240, 3, 1, 2, "803c00"),
    });
    Metronome m = countIn(4);
    m.fillCountinList(song);
    std::vector<std::string> expected = {
        "00000000 00000 0001 01 000000 ff580403021808", "00000000 00001 0001 01 000000 99334b",
        "00000000 00001 0001 01 000000 ff51030a2c2a",   "00000004 00002 0001 01 000000 893300",
        "00000240 00003 0002 02 000000 99334b",         "00000244 00004 0002 02 000000 893300",
        "00000480 00005 0003 03 000000 99334b",         "00000484 00006 0003 03 000000 893300",
        "00000720 00007 0004 04 000000 99334b",         "00000724 00008 0004 04 000000 893300",
        "00000840 00009 0005 05 000000 993300",
    };
    EXPECT_EQ(linesOf(m.getPlayList()), expected);
    delete song;
}

TEST(MetronomeTest, BeatLengthFollowsTheDenominator) {
    struct Case {
        const char* signature;  // numerator, exponent of the ff58 line
        unsigned long second;   // tick of the second click
    };
    const Case cases[] = {
        {"ff580406031808", 120},  // 6/8
        {"ff580402011808", 480},  // 2/2
        {"ff580404041808", 60},   // 4/16
        {"ff580405051808", 240},  // 5/32 keeps the song's division
        {"ff580404021808", 240},  // 4/4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        DL_LIST* song = listOf({line(0, 0, 1, 1, c.signature), line(0, 1, 1, 1, "903c64")});
        Metronome m = countIn(2);
        m.fillCountinList(song);
        std::vector<unsigned long> clicks;
        for (const std::string& l : linesOf(m.getPlayList())) {
            if (l.compare(30, 2, "99") == 0 && l.compare(34, 2, "00") != 0) {
                clicks.push_back(midiUtils::getTimestamp(l.c_str()));
            }
        }
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[1], c.second);
        delete song;
    }
}

TEST(MetronomeTest, SongWithoutSignatureOrTempoCountsInFourFour) {
    DL_LIST* song = listOf({line(0, 0, 1, 1, "903c64"), line(240, 1, 1, 2, "803c00")});
    Metronome m = countIn(1);
    m.fillCountinList(song);
    std::vector<std::string> expected = {
        "00000000 00000 0001 01 000000 99334b",
        "00000000 00000 0001 01 000000 ff580404021808",
        "00000004 00001 0001 01 000000 893300",
        "00000120 00002 0002 02 000000 993300",
    };
    EXPECT_EQ(linesOf(m.getPlayList()), expected);
    delete song;
}

TEST(MetronomeTest, OnlyTheLastTempoBeforeTheFirstNoteIsKept) {
    DL_LIST* song = listOf({
        line(0, 0, 1, 1, "ff510307a120"),
        line(0, 1, 1, 1, "ff51030f4240"),
        line(0, 2, 1, 1, "c000"),
        line(240, 3, 1, 2, "903c64"),
        line(480, 4, 1, 3, "ff5103051615"),
    });
    Metronome m = countIn(1);
    m.fillCountinList(song);
    std::vector<std::string> tempos;
    for (const std::string& l : linesOf(m.getPlayList())) {
        if (l.compare(30, 4, "ff51") == 0) tempos.push_back(l);
    }
    EXPECT_EQ(tempos, std::vector<std::string>{"00000000 00001 0001 01 000000 ff51030f4240"});
    // The clicks count on from the two tempo events met.
    EXPECT_EQ(linesOf(m.getPlayList())[2], "00000000 00002 0001 01 000000 99334b");
    delete song;
}

TEST(MetronomeTest, LongCountInKeepsEveryColumn) {
    DL_LIST* song = listOf({line(0, 0, 1, 1, "903c64")});
    Metronome m = countIn(99);
    m.fillCountinList(song);
    std::vector<std::string> lines = linesOf(m.getPlayList());
    ASSERT_EQ(lines.size(), 1u + 2 * 99 + 1);
    for (const std::string& l : lines) {
        ASSERT_EQ(l[29], ' ') << l;
        EXPECT_TRUE(l.compare(30, 2, "99") == 0 || l.compare(30, 2, "89") == 0 ||
                    l.compare(30, 2, "ff") == 0)
            << l;
    }
    EXPECT_EQ(lines.back().substr(15, 7), "0100 99");
    delete song;
}

TEST(MetronomeTest, OutOfRangeSettingsStillMakeNoteMessages) {
    struct Case {
        unsigned note, channel, velocity;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {51, 0, 75, "99334b", "893300"},    // channel 0 -> 10
        {51, 17, 75, "99334b", "893300"},   // channel 17 -> 10
        {200, 1, 300, "907f7f", "807f00"},  // note and velocity limited
        {60, 16, 100, "9f3c64", "8f3c00"},  // channel 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.on);
        Metronome m(1, 4, c.note, c.channel, c.velocity, 240);
        m.makeMetroBeats(1, 0, 240, 0, 0);
        std::vector<std::string> lines = linesOf(m.getPlayList());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(30), c.on);
        EXPECT_EQ(lines[1].substr(30), c.off);
    }
}

TEST(MetronomeTest, MakeMetroBeatsReturnsTheTickAfterTheLastClick) {
    Metronome m = countIn(3);
    EXPECT_EQ(m.makeMetroBeats(3, 100, 50, 7, 0), 250u);
    std::vector<std::string> lines = linesOf(m.getPlayList());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "00000200 00011 0003 03 000000 99334b");
    // The short form uses the object's own beat length and counts from 0.
    Metronome own(2, 4, 51, 10, 75, 120);
    EXPECT_EQ(own.makeMetroBeats(2, 0, 999, 1), 240u);
    EXPECT_EQ(linesOf(own.getPlayList()).back(), "00000180 00004 0003 03 000000 993300");
    // No clicks: nothing to end either.
    Metronome none = countIn(0);
    EXPECT_EQ(none.makeMetroBeats(0, 0, 240, 0, 1), 0u);
    EXPECT_EQ(none.getPlayList()->size(), 0);
}

TEST(MetronomeTest, DivisorIsAtLeastTwo) {
    EXPECT_EQ(Metronome(1, 0, 51, 10, 75, 240).divisor, 2u);
    EXPECT_EQ(Metronome(1, 7, 51, 10, 75, 240).divisor, 7u);
}

TEST(MetronomeTest, PlayListClicksEveryBarAndCopiesTempos) {
    DL_LIST* song = listOf({
        line(0, 0, 1, 1, "ff510307a120"),
        line(0, 1, 1, 1, "903c64"),
        line(960, 2, 2, 1, "803c00"),
        line(1000, 3, 2, 1, "ff51030f4240"),
        line(2880, 4, 4, 1, "903c64"),
    });
    Metronome m(2, 4, 51, 10, 75, 240);
    m.fillPlayList(song);
    std::vector<unsigned long> clicks;
    int tempos = 0;
    for (const std::string& l : linesOf(m.getPlayList())) {
        if (l.compare(30, 4, "ff51") == 0) tempos++;
        if (l.compare(30, 2, "99") == 0) clicks.push_back(midiUtils::getTimestamp(l.c_str()));
    }
    EXPECT_EQ(tempos, 2);
    EXPECT_EQ(clicks, (std::vector<unsigned long>{0, 240, 960, 1200, 2880, 3120}));
    Metronome three(2, 4, 51, 10, 75, 240);
    three.fillPlayList(song, 3);
    EXPECT_EQ(three.getPlayList()->size(), 2 + 3 * 3 * 2);
    delete song;
}

}  // namespace
