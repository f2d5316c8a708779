// Practice settings through the real server: a play that cannot sound says
// why as it starts, the end bar field's bar:beat, and RESUME going on with the
// paused play's tempo and in its loop's pass. The plays run on the hand-driven
// clock to a capture device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/midi.h"
#include "engine/midiserver.h"
#include "tests/engine/loop_rows.h"
#include "tests/engine/play_server.h"
#include "tests/engine/stamped_capture.h"

namespace {

using testutil::eightBars;

class PlaySettingsTest : public testutil::PlayServerTest {
protected:
    // Sends PLAY and returns every reply until both "OK=Playing" and "INFO=Play
    // over" have come, in either order (a short play may end before the
    // server's reply is sent): the reply and the play's notices.
    std::vector<std::string> playAndListen() {
        std::vector<std::string> replies;
        EXPECT_GT(h.client.send("PLAY"), 0);
        bool started = false;
        bool over = false;
        std::string r;
        while (!(started && over) && h.client.next(&r)) {
            started = started || r == "OK=Playing";
            over = over || r == "INFO=Play over";
            replies.push_back(r);
        }
        EXPECT_TRUE(started && over);
        return replies;
    }

    // From now on every message the device gets is stamped with the hand
    // clock's time; the gate still acts on the ticks.
    void stampMessages() {
        stamped = std::make_unique<testutil::StampedCapture>(capture);
        clock->onTick = [this](unsigned long elapsed) {
            gate.onTick();
            stamped->onTick(elapsed);
        };
    }
    std::vector<std::pair<int, unsigned long>> timedOns(uint8_t status) {
        return stamped->ons(status);
    }
    void clearDevice() { stamped->clear(); }

    std::unique_ptr<testutil::StampedCapture> stamped;

    static std::vector<std::string> warnings(const std::vector<std::string>& replies) {
        std::vector<std::string> out;
        for (const std::string& r : replies) {
            if (r.rfind("INFO=Warning=", 0) == 0) out.push_back(r);
        }
        return out;
    }
};

TEST_F(PlaySettingsTest, APlayThatCannotSoundSaysWhyAndPlaysAsBefore) {
    const std::string start = "INFO=Warning=no note of this play can sound (";
    const struct {
        std::vector<std::string> settings;
        const char* reason;  // "" for a play that sounds
        bool emptyBars;
    } cases[] = {
        {{"TRANSPOSE=200"}, "every note is transposed out of 0 to 127)", false},
        {{"TRANSPOSE=-100"}, "every note is transposed out of 0 to 127)", false},
        {{"FILTER=1"}, "every note is on a muted channel)", false},
        {{"VOLUME=0/1"}, "every note is on a muted channel)", false},
        {{"STARTBAR=3", "ENDBAR=4"}, "no note lies between its start and its end)", true},
        {{"STARTBAR=3:2", "ENDBAR=4:4"}, "no note lies between its start and its end)", true},
        {{"DYNA=1-8s"}, "every note is skipped)", false},
        {{"TRANSPOSE=60", "FILTER=1"},
         "every note is transposed out of 0 to 127 or on a muted channel)",
         false},
        // Plays with a note that sounds say nothing.
        {{"TRANSPOSE=60"}, "", false},
        {{"FILTER=2"}, "", false},
        {{"STARTBAR=2", "ENDBAR=4"}, "", true},
        {{"DYNA=1-7s"}, "", false},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& s : c.settings) name += s + " ";
        SCOPED_TRACE(name);
        // A new song, and the play range of the whole song.
        load(c.emptyBars ? testutil::eightBarsWithRest(3, 5) : eightBars());
        for (const std::string& s : c.settings) cmd(s);
        capture->clear();
        const std::vector<std::string> replies = playAndListen();
        EXPECT_EQ(std::count(replies.begin(), replies.end(), "OK=Playing"), 1);
        const std::vector<std::string> said = warnings(replies);
        if (*c.reason == '\0') {
            EXPECT_TRUE(said.empty()) << said.front();
        } else {
            EXPECT_EQ(said, std::vector<std::string>{start + c.reason});
        }
        // It plays as before: the device gets the song's messages all the same.
        EXPECT_FALSE(capture->shortMessages().empty());
        EXPECT_TRUE(endsSilent());
    }
}

TEST_F(PlaySettingsTest, TheEndBarFieldEndsAfterItsBeatOrWithItsBarWhole) {
    load(eightBars());
    const struct {
        const char* end;
        int lastKey;
    } cases[] = {{"ENDBAR=3:2", 49}, {"ENDBAR=3", 51}, {"ENDBAR=3:4", 51}, {"ENDBAR=2:3", 46}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.end);
        cmd("STARTBAR=2:3");
        cmd(c.end);
        capture->clear();
        playThrough();
        std::vector<int> expected;
        for (int key = 46; key <= c.lastKey; key++) expected.push_back(key);
        EXPECT_EQ(notesOn(), expected);
        EXPECT_TRUE(endsSilent());
    }
}

// A count-in through the server: it keeps a start beat given in bar 1, and
// the song's mute list, transposition and channel volumes act on the song
// alone, not on the clicks on channel 10.
TEST_F(PlaySettingsTest, ACountInKeepsItsStartBeatAndItsClicks) {
    const struct {
        std::vector<std::string> settings;
        int firstKey;
    } cases[] = {
        {{"STARTBAR=1:3"}, 42},
        {{"STARTBAR=1:4"}, 43},
        {{"STARTBAR=5", "FILTER=10", "TRANSPOSE=5", "VOLUME=0/10"}, 61},
    };
    for (const auto& c : cases) {
        std::string name;
        for (const std::string& s : c.settings) name += s + " ";
        SCOPED_TRACE(name);
        load(eightBars());
        cmd("COUNTIN=4");
        for (const std::string& s : c.settings) cmd(s);
        capture->clear();
        playThrough();
        std::vector<std::vector<uint8_t>> clicks;
        for (const std::vector<uint8_t>& b : capture->shortMessages()) {
            if (b.size() == 3 && b[0] == 0x99 && b[2] != 0) clicks.push_back(b);
        }
        EXPECT_EQ(clicks, std::vector<std::vector<uint8_t>>(4, {0x99, 51, 75}));
        const std::vector<int> notes = notesOn();
        ASSERT_FALSE(notes.empty());
        EXPECT_EQ(notes.front(), c.firstKey);
        EXPECT_TRUE(endsSilent());
    }
}

TEST_F(PlaySettingsTest, OnlyResumeGoesOnWithThePausedTempo) {
    load(eightBars());
    cmd("RITARDANDO=2-3r");
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(1500));
    EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    const MIDI& song = *h.server->pMidi;
    EXPECT_TRUE(song.playState.paused.held);
    EXPECT_GT(song.playState.paused.tempo.increment, 0.0);
    EXPECT_NE(song.playState.paused.tempo.original, 0.0) << "paused inside the ritardando";
    playThrough("RESUME");
    EXPECT_TRUE(song.playState.resume);
    playThrough("PLAY");
    EXPECT_FALSE(song.playState.resume);
}

// Bars 2 and 3 of the eight bars repeated once, paused in either pass or
// where the first pass jumps back: RESUME plays the rest of the play that
// went through, while PLAY from the paused beat starts the loops afresh.
TEST_F(PlaySettingsTest, ResumeGoesOnInThePassOfTheLoopThePauseLeft) {
    load(eightBars());
    cmd("LOOPS=2-3/1");
    auto keys = [](int from, int to) {
        std::vector<int> out;
        for (int key = from; key <= to; key++) out.push_back(key);
        return out;
    };
    auto joined = [](std::initializer_list<std::vector<int>> parts) {
        std::vector<int> out;
        for (const std::vector<int>& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    // Bar b beat k (from 1) plays key 40 + 4 (b - 1) + k - 1.
    const std::vector<int> whole = joined({keys(40, 43), keys(44, 51), keys(44, 51), keys(52, 71)});
    const struct {
        const char* name;
        unsigned long clock;  // between the end of a note and the next one
        int times;            // the pass that reaches it
        const char* then;
        std::vector<int> after;
    } cases[] = {
        {"first pass, after 3:2", 2340, 1, "RESUME", joined({keys(50, 51), keys(44, 71)})},
        {"second pass, after 3:2", 2340, 2, "RESUME", keys(50, 71)},
        {"where the first pass jumps back", 2820, 1, "RESUME",
         joined({keys(44, 51), keys(52, 71)})},
        {"second pass, then a new play from 3:3", 2340, 2, "PLAY",
         joined({keys(50, 51), keys(50, 71)})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cmd("STARTBAR=1");
        capture->clear();
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(c.clock, c.times));
        EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
        gate.release();
        ASSERT_TRUE(waitPlayOver());
        const std::vector<int> before = notesOn();
        if (std::string(c.then) == "PLAY") cmd("STARTBAR=3:3");
        capture->clear();
        playThrough(c.then);
        EXPECT_EQ(notesOn(), c.after);
        if (std::string(c.then) == "RESUME") {
            EXPECT_EQ(joined({before, notesOn()}), whole);
        }
        EXPECT_TRUE(endsSilent());
    }
}

// A play keeps the loops it started with, whatever LOOPS comes while it
// runs; the next play counts from the new ones. A pause records the loops
// its play started with, so a RESUME after a LOOPS sent meanwhile starts the
// new loops afresh from the paused beat and never mixes the two.
TEST_F(PlaySettingsTest, LoopsSentDuringAPlayCountFromTheNextPlay) {
    auto keys = [](std::initializer_list<std::pair<int, int>> spans) {
        std::vector<int> out;
        for (const auto& s : spans) {
            for (int key = s.first; key <= s.second; key++) out.push_back(key);
        }
        return out;
    };
    load(eightBars());
    cmd("LOOPS=2-3/1");
    // Held in bar 3 of the first pass, after 3:2.
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(2340));
    EXPECT_EQ(cmd("LOOPS=5-6/1"), std::vector<std::string>{"OK=Loops=5-6/1"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_EQ(notesOn(), keys({{40, 51}, {44, 71}})) << "bars 2 and 3 twice, 5 and 6 once";
    capture->clear();
    playThrough();
    EXPECT_EQ(notesOn(), keys({{40, 63}, {56, 71}})) << "the next play repeats bars 5 and 6";

    cmd("LOOPS=2-3/1");
    capture->clear();
    ASSERT_NO_FATAL_FAILURE(playUntilHeld(2340));
    EXPECT_EQ(cmd("LOOPS=5-6/1"), std::vector<std::string>{"OK=Loops=5-6/1"});
    EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_EQ(notesOn(), keys({{40, 49}}));
    capture->clear();
    playThrough("RESUME");
    EXPECT_EQ(notesOn(), keys({{50, 63}, {56, 71}}));
    EXPECT_TRUE(endsSilent());
}

// LOOPS takes the loop rows that nest, whether their ranges name their beats
// or not, and refuses those that cross, keeping the loops it had; the play
// then repeats what the window sent.
TEST_F(PlaySettingsTest, LoopsTakeTheRowsThatNestAndRefuseThoseThatCross) {
    for (const testutil::LoopRow& row : testutil::loopRows()) {
        SCOPED_TRACE(row.loops);
        std::vector<std::string> lines = eightBars();
        lines.insert(lines.begin(), testutil::eventLine(0, 0, testutil::signatureOf(row)));
        load(lines);
        cmd("LOOPS=2-2/1");
        const std::string loops = std::string("LOOPS=") + row.loops;
        EXPECT_EQ(cmd(loops),
                  std::vector<std::string>{row.crossing ? "ERROR=Invalid parameters"
                                                        : "OK=Loops=" + std::string(row.loops)});
        EXPECT_STREQ(h.server->pMidi->loops, row.crossing ? "2-2/1" : row.loops);
    }
}

std::vector<int> keysFrom(int first, int last) {
    std::vector<int> keys;
    for (int key = first; key <= last; ++key) keys.push_back(key);
    return keys;
}

// Steady beats (ms) from each note to the next.
void expectBeats(const std::vector<std::pair<int, unsigned long>>& on,
                 const std::vector<double>& beats) {
    ASSERT_EQ(on.size(), beats.size() + 1);
    for (size_t i = 0; i < beats.size(); ++i) {
        EXPECT_NEAR(static_cast<double>(on[i + 1].second) - static_cast<double>(on[i].second),
                    beats[i], 2.0)
            << "from key " << on[i].first;
    }
}

// Eighths of 60 ticks, key 40 + k at tick 120 k, in 3/8 at 100 bpm, the bar
// and beat columns as the server numbers them.
std::vector<std::string> eighthsIn3of8(unsigned count) {
    auto line = [](unsigned long tick, unsigned n, const char* bytes) {
        char head[64];
        std::snprintf(head, sizeof head, "%08lu %05u %04lu %02lu 000000 ", tick, n, tick / 360 + 1,
                      (tick % 360) / 120 + 1);
        return head + std::string(bytes);
    };
    std::vector<std::string> lines = {line(0, 0, "ff580403031808"), line(0, 1, "ff51030927c0")};
    for (unsigned k = 0; k < count; ++k) {
        char on[8];
        char off[8];
        std::snprintf(on, sizeof on, "90%02x64", 40 + k);
        std::snprintf(off, sizeof off, "80%02x00", 40 + k);
        lines.push_back(line(120 * k, 2 * k + 2, on));
        lines.push_back(line(120 * k + 60, 2 * k + 3, off));
    }
    return lines;
}

// An edit sent while a play is paused is part of what RESUME plays, at the
// device: a tempo inserted before the resume place holds from there on, in
// every later pass of a loop too, the loops' passes go on as the pause left
// them whatever the edit inserted, and the play ends where the paused one
// would have, whatever signature the edit inserted.
TEST_F(PlaySettingsTest, AnEditWhilePausedIsHeardOnResume) {
    std::vector<std::string> song = eightBars();
    song.insert(song.begin(), testutil::eventLine(0, 0, "ff51030927c0"));  // 100 bpm
    const std::vector<std::string> in3of8 = eighthsIn3of8(18);
    std::vector<int> passes = keysFrom(45, 51);
    for (int key : keysFrom(44, 71)) passes.push_back(key);
    std::vector<int> toBar5 = keysFrom(46, 51);
    for (int key : keysFrom(44, 59)) toBar5.push_back(key);
    const struct {
        const char* name;
        const char* loops;
        unsigned long clock;  // held there, and paused
        const char* edit;
        std::vector<int> keys;
        std::vector<double> beats;
        const char* endBar = "65535";
        const std::vector<std::string>* lines = nullptr;  // the 100 bpm eight bars
    } cases[] = {
        {"200 bpm at 2:1, paused in 2:4", "", 1740, "SETTEMPO=2:1:200", keysFrom(47, 71),
         std::vector<double>(24, 300.0)},
        {"3/4 from bar 2 in 2-3/1, paused in 2:2", "2-3/1", 1260, "SETMEASURE=2,3/4", passes,
         std::vector<double>(34, 600.0)},
        {"a controller at 4:1 in 2-3/1, paused in 2:2", "2-3/1", 1260, "ADDCONTROLLER=4:1,1,7,100",
         passes, std::vector<double>(34, 600.0)},
        {"60 bpm at 1:1 in 2-3/1 to bar 5, paused in 2:3", "2-3/1", 1500, "SETTEMPO=1:1:60", toBar5,
         std::vector<double>(21, 1000.0), "5"},
        {"3/8 to bar 3, 3/4 from bar 3, paused in 1:2", "", 150, "SETMEASURE=3,3/4",
         keysFrom(41, 48), std::vector<double>(7, 300.0), "3", &in3of8},
    };
    stampMessages();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.lines != nullptr ? *c.lines : song);
        cmd(std::string("ENDBAR=") + c.endBar);
        cmd(std::string("LOOPS=") + c.loops);
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(c.clock));
        EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{"OK=Paused"});
        gate.release();
        ASSERT_TRUE(waitPlayOver());
        const std::vector<std::string> edited = cmd(c.edit);
        ASSERT_FALSE(edited.empty());
        EXPECT_EQ(edited[0].rfind("OK=", 0), 0u) << edited[0];
        clearDevice();
        playThrough("RESUME");
        const auto on = timedOns(0x90);
        std::vector<int> keys;
        for (const auto& o : on) keys.push_back(o.first);
        EXPECT_EQ(keys, c.keys);
        expectBeats(on, c.beats);
    }
}

// The count-in before a skipped opening bar clicks at the tempo of the first
// beat played, at the device: 120 bpm turning to 80 at 2:1, bar 1 skipped.
TEST_F(PlaySettingsTest, ACountInBeforeASkippedStartClicksAtTheFirstBeatPlayed) {
    std::vector<std::string> song = eightBars();
    song.insert(song.begin() + 8, testutil::eventLine(960, 0, "ff51030b71b0"));  // 80 bpm
    stampMessages();
    load(song);
    cmd("DYNA=1-1s");
    cmd("ENDBAR=2");
    cmd("COUNTIN=2");
    clearDevice();
    playThrough();
    const auto clicks = timedOns(0x99);
    const auto notes = timedOns(0x90);
    ASSERT_EQ(clicks.size(), 2u);
    ASSERT_EQ(notes.size(), 4u);
    expectBeats(clicks, {750.0});
    expectBeats({clicks.back(), notes.front()}, {750.0});
    expectBeats(notes, {750.0, 750.0, 750.0});
}

// RESUME keeps the end of the paused play: a pause in the last beat of the
// range resumes to nothing more, even after ENDBAR has changed meanwhile; a
// pause before it plays on to its end. Once the last beat has been played
// (its note ended, the beat sounding out to 4:1 at clock 2880, then the
// play's tail) there is nothing more to be paused, and a RESUME sent all the
// same finds nothing more either. With 2-3/1 the first pass's last beat
// sounds out into the jump back: a pause there resumes with the next pass.
TEST_F(PlaySettingsTest, ResumeKeepsTheEndOfThePausedPlay) {
    const std::vector<int> bars23 = {44, 45, 46, 47, 48, 49, 50, 51};
    const struct {
        const char* name;
        const char* loops;
        unsigned long clock;
        int times;  // the clock reaches it the times-th time
        const char* paused;
        std::vector<int> after;
    } cases[] = {
        {"inside 3:4", "", 2700, 1, "OK=Paused", {}},
        {"after 3:4", "", 2820, 1, "ERROR=Nothing to be paused", {}},
        {"as 4:1 comes", "", 2879, 1, "ERROR=Nothing to be paused", {}},
        {"in the tail", "", 2900, 1, "ERROR=Nothing to be paused", {}},
        {"at the tail's end", "", 2990, 1, "ERROR=Nothing to be paused", {}},
        {"inside 3:2", "", 2200, 1, "OK=Paused", {49, 50, 51}},
        {"after 3:4 of the first pass", "2-3/1", 2820, 1, "OK=Paused", bars23},
        {"inside 3:4 of the last pass", "2-3/1", 2700, 2, "OK=Paused", {}},
        {"after 3:4 of the last pass", "2-3/1", 2820, 2, "ERROR=Nothing to be paused", {}},
        {"in the tail after the last pass", "2-3/1", 2900, 1, "ERROR=Nothing to be paused", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(eightBars());
        cmd("ENDBAR=3");
        cmd(std::string("LOOPS=") + c.loops);
        capture->clear();
        ASSERT_NO_FATAL_FAILURE(playUntilHeld(c.clock, c.times));
        EXPECT_EQ(cmd("PAUSE"), std::vector<std::string>{c.paused});
        gate.release();
        ASSERT_TRUE(waitPlayOver());
        cmd("ENDBAR=65535");
        capture->clear();
        playThrough("RESUME");
        EXPECT_EQ(notesOn(), c.after);
        EXPECT_TRUE(endsSilent());
        // A second RESUME finds nothing more either.
        capture->clear();
        playThrough("RESUME");
        EXPECT_TRUE(notesOn().empty());
    }
}

}  // namespace
