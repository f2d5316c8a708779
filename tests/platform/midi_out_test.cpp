/*
 * Tests the MIDI output layer: device listing and names, the table of message lengths by status
 * byte, error texts, and sending through MidiOut or the handle-based midiOut functions.
 * CaptureTest routes device 0 to a CaptureDevice override, which records each open, short message,
 * long message, reset and close with a steady-clock time. TearDown clears the overrides so later
 * tests see the plain list. Further tests check that closed handles are refused, that a close
 * racing a sender leaves nothing after it, that volume needs a device that supports it, and that
 * overrides extend the list without gaps.
 */
#include "platform/midi_out.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/capture_out.h"
#include "tests/common/test_util.h"

namespace {

using Bytes = std::vector<uint8_t>;

bool alsaSequencerPresent() { return access("/dev/snd/seq", F_OK) == 0; }

TEST(MidiOutDevices, SynthIsDeviceZeroAndNothingElseWithoutAlsa) {
    ::testing::internal::CaptureStderr();
    const int count = platform::midiOutDeviceCount();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "") << "listing the devices printed to standard error";
    // The test requires device 0 to be the built-in synthesizer, so the count is at least one.
    ASSERT_GE(count, 1);
    EXPECT_EQ(platform::midiOutDeviceName(0), "Built-in synthesizer (FluidSynth)");
    EXPECT_EQ(platform::midiOutDeviceName(-1), "");
    EXPECT_EQ(platform::midiOutDeviceName(count), "");
    for (int dev = 0; dev < count; ++dev) {
        const std::string name = platform::midiOutDeviceName(dev);
        EXPECT_FALSE(name.empty());
        // Listed names may not contain '=', CR or LF; the override test below shows such
        // characters being replaced.
        EXPECT_EQ(name.find_first_of("=\r\n"), std::string::npos) << name;
    }
    if (!alsaSequencerPresent()) {
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(platform::midiOutDeviceCount(), count) << "the list must stay the same";

    // handle starts at 123 so the check shows that a failed open writes kNoMidiOut into it rather
    // than leaving it unchanged.
    int handle = 123;
    EXPECT_EQ(platform::midiOutOpen(&handle, count), platform::kMidiBadDevice);
    EXPECT_EQ(handle, platform::kNoMidiOut);
    EXPECT_EQ(platform::midiOutOpen(&handle, -1), platform::kMidiBadDevice);
}

TEST(MidiOutDevices, MessageLengthsFromTheStatusByte) {
    // Channel messages take 3 bytes, except program change (0xC*) and channel pressure (0xD*),
    // which take 2. 0xF1 and 0xF3 take 2, 0xF2 takes 3, and 0xF6 and the real-time bytes take 1.
    // Data bytes, 0xF0, 0xF7, 0xF4 and 0xFF give 0, meaning not a short message.
    const std::pair<uint8_t, int> cases[] = {
        {0x80, 3}, {0x9F, 3}, {0xA3, 3}, {0xB0, 3}, {0xC0, 2}, {0xCF, 2}, {0xD5, 2},
        {0xE0, 3}, {0xF1, 2}, {0xF2, 3}, {0xF3, 2}, {0xF6, 1}, {0xF8, 1}, {0xFE, 1},
        {0x00, 0}, {0x7F, 0}, {0xF0, 0}, {0xF7, 0}, {0xF4, 0}, {0xFF, 0},
    };
    for (const auto& [status, len] : cases) {
        EXPECT_EQ(platform::shortMessageLength(status), len) << std::hex << int(status);
    }
}

TEST(MidiOutDevices, ErrorTextsForKnownCodesOnly) {
    for (int code : {platform::kMidiOk, platform::kMidiError, platform::kMidiBadDevice,
                     platform::kMidiAllocated, platform::kMidiInvalidHandle,
                     platform::kMidiNotSupported, platform::kMidiInvalidParam}) {
        EXPECT_FALSE(platform::midiErrorText(code).empty()) << code;
    }
    // Unknown codes, here 99 and -1, give an empty string.
    EXPECT_EQ(platform::midiErrorText(99), "");
    EXPECT_EQ(platform::midiErrorText(-1), "");
}

// Device 0 routed to a capture device, as the engine's play tests do it.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_shared<platform::CaptureDevice>();
        ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
    }
    void TearDown() override { platform::clearMidiOutOverrides(); }
    std::shared_ptr<platform::CaptureDevice> capture;
};

TEST_F(CaptureTest, ShortMessagesGoOutWithTheirTrueLength) {
    // packed holds the status in its low byte, then the first and second data bytes, so 0x00643C90
    // is status 0x90, key 0x3C, velocity 0x64. Only as many bytes as the status calls for are
    // sent, and bytes beyond them go unchecked, which is why 0xFF after 0xD2 0x30 passes. A data
    // byte above 0x7F within the length, a non-status low byte, 0xF0 or 0xFF fails, and nothing is
    // sent.
    struct Case {
        uint32_t packed;
        int result;
        Bytes sent;  // empty: nothing may reach the device
    };
    const Case cases[] = {
        {0x00643C90, platform::kMidiOk, {0x90, 0x3C, 0x64}},
        {0x00003C80, platform::kMidiOk, {0x80, 0x3C, 0x00}},
        {0x00400AB3, platform::kMidiOk, {0xB3, 0x0A, 0x40}},
        {0x007F05C9, platform::kMidiOk, {0xC9, 0x05}},        // program change: 2 bytes
        {0x00FF30D2, platform::kMidiOk, {0xD2, 0x30}},        // channel pressure: 2 bytes
        {0x00400070, platform::kMidiInvalidParam, {}},        // data byte as status
        {0x00402000, platform::kMidiInvalidParam, {}},        // zero status
        {0x004000E0, platform::kMidiOk, {0xE0, 0x00, 0x40}},  // pitch bend centre
        {0xAB00F8, platform::kMidiOk, {0xF8}},                // clock: 1 byte
        {0x000512FF, platform::kMidiInvalidParam, {}},        // meta event, never sent
        {0x00000AF0, platform::kMidiInvalidParam, {}},        // sysex needs sendLong
        {0x00648090, platform::kMidiInvalidParam, {}},        // data byte above 0x7F
        {0x00803C90, platform::kMidiInvalidParam, {}},
        {0x12643C90, platform::kMidiOk, {0x90, 0x3C, 0x64}},  // the top byte is ignored
    };
    platform::MidiOut out;
    ASSERT_EQ(out.open(0), platform::kMidiOk);
    for (const auto& c : cases) {
        capture->clear();
        EXPECT_EQ(out.sendShort(c.packed), c.result) << std::hex << c.packed;
        auto sent = capture->shortMessages();
        if (c.sent.empty()) {
            EXPECT_TRUE(sent.empty()) << std::hex << c.packed;
        } else {
            ASSERT_EQ(sent.size(), 1u) << std::hex << c.packed;
            EXPECT_EQ(sent[0], c.sent) << std::hex << c.packed;
        }
    }
    // The three-argument overload takes status and data bytes separately; a velocity of 0 still
    // goes out as 3 bytes.
    EXPECT_EQ(out.sendShort(0x90, 60, 0), platform::kMidiOk);
    EXPECT_EQ(capture->shortMessages().back(), (Bytes{0x90, 60, 0}));
}

// sendLong accepts only whole system exclusive messages running from 0xF0 to 0xF7, here 6 and 5000
// bytes long. A missing start, a missing end, a status byte inside, a lone 0xF0 and a null pointer
// each give kMidiInvalidParam and are not recorded.
TEST_F(CaptureTest, SystemExclusiveWholeAndFramed) {
    platform::MidiOut out;
    ASSERT_EQ(out.open(0), platform::kMidiOk);
    Bytes gmOn = {0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7};
    EXPECT_EQ(out.sendLong(gmOn.data(), gmOn.size()), platform::kMidiOk);
    Bytes big(5000, 0x11);
    big.front() = 0xF0;
    big.back() = 0xF7;
    EXPECT_EQ(out.sendLong(big.data(), big.size()), platform::kMidiOk);
    const Bytes bad[] = {{0x7E, 0x7F, 0xF7}, {0xF0, 0x7E}, {0xF0, 0x90, 0xF7}, {0xF0}};
    for (const auto& b : bad) {
        EXPECT_EQ(out.sendLong(b.data(), b.size()), platform::kMidiInvalidParam);
    }
    EXPECT_EQ(out.sendLong(nullptr, 0), platform::kMidiInvalidParam);
    auto msgs = capture->messages();
    ASSERT_EQ(msgs.size(), 3u);  // open and two messages
    EXPECT_EQ(msgs[1].kind, platform::CapturedMessage::Long);
    EXPECT_EQ(msgs[1].bytes, gmOn);
    EXPECT_EQ(msgs[2].bytes, big);
}

// Every record must fall between before and after and never go backwards, and the 10 ms sleep must
// show as at least that gap between the two short messages. openCount goes to 1 on open and back
// to 0 when the destructor closes the output.
TEST_F(CaptureTest, LifecycleIsRecordedWithSteadyTimes) {
    const auto before = std::chrono::steady_clock::now();
    {
        platform::MidiOut out;
        ASSERT_EQ(out.open(0), platform::kMidiOk);
        EXPECT_GT(out.handle(), 0);
        EXPECT_EQ(capture->openCount(), 1);
        out.sendShort(0x90, 60, 100);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        out.sendShort(0x80, 60, 0);
        EXPECT_EQ(out.reset(), platform::kMidiOk);
    }  // closed by the destructor
    const auto after = std::chrono::steady_clock::now();
    using K = platform::CapturedMessage;
    auto msgs = capture->messages();
    std::vector<K::Kind> kinds;
    for (const auto& m : msgs) kinds.push_back(m.kind);
    EXPECT_EQ(kinds, (std::vector<K::Kind>{K::Open, K::Short, K::Short, K::Reset, K::Close}));
    for (size_t i = 0; i < msgs.size(); ++i) {
        EXPECT_GE(msgs[i].time, before);
        EXPECT_LE(msgs[i].time, after);
        if (i > 0) {
            EXPECT_GE(msgs[i].time, msgs[i - 1].time);
        }
    }
    EXPECT_GE(msgs[2].time - msgs[1].time, std::chrono::milliseconds(10));
    EXPECT_EQ(capture->openCount(), 0);
}

// Once the handle is closed, every call on it returns kMidiInvalidHandle, including a second
// close; closing kNoMidiOut is refused too, and none of these reach the device.
TEST_F(CaptureTest, ClosedHandleIsRefusedEverywhere) {
    int handle = platform::kNoMidiOut;
    ASSERT_EQ(platform::midiOutOpen(&handle, 0), platform::kMidiOk);
    EXPECT_EQ(platform::midiOutClose(handle), platform::kMidiOk);
    uint32_t vol = 0;
    EXPECT_EQ(platform::midiOutShortMsg(handle, 0x643C90), platform::kMidiInvalidHandle);
    EXPECT_EQ(platform::midiOutReset(handle), platform::kMidiInvalidHandle);
    EXPECT_EQ(platform::midiOutSetVolume(handle, 0), platform::kMidiInvalidHandle);
    EXPECT_EQ(platform::midiOutGetVolume(handle, &vol), platform::kMidiInvalidHandle);
    EXPECT_EQ(platform::midiOutClose(handle), platform::kMidiInvalidHandle);
    EXPECT_EQ(platform::midiOutClose(platform::kNoMidiOut), platform::kMidiInvalidHandle);
    EXPECT_EQ(capture->size(), 2u);  // open and close only
}

// The close comes 5 ms into a tight loop of sends, so it is likely to meet a send under way. The
// last record must be the close, so no send that raced with it may be recorded after it.
TEST_F(CaptureTest, CloseWhileAnotherThreadSends) {
    int handle = platform::kNoMidiOut;
    ASSERT_EQ(platform::midiOutOpen(&handle, 0), platform::kMidiOk);
    std::atomic<bool> sawClosed{false};
    // Sends until it sees the close, however late that comes; without a pause
    // at first, so that the close meets a send under way.
    std::thread sender([&] {
        const auto end = std::chrono::steady_clock::now() + testutil::kPatience;
        for (int i = 0; !sawClosed && std::chrono::steady_clock::now() < end; ++i) {
            if (platform::midiOutShortMsg(handle, 0x643C90) == platform::kMidiInvalidHandle) {
                sawClosed = true;
            }
            // After 100000 sends the loop pauses 1 ms per round, so a late close does not meet a
            // spinning thread.
            if (i > 100000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    platform::midiOutClose(handle);
    sender.join();
    EXPECT_TRUE(sawClosed);
    auto msgs = capture->messages();
    EXPECT_EQ(msgs.back().kind, platform::CapturedMessage::Close) << "nothing after the close";
}

// The default CaptureDevice refuses volume with kMidiNotSupported, while one built with true as
// its second argument stores the volume and reports it back.
TEST_F(CaptureTest, VolumeFailsWithoutSupportSoCallersFallBack) {
    platform::MidiOut out;
    ASSERT_EQ(out.open(0), platform::kMidiOk);
    uint32_t vol = 0;
    EXPECT_EQ(out.setVolume(0x7FFF7FFF), platform::kMidiNotSupported);
    EXPECT_EQ(out.getVolume(&vol), platform::kMidiNotSupported);

    auto withVolume = std::make_shared<platform::CaptureDevice>("Mixer", true);
    ASSERT_TRUE(platform::setMidiOutOverride(0, withVolume));
    platform::MidiOut mixer;
    ASSERT_EQ(mixer.open(0), platform::kMidiOk);
    EXPECT_EQ(mixer.setVolume(0x7FFF7FFF), platform::kMidiOk);
    EXPECT_EQ(mixer.getVolume(&vol), platform::kMidiOk);
    EXPECT_EQ(vol, 0x7FFF7FFFu);
    EXPECT_EQ(withVolume->volume(), 0x7FFF7FFFu);
    // The handle opened before the override still reaches the first device.
    EXPECT_EQ(out.sendShort(0xC0, 1), platform::kMidiOk);
    EXPECT_EQ(capture->shortMessages().size(), 1u);
    EXPECT_TRUE(withVolume->shortMessages().empty());
}

// base is the count without overrides. An override may only take index base or the next free
// index, so base + 1 fails while base is empty.
TEST(MidiOutOverride, AddedDevicesAreListedWithCleanNames) {
    const int base = platform::midiOutDeviceCount();
    auto a = std::make_shared<platform::CaptureDevice>("Port A=1\r\nB");
    auto b = std::make_shared<platform::CaptureDevice>();
    EXPECT_FALSE(platform::setMidiOutOverride(base + 1, a)) << "no gaps";
    ASSERT_TRUE(platform::setMidiOutOverride(base, a));
    ASSERT_TRUE(platform::setMidiOutOverride(base + 1, b));
    EXPECT_EQ(platform::midiOutDeviceCount(), base + 2);
    // CR and LF each become a space and '=' becomes '-', so "Port A=1\r\nB" reads "Port A-1  B"; a
    // device built without a name is listed as "Capture device".
    EXPECT_EQ(platform::midiOutDeviceName(base), "Port A-1  B");
    EXPECT_EQ(platform::midiOutDeviceName(base + 1), "Capture device");
    EXPECT_EQ(platform::midiOutDeviceName(0), "Built-in synthesizer (FluidSynth)");

    platform::MidiOut out;
    ASSERT_EQ(out.open(base + 1), platform::kMidiOk);
    out.sendShort(0xB0, 7, 100);
    EXPECT_EQ(b->shortMessages(), (std::vector<Bytes>{{0xB0, 7, 100}}));
    EXPECT_TRUE(a->shortMessages().empty());

    // Clearing the overrides shrinks the list back to base, but an open MidiOut keeps sending to
    // its device, bringing b to two messages.
    platform::clearMidiOutOverrides();
    EXPECT_EQ(platform::midiOutDeviceCount(), base);
    EXPECT_EQ(out.sendShort(0xB0, 7, 90), platform::kMidiOk) << "open handles keep their device";
    EXPECT_EQ(b->shortMessages().size(), 2u);
}

}  // namespace
