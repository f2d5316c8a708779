#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/dvli.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/MidiWriter.h"
#include "formats/export_notes.h"
#include "formats/export_text.h"
#include "formats/lilypondwriter.h"
#include "formats/smf_server.h"
#include "tests/formats/corpus.h"
#include "tests/formats/export_fixture.h"
#include "tests/formats/lilypond_fixture.h"
#include "tests/formats/smf_fixture.h"

namespace {

using exporttest::Lines;
using exporttest::makeSong;
using exporttest::splitCrLf;

using lilytest::loneNotes;
using lilytest::notesOf;
using lilytest::Played;

// A song and its export's staff.
struct MeterCase {
    const char* name;
    Lines lines;
    std::vector<std::string> staff;  // from the staff's first line to its last
    bool playsAsTheSong = true;      // every note on a value, so Lilypond plays the song
    short division = 240;
};

class LilypondTest : public lilytest::LilypondTest {
protected:
    // The lines of the first staff between its key line and its closing brace.
    std::vector<std::string> staffBody(MIDI& song) {
        std::vector<std::string> all = exportLines(song);
        std::vector<std::string> body;
        bool inStaff = false;
        for (const std::string& line : all) {
            if (inStaff && line == "}") break;
            if (inStaff) body.push_back(line);
            if (line.rfind("\\key ", 0) == 0) inStaff = true;
        }
        return body;
    }

    // Each case's export is its staff and nothing else.
    void expectStaves(const std::vector<MeterCase>& cases);
    // Compiles the cases' exports in one run: each engraves without a failed
    // bar check, and Lilypond plays every note of the cases that play as the
    // song at its time, pitch and whole length.
    void expectLilypondPlays(const std::vector<MeterCase>& cases, const std::string& prefix);
};

TEST_F(LilypondTest, FourQuarterNotesGiveTheWholeFile) {
    Lines l;
    l.note(1, 60, 0, 240).note(1, 62, 240, 240).note(1, 64, 480, 240).note(1, 65, 720, 240);
    auto song = makeSong(l);
    std::string expected =
        "\\version \"2.10.16\"\r\n"
        "\\header {title=\"scale\" composer=\"by Quorin Lilypond converter\" }\r\n"
        "<<\r\n"
        "\\new Staff {\r\n"
        "\\time 4/4 \r\n"
        "\\key c \\major\r\n"
        "c'4 d'4 e'4 f'4  | \r\n"
        " | \r\n"
        "}\r\n"
        // Nothing stands outside the staff: channels without notes write nothing.
        ">>\r\n";
    MidiWriter writer(song.get());
    ASSERT_EQ(writer.writeLilypond(path("scale.ly").c_str()), 0);
    EXPECT_EQ(testutil::readFile(path("scale.ly")), expected);
}

struct StaffCase {
    const char* name;
    Lines lines;
    std::vector<std::string> body;
};

TEST_F(LilypondTest, StaffTextFollowsTheNotes) {
    std::vector<StaffCase> cases = {
        {"half-bar gap gives two quarter rests",
         Lines().note(1, 60, 480, 240).note(1, 62, 720, 240),
         {"r4 r4 c'4 d'4  | ", " | "}},
        {"chord of three counts one quarter",
         Lines()
             .note(1, 60, 0, 240)
             .note(1, 64, 0, 240)
             .note(1, 67, 0, 240)
             .note(1, 62, 240, 480)
             .note(1, 64, 720, 240),
         {" < c' e' g' >4 d'2 e'4  | ", " | "}},
        {"dotted quarter and eighth",
         Lines().note(1, 60, 0, 360).note(1, 62, 360, 120),
         {"c'4. d'8 r4 r4  | ", " | "}},
        {"triplet group of eighths",
         Lines().note(1, 60, 0, 80).note(1, 62, 80, 80).note(1, 64, 160, 80),
         {"\\times 2/3 { c'8  d'8  e'8 } r4 r4 r4  | ", " | "}},
        {"octaves below and above middle c",
         Lines()
             .note(1, 36, 0, 240)
             .note(1, 48, 240, 240)
             .note(1, 72, 480, 240)
             .note(1, 84, 720, 240),
         {"c,4 c4 c''4 c'''4  | ", " | "}},
        {"a velocity-0 note-on ends the note, it is no note",
         Lines().note(1, 60, 0, 480, true).note(1, 62, 480, 480, true),
         {"c'2 d'2  | ", " | "}},
        {"overlapping notes leave no gap",
         Lines().note(1, 60, 0, 480).note(1, 62, 240, 240),
         {"c'2 d'4 r4  | ", " | "}},
        {"a triplet cut off by the end of the channel is closed, the bar filled",
         Lines().note(1, 60, 0, 80).note(1, 62, 80, 80),
         {"\\times 2/3 { c'8  d'8 } r4 r4 r4 \\times 2/3 { r8 }  | ", " | "}},
        {"a triplet note across a bar line is tied over it",
         Lines()
             .note(1, 60, 0, 720)
             .note(1, 62, 720, 160)
             .note(1, 64, 880, 160)
             .note(1, 65, 1040, 160),
         {"c'2. \\times 2/3 { d'4 } \\times 2/3 { e'8~ }  | ",
          "\\times 2/3 { e'8 } \\times 2/3 { f'4 } r4 r4 r4  | ", " | "}},
        {"a triplet chord is one member of its group",
         Lines().note(1, 60, 0, 80).note(1, 64, 0, 80).note(1, 62, 80, 80).note(1, 65, 160, 80),
         {"\\times 2/3 {  < c' e' >8  d'8  f'8 } r4 r4 r4  | ", " | "}},
        {"a chord of notes too short to write is left out",
         Lines().note(1, 60, 0, 10).note(1, 64, 0, 10).note(1, 67, 480, 240),
         {"r4 r4 g'4 r4  | ", " | "}},
        {"a gap too short for any value is no rest",
         Lines().note(1, 60, 0, 240).note(1, 62, 250, 230),
         {"c'4 d'4 r4 r4  | ", " | "}},
        {"a rest leaves out what no value holds",
         Lines().note(1, 60, 0, 233).note(1, 62, 487, 233),
         {"c'4 r4 d'4 r4  | ", " | "}},
        {"a note without its end is left out",
         Lines().add(0, "903c64").note(1, 62, 240, 240),
         {"r4 d'4 r4 r4  | ", " | "}},
    };
    for (StaffCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = makeSong(c.lines);
        EXPECT_EQ(staffBody(*song), c.body);
    }
}

// A time-signature line (status on) of numerator / 2^power.
std::string signature(unsigned numerator, unsigned power) {
    char data[20];
    std::snprintf(data, sizeof data, "ff5804%02x%02x1808", numerator, power);
    return data;
}

// Notes of channel 1 of one pitch and length, one after another from start.
Lines& run(Lines& l, unsigned pitch, unsigned long start, unsigned long length, int count) {
    for (int i = 0; i < count; ++i) l.note(1, pitch, start + i * length, length);
    return l;
}

std::vector<MeterCase> meterCases() {
    std::vector<MeterCase> cases(17);
    cases[0].name = "4/4 turning 3/4 at bar 3";
    cases[0].lines.add(0, signature(4, 2)).add(1920, signature(3, 2));
    run(cases[0].lines, 60, 0, 240, 14);
    cases[0].staff = {"\\new Staff {",
                      "\\time 4/4 ",
                      "\\key c \\major",
                      "c'4 c'4 c'4 c'4  | ",
                      "c'4 c'4 c'4 c'4  | ",
                      "\\time 3/4 ",
                      "c'4 c'4 c'4  | ",
                      "c'4 c'4 c'4  | ",
                      " | ",
                      "}"};

    cases[1].name = "a 6/8 stretch of a 2/4 song";
    cases[1].lines.add(0, signature(2, 2)).add(960, signature(6, 3)).add(2400, signature(2, 2));
    run(cases[1].lines, 62, 0, 240, 4);
    run(cases[1].lines, 60, 960, 120, 12).note(1, 64, 2400, 480);
    cases[1].staff = {"\\new Staff {",
                      "\\time 2/4 ",
                      "\\key c \\major",
                      "d'4 d'4  | ",
                      "d'4 d'4  | ",
                      "\\time 6/8 ",
                      "c'8 c'8 c'8 c'8 c'8 c'8  | ",
                      "c'8 c'8 c'8 c'8 c'8 c'8  | ",
                      "\\time 2/4 ",
                      "e'2  | ",
                      " | ",
                      "}"};

    cases[2].name = "rests across a change";
    cases[2].lines.add(0, signature(4, 2)).add(960, signature(3, 2));
    cases[2].lines.note(1, 60, 0, 960).note(1, 67, 1920, 240);
    cases[2].staff = {"\\new Staff {", "\\time 4/4 ", "\\key c \\major",
                      "c'1  | ",       "\\time 3/4 ", "r4 r4 r4  | ",
                      "r4 g'4 r4  | ", " | ",         "}"};

    cases[3].name = "a note across bar lines is tied over them";
    cases[3].lines.add(0, signature(2, 2)).note(1, 60, 240, 960);
    cases[3].staff = {"\\new Staff {",
                      "\\time 2/4 ",
                      "\\key c \\major",
                      "r4 c'4~  | ",
                      "c'2~  | ",
                      "c'4 r4  | ",
                      " | ",
                      "}"};

    cases[4].name = "a chord across a bar line is tied";
    cases[4].lines.add(0, signature(3, 2)).note(1, 60, 480, 480).note(1, 64, 480, 480);
    cases[4].staff = {"\\new Staff {",
                      "\\time 3/4 ",
                      "\\key c \\major",
                      "r4 r4  < c' e' >4~  | ",
                      " < c' e' >4 r4 r4  | ",
                      " | ",
                      "}"};

    cases[5].name = "a signature inside a bar ends the bar there";
    cases[5].lines.add(0, signature(4, 2)).add(1440, signature(3, 2));
    run(cases[5].lines, 60, 0, 240, 9);
    cases[5].staff = {"\\new Staff {",
                      "\\time 4/4 ",
                      "\\key c \\major",
                      "c'4 c'4 c'4 c'4  | ",
                      "\\time 2/4 ",
                      "c'4 c'4  | ",
                      "\\time 3/4 ",
                      "c'4 c'4 c'4  | ",
                      " | ",
                      "}"};

    cases[6].name = "a first bar cut short is an upbeat";
    cases[6].lines.add(0, signature(4, 2)).add(480, signature(3, 2));
    run(cases[6].lines, 60, 0, 240, 5);
    cases[6].staff = {"\\new Staff {",   "\\time 4/4 ", "\\key c \\major",
                      "\\partial 4*2 ",  "c'4 c'4  | ", "\\time 3/4 ",
                      "c'4 c'4 c'4  | ", " | ",         "}"};

    // Notes longer than a whole are tied over as many bars as they last.
    cases[7].name = "a bass of two bars and a dotted quarter";
    cases[7].lines.note(1, 48, 0, 2280).note(1, 60, 2880, 240);
    cases[7].staff = {"\\new Staff {",    "\\time 4/4 ", "\\key c \\major",
                      "c1~  | ",          "c1~  | ",     "c4. r4 r4 r8  | ",
                      "c'4 r4 r4 r4  | ", " | ",         "}"};

    cases[8].name = "three bars of 3/4, ended by velocity-0 note-ons";
    cases[8].lines.add(0, signature(3, 2)).note(1, 48, 0, 2160, true).note(1, 50, 2160, 240, true);
    cases[8].staff = {"\\new Staff {", "\\time 3/4 ", "\\key c \\major",
                      "c2.~  | ",      "c2.~  | ",    "c2.  | ",
                      "d4 r4 r4  | ",  " | ",         "}"};

    cases[9].name = "two bars of 6/8";
    cases[9].lines.add(0, signature(6, 3)).note(1, 48, 0, 1440);
    cases[9].staff = {
        "\\new Staff {", "\\time 6/8 ", "\\key c \\major", "c2.~  | ", "c2.  | ", " | ", "}"};

    cases[10].name = "dotted wholes in 12/8, one over a bar line";
    cases[10].lines.add(0, signature(12, 3)).note(1, 48, 0, 1440).note(1, 50, 1440, 2160);
    cases[10].staff = {"\\new Staff {",
                       "\\time 12/8 ",
                       "\\key c \\major",
                       "c1.  | ",
                       "d1.~  | ",
                       "d2. r4 r4 r4  | ",
                       " | ",
                       "}"};

    cases[11].name = "two bars and a half of 2/2";
    cases[11].lines.add(0, signature(2, 1)).note(1, 48, 0, 2400);
    cases[11].staff = {"\\new Staff {",
                       "\\time 2/2 ",
                       "\\key c \\major",
                       "c1~  | ",
                       "c1~  | ",
                       "c2 r4 r4  | ",
                       " | ",
                       "}"};

    cases[12].name = "a dotted whole across a bar line";
    cases[12].lines.note(1, 60, 480, 1440).note(1, 62, 1920, 480);
    cases[12].staff = {"\\new Staff {",
                       "\\time 4/4 ",
                       "\\key c \\major",
                       "r4 r4 c'2~  | ",
                       "c'1  | ",
                       "d'2 r4 r4  | ",
                       " | ",
                       "}"};

    cases[13].name = "a long note across a change of meter";
    cases[13].lines.add(0, signature(4, 2)).add(960, signature(3, 2));
    cases[13].lines.note(1, 48, 0, 1680).note(1, 50, 1680, 480);
    cases[13].staff = {"\\new Staff {", "\\time 4/4 ", "\\key c \\major",
                       "c1~  | ",       "\\time 3/4 ", "c2.  | ",
                       "d2 r4  | ",     " | ",         "}"};

    cases[14].name = "a chord of two bars";
    cases[14].lines.note(1, 48, 0, 1920).note(1, 52, 0, 1920);
    cases[14].staff = {"\\new Staff {",
                       "\\time 4/4 ",
                       "\\key c \\major",
                       " < c e >1~  | ",
                       " < c e >1  | ",
                       " | ",
                       "}"};

    cases[15].name = "a whole and a triplet quarter";
    cases[15].lines.note(1, 60, 0, 1120).note(1, 62, 1120, 160).note(1, 64, 1280, 160);
    cases[15].staff = {"\\new Staff {",
                       "\\time 4/4 ",
                       "\\key c \\major",
                       "c'1~  | ",
                       "\\times 2/3 { c'4 } \\times 2/3 { d'4  e'4 } r4 r4  | ",
                       " | ",
                       "}"};

    // One staff is one voice: a long note that another note of its channel
    // starts in reaches to that note, and the staff keeps the song's time.
    cases[16].name = "a held note and a drone that the next note ends";
    cases[16].lines.note(1, 48, 0, 2400).note(1, 60, 1440, 240);
    cases[16].lines.note(1, 60, 1920, 1920).note(1, 67, 1920, 9600).note(1, 62, 3840, 960);
    cases[16].staff = {
        "\\new Staff {",    "\\time 4/4 ",     "\\key c \\major", "c1~  | ", "c2 c'4 r4  | ",
        " < c' g' >1~  | ", " < c' g' >1  | ", "d'1  | ",         " | ",     "}"};
    cases[16].playsAsTheSong = false;
    return cases;
}

void LilypondTest::expectStaves(const std::vector<MeterCase>& cases) {
    for (const MeterCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = makeSong(c.lines, "/songs/scale.mid", c.division);
        std::vector<std::string> lines = exportLines(*song);
        ASSERT_GE(lines.size(), 4u);
        // The staff stands between "<<" and ">>", and nothing else does.
        EXPECT_EQ(lines[2], "<<");
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 3, lines.end() - 1), c.staff);
        EXPECT_EQ(lines.back(), ">>");
    }
}

void LilypondTest::expectLilypondPlays(const std::vector<MeterCase>& cases,
                                       const std::string& prefix) {
    std::string files;
    std::vector<std::unique_ptr<MIDI>> songs;
    for (size_t i = 0; i < cases.size(); ++i) {
        songs.push_back(makeSong(cases[i].lines, "/songs/scale.mid", cases[i].division));
        const std::string name = prefix + std::to_string(i) + ".ly";
        exportLines(*songs.back(), name);
        files += " '" + path(name) + "'" + playing(name);
    }
    std::string log;
    EXPECT_TRUE(compiles(files, &log)) << log;
    EXPECT_EQ(log.find("barcheck failed"), std::string::npos) << log;
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(testutil::fileExists(path(prefix + std::to_string(i) + ".pdf")));
        if (cases[i].playsAsTheSong) {
            EXPECT_EQ(played(prefix + std::to_string(i) + ".ly"), notesOf(*songs[i]));
        }
    }
}

TEST_F(LilypondTest, BarsFollowTheSongsTimeSignatures) { expectStaves(meterCases()); }

// The staff in C major of the meter holding the bars, then the line that the
// end of the channel adds.
std::vector<std::string> staffOf(const std::string& meter, const std::vector<std::string>& bars) {
    std::vector<std::string> out = {"\\new Staff {", "\\time " + meter + " ", "\\key c \\major"};
    out.insert(out.end(), bars.begin(), bars.end());
    out.push_back(" | ");
    out.push_back("}");
    return out;
}

// Lengths that no single value gives, in quarters of 240 ticks.
std::vector<MeterCase> lengthCases() {
    const std::string threeFour = signature(3, 2);
    const std::string sixEight = signature(6, 3);
    return {
        {"2 1/2 quarters", Lines().note(1, 50, 0, 600).note(1, 52, 600, 240),
         staffOf("4/4", {"d2~ d8 e4 r8  | "})},
        {"3 1/2 quarters", Lines().note(1, 51, 0, 840), staffOf("4/4", {"dis2.~ dis8 r8  | "})},
        {"1 3/4 and 1 1/4 quarters",
         Lines()
             .note(1, 60, 0, 420)
             .note(1, 62, 420, 60)
             .note(1, 64, 480, 300)
             .note(1, 65, 780, 180),
         staffOf("4/4", {"c'4.~ c'16 d'16 e'4~ e'16 f'8.  | "})},
        {"7 1/2 quarters", Lines().note(1, 50, 0, 1800).note(1, 52, 1800, 120),
         staffOf("4/4", {"d1~  | ", "d2.~ d8 e8  | "})},
        {"2 1/2 quarters in 3/4",
         Lines().add(0, threeFour).note(1, 50, 0, 600).note(1, 52, 600, 120),
         staffOf("3/4", {"d2~ d8 e8  | "})},
        {"3 1/2 quarters across a bar line of 3/4",
         Lines().add(0, threeFour).note(1, 50, 0, 840).note(1, 52, 840, 240),
         staffOf("3/4", {"d2.~  | ", "d8 e4 r4 r8  | "})},
        {"five eighths and 2 1/2 eighths in 6/8",
         Lines()
             .add(0, sixEight)
             .note(1, 50, 0, 600)
             .note(1, 52, 600, 120)
             .note(1, 53, 720, 300)
             .note(1, 55, 1020, 60)
             .note(1, 57, 1080, 360),
         staffOf("6/8", {"d2~ d8 e8  | ", "f4~ f16 g16 a4.  | "})},
        {"1 3/4 quarters across a bar line",
         Lines().note(1, 60, 0, 840).note(1, 62, 840, 420).note(1, 64, 1260, 180),
         staffOf("4/4", {"c'2.~ c'8 d'8~  | ", "d'4~ d'16 e'8. r4 r4  | "})},
        {"a chord of 3 1/2 quarters",
         Lines().note(1, 60, 0, 840).note(1, 64, 0, 840).note(1, 67, 840, 120),
         staffOf("4/4", {" < c' e' >2.~  < c' e' >8 g'8  | "})},
        // A triplet value takes what no plain value holds.
        {"1 1/3 quarters", Lines().note(1, 60, 0, 320).note(1, 62, 320, 160).note(1, 64, 480, 480),
         staffOf("4/4", {"c'4~ \\times 2/3 { c'8 } \\times 2/3 { d'4 } e'2  | "})},
        // One staff is one voice: a note that the next note of its channel
        // starts in keeps its largest value and leaves the rest to that note.
        {"3 1/2 quarters that the next note starts in",
         Lines().note(1, 50, 0, 840).note(1, 52, 720, 240), staffOf("4/4", {"d2. e4  | "}), false},
    };
}

// A note is never cut to its largest value and followed by rests while it
// still sounds: what that value leaves is written as tied values.
TEST_F(LilypondTest, LengthsThatTakeTiedValues) { expectStaves(lengthCases()); }

TEST_F(LilypondTest, LilypondPlaysLengthsThatTakeTiedValues) {
    if (!haveLilypond()) GTEST_SKIP() << "no lilypond";
    expectLilypondPlays(lengthCases(), "length");
}

TEST_F(LilypondTest, ThreeFlatsSpellBlackKeysAsFlats) {
    Lines l;
    l.add(0, "ff5902fd00").note(1, 63, 0, 240).note(1, 68, 240, 240).note(1, 70, 480, 240);
    l.note(1, 61, 720, 240);
    auto song = makeSong(l);
    std::vector<std::string> lines = exportLines(*song);
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[5], "\\key ees \\major");
    EXPECT_EQ(lines[6], "ees'4 aes'4 bes'4 des'4  | ");
}

TEST_F(LilypondTest, NoteAndKeyNames) {
    auto song = makeSong(Lines());
    MidiWriter writer(song.get());
    EXPECT_EQ(writer.getLilypondToneName(60), "c'");
    EXPECT_EQ(writer.getLilypondToneName(48), "c");
    EXPECT_EQ(writer.getLilypondToneName(37), "cis,");
    EXPECT_EQ(writer.getLilypondToneName(0), "c,,,,");
    EXPECT_EQ(writer.getLilypondToneName(255), "");
    writer.noSigns = -1;
    EXPECT_EQ(writer.getLilypondToneName(70), "bes'");
    struct {
        int signs;
        const char* key;
    } keys[] = {{-6, "ges"}, {-3, "ees"}, {0, "c"}, {5, "b"}, {6, "ges"}, {-7, "ges"}, {2, "d"}};
    for (auto& k : keys) EXPECT_STREQ(writer.getLilypondTonality(k.signs), k.key) << k.signs;
}

TEST_F(LilypondTest, StaffPerChannelWithNotesInChannelOrder) {
    Lines l;
    l.note(10, 36, 0, 960).note(2, 60, 0, 960);
    auto song = makeSong(l);
    std::vector<std::string> lines = exportLines(*song);
    // Header, "<<", staff of channel 2, staff of channel 10: the empty
    // channels write nothing.
    ASSERT_GE(lines.size(), 12u);
    EXPECT_EQ(lines[3], "\\new Staff {");
    EXPECT_EQ(lines[6], "c'1  | ");
    EXPECT_EQ(lines[8], "}");
    EXPECT_EQ(lines[9], "\\new Staff {");
    int staves = 0;
    for (const std::string& line : lines) staves += line == "\\new Staff {";
    EXPECT_EQ(staves, 2);
    EXPECT_EQ(lines.back(), ">>");
}

TEST_F(LilypondTest, TitleQuotesAreEscaped) {
    // Unescaped, the quote would end the title and the rest run as Scheme code.
    auto song = makeSong(Lines().note(1, 60, 0, 960), "/songs/a\" #(ly:error \"x\") \".mid");
    std::vector<std::string> lines = exportLines(*song);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "\\header {title=\"a\\\" #(ly:error \\\"x\\\") \\\"\" composer=\"by Quorin "
              "Lilypond converter\" }");
    // A backslash separates folders in song names, so it is checked on the escape alone.
    EXPECT_EQ(formats::escapeQuoted("a\\b\"c"), "a\\\\b\\\"c");
}

TEST_F(LilypondTest, FailuresGiveTheirCodesAndKeepTheOldFile) {
    auto song = makeSong(Lines().note(1, 60, 0, 960));
    MidiWriter writer(song.get());
    EXPECT_EQ(writer.writeLilypond(""), -1);
    EXPECT_EQ(writer.writeLilypond(nullptr), -1);
    EXPECT_EQ(writer.writeLilypond(path("a.ly").c_str(), nullptr), -3);
    EXPECT_EQ(writer.writeLilypond(path("missing/a.ly").c_str()), -2);
    // A folder in the file's place is not replaced.
    ASSERT_EQ(std::system(("mkdir " + path("taken.ly")).c_str()), 0);
    EXPECT_EQ(writer.writeLilypond(path("taken.ly").c_str()), -2);
    EXPECT_TRUE(testutil::fileExists(path("taken.ly")));
    // An existing file is replaced whole, and no temporary file stays behind.
    testutil::writeFile(path("old.ly"), std::string(100000, 'x'));
    EXPECT_EQ(writer.writeLilypond(path("old.ly").c_str()), 0);
    EXPECT_EQ(testutil::readFile(path("old.ly")).rfind("\\version", 0), 0u);
    EXPECT_EQ(testutil::readFile(path("old.ly")).find('x'), std::string::npos);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LilypondTest, SongWithoutDivisionIsRefused) {
    auto song = makeSong(Lines().note(1, 60, 0, 960));
    song->division = 0;
    MidiWriter writer(song.get());
    EXPECT_EQ(writer.writeLilypond(path("a.ly").c_str()), -2);
    EXPECT_FALSE(testutil::fileExists(path("a.ly")));
}

TEST_F(LilypondTest, WriteLilypondRowAnswersWithTheFileName) {
    smftest::ServerRun srv;
    EXPECT_TRUE(srv.run("WriteLilypond=" + path("a.ly")).empty()) << "no song: nothing happens";
    srv.server.setMidi(makeSong(Lines().note(1, 60, 0, 960)).release());
    const std::vector<std::string> failed = {"ERROR=file could not be written",
                                             "OK=WriteLilypond=WriteLilypond"};
    EXPECT_EQ(srv.run("WriteLilypond=" + path("a.ly")),
              (std::vector<std::string>{"POK=Written=" + path("a.ly"),
                                        "OK=WriteLilypond=WriteLilypond"}));
    EXPECT_TRUE(srv.run("WriteLilypond").empty());
    EXPECT_EQ(srv.run("WriteLilypond==x"), failed);
    // A failed write says why, as the system gave it.
    EXPECT_EQ(srv.run("WriteLilypond=" + path("missing/a.ly")),
              (std::vector<std::string>{
                  std::string("ERROR=file could not be written (") + std::strerror(ENOENT) + ")",
                  "OK=WriteLilypond=WriteLilypond"}));
    EXPECT_EQ(srv.run("WriteLilypond=" + path("a.ly/b.ly")),
              (std::vector<std::string>{
                  std::string("ERROR=file could not be written (") + std::strerror(ENOTDIR) + ")",
                  "OK=WriteLilypond=WriteLilypond"}));
    EXPECT_TRUE(testutil::fileExists(path("a.ly")));
}

// The traced paths of both exports, with every line traced (trace level 2).
TEST_F(LilypondTest, ExportsWriteTheSameFilesWhileTracing) {
    Lines l;
    l.add(0, "ff5902fd00").note(1, 60, 0, 80).note(1, 64, 0, 80).note(1, 62, 80, 80);
    l.note(1, 65, 480, 10).note(2, 67, 960, 960, true).add(100, "c005");
    auto song = makeSong(l);
    std::vector<std::string> quiet = exportLines(*song, "quiet.ly");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    {
        MidiWriter writer(song.get());
        writer.setLogging(2);
        EXPECT_EQ(writer.writeLilypond(path("traced.ly").c_str()), 0);
        EXPECT_EQ(writer.writeCapellaXML(path("traced.xml").c_str()), 0);
    }
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_EQ(splitCrLf(testutil::readFile(path("traced.ly"))), quiet);
    std::string trace = testutil::readFile(path("midiWriter.log"));
    EXPECT_NE(trace.find("entering MidiWriter::writeLilypond() 1 file="), std::string::npos);
    EXPECT_NE(trace.find("leaving MidiWriter::writeCapellaXML()"), std::string::npos);
}

// The exported text is checked by Lilypond itself where it is installed.
TEST_F(LilypondTest, LilypondCompilesTheExports) {
    if (!haveLilypond()) GTEST_SKIP() << "no lilypond";
    std::vector<Lines> songs(4);
    songs[0].note(1, 60, 0, 240).note(1, 64, 0, 240).note(1, 67, 0, 240).note(1, 62, 240, 720);
    songs[0].note(10, 36, 0, 120).note(10, 42, 0, 10).note(10, 38, 480, 10).note(10, 46, 480, 10);
    songs[1].add(0, "ff5902fd00").note(1, 63, 240, 360).note(1, 68, 600, 120);
    songs[1].note(1, 70, 720, 80).note(1, 72, 800, 80).note(1, 61, 1000, 2000);
    songs[2].note(1, 60, 0, 720).note(1, 62, 720, 160).note(1, 64, 880, 160).note(1, 65, 1040, 160);
    songs[2].note(2, 60, 0, 80).note(2, 64, 0, 80).note(2, 62, 80, 80).note(2, 65, 160, 80);
    songs[2].note(2, 67, 300, 30).note(2, 69, 300, 500, true).note(2, 71, 290, 100);
    // A song without notes at all.
    std::string files;
    for (size_t i = 0; i < songs.size(); ++i) {
        auto song = makeSong(
            songs[i], "/songs/song" + std::to_string(i) + " \" #(ly:error \"injected\") \".mid");
        std::string name = "song" + std::to_string(i) + ".ly";
        exportLines(*song, name);
        files += " '" + path(name) + "'";
    }
    std::string log;
    EXPECT_TRUE(compiles(files, &log)) << log;
    EXPECT_EQ(log.find("barcheck failed"), std::string::npos) << log;
    // The song without notes has nothing to typeset and gives no page.
    for (size_t i = 0; i + 1 < songs.size(); ++i) {
        EXPECT_TRUE(testutil::fileExists(path("song" + std::to_string(i) + ".pdf"))) << i;
    }
}

// Songs that change their meter engrave without a failed bar check, and
// Lilypond plays every note of them at its time and for its whole length.
TEST_F(LilypondTest, LilypondFindsTheBarsWhereTheSongHasThem) {
    if (!haveLilypond()) GTEST_SKIP() << "no lilypond";
    std::vector<MeterCase> cases = meterCases();
    // Two meter changes on two staves, with ties, triplets and a chord.
    Lines two;
    two.add(0, signature(4, 2)).add(1920, signature(3, 2)).add(3360, signature(6, 3));
    run(two, 60, 0, 480, 4);
    two.note(1, 62, 1920, 160).note(1, 64, 2080, 160).note(1, 65, 2240, 160);
    two.note(1, 67, 2400, 720).note(1, 69, 3120, 480).note(1, 72, 3600, 120);
    two.note(2, 48, 0, 960)
        .note(2, 43, 960, 960)
        .note(2, 52, 1920, 1440)
        .note(2, 55, 3360, 360)
        .note(2, 60, 3360, 360);
    cases.push_back({"two meter changes", two, {}});
    // Times off any note value, on a division of 100: a signature inside a
    // bar, a 5/8 bar of 250 ticks and notes of odd lengths across bar lines.
    Lines odd;
    odd.add(0, signature(3, 2)).add(250, signature(5, 3)).add(1000, signature(7, 4));
    odd.note(1, 60, 0, 33).note(1, 62, 40, 77).note(1, 64, 117, 300).note(1, 65, 417, 11);
    odd.note(1, 67, 500, 67).note(1, 69, 567, 66).note(1, 71, 633, 67).note(1, 72, 900, 290);
    odd.note(2, 48, 13, 500).note(2, 52, 13, 500).note(2, 55, 777, 333);
    cases.push_back({"a division of 100", odd, {}, false, 100});
    expectLilypondPlays(cases, "meter");
}

// Whether the length, in 1/1920 of a quarter, is longer than a whole note or
// an eighth or more longer than the one value it gets.
bool takesTiedValues(unsigned long length) {
    unsigned kind = 0;
    const unsigned value = midiUtils::getDuration(length, lilytest::kQuarter, &kind);
    if (value == 0) return false;
    unsigned long single = 4 * lilytest::kQuarter / value;
    if (kind == 1) single = single * 3 / 2;
    if (kind == 3) single = single * 2 / 3;
    return length > 4 * lilytest::kQuarter || length >= single + lilytest::kQuarter / 2;
}

// Real songs: drums, chords, several channels, and notes that sound alone in
// their channel, which Lilypond plays for their whole length.
TEST_F(LilypondTest, LilypondCompilesCorpusSongsAndKeepsTheirLengths) {
    if (!haveLilypond()) GTEST_SKIP() << "no lilypond";
    std::vector<std::string> songs = corpustest::files("midi", {".mid"});
    if (songs.empty()) GTEST_SKIP() << "no corpus folder midi";
    // A few songs keep the run short; Lilypond takes about two seconds each.
    // They are the first ones that hold a note alone in its channel whose
    // length takes tied values.
    std::string files;
    std::vector<std::vector<Played>> loneOnes;
    for (size_t i = 0; i < songs.size() && loneOnes.size() < 3; ++i) {
        MIDI song(songs[i].c_str());
        std::string error;
        ASSERT_GE(formats::readMidiFile(&song, songs[i].c_str(), 0, &error), 0) << songs[i];
        std::vector<Played> lone = loneNotes(song, 0);
        if (std::none_of(lone.begin(), lone.end(),
                         [](const Played& n) { return takesTiedValues(n.length); })) {
            continue;
        }
        loneOnes.push_back(lone);
        std::string name = "corpus" + std::to_string(loneOnes.size() - 1) + ".ly";
        MidiWriter writer(&song);
        ASSERT_EQ(writer.writeLilypond(path(name).c_str()), 0) << songs[i];
        files += " '" + path(name) + "'" + playing(name);
    }
    if (loneOnes.empty()) GTEST_SKIP() << "no corpus song with such a note";
    std::string log;
    EXPECT_TRUE(compiles(files, &log)) << log;
    // Every bar check stands where a bar ends.
    EXPECT_EQ(log.find("barcheck failed"), std::string::npos) << log;
    // Each note that sounds alone is played from its start for its length,
    // give or take less than an eighth: the note values round what they
    // cannot hold.
    const unsigned long eighth = lilytest::kQuarter / 2;
    for (size_t i = 0; i < loneOnes.size(); ++i) {
        const std::vector<Played> heard = played("corpus" + std::to_string(i) + ".ly");
        for (const Played& note : loneOnes[i]) {
            // A note too short for any value is not written.
            unsigned kind = 0;
            if (midiUtils::getDuration(note.length, lilytest::kQuarter, &kind) == 0) continue;
            const bool kept = std::any_of(heard.begin(), heard.end(), [&](const Played& p) {
                return p.pitch == note.pitch && p.start + 240 > note.start &&
                       p.start < note.start + 240 && p.length + eighth > note.length &&
                       p.length < note.length + eighth;
            });
            EXPECT_TRUE(kept) << "song " << i << " note " << note;
        }
    }
}

}  // namespace
