/*
 * Tests the count-in and click lists that Metronome builds from a song held as a list of text
 * lines, and the song-level metronome that MIDI builds. Each line holds a tick, an event count, a
 * bar, a beat and a six-character mark field, with the event's bytes in hex from column 30, so the
 * tests read fields at fixed offsets. The helpers build such lists, read them back as strings and
 * pick out the clicks. fillCountinList, fillPlayList and makeMetroBeats are checked against exact
 * lines, and the last tests drive the same code through the server's METROFILE, COUNTIN and
 * MAKEMETRO commands.
 */
#include "engine/metronome.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "tests/engine/frame_client.h"

namespace {

// Copies each element's text in list order, so a whole list can be compared with one EXPECT_EQ
// against a vector of expected lines.
std::vector<std::string> linesOf(DL_LIST* list) {
    std::vector<std::string> lines;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        lines.push_back(pe->content);
    }
    return lines;
}

// Builds a line in the song's fixed-column form, with the mark field always zeros. For example,
// line(240, 3, 1, 2, "803c00") gives "00000240 00003 0001 02 000000 803c00".
std::string line(unsigned long tick, unsigned count, unsigned bar, unsigned beat,
                 const std::string& bytes) {
    char head[64];
    // A value wider than its field would widen the line and shift the column-30 offsets the tests
    // rely on, so callers keep ticks under 8 digits, counts under 5 and bars under 4.
    std::snprintf(head, sizeof head, "%08lu %05u %04u %02u 000000 ", tick, count, bar, beat);
    return head + bytes;
}

// The caller owns the returned list and deletes it when the test ends.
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
    // There are four clicks 240 ticks apart, a quarter note at division 240. Each has its note-off
    // 4 ticks later, and a velocity-0 note-on at 840 closes the list, half a beat after the last
    // click. The signature keeps count 0 and comes first; the tempo follows the first click. The
    // bar and beat columns both step once per click.
    std::vector<std::string> expected = {
        "00000000 00000 0001 01 000000 ff580403021808", "00000000 00001 0001 01 000000 99334b",
        "00000000 00001 0001 01 000000 ff51030a2c2a",   "00000004 00002 0001 01 000000 893300",
        "00000240 00003 0002 02 000000 99334b",         "00000244 00004 0002 02 000000 893300",
        "00000480 00005 0003 03 000000 99334b",         "00000484 00006 0003 03 000000 893300",
        "00000720 00007 0004 04 000000 99334b",         "00000724 00008 0004 04 000000 893300",
        "00000840 00009 0005 05 000000 993300",
    };
    EXPECT_EQ(linesOf(m.getPlayList()), expected);
    // The lead is four beats of 240 ticks, 4 × 240 = 960.
    EXPECT_EQ(m.leadTick, 960u) << "the song comes in one click after the last";
    delete song;
}

// A beat lasts 240 × 4 / denominator ticks for denominators 8, 2, 16 and 4: 6/8 gives 120 and 4/16
// gives 60. A 32nd-note denominator gives 240, the division itself, rather than 30.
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
            // Column 30 "99" is a click's note-on and columns 34-35 hold its velocity, so the
            // closing velocity-0 note-on is not counted as a click.
            if (l.compare(30, 2, "99") == 0 && l.compare(34, 2, "00") != 0) {
                clicks.push_back(midiUtils::getTimestamp(l.c_str()));
            }
        }
        ASSERT_EQ(clicks.size(), 2u);
        EXPECT_EQ(clicks[1], c.second);
        // Two clicks, so the lead is twice the beat: for 6/8, 2 × 120 = 240.
        EXPECT_EQ(m.leadTick, 2 * c.second);
        delete song;
    }
}

TEST(MetronomeTest, SongWithoutSignatureOrTempoCountsInFourFour) {
    DL_LIST* song = listOf({line(0, 0, 1, 1, "903c64"), line(240, 1, 1, 2, "803c00")});
    Metronome m = countIn(1);
    m.fillCountinList(song);
    // With no signature or tempo in the song, a 4/4 signature line is made with count 0 and placed
    // after the first click, and no tempo line is added. The close comes at 120, half of a
    // 240-tick beat.
    std::vector<std::string> expected = {
        "00000000 00000 0001 01 000000 99334b",
        "00000000 00000 0001 01 000000 ff580404021808",
        "00000004 00001 0001 01 000000 893300",
        "00000120 00002 0002 02 000000 993300",
    };
    EXPECT_EQ(linesOf(m.getPlayList()), expected);
    delete song;
}

// The tempo lines of a count-in list.
std::vector<std::string> tempoLines(Metronome& m) {
    // Keeps only the tempo meta events (ff51 at column 30).
    std::vector<std::string> tempos;
    for (const std::string& l : linesOf(m.getPlayList())) {
        if (l.compare(30, 4, "ff51") == 0) tempos.push_back(l);
    }
    return tempos;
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
    // The kept tempo line keeps count 1 from its source line. The one at count 0 is dropped
    // because a later tempo at the same tick precedes the first note.
    EXPECT_EQ(tempoLines(m),
              std::vector<std::string>{"00000000 00001 0001 01 000000 ff51030f4240"});
    // The clicks count on from the two tempo events met.
    EXPECT_EQ(linesOf(m.getPlayList())[2], "00000000 00002 0001 01 000000 99334b");
    delete song;
}

// A note-on of velocity 0 ends a note: the tempo set after it, before the
// song's first sounding note, is the one the count-in takes.
TEST(MetronomeTest, ASilentNoteOnIsNoFirstNote) {
    DL_LIST* song = listOf({
        line(0, 0, 1, 1, "ff510307a120"),
        line(0, 1, 1, 1, "903c00"),
        line(120, 2, 1, 1, "ff51030f4240"),
        line(240, 3, 1, 2, "903c64"),
    });
    Metronome m = countIn(1);
    m.fillCountinList(song);
    // The tempo line is moved to tick 0 but keeps count 2 from its place in the song.
    EXPECT_EQ(tempoLines(m),
              std::vector<std::string>{"00000000 00002 0001 01 000000 ff51030f4240"});
    delete song;
}

// A song in 3/4 at 90 bpm that turns to 6/8 at 60 bpm at bar 3.
DL_LIST* songWithChangeAtBar3() {
    // The lines are indexed 0 to 7 for the start-line cases below. Index 4 is the 6/8 signature at
    // tick 1440 and index 6 the new tempo at the same tick; a bar of 3/4 is 720 ticks.
    return listOf({
        line(0, 0, 1, 1, "ff580403021808"),
        line(0, 1, 1, 1, "ff51030a2c2a"),
        line(0, 2, 1, 1, "903c64"),
        line(720, 3, 2, 1, "903c64"),
        line(1440, 4, 3, 1, "ff580406031808"),
        line(1440, 5, 3, 1, "903c64"),
        line(1440, 6, 3, 1, "ff51030f4240"),
        line(2160, 7, 4, 1, "903c64"),
    });
}

// The count-in takes the signature and tempo in force at the play's start
// line; without one (a play from the song's beginning) the opening ones.
TEST(MetronomeTest, CountInFollowsTheSignatureAndTempoWhereThePlayBegins) {
    const struct {
        int startLine;  // index in the song, -1 for none
        const char* signature;
        const char* tempo;
        unsigned long beat;
    } cases[] = {
        {-1, "ff580403021808", "ff51030a2c2a", 240},
        {0, "ff580403021808", "ff51030a2c2a", 240},
        {3, "ff580403021808", "ff51030a2c2a", 240},
        // The tempo line after the start line at the start's tick counts.
        {4, "ff580406031808", "ff51030f4240", 120},
        {5, "ff580406031808", "ff51030f4240", 120},
        {7, "ff580406031808", "ff51030f4240", 120},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startLine);
        DL_LIST* song = songWithChangeAtBar3();
        DL_ELEMENT* start = nullptr;
        // A null start stands for playing from the song's beginning, the -1 case.
        if (c.startLine >= 0) {
            start = song->get_start();
            for (int i = 0; i < c.startLine; ++i) start = start->get_next();
        }
        Metronome m = countIn(2);
        m.fillCountinList(song, start);
        const std::vector<std::string> lines = linesOf(m.getPlayList());
        std::vector<std::string> metas;
        std::vector<unsigned long> clicks;
        for (const std::string& l : lines) {
            // Drops the count column (characters 9 to 14), so only tick, bar, beat, marks and data
            // are compared; the counts of the copied meta lines are not checked here.
            if (l.compare(30, 2, "ff") == 0) metas.push_back(l.substr(0, 9) + l.substr(15));
            if (l.compare(30, 2, "99") == 0 && l.compare(34, 2, "00") != 0) {
                clicks.push_back(midiUtils::getTimestamp(l.c_str()));
            }
        }
        // At tick 0, numbered 1:1, without marks.
        EXPECT_EQ(metas,
                  (std::vector<std::string>{std::string("00000000 0001 01 000000 ") + c.signature,
                                            std::string("00000000 0001 01 000000 ") + c.tempo}));
        EXPECT_EQ(clicks, (std::vector<unsigned long>{0, c.beat}));
        EXPECT_EQ(m.leadTick, 2 * c.beat);
        delete song;
    }
}

TEST(MetronomeTest, CountInTempoLineCarriesNoMarksOfTheSong) {
    // A tempo line that begins a skipped stretch and ends a ritardando.
    DL_LIST* song = listOf({
        "00000000 00000 0001 01 00ssff ff51030f4240",
        line(0, 1, 1, 1, "903c64"),
    });
    Metronome m = countIn(1);
    m.fillCountinList(song);
    EXPECT_EQ(tempoLines(m),
              std::vector<std::string>{"00000000 00000 0001 01 000000 ff51030f4240"});
    delete song;
}

TEST(MetronomeTest, LongCountInKeepsEveryColumn) {
    DL_LIST* song = listOf({line(0, 0, 1, 1, "903c64")});
    Metronome m = countIn(99);
    m.fillCountinList(song);
    std::vector<std::string> lines = linesOf(m.getPlayList());
    // The list holds one made signature line, a note-on and a note-off for each of the 99 clicks,
    // and one closing line: 1 + 198 + 1 = 200.
    ASSERT_EQ(lines.size(), 1u + 2 * 99 + 1);
    for (const std::string& l : lines) {
        // Column 29 stays a blank on every line, so no count, bar or beat field has grown into the
        // data.
        ASSERT_EQ(l[29], ' ') << l;
        EXPECT_TRUE(l.compare(30, 2, "99") == 0 || l.compare(30, 2, "89") == 0 ||
                    l.compare(30, 2, "ff") == 0)
            << l;
    }
    // Characters 15 to 21 hold bar and beat. The closing line is bar 100 but beat 99, so the
    // two-digit beat field does not overflow.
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
        // A single click with 0 as the last argument makes no closing line, so exactly a note-on
        // and a note-off come out.
        m.makeMetroBeats(1, 0, 240, 0, 0);
        std::vector<std::string> lines = linesOf(m.getPlayList());
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(30), c.on);
        EXPECT_EQ(lines[1].substr(30), c.off);
    }
}

TEST(MetronomeTest, MakeMetroBeatsReturnsTheTickAfterTheLastClick) {
    Metronome m = countIn(3);
    // The clicks fall at 100, 150 and 200, and the return value is 100 + 3 × 50 = 250. Counts
    // start at 7 and rise per line, so the third note-on is count 11. A last argument of 0 adds no
    // close, leaving six lines.
    EXPECT_EQ(m.makeMetroBeats(3, 100, 50, 7, 0), 250u);
    std::vector<std::string> lines = linesOf(m.getPlayList());
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[4], "00000200 00011 0003 03 000000 99334b");
    // The short form uses the object's own beat length and counts from 0.
    Metronome own(2, 4, 51, 10, 75, 120);
    // The beat here is 120 ticks (division 120 in 4/4), whatever the third argument is, so two
    // clicks return 240. The close lies half a beat past the last click, at 180, with count 4
    // after four click lines numbered from 0.
    EXPECT_EQ(own.makeMetroBeats(2, 0, 999, 1), 240u);
    EXPECT_EQ(linesOf(own.getPlayList()).back(), "00000180 00004 0003 03 000000 993300");
    // No clicks: nothing to end either.
    Metronome none = countIn(0);
    // With zero clicks nothing is added and 0 is returned, even though a close was asked for.
    EXPECT_EQ(none.makeMetroBeats(0, 0, 240, 0, 1), 0u);
    EXPECT_EQ(none.getPlayList()->size(), 0);
}

TEST(MetronomeTest, DivisorIsAtLeastTwo) {
    // A divisor of 0 is raised to 2; 7 is kept as given.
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
    // Two clicks of 240 ticks open bars 1, 2 and 4, each of which holds a song line. Bar 3, at
    // 1920, holds none and gets no clicks. Both tempo lines are copied.
    EXPECT_EQ(clicks, (std::vector<unsigned long>{0, 240, 960, 1200, 2880, 3120}));
    Metronome three(2, 4, 51, 10, 75, 240);
    three.fillPlayList(song, 3);
    // The expected size counts the 2 tempo lines plus 3 bars × 3 clicks × a note-on and note-off
    // each.
    EXPECT_EQ(three.getPlayList()->size(), 2 + 3 * 3 * 2);
    delete song;
}

// A song of whole-note lines, one per bar, numbered from its own signatures.
MIDI* songOfBars(const std::vector<std::string>& signatureLines, unsigned bars,
                 unsigned long barTicks) {
    // The note-ons are appended with bar and beat 0 and counts from 10. sortEvents must run before
    // addBarBeat so that the bars are numbered in tick order.
    MIDI* song = new MIDI("song.mid");
    for (const std::string& l : signatureLines) song->events->append(l.c_str());
    for (unsigned b = 0; b < bars; b++) {
        song->events->append(line(b * barTicks, 10 + b, 0, 0, "903c64").c_str());
    }
    song->sortEvents();
    song->addBarBeat();
    return song;
}

struct Click {
    unsigned long tick;
    unsigned bar;
    unsigned velocity;
};

// Counts only lines with the given status byte and a nonzero velocity. For 0x89 that means
// note-offs carrying a velocity, which the clicks never have.
std::vector<Click> clicksOf(DL_LIST* list, unsigned status = 0x99) {
    std::vector<Click> clicks;
    for (DL_ELEMENT* pe = list->get_start(); pe != nullptr; pe = pe->get_next()) {
        const char* l = pe->content;
        if (midiUtils::getType(l) == status && midiUtils::getVelocity(l) != 0) {
            clicks.push_back(
                {midiUtils::getTimestamp(l), midiUtils::getBar(l), midiUtils::getVelocity(l)});
        }
    }
    return clicks;
}

TEST(SongMetronomeTest, ClicksForEveryBeatOfEveryBar) {
    std::unique_ptr<MIDI> song(songOfBars({}, 12, 960));
    ASSERT_EQ(song->makeMetronome(), 0);
    std::vector<Click> clicks = clicksOf(song->events);
    // There are 12 bars of 960 ticks in the default 4/4, so 12 × 4 = 48 clicks, 240 ticks apart.
    ASSERT_EQ(clicks.size(), 48u);
    // The first click of the song is accented at 100; the rest use the metronome velocity of 75.
    EXPECT_EQ(clicks[0].velocity, 100u);
    for (size_t i = 1; i < clicks.size(); i++) {
        EXPECT_EQ(clicks[i].velocity, 75u);
        EXPECT_EQ(clicks[i].tick, 240 * i);
    }
    EXPECT_EQ(clicks.back().bar, 12u);
    // Every click ends 4 ticks later; the clicks sort behind the song's own events.
    EXPECT_EQ(clicksOf(song->events, 0x89).size(), 0u);
    // The song's own note at tick 0, count 10, is still first: the clicks, counted 99999, sort
    // after song events of the same tick.
    EXPECT_EQ(song->events->get_start()->content,
              std::string("00000000 00010 0001 01 000000 903c64"));
    EXPECT_NE(song->events->search("00000004 99999 0001 01 000000 893300"), nullptr);
    // The closing note-off lies a beat after the last click, in a bar of its
    // own, so a second run clicks through that bar as well.
    EXPECT_EQ(song->getLastBar(), 13u);
    song->makeMetronome();
    // The second run clicks 13 bars × 4 = 52 more beats on top of the 48 already present.
    EXPECT_EQ(clicksOf(song->events).size(), 48u + 52u);
}

TEST(SongMetronomeTest, EachSignatureStartsAnAccentedSection) {
    // 3/4 from bar 1, 4/4 from bar 9 (tick 5760), last bar 16.
    std::unique_ptr<MIDI> song(songOfBars({line(0, 0, 0, 0, "ff580403021808")}, 8, 720));
    // The 4/4 section starts at 8 × 720 = 5760 and has eight 960-tick bars, numbered 9 to 16.
    song->events->append(line(5760, 30, 0, 0, "ff580404021808").c_str());
    for (unsigned b = 0; b < 8; b++) {
        song->events->append(line(5760 + 960 * b, 40 + b, 0, 0, "903c64").c_str());
    }
    song->taktZaehler = 4;
    song->addBarBeat();
    ASSERT_EQ(song->getLastBar(), 16u);
    song->makeMetronome();
    std::vector<Click> clicks = clicksOf(song->events);
    ASSERT_EQ(clicks.size(), 24u + 32u);
    for (size_t i = 0; i < clicks.size(); i++) {
        SCOPED_TRACE(i);
        // In 3/4 the clicks run 240 apart up to 23 × 240 = 5520. Click 24 restarts at 5760, the
        // first tick of bar 9.
        unsigned long tick = i < 24 ? 240 * i : 5760 + 240 * (i - 24);
        EXPECT_EQ(clicks[i].tick, tick);
        // Only the first click of each signature section is accented, here clicks 0 and 24.
        EXPECT_EQ(clicks[i].velocity, i == 0 || i == 24 ? 100u : 75u);
    }
    EXPECT_EQ(clicks[23].bar, 8u);
    EXPECT_EQ(clicks[24].bar, 9u);
}

TEST(SongMetronomeTest, EmptySongGetsNoClicks) {
    MIDI song;
    // An empty song returns 0 and gains no lines.
    EXPECT_EQ(song.makeMetronome(), 0);
    EXPECT_EQ(song.events->size(), 0);
}

TEST(SongMetronomeTest, OutOfRangeMetronomeFieldsStillMakeNoteMessages) {
    MIDI song;
    song.metroChannel = 20;
    song.metroNote = 200;
    song.metroVelocity = 120;
    DL_LIST list;
    // Two clicks of 240 ticks return 480. The channel is shown as 10 (0x99), the note is limited
    // to 0x7f, and the accented first click has velocity 0x7f while the second keeps 120 (0x78).
    // The lines carry count 99999 and bar and beat 0. The close is a note-off at 484, half a
    // beat... no: it is a note-off 4 ticks after the 480 boundary, not a velocity-0 note-on.
    EXPECT_EQ(song.makeMetroBeats(2, 0, 240, 1, &list), 480u);
    EXPECT_EQ(linesOf(&list), (std::vector<std::string>{
                                  "00000000 99999 0000 00 000000 997f7f",
                                  "00000004 99999 0000 00 000000 897f00",
                                  "00000240 99999 0000 00 000000 997f78",
                                  "00000244 99999 0000 00 000000 897f00",
                                  "00000484 99999 0000 00 000000 897f00",
                              }));
}

TEST(SongMetronomeTest, MetronomeSong) {
    MIDI song;
    song.taktZaehler = 3;
    std::unique_ptr<DL_LIST> list(song.makePureMetronome(2, 3, 4, 60));
    ASSERT_TRUE(list);
    // This is 2 bars of 3/4 at 60 bpm. The tempo line carries count 99999 and the signature count
    // 0. The first beat of each bar is accented at 0x64 and the others get 0x4b, with a note-off 4
    // ticks after each click and no closing line.
    std::vector<std::string> expected = {
        "00000000 99999 0001 01 000000 ff51030f4240",
        "00000000 00000 0001 01 000000 ff580403021808",
        "00000000 99999 0001 01 000000 993364",
        "00000004 99999 0001 01 000000 893300",
        "00000240 99999 0001 02 000000 99334b",
        "00000244 99999 0001 02 000000 893300",
        "00000480 99999 0001 03 000000 99334b",
        "00000484 99999 0001 03 000000 893300",
        "00000720 99999 0002 01 000000 993364",
        "00000724 99999 0002 01 000000 893300",
        "00000960 99999 0002 02 000000 99334b",
        "00000964 99999 0002 02 000000 893300",
        "00001200 99999 0002 03 000000 99334b",
        "00001204 99999 0002 03 000000 893300",
    };
    EXPECT_EQ(linesOf(list.get()), expected);

    // Beats of an eighth are 120 ticks; a tempo too slow for three bytes is the slowest.
    list.reset(song.makePureMetronome(1, 2, 8, 3));
    ASSERT_TRUE(list);
    // At 3 bpm, 60,000,000 / 3 = 20,000,000 microseconds per beat exceeds 0xffffff, so the tempo
    // is held at ffffff.
    EXPECT_EQ(linesOf(list.get())[0].substr(30), "ff5103ffffff");
    EXPECT_EQ(clicksOf(list.get())[1].tick, 120u);

    struct Refused {
        unsigned numerator, denominator, bpm;
    };
    // Rejected inputs return null: a tempo of 0, numerators 0 and 256, and denominators 0, 6 and
    // 64 (6 is not a power of two).
    for (Refused r : {Refused{3, 4, 0}, Refused{0, 4, 60}, Refused{256, 4, 60}, Refused{3, 0, 60},
                      Refused{3, 6, 60}, Refused{3, 64, 60}}) {
        SCOPED_TRACE(std::to_string(r.numerator) + "/" + std::to_string(r.denominator) + " " +
                     std::to_string(r.bpm));
        EXPECT_EQ(song.makePureMetronome(2, r.numerator, r.denominator, r.bpm), nullptr);
    }
}

// Each test gets a fresh server harness; V is the list of reply lines a command returns.
class MetronomeRowsTest : public ::testing::Test {
protected:
    testutil::ServerHarness h;
    using V = std::vector<std::string>;
};

TEST_F(MetronomeRowsTest, MetronomeFileReplacesTheSong) {
    h.config.add("general", "metrochannel", "2");
    ASSERT_EQ(h.start(), 0);
    EXPECT_EQ(h.cmd("METROFILE=2:3:4:60"),
              (V{"OK=Nobars=2", "OK=MetronomeFile=2:3:4:60", "OK=ChannelsUsed=0100000000000000"}));
    EXPECT_EQ(h.cmd("NOBARS"), V{"OK=Nobars=2"});
    EXPECT_EQ(h.cmd("MEASURE"), V{"OK=Measure=3/4"});
    MIDI* song = h.server->pMidi;
    ASSERT_NE(song, nullptr);
    EXPECT_EQ(song->inp_fn, "metronome.internal");
    EXPECT_EQ(song->no_tracks, 1);
    EXPECT_EQ(song->no_bars, 2);
    EXPECT_EQ(clicksOf(song->events, 0x91).size(), 6u);
    EXPECT_EQ(std::string(song->getChannelsUsed()), "0100000000000000");

    // The one-field form gives 4/4, hence 50 × 4 = 200 clicks, and puts the tempo line first.
    EXPECT_EQ(h.cmd("METROFILE=50"),
              (V{"OK=Nobars=50", "OK=MetronomeFile=50", "OK=ChannelsUsed=0100000000000000"}));
    EXPECT_EQ(h.cmd("MEASURE"), V{"OK=Measure=4/4"});
    EXPECT_EQ(std::string(h.server->pMidi->events->get_start()->content).substr(30),
              "ff51030c3500");
    EXPECT_EQ(clicksOf(h.server->pMidi->events, 0x91).size(), 200u);
    // A count that does not parse is still accepted, and the reply reports 100 bars.
    EXPECT_EQ(h.cmd("METROFILE=abc"),
              (V{"OK=Nobars=100", "OK=MetronomeFile=abc", "OK=ChannelsUsed=0100000000000000"}));
}

TEST_F(MetronomeRowsTest, UnusableMetronomeValuesKeepTheSong) {
    ASSERT_EQ(h.start(), 0);
    ASSERT_EQ(h.cmd("METROFILE=3:3:4:90").size(), 3u);
    MIDI* song = h.server->pMidi;
    const struct {
        const char* params;
        const char* reply;
    } cases[] = {
        {"2:3:4:0", "ERROR=Invalid tempo=2:3:4:0"},
        {"2:3:0:60", "ERROR=Invalid time signature=2:3:0:60"},
        {"2:3:6:60", "ERROR=Invalid time signature=2:3:6:60"},
        {"2:0:4:60", "ERROR=Invalid time signature=2:0:4:60"},
        {"2:256:4:60", "ERROR=Invalid time signature=2:256:4:60"},
        {"2:-3:4:60", "ERROR=Invalid time signature=2:-3:4:60"},
        {"10000", "ERROR=Invalid number of bars=10000"},
        {"-1", "ERROR=Invalid number of bars=-1"},
        // The last clicks would lie past the largest tick.
        {"9999:255:1:60", "ERROR=Invalid number of bars=9999:255:1:60"},
    };
    // Each rejected command must leave the same song object and its 3 bars in place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        EXPECT_EQ(h.cmd(std::string("METROFILE=") + c.params), V{c.reply});
        EXPECT_EQ(h.server->pMidi, song);
        EXPECT_EQ(h.cmd("NOBARS"), V{"OK=Nobars=3"});
    }
    // The largest bar count that fits its column.
    EXPECT_EQ(h.cmd("METROFILE=9999:1:4:200"),
              (V{"OK=Nobars=9999", "OK=MetronomeFile=9999:1:4:200",
                 "OK=ChannelsUsed=" + std::string(h.server->pMidi->getChannelsUsed())}));
    EXPECT_EQ(h.cmd("NOBARS"), V{"OK=Nobars=9999"});
}

TEST_F(MetronomeRowsTest, CountInAndClicksNeedASong) {
    ASSERT_EQ(h.start(), 0);
    // Without a loaded song both commands answer with an error and change nothing.
    EXPECT_EQ(h.cmd("COUNTIN=4"), V{"ERROR=No MIDI file available"});
    EXPECT_EQ(h.cmd("MAKEMETRO"), V{"ERROR=No MIDI file available"});
    ASSERT_EQ(h.cmd("METROFILE=2:4:4:120").size(), 3u);
    EXPECT_EQ(h.cmd("COUNTIN=4"), V{"OK=Countin=4"});
    EXPECT_EQ(h.server->pMidi->metroNoBars, 4u);
    // COUNTIN without a value gets no reply and keeps the count of 4 set before.
    EXPECT_EQ(h.cmd("COUNTIN"), V{});
    EXPECT_EQ(h.server->pMidi->metroNoBars, 4u);
    EXPECT_EQ(h.cmd("MAKEMETRO"), V{"OK=MakeMetronome"});
    EXPECT_EQ(clicksOf(h.server->pMidi->events).size(), 16u);
    // The file had 2 bars. After MAKEMETRO the song reports 3, as getLastBar grew from 12 to 13 in
    // ClicksForEveryBeatOfEveryBar.
    EXPECT_EQ(h.cmd("NOBARS"), V{"OK=Nobars=3"});
}

}  // namespace
