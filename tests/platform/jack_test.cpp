// Real port I/O through RtMidi's JACK API against a private JACK server with
// the dummy backend. Skipped when jackd is missing or does not come up.
#include <RtMidi.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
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

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

const char* const kJackd = "/usr/bin/jackd";

class JackServer {
public:
    // Starts "jackd -n <name> -r -d dummy -r 44100 -p 512"; false when it does
    // not answer within a few seconds.
    bool start() {
        if (access(kJackd, X_OK) != 0) return false;
        name_ = "quorin-test-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", name_.c_str(), 1);
        setenv("JACK_NO_START_SERVER", "1", 1);
        std::vector<std::string> args = {kJackd,  "-n", name_,   "-r", "-d",
                                         "dummy", "-r", "44100", "-p", "512"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ < 0) return false;
        if (pid_ == 0) {
            // The server must not outlive a test that is killed.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(1);
            int devnull = open("/dev/null", O_RDWR);
            dup2(devnull, 1);
            dup2(devnull, 2);
            execv(kJackd, argv.data());
            _exit(127);
        }
        const std::string socket =
            "/dev/shm/jack-" + std::to_string(getuid()) + "/" + name_ + "/jack_0";
        for (int i = 0; i < 100; ++i) {
            if (access(socket.c_str(), F_OK) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                return true;
            }
            int status;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    ~JackServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            for (int i = 0; i < 40 && waitpid(pid_, &status, WNOHANG) != pid_; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (i == 39) {
                    kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                }
            }
        }
        unsetenv("JACK_DEFAULT_SERVER");
        unsetenv("JACK_NO_START_SERVER");
    }

private:
    std::string name_;
    pid_t pid_ = -1;
};

struct Inbox {
    std::mutex mutex;
    std::vector<Bytes> messages;
    std::vector<uint32_t> times;
    void add(const uint8_t* data, size_t size, uint32_t time = 0) {
        std::lock_guard<std::mutex> lock(mutex);
        messages.emplace_back(data, data + size);
        times.push_back(time);
    }
    bool waitFor(size_t n) {
        const auto end = Clock::now() + std::chrono::seconds(5);
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (messages.size() >= n) return true;
            }
            if (Clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
};

void collect(double, std::vector<unsigned char>* message, void* inbox) {
    static_cast<Inbox*>(inbox)->add(message->data(), message->size());
}

std::string findPort(bool input, const std::string& suffix) {
    for (const auto& name : platform::listRtMidiPorts(RtMidi::UNIX_JACK, input)) {
        if (name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return name;
        }
    }
    return std::string();
}

class JackLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<JackServer>();
        if (!server->start()) GTEST_SKIP() << "no JACK server";
    }
    void TearDown() override { server.reset(); }
    std::unique_ptr<JackServer> server;
};

TEST_F(JackLoopback, OutputPortSendsTrueLengthsAndWholeSysex) {
    Inbox inbox;
    RtMidiIn sink(RtMidi::UNIX_JACK, "QuorinTestSink");
    sink.setErrorCallback(platform::logRtMidiError, nullptr);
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

    Bytes sysex(1000, 0x33);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x00643C90), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x007F05C2), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x00FF40D1), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x000502FF), platform::kMidiInvalidParam);
    EXPECT_EQ(platform::midiOutLongMsg(handle, sysex.data(), sysex.size()), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutSetVolume(handle, 0xFFFFFFFF), platform::kMidiNotSupported);
    ASSERT_TRUE(inbox.waitFor(4));
    EXPECT_EQ(inbox.messages[0], (Bytes{0x90, 0x3C, 0x64}));
    EXPECT_EQ(inbox.messages[1], (Bytes{0xC2, 0x05}));
    EXPECT_EQ(inbox.messages[2], (Bytes{0xD1, 0x40}));
    EXPECT_EQ(inbox.messages[3], sysex);

    EXPECT_EQ(platform::midiOutReset(handle), platform::kMidiOk);
    ASSERT_TRUE(inbox.waitFor(4 + 48));
    for (int ch = 0; ch < 16; ++ch) {
        EXPECT_EQ(inbox.messages[4 + ch * 3 + 1], (Bytes{uint8_t(0xB0 + ch), 120, 0}));
        EXPECT_EQ(inbox.messages[4 + ch * 3 + 2], (Bytes{uint8_t(0xB0 + ch), 123, 0}));
    }
    EXPECT_EQ(platform::midiOutClose(handle), platform::kMidiOk);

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
                          [&](const uint8_t* data, size_t size, uint32_t ms) {
                              inbox.add(data, size, ms);
                          }),
              platform::kMidiOk);
    ASSERT_EQ(in.start(), platform::kMidiOk);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const uint8_t note[] = {0x90, 60, 100};
    source.sendMessage(note, 3);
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
    EXPECT_GE(inbox.times[1] - inbox.times[0], 80u);
    EXPECT_LE(inbox.times[1], inbox.times[2]);
}

}  // namespace

namespace {

// RtMidi crashes when a JACK port is made without a server; finding ports by
// name first means nothing is ever opened then.
TEST(JackWithoutServer, OpeningFailsCleanly) {
    setenv("JACK_DEFAULT_SERVER", ("quorin-absent-" + std::to_string(getpid())).c_str(), 1);
    setenv("JACK_NO_START_SERVER", "1", 1);
    EXPECT_TRUE(platform::listRtMidiPorts(RtMidi::UNIX_JACK, false).empty());
    int rc = -1;
    EXPECT_EQ(platform::RtMidiOutPort::open(RtMidi::UNIX_JACK, "QuorinTestSink:sink", &rc),
              nullptr);
    EXPECT_EQ(rc, platform::kMidiBadDevice);
    platform::MidiIn in;
    EXPECT_EQ(in.openPort(RtMidi::UNIX_JACK, "QuorinTestSource:source",
                          [](const uint8_t*, size_t, uint32_t) {}),
              platform::kMidiBadDevice);
    EXPECT_FALSE(in.isOpen());
    unsetenv("JACK_DEFAULT_SERVER");
    unsetenv("JACK_NO_START_SERVER");
}

}  // namespace
