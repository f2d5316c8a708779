// The count-in on the hand-driven clock: its clicks in the tempo and meter
// where the play begins, the song one click after the last, pickups and start
// beats, and the song's settings that leave the clicks alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::Bytes;
using testutil::MarksPlayTest;
using testutil::PlayTest;
using testutil::Sent;
using testutil::tickOf;

// Count-in: the clicks of the song's opening signature, then the song.
TEST_F(PlayTest, CountInBeforeTheSong) {
    note(0, 240, 0, 60);
    note(960, 1200, 0, 62);
    number();
    song.metroNoBars = 2;
    song.play(0, 1, 1, 65535, 2, 2);
    const std::vector<Bytes> all = bytes();
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(std::count(all.begin(), all.end(), Bytes{0x99, 51, 75}), 2);
    const auto firstNote = std::find(all.begin(), all.end(), Bytes{0x90, 60, 100});
    ASSERT_NE(firstNote, all.end());
    EXPECT_EQ(std::find(firstNote, all.end(), Bytes{0x99, 51, 75}), all.end())
        << "every click before the song";
    EXPECT_EQ(repliesWithout("INFO=Takt").front(), "INFO=Bpm=120");
}

TEST_F(PlayTest, CountInLeadsIntoAPickupOnlyFromTheFirstBar) {
    note(720, 960, 0, 60);  // pickup on beat 4
    for (unsigned bar = 2; bar <= 4; ++bar) note(tickOf(bar, 1), tickOf(bar, 4), 0, 60 + bar);
    number();
    song.metroNoBars = 1;
    song.play(0, 1, 1, 65535, 2, 1);
    auto firstSongNote = [&] {
        for (size_t i = 0; i < port->sent.size(); ++i) {
            if (port->sent[i].bytes[0] == 0x90) return i;
        }
        return port->sent.size();
    };
    size_t i = firstSongNote();
    ASSERT_LT(i + 1, port->sent.size());
    EXPECT_EQ(port->sent[i].bytes, (Bytes{0x90, 60, 100}));
    EXPECT_EQ(port->sent[i + 1].ms - port->sent[i].ms, 500u) << "the pickup comes first";

    port->sent.clear();
    song.play(0, 3, 1, 65535, 2, 1);
    i = firstSongNote();
    ASSERT_LT(i, port->sent.size());
    EXPECT_EQ(port->sent[i].bytes, (Bytes{0x90, 63, 100})) << "bar 3 from its first beat";
}

// The count-in's last click is followed by one click distance, then the song.
TEST_F(MarksPlayTest, CountInLeadsIntoTheSongOneClickAfterTheLastClick) {
    const struct {
        const char* tempo;  // of the song, at tick 0
        unsigned bpm;
        unsigned speed;
    } cases[] = {{"ff510307a120", 120, 100},
                 {"ff510307a120", 120, 50},
                 {"ff51030f4240", 60, 100},
                 {"ff51030f4240", 60, 200}};
    for (const auto& c : cases) {
        song.events->clear_and_free();
        count = 0;
        add(0, c.tempo);
        quarters(1);
        song.setTempo(c.speed);
        port->sent.clear();
        song.play(0, 1, 1, 65535, 0, 3);
        std::vector<unsigned long> clicks;
        unsigned long first = 0;
        for (const Sent& s : port->sent) {
            if (s.bytes[0] == 0x99 && s.bytes[2] != 0) clicks.push_back(s.ms);
            if (s.bytes[0] == 0x90 && first == 0) first = s.ms;
        }
        ASSERT_EQ(clicks.size(), 3u);
        const unsigned long beat = 60000ul * 100 / c.bpm / c.speed;
        EXPECT_EQ(clicks[1] - clicks[0], beat) << c.bpm << " bpm at " << c.speed << "%";
        EXPECT_EQ(first - clicks[2], beat) << c.bpm << " bpm at " << c.speed << "%";
    }
    song.setTempo(100);
}

// The clicks of a count-in (4 beats) and the first note of the song after them.
struct CountIn {
    std::vector<unsigned long> clicks;
    unsigned long firstNote = 0;
    int firstKey = 0;
};

CountIn countInOf(const std::vector<Sent>& sent) {
    CountIn in;
    for (const Sent& s : sent) {
        if (s.bytes[0] == 0x99 && s.bytes[1] == 51 && s.bytes[2] != 0) in.clicks.push_back(s.ms);
        if (s.bytes[0] == 0x90 && s.bytes[2] != 0 && in.firstKey == 0) {
            in.firstNote = s.ms;
            in.firstKey = s.bytes[1];
        }
    }
    return in;
}

// The count-in clicks in the tempo and meter in force where the play begins
// (both change at bar 3), and the song's first note comes one of its clicks
// after the last; a play from before the change keeps the opening ones.
TEST_F(MarksPlayTest, TheCountInTakesTheTempoAndMeterWhereThePlayBegins) {
    const struct {
        const char* change;      // at 3:1, ahead of its note
        unsigned long barTicks;  // of the bars from bar 3 on
        unsigned startBar;
        unsigned long click;  // ms between clicks and from the last one to the song
        const char* measure;  // the signature the count-in tells
    } cases[] = {
        {"ff51030f4240", 960, 3, 1000, "INFO=Measure=4/4"},  // 60 bpm
        {"ff51030f4240", 960, 5, 1000, "INFO=Measure=4/4"},
        {"ff51030f4240", 960, 1, 500, "INFO=Measure=4/4"},
        {"ff51030f4240", 960, 2, 500, "INFO=Measure=4/4"},
        {"ff580406031808", 720, 4, 250, "INFO=Measure=6/8"},
        {"ff580403021808", 720, 3, 500, "INFO=Measure=3/4"},
        {"ff580402011808", 960, 3, 1000, "INFO=Measure=2/2"},
        {"ff580406031808", 720, 1, 500, "INFO=Measure=4/4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.change) + " from bar " + std::to_string(c.startBar));
        song.events->clear_and_free();
        count = 0;
        add(tickOf(3, 1), c.change);
        for (unsigned bar = 1; bar <= 6; ++bar) {
            const unsigned long tick =
                bar <= 3 ? tickOf(bar, 1) : tickOf(3, 1) + (bar - 3) * c.barTicks;
            note(tick, tick + 120, 0, 59 + bar);
        }
        number();
        replies.clear();
        port->sent.clear();
        song.play(0, c.startBar, 1, 65535, 0, 4);
        const CountIn in = countInOf(port->sent);
        ASSERT_EQ(in.clicks.size(), 4u);
        for (size_t i = 1; i < in.clicks.size(); ++i) {
            EXPECT_EQ(in.clicks[i] - in.clicks[i - 1], c.click) << "click " << i + 1;
        }
        EXPECT_EQ(in.firstKey, 59 + static_cast<int>(c.startBar));
        EXPECT_EQ(in.firstNote - in.clicks.back(), c.click);
        const auto told = std::find_if(replies.begin(), replies.end(), [](const std::string& r) {
            return r.rfind("INFO=Measure=", 0) == 0;
        });
        ASSERT_NE(told, replies.end());
        EXPECT_EQ(*told, c.measure);
    }
}

// With a count-in a play begins at the start beat given in bar 1; only a
// play that would begin before an upbeat begins with the upbeat's beat.
TEST_F(MarksPlayTest, ACountInKeepsTheStartBeatGiven) {
    const struct {
        unsigned long firstTick;  // of the song's first note; quarters from there
        unsigned startBeat;
        int firstKey;  // of the first note played: 40 + its beat's index
    } cases[] = {{0, 3, 42},   {0, 4, 43},   {0, 1, 40},  {480, 1, 42},
                 {480, 2, 42}, {480, 3, 42}, {480, 4, 43}};
    for (const auto& c : cases) {
        SCOPED_TRACE("first note at tick " + std::to_string(c.firstTick) +
                     ", start 1:" + std::to_string(c.startBeat));
        song.events->clear_and_free();
        count = 0;
        for (unsigned long tick = c.firstTick; tick < tickOf(3, 1); tick += 240) {
            note(tick, tick + 120, 0, 40 + static_cast<unsigned>(tick / 240));
        }
        number();
        port->sent.clear();
        song.play(0, 1, c.startBeat, 65535, 0, 4);
        const CountIn in = countInOf(port->sent);
        ASSERT_EQ(in.clicks.size(), 4u);
        EXPECT_EQ(in.firstKey, c.firstKey);
        EXPECT_EQ(in.firstNote - in.clicks.back(), 500u);
    }
}

// The count-in's clicks are the musician's cue: the song's mute list,
// transposition and channel volumes act on the song alone, even on the
// metronome's own channel.
TEST_F(PlayTest, TheSongsSettingsLeaveTheCountInAlone) {
    note(0, 240, 0, 60);  // channel 1
    note(0, 240, 9, 38);  // channel 10, the clicks' channel
    number();
    const struct {
        const char* filter;
        const char* transpose;
        const char* volume;
        int ch10Exclude;
        std::vector<Bytes> song;
    } cases[] = {
        {"10", "", "", 1, {{0x90, 60, 100}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"1,10", "", "", 1, {{0x90, 60, 0}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"", "5", "", 0, {{0x90, 65, 100}, {0x99, 43, 100}, {0x80, 65, 0}, {0x89, 43, 0}}},
        {"", "-40", "", 0, {{0x90, 20, 100}, {0x80, 20, 0}}},
        {"", "", "0/10", 1, {{0x90, 60, 100}, {0x99, 38, 0}, {0x80, 60, 0}, {0x89, 38, 0}}},
        {"", "", "50", 1, {{0x90, 60, 50}, {0x99, 38, 50}, {0x80, 60, 0}, {0x89, 38, 0}}},
    };
    std::vector<Bytes> clicks;
    for (int i = 0; i < 3; ++i) {
        clicks.push_back({0x99, 51, 75});
        clicks.push_back({0x89, 51, 0});
    }
    clicks.push_back({0x99, 51, 0});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("filter ") + c.filter + " transpose " + c.transpose + " volume " +
                     c.volume + " ch10Exclude " + std::to_string(c.ch10Exclude));
        song.setTrackFilter(c.filter);
        song.setTranspose(c.transpose);
        song.setVolume(c.volume);
        song.ch10Exclude = c.ch10Exclude;
        port->sent.clear();
        song.play(0, 1, 1, 65535, 0, 3);
        std::vector<Bytes> expected = clicks;
        expected.insert(expected.end(), c.song.begin(), c.song.end());
        EXPECT_EQ(bytes(), expected);
    }
}

}  // namespace
