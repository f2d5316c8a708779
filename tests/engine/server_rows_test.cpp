// The rows that set playing parameters and edit the song, driven through the
// server: their replies, and the song's lines read back through DUMP.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "platform/timer.h"
#include "tests/engine/song_server.h"

namespace {

using testutil::eventLine;
using testutil::wellFormedLine;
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

// Looks for the hex bytes only from column 30 on, where each line's event bytes start (a tempo
// line reads back as "ff51030a2c2a" from column 30). Digits in the tick or index columns therefore
// cannot match. A line shorter than 30 characters yields npos, so it never matches.
bool hasLineWith(const Lines& lines, const std::string& data) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(data, 30) != std::string::npos; });
}

// Serves kSong with a channel mask that has only positions 1 and 10 set, the two channels kSong's
// notes use.
class ServerRows : public testutil::SongServerTest {
protected:
    ServerRows() : SongServerTest(kSong, 2, "1000000001000000") {}

    // The base SetUp runs first, and loading is skipped after a fatal failure there. Each test
    // therefore starts with kSong loaded; cases that edit the song still reload it themselves.
    void SetUp() override {
        SongServerTest::SetUp();
        if (!HasFatalFailure()) load();
    }
};

// Each case runs on a freshly loaded kSong, so its check sees only its own edit. It must match the
// replies exactly, pass its own check on the dumped lines, and leave every line well-formed.
TEST_F(ServerRows, EditRowsAnswerAndChangeTheLines) {
    struct Case {
        std::string command;
        Replies replies;
        std::function<void(const Lines&)> check;
    } cases[] = {
        {"SETTEMPO=2:1:90",
         {"OK=MakeTempoEvent=2:1:90"},
         [](const Lines& l) {
             // Bar 2 beat 1 in 4/4 at division 240 is tick 4 × 240 = 960. The new line goes in at
             // index 7, behind the seven lines before tick 960 and ahead of kSong[7], the note-on
             // at 960. The song grows by exactly one line.
             ASSERT_EQ(l.size(), kSong.size() + 1);
             // The first eight columns hold the tick, zero-padded.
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
        // At 1:1, after the signature of that tick and ahead of its notes.
        {"ADDTEXT=Hi",
         {},
         [](const Lines& l) {
             // The inserted line is built with index 0; it must sit between the signature and the
             // note-on that share tick 0.
             EXPECT_EQ(l[0], kSong[0]);
             EXPECT_EQ(l[1], eventLine(0, 0, "ff01024869"));
         }},
        {"CHANGEPRG=1:1:1:5",
         {"OK=ChangePrg"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "c004")); }},
        {"CHANGEPRG=1:1:20:5",
         {"ERROR=Invalid channel=1:1:20:5"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"ADDCONTROLLER=1:1,1,7,100",
         {"OK=ControllerEvents:=1:1,1,7,100"},
         [](const Lines& l) { EXPECT_TRUE(hasLineWith(l, "b00764")); }},
        {"ADDCONTROLLER=1:1,0,7,100",
         {"ERROR=Invalid channel=1:1,0,7,100"},
         [](const Lines& l) { EXPECT_EQ(l, kSong); }},
        {"SETVOLUME=1:1,4:4,90,A,99",
         {"OK=SetVolume=1:1,4:4,90,A,99"},
         [](const Lines& l) {
             // Every note-on, channel 10's "992464" included, must carry 5a (90) as its velocity
             // byte at columns 34–35. Note-offs start with '8' and are left out of the check.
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
    // load() restores kSong before each command, so a failing case cannot leak its edit into the
    // next one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), c.replies);
        Lines l = lines();
        c.check(l);
        for (const std::string& line : l) EXPECT_TRUE(wellFormedLine(line)) << line;
    }
}

// C4 runs from tick 0 to 240. With 200 its note-off moves to 480, twice the original 240-tick
// length.
TEST_F(ServerRows, LegatoLengthensTheNotesOfItsChannel) {
    ASSERT_EQ(h.cmd("LEGATO=1:1,4:4,200,1"), Replies{"OK=Legato="});
    Lines l = lines();
    auto off = std::find_if(l.begin(), l.end(),
                            [](const std::string& s) { return s.substr(30) == "803c00"; });
    ASSERT_NE(off, l.end());
    EXPECT_EQ(off->substr(0, 8), "00000480");
}

// After DYNA changed a line's column 25, the bare keywords must bring the dump back to exactly
// kSong, so the marks show only while they are set.
TEST_F(ServerRows, MarksAreClearedByTheBareKeyword) {
    ASSERT_EQ(h.cmd("DYNA=1-2p"), Replies{"OK=Dynamics=1-2p"});
    ASSERT_EQ(h.cmd("DYNA"), Replies{"OK=Dynamics="});
    ASSERT_EQ(h.cmd("RITARDANDO"), Replies{"OK=Ritardando="});
    EXPECT_EQ(lines(), kSong);
}

// The cases share one server and run in order. The refused LOOPS cases expect the value left by
// the accepted case before them, and the final bare LOOPS clears it.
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
             // The channel after '/' counts from 1, so channel 10 is index 9; other channels keep
             // 0.
             EXPECT_EQ(m.transposeSteps[9], -2);
             EXPECT_EQ(m.transposeSteps[0], 0);
         }},
        {"TRANSPOSE=3", "OK=Transpose=3", [](MIDI& m) { EXPECT_EQ(m.transposeSteps[15], 3); }},
        {"STARTBAR=12:3", "OK=Start=12:3",
         [](MIDI& m) {
             // STARTBAR sets both the MIDI fields and the process-wide playStartBar and
             // playStartBeat.
             EXPECT_EQ(m.startBar, 12u);
             EXPECT_EQ(m.startBeat, 3u);
             EXPECT_EQ(playStartBar.load(), 12);
             EXPECT_EQ(playStartBeat.load(), 3);
         }},
        // A bar alone ends with the whole bar (beat 0), a beat after that beat.
        {"ENDBAR=9", "OK=End=9",
         [](MIDI& m) {
             EXPECT_EQ(m.endBar, 9u);
             EXPECT_EQ(m.endBeat, 0u);
             EXPECT_EQ(playEndBar.load(), 9);
             EXPECT_EQ(playEndBeat.load(), 0);
         }},
        {"ENDBAR=9:2", "OK=End=9:2",
         [](MIDI& m) {
             EXPECT_EQ(m.endBeat, 2u);
             EXPECT_EQ(playEndBeat.load(), 2);
         }},
        {"FILTER=1,3", "OK=Define filter=1,3", [](MIDI& m) { EXPECT_EQ(m.track_filter, 5ul); }},
        {"VOLUME=50/2", "OK=Volume=50/2",
         [](MIDI& m) {
             // Channel 2 is index 1; channel 1 keeps its 100.
             EXPECT_EQ(m.volume[1], 50);
             EXPECT_EQ(m.volume[0], 100);
         }},
        {"LOOPS=5-8/2", "OK=Loops=5-8/2",
         [](MIDI& m) {
             ASSERT_NE(m.loops, nullptr);
             EXPECT_STREQ(m.loops, "5-8/2");
         }},
        {"LOOPS=2-5/2,3-3/1", "OK=Loops=2-5/2,3-3/1",
         [](MIDI& m) { EXPECT_STREQ(m.loops, "2-5/2,3-3/1"); }},
        // Crossing ranges are refused; the loops stay as they were.
        {"LOOPS=2-4/1,3-5/1", "ERROR=Invalid parameters",
         [](MIDI& m) { EXPECT_STREQ(m.loops, "2-5/2,3-3/1"); }},
        {"LOOPS=2:2-3:1/1,3:1-3:2/1", "ERROR=Invalid parameters",
         [](MIDI& m) { EXPECT_STREQ(m.loops, "2-5/2,3-3/1"); }},
        {"LOOPS", "OK=Loops=", [](MIDI& m) { EXPECT_EQ(m.loops, nullptr); }},
        {"CONTROLLER=176,7,100", "OK=ControllerEvents:=176,7,100",
         [](MIDI& m) {
             ASSERT_NE(m.controllerEvents, nullptr);
             EXPECT_STREQ(m.controllerEvents, "176,7,100");
         }},
    };
    // Each case is checked on the live MIDI object right after its reply; nothing is reloaded
    // between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        c.check(*h.server->pMidi);
    }
    // The play range is process-wide, so the values the cases left (start 12:3, end 9:2) are
    // overwritten before other tests run.
    playStartBar = 1;
    playStartBeat = 1;
    playEndBar = 65535;
    playEndBeat = 2;
}

TEST_F(ServerRows, StatisticsAndDeviceList) {
    // Channel 1 has five note-ons with velocities 60, 80, 100, 64 and 64. Their sum is 368, and
    // 368 / 5 = 73.6 appears as 73, next to minimum 60, maximum 100 and count 5. Index 5 names a
    // channel without notes here and gets an empty value.
    EXPECT_EQ(h.cmd("VOLSTATS=0"), Replies{"VOLSTATS=1 60 100 73 5"});
    EXPECT_EQ(h.cmd("VOLSTATS=5"), Replies{"VOLSTATS="});
    Replies devices = h.cmd("ENUMDEV");
    // Only the count and the prefix are checked, since the device list depends on the machine.
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices[0].rfind("OK=Enumdev=", 0), 0u);
}

// Commands that replace or relink the list end a running play first: the play's
// last notice comes before the command's own replies.
TEST_F(ServerRows, CommandsThatRelinkTheListStopARunningPlayFirst) {
    // Each case starts a slow play and then sends a command that must end it before it answers.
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
    // Sets output device 99 for every play in this test.
    ASSERT_EQ(h.cmd("DEV=99"), Replies{"OK=Device=99"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        // TEMPO=10 gives the lowest timer factor, 0.1, so the play is still running when the
        // command arrives.
        ASSERT_EQ(h.cmd("TEMPO=10"), Replies{"OK=Tempo=10"});
        // The player's first notices may come before the row's own reply.
        Replies started = h.cmd("PLAY");
        // Other notices may come with PLAY's replies; only "OK=Playing" among them is required.
        ASSERT_NE(std::find(started.begin(), started.end(), "OK=Playing"), started.end());
        Replies replies = h.cmd(c.command);
        Replies own;
        bool over = false;
        // Only OK= and ERROR= replies count as the command's own. "INFO=Play over" must come
        // before the first of them.
        for (const std::string& r : replies) {
            if (r == "INFO=Play over") {
                EXPECT_TRUE(own.empty()) << "play ended after the command's replies";
                over = true;
            } else if (r.rfind("OK=", 0) == 0 || r.rfind("ERROR=", 0) == 0) {
                own.push_back(r);  // the play's progress and meta-event notices aside
            }
        }
        // The play may already have ended inside PLAY's exchange; either place satisfies the
        // check.
        EXPECT_TRUE(over ||
                    std::find(started.begin(), started.end(), "INFO=Play over") != started.end());
        if (!c.firstReply.empty()) {
            ASSERT_FALSE(own.empty());
            EXPECT_EQ(own[0], c.firstReply);
        }
        // Proves that no play is left running after the command.
        EXPECT_EQ(h.cmd("INTERRUPT"), Replies{"ERROR=Nothing to interrupt"});
    }
}

// The song is loaded once in SetUp and never reloaded here. Any command that gets through edits
// the same song, and later commands work on the result. After each command the server must have
// answered and every dumped line must keep its columns.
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
        // served reports whether the server answered at all; the replies themselves are not
        // checked.
        h.client.exchange(c, &served);
        ASSERT_TRUE(served) << c;
        std::string out = h.path("out.dmp");
        ASSERT_EQ(h.cmd("DUMP=" + out), Replies{"POK=Written=" + out}) << c;
        for (const std::string& line : testutil::dumpEventLines(out)) {
            EXPECT_TRUE(wellFormedLine(line)) << c << ": " << line;
        }
    }
}

// What a row may answer to one argument text: `arg` is argument 1 (null for the
// bare keyword), `file` the path a file row writes to (empty otherwise).
using Expect = std::function<void(const std::string* arg, const std::string& file, const Replies&)>;

// The answer any song row gives when no song is loaded.
const char* kNoSong = "ERROR=No MIDI file available";

// For rows that must answer nothing for every argument, bare keyword included.
Expect silent() {
    return
        [](const std::string*, const std::string&, const Replies& r) { EXPECT_EQ(r, Replies{}); };
}

// Exactly these replies, whatever the argument.
Expect always(Replies replies) {
    // The replies are captured by value, so the check outlives the vector it was given.
    return [replies](const std::string*, const std::string&, const Replies& r) {
        EXPECT_EQ(r, replies);
    };
}

// key=argument; nothing without an argument (or key= when the argument is optional).
Expect echo(const std::string& key, bool optional = false) {
    // With optional set, the bare keyword expects key followed by '=' and nothing else, as
    // "OK=Loops=".
    return [key, optional](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr && !optional) {
            EXPECT_EQ(r, Replies{});
        } else {
            EXPECT_EQ(r, Replies{key + "=" + (arg != nullptr ? *arg : "")});
        }
    };
}

// One of these keys, each followed by '=' and the argument; nothing without one.
Expect echoOneOf(std::vector<std::string> keys) {
    // Example: "SETTEMPO=2:1:0" passes with "ERROR=Invalid tempo=2:1:0", since any listed key
    // followed by '=' and the same argument passes.
    return [keys](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
            return;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
            return r[0] == k + "=" + *arg;
        })) << r[0];
    };
}

// One reply starting with prefix; nothing without an argument unless bare is set.
Expect startsWith(const std::string& prefix, bool bare = false) {
    // With bare set, the bare keyword must still give one reply with the prefix, as ENUMDEV and
    // NOBARS do.
    return [prefix, bare](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr && !bare) {
            EXPECT_EQ(r, Replies{});
            return;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].rfind(prefix, 0), 0u) << r[0];
    };
}

// A dump row: its written reply exactly when the file is there afterwards.
Expect dumped(const std::string& written, const std::string& error) {
    // The bare keyword must answer nothing. With an argument, the reply depends on whether the
    // file exists afterwards.
    return [written, error](const std::string* arg, const std::string& file, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
            return;
        }
        // A file counts as written only when its text starts with "filename="; the caller removes
        // it beforehand, so an older file cannot pass.
        bool there = testutil::readFile(file).rfind("filename=", 0) == 0;
        if (there) {
            EXPECT_EQ(r, Replies{written + file});
        } else {
            // The text, then the system's reason when there is one.
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].rfind(error, 0), 0u) << r[0];
        }
    };
}

// One row of the server's command table, with how it must answer with a song loaded and without
// one.
struct RowCase {
    std::string keyword;
    Expect withSong;
    // Answer without a song; null: the song error for every argument.
    Expect withoutSong;
    // Its argument names a file in the test folder.
    bool writesFile;
};

// The Expect lambdas below are shared between the song and no-song columns where a row answers the
// same either way.
std::vector<RowCase> everyRow() {
    // Dereferences arg unchecked; the bare FILE keyword is skipped by the caller, so arg is never
    // null here.
    Expect fileRow = [](const std::string* arg, const std::string&, const Replies& r) {
        EXPECT_EQ(r, Replies{arg->empty() ? "ERROR=missing argument for operation FILE"
                                          : "ERROR=file not found"});
    };
    // Success gives three replies: the bar count, the echoed file and the used-channel mask.
    // Otherwise one "ERROR=Invalid" reply.
    Expect metroFile = [](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
        } else if (r.size() == 3) {
            EXPECT_EQ(r[0].rfind("OK=Nobars=", 0), 0u) << r[0];
            EXPECT_EQ(r[1], "OK=MetronomeFile=" + *arg);
            EXPECT_EQ(r[2].rfind("OK=ChannelsUsed=", 0), 0u) << r[2];
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_EQ(r[0].rfind("ERROR=Invalid ", 0), 0u) << r[0];
        }
    };
    // Success gives two replies because the copy changes which channels are used.
    Expect copyChannel = [](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
        } else if (r.size() == 2) {
            EXPECT_EQ(r[0], "OK=CopyChannel=");
            EXPECT_EQ(r[1].rfind("OK=ChannelsUsed=", 0), 0u) << r[1];
        } else {
            ASSERT_EQ(r.size(), 1u);
            EXPECT_TRUE(r[0] == "ERROR=Invalid channel=" + *arg ||
                        r[0] == "ERROR=Invalid parameters=" + *arg)
                << r[0];
        }
    };
    Expect legato = [](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
            return;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(r[0] == "OK=Legato=" || r[0] == "ERROR=Invalid channel=" + *arg ||
                    r[0] == "ERROR=Invalid parameters=" + *arg)
            << r[0];
    };
    Expect changePrg = [](const std::string* arg, const std::string&, const Replies& r) {
        if (arg == nullptr) {
            EXPECT_EQ(r, Replies{});
            return;
        }
        ASSERT_EQ(r.size(), 1u);
        EXPECT_TRUE(r[0] == "OK=ChangePrg" || r[0] == "ERROR=Invalid channel=" + *arg ||
                    r[0] == "ERROR=Invalid parameters=" + *arg)
            << r[0];
    };
    // Nothing for a text that went in, an error for a position it refuses.
    Expect addText = [](const std::string*, const std::string&, const Replies& r) {
        if (r.empty()) return;
        ASSERT_EQ(r.size(), 1u);
        EXPECT_EQ(r[0].rfind("ERROR=Invalid parameters=", 0), 0u) << r[0];
    };
    // The rows run in this order on one server per pass. Settings a row leaves behind, such as
    // STARTBAR or LOOPS, carry into later rows unless the song pass resets them.
    return {
        {"LOADPARAMS", echo("OK=LoadParams"), echo("OK=LoadParams"), false},
        {"FILE", fileRow, fileRow, false},
        {"RECORD", silent(), silent(), false},
        {"DEVNAME", startsWith("OK=Device name="), startsWith("OK=Device name="), false},
        // Rows the file formats bring are unknown keywords here.
        {"MUSICXML", silent(), always({kNoSong}), false},
        {"WriteLilypond", silent(), nullptr, true},
        {"WriteMusicXML", silent(), nullptr, true},
        {"NOTIFYCLIENT", silent(), silent(), false},
        {"MAKEMETRO", always({"OK=MakeMetronome"}), nullptr, false},
        {"CHANGEPRG", changePrg, nullptr, false},
        {"ENUMDEV", startsWith("OK=Enumdev=", true), nullptr, false},
        {"OFILE", echo("OFILE"), nullptr, false},
        {"MIX", silent(), nullptr, false},
        {"DUMP", dumped("POK=Written=", "ERROR=file could not be dumped"), nullptr, true},
        {"TEMP_DUMP", dumped("POK=TempFn=", "ERROR=temp file could not be dumped"), nullptr, true},
        {"ADDTEXT", addText, nullptr, false},
        {"PLAY", always({"OK=Playing"}), nullptr, false},
        {"INTERRUPT", always({"ERROR=Nothing to interrupt"}), nullptr, false},
        {"PAUSE", always({"ERROR=Nothing to be paused"}), nullptr, false},
        {"RESUME", always({"OK=Playing"}), nullptr, false},
        {"RESET", always({"OK=Device reset"}), nullptr, false},
        {"NOBARS", startsWith("OK=Nobars=", true), nullptr, false},
        {"NOTRACKS", always({"OK=Number of tracks=2"}), nullptr, false},
        {"MEASURE", always({"OK=Measure=4/4"}), nullptr, false},
        {"LOOPS", echo("OK=Loops", true), nullptr, false},
        {"DYNA", echo("OK=Dynamics", true), nullptr, false},
        {"RITARDANDO", echo("OK=Ritardando", true), nullptr, false},
        {"COPYCHANNEL", copyChannel, nullptr, false},
        {"LEGATO", legato, nullptr, false},
        {"WRITE", silent(), nullptr, true},
        {"STARTBAR", echo("OK=Start"), nullptr, false},
        {"ENDBAR", echo("OK=End"), nullptr, false},
        {"TEMPO", echo("OK=Tempo"), nullptr, false},
        {"SETTEMPO",
         echoOneOf({"OK=MakeTempoEvent", "ERROR=Invalid tempo", "ERROR=Invalid parameters"}),
         nullptr, false},
        {"SETMEASURE",
         echoOneOf(
             {"OK=MakeMeasureEvent", "ERROR=Invalid time signature", "ERROR=Invalid parameters"}),
         nullptr, false},
        {"COUNTIN", echo("OK=Countin"), nullptr, false},
        {"VOLUME", echo("OK=Volume"), nullptr, false},
        {"SETVOLUME",
         echoOneOf({"OK=SetVolume", "ERROR=Invalid channel", "ERROR=Invalid parameters"}), nullptr,
         false},
        {"VOLSTATS", startsWith("VOLSTATS="), nullptr, false},
        {"CONTROLLER", echo("OK=ControllerEvents:"), nullptr, false},
        {"ADDCONTROLLER",
         echoOneOf({"OK=ControllerEvents:", "ERROR=Invalid channel", "ERROR=Invalid parameters"}),
         nullptr, false},
        {"DEV", echo("OK=Device"), nullptr, false},
        {"FILTER", echo("OK=Define filter"), nullptr, false},
        {"TRANSPOSE", echo("OK=Transpose"), nullptr, false},
        {"VOLPERCENT", echo("OK=VolPercent"), nullptr, false},
        // Last: it makes a song where there was none.
        {"METROFILE", metroFile, metroFile, false},
    };
}

// Argument texts no dialog would send; null is the bare keyword. A text with
// '=' brings further arguments.
std::vector<const char*> hostileArguments() {
    // Both strings are static, so the c_str pointers returned below stay valid after the function
    // returns. longFields is filled once, with 700 × 5 = 3500 characters.
    static const std::string longNumber(3000, '9');
    static std::string longFields;
    if (longFields.empty()) {
        for (int i = 0; i < 700; i++) longFields += "-1:,/";
    }
    return {nullptr,
            "",
            "abc",
            "-1",
            "0",
            "-99999999999999999999",
            "99999999999999999999",
            "0:0:0:0:0:0:0",
            "-1:-1,-1,-1,-1/-1",
            "99999:99999:99999:99999,99999,99999,99999/99999",
            "1-999a,8-4p,5-8/,x",
            "7=-1=99999999999",
            longNumber.c_str(),
            longFields.c_str()};
}

// Replies the player sends while it plays; they are dropped so a row's own replies can be compared
// exactly.
bool isPlayNotice(const std::string& r) {
    for (const char* key : {"INFO=", "SETTEMPO=", "TIMESIGN=", "KEYSIGN=", "TEXT=", "TRACKNAME=",
                            "INSTRUMENT=", "COPYRIGHT=", "PROGRAMCHANGE="}) {
        if (r.rfind(key, 0) == 0) return true;
    }
    return false;
}

// Every row of the command table with missing, empty, non-numeric, negative,
// huge and over-long arguments, without a song and with one: the row answers
// as it should or stays silent, the server goes on serving, every line keeps
// its columns, and every play it starts ends with all notes off.
TEST_F(ServerRows, EveryRowSurvivesHostileArguments) {
    // Output device 0 goes to a capture device, so every message a play sends can be inspected
    // afterwards.
    auto capture = std::make_shared<platform::CaptureDevice>("Capture");
    ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
    HandClock clock;
    // FILE is under test, so the probe is a row with a reply of its own.
    h.client.probe = "LOADPARAMS=00";
    // The probe's reply must echo its argument exactly.
    h.client.probeReply = "OK=LoadParams=00";
    // ok is set by exchange to whether the server answered; play notices are dropped from the
    // returned replies.
    auto serve = [&](const std::string& text, bool* ok) {
        Replies own;
        for (const std::string& r : h.client.exchange(text, ok)) {
            if (!isPlayNotice(r)) own.push_back(r);
        }
        return own;
    };
    int plays = 0;
    // Waits up to 1000 × 5 ms = 5 s for any play to stop, then inspects what it sent. An empty
    // capture means nothing played and nothing is counted.
    auto settle = [&](const std::string& what) {
        for (int i = 0; i < 1000 && h.server->playerRunning(); i++) platform::milliSleep(5);
        ASSERT_FALSE(h.server->playerRunning()) << what;
        std::vector<platform::CapturedMessage> all = capture->messages();
        if (all.empty()) return;
        plays++;
        capture->clear();
        // A finished play must close the device as its last message.
        EXPECT_EQ(all.back().kind, platform::CapturedMessage::Close) << what;
        int off = 0;
        // Walks back from the end over short messages and stops at the last note-on or note-off.
        // Status bytes 0x80–0x9f pass the 0xe0 mask test. Controller 123 (All Notes Off) after
        // that point sets its channel's bit; all 16 channels give 0xffff.
        for (size_t i = all.size(); i-- > 0;) {
            const std::vector<uint8_t>& b = all[i].bytes;
            if (all[i].kind != platform::CapturedMessage::Short) continue;
            if ((b[0] & 0xe0) == 0x80) break;
            if (b.size() == 3 && (b[0] & 0xf0) == 0xb0 && b[1] == 123) off |= 1 << (b[0] & 15);
        }
        EXPECT_EQ(off, 0xffff) << what << ": a note may still sound";
    };

    // The pass without a song runs first; the song pass then reloads the song before every row.
    for (bool song : {false, true}) {
        // A server of its own, so "no song" really means none.
        h.stop();
        // A fresh server after stop, so nothing from earlier tests or the previous pass remains.
        ASSERT_EQ(h.start(), 0);
        for (const RowCase& row : everyRow()) {
            for (const char* variant : hostileArguments()) {
                std::string text = row.keyword;
                std::string arg;
                if (variant != nullptr) {
                    std::string v = variant;
                    // File rows get the argument as a file name in the test folder.
                    if (row.writesFile) v = h.path(v);
                    // "KEY==" carries one empty argument; "KEY=" none.
                    text += (v.empty() ? "==" : "=") + v;
                    // arg is the text up to the first '=': "7=-1=99999999999" gives "7", and the
                    // rest are further arguments.
                    arg = v.substr(0, v.find('='));
                }
                if (row.keyword == "FILE" && variant == nullptr) continue;  // ends serving
                const std::string what = text.substr(0, 80);
                SCOPED_TRACE(what);
                bool ok = false;
                if (song) {
                    serve("FILE=" + songPath, &ok);
                    ASSERT_TRUE(ok);
                    // Resets the device, play range and count-in that earlier hostile rows may
                    // have changed, so every play starts the same way.
                    for (const char* s : {"DEV=0", "STARTBAR=1", "ENDBAR=65535", "COUNTIN=1"}) {
                        serve(s, &ok);
                    }
                }
                // Removes any file from an earlier variant, so dumped() sees only what this
                // command wrote.
                if (row.writesFile) std::remove(arg.c_str());
                Replies r = serve(text, &ok);
                ASSERT_TRUE(ok) << "the server stopped serving";
                const std::string* argp = variant != nullptr ? &arg : nullptr;
                if (song) {
                    row.withSong(argp, arg, r);
                } else if (row.withoutSong) {
                    row.withoutSong(argp, arg, r);
                } else {
                    // Rows without a no-song check must give the song error for every argument.
                    EXPECT_EQ(r, Replies{kNoSong});
                }
                settle(what);
                // A null pMidi means no song is loaded and there is nothing to dump.
                if (h.server->pMidi == nullptr) continue;
                std::string out = h.path("check.dmp");
                ASSERT_EQ(serve("DUMP=" + out, &ok), Replies{"POK=Written=" + out});
                for (const std::string& line : testutil::dumpEventLines(out)) {
                    ASSERT_TRUE(wellFormedLine(line)) << line;
                }
            }
        }
    }
    // PLAY and RESUME with every argument, and nothing else.
    EXPECT_EQ(plays, 2 * static_cast<int>(hostileArguments().size()));
    // Puts back the play range, device and volume percentage the hostile arguments left, then
    // removes the capture override.
    serve("STARTBAR=1", nullptr);
    serve("ENDBAR=65535", nullptr);
    serve("DEV=0", nullptr);
    serve("VOLPERCENT=50", nullptr);
    h.stop();
    platform::clearMidiOutOverrides();
}

}  // namespace

namespace {

// Numbers at and past the integer limits in every numeric argument: each
// command answers (a refusal or its usual reply) and nothing overflows.
TEST_F(ServerRows, NumbersAtTheIntegerLimitsAreAnsweredWithoutOverflow) {
    // Values past 32-bit range both ways, the signed 32-bit limits, 2^32, and -1.
    const char* const numbers[] = {"-99999999999", "99999999999", "2147483647",
                                   "-2147483648",  "4294967296",  "-1"};
    const char* const forms[] = {
        "SETVOLUME=1:1,5:1,10,R,%s",
        "SETVOLUME=1:1,5:1,%s,A,1",
        "SETVOLUME=%s:%s,%s:1,10,R,1",
        "VOLUME=%s:%s",
        "TEMPO=%s",
        "TRANSPOSE=%s",
        "TRANSPOSE=%s:1",
        "STARTBAR=%s:%s",
        "ENDBAR=%s:%s",
        "COUNTIN=%s",
        "DEV=%s",
        "VOLPERCENT=%s",
        "LOADPARAMS=%s",
        "FILTER=%s",
        "SETTEMPO=%s:%s:%s",
        "SETMEASURE=%s,%s/%s",
        "VOLSTATS=%s",
        "LOOPS=%s-%s/%s",
        "DYNA=%s-%sp",
        "RITARDANDO=%s-%sr",
        "CHANGEPRG=%s,%s,%s",
        "COPYCHANNEL=%s,%s",
        "LEGATO=%s,%s:%s-%s",
        "DEVNAME=%s",
        "ADDCONTROLLER=%s,%s,%s,%s,%s",
    };
    for (const char* form : forms) {
        for (const char* n : numbers) {
            char text[256];
            // Each form gets the same number up to five times; a form with fewer %s ignores the
            // extra arguments.
            std::snprintf(text, sizeof text, form, n, n, n, n, n);
            bool answered = false;
            h.client.exchange(text, &answered);
            EXPECT_TRUE(answered) << text;
            // The server still serves.
            ASSERT_EQ(h.cmd("NOTRACKS").size(), 1u) << text;
        }
    }
    // A channel that cannot be meant is refused and changes nothing.
    load();
    const Lines before = lines();
    // The channel field is out of range in each: far negative, 17, and 2^32 + 1. Each must give
    // one ERROR reply and leave the lines as they were.
    for (const char* text : {"SETVOLUME=1:1,5:1,10,R,-99999999999", "SETVOLUME=1:1,5:1,10,R,17",
                             "SETVOLUME=1:1,5:1,10,R,4294967297"}) {
        Replies r = h.cmd(text);
        ASSERT_EQ(r.size(), 1u) << text;
        EXPECT_EQ(r[0].rfind("ERROR=", 0), 0u) << text << ": " << r[0];
        EXPECT_EQ(lines(), before) << text;
    }
    // The same command with channel 99 is accepted, so the refusals above came from the channel
    // field, the only part that differs.
    EXPECT_EQ(h.cmd("SETVOLUME=1:1,5:1,10,R,99"), Replies{"OK=SetVolume=1:1,5:1,10,R,99"});
}

}  // namespace
