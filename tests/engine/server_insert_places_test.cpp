// Where the server's inserted events land on a song with an empty bar and a
// last note that sounds on past the asked place: at the asked bar and beat's
// own tick, ahead of that tick's notes, whether the song ends its notes with
// note-offs or with note-ons of velocity 0. Read back through DUMP and again
// after the dump is loaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/song_server.h"

namespace {

using testutil::eventLine;
using Lines = std::vector<std::string>;
using Replies = std::vector<std::string>;

// Division 240, 4/4, channel 1: C4 from 1:1 to 1:3, D4 from 4:1 to 4:3,
// nothing in bar 5, E4 from 6:1 held to 8:1. Each note ends with a note-off
// or, where zeroVelocityEnds, with a note-on of velocity 0.
Lines songOf(bool zeroVelocityEnds) {
    const std::string off = zeroVelocityEnds ? "90" : "80";
    return {
        eventLine(0, 1, "903c40"),    eventLine(480, 2, off + "3c00"),
        eventLine(2880, 3, "903e40"), eventLine(3360, 4, off + "3e00"),
        eventLine(4800, 5, "904040"), eventLine(6720, 6, off + "4000"),
    };
}

class ServerInsertPlaces : public testutil::SongServerTest,
                           public ::testing::WithParamInterface<bool> {
protected:
    ServerInsertPlaces() : SongServerTest(songOf(GetParam()), 1, "1000000000000000") {}

    std::string noBars() {
        Replies r = h.cmd("NOBARS");
        return r.empty() ? "" : r[0];
    }
};

TEST_P(ServerInsertPlaces, EveryEventLandsAtTheAskedTick) {
    const Lines song = songOf(GetParam());
    auto at = [&song](size_t index, unsigned long tick, const std::string& bytes) {
        Lines l = song;
        l.insert(l.begin() + static_cast<long>(index), eventLine(tick, 0, bytes));
        return l;
    };
    struct Case {
        std::string command;
        Replies replies;
        Lines song;
    } cases[] = {
        // 5:2, a beat of the empty bar (tick 4080): not at 6:1's note.
        {"SETTEMPO=5:2:90", {"OK=MakeTempoEvent=5:2:90"}, at(4, 4080, "ff51030a2c2a")},
        {"ADDTEXT=Coda=5=2", {}, at(4, 4080, "ff0104436f6461")},
        {"ADDCONTROLLER=5:2,1,7,100", {"OK=ControllerEvents:=5:2,1,7,100"}, at(4, 4080, "b00764")},
        {"CHANGEPRG=5:2:1:5", {"OK=ChangePrg"}, at(4, 4080, "c004")},
        {"SETMEASURE=5,4/4", {"OK=MakeMeasureEvent=5,4/4"}, at(4, 3840, "ff580404021808")},
        // 7:2, after the last note's start while it sounds (tick 6000): not
        // where that note ends.
        {"SETTEMPO=7:2:90", {"OK=MakeTempoEvent=7:2:90"}, at(5, 6000, "ff51030a2c2a")},
        {"ADDTEXT=Fine=7=2", {}, at(5, 6000, "ff010446696e65")},
        {"ADDCONTROLLER=7:2,1,7,100", {"OK=ControllerEvents:=7:2,1,7,100"}, at(5, 6000, "b00764")},
        {"CHANGEPRG=7:2:1:5", {"OK=ChangePrg"}, at(5, 6000, "c004")},
        // Bar 7 in 2/2 keeps the bars where they were.
        {"SETMEASURE=7,2/2", {"OK=MakeMeasureEvent=7,2/2"}, at(5, 5760, "ff580402011808")},
        // The last note's end: ahead of it.
        {"SETTEMPO=8:1:90", {"OK=MakeTempoEvent=8:1:90"}, at(5, 6720, "ff51030a2c2a")},
    };
    const std::string saved = h.path("saved.dmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), c.replies);
        EXPECT_EQ(lines(), c.song);
        EXPECT_EQ(noBars(), "OK=Nobars=8");
        EXPECT_EQ(h.cmd("DUMP=" + saved), Replies{"POK=Written=" + saved});
        EXPECT_EQ(h.cmd("FILE=" + saved),
                  (Replies{"OK=File accepted=" + saved, "OK=ChannelsUsed=1000000000000000"}));
        EXPECT_EQ(lines(), c.song);
    }
}

// The refusals stay: a bar past the song, a beat that its bar lacks (also
// inside the song, where it would fall into a later bar).
TEST_P(ServerInsertPlaces, PlacesOutsideTheSongAreRefused) {
    struct Case {
        std::string command;
        std::string reply;
    } cases[] = {
        {"SETTEMPO=9:1:90", "ERROR=Invalid parameters=9:1:90"},
        {"SETTEMPO=5:5:90", "ERROR=Invalid parameters=5:5:90"},
        {"ADDTEXT=Coda=5=5", "ERROR=Invalid parameters=5"},
        {"ADDCONTROLLER=5:5,1,7,100", "ERROR=Invalid parameters=5:5,1,7,100"},
        {"CHANGEPRG=5:5:1:5", "ERROR=Invalid parameters=5:5:1:5"},
        {"CHANGEPRG=8:5:1:5", "ERROR=Invalid parameters=8:5:1:5"},
        {"SETMEASURE=9,3/4", "ERROR=Invalid parameters=9,3/4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        EXPECT_EQ(lines(), songOf(GetParam()));
    }
}

INSTANTIATE_TEST_SUITE_P(NoteEnds, ServerInsertPlaces, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ZeroVelocityNoteOns")
                                               : std::string("NoteOffs");
                         });

}  // namespace
