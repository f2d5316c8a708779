// The rows that set playing parameters and edit the song, driven through the
// server: their replies, and the song's lines read back through DUMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "engine/midi.h"
#include "engine/midiserver.h"
#include "tests/engine/frame_client.h"

namespace {

using testutil::eventLine;
using testutil::ServerHarness;
using Lines = std::vector<std::string>;
using Replies = std::vector<std::string>;

// Four bars of 4/4 at division 240: channel 1 with velocities 60, 80, 100, 64
// and 64, and one note on channel 10.
const Lines kSong = {
    eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c3c"),     eventLine(240, 3, "803c00"),
    eventLine(240, 4, "903e50"),       eventLine(480, 5, "803e00"),   eventLine(480, 6, "992464"),
    eventLine(720, 7, "892400"),       eventLine(960, 8, "904064"),   eventLine(1200, 9, "804000"),
    eventLine(1920, 10, "904140"),     eventLine(2160, 11, "804100"), eventLine(2880, 12, "904340"),
    eventLine(3120, 13, "804300"),     eventLine(3840, 14, "ff2f00"),
};

bool hexOrSkip(char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == 's'; }

// Every column of an event line where it belongs.
bool wellFormed(const std::string& l) {
    if (l.size() < 32 || l.size() % 2 != 0) return false;
    auto digits = [&](size_t from, size_t to) {
        for (size_t i = from; i <= to; i++) {
            if (!std::isdigit(static_cast<unsigned char>(l[i]))) return false;
        }
        return true;
    };
    if (!digits(0, 7) || !digits(9, 13) || !digits(15, 18) || !digits(20, 21)) return false;
    if (l[8] != ' ' || l[14] != ' ' || l[19] != ' ' || l[22] != ' ' || l[29] != ' ') return false;
    for (size_t i = 23; i <= 28; i++) {
        if (!hexOrSkip(l[i])) return false;
    }
    for (size_t i = 30; i < l.size(); i++) {
        if (!std::isxdigit(static_cast<unsigned char>(l[i]))) return false;
    }
    return true;
}

bool hasLineWith(const Lines& lines, const std::string& data) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(data, 30) != std::string::npos; });
}

class ServerRows : public ::testing::Test {
protected:
    ServerHarness h;
    std::string songPath;

    void SetUp() override {
        ASSERT_EQ(h.start(), 0);
        songPath = h.path("song.dmp");
        testutil::writeDumpFile(songPath, 240, 2, kSong);
        load();
    }

    void load() {
        ASSERT_EQ(h.cmd("FILE=" + songPath),
                  (Replies{"OK=File accepted=" + songPath, "OK=ChannelsUsed=1000000001000000"}));
    }

    Lines lines() {
        std::string out = h.path("out.dmp");
        EXPECT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out});
        return testutil::dumpEventLines(out);
    }
};

TEST_F(ServerRows, EditRowsAnswerAndChangeTheLines) {
    struct Case {
        std::string command;
        Replies replies;
        std::function<void(const Lines&)> check;
    } cases[] = {
        {"SETTEMPO=2:1:90",
         {"OK=MakeTempoEvent=2:1:90"},
         [](const Lines& l) {
             ASSERT_EQ(l.size(), kSong.size() + 1);
             EXPECT_EQ(l[7].substr(0, 8), "00000960");
             EXPECT_EQ(l[7].substr(30), "ff51030a2c2a");
             EXPECT_EQ(l[8], kSong[7]);
         }},
        {"SETTEMPO=2:1:0",
         {"ERROR=Invalid tempo=2:1:0"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"SETMEASURE=3,3/4",
         {"OK=MakeMeasureEvent=3,3/4"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "ff580403021808")); }},
        {"SETMEASURE=3,3/6",
         {"ERROR=Invalid time signature=3,3/6"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"ADDTEXT=Hello=2",
         {},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "ff010548656c6c6f")); }},
        {"ADDTEXT=Hi", {}, [](const Lines& l) { EXPECT_EQ(l[0].substr(30), "ff01024869"); }},
        {"CHANGEPRG=1:1:1:5",
         {"OK=ChangePrg"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "c004")); }},
        {"CHANGEPRG=1:1:20:5", {"OK=ChangePrg"}, [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"ADDCONTROLLER=1:1,1,7,100",
         {"OK=ControllerEvents:=1:1,1,7,100"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "b00764")); }},
        {"ADDCONTROLLER=1:1,0,7,100",
         {"ERROR=Invalid channel=1:1,0,7,100"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"SETVOLUME=1:1,4:4,90,A,99",
         {"OK=SetVolume=1:1,4:4,90,A,99"},
         [](const Lines& l) {
             for (const std::string& line : l) {
                 if (line.compare(30, 1, "9") == 0) {
                     EXPECT_EQ(line.substr(34, 2), "5a") << line;
                 }
             }
         }},
        {"LEGATO=1:1,4:4,200,1",
         {"OK=Legato="},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "803c00")); }},
        {"COPYCHANNEL=1:1:1:4:4:2:12",
         {"OK=CopyChannel=", "OK=ChannelsUsed=1100000001000000"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "91483c")); }},
        {"COPYCHANNEL=1:1:1:4:4:17:0",
         {"ERROR=Invalid channel=1:1:1:4:4:17:0"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"DYNA=1-2p",
         {"OK=Dynamics=1-2p"},
         [](const Lines& l) { EXPECT_EQ(l[1].substr(25, 2), "2d"); }},
        {"RITARDANDO=1-4r",
         {"OK=Ritardando=1-4r"},
         [](const Lines& l) {
             EXPECT_TRUE(std::any_of(l.begin(), l.end(),
                                     [](const std::string& s) { return s.substr(27, 2) == "ff"; }));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), c.replies);
        Lines l = lines();
        c.check(l);
        for (const std::string& line : l) EXPECT_TRUE(wellFormed(line)) << line;
    }
}

TEST_F(ServerRows, LegatoLengthensTheNotesOfItsChannel) {
    ASSERT_EQ(h.cmd("LEGATO=1:1,4:4,200,1"), Replies{"OK=Legato="});
    Lines l = lines();
    auto off = std::find_if(l.begin(), l.end(),
                            [](const std::string& s) { return s.substr(30) == "803c00"; });
    ASSERT_NE(off, l.end());
    EXPECT_EQ(off->substr(0, 8), "00000480");
}

TEST_F(ServerRows, MarksAreClearedByTheBareKeyword) {
    ASSERT_EQ(h.cmd("DYNA=1-2p"), Replies{"OK=Dynamics=1-2p"});
    ASSERT_EQ(h.cmd("DYNA"), Replies{"OK=Dynamics="});
    ASSERT_EQ(h.cmd("RITARDANDO"), Replies{"OK=Ritardando="});
    EXPECT_EQ(lines(), kSong);
}

TEST_F(ServerRows, PlayingParametersAreStoredAndEchoed) {
    struct Case {
        std::string command;
        std::string reply;
        std::function<void(MIDI&)> check;
    } cases[] = {
        {"TEMPO=80", "OK=Tempo=80", [](MIDI& m) { EXPECT_DOUBLE_EQ(m.timer_corr, 0.8); }},
        {"TEMPO=-5", "OK=Tempo=-5", [](MIDI& m) { EXPECT_DOUBLE_EQ(m.timer_corr, 0.1); }},
        {"TEMPO=abc", "OK=Tempo=abc", [](MIDI& m) { EXPECT_DOUBLE_EQ(m.timer_corr, 0.1); }},
        {"TEMPO=99999999999", "OK=Tempo=99999999999",
         [](MIDI& m) { EXPECT_DOUBLE_EQ(m.timer_corr, 2.5); }},
        {"TRANSPOSE=-2/10", "OK=Transpose=-2/10",
         [](MIDI& m) {
             EXPECT_EQ(m.transposeSteps[9], -2);
             EXPECT_EQ(m.transposeSteps[0], 0);
         }},
        {"TRANSPOSE=3", "OK=Transpose=3", [](MIDI& m) { EXPECT_EQ(m.transposeSteps[15], 3); }},
        {"STARTBAR=12:3", "OK=Start=12:3",
         [](MIDI& m) {
             EXPECT_EQ(m.startBar, 12u);
             EXPECT_EQ(m.startBeat, 3u);
             EXPECT_EQ(playStartBar.load(), 12);
             EXPECT_EQ(playStartBeat.load(), 3);
         }},
        {"ENDBAR=9", "OK=End=9",
         [](MIDI& m) {
             EXPECT_EQ(m.endBar, 9u);
             EXPECT_EQ(m.endBeat, 1u);
             EXPECT_EQ(playEndBar.load(), 9);
             EXPECT_EQ(playEndBeat.load(), 1);
         }},
        {"FILTER=1,3", "OK=Define filter=1,3", [](MIDI& m) { EXPECT_EQ(m.track_filter, 5ul); }},
        {"VOLUME=50/2", "OK=Volume=50/2",
         [](MIDI& m) {
             EXPECT_EQ(m.volume[1], 50);
             EXPECT_EQ(m.volume[0], 100);
         }},
        {"LOOPS=5-8/2", "OK=Loops=5-8/2",
         [](MIDI& m) {
             ASSERT_NE(m.loops, nullptr);
             EXPECT_STREQ(m.loops, "5-8/2");
         }},
        {"LOOPS", "OK=Loops=", [](MIDI& m) { EXPECT_EQ(m.loops, nullptr); }},
        {"CONTROLLER=176,7,100", "OK=ControllerEvents:=176,7,100",
         [](MIDI& m) {
             ASSERT_NE(m.controllerEvents, nullptr);
             EXPECT_STREQ(m.controllerEvents, "176,7,100");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        c.check(*h.server->pMidi);
    }
    playStartBar = 1;
    playStartBeat = 1;
    playEndBar = 65535;
    playEndBeat = 2;
}

TEST_F(ServerRows, StatisticsAndDeviceList) {
    EXPECT_EQ(h.cmd("VOLSTATS=0"), Replies{"VOLSTATS=1 60 100 73 5"});
    EXPECT_EQ(h.cmd("VOLSTATS=5"), Replies{"VOLSTATS="});
    Replies devices = h.cmd("ENUMDEV");
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].rfind("OK=Enumdev=", 0), 0u);
}

// Commands that replace or relink the list end a running play first: the play's
// last notice comes before the command's own replies.
TEST_F(ServerRows, CommandsThatRelinkTheListStopARunningPlayFirst) {
    struct Case {
        std::string command;
        std::string firstReply;  // empty: the row answers nothing
    } cases[] = {
        {"LEGATO=1:1,4:4,150,1", "OK=Legato="},
        {"SETTEMPO=2:1:90", "OK=MakeTempoEvent=2:1:90"},
        {"COPYCHANNEL=1:1:1:4:4:2:0", "OK=CopyChannel="},
        {"ADDTEXT=Hi=2", ""},
        {"FILE=" + songPath, "OK=File accepted=" + songPath},
    };
    ASSERT_EQ(h.cmd("DEV=99"), Replies{"OK=Device=99"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        ASSERT_EQ(h.cmd("TEMPO=10"), Replies{"OK=Tempo=10"});
        // The player's first notices may come before the row's own reply.
        Replies started = h.cmd("PLAY");
        ASSERT_NE(std::find(started.begin(), started.end(), "OK=Playing"), started.end());
        Replies replies = h.cmd(c.command);
        Replies own;
        bool over = false;
        for (const std::string& r : replies) {
            if (r == "INFO=Play over") {
                EXPECT_TRUE(own.empty()) << "play ended after the command's replies";
                over = true;
            } else if (r.rfind("OK=", 0) == 0 || r.rfind("ERROR=", 0) == 0) {
                own.push_back(r);  // the play's progress and meta-event notices aside
            }
        }
        EXPECT_TRUE(over ||
                    std::find(started.begin(), started.end(), "INFO=Play over") != started.end());
        if (!c.firstReply.empty()) {
            ASSERT_FALSE(own.empty());
            EXPECT_EQ(own[0], c.firstReply);
        }
        EXPECT_EQ(h.cmd("INTERRUPT"), Replies{"ERROR=Nothing to interrupt"});
    }
}

TEST_F(ServerRows, HostileArgumentsNeverBreakALineOrTheServer) {
    const char* commands[] = {
        "SETTEMPO=x",
        "SETTEMPO=::",
        "SETTEMPO=1:1:1",
        "SETTEMPO=-1:-1:-1",
        "SETMEASURE=",
        "SETMEASURE=1,300/4",
        "SETMEASURE=1,0/0",
        "SETMEASURE=99999,3/4",
        "CHANGEPRG=::::",
        "CHANGEPRG=1:1:1:999",
        "CHANGEPRG=-1:-1:-1:-1",
        "CHANGEPRG=1:1:16:0",
        "ADDCONTROLLER=abc",
        "ADDCONTROLLER=1:1,99,999,999",
        "ADDCONTROLLER=1:1,1,-7,-100",
        "LEGATO=1",
        "LEGATO=1:1,4:4,99999,99",
        "LEGATO=1:1,4:4,-5,1",
        "COPYCHANNEL=x",
        "COPYCHANNEL=1:1:1:4:4:2:200",
        "COPYCHANNEL=1:1:1:4:4:2:-100",
        "COPYCHANNEL=0:0:0:0:0:0",
        "SETVOLUME=,,,,",
        "SETVOLUME=1:1,4:4,-500,R,99",
        "SETVOLUME=1:1,4:4,900,A,1",
        "SETVOLUME=1:1,4:4,0,A,99",
        "DYNA=8-4p",
        "DYNA=1-4c,1-4d,,,",
        "RITARDANDO=1-999a",
        "LOOPS=5-8/",
        "LOOPS=5-8/x",
        "ADDTEXT=",
        "ADDTEXT=x=-3=-4",
        "TRANSPOSE=999/999",
        "VOLUME=-50/-2,999/0",
        "FILTER=99999999999999999999",
        "STARTBAR=-1:-1",
        "ENDBAR=:",
    };
    for (const char* c : commands) {
        bool served = false;
        h.client.exchange(c, &served);
        ASSERT_TRUE(served) << c;
        std::string out = h.path("out.dmp");
        ASSERT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out}) << c;
        for (const std::string& line : testutil::dumpEventLines(out)) {
            EXPECT_TRUE(wellFormed(line)) << c << ": " << line;
        }
    }
}

}  // namespace
