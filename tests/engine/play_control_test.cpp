// Play control through the real server over loopback: replies, states and the
// bytes that reach a capture device. The play runs on the hand-driven clock;
// a gate stops the player thread at a chosen clock value, so commands can be
// sent "during the play" at a known position.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/msgsocket.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "platform/synth.h"
#include "platform/timer.h"
#include "tests/common/sound_font.h"
#include "tests/engine/frame_client.h"
#include "tests/engine/play_server.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testutil::eightBars;
using testutil::isProgress;

class PlayControlTest : public testutil::PlayServerTest {};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; i++) v.push_back(i);
    return v;
}

TEST_F(PlayControlTest, RepliesInEveryState) {
    load(eightBars());
    using V = std::vector<std::string>;
    EXPECT_EQ(cmd("INTERRUPT"), V{"ERROR=Nothing to interrupt"});
    EXPECT_EQ(cmd("PAUSE"), V{"ERROR=Nothing to be paused"});

    gate.arm(1000);
    EXPECT_EQ(cmd("PLAY"), V{"OK=Playing"});
    ASSERT_TRUE(gate.waitHeld());
    EXPECT_EQ(cmd("PLAY"), V{"ERROR=Already playing"});
    EXPECT_EQ(cmd("RESUME"), V{"ERROR=still playing"});
    EXPECT_EQ(cmd("INTERRUPT"), V{"OK=Interrupted"});
    // The stopped play still closes: a second stop or a pause finds it.
    EXPECT_EQ(cmd("INTERRUPT"), V{"OK=Interrupted"});
    EXPECT_EQ(cmd("PAUSE"), V{"OK=Paused"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    // The window answers the end of every play with INTERRUPT.
    EXPECT_EQ(cmd("INTERRUPT"), V{"ERROR=Nothing to interrupt"});
    EXPECT_EQ(cmd("PAUSE"), V{"ERROR=Nothing to be paused"});
    EXPECT_EQ(playOvers, 0);
    EXPECT_TRUE(later.empty());

    // Beats 0 to 4 (ticks up to 960) were due before the stop.
    EXPECT_EQ(notesOn(), range(40, 44));
    EXPECT_TRUE(endsSilent());
}

// The replies up to and including the first that is want, without progress.
std::vector<std::string> repliesThrough(testutil::FrameClient& client, const std::string& want) {
    std::vector<std::string> got;
    std::string r;
    while (client.next(&r)) {
        if (isProgress(r) && r != "INFO=Play over") continue;
        got.push_back(r);
        if (r == want) break;
    }
    return got;
}

// A press that follows a stop or a pause at once, while the play it ended is
// still closing, waits for that play and then acts: PLAY starts its play from
// the start bar, RESUME goes on from the pause. Each play's end comes after
// its start and before the next one's.
TEST_F(PlayControlTest, APressRightAfterAStopOrAPauseWaitsForTheClosingPlay) {
    using V = std::vector<std::string>;
    const struct {
        const char* ending;
        const char* ended;
        const char* press;
        std::vector<int> resumed;
    } cases[] = {
        {"INTERRUPT", "OK=Interrupted", "PLAY", range(40, 71)},
        {"PAUSE", "OK=Paused", "RESUME", range(45, 71)},
        {"INTERRUPT", "OK=Interrupted", "RESUME", range(45, 71)},
        {"PAUSE", "OK=Paused", "PLAY", range(40, 71)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ending) + ", " + c.press);
        load(eightBars());
        capture->clear();
        playOvers = 0;
        // Held before tick 1200 (2:2), with beats 0 to 4 played.
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(1100));
        EXPECT_EQ(cmd(c.ending), V{c.ended});
        ASSERT_GT(h.client.send(c.press), 0);
        // The press is not answered while the play it follows closes.
        std::string r;
        EXPECT_FALSE(h.client.next(&r, 300)) << r;
        gate.release();
        EXPECT_EQ(repliesThrough(h.client, "OK=Playing"), (V{"INFO=Play over", "OK=Playing"}));
        ASSERT_TRUE(waitPlayOver());
        EXPECT_TRUE(later.empty());
        std::vector<int> notes = notesOn();
        ASSERT_GE(notes.size(), 5u);
        EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 5), range(40, 44));
        EXPECT_EQ(std::vector<int>(notes.begin() + 5, notes.end()), c.resumed);
    }
}

TEST_F(PlayControlTest, ResumeStartsWhereThePauseStoppedWithoutCountIn) {
    load(eightBars());
    cmd("COUNTIN=2");
    // The line of 5:3 (tick 4320) is the next one due.
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(4300));
    EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_EQ(notesOn(9), std::vector<int>({51, 51}));
    EXPECT_EQ(notesOn(), range(40, 57));
    EXPECT_TRUE(endsSilent());
    EXPECT_EQ(h.server->pMidi->actualBar, 5u);
    EXPECT_EQ(h.server->pMidi->actualBeat, 3u);

    capture->clear();
    playThrough("RESUME");
    EXPECT_EQ(h.server->pMidi->startBar, 5u);
    EXPECT_EQ(h.server->pMidi->startBeat, 3u);
    EXPECT_TRUE(notesOn(9).empty());
    EXPECT_EQ(notesOn(), range(58, 71));
    EXPECT_TRUE(endsSilent());

    // PLAY starts where STARTBAR says, with the count-in.
    capture->clear();
    cmd("STARTBAR=8");
    playThrough();
    EXPECT_EQ(notesOn(9), std::vector<int>({51, 51}));
    EXPECT_EQ(notesOn(), range(68, 71));
}

// The play time of the position notices: "INFO=Takt=bar:beat|m:ss:t" in tenths.
long tenthsOf(const std::string& reply) {
    unsigned m = 0, s = 0, t = 0;
    const size_t bar = reply.find('|');
    if (reply.rfind("INFO=Takt=", 0) != 0 || bar == std::string::npos ||
        std::sscanf(reply.c_str() + bar + 1, "%u:%u:%u", &m, &s, &t) != 3) {
        return -1;
    }
    return (m * 60 + s) * 10 + t;
}

TEST_F(PlayControlTest, ResumedPlayTimeGoesOnFromThePause) {
    load(eightBars());
    cmd("NOTIFYCLIENT=1");
    // Paused at tick 4300 of 120 bpm: about 9 s into the play.
    gate.arm(4300);
    ASSERT_GT(h.client.send("PLAY"), 0);
    ASSERT_TRUE(gate.waitHeld());
    h.client.send("PAUSE");
    long paused = -1;
    std::string r;
    // The play goes on only once the pause has reached it.
    while (h.client.next(&r) && r != "OK=Paused") paused = std::max(paused, tenthsOf(r));
    ASSERT_EQ(r, "OK=Paused");
    gate.release();
    while (h.client.next(&r) && r != "INFO=Play over") paused = std::max(paused, tenthsOf(r));
    EXPECT_GE(paused, 85);

    h.client.send("RESUME");
    long first = -1;
    while (h.client.next(&r) && r != "INFO=Play over") {
        if (first < 0) first = tenthsOf(r);
    }
    EXPECT_GE(first, paused) << "the time goes on, it does not start again at 0:00";
    EXPECT_LE(first, paused + 10);

    // A new play starts its time at 0.
    h.client.send("PLAY");
    first = -1;
    while (h.client.next(&r) && r != "INFO=Play over") {
        if (first < 0) first = tenthsOf(r);
    }
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 5);
}

TEST_F(PlayControlTest, PauseDuringTheCountInResumesAtTheStart) {
    load(eightBars());
    cmd("COUNTIN=4");
    // The count-in list has its own clock: its third click is due at 480.
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(300));
    EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_EQ(notesOn(9), std::vector<int>({51, 51}));
    EXPECT_TRUE(notesOn().empty());
    EXPECT_TRUE(endsSilent());

    capture->clear();
    playThrough("RESUME");
    EXPECT_TRUE(notesOn(9).empty());
    EXPECT_EQ(notesOn(), range(40, 71));
}

TEST_F(PlayControlTest, BytesOfAPlayWithCountIn) {
    load({
        testutil::eventLine(0, 0, "c005"),
        testutil::eventLine(0, 1, "903c64"),
        testutil::eventLine(240, 2, "803c00"),
    });
    cmd("VOLPERCENT=80");
    cmd("COUNTIN=1");
    playThrough();
    std::vector<Bytes> expected;
    // The capture has no device volume, so the master volume goes out as
    // channel volume: 80 % of 127.
    for (uint8_t ch = 0; ch < 16; ch++) expected.push_back({uint8_t(0xb0 + ch), 7, 101});
    expected.push_back({0x99, 0x33, 0x4b});
    expected.push_back({0x89, 0x33, 0x00});
    expected.push_back({0x99, 0x33, 0x00});
    expected.push_back({0xc0, 0x05});
    expected.push_back({0x90, 0x3c, 0x64});
    expected.push_back({0x80, 0x3c, 0x00});
    // Reset, then close (which resets again).
    for (int round = 0; round < 2; round++) {
        for (uint8_t ch = 0; ch < 16; ch++) expected.push_back({uint8_t(0xb0 + ch), 123, 0});
    }
    EXPECT_EQ(capture->shortMessages(), expected);
    std::vector<platform::CapturedMessage> all = capture->messages();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front().kind, platform::CapturedMessage::Open);
    EXPECT_EQ(all.back().kind, platform::CapturedMessage::Close);
    EXPECT_EQ(capture->openCount(), 0);
}

TEST_F(PlayControlTest, MasterVolumeIsLimitedAndAppliedAtTheNextPlay) {
    load({testutil::eventLine(0, 0, "903c64"), testutil::eventLine(240, 1, "803c00")});
    struct Case {
        const char* value;
        uint8_t controller;
    };
    const Case cases[] = {{"80", 101}, {"100", 127}, {"250", 127}, {"0", 0},
                          {"-5", 0},   {"abc", 0},   {"50", 63}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cmd(std::string("VOLPERCENT=") + c.value),
                  std::vector<std::string>{std::string("OK=VolPercent=") + c.value});
        capture->clear();
        playThrough();
        std::vector<Bytes> sent = capture->shortMessages();
        ASSERT_GE(sent.size(), 16u);
        EXPECT_EQ(sent[0], (Bytes{0xb0, 7, c.controller}));
        EXPECT_EQ(sent[15], (Bytes{0xbf, 7, c.controller}));
    }

    // A change during a play waits for the next play.
    capture->clear();
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(100));
    EXPECT_EQ(cmd("VOLPERCENT=80"), std::vector<std::string>{"OK=VolPercent=80"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    for (const Bytes& b : capture->shortMessages()) {
        if (b.size() == 3 && (b[0] & 0xf0) == 0xb0 && b[1] == 7) {
            EXPECT_EQ(b[2], 63);
        }
    }
    capture->clear();
    playThrough();
    EXPECT_EQ(capture->shortMessages()[0], (Bytes{0xb0, 7, 101}));
}

TEST_F(PlayControlTest, DeviceNumberChoosesTheDeviceOfTheNextPlay) {
    load({testutil::eventLine(0, 0, "903c64"), testutil::eventLine(240, 1, "803c00")});
    auto second = std::make_shared<platform::CaptureDevice>("Second");
    const int secondNo = platform::midiOutDeviceCount();
    ASSERT_TRUE(platform::setMidiOutOverride(secondNo, second));
    const std::string secondDev = std::to_string(secondNo);

    EXPECT_EQ(cmd("DEV=" + secondDev), std::vector<std::string>{"OK=Device=" + secondDev});
    playThrough();
    EXPECT_EQ(capture->size(), 0u);
    EXPECT_EQ(second->openCount(), 0);
    bool noteSent = false;
    for (const Bytes& b : second->shortMessages()) noteSent |= b == Bytes{0x90, 0x3c, 0x64};
    EXPECT_TRUE(noteSent);

    // A device that cannot be opened: the play runs its course in silence.
    for (const char* missing : {"99", "-1", "x"}) {
        SCOPED_TRACE(missing);
        second->clear();
        capture->clear();
        EXPECT_EQ(cmd(std::string("DEV=") + missing),
                  std::vector<std::string>{std::string("OK=Device=") + missing});
        playThrough();
        EXPECT_EQ(second->size(), 0u);
        // "x" reads as device 0.
        EXPECT_EQ(capture->size() != 0, std::string(missing) == "x");
    }
}

TEST_F(PlayControlTest, PlayWithoutSongOrWithoutLines) {
    using V = std::vector<std::string>;
    for (const char* command :
         {"PLAY", "RESUME", "INTERRUPT", "PAUSE", "RESET", "DEV=1", "VOLPERCENT=20", "COUNTIN=2"}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(cmd(command), V{"ERROR=No MIDI file available"});
    }
    EXPECT_EQ(capture->size(), 0u);

    load({});
    playThrough();
    EXPECT_TRUE(notesOn().empty());
    EXPECT_TRUE(endsSilent());
    cmd("COUNTIN=2");
    playThrough("RESUME");
    playThrough();
    EXPECT_EQ(cmd("INTERRUPT"), V{"ERROR=Nothing to interrupt"});
}

TEST_F(PlayControlTest, CountInLengthIsLimitedToTheBeatColumn) {
    load({testutil::eventLine(0, 0, "903c64"), testutil::eventLine(240, 1, "803c00")});
    struct Case {
        const char* value;
        size_t clicks;
    };
    const Case cases[] = {{"0", 0}, {"2", 2}, {"99", 99}, {"150", 99}, {"-3", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(cmd(std::string("COUNTIN=") + c.value),
                  std::vector<std::string>{std::string("OK=Countin=") + c.value});
        capture->clear();
        playThrough();
        EXPECT_EQ(notesOn(9).size(), c.clicks);
        EXPECT_EQ(notesOn(), std::vector<int>{0x3c});
    }
}

TEST_F(PlayControlTest, ResetSilencesTheRunningPlayOnly) {
    load(eightBars());
    EXPECT_EQ(cmd("RESET"), std::vector<std::string>{"OK=Device reset"});
    EXPECT_EQ(capture->size(), 0u);

    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1000));
    capture->clear();
    EXPECT_EQ(cmd("RESET"), std::vector<std::string>{"OK=Device reset"});
    std::vector<platform::CapturedMessage> all = capture->messages();
    ASSERT_EQ(all.size(), 17u);
    EXPECT_EQ(all[0].bytes, (Bytes{0xb0, 123, 0}));
    EXPECT_EQ(all[16].kind, platform::CapturedMessage::Reset);
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    // The play goes on after the reset.
    EXPECT_EQ(notesOn(), range(45, 71));
    EXPECT_TRUE(endsSilent());
}

TEST_F(PlayControlTest, ClientLeavingDuringAPlay) {
    load(eightBars());
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1000));
    h.client.sock.close();
    gate.release();
    // The server's end waits for the play, then frees the song.
    h.server->cleanup();
    EXPECT_EQ(h.server->pMidi, nullptr);
    EXPECT_FALSE(h.server->playerRunning());
    EXPECT_TRUE(endsSilent());
}

// The window may go away and come back while a play runs: the next client
// finds the play still running, can stop it, and plays again.
TEST_F(PlayControlTest, NextClientTakesOverAPlayWhoseClientLeft) {
    load(eightBars());
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1000));
    h.client.sock.close();
    ASSERT_TRUE(testutil::waitUntil([&] { return h.client.connect(h.server->getPort()); }));
    EXPECT_EQ(cmd("PLAY"), std::vector<std::string>{"ERROR=Already playing"});
    EXPECT_EQ(cmd("INTERRUPT"), std::vector<std::string>{"OK=Interrupted"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_EQ(notesOn(), range(40, 44));
    EXPECT_TRUE(endsSilent());

    capture->clear();
    playThrough();
    EXPECT_EQ(notesOn(), range(40, 71));
    EXPECT_TRUE(endsSilent());
}

TEST_F(PlayControlTest, ExitDuringAPlayEndsItBeforeTheConnectionCloses) {
    load(eightBars());
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1000));
    ASSERT_GT(h.client.send("EXIT"), 0);
    EXPECT_EQ(nextReply(), "OK=Exiting");
    gate.release();
    EXPECT_EQ(nextReply(), "INFO=Play over");
    EXPECT_TRUE(h.client.waitClosed());
    EXPECT_EQ(notesOn(), range(40, 44));
    EXPECT_TRUE(endsSilent());

    // The next client plays at once; the server listens again shortly after the close.
    h.client.sock.close();
    std::unique_ptr<testutil::FrameClient> next;
    ASSERT_TRUE(testutil::waitUntil([&] {
        next.reset(new testutil::FrameClient());
        if (next->connect(h.server->getPort())) return true;
        next.reset();
        return false;
    }));
    // The play may be over before the server thread sends its reply to PLAY.
    std::vector<std::string> replies;
    bool over = false;
    for (const std::string& r : next->exchange("PLAY")) {
        if (r == "INFO=Play over") {
            over = true;
        } else if (!isProgress(r)) {
            replies.push_back(r);
        }
    }
    EXPECT_EQ(replies, std::vector<std::string>{"OK=Playing"});
    std::string r;
    while (!over && next->next(&r)) over = r == "INFO=Play over";
    EXPECT_TRUE(over);
}

// Commands that replace, re-sort or relink the song's list, or change what the
// player reads as it goes (speed, channel volumes and filter, transposition,
// the marks and velocities in the lines), end a running play and wait for the
// player thread before they touch the song. The window sends them only
// before a play.
TEST_F(PlayControlTest, ListChangesStopThePlayFirst) {
    struct Case {
        std::string command;
        std::string reply;
    };
    std::string path = h.path("song.dmp");
    const Case cases[] = {
        {"FILE=" + path, "OK=File accepted=" + path},
        {"SETMEASURE=2,3/4", "OK=MakeMeasureEvent=2,3/4"},
        {"LEGATO=1:1,2:1,100,1", "OK=Legato="},
        {"METROFILE=2:3:4:60", "OK=Nobars=2"},
        {"MAKEMETRO", "OK=MakeMetronome"},
        {"TEMPO=150", "OK=Tempo=150"},
        {"VOLUME=80", "OK=Volume=80"},
        {"FILTER=2", "OK=Define filter=2"},
        {"TRANSPOSE=3", "OK=Transpose=3"},
        {"DYNA=1-2f", "OK=Dynamics=1-2f"},
        {"RITARDANDO=1-8r", "OK=Ritardando=1-8r"},
        {"SETVOLUME=1:1,2:4,90,A,1", "OK=SetVolume=1:1,2:4,90,A,1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load(eightBars());
        capture->clear();
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(1000));
        MIDI* playing = h.server->pMidi;
        ASSERT_GT(h.client.send(c.command), 0);
        // The server thread marks the play stopped, then waits for it.
        testutil::waitUntil([&] { return playing->error != 0; });
        EXPECT_EQ(playing->error, 1);
        gate.release();
        EXPECT_EQ(nextReply(), "INFO=Play over");
        EXPECT_EQ(nextReply(), c.reply);
        EXPECT_EQ(notesOn(), range(40, 44));
        EXPECT_TRUE(endsSilent());
        cmd("NOTIFYCLIENT=0");
    }
}

// LOOPS and CONTROLLER replace texts that every play reads when it starts a
// list (the count-in's and the song's): sent while plays start and end one
// after the other, they must never be read half replaced.
TEST_F(PlayControlTest, LoopsAndControllersChangeWhilePlaysStart) {
    load(eightBars());
    cmd("COUNTIN=1");
    const char* settings[][2] = {
        {"LOOPS=2-3/1", "OK=Loops=2-3/1"},
        {"CONTROLLER=176,7,100", "OK=ControllerEvents:=176,7,100"},
        {"LOOPS=1-1/2,4-5/1", "OK=Loops=1-1/2,4-5/1"},
        {"CONTROLLER=177,10,64,176,7,90", "OK=ControllerEvents:=177,10,64,176,7,90"},
        {"LOOPS", "OK=Loops="},
        {"CONTROLLER=1:2", "OK=ControllerEvents:=1:2"}};
    for (int round = 0; round < 20; round++) {
        SCOPED_TRACE(round);
        capture->clear();
        ASSERT_EQ(cmd("PLAY"), std::vector<std::string>{"OK=Playing"});
        for (const auto& s : settings) EXPECT_EQ(cmd(s[0]), std::vector<std::string>{s[1]});
        ASSERT_TRUE(waitPlayOver());
        EXPECT_TRUE(endsSilent());
    }
    EXPECT_TRUE(later.empty());
}

// A play leaves the time signature it met last in the song while it runs; the
// song's own opening signature must still number the bars of later edits.
TEST_F(PlayControlTest, EditsAfterAPlayNumberBarsAsBefore) {
    // Two bars of 4/4 without a signature line, then 3/4 from tick 1920.
    std::vector<std::string> song;
    for (unsigned k = 0; k < 14; k++) {
        char on[8];
        std::snprintf(on, sizeof on, "90%02x64", 40 + k);
        if (k == 8) song.push_back(testutil::eventLine(1920, 15, "ff580403021808"));
        song.push_back(testutil::eventLine(240 * k, 2 * k, on));
        song.push_back(
            testutil::eventLine(240 * k + 120, 2 * k + 1, "80" + std::string(on + 2, 2) + "00"));
    }
    load(song);
    const std::string out = h.path("numbered.dmp");
    auto renumbered = [&] {
        EXPECT_EQ(cmd("LEGATO=1:1,99:1,100,1"), std::vector<std::string>{"OK=Legato="});
        EXPECT_EQ(cmd("DUMP=" + out), std::vector<std::string>{"POK=Written=" + out});
        return testutil::dumpEventLines(out);
    };
    const std::vector<std::string> before = renumbered();
    ASSERT_EQ(before.size(), song.size());
    EXPECT_EQ(before[16].substr(0, 22), "00001920 00015 0003 01");
    EXPECT_EQ(before[17].substr(0, 22), "00001920 00016 0003 01");
    EXPECT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});

    playThrough();
    EXPECT_EQ(renumbered(), before);
    EXPECT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});
}

// The window's Progress box switches the notices on and off during a play, and
// MEASURE may come while the play is in a bar of another signature: both are
// served without stopping the play. MEASURE gives the song's own signature,
// which the song has again once the play is over.
TEST_F(PlayControlTest, ProgressAndMeasureDuringAPlay) {
    std::vector<std::string> song = eightBars();
    // 3/4 from tick 960, ahead of the note there.
    song.insert(song.begin() + 8, testutil::eventLine(960, 8, "ff580403021808"));
    load(song);
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1500));
    EXPECT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});
    ASSERT_GT(h.client.send("NOTIFYCLIENT=1"), 0);
    ASSERT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});
    gate.release();
    int positions = 0;
    std::string r;
    while (h.client.next(&r) && r != "INFO=Play over") {
        if (r.rfind("INFO=Takt=", 0) == 0) positions++;
    }
    EXPECT_EQ(r, "INFO=Play over");
    EXPECT_GT(positions, 0) << "the notices start in the running play";
    EXPECT_EQ(notesOn(), range(40, 71));
    EXPECT_TRUE(endsSilent());
    EXPECT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});
}

// Every command the server takes, sent while plays run on a clock that lets
// them last: no command may touch what the player reads or writes unguarded.
TEST_F(PlayControlTest, StormOfCommandsDuringPlays) {
    load(testutil::stormSong());
    const std::string dump = h.path("storm.dmp");
    const std::string temp = h.path("_quorin1_.dmp");
    const std::string song = h.path("song.dmp");
    storm({
        {"NOTIFYCLIENT=1", ""},
        {"MEASURE", "OK=Measure=4/4"},
        {"NOBARS", "OK=Nobars=8"},
        {"NOTRACKS", "OK=Number of tracks=1"},
        {"VOLSTATS=0", "VOLSTATS="},
        {"DUMP=" + dump, "POK=Written=" + dump},
        {"TEMP_DUMP=" + temp, "POK=TempFn=" + temp},
        {"PAUSE", "OK=Paused", "RESUME"},
        {"LOOPS=2-3/2", "OK=Loops=2-3/2"},
        {"CONTROLLER=176,7,100", "OK=ControllerEvents:=176,7,100"},
        {"STARTBAR=1", "OK=Start=1"},
        {"ENDBAR=65535", "OK=End=65535"},
        {"COUNTIN=1", "OK=Countin=1"},
        {"LOADPARAMS=0", "OK=LoadParams=0"},
        {"DEV=0", "OK=Device=0"},
        {"VOLPERCENT=60", "OK=VolPercent=60"},
        {"RESET", "OK=Device reset"},
        {"NOTIFYCLIENT=0", ""},
        {"TEMPO=150", "OK=Tempo=150"},
        {"VOLUME=80", "OK=Volume=80"},
        {"FILTER=2", "OK=Define filter=2"},
        {"TRANSPOSE=1/1", "OK=Transpose=1/1"},
        {"DYNA=1-2f", "OK=Dynamics=1-2f"},
        {"RITARDANDO=1-8r", "OK=Ritardando=1-8r"},
        {"SETVOLUME=1:1,2:4,90,A,1", "OK=SetVolume=1:1,2:4,90,A,1"},
        {"FILE=" + song, "OK=File accepted=" + song},
        {"NOTIFYCLIENT=1", ""},
    });
}

// A text, copyright, track-name or instrument event of about a megabyte at
// tick 0: its notice is longer than a reply frame can carry. It is shortened
// to fit, and the play goes on to its end.
TEST_F(PlayControlTest, HugeMetaEventsDoNotEndThePlay) {
    const size_t length = 1000000;
    std::string hex;
    hex.reserve(2 * length);
    for (size_t i = 0; i < length; i++) hex += i % 2 == 0 ? "61" : "c3a9";  // "a", "é"
    const unsigned bytes = static_cast<unsigned>(hex.size() / 2);
    char size[16];
    std::snprintf(size, sizeof size, "%02x%02x%02x", 0x80 | ((bytes >> 14) & 0x7f),
                  0x80 | ((bytes >> 7) & 0x7f), bytes & 0x7f);
    const struct {
        const char* type;
        const char* key;
    } cases[] = {
        {"01", "TEXT="}, {"02", "COPYRIGHT="}, {"03", "TRACKNAME="}, {"04", "INSTRUMENT="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        std::vector<std::string> song = eightBars();
        song.insert(song.begin(),
                    testutil::eventLine(0, 0, std::string("ff") + c.type + size + hex));
        load(song);
        cmd("NOTIFYCLIENT=1");
        capture->clear();
        ASSERT_GT(h.client.send("PLAY"), 0);
        std::string notice;
        std::string r;
        while (h.client.next(&r) && r != "INFO=Play over") {
            if (r.rfind(c.key, 0) == 0) notice = r;
        }
        EXPECT_EQ(r, "INFO=Play over");
        EXPECT_EQ(notesOn(), range(40, 71));
        EXPECT_TRUE(endsSilent());
        ASSERT_FALSE(notice.empty());
        EXPECT_LE(notice.size(), static_cast<size_t>(MSGSOCKET::MAX_CONTENT));
        EXPECT_GT(notice.size(), static_cast<size_t>(MSGSOCKET::MAX_CONTENT) - 4);
        // Cut between characters, never inside one.
        const std::string text = notice.substr(std::strlen(c.key));
        EXPECT_EQ(text.compare(0, 5,
                               "a\xc3\xa9"
                               "a\xc3"),
                  0);
        const size_t tail = text.size() % 3;
        EXPECT_EQ(text.substr(text.size() - tail), tail == 1 ? "a" : "") << text.size();
        cmd("NOTIFYCLIENT=0");
    }
}

// A 16-bit WAV file as far as it is written: the samples from the data chunk
// to the end of the file (the header's sizes may lag behind).
struct WavData {
    int rate = 0;
    int channels = 0;
    std::vector<int16_t> samples;
};

bool readWav(const std::string& path, WavData* wav) {
    std::string bytes = testutil::readFile(path);
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0) return false;
    auto u16 = [&](size_t at) {
        return static_cast<unsigned>(static_cast<uint8_t>(bytes[at])) |
               static_cast<unsigned>(static_cast<uint8_t>(bytes[at + 1])) << 8;
    };
    auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        std::string id = bytes.substr(at, 4);
        size_t size = u32(at + 4);
        if (id == "fmt ") {
            wav->channels = static_cast<int>(u16(at + 10));
            wav->rate = static_cast<int>(u32(at + 12));
        } else if (id == "data") {
            for (size_t i = at + 8; i + 1 < bytes.size(); i += 2) {
                wav->samples.push_back(static_cast<int16_t>(u16(i)));
            }
            return wav->rate > 0 && wav->channels > 0;
        }
        at += 8 + size + (size & 1);
    }
    return false;
}

// Root mean square of the samples between two times in seconds.
double rms(const WavData& wav, double from, double to) {
    size_t first = static_cast<size_t>(std::max(0.0, from) * wav.rate) * wav.channels;
    size_t last = static_cast<size_t>(std::max(0.0, to) * wav.rate) * wav.channels;
    last = std::min(last, wav.samples.size());
    if (first >= last) return -1;
    double sum = 0;
    for (size_t i = first; i < last; i++) sum += double(wav.samples[i]) * wav.samples[i];
    return std::sqrt(sum / double(last - first));
}

double secondsBetween(std::chrono::steady_clock::time_point a,
                      std::chrono::steady_clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The whole road of a play on the real clock and the built-in synthesizer,
// which renders into a WAV file in real time: the song's one note (a second
// long, then a second of rest) sounds after PLAY and all is silent after
// "INFO=Play over".
TEST(PlaySynthTest, NoteSoundsDuringThePlayAndSilenceFollowsIt) {
    using Clock = std::chrono::steady_clock;
    std::string dir = testutil::makeTempDir("quorin-synth");
    platform::SynthSettings settings;
    settings.soundFont = testutil::kTestSoundFont;
    settings.wavFile = dir + "/play.wav";
    if (!platform::setSynthSettings(settings)) {
        testutil::removeTree(dir);
        GTEST_SKIP() << "the synthesizer of this process exists already";
    }
    std::shared_ptr<platform::Synth> synth = platform::sharedSynth();
    ASSERT_TRUE(synth && synth->isValid());
    if (!synth->hasSoundFont()) GTEST_SKIP() << synth->error();
    ASSERT_EQ(synth->output(), "wav");

    {
        testutil::ServerHarness h;
        ASSERT_EQ(h.start(), 0);
        std::string song = h.path("note.dmp");
        testutil::writeDumpFile(
            song, 240, 1,
            {testutil::eventLine(0, 0, "c000"), testutil::eventLine(0, 1, "903c64"),
             testutil::eventLine(480, 2, "803c00"), testutil::eventLine(960, 3, "b00764")});
        std::vector<std::string> replies = h.cmd("FILE=" + song);
        ASSERT_FALSE(replies.empty());
        ASSERT_EQ(replies[0], "OK=File accepted=" + song);
        for (const char* setting : {"NOTIFYCLIENT=0", "STARTBAR=1", "ENDBAR=65535", "DEV=0",
                                    "VOLPERCENT=100", "COUNTIN=0", "TEMPO=100"}) {
            h.cmd(setting);
        }
        const Clock::time_point playSent = Clock::now();
        ASSERT_GT(h.client.send("PLAY"), 0);
        std::string r;
        bool over = false;
        while (!over && h.client.next(&r)) over = r == "INFO=Play over";
        ASSERT_TRUE(over);
        const Clock::time_point playOver = Clock::now();
        const double length = secondsBetween(playSent, playOver);
        // The song lasts two seconds at 120 bpm.
        EXPECT_GE(length, 1.9);

        // Times are taken from the sound itself: a renderer that falls behind
        // catches up at once, which moves the file against the wall clock.
        WavData wav;
        double onset = -1;
        double seconds = 0;
        auto read = [&] {
            wav = WavData();
            onset = -1;
            if (!readWav(settings.wavFile, &wav)) return false;
            seconds = double(wav.samples.size()) / wav.rate / wav.channels;
            for (double t = 0; t < seconds && onset < 0; t += 0.01) {
                if (rms(wav, t, t + 0.01) > 50) onset = t;
            }
            return true;
        };
        // The writer has written a second of the silence after the play.
        testutil::waitUntil([&] {
            if (read() && onset >= 0 && seconds >= onset + length + 1.0) return true;
            platform::milliSleep(50);
            return false;
        });
        ASSERT_TRUE(read());
        ASSERT_GE(onset, 0) << "no sound at all";
        ASSERT_GE(seconds, onset + length + 1.0);
        const double note = rms(wav, onset, onset + 0.9);
        const double rest = rms(wav, onset + 1.6, onset + length - 0.1);
        const double after = rms(wav, onset + length + 0.05, onset + length + 1.0);
        EXPECT_GT(note, 300.0);
        EXPECT_LT(rest, 5.0);
        EXPECT_LT(after, 1.0);
        std::printf("rms of the note %.1f, the rest %.1f, after the play %.1f; play %.2f s\n", note,
                    rest, after, length);
    }
    testutil::removeTree(dir);
}

}  // namespace
