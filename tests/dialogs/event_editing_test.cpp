// The event editor's edits without widgets: walking the note events of a
// small dump, and Modify, Insert, Delete, NewBar and Legato on its list.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "dialogs/EventEditing.h"
#include "engine/midiutils.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/event_dumps.h"

namespace {

using eventtest::eventLine;
using eventtest::Lines;
using eventtest::linesOf;

// These lines are shared by the tests: a tempo line at tick 0, a two-byte program change at tick
// 0, and a note-on given in full.
const std::string kTempo = eventLine(0, 1, "ff510307a120");
const std::string kProgram = eventLine(0, 2, "c005");
// Its columns as viewOf reads them: tick 00000480, count 00007, bar 0001, beat 02, a zero column,
// then 903c50, a note-on of note 60 at velocity 80 on channel 1.
const std::string kExample = "00000480 00007 0001 02 000000 903c50";

// Each test gets its own temporary folder, which is removed again after it.
class EventEditingTest : public ::testing::Test {
protected:
    void SetUp() override { dir = testutil::makeTempDir("quorin-editing"); }
    void TearDown() override { testutil::removeTree(dir); }

    // Loads lines into e through a dump file, as the editor gets them.
    void openIn(EventEditing& e, const Lines& lines, int division = 240, int tracks = 1) {
        // Every openIn writes the same file name, so a later call replaces the earlier dump.
        std::string path = dir + "/_quorin1_.dmp";
        ASSERT_NO_FATAL_FAILURE(eventtest::writeDumpFile(path, lines, division, tracks));
        // load gives a value above 0 for a dump it read; a missing or empty file gives 0 or less.
        ASSERT_GT(e.load(path.c_str()), 0);
    }
    void open(const Lines& lines, int division = 240, int tracks = 1) {
        openIn(ed, lines, division, tracks);
    }

    // Index of the current line in the list, -1 for none.
    int current() const {
        // Counts places along the list until it meets pe; a null pe, or one not in the list, gives
        // -1.
        int i = 0;
        for (DL_ELEMENT* p = ed.pEvents->get_start(); p != nullptr; p = p->get_next(), ++i) {
            if (p == ed.pe) return i;
        }
        return -1;
    }
    std::string currentLine() const { return ed.pe ? ed.pe->content : ""; }

    // The boxes as showEvent fills them for the current line.
    EventBoxes shown() const {
        // Copies the view's text columns into boxes, so a test can change one box and hand the
        // rest back as shown.
        EventView v = viewOf(ed.pe->content);
        EventBoxes b;
        b.bar = v.bar;
        b.beat = v.beat;
        b.tick = v.tick;
        b.type = v.type;
        b.note = v.note;
        b.velocity = v.velocity;
        b.channel = v.channel;
        return b;
    }

    std::string dir;
    EventEditing ed;
};

TEST_F(EventEditingTest, OpensOnTheFirstNoteEventAndShowsItsColumns) {
    // Division 480 and three tracks come back from the dump's header. The editor starts on
    // kExample, the first note event, past the tempo and program lines.
    open({kTempo, kProgram, kExample, eventLine(716, 8, "803c00")}, 480, 3);
    EXPECT_EQ(ed.division, 480);
    EXPECT_EQ(ed.noTracks, 3);
    ASSERT_EQ(currentLine(), kExample);
    EventView v = viewOf(ed.pe->content);
    EXPECT_EQ(v.bar, "1");
    EXPECT_EQ(v.beat, "2");
    EXPECT_EQ(v.tick, "00000480");
    EXPECT_EQ(v.line, kExample);
    EXPECT_EQ(v.note, "60");
    EXPECT_EQ(v.noteName, "c ");
    EXPECT_EQ(v.velocity, "80");
    EXPECT_EQ(v.channel, "1");
    EXPECT_EQ(v.type, "On");
    // Status 8f is a note-off whose low nibble 15 shows as channel 16, one above the nibble.
    EXPECT_EQ(viewOf(eventLine(0, 1, "8f3c00").c_str()).type, "Off");
    EXPECT_EQ(viewOf(eventLine(0, 1, "8f3c00").c_str()).channel, "16");
    // A two-byte message shows no bytes from past its end.
    EXPECT_EQ(viewOf(kProgram.c_str()).velocity, "0");
}

// A missing file and an empty file both leave the editor with an empty list and nothing current.
TEST_F(EventEditingTest, AnUnreadableOrEmptyDumpLeavesAnEmptyListThatCanStillBeWritten) {
    std::string empty = dir + "/empty.dmp";
    testutil::writeFile(empty, "");
    for (const std::string& path : {dir + "/missing.dmp", empty}) {
        EventEditing e;
        EXPECT_LE(e.load(path.c_str()), 0) << path;
        EXPECT_EQ(e.pe, nullptr);
        EXPECT_EQ(e.pEvents->size(), 0);
        // Insert builds a list from nothing; its dump stays loadable.
        EXPECT_EQ(e.insert(EventBoxes()), "");
        EXPECT_EQ(e.pe, e.pEvents->get_start());
        std::string out = dir + "/out.dmp";
        // write returns 0 when the dump was written; with nothing loaded, the header carries
        // division 240 and one track.
        ASSERT_EQ(e.write(out.c_str()), 0);
        int division = 0, tracks = 0;
        Lines lines = eventtest::readDumpFile(out, &division, &tracks);
        EXPECT_EQ(division, 240);
        EXPECT_EQ(tracks, 1);
        EXPECT_EQ(lines, (Lines{"00001000 00000 0002 01 000000 904155",
                                "00001240 00000 0002 02 000000 804155"}));
    }
}

// None of these three lines is a note event.
TEST_F(EventEditingTest, ADumpWithoutNoteEventsOpensWithNone) {
    open({kTempo, kProgram, eventLine(960, 3, "ff2f00")});
    EXPECT_EQ(ed.pe, nullptr);
    // With no note event in the list, next finds nothing and pe stays null.
    ed.next(false, 0);
    EXPECT_EQ(ed.pe, nullptr);
}

// Lines of the walk: a chord at one tick on channels 1 and 2.
const Lines kWalk = {
    kTempo,                        // 0
    eventLine(0, 2, "903c50"),     // 1 c, channel 1
    eventLine(0, 3, "91404a"),     // 2 e, channel 2
    eventLine(0, 4, "904350"),     // 3 g, channel 1
    eventLine(236, 5, "803c00"),   // 4
    eventLine(236, 6, "814000"),   // 5
    eventLine(236, 7, "804300"),   // 6
    eventLine(240, 8, "b00740"),   // 7
    eventLine(480, 9, "903c50"),   // 8
    eventLine(716, 10, "903c00"),  // 9 note end as a note-on of velocity 0
    eventLine(960, 11, "ff2f00"),  // 10
};

// From the chord's c, next visits places 2 to 6, skips the controller at 7, visits 8 and 9, then
// gives none. From none, next wraps to 1 and previous to 9, and previous from 8 skips back to 6.
// With oneChannel set, the channel argument is the status nibble: 0 for channel 1, 1 for channel
// 2. So channel 1 visits only the e lines at places 2 and 5.
TEST_F(EventEditingTest, NextAndPreviousWalkTheNoteEventsOfAllOrOneChannel) {
    open(kWalk);
    struct Step {
        char action;  // 'n' next, 'p' previous
        bool oneChannel;
        unsigned channel;
        int expected;  // index of the current line, -1 none
    } steps[] = {
        {'n', false, 0, 2}, {'n', false, 0, 3},  {'n', false, 0, 4}, {'n', false, 0, 5},
        {'n', false, 0, 6}, {'n', false, 0, 8},  {'n', false, 0, 9}, {'n', false, 0, -1},
        {'n', false, 0, 1}, {'p', false, 0, -1}, {'p', false, 0, 9}, {'p', false, 0, 8},
        {'p', false, 0, 6}, {'n', true, 1, -1},  {'n', true, 1, 2},  {'n', true, 1, 5},
        {'n', true, 1, -1}, {'p', true, 1, 5},   {'p', true, 1, 2},  {'p', true, 1, -1},
        {'n', true, 0, 1},  {'n', true, 0, 3},   {'n', true, 0, 4},
    };
    // open leaves pe on place 1, the first note event.
    ASSERT_EQ(current(), 1);
    int i = 0;
    for (const Step& s : steps) {
        if (s.action == 'n') {
            ed.next(s.oneChannel, s.channel);
        } else {
            ed.previous(s.oneChannel, s.channel);
        }
        // step names the failing row in the message.
        EXPECT_EQ(current(), s.expected) << "step " << i;
        ++i;
    }
}

// Reading a box never fails: text out of range or unreadable falls back to a default.
TEST_F(EventEditingTest, BoxReadersFallBackToTheirDefaults) {
    struct Case {
        const char* channel;
        unsigned expected;
    } channels[] = {{"0", 0}, {"-3", 0}, {"", 0}, {"x", 0}, {"17", 15}, {"16", 15}, {"5", 4}};
    for (const Case& c : channels) {
        EventBoxes b;
        b.channel = c.channel;
        EXPECT_EQ(boxChannel(b), c.expected) << c.channel;
    }
    struct TypeCase {
        const char* type;
        unsigned status;
    } types[] = {{"Off", 0x80}, {"off", 0x90}, {"On", 0x90}, {"Note On", 0x90}, {"", 0x90}};
    for (const TypeCase& c : types) {
        EventBoxes b;
        b.type = c.type;
        EXPECT_EQ(boxStatus(b), c.status) << c.type;
    }
    EventBoxes b;
    b.note = "300";
    b.tick = "12x";
    b.velocity = "1-2";
    b.bar = "";
    b.beat = "+4";
    // The note is cut to seven bits: 300 & 0x7f is 44.
    EXPECT_EQ(boxNote(b), 300u & 0x7f);
    // 12x reads as 0: a tick with any non-digit is not read in part.
    EXPECT_EQ(boxTimestamp(b), 0u);
    // The velocity takes its leading number: 1 from 1-2.
    EXPECT_EQ(boxVelocity(b), 1u);
    // An empty bar gives 0.
    EXPECT_EQ(boxBar(b), 0u);
    // A leading plus sign is taken: +4 gives 4.
    EXPECT_EQ(boxBeat(b), 4u);
}

// Each case starts from a fresh editor on kExample; a refusal must leave both the line and the
// three-line list as they were.
TEST_F(EventEditingTest, ModifyWritesTheBoxesThatHoldNumbersOrRefusesWholly) {
    struct Case {
        const char* name;
        const char* note;
        const char* velocity;
        const char* channel;
        const char* tick;
        const char* type;
        const char* expectedLine;  // the line afterwards
        bool refused;
    } cases[] = {
        {"as shown", "60", "80", "1", "00000480", "On", "00000480 00007 0001 02 000000 903c50",
         false},
        {"note 64", "64", "80", "1", "00000480", "On", "00000480 00007 0001 02 000000 904050",
         false},
        {"velocity and channel", "60", "100", "3", "480", "On",
         "00000480 00007 0001 02 000000 923c64", false},
        {"channel 16", "60", "80", "16", "480", "On", "00000480 00007 0001 02 000000 9f3c50",
         false},
        {"channel 0", "60", "80", "0", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"channel 17", "64", "80", "17", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"channel -3", "64", "80", "-3", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"velocity 0 on a sounding note-on", "64", "0", "1", "480", "On",
         "00000480 00007 0001 02 000000 903c50", true},
        {"empty boxes are skipped", "", "", "", "", "On", "00000480 00007 0001 02 000000 903c50",
         false},
        {"velocity x", "", "x", "", "", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"the type is kept", "60", "80", "1", "480", "Off", "00000480 00007 0001 02 000000 903c50",
         false},
        {"note 300", "300", "80", "1", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"note -1", "-1", "80", "1", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"velocity 200", "60", "200", "1", "480", "On", "00000480 00007 0001 02 000000 903c50",
         true},
        {"velocity -5", "60", "-5", "1", "480", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"tick -5", "64", "80", "1", "-5", "On", "00000480 00007 0001 02 000000 903c50", true},
        {"tick 123456789", "64", "80", "1", "123456789", "On",
         "00000480 00007 0001 02 000000 903c50", true},
    };
    // Example: velocity 100 and channel 3 turn 903c50 into 923c64, with status 0x90 plus channel
    // nibble 2 and velocity 0x64.
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, {kTempo, kProgram, kExample}));
        EventBoxes b;
        b.note = c.note;
        b.velocity = c.velocity;
        b.channel = c.channel;
        b.tick = c.tick;
        // The type box is passed but never changes the line: Off leaves a note-on a note-on.
        b.type = c.type;
        std::string error = e.modify(b);
        // A non-empty error text marks a refusal. Empty boxes are skipped rather than refused, so
        // the all-empty row passes unchanged.
        EXPECT_EQ(!error.empty(), c.refused) << c.name << ": " << error;
        // Refused rows keep the line as loaded: 903c50 at tick 480.
        EXPECT_EQ(std::string(e.pe->content), c.expectedLine) << c.name;
        EXPECT_EQ(linesOf(e.pEvents).size(), 3u) << c.name;
    }
}

// Moves the chord's c in kWalk from tick 0 to 600.
TEST_F(EventEditingTest, ModifyToAnotherTickResortsAndKeepsTheCurrentLine) {
    open(kWalk);
    // pe must still point at this same element after the sort.
    DL_ELEMENT* moved = ed.pe;  // c at 0
    EventBoxes b = shown();
    b.tick = "600";
    ASSERT_EQ(ed.modify(b), "");
    EXPECT_EQ(ed.pe, moved);
    // The count stays; bar and beat follow the tick; the note's end moves
    // with it.
    EXPECT_EQ(std::string(moved->content), "00000600 00002 0001 03 000000 903c50");
    // Trace: 600 is 2 whole beats of 240, so beat 3. The end keeps the 236-tick length, 600 + 236
    // = 836, which is beat 4, and keeps its count 5. Dropping places 4 and 1 leaves the c at 480
    // in place 6 and its end at 716 in place 7. The moved c goes before that end, and its own end
    // goes after it, ahead of the last line.
    Lines expected = kWalk;
    expected.erase(expected.begin() + 4);
    expected.erase(expected.begin() + 1);
    expected.insert(expected.begin() + 7, "00000600 00002 0001 03 000000 903c50");
    expected.insert(expected.begin() + 9, "00000836 00005 0001 04 000000 803c00");
    EXPECT_EQ(linesOf(ed.pEvents), expected);
    // next follows the new order: after the moved c comes the note end at 716.
    ed.next(false, 0);
    EXPECT_EQ(currentLine(), kWalk[9]);

    // The same tick leaves the order as it is, also for the lines of one tick.
    ed.pEvents->clear_and_free();
    // pe is cleared because it pointed into the emptied list.
    ed.pe = nullptr;
    open(kWalk);
    // One next from the c reaches the e on channel 2, the middle line of tick 0.
    ed.next(false, 0);  // e of the chord
    b = shown();
    b.velocity = "90";
    ASSERT_EQ(ed.modify(b), "");
    expected = kWalk;
    // Velocity 90 is 0x5a, and the e keeps its place between the c and the g.
    expected[2] = eventLine(0, 3, "91405a");
    EXPECT_EQ(linesOf(ed.pEvents), expected);
}

// A note c of channel 1 (0 to 236) between a tempo and the song's end, and
// a d of channel 2 after it.
const Lines kNote = {kTempo,
                     eventLine(0, 2, "903c50"),
                     eventLine(236, 3, "803c00"),
                     eventLine(240, 4, "913e50"),
                     eventLine(476, 5, "813e00"),
                     eventLine(960, 6, "ff2f00")};

// Each case starts a fresh editor on kNote and passes startAt note events before modify.
TEST_F(EventEditingTest, ModifyKeepsTheNoteWhole) {
    struct Case {
        const char* name;
        int startAt;  // note events to pass with Next
        const char* note;
        const char* velocity;
        const char* channel;
        const char* tick;
        Lines expected;       // the list afterwards
        const char* current;  // the current line afterwards
    } cases[] = {
        {"pitch of the note-on",
         0,
         "64",
         "80",
         "1",
         "0",
         {kTempo, eventLine(0, 2, "904050"), eventLine(236, 3, "804000"), kNote[3], kNote[4],
          kNote[5]},
         "00000000 00002 0001 01 000000 904050"},
        {"channel of the note-on",
         0,
         "60",
         "80",
         "2",
         "0",
         {kTempo, eventLine(0, 2, "913c50"), eventLine(236, 3, "813c00"), kNote[3], kNote[4],
          kNote[5]},
         "00000000 00002 0001 01 000000 913c50"},
        {"velocity of the note-on alone",
         0,
         "60",
         "100",
         "1",
         "0",
         {kTempo, eventLine(0, 2, "903c64"), kNote[2], kNote[3], kNote[4], kNote[5]},
         "00000000 00002 0001 01 000000 903c64"},
        {"later tick: the end keeps the length",
         0,
         "60",
         "80",
         "1",
         "600",
         {kTempo, kNote[3], kNote[4], "00000600 00002 0001 03 000000 903c50",
          "00000836 00003 0001 04 000000 803c00", kNote[5]},
         "00000600 00002 0001 03 000000 903c50"},
        {"pitch of the note-off",
         1,
         "64",
         "0",
         "1",
         "236",
         {kTempo, eventLine(0, 2, "904050"), eventLine(236, 3, "804000"), kNote[3], kNote[4],
          kNote[5]},
         "00000236 00003 0001 01 000000 804000"},
        {"tick of the note-off: a longer note",
         1,
         "60",
         "0",
         "1",
         "500",
         {kTempo, kNote[1], kNote[3], kNote[4], "00000500 00003 0001 03 000000 803c00", kNote[5]},
         "00000500 00003 0001 03 000000 803c00"},
        {"note-off before its note-on", 3, "62", "0", "2", "100", kNote,
         "00000476 00005 0001 02 000000 813e00"},
        {"end past the last tick", 0, "60", "80", "1", "99999990", kNote,
         "00000000 00002 0001 01 000000 903c50"},
        {"channel 17", 0, "64", "80", "17", "0", kNote, "00000000 00002 0001 01 000000 903c50"},
    };
    // Changing the pitch or channel of either line of a note changes both lines, while velocity
    // stays on the note-on alone. A later tick of 600 moves the end to 836, keeping the 236-tick
    // length; both land past the d, and the counts 2 and 3 stay. A note-off moved to 100, before
    // its note-on at 240, an end past 99999999, and channel 17 are all refused.
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, kNote));
        // next counts note events only: startAt 1 reaches the c's end at 236, and 3 reaches the
        // d's end at 476.
        for (int i = 0; i < c.startAt; ++i) e.next(false, 0);
        EventBoxes b;
        b.note = c.note;
        b.velocity = c.velocity;
        b.channel = c.channel;
        b.tick = c.tick;
        std::string error = e.modify(b);
        // Every refused case expects kNote unchanged and every accepted one a changed list, so
        // comparing with kNote tells which kind the case is.
        EXPECT_EQ(error.empty(), c.expected != kNote) << c.name << ": " << error;
        EXPECT_EQ(linesOf(e.pEvents), c.expected) << c.name;
        ASSERT_NE(e.pe, nullptr) << c.name;
        EXPECT_EQ(std::string(e.pe->content), c.current) << c.name;
    }
}

// Three notes c: A 0-240, B 480-716, C 1000-1236. A note moved where
// another c ends or starts is neither cut at once nor cuts the other.
TEST_F(EventEditingTest, AMovedNoteMeetsOtherNotesOfItsPitchWhole) {
    // Three c notes on channel 1; each case moves one of them into contact with B.
    const Lines song = {eventLine(0, 1, "903c50"),    eventLine(240, 2, "803c00"),
                        eventLine(480, 3, "903c50"),  eventLine(716, 4, "803c00"),
                        eventLine(1000, 5, "903c50"), eventLine(1236, 6, "803c00")};
    struct Case {
        const char* name;
        int startAt;
        const char* tick;
        Lines expected;
    } cases[] = {
        {"A starts where B ends",
         0,
         "716",
         {song[2], song[3], "00000716 00004 0001 03 000000 903c50",
          "00000956 00002 0001 04 000000 803c00", song[4], song[5]}},
        {"C ends where B starts",
         4,
         "244",
         {song[0], song[1], "00000244 00005 0001 02 000000 903c50",
          "00000480 00003 0001 03 000000 803c00", song[2], song[3]}},
    };
    // For A moved to 716, A keeps its 240-tick length and ends at 956. Its note-on takes count 4
    // from B's end at 716 and stays after that end, while its end keeps A's count 2. For C moved
    // to 244, the end falls on 480 with count 3, B's note-on's count, and stays before it.
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, song));
        for (int i = 0; i < c.startAt; ++i) e.next(false, 0);
        EventBoxes b;
        b.note = "60";
        b.velocity = "80";
        b.tick = c.tick;
        // Only note, velocity and tick are given; the empty boxes are skipped.
        ASSERT_EQ(e.modify(b), "") << c.name;
        EXPECT_EQ(linesOf(e.pEvents), c.expected) << c.name;
        // A later sort keeps that order.
        e.pe = e.pEvents->get_end();
        EventBoxes last;
        last.tick = "2000";
        last.note = "60";
        last.velocity = "0";
        ASSERT_EQ(e.modify(last), "") << c.name;
        Lines got = linesOf(e.pEvents);
        // The moved line is dropped from both lists before they are compared.
        got.pop_back();
        Lines before(c.expected.begin(), c.expected.end() - 1);
        EXPECT_EQ(got, before) << c.name;
    }
}

TEST_F(EventEditingTest, ALineThatEndsANoteKeepsVelocity0) {
    open({eventLine(0, 1, "903c50"), eventLine(236, 2, "903c00")});
    ed.next(false, 0);
    EventBoxes b = shown();
    b.velocity = "64";
    // Giving velocity 64 to a note-on of velocity 0 that ends a note is refused, and the line
    // stays as loaded.
    EXPECT_NE(ed.modify(b), "");
    EXPECT_EQ(currentLine(), eventLine(236, 2, "903c00"));
}

// Insert with nothing current makes the new note current, never another
// line; Delete then takes that note away whole and leaves the rest.
TEST_F(EventEditingTest, InsertWithNothingCurrentThenDelete) {
    // One song has no note events at all; the other has a single note that Next passes.
    struct Case {
        const char* name;
        Lines song;
    } cases[] = {
        {"tempo only", {kTempo}},
        {"after Next past the last note",
         {kTempo, eventLine(0, 2, "903c50"), eventLine(236, 3, "803c00")}},
    };
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, c.song));
        while (e.pe != nullptr) e.next(false, 0);
        // Only the tick is given, so note 65, velocity 85 and channel 1 are defaults. 480 is 2
        // whole beats, so beat 3, and the end at 720 is beat 4; both go after every loaded line.
        EventBoxes b;
        b.tick = "480";
        ASSERT_EQ(e.insert(b), "") << c.name;
        ASSERT_NE(e.pe, nullptr) << c.name;
        EXPECT_EQ(std::string(e.pe->content), "00000480 00000 0001 03 000000 904155") << c.name;
        Lines with = c.song;
        with.push_back("00000480 00000 0001 03 000000 904155");
        with.push_back("00000720 00000 0001 04 000000 804155");
        EXPECT_EQ(linesOf(e.pEvents), with) << c.name;
        // remove on the inserted note-on takes its end too, and with no note event after it
        // nothing is current.
        e.remove();
        EXPECT_EQ(e.pe, nullptr) << c.name;
        EXPECT_EQ(linesOf(e.pEvents), c.song) << c.name;
        // Delete with nothing current deletes nothing.
        e.remove();
        // With nothing current, remove leaves the list unchanged.
        EXPECT_EQ(linesOf(e.pEvents), c.song) << c.name;
    }
    // Only note events are modified, whatever is current.
    open(kNote);
    // The first line is the tempo line, made current by hand.
    ed.pe = ed.pEvents->get_start();
    // modify on a line that is no note event is refused, and the list keeps its lines.
    EXPECT_NE(ed.modify(EventBoxes()), "");
    EXPECT_EQ(linesOf(ed.pEvents), kNote);
}

// Inserts at tick 1000 among lines of that tick from the file: a c from 960 to 1196 and a d from
// 1000 to 1236.
TEST_F(EventEditingTest, InsertAddsTheNoteAndItsEndAtTheirTicks) {
    const Lines song = {kTempo,
                        eventLine(960, 2, "903c50"),
                        eventLine(1000, 3, "903e50"),
                        eventLine(1000, 4, "c005"),
                        eventLine(1196, 5, "803c00"),
                        eventLine(1236, 6, "803e00")};
    struct Case {
        const char* name;
        const char* type;
        const char* velocity;
        Lines added;  // in list order
    } cases[] = {
        {"note",
         "Note On",
         "85",
         {"00001000 00000 0002 01 000000 904155", "00001240 00000 0002 02 000000 804155"}},
        {"note-off only", "Off", "85", {"00001000 00000 0002 01 000000 804155"}},
        {"note-on of velocity 0", "On", "0", {"00001000 00000 0002 01 000000 904100"}},
    };
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, song));
        // One next from the c at 960.
        e.next(false, 0);  // e at 1000
        DL_ELEMENT* before = e.pe;
        EventBoxes b;  // tick 1000, note 65, velocity 85, channel 1
        // The bar and beat boxes do not place the line: its tick does.
        b.bar = "7";
        b.beat = "3";
        b.type = c.type;
        b.velocity = c.velocity;
        ASSERT_EQ(e.insert(b), "") << c.name;
        // insert leaves pe on the line that was current before.
        EXPECT_EQ(e.pe, before) << c.name;
        Lines got = linesOf(e.pEvents);
        // Before the lines of tick 1000 that came from the file.
        EXPECT_EQ(got[2], c.added[0]) << c.name;
        EXPECT_EQ(got[3], song[2]) << c.name;
        // Off adds only the note-off, and a note-on of velocity 0 adds only itself: neither gets
        // an end.
        if (c.added.size() == 2) {
            EXPECT_EQ(got[6], song[5]) << c.name;
            EXPECT_EQ(got[7], c.added[1]) << c.name;
        }
        EXPECT_EQ(got.size(), song.size() + c.added.size()) << c.name;
    }
}

TEST_F(EventEditingTest, AnInsertedNoteStartsAfterTheEndOfAnEarlierNoteOfItsPitch) {
    // The note c ends at 1000 where the new c starts; the d and the c of
    // channel 2 end there too.
    const Lines song = {eventLine(760, 1, "903c50"),  eventLine(760, 2, "913c50"),
                        eventLine(1000, 3, "803c00"), eventLine(1000, 4, "813c00"),
                        eventLine(1000, 5, "903e00"), eventLine(1000, 6, "903c00"),
                        eventLine(1000, 7, "904050")};
    // Only the note is given, so the tick is the default 1000.
    open(song);
    EventBoxes b;
    b.note = "60";
    ASSERT_EQ(ed.insert(b), "");
    Lines got = linesOf(ed.pEvents);
    Lines expected = song;
    // After the last line of tick 1000 that ends a c of channel 1 (a note-on of
    // velocity 0 counts), with that line's count so that a sort keeps it there.
    expected.insert(expected.begin() + 6, "00001000 00006 0002 01 000000 903c55");
    // The end goes to 1240, after every loaded line, with count 0.
    expected.push_back("00001240 00000 0002 02 000000 803c55");
    EXPECT_EQ(got, expected);
    // A later re-sort keeps the order.
    ed.pe = ed.pEvents->get_start();
    EventBoxes m = shown();
    // Moving the c at 760 to 10 takes its end, the 803c00 at 1000 in place 2, along to 10 + 240 =
    // 250; counts 1 and 3 are kept. The new c stays after the velocity-0 line.
    m.tick = "10";
    ASSERT_EQ(ed.modify(m), "");
    got = linesOf(ed.pEvents);
    expected.erase(expected.begin() + 2);
    expected[0] = "00000010 00001 0001 01 000000 903c50";
    expected.insert(expected.begin() + 1, "00000250 00003 0001 02 000000 803c00");
    EXPECT_EQ(got, expected);
}

// Each refused insert must leave the loaded list as it was.
TEST_F(EventEditingTest, InsertRefusesValuesThatDoNotFitTheirColumns) {
    open({kTempo, eventLine(0, 2, "903c50"), eventLine(236, 3, "803c00")});
    Lines before = linesOf(ed.pEvents);
    struct Case {
        const char* tick;
        const char* channel;
        const char* note;
        const char* velocity;
    } cases[] = {
        {"100000000", "1", "65", "85"}, {"-1", "1", "65", "85"},    {"1000", "0", "65", "85"},
        {"1000", "17", "65", "85"},     {"1000", "1", "128", "85"}, {"1000", "1", "65", "128"},
        {"1000", "1", "65", "-1"},
    };
    // Refused: a nine-digit tick or one below 0, channel 0 or 17, note 128, and velocity 128 or
    // -1.
    for (const Case& c : cases) {
        EventBoxes b;
        b.tick = c.tick;
        b.channel = c.channel;
        b.note = c.note;
        b.velocity = c.velocity;
        EXPECT_NE(ed.insert(b), "")
            << c.tick << " " << c.channel << " " << c.note << " " << c.velocity;
        EXPECT_EQ(linesOf(ed.pEvents), before);
    }
    // The largest values that fit.
    EventBoxes b;
    // Eight digits is the widest tick, four the widest bar, and seven bits the largest note and
    // velocity.
    b.tick = "99999999";
    b.bar = "9999";
    b.beat = "99";
    b.note = "127";
    b.velocity = "127";
    ASSERT_EQ(ed.insert(b), "");
    Lines got = linesOf(ed.pEvents);
    // Beat 03 follows from the tick: 99999999 / 240 is 416666 whole beats, and 416666 mod 4 is 2,
    // so beat 3.
    EXPECT_EQ(got[got.size() - 2], "99999999 00000 9999 03 000000 907f7f");
    // The end lands on the same tick as its note-on, not 240 later.
    EXPECT_EQ(got.back(), "99999999 00000 9999 03 000000 807f7f");
}

// A box that holds anything but one number is refused with its own text by
// Modify and Insert alike, and nothing changes; a box holding nothing is not.
TEST_F(EventEditingTest, BoxesThatHoldNoNumberAreRefused) {
    // box points to the member of EventBoxes that gets the bad text.
    struct Case {
        wxString EventBoxes::*box;
        const char* typed;
        const char* error;
    } cases[] = {
        {&EventBoxes::velocity, "12x", "Error: velocity must be numeric"},
        {&EventBoxes::velocity, "1-2", "Error: velocity must be numeric"},
        {&EventBoxes::velocity, "-", "Error: velocity must be numeric"},
        {&EventBoxes::velocity, " 90", "Error: velocity must be numeric"},
        {&EventBoxes::note, "6o", "Error: note number must be numeric"},
        {&EventBoxes::channel, "2-3", "Error: channel must be numeric"},
        {&EventBoxes::tick, "480.5", "Error: tick must be numeric"},
    };
    for (const Case& c : cases) {
        // SCOPED_TRACE tags every failure in this round with the typed text.
        SCOPED_TRACE(c.typed);
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, {kTempo, kExample}));
        const Lines before = linesOf(e.pEvents);
        EventBoxes b;
        b.tick = "480";
        b.note = "60";
        b.velocity = "80";
        // Writes the bad text into the chosen box through the member pointer.
        b.*c.box = c.typed;
        // The same boxes go to modify and then to insert, and each refuses them with the box's own
        // text. A leading blank, as in " 90", is refused too.
        EXPECT_EQ(e.modify(b), c.error);
        EXPECT_EQ(e.insert(b), c.error);
        // Neither call changed the list.
        EXPECT_EQ(linesOf(e.pEvents), before);
    }
}

TEST_F(EventEditingTest, DeleteTakesTheWholeNoteAndMovesToTheNextNoteEvent) {
    struct Case {
        const char* name;
        Lines song;
        int startAt;          // note events to pass with Next
        Lines after;          // the list afterwards
        const char* current;  // the current line afterwards, "" none
    } cases[] = {
        {"on the note-on", kNote, 0, {kTempo, kNote[3], kNote[4], kNote[5]}, kNote[3].c_str()},
        {"on the note-off", kNote, 1, {kTempo, kNote[3], kNote[4], kNote[5]}, kNote[3].c_str()},
        {"on the last note's end", kNote, 3, {kTempo, kNote[1], kNote[2], kNote[5]}, ""},
        {"on an end as a note-on of velocity 0",
         kWalk,
         7,
         {kWalk[0], kWalk[1], kWalk[2], kWalk[3], kWalk[4], kWalk[5], kWalk[6], kWalk[7],
          kWalk[10]},
         ""},
        {"a chord note on another channel",
         kWalk,
         1,
         {kWalk[0], kWalk[1], kWalk[3], kWalk[4], kWalk[6], kWalk[7], kWalk[8], kWalk[9],
          kWalk[10]},
         kWalk[3].c_str()},
        {"a note-on without end",
         {kTempo, eventLine(0, 2, "903c50"), eventLine(240, 3, "903e50"),
          eventLine(476, 4, "803e00")},
         0,
         {kTempo, eventLine(240, 3, "903e50"), eventLine(476, 4, "803e00")},
         "00000240 00003 0001 02 000000 903e50"},
        {"a note-off without note-on",
         {kTempo, eventLine(100, 2, "803c00"), eventLine(240, 3, "903e50"),
          eventLine(476, 4, "803e00")},
         0,
         {kTempo, eventLine(240, 3, "903e50"), eventLine(476, 4, "803e00")},
         "00000240 00003 0001 02 000000 903e50"},
    };
    // Deleting either line of a note takes both lines and moves to the next note event, here the
    // d's note-on. On the d's end nothing follows, so nothing is current. In kWalk, seven nexts
    // reach the velocity-0 end at 716, which goes together with its note-on at 480. The chord's e
    // takes only its own end, leaving the g current. A note-on with no end, or an end with no
    // note-on, goes alone.
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, c.song));
        for (int i = 0; i < c.startAt; ++i) e.next(false, 0);
        e.remove();
        EXPECT_EQ(linesOf(e.pEvents), c.after) << c.name;
        // An empty text stands for nothing current.
        EXPECT_EQ(std::string(e.pe ? e.pe->content : ""), c.current) << c.name;
    }
}

// At division 240 in 4/4, a bar is 960 ticks and a beat 240.
TEST_F(EventEditingTest, NewBarFindsTheFirstNoteEventAtOrAfterTheBarAndBeat) {
    const Lines song = {kTempo,
                        eventLine(0, 2, "903c50"),
                        eventLine(236, 3, "803c00"),
                        eventLine(960, 4, "b00740"),   // bar 2, beat 1
                        eventLine(1200, 5, "903e50"),  // bar 2, beat 2
                        eventLine(1436, 6, "803e00"),
                        eventLine(1920, 7, "904050"),  // bar 3, beat 1
                        eventLine(2156, 8, "804000"),
                        eventLine(2880, 9, "ff2f00")};  // bar 4
    open(song);
    struct Case {
        unsigned bar, beat;
        int expected;
    } cases[] = {{1, 1, 1}, {0, 0, 1}, {2, 1, 4},  {2, 2, 4},
                 {2, 3, 6}, {3, 1, 6}, {3, 2, -1}, {9, 1, -1}};
    // Bar 2 beat 1 is tick 960, where only a controller stands, so the d at 1200 is found. 2:3 is
    // 1440, after the d's end at 1436, so the e at 1920 is found. 3:2 is 2160, after the last note
    // event at 2156, so none is found. 0:0 lands on the first note.
    for (const Case& c : cases) {
        ed.newBar(c.bar, c.beat);
        EXPECT_EQ(current(), c.expected) << c.bar << ":" << c.beat;
    }
}

// Bars of several signatures, numbered as the server numbers them: 4/4, 4/4,
// 3/4, 6/8, 5/4, 4/4, 15/8, 4/4, and the end in bar 9. A short note stands on
// the last beat of bars 3, 4, 5 and 7 and on the first beat of the bar after.
Lines mixedMeterSong() {
    // Bars start at ticks 0, 960, 1920, 2640, 3360, 4560, 5520, 7320 and 8280, with a beat of 240
    // ticks, or 120 in the eighth-note bars. For example, the 6/8 bar 4 starts at 2640, so its
    // beat 6 is 2640 + 5 × 120 = 3240.
    const std::pair<unsigned long, const char*> lines[] = {
        {0, "ff580404021808"},    {1920, "ff580403021808"}, {2400, "903c50"},
        {2460, "803c00"},         {2640, "ff580406031808"}, {2640, "903e50"},
        {2700, "803e00"},         {3240, "904050"},         {3300, "804000"},
        {3360, "ff580405021808"}, {3360, "904150"},         {3420, "804100"},
        {4320, "904350"},         {4380, "804300"},         {4560, "ff580404021808"},
        {4560, "904550"},         {4620, "804500"},         {5520, "ff58040f031808"},
        {7200, "904750"},         {7260, "804700"},         {7320, "ff580404021808"},
        {7320, "904850"},         {7380, "804800"},         {8280, "ff2f00"}};
    DL_LIST list;
    unsigned count = 0;
    // Counts run from 0 in list order, so each signature line comes before the note-on of its
    // tick.
    for (const auto& l : lines) list.append(eventLine(l.first, count++, l.second).c_str());
    // addBarBeat fills the bar and beat columns from division 240 and a starting 4/4.
    midiUtils::addBarBeat(&list, 240, 4, 4);
    return linesOf(&list);
}

// A beat past its bar's last is refused with the inserting dialogs' notice
// and nothing moves; the bar's last beat is taken. A bar past the song takes
// any beat, as it always did.
TEST_F(EventEditingTest, NewBarRefusesABeatItsBarLacks) {
    const Lines song = mixedMeterSong();
    open(song);
    struct Case {
        const char* name;
        unsigned bar, beat;
        const char* refusal;  // nullptr: moves
        const char* shown;    // bar:beat of the note-on shown, "" none
    } cases[] = {
        {"4/4 before the first change", 2, 5, "beat must be in range 1 - 4", nullptr},
        {"3/4", 3, 4, "beat must be in range 1 - 3", nullptr},
        {"6/8", 4, 7, "beat must be in range 1 - 6", nullptr},
        {"5/4", 5, 6, "beat must be in range 1 - 5", nullptr},
        {"15/8", 7, 16, "beat must be in range 1 - 15", nullptr},
        {"the song's last bar", 9, 5, "beat must be in range 1 - 4", nullptr},
        {"last beat of 3/4", 3, 3, nullptr, "3:3"},
        {"last beat of 6/8", 4, 6, nullptr, "4:6"},
        {"last beat of 5/4", 5, 5, nullptr, "5:5"},
        {"last beat of 15/8", 7, 15, nullptr, "7:15"},
        {"past the song", 10, 7, nullptr, ""},
    };
    for (const Case& c : cases) {
        // Every case starts from the first note event, so a refusal can be seen to leave pe where
        // it was.
        ed.pe = nullptr;
        ed.next(false, 0);
        DL_ELEMENT* before = ed.pe;
        CheckNotices notices = ed.newBar(c.bar, c.beat);
        if (c.refusal) {
            // A refusal is one notice whose range names the beat count of that bar.
            EXPECT_EQ(notices, CheckNotices{syntaxNotice(c.refusal)}) << c.name;
            EXPECT_EQ(ed.pe, before) << c.name;
        } else {
            EXPECT_TRUE(notices.empty()) << c.name;
            std::string at;
            if (ed.pe != nullptr) {
                EventView v = viewOf(ed.pe->content);
                EXPECT_EQ(v.type, "On") << c.name;
                at = std::string(v.bar.utf8_str()) + ":" + std::string(v.beat.utf8_str());
            }
            // Bar 10 lies past the song's end in bar 9, so beat 7 is taken and no note-on is
            // found.
            EXPECT_EQ(at, c.shown) << c.name;
        }
        // newBar never changes the list.
        EXPECT_EQ(linesOf(ed.pEvents), song) << c.name;
    }
}

// NewBar takes one whole number from each box, blanks around it allowed.
TEST(NewBarPosition, WholeNumbersOrAnError) {
    struct Case {
        const char* bar;
        const char* beat;
        const char* error;
        unsigned wantBar, wantBeat;
    } cases[] = {
        {"2", "3", "", 2, 3},
        {" 2 ", "\t3", "", 2, 3},
        {"0", "0", "", 0, 0},
        {"2-3", "1", "Error: bar must be numeric", 0, 0},
        {"+2", "1", "Error: bar must be numeric", 0, 0},
        {"", "1", "Error: bar must be numeric", 0, 0},
        {"2", "1-2", "Error: beat must be numeric", 0, 0},
        {"2", "2x", "Error: beat must be numeric", 0, 0},
        {"2", "", "Error: beat must be numeric", 0, 0},
        {"4294967298", "1", "Error: bar must be numeric", 0, 0},
    };
    // A leading plus sign, a trailing character or an empty box is refused. 4294967298 does not
    // fit a 32-bit unsigned and is refused as well.
    for (const Case& c : cases) {
        EventBoxes b;
        b.bar = c.bar;
        b.beat = c.beat;
        unsigned bar = 0, beat = 0;
        std::string error = newBarPosition(b, &bar, &beat);
        EXPECT_EQ(error, c.error) << c.bar << ":" << c.beat;
        // Values are checked only when no error came back.
        if (error.empty()) {
            EXPECT_EQ(bar, c.wantBar) << c.bar;
            EXPECT_EQ(beat, c.wantBeat) << c.beat;
        }
    }
}

// Each case passes startAt note events and calls legato there; pe must stay on that line either
// way.
TEST_F(EventEditingTest, LegatoJoinsTwoNotesOfOnePitchOrChangesNothing) {
    const Lines joinable = {eventLine(0, 1, "903c50"), eventLine(236, 2, "803c00"),
                            eventLine(240, 3, "903c50"), eventLine(476, 4, "803c00")};
    struct Case {
        const char* name;
        Lines song;
        int startAt;  // note events to pass with Next
        const char* result;
        Lines after;  // when joined
    } cases[] = {
        {"joined", joinable, 0, LEGATO_OK, {joinable[0], joinable[3]}},
        {"overlapping notes: one note to the later end",
         {eventLine(0, 1, "903c50"), eventLine(240, 2, "903c50"), eventLine(300, 3, "803c00"),
          eventLine(476, 4, "803c00")},
         0,
         LEGATO_OK,
         {eventLine(0, 1, "903c50"), eventLine(476, 4, "803c00")}},
        {"joined over a note-off that comes later",
         {eventLine(0, 1, "903c50"), eventLine(240, 2, "903c50"), eventLine(476, 3, "903c00")},
         0,
         LEGATO_OK,
         {eventLine(0, 1, "903c50"), eventLine(476, 3, "903c00")}},
        {"on a note-off", joinable, 1, LEGATO_NOT_ON_NOTE_ON, {}},
        {"on a note-on of velocity 0",
         {eventLine(0, 1, "903c00"), eventLine(240, 2, "903c50")},
         0,
         LEGATO_NOT_ON_NOTE_ON,
         {}},
        {"no next note",
         {eventLine(0, 1, "903c50"), eventLine(236, 2, "803c00")},
         0,
         LEGATO_NO_NEXT,
         {}},
        {"next note on another channel",
         {eventLine(0, 1, "903c50"), eventLine(236, 2, "803c00"), eventLine(240, 3, "913c50")},
         0,
         LEGATO_NO_NEXT,
         {}},
        {"another pitch",
         {eventLine(0, 1, "903c50"), eventLine(236, 2, "803c00"), eventLine(240, 3, "903e50")},
         0,
         LEGATO_NOT_SAME,
         {}},
        {"no note-off",
         {eventLine(0, 1, "903c50"), eventLine(240, 2, "903c50")},
         0,
         LEGATO_NO_NOTE_OFF,
         {}},
    };
    // Joining keeps the first note-on and the later of the two ends, and drops the lines between:
    // in the joinable song, the end at 236 and the note-on at 240 go. The note looked for is the
    // next note-on on the same channel: one on another channel counts as none, and one of another
    // pitch is refused as not the same. Two note-ons with no end are refused.
    for (const Case& c : cases) {
        EventEditing e;
        ASSERT_NO_FATAL_FAILURE(openIn(e, c.song));
        for (int i = 0; i < c.startAt; ++i) e.next(false, 0);
        DL_ELEMENT* at = e.pe;
        EXPECT_EQ(e.legato(), c.result) << c.name;
        EXPECT_EQ(e.pe, at) << c.name;
        // The result is compared with LEGATO_OK as text.
        if (std::string(c.result) == LEGATO_OK) {
            EXPECT_EQ(linesOf(e.pEvents), c.after) << c.name;
        } else {
            // Any refusal leaves the song as loaded.
            EXPECT_EQ(linesOf(e.pEvents), c.song) << c.name;
        }
    }
}

TEST_F(EventEditingTest, WriteKeepsTheListsOrderAndAFailedWriteSaysSo) {
    open(kWalk, 480, 2);
    std::string out = dir + "/_quorin2_.dmp";
    ASSERT_EQ(ed.write(out.c_str()), 0);
    int division = 0, tracks = 0;
    // The lines come back in the list's order, and the header keeps division 480 and two tracks.
    EXPECT_EQ(eventtest::readDumpFile(out, &division, &tracks), kWalk);
    EXPECT_EQ(division, 480);
    EXPECT_EQ(tracks, 2);
    // A folder that does not exist makes write return below 0.
    EXPECT_LT(ed.write((dir + "/no folder/_quorin2_.dmp").c_str()), 0);
}

// Lines past the 99,999th carry the count 99999: at equal ticks only their
// place in the file orders them, also after every re-sort.
TEST_F(EventEditingTest, LinesPastTheCountLimitKeepTheirOrder) {
    // 50005 notes give 100010 lines, plus six in the tail, so every line from count MAX_COUNT on
    // carries that same count.
    const unsigned kNotes = 50005;
    Lines song;
    song.reserve(2 * kNotes + 1);
    unsigned count = 0;
    auto add = [&](unsigned long tick, const char* bytes) {
        song.push_back(
            eventLine(tick, count < midiUtils::MAX_COUNT ? count : midiUtils::MAX_COUNT, bytes));
        ++count;
    };
    for (unsigned i = 0; i < kNotes; ++i) {
        // Each note lasts 4 ticks, and a new one starts every 8 ticks.
        add(i * 8UL, "903c50");
        add(i * 8UL + 4, "803c00");
    }
    // A note-off, then a new note of the same pitch and a chord note at one
    // tick: a sort by the whole text would put them in another order.
    unsigned long last = kNotes * 8UL;
    // last is 50005 × 8 = 400040.
    add(last, "903c50");
    add(last, "903e50");
    add(last + 100, "903e00");
    add(last + 100, "903c00");
    add(last + 100, "903c50");
    add(last + 200, "803c00");
    open(song);
    // size() returns a long, so the expected count is cast to match.
    ASSERT_EQ(ed.pEvents->size(), static_cast<long>(song.size()));

    // Moving the first note to a later tick re-sorts the whole list.
    EventBoxes b = shown();
    // The first c moves from 0 to 1. Its end keeps the 4-tick length and lands on 5, and both
    // lines keep counts 0 and 1.
    b.tick = "1";
    ASSERT_EQ(ed.modify(b), "");
    Lines got = linesOf(ed.pEvents);
    Lines expected = song;
    expected[0] = "00000001 00000 0001 01 000000 903c50";
    expected[1] = "00000005 00001 0001 01 000000 803c00";
    EXPECT_EQ(got, expected);

    // Insert at the tick of the tail: the new note goes before the file's
    // lines and after the end of the c that ends there.
    ed.newBar(midiUtils::getBar(song[song.size() - 4].c_str()), 1);
    EventBoxes ins;
    // insert places the note by this tick; the bar box of 1 does not move it.
    ins.tick = std::to_string(last + 100);
    ins.note = "60";
    ins.bar = "1";
    ASSERT_EQ(ed.insert(ins), "");
    got = linesOf(ed.pEvents);
    ASSERT_EQ(got.size(), song.size() + 2);
    Lines tail(got.end() - 8, got.end());
    char on[64], off[64];
    // last + 100 = 400140 is 1667 whole beats, and 1667 / 4 is 416 remainder 3, so bar 417 beat 4.
    // The note-on takes count 99999 from the c's velocity-0 end that it follows.
    snprintf(on, sizeof on, "%08lu 99999 0417 04 000000 903c55", last + 100);
    // The end at 400140 + 240 = 400380 is 1668 whole beats: bar 418 beat 1, count 0.
    snprintf(off, sizeof off, "%08lu 00000 0418 01 000000 803c55", last + 340);
    // The new note-on sits between the c's velocity-0 end and the new c of that tick. Its end
    // comes last, after the c's end at last + 200.
    Lines expectedTail = {song[song.size() - 6],
                          song[song.size() - 5],
                          song[song.size() - 4],
                          song[song.size() - 3],
                          on,
                          song[song.size() - 2],
                          song.back(),
                          off};
    EXPECT_EQ(tail, expectedTail);

    // Next reaches the last lines in their order.
    ed.pe = nullptr;
    // With nothing current, previous lands on the last note event, the new end.
    ed.previous(false, 0);
    EXPECT_EQ(currentLine(), off);
    // The note event before it is the c's end at last + 200.
    ed.previous(false, 0);
    EXPECT_EQ(currentLine(), song.back());
}

}  // namespace
