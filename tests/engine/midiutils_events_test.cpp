/*
 * Exercises the midiUtils helpers that read and write event lines held in a DL_LIST. Each line is
 * fixed-column text holding tick, count, bar, beat and loop, then a MIDI status with its data
 * bytes in hex. The helpers line, listOf, nodes and barBeat build such lists and read back the
 * bar/beat columns. Most tests build a list, call addBarBeat to number bars and beats, and then
 * query positions, durations, note ends or signatures. Time-signature lines use the ff58 meta
 * event, whose second data byte is the power of two of the denominator.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midiutils.h"

namespace {

// Keeps the first 30 characters of makeEvent's head, which run up to and including the blank
// before the status column, then appends the hex event text; count is fixed at 1 and loop at 0.
std::string line(unsigned long tick, unsigned bar, unsigned beat, const char* event) {
    return midiUtils::makeEvent(tick, 1, bar, beat, 0, 0).substr(0, 30) + event;
}

// Appends each text as a new element in order; element pointers taken from the returned list are
// only usable while it lives.
std::unique_ptr<DL_LIST> listOf(const std::vector<std::string>& lines) {
    auto list = std::make_unique<DL_LIST>();
    for (const std::string& l : lines) list->append(l.c_str());
    return list;
}

// Collects element pointers from start to end so tests can index lines by position.
std::vector<DL_ELEMENT*> nodes(DL_LIST* list) {
    std::vector<DL_ELEMENT*> v;
    for (DL_ELEMENT* p = list->get_start(); p != nullptr; p = p->get_next()) v.push_back(p);
    return v;
}

// Columns 15 to 21 hold the four-digit bar, a blank and the two-digit beat, e.g. "0002 03".
std::string barBeat(const DL_ELEMENT* pe) { return std::string(pe->content + 15, 7); }

TEST(MidiUtilsEvents, MakeEventFormatsTheHead) {
    // Each field is zero-padded to its width: tick 8, count 5, bar 4, beat 2, loop 6, status 2 in
    // lowercase hex. Loop 1 shows as 010000, so the loop value fills the first two digits of its
    // column.
    EXPECT_EQ(midiUtils::makeEvent(960, 12, 2, 3, 0, 0x90), "00000960 00012 0002 03 000000 90");
    EXPECT_EQ(midiUtils::makeEvent(0, 99999, 0, 0, 1, 0xff), "00000000 99999 0000 00 010000 ff");
}

// Values too wide for a column are clamped to all nines rather than widening the line, so every
// later column keeps its offset; the status keeps only its low byte, so 0x190 prints as 90.
TEST(MidiUtilsEvents, MakeEventSaturatesWideValuesSoColumnsStay) {
    struct Case {
        unsigned long tick;
        unsigned count, bar, beat, loop, status;
        const char* expected;
    } cases[] = {
        {123456789UL, 1, 1, 1, 0, 0x90, "99999999 00001 0001 01 000000 90"},
        {0, 123456, 1, 1, 0, 0x90, "00000000 99999 0001 01 000000 90"},
        {0, 1, 12345, 1, 0, 0x90, "00000000 00001 9999 01 000000 90"},
        {0, 1, 1, 150, 0, 0x90, "00000000 00001 0001 99 000000 90"},
        {0, 1, 1, 1, 300, 0x90, "00000000 00001 0001 01 990000 90"},
        {0, 1, 1, 1, 0, 0x190, "00000000 00001 0001 01 000000 90"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::makeEvent(c.tick, c.count, c.bar, c.beat, c.loop, c.status),
                  c.expected);
    }
}

// decode_hex reads exactly two hex digits at pos, in either case; a lone digit, an empty or null
// text, or a position outside the text gives 0.
TEST(MidiUtilsEvents, DecodeHex) {
    struct Case {
        const char* text;
        int pos;
        unsigned expected;
    } cases[] = {
        {"7F", 0, 127},    {"7f", 0, 127}, {"ff", 0, 255}, {"FF", 0, 255}, {"00", 0, 0},
        {"xx3c", 2, 0x3c}, {"7", 0, 0},    {"", 0, 0},     {"ab", 5, 0},   {"ab", -1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::decode_hex(c.text, c.pos), c.expected) << c.text << " @" << c.pos;
    }
    EXPECT_EQ(midiUtils::decode_hex(nullptr, 0), 0);
}

// decode_hexNumber reads hex digits from pos up to a blank, tab or line end, so "12AbC" from
// position 2 gives 0xabc; a position at or past the end gives 0.
TEST(MidiUtilsEvents, DecodeHexNumberEndsAtBlanksAndLineEnds) {
    struct Case {
        const char* text;
        int pos;
        unsigned expected;
    } cases[] = {
        {"5103 more text", 0, 0x5103}, {"ff\r\n", 0, 0xff}, {"ab\tcd", 0, 0xab},
        {"12AbC", 2, 0xabc},           {"12", 2, 0},        {"1", 7, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::decode_hexNumber(c.text, c.pos), c.expected) << c.text;
    }
}

// The event part 933c64 splits into status 0x93, note 0x3c and velocity 0x64. The pure type masks
// off the channel nibble, giving 0x90, and the channel is the low nibble, 3.
TEST(MidiUtilsEvents, AccessorsReadTheColumns) {
    DL_ELEMENT pe("00000960 00012 0002 03 000000 933c64");
    EXPECT_EQ(midiUtils::getTimestamp(&pe), 960u);
    EXPECT_EQ(midiUtils::getBar(&pe), 2u);
    EXPECT_EQ(midiUtils::getBeat(&pe), 3u);
    EXPECT_EQ(midiUtils::getType(&pe), 0x93);
    EXPECT_EQ(midiUtils::getPureType(&pe), 0x90);
    EXPECT_EQ(midiUtils::getChannel(&pe), 3);
    EXPECT_EQ(midiUtils::getNote(&pe), 60);
    EXPECT_EQ(midiUtils::getVelocity(&pe), 100);
}

TEST(MidiUtilsEvents, AccessorsGiveZeroForShortLines) {
    // A field whose columns lie past the end of the line reads as 0.
    struct Case {
        const char* text;
        unsigned type, note, velocity;
    } cases[] = {
        {"00000960 00012 0002 03 000000 9", 0, 0, 0},
        {"00000960 00012 0002 03 000000 93", 0x93, 0, 0},
        {"00000960 00012 0002 03 000000 933", 0x93, 0, 0},
        {"00000960 00012 0002 03 000000 933c", 0x93, 0x3c, 0},
        {"00000960 00012 0002 03 000000 933c6", 0x93, 0x3c, 0},
        {"00000960 00012 0", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::getType(c.text), c.type) << c.text;
        EXPECT_EQ(midiUtils::getNote(c.text), c.note) << c.text;
        EXPECT_EQ(midiUtils::getVelocity(c.text), c.velocity) << c.text;
    }
    // Bar and beat also read as 0 when the line ends right before their columns, and a null
    // element or text gives 0 instead of being read.
    EXPECT_EQ(midiUtils::getBar("00000960 00012 "), 0u);
    EXPECT_EQ(midiUtils::getBeat("00000960 00012 0002 "), 0u);
    EXPECT_EQ(midiUtils::getTimestamp(static_cast<const DL_ELEMENT*>(nullptr)), 0u);
    EXPECT_EQ(midiUtils::getType(static_cast<const char*>(nullptr)), 0);
}

// setVelocity clamps values above 127 to 7f and writes two lowercase hex digits over the velocity
// column. A line too short to have a velocity, such as a c0 program change, stays unchanged, and a
// null element is ignored.
TEST(MidiUtilsEvents, SetVelocity) {
    struct Case {
        unsigned value;
        const char* expected;
    } cases[] = {{200, "7f"}, {128, "7f"}, {127, "7f"}, {64, "40"}, {0, "00"}};
    for (const Case& c : cases) {
        DL_ELEMENT pe("00000000 00001 0001 01 000000 903c64");
        midiUtils::setVelocity(&pe, c.value);
        EXPECT_EQ(std::string(pe.content),
                  std::string("00000000 00001 0001 01 000000 903c") + c.expected);
    }
    DL_ELEMENT shortLine("00000000 00001 0001 01 000000 c0");
    midiUtils::setVelocity(&shortLine, 5);
    EXPECT_STREQ(shortLine.content, "00000000 00001 0001 01 000000 c0");
    midiUtils::setVelocity(nullptr, 5);
}

// With division 240 a quarter is 240 ticks. In 6/8 a beat is an eighth of 120 ticks and a bar is
// 720, so tick 720 opens bar 2. Tick 959 in 4/4 is beat 959/240+1 = 4 of bar 1, and a denominator
// of 0 falls back to quarters.
TEST(MidiUtilsEvents, AddBarBeatNumbersFromTheStartingSignature) {
    struct Case {
        unsigned zaehler, nenner;
        unsigned long tick;
        const char* expected;
    } cases[] = {
        {4, 4, 0, "0001 01"},    {4, 4, 240, "0001 02"}, {4, 4, 960, "0002 01"},
        {4, 4, 959, "0001 04"},  {6, 8, 120, "0001 02"}, {6, 8, 720, "0002 01"},
        {3, 2, 1440, "0002 01"}, {4, 0, 960, "0002 01"},  // unknown denominator: quarters
    };
    for (const Case& c : cases) {
        auto list = listOf({line(c.tick, 0, 0, "903c64")});
        midiUtils::addBarBeat(list.get(), 240, c.zaehler, c.nenner);
        EXPECT_EQ(barBeat(list->get_start()), c.expected)
            << c.zaehler << "/" << c.nenner << " tick " << c.tick;
    }
}

// 4/4 runs until the 3/4 signature at tick 1920. Tick 1200 lies 240 ticks into bar 2, hence beat
// 2, and the signature opens bar 3. A 3/4 bar lasts 720 ticks, so tick 2640 = 1920 + 720 starts
// bar 4.
TEST(MidiUtilsEvents, AddBarBeatFollowsTimeSignatureLines) {
    auto list = listOf({line(0, 0, 0, "903c64"), line(1200, 0, 0, "803c00"),
                        line(1920, 0, 0, "ff580403021808"), line(2640, 0, 0, "903c64")});
    // The returned 3 matches the numerator of the signature in force at the end of the list.
    unsigned last = midiUtils::addBarBeat(list.get(), 240, 4, 4);
    auto n = nodes(list.get());
    EXPECT_EQ(barBeat(n[0]), "0001 01");
    EXPECT_EQ(barBeat(n[1]), "0002 02");
    EXPECT_EQ(barBeat(n[2]), "0003 01");
    EXPECT_EQ(barBeat(n[3]), "0004 01");
    EXPECT_EQ(last, 3u);
}

// A 6/8 signature at tick 0 replaces the 4/4 passed in before any bar is counted, so tick 720
// already starts bar 2.
TEST(MidiUtilsEvents, AddBarBeatSignatureAtTickZeroStartsBarOne) {
    auto list = listOf({line(0, 0, 0, "ff580406031808"), line(720, 0, 0, "903c64")});
    midiUtils::addBarBeat(list.get(), 240, 4, 4);
    auto n = nodes(list.get());
    EXPECT_EQ(barBeat(n[0]), "0001 01");
    EXPECT_EQ(barBeat(n[1]), "0002 01");
}

TEST(MidiUtilsEvents, AddBarBeatStartsASignaturesBarByItsTick) {
    // A 3/4 signature at tick 960 (bar 2 of 4/4); the bars do not depend on
    // the lines before it at its tick, and empty bars before it count.
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        std::vector<std::string> bars;
    } cases[] = {
        {"signature first at its tick",
         {line(0, 0, 0, "903c64"), line(960, 0, 0, "ff580403021808"), line(960, 0, 0, "803c00"),
          line(1680, 0, 0, "903e64")},
         {"0001 01", "0002 01", "0002 01", "0003 01"}},
        {"a note-off ahead of it",
         {line(0, 0, 0, "903c64"), line(960, 0, 0, "803c00"), line(960, 0, 0, "ff580403021808"),
          line(1680, 0, 0, "903e64")},
         {"0001 01", "0002 01", "0002 01", "0003 01"}},
        {"empty bars before it",
         {line(0, 0, 0, "903c64"), line(2880, 0, 0, "ff580403021808"), line(3600, 0, 0, "903e64")},
         {"0001 01", "0004 01", "0005 01"}},
        {"inside a bar: the next bar",
         {line(0, 0, 0, "903c64"), line(480, 0, 0, "ff580403021808"), line(1200, 0, 0, "903e64")},
         {"0001 01", "0002 01", "0003 01"}},
        {"two at one tick",
         {line(0, 0, 0, "903c64"), line(960, 0, 0, "ff580402021808"),
          line(960, 0, 0, "ff580403021808"), line(1680, 0, 0, "903e64")},
         {"0001 01", "0002 01", "0002 01", "0003 01"}},
    };
    // In the inside-a-bar case the signature at tick 480 starts bar 2 at its own tick, so the next
    // 3/4 bar begins at 480 + 720 = 1200. With two signatures at one tick the later 3/4 decides,
    // giving bar 3 at 960 + 720.
    for (const Case& c : cases) {
        auto list = listOf(c.lines);
        midiUtils::addBarBeat(list.get(), 240, 4, 4);
        std::vector<std::string> bars;
        for (DL_ELEMENT* pe : nodes(list.get())) bars.push_back(barBeat(pe));
        EXPECT_EQ(bars, c.bars) << c.what;
    }
}

// tickOfPosition inverts the numbering: bar 1 is 4/4 from 0, bars 2 and 3 are 3/4 from 960 and
// 1680, and 6/8 starts bar 4 at 2400. So bar 4 beat 2 is 2400 + 120, and bar 6 is 2400 + 2 x 720 =
// 3840.
TEST(MidiUtilsEvents, TickOfPositionFollowsTheSignatures) {
    auto list = listOf({line(0, 0, 0, "903c64"), line(960, 0, 0, "ff580403021808"),
                        line(2400, 0, 0, "ff580406031808"), line(2400, 0, 0, "903e64")});
    midiUtils::addBarBeat(list.get(), 240, 4, 4);
    struct Case {
        unsigned bar, beat;
        unsigned long tick;
    } cases[] = {
        {1, 1, 0},    {1, 4, 720},  {2, 1, 960},  {2, 3, 1440},
        {3, 1, 1680}, {4, 1, 2400}, {4, 2, 2520}, {6, 1, 3840},  // 6/8: eighths
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::tickOfPosition(list.get(), 240, 4, 4, c.bar, c.beat), c.tick)
            << c.bar << ":" << c.beat;
    }
    // With no list only the given 3/4 applies: bar 2 beat 2 is 720 + 240 = 960.
    EXPECT_EQ(midiUtils::tickOfPosition(nullptr, 240, 3, 4, 2, 2), 960u);
}

// A zero or negative division, a zero numerator, and a signature with numerator 0 and denominator
// exponent 0xff must not change the line length. Only the bar and beat columns before offset 22
// may change.
TEST(MidiUtilsEvents, AddBarBeatSurvivesZeroDivisionAndNumerator) {
    std::vector<std::string> lines = {line(5, 0, 0, "903c64"), line(10, 0, 0, "ff580400ff1808"),
                                      line(20, 0, 0, "803c00")};
    for (long division : {0L, -480L}) {
        auto list = listOf(lines);
        midiUtils::addBarBeat(list.get(), division, 0, 0);
        auto n = nodes(list.get());
        for (size_t i = 0; i < n.size(); ++i) {
            EXPECT_EQ(strlen(n[i]->content), lines[i].size());
            EXPECT_EQ(std::string(n[i]->content + 22), lines[i].substr(22));
        }
    }
    // A null list gives 0.
    EXPECT_EQ(midiUtils::addBarBeat(nullptr, 240, 4, 4), 0u);
}

TEST(MidiUtilsEvents, AddBarBeatSaturatesBarsAndKeepsColumns) {
    // Bar 12346 at division 1 in 4/4 would need five digits.
    auto list = listOf({line(49380, 0, 0, "903c64")});
    // At division 1 a 4/4 bar is 4 ticks, so tick 49380 falls in bar 49380/4 + 1 = 12346, printed
    // as 9999 while the beat 01 keeps its place.
    midiUtils::addBarBeat(list.get(), 1, 4, 4);
    EXPECT_STREQ(list->get_start()->content, "00049380 00001 9999 01 000000 903c64");
    // A one-beat bar of 1/32 at division 240 holds beats far beyond 99 only when the
    // numerator is large: 200/32 gives beat 150.
    auto list2 = listOf({line(30 * 149, 0, 0, "903c64")});
    // A thirty-second is 240/8 = 30 ticks, so tick 30 x 149 is beat 150 of a 200-beat bar, clamped
    // to 99; the line keeps its 36 characters.
    midiUtils::addBarBeat(list2.get(), 240, 200, 32);
    EXPECT_EQ(barBeat(list2->get_start()), "0001 99");
    EXPECT_EQ(strlen(list2->get_start()->content), 36u);
}

// A line that ends before the status column is left unchanged and does not disturb the numbering
// of the lines after it.
TEST(MidiUtilsEvents, AddBarBeatLeavesShortLinesAlone) {
    auto list = listOf({"00000960 00001 0000 00 00000", line(960, 0, 0, "903c64")});
    midiUtils::addBarBeat(list.get(), 240, 4, 4);
    auto n = nodes(list.get());
    EXPECT_STREQ(n[0]->content, "00000960 00001 0000 00 00000");
    EXPECT_EQ(barBeat(n[1]), "0002 01");
}

// Note values come back as denominators at division 240: 240 ticks is a quarter (4) and 480 a
// half. A length half again as long counts as one dot, so 360 gives 4 with one point and 720 gives
// 2 with one. Lengths beyond a whole note still give 1, and 20 ticks gives 0.
TEST(MidiUtilsEvents, GetDuration) {
    struct Case {
        unsigned long ticks;
        unsigned value, points;
    } cases[] = {
        {240, 4, 0}, {360, 4, 1}, {160, 4, 3}, {80, 8, 3},  {20, 0, 0},  {30, 32, 0},  {60, 16, 0},
        {120, 8, 0}, {180, 8, 1}, {480, 2, 0}, {720, 2, 1}, {960, 1, 0}, {5000, 1, 0},
    };
    for (const Case& c : cases) {
        // points starts at 99 so each case shows that it is written.
        unsigned points = 99;
        EXPECT_EQ(midiUtils::getDuration(c.ticks, 240, &points), c.value) << c.ticks;
        EXPECT_EQ(points, c.points) << c.ticks;
    }
    unsigned points = 99;
    // A zero division gives a whole note, and a null points pointer is accepted.
    EXPECT_EQ(midiUtils::getDuration(10, 0, &points), 1u);  // no division by zero
    EXPECT_EQ(midiUtils::getDuration(240, 240, nullptr), 4u);
}

// getDurationTicks measures from a note-on to its matching end, so the c at 0 ending at 360 gives
// 360. A note without an end gets 120 ticks, and a control change or a null element gives 0.
TEST(MidiUtilsEvents, GetDurationOfNotes) {
    auto list = listOf({line(0, 1, 1, "903c64"), line(0, 1, 1, "903e64"), line(360, 1, 2, "803c00"),
                        line(400, 1, 2, "b00764")});
    auto n = nodes(list.get());
    unsigned points = 9;
    EXPECT_EQ(midiUtils::getDurationTicks(list.get(), n[0]), 360u);
    EXPECT_EQ(midiUtils::getDurationTicks(list.get(), n[1]), 120u);  // no note-off
    EXPECT_EQ(midiUtils::getDurationTicks(list.get(), n[3]), 0u);    // not a note-on
    EXPECT_EQ(midiUtils::getDurationTicks(list.get(), nullptr), 0u);
    // 360 ticks at division 240 is a dotted quarter: value 4, one point. A null element yields
    // value 1 with no points.
    EXPECT_EQ(midiUtils::getDuration(list.get(), n[0], 240, &points), 4u);
    EXPECT_EQ(points, 1u);
    EXPECT_EQ(midiUtils::getDuration(list.get(), nullptr, 240, &points), 1u);
    EXPECT_EQ(points, 0u);
}

TEST(MidiUtilsEvents, GetNoteOff) {
    auto list = listOf({
        line(0, 1, 1, "903c64"),   // 0 note-on
        line(10, 1, 1, "913c00"),  // 1 other channel
        line(20, 1, 1, "903d00"),  // 2 other note
        line(30, 1, 1, "903c00"),  // 3 velocity-0 note-on ends 0
        line(40, 1, 1, "803c40"),  // 4 note-off
        line(50, 1, 1, "903e64"),  // 5 note-on without end
    });
    auto n = nodes(list.get());
    struct Case {
        DL_ELEMENT* from;
        DL_ELEMENT* expected;
    } cases[] = {
        {n[0], n[3]}, {n[3], n[3]}, {n[4], nullptr}, {n[5], nullptr}, {nullptr, nullptr},
    };
    // Starting from a velocity-0 note-on returns that line itself; starting from a note-off, from
    // an unended note or from null gives nullptr.
    for (const Case& c : cases) EXPECT_EQ(midiUtils::getNoteOff(list.get(), c.from), c.expected);
}

// Audible here means note-on lines of any velocity; control changes, note-offs and meta events are
// skipped. The third argument limits the search to one channel, and getNextNoteOn also skips
// velocity-0 note-ons.
TEST(MidiUtilsEvents, Navigation) {
    auto list = listOf({
        line(0, 1, 1, "ff510307a120"),  // 0
        line(0, 1, 1, "903c64"),        // 1
        line(10, 1, 2, "b10764"),       // 2
        line(20, 1, 3, "913e00"),       // 3
        line(30, 2, 1, "813e40"),       // 4
        line(40, 2, 2, "913e50"),       // 5
        line(50, 3, 1, "ff2f00"),       // 6
    });
    auto n = nodes(list.get());
    DL_LIST* l = list.get();
    EXPECT_EQ(midiUtils::getNextAudibleEvent(l, nullptr), n[1]);
    EXPECT_EQ(midiUtils::getNextAudibleEvent(l, n[1]), n[3]);
    EXPECT_EQ(midiUtils::getNextAudibleEvent(l, n[5]), nullptr);
    EXPECT_EQ(midiUtils::getNextAudibleEvent(l, nullptr, 1), n[3]);
    EXPECT_EQ(midiUtils::getNextAudibleEvent(l, n[3], 0), nullptr);
    EXPECT_EQ(midiUtils::getPreviousAudibleEvent(l, nullptr), n[5]);
    EXPECT_EQ(midiUtils::getPreviousAudibleEvent(l, n[3]), n[1]);
    EXPECT_EQ(midiUtils::getPreviousAudibleEvent(l, n[1]), nullptr);
    EXPECT_EQ(midiUtils::getPreviousAudibleEvent(l, n[5], 0), n[1]);
    EXPECT_EQ(midiUtils::getNextNoteOn(l, nullptr, 1), n[5]);  // the velocity-0 one is skipped
    EXPECT_EQ(midiUtils::getNextNoteOn(l, n[1], 0), nullptr);
    // The start beat comes from the first note-on, the bar count equals the last line's bar, 3,
    // and the event count includes the meta lines.
    EXPECT_EQ(midiUtils::getStartBeat(l), 1u);
    EXPECT_EQ(midiUtils::getNoBars(l), 3u);
    EXPECT_EQ(midiUtils::getNoEvents(l), 7);
    EXPECT_EQ(midiUtils::getNextAudibleEvent(nullptr, nullptr), nullptr);
}

// Empty and null lists give zero counts and no event instead of being walked.
TEST(MidiUtilsEvents, EmptyAndNullLists) {
    DL_LIST empty;
    EXPECT_EQ(midiUtils::getNoBars(&empty), 0u);
    EXPECT_EQ(midiUtils::getNoBars(nullptr), 0u);
    EXPECT_EQ(midiUtils::getNoEvents(nullptr), 0);
    EXPECT_EQ(midiUtils::getStartBeat(&empty), 0u);
    EXPECT_EQ(midiUtils::getEventFromBar(&empty, 1, 1, 0), nullptr);
    EXPECT_EQ(midiUtils::getEventFromBar(&empty, 1, 1, 1), nullptr);
    EXPECT_EQ(midiUtils::getEventFromBar(nullptr, 1, 1, 1), nullptr);
}

// Velocity-0 note-ons and control changes do not count as sounding, so the first start is the note
// at beat 3.
TEST(MidiUtilsEvents, StartBeatOfTheFirstSoundingNote) {
    auto list =
        listOf({line(0, 1, 1, "903c00"), line(240, 1, 2, "b00764"), line(480, 1, 3, "903c64")});
    EXPECT_EQ(midiUtils::getStartBeat(list.get()), 3u);
}

// With flag 0 the call returns the first line at or after bar:beat, where beat 0 means the bar's
// start, and falls back to the last line past the end. With flag 1 it returns the last line at or
// before the position. It passes over an end-of-track line sitting exactly there, yet returns that
// line when the position lies beyond every line.
TEST(MidiUtilsEvents, GetEventFromBar) {
    auto list = listOf({
        line(0, 1, 1, "903c64"),  // 0
        line(0, 1, 3, "803c00"),  // 1
        line(0, 2, 1, "903c64"),  // 2
        line(0, 2, 2, "803c00"),  // 3
        line(0, 2, 4, "ff2f00"),  // 4
    });
    auto n = nodes(list.get());
    struct Case {
        unsigned bar, beat;
        int flag;
        DL_ELEMENT* expected;
    } cases[] = {
        {1, 1, 0, n[0]}, {1, 2, 0, n[1]}, {1, 0, 0, n[0]},
        {2, 3, 0, n[4]}, {3, 0, 0, n[4]},  // past the last bar: the last line
        {1, 1, 1, n[0]}, {1, 4, 1, n[1]}, {2, 1, 1, n[2]},
        {2, 3, 1, n[3]}, {2, 4, 1, n[3]},  // the end-of-track line exactly there is not taken
        {5, 1, 1, n[4]},                   // every line lies before
    };
    for (const Case& c : cases) {
        EXPECT_EQ(midiUtils::getEventFromBar(list.get(), c.bar, c.beat, c.flag), c.expected)
            << c.bar << ":" << c.beat << " flag " << c.flag;
    }
    // A song that starts after the position gives its last line.
    auto later = listOf({line(0, 6, 1, "903c64"), line(0, 7, 1, "803c00")});
    // When every line lies after the position, flag 1 still returns the list's last element.
    EXPECT_EQ(midiUtils::getEventFromBar(later.get(), 5, 1, 1), later->get_end());
}

// The signature line is written at the given tick with bar 1 beat 1. Its data bytes are the
// numerator, then log2 of the denominator, then 18 08. So 7/32 gives 07 05, 12/16 gives 0c 04, and
// a denominator of 0 is stored as 4.
TEST(MidiUtilsEvents, InsertMeasureEvent) {
    struct Case {
        unsigned long ts;
        unsigned zaehl, nenn;
        const char* expected;
    } cases[] = {
        {0, 3, 8, "00000000 00000 0001 01 000000 ff580403031808"},
        {960, 4, 0, "00000960 00000 0001 01 000000 ff580404021808"},
        {0, 2, 1, "00000000 00000 0001 01 000000 ff580402001808"},
        {0, 7, 32, "00000000 00000 0001 01 000000 ff580407051808"},
        {0, 12, 16, "00000000 00000 0001 01 000000 ff58040c041808"},
    };
    for (const Case& c : cases) {
        DL_LIST list;
        EXPECT_EQ(midiUtils::insertMeasureEvent(&list, c.ts, c.zaehl, c.nenn), 0);
        ASSERT_EQ(list.get_no_entries(), 1);
        EXPECT_STREQ(list.get_start()->content, c.expected);
    }
}

// Denominators that are not powers of two, 64, and numerators above 255 are refused with -1 and
// nothing is appended; a null list also gives -1.
TEST(MidiUtilsEvents, InsertMeasureEventRefusesWhatDoesNotFit) {
    struct Case {
        unsigned zaehl, nenn;
    } cases[] = {{3, 3}, {3, 6}, {3, 64}, {3, 12}, {256, 4}};
    for (const Case& c : cases) {
        DL_LIST list;
        EXPECT_EQ(midiUtils::insertMeasureEvent(&list, 0, c.zaehl, c.nenn), -1);
        EXPECT_EQ(list.get_no_entries(), 0);
    }
    EXPECT_EQ(midiUtils::insertMeasureEvent(nullptr, 0, 3, 4), -1);
}

// A signature counts only for bars after its own. The 3/4 at bar 3 leaves bar 3 in 4/4 and governs
// bars 4 and 5, and the 6/8 at bar 5 rules from bar 6 on.
TEST(MidiUtilsEvents, GetMeasureTakesSignaturesBeforeTheBar) {
    auto list =
        listOf({line(0, 1, 1, "903c64"), line(0, 3, 1, "ff580403021808"), line(0, 4, 1, "903c64"),
                line(0, 5, 1, "ff580406031808"), line(0, 6, 1, "903c64")});
    struct Case {
        unsigned bar, zaehler, nenner;
    } cases[] = {{1, 4, 4}, {3, 4, 4}, {4, 3, 4}, {5, 3, 4}, {6, 6, 8}, {100, 6, 8}};
    for (const Case& c : cases) {
        unsigned z = 0, n = 0;
        midiUtils::getMeasure(list.get(), c.bar, &z, &n);
        EXPECT_EQ(z, c.zaehler) << c.bar;
        EXPECT_EQ(n, c.nenner) << c.bar;
    }
    unsigned z = 0, n = 0;
    // Without a list the default 4/4 is reported.
    midiUtils::getMeasure(nullptr, 3, &z, &n);
    EXPECT_EQ(z, 4u);
    EXPECT_EQ(n, 4u);
}

// The stored denominator is a power-of-two exponent: 0 gives 1, 3 gives 8, 5 gives 32.
TEST(MidiUtilsEvents, ConvertTaktNenner) {
    EXPECT_EQ(midiUtils::convertTaktNenner(0), 1u);
    EXPECT_EQ(midiUtils::convertTaktNenner(3), 8u);
    EXPECT_EQ(midiUtils::convertTaktNenner(5), 32u);
}

// The epoch time must lie between the time taken just before the call and five seconds later.
TEST(MidiUtilsEvents, EpochTimeIsNow) {
    long now = static_cast<long>(time(nullptr));
    long t = midiUtils::getEpochTime();
    EXPECT_GE(t, now);
    EXPECT_LE(t, now + 5);
}

}  // namespace
