#pragma once
// A fixture for the server's edit rows: a server on a free loopback port and
// one test song, written as a dump file, loaded through FILE and read back
// through DUMP.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/engine/frame_client.h"

namespace testutil {

class SongServerTest : public ::testing::Test {
protected:
    // song: its event lines at division 240; channelsUsed: the channel map
    // the server answers when it has loaded them.
    SongServerTest(std::vector<std::string> song, int tracks, std::string channelsUsed)
        : song_(std::move(song)), tracks_(tracks), channelsUsed_(std::move(channelsUsed)) {}

    void SetUp() override {
        ASSERT_EQ(h.start(), 0);
        songPath = h.path("song.dmp");
        writeDumpFile(songPath, 240, tracks_, song_);
    }

    // Loads the song as written, in place of the current one.
    void load() {
        ASSERT_EQ(h.cmd("FILE=" + songPath),
                  (std::vector<std::string>{"OK=File accepted=" + songPath,
                                            "OK=ChannelsUsed=" + channelsUsed_}));
    }

    // The current song's lines as DUMP writes them.
    std::vector<std::string> lines() {
        std::string out = h.path("out.dmp");
        EXPECT_EQ(h.cmd("DUMP=" + out), std::vector<std::string>{"POK=Written=" + out});
        return dumpEventLines(out);
    }

    ServerHarness h;
    std::string songPath;

private:
    std::vector<std::string> song_;
    int tracks_;
    std::string channelsUsed_;
};

}  // namespace testutil
