// Repeat counts, dynamics marks and ritardando marks written from bar range lists.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "tests/engine/song_lines.h"

namespace {

using testutil::addLine;
using testutil::tickOf;

// Column offsets in an event line where the repeat count, the dynamics mark and the ritardando
// mark each take two hex digits; with the layout ev() writes, the six mark characters sit at
// 23-28, between the beat column and the event bytes.
const int kRepeat = 23;
const int kDynamics = 25;
const int kRitardando = 27;

// Appends one line at tick in 4/4, division 240, with the bar and beat columns filled.
// One note per beat on channel 1 for the bars given, each 120 ticks long.
void fillBars(MIDI& song, unsigned bars, unsigned velocity) {
    // Each note-on lands on tickOf(bar, beat) and its note-off 120 ticks later, halfway through
    // the same beat, so every beat holds both lines of one note.
    for (unsigned bar = 1; bar <= bars; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            addLine(song, tickOf(bar, beat), 0x90, 60, velocity);
            addLine(song, tickOf(bar, beat) + 120, 0x80, 60, 0);
        }
    }
    // Sorting puts the lines into tick order before any marks are computed over them.
    song.sortEvents();
}

// One event line cut into the columns these tests check, plus the two-character mark read from
// whichever column the caller asks for.
struct Line {
    unsigned bar, beat, status, velocity;
    std::string mark;
};

// Walks the list in list order; bar comes from 15-18 and beat from 20-21 as decimal, status from
// 30-31 and velocity from 34-35 as hex, matching the fixed layout ev() writes.
std::vector<Line> read(const MIDI& song, int col) {
    std::vector<Line> out;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        std::string s(pe->content);
        out.push_back({static_cast<unsigned>(atoi(s.substr(15, 4).c_str())),
                       static_cast<unsigned>(atoi(s.substr(20, 2).c_str())),
                       static_cast<unsigned>(strtoul(s.substr(30, 2).c_str(), nullptr, 16)),
                       static_cast<unsigned>(strtoul(s.substr(34, 2).c_str(), nullptr, 16)),
                       s.substr(col, 2)});
    }
    return out;
}

// Masking off the channel nibble lets 0x91 on channel 2 count; a note-on of velocity 0 still
// counts here, so tests that care check velocity themselves.
bool isNoteOn(const Line& l) { return (l.status & 0xf0) == 0x90; }

// Folds bar:beat into one number so positions compare directly: 3:3 is 303 and 4:2 is 402. This
// holds while beats stay below 100, and the cases use beat 12 to mean the end of a bar.
bool within(const Line& l, unsigned bar1, unsigned beat1, unsigned bar2, unsigned beat2) {
    unsigned p = l.bar * 100 + l.beat;
    return p >= bar1 * 100 + beat1 && p <= bar2 * 100 + beat2;
}

// The callback gives the expected mark for each line, so one test can state a rule over the whole
// song instead of listing every line.
void expectMarks(const MIDI& song, int col, const std::function<std::string(const Line&)>& expect,
                 const std::string& what) {
    for (const Line& l : read(song, col)) {
        EXPECT_EQ(l.mark, expect(l))
            << what << " at " << l.bar << ":" << l.beat << " status " << std::hex << l.status;
    }
}

// Out-of-range counts saturate: 300 writes ff. A count of 0, an empty count or a non-number all
// write 01, and a reversed range marks nothing, which the bounds 99:1 to 0:0 express because
// within() is then never true.
TEST(Loops, RepeatCountsFromRanges) {
    struct Case {
        const char* loops;
        unsigned bar1, beat1, bar2, beat2;
        const char* count;
    } cases[] = {
        {"5-8/2", 5, 1, 8, 12, "02"},       {"5-8", 5, 1, 8, 12, "01"},
        {"5-8/0", 5, 1, 8, 12, "01"},       {"5-8/300", 5, 1, 8, 12, "ff"},
        {"3:3-4:2/1", 3, 3, 4, 2, "01"},    {"5-8/", 5, 1, 8, 12, "01"},
        {"5-8/x", 5, 1, 8, 12, "01"},       {"8-5/2", 99, 1, 0, 0, "00"},
        {"2-3/4,6-6/2", 2, 1, 3, 12, "04"},
    };
    for (const Case& c : cases) {
        MIDI song;
        fillBars(song, 10, 64);
        // The first pass writes 07 over bar 1; since bar 1 must read 00 after the second pass,
        // recounting is shown to erase earlier counts.
        song.setLoops("1-1/7");
        song.setLoopCounts();
        song.setLoops(c.loops);
        // The stored loop text reads back equal to what was set.
        ASSERT_STREQ(song.loops, c.loops);
        song.setLoopCounts();
        expectMarks(
            song, kRepeat,
            [&](const Line& l) -> std::string {
                if (within(l, c.bar1, c.beat1, c.bar2, c.beat2)) return c.count;
                // The case bounds cover only the first range of the list, so bar 6 of the second
                // range, with its own count 02, is handled here.
                if (std::string(c.loops) == "2-3/4,6-6/2" && l.bar == 6) return "02";
                return "00";
            },
            c.loops);
    }
}

TEST(Loops, EmptyValueRemovesLoops) {
    MIDI song;
    fillBars(song, 4, 64);
    song.setLoops("1-2/3");
    song.setLoopCounts();
    song.setLoops("");
    // An empty string leaves no loop text at all, and recounting then writes 00 on every line.
    EXPECT_EQ(song.loops, nullptr);
    song.setLoopCounts();
    expectMarks(
        song, kRepeat, [](const Line&) { return std::string("00"); }, "cleared");
}

TEST(Loops, RangeBeforeTheSongLoopsNothing) {
    // The song starts in bar 2; a loop over bar 1 must not take the whole song.
    MIDI song;
    addLine(song, tickOf(2, 1), 0x90, 60, 64);
    addLine(song, tickOf(3, 1), 0x80, 60, 0);
    addLine(song, tickOf(4, 1), 0x90, 62, 64);
    song.setLoops("1-1/2");
    song.setLoopCounts();
    expectMarks(
        song, kRepeat, [](const Line&) { return std::string("00"); }, "1-1/2");
}

// The letters read the velocity fields: P gives 25 (0x19), p 45 (0x2d), m 80 (0x50), f 100 (0x64)
// and F 125 (0x7d). z writes 01, an unknown letter or none writes 00, and a letter before the
// range works like one after it.
TEST(Dynamics, LettersGiveVelocities) {
    struct Case {
        const char* text;
        const char* mark;
    } cases[] = {{"1-4P", "19"}, {"1-4p", "2d"}, {"1-4m", "50"}, {"1-4f", "64"}, {"1-4F", "7d"},
                 {"1-4z", "01"}, {"1-4x", "00"}, {"1-4", "00"},  {"p1-4", "2d"}};
    for (const Case& c : cases) {
        MIDI song;
        fillBars(song, 6, 64);
        song.setDynamics(c.text);
        expectMarks(
            song, kDynamics,
            [&](const Line& l) -> std::string { return isNoteOn(l) && l.bar <= 4 ? c.mark : "00"; },
            c.text);
    }
}

TEST(Dynamics, SilentNoteOnsStayUnmarked) {
    MIDI song;
    addLine(song, tickOf(1, 1), 0x90, 60, 64);
    addLine(song, tickOf(1, 2), 0x90, 60, 0);
    addLine(song, tickOf(2, 1), 0x90, 62, 64);
    addLine(song, tickOf(2, 2), 0x80, 62, 0);
    addLine(song, tickOf(3, 1), 0x90, 64, 64);
    song.setDynamics("1-2f");
    std::vector<Line> l = read(song, kDynamics);
    // Index 1 is the silent note-on of 1:2 and stays unmarked; index 3 is a note-off; index 4 lies
    // in bar 3, past the range.
    EXPECT_EQ(l[0].mark, "64");
    EXPECT_EQ(l[1].mark, "00");
    EXPECT_EQ(l[2].mark, "64");
    EXPECT_EQ(l[3].mark, "00");
    EXPECT_EQ(l[4].mark, "00");
}

TEST(Dynamics, SkipMarksEveryLineOfTheRange) {
    MIDI song;
    fillBars(song, 6, 64);
    song.setDynamics("1-4s");
    std::vector<Line> l = read(song, kDynamics);
    // fillBars writes eight lines a bar, so bars 1-4 are indices 0-31 and every later index lies
    // in bars 5-6.
    for (size_t i = 0; i < l.size(); ++i) {
        // The range's last line (the note-off of 4:4, index 31) is part of it.
        std::string expect = i < 32 ? "ss" : "00";
        EXPECT_EQ(l[i].mark, expect) << i;
    }
}

// Quarters that last until the next beat: the note-off of a bar's last note
// lies in the next bar, so a range's last line is that note's note-on.
void fillLegato(MIDI& song, unsigned bars) {
    for (unsigned bar = 1; bar <= bars; ++bar) {
        for (unsigned beat = 1; beat <= 4; ++beat) {
            addLine(song, tickOf(bar, beat), 0x90, 60, 64);
            // The note-off falls exactly on the next beat's tick, so for beat 4 it lands on beat 1
            // of the next bar.
            addLine(song, tickOf(bar, beat) + 240, 0x80, 60, 0);
        }
    }
    song.sortEvents();
}

TEST(Dynamics, ARangeReachesThroughItsLastBeat) {
    const struct {
        const char* text;
        const char* mark;  // of every note-on of bar 3; "" any value but "00"
    } cases[] = {{"3-3P", "19"}, {"3-3p", "2d"},    {"3-3m", "50"}, {"3-3f", "64"},
                 {"3-3F", "7d"}, {"3-3z", "01"},    {"3-3c", ""},   {"3-3d", ""},
                 {"p3-3", "2d"}, {"3:1-3:4f", "64"}};
    for (const auto& c : cases) {
        MIDI song;
        fillLegato(song, 5);
        song.setDynamics(c.text);
        unsigned marked = 0;
        for (const Line& l : read(song, kDynamics)) {
            if (isNoteOn(l) && l.bar == 3) {
                // Crescendo and decrescendo vary from note to note, so only a nonzero mark is
                // required of them; every other case names the exact byte.
                if (*c.mark != '\0') {
                    EXPECT_EQ(l.mark, c.mark) << c.text << " at 3:" << l.beat;
                }
                marked += l.mark != "00";
            } else {
                EXPECT_EQ(l.mark, "00") << c.text << " at " << l.bar << ":" << l.beat;
            }
        }
        EXPECT_EQ(marked, 4u) << c.text << ": every note of the bar, the last one included";
    }
    MIDI song;
    fillLegato(song, 5);
    // With s the marks follow each line's bar column: the note-off of 1:4, at 2:1, is marked,
    // while that of 3:4, at 4:1, is not.
    song.setDynamics("2-3s");
    expectMarks(
        song, kDynamics,
        [](const Line& l) { return std::string(l.bar == 2 || l.bar == 3 ? "ss" : "00"); },
        "2-3s passes over both bars whole");
}

// A bar of more than twelve beats: a range that names its bar alone reaches
// its last beat, as loops, dynamics and ritardando read it.
TEST(Dynamics, ABarAloneReachesItsLastBeatHoweverManyItHas) {
    MIDI song;
    addLine(song, 0, "ff580410041808");  // 16/16
    // At division 240 a 16/16 bar is 16 sixteenths of 60 ticks, 960 in all, so k 0-15 fill bar 1
    // and k 16-31 fill bar 2.
    for (unsigned k = 0; k < 32; ++k) {
        addLine(song, 60UL * k, 0x90, 60, 64);
        addLine(song, 60UL * k + 30, 0x80, 60, 0);
    }
    song.sortEvents();
    // The bar and beat columns are renumbered from the signature line, giving beats 1 to 16 in bar
    // 1.
    song.addBarBeat();
    song.setDynamics("1-1p");
    unsigned marked = 0;
    for (const Line& l : read(song, kDynamics)) {
        if (isNoteOn(l)) {
            EXPECT_EQ(l.mark, l.bar == 1 ? "2d" : "00") << l.bar << ":" << l.beat;
            marked += l.mark == "2d";
        }
    }
    // All 16 note-ons of bar 1 are marked, including beats 13-16, beyond the twelve the other
    // tests' bounds assume.
    EXPECT_EQ(marked, 16u);
}

TEST(Dynamics, CrescendoAndDecrescendo) {
    struct Case {
        const char* text;
        unsigned velocity;
        std::vector<std::string> marks;  // one per beat of bars 1-2
    } cases[] = {
        {"1-2c", 64, {"40", "48", "50", "58", "60", "68", "70", "78"}},
        {"1-2c", 100, {"64", "70", "7c", "7d", "7d", "7d", "7d", "7d"}},
        {"1-2d", 64, {"20", "1c", "19", "19", "19", "19", "19", "19"}},
    };
    // Crescendo starts at the average and steps by average over beats: 64/8 = 8 gives 0x40 to
    // 0x78. At 100 the step of 12 gives 100, 112, 124, then holds at 125 (0x7d). Decrescendo
    // starts at half the average, 32, steps down by 4 and holds at 25 (0x19).
    for (const Case& c : cases) {
        MIDI song;
        fillBars(song, 3, c.velocity);
        song.setDynamics(c.text);
        std::vector<std::string> got;
        for (const Line& l : read(song, kDynamics)) {
            if (isNoteOn(l) && l.bar <= 2) got.push_back(l.mark);
            if (!isNoteOn(l) || l.bar > 2) {
                EXPECT_EQ(l.mark, "00") << c.text;
            }
        }
        EXPECT_EQ(got, c.marks) << c.text << " " << c.velocity;
    }
}

TEST(Dynamics, SecondNoteOfABeatTakesTheNextValue) {
    MIDI song;
    addLine(song, 0, 0x90, 60, 64);
    addLine(song, 60, 0x90, 64, 64);
    addLine(song, 120, 0x80, 60, 0);
    addLine(song, 180, 0x80, 64, 0);
    addLine(song, 240, 0x90, 67, 64);
    addLine(song, 360, 0x80, 67, 0);
    addLine(song, 960, 0x90, 60, 64);
    addLine(song, 1080, 0x80, 60, 0);
    song.setDynamics("1-1c");
    std::vector<Line> l = read(song, kDynamics);
    // Two beats, average 64: step 32.
    EXPECT_EQ(l[0].mark, "40");
    // The second note-on of beat 1 already takes 64 + 32 = 96 (0x60), and the note on beat 2
    // (index 4) keeps that value instead of stepping again; index 6 is in bar 2, outside the
    // range.
    EXPECT_EQ(l[1].mark, "60");
    EXPECT_EQ(l[4].mark, "60");
    EXPECT_EQ(l[6].mark, "00");
}

TEST(Dynamics, LaterRangeWinsAndEmptyClears) {
    MIDI song;
    fillBars(song, 6, 64);
    song.setDynamics("1-4p,3-4f");
    expectMarks(
        song, kDynamics,
        [](const Line& l) -> std::string {
            if (!isNoteOn(l) || l.bar > 4) return "00";
            // The later range 3-4f overrides the earlier p over bars 3 and 4.
            return l.bar >= 3 ? "64" : "2d";
        },
        "overlap");
    // A letter with no bars marks every note-on of the song.
    song.setDynamics("p");
    expectMarks(
        song, kDynamics, [](const Line& l) { return std::string(isNoteOn(l) ? "2d" : "00"); },
        "no bars");
    song.setDynamics("");
    expectMarks(
        song, kDynamics, [](const Line&) { return std::string("00"); }, "cleared");
}

TEST(Dynamics, RangesHoldingNoLineMarkNothing) {
    // Without the check these walked on to the end of the song.
    struct Case {
        const char* text;
    } cases[] = {{"4-2p"}, {"3:3-3:1f"}, {"1-1p"}, {"5:3-5:4z"}};
    for (const Case& c : cases) {
        MIDI song;
        addLine(song, tickOf(2, 1), 0x90, 60, 64);  // nothing in bar 1
        addLine(song, tickOf(2, 2), 0x80, 60, 0);
        for (unsigned bar = 3; bar <= 6; ++bar) {
            addLine(song, tickOf(bar, 1), 0x90, 60, 64);
            addLine(song, tickOf(bar, 2), 0x80, 60, 0);
        }
        song.setDynamics(c.text);
        expectMarks(
            song, kDynamics, [](const Line&) { return std::string("00"); }, c.text);
    }
}

TEST(Ritardando, MarksFirstNoteOfEachBeatAndTheEnd) {
    struct Case {
        const char* text;
        unsigned bar1, bar2;
        const char* mark;
    } cases[] = {{"9-12r", 9, 12, "0c"}, {"9-10a", 9, 10, "99"}, {"9-10", 9, 10, "19"}};
    // a marks the same value as r with the high bit set: 0x99 is 0x80 | 0x19, as 0x81 later is
    // 0x80 | 0x01. Text without a letter marks like r, and the 16-beat range 9-12 takes 0x0c where
    // the 8-beat one takes 0x19.
    for (const Case& c : cases) {
        MIDI song;
        fillBars(song, 13, 64);
        song.setRitardando(c.text);
        expectMarks(
            song, kRitardando,
            [&](const Line& l) -> std::string {
                // The tempo comes back with the first line after the range.
                if (isNoteOn(l) && l.bar == c.bar2 + 1 && l.beat == 1) return "ff";
                if (!isNoteOn(l) || l.bar < c.bar1 || l.bar > c.bar2) return "00";
                return c.mark;
            },
            c.text);
    }
}

TEST(Ritardando, AOneBarRangeChangesEveryBeatAndEndsWithTheNextLine) {
    for (const auto& [text, mark] : std::vector<std::pair<const char*, const char*>>{
             {"3-3r", "19"}, {"r3-3", "19"}, {"3-3a", "99"}}) {
        MIDI song;
        fillLegato(song, 5);
        song.setRitardando(text);
        std::vector<Line> l = read(song, kRitardando);
        size_t firstAfter = 0;
        while (firstAfter < l.size() && l[firstAfter].bar <= 3) ++firstAfter;
        ASSERT_LT(firstAfter, l.size());
        for (size_t i = 0; i < l.size(); ++i) {
            std::string expect = "00";
            if (i == firstAfter) {
                expect = "ff";
            } else if (isNoteOn(l[i]) && l[i].bar == 3) {
                expect = mark;
            }
            EXPECT_EQ(l[i].mark, expect) << text << " at " << l[i].bar << ":" << l[i].beat;
        }
    }
}

TEST(Ritardando, LongStretchStillStepsByOne) {
    MIDI song;
    fillBars(song, 60, 64);  // 240 beats
    song.setRitardando("1-60r");
    std::vector<Line> l = read(song, kRitardando);
    // Over 240 beats the step shrinks to 01 but never to 00.
    EXPECT_EQ(l[0].mark, "01");
    EXPECT_EQ(l[4].mark, "01");
    // The index before last is the note-on of 60:4; the last line is its note-off.
    EXPECT_EQ(l[l.size() - 2].mark, "01") << "the last beat slows too";
    for (const Line& line : l) {
        EXPECT_NE(line.mark, "ff") << "a range at the song's end needs no way back";
    }
    song.setRitardando("1-60a");
    l = read(song, kRitardando);
    EXPECT_EQ(l[0].mark, "81");
}

TEST(Ritardando, RangeWithoutNotesEndsOnTheLineAfterIt) {
    MIDI song;
    addLine(song, tickOf(1, 1), 0xb0, 7, 100);
    addLine(song, tickOf(1, 3), 0xb0, 10, 64);
    addLine(song, tickOf(2, 1), 0x90, 60, 64);
    addLine(song, tickOf(2, 2), 0x80, 60, 0);
    song.setRitardando("1-1r");
    std::vector<Line> l = read(song, kRitardando);
    // Controller lines (0xb0) inside the range take no step; the first line after the range, the
    // note-on of 2:1, still gets ff.
    EXPECT_EQ(l[0].mark, "00");
    EXPECT_EQ(l[1].mark, "00");
    EXPECT_EQ(l[2].mark, "ff");
}

TEST(Ritardando, ReversedRangeAndEmptyTextMarkNothing) {
    MIDI song;
    fillBars(song, 13, 64);
    song.setRitardando("12-9r");
    expectMarks(
        song, kRitardando, [](const Line&) { return std::string("00"); }, "12-9r");
    song.setRitardando("9-10r");
    // A null text clears the marks the 9-10r call wrote.
    song.setRitardando(nullptr);
    expectMarks(
        song, kRitardando, [](const Line&) { return std::string("00"); }, "cleared");
}

TEST(EventRanges, ParsedRangeAndItsCounts) {
    MIDI song;
    fillBars(song, 4, 64);
    // Offsetting by 10 ticks puts this line inside beat 2:1 after that beat's note-on, and the
    // sort moves it into place.
    addLine(song, tickOf(2, 1) + 10, 0x91, 50, 100);  // channel 2
    song.sortEvents();
    EVENT_RANGE range = song.getEventRangeFromList("2:1-3:2x");
    ASSERT_NE(range.getStart(), nullptr);
    EXPECT_EQ(std::string(range.getStart()->content).substr(15, 7), "0002 01");
    EXPECT_EQ(std::string(range.getEnd()->content).substr(15, 7), "0003 02");
    // The letter after the range comes back as the range's flag.
    EXPECT_EQ(range.getFlag(), static_cast<unsigned long>('x'));
    // Beats 2:1 to 3:2, the range's last line (the note-off of 3:2) included.
    EXPECT_EQ(song.getNoBeats(range), 6u);
    // The average counts note-ons only: six at 64 on channel 1 and one at 100 on channel 2 give
    // (384 + 100) / 7 = 69 with integer division. A channel with no note-ons gives 0 for both
    // count and average.
    EXPECT_EQ(song.getAverageVelocity(range), (64u * 6 + 100) / 7);
    EXPECT_EQ(song.getAverageVelocity(range, 1), 100u);
    EXPECT_EQ(song.getNoEvents(range, 0), 6u);
    EXPECT_EQ(song.getNoEvents(range, 1), 1u);
    EXPECT_EQ(song.getNoEvents(range, 5), 0u);
    EXPECT_EQ(song.getAverageVelocity(range, 5), 0u);

    // A reversed range yields no start line and zero beats.
    EVENT_RANGE none = song.getEventRangeFromList("3-2");
    EXPECT_EQ(none.getStart(), nullptr);
    EXPECT_EQ(song.getNoBeats(none), 0u);
}

// Whole notes, one per bar (bars 1-5), each ending where the next begins;
// or notes a bar long that all stand on beat 2.
void fillWholeNotes(MIDI& song, unsigned onBeat = 1) {
    for (unsigned bar = 1; bar <= 5; ++bar) {
        addLine(song, tickOf(bar, onBeat), 0x90, 60, 64);
        // The note-off of bar 5's note lies in bar 6, past the filled bars.
        addLine(song, tickOf(bar + 1, onBeat), 0x80, 60, 0);
    }
    song.sortEvents();
}

// A beat is counted at every change of bar or beat, not only of the beat's
// number; a line on every beat counts as before.
TEST(EventRanges, BeatsCountAtEveryChangeOfBarOrBeat) {
    const struct {
        const char* what;
        std::function<void(MIDI&)> fill;
        const char* range;
        unsigned beats;
    } cases[] = {
        {"whole notes", [](MIDI& s) { fillWholeNotes(s); }, "1-4", 4u},
        {"bar-long notes on beat 2", [](MIDI& s) { fillWholeNotes(s, 2); }, "1-3", 3u},
        {"quarters", [](MIDI& s) { fillBars(s, 4, 64); }, "2-3", 8u},
        {"quarters", [](MIDI& s) { fillBars(s, 4, 64); }, "2:3-2:3", 1u},
    };
    // With bar-long notes on beat 2 every line sits on beat 2, so only the changing bar makes 1:2,
    // 2:2 and 3:2 three beats.
    for (const auto& c : cases) {
        MIDI song;
        c.fill(song);
        EVENT_RANGE range = song.getEventRangeFromList(c.range);
        ASSERT_NE(range.getStart(), nullptr) << c.what << " " << c.range;
        EXPECT_EQ(song.getNoBeats(range), c.beats) << c.what << " " << c.range;
    }
}

TEST(Dynamics, OneNotePerBarStepsAtEveryBar) {
    const struct {
        const char* text;
        std::vector<std::string> marks;  // of the note-ons of bars 1-5
    } cases[] = {
        // Average 64 over four beats: steps of 16, and of -8 from 32.
        {"1-4c", {"40", "50", "60", "70", "00"}},
        {"1-4d", {"20", "19", "19", "19", "00"}},
        {"2-3c", {"00", "40", "60", "00", "00"}},
    };
    // In 2-3c two beats of average 64 give a step of 32: 0x40, then 0x60.
    for (const auto& c : cases) {
        MIDI song;
        fillWholeNotes(song);
        song.setDynamics(c.text);
        std::vector<std::string> got;
        for (const Line& l : read(song, kDynamics)) {
            if (isNoteOn(l)) {
                got.push_back(l.mark);
            } else {
                EXPECT_EQ(l.mark, "00") << c.text;
            }
        }
        EXPECT_EQ(got, c.marks) << c.text;
    }
}

TEST(Ritardando, OneNotePerBarIsMarkedAtEveryBar) {
    for (const auto& [text, mark] :
         std::vector<std::pair<const char*, const char*>>{{"1-4r", "19"}, {"1-4a", "99"}}) {
        // Each bar holds a single beat; the note-off of bar 4's note, at 5:1, is the first line
        // after the range and takes ff, while bar 5's note-on stays 00.
        MIDI song;
        fillWholeNotes(song);
        song.setRitardando(text);
        expectMarks(
            song, kRitardando,
            [&](const Line& l) -> std::string {
                if (!isNoteOn(l) && l.bar == 5) return "ff";  // the first line after the range
                return isNoteOn(l) && l.bar <= 4 ? mark : "00";
            },
            text);
    }
}

// A note-on of velocity 0 ends a note: it takes no ritardando step, whichever
// way the song writes its note ends.
TEST(Ritardando, NoteEndsWrittenAsSilentNoteOnsTakeNoStep) {
    for (const unsigned offStatus : {0x80u, 0x90u}) {
        MIDI song;
        for (unsigned bar = 1; bar <= 5; ++bar) {
            addLine(song, tickOf(bar, 1), 0x90, 60, 64);
            addLine(song, tickOf(bar, 3), offStatus, 60, 0);
        }
        song.sortEvents();
        song.setRitardando("1-4r");
        expectMarks(
            song, kRitardando,
            [&](const Line& l) -> std::string {
                // Only note-ons with nonzero velocity take a step or the closing ff; with 0x90
                // ends, the silent note-ons of bars 1-4 stay 00.
                const bool sounding = isNoteOn(l) && l.velocity != 0;
                if (sounding && l.bar == 5) return "ff";
                return sounding ? "19" : "00";
            },
            offStatus == 0x80 ? "note-offs" : "note-ons of velocity 0");
    }
}

TEST(EventRanges, RepeatCountWritesTwoDigits) {
    MIDI song;
    fillBars(song, 1, 64);
    DL_ELEMENT* first = song.events->get_start();
    std::string before(first->content);
    // A count above 255 saturates at ff.
    song.setRepeatCount(first, 300);
    EXPECT_EQ(std::string(first->content).substr(kRepeat, 2), "ff");
    // A negative count leaves the line unchanged, and the call with a null element only needs to
    // return.
    song.setRepeatCount(first, -3);
    EXPECT_EQ(std::string(first->content), before);
    song.setRepeatCount(nullptr, 2);
}

}  // namespace
