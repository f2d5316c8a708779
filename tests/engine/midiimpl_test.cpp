/*
 * Checks the MIDI output object against capture devices that take the place of devices 0 and 1 and
 * record everything sent. Opening makes the object current and publishes its handle, and play
 * passes only valid channel messages, trimmed to their real length. allNotesOff sends controller
 * 123 on all 16 channels, and reset sends the same followed by a device reset. closeDevice does
 * both, then closes and clears handle and device number. The master volume goes to the device
 * opened last: as a device volume where the device has one, otherwise as controller 7 on every
 * channel.
 */
#include "engine/midiimpl.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/capture_out.h"
#include "platform/midi_out.h"

namespace {

using Bytes = std::vector<uint8_t>;
using platform::CapturedMessage;

// Devices 0 and 1 routed to capture devices: 0 with a volume of its own (as
// the synthesizer), 1 without (as an ALSA port).
class MidiImplTest : public ::testing::Test {
protected:
    // The overrides must be in place before any MIDI_IMPL is built, since construction opens the
    // device.
    void SetUp() override {
        synth = std::make_shared<platform::CaptureDevice>("synth", true);
        port = std::make_shared<platform::CaptureDevice>("port", false);
        ASSERT_TRUE(platform::setMidiOutOverride(0, synth));
        ASSERT_TRUE(platform::setMidiOutOverride(1, port));
    }
    void TearDown() override { platform::clearMidiOutOverrides(); }

    std::shared_ptr<platform::CaptureDevice> synth;
    std::shared_ptr<platform::CaptureDevice> port;
};

// Expected messages: one three-byte control change per channel, status 0xB0 to 0xBF.
std::vector<Bytes> controlChanges(uint8_t controller, uint8_t value) {
    std::vector<Bytes> out;
    for (int ch = 0; ch < 16; ++ch) out.push_back({uint8_t(0xB0 + ch), controller, value});
    return out;
}

TEST_F(MidiImplTest, OpensAndSendsShortMessagesWithTheirTrueLength) {
    MIDI_IMPL impl(1);
    EXPECT_NE(impl.handle.load(), -1);
    EXPECT_EQ(impl.devNo, 1);
    EXPECT_EQ(midiImplDeviceHandle(), impl.handle.load());
    EXPECT_EQ(midiImplCurrent(), &impl);
    EXPECT_EQ(port->openCount(), 1);
    impl.play(0x90, 60, 100);
    // Program change and channel pressure carry one data byte, so they must arrive as two bytes.
    impl.play(0xC3, 5, 0);
    impl.play(0xD0, 40, 0);
    impl.play(0xE1, 0, 64);
    impl.play(0x90, 0x80, 100);  // data byte out of range: dropped
    impl.play(0xFF, 0x51, 3);    // meta: never reaches a device
    impl.play(0xF0, 1, 2);       // system exclusive cannot go as a short message
    EXPECT_EQ(port->shortMessages(),
              (std::vector<Bytes>{{0x90, 60, 100}, {0xC3, 5}, {0xD0, 40}, {0xE1, 0, 64}}));
}

TEST_F(MidiImplTest, AllNotesOffAndReset) {
    MIDI_IMPL impl(1);
    impl.allNotesOff();
    EXPECT_EQ(port->shortMessages(), controlChanges(123, 0));
    port->clear();
    impl.reset();
    auto messages = port->messages();
    // A reset is expected to send all-notes-off first: 16 control changes followed by the reset
    // itself.
    ASSERT_EQ(messages.size(), 17u);
    EXPECT_EQ(messages.back().kind, CapturedMessage::Reset);
}

TEST_F(MidiImplTest, CloseResetsOnceAndForgetsTheHandle) {
    auto impl = std::make_unique<MIDI_IMPL>(1);
    impl->closeDevice();
    EXPECT_EQ(impl->handle.load(), -1);
    EXPECT_EQ(impl->devNo, -1);
    EXPECT_EQ(midiImplDeviceHandle(), -1);
    EXPECT_EQ(port->openCount(), 0);
    auto messages = port->messages();
    ASSERT_EQ(messages.size(), 1u + 16u + 1u + 1u);  // open, notes off, reset, close
    EXPECT_EQ(messages[17].kind, CapturedMessage::Reset);
    EXPECT_EQ(messages[18].kind, CapturedMessage::Close);
    impl->closeDevice();
    impl->play(0x90, 60, 100);
    EXPECT_EQ(port->size(), messages.size()) << "nothing after the close";
    // This destroys the object through the unique_ptr; it is not a device reset.
    impl.reset();
    EXPECT_EQ(midiImplCurrent(), nullptr) << "a deleted device is forgotten";
    MidiImplSetVolume(50);
    EXPECT_EQ(port->size(), messages.size());
}

TEST_F(MidiImplTest, DeviceThatCannotBeOpenedDropsEverything) {
    // No override exists for device 99, so opening fails and the handle stays -1, yet the object
    // still becomes current.
    MIDI_IMPL impl(99);
    EXPECT_EQ(impl.handle.load(), -1);
    EXPECT_EQ(midiImplCurrent(), &impl);
    impl.play(0x90, 60, 100);
    impl.reset();
    impl.closeDevice();
    EXPECT_EQ(port->size(), 0u);
    EXPECT_EQ(synth->size(), 0u);
}

struct VolumeCase {
    int percent;
    uint32_t side;
    uint8_t cc7;
};

TEST_F(MidiImplTest, MasterVolumeOnTheDeviceOrByControlChange) {
    // The device volume per side is percent * 65535 / 100 kept within 0 to 65535, so 50 gives
    // 32767 and 1 gives 655. Controller 7 is percent * 127 / 100 kept within 0 to 127, so 50 gives
    // 63. Percentages below 0 or above 100 are clamped.
    const VolumeCase cases[] = {
        {50, 32767, 63}, {100, 65535, 127}, {0, 0, 0}, {150, 65535, 127}, {-20, 0, 0}, {1, 655, 1},
    };
    MIDI_IMPL withVolume(0);
    for (const VolumeCase& c : cases) {
        synth->clear();
        MidiImplSetVolume(c.percent);
        // Both stereo sides carry the same value, one in the low and one in the high 16 bits.
        EXPECT_EQ(synth->volume(), c.side | c.side << 16) << c.percent;
        EXPECT_TRUE(synth->shortMessages().empty()) << c.percent;
    }
    MIDI_IMPL without(1);
    for (const VolumeCase& c : cases) {
        port->clear();
        MidiImplSetVolume(c.percent);
        EXPECT_EQ(port->shortMessages(), controlChanges(7, c.cc7)) << c.percent;
    }
}

TEST_F(MidiImplTest, VolumeGoesToTheDeviceOpenedLast) {
    MIDI_IMPL first(1);
    {
        MIDI_IMPL monitor(0);
        synth->clear();
        port->clear();
        // 80 % gives 80 * 127 / 100 = 101 on the object's own port and 80 * 65535 / 100 = 52428 on
        // the synthesizer opened after it.
        first.setDeviceVolume(80);  // this object's own device
        EXPECT_EQ(port->shortMessages(), controlChanges(7, 101));
        MidiImplSetVolume(80);
        EXPECT_EQ(synth->volume(), 52428u | 52428u << 16);
    }
    // Only the device opened last is remembered; once it is gone the volume
    // waits for the next open.
    port->clear();
    // The device opened last is gone, so nothing reaches the port.
    MidiImplSetVolume(30);
    EXPECT_EQ(port->size(), 0u);
    first.closeDevice();
    EXPECT_EQ(midiImplDeviceHandle(), -1);
}

TEST_F(MidiImplTest, ClosingAnOlderDeviceKeepsTheNewerHandle) {
    MIDI_IMPL older(1);
    MIDI_IMPL newer(0);
    const int newerHandle = newer.handle.load();
    // Closing the older device must not clear the handle of the newer one.
    older.closeDevice();
    EXPECT_EQ(midiImplDeviceHandle(), newerHandle);
    synth->clear();
    MidiImplSetVolume(50);
    EXPECT_EQ(synth->volume(), 32767u | 32767u << 16);
}

}  // namespace
