/*
 * Tests MidiWriter by building songs from event lines in the readers' format, writing them to a
 * file and reading the result back with small parsers of its own instead of the reader under test.
 * parseChunks splits a file into header fields and chunks, and parseEvents and eventTexts turn one
 * chunk into "tick hex" strings. The fixture's makeSong must run before writeSong, channelEvents
 * or metaEvents, since they all use the song it sets up. The cases cover the file layout, delta
 * widths, bar ranges, transposition, velocities, tempos, ritardandos, error reports, dumps, the
 * server's WRITE row, the trace log and single-event writes.
 */
#include "formats/MidiWriter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/midireader.h"
#include "formats/smf_file.h"
#include "formats/smf_server.h"
#include "tests/formats/smf_fixture.h"

using smftest::bytes;
using smftest::lines;

namespace {

// Gives the current directory, or "." when getcwd fails, for example on a path longer than the
// 4096-byte buffer; the trace test uses it to return to where it started.
std::string fs_cwd() {
    char buf[4096];
    return getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string(".");
}

// Each byte becomes two lowercase hex digits, so "\x90\x3c" gives "903c"; walking unsigned chars
// keeps bytes above 0x7f from sign-extending.
std::string hex(const std::string& raw) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A chunk's four-byte magic and its body, without the eight-byte chunk header.
struct Chunk {
    std::string magic;
    std::string data;
};

// Format, track count and division from the 14-byte header, followed by every chunk in file order.
struct SmfFileParts {
    unsigned format = 0;
    unsigned tracks = 0;
    unsigned division = 0;
    std::vector<Chunk> chunks;
};

// Reads n bytes at offset at as a big-endian number, so the bytes 00 11 with n = 2 give 17; it
// does no bounds check, so callers check the size first.
unsigned be(const std::string& s, size_t at, int n) {
    unsigned v = 0;
    for (int i = 0; i < n; ++i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
    return v;
}

// An independent reading of the chunk structure, so the checks do not lean on
// the reader under test.
SmfFileParts parseChunks(const std::string& file) {
    // A file under 14 bytes records a failure and returns empty parts, which callers then see as a
    // wrong chunk count.
    SmfFileParts parts;
    EXPECT_GE(file.size(), 14u);
    if (file.size() < 14) return parts;
    // The header must be "MThd" with a length of exactly 6; the explicit length 8 keeps the
    // embedded NUL bytes in the string.
    EXPECT_EQ(file.substr(0, 8), std::string("MThd\0\0\0\x06", 8));
    parts.format = be(file, 8, 2);
    parts.tracks = be(file, 10, 2);
    parts.division = be(file, 12, 2);
    size_t pos = 14;
    // Each chunk is four magic bytes, a four-byte big-endian length and the body; substr clamps a
    // body whose length runs past the end, and that overrun was already reported on the line
    // above.
    while (pos + 8 <= file.size()) {
        unsigned length = be(file, pos + 4, 4);
        EXPECT_LE(pos + 8 + length, file.size());
        parts.chunks.push_back({file.substr(pos, 4), file.substr(pos + 8, length)});
        pos += 8 + length;
    }
    // Every byte must belong to some chunk, so a tail under eight bytes or an overrunning length
    // leaves pos unequal to the size and fails here.
    EXPECT_EQ(pos, file.size());
    return parts;
}

// tick is absolute, the sum of all deltas so far; deltaBytes is how many bytes the delta took,
// which shows the writer's padding.
struct Event {
    unsigned long tick;
    std::string bytes;  // status and data as hex
    int deltaBytes;
};

std::vector<Event> parseEvents(const std::string& data) {
    std::vector<Event> events;
    size_t pos = 0;
    unsigned long tick = 0;
    // Reads a variable-length number of seven bits per byte, with the high bit meaning more bytes
    // follow: 81 70 gives 1 * 128 + 0x70 = 240, and so does the padded 80 80 81 70, with used = 4;
    // at the end of the data it stops without error.
    auto readVar = [&](int* used) {
        unsigned long v = 0;
        *used = 0;
        while (pos < data.size()) {
            unsigned char b = data[pos++];
            ++*used;
            v = v << 7 | (b & 0x7f);
            if ((b & 0x80) == 0) break;
        }
        return v;
    };
    // Every event must start with its own status byte, because running status is not handled here.
    while (pos < data.size()) {
        int used = 0;
        tick += readVar(&used);
        size_t start = pos;
        unsigned char status = data[pos++];
        if (status == 0xff) {
            // Skips the meta type byte; the length that follows is read and then its data is
            // skipped.
            ++pos;
            int n = 0;
            pos += readVar(&n);
        } else if (status == 0xf0 || status == 0xf7) {
            int n = 0;
            pos += readVar(&n);
        } else {
            unsigned kind = status & 0xf0;
            // Program change (c0) and channel pressure (d0) take one data byte; every other
            // channel message takes two.
            pos += (kind == 0xc0 || kind == 0xd0) ? 1 : 2;
        }
        // Keeps the bytes from the status byte to the end of the event, so the delta does not
        // appear in the hex.
        events.push_back({tick, hex(data.substr(start, pos - start)), used});
    }
    return events;
}

// Events as "tick hex", for example "240 803c40", with the tick absolute rather than a delta.
std::vector<std::string> eventTexts(const std::string& data) {
    std::vector<std::string> out;
    for (const Event& e : parseEvents(data)) out.push_back(std::to_string(e.tick) + " " + e.bytes);
    return out;
}

class MidiWriterTest : public smftest::SmfTest {
protected:
    // A song made of event lines as the readers make them, then numbered.
    MIDI& makeSong(const std::vector<std::string>& events, short division = 240) {
        // Replacing the song on every call lets the case loops start each case from a fresh song;
        // numbering runs only once every line has been appended.
        song.reset(new MIDI(path("in.mid").c_str()));
        song->division = division;
        for (const std::string& line : events) song->events->append(line.c_str());
        song->addBarBeat();
        return *song;
    }

    // Defaults of bars 1 to 9999 write the whole song; a return value of 2 counts as success, and
    // the file's bytes are returned even when the write failed, so later checks still run.
    std::string writeSong(unsigned fromBar = 1, unsigned toBar = 9999, int* result = nullptr) {
        MidiWriter writer(song.get());
        std::string file = path("out.mid");
        int r = writer.write(file.c_str(), fromBar, toBar);
        if (result != nullptr) *result = r;
        EXPECT_EQ(r, 2);
        return testutil::readFile(file);
    }

    // Events of the chunk of channel index ch when the filter is open.
    std::vector<std::string> channelEvents(const std::string& file, int ch) {
        SmfFileParts parts = parseChunks(file);
        // Seventeen chunks means the meta chunk plus one per channel, which holds only when no
        // channel is muted; ch is 0-based, so its chunk sits at index 1 + ch.
        if (parts.chunks.size() != 17) {
            ADD_FAILURE() << "chunks: " << parts.chunks.size();
            return {};
        }
        std::vector<std::string> texts = eventTexts(parts.chunks[1 + ch].data);
        // Comparing from the space onward checks that the last event is end of track, whatever its
        // tick; it is then dropped so that callers compare only song events.
        EXPECT_EQ(texts.back().substr(texts.back().find(' ')), " ff2f00");
        texts.pop_back();
        return texts;
    }

    // The meta chunk's events after the writer's name.
    std::vector<std::string> metaEvents(const std::string& file) {
        // Chunk 0 is the meta chunk; its first event must be the writer's name (ff02) at tick 0,
        // and the trailing end of track is also dropped.
        std::vector<std::string> texts = eventTexts(parseChunks(file).chunks.at(0).data);
        EXPECT_GE(texts.size(), 2u);
        if (texts.size() < 2) return {};
        EXPECT_EQ(texts[0].substr(0, 6), "0 ff02");
        return std::vector<std::string>(texts.begin() + 1, texts.end() - 1);
    }

    // Exit code of a child process: 0 when the write failed with its two boxes.
    int writeWithSizeLimit(rlim_t bytes) {
        // This runs in the EXPECT_EXIT child, so the limit stays out of the test process; ignoring
        // SIGXFSZ makes an oversized write fail with EFBIG instead of killing the child.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = bytes;
        limit.rlim_max = bytes;
        // Setting the hard limit as well keeps the limit from being raised again.
        setrlimit(RLIMIT_FSIZE, &limit);
        MidiWriter writer(song.get());
        int result = writer.write(path("out.mid").c_str(), 1, 9999);
        bool reported =
            boxes.size() == 2 &&
            boxes[0].find("cannot write to output file. write") != std::string::npos &&
            boxes[1] == "Exception: MidiWriter cannot write to output file. writeMeta() 4 (" +
                            std::string(std::strerror(EFBIG)) + ")";
        // Exits with 0 only when write returned -1 and exactly the two expected message boxes
        // appeared, the second with the EFBIG text.
        return result == -1 && reported ? 0 : 1;
    }

    std::unique_ptr<MIDI> song;
};

std::string line(unsigned long tick, const std::string& eventPart,
                 const std::string& marks = "0000") {
    char head[40];
    // Builds a reader line with the event hex at column 30: line(240, "803c40") gives "00000240
    // 00000 0000 00 000000 803c40"; the first two characters of marks are the dynamics mark and
    // the last two the ritardando mark.
    snprintf(head, sizeof head, "%08lu 00000 0000 00 00%s ", tick, marks.c_str());
    return head + eventPart;
}

TEST_F(MidiWriterTest, SmallSongIsWrittenByteForByte) {
    makeSong({line(0, "ff510307a120"), line(0, "c005"), line(0, "903c64"), line(240, "803c40")});
    std::string file = writeSong();

    std::string name = midiUtils::getCopyrightText();
    // A name under 128 bytes has a one-byte length, as the expected bytes below assume.
    ASSERT_LT(name.size(), 128u);
    // A delta of 0 padded to four bytes.
    const std::string zero = bytes({0x80, 0x80, 0x80, 0x00});
    const std::string eot = bytes({0x00, 0xff, 0x2f, 0x00});
    // The song's own tempo at tick 0 stands for the file's first tempo.
    std::string meta = zero + bytes({0xff, 0x02, static_cast<int>(name.size())}) + name + zero +
                       bytes({0xff, 0x51, 0x03, 0x07, 0xa1, 0x20}) + eot;
    // 80 80 81 70 is the delta 240 padded to four bytes; fifteen chunks that hold only end of
    // track follow, so the header says format 1 with 17 tracks.
    std::string first = zero + bytes({0xc0, 0x05}) + zero + bytes({0x90, 0x3c, 0x64}) +
                        bytes({0x80, 0x80, 0x81, 0x70, 0x80, 0x3c, 0x40}) + eot;
    std::string expected =
        smftest::header(1, 17, 240) + smftest::track(meta) + smftest::track(first);
    for (int i = 0; i < 15; ++i) expected += smftest::track(eot);
    EXPECT_EQ(hex(file), hex(expected));
    EXPECT_EQ(song->out_fn, path("out.mid"));
}

TEST_F(MidiWriterTest, MutedChannelsGetNoChunk) {
    makeSong({line(0, "903c64"), line(240, "803c40"), line(0, "913c64")});
    // Listing channels 2 to 16 leaves only the first channel, so the header counts two tracks and
    // the event on the second channel is not written.
    song->setTrackFilter("2,3,4,5,6,7,8,9,10,11,12,13,14,15,16");
    SmfFileParts parts = parseChunks(writeSong());
    EXPECT_EQ(parts.format, 1u);
    EXPECT_EQ(parts.tracks, 2u);
    ASSERT_EQ(parts.chunks.size(), 2u);
    EXPECT_EQ(eventTexts(parts.chunks[1].data),
              (std::vector<std::string>{"0 903c64", "240 803c40", "240 ff2f00"}));
}

TEST_F(MidiWriterTest, EveryDeltaTakesFourBytesExceptBeforeTheEnd) {
    makeSong(
        {line(0, "ff0103414243"), line(0, "b00764"), line(100, "903c64"), line(20000, "803c40")});
    SmfFileParts parts = parseChunks(writeSong());
    ASSERT_EQ(parts.chunks.size(), 17u);
    // This holds for all 17 chunks, even those that hold only end of track, whose single delta is
    // one byte.
    for (const Chunk& chunk : parts.chunks) {
        EXPECT_EQ(chunk.magic, "MTrk");
        std::vector<Event> events = parseEvents(chunk.data);
        ASSERT_FALSE(events.empty());
        for (size_t i = 0; i + 1 < events.size(); ++i) EXPECT_EQ(events[i].deltaBytes, 4);
        EXPECT_EQ(events.back().deltaBytes, 1);
        EXPECT_EQ(events.back().bytes, "ff2f00");
    }
}

TEST_F(MidiWriterTest, ToBarNotAboveFromBarWritesTheFromBarAndTheNext) {
    // One whole-note per bar at division 240 (960 ticks a bar).
    std::vector<std::string> events;
    // Loop bar 0 is song bar 1: each bar has a note-on at its start and a note-off 900 ticks
    // later, with note numbers 60 to 64.
    for (int bar = 0; bar < 5; ++bar) {
        char note[8];
        snprintf(note, sizeof note, "90%02x64", 60 + bar);
        events.push_back(line(bar * 960, note));
        snprintf(note, sizeof note, "80%02x40", 60 + bar);
        events.push_back(line(bar * 960 + 900, note));
    }
    makeSong(events);
    // With fromBar 2, both toBar 2 and toBar 1 write bars 2 and 3, notes 3d and 3e, shifted by 960
    // so that bar 2 starts at tick 0.
    for (unsigned toBar : {2u, 1u}) {
        SCOPED_TRACE(toBar);
        EXPECT_EQ(
            channelEvents(writeSong(2, toBar), 0),
            (std::vector<std::string>{"0 903d64", "900 803d40", "960 903e64", "1860 803e40"}));
    }
}

TEST_F(MidiWriterTest, TranspositionIsHeldInsideTheNoteRange) {
    struct Case {
        const char* name;
        int channel;
        int note;
        short steps;
        int exclude;
        int written;
    };
    // 10 - 12 = -2 is held at 0 and 120 + 12 = 132 at 127; channel index 9 is channel 10, which
    // keeps note 60 while ch10Exclude is 1.
    const Case cases[] = {
        {"down", 0, 10, -12, 1, 0},
        {"up", 0, 120, 12, 1, 127},
        {"within", 3, 60, 5, 1, 65},
        {"channel 10 excluded", 9, 60, 5, 1, 60},
        {"channel 10 included", 9, 60, 5, 0, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char on[8], off[8], written[16];
        snprintf(on, sizeof on, "%02x%02x64", 0x90 + c.channel, c.note);
        snprintf(off, sizeof off, "%02x%02x40", 0x80 + c.channel, c.note);
        makeSong({line(0, on), line(240, off)});
        song->transposeSteps[c.channel] = c.steps;
        song->ch10Exclude = c.exclude;
        std::vector<std::string> got = channelEvents(writeSong(), c.channel);
        ASSERT_EQ(got.size(), 2u);
        snprintf(written, sizeof written, "0 %02x%02x64", 0x90 + c.channel, c.written);
        EXPECT_EQ(got[0], written);
        snprintf(written, sizeof written, "240 %02x%02x40", 0x80 + c.channel, c.written);
        EXPECT_EQ(got[1], written);
    }
}

TEST_F(MidiWriterTest, NoteOnVelocitiesFollowVolumeAndDynamics) {
    struct Case {
        const char* name;
        int volume;
        const char* marks;
        const char* noteOn;
        const char* writtenOn;
    };
    // Velocity scales with the volume percentage, so 100 at 50 % gives 50 (0x32) and at 200 % 200
    // is held at 127; a dynamics mark sets 0x40 even at volume 50, a mark of ff is held at 127,
    // "ss" leaves the velocity alone, and a velocity of 0 stays 0.
    const Case cases[] = {
        {"plain", 100, "0000", "903c64", "903c64"},
        {"half volume", 50, "0000", "903c64", "903c32"},
        {"double volume", 200, "0000", "903c64", "903c7f"},
        {"dynamics mark", 50, "4000", "903c64", "903c40"},
        {"mark above 127", 100, "ff00", "903c64", "903c7f"},
        {"skip mark", 100, "ss00", "903c64", "903c64"},
        {"silent note-on keeps 0", 50, "4000", "903c00", "903c00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeSong({line(0, c.noteOn, c.marks), line(240, "803c64")});
        song->volume[0] = c.volume;
        std::vector<std::string> got = channelEvents(writeSong(), 0);
        ASSERT_GE(got.size(), 2u);
        EXPECT_EQ(got[0], std::string("0 ") + c.writtenOn);
        // Note-offs keep their velocity.
        EXPECT_EQ(got[1], "240 803c64");
    }
}

TEST_F(MidiWriterTest, TemposFollowTheSpeedWithinTwentyFourBits) {
    struct Case {
        double speed;
        const char* stored;
        const char* written;
    };
    // The written tempo is the stored one divided by the speed, held at 0xffffff = 16,777,215, the
    // largest value that three bytes carry.
    const Case cases[] = {
        {2.0, "07a120", "03d090"},  // 500000 at 200 % gives 250000
        {1.0, "07a120", "07a120"},
        {0.1, "1e8480", "ffffff"},  // 2,000,000 at 10 % would need 25 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        makeSong({line(0, std::string("ff5103") + c.stored), line(0, "903c64")});
        song->timer_corr = c.speed;
        EXPECT_EQ(metaEvents(writeSong()),
                  std::vector<std::string>{std::string("0 ff5103") + c.written});
    }
}

TEST_F(MidiWriterTest, RitardandoMarksBecomeTempoEventsOncePerTick) {
    // Ritardando step 0x0c (12/400 of the tempo) at ticks 0 and 240, accelerando
    // 0x99 at 480, and the end of the change (ff) at 720.
    makeSong({line(0, "903c64", "000c"), line(0, "913c64", "000c"), line(240, "903e64", "000c"),
              line(480, "904064", "0099"), line(720, "904164", "00ff"), line(960, "803c40")});
    // Both note lines at tick 0 carry the mark, yet only one tempo event is written there; 0x99
    // has its high bit set and 25 in its low bits, so 530450 * 25 / 400 = 33153.125 loses its
    // fraction.
    std::vector<std::string> got = metaEvents(writeSong());
    // 500000 + 15000 = 515000; + 15450 = 530450; - 33153 = 497297; back to 500000.
    EXPECT_EQ(got, (std::vector<std::string>{"0 ff510307dbb8", "240 ff5103081812",
                                             "480 ff5103079691", "720 ff510307a120"}));
}

TEST_F(MidiWriterTest, ATempoEventInsideARitardandoIsTheTempoItsEndGivesBack) {
    // A ritardando from 500000 meets the song's 1000000 at tick 480; its end
    // at 960 gives back the song's tempo there, not the one before the range.
    makeSong({line(0, "903c64", "000c"), line(240, "903e64", "000c"), line(480, "ff51030f4240"),
              line(480, "904064", "000c"), line(960, "904164", "00ff"), line(1200, "803c40")});
    // 0x0f4240 is 1000000 and 1000000 + 1000000 * 12 / 400 = 1030000 = 0x0fb770; at tick 480 the
    // song's own tempo comes before the ritardando step.
    EXPECT_EQ(metaEvents(writeSong()),
              (std::vector<std::string>{"0 ff510307dbb8", "240 ff5103081812", "480 ff51030f4240",
                                        "480 ff51030fb770", "960 ff51030f4240"}));
}

TEST_F(MidiWriterTest, ARangeShiftsItsEventsAndEndsItsNotes) {
    // Division 240, 4/4: bar n starts at tick (n - 1) * 960.
    makeSong({line(0, "ff0305536f6e6720"), line(0, "ff0103616263"), line(0, "ff510307a120"),
              line(960, "b00750"), line(960, "903064"), line(1200, "803040"), line(3840, "c001"),
              line(3840, "903c64"), line(4800, "ff510307a120"), line(4800, "903e64"),
              line(5760, "803c40"), line(5760, "803e40"), line(5800, "904064"),
              line(6000, "804040")});
    // Bars 5 and 6 run from tick 3840 to tick 5759; events move back by 3840, so 4800 becomes 960
    // and the note-offs at 5760 become 1920, while the note-on at 5800 lies outside the range and
    // is not written.
    std::string file = writeSong(5, 6);
    // The control change of bar 2 comes first at delta 0; the notes of bar 2 are gone;
    // the note-offs at the first tick of bar 7 end the notes of the range.
    EXPECT_EQ(channelEvents(file, 0),
              (std::vector<std::string>{"0 b00750", "0 c001", "0 903c64", "960 903e64",
                                        "1920 803c40", "1920 803e40"}));
    // The track name stays, the text of bar 1 goes, the tempo of bar 1 is in force
    // at the start and the tempo of bar 6 moves with the range.
    EXPECT_EQ(metaEvents(file), (std::vector<std::string>{"0 ff0305536f6e6720", "0 ff510307a120",
                                                          "960 ff510307a120"}));
}

TEST_F(MidiWriterTest, TheTimeBeforeTheFirstEventIsKeptFromTheFirstBar) {
    makeSong({line(480, "903c64"), line(720, "803c40")});
    const std::string file = writeSong();
    // The first event stays at 480 and is not pulled back to tick 0.
    EXPECT_EQ(channelEvents(file, 0), (std::vector<std::string>{"480 903c64", "720 803c40"}));
}

TEST_F(MidiWriterTest, NotesWithoutNoteOffAreEndedAtTheEnd) {
    makeSong({line(0, "903c64"), line(0, "903e64"), line(240, "803c40")});
    // The note on 3e that never ends gets a note-off of velocity 0 at the song's last tick, 240.
    EXPECT_EQ(channelEvents(writeSong(), 0),
              (std::vector<std::string>{"0 903c64", "0 903e64", "240 803c40", "240 803e00"}));
}

TEST_F(MidiWriterTest, KeySignaturesComeFromTheSongAndMoveWithTheFirstChannel) {
    struct Case {
        const char* stored;
        short steps;
        const char* written;
    };
    const Case cases[] = {
        {"0201", 0, "0201"},   // B minor stays
        {"0200", 2, "0400"},   // D major up a tone: E major
        {"0000", 1, "fb00"},   // C major up a semitone: D flat major
        {"fd00", -3, "0000"},  // E flat major down a minor third: C major
        {"0700", 12, "0700"},  // an octave keeps even C sharp major
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        makeSong({line(0, std::string("ff5902") + c.stored), line(0, "903c64")});
        // Only the first channel's transposition moves the key signature.
        song->transposeSteps[0] = c.steps;
        EXPECT_EQ(metaEvents(writeSong()),
                  std::vector<std::string>{std::string("0 ff5902") + c.written});
    }
}

TEST_F(MidiWriterTest, EveryStoredEventIsWrittenBack) {
    makeSong({line(0, "f0057e7f0901f7"), line(0, "ff2100"), line(0, "ff580404021808"),
              line(0, "ff0002000a"), line(0, "ff0203286329"), line(0, "ff7f03000041"),
              line(0, "e00040"), line(0, "a03c10"), line(0, "d020"), line(0, "903c64"),
              line(10, "3c3c64"), line(100, "f703f7f0f7"), line(120, "ff060141"),
              line(120, "ff2f00"), line(130, "ff5806040218080000"), line(130, "ff5102abcd"),
              line(130, "f0057e"), line(240, "803c40")});
    // Transposing by 2 shows which events carry a note number: key pressure and the notes move,
    // while pitch bend and channel pressure do not.
    song->transposeSteps[0] = 2;
    std::string file = writeSong();
    // Meta and system-exclusive events in their order; an end of track and a
    // line without a status are not events of the song.
    EXPECT_EQ(metaEvents(file),
              (std::vector<std::string>{"0 f0057e7f0901f7", "0 ff2100", "0 ff580404021808",
                                        "0 ff0002000a", "0 ff0203286329", "0 ff7f03000041",
                                        "100 f703f7f0f7", "120 ff060141",
                                        // Other lengths than the format's own are kept;
                                        // a length is that of the bytes the line holds.
                                        "130 ff5806040218080000", "130 ff5102abcd", "130 f0017e"}));
    // Key pressure follows the transposition of its note.
    EXPECT_EQ(channelEvents(file, 0), (std::vector<std::string>{"0 e00040", "0 a03e10", "0 d020",
                                                                "0 903e64", "240 803e40"}));
}

TEST_F(MidiWriterTest, TheFirstTempoIsTheSongsOwnOrTheDefaultAtTheSongsSpeed) {
    // Builds the writer's own name event as hex, so that a song already holding it is written with
    // only one name; the single length byte assumes a name under 256 bytes.
    const std::string name =
        hex("\xff\x02") +
        hex(std::string(1, static_cast<char>(midiUtils::getCopyrightText().size()))) +
        hex(midiUtils::getCopyrightText());
    struct Case {
        const char* name;
        std::vector<std::string> metas;
        double speed;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        // 500000 is what a file without tempo events means.
        {"no tempo", {}, 1.0, {}},
        {"no tempo at double speed", {}, 2.0, {"0 ff510303d090"}},
        {"a tempo at tick 0", {line(0, "ff51030f4240")}, 1.0, {"0 ff51030f4240"}},
        {"a tempo later only", {line(480, "ff51030f4240")}, 1.0, {"480 ff51030f4240"}},
        {"a tempo later only at half speed",
         {line(480, "ff51030f4240")},
         0.5,
         {"0 ff51030f4240", "480 ff51031e8480"}},
        // A file that this writer wrote keeps one name.
        {"the writer's own name", {line(0, name)}, 1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> events = c.metas;
        events.push_back(line(0, "903c64"));
        events.push_back(line(960, "803c40"));
        makeSong(events);
        song->timer_corr = c.speed;
        EXPECT_EQ(metaEvents(writeSong()), c.written);
    }
}

TEST_F(MidiWriterTest, WrittenSongsReadBackWithTheirEvents) {
    std::vector<std::string> events;
    // Spreads 200 notes over channels 0 to 4, one every 60 ticks and each 50 ticks long, with a
    // volume control change every 17th note; velocities 1 + i % 120 are never 0.
    for (int i = 0; i < 200; ++i) {
        int ch = i % 5;
        char part[8];
        snprintf(part, sizeof part, "%02x%02x%02x", 0x90 + ch, 40 + i % 40, 1 + i % 120);
        events.push_back(line(i * 60, part));
        snprintf(part, sizeof part, "%02x%02x40", 0x80 + ch, 40 + i % 40);
        events.push_back(line(i * 60 + 50, part));
        if (i % 17 == 0) {
            snprintf(part, sizeof part, "%02x07%02x", 0xb0 + ch, i % 128);
            events.push_back(line(i * 60, part));
        }
    }
    makeSong(events);
    // The control changes were appended after their notes, so the lines are sorted and then
    // numbered again before writing.
    song->sortEvents();
    song->addBarBeat();
    writeSong();

    MIDI back(path("out.mid").c_str());
    std::string reply;
    // readMidiFile returning 1 is taken as a successful read.
    ASSERT_EQ(formats::readMidiFile(&back, path("out.mid").c_str(), 0, &reply), 1);
    EXPECT_EQ(back.no_tracks, 17);
    EXPECT_EQ(back.division, 240);
    // Compares multisets of tick plus event hex so that order within one tick does not matter;
    // events at column 30 that start with "f", the meta and system-exclusive ones, are left out.
    auto channelLines = [](const DL_LIST* list) {
        std::multiset<std::string> out;
        for (const std::string& l : lines(list)) {
            if (l.compare(30, 1, "f") != 0) out.insert(l.substr(0, 8) + " " + l.substr(30));
        }
        return out;
    };
    EXPECT_EQ(channelLines(back.events), channelLines(song->events));
}

TEST_F(MidiWriterTest, AFolderThatDoesNotExistIsReported) {
    makeSong({line(0, "903c64")});
    MidiWriter writer(song.get());
    // A missing folder fails at once, with -1 and a single box from writeMeta() 1 under the
    // caption "Message".
    EXPECT_EQ(writer.write(path("missing/out.mid").c_str(), 1, 9999), -1);
    EXPECT_EQ(boxes, std::vector<std::string>{
                         "Exception: MidiWriter cannot write to output file. writeMeta() 1 (" +
                         std::string(std::strerror(ENOENT)) + ")"});
    EXPECT_EQ(captions, std::vector<std::string>{"Message"});
}

TEST_F(MidiWriterTest, AnOldFileIsReplacedWhole) {
    // A 100000-byte file at the same path must be replaced, not overwritten in place with its old
    // tail left behind.
    testutil::writeFile(path("out.mid"), std::string(100000, 'x'));
    makeSong({line(0, "903c64"), line(240, "803c40")});
    std::string file = writeSong();
    EXPECT_LT(file.size(), 1000u);
    EXPECT_EQ(parseChunks(file).chunks.size(), 17u);
}

TEST_F(MidiWriterTest, AFailedWriteKeepsTheOldFile) {
    const std::string old = "old content";
    testutil::writeFile(path("out.mid"), old);
    std::vector<std::string> events;
    // One note-on per tick takes at least seven bytes each, so the channel chunk runs far past the
    // 300000-byte limit.
    for (int i = 0; i < 200000; ++i) events.push_back(line(i, "903c64"));
    makeSong(events);
    // The file size limit makes the writes fail part-way, as a full disk would.
    EXPECT_EXIT(_exit(writeWithSizeLimit(300000)), ::testing::ExitedWithCode(0), "");
    // The parent checks after the child's failed write that the old content is still in place.
    EXPECT_EQ(testutil::readFile(path("out.mid")), old);
}

TEST_F(MidiWriterTest, DumpsGoThroughTheDumpWriter) {
    makeSong({line(0, "903c64")});
    song->no_tracks = 3;
    MidiWriter writer(song.get());
    // dump returns 0 and writes the song's fields and its event lines as numbering left them.
    EXPECT_EQ(writer.dump(path("a.dmp").c_str()), 0);
    std::string text = testutil::readFile(path("a.dmp"));
    EXPECT_NE(text.find("no_tracks=3"), std::string::npos);
    EXPECT_NE(text.find("division=240"), std::string::npos);
    EXPECT_NE(text.find("00000000 00000 0001 01 000000 903c64"), std::string::npos);
    // A name ending in ".MID" is refused with -2.
    EXPECT_EQ(writer.dump(path("a.MID").c_str()), -2);
}

TEST_F(MidiWriterTest, TheWriteRowAnswersWithTheFileName) {
    smftest::ServerRun srv;
    makeSong({line(0, "903c64"), line(240, "803c40")});
    // The server takes the song through release, so the fixture no longer owns it.
    srv.server.setMidi(song.release());
    EXPECT_EQ(srv.run("WRITE=" + path("w.mid")),
              std::vector<std::string>{"POK=Written=" + path("w.mid")});
    // A failed WRITE answers with ERROR and the system's text for the error.
    EXPECT_EQ(srv.run("WRITE=" + path("missing/w.mid")),
              std::vector<std::string>{"ERROR=Could not write Midi file (" +
                                       std::string(std::strerror(ENOENT)) + ")"});
    // The file from the first, successful WRITE is still there, with 17 tracks.
    EXPECT_EQ(parseChunks(testutil::readFile(path("w.mid"))).tracks, 17u);
}

}  // namespace

namespace {

TEST_F(MidiWriterTest, TheTraceFollowsTheWriteAndItsFailures) {
    makeSong({line(0, "ff510307a120"), line(0, "903c64", "000c"), line(240, "803c40", "00ff")});
    std::string cwd = fs_cwd();
    // The log goes to midiWriter.log in the current directory, so the test first moves into the
    // test folder.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    {
        MidiWriter writer(song.get());
        // Level 2 opens the trace; level 0 closes it and clears ptrace.
        writer.setLogging(2);
        EXPECT_EQ(writer.write(path("t.mid").c_str(), 1, 9999), 2);
        EXPECT_EQ(writer.write(path("missing/t.mid").c_str(), 1, 9999), -1);
        writer.setLogging(0);
        EXPECT_EQ(writer.ptrace, nullptr);
    }
    ASSERT_EQ(chdir(cwd.c_str()), 0);
    std::string log = testutil::readFile(path("midiWriter.log"));
    for (const char* text : {"entering MidiWriter::write() start=1\tend=9999",
                             "MidiWriter::write(): writing channel=0",
                             "ritardando: SETTEMPO event relTime=0 tempoVal=", "\tcandidate=",
                             "leaving MidiWriter::write()",
                             "Exception: MidiWriter cannot write to output file. writeMeta() 1"}) {
        EXPECT_NE(log.find(text), std::string::npos) << text;
    }
    // currentWriter is back to null once the writer has gone out of scope.
    EXPECT_EQ(currentWriter, nullptr);
}

}  // namespace

namespace {

TEST_F(MidiWriterTest, LineFormsWriteOnlyTheBytesTheLineHolds) {
    makeSong({line(0, "903c64")});
    MidiWriter writer(song.get());
    SmfFile fd(path("line.bin"));
    ASSERT_TRUE(fd.open());
    const std::string noteOn = line(0, "903c64");
    // Half the line's length would be 18 bytes; the line holds three from its status on.
    EXPECT_EQ(writer.writeSimpleEvent(fd, 0ul, noteOn.c_str()), 7);
    // Here the count 2 limits the event to its first two bytes, so 480 (80 80 83 60, since 3 * 128
    // + 96 = 480) plus 90 3c gives 6.
    EXPECT_EQ(writer.writeSimpleEvent(fd, 2u, 480ul, noteOn.c_str()), 6);
    // The file is committed before it is read back.
    ASSERT_TRUE(fd.commit());
    EXPECT_EQ(hex(testutil::readFile(path("line.bin"))),
              "80808000903c64"
              "80808360903c");
}

}  // namespace
