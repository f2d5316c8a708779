// Plays on the real timer to a capture device, with wide margins: notes on
// time, the count-in's lead, a loop pass after a ritardando and a stop from
// another thread. The exact times are checked on the hand-driven clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/reply.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"

namespace {

// Real time, with wide margins: the real timer and a capture device.
class RealTimePlay : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_shared<platform::CaptureDevice>();
        ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
        impl = std::make_unique<MIDI_IMPL>(0);
        song.pimpl = impl.get();
        setReplySink([](const char*) { return 0; });
    }
    void TearDown() override {
        setReplySink(nullptr);
        song.pimpl = nullptr;
        impl.reset();
        platform::clearMidiOutOverrides();
    }
    void add(unsigned long tick, const char* hex) {
        char head[40];
        std::snprintf(head, sizeof head, "%08lu %05u 0000 00 000000 ", tick, count++);
        song.events->append((std::string(head) + hex).c_str());
    }

    std::shared_ptr<platform::CaptureDevice> capture;
    std::unique_ptr<MIDI_IMPL> impl;
    MIDI song;
    unsigned count = 0;
};

TEST_F(RealTimePlay, NotesLeaveOnTime) {
    for (unsigned i = 0; i < 6; ++i) add(i * 120, i % 2 == 0 ? "903c64" : "803c00");
    song.sortEvents();
    song.addBarBeat();
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(song.play(0), 6);
    const double total =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    std::vector<double> times;
    for (const auto& m : capture->messages()) {
        if (m.kind == platform::CapturedMessage::Short) {
            times.push_back(std::chrono::duration<double, std::milli>(m.time - begin).count());
        }
    }
    ASSERT_EQ(times.size(), 6u);
    // Never early; late only as far as a busy machine makes the thread wake
    // late (the exact times are checked on the hand-driven clock).
    for (size_t i = 0; i < times.size(); ++i) {
        EXPECT_GE(times[i], 250.0 * i - 5.0) << i;
        EXPECT_LE(times[i], 250.0 * i + 250.0) << i;
    }
    EXPECT_GE(total, 1250.0 + 240.0 - 5.0);
    EXPECT_LE(total, 1250.0 + 240.0 + 500.0);
}

// Milliseconds of the captured note-ons with a velocity on a status, from the
// first message: when they came, or when the play wanted them heard (as the
// built-in synthesizer plays them, whatever the machine's load delays).
std::vector<double> onsetsOf(const platform::CaptureDevice& capture, uint8_t status,
                             bool due = false) {
    std::vector<double> out;
    const std::vector<platform::CapturedMessage> all = capture.messages();
    if (all.empty()) return out;
    const auto begin = all.front().time;
    for (const auto& m : all) {
        if (m.kind == platform::CapturedMessage::Short && m.bytes.size() == 3 &&
            m.bytes[0] == status && m.bytes[2] != 0) {
            const auto at = due ? m.due : m.time;
            out.push_back(std::chrono::duration<double, std::milli>(at - begin).count());
        }
    }
    return out;
}

// The first note comes one click distance after the last click, at two
// speeds and two tempos; measured at the device against its own clicks, by
// the moments the play gave the device (the clock's own, on the real timer).
TEST_F(RealTimePlay, CountInLeadsOneClickIntoTheSong) {
    const struct {
        const char* tempo;
        unsigned bpm;
        unsigned speed;
    } cases[] = {{"ff510307a120", 120, 100},
                 {"ff510307a120", 120, 200},
                 {"ff510303d090", 240, 100},
                 {"ff510303d090", 240, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " bpm at " + std::to_string(c.speed) + "%");
        song.events->clear_and_free();
        count = 0;
        add(0, c.tempo);
        add(0, "903c64");
        add(60, "803c00");
        song.sortEvents();
        song.addBarBeat();
        song.setTempo(c.speed);
        capture->clear();
        song.play(0, 1, 1, 65535, 0, 3);
        const std::vector<double> clicks = onsetsOf(*capture, 0x99, true);
        const std::vector<double> notes = onsetsOf(*capture, 0x90, true);
        ASSERT_EQ(clicks.size(), 3u);
        ASSERT_EQ(notes.size(), 1u);
        const double click = (clicks[2] - clicks[0]) / 2.0;
        const double nominal = 60000.0 * 100.0 / c.bpm / c.speed;
        EXPECT_GT(click, nominal * 0.8);
        EXPECT_LT(click, nominal * 1.25);
        const double lead = (notes[0] - clicks[2]) / click;
        EXPECT_GT(lead, 0.75) << "click " << click << " ms, note after " << notes[0] - clicks[2];
        EXPECT_LT(lead, 1.25) << "click " << click << " ms, note after " << notes[0] - clicks[2];
    }
}

// A loop that jumps back out of a ritardando: the repeat starts at the
// song's tempo and slows as the first pass did; measured at the device.
TEST_F(RealTimePlay, ALoopPassAfterARitardandoStartsAtTheSongsTempo) {
    for (unsigned k = 0; k < 16; ++k) {
        add(k * 240, "903c64");
        add(k * 240 + 60, "803c00");
    }
    song.sortEvents();
    song.addBarBeat();
    song.setTempo(250);  // 200 ms a beat
    song.setLoops("2-2/1");
    song.setRitardando("2-3r");
    song.play(0, 1, 1, 3, 0, 0);
    const std::vector<double> on = onsetsOf(*capture, 0x90);
    // Bars 1, 2, 2 again, 3: four notes each.
    ASSERT_EQ(on.size(), 16u);
    const double bar1 = on[4] - on[0];
    const double pass1 = on[8] - on[4];
    const double pass2 = on[12] - on[8];
    const double firstBeat1 = on[5] - on[4];
    const double firstBeat2 = on[9] - on[8];
    EXPECT_GT(pass1 / bar1, 1.04) << "the ritardando slows bar 2";
    // Without the fault the repeat lasts as long as the first pass (18 % longer with it).
    EXPECT_GT(pass2 / pass1, 0.93) << bar1 << " " << pass1 << " " << pass2;
    EXPECT_LT(pass2 / pass1, 1.07) << bar1 << " " << pass1 << " " << pass2;
    EXPECT_LT(firstBeat2 / firstBeat1, 1.1) << "the repeat begins at the song's tempo";
}

TEST_F(RealTimePlay, InterruptFromAnotherThreadEndsALongRest) {
    add(0, "903c64");
    add(96000, "803c00");
    song.sortEvents();
    song.addBarBeat();
    std::atomic<bool> done{false};
    std::chrono::steady_clock::time_point ended;
    std::thread player([&] {
        song.play(0);
        ended = std::chrono::steady_clock::now();
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto stop = std::chrono::steady_clock::now();
    song.error = 2;
    player.join();
    ASSERT_TRUE(done);
    const double took = std::chrono::duration<double, std::milli>(ended - stop).count();
    EXPECT_GE(took, 240.0);
    EXPECT_LT(took, 240.0 + 200.0);
    EXPECT_EQ(capture->shortMessages().size(), 1u);
}

}  // namespace
