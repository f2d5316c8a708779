// The song class: defaults, playing-parameter setters, numbering and queries.
#include "engine/midi.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiimpl.h"
#include "platform/capture_out.h"
#include "platform/midi_out.h"
#include "tests/common/test_util.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::songLines;
using testutil::tickOf;

// An event line with the given columns (count 1, no marks).
std::string ev(unsigned long tick, unsigned bar, unsigned beat, const char* data,
               unsigned count = 1) {
    // The fields fill fixed columns: tick 0-7, count 9-13, bar 15-18, beat 20-21, six zero mark
    // characters 23-28, and the event bytes from 30 on.
    char buf[256];
    snprintf(buf, sizeof buf, "%08lu %05u %04u %02u 000000 %s", tick, count, bar, beat, data);
    return buf;
}

TEST(MidiSong, NewSongHasDefaults) {
    MIDI song("my.mid", nullptr);
    EXPECT_EQ(song.getLastBar(), 1u);
    EXPECT_STREQ(song.getChannelsUsed(), "0000000000000000");
    EXPECT_EQ(song.inp_fn, "my.mid");
    EXPECT_EQ(song.out_fn, "");
    EXPECT_EQ(song.error.load(), 0);
    EXPECT_EQ(song.format, 1);
    EXPECT_EQ(song.division, 240);
    EXPECT_EQ(song.taktZaehler, 4);
    EXPECT_EQ(song.taktNenner, 4);
    // Quarter durations are in microseconds, so 600000 is 100 quarters a minute.
    EXPECT_DOUBLE_EQ(song.quarter_duration, 600000.0);
    EXPECT_DOUBLE_EQ(song.timer_corr, 1.0);
    EXPECT_EQ(song.reverb, -1);
    // These velocities are the ones the dynamics letters P, p, m, f and F write.
    EXPECT_EQ(song.piano, 45u);
    EXPECT_EQ(song.forte, 100u);
    EXPECT_EQ(song.mezzoforte, 80u);
    EXPECT_EQ(song.pianissimo, 25u);
    EXPECT_EQ(song.fortissimo, 125u);
    EXPECT_EQ(song.metroNote, 51u);
    EXPECT_EQ(song.metroChannel, 9u);
    EXPECT_EQ(song.metroVelocity, 75u);
    EXPECT_EQ(song.ch10Exclude, 1);
    EXPECT_EQ(song.notifyClient, 1);
    EXPECT_EQ(song.loops, nullptr);
    EXPECT_EQ(song.controllerEvents, nullptr);
    ASSERT_NE(song.events, nullptr);
    EXPECT_EQ(song.events->size(), 0);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(song.volume[i], 100);
        EXPECT_EQ(song.transposeSteps[i], 0);
        EXPECT_EQ(song.ch_remap[i], -1);
    }
    MIDI unnamed;
    EXPECT_EQ(unnamed.inp_fn, "");
}

TEST(MidiSong, TempoPercentIsClamped) {
    struct Case {
        unsigned percent;
        double corr;
    } cases[] = {{5, 0.10}, {0, 0.10}, {10, 0.10}, {80, 0.80}, {250, 2.50}, {300, 2.50}};
    for (const Case& c : cases) {
        MIDI song;
        // The percent is clamped to 10-250 and stored as a factor: 0 and 5 give 0.10, and 300
        // gives 2.50.
        song.setTempo(c.percent);
        EXPECT_DOUBLE_EQ(song.timer_corr, c.corr) << c.percent;
    }
}

TEST(MidiSong, TransposeFromText) {
    struct Case {
        const char* text;
        int channel;  // 0-based channel that gets the steps; -1 all
        short steps;
    } cases[] = {
        {"3", -1, 3},  {"-2/10", 9, -2}, {"5/20", 15, 5}, {"5/0", 0, 5},
        {"5/", -1, 0}, {"/3", -1, 0},    {"abc", -1, 0},
    };
    for (const Case& c : cases) {
        MIDI song;
        // Every channel is preset to 7, so a 0 in the results shows the text reset it. Channels
        // are 1-based: /10 hits index 9, /20 lands on the last channel, /0 on the first. A missing
        // value or channel, or non-numeric text, leaves every channel at 0.
        song.setTranspose(static_cast<short>(7));
        song.setTranspose(c.text);
        for (int ch = 0; ch < 16; ++ch) {
            short expect = (c.channel < 0 || c.channel == ch) ? c.steps : 0;
            EXPECT_EQ(song.transposeSteps[ch], expect) << c.text << " channel " << ch;
        }
    }
}

TEST(MidiSong, VolumeFromText) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, int>> set;  // 0-based channel, percent; others 100
        int all;
    } cases[] = {
        {"80", {}, 80},
        {"50/2,120/10", {{1, 50}, {9, 100}}, 100},
        {"50/2,,30/3", {{1, 50}}, 100},
        {"/2,30/,40/4", {{3, 40}}, 100},
        {"", {}, 100},
        {"-20", {}, 0},
        {"250", {}, 100},
        {"70/0", {{15, 70}}, 100},
    };
    for (const Case& c : cases) {
        MIDI song;
        // Every channel starts at 10, so a 100 in the results shows the text reset it. Values
        // clamp to 0-100, items without a value or a channel are skipped, and channel 0 lands on
        // the last channel.
        for (unsigned ch = 0; ch < 16; ++ch) song.setVolume(ch, 10);
        song.setVolume(c.text);
        for (int ch = 0; ch < 16; ++ch) {
            int expect = c.all;
            for (const auto& s : c.set) {
                if (s.first == ch) expect = s.second;
            }
            EXPECT_EQ(song.volume[ch], expect) << c.text << " channel " << ch + 1;
        }
    }
}

TEST(MidiSong, ChannelVolumeIsClampedAndMasked) {
    MIDI song;
    song.setVolume(17u, 150);
    // Channel 17 lands on index 1 and the 150 is clamped to 100.
    EXPECT_EQ(song.volume[1], 100);
    song.setVolume(3u, -4);
    EXPECT_EQ(song.volume[3], 0);
}

TEST(MidiSong, TrackFilterMask) {
    MIDI song;
    song.setTrackFilter("1,3,10");
    // Channel n sets bit n-1 of the filter.
    EXPECT_EQ(song.track_filter, (1ul << 0) | (1ul << 2) | (1ul << 9));
    EXPECT_TRUE(song.channelFilterDefined(0));
    EXPECT_FALSE(song.channelFilterDefined(1));
    EXPECT_TRUE(song.channelFilterDefined(9));
    EXPECT_TRUE(song.channelFilterDefined(16));  // masked to channel 0
    song.setTrackFilter(nullptr);
    EXPECT_EQ(song.track_filter, 0ul);
}

TEST(MidiBarPosition, ParsesBarAndBeat) {
    struct Case {
        const char* text;
        unsigned bar, beat;
    } cases[] = {{"12", 12, 1},
                 {"12:3", 12, 3},
                 {"x", 0, 1},
                 {nullptr, 1, 1},
                 {"7:", 7, 0},
                 {"3:x", 3, 0},
                 {"99999999999", 4294967295u, 1}};
    for (const Case& c : cases) {
        MidiBar pos(c.text);
        EXPECT_EQ(pos.getBar(), c.bar) << (c.text ? c.text : "null");
        EXPECT_EQ(pos.getBeat(), c.beat) << (c.text ? c.text : "null");
    }
    MidiBar def;
    EXPECT_EQ(def.bar, 1u);
    EXPECT_EQ(def.beat, 1u);
    // An end position: a bar alone gives the beat asked for (0, the whole bar).
    EXPECT_EQ(MidiBar("9", 0).getBeat(), 0u);
    EXPECT_EQ(MidiBar("9:2", 0).getBeat(), 2u);
    EXPECT_EQ(MidiBar("9", 0).getBar(), 9u);
}

TEST(MidiSong, BeatColumnReadsTwoDigits) {
    MIDI song;
    song.events->append(ev(0, 3, 10, "903c40").c_str());
    song.events->append(ev(0, 3, 12, "903c40").c_str());
    // The beat column is read as two decimal digits, so beats 10 and 12 survive.
    EXPECT_EQ(song.getBeat(song.events->get_start()), 10u);
    EXPECT_EQ(song.getBeat(song.events->get_end()), 12u);
    EXPECT_EQ(song.getBar(song.events->get_end()), 3u);
}

TEST(MidiSong, EventCountColumn) {
    MIDI song;
    song.events->append(ev(0, 1, 1, "903c40", 42).c_str());
    EXPECT_EQ(song.getEventCount(song.events->get_start()), 42u);
    // A null element counts as 1.
    EXPECT_EQ(song.getEventCount(nullptr), 1u);
}

TEST(MidiSong, EventFromBarBeforeFirstLineGivesLastLine) {
    MIDI song;
    song.events->append(ev(tickOf(6, 1), 6, 1, "903c40").c_str());
    song.events->append(ev(tickOf(7, 1), 7, 1, "803c00").c_str());
    // A bar before the song's first line yields the last line, and an empty list yields null.
    EXPECT_EQ(song.getEventFromBar(5, 1, 1), song.events->get_end());
    EXPECT_EQ(song.getEventFromBar(6, 0, 0), song.events->get_start());
    MIDI empty;
    EXPECT_EQ(empty.getEventFromBar(1, 1, 0), nullptr);
}

// Notes on two channels; channel 2 (index 1) has a silent note-on first.
class MidiQueries : public ::testing::Test {
protected:
    MIDI song;
    void SetUp() override {
        // In list order: 1:1 channel 1 on, 2:1 channel 2 silent on, 2:3 channel 2 on, 2:4 channel
        // 1 off, 3:2 channel 1 on.
        const char* data[] = {"903c40", "913e00", "913e50", "803c00", "903c40"};
        unsigned pos[][2] = {{1, 1}, {2, 1}, {2, 3}, {2, 4}, {3, 2}};
        for (int i = 0; i < 5; ++i) {
            song.events->append(
                ev(tickOf(pos[i][0], pos[i][1]), pos[i][0], pos[i][1], data[i]).c_str());
        }
    }
    // Gives the list position of an element, or -1 if it is not in the song.
    int indexOf(DL_ELEMENT* pe) {
        int i = 0;
        for (DL_ELEMENT* p = song.events->get_start(); p != nullptr; p = p->get_next(), ++i) {
            if (p == pe) return i;
        }
        return -1;
    }
};

TEST_F(MidiQueries, NoteOnSearchesByPosition) {
    // A note-on with velocity 0 ends a note: every search passes over it.
    EXPECT_EQ(indexOf(song.getNextAudibleEvent(2, 1)), 2);
    EXPECT_EQ(indexOf(song.getNextAudibleEvent(2, 2)), 2);
    EXPECT_EQ(indexOf(song.getNextAudibleEvent(1, 0)), 0);  // beat 0 counts 1
    EXPECT_EQ(song.getNextAudibleEvent(9, 1), nullptr);
    EXPECT_EQ(song.getNoteOff(nullptr), nullptr);
    // The note-off found for the first note-on is index 3, the channel 1 note-off for the same key
    // 0x3c.
    EXPECT_EQ(indexOf(song.getNoteOff(song.events->get_start())), 3);
}

TEST_F(MidiQueries, ChannelsUsedAndTracks) {
    song.updateChannelsUsed();
    // One character per channel; the silent note-on of channel 2 is not needed to mark it, since
    // index 2 is audible.
    EXPECT_STREQ(song.getChannelsUsed(), "1100000000000000");
    EXPECT_EQ(song.getNoUsedTracks(), 2u);
    EXPECT_EQ(song.getLastBar(), 3u);
    EXPECT_EQ(song.getTimestampFromBar(song.events, 2), tickOf(2, 1));
    // A bar past the end gives the tick of the last line.
    EXPECT_EQ(song.getTimestampFromBar(song.events, 9), tickOf(3, 2));
    EXPECT_EQ(song.getEventNoFromBar(2), 1u);
    EXPECT_EQ(song.getEventNoFromBar(1), 0u);
}

TEST(MidiSong, AddBarBeatNumbersAndCounts) {
    MIDI song;
    const unsigned long ticks[] = {0, 240, 960, 2000};
    for (unsigned long t : ticks) song.events->append(ev(t, 0, 0, "993c40").c_str());
    // In 4/4 at division 240 a bar is 960 ticks, so 2000 lies in bar 3 (1920-2879) at beat 1. The
    // 0x99 status marks the tenth channel as used.
    EXPECT_EQ(song.addBarBeat(), 3u);
    EXPECT_EQ(song.no_bars, 3);
    EXPECT_STREQ(song.getChannelsUsed(), "0000000001000000");
    std::vector<std::string> l = songLines(song);
    EXPECT_EQ(l[0].substr(15, 7), "0001 01");
    EXPECT_EQ(l[1].substr(15, 7), "0001 02");
    EXPECT_EQ(l[2].substr(15, 7), "0002 01");
    EXPECT_EQ(l[3].substr(15, 7), "0003 01");
    EXPECT_EQ(song.addBarBeat(nullptr), 0u);
}

TEST(MidiSong, SortKeepsTickThenCountOrder) {
    MIDI song;
    song.events->append(ev(240, 0, 0, "903c40", 2).c_str());
    song.events->append(ev(0, 0, 0, "903c40", 1).c_str());
    song.events->append(ev(240, 0, 0, "903c40", 1).c_str());
    song.sortEvents();
    std::vector<std::string> l = songLines(song);
    EXPECT_EQ(l[0].substr(0, 14), "00000000 00001");
    EXPECT_EQ(l[1].substr(0, 14), "00000240 00001");
    // Lines with equal ticks come out ordered by their count column.
    EXPECT_EQ(l[2].substr(0, 14), "00000240 00002");
}

TEST(MidiSong, QuarterDurationSetsExactClockIncrement) {
    MIDI song;
    song.division = 480;
    song.setQuarterDuration(500000);
    EXPECT_DOUBLE_EQ(song.quarter_duration, 500000.0);
    // 120 bpm at division 480: 960 ticks per second, 23.04 per 24 ms period.
    EXPECT_NEAR(song.timer_increment, 960.0 * MIDI::clockPeriodMs / 1000.0, 1e-9);
    EXPECT_EQ(song.error.load(), 0);  // no client: the reply is lost, not failed
}

TEST(MidiSong, ZeroQuarterDurationIsIgnored) {
    MIDI song;
    double before = song.timer_increment;
    song.setQuarterDuration(0);
    song.setQuarterDuration(-5);
    EXPECT_DOUBLE_EQ(song.timer_increment, before);
    // A zero or negative duration leaves both the increment and the stored duration as they were.
    EXPECT_DOUBLE_EQ(song.quarter_duration, 600000.0);
}

TEST(MidiSong, SetMeasureStoresSignature) {
    MIDI song;
    song.setMeasure(6, 8, 36);
    EXPECT_EQ(song.taktZaehler, 6);
    EXPECT_EQ(song.taktNenner, 8);
    EXPECT_EQ(song.clocksPerBeat, 36);
}

TEST(MidiSong, ActualTimeScalesBySpeed) {
    MIDI song;
    song.setTempo(50);
    // The time is scaled by the speed factor: 1000 at 50 percent gives 500, while makeEventTime
    // leaves 1234 unchanged.
    EXPECT_DOUBLE_EQ(song.makeActualTime(1000), 500.0);
    EXPECT_DOUBLE_EQ(song.makeEventTime(1234), 1234.0);
}

TEST(MidiSong, ListlessSongDoesNothing) {
    MIDI song;
    // With no list, every call below returns without touching events, giving 0, -1, an empty
    // string or a null element as asserted.
    song.setList(nullptr);
    EXPECT_EQ(song.getLastBar(), 1u);
    EXPECT_EQ(song.addBarBeat(), 0u);
    EXPECT_EQ(song.getEventFromBar(1, 1, 0), nullptr);
    EXPECT_EQ(song.getNextAudibleEvent(1, 1), nullptr);
    song.sortEvents();
    song.setDynamics("1-2p");
    song.setRitardando("1-2r");
    song.setLoops("1-2/2");
    song.setLoopCounts();
    EXPECT_EQ(song.insertTempoEvent("1:1:90"), 0);
    EXPECT_EQ(song.insertProgramChange(1, 1, 1, 1), -1);
    EXPECT_EQ(song.modifyVelocity("1:1,4:4,90,A,99"), 0);
    EXPECT_EQ(song.copyChannel("1:1:1:4:4:2:0"), 0);
    EXPECT_EQ(song.makeLegato("1:1,4:4,150,1"), 0);
    EXPECT_EQ(song.getVolStats("0"), "");
}

TEST(MidiSong, InsertEventKeepsColumns) {
    MIDI song;
    const char bytes[] = {'\x90', '\x3c', '\x40'};
    song.insertEvent(480, bytes, 3);
    song.ev_count = 123456;
    // A tick of nine digits does not fit the eight-digit column, so no line is added.
    song.insertEvent(200000000L, bytes, 3);  // past the tick column: refused
    song.insertEvent(960, bytes, 3);
    std::vector<std::string> l = songLines(song);
    ASSERT_EQ(l.size(), 2u);
    EXPECT_EQ(l[0], "00000480 00000 0000 00 000000 903c40");
    // The count column takes ev_count at insertion, capped at 99999 to fit five digits.
    EXPECT_EQ(l[1], "00000960 99999 0000 00 000000 903c40");
}

TEST(MidiSong, AppendMovesLinesBehindTheSong) {
    MIDI song;
    song.events->append(ev(100, 1, 1, "903c40").c_str());
    song.events->append(ev(480, 1, 3, "ff2f00").c_str());
    MIDI other;
    other.no_tracks = 3;
    other.events->append(ev(0, 1, 1, "913e40").c_str());
    other.events->append(ev(240, 1, 2, "813e00").c_str());
    EXPECT_EQ(song.append(&other), 0);
    std::vector<std::string> l = songLines(song);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[1].substr(0, 8), "00000100");
    EXPECT_EQ(l[1].substr(30), "913e40");
    // The song's end-of-track line at 480 is dropped, and the other song's lines shift by 100: 0
    // becomes 100 and 240 becomes 340.
    EXPECT_EQ(l[2].substr(0, 8), "00000340");
    // The space before the event bytes must be kept.
    EXPECT_EQ(l[2].substr(29), " 813e00");
    EXPECT_EQ(song.no_tracks, 3);
    MIDI empty;
    EXPECT_EQ(song.append(&empty), -1);
    EXPECT_EQ(song.append(nullptr), -1);
}

TEST(MidiSong, ImportReadsHeaderAndLines) {
    std::string dir = testutil::makeTempDir("engsong");
    std::string path = dir + "/song ü.txt";
    testutil::writeFile(path,
                        "filename=orig.mid\r\nformat=0\r\nno_tracks=2\r\ndivision=480\r\n"
                        "012345678901234" +
                            ev(0, 1, 1, "903c40") + "\r\nshort\r\n");
    MIDI song(path.c_str(), nullptr);
    EXPECT_EQ(song.import(), 0);
    EXPECT_EQ(song.inp_fn, "orig.mid");
    EXPECT_EQ(song.format, 0);
    EXPECT_EQ(song.no_tracks, 2);
    EXPECT_EQ(song.division, 480);
    std::vector<std::string> l = songLines(song);
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0], ev(0, 1, 1, "903c40"));

    std::string bad = dir + "/bad.txt";
    testutil::writeFile(bad, "filename=x\nformat=1\nno_tracks=1\ndivision=0\n");
    MIDI zero(bad.c_str(), nullptr);
    // The header is checked before anything is stored, so the division stays at 240; a header
    // lacking keys is refused the same way.
    EXPECT_EQ(zero.import(), -2);  // a division of 0 is refused, the song unchanged
    EXPECT_EQ(zero.division, 240);
    testutil::writeFile(bad, "filename=x\nformat=1\n");
    EXPECT_EQ(zero.import(), -2);
    MIDI missing((dir + "/none.txt").c_str(), nullptr);
    EXPECT_EQ(missing.import(), -1);
    testutil::removeTree(dir);
}

TEST(MidiSong, NoteDurations) {
    MIDI song;
    song.events->append(ev(0, 1, 1, "903c40").c_str());
    song.events->append(ev(360, 1, 2, "803c00").c_str());
    unsigned flag = 9;
    EXPECT_EQ(song.getNoteDuration(song.events->get_start(), &flag), 4u);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(song.getDuration(0, 480, &flag), 2u);
    EXPECT_EQ(flag, 0u);
    EXPECT_EQ(song.getDuration(0, 5, &flag), 32u);
}

TEST(MidiSong, RemappingAndReverbAreStored) {
    MIDI song;
    short remap[16];
    for (int i = 0; i < 16; ++i) remap[i] = static_cast<short>(15 - i);
    song.setChannelRemapping(remap);
    EXPECT_EQ(song.ch_remap[0], 15);
    song.setChannelRemapping(nullptr);
    // A null table leaves the earlier remapping in place.
    EXPECT_EQ(song.ch_remap[0], 15);
    song.setReverb(40);
    EXPECT_EQ(song.reverb, 40);
}

TEST(MidiSong, LoggingCreatesAndDeletesTheTrace) {
    MIDI song("a.mid", nullptr);
    // Turning logging on creates the trace channel, and turning it off deletes it.
    song.setLogging(1);
    EXPECT_NE(song.pTrace, nullptr);
    EXPECT_EQ(song.logging, 1);
    song.setDynamics("1-2p");  // traces while the channel exists
    song.setLogging(0);
    EXPECT_EQ(song.pTrace, nullptr);
}

TEST(MidiSong, ResetAndCloseReachTheDevice) {
    auto capture = std::make_shared<platform::CaptureDevice>("song test capture");
    // Output device 0 is replaced by a capture device that counts opens and records what is sent.
    ASSERT_TRUE(platform::setMidiOutOverride(0, capture));
    {
        MIDI song;
        song.reset();  // no device: nothing happens
        song.closeDevice();
        // Constructing the implementation opens device 0, and assigning it to pimpl lets reset and
        // closeDevice reach it.
        MIDI_IMPL device(0);
        song.pimpl = &device;
        EXPECT_EQ(capture->openCount(), 1);
        song.reset();
        EXPECT_GT(capture->size(), 0u);
        song.closeDevice();
        EXPECT_EQ(capture->openCount(), 0);
        EXPECT_EQ(device.devNo, -1);
        // The device is destroyed before the song at the end of the block, so the song's pointer
        // to it is cleared first.
        song.pimpl = nullptr;
    }
    // Clearing the override keeps the capture device from outlasting this test.
    platform::clearMidiOutOverrides();
}

TEST(MidiExceptions, CarryTextAndCode) {
    std::string longText(300, 'x');
    QRException* e = new MidiExc(longText.c_str(), 7);
    EXPECT_EQ(std::string(e->getMessage()), longText);
    EXPECT_EQ(e->getReason(), 7);
    // A message longer than 255 characters is kept whole, and protocol() adds the reason as "
    // reason=7". The exception is deleted through its base pointer.
    EXPECT_EQ(static_cast<MidiExc*>(e)->protocol(), longText + " reason=7");
    delete e;
}

}  // namespace
