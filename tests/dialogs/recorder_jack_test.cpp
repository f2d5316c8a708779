// A take through a real input port of a private JACK server (dummy backend):
// the messages are recorded and go through, the port disappears during the
// take without harm, and a port that has gone cannot start the next take.
// Skipped where no jackd is installed.
#include <RtMidi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dialogs/Recorder.h"
#include "platform/midi_error.h"
#include "tests/common/test_util.h"
#include "tests/dialogs/record_env.h"
#include "tests/platform/jack_server.h"

namespace {

using recordtest::Bytes;
using testutil::waitUntil;

TEST(RecorderJack, TakeThroughARealPortThatDisappears) {
    if (!jacktest::jackdInstalled()) GTEST_SKIP() << "no JACK server";
    jacktest::JackServer server;
    ASSERT_TRUE(server.start()) << server.failure();
    const std::string dir = testutil::makeTempDir("quorin-record-jack");
    recordtest::RecordDevices dev;
    {
        auto source = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "QuorinTestKeys");
        source->openVirtualPort("keys");
        const std::string portName = jacktest::findPort(true, ":keys");
        ASSERT_FALSE(portName.empty());
        Recorder::Opener openJack = [portName](platform::MidiIn& in,
                                               platform::MidiInCallback callback) {
            return in.openPort(RtMidi::UNIX_JACK, portName, std::move(callback));
        };

        Recorder recorder(dir + "/_quorin3_.dmp");
        ASSERT_EQ(recorder.start(100, 4, openJack, dev.thruDev), platform::kMidiOk);
        const uint8_t on[] = {0x90, 60, 100};
        const uint8_t off[] = {0x80, 60, 0};
        const uint8_t program[] = {0xC3, 7};
        Bytes sysex(600, 0x22);
        sysex.front() = 0xF0;
        sysex.back() = 0xF7;
        ASSERT_TRUE(jacktest::waitForConnection(portName));
        const auto sent = std::chrono::steady_clock::now();
        source->sendMessage(on, sizeof on);
        // The note ends 100 ms after it came, however late it came.
        ASSERT_TRUE(waitUntil([&] { return recorder.eventCount() >= 1; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        source->sendMessage(off, sizeof off);
        source->sendMessage(sysex.data(), sysex.size());
        source->sendMessage(program, sizeof program);
        ASSERT_TRUE(waitUntil([&] { return recorder.eventCount() >= 3; }));
        const auto heard = std::chrono::steady_clock::now() - sent;

        // The keyboard goes away while the take runs.
        source.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(recorder.isRecording());
        EXPECT_EQ(recorder.stop(), 1);
        EXPECT_EQ(recorder.eventCount(), 3u);

        std::vector<std::string> lines = recordtest::listLines(recorder.lines());
        ASSERT_EQ(lines.size(), 5u);
        // The first note lies in the beat of the click before it.
        const unsigned long first = std::stoul(lines[2].substr(0, 8));
        EXPECT_LT(first, 240u);
        EXPECT_EQ(lines[2], recordtest::takeLine(first, 0, 1, 1, "903c64"));
        // 100 ms at 100 bpm are 40 ticks; the note cannot last longer than
        // the test took to hear both ends of it.
        const unsigned long offTick = std::stoul(lines[3].substr(0, 8));
        EXPECT_GE(offTick - first, 20u);
        const int64_t heardUs =
            std::chrono::duration_cast<std::chrono::microseconds>(heard).count();
        EXPECT_LE(offTick - first, Recorder::ticksFromUs(heardUs, 100) + 1);
        EXPECT_EQ(lines[3], recordtest::takeLine(offTick, 1, 1, offTick / 240 + 1, "803c00"));
        const unsigned long programTick = std::stoul(lines[4].substr(0, 8));
        EXPECT_GE(programTick, offTick);
        EXPECT_EQ(lines[4],
                  recordtest::takeLine(programTick, 2, 1, programTick / 240 + 1, "c30700"));
        EXPECT_EQ(dev.thruWithoutClicks(),
                  (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}, {0xC3, 7}}));

        // A port that has gone cannot start the next take; the last one stays.
        EXPECT_EQ(recorder.start(100, 4, openJack, dev.thruDev), platform::kMidiBadDevice);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_TRUE(recorder.tookTake());
        EXPECT_EQ(testutil::dumpEventLines(dir + "/_quorin3_.dmp"), lines);
    }
    testutil::removeTree(dir);
}

}  // namespace
