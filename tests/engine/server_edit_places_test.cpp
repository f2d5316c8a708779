// Where the server's edits land, on a small song whose second bar starts with
// a note-off ahead of the bar's first note and whose E4 sounds twice in a row:
// the inserted lines carry the bar and beat of their own tick, a time
// signature starts its bar, a late controller goes where it was asked,
// a lengthened note stops at the next note of its pitch, and texts the server
// cannot read whole change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/song_server.h"

namespace {

using testutil::eventLine;
using Lines = std::vector<std::string>;
using Replies = std::vector<std::string>;

// Division 240, 4/4. Channel 1, in this list order: C4 on 0, off 960 (0x80),
// D4 960 to 1200, E4 1200 to 1300, E4 1320 to 1440; the same notes on
// channel 2.
const Lines kSong = {
    eventLine(0, 1, "ff580404021808"), eventLine(0, 2, "903c40"),     eventLine(0, 3, "913c40"),
    eventLine(960, 4, "803c00"),       eventLine(960, 5, "813c00"),   eventLine(960, 6, "903e40"),
    eventLine(960, 7, "913e40"),       eventLine(1200, 8, "803e00"),  eventLine(1200, 9, "813e00"),
    eventLine(1200, 10, "904040"),     eventLine(1200, 11, "914040"), eventLine(1300, 12, "804000"),
    eventLine(1300, 13, "814000"),     eventLine(1320, 14, "904040"), eventLine(1320, 15, "914040"),
    eventLine(1440, 16, "804000"),     eventLine(1440, 17, "814000"),
};

// The song with line inserted before the line of index at.
Lines inserted(size_t at, const std::string& line) {
    Lines l = kSong;
    l.insert(l.begin() + static_cast<long>(at), line);
    return l;
}

class ServerEditPlaces : public testutil::SongServerTest {
protected:
    ServerEditPlaces() : SongServerTest(kSong, 1, "1100000000000000") {}

    std::string noBars() {
        Replies r = h.cmd("NOBARS");
        return r.empty() ? "" : r[0];
    }
};

TEST_F(ServerEditPlaces, TimeSignatureStartsItsBarBeforeAndAfterSortAndReload) {
    load();
    EXPECT_EQ(h.cmd("SETMEASURE=2,3/4"), Replies{"OK=MakeMeasureEvent=2,3/4"});
    Lines expected = inserted(3, eventLine(960, 0, "ff580403021808"));
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(noBars(), "OK=Nobars=2");

    // A legato of 100 % sorts and renumbers the song and changes no note.
    EXPECT_EQ(h.cmd("LEGATO=1:1,2:4,100,99"), Replies{"OK=Legato="});
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(noBars(), "OK=Nobars=2");

    std::string saved = h.path("saved.dmp");
    EXPECT_EQ(h.cmd("DUMP=" + saved), Replies{"POK=Written=" + saved});
    EXPECT_EQ(h.cmd("FILE=" + saved),
              (Replies{"OK=File accepted=" + saved, "OK=ChannelsUsed=1100000000000000"}));
    EXPECT_EQ(lines(), expected);
    EXPECT_EQ(noBars(), "OK=Nobars=2");
}

TEST_F(ServerEditPlaces, InsertedLinesCarryTheBarAndBeatOfTheirTick) {
    // No note starts on 1:3 (C4 holds from 1:1): each line goes in at 1:3's
    // own tick all the same, never a bar late at the next note.
    struct Case {
        std::string command;
        Replies replies;
        Lines song;
    } cases[] = {
        {"SETTEMPO=1:3:90",
         {"OK=MakeTempoEvent=1:3:90"},
         inserted(3, eventLine(480, 0, "ff51030a2c2a"))},
        {"ADDTEXT=Hi=1=3", {}, inserted(3, eventLine(480, 0, "ff01024869"))},
        {"CHANGEPRG=1:3:2:5", {"OK=ChangePrg"}, inserted(3, eventLine(480, 0, "c104"))},
        {"ADDCONTROLLER=1:3,1,7,100",
         {"OK=ControllerEvents:=1:3,1,7,100"},
         inserted(3, eventLine(480, 0, "b00764"))},
        // Where notes start, ahead of the first of them; the signature of the
        // tick stays first.
        {"SETTEMPO=1:1:90",
         {"OK=MakeTempoEvent=1:1:90"},
         inserted(1, eventLine(0, 0, "ff51030a2c2a"))},
        {"CHANGEPRG=2:1:2:5", {"OK=ChangePrg"}, inserted(3, eventLine(960, 0, "c104"))},
        // After the song's or the channel's last note: at the position asked for.
        {"SETTEMPO=2:4:90",
         {"OK=MakeTempoEvent=2:4:90"},
         inserted(17, eventLine(1680, 0, "ff51030a2c2a"))},
        {"SETTEMPO=2:3:90",
         {"OK=MakeTempoEvent=2:3:90"},
         inserted(15, eventLine(1440, 0, "ff51030a2c2a"))},
        {"ADDCONTROLLER=2:4,1,11,0",
         {"OK=ControllerEvents:=2:4,1,11,0"},
         inserted(17, eventLine(1680, 0, "b00b00"))},
        {"CHANGEPRG=2:3:2:41", {"OK=ChangePrg"}, inserted(15, eventLine(1440, 0, "c128"))},
        {"ADDTEXT=End=2=4", {}, inserted(17, eventLine(1680, 0, "ff0103456e64"))},
        // Blanks around the numbers mean nothing.
        {"ADDCONTROLLER= 2 : 4 , 1 , 11 , 0 ",
         {"OK=ControllerEvents:= 2 : 4 , 1 , 11 , 0 "},
         inserted(17, eventLine(1680, 0, "b00b00"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), c.replies);
        EXPECT_EQ(lines(), c.song);
        EXPECT_EQ(noBars(), "OK=Nobars=2");
    }
}

// A channel copy ends after its end beat: of bar 2 only its first beat.
TEST_F(ServerEditPlaces, ACopyEndsAfterItsEndBeat) {
    load();
    EXPECT_EQ(h.cmd("COPYCHANNEL=1:1:1:2:1:3:0"),
              (Replies{"OK=CopyChannel=", "OK=ChannelsUsed=1110000000000000"}));
    // C4 whole, and D4, which starts on 2:1, ended one quarter after its start.
    Lines expected = kSong;
    expected.insert(expected.begin() + 2, eventLine(0, 2, "923c40"));
    expected.insert(expected.begin() + 5, eventLine(960, 4, "823c00"));
    expected.insert(expected.begin() + 8, eventLine(960, 6, "923e40"));
    expected.insert(expected.begin() + 10, eventLine(1200, 0, "823e01"));
    EXPECT_EQ(lines(), expected);
}

TEST_F(ServerEditPlaces, LengtheningStopsAtTheNextNoteOfThePitch) {
    load();
    EXPECT_EQ(h.cmd("LEGATO=1:1,2:4,200,1"), Replies{"OK=Legato="});
    // C4, D4 and the second E4 double; the first E4 ends where the second
    // one starts.
    Lines expected = {
        kSong[0],
        kSong[1],
        kSong[2],
        kSong[4],
        kSong[5],
        kSong[6],
        kSong[8],
        kSong[9],
        kSong[10],
        kSong[12],
        eventLine(1320, 12, "804000"),
        kSong[13],
        kSong[14],
        eventLine(1440, 8, "803e00"),
        kSong[16],
        eventLine(1560, 16, "804000"),
        eventLine(1920, 4, "803c00"),
    };
    EXPECT_EQ(lines(), expected);
}

TEST_F(ServerEditPlaces, ChannelListsAreReadWhole) {
    struct Case {
        std::string command;
        bool accepted;
    } cases[] = {
        {"SETVOLUME=1:1,2:4,90,A,2, 1", true},   {"SETVOLUME=1:1,2:4,90,A, 2 ,1 ", true},
        {"SETVOLUME=1:1,2:4,90,A,2,1,", true},   {"SETVOLUME=1:1,2:4,90,A,2 1", false},
        {"SETVOLUME=1:1,2:4,90,A,2,,1", false},  {"SETVOLUME=1:1,2:4,90,A,1-2", false},
        {"SETVOLUME=1:1,2:4,90,A,2,x", false},   {"SETVOLUME=1:1,2:4,90,A,", false},
        {"SETVOLUME=1-2:1,2:4,90,A,1,2", false}, {"SETVOLUME=1:1,2:4,9x,A,1,2", false},
        {"SETVOLUME=1:1,2:4,90,AR,1,2", false},  {"SETVOLUME=1:1,2,90,A,1,2", false},
        {"SETVOLUME=3:1,4:4,90,A,1,2", false},
    };
    // Every sounding note of both channels at velocity 90.
    Lines loud = kSong;
    for (std::string& l : loud) {
        if (l[30] == '9') l.replace(34, 2, "5a");
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        std::string arg = c.command.substr(c.command.find('=') + 1);
        EXPECT_EQ(h.cmd(c.command),
                  Replies{(c.accepted ? "OK=SetVolume=" : "ERROR=Invalid parameters=") + arg});
        EXPECT_EQ(lines(), c.accepted ? loud : kSong);
    }
}

TEST_F(ServerEditPlaces, ValuesOutsideTheirDomainChangeNothing) {
    struct Case {
        std::string command;
        std::string reply;
    } cases[] = {
        {"SETTEMPO=0:1:90", "ERROR=Invalid parameters=0:1:90"},
        {"SETTEMPO=-1:1:90", "ERROR=Invalid parameters=-1:1:90"},
        {"SETTEMPO=x:1:90", "ERROR=Invalid parameters=x:1:90"},
        {"SETTEMPO=3:1:90", "ERROR=Invalid parameters=3:1:90"},
        {"SETTEMPO=1:1:0", "ERROR=Invalid tempo=1:1:0"},
        {"SETMEASURE=3,3/4", "ERROR=Invalid parameters=3,3/4"},
        {"SETMEASURE=0,3/4", "ERROR=Invalid parameters=0,3/4"},
        {"SETMEASURE=2,3/5", "ERROR=Invalid time signature=2,3/5"},
        {"SETTEMPO=2:5:90", "ERROR=Invalid parameters=2:5:90"},
        {"ADDTEXT=Hello=0=1", "ERROR=Invalid parameters=0"},
        {"ADDTEXT=Hello=3=1", "ERROR=Invalid parameters=3"},
        {"ADDTEXT=Hello=x=1", "ERROR=Invalid parameters=x"},
        {"ADDTEXT=Hello=1=0", "ERROR=Invalid parameters=1"},
        // The last bar has four beats.
        {"ADDTEXT=Hello=2=5", "ERROR=Invalid parameters=2"},
        {"ADDCONTROLLER=2:5,1,7,100", "ERROR=Invalid parameters=2:5,1,7,100"},
        {"CHANGEPRG=2:99:1:5", "ERROR=Invalid parameters=2:99:1:5"},
        {"ADDCONTROLLER=1:1,1,4294967296,100", "ERROR=Invalid parameters=1:1,1,4294967296,100"},
        {"ADDCONTROLLER=1:1,1,7,128", "ERROR=Invalid parameters=1:1,1,7,128"},
        {"ADDCONTROLLER=3:1,1,7,100", "ERROR=Invalid parameters=3:1,1,7,100"},
        // Without ',' nothing would go in.
        {"ADDCONTROLLER=1:1", "ERROR=Invalid parameters=1:1"},
        {"ADDCONTROLLER=1:1,4294967297,7,100", "ERROR=Invalid channel=1:1,4294967297,7,100"},
        {"CHANGEPRG=1:1:1:", "ERROR=Invalid parameters=1:1:1:"},
        {"CHANGEPRG=1:1:1:0", "ERROR=Invalid parameters=1:1:1:0"},
        {"CHANGEPRG=1:1:1:129", "ERROR=Invalid parameters=1:1:1:129"},
        {"CHANGEPRG=0:1:1:5", "ERROR=Invalid parameters=0:1:1:5"},
        {"CHANGEPRG=3:1:1:5", "ERROR=Invalid parameters=3:1:1:5"},
        {"CHANGEPRG=1:1:0:5", "ERROR=Invalid channel=1:1:0:5"},
        {"CHANGEPRG=1:1:1:5:6", "ERROR=Invalid parameters=1:1:1:5:6"},
        {"LEGATO=3:1,4:4,200,1", "ERROR=Invalid parameters=3:1,4:4,200,1"},
        {"COPYCHANNEL=1:3:1:4:4:3:0", "ERROR=Invalid parameters=1:3:1:4:4:3:0"},
        // Reversed ranges would change nothing.
        {"SETVOLUME=2:1,1:4,90,A,1", "ERROR=Invalid parameters=2:1,1:4,90,A,1"},
        {"LEGATO=2:1,1:4,200,1", "ERROR=Invalid parameters=2:1,1:4,200,1"},
        {"COPYCHANNEL=1:2:1:1:4:3:0", "ERROR=Invalid parameters=1:2:1:1:4:3:0"},
        {"COPYCHANNEL=1:2:3:2:2:3:0", "ERROR=Invalid parameters=1:2:3:2:2:3:0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        EXPECT_EQ(lines(), kSong);
    }
}

}  // namespace

namespace {

// Division 240, 4/4: C4 on 1:1, D4 from 2:1 to 3:1, then only a controller on
// 3:3. Nothing sounds from 3:1 on.
const Lines kQuietEnd = {
    eventLine(0, 1, "903c40"),    eventLine(480, 2, "803c00"),  eventLine(960, 3, "903e40"),
    eventLine(1920, 4, "803e00"), eventLine(2400, 5, "b00740"),
};

class ServerEditAfterTheLastNote : public testutil::SongServerTest {
protected:
    ServerEditAfterTheLastNote() : SongServerTest(kQuietEnd, 1, "1000000000000000") {}

    std::string noBars() {
        Replies r = h.cmd("NOBARS");
        return r.empty() ? "" : r[0];
    }
};

// A tempo or signature after the song's last note goes in at the position
// asked for, and stays there after a save and reload; a position after the
// song is still refused.
TEST_F(ServerEditAfterTheLastNote, TempoAndSignatureLandAtTheAskedTick) {
    auto at = [](size_t index, const std::string& line) {
        Lines l = kQuietEnd;
        l.insert(l.begin() + static_cast<long>(index), line);
        return l;
    };
    struct Case {
        std::string command;
        std::string reply;
        Lines song;
        std::string noBars;
    } cases[] = {
        // Inside D4, after its start.
        {"SETTEMPO=2:3:90", "OK=MakeTempoEvent=2:3:90", at(3, eventLine(1440, 0, "ff51030a2c2a")),
         "OK=Nobars=3"},
        {"SETTEMPO=3:1:90", "OK=MakeTempoEvent=3:1:90", at(3, eventLine(1920, 0, "ff51030a2c2a")),
         "OK=Nobars=3"},
        {"SETTEMPO=3:2:120", "OK=MakeTempoEvent=3:2:120", at(4, eventLine(2160, 0, "ff510307a120")),
         "OK=Nobars=3"},
        // After the song's last line.
        {"SETTEMPO=3:4:60", "OK=MakeTempoEvent=3:4:60", at(5, eventLine(2640, 0, "ff51030f4240")),
         "OK=Nobars=3"},
        // The signature starts bar 3, ahead of the note-off there.
        {"SETMEASURE=3,3/4", "OK=MakeMeasureEvent=3,3/4",
         at(3, eventLine(1920, 0, "ff580403021808")), "OK=Nobars=3"},
        // In 2/4 the controller's tick lies in a bar of its own: the song grows.
        {"SETMEASURE=3,2/4",
         "OK=MakeMeasureEvent=3,2/4",
         {kQuietEnd[0], kQuietEnd[1], kQuietEnd[2], eventLine(1920, 0, "ff580402021808"),
          kQuietEnd[3], "00002400 00005 0004 01 000000 b00740"},
         "OK=Nobars=4"},
        // Past the song: refused, nothing changes.
        {"SETTEMPO=4:1:90", "ERROR=Invalid parameters=4:1:90", kQuietEnd, "OK=Nobars=3"},
        {"SETTEMPO=3:5:90", "ERROR=Invalid parameters=3:5:90", kQuietEnd, "OK=Nobars=3"},
        {"SETMEASURE=4,3/4", "ERROR=Invalid parameters=4,3/4", kQuietEnd, "OK=Nobars=3"},
    };
    const std::string saved = h.path("saved.dmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        EXPECT_EQ(lines(), c.song);
        EXPECT_EQ(noBars(), c.noBars);
        EXPECT_EQ(h.cmd("DUMP=" + saved), Replies{"POK=Written=" + saved});
        EXPECT_EQ(h.cmd("FILE=" + saved),
                  (Replies{"OK=File accepted=" + saved, "OK=ChannelsUsed=1000000000000000"}));
        EXPECT_EQ(lines(), c.song);
        EXPECT_EQ(noBars(), c.noBars);
    }
}

// A song without lines: a tempo or signature goes in at its tick; a
// controller has no place and is refused, never answered with OK.
class ServerEditEmptySong : public testutil::SongServerTest {
protected:
    ServerEditEmptySong() : SongServerTest({}, 1, "0000000000000000") {}
};

TEST_F(ServerEditEmptySong, OkOnlyForALineThatWentIn) {
    struct Case {
        std::string command;
        std::string reply;
        Lines song;
    } cases[] = {
        {"SETTEMPO=1:3:90", "OK=MakeTempoEvent=1:3:90", {eventLine(480, 0, "ff51030a2c2a")}},
        {"SETMEASURE=1,3/4", "OK=MakeMeasureEvent=1,3/4", {eventLine(0, 0, "ff580403021808")}},
        {"ADDCONTROLLER=1:1,1,7,100", "ERROR=Invalid parameters=1:1,1,7,100", {}},
        {"SETTEMPO=2:1:90", "ERROR=Invalid parameters=2:1:90", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), Replies{c.reply});
        EXPECT_EQ(lines(), c.song);
    }
}

}  // namespace
