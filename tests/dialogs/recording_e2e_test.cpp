// From the keys to the sound: a take of known notes fed at exact times is
// recorded, loaded into a real command server and played into a capture
// device on the hand-driven player clock; every note sounds when it was
// played (counted from the click at or before the first one), within 2 ms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "dialogs/Recorder.h"
#include "engine/timer.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "platform/timer.h"
#include "tests/dialogs/record_env.h"
#include "tests/engine/frame_client.h"

namespace {

using recordtest::Bytes;

struct Played {
    uint32_t ms;
    Bytes bytes;
};

// The hand clock's time at which each captured message left the player: a
// message that arrived after the mark of tick e and before the next left at e.
class SendTimes {
public:
    void mark(size_t captured, unsigned long elapsed) {
        std::lock_guard<std::mutex> lock(mutex_);
        marks_.push_back({captured, elapsed});
    }
    unsigned long timeOf(size_t index) {
        std::lock_guard<std::mutex> lock(mutex_);
        unsigned long t = 0;
        for (const auto& m : marks_) {
            if (m.first > index) break;
            t = m.second;
        }
        return t;
    }

private:
    std::mutex mutex_;
    std::vector<std::pair<size_t, unsigned long>> marks_;
};

bool isNote(const Bytes& b) { return b.size() == 3 && (b[0] & 0xe0) == 0x80; }

TEST(RecordingEndToEnd, EveryNoteSoundsWhenItWasPlayed) {
    // A phrase with notes on and off the beat, and chords.
    const std::vector<Played> phrase = {
        {1000, {0x90, 60, 100}}, {1200, {0x80, 60, 0}}, {1333, {0x90, 62, 90}},
        {1333, {0x90, 66, 90}},  {1601, {0x80, 62, 0}}, {1602, {0x80, 66, 0}},
        {2250, {0x90, 64, 80}},  {3017, {0x90, 64, 0}}, {3999, {0x91, 43, 70}},
        {4001, {0x91, 47, 70}},  {5444, {0x81, 43, 0}}, {5445, {0x81, 47, 0}},
    };
    for (unsigned bpm : {100u, 137u}) {
        SCOPED_TRACE(bpm);
        testutil::ServerHarness h;
        const std::string take = h.path("_quorin3_.dmp");
        {
            platform::ManualClock metronome;
            recordtest::RecordDevices dev;
            Recorder recorder(take);
            ASSERT_EQ(recorder.start(bpm, 4, dev.inputDev, dev.thruDev), platform::kMidiOk);
            uint32_t now = 0;
            for (const Played& p : phrase) {
                metronome.tick(static_cast<int>(p.ms - now));
                now = p.ms;
                ASSERT_TRUE(dev.input->feedAt(p.ms, p.bytes));
            }
            ASSERT_EQ(recorder.stop(), 1);
        }

        auto sound = std::make_shared<platform::CaptureDevice>("Sound");
        ASSERT_TRUE(platform::setMidiOutOverride(0, sound));
        HandClock clock;
        SendTimes times;
        clock.onTick = [&](unsigned long elapsed) { times.mark(sound->size(), elapsed); };
        ASSERT_EQ(h.start(), 0);
        h.cmd("NOTIFYCLIENT=0");
        std::vector<std::string> replies = h.cmd("FILE=" + take);
        ASSERT_FALSE(replies.empty());
        ASSERT_EQ(replies[0], "OK=File accepted=" + take);
        for (const char* setting :
             {"STARTBAR=1", "ENDBAR=65535", "DEV=0", "VOLPERCENT=100", "COUNTIN=0"}) {
            h.cmd(setting);
        }
        // The hand clock plays the take at once: its end may come before the
        // answer to the next command, among the play's notices.
        bool playing = false;
        bool over = false;
        for (const std::string& r : h.cmd("PLAY")) {
            playing = playing || r == "OK=Playing";
            over = over || r == "INFO=Play over";
        }
        ASSERT_TRUE(playing);
        std::string r;
        while (!over && h.client.next(&r)) over = r == "INFO=Play over";
        ASSERT_TRUE(over);
        h.stop();

        std::vector<platform::CapturedMessage> got = sound->messages();
        std::vector<Played> heard;
        for (size_t i = 0; i < got.size(); ++i) {
            if (got[i].kind != platform::CapturedMessage::Short || !isNote(got[i].bytes)) continue;
            heard.push_back({static_cast<uint32_t>(times.timeOf(i)), got[i].bytes});
        }
        ASSERT_EQ(heard.size(), phrase.size());
        // The song starts at the click at or before the first note.
        const double origin =
            static_cast<double>(Recorder::clickAtOrBefore(phrase[0].ms * 1000LL, bpm)) * 60000.0 /
            bpm;
        ASSERT_GT(origin, 0.0);
        for (size_t k = 0; k < phrase.size(); ++k) {
            SCOPED_TRACE(k);
            const double due = phrase[k].ms - origin;
            EXPECT_LE(std::fabs(heard[k].ms - due), 2.0)
                << "played at " << due << " ms, heard at " << heard[k].ms << " ms";
            EXPECT_EQ(heard[k].bytes, phrase[k].bytes);
        }
        platform::clearMidiOutOverrides();
    }
}

}  // namespace
