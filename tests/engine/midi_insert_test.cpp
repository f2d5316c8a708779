// Events inserted at a bar and beat: tempo, time signature, text, program
// change and controller events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::addLine;
using testutil::songLines;
using testutil::tickOf;

// Bars 1-12, one note on channel 1 on every beat; channel 10 plays on beat 3
// (ten lines a bar).
void fillSong(MIDI& song) {
    // Each bar gets 4 note-ons and 4 note-offs on channel 1 plus a channel-10 pair on beat 3: ten
    // lines, so bar n begins at index (n − 1) × 10. The tests show tickOf gives 960 ticks a bar
    // and 240 a beat, so bar 5 starts at 3840.
    for (unsigned bar = 1; bar <= 12; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            addLine(song, tickOf(bar, beat), "903c40");
            if (beat == 3) addLine(song, tickOf(bar, beat), "992440");
            addLine(song, tickOf(bar, beat) + 120, "803c00");
            if (beat == 3) addLine(song, tickOf(bar, beat) + 120, "892400");
        }
    }
}

TEST(InsertTempo, GoesBeforeTheFirstNoteAtThePosition) {
    MIDI song;
    fillSong(song);
    // Success returns 1. The tempo line gets count 0 and lands at index 40, before the first note
    // of bar 5.
    EXPECT_EQ(song.insertTempoEvent("5:1:90"), 1);
    std::vector<std::string> l = songLines(song);
    ASSERT_EQ(l.size(), 12u * 10 + 1);
    size_t at = 4 * 10;  // first line of bar 5
    EXPECT_EQ(l[at], "00003840 00000 0005 01 000000 ff51030a2c2a");
    EXPECT_EQ(l[at + 1].substr(30), "903c40");
}

TEST(InsertTempo, RefusedAndEmptyCases) {
    struct Case {
        const char* text;
        int result;
    } cases[] = {{"5:1:0", -1},   {"5:1", -2},     {"5:1:-20", -1},     {"13:1:90", -2},
                 {"5:1:abc", -2}, {"0:1:90", -2},  {"-1:1:90", -2},     {"x:1:90", -2},
                 {"5:0:90", -2},  {"5:1:90:", -2}, {"5:1:60000001", -1}};
    for (const Case& c : cases) {
        MIDI song;
        fillSong(song);
        std::vector<std::string> before = songLines(song);
        EXPECT_EQ(song.insertTempoEvent(c.text), c.result) << c.text;
        EXPECT_EQ(songLines(song), before) << c.text;
    }
}

TEST(InsertTempo, SlowTempoKeepsTwentyFourBits) {
    MIDI song;
    fillSong(song);
    EXPECT_EQ(song.insertTempoEvent("1:1:3"), 1);
    // 3 bpm needs more than 24 bits, so the stored tempo is held at ffffff.
    EXPECT_EQ(songLines(song)[0].substr(30), "ff5103ffffff");
}

TEST(InsertMeasure, SignaturesAndRenumbering) {
    struct Case {
        const char* text;
        const char* data;
        unsigned beatsAfter;
    } cases[] = {
        {"9,3/4", "ff58040302 1808", 3}, {"9,6/8", "ff58040603 1808", 6},
        {"9,3", "ff58040302 1808", 3},   {"9,/8", "ff58040203 1808", 2},
        {"9,4/1", "ff58040400 1808", 4},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillSong(song);
        EXPECT_EQ(song.insertMeasureEvent(c.text), 1) << c.text;
        std::vector<std::string> l = songLines(song);
        std::string expect(c.data);
        expect.erase(expect.find(' '), 1);
        size_t at = 8 * 10;  // before the first note of bar 9
        // Bar 9 starts at 8 × 960 = 7680. The signature takes count 0 and sits before the bar's
        // first note.
        EXPECT_EQ(l[at].substr(0, 30), "00007680 00000 0009 01 000000 ") << c.text;
        EXPECT_EQ(l[at].substr(30), expect) << c.text;
        // Ticks after the change are numbered in the new signature.
        for (const std::string& s : l) {
            unsigned long tick = strtoul(s.substr(0, 8).c_str(), nullptr, 10);
            if (tick < 7680) continue;
            // c.data[9] is the exponent digit: 3 means eighths of 120 ticks, 0 whole notes of 960,
            // anything else quarters of 240. For 6/8 at tick 8640: 960 / 120 = 8 beats, so bar 9 +
            // 8 / 6 = 10 and beat 1 + 8 % 6 = 3.
            unsigned long beatLen = c.data[9] == '3' ? 120 : c.data[9] == '0' ? 960 : 240;
            unsigned long beats = (tick - 7680) / beatLen;
            unsigned bar = 9 + static_cast<unsigned>(beats / c.beatsAfter);
            unsigned beat = 1 + static_cast<unsigned>(beats % c.beatsAfter);
            EXPECT_EQ(atoi(s.substr(15, 4).c_str()), static_cast<int>(bar)) << c.text << " " << s;
            EXPECT_EQ(atoi(s.substr(20, 2).c_str()), static_cast<int>(beat)) << c.text << " " << s;
        }
    }
}

TEST(InsertMeasure, RefusedSignaturesLeaveTheSong) {
    // These all return -1: denominators 6, 0 and 64, numerators 300, 0 and negative, and text with
    // no comma.
    const char* texts[] = {"9,3/6", "9,3/0", "9,300/4", "9,3/64", "93/4", "9,-3/4", "9,0/4"};
    for (const char* text : texts) {
        MIDI song;
        fillSong(song);
        std::vector<std::string> before = songLines(song);
        EXPECT_EQ(song.insertMeasureEvent(text), -1) << text;
        EXPECT_EQ(songLines(song), before) << text;
    }
}

TEST(InsertMeasure, BarsOutsideTheSongAreRefused) {
    // A bar past 12, bar 0, an empty or non-numeric bar, and 9999 all return -2 and leave the song
    // as it was.
    for (const char* text : {"20,3/4", "13,3/4", "0,3/4", "x,3/4", ",3/4", "9999,3/4"}) {
        MIDI song;
        fillSong(song);
        std::vector<std::string> before = songLines(song);
        EXPECT_EQ(song.insertMeasureEvent(text), -2) << text;
        EXPECT_EQ(songLines(song), before) << text;
    }
}

TEST(InsertMeasure, AppendFormIsUnsorted) {
    MIDI song;
    addLine(song, 960, "903c40");
    // The four-argument form returns 0 and appends to the list as is. The tick-0 line therefore
    // ends up after the tick-960 note and stays there.
    EXPECT_EQ(song.insertMeasureEvent(song.events, 0, 3, 8), 0);
    EXPECT_EQ(songLines(song).back(), "00000000 00000 0001 01 000000 ff580403031808");
}

TEST(TextEvent, InsertedBeforeTheLineAtThePosition) {
    MIDI song;
    fillSong(song);
    // Success returns 1, and the text event lands at index 110, the first line of bar 12, with
    // count 0.
    EXPECT_EQ(song.addTextEvent("Hello", 12, 1), 1);
    std::vector<std::string> l = songLines(song);
    size_t at = 11 * 10;
    EXPECT_EQ(l[at], "00010560 00000 0012 01 000000 ff010548656c6c6f");
    EXPECT_EQ(song.addTextEvent("Hi", 1, 1), 1);
    EXPECT_EQ(songLines(song)[0], "00000000 00000 0001 01 000000 ff01024869");
    MIDI empty;
    // An empty song has no position to insert at, so 0 is returned and nothing is added.
    EXPECT_EQ(empty.addTextEvent("Hello", 1, 1), 0);
    EXPECT_EQ(empty.events->size(), 0);
}

TEST(TextEvent, LongAndHighTextsStayWhole) {
    MIDI song;
    const struct {
        size_t length;
        const char* lengthHex;  // variable-length quantity of the length
    } cases[] = {{0, "00"}, {127, "7f"}, {200, "8148"}, {3000, "9738"}, {20000, "819c20"}};
    for (const auto& c : cases) {
        std::string text(c.length, 'a');
        if (!text.empty()) text[0] = static_cast<char>(0xe9);  // UTF-8 lead byte kept
        // The arguments give tick 5, bar 2, beat 3 and count 7, as the expected head shows. The
        // returned buffer is allocated with new[] and freed by the caller.
        char* line = song.makeTextEvent(text.c_str(), 5, 2, 3, 7);
        std::string s(line);
        delete[] line;
        const std::string head = std::string("00000005 00007 0002 03 000000 ff01") + c.lengthHex;
        EXPECT_EQ(s.substr(0, head.size()), head) << c.length;
        EXPECT_EQ(s.size(), head.size() + 2 * c.length) << c.length;
        if (c.length > 1) {
            // The 0xe9 byte must come out as e9, two hex digits, and never a sign-extended value.
            EXPECT_EQ(s.substr(head.size(), 4), "e961") << c.length;
        }
    }
}

TEST(ProgramChange, ReplacesTheEarlierOneOfTheBar) {
    MIDI song;
    fillSong(song);
    addLine(song, tickOf(3, 1), "c905");  // channel 10, earlier in bar 3
    addLine(song, tickOf(3, 1), "c007");  // channel 1 stays
    song.sortEvents();
    // The earlier channel-10 program change in bar 3 is removed, and the new one goes in at 3:2
    // before that beat's first note. Channel 1's c007 is kept.
    EXPECT_EQ(song.insertProgramChange(3, 2, 10, 1), 0);
    std::vector<std::string> l = songLines(song);
    int c9 = 0;
    for (size_t i = 0; i < l.size(); ++i) {
        if (l[i].substr(30, 2) == "c9") {
            ++c9;
            // At 3:2 itself, although channel 10 sounds only on beat 3.
            EXPECT_EQ(l[i], "00002160 00000 0003 02 000000 c900");
            EXPECT_EQ(l[i + 1].substr(30), "903c40");
        }
    }
    EXPECT_EQ(c9, 1);
    EXPECT_NE(std::find_if(l.begin(), l.end(),
                           [](const std::string& s) { return s.substr(30, 2) == "c0"; }),
              l.end());
}

TEST(ProgramChange, ResultCodesAndLimits) {
    struct Case {
        unsigned bar, beat, channel, program;
        int result;
        const char* line;  // the program change inserted, if any
    } cases[] = {
        // A channel without notes: at the position all the same.
        {3, 2, 2, 5, 0, "00002160 00000 0003 02 000000 c104"},
        {13, 1, 1, 5, -2, nullptr},                               // past the song
        {5, 5, 1, 5, -2, nullptr},                                // a beat bar 5 lacks
        {3, 1, 17, 5, -2, nullptr},                               // no such channel
        {0, 0, 0, 0, 0, "00000000 00000 0001 01 000000 c000"},    // zeros count as 1
        {1, 1, 1, 200, 0, "00000000 00000 0001 01 000000 c07f"},  // program kept a data byte
        {1, 1, 1, 128, 0, "00000000 00000 0001 01 000000 c07f"},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillSong(song);
        EXPECT_EQ(song.insertProgramChange(c.bar, c.beat, c.channel, c.program), c.result);
        std::vector<std::string> programs;
        for (const std::string& line : songLines(song)) {
            if (line[30] == 'c') programs.push_back(line);
        }
        EXPECT_EQ(programs, c.line == nullptr ? std::vector<std::string>{}
                                              : std::vector<std::string>{c.line});
    }
}

TEST(Controllers, AllChannelsAtThePositionWhereNothingSounds) {
    MIDI song;
    addLine(song, 0, "b20764");             // something before the notes
    addLine(song, tickOf(1, 2), "953c40");  // channel 6 first in time
    addLine(song, tickOf(2, 1), "923c40");  // channel 3
    // A channel of 99 writes the controller on all 16 channels and returns 16. The lines sit at
    // 1:3 (tick 480), after the two earlier lines and before the channel-3 note.
    EXPECT_EQ(song.insertControllerEvents("1:3,99,7,100"), 16);
    std::vector<std::string> l = songLines(song);
    ASSERT_EQ(l.size(), 19u);
    for (unsigned ch = 0; ch < 16; ++ch) {
        char data[8];
        snprintf(data, sizeof data, "b%x0764", ch);
        EXPECT_EQ(l[2 + ch].substr(0, 8), "00000480");
        EXPECT_EQ(l[2 + ch].substr(15, 7), "0001 03");
        EXPECT_EQ(l[2 + ch].substr(30), data);
    }
    // The channel-3 note at bar 2 follows the 16 new lines as the last line.
    EXPECT_EQ(l[18].substr(30), "923c40");
}

TEST(Controllers, OneChannelAndFallbacks) {
    struct Case {
        const char* text;
        int result;
        size_t at;
        const char* data;
    } cases[] = {
        {"1:1,2,10,64", 1, 1, "b10a40"},            // no note on channel 2: at 1:1 itself
        {"1:1,1,7", 1, 1, "b00701"},                // fields left out at the end stay 1
        {" 1 : 1 , 1 , 7 , 100 ", 1, 1, "b00764"},  // blanks around numbers
        {"1:1,1,0,127", 1, 1, "b0007f"},            // bank select, the highest value
        {"1:1,1,7,300", -2, 0, nullptr},            // a value that is no data byte
        {"1:1,1,200,5", -2, 0, nullptr},
        {"1:1,1,4294967296,100", -2, 0, nullptr},
        {"1:1,1,7,-1", -2, 0, nullptr},
        {"1:1,0,7,100", -1, 0, nullptr},  // channel 0 is refused
        {"1:1,20,7,100", -1, 0, nullptr},
        {"1:1", 0, 0, nullptr},  // no ',' at all
        {"x,1,7,100", -2, 0, nullptr},
        {"2:1,1,7,100", -2, 0, nullptr},  // past the last bar
        {"0:1,1,7,100", -2, 0, nullptr},
        {"1:1,1,7,100,5", -2, 0, nullptr},
        {"1:1,1,7x,100", -2, 0, nullptr},
    };
    // Each song is a tempo line and then a note at 1:1. A controller placed at 1:1 goes in between
    // them at index 1, and a rejected one leaves exactly two lines.
    for (const Case& c : cases) {
        MIDI song;
        addLine(song, 0, "ff510307a120");
        addLine(song, tickOf(1, 1), "903c40");
        EXPECT_EQ(song.insertControllerEvents(c.text), c.result) << c.text;
        std::vector<std::string> l = songLines(song);
        if (c.data == nullptr) {
            EXPECT_EQ(l.size(), 2u) << c.text;
        } else {
            EXPECT_EQ(l[c.at].substr(30), c.data) << c.text;
        }
    }
    MIDI empty;
    // An empty song returns 0.
    EXPECT_EQ(empty.insertControllerEvents("1:1,1,7,100"), 0);
}

}  // namespace
