// Files written while a play runs: the writer and the dump read the song but
// never change what the play reads, so the play keeps its passes and times;
// and the play never changes what they read, so every write sent to the
// server during a play is the same file as when no play runs, though the play
// has passed another time signature than the song's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/reply.h"
#include "engine/timer.h"
#include "formats/MidiWriter.h"
#include "formats/smf_server.h"
#include "platform/midi_out.h"
#include "platform/output_port.h"
#include "tests/common/test_util.h"
#include "tests/engine/play_server.h"
#include "tests/engine/song_lines.h"
#include "tests/engine/timed_port.h"

namespace {

using testutil::Sent;
using testutil::TimedPort;

class WriteDuringPlay : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir();
        port = std::make_shared<TimedPort>(&clock);
        int handle = platform::kNoMidiOut;
        ASSERT_EQ(platform::midiOutAttach(&handle, port), platform::kMidiOk);
        impl.handle = handle;
        song.pimpl = &impl;
        setReplySink([](const char*) { return 0; });
        // Four bars, one two-beat note in each.
        for (unsigned bar = 1; bar <= 4; ++bar) {
            testutil::addLine(song, testutil::tickOf(bar, 1), 0x90, 59 + bar, 100);
            testutil::addLine(song, testutil::tickOf(bar, 3), 0x80, 59 + bar, 0);
        }
        song.addBarBeat();
        song.setLoops("2-3/2");
    }
    void TearDown() override {
        setReplySink(nullptr);
        song.pimpl = nullptr;
        testutil::removeTree(dir);
    }

    // Plays the whole song; at the given play time another thread writes it
    // as a MIDI file and as a dump.
    std::vector<Sent> playWritingAt(unsigned long ms) {
        port->sent.clear();
        const unsigned long start = clock.elapsed();
        bool written = false;
        clock.onTick = [&](unsigned long elapsed) {
            if (written || elapsed - start < ms) return;
            written = true;
            std::thread writer([this] {
                MidiWriter w(&song);
                writes.push_back(w.write((dir + "/out.mid").c_str()));
                writes.push_back(midiUtils::writeDump((dir + "/out.dmp").c_str(), song.events,
                                                      song.no_tracks, song.division));
            });
            writer.join();
        };
        song.play(0, 1, 1, 65535, 2, 0);
        clock.onTick = nullptr;
        std::vector<Sent> sent = port->sent;
        for (Sent& s : sent) s.ms -= start;
        return sent;
    }

    std::string dir;
    HandClock clock;
    std::shared_ptr<TimedPort> port;
    MIDI_IMPL impl{-1};
    MIDI song;
    std::vector<int> writes;
};

TEST_F(WriteDuringPlay, PassesAndTimesStayAsWithoutTheWrite) {
    const std::vector<Sent> quiet = playWritingAt(1000000);
    ASSERT_TRUE(writes.empty());
    // Bars 2 and 3 three times, each pass four seconds long, then bar 4.
    ASSERT_EQ(quiet.size(), 16u);
    EXPECT_EQ(quiet[13], (Sent{{0x80, 62, 0}, 13000}));
    EXPECT_EQ(quiet[14], (Sent{{0x90, 63, 100}, 14000}));

    // In the first pass, in the second, and between two passes.
    for (unsigned long ms : {3000ul, 7000ul, 9950ul}) {
        writes.clear();
        EXPECT_EQ(playWritingAt(ms), quiet) << "written at " << ms;
        EXPECT_EQ(writes, (std::vector<int>{2, 0})) << "written at " << ms;
    }
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        EXPECT_EQ(std::string(pe->content).substr(23, 2), "00");
    }
}

// The server with this library's writes and imports.
class PlayControlWrites : public testutil::PlayServerTest {
protected:
    void SetUp() override {
        formats::registerWithServer();
        PlayServerTest::SetUp();
    }

    // Each write the server takes, with the start of its reply.
    std::vector<std::pair<std::string, std::string>> writes() const {
        const std::string mid = h.path("out.mid");
        const std::string dmp = h.path("out.dmp");
        const std::string temp = h.path("_quorin1_.dmp");
        const std::string ly = h.path("out.ly");
        const std::string xml = h.path("out.xml");
        return {{"WRITE=" + mid, "POK=Written=" + mid},
                {"DUMP=" + dmp, "POK=Written=" + dmp},
                {"TEMP_DUMP=" + temp, "POK=TempFn=" + temp},
                {"WriteLilypond=" + ly, "POK=Written=" + ly},
                {"WriteMusicXML=" + xml, "POK=Written=" + xml}};
    }

    // Sends the write and returns the file it made (removed again).
    std::string written(const std::string& command, const std::string& reply) {
        std::vector<std::string> replies = cmd(command);
        replies.erase(std::remove_if(replies.begin(), replies.end(), testutil::isPlayNotice),
                      replies.end());
        EXPECT_FALSE(replies.empty());
        if (replies.empty()) return "";
        EXPECT_EQ(replies[0], reply);
        const std::string path = command.substr(command.find('=') + 1);
        std::string content = testutil::readFile(path);
        std::remove(path.c_str());
        return content;
    }
};

// The song is 4/4 with 3/4 from bar 3 on; the play is held in bar 5.
TEST_F(PlayControlWrites, WritesDuringAPlayAreTheIdleOnes) {
    load(testutil::stormSong());
    std::vector<std::string> idle;
    for (const auto& [command, reply] : writes()) idle.push_back(written(command, reply));
    ASSERT_NE(idle[3].find("\\time 4/4"), std::string::npos) << idle[3];

    playUntilHeld(4 * 960 + 60);
    ASSERT_FALSE(notesOn().empty());
    EXPECT_EQ(notesOn().back(), 40 + 16) << "the play is in bar 5";
    size_t i = 0;
    for (const auto& [command, reply] : writes()) {
        EXPECT_EQ(written(command, reply), idle[i++]) << command;
    }
    EXPECT_EQ(cmd("MEASURE"), std::vector<std::string>{"OK=Measure=4/4"});
    // Stopped while still held: once released, the play would run to its end.
    EXPECT_EQ(cmd("INTERRUPT"), std::vector<std::string>{"OK=Interrupted"});
    gate.release();
    ASSERT_TRUE(waitPlayOver());
    EXPECT_TRUE(endsSilent());
}

// The writes, imports and loads among the commands sent while plays run.
TEST_F(PlayControlWrites, StormOfWritesDuringPlays) {
    load(testutil::stormSong());
    std::vector<testutil::StormCase> cases;
    for (const auto& [command, reply] : writes()) cases.push_back({command, reply});
    const std::string song = h.path("song.dmp");
    cases.push_back({"FILE=" + song, "OK=File accepted=" + song});
    cases.push_back({"PAUSE", "OK=Paused", "RESUME"});
    storm(cases);
}

}  // namespace
