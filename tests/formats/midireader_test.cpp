/*
 * Exercises the MIDI file reader by building Standard MIDI File bytes in memory with the smftest
 * helpers, writing them to disk and reading them back in one of three ways. The first is the
 * reader alone (header, then tracks). The second is formats::readMidiFile as the server's FILE row
 * calls it. The third is rows sent to a running server. Each stored event becomes a text line of
 * tick, count, bar, beat, a six-digit column and the status and data bytes in hex. The tests
 * compare those lines, the return codes and the reply texts.
 */
#include "formats/midireader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiutils.h"
#include "formats/smf_server.h"
#include "tests/formats/smf_fixture.h"

using smftest::bytes;
using smftest::endOfTrack;
using smftest::eventPart;
using smftest::header;
using smftest::lines;
using smftest::track;

namespace {

// Fixture with two ways in: readRaw shows what readHeader and readTracks put into the list before
// any sort or numbering, and load shows the result and reply a full load gives.
class MidiReaderTest : public smftest::SmfTest {
protected:
    // Header and tracks read with the reader alone: the lines as the file gives
    // them, unsorted and not numbered.
    std::vector<std::string> readRaw(const std::string& content, int* result = nullptr) {
        // A new song for each read, so lines from an earlier case never mix into the list being
        // checked.
        song.reset(new MIDI(path("song.mid").c_str()));
        MidiReader reader(writeSmf(content).c_str(), song.get());
        int r = reader.readHeader();
        // Tracks are read only when the header gave a non-negative result; otherwise the header's
        // error code is what the caller sees.
        if (r >= 0) r = reader.readTracks();
        if (result != nullptr) *result = r;
        return lines(song->events);
    }

    // A load as the server's FILE row runs it.
    int load(const std::string& content, std::string* reply = nullptr) {
        song.reset(new MIDI(path("song.mid").c_str()));
        std::string errorReply;
        // The reply is empty when the load is whole, starts with "OK=Warning=" when it is partial,
        // and with "ERROR=" when it is refused.
        int r = formats::readMidiFile(song.get(), writeSmf(content).c_str(), 0, &errorReply);
        if (reply != nullptr) *reply = errorReply;
        return r;
    }

    // Owned by the fixture so that tests can still look at the song after readRaw or load has
    // returned.
    std::unique_ptr<MIDI> song;
};

TEST_F(MidiReaderTest, EveryEventKindMakesItsLine) {
    struct Case {
        const char* name;
        std::string event;
        std::string part;  // expected status and data, empty when nothing is stored
    };
    std::string longText;
    // 128 letters 'a' give the hex "61" 128 times, and their length 128 is written as the two-byte
    // quantity 81 00.
    for (int i = 0; i < 128; ++i) longText += "61";
    const Case cases[] = {
        {"note off", bytes({0x81, 0x3c, 0x40}), "813c40"},
        {"note on", bytes({0x90, 0x3c, 0x64}), "903c64"},
        {"key pressure", bytes({0xa2, 0x3c, 0x10}), "a23c10"},
        {"control change", bytes({0xb3, 0x07, 0x64}), "b30764"},
        {"program change", bytes({0xc4, 0x05}), "c405"},
        {"channel pressure", bytes({0xd5, 0x20}), "d520"},
        {"pitch wheel", bytes({0xe6, 0x00, 0x40}), "e60040"},
        {"second data byte above 127", bytes({0x90, 0x3c, 0xc8}), "903c7f"},
        {"system exclusive", bytes({0xf0, 0x05, 0x7e, 0x7f, 0x09, 0x01, 0xf7}), "f0057e7f0901f7"},
        {"continuation", bytes({0xf7, 0x02, 0x01, 0xf7}), "f70201f7"},
        {"tempo", bytes({0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}), "ff510307a120"},
        {"empty text", bytes({0xff, 0x01, 0x00}), "ff0100"},
        {"long text", bytes({0xff, 0x01, 0x81, 0x00}) + std::string(128, 'a'),
         "ff018100" + longText},
        // System messages are passed over with their data bytes.
        {"song position", bytes({0xf2, 0x10, 0x20}), ""},
        {"time code quarter frame", bytes({0xf1, 0x10}), ""},
        {"timing clock", bytes({0xf8}), ""},
        {"end of track", bytes({0xff, 0x2f, 0x00}), ""},
    };
    // Each case is read as its own one-track file, so a case that stops or skips wrongly cannot
    // hide behind another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Delta 480 (83 60), the event, then a marker note that shows where reading went on.
        std::string data = bytes({0x83, 0x60}) + c.event + bytes({0x00, 0x99, 0x24, 0x50});
        int result = 0;
        std::vector<std::string> got = readRaw(header(0, 1, 240) + track(data), &result);
        // readTracks returns the number of track chunks it read, here one.
        EXPECT_EQ(result, 1);
        // Passed-over events take no count, so the marker's count column is 0 when the case stored
        // nothing and 1 when it stored its line.
        const size_t stored = c.part.empty() ? 0 : 1;
        ASSERT_EQ(got.size(), stored + 1);
        if (stored) {
            EXPECT_EQ(got[0], "00000480 00000 0000 00 000000 " + c.part);
        }
        // The marker also sits at tick 480 because its delta is 0, which shows that skipped events
        // still keep the running tick.
        EXPECT_EQ(got.back(), "00000480 0000" + std::to_string(stored) + " 0000 00 000000 992450");
    }
}

TEST_F(MidiReaderTest, TracingDoesNotChangeTheLines) {
    // Header and track order stay the same for both reads, so any difference in the lines could
    // come only from tracing.
    std::string file = writeSmf(header(1, 2, 96) + track(bytes({0x00, 0x90, 0x3c, 0x64})) +
                                track(bytes({0x10, 0xff, 0x01, 0x01, 0x41})));
    std::vector<std::string> quiet = readRaw(testutil::readFile(file));
    // The song is replaced so that the traced read fills an empty list, like the quiet read did.
    song.reset(new MIDI(file.c_str()));
    MidiReader reader(file.c_str(), song.get());
    reader.setLogging(1);
    // Tracing is on exactly while pTrace is set, and setLogging(0) clears it again.
    ASSERT_NE(reader.pTrace, nullptr);
    EXPECT_EQ(reader.readHeader(), 1);
    EXPECT_EQ(reader.readTracks(), 2);
    EXPECT_EQ(lines(song->events), quiet);
    reader.setLogging(0);
    EXPECT_EQ(reader.pTrace, nullptr);
}

TEST_F(MidiReaderTest, CountColumnContinuesTheSongsCount) {
    song.reset(new MIDI(path("song.mid").c_str()));
    song->ev_count = 12;
    MidiReader reader(
        writeSmf(header(0, 1, 240) + track(bytes({0x83, 0x60, 0x90, 0x3c, 0x64}))).c_str(),
        song.get());
    ASSERT_EQ(reader.readHeader(), 1);
    ASSERT_EQ(reader.readTracks(), 1);
    ASSERT_EQ(lines(song->events),
              std::vector<std::string>{"00000480 00012 0000 00 000000 903c64"});
    EXPECT_EQ(song->ev_count, 13u);
}

TEST_F(MidiReaderTest, RunningStatusGivesTheSameLinesAsRepeatedStatus) {
    std::string repeated = bytes({0x00, 0x90, 0x3c, 0x64, 0x10, 0x90, 0x3e, 0x64, 0x10, 0x90,
                                  0x3c, 0x00, 0x00, 0xb0, 0x07, 0x50, 0x05, 0xb0, 0x0a, 0x40});
    std::string running = bytes({0x00, 0x90, 0x3c, 0x64, 0x10, 0x3e, 0x64, 0x10, 0x3c, 0x00, 0x00,
                                 0xb0, 0x07, 0x50, 0x05, 0x0a, 0x40});
    // Both tracks hold five events: three notes and two control changes, at the same ticks.
    std::vector<std::string> a = readRaw(header(0, 1, 96) + track(repeated + endOfTrack()));
    std::vector<std::string> b = readRaw(header(0, 1, 96) + track(running + endOfTrack()));
    EXPECT_EQ(a.size(), 5u);
    EXPECT_EQ(a, b);
}

TEST_F(MidiReaderTest, LoadOptionsDropControlAndProgramChangesAndKeepLaterTicks) {
    // Deltas of 0x60 put the program change at tick 0, the control change at 96 and the note at
    // 192.
    std::string data = bytes({0x00, 0xc0, 0x05, 0x60, 0xb0, 0x07, 0x64, 0x60, 0x90, 0x3c, 0x64});
    for (int option : {0, 1, 2, 3}) {
        SCOPED_TRACE(option);
        song.reset(new MIDI(path("song.mid").c_str()));
        // Bit 1 of the option drops control changes and bit 2 drops program changes, so option 3
        // drops both.
        song->ignoreControlChange = option;
        MidiReader reader(writeSmf(header(0, 1, 96) + track(data)).c_str(), song.get());
        ASSERT_EQ(reader.readHeader(), 1);
        ASSERT_EQ(reader.readTracks(), 1);
        std::vector<std::string> got = lines(song->events);
        std::vector<std::string> parts;
        for (const std::string& l : got) parts.push_back(l.substr(0, 8) + " " + eventPart(l));
        std::vector<std::string> expected;
        if ((option & 2) == 0) expected.push_back("00000000 c005");
        if ((option & 1) == 0) expected.push_back("00000096 b00764");
        // The note stays at 192 in every case, because the deltas of dropped events still add to
        // the tick.
        expected.push_back("00000192 903c64");
        EXPECT_EQ(parts, expected);
    }
}

TEST_F(MidiReaderTest, EventsAfterAnEndOfTrackInsideTheChunkAreRead) {
    // The first end-of-track does not end reading; the note-off after it is read at delta 0x10,
    // which is tick 16.
    std::string data = bytes({0x00, 0x90, 0x3c, 0x64}) + endOfTrack() +
                       bytes({0x10, 0x80, 0x3c, 0x00}) + endOfTrack();
    std::vector<std::string> got = readRaw(header(0, 1, 96) + track(data));
    ASSERT_EQ(got.size(), 2u);
    // Count 1 shows that the end-of-track took no count between the two notes.
    EXPECT_EQ(got[1], "00000016 00001 0000 00 000000 803c00");
    for (const std::string& l : got) EXPECT_EQ(l.find("ff2f"), std::string::npos);
}

TEST_F(MidiReaderTest, EqualTicksKeepTrackOrderAfterTheLoadSorts) {
    // Track one has a tempo at 0 and a note at 96, track two has two notes at 96, and track three
    // has a program change at 0 and a note at 96.
    std::string first = bytes({0x00, 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20, 0x60, 0x90, 0x3c, 0x64});
    std::string second = bytes({0x60, 0x91, 0x40, 0x64, 0x00, 0x91, 0x43, 0x64});
    std::string third = bytes({0x00, 0xc2, 0x01, 0x60, 0x92, 0x30, 0x64});
    ASSERT_EQ(load(header(1, 3, 96) + track(first) + track(second) + track(third)), 1);
    std::vector<std::string> got = lines(song->events);
    std::vector<std::string> parts;
    for (const std::string& l : got) parts.push_back(eventPart(l));
    // At tick 0 the tempo of track one comes before the program change of track three, and at tick
    // 96 the notes follow track order one, two, three.
    EXPECT_EQ(parts, (std::vector<std::string>{"ff510307a120", "c201", "903c64", "914064", "914364",
                                               "923064"}));
    // Numbered: tick 96 at division 96 is bar 1 beat 2.
    EXPECT_EQ(got[2].substr(0, 22), "00000096 00001 0001 02");
    EXPECT_EQ(song->format, 1);
    EXPECT_EQ(song->no_tracks, 3);
    // Only channels 1 to 3 carry events, so the first three flags of the sixteen are set.
    EXPECT_STREQ(song->getChannelsUsed(), "1110000000000000");
}

TEST_F(MidiReaderTest, TracksAreMergedAsAStableSortOfTickAndCountWouldOrderThem) {
    // A fixed seed keeps the random tracks the same on every run.
    std::mt19937 rng(3);
    std::string file = header(1, 7, 96);
    for (int t = 0; t < 7; ++t) {
        std::string data;
        for (int i = 0; i < 700; ++i) {
            // About a third of the deltas are zero and the rest are below 20, so many events in
            // different tracks share a tick, and each delta fits in one byte.
            data += static_cast<char>(rng() % 3 == 0 ? 0 : rng() % 20);
            data += bytes({0x90 + t, static_cast<int>(rng() % 128), static_cast<int>(rng() % 128)});
        }
        file += track(data);
    }
    std::vector<std::string> merged = readRaw(file);
    // A song that holds lines already gets the chunks appended one after the other.
    song.reset(new MIDI(path("song.mid").c_str()));
    // With a line already in the song, the reader appends each chunk after the previous one
    // instead of merging them, which gives the plain file order to compare with.
    song->events->append("first");
    MidiReader reader(writeSmf(file).c_str(), song.get());
    ASSERT_EQ(reader.readHeader(), 1);
    ASSERT_EQ(reader.readTracks(), 7);
    std::vector<std::string> appended = lines(song->events);
    // The line placed there before the read is removed so that only the read events are compared.
    appended.erase(appended.begin());
    // A stable sort on the first 14 characters (tick and count) keeps equal keys in chunk order;
    // the merged read must give exactly that order.
    std::stable_sort(
        appended.begin(), appended.end(),
        [](const std::string& a, const std::string& b) { return a.compare(0, 14, b, 0, 14) < 0; });
    // Seven tracks of 700 events each give 4900 lines.
    ASSERT_EQ(merged.size(), 4900u);
    EXPECT_EQ(merged, appended);
}

TEST_F(MidiReaderTest, MergedListsLinkBothWays) {
    readRaw(header(1, 3, 96) + track(bytes({0x10, 0x90, 0x3c, 0x64, 0x10, 0x80, 0x3c, 0x00})) +
            track(bytes({0x00, 0x91, 0x3c, 0x64, 0x20, 0x81, 0x3c, 0x00})) +
            track(bytes({0x18, 0x92, 0x3c, 0x64})));
    std::vector<std::string> backwards;
    // Walking from the end through the back links must give the same lines as the forward walk
    // that lines() uses.
    for (DL_ELEMENT* pe = song->events->get_end(); pe != nullptr; pe = pe->get_previous()) {
        backwards.insert(backwards.begin(), pe->content);
    }
    EXPECT_EQ(backwards, lines(song->events));
    EXPECT_EQ(song->events->size(), 5);
    std::vector<std::string> ticks;
    for (const std::string& l : backwards) ticks.push_back(l.substr(0, 8) + eventPart(l));
    // Track two's note at 0 comes first, then track one at 16 and track three at 24 (0x18); the
    // two note-offs at 32 keep track order.
    EXPECT_EQ(ticks, (std::vector<std::string>{"00000000913c64", "00000016903c64", "00000024923c64",
                                               "00000032803c00", "00000032813c00"}));
}

TEST_F(MidiReaderTest, TenChunksOfAFormatOneFileEndInOneList) {
    std::string file = header(1, 10, 120);
    // Chunk i plays on channel i, so all ten chunks are told apart in one list.
    for (int i = 0; i < 10; ++i) file += track(bytes({0x00, 0x90 + i, 0x30 + i, 0x40}));
    int result = 0;
    EXPECT_EQ(readRaw(file, &result).size(), 10u);
    EXPECT_EQ(result, 10);
}

TEST_F(MidiReaderTest, HeaderErrorsGiveTheirCodeAndReply) {
    struct Case {
        const char* name;
        std::string content;
        int code;
    };
    // A whole header is 14 bytes: "MThd", a 4-byte length, then format, track count and division
    // at 2 bytes each.
    const std::string good = header(0, 1, 96);
    const std::string notes = bytes({0x00, 0x90, 0x3c, 0x64});
    const Case cases[] = {
        {"empty file", "", -2},
        {"three bytes", "MTh", -2},
        {"wrong magic", "RIFF" + good.substr(4), -3},
        {"cut in length", good.substr(0, 6), -4},
        {"cut in format", good.substr(0, 9), -5},
        {"cut in track count", good.substr(0, 11), -6},
        {"cut in division", good.substr(0, 13), -7},
        {"division 0", header(0, 1, 0), MidiReader::DIVISION_UNUSABLE},
        {"time-code division", header(0, 1, 0xe728), MidiReader::DIVISION_UNUSABLE},
        // The track behind such a header would be read as part of it.
        {"header length past the file",
         "MThd" + smftest::be32(0xffffffff) + good.substr(8) + track(notes),
         MidiReader::HEADER_PAST_END},
        {"header length one byte past the file", header(0, 1, 96, 20).substr(0, 27),
         MidiReader::HEADER_PAST_END},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        EXPECT_EQ(load(c.content, &reply), c.code);
        // Every header error gives the same reply text; only the return code tells the errors
        // apart.
        EXPECT_EQ(reply, "ERROR=Wrong MIDI file format");
    }
}

TEST_F(MidiReaderTest, MissingFileCannotBeOpened) {
    MIDI target("none.mid");
    std::string reply;
    // A missing file is -1 from the load with its own reply, not the format error reply.
    EXPECT_EQ(formats::readMidiFile(&target, path("none.mid").c_str(), 0, &reply), -1);
    EXPECT_EQ(reply, "ERROR=Could not open the midi file");
    MidiReader reader("", &target);
    // openBinaryFile gives -1 for an empty name and -2 for a name that cannot be opened, and
    // readTracks without an open file gives -1.
    EXPECT_EQ(reader.openBinaryFile(""), -1);
    EXPECT_EQ(reader.openBinaryFile(path("none.mid").c_str()), -2);
    EXPECT_EQ(reader.readTracks(), -1);
}

TEST_F(MidiReaderTest, LongerHeaderAndUnknownChunksAreSkipped) {
    // The header length of 10 leaves 4 extra header bytes, and the unknown chunks hold bytes that
    // would read as note status if they were not skipped.
    std::string file = header(1, 2, 96, 10) + smftest::chunk("XFIH", std::string(7, '\x90')) +
                       track(bytes({0x00, 0x90, 0x3c, 0x64})) +
                       smftest::chunk("XFKM", bytes({0x00, 0x90})) +
                       track(bytes({0x00, 0x91, 0x3d, 0x64}));
    int result = 0;
    std::vector<std::string> got = readRaw(file, &result);
    // Only MTrk chunks count toward the result, so it is 2 although the file holds four chunks.
    EXPECT_EQ(result, 2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(eventPart(got[0]), "903c64");
    EXPECT_EQ(eventPart(got[1]), "913d64");
}

TEST_F(MidiReaderTest, FewerChunksThanAnnouncedLoadWhatIsThereAndSaySo) {
    const std::string chunks =
        track(bytes({0x00, 0x90, 0x3c, 0x64})) + track(bytes({0x00, 0x91, 0x3d, 0x64}));
    // The song's track count is a short: larger counts stay at its largest value.
    const struct {
        unsigned announced;
        short kept;
    } cases[] = {{3, 3}, {32767, 32767}, {40000, 32767}, {65535, 32767}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.announced);
        std::string reply;
        // Whatever the announced count, the two chunks present are read and the load still returns
        // 1, with a warning.
        EXPECT_EQ(load(header(1, c.announced, 96) + chunks, &reply), 1);
        EXPECT_EQ(reply, "OK=Warning=the file ends early: " + path("song.mid"));
        EXPECT_EQ(song->events->size(), 2);
        // With 40000 or 65535 announced, the song's short count stays at 32767.
        EXPECT_EQ(song->no_tracks, c.kept);
    }
}

TEST_F(MidiReaderTest, ChunksCutShortAreReadAsFarAsTheyGoAndSaySo) {
    struct Case {
        const char* name;
        std::string file;
        size_t lines;
        // Telling apart the two replies: a chunk that runs past the end of the file ends early,
        // and a cut inside a chunk's own data damages the track.
        bool endsEarly;  // else the track is damaged
    };
    const std::string notes = bytes({0x00, 0x90, 0x3c, 0x64, 0x10, 0x80, 0x3c, 0x00});
    const Case cases[] = {
        // Declared length past the end of the file.
        {"chunk length past the file", header(0, 1, 96) + "MTrk" + smftest::be32(1000) + notes, 2,
         true},
        {"absurd chunk length", header(0, 1, 96) + "MTrk" + smftest::be32(0xffffffff) + notes, 2,
         true},
        {"cut inside an event",
         header(0, 1, 96) + "MTrk" + smftest::be32(100) + notes + bytes({0x10, 0x90}), 2, true},
        // Events cut at the end of the data: the cut event is dropped.
        {"note cut", header(0, 1, 96) + track(notes + bytes({0x10, 0x90, 0x3c})), 2, false},
        {"delta cut", header(0, 1, 96) + track(notes + bytes({0x81, 0x82})), 2, false},
        {"delta without event", header(0, 1, 96) + track(notes + bytes({0x10})), 2, false},
        {"status only", header(0, 1, 96) + track(notes + bytes({0x10, 0x90})), 2, false},
        {"meta length past the chunk",
         header(0, 1, 96) + track(notes + bytes({0x00, 0xff, 0x01, 0x8f, 0xff, 0xff, 0x7f, 0x41})),
         2, false},
        {"sysex length past the chunk",
         header(0, 1, 96) + track(notes + bytes({0x00, 0xf0, 0x20, 0x01})) +
             track(bytes({0x00, 0x91, 0x3c, 0x64})),
         2, false},
        {"meta without type", header(0, 1, 96) + track(notes + bytes({0x00, 0xff})), 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        EXPECT_EQ(load(c.file, &reply), 1);
        EXPECT_EQ(reply, c.endsEarly ? "OK=Warning=the file ends early: " + path("song.mid")
                                     : "OK=Warning=the file is damaged, track 1 cannot be read "
                                       "to its end: " +
                                           path("song.mid"));
        // Every case keeps just the two events of the note before the cut.
        EXPECT_EQ(song->events->size(), static_cast<long>(c.lines));
    }
    // After its end-of-track event a chunk may hold anything.
    std::string reply;
    // The two bytes after the end-of-track are not read as a delta and a status, so the load is
    // whole and the reply stays empty.
    EXPECT_EQ(load(header(0, 1, 96) + track(notes + endOfTrack() + bytes({0x00, 0x00})), &reply),
              1);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(song->events->size(), 2);
}

// A file cut at any byte loads what it holds and says that it ends early, or
// is refused when it holds nothing; it never passes for a whole song.
TEST_F(MidiReaderTest, AFileCutAnywhereNeverPassesForWhole) {
    std::string first;
    std::string second;
    for (int i = 0; i < 40; ++i) {
        first += bytes({0x00, 0x90, 0x3c + i % 12, 0x64, 0x30, 0x80, 0x3c + i % 12, 0x00});
        second += bytes({0x00, 0x91, 0x30 + i % 12, 0x64, 0x30, 0x81, 0x30 + i % 12, 0x00});
    }
    // The unknown "XTRA" chunk between the tracks means that cuts also fall inside a chunk that is
    // skipped.
    const std::string whole = header(1, 2, 96) + track(first + endOfTrack()) +
                              smftest::chunk("XTRA", "abc") + track(second + endOfTrack());
    std::string reply;
    ASSERT_EQ(load(whole, &reply), 1);
    EXPECT_EQ(reply, "");
    const long all = song->events->size();
    // Cuts start at 14, after the whole header; shorter files fail with the header codes tested
    // above.
    for (size_t cut = 14; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        reply.clear();
        const int result = load(whole.substr(0, cut), &reply);
        // Header, chunk head and the first note-on take 26 bytes.
        if (cut >= 26) {
            EXPECT_EQ(result, 1);
            EXPECT_EQ(reply, "OK=Warning=the file ends early: " + path("song.mid"));
            // A cut file may hold fewer events than the whole one but never more, and never none
            // once the first note fits.
            EXPECT_LE(song->events->size(), all);
            EXPECT_GT(song->events->size(), 0);
        } else {
            EXPECT_EQ(result, MidiReader::EVENT_CUT);
            EXPECT_EQ(reply, "ERROR=Wrong MIDI file format");
        }
    }
}

TEST_F(MidiReaderTest, StraySystemMessagesArePassedOverWithTheirDataBytes) {
    // A C major scale, a note every 96 ticks, each 48 long.
    const int scale[] = {0x3c, 0x3e, 0x40, 0x41, 0x43, 0x45, 0x47, 0x48};
    auto scaleWith = [&](const std::string& before, const std::string& middle) {
        std::string data = before;
        for (int i = 0; i < 8; ++i) {
            // The note-on deltas of 0x30 after the note-offs of 0x30 put note i at tick 96 * i,
            // the values in expected.
            data += bytes({i == 0 ? 0x00 : 0x30, 0x90, scale[i], 0x64});
            if (i == 3) data += middle;
            data += bytes({0x30, 0x80, scale[i], 0x00});
        }
        return header(0, 1, 96) + track(data + endOfTrack());
    };
    std::vector<smftest::NoteOn> expected;
    // Each expected entry is tick, channel and key.
    for (int i = 0; i < 8; ++i) expected.push_back({96ul * i, 0, static_cast<unsigned>(scale[i])});
    struct Case {
        const char* name;
        std::string before;
        std::string middle;
    };
    const Case cases[] = {
        {"none", "", ""},
        {"timing clock", bytes({0x00, 0xf8}), ""},
        {"song position", bytes({0x00, 0xf2, 0x10, 0x20}), ""},
        {"time code quarter frame", bytes({0x00, 0xf1, 0x11}), ""},
        {"song select", bytes({0x00, 0xf3, 0x05}), ""},
        {"tune request and undefined", bytes({0x00, 0xf6, 0x00, 0xf4, 0x00, 0xf5}), ""},
        {"real time", bytes({0x00, 0xfa, 0x00, 0xfb, 0x00, 0xfc, 0x00, 0xfe, 0x00, 0xf9}), ""},
        {"inside the scale", "", bytes({0x00, 0xf8, 0x00, 0xf2, 0x01, 0x02})},
        // Data bytes go on with the channel status before the message.
        {"running status after it", "",
         bytes({0x00, 0xf8, 0x00, 0x3c + 0x30, 0x64, 0x00, 0x3c + 0x30, 0x00})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        ASSERT_EQ(load(scaleWith(c.before, c.middle), &reply), 1);
        EXPECT_EQ(reply, "");
        std::vector<smftest::NoteOn> want = expected;
        if (std::string(c.name) == "running status after it") {
            // The extra note sits at tick 288 because it follows note 3's note-on (3 * 96) with
            // zero deltas.
            want.insert(want.begin() + 4, smftest::NoteOn{288, 0, 0x6c});
        }
        EXPECT_EQ(smftest::soundingNotes(song->events), want);
        for (const std::string& l : lines(song->events)) {
            const std::string part = eventPart(l);
            // No stored line may start with an f status other than ff, so none of the system
            // messages reaches the list.
            EXPECT_TRUE(part[0] != 'f' || part.compare(0, 2, "ff") == 0) << l;
        }
    }
}

TEST_F(MidiReaderTest, RunningStatusGoesOnAcrossMetaAndSysExEvents) {
    // Eight notes with one status byte; a text and a SysEx between them.
    const int scale[] = {0x3c, 0x3e, 0x40, 0x41, 0x43, 0x45, 0x47, 0x48};
    // The single 0x90 status is given once; every later note-on and note-off is data bytes only,
    // and velocity 0 ends a note.
    std::string data = bytes({0x00, 0x90});
    for (int i = 0; i < 8; ++i) {
        if (i > 0) data += bytes({0x30});
        data += bytes({scale[i], 0x64, 0x30, scale[i], 0x00});
        // The text comes right after note 3's note-off at tick 3 * 96 + 48 = 336.
        if (i == 3) data += bytes({0x00, 0xff, 0x01, 0x03, 'a', 'b', 'c'});
        if (i == 5) data += bytes({0x00, 0xf0, 0x03, 0x7e, 0x7f, 0xf7});
    }
    std::string reply;
    ASSERT_EQ(load(header(0, 1, 96) + track(data + endOfTrack()), &reply), 1);
    EXPECT_EQ(reply, "");
    std::vector<smftest::NoteOn> expected;
    for (int i = 0; i < 8; ++i) expected.push_back({96ul * i, 0, static_cast<unsigned>(scale[i])});
    // The notes after the text and after the SysEx still read as note-ons on channel 0, so neither
    // event cleared the running status.
    EXPECT_EQ(smftest::soundingNotes(song->events), expected);
    size_t texts = 0;
    for (const std::string& l : lines(song->events)) {
        if (eventPart(l) == "ff0103616263") {
            ++texts;
            EXPECT_EQ(l.substr(0, 8), "00000336");
        }
    }
    EXPECT_EQ(texts, 1u);
}

// A track that cannot be read keeps what it held before the fault, the other
// tracks are read, and the load says which track it was.
TEST_F(MidiReaderTest, ATrackThatCannotBeReadIsReported) {
    // Track two starts with a text and then data bytes with no status of their own, so reading
    // that track stops after the text.
    const std::string text = bytes({0x00, 0xff, 0x01, 0x01, 'x'});
    const std::string file = header(1, 3, 96) +
                             track(bytes({0x00, 0x90, 0x3c, 0x64}) + endOfTrack()) +
                             track(text + bytes({0x00, 0x3e, 0x64, 0x00, 0x91, 0x3e, 0x64})) +
                             track(bytes({0x00, 0x92, 0x40, 0x64}) + endOfTrack());
    std::string reply;
    ASSERT_EQ(load(file, &reply), 1);
    EXPECT_EQ(reply, "OK=Warning=the file is damaged, track 2 cannot be read to its end: " +
                         path("song.mid"));
    EXPECT_EQ(smftest::soundingNotes(song->events),
              (std::vector<smftest::NoteOn>{{0, 0, 0x3c}, {0, 2, 0x40}}));
    // Three lines: the two notes and the text read from track two before its fault.
    EXPECT_EQ(song->events->size(), 3);
}

TEST_F(MidiReaderTest, AFileWithNothingReadableIsAFormatError) {
    const struct {
        const char* name;
        std::string file;
        int result;
    } cases[] = {
        {"data before any status", header(0, 1, 96) + track(bytes({0x00, 0x3c, 0x64})),
         MidiReader::NO_STATUS},
        {"no track chunk", header(0, 1, 96), MidiReader::EVENT_CUT},
        {"cut in the first event",
         header(0, 1, 96) + "MTrk" + smftest::be32(8) + bytes({0x00, 0x90}), MidiReader::EVENT_CUT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reply;
        EXPECT_EQ(load(c.file, &reply), c.result);
        EXPECT_EQ(reply, "ERROR=Wrong MIDI file format");
    }
    // A file that holds no track by its own header is whole.
    std::string reply;
    // Zero announced tracks and no chunks is a whole file, so the missing track chunk is no error
    // here.
    EXPECT_EQ(load(header(0, 0, 96), &reply), 1);
    EXPECT_EQ(reply, "");
}

TEST_F(MidiReaderTest, TicksBeyondEightDigitsAreAFormatError) {
    // Two deltas of 0x0fffffff pass 99,999,999.
    std::string big = bytes({0xff, 0xff, 0xff, 0x7f});
    std::string data = big + bytes({0x90, 0x3c, 0x64}) + big + bytes({0x80, 0x3c, 0x00});
    std::string reply;
    EXPECT_EQ(load(header(0, 1, 96) + track(data), &reply), MidiReader::TICK_TOO_LARGE);
    EXPECT_EQ(reply, "ERROR=Wrong MIDI file format");
    // Exactly 99,999,999 still fits: 0x05f5e0ff = 2f 57 41 7f as a quantity.
    std::string edge = bytes({0xaf, 0xd7, 0xc1, 0x7f, 0x90, 0x3c, 0x64});
    EXPECT_EQ(load(header(0, 1, 96) + track(edge), &reply), 1);
    ASSERT_EQ(song->events->size(), 1);
    EXPECT_EQ(std::string(song->events->get_start()->content).substr(0, 8), "99999999");
}

TEST_F(MidiReaderTest, EndlessRunningStatusEndsWithTheChunk) {
    std::string data = bytes({0x00, 0x90, 0x3c, 0x64});
    // After one 0x90 status, 3000 events of data bytes alone alternate between velocity 0 and
    // 0x64, and no end-of-track follows.
    for (int i = 0; i < 3000; ++i) data += bytes({0x00, 0x3c, i % 2 ? 0x64 : 0x00});
    int result = 0;
    // One line per event, 1 + 3000, and reading ends at the chunk's end with a result of 1.
    EXPECT_EQ(readRaw(header(0, 1, 96) + track(data), &result).size(), 3001u);
    EXPECT_EQ(result, 1);
}

TEST_F(MidiReaderTest, CountsPastTheColumnSaturateAndKeepTheFileOrder) {
    // 99,999 notes at tick 0 fill the count column; the events after them all
    // read 99999 and must stay in file order at their equal tick, though their
    // bytes would sort otherwise (a note-off before its own note-on).
    std::string data;
    data.reserve(100010 * 4);
    // Keys run through 0 to 127 and velocities start at 1, so every one of these is a sounding
    // note-on.
    for (int i = 0; i < 99999; ++i) data += bytes({0x00, 0x90, i % 128, 1 + (i / 128) % 127});
    const char* tail[] = {"903c64", "803c40", "903d64", "803d40", "b00764", "813c40"};
    data += bytes({0x10, 0x90, 0x3c, 0x64, 0x00, 0x80, 0x3c, 0x40, 0x00, 0x90, 0x3d, 0x64,
                   0x00, 0x80, 0x3d, 0x40, 0x00, 0xb0, 0x07, 0x64, 0x00, 0x81, 0x3c, 0x40});
    ASSERT_EQ(load(header(0, 1, 96) + track(data)), 1);
    std::vector<std::string> got = lines(song->events);
    ASSERT_EQ(got.size(), 99999u + 6);
    // Counts start at 0, so the 99,999th note at index 99998 reads 99998; everything after it
    // stays at 99999.
    EXPECT_EQ(got[99998].substr(0, 14), "00000000 99998");
    for (size_t i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[99999 + i].substr(0, 14), "00000016 99999");
        EXPECT_EQ(eventPart(got[99999 + i]), tail[i]);
    }
}

TEST_F(MidiReaderTest, ReadDumpTakesTheDumpOnlyWhenItCanBeUsed) {
    MIDI target("x.dmp");
    target.events->append("00000000 00001 0001 01 000000 903c64");
    MidiReader reader("x.dmp", &target);
    // A dump that cannot be opened gives -1 and leaves the song's lines as they were.
    EXPECT_EQ(reader.readDump(path("none.dmp").c_str()), -1);
    EXPECT_EQ(target.events->size(), 1);

    testutil::writeFile(path("zero.dmp"),
                        "filename=zero.dmp\r\nformat=1\r\nno_tracks=1\r\ndivision=0\r\n");
    // A dump with division 0 gives -2 and also leaves the lines.
    EXPECT_EQ(reader.readDump(path("zero.dmp").c_str()), -2);
    EXPECT_EQ(target.events->size(), 1);

    testutil::writeFile(path("good.dmp"),
                        "filename=good.dmp\r\nformat=1\r\nno_tracks=3\r\ndivision=480\r\n"
                        "02 d  AN  00000480 00001 0002 01 000000 913e64\r\n");
    // The part before the tick column of a dump line is not kept, only the event line itself.
    EXPECT_EQ(reader.readDump(path("good.dmp").c_str()), 5);
    EXPECT_EQ(lines(target.events),
              std::vector<std::string>{"00000480 00001 0002 01 000000 913e64"});
    EXPECT_EQ(target.division, 480);
    EXPECT_EQ(target.no_tracks, 3);
    // The one event lies in bar 0002, so the song has two bars.
    EXPECT_EQ(target.no_bars, 2);
    // The event's 0x91 status is channel 2, the second of the sixteen flags.
    EXPECT_STREQ(target.getChannelsUsed(), "0100000000000000");
}

TEST_F(MidiReaderTest, NoteFormAddsANoteOnAndItsNoteOff) {
    MIDI target("x.abc");
    MidiReader reader("x.abc", &target);
    // Lines made by keepEvent take their bar and beat from these reader fields, as the expected
    // 0002 03 shows.
    reader.barNo = 2;
    reader.beatNo = 3;
    // With zero in the second and third arguments nothing is stored.
    reader.keepEvent(480, 0, 0, 85, 120);
    EXPECT_EQ(target.events->size(), 0);
    reader.keepEvent(480, 60, 20, 85, 120);
    EXPECT_EQ(lines(target.events),
              (std::vector<std::string>{"00000480 00000 0002 03 000000 9f3c55",
                                        "00000599 00001 0002 03 000000 8f3c55"}));
    EXPECT_EQ(reader.evCount, 2u);
}

TEST_F(MidiReaderTest, TextEventsGoInAtTheReadersPosition) {
    MIDI target("x.abc");
    MidiReader reader("x.abc", &target);
    reader.timestamp = 960;
    // The text goes in at the reader's timestamp, bar 1 beat 1, as meta event ff 01 with length 02
    // and the bytes 48 69.
    reader.addTextEvent("Hi");
    ASSERT_EQ(target.events->size(), 1);
    std::string line = target.events->get_start()->content;
    EXPECT_EQ(line.substr(0, 22), "00000960 00000 0001 01");
    EXPECT_EQ(eventPart(line), "ff01024869");
    EXPECT_EQ(reader.evCount, 1u);
    // Texts of any length and any bytes stay whole.
    std::string longText(200, 'x');
    longText += "\xc3\xa8";
    reader.addTextEvent(longText.c_str());
    ASSERT_EQ(target.events->size(), 2);
    // Lengths of 128 and more take a two-byte quantity: 202 = 1 * 128 + 74 gives 81 4a.
    std::string expected = "ff01814a";  // 202 bytes: 1 * 128 + 74
    for (int i = 0; i < 200; ++i) expected += "78";
    EXPECT_EQ(eventPart(target.events->get_end()->content), expected + "c3a8");
    // Without a song there is no list to add to, and the count does not rise.
    MidiReader noSong("x.abc", nullptr);
    noSong.addTextEvent("Hi");
    EXPECT_EQ(noSong.evCount, 0u);
}

TEST_F(MidiReaderTest, TheSongsTimeSignatureIsThatOfItsSignatureAtTickZero) {
    // At division 240 the note-off delta 87 40 = 7 * 128 + 64 = 960 ticks puts it at tick 960, one
    // 4/4 bar after the note-on.
    const std::string note = bytes({0x00, 0x90, 0x3c, 0x64, 0x87, 0x40, 0x80, 0x3c, 0x00});
    struct Case {
        const char* name;
        std::string events;  // before the note
        const char* measure;
        unsigned barOfNoteOff;
        const char* engraved = nullptr;  // the Lilypond signature, when not the measure
    } cases[] = {
        {"none", "", "4/4", 2},
        {"three-four", bytes({0x00, 0xff, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}), "3/4", 2},
        {"six-eight", bytes({0x00, 0xff, 0x58, 0x04, 0x06, 0x03, 0x18, 0x08}), "6/8", 2},
        {"the last of two at tick 0",
         bytes({0x00, 0xff, 0x58, 0x04, 0x02, 0x02, 0x18, 0x08, 0x00, 0xff, 0x58, 0x04, 0x05, 0x02,
                0x18, 0x08}),
         "5/4", 1},
        // 4/4 up to tick 480, 3/4 from there: the note-off at 1440 is in bar 3.
        {"one later only", bytes({0x83, 0x60, 0xff, 0x58, 0x04, 0x03, 0x02, 0x18, 0x08}), "4/4", 3},
        // The bars are numbered in three quarters, and engraved so.
        {"a denominator that numbers no bars",
         bytes({0x00, 0xff, 0x58, 0x04, 0x03, 0x07, 0x18, 0x08}), "4/4", 2, "3/4"},
    };
    smftest::ServerRun srv;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file =
            writeSmf(header(0, 1, 240) + track(c.events + note + endOfTrack()), "sig.mid");
        // A good FILE row replies with its acceptance and the channels used.
        ASSERT_EQ(srv.run("FILE=" + file).size(), 2u);
        ASSERT_NE(srv.server.pMidi, nullptr);
        // Only signatures at tick 0 set the song's measure, so a later one leaves 4/4.
        EXPECT_EQ(srv.run("MEASURE"),
                  std::vector<std::string>{std::string("OK=Measure=") + c.measure});
        const DL_ELEMENT* last = srv.server.pMidi->events->get_end();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(midiUtils::getBar(last->content), c.barOfNoteOff) << last->content;
        // The exports agree from the start.
        const std::string ly = path("sig.ly");
        srv.run("WriteLilypond=" + ly);
        EXPECT_NE(testutil::readFile(ly).find(std::string("\\time ") +
                                              (c.engraved != nullptr ? c.engraved : c.measure)),
                  std::string::npos);
    }
}

// The FILE row of the server, with the reader registered as the program does it.
TEST_F(MidiReaderTest, AFailedLoadKeepsTheCurrentSong) {
    smftest::ServerRun srv;
    // The note-off delta 83 00 = 384 ticks is one 4/4 bar at division 96, so this song has two
    // bars.
    std::string good = writeSmf(
        header(0, 1, 96) + track(bytes({0x00, 0x90, 0x3c, 0x64, 0x83, 0x00, 0x80, 0x3c, 0x00})),
        "good.mid");
    ASSERT_EQ(
        srv.run("FILE=" + good),
        (std::vector<std::string>{"OK=File accepted=" + good, "OK=ChannelsUsed=1000000000000000"}));
    MIDI* current = srv.server.pMidi;
    ASSERT_NE(current, nullptr);

    std::string bad = writeSmf("RIFF" + header(0, 1, 96).substr(4), "bad.mid");
    std::string noStatus = writeSmf(header(0, 1, 96) + track(bytes({0x00, 0x3c, 0x64})), "x.MID");
    // Both a header error and a track with no status leave the server on the song it had before.
    for (const std::string& file : {bad, noStatus}) {
        EXPECT_EQ(srv.run("FILE=" + file),
                  std::vector<std::string>{"ERROR=Wrong MIDI file format"});
        EXPECT_EQ(srv.server.pMidi, current);
    }
    // The bar count still belongs to the good song.
    EXPECT_EQ(srv.run("NOBARS"), std::vector<std::string>{"OK=Nobars=2"});
}

// A file cut short becomes the song with what it holds, and the reply after
// the acceptance says that it ends early; so does a mix of it.
TEST_F(MidiReaderTest, ACutFileLoadsAndTheServerSaysSo) {
    smftest::ServerRun srv;
    std::string notes;
    // Twenty notes of nine bytes each, every note-on and note-off 384 ticks apart.
    for (int i = 0; i < 20; ++i)
        notes += bytes({0x00, 0x90, 0x3c, 0x64, 0x83, 0x00, 0x80, 0x3c, 0x00});
    const std::string whole = header(0, 1, 96) + track(notes + endOfTrack());
    // Half the file leaves 81 bytes of track data after the header and chunk head, exactly nine
    // whole notes.
    const std::string cut = writeSmf(whole.substr(0, whole.size() / 2), "cut short.mid");
    EXPECT_EQ(
        srv.run("FILE=" + cut),
        (std::vector<std::string>{"OK=File accepted=" + cut, "OK=ChannelsUsed=1000000000000000",
                                  "OK=Warning=the file ends early: " + cut}));
    ASSERT_NE(srv.server.pMidi, nullptr);
    EXPECT_EQ(srv.server.pMidi->inp_fn, cut);
    EXPECT_EQ(smftest::soundingNotes(srv.server.pMidi->events).size(), 9u);

    // Mixing the cut file gives the same warning after the MIX reply.
    EXPECT_EQ(srv.run("MIX=" + cut),
              (std::vector<std::string>{"MIX=" + cut, "OK=Warning=the file ends early: " + cut}));
    const std::string good = writeSmf(whole, "whole.mid");
    // The whole file loads with no warning, so the warning from the earlier cut file does not
    // carry over to the next load.
    EXPECT_EQ(
        srv.run("FILE=" + good),
        (std::vector<std::string>{"OK=File accepted=" + good, "OK=ChannelsUsed=1000000000000000"}));
}

}  // namespace
