// The reference Standard MIDI Files of the corpus: each loads in tick order,
// plays its channel events in that order at the times its tempos give, and
// written back and read again it keeps its notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiimpl.h"
#include "engine/midiutils.h"
#include "engine/timer.h"
#include "formats/smf_server.h"
#include "platform/midi_error.h"
#include "platform/midi_out.h"
#include "platform/output_port.h"
#include "tests/formats/corpus.h"
#include "tests/formats/smf_fixture.h"

namespace {

// The reference files of the corpus: its MIDI folder and the references of the
// ABC and MusicXML folders, which come from other writers.
std::vector<std::string> corpusFiles() {
    std::vector<std::string> files;
    for (const char* folder : {"midi", "abc-ref", "musicxml"}) {
        for (std::string& file : corpustest::files(folder, {".mid", ".midi"})) {
            files.push_back(std::move(file));
        }
    }
    return files;
}

// Every event of a song as its tick and bytes, without the name that the
// writer puts at the start of the files it writes.
std::multiset<std::string> events(const MIDI& song) {
    std::string name = "ff02";
    char length[4];
    std::snprintf(length, sizeof length, "%02x",
                  static_cast<unsigned>(midiUtils::getCopyrightText().size()));
    name += length;
    for (unsigned char c : midiUtils::getCopyrightText()) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        name += pair;
    }
    std::multiset<std::string> out;
    for (const std::string& l : smftest::lines(song.events)) {
        const unsigned long tick = midiUtils::getTimestamp(l.c_str());
        if (tick == 0 && l.substr(30) == name) continue;
        out.insert(std::to_string(tick) + " " + l.substr(30));
    }
    return out;
}

// The events of a that b lacks, at most a few.
std::string missingFrom(const std::multiset<std::string>& a, const std::multiset<std::string>& b) {
    std::vector<std::string> diff;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(diff));
    std::string out;
    for (size_t i = 0; i < diff.size() && i < 8; ++i) out += " [" + diff[i] + "]";
    return out;
}

struct Sent {
    std::string bytes;  // hex, as in the event lines
    unsigned long ms;
};

// An output that notes each message with the time of the hand-driven clock.
class TimedPort : public platform::OutputPort {
public:
    explicit TimedPort(const HandClock* clock) : clock_(clock) {}
    int sendShort(const uint8_t* bytes, size_t size) override {
        std::string hex;
        for (size_t i = 0; i < size; ++i) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
            hex += pair;
        }
        sent.push_back({hex, clock_->elapsed()});
        return platform::kMidiOk;
    }
    int sendLong(const uint8_t*, size_t) override { return platform::kMidiOk; }
    int reset() override { return platform::kMidiOk; }
    int getVolume(uint32_t*) override { return platform::kMidiNotSupported; }
    int setVolume(uint32_t) override { return platform::kMidiNotSupported; }
    void close() override {}

    std::vector<Sent> sent;

private:
    const HandClock* clock_;
};

// The channel events of a song with the millisecond at which each falls due:
// its tick at the tempos met so far, from 120 beats per minute at the start.
std::vector<Sent> dueEvents(const MIDI& song) {
    std::vector<Sent> out;
    double ms = 0;
    double msPerTick = 500.0 / song.division;
    unsigned long last = 0;
    for (const std::string& l : smftest::lines(song.events)) {
        const unsigned long tick = midiUtils::getTimestamp(l.c_str());
        ms += (tick - last) * msPerTick;
        last = tick;
        const std::string event = smftest::eventPart(l);
        if (event.compare(0, 6, "ff5103") == 0) {
            msPerTick = std::stoul(event.substr(6, 6), nullptr, 16) / 1000.0 / song.division;
        } else if (event[0] != 'f') {
            out.push_back({event, static_cast<unsigned long>(ms + 0.5)});
        }
    }
    return out;
}

class CorpusMidiTest : public smftest::SmfTest {};

TEST_F(CorpusMidiTest, EveryFileLoadsInTickOrderAndKeepsItsEventsWhenWrittenBack) {
    std::vector<std::string> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder midi";
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        MIDI song(file.c_str());
        std::string reply;
        ASSERT_EQ(formats::readMidiFile(&song, file.c_str(), 0, &reply), 1) << reply;
        EXPECT_EQ(reply, "") << "a whole file reads without a warning";
        ASSERT_GT(song.events->size(), 0);
        unsigned long last = 0;
        unsigned lastBar = 1;
        size_t noteLines = 0;
        for (const std::string& l : smftest::lines(song.events)) {
            ASSERT_GE(l.size(), 32u);
            for (size_t col : {8, 14, 19, 22, 29}) EXPECT_EQ(l[col], ' ') << l;
            unsigned long tick = midiUtils::getTimestamp(l.c_str());
            EXPECT_GE(tick, last) << l;
            EXPECT_GE(midiUtils::getBar(l.c_str()), lastBar) << l;
            last = tick;
            lastBar = midiUtils::getBar(l.c_str());
            unsigned kind = midiUtils::getType(l.c_str()) & 0xf0;
            // A stray running status would turn note bytes into meta events.
            if (midiUtils::getType(l.c_str()) == 0xff) {
                EXPECT_LT(midiUtils::decode_hex(l.c_str(), 32), 0x80u) << l;
            }
            if (kind == 0x80 || kind == 0x90) ++noteLines;
        }
        EXPECT_GT(noteLines, 0u);

        // Bars 1 to the end, written and read again: the same events, the
        // same tempo map and the same time signature. (Lines of one tick may
        // change their order: the meta track comes first.)
        std::string out = path("back.mid");
        ASSERT_EQ(formats::writeMidiFile(&song, out.c_str(), 1, song.no_bars, 0), 2);
        MIDI back(out.c_str());
        ASSERT_EQ(formats::readMidiFile(&back, out.c_str(), 0, &reply), 1) << reply;
        EXPECT_EQ(back.division, song.division);
        const std::multiset<std::string> before = events(song);
        const std::multiset<std::string> after = events(back);
        EXPECT_EQ(after.size(), before.size());
        EXPECT_TRUE(after == before)
            << "lost:" << missingFrom(before, after) << " added:" << missingFrom(after, before);
        EXPECT_EQ(back.taktZaehler, song.taktZaehler);
        EXPECT_EQ(back.taktNenner, song.taktNenner);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CorpusMidiTest, EveryFilePlaysItsChannelEventsInOrderWhenTheyFallDue) {
    std::vector<std::string> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus folder midi";
    HandClock clock;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        MIDI song(file.c_str());
        std::string reply;
        ASSERT_EQ(formats::readMidiFile(&song, file.c_str(), 0, &reply), 1) << reply;
        auto port = std::make_shared<TimedPort>(&clock);
        MIDI_IMPL impl(-1);
        int handle = platform::kNoMidiOut;
        ASSERT_EQ(platform::midiOutAttach(&handle, port), platform::kMidiOk);
        impl.handle = handle;
        song.pimpl = &impl;
        const unsigned long start = clock.elapsed();
        song.play(0);
        song.pimpl = nullptr;

        const std::vector<Sent> due = dueEvents(song);
        ASSERT_EQ(port->sent.size(), due.size());
        // The first message out of order or off its time, if any.
        size_t i = 0;
        unsigned long lastMs = start;
        for (; i < due.size(); ++i) {
            const Sent& got = port->sent[i];
            const long late = static_cast<long>(got.ms - start) - static_cast<long>(due[i].ms);
            if (got.bytes != due[i].bytes || got.ms < lastMs || late < -2 || late > 2) break;
            lastMs = got.ms;
        }
        if (i < due.size()) {
            ADD_FAILURE() << "message " << i << ": " << port->sent[i].bytes << " at "
                          << port->sent[i].ms - start << " ms, due " << due[i].bytes << " at "
                          << due[i].ms << " ms";
        }
    }
}

}  // namespace
