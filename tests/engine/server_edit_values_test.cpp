// What the server makes of the values the window's event dialogs can send:
// the limits each dialog lets through, positions outside the song, and texts
// the window passes on. The song's lines are read back through DUMP.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/engine/song_server.h"

namespace {

using testutil::eventLine;
using testutil::wellFormedLine;
using Lines = std::vector<std::string>;
using Replies = std::vector<std::string>;

// Four bars of 4/4 at division 240, notes on channels 1 and 10.
const Lines kSong = {
    eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c3c"),     eventLine(240, 3, "803c00"),
    eventLine(480, 4, "992464"),       eventLine(720, 5, "892400"),   eventLine(960, 6, "904064"),
    eventLine(1200, 7, "804000"),      eventLine(1920, 8, "904140"),  eventLine(2160, 9, "804100"),
    eventLine(2880, 10, "904340"),     eventLine(3120, 11, "804300"), eventLine(3840, 12, "ff2f00"),
};

// The lines whose status and data begin with data.
Lines withData(const Lines& lines, const std::string& data) {
    Lines out;
    for (const std::string& l : lines) {
        if (l.compare(30, data.size(), data) == 0) out.push_back(l);
    }
    return out;
}

std::string hexOf(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class ServerEditValues : public testutil::SongServerTest {
protected:
    ServerEditValues() : SongServerTest(kSong, 2, "1000000001000000") {}
};

TEST_F(ServerEditValues, TheDialogsLimitsGiveSoundLines) {
    std::string longText(5000, 'x');
    struct Case {
        std::string command;
        Replies replies;
        std::function<void(const Lines&)> check;
    } cases[] = {
        // Tempo: the slowest and fastest tempo the dialog takes.
        {"SETTEMPO=1:1:4",
         {"OK=MakeTempoEvent=1:1:4"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff5103e4e1c0").size(), 1u); }},
        {"SETTEMPO=1:1:60000000",
         {"OK=MakeTempoEvent=1:1:60000000"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff5103000001").size(), 1u); }},
        // A bar after the song's last bar is refused.
        {"SETTEMPO=9999:99:120",
         {"ERROR=Invalid parameters=9999:99:120"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        // Time signature: every denominator the dialog takes.
        {"SETMEASURE=2,1/1",
         {"OK=MakeMeasureEvent=2,1/1"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff580401001808").size(), 1u); }},
        {"SETMEASURE=2,3/2",
         {"OK=MakeMeasureEvent=2,3/2"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff580403011808").size(), 1u); }},
        {"SETMEASURE=2,6/8",
         {"OK=MakeMeasureEvent=2,6/8"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff580406031808").size(), 1u); }},
        {"SETMEASURE=2,7/16",
         {"OK=MakeMeasureEvent=2,7/16"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff580407041808").size(), 1u); }},
        {"SETMEASURE=2,255/32",
         {"OK=MakeMeasureEvent=2,255/32"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "ff5804ff051808").size(), 1u); }},
        {"SETMEASURE=9999,3/4",
         {"ERROR=Invalid parameters=9999,3/4"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        // Program change: program 128 is the last program of General MIDI.
        {"CHANGEPRG=1:1:1:128",
         {"OK=ChangePrg"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "c07f").size(), 1u); }},
        {"CHANGEPRG=1:1:10:1",
         {"OK=ChangePrg"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "c900").size(), 1u); }},
        {"CHANGEPRG=9999:16:16:1",
         {"ERROR=Invalid parameters=9999:16:16:1"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        // Controllers: all channels, the highest controller, all notes off.
        {"ADDCONTROLLER=1:1,99,7,85",
         {"OK=ControllerEvents:=1:1,99,7,85"},
         [](const Lines& l) {
             for (int ch = 0; ch < 16; ++ch) {
                 const char* hex = "0123456789abcdef";
                 std::string data = std::string("b") + hex[ch] + "0755";
                 EXPECT_EQ(withData(l, data).size(), 1u) << data;
             }
         }},
        {"ADDCONTROLLER=1:1,1,123,0",
         {"OK=ControllerEvents:=1:1,1,123,0"},
         [](const Lines& l) { EXPECT_EQ(withData(l, "b07b00").size(), 1u); }},
        // A channel without notes, or a position after the channel's last
        // note: the events go in at the position asked for.
        {"ADDCONTROLLER=1:1,16,127,0",
         {"OK=ControllerEvents:=1:1,16,127,0"},
         [](const Lines& l) {
             ASSERT_EQ(withData(l, "bf7f00").size(), 1u);
             EXPECT_EQ(withData(l, "bf7f00")[0].substr(0, 22), "00000000 00000 0001 01");
         }},
        {"ADDCONTROLLER=4:3,1,11,0",
         {"OK=ControllerEvents:=4:3,1,11,0"},
         [](const Lines& l) {
             ASSERT_EQ(withData(l, "b00b00").size(), 1u);
             EXPECT_EQ(withData(l, "b00b00")[0].substr(0, 22), "00003360 00000 0004 03");
         }},
        {"ADDCONTROLLER=9999:99,1,7,85",
         {"ERROR=Invalid parameters=9999:99,1,7,85"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        // Texts: UTF-8 and the characters the protocol leaves alone go in whole.
        {"ADDTEXT=Für Elise: a, b=2=1",
         {},
         [](const Lines& l) {
             std::string text = "Für Elise: a, b";
             EXPECT_EQ(withData(l, "ff0110" + hexOf(text)).size(), 1u);
         }},
        {"ADDTEXT=" + longText + "=3=1",
         {},
         [&](const Lines& l) { EXPECT_EQ(withData(l, "ff01a708" + hexOf(longText)).size(), 1u); }},
        // Bars outside the song are refused.
        {"ADDTEXT=far=4294967295=4294967295",
         {"ERROR=Invalid parameters=4294967295"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"ADDTEXT=zero=0=0",
         {"ERROR=Invalid parameters=0"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command.substr(0, 40));
        ASSERT_NO_FATAL_FAILURE(load());
        EXPECT_EQ(h.cmd(c.command), c.replies);
        Lines l = lines();
        for (const std::string& line : l) EXPECT_TRUE(wellFormedLine(line)) << line.substr(0, 60);
        c.check(l);
    }
}

TEST_F(ServerEditValues, TheMetronomeSongOfTheDialogsLimits) {
    struct Case {
        std::string params;
        size_t clicks;
    } cases[] = {
        {"1:2:1:5", 2},
        {"2:3:4:300", 6},
        {"1:255:16:100", 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        Replies r = h.cmd("METROFILE=" + c.params);
        ASSERT_FALSE(r.empty());
        EXPECT_EQ(r[0].rfind("OK=", 0), 0u) << r[0];
        Lines l = lines();
        for (const std::string& line : l) EXPECT_TRUE(wellFormedLine(line)) << line;
        size_t onsets = 0;
        for (const std::string& line : l) {
            if (line.compare(30, 2, "99") == 0 && line.compare(34, 2, "00") != 0) ++onsets;
        }
        EXPECT_EQ(onsets, c.clicks);
    }
}

}  // namespace
