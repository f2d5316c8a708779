/*
 * Tests the MIDI input layer without hardware. Each test routes one device index to a FeedSource
 * override and feeds it bytes by hand. A Collector records every callback delivery, with its bytes
 * and time, under a mutex, and take() hands those records to the test. The tests check device
 * listing, that delivery happens only between start and stop, that stamps count from start, that
 * driver stamps are carried through, that only one opener holds a port, that close waits for a
 * running callback, and how DeltaClock sums delta times.
 */
#include "platform/midi_in.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/delta_clock.h"
#include "platform/feed_in.h"
#include "platform/input_port.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Microseconds since t on the steady clock: the most a stamp counted from a
// start after t can be, however busy the machine.
int64_t usSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 t)
        .count();
}

// One delivery as the Collector records it; ms() truncates arrivalUs to whole milliseconds, so
// 52999 us gives 52.
struct Received {
    Bytes bytes;
    platform::MidiInTime time;
    int64_t ms() const { return time.arrivalUs / 1000; }
};

// Collects what the callback gets, from whatever thread.
struct Collector {
    std::mutex mutex;
    std::vector<Received> got;
    // The returned callback captures this, so the Collector must outlive any MidiIn given the
    // callback; each call locks the mutex and copies data[0..size) into a new record.
    platform::MidiInCallback callback() {
        return [this](const uint8_t* data, size_t size, const platform::MidiInTime& time) {
            std::lock_guard<std::mutex> lock(mutex);
            got.push_back({Bytes(data, data + size), time});
        };
    }
    std::vector<Received> take() {
        std::lock_guard<std::mutex> lock(mutex);
        // Returning std::move(got) move-constructs the result, which leaves got empty, so each
        // take() returns only the deliveries since the previous take(); tests that call take()
        // twice rely on this.
        return std::move(got);
    }
};

// Standard error is captured to check that counting ports prints nothing, and a zero count is
// required only where /dev/snd/seq is absent. Index count is one past the last port, so it and -1
// name nothing, opening it gives kMidiBadDevice, and start and close on the unopened input give
// kMidiInvalidHandle.
TEST(MidiInDevices, NoPortsWithoutAlsaAndNothingThrows) {
    ::testing::internal::CaptureStderr();
    const int count = platform::midiInDeviceCount();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    if (access("/dev/snd/seq", F_OK) != 0) {
        EXPECT_EQ(count, 0);
    }
    EXPECT_EQ(platform::midiInDeviceName(count), "");
    EXPECT_EQ(platform::midiInDeviceName(-1), "");
    platform::MidiIn in;
    Collector c;
    EXPECT_EQ(in.open(count, c.callback()), platform::kMidiBadDevice);
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.start(), platform::kMidiInvalidHandle);
    EXPECT_EQ(in.close(), platform::kMidiInvalidHandle);
}

class FeedTest : public ::testing::Test {
protected:
    // The feed takes the index just past the real ports, so it is listed after them; if the
    // override is refused, the test stops here.
    void SetUp() override {
        dev = platform::midiInDeviceCount();
        source = std::make_shared<platform::FeedSource>("Keyboard=1\nUSB");
        ASSERT_TRUE(platform::setMidiInOverride(dev, source));
    }
    // Clearing in TearDown keeps this feed out of the next test's device count.
    void TearDown() override { platform::clearMidiInOverrides(); }
    int dev = 0;
    std::shared_ptr<platform::FeedSource> source;
    Collector c;
};

TEST_F(FeedTest, ListedByItsOwnCleanName) {
    EXPECT_EQ(platform::midiInDeviceCount(), dev + 1);
    // '=' becomes '-' and the newline becomes a space, turning "Keyboard=1\nUSB" into "Keyboard-1
    // USB".
    EXPECT_EQ(platform::midiInDeviceName(dev), "Keyboard-1 USB");
}

// feed returns whether the bytes were delivered, so it is false while the port is open but not
// started, and again after stop. The 300-byte system exclusive message must arrive as one
// callback.
TEST_F(FeedTest, DeliversOnlyBetweenStartAndStop) {
    platform::MidiIn in;
    ASSERT_EQ(in.open(dev, c.callback()), platform::kMidiOk);
    EXPECT_TRUE(source->isOpen());
    EXPECT_FALSE(source->feed({0x90, 60, 100})) << "not started yet";
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(in.start(), platform::kMidiOk);
    EXPECT_TRUE(source->feed({0x90, 60, 100}));
    // This is measured from just before start and right after the first feed, so it bounds the
    // first stamp from above however the threads are scheduled.
    const int64_t fedWithin = usSince(started);
    EXPECT_TRUE(source->feed({0xC0, 5}));
    Bytes sysex(300, 0x22);
    sysex.front() = 0xF0;
    sysex.back() = 0xF7;
    EXPECT_TRUE(source->feed(sysex));
    EXPECT_TRUE(source->feed({0xFE}));  // active sensing is the caller's to drop
    ASSERT_EQ(in.stop(), platform::kMidiOk);
    EXPECT_FALSE(source->feed({0x80, 60, 0}));
    auto got = c.take();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(got[1].bytes, (Bytes{0xC0, 5}));
    EXPECT_EQ(got[2].bytes, sysex) << "system exclusive arrives whole";
    EXPECT_EQ(got[3].bytes, (Bytes{0xFE}));
    EXPECT_LE(got[0].time.arrivalUs, fedWithin);
    EXPECT_EQ(in.close(), platform::kMidiOk);
    EXPECT_FALSE(source->isOpen());
}

TEST_F(FeedTest, TimeStampsCountFromStartOnTheSteadyClock) {
    platform::MidiIn in;
    ASSERT_EQ(in.open(dev, c.callback()), platform::kMidiOk);
    // If stamps counted from open, this 300 ms would push the first stamp past firstWithin, which
    // is measured from just before start.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // before start: not counted
    auto started = std::chrono::steady_clock::now();
    in.start();
    source->feed({0x90, 60, 100});
    const int64_t firstWithin = usSince(started);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    source->feed({0x80, 60, 0});
    // As the checks below show, feedAt's 1000 comes out as 1000000 us in both the arrival and the
    // driver stamp.
    source->feedAt(1000, {0x90, 62, 100});
    auto got = c.take();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_LE(got[0].time.arrivalUs, firstWithin);
    EXPECT_GE(got[1].ms() - got[0].ms(), 60);
    // Without a stamp of the driver's own, the arrival stands for it.
    EXPECT_EQ(got[1].time.driverUs, got[1].time.arrivalUs);
    EXPECT_EQ(got[2].time.arrivalUs, 1000000);
    EXPECT_EQ(got[2].time.driverUs, 1000000);

    // A new start counts from zero again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // A stamp carried over from the first start would be at least 360 ms, far above againWithin.
    in.stop();
    started = std::chrono::steady_clock::now();
    in.start();
    source->feed({0x90, 64, 100});
    const int64_t againWithin = usSince(started);
    got = c.take();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_LE(got[0].time.arrivalUs, againWithin);
}

// A late delivery keeps the driver's stamp; only its arrival is late.
TEST_F(FeedTest, TheDriversStampComesWithALateDelivery) {
    platform::MidiIn in;
    ASSERT_EQ(in.open(dev, c.callback()), platform::kMidiOk);
    in.start();
    // feedStamped takes the driver stamp first, then the arrival. The first message arrives 52000
    // us after its driver stamp (1052000 - 1000000), and the driver stamp must still come through
    // unchanged.
    EXPECT_TRUE(source->feedStamped(1000000, 1052000, {0x90, 60, 100}));
    EXPECT_TRUE(source->feedStamped(1234567, 1234570, {0x80, 60, 0}));
    auto got = c.take();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].time.driverUs, 1000000);
    EXPECT_EQ(got[0].time.arrivalUs, 1052000);
    EXPECT_EQ(got[1].time.driverUs, 1234567) << "to the microsecond";
    EXPECT_EQ(got[1].time.arrivalUs, 1234570);
}

// RtMidi's delta times (seconds since the message before) summed into the
// driver's clock: whole microseconds, no drift over a long take, no step
// back or jump for a delta that is not a time.
TEST(DeltaClock, SumsDriverDeltasWithoutDrift) {
    struct Case {
        const char* what;
        std::vector<double> deltas;
        int64_t us;  // after the last
    } cases[] = {
        {"first message", {0.0}, 0},
        {"microseconds", {0.0, 0.000001, 0.000002}, 3},
        {"a late period", {0.0, 0.05224}, 52240},
        {"nanoseconds add up", std::vector<double>(2000, 0.0000004), 800},
        {"not a time",
         {0.5, -0.25, std::nan(""), std::numeric_limits<double>::infinity(), 0.5},
         1000000},
    };
    // Each case runs on a fresh clock and compares the last addUs result. In "nanoseconds add up",
    // 2000 deltas of 0.4 us must give 800, so sub-microsecond fractions are carried rather than
    // dropped at each step. In "not a time", only the two 0.5 s deltas count, giving 1000000 us,
    // while the negative, NaN and infinite deltas add nothing.
    for (const Case& c : cases) {
        platform::DeltaClock clock;
        int64_t us = -1;
        for (double d : c.deltas) us = clock.addUs(d);
        EXPECT_EQ(us, c.us) << c.what;
    }
    // A millisecond a message for an hour.
    platform::DeltaClock clock;
    int64_t us = 0;
    // 0.001 has no exact double, so 3600000 steps would drift from 3600000000 us unless the sum is
    // kept exact.
    for (int i = 0; i < 3600000; ++i) us = clock.addUs(0.001);
    EXPECT_EQ(us, 3600000000LL);
}

// While the first MidiIn holds the port, a second open gets kMidiAllocated, and a null callback
// gets kMidiInvalidParam; after first.close() the same device opens.
TEST_F(FeedTest, OneOpenerAtATime) {
    platform::MidiIn first, second;
    Collector other;
    ASSERT_EQ(first.open(dev, c.callback()), platform::kMidiOk);
    EXPECT_EQ(second.open(dev, other.callback()), platform::kMidiAllocated);
    EXPECT_EQ(second.open(dev, nullptr), platform::kMidiInvalidParam);
    first.close();
    EXPECT_EQ(second.open(dev, other.callback()), platform::kMidiOk);
}

// The callback sleeps 50 ms. The main thread waits until the callback has begun and then closes,
// so finished being true proves that close blocked until the callback returned.
TEST_F(FeedTest, CloseWaitsForARunningCallback) {
    std::atomic<bool> inside{false}, finished{false};
    platform::MidiIn in;
    ASSERT_EQ(in.open(dev,
                      [&](const uint8_t*, size_t, const platform::MidiInTime&) {
                          inside = true;
                          std::this_thread::sleep_for(std::chrono::milliseconds(50));
                          finished = true;
                      }),
              platform::kMidiOk);
    in.start();
    // The feed runs on its own thread so the main thread is free to call close while the callback
    // is still running.
    std::thread feeder([&] { source->feed({0x90, 60, 100}); });
    while (!inside) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    in.close();
    EXPECT_TRUE(finished) << "close returned while the callback still ran";
    feeder.join();
    EXPECT_FALSE(source->feed({0x80, 60, 0}));
}

// Leaving the scope destroys an input that is open and started; the source must then report
// closed, refuse feeds, and deliver nothing.
TEST_F(FeedTest, DestroyedInputDetaches) {
    {
        platform::MidiIn in;
        ASSERT_EQ(in.open(dev, c.callback()), platform::kMidiOk);
        in.start();
    }
    EXPECT_FALSE(source->isOpen());
    EXPECT_FALSE(source->feed({0x90, 60, 100}));
    EXPECT_TRUE(c.take().empty());
}

}  // namespace
