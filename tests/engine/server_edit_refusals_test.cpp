// What the volume-change, legato and copy-channel dialogs let through and the
// server must judge: channels 0 and 17, equal channels, numbers that do not fit
// or do not read, bars outside the song. The server answers a clear error and
// leaves the song as it was, or edits only what was asked for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/song_server.h"

namespace {

using testutil::eventLine;
using Lines = std::vector<std::string>;
using Replies = std::vector<std::string>;

// Two bars of 4/4 at division 240: four notes on channel 1 (velocities 60,
// 80, 100, 64) and one on channel 3.
const Lines kSong = {
    eventLine(0, 1, "903c3c"),     eventLine(0, 2, "923050"),     eventLine(240, 3, "803c00"),
    eventLine(240, 4, "903e50"),   eventLine(480, 5, "803e00"),   eventLine(480, 6, "823000"),
    eventLine(960, 7, "904064"),   eventLine(1200, 8, "804000"),  eventLine(1440, 9, "904140"),
    eventLine(1680, 10, "804100"), eventLine(1920, 11, "ff2f00"),
};

class ServerEditRefusals : public testutil::SongServerTest {
protected:
    ServerEditRefusals() : SongServerTest(kSong, 1, "1010000000000000") {}
};

TEST_F(ServerEditRefusals, RefusedCommandsLeaveTheSongAlone) {
    struct Case {
        std::string command;
        std::string error;  // the reply is error=argument
    } cases[] = {
        {"COPYCHANNEL=0:1:1:2:4:2:0", "ERROR=Invalid channel"},
        {"COPYCHANNEL=1:1:1:2:4:0:0", "ERROR=Invalid channel"},
        {"COPYCHANNEL=1:1:1:2:4:17:0", "ERROR=Invalid channel"},
        {"COPYCHANNEL=17:1:1:2:4:2:0", "ERROR=Invalid channel"},
        {"COPYCHANNEL=3:1:1:2:4:3:12", "ERROR=Invalid channel"},
        {"COPYCHANNEL=+1:1:1:2:4:01:0", "ERROR=Invalid channel"},
        // 4294967298 is 2 after a 32-bit wrap.
        {"COPYCHANNEL=1:1:1:2:4:4294967298:0", "ERROR=Invalid channel"},
        {"COPYCHANNEL=-1:1:1:2:4:2:0", "ERROR=Invalid channel"},
        // Texts of digits and signs that do not read as the seven numbers.
        {"COPYCHANNEL=1-2:1:1:2:4:2:0", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:1:1:2:4:2:1-2", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:1:1:2:4", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:-1:1:2:4:2:0", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:1:1:4294967297:4:2:0", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:1:1:2:4:2:99999999999", "ERROR=Invalid parameters"},
        {"SETVOLUME=1:1,2:4,90,A,17", "ERROR=Invalid channel"},
        // Channel 100 would be read as 99, every channel.
        {"SETVOLUME=1:1,2:4,90,A,100", "ERROR=Invalid channel"},
        {"SETVOLUME=1:1,2:4,90,A,1,100", "ERROR=Invalid channel"},
        {"SETVOLUME=1:1,2:4,90,A,99999999999", "ERROR=Invalid channel"},
        {"LEGATO=1:1,2:4,200,0", "ERROR=Invalid channel"},
        {"LEGATO=1:1,2:4,200,17", "ERROR=Invalid channel"},
        {"LEGATO=1:1,2:4,200,4294967297", "ERROR=Invalid channel"},
        {"LEGATO=1-2:1,2:4,200,1", "ERROR=Invalid parameters"},
        {"LEGATO=1:1,-3:4,200,1", "ERROR=Invalid parameters"},
        {"LEGATO=1:1,2:4", "ERROR=Invalid parameters"},
        // Bars after the song's last bar would change nothing.
        {"SETVOLUME=50:1,60:4,90,A,99", "ERROR=Invalid parameters"},
        {"LEGATO=50:1,60:4,200,99", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:50:1:60:4:2:0", "ERROR=Invalid parameters"},
        // A start after the end, inside one bar or across bars, changes nothing.
        {"SETVOLUME=2:3,2:2,90,A,1", "ERROR=Invalid parameters"},
        {"SETVOLUME=2:1,1:4,90,A,99", "ERROR=Invalid parameters"},
        {"LEGATO=2:3,2:2,200,1", "ERROR=Invalid parameters"},
        {"LEGATO=2:1,1:4,200,99", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:2:3:2:2:2:0", "ERROR=Invalid parameters"},
        {"COPYCHANNEL=1:2:1:1:4:2:0", "ERROR=Invalid parameters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        std::string arg = c.command.substr(c.command.find('=') + 1);
        EXPECT_EQ(h.cmd(c.command), Replies{c.error + "=" + arg});
        EXPECT_EQ(lines(), kSong);
    }
}

TEST_F(ServerEditRefusals, AcceptedCommandsEditOnlyWhatWasAskedFor) {
    struct Case {
        std::string command;
        Replies replies;
        Lines song;  // the lines afterwards
    } cases[] = {
        // Channel 0 counts as channel 1.
        {"SETVOLUME=1:1,1:4,90,A,0",
         {"OK=SetVolume=1:1,1:4,90,A,0"},
         {eventLine(0, 1, "903c5a"), kSong[1], kSong[2], eventLine(240, 4, "903e5a"), kSong[4],
          kSong[5], kSong[6], kSong[7], kSong[8], kSong[9], kSong[10]}},
        // An absolute value is taken positive, however large.
        {"SETVOLUME=2:1,2:4,-99999999999,A,1",
         {"OK=SetVolume=2:1,2:4,-99999999999,A,1"},
         {kSong[0], kSong[1], kSong[2], kSong[3], kSong[4], kSong[5], eventLine(960, 7, "90407f"),
          kSong[7], eventLine(1440, 9, "90417f"), kSong[9], kSong[10]}},
        {"SETVOLUME=1:1,2:4,-99999999999,R,3",
         {"OK=SetVolume=1:1,2:4,-99999999999,R,3"},
         {kSong[0], eventLine(0, 2, "923001"), kSong[2], kSong[3], kSong[4], kSong[5], kSong[6],
          kSong[7], kSong[8], kSong[9], kSong[10]}},
        // A range of one beat: start and end are the same place.
        {"SETVOLUME=2:3,2:3,90,A,1",
         {"OK=SetVolume=2:3,2:3,90,A,1"},
         {kSong[0], kSong[1], kSong[2], kSong[3], kSong[4], kSong[5], kSong[6], kSong[7],
          eventLine(1440, 9, "90415a"), kSong[9], kSong[10]}},
        {"COPYCHANNEL=3:1:1:1:4:4:-12",
         {"OK=CopyChannel=", "OK=ChannelsUsed=1011000000000000"},
         {kSong[0], kSong[1], eventLine(0, 2, "932450"), kSong[2], kSong[3], kSong[4], kSong[5],
          eventLine(480, 6, "832400"), kSong[6], kSong[7], kSong[8], kSong[9], kSong[10]}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        load();
        EXPECT_EQ(h.cmd(c.command), c.replies);
        EXPECT_EQ(lines(), c.song);
    }
}

TEST_F(ServerEditRefusals, VolumeStatisticsOfEveryChannel) {
    load();
    for (int channel = 0; channel < 16; ++channel) {
        std::string want = channel == 0 ? "VOLSTATS=1 60 100 76 4"
                                        : (channel == 2 ? "VOLSTATS=3 80 80 80 1" : "VOLSTATS=");
        EXPECT_EQ(h.cmd("VOLSTATS=" + std::to_string(channel)), Replies{want}) << channel;
    }
}

}  // namespace
