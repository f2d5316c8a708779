// The play's notices on the hand-driven clock: meta events and texts, whole
// or cut to a frame, the position once a tenth, and a failed notice that ends
// the play only when the connection is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/msgsocket.h"
#include "engine/midi.h"
#include "tests/engine/play_fixture.h"

namespace {

using testutil::at;
using testutil::Bytes;
using testutil::PlayTest;

TEST_F(PlayTest, MetaEventsAreAppliedAndReported) {
    add(0, "ff510307a120");
    add(0,
        "ff5804030218"
        "08");
    add(0, "ff5902fe00");
    add(0,
        "ff0305"
        "5069616e6f");  // "Piano"
    add(0,
        "ff0104"
        "41090a42");  // control characters become blanks
    add(0,
        "ff0403"
        "4f7267");  // "Org"
    add(0,
        "ff0202"
        "2863");  // "(c"
    add(0, "c005");
    add(0, "c107");  // channel 2: not reported
    note(0, 240, 0, 60);
    number();
    const struct {
        int notify;
        int texts;
        std::vector<std::string> replies;
    } cases[] = {
        {1,
         1,
         {"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Measure=3/4", "TIMESIGN=1:1",
          "INFO=Keysign=-2", "KEYSIGN=1:1", "TRACKNAME=Piano", "TEXT=A  B", "INSTRUMENT=Org",
          "COPYRIGHT=(c", "PROGRAMCHANGE=5 1:1"}},
        {1,
         0,
         {"INFO=Bpm=120", "INFO=Bpm=120", "SETTEMPO=1:1", "INFO=Measure=3/4", "TIMESIGN=1:1",
          "INFO=Keysign=-2", "KEYSIGN=1:1", "INSTRUMENT=Org", "COPYRIGHT=(c",
          "PROGRAMCHANGE=5 1:1"}},
        {0,
         1,
         {"INFO=Bpm=120", "INFO=Bpm=120", "INFO=Measure=3/4", "INFO=Keysign=-2", "COPYRIGHT=(c"}},
    };
    for (const auto& c : cases) {
        replies.clear();
        port->sent.clear();
        song.notifyClient = c.notify;
        song.sendTexts = c.texts;
        playAll();
        EXPECT_EQ(repliesWithout("INFO=Takt"), c.replies) << c.notify << c.texts;
        if (c.notify == 0) {
            EXPECT_EQ(repliesWithout("INFO=Takt"), replies);
        }
        // The passed signature is only reported; the song keeps its own.
        EXPECT_EQ(song.taktZaehler, 4);
        EXPECT_EQ(song.taktNenner, 4);
        EXPECT_EQ(song.clocksPerBeat, 24);
        EXPECT_EQ(song.signs, -2);
        EXPECT_EQ(bytes(),
                  (std::vector<Bytes>{{0xc0, 5}, {0xc1, 7}, {0x90, 60, 100}, {0x80, 60, 0}}))
            << "meta events never reach the device";
    }
}

TEST_F(PlayTest, BrokenMetaLinesAreIgnored) {
    add(0, "ff5102");          // tempo without its bytes
    add(0, "ff5103000000");    // tempo 0
    add(0, "ff5804031f1808");  // denominator 2^31
    add(0, "ff59");            // key without data
    note(0, 240, 0, 60);
    number();
    playAll();
    EXPECT_EQ(repliesWithout("INFO=Takt"), (std::vector<std::string>{"INFO=Bpm=120"}));
    EXPECT_EQ(port->sent[1], at(500, {0x80, 60, 0})) << "still at 120 bpm";
    EXPECT_EQ(song.taktNenner, 4);
}

TEST_F(PlayTest, LongTextsAreReportedWhole) {
    std::string hex = "ff037f";  // the length field is not used for the text's end
    std::string text;
    for (int i = 0; i < 5000; ++i) {
        text.push_back(static_cast<char>('a' + i % 26));
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", text.back());
        hex += pair;
    }
    add(0, hex.c_str());
    number();
    playAll();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "TRACKNAME=" + text);
}

TEST(ExtractText, StopsAtTheBufferAndBlanksControlCharacters) {
    const char* line = "00000000 00000 0001 01 000000 ff01810041090a42";
    char buf[8];
    extract_text(line, buf, 4);
    EXPECT_STREQ(buf, "A  ");  // the length 0x81 0x00 takes two bytes
    extract_text(line, buf, sizeof buf);
    EXPECT_STREQ(buf, "A  B");
    extract_text("00000000 00000 0001 01 000000 ff", buf, sizeof buf);
    EXPECT_STREQ(buf, "");
    extract_text(nullptr, buf, sizeof buf);
    EXPECT_STREQ(buf, "");
}

TEST_F(PlayTest, FailedNoticeStopsThePlayButAFailedPositionDoesNot) {
    note(0, 240, 0, 60);
    add(240,
        "ff0102"
        "4142");
    note(480, 720, 0, 62);
    number();
    failPrefix = "INFO=Takt";
    playAll();
    EXPECT_EQ(song.error.load(), 0);
    EXPECT_EQ(port->sent.size(), 4u);
    failPrefix = "TEXT=";
    port->sent.clear();
    playAll();
    EXPECT_EQ(song.error.load(), 1);
    EXPECT_EQ(bytes(), (std::vector<Bytes>{{0x90, 60, 100}, {0x80, 60, 0}}))
        << "the play stops at the next line";
    EXPECT_EQ(song.actualBar, 1u);
    EXPECT_EQ(song.actualBeat, 3u);
}

// Only a lost connection ends the play; a notice that could not be made
// (no memory for its frame) is left out and the play goes on.
TEST_F(PlayTest, OnlyALostConnectionEndsThePlay) {
    note(0, 240, 0, 60);
    add(240,
        "ff0202"
        "4142");
    note(480, 720, 0, 62);
    number();
    failPrefix = "COPYRIGHT=";
    const struct {
        int rc;
        bool stops;
    } cases[] = {{-1, true}, {-3, true}, {-2, false}, {-4, false}};
    for (const auto& c : cases) {
        song.error = 0;
        failCode = c.rc;
        port->sent.clear();
        playAll();
        EXPECT_EQ(song.error.load(), c.stops ? 1 : 0) << c.rc;
        EXPECT_EQ(port->sent.size(), c.stops ? 2u : 4u) << c.rc;
    }
}

// A text longer than a reply frame can carry is cut to fit, between
// characters; one that fits goes whole (as above).
TEST_F(PlayTest, TextsLongerThanAFrameAreShortened) {
    const struct {
        const char* hex;  // repeated
        size_t bytes;     // of the repeated piece
        const char* key;
        const char* type;
    } cases[] = {{"41", 1, "TEXT=", "01"},
                 {"c3a9", 2, "COPYRIGHT=", "02"},
                 {"e282ac", 3, "TRACKNAME=", "03"},
                 {"f09f8eb5", 4, "INSTRUMENT=", "04"},
                 {"a0", 1, "TEXT=", "01"}};  // Latin-1: no character to keep whole
    song.notifyClient = 1;
    song.sendTexts = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hex);
        song.events->clear_and_free();
        count = 0;
        std::string line = std::string("ff") + c.type + "00";
        const size_t repeats = MSGSOCKET::MAX_CONTENT / c.bytes + 10;
        line.reserve(line.size() + repeats * 2 * c.bytes);
        for (size_t i = 0; i < repeats; i++) line += c.hex;
        add(0, line.c_str());
        note(0, 240, 0, 60);
        number();
        replies.clear();
        port->sent.clear();
        playAll();
        EXPECT_EQ(port->sent.size(), 2u);
        std::string notice;
        for (const std::string& r : replies) {
            if (r.rfind(c.key, 0) == 0) notice = r;
        }
        ASSERT_FALSE(notice.empty());
        const size_t keyLength = std::strlen(c.key);
        const size_t room = MSGSOCKET::MAX_CONTENT - keyLength;
        EXPECT_EQ(notice.size(), keyLength + room / c.bytes * c.bytes);
    }
}

TEST_F(PlayTest, PositionNoticesOncePerTenth) {
    note(0, 4800, 0, 60);  // the note-off in bar 6 is 10 s away
    number();
    playAll();
    std::vector<std::string> takt;
    for (const std::string& r : replies) {
        if (r.rfind("INFO=Takt=", 0) == 0) takt.push_back(r);
    }
    ASSERT_EQ(takt.size(), 100u);
    EXPECT_EQ(takt.front(), "INFO=Takt=6:1|0:00:01");
    EXPECT_NE(std::find(takt.begin(), takt.end(), "INFO=Takt=6:1|0:05:03"), takt.end());
    EXPECT_EQ(takt.back(), "INFO=Takt=6:1|0:10:00");
    for (size_t i = 1; i < takt.size(); ++i) EXPECT_NE(takt[i], takt[i - 1]);
}

TEST_F(PlayTest, PositionNoticesMinutes) {
    song.setTempo(10);
    note(0, 960 * 8, 0, 60);  // 8 bars at 12 bpm: 160 s
    number();
    playAll();
    EXPECT_NE(std::find(replies.begin(), replies.end(), "INFO=Takt=9:1|2:40:00"), replies.end());
}

}  // namespace
