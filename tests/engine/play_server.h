#pragma once
// Plays through the real server over loopback on the hand-driven clock, to a
// capture device; a gate stops the player thread at a chosen clock value, so
// commands can be sent "during the play" at a known position. The storm sends
// commands while plays run and checks what every play must leave: the
// replies each command owes and all notes off on a closed device (its
// ThreadSanitizer run finds any command that touches what the player writes).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "tests/engine/frame_client.h"
#include "tests/engine/song_lines.h"

namespace testutil {

// Progress and the notices of the meta events and program changes a play sends.
inline bool isPlayNotice(const std::string& reply) {
    for (const char* key : {"INFO=", "SETTEMPO=", "TIMESIGN=", "KEYSIGN=", "TEXT=", "COPYRIGHT=",
                            "TRACKNAME=", "INSTRUMENT=", "PROGRAMCHANGE="}) {
        if (reply.rfind(key, 0) == 0) return true;
    }
    return false;
}

// A note on every beat of eight 4/4 bars: beat k (from 0) plays note 40 + k.
inline std::vector<std::string> eightBars() {
    std::vector<std::string> lines;
    for (unsigned k = 0; k < 32; k++) {
        char on[8];
        char off[8];
        std::snprintf(on, sizeof on, "90%02x64", 40 + k);
        std::snprintf(off, sizeof off, "80%02x00", 40 + k);
        lines.push_back(eventLine(240 * k, 2 * k, on));
        lines.push_back(eventLine(240 * k + 120, 2 * k + 1, off));
    }
    return lines;
}

// The eight bars with a rest from bar `from` up to bar `to`.
inline std::vector<std::string> eightBarsWithRest(unsigned from, unsigned to) {
    std::vector<std::string> lines;
    for (const std::string& line : eightBars()) {
        const unsigned long bar = std::stoul(line.substr(0, 8)) / 960 + 1;
        if (bar < from || bar >= to) lines.push_back(line);
    }
    return lines;
}

// The eight bars with tempo, key, texts and a program at the start, 4/4 as
// the song's own signature and 3/4 from bar 3 on, which the play passes and
// reports while the song keeps its own (the bar columns stay those of 4/4).
inline std::vector<std::string> stormSong() {
    std::vector<std::string> song = eightBars();
    const char* metas[] = {"ff510307a120", "ff580404021808", "ff5902fe00",
                           "ff0103414243", "ff0202286300",   "c005"};
    for (const char* meta : metas) song.insert(song.begin(), eventLine(0, 0, meta));
    auto bar3 = std::find_if(song.begin(), song.end(),
                             [](const std::string& l) { return l.rfind("00001920", 0) == 0; });
    song.insert(bar3, eventLine(1920, 0, "ff580403021808"));
    return song;
}

// True when the device got all notes off on the 16 channels after its last
// note message and was closed: no note is left sounding.
inline bool endsSilent(const platform::CaptureDevice& capture) {
    std::vector<platform::CapturedMessage> all = capture.messages();
    if (all.empty() || all.back().kind != platform::CapturedMessage::Close) return false;
    size_t lastNote = 0;
    for (size_t i = 0; i < all.size(); i++) {
        const std::vector<uint8_t>& b = all[i].bytes;
        if (all[i].kind == platform::CapturedMessage::Short && !b.empty() &&
            (b[0] & 0xe0) == 0x80) {
            lastNote = i;
        }
    }
    int channelsOff = 0;
    for (size_t i = lastNote; i < all.size(); i++) {
        const std::vector<uint8_t>& b = all[i].bytes;
        if (b.size() == 3 && (b[0] & 0xf0) == 0xb0 && b[1] == 123 && b[2] == 0) {
            channelsOff |= 1 << (b[0] & 0x0f);
        }
    }
    return channelsOff == 0xffff;
}

// Stops the player thread on its clock tick once the song clock reaches a
// value (the times-th time it does: a loop's jump back sets the clock back),
// until the test releases it (or the test's patience runs out, so a failing
// test never hangs).
class Gate {
public:
    void arm(unsigned long clockValue, int times = 1) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_ = static_cast<long>(clockValue);
        times_ = times;
        above_ = false;
        held_ = false;
        released_ = false;
    }

    // Player thread, from the hand clock.
    void onTick() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (holdAt_ < 0) return;
        const bool above = static_cast<long>(Timer::getValue()) >= holdAt_;
        const bool reached = above && !above_;
        above_ = above;
        if (!reached || --times_ > 0) return;
        holdAt_ = -1;
        held_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kPatience, [this] { return released_; });
    }

    bool waitHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [this] { return held_; });
    }

    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_ = -1;
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    long holdAt_ = -1;
    int times_ = 1;
    bool above_ = false;
    bool held_ = false;
    bool released_ = false;
};

inline bool isProgress(const std::string& reply) {
    return reply.rfind("INFO=", 0) == 0 && reply != "INFO=Play over";
}

// A command sent twice during a play (or `command`, then `then`), with
// MEASURE between them and INTERRUPT after them.
struct StormCase {
    StormCase(std::string command, std::string reply, std::string then = "")
        : command(std::move(command)), reply(std::move(reply)), then(std::move(then)) {}
    std::string command;
    std::string reply;  // the start of the reply to each; "" for a command answered with nothing
    std::string then;   // the second command when it is not `command` again
};

// A server on loopback playing to a capture device on the hand clock, with
// the gate on the clock's ticks.
class PlayServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_shared<platform::CaptureDevice>("Capture");
        ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
        clock.reset(new HandClock());
        clock->onTick = [this](unsigned long) { gate.onTick(); };
        ASSERT_EQ(h.start(), 0);
        // No position notices: the tests look at the command replies.
        h.client.send("NOTIFYCLIENT=0");
    }

    void TearDown() override {
        gate.release();
        h.stop();
        clock.reset();
        platform::clearMidiOutOverrides();
    }

    // Loads a song from its event lines and sets the play range, device,
    // volume and count-in as the window does before a play (the play state
    // lives in the server module for the whole process).
    void load(const std::vector<std::string>& lines) {
        std::string path = h.path("song.dmp");
        writeDumpFile(path, 240, 1, lines);
        std::vector<std::string> replies = cmd("FILE=" + path);
        ASSERT_FALSE(replies.empty());
        ASSERT_EQ(replies[0], "OK=File accepted=" + path);
        for (const char* setting :
             {"STARTBAR=1", "ENDBAR=65535", "DEV=0", "VOLPERCENT=50", "COUNTIN=0"}) {
            cmd(setting);
        }
    }

    // The replies to one command, without the play's notices (the player
    // thread may send those of a song's first tick before the server's reply
    // to PLAY); an "INFO=Play over" among them is counted for waitPlayOver.
    std::vector<std::string> cmd(const std::string& text) {
        std::vector<std::string> replies;
        for (const std::string& r : h.cmd(text)) {
            if (r == "INFO=Play over") {
                playOvers++;
            } else if (!isPlayNotice(r)) {
                replies.push_back(r);
            }
        }
        return replies;
    }

    // Waits for the next "INFO=Play over"; other replies on the way are kept in `later`.
    bool waitPlayOver() {
        if (playOvers > 0) {
            playOvers--;
            return true;
        }
        std::string r;
        while (h.client.next(&r)) {
            if (r == "INFO=Play over") return true;
            if (!isProgress(r)) later.push_back(r);
        }
        return false;
    }

    // The next reply that is not a progress notice; "" when none comes.
    std::string nextReply() {
        std::string r;
        while (h.client.next(&r)) {
            if (!isProgress(r)) return r;
        }
        return "";
    }

    // Starts a play with PLAY and waits until the gate holds it at clock
    // (reached for the times-th time).
    void playUntilHeld(unsigned long clock, int times = 1) {
        gate.arm(clock, times);
        ASSERT_EQ(cmd("PLAY"), std::vector<std::string>{"OK=Playing"});
        ASSERT_TRUE(gate.waitHeld());
    }

    // Starts a play with PLAY or RESUME and waits for its end.
    void playThrough(const std::string& command = "PLAY") {
        ASSERT_EQ(cmd(command), std::vector<std::string>{"OK=Playing"});
        ASSERT_TRUE(waitPlayOver());
    }

    // Note numbers of the note-ons with a velocity, on channel ch (0-based).
    std::vector<int> notesOn(unsigned ch = 0) const {
        std::vector<int> notes;
        for (const std::vector<uint8_t>& b : capture->shortMessages()) {
            if (b.size() == 3 && b[0] == 0x90 + ch && b[2] != 0) notes.push_back(b[1]);
        }
        return notes;
    }

    bool endsSilent() const { return testutil::endsSilent(*capture); }

    // Every case twice, on a clock whose ticks take a little time so that the
    // plays last: sent as the play starts, and once it has begun to read the
    // song. Each command gets its reply, MEASURE always answers the song's own
    // 4/4, and every play (a RESUME starts one) ends with all notes off.
    void storm(const std::vector<StormCase>& cases) {
        clock->onTick = [](unsigned long) {
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        };
        for (int round = 0; round < 2; round++) {
            for (const StormCase& c : cases) {
                SCOPED_TRACE(c.command + (c.then.empty() ? "" : ", " + c.then));
                capture->clear();
                ASSERT_GT(h.client.send("PLAY"), 0);
                std::vector<std::string> replies;
                int overs = 0;
                std::string r;
                auto take = [&] {
                    overs += r == "INFO=Play over";
                    if (!isPlayNotice(r)) replies.push_back(r);
                };
                while (round == 1 && h.client.next(&r) && r.rfind("INFO=Bpm=", 0) != 0) take();
                const std::string second = c.then.empty() ? c.command : c.then;
                for (const std::string& text :
                     {c.command, std::string("MEASURE"), second, std::string("INTERRUPT"),
                      std::string(FrameClient::kProbe)}) {
                    ASSERT_GT(h.client.send(text), 0);
                }
                while (h.client.next(&r) && r != FrameClient::kProbeReply) take();
                ASSERT_EQ(r, FrameClient::kProbeReply);
                const int plays =
                    static_cast<int>(std::count(replies.begin(), replies.end(), "OK=Playing"));
                while (overs < plays && h.client.next(&r)) overs += r == "INFO=Play over";
                ASSERT_EQ(overs, plays);
                ASSERT_FALSE(replies.empty());
                EXPECT_EQ(replies[0], "OK=Playing");
                for (const std::string& x : replies) {
                    if (x.rfind("OK=Measure=", 0) == 0) {
                        EXPECT_EQ(x, "OK=Measure=4/4");
                    }
                }
                if (!c.reply.empty()) {
                    EXPECT_GE(std::count_if(
                                  replies.begin(), replies.end(),
                                  [&](const std::string& x) { return x.rfind(c.reply, 0) == 0; }),
                              c.then.empty() ? 2 : 1);
                }
                EXPECT_TRUE(endsSilent());
            }
        }
    }

    std::shared_ptr<platform::CaptureDevice> capture;
    std::unique_ptr<HandClock> clock;
    Gate gate;
    ServerHarness h;
    int playOvers = 0;
    std::vector<std::string> later;
};

}  // namespace testutil
