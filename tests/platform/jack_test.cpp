// Real port I/O through RtMidi's JACK API against a private JACK server with
// the dummy backend. Skipped where no jackd is installed.
#include <RtMidi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/midi_in.h"
#include "platform/midi_out.h"
#include "platform/rtmidi_out.h"
#include "platform/rtmidi_support.h"
#include "tests/common/test_util.h"
#include "tests/platform/jack_server.h"

namespace {

using jacktest::findPort;
using jacktest::JackServer;
using jacktest::waitForConnection;
using Bytes = std::vector<uint8_t>;

// The messages, their arrival stamps in ms and the driver's stamps in µs, appended by callback
// threads under the mutex. add() fills messages and times together, so their indices match;
// driverUs is filled apart, by addDriverUs.
struct Inbox {
    std::mutex mutex;
    std::vector<Bytes> messages;
    std::vector<uint32_t> times;
    std::vector<int64_t> driverUs;
    void addDriverUs(int64_t us) {
        std::lock_guard<std::mutex> lock(mutex);
        driverUs.push_back(us);
    }
    void add(const uint8_t* data, size_t size, uint32_t time = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(data, data + size);
        times.push_back(time);
    }
    // Takes the lock, so waitFor can poll while a callback is appending.
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return messages.size();
    }
    // False when testutil::waitUntil's limit passes before n messages are in.
    bool waitFor(size_t n) {
        return testutil::waitUntil([&] { return size() >= n; });
    }
};

// The RtMidiIn callback: it drops RtMidi's delta time, so times holds 0 for these messages.
void collect(double, std::vector<unsigned char>* message, void* inbox) {
    static_cast<Inbox*>(inbox)->add(message->data(), message->size());
}

// Each test starts its own private server and skips where no jackd program is installed.
class JackLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        if (!jacktest::jackdInstalled()) GTEST_SKIP() << "no JACK server";
        server = std::make_unique<JackServer>();
        ASSERT_TRUE(server->start()) << server->failure();
    }
    // Resetting here ends the server before the next test's SetUp starts another one under the
    // same name.
    void TearDown() override { server.reset(); }
    std::unique_ptr<JackServer> server;
};

TEST_F(JackLoopback, OutputPortSendsTrueLengthsAndWholeSysex) {
    Inbox inbox;
    RtMidiIn sink(RtMidi::UNIX_JACK, "QuorinTestSink");
    sink.setErrorCallback(platform::logRtMidiError, nullptr);
    // Nothing is filtered out, so sysex, timing and active-sensing messages reach the callback.
    sink.ignoreTypes(false, false, false);
    sink.setCallback(collect, &inbox);
    sink.openVirtualPort("sink");
    const std::string portName = findPort(false, ":sink");
    ASSERT_FALSE(portName.empty());

    int rc = -1;
    std::shared_ptr<platform::OutputPort> port =
        platform::RtMidiOutPort::open(RtMidi::UNIX_JACK, portName, &rc);
    ASSERT_EQ(rc, platform::kMidiOk);
    int handle = platform::kNoMidiOut;
    ASSERT_EQ(platform::midiOutAttach(&handle, port), platform::kMidiOk);
    // Without this wait, jackd2 could run the connection only from a later cycle, and the first
    // messages could go out unconnected.
    ASSERT_TRUE(waitForConnection(portName));

    Bytes sysex(1000, 0x33);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    // A short message is packed with the status in the low byte, then data 1 and data 2:
    // 0x00643C90 sends 0x90 0x3C 0x64. The status sets the length, so for 0x007F05C2 only 0xC2
    // 0x05 arrive.
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x00643C90), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x007F05C2), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x00FF40D1), platform::kMidiOk);
    // Status 0xFF is refused, and nothing is sent, so exactly four messages arrive before the
    // reset.
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x000502FF), platform::kMidiInvalidParam);
    EXPECT_EQ(platform::midiOutLongMsg(handle, sysex.data(), sysex.size()), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutSetVolume(handle, 0xFFFFFFFF), platform::kMidiNotSupported);
    ASSERT_TRUE(inbox.waitFor(4));
    EXPECT_EQ(inbox.messages[0], (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(inbox.messages[1], (Bytes{0xC2, 0x05}));
    EXPECT_EQ(inbox.messages[2], (Bytes{0xD1, 0x40}));
    EXPECT_EQ(inbox.messages[3], sysex);

    // The reset sends three messages on each of the 16 channels, 48 in all. Only the second and
    // third of each group are checked: for channel 2 these are messages[11] = {0xB2, 120, 0} and
    // messages[12] = {0xB2, 123, 0}.
    EXPECT_EQ(platform::midiOutReset(handle), platform::kMidiOk);
    ASSERT_TRUE(inbox.waitFor(4 + 48));
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(inbox.messages[4 + ch * 3 + 1], (Bytes{uint8_t(0xB0 + ch), 120, 0}));
        EXPECT_EQ(inbox.messages[4 + ch * 3 + 2], (Bytes{uint8_t(0xB0 + ch), 123, 0}));
    }
    EXPECT_EQ(platform::midiOutClose(handle), platform::kMidiOk);

    // After close, a name that matches no port fails with kMidiBadDevice and no port object.
    EXPECT_EQ(platform::RtMidiOutPort::open(RtMidi::UNIX_JACK, "no such port", &rc), nullptr);
    EXPECT_EQ(rc, platform::kMidiBadDevice);
}

TEST_F(JackLoopback, InputGetsMessagesStampedFromStart) {
    RtMidiOut source(RtMidi::UNIX_JACK, "QuorinTestSource");
    source.setErrorCallback(platform::logRtMidiError, nullptr);
    source.openVirtualPort("source");
    const std::string portName = findPort(true, ":source");
    ASSERT_FALSE(portName.empty());

    Inbox inbox;
    platform::MidiIn in;
    ASSERT_EQ(in.openPort(RtMidi::UNIX_JACK, portName,
                          [&](const uint8_t* data, size_t size, const platform::MidiInTime& time) {
                              // The arrival time is kept in ms, truncated to 32 bits, beside the
                              // driver's own µs stamp.
                              inbox.add(data, size, static_cast<uint32_t>(time.arrivalUs / 1000));
                              inbox.addDriverUs(time.driverUs);
                          }),
              platform::kMidiOk);
    ASSERT_EQ(in.start(), platform::kMidiOk);
    ASSERT_TRUE(waitForConnection(portName));
    // After this 100 ms wait, the first arrival stamp is expected to be at least 90 ms, which
    // leaves 10 ms of slack.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint8_t note[] = {0x90, 60, 100};
    source.sendMessage(note, 3);
    // The next message leaves 100 ms after this one came, however late.
    ASSERT_TRUE(inbox.waitFor(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint8_t program[] = {0xC0, 7};
    source.sendMessage(program, 2);
    Bytes sysex(600, 0x44);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    source.sendMessage(sysex.data(), sysex.size());
    ASSERT_TRUE(inbox.waitFor(3));
    in.close();
    EXPECT_EQ(inbox.messages[0], (Bytes{0x90, 60, 100}));
    EXPECT_EQ(inbox.messages[1], (Bytes{0xC0, 7}));
    EXPECT_EQ(inbox.messages[2], sysex);
    EXPECT_GE(inbox.times[0], 90u);
    // The sender waits 100 ms between the first two messages; requiring only 50 ms leaves room for
    // scheduling and the period on a busy machine.
    EXPECT_GE(inbox.times[1] - inbox.times[0], 50u);
    // The sysex is sent right after the program change, so its stamp may be equal to that one but
    // never earlier.
    EXPECT_LE(inbox.times[1], inbox.times[2]);
    // The driver's own stamps keep the gap, to the period.
    ASSERT_EQ(inbox.driverUs.size(), 3u);
    EXPECT_GE(inbox.driverUs[1] - inbox.driverUs[0], 50000);
    EXPECT_LE(inbox.driverUs[1], inbox.driverUs[2]);
}

}  // namespace

namespace {

// RtMidi crashes when a JACK port is made without a server; finding ports by
// name first means nothing is ever opened then. The clients that fail still
// open JACK's shared files, so this test too takes its turn.
TEST(JackWithoutServer, OpeningFailsCleanly) {
    jacktest::JackTurn turn;
    ASSERT_TRUE(turn.take()) << turn.failure();
    // A server name with this process's id that no server runs under. JACK_NO_START_SERVER keeps
    // libjack from starting one, so every JACK call below finds no server.
    setenv("JACK_DEFAULT_SERVER", ("quorin-absent-" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    EXPECT_TRUE(platform::listRtMidiPorts(RtMidi::UNIX_JACK, false).empty());
    int rc = -1;
    EXPECT_EQ(platform::RtMidiOutPort::open(RtMidi::UNIX_JACK, "QuorinTestSink:sink", &rc),
              nullptr);
    EXPECT_EQ(rc, platform::kMidiBadDevice);
    platform::MidiIn in;
    EXPECT_EQ(in.openPort(RtMidi::UNIX_JACK, "QuorinTestSource:source",
                          [](const uint8_t*, size_t, const platform::MidiInTime&) {}),
              platform::kMidiBadDevice);
    EXPECT_FALSE(in.isOpen());
    // Unset so later tests in this program see no leftover server name.
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("JACK_NO_START_SERVER");
}

}  // namespace
