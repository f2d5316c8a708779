// ABC import: tunes written in the test, loaded into a new song.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/dvli.h"
#include "base/inifilewx.h"
#include "engine/midi.h"
#include "engine/midiserver.h"
#include "engine/midiutils.h"
#include "formats/abcreader.h"
#include "formats/midireader.h"
#include "formats/smf_server.h"
#include "tests/common/test_util.h"
#include "tests/formats/smf_fixture.h"

namespace {

struct Note {
    unsigned long tick;
    unsigned channel;
    unsigned pitch;
    unsigned long length;  // ticks from the note-on to the tick after its note-off
};

bool operator==(const Note& a, const Note& b) {
    return a.tick == b.tick && a.channel == b.channel && a.pitch == b.pitch && a.length == b.length;
}

std::ostream& operator<<(std::ostream& os, const Note& n) {
    return os << "{tick " << n.tick << ", ch " << n.channel << ", pitch " << n.pitch << ", length "
              << n.length << "}";
}

std::vector<std::string> lines(const MIDI& song) { return smftest::lines(song.events); }

// The notes of a song in list order, each paired with its note-off.
std::vector<Note> notes(const MIDI& song) {
    std::vector<Note> out;
    for (DL_ELEMENT* pe = song.events->get_start(); pe != nullptr; pe = pe->get_next()) {
        if ((midiUtils::getType(pe->content) & 0xf0) != 0x90) continue;
        DL_ELEMENT* off = pe->get_next();
        for (; off != nullptr; off = off->get_next()) {
            const char* l = off->content;
            if ((midiUtils::getType(l) & 0xf0) == 0x80 &&
                midiUtils::getChannel(l) == midiUtils::getChannel(pe->content) &&
                midiUtils::getNote(l) == midiUtils::getNote(pe->content)) {
                break;
            }
        }
        unsigned long tick = midiUtils::getTimestamp(pe->content);
        unsigned long end = off != nullptr ? midiUtils::getTimestamp(off->content) + 1 : tick;
        out.push_back({tick, midiUtils::getChannel(pe->content), midiUtils::getNote(pe->content),
                       end - tick});
    }
    return out;
}

std::vector<unsigned> pitches(const MIDI& song) {
    std::vector<unsigned> out;
    for (const Note& n : notes(song)) out.push_back(n.pitch);
    return out;
}

std::vector<unsigned long> lengths(const MIDI& song) {
    std::vector<unsigned long> out;
    for (const Note& n : notes(song)) out.push_back(n.length);
    return out;
}

std::vector<unsigned long> onsets(const MIDI& song) {
    std::vector<unsigned long> out;
    for (const Note& n : notes(song)) out.push_back(n.tick);
    return out;
}

// Lines whose status and data begin with the given hex text.
std::vector<std::string> eventsOf(const MIDI& song, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : lines(song)) {
        if (l.size() > 30 && l.compare(30, prefix.size(), prefix) == 0) out.push_back(l);
    }
    return out;
}

// The texts of the text meta events.
std::vector<std::string> texts(const MIDI& song) {
    std::vector<std::string> out;
    for (const std::string& l : eventsOf(song, "ff01")) {
        unsigned long length = 0;
        const size_t start =
            34 + static_cast<size_t>(midiUtils::readVarHex(l.c_str() + 34, &length));
        std::string text;
        for (size_t col = start; col + 1 < l.size(); col += 2) {
            text += static_cast<char>(strtol(l.substr(col, 2).c_str(), nullptr, 16));
        }
        out.push_back(text);
    }
    return out;
}

class AbcTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = testutil::makeTempDir("quorin-abc");
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { testutil::removeTree(dir); }

    std::string path(const std::string& name) const { return dir + "/" + name; }

    // Loads the tune into song; the reader's result.
    int load(const std::string& tune) {
        std::string file = path("tune.abc");
        testutil::writeFile(file, tune);
        reply.clear();
        song.reset(new MIDI(file.c_str()));
        return formats::readAbcFile(song.get(), file.c_str(), 0, &reply);
    }

    // The head every test tune starts with: unit an eighth (120 ticks), C major.
    static std::string tune(const std::string& body, const std::string& key = "K:C") {
        return "X:1\nT:Test\nM:4/4\nL:1/8\n" + key + "\n" + body + "\n";
    }

    std::string dir;
    std::string reply;
    std::unique_ptr<MIDI> song;
};

TEST_F(AbcTest, ScaleGivesTitleMeterTempoAndNotesInOrder) {
    ASSERT_GE(load("X:1\nT:Scale\nM:4/4\nL:1/8\nK:C\nCDEF GABc|\n"), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62, 64, 65, 67, 69, 71, 72}));
    EXPECT_EQ(onsets(*song), (std::vector<unsigned long>{0, 120, 240, 360, 480, 600, 720, 840}));
    EXPECT_EQ(lengths(*song), std::vector<unsigned long>(8, 120));
    for (const Note& n : notes(*song)) EXPECT_EQ(n.channel, 0u);
    EXPECT_EQ(texts(*song),
              (std::vector<std::string>{
                  "Converted from ABC format by " + midiUtils::getCopyrightText(), "Scale"}));
    std::vector<std::string> meter = eventsOf(*song, "ff5804");
    ASSERT_EQ(meter.size(), 1u);
    EXPECT_EQ(meter[0].substr(0, 8), "00000000");
    EXPECT_EQ(meter[0].substr(30), "ff580404021808");
    // 100 beats per minute: 600000 microseconds per quarter, before the first note.
    std::vector<std::string> tempo = eventsOf(*song, "ff5103");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].substr(30), "ff51030927c0");
    EXPECT_EQ(tempo[0].substr(0, 8), "00000000");
    EXPECT_EQ(song->getChannelsUsed(), std::string("1000000000000000"));

    // Well-formed lines in tick order, numbered in bars of 960 ticks.
    std::vector<std::string> all = lines(*song);
    for (size_t i = 0; i < all.size(); ++i) {
        for (size_t col : {8, 14, 19, 22, 29}) EXPECT_EQ(all[i][col], ' ') << all[i];
        if (i > 0) {
            EXPECT_LE(all[i - 1].substr(0, 8), all[i].substr(0, 8));
        }
    }
    EXPECT_EQ(all.back().substr(15, 7), "0001 04");
}

TEST_F(AbcTest, KeysAndModes) {
    struct Case {
        const char* key;
        const char* body;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"K:C", "FBcf", {65, 71, 72, 77}},
        {"K:G", "F =F | ^F", {66, 65, 66}},  // an accidental sets the pitch from the natural note
        {"K:Bb", "^B _E | __B ^^F", {72, 63, 69, 67}},
        {"K:D", "FCcf", {66, 61, 73, 78}},
        {"K:Bb", "BEA", {70, 63, 69}},
        {"K:Eb", "BEA", {70, 63, 68}},
        {"K:Am", "FCG", {65, 60, 67}},
        {"K:Em", "FC", {66, 60}},
        {"K:Gm", "BEF", {70, 63, 65}},
        {"K:C#", "CF", {61, 66}},
        {"K:Cb", "CF", {59, 64}},
        {"K:F#m", "FCGD", {66, 61, 68, 62}},
        // Mode words as ABC writes them, in any case, with blanks.
        {"K: G", "F|", {66}},
        {"K:G major", "F|", {66}},
        {"K:Gmaj", "F|", {66}},
        {"K:GMAJ", "F|", {66}},
        {"K:Am", "F|", {65}},
        {"K:Amin", "F|", {65}},
        {"K:A minor", "F|", {65}},
        {"K:AMin", "F|", {65}},
        {"K:am", "F|", {65}},
        {"K:Gm", "B|", {70}},
        // Church modes take the signature of their major key.
        {"K:Dmix", "FC", {66, 60}},
        {"K:Edor", "FCG", {66, 61, 67}},
        {"K:Ephr", "FB", {65, 71}},
        {"K:Flyd", "FB", {65, 71}},
        {"K:Bloc", "FB", {65, 71}},
        {"K: Dphr ^F", "BE", {70, 63}},
        {"K:C % no sharps", "F|", {65}},
        {"K:HP", "FCG|", {66, 61, 67}},  // the bagpipe keys: F and C sharp
        {"K:Hp", "F|", {66}},
        // Explicit accidentals after the key.
        {"K:C ^f _b", "FBE|", {66, 70, 64}},
        {"K:C^f^c^a", "FCAG|", {66, 61, 70, 67}},
        {"K:D =c", "FC|", {66, 60}},
        {"K:G clef=bass", "FB|", {66, 71}},  // "=b" inside a clef is no accidental
        {"K:", "F|", {65}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body, c.key)), 1) << c.key;
        EXPECT_EQ(pitches(*song), c.expected) << c.key << " " << c.body;
    }
}

TEST_F(AbcTest, InlineKeyChangeActsFromItsPlace) {
    ASSERT_GE(load(tune("F [K:G] F [K:F] B")), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{65, 66, 70}));
    EXPECT_EQ(onsets(*song), (std::vector<unsigned long>{0, 120, 240}));
}

TEST_F(AbcTest, AccidentalsHoldForThePitchUntilTheBarLine) {
    struct Case {
        const char* body;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"^c c | c", {73, 73, 72}},      {"_B B B | B", {70, 70, 70, 71}},
        {"^c c' c", {73, 84, 73}},        // only the same pitch
        {"^c c\nc c", {73, 73, 72, 72}},  // a new music line starts afresh
        {"^c =c c", {73, 72, 72}},        // so does a natural
        {"=c c | c", {72, 72, 72}},      {"#c c", {73, 73}},
        {"^C, C, C", {49, 49, 60}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(pitches(*song), c.expected) << c.body;
    }
}

TEST_F(AbcTest, EveryOctaveMarkCounts) {
    ASSERT_GE(load(tune("C c c' C, b B, C,, c'' C,,, c,' C,,,,,,")), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 72, 84, 48, 83, 59, 36, 96, 24, 72}));
    // The last note, below MIDI note 0, is left out; its time stays.
    EXPECT_EQ(onsets(*song).back(), 9u * 120u);
}

TEST_F(AbcTest, MicrotonesCountInWholeSemitones) {
    ASSERT_GE(load(tune("_/e ^/c ^3/2c | _22/100E ^^c | __d")), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{76, 72, 73, 64, 74, 72}));
}

TEST_F(AbcTest, LengthsAndUnitNoteLength) {
    struct Case {
        const char* head;
        const char* body;
        std::vector<unsigned long> expected;
    };
    const Case cases[] = {
        {"L:1/8", "C2 C/2 C/ C// C3/2 C3 C", {240, 60, 60, 30, 180, 360, 120}},
        {"L:1/8", "C0 C/0 C1", {120, 60, 120}},  // no note gets no length
        {"L:1/8", "C16 C12 C3/4 C/4 C7/8", {1920, 1440, 90, 30, 105}},
        {"L:1/8", "C/// C3//", {15, 90}},
        {"L:3/8", "C C/", {360, 180}},
        {"L:1/4", "C C2 C/", {240, 480, 120}},
        {"L:1/16", "C C4", {60, 240}},
        {"L:1", "C|", {960}},
        {"L: 1/2", "C|", {480}},
        // Without L: the meter gives the unit: 1/16 below 3/4, else 1/8.
        {"M:6/8", "C|", {120}},
        {"M:3/4", "C|", {120}},
        {"M:2/4", "C|", {60}},
        {"M:5/8", "C|", {60}},
        {"M:C", "C|", {120}},
        {"M:C|", "C|", {120}},
        {"Q:1/4=200", "C|", {120}},  // neither: 1/8
        {"T:no meter", "C|", {120}},
        // M: never overrides an L:, before or after it.
        {"L:1/16\nM:2/2", "C|", {60}},
        {"M:6/8\nL:1/4", "C|", {240}},
        {"L:1/4\nM:2/4", "C [M:6/8] C|", {240, 240}},
        // The unit comes once from the header's meter; M: in the body keeps it.
        {"M:2/4", "C2D2|[M:3/4]E2F2G2|A2|", {120, 120, 120, 120, 120, 120}},
        {"M:3/4", "C|\nM:2/4\nD|", {120, 120}},
        {"M:6/8\nM:2/4", "C|", {60}},
        // Blanks after the colon.
        {"M: 2/4", "C|", {60}},
        {"L: 1/16", "C|", {60}},
        {"L:  1/4 % quarter", "C|", {240}},
    };
    for (const Case& c : cases) {
        std::string text = std::string("X:1\n") + c.head + "\nK:C\n" + c.body + "\n";
        ASSERT_GE(load(text), 1) << c.head;
        EXPECT_EQ(lengths(*song), c.expected) << c.head << " " << c.body;
        // Each note starts where the one before it ends.
        std::vector<Note> n = notes(*song);
        for (size_t i = 1; i < n.size(); ++i) {
            EXPECT_EQ(n[i].tick, n[i - 1].tick + n[i - 1].length);
        }
    }
}

TEST_F(AbcTest, WithoutQTheTempoIsOneHundredBeatsPerMinute) {
    ASSERT_GE(load("X:1\nL:1/4\nK:C\nz C D\n"), 1);
    std::vector<std::string> tempo = eventsOf(*song, "ff5103");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].substr(30), "ff51030927c0");
    // It stands at 1:1, so the rest before the first note keeps it too.
    EXPECT_EQ(tempo[0].substr(0, 8), "00000000");
}

TEST_F(AbcTest, QSetsTheTempo) {
    struct Case {
        const char* field;
        const char* microseconds;  // per quarter, as the tempo event holds them
    };
    const Case cases[] = {
        {"Q:1/4=142", "067287"},     // 422535
        {"Q: 1/4 = 142", "067287"},  // blanks anywhere
        {"Q:3/8=60", "0a2c2b"},      // 666667: 90 quarters a minute
        {"Q:1/2=60", "07a120"},      // 500000
        {"Q:1/4 1/8=40", "0f4240"},  // 1000000: the beats add up
        {"Q:142", "067287"},         // quarters
        {"Q:\"Allegro\" 1/4=120", "07a120"},
        {"Q:1/4=120 \"Allegro\"", "07a120"},
        {"Q:1/4=120 % fast", "07a120"},
        {"Q:1/4=1", "ffffff"},  // as slow as the tempo event holds
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(std::string("X:1\n") + c.field + "\nL:1/4\nK:C\nz C D\n"), 1) << c.field;
        std::vector<std::string> tempo = eventsOf(*song, "ff5103");
        ASSERT_EQ(tempo.size(), 1u) << c.field;
        EXPECT_EQ(tempo[0].substr(36), c.microseconds) << c.field;
        EXPECT_EQ(tempo[0].substr(0, 8), "00000000") << c.field;
    }
    // A Q: that names no speed leaves the default.
    ASSERT_GE(load("X:1\nQ:\"Slowly\"\nL:1/4\nK:C\nC D\n"), 1);
    EXPECT_EQ(eventsOf(*song, "ff5103").at(0).substr(30), "ff51030927c0");
    // An inline Q: changes the tempo where it stands.
    ASSERT_GE(load("X:1\nQ:1/4=120\nL:1/4\nK:C\nC D [Q:1/4=60] E\n"), 1);
    std::vector<std::string> tempo = eventsOf(*song, "ff5103");
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[0].substr(0, 8) + tempo[0].substr(36), "0000000007a120");
    EXPECT_EQ(tempo[1].substr(0, 8) + tempo[1].substr(36), "000004800f4240");
}

TEST_F(AbcTest, MeterFieldsMakeTimeSignaturesWhereTheyStand) {
    ASSERT_GE(load("X:1\nM:3/4\nL:1/4\nK:C\nCDE|CDE|\nM:2/4\nCD|CD|\n"), 1);
    std::vector<std::string> meter = eventsOf(*song, "ff5804");
    ASSERT_EQ(meter.size(), 2u);
    EXPECT_EQ(meter[0].substr(0, 8), "00000000");
    EXPECT_EQ(meter[0].substr(30), "ff580403021808");
    EXPECT_EQ(meter[1].substr(0, 8), "00001440");
    EXPECT_EQ(meter[1].substr(30), "ff580402021808");
    // Bars follow the signatures: 3/4 for two bars, then 2/4.
    std::vector<std::string> all = lines(*song);
    EXPECT_EQ(all.back().substr(15, 7), "0004 02");
    std::vector<std::string> m2 = eventsOf(*song, "ff580402");
    EXPECT_EQ(m2[0].substr(15, 7), "0003 01");
}

TEST_F(AbcTest, BrokenRhythm) {
    struct Case {
        const char* body;
        std::vector<unsigned long> expected;
    };
    const Case cases[] = {
        {"A>B C", {180, 60, 120}},  {"A<B C", {60, 180, 120}},  {"A2>B2", {360, 120}},
        {"z>B C", {60, 120}},  // a rest takes its part too
        {"A>>B C", {210, 30, 120}}, {"A<<B C", {30, 210, 120}}, {"A > B", {180, 60}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(lengths(*song), c.expected) << c.body;
    }
}

TEST_F(AbcTest, TupletsGiveTheirNotesTwoThirds) {
    struct Case {
        const char* body;
        std::vector<unsigned long> expected;
    };
    const Case cases[] = {
        {"(3abc d", {80, 80, 80, 120}},
        {"(5abcde f", {48, 48, 48, 48, 48, 120}},  // 5 in the time of 2
        {"(3ab|c", {80, 80, 120}},                 // a bar line ends the group
        {"(3a z b c", {80, 80, 120}},
        {"(2ab c", {180, 180, 120}},             // 2 in the time of 3
        {"(4abcd e", {90, 90, 90, 90, 120}},     // 4 in the time of 3
        {"(6abcdef", {40, 40, 40, 40, 40, 40}},  // 6 in the time of 2
        {"(3:4abc", {160, 160, 160}},            // p:q
        {"(3:2:2abc", {80, 80, 120}},            // p:q:r, r notes
        {"(3::4abcd e", {80, 80, 80, 80, 120}},  // p::r
        {"(3 a2 b c d", {160, 80, 80, 120}},
        {"(3[CE]ab c", {80, 80, 80, 80, 120}},  // a chord counts once
        {"(ab)c", {120, 120, 120}},             // not a tuplet: a slur
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(lengths(*song), c.expected) << c.body;
    }
}

TEST_F(AbcTest, ChordsStartTogether) {
    ASSERT_GE(load(tune("[C2E2G2] D")), 1);
    EXPECT_EQ(
        notes(*song),
        (std::vector<Note>{{0, 0, 60, 240}, {0, 0, 64, 240}, {0, 0, 67, 240}, {240, 0, 62, 120}}));
    // A length behind the bracket applies to every note of the chord.
    struct Case {
        const char* body;
        std::vector<unsigned long> onsets;
        std::vector<unsigned long> lengths;
    };
    const Case cases[] = {
        {"[CEG]2 D", {0, 0, 0, 240}, {240, 240, 240, 120}},
        {"[CEG]/ D", {0, 0, 0, 60}, {60, 60, 60, 120}},
        {"[C2E2]3/2 D", {0, 0, 360}, {360, 360, 120}},
        {"[CE]>[DF]", {0, 0, 180, 180}, {180, 180, 60, 60}},
        // The chord lasts as long as its first note.
        {"[C2E] D", {0, 0, 240}, {240, 120, 120}},
        {"[] D", {0}, {120}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(onsets(*song), c.onsets) << c.body;
        EXPECT_EQ(lengths(*song), c.lengths) << c.body;
    }
}

TEST_F(AbcTest, RepeatsAndEndingsPlayAsWrittenOut) {
    struct Case {
        const char* body;
        const char* played;  // the letters in the order they sound
    };
    const Case cases[] = {
        {"|: C D :| E", "CDCDE"},
        {"C D :| E", "CDCDE"},  // from the start without "|:"
        {"|: C :|: D :| E", "CCDDE"},
        {"|: C :: D :| E", "CCDDE"},
        {"|: C |1 D :|2 E |]", "CDCE"},
        {"|: C [1 D :| [2 E |]", "CDCE"},
        {"|: C |1 D :||2 E ||", "CDCE"},
        {"|:C|1 D:|2 E||", "CDCE"},
        {"|: C\nD :|\nE|", "CDCDE"},     // over lines
        {"C |: D :| E :| F", "CDDEEF"},  // a second ":|" repeats from the first
        {"C | :D", "CD"},                // a colon apart from its bar line is none
        {"C [|D|] E", "CDE"},
        {"|: C :| :| D", "CCD"},  // nothing is left to repeat
        {"|1 C :|2 D", "CD"},     // endings with no repeat before them
        {"|: C [1 D", "CD"},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        std::string played;
        for (unsigned p : pitches(*song)) played += "C D EF G A B"[p - 60];
        EXPECT_EQ(played, c.played) << c.body;
        std::vector<unsigned long> n = onsets(*song);
        for (size_t i = 0; i < n.size(); ++i) EXPECT_EQ(n[i], 120 * i) << c.body;
    }
}

TEST_F(AbcTest, RepeatsPlayEachVoiceAgain) {
    ASSERT_GE(load("X:1\nL:1/4\nK:C\nV:1\n|: C D :|\nV:2\n|: E2 :| F\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 60, 240},
                                               {0, 1, 64, 480},
                                               {240, 0, 62, 240},
                                               {480, 0, 60, 240},
                                               {480, 1, 64, 480},
                                               {720, 0, 62, 240},
                                               {960, 1, 65, 240}}));
}

TEST_F(AbcTest, TiesJoinNotes) {
    struct Case {
        const char* body;
        std::vector<Note> expected;
    };
    const Case cases[] = {
        {"C2-C2 D", {{0, 0, 60, 480}, {480, 0, 62, 120}}},
        {"C-|C-|C D", {{0, 0, 60, 360}, {360, 0, 62, 120}}},
        {"^F-|F", {{0, 0, 66, 240}}},  // the tied note keeps its accidental
        {"^F-|=F", {{0, 0, 66, 120}, {120, 0, 65, 120}}},
        {"C-D", {{0, 0, 60, 120}, {120, 0, 62, 120}}},  // a tie to another pitch ends
        {"C- z C", {{0, 0, 60, 120}, {240, 0, 60, 120}}},
        {"C-", {{0, 0, 60, 120}}},  // a tie to nothing
        {"[CE]-[CE] G", {{0, 0, 60, 240}, {0, 0, 64, 240}, {240, 0, 67, 120}}},
        {"[C-E]C", {{0, 0, 60, 240}, {0, 0, 64, 120}}},
        {"C2- C/", {{0, 0, 60, 300}}},
        // ".-" is a dotted tie; a dot alone marks the next note staccato.
        {"C2.-C2 D", {{0, 0, 60, 480}, {480, 0, 62, 120}}},
        {"[CE].-[CE] G", {{0, 0, 60, 240}, {0, 0, 64, 240}, {240, 0, 67, 120}}},
        {"C.D", {{0, 0, 60, 120}, {120, 0, 62, 120}}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(notes(*song), c.expected) << c.body;
    }
}

TEST_F(AbcTest, GraceNotesTakeNoTime) {
    ASSERT_GE(load(tune("C {g}D {/gAG}E {^f}F G")), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62, 64, 65, 67}));
    EXPECT_EQ(onsets(*song), (std::vector<unsigned long>{0, 120, 240, 360, 480}));
}

TEST_F(AbcTest, DecorationsAnnotationsAndCommentsAreNoNotes) {
    struct Case {
        const char* body;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"!trill!C !fermata!D !p! E", {60, 62, 64}},
        {"+trill+C +D.C.+ D", {60, 62}},
        {"!unknown decoration! C", {60}},
        {"C ! D", {60, 62}},  // a lone "!" (an old line break) is passed over
        {"\"^Da capo\" C \"_below\"D", {60, 62}},
        {"C D % E F G", {60, 62}},
        {".C ~D HE uF vG TA MB Lc Sd Oe Pf", {60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77}},
        {"C y D", {60, 62}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(pitches(*song), c.expected) << c.body;
    }
}

TEST_F(AbcTest, RestsTakeTheirTime) {
    struct Case {
        const char* head;
        const char* body;
        std::vector<unsigned long> expected;  // onsets
    };
    const Case cases[] = {
        {"M:4/4", "z C x2 D", {120, 480}}, {"M:4/4", "Z C", {960}},  // one bar
        {"M:4/4", "Z3 C", {2880}},         {"M:3/4", "Z2 C X C", {1440, 2280}},
        {"M:6/8", "Z10 C", {7200}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(std::string("X:1\n") + c.head + "\nL:1/8\nK:C\n" + c.body + "\n"), 1);
        EXPECT_EQ(onsets(*song), c.expected) << c.head << " " << c.body;
    }
}

TEST_F(AbcTest, ClefChangesNoPitch) {
    ASSERT_GE(load("X:1\nL:1/8\nV:1\nV:2 clef=bass\nK:C\n[V:1] c2\n[V:2] C2\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 72, 240}, {0, 1, 60, 240}}));
    ASSERT_GE(load("X:1\nL:1/8\nK:C clef=bass\nC [K:clef=treble] C\n"), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 60}));
}

// Tick and pitch of every note, in tick order, then by pitch.
std::vector<std::pair<unsigned long, unsigned>> sounding(const MIDI& song) {
    std::vector<std::pair<unsigned long, unsigned>> out;
    for (const Note& n : notes(song)) out.emplace_back(n.tick, n.pitch);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(AbcTest, ClefsLeaveTheKeyAndOctaveClefsMoveTheSound) {
    struct Case {
        const char* text;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"X:1\nL:1/4\nK:C\n[K:alto]G,CEG\n", {55, 60, 64, 67}},
        {"X:1\nL:1/4\nK:bass\nBF\n", {71, 65}},
        {"X:1\nL:1/4\nK:G\n[K:bass3]F [K:alto1]F [K:alto2]F [K:alto4]F [K:Bass]F\n",
         {66, 66, 66, 66, 66}},
        {"X:1\nL:1/4\nK:G\n[K:tenor]F [K:baritone]F [K:mezzosoprano]F [K:soprano]F\n",
         {66, 66, 66, 66}},
        {"X:1\nL:1/4\nK:G\n[K:perc]F [K:clef=none]F [K:treble]F [K:clef=bass]F\n",
         {66, 66, 66, 66}},
        {"X:1\nL:1/4\nK:D\nK: clef=alto\nFC\n", {66, 61}},
        {"X:1\nL:1/4\nK:Cm clef=none\nE A B c\n", {63, 68, 70, 72}},
        // "none" alone is the key without signature: every note natural.
        {"X:1\nL:1/4\nK:Cm\n[K:none]E A B c\n", {64, 69, 71, 72}},
        {"X:1\nL:1/4\nK:none\nE A B c F\n", {64, 69, 71, 72, 65}},
        {"X:1\nL:1/4\nK:Cm\nE [K:None] E [K:Cm] E\n", {63, 64, 63}},
        {"X:1\nL:1/4\nK:G\nF|\nK:none\nF|\n", {66, 65}},
        {"X:1\nL:1/4\nK:Cm\n[K:none]_E ^F =B B|\n", {63, 66, 71, 71}},
        {"X:1\nL:1/4\nK:D ^g\n[K:none]F G\n", {65, 67}},
        {"X:1\nL:1/4\nK:G\n[K:none bass-8]F\n", {53}},
        // The key's own accidentals stay too.
        {"X:1\nL:1/4\nK:C ^f\n[K:bass]F\n", {66}},
        // Octave clefs, in K: with or without clef=, and their way back.
        {"X:1\nL:1/4\nK:C treble-8\ncC\n", {60, 48}},
        {"X:1\nL:1/4\nK:G clef=treble-8\nF|\n", {54}},
        {"X:1\nL:1/4\nK:C\nC [K:treble+8]C [K:bass-15]C [K:clef=treble+15]C [K:treble]C\n",
         {60, 72, 36, 84, 60}},
        {"X:1\nL:1/4\nK:C\n[K:bass3-8]C [K:bass3]C\n", {48, 60}},
        // A voice named like a clef is a voice.
        {"X:1\nL:1/4\nK:G\nV:bass\nF|\n", {66}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(c.text), 1) << c.text;
        EXPECT_EQ(pitches(*song), c.expected) << c.text;
    }
    // Clefs of voices, and the header's clef for voices without their own.
    ASSERT_GE(load("X:1\nL:1/4\nV:1 clef=treble-8\nV:2\nK:C\n[V:1] c\n[V:2] c\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 60, 240}, {0, 1, 72, 240}}));
    ASSERT_GE(load("X:1\nL:1/4\nV:1\nV:2 bass\nK:C treble-8\n[V:1] c\n[V:2] c\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 60, 240}, {0, 1, 72, 240}}));
    ASSERT_GE(load("X:1\nL:1/4\nK:C\nV:1\nc [K:treble-8] c|\nV:2\nc|\n"), 1);
    EXPECT_EQ(sounding(*song),
              (std::vector<std::pair<unsigned long, unsigned>>{{0, 72}, {0, 72}, {240, 60}}));
}

TEST_F(AbcTest, VoiceOverlaySoundsWithTheBarItOverlays) {
    using Played = std::vector<std::pair<unsigned long, unsigned>>;
    struct Case {
        const char* body;
        Played expected;
    };
    const Case cases[] = {
        {"CDE & GAB | c",
         {{0, 60}, {0, 67}, {120, 62}, {120, 69}, {240, 64}, {240, 71}, {360, 72}}},
        // The bar goes on after the longer part.
        {"C2 & E | G", {{0, 60}, {0, 64}, {240, 67}}},
        {"C & E2 | G", {{0, 60}, {0, 64}, {240, 67}}},
        {"C D & E & F | G", {{0, 60}, {0, 64}, {0, 65}, {120, 62}, {240, 67}}},
        {"C | D E & F | G", {{0, 60}, {120, 62}, {120, 65}, {240, 64}, {360, 67}}},
        // Over a line end, up to the bar line.
        {"C D &\nE F | G", {{0, 60}, {0, 64}, {120, 62}, {120, 65}, {240, 67}}},
        // Repeated with its bar.
        {"|: C D & E F :| G",
         {{0, 60},
          {0, 64},
          {120, 62},
          {120, 65},
          {240, 60},
          {240, 64},
          {360, 62},
          {360, 65},
          {480, 67}}},
        // Ties in the bar's main part still reach the next bar.
        {"C2- & E2 | C G", {{0, 60}, {0, 64}, {360, 67}}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(sounding(*song), c.expected) << c.body;
        for (const Note& n : notes(*song)) EXPECT_EQ(n.channel, 0u) << c.body;
    }
    ASSERT_GE(load(tune("C2- & E2 | C G")), 1);
    EXPECT_EQ(lengths(*song), (std::vector<unsigned long>{360, 240, 120}));
}

TEST_F(AbcTest, TextBlocksAreNoMusic) {
    struct Case {
        const char* text;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"X:1\nL:1/4\nK:C\nC D|\n%%begintext\nabc def\n\nga\n%%endtext\nE F|\n", {60, 62, 64, 65}},
        {"X:1\nL:1/4\n%%begintext justify\nA bag of words\n%%endtext\nK:C\nC D|\n", {60, 62}},
        // A block that never ends holds the rest of the file.
        {"X:1\nL:1/4\nK:C\nC D|\n%%begintext\nE F G|\n", {60, 62}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(c.text), 1) << c.text;
        EXPECT_EQ(pitches(*song), c.expected) << c.text;
    }
}

TEST_F(AbcTest, FieldLineEndingInBackslashGoesOnInTheNextLine) {
    struct Case {
        const char* text;
        std::vector<unsigned> expected;
        const char* title;
    };
    const Case cases[] = {
        {"X:1\nT:Varia\\\ntures\nL:1/4\nK:C\nC D|\n", {60, 62}, "Variatures"},
        {"X:1\nT:Two \\ \n% a comment\nwords \\\nand more\nL:1/4\nK:C\nC|\n",
         {60},
         "Two words and more"},
        // The next line is part of the field, even when it looks like one.
        {"X:1\nL:1/4\nK:\\\nG\nF|\n", {66}, nullptr},
        // An empty line ends it.
        {"X:1\nT:End \\\n\nX:2\nL:1/4\nK:C\nD|\n", {62}, "End"},
        // A comment may follow the backslash.
        {"X:1\nT:ABC fea\\\t% comment\ntures\nL:1/4\nK:C\nC D|\n", {60, 62}, "ABC features"},
        {"X:1\nT:Two \\ %c\n% a comment\nwords \\ %\nand more\nL:1/4\nK:C\nC|\n",
         {60},
         "Two words and more"},
        {"X:1\nL:1/4\nK:\\ % which key\nG\nF|\n", {66}, nullptr},
        // "\\%" is a percent sign, no continuation.
        {"X:1\nT:Half \\%\nL:1/4\nK:C\nC D|\n", {60, 62}, "Half \\%"},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(c.text), 1) << c.text;
        EXPECT_EQ(pitches(*song), c.expected) << c.text;
        if (c.title != nullptr) {
            EXPECT_EQ(texts(*song).at(1), c.title) << c.text;
        }
    }
}

TEST_F(AbcTest, VoicesGetTheirOwnChannelsAndTimes) {
    ASSERT_GE(load("X:1\nL:1/8\nV:1\nV:2\nK:C\n[V:1] c2\n[V:2] C2\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 72, 240}, {0, 1, 60, 240}}));
    EXPECT_EQ(song->getChannelsUsed(), std::string("1100000000000000"));

    // Each voice goes on where it stopped, with its own unit length.
    ASSERT_GE(load("X:1\nL:1/8\nV:1\nV:2\nK:C\n[V:1] C D\n[V:2] L:1/4\n[V:2] [L:1/4] E\n"
                   "[V:1] F\n[V:2] G\n"),
              1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 60, 120},
                                               {0, 1, 64, 240},
                                               {120, 0, 62, 120},
                                               {240, 0, 65, 120},
                                               {240, 1, 67, 240}}));
}

TEST_F(AbcTest, VoiceFieldLinesSwitchVoices) {
    struct Case {
        const char* text;
        std::vector<Note> expected;
    };
    const Case cases[] = {
        // V: lines in the body switch, as "[V:]" does.
        {"X:1\nL:1/4\nK:C\nV:1\nC D\nV:2\nE|\nV:1\nF|\n",
         {{0, 0, 60, 240}, {0, 1, 64, 240}, {240, 0, 62, 240}, {480, 0, 65, 240}}},
        // Blanks after the colon, and more words: the same voice.
        {"X:1\nL:1/4\nK:C\nV: 1 clef=treble name=\"Soprano\"\nC|\nV: 2\nE|\nV:1\nD|\n",
         {{0, 0, 60, 240}, {0, 1, 64, 240}, {240, 0, 62, 240}}},
        // Declared in the header, switched in the body.
        {"X:1\nL:1/4\nV:A\nV:B\nK:C\nV:B\nE|\nV:A\nC|\n", {{0, 0, 60, 240}, {0, 1, 64, 240}}},
        // Inline in a line.
        {"X:1\nL:1/4\nV:1\nV:2\nK:C\n[V:1] C [V:2] E F [V:1] D\n",
         {{0, 0, 60, 240}, {0, 1, 64, 240}, {240, 0, 62, 240}, {240, 1, 65, 240}}},
        // Music before the first voice keeps channel 1 to itself.
        {"X:1\nL:1/4\nK:C\nC D\nV:2\nE|\n", {{0, 0, 60, 240}, {0, 1, 64, 240}, {240, 0, 62, 240}}},
        // Music that names no voice belongs to the first voice of the header.
        {"X:1\nL:1/4\nV:1\nV:2\nK:C\nC D|\n[V:2] E|\n[V:1] F|\n",
         {{0, 0, 60, 240}, {0, 1, 64, 240}, {240, 0, 62, 240}, {480, 0, 65, 240}}},
        // A voice that appears once.
        {"X:1\nL:1/4\nK:C\n[V:9] C\n", {{0, 0, 60, 240}}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(c.text), 1) << c.text;
        EXPECT_EQ(notes(*song), c.expected) << c.text;
    }
}

// The pitches of each channel in list order, by channel.
std::vector<std::vector<unsigned>> pitchesByChannel(const MIDI& song) {
    std::vector<std::vector<unsigned>> out;
    for (const Note& n : notes(song)) {
        if (out.size() <= n.channel) out.resize(n.channel + 1);
        out[n.channel].push_back(n.pitch);
    }
    return out;
}

TEST_F(AbcTest, AKeyGivenInsideAVoiceIsThatVoicesAlone) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::vector<unsigned>> expected;
    };
    const Case cases[] = {
        {"voice 2 stays in the header's key",
         "X:1\nM:4/4\nL:1/4\nK:Bb\nV:1\nB E B E|[K:none]B E B E|\nV:2\n"
         "B, E, B, E,|B, E, B, E,|\n",
         {{70, 63, 70, 63, 71, 64, 71, 64}, {58, 51, 58, 51, 58, 51, 58, 51}}},
        {"a change in each voice, kept when the voice comes back",
         "X:1\nL:1/4\nK:C\nV:1\nF C|[K:G]F C|\nV:2\nF, C,|[K:D]F, C,|\nV:1\nF C|\nV:2\n"
         "F, C,|\n",
         {{65, 60, 66, 60, 66, 60}, {53, 48, 54, 49, 54, 49}}},
        {"K: lines inside voices",
         "X:1\nL:1/4\nV:1\nV:2\nK:F\n[V:1] B|\nK:C\n[V:1] B|\n[V:2] B|\nK:D\n[V:2] B F|\n"
         "[V:1] F|\n",
         {{70, 71, 65}, {70, 71, 66}}},
        {"inline voice switches in one line",
         "X:1\nL:1/4\nV:1\nV:2\nK:C\n[V:1] F [K:G] F [V:2] F [V:1] F\n",
         {{65, 66, 66}, {65}}},
        {"explicit key accidentals belong to the voice",
         "X:1\nL:1/4\nK:C\nV:1\n[K:C _b]B|\nV:2\nB|\nV:1\nB|\n",
         {{70, 70}, {71}}},
        {"a K: line before the first voice line holds for every voice",
         "X:1\nL:1/4\nK:C\nK:G\nV:1\nF|\nV:2\nF|\n",
         {{66}, {66}}},
        {"a K: line before the first voice line after the header's voices",
         "X:1\nL:1/4\nV:1\nV:2\nK:C\nK:D\n[V:1] F C|\n[V:2] F C|\n",
         {{66, 61}, {66, 61}}},
        {"music before the first voice line and a K: there",
         "X:1\nL:1/4\nV:1\nV:2\nK:C\nF|\nK:G\nF|\n[V:2] F|\n",
         {{65, 66}, {66}}},
        {"a clef alone in a voice keeps its key",
         "X:1\nL:1/4\nK:G\nV:1\n[K:bass]F|\nV:2\n[K:D]F C|\nV:1\nC|\n",
         {{66, 60}, {66, 61}}},
        {"the next tune starts afresh",
         "X:1\nL:1/4\nK:C\nV:1\n[K:G]F|\n\nX:2\nL:1/4\nK:C\nV:1\nF|\nV:2\nF|\n",
         {{66, 65}, {65}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(load(c.text), 1);
        EXPECT_EQ(pitchesByChannel(*song), c.expected);
    }
}

TEST_F(AbcTest, TunesPlayOneAfterAnother) {
    ASSERT_GE(load("X:1\nT:One\nM:3/4\nL:1/4\nQ:1/4=120\nK:G\nV:1\nF G\nV:2\nB,2 z2\n\n"
                   "Free text between tunes: A B C D E F G\n\n"
                   "X:2\nT:Two\nK:C\nF G\n"),
              1);
    // The second tune starts where the longer voice of the first ends, with
    // fresh fields: no key, unit 1/8, its voice on channel 1 again.
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 66, 240},
                                               {0, 1, 59, 480},
                                               {240, 0, 67, 240},
                                               {960, 0, 65, 120},
                                               {1080, 0, 67, 120}}));
    std::vector<std::string> tempo = eventsOf(*song, "ff5103");
    ASSERT_EQ(tempo.size(), 2u);
    EXPECT_EQ(tempo[0].substr(0, 8) + tempo[0].substr(36), "0000000007a120");
    EXPECT_EQ(tempo[1].substr(0, 8) + tempo[1].substr(36), "000009600927c0");
    std::vector<std::string> t = texts(*song);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[2], "Two");
    EXPECT_EQ(eventsOf(*song, "ff01")[2].substr(0, 8), "00000960");
    // Without X: lines the whole file is one tune, empty lines and all.
    ASSERT_GE(load("K:C\nC D\n\nE F\n"), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62, 64, 65}));
    // Text before the first tune is no music either.
    ASSERT_GE(load("Some words about A B C\n\nX:1\nK:C\nD E\n"), 1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{62, 64}));
}

TEST_F(AbcTest, TempoStandsBeforeTheEarliestNoteOfAllVoices) {
    ASSERT_GE(load("X:1\nL:1/4\nV:1\nV:2\nK:C\n[V:1] z2 c\n[V:2] C\n"), 1);
    std::vector<std::string> all = lines(*song);
    std::vector<std::string> tempo = eventsOf(*song, "ff5103");
    ASSERT_EQ(tempo.size(), 1u);
    EXPECT_EQ(tempo[0].substr(0, 8), "00000000");
    size_t tempoAt = 0;
    size_t firstNote = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == tempo[0]) tempoAt = i;
        if (firstNote == 0 && all[i].compare(30, 1, "9") == 0) firstNote = i;
    }
    EXPECT_LT(tempoAt, firstNote);
}

TEST_F(AbcTest, QuotedTextsBecomeTextEventsAtTheNextNote) {
    ASSERT_GE(load(tune("C \"Am\" D \"A m7\"E")), 1);
    std::vector<std::string> t = eventsOf(*song, "ff01");
    ASSERT_EQ(texts(*song).size(), 4u);
    EXPECT_EQ(texts(*song)[2], "Am");
    EXPECT_EQ(t[2].substr(0, 8), "00000120");
    EXPECT_EQ(texts(*song)[3], "Am7");  // blanks inside the quotes are not kept
    EXPECT_EQ(t[3].substr(0, 8), "00000240");
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62, 64}));
}

TEST_F(AbcTest, TitleAndComposerBecomeTextEvents) {
    ASSERT_GE(load("X:1\nT:First\nC:Someone\nL:1/4\nK:C\nC|\nT:Second\nD|\n"), 1);
    std::vector<std::string> t = texts(*song);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1], "First");
    EXPECT_EQ(t[2], "Someone");
    EXPECT_EQ(t[3], "Second");
    EXPECT_EQ(eventsOf(*song, "ff01")[3].substr(0, 8), "00000240");
}

TEST_F(AbcTest, BackslashJoinsTheNextMusicLine) {
    struct Case {
        const char* body;
        std::vector<unsigned> expected;
    };
    const Case cases[] = {
        {"C D \\\nE F", {60, 62, 64, 65}},
        {"^C \\\nC", {61, 61}},            // one line: the accidental holds
        {"C \\\n% comment\nD", {60, 62}},  // comments in between
        {"C \\\nK:G\nF G", {60, 66, 67}},  // a field ends the continuation
        {"C \\", {60}},                    // at the end of the file
        {"C\\\nD\\\nE", {60, 62, 64}},
        // A comment may follow the backslash; a "%" in a quoted text is none.
        {"^C \\ % comment\nC D", {61, 61, 62}},
        {"\"50%\" C \\\nD", {60, 62}},
    };
    for (const Case& c : cases) {
        ASSERT_GE(load(tune(c.body)), 1) << c.body;
        EXPECT_EQ(pitches(*song), c.expected) << c.body;
        EXPECT_EQ(onsets(*song).back(), 120 * (c.expected.size() - 1)) << c.body;
    }
}

TEST_F(AbcTest, SkipsCommentsShortLinesAndUnknownMarks) {
    // A music line of one character is passed over like an empty one.
    ASSERT_GE(load(tune("% C D E\nC\nw: lyrics here\n+: and a bit more\n~C .D !p! E H{g}A y T\n")),
              1);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62, 64, 69}));
}

TEST_F(AbcTest, ReadsLinesOfAnyLength) {
    std::string body;
    for (int i = 0; i < 1500; ++i) body += "C/";
    body += "D";
    ASSERT_GE(load(tune(body)), 1);
    std::vector<Note> n = notes(*song);
    ASSERT_EQ(n.size(), 1501u);
    EXPECT_EQ(n.back().pitch, 62u);
    EXPECT_EQ(n.back().tick, 1500u * 60u);
    // CR LF and CR alone end lines too.
    ASSERT_GE(load("X:1\r\nL:1/4\r\nK:G\rF G\r\n"), 1);
    EXPECT_EQ(notes(*song), (std::vector<Note>{{0, 0, 66, 240}, {240, 0, 67, 240}}));
}

TEST_F(AbcTest, TextsOfAnyLengthStayWhole) {
    std::string title(3000, 't');
    std::string chord(3000, 'c');
    const std::string composer = "Fr\xc3\xa8re Jacques";  // UTF-8, as written
    ASSERT_GE(load("X:1\nT:" + title + "\nC:" + composer + "\nL:1/4\nK:C\n\"" + chord + "\"C D|\n"),
              1);
    std::vector<std::string> t = texts(*song);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[1], title);
    EXPECT_EQ(t[2], composer);
    EXPECT_EQ(t[3], chord);
    EXPECT_EQ(pitches(*song), (std::vector<unsigned>{60, 62}));
    // And so they are written to a Standard MIDI File and read back.
    const std::string file = path("texts.mid");
    ASSERT_EQ(formats::writeMidiFile(song.get(), file.c_str(), 1, 9999, 0), 2);
    MIDI back(file.c_str());
    ASSERT_EQ(formats::readMidiFile(&back, file.c_str(), 0, &reply), 1) << reply;
    EXPECT_EQ(texts(back), t);
}

TEST_F(AbcTest, TuneWithoutNotesHoldsOnlyItsTexts) {
    ASSERT_GE(load("X:1\nT:Nothing\nK:C\nz4|\n"), 1);
    EXPECT_TRUE(notes(*song).empty());
    EXPECT_TRUE(eventsOf(*song, "ff5103").empty());
    EXPECT_EQ(texts(*song).size(), 2u);
}

// A text is read as a tune only where an X: or a K: line stands in it.
TEST_F(AbcTest, TextWithoutXOrKLineIsNoTune) {
    const std::string refused = "ERROR=No ABC tune in the file (no X: or K: line)";
    struct Case {
        const char* name;
        std::string text;
        size_t notes;  // of a text that loads
    };
    const Case noTune[] = {
        {"an empty file", "", 0},
        {"a shopping list", "Milk\nEggs 12\nBread\nC D E\n", 0},
        {"fields and music without X: and K:", "T:Scale\nM:4/4\nL:1/8\nCDEF GABc|\n", 0},
        {"X: and K: only inside a text block", "%%begintext\nX:1\nK:C\n%%endtext\nC D E\n", 0},
        {"X: and K: only in a comment or after blanks", "% X:1\n K:C\nC D E\n", 0},
    };
    for (const Case& c : noTune) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.text), formats::ABC_NO_TUNE);
        EXPECT_EQ(reply, refused);
    }
    // One of the two lines is enough, as it always was.
    const Case tunes[] = {
        {"X: alone", "X:1\n", 0},
        {"K: alone", "K:C\nC D\n", 2},
        {"K: after the music", "C D\nK:G\nF G\n", 4},
        {"X: without K:", "X:1\nT:Scale\nC D E\n", 3},
    };
    for (const Case& c : tunes) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(load(c.text), 1) << reply;
        EXPECT_EQ(notes(*song).size(), c.notes);
    }
}

TEST_F(AbcTest, RefusesUnusableLengthsAndMeters) {
    struct Case {
        const char* field;
        int code;
        const char* reply;
    };
    const Case cases[] = {
        {"L:1/0", formats::ABC_BAD_UNIT_LENGTH, "ERROR=Invalid unit note length"},
        {"L:1/", formats::ABC_BAD_UNIT_LENGTH, "ERROR=Invalid unit note length"},
        {"L:", formats::ABC_BAD_UNIT_LENGTH, "ERROR=Invalid unit note length"},
        {"L:1/99999999999999999999", formats::ABC_BAD_UNIT_LENGTH,
         "ERROR=Invalid unit note length"},
        {"M:3/0", formats::ABC_BAD_METER, "ERROR=Invalid time signature"},
        {"M:3/6", formats::ABC_BAD_METER, "ERROR=Invalid time signature"},
        {"M:3/64", formats::ABC_BAD_METER, "ERROR=Invalid time signature"},
        {"M:300/4", formats::ABC_BAD_METER, "ERROR=Invalid time signature"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(std::string("X:1\nK:C\nC\n") + c.field + "\nD\n"), c.code) << c.field;
        EXPECT_EQ(reply, c.reply) << c.field;
        // Also as an inline field.
        EXPECT_EQ(load(std::string("X:1\nK:C\nC [") + c.field + "] D\n"), c.code) << c.field;
    }
}

TEST_F(AbcTest, RefusesTunesBeyondTheTickColumn) {
    std::string body;
    for (int i = 0; i < 2000; ++i) body += "Z9";
    std::string text = "X:1\nL:1\nK:C\n";
    for (int i = 0; i < 10; ++i) text += body + "\n";
    EXPECT_EQ(load(text + "C\n"), formats::ABC_TOO_LONG);
    EXPECT_EQ(reply, "ERROR=ABC tune too long");
}

TEST_F(AbcTest, TracingReadsTheSameSong) {
    std::string text = tune("\"Am\" ^c c | (3abc [CE] z A>B\n[K:D] [M:3/4] F |]", "K:Dmix");
    ASSERT_GE(load(text), 1);
    std::vector<std::string> quiet = lines(*song);
    std::string file = path("traced.abc");
    testutil::writeFile(file, text);
    MIDI traced(file.c_str());
    ASSERT_GE(formats::readAbcFile(&traced, file.c_str(), 1, &reply), 1);
    EXPECT_EQ(lines(traced), quiet);
}

TEST_F(AbcTest, MissingFileIsRefused) {
    MIDI target;
    std::string error;
    EXPECT_EQ(formats::readAbcFile(&target, path("none.abc").c_str(), 0, &error),
              formats::ABC_CANNOT_OPEN);
    EXPECT_EQ(error, "ERROR=Could not open the ABC file");
    MidiReader reader(path("none.abc").c_str(), &target);
    EXPECT_EQ(reader.readABC(), formats::ABC_CANNOT_OPEN);
}

TEST_F(AbcTest, MalformedTextNeverHangsOrCrashes) {
    const char* bodies[] = {
        "(",           "[",   "[K:G", "\"open text C D", "C [C E", "]]]] C",   "((((",   "^^^^",
        "C,,,,,'''''", "[V:", "V:",   "|||:::",          "C>>>",   "(9(9(9 C", "\\\\\\", "[1[2[|",
        "C////////",
    };
    for (const char* body : bodies) {
        EXPECT_GE(load(tune(body)), 1) << body;
    }
    const char raw[] = "X:1\nK:C\nC\0D\x01\xff\x80 E\nF\x7f\x1b\t G\n";
    EXPECT_GE(load(std::string(raw, sizeof raw - 1)), 1);
}

// Every note-on ends on its own channel and key, on lines that keep their columns.
void expectWellFormed(const MIDI& song, const std::string& what) {
    int open[16][128] = {};
    for (const std::string& l : lines(song)) {
        ASSERT_GE(l.size(), 30u) << what;
        for (size_t col : {8, 14, 19, 22, 29}) ASSERT_EQ(l[col], ' ') << what << ": " << l;
        const unsigned kind = midiUtils::getType(l.c_str()) & 0xf0;
        if (kind == 0x80 || kind == 0x90) {
            ASSERT_EQ(l.size(), 36u) << what;
            open[midiUtils::getChannel(l.c_str())][midiUtils::getNote(l.c_str())] +=
                kind == 0x90 ? 1 : -1;
        }
    }
    for (const auto& channel : open) {
        for (int count : channel) EXPECT_EQ(count, 0) << what;
    }
}

TEST_F(AbcTest, BadInputLoadsWhatItCanOrIsRefused) {
    using formats::ABC_BAD_UNIT_LENGTH;
    using formats::ABC_TOO_LONG;
    std::string voices = "X:1\nL:1/4\nK:C\n";
    for (int i = 0; i < 200; ++i) voices += "V:" + std::to_string(i) + "\nC D|\n";
    std::string endings = "X:1\nK:C\n";
    for (int i = 0; i < 500; ++i) endings += "|: C D |1 E :|2 F :: G [2 A :| B ::|\n";
    struct Case {
        std::string text;
        int result;  // 1: loads (with at least notes notes), else the refusal
        size_t notes;
    };
    const Case cases[] = {
        // Unbalanced repeats and endings.
        {tune(":| :| C D :| :: ::"), 1, 4},
        {tune("|: |: C :| |1 |1 D :|2 :|2 E |2 [1 F"), 1, 5},
        {tune("[2 C :| [1 D [3 E"), 1, 4},
        {endings, 1, 3000},
        // Ties to nothing, tuplets longer than the bar or the line.
        {tune("C- | - - D-"), 1, 2},
        {tune("(9 C D | E (7:2:99 F\nG A"), 1, 6},
        {tune("(99:99:999999999 C D"), 1, 2},
        // Unknown or open decorations, annotations and grace groups.
        {tune("!nonsense! C +x+ D !open E \"open F"), 1, 3},
        {tune("{C D E F"), 1, 0},
        {tune("}C{ D}"), 1, 1},
        // Voices that appear once, and many.
        {"X:1\nK:C\n[V:once] C D\nV:also\n", 1, 2},
        {voices, 1, 400},
        // Empty tunes.
        {"X:1\n", 1, 0},
        {"X:1\n\nX:2\nT:\n\nX:3\nK:\n", 1, 0},
        {"X:1\nK:C\n|||:::]]]\n", 1, 0},
        // Huge durations: refused, never a tick beyond the column.
        {tune("C99999999999"), ABC_TOO_LONG, 0},
        {tune("z999999999 C"), ABC_TOO_LONG, 0},
        {tune("Z99999999 C"), ABC_TOO_LONG, 0},
        {tune("[CE]999999999"), ABC_TOO_LONG, 0},
        {tune("C/99999999999 D//////////////////////////////// E"), 1, 3},
        {"X:1\nL:99999999/1\nK:C\nC D\n", ABC_BAD_UNIT_LENGTH, 0},
        {"X:1\nQ:1/4=99999999999\nQ:0\nQ:1/0=60\nK:C\nC D\n", 1, 2},
    };
    for (const Case& c : cases) {
        const std::string what = c.text.substr(0, 80);
        int result = load(c.text);
        if (c.result > 0) {
            ASSERT_GE(result, 1) << what << " " << reply;
            EXPECT_GE(notes(*song).size(), c.notes) << what;
            expectWellFormed(*song, what);
        } else {
            EXPECT_EQ(result, c.result) << what;
            EXPECT_EQ(reply.compare(0, 6, "ERROR="), 0) << what;
        }
    }
}

// Through the server's FILE command: success replies, and a refused tune keeps
// the song the user had.
class AbcServerTest : public AbcTest {
protected:
    std::vector<std::string> file(const std::string& name, const std::string& text) {
        testutil::writeFile(path(name), text);
        return srv.run("FILE=" + path(name));
    }

    IniFileWx config;
    smftest::ServerRun srv{&config};
};

TEST_F(AbcServerTest, LoadsTheTuneAndKeepsTheSongWhenRefused) {
    EXPECT_EQ(file("a.abc", tune("C D E")),
              (std::vector<std::string>{"OK=File accepted=" + path("a.abc"),
                                        "OK=ChannelsUsed=1000000000000000"}));
    MIDI* loaded = srv.server.pMidi;
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(pitches(*loaded).size(), 3u);

    EXPECT_EQ(file("b.abc", "X:1\nL:1/0\nK:C\nC\n"),
              (std::vector<std::string>{"ERROR=Invalid unit note length"}));
    EXPECT_EQ(srv.server.pMidi, loaded);
    EXPECT_EQ(file("c.ABC", "X:1\nM:3/0\nK:C\nC\n"),
              (std::vector<std::string>{"ERROR=Invalid time signature"}));
    EXPECT_EQ(srv.server.pMidi, loaded);
    EXPECT_EQ(pitches(*srv.server.pMidi).size(), 3u);

    // A text that is no tune at all.
    EXPECT_EQ(file("list.abc", "Milk\nEggs\nBread\n"),
              (std::vector<std::string>{"ERROR=No ABC tune in the file (no X: or K: line)"}));
    EXPECT_EQ(srv.server.pMidi, loaded);
    EXPECT_EQ(pitches(*srv.server.pMidi).size(), 3u);

    EXPECT_EQ(srv.run("FILE=" + path("missing.abc")),
              (std::vector<std::string>{"ERROR=file not found"}));
    EXPECT_EQ(srv.server.pMidi, loaded);
}

}  // namespace
