// The event editor's and the event creator's dumps against the real command
// server: the editor reads what TEMP_DUMP wrote, and FILE takes what the
// editor and the creator wrote as the new song.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/dvli.h"
#include "dialogs/EventChecks.h"
#include "dialogs/EventCreation.h"
#include "dialogs/EventEditing.h"
#include "engine/barbeats.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "platform/named_event.h"
#include "tests/dialogs/event_dumps.h"
#include "tests/engine/frame_client.h"

namespace {

using eventtest::eventLine;
using eventtest::Lines;
using Replies = std::vector<std::string>;

// Each test gets its own harness, and SetUp stops the test at once if the server does not start,
// so no command below runs against a dead server.
class EditorServer : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(h.start(), 0); }

    // FILE of path, and the song's lines once the server took it.
    Lines load(const std::string& path) {
        // Only the first reply line is checked. The returned lines come from the server's own
        // event list, so callers compare what the server holds rather than what the file said.
        EXPECT_EQ(h.cmd("FILE=" + path).at(0), "OK=File accepted=" + path);
        return eventtest::linesOf(h.server->pMidi->events);
    }

    testutil::ServerHarness h;
};

TEST_F(EditorServer, AnEditedTemporaryDumpLoadsAsTheNewSong) {
    // A time-signature meta event at tick 0, two notes and the end-of-track event at 1920. The
    // dump is written with 480 and 2, which the division and NOTRACKS checks at the end expect
    // back.
    const Lines song = {eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c50"),
                        eventLine(236, 3, "803c00"),       eventLine(960, 4, "903e50"),
                        eventLine(1196, 5, "803e00"),      eventLine(1920, 6, "ff2f00")};
    std::string original = h.path("song.dmp");
    ASSERT_NO_FATAL_FAILURE(eventtest::writeDumpFile(original, song, 480, 2));
    load(original);

    platform::NamedEvent editorEvent("EditorEvent");
    // The event is reset before TEMP_DUMP, so a wait with zero timeout can only succeed if the
    // server signalled it for this command.
    editorEvent.reset();
    std::string temp = h.path("_quorin1_.dmp");
    EXPECT_EQ(h.cmd("TEMP_DUMP=" + temp), Replies{"POK=TempFn=" + temp});
    EXPECT_TRUE(editorEvent.wait(0));

    EventEditing e;
    // A positive return means the editor read the temporary dump.
    ASSERT_GT(e.load(temp.c_str()), 0);
    EXPECT_EQ(e.division, 480);
    EventBoxes b;
    b.tick = "480";
    b.note = "67";
    // An empty string means the insert was accepted. The inserted note adds two events to the
    // song, hence the size of the song plus 2 after reloading.
    ASSERT_EQ(e.insert(b), "");
    std::string result = h.path("_quorin2_.dmp");
    ASSERT_EQ(e.write(result.c_str()), 0);

    Lines loaded = load(result);
    // The server must hold exactly the editor's events, in the same order.
    EXPECT_EQ(loaded, eventtest::linesOf(e.pEvents));
    EXPECT_EQ(loaded.size(), song.size() + 2);
    EXPECT_EQ(h.server->pMidi->division, 480);
    EXPECT_EQ(h.cmd("NOTRACKS"), Replies{"OK=Number of tracks=2"});
}

// New bar counts the beats of a bar as the inserting dialogs count them from
// the same temporary dump, after the server has set the signatures.
TEST_F(EditorServer, NewBarTakesTheBeatsTheServersSignaturesGiveEachBar) {
    // A 4/4 signature, then a 60-tick note every 120 ticks up to tick 8640: 72 notes, or 144
    // events, before the end of track.
    Lines song = {eventLine(0, 0, "ff580404021808")};
    for (unsigned long tick = 0; tick < 8640; tick += 120) {
        song.push_back(eventLine(tick, static_cast<unsigned>(song.size()), "903c50"));
        song.push_back(eventLine(tick + 60, static_cast<unsigned>(song.size()), "803c00"));
    }
    song.push_back(eventLine(8640, static_cast<unsigned>(song.size()), "ff2f00"));
    std::string original = h.path("song.dmp");
    ASSERT_NO_FATAL_FAILURE(eventtest::writeDumpFile(original, song));
    load(original);
    // Bars 3 to 8 get their own signatures. Bar 2 keeps the 4/4 set at tick 0.
    for (const char* signature : {"3,3/4", "4,6/8", "5,5/4", "6,4/4", "7,15/8", "8,4/4"}) {
        EXPECT_EQ(h.cmd(std::string("SETMEASURE=") + signature),
                  Replies{std::string("OK=MakeMeasureEvent=") + signature});
    }
    std::string temp = h.path("_quorin1_.dmp");
    ASSERT_EQ(h.cmd("TEMP_DUMP=" + temp), Replies{"POK=TempFn=" + temp});
    BarBeats dialogs;
    ASSERT_TRUE(dialogs.readDump(temp.c_str()));
    EventEditing e;
    ASSERT_GT(e.load(temp.c_str()), 0);

    struct Case {
        unsigned bar, lastBeat;
    } cases[] = {{2, 4}, {3, 3}, {4, 6}, {5, 5}, {6, 4}, {7, 15}, {8, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(dialogs.beatsIn(c.bar), c.lastBeat) << c.bar;
        // One beat past the end must give exactly one syntax notice, carrying the range text
        // BarBeats gives for that bar. The last beat itself must be accepted, and it must leave pe
        // on that bar and beat.
        EXPECT_EQ(e.newBar(c.bar, c.lastBeat + 1),
                  CheckNotices{syntaxNotice(dialogs.rangeText(c.bar))})
            << c.bar;
        EXPECT_TRUE(e.newBar(c.bar, c.lastBeat).empty()) << c.bar;
        ASSERT_NE(e.pe, nullptr) << c.bar;
        EXPECT_EQ(midiUtils::getBar(e.pe), c.bar) << c.bar;
        EXPECT_EQ(midiUtils::getBeat(e.pe), c.lastBeat) << c.bar;
    }
}

TEST_F(EditorServer, ACreatedSongLoadsWithItsBarsAndMeasure) {
    EventCreation c;
    CreatorBoxes b;
    b.repeat = "5";
    // The second argument true is Next. Five default quarter notes of 240 ticks run to 1200, past
    // the 960 ticks of one 4/4 bar, so the song has 2 bars.
    ASSERT_EQ(c.addGroup(b, true), "");
    b.note = "e";
    b.chord = true;
    // The chord group keeps repeat 5, adding five e notes from the start of the group before: 10 +
    // 10 = 20 events.
    ASSERT_EQ(c.addGroup(b, false), "");
    std::string path = h.path("_quorin7_.dmp");
    ASSERT_EQ(c.write(path.c_str()), 0);
    EXPECT_EQ(load(path).size(), 20u);
    EXPECT_EQ(h.cmd("NOBARS"), Replies{"OK=Nobars=2"});
    EXPECT_EQ(h.cmd("NOTRACKS"), Replies{"OK=Number of tracks=1"});
    EXPECT_EQ(h.cmd("MEASURE"), Replies{"OK=Measure=4/4"});
}

}  // namespace
